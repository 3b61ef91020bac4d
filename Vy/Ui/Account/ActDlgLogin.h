// The login dialog ("ActDlgLogin"): the account-and-password control (ActCtlLogin.h) in its
// container, Log in, the login territory choice, the links to account creation, password recovery
// and the network diagnostic, and the support link. It starts the portal login, waits for the
// reply behind the network wait and hands a successful login to its host, the login frame.
//
// Children: 1 "Login" (the container, filled from ActDlgLoginGetInputs), 2 "BtnLogin" (text 173,
// usable while the input is complete), 5 "TxtTerritory" and 4 "DrpTerritory" (shown only where
// the installation's territory is 5 or 6 or the text language is 7), 3 "BtnCreate" (text 174),
// 6 "BtnForgot" (text 177, web address 11), 9 "BtnNetDiag" (text 82770), 8 "UrlSupport" (web
// address 13), 10 the box of error 247, 11 the network wait while a login runs, 12 the message
// and error boxes.
//
// A login validates the account name as an e-mail address (text 1276 with the name when it is not
// one), then sends the portal login with the command line's "character". The reply (event 14):
// 0 stores the account name (preference Email, when EmailAddress is set), clears
// SecurityCharacterName, sets LastLoginMethod to 1 and tells the host 7 with an
// ActLoginCompletion; 1 makes the dialog usable again; 3039 shows the error text of 247; 8 logs
// out first; every other code shows the login's error box, after whose closing the dialog is
// usable again with the password cleared. Event 15 while a login runs is the e-mail validation
// status handed over with the completion; event 205 tells the host 11 with its value (a one-time
// code is needed).
//
// Messages from the host: ACT_DLG_LOGIN_MSG_SUBMIT (wparam: the password) logs in with the
// account in the field, ..._CLEAR clears both fields, ..._CLEAR_PASSWORD the password,
// ..._GET_REQUEST (wparam -> ActLoginRequest) fills a request from the control,
// ..._RESET_FOCUS focuses the field that needs input when no login runs.
//
// Interface thread only; nothing is locked. A dialog without its "Login" child when it becomes
// usable again is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Ui/Account/ActCtlLogin.h"

enum : uint32_t
{
    ACT_DLG_LOGIN_LOGIN = 1,
    ACT_DLG_LOGIN_BTN_LOGIN = 2,
    ACT_DLG_LOGIN_BTN_CREATE = 3,
    ACT_DLG_LOGIN_DRP_TERRITORY = 4,
    ACT_DLG_LOGIN_TXT_TERRITORY = 5,
    ACT_DLG_LOGIN_BTN_FORGOT = 6,
    ACT_DLG_LOGIN_URL_SUPPORT = 8,
    ACT_DLG_LOGIN_BTN_NET_DIAG = 9,
    ACT_DLG_LOGIN_REGION_BOX = 10, // the error of 247 the dialog stays usable behind
    ACT_DLG_LOGIN_WAIT = 11,
    ACT_DLG_LOGIN_MSGBOX = 12,
};

// Messages from the host.
enum : uint32_t
{
    ACT_DLG_LOGIN_MSG_SUBMIT = 84,         // wparam: const char16_t* password
    ACT_DLG_LOGIN_MSG_CLEAR = 85,
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 86,
    ACT_DLG_LOGIN_MSG_GET_REQUEST = 87,    // wparam -> ActLoginRequest
    ACT_DLG_LOGIN_MSG_RESET_FOCUS = 88,
};

// Notifications to the host.
enum : uint32_t
{
    ACT_DLG_LOGIN_NOTIFY_DONE = 7,         // wparam -> ActLoginCompletion
    ACT_DLG_LOGIN_NOTIFY_CREATE = 8,       // create an account
    ACT_DLG_LOGIN_NOTIFY_ACCOUNTS = 10,    // several game accounts to choose from
    ACT_DLG_LOGIN_NOTIFY_ONE_TIME = 11,    // wparam: the kind of code
};

// What a login dialog hands its host with ACT_DLG_LOGIN_NOTIFY_DONE: the login reply (event 14,
// NET_LOGIN_RECORD_BYTES), the e-mail validation status last received (event 15) and whether the
// login went through the platform.
struct ActLoginCompletion
{
    const uint8_t* reply;
    uint32_t emailStatus;
    uint32_t platform;
};

// E-mail validation states the host acts on.
enum : uint32_t
{
    NET_MAIL_VALIDATION_REJECTED = 2,
    NET_MAIL_VALIDATION_RETURNED = 3,
};

// The login territories of the choice: {text, value for the control, authentication region}.
struct ActLoginTerritoryRow
{
    uint32_t text;
    uint32_t value;
    int32_t region;
};
constexpr ActLoginTerritoryRow ACT_LOGIN_TERRITORIES[LOGIN_TERRITORIES] = {
    {47369, 0, 7},
    {47368, 1, 5},
    {47759, 2, 6},
};
// The item of the territory choice for a text language and authentication region (0 when the
// client knows none): language 7 picks region 5, else the region counts when it is 5 or 6, else 7.
uint32_t ActDlgLoginTerritoryItem(uint32_t language, int32_t region);

// The dialog's inputs: the remembered account (preference Email) and character
// (SecurityCharacterName) while EmailAddress is set, replaced by the command line's "email" and
// "character" when they are given. The strings live until the next call.
ActDlgLoginInputs ActDlgLoginGetInputs();

uintptr_t ActDlgLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// What the dialog's network diagnostic button runs (the client's start sets it; without one the
// button does nothing).
void ActSetNetDiagProc(void (*proc)());
