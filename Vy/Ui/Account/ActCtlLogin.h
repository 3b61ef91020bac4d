// The account-and-password control ("ActCtlLogin"): the account name and password fields the
// login dialog, the re-authentication dialog and the platform dialog's log-in page share.
//
// Children: 0 "TxtAccount" (text 171), 1 "EditAccount" (the account edit below; masked while the
// preference HideAccountName is set), 2 "BtnRemember" (check box, text 175, the preference
// EmailAddress), 3 "TxtPassword" (text 172), 5 "BtnRememberPass" (check box, text 79567, the
// preference SavePassword; only where the platform keeps a credential store), 4 "EditPassword"
// (masked, at most 100 characters). Style ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT keeps the account
// field read-only; ACT_CTL_LOGIN_STYLE_NO_REMEMBER leaves both check boxes out.
//
// With SavePassword set the control reads the stored credential (event 210): when its account
// equals the account field's text the password is kept in the control (never in the field,
// which shows "********" as its hint and stays empty) and used by ACT_CTL_MSG_GET_REQUEST until
// either field is edited. The control tells its parent 7 with the completeness flag after every
// edit and state change, and 8 to submit after a restored password when the command line asks
// for "autologin". The container ActDlgLoginContainerProc holds the control as its child 0,
// forwards the control messages 1084-1090 to it and passes its notifications on as its own.
//
// The account edit ("ActCtlAccountEdit") adds the partner suffix of the login territory or the
// text language ("@" and a partner domain) as a label after the typed text, unless the typed
// text holds an "@"; it marks the characters an account name may not hold.
//
// A language change reaches the control as the frame system's broadcast FRAME_MSG_SCALE_OPTION
// (76, wparam -> {language, flag}), which the language selection sends with the new text
// language whenever it applies one (UiLanguageApply, through FrameSetScaleOption): the labels and
// check boxes decode their texts again and the account edit works out its suffix anew.
//
// Interface thread only; nothing is locked. A control without its create record and a territory
// of 3 or more are assertions.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

// The create record of the control and its container: either string may be null.
struct ActDlgLoginInputs
{
    const char16_t* account;
    const char16_t* character;
};

constexpr unsigned ACT_ACCOUNT_CHARS = 64;
constexpr unsigned ACT_PASSWORD_CHARS = 101;
constexpr unsigned ACT_CHARACTER_CHARS = 20;

// What a login sends: the account name with its suffix, then the password.
struct ActLoginRequest
{
    char16_t account[ACT_ACCOUNT_CHARS];
    char16_t password[ACT_PASSWORD_CHARS];
    char16_t unused[ACT_PASSWORD_CHARS];
};
static_assert(sizeof(ActLoginRequest) == 532);

constexpr uint32_t LOGIN_TERRITORIES = 3;
constexpr uint32_t ACT_TERRITORY_NONE = 3;

// Styles of the control.
constexpr uint32_t ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT = 0x1000;
constexpr uint32_t ACT_CTL_LOGIN_STYLE_NO_REMEMBER = 0x4000;

// Child codes of the control.
enum : uint32_t
{
    ACT_CTL_LOGIN_TXT_ACCOUNT = 0,
    ACT_CTL_LOGIN_EDIT_ACCOUNT = 1,
    ACT_CTL_LOGIN_BTN_REMEMBER = 2,
    ACT_CTL_LOGIN_TXT_PASSWORD = 3,
    ACT_CTL_LOGIN_EDIT_PASSWORD = 4,
    ACT_CTL_LOGIN_BTN_REMEMBER_PASS = 5,
};

// Control messages (the container forwards them unchanged).
enum : uint32_t
{
    ACT_CTL_MSG_GET_REQUEST = 1084,     // wparam -> ActLoginRequest
    ACT_CTL_MSG_CLEAR = 1085,           // both fields
    ACT_CTL_MSG_CLEAR_PASSWORD = 1086,
    ACT_CTL_MSG_IS_COMPLETE = 1087,     // lparam -> uint32_t
    ACT_CTL_MSG_FOCUS_ACCOUNT = 1088,
    ACT_CTL_MSG_FOCUS = 1089,           // the field that needs input
    ACT_CTL_MSG_SET_TERRITORY = 1090,   // wparam: territory
};

// Notifications of the control to its parent.
enum : uint32_t
{
    ACT_CTL_NOTIFY_COMPLETE = 7, // wparam: the completeness flag
    ACT_CTL_NOTIFY_SUBMIT = 8,
};

// Messages of the account edit.
enum : uint32_t
{
    ACT_EDIT_MSG_GET_ACCOUNT = 96,   // wparam: chars, lparam -> char16_t buffer
    ACT_EDIT_MSG_SET_TERRITORY = 97, // wparam: territory
};

// Preferences the control reads and sets.
enum : unsigned
{
    ACT_PREF_STRING_EMAIL = 0,
    ACT_PREF_STRING_SECURITY_CHARACTER = 2,
    ACT_PREF_FLAG_EMAIL_ADDRESS = 45,
    ACT_PREF_FLAG_SAVE_PASSWORD = 95,
    ACT_PREF_FLAG_HIDE_ACCOUNT_NAME = 107,
};

uintptr_t ActCtlLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCtlAccountEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActDlgLoginContainerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The partner suffix code of a login territory (0-2, 3 none), text language and authentication
// region (0 none): 1, 3, 4, 5, 6, or 7 for no suffix.
uint32_t ActCtlAccountEditSuffixCode(uint32_t territory, uint32_t language, int32_t region);
// The suffix text of a code ("@" and a domain); null for 7 and unknown codes.
const char16_t* ActCtlAccountEditSuffixText(uint32_t code);

// What the account screens ask of the authentication and mission clients; tests put a recorder
// in its place.
struct ActClients
{
    void (*portalLogin)(const char16_t* user, const char16_t* password, const char16_t* characterName);
    void (*cancel)(uint32_t kind);
    void (*logout)();
    void (*readLogin)(); // the stored credential, answered by event 210
    int (*getAuthRegion)(int* region); // non-zero when the region is known, with it in *region
    void (*getAccountName)(char16_t* buffer, unsigned chars);
    const char16_t* (*getPlayerName)(); // the current player's character; empty: none
    uint32_t (*getInstallTerritory)();  // the installation's registered territory
    void (*portalLoginSecondary)(const char16_t* code, bool remember); // the one-time code
    void (*resendEmail)();                                             // event 17
    void (*changeName)(const char16_t* newName, const char16_t* password); // event 16
    void (*getGameAccounts)(TArray<TArray<char16_t>>* names); // the portal's game accounts
    const char16_t* (*getGameAccount)(); // the game account in use; null or empty: none
};
// Null: the clients' own calls.
void ActSetClients(const ActClients* net);
const ActClients& ActGetClients();
