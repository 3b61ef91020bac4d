// The re-authentication dialog ("ActDlgAuth"): asks a player who is already logged in for the
// password again. The account name is fixed; the character shown with it is the current player's
// (its name suffix removed) or, without one, the preference SecurityCharacterName.
//
// Children: 0 "TxtTitle" (text 343), 1 "CtlLogin" (the account-and-password container,
// ActCtlLogin.h, read-only account and no remember boxes), 2 "BtnLogin" (text 344, usable while the
// input is complete), 3 "BtnCancel" (text 345), 4 the network wait while the login runs, 5-7 error
// boxes. Log in sends a portal login with the account and the typed password and no character;
// the reply (event 14) tells the host 7 on success; errors leave the dialog disabled behind an
// error box of the login's texts (1 only enables it again; 8 logs out first; 3039 shows the text
// of 247), and closing the box makes it usable again with the focus in the password field (boxes
// 5 and 6) or the account field (box 7). Cancel tells the host 8; cancelling the wait cancels the
// login.
//
// ActRegister hands the dialog to the password re-entry host of the error dialogs
// (UiReauthHostCreate); once, at start-up.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    ACT_DLG_AUTH_TITLE = 0,
    ACT_DLG_AUTH_LOGIN = 1,
    ACT_DLG_AUTH_BTN_LOGIN = 2,
    ACT_DLG_AUTH_BTN_CANCEL = 3,
    ACT_DLG_AUTH_WAIT = 4,
    ACT_DLG_AUTH_ERROR_PASSWORD = 5, // reply 11
    ACT_DLG_AUTH_ERROR_247 = 6,      // reply 3039
    ACT_DLG_AUTH_ERROR = 7,          // any other reply
};

// Notifications to the host.
enum : uint32_t
{
    ACT_DLG_AUTH_NOTIFY_DONE = 7,
    ACT_DLG_AUTH_NOTIFY_CANCEL = 8,
};

uintptr_t ActDlgAuthProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void ActRegister();
