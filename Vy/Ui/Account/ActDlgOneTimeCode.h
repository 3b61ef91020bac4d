// The one-time-code dialog (the login frame's DLG_ONE_TIME_CODE): asks for the code the portal
// login wants as its second step. The create parameter is the kind of request the login's event
// 205 gave (4: the explanation text 99707, any other: 88922).
//
// Children: 0 the explanation, 1 the link to the account's help page (text 100278, web address
// 10), 2 "Code" (text 100276), 3 the code field (at most 8 characters), 4 the check box to
// remember this computer (text 100277, checked at first), 5 Submit (text 173), 6 Cancel (text 24).
// Submit sends the code (the portal login's second step) with the check box's state; the login
// reply (event 14) closes the dialog whatever it says, the login dialog showing any error. Cancel
// closes it. Closing is the notification 7 to the host, which destroys the dialog.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    ACT_OTC_EXPLANATION = 0,
    ACT_OTC_LINK = 1,
    ACT_OTC_LABEL = 2,
    ACT_OTC_CODE = 3,
    ACT_OTC_REMEMBER = 4,
    ACT_OTC_SUBMIT = 5,
    ACT_OTC_CANCEL = 6,
};
constexpr uint32_t ACT_OTC_NOTIFY_CLOSED = 7;
constexpr unsigned ACT_OTC_CODE_CHARS = 8;

uintptr_t ActDlgOneTimeCodeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
