// The login frame's two e-mail dialogs.
//
// The validation problem (ActDlgValidationErrorProc, DLG_VALIDATION_ERROR): the login reply says
// the account's address was rejected or mail to it came back. Children: 0 the title (text 334
// with the account name, "********" while HideAccountName is set), 1-3 the texts 335 (change the
// address), 336 (send the validation mail again) and 337 (play on), each a link that the player
// presses, 4 Log out (text 24), 5 the error box, 6 the network wait. It tells the host 7 change
// the address, 8 log out, 9 play on, 10 the mail was sent (event 17 with 0); a resend that was
// cancelled (1) makes it usable again, any other answer shows its error box (source 17), whose
// retry sends again. The create parameter is the login's ActLoginCompletion.
//
// The change of address (ActCtlChangeEmailProc, DLG_RENAME, form "ActCtlChangeEmail"): the new
// address twice and the password; Submit is usable while all three are filled. The address must
// pass the e-mail rule (text 1276), differ from the account name (text 317) and match its
// confirmation (text 316), each in the message box (10) before anything is sent; then the name
// change goes to the server with the password, read at the full password length, the buffer
// wiped after. The answer (event 16): 0 tells the host 7 with {the new address, the old account
// name}; 1 makes it usable again; any other shows the error box of the name change (source 16).
// Cancel tells the host 8.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    ACT_VALIDATION_TITLE = 0,
    ACT_VALIDATION_CHANGE = 1,
    ACT_VALIDATION_RESEND = 2,
    ACT_VALIDATION_PLAY_ON = 3,
    ACT_VALIDATION_LOG_OUT = 4,
    ACT_VALIDATION_ERROR = 5,
    ACT_VALIDATION_WAIT = 6,
};
enum : uint32_t
{
    ACT_VALIDATION_NOTIFY_CHANGE = 7,
    ACT_VALIDATION_NOTIFY_LOG_OUT = 8,
    ACT_VALIDATION_NOTIFY_PLAY_ON = 9,
    ACT_VALIDATION_NOTIFY_SENT = 10,
};

enum : uint32_t
{
    ACT_CHANGE_EMAIL_TITLE = 0,
    ACT_CHANGE_EMAIL_EDIT1 = 1,
    ACT_CHANGE_EMAIL_EDIT2 = 2,
    ACT_CHANGE_EMAIL_PASSWORD = 3,
    ACT_CHANGE_EMAIL_SUBMIT = 7,
    ACT_CHANGE_EMAIL_CANCEL = 8,
    ACT_CHANGE_EMAIL_WAIT = 9,
    ACT_CHANGE_EMAIL_MSGBOX = 10,
};
enum : uint32_t
{
    ACT_CHANGE_EMAIL_NOTIFY_CHANGED = 7, // wparam -> const char16_t* [2] {new address, old name}
    ACT_CHANGE_EMAIL_NOTIFY_CANCEL = 8,
};

uintptr_t ActDlgValidationErrorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCtlChangeEmailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
