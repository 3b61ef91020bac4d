// The account editing window (ActEditProc, form "ActEdit-Base", child 2 of the Game frame): a
// logged-in player changes the account's name, password or postal address, or resets the
// password. It opens on the page for the player's kind of account, one button per possible
// change; the chosen change is carried out on the account web site (web address 17) or
// explained on a web page of the window.
//
// Pages (ActEditState): the window is created with style ACT_EDIT_STYLE_RESET for a password
// reset (page 13), otherwise it opens on the type page of the login provider and account type:
// another provider than the portal 21; account types 4 and 13 -> 19, 8 -> 22, 9 -> 18, 10 and 12
// -> 16, any other 15. The page flow is a UiInterfaceState of 25 pages; every page shows the rows
// of its mask (ActEditRowVisible), the title in "TopBarText" and its form. A type button sets the
// page's next link, which enables "BtnNext"; "BtnNext" to a page from 2 to 11 opens the account
// web site (the window stays), to any other page follows the link; "BtnPrev" goes back.
// "BtnCancel", a web page's button and the result box close the window (opacity to 0 over a
// quarter second, then notification ACT_EDIT_NOTIFY_CLOSED).
//
// The pages "Email", "Password" and "PasswordReset" take the input of the requests:
// ActEditWebProc with an ActEditPage kind as its create parameter. Message ACT_EDIT_PAGE_MSG_INPUT
// fills an ActEditInput: the new name and the password, the old and the new password, or the
// account name. Passwords are read at their full length (101 characters) and the buffer is wiped
// once the request went out. A page tells the window 7 while its input is complete and 8 when it
// is not; a complete input is the page's next link, which enables "BtnChange" or "BtnReset".
//
// Answers (net events 16 name change, 18 reset, 19 password change): 0 shows the result box
// (child 28: texts 314 with the old and new names, 341 with the name, 323); 1 (cancelled) nothing;
// a reset answered 84 goes to page 14 and on to the account web site; any other shows the error
// box (child 27) of the request's own source (16, 18 or 19). Its closing clears the page's next
// link. A waiting dialog's cancel (child c of 29 and up) cancels request kind c - 29.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t ACT_EDIT_STYLE_RESET = 0x2000;
constexpr unsigned ACT_EDIT_STATES = 25;
constexpr unsigned ACT_EDIT_ROWS = 24;

enum : uint32_t
{
    ACT_EDIT_CHILD_WEB = 1,
    ACT_EDIT_CHILD_BOTTOM_BAR = 2,
    ACT_EDIT_CHILD_CANCEL = 6,
    ACT_EDIT_CHILD_CHANGE = 7,
    ACT_EDIT_CHILD_NEXT = 9,
    ACT_EDIT_CHILD_PREV = 10,
    ACT_EDIT_CHILD_RESET = 11,
    ACT_EDIT_CHILD_TOP_BAR_TEXT = 12,
    ACT_EDIT_CHILD_EMAIL = 13,
    ACT_EDIT_CHILD_PASSWORD = 14,
    ACT_EDIT_CHILD_PASSWORD_RESET = 15,
    ACT_EDIT_CHILD_TYPE_EXPLAIN = 16,
    ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME = 17,
    ACT_EDIT_CHILD_TYPE_PASSWORD = 19,
    ACT_EDIT_CHILD_TYPE_ADDRESS = 20,
    ACT_EDIT_CHILD_BORDER = 21,
    ACT_EDIT_CHILD_PLAY_EXPLAIN = 22,
    ACT_EDIT_CHILD_ERROR = 27,
    ACT_EDIT_CHILD_RESULT = 28,
    ACT_EDIT_CHILD_WAIT_FIRST = 29,
    ACT_EDIT_CHILD_WAIT_NAME = 31,
    ACT_EDIT_CHILD_WAIT_RESET = 33,
    ACT_EDIT_CHILD_WAIT_PASSWORD = 34,
};

enum ActEditState : int32_t
{
    ACT_EDIT_ADDRESS = 2,
    ACT_EDIT_CHANGE_PASSWORD = 3,
    ACT_EDIT_WEB_FIRST = 4,
    ACT_EDIT_WEB_NAME = 5,
    ACT_EDIT_WEB_LAST = 10,
    ACT_EDIT_CHANGE_NAME = 11,
    ACT_EDIT_RESET = 13,
    ACT_EDIT_RESET_WEB = 14,
    ACT_EDIT_TYPE_DEFAULT = 15,
    ACT_EDIT_TYPE_KIND_10 = 16,
    ACT_EDIT_TYPE_DEFAULT_NAME = 17,
    ACT_EDIT_TYPE_KIND_9 = 18,
    ACT_EDIT_TYPE_KIND_4 = 19,
    ACT_EDIT_TYPE_LINKED = 20,
    ACT_EDIT_TYPE_PROVIDER = 21,
    ACT_EDIT_TYPE_KIND_8 = 22,
};

constexpr uint32_t ACT_EDIT_NOTIFY_CLOSED = 7;

// The input pages.
enum ActEditPage : uint32_t
{
    ACT_EDIT_PAGE_WEB = 0,
    ACT_EDIT_PAGE_NAME = 1,     // the new name, the password
    ACT_EDIT_PAGE_PASSWORD = 2, // the old password, the new one
    ACT_EDIT_PAGE_RESET = 3,    // the account name
};
constexpr uint32_t ACT_EDIT_PAGE_MSG_INPUT = 84; // lparam -> ActEditInput
constexpr uint32_t ACT_EDIT_PAGE_NOTIFY_COMPLETE = 7;
constexpr uint32_t ACT_EDIT_PAGE_NOTIFY_INCOMPLETE = 8;
constexpr uint32_t ACT_EDIT_PAGE_NOTIFY_DONE = 84; // the web page's button
constexpr unsigned ACT_EDIT_INPUT_CHARS = 101;
struct ActEditInput
{
    char16_t first[ACT_EDIT_INPUT_CHARS];
    char16_t second[ACT_EDIT_INPUT_CHARS];
};

// The first page of a window: by the reset style, the login provider (2: not the portal) and the
// account type.
int32_t ActEditStartState(bool reset, uint32_t loginProvider, uint32_t accountType);
// Whether row `code` shows on page `state`.
bool ActEditRowVisible(uint32_t code, int32_t state);

// What the window asks of the authentication client; tests put a recorder in its place.
struct UiErrorRecord;
struct ActEditNet
{
    uint32_t (*loginProvider)();
    uint32_t (*accountType)();
    void (*changeName)(const char16_t* newName, const char16_t* password); // event 16
    void (*changePassword)(const char16_t* oldPassword, const char16_t* newPassword); // event 19
    void (*resetPassword)(const char16_t* accountName); // event 18
    void (*cancel)(uint32_t kind);
    void (*openUrl)(unsigned urlId);
    // The error box of an answer (UiErrorCreateDialog) with the source it explains the code by.
    unsigned (*errorBox)(unsigned parent, uint32_t childCode, uint32_t source, const UiErrorRecord& record);
};
// Null: the clients' own calls.
void ActEditSetNet(const ActEditNet* net);

uintptr_t ActEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActEditWebProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Tests: the window's page and next link; moving it to a page as its links would.
int32_t ActEditGetStateForTests(unsigned frameId);
int32_t ActEditGetNextForTests(unsigned frameId);
void ActEditSetStateForTests(unsigned frameId, int32_t state);
