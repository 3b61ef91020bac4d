// Logging in through the game platform's client, and tying an existing account to the platform
// account.
//
// ActPlatformLoginProc stands in the login frame's login slot when the platform-native login is
// on and the program runs under the platform's client. It is a state machine over one page (child
// 1 "StateContainer", under the header, child 0, text 79559, hidden on the account page):
//   0 ask the platform for its web ticket (under a network wait, child 3; its cancel releases the
//     ticket and goes to 5); a ticket goes to 3, none shows the error of source 213 and goes to 5;
//   1 read the stored credential (event 210): one whose account is the remembered one logs in
//     with it (2), any other answer goes to 4;
//   2 the stored-credential login runs;
//   3 the platform login runs; no account for this platform user (11) goes to 4; a first success
//     without PlatformAutoLogin waits on 4 for the player to confirm it once;
//   4 the choice between an existing account (5) and the platform account (the held reply
//     completes; else 7, or straight to the creation when a reply is held);
//   5 the account-and-password page: Back sets LastLoginMethod 0 and goes to 0; its login runs
//     as the classic dialog's;
//   6 the platform account is being created; a display name needed (3061) goes to 7;
//   7 the display name page (3 to 27 characters): its name creates the account.
// It starts on 5 when LastLoginMethod is 1 (the last login used account and password), else on
// 0. Every error box (child 2) returns, when closed, to the page its state's table names. The
// completion is the classic dialog's: notification 7 with an ActLoginCompletion whose platform
// flag is set when the login went through the platform; 11 asks for a one-time code (event 205).
// Message 87 fills an ActLoginRequest from the account page.
//
// The platform's icon is the art its string 0 names (an archive name; none otherwise): the link
// dialog shows it (child 1, "PlatformIcon", 128 x 32) and the recommended choice button shows it
// at half its size.
//
// ActPlatformLinkProc: the offer after a classic login: Link (child 3) asks the platform to link
// (event 209: 0 tells the host 7 with 1, else the error of source 209, whose closing tells 7 with
// 0); Do not link (child 4) asks once more and tells 7 with 0.
//
// What the screens ask of the platform goes through ActPlatformNet (tests replace it). This
// system has no platform client: the platform layer reports none, so the client never opens these
// screens; they are reached through the hook.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum ActPlatformState : int32_t
{
    PLATFORM_STATE_REQUEST_TICKET = 0,
    PLATFORM_STATE_READ_CREDENTIAL = 1,
    PLATFORM_STATE_STORED_LOGIN = 2,
    PLATFORM_STATE_PLATFORM_LOGIN = 3,
    PLATFORM_STATE_CHOOSE_TYPE = 4,
    PLATFORM_STATE_LOGIN_EXISTING = 5,
    PLATFORM_STATE_CREATE_ACCOUNT = 6,
    PLATFORM_STATE_DISPLAY_NAME = 7,
};

enum : uint32_t
{
    ACT_PLATFORM_HEADER = 0,
    ACT_PLATFORM_PAGE = 1,
    ACT_PLATFORM_ERROR = 2,
    ACT_PLATFORM_WAIT = 3,
    // The login-type page.
    ACT_PLATFORM_BTN_EXISTING = 0,
    ACT_PLATFORM_BTN_CREATE = 1,
    ACT_PLATFORM_CONFIRM_CREATE = 2,
    ACT_PLATFORM_CONFIRM_EXISTING = 3,
    // The existing-account page.
    ACT_PLATFORM_LOGIN = 0,
    ACT_PLATFORM_BTN_CANCEL = 1,
    ACT_PLATFORM_BTN_LOGIN = 2,
    ACT_PLATFORM_BTN_FORGOT = 3,
    ACT_PLATFORM_URL_SUPPORT = 4,
    // The display-name page.
    ACT_PLATFORM_NAME_HEADER = 0,
    ACT_PLATFORM_NAME_EDIT = 1,
    ACT_PLATFORM_NAME_DESCRIPTION = 2,
    ACT_PLATFORM_NAME_CANCEL = 3,
    ACT_PLATFORM_NAME_SUBMIT = 4,
    // The link dialog.
    ACT_PLATFORM_LINK_HEADER = 0,
    ACT_PLATFORM_LINK_ICON = 1,
    ACT_PLATFORM_LINK_DESCRIPTION = 2,
    ACT_PLATFORM_LINK_BTN_LINK = 3,
    ACT_PLATFORM_LINK_BTN_SKIP = 4,
    ACT_PLATFORM_LINK_CONFIRM = 5,
    ACT_PLATFORM_LINK_ERROR = 6,
    // Pages tell the dialog: 7 back or cancel, 8 go on (wparam: the ActLoginRequest, the name).
    ACT_PLATFORM_PAGE_BACK = 7,
    ACT_PLATFORM_PAGE_ON = 8,
    ACT_PLATFORM_PAGE_MSG_ENABLE = 84, // wparam: enable
    ACT_PLATFORM_NAME_CHARS = 32,
};

struct ActPlatformNet
{
    int (*nativeLogin)();       // the platform-native login is on and the platform's client runs
    int (*offersAccountLink)(); // the platform offers to link an existing account
    void (*requestTicket)();    // event 213 {result}
    void (*releaseTicket)();
    void (*login)(int create, const char16_t* displayName); // event 14
    void (*link)();                                         // event 209 {result}
    const uint16_t* (*string)(unsigned id);                 // the platform's texts (1-9), coded; 0 its icon art's name
};
// Null: the platform layer's own.
void ActPlatformSetNet(const ActPlatformNet* net);
const ActPlatformNet& ActPlatformGetNet();

// 3 to 27 characters.
bool ActPlatformDisplayNameValid(const char16_t* name);

uintptr_t ActPlatformLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActPlatformChooseTypeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActPlatformLoginExistingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActPlatformDisplayNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActPlatformLinkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Added to the login-type page's two choice buttons (game-UI buttons): message 95 (wparam
// non-zero) marks one recommended, and it then shows the platform's icon at its left edge, half
// its size.
uintptr_t ActPlatformChoiceButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Tests: the dialog's state.
int32_t ActPlatformGetStateForTests(unsigned dialog);
