// The account creation window (ActCreateProc, form "ActCreate-Base", child 1 of the Game frame):
// a player at the login screen makes a new account from an e-mail address and a password. The
// create parameter points at the account territory (-1 counts as 0) or is null.
//
// Pages: a UiInterfaceState of ACT_CREATE_STATES pages; the window opens on the e-mail page
// (ACT_CREATE_STATE_EMAIL, title 76). Every page shows the rows of its mask from a table of
// ACT_CREATE_ROWS rows (child code = row), focuses the row that takes the focus and enables the
// rows that follow the page's next link exactly while there is one; then the title goes into
// "TopBarText" and the form "ActCreate-Base" is applied.
//
// The e-mail page (ActCrEmailProc, form "ActCrEmail") holds the address and password fields
// with their confirmations and checks four rules as the player types (ActCreateRules): rule 1 a
// usable address, 2 the confirmation equals it, 3 a password of at least seven characters, 4 the
// confirmation equals it. Every rule shows its mark (image 1 held, 3 not) and the page tells the
// window ACT_CREATE_PAGE_NOTIFY_VALID while all four hold, ACT_CREATE_PAGE_NOTIFY_INVALID
// otherwise, which sets or clears the page's next link and so enables "BtnCreate" or not. A click
// on a rule's text focuses its field. Message ACT_CREATE_PAGE_MSG_INPUT copies the address and
// the password into an ActCreateInput.
//
// "BtnCreate" disables the rows, opens the waiting dialog (child 15) and sends the request
// (ActCreateNet::create); the buffer is wiped once it went out. The answer (net event 13): 0
// shows the message box (child 18, text 298) whose closing closes the window; 1 (cancelled)
// makes the rows usable again; any other shows the error box (child 17, source 13), after which
// the window stays usable. The waiting dialog's cancel cancels transaction kind 0. "BtnPrev"
// leaves without an account. Closing fades the window out over a quarter second, notifies the
// parent ACT_CREATE_NOTIFY_CLOSED and logs the authentication client out, so the player is back
// at the login screen with no account logged in.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned ACT_CREATE_STATES = 7;
constexpr unsigned ACT_CREATE_ROWS = 14;
constexpr int32_t ACT_CREATE_STATE_EMAIL = 2;
constexpr int32_t ACT_CREATE_STATE_DONE = 5;
constexpr uint32_t ACT_CREATE_NOTIFY_CLOSED = 7;

enum : uint32_t
{
    ACT_CREATE_CHILD_BOTTOM_BAR = 0,
    ACT_CREATE_CHILD_EMAIL = 4,
    ACT_CREATE_CHILD_CREATE = 7,
    ACT_CREATE_CHILD_PREV = 12,
    ACT_CREATE_CHILD_TOP_BAR_TEXT = 13,
    ACT_CREATE_CHILD_WAIT = 15,
    ACT_CREATE_CHILD_ERROR = 17,
    ACT_CREATE_CHILD_RESULT = 18,
};

// The e-mail page's children.
enum : uint32_t
{
    ACT_CR_EMAIL_EXPLAIN = 0,
    ACT_CR_EMAIL_POLICY = 1,
    ACT_CR_EMAIL_AGE = 2,
    ACT_CR_EMAIL_LABEL = 3,
    ACT_CR_EMAIL_EDIT = 4,
    ACT_CR_EMAIL_VERIFY_LABEL = 5,
    ACT_CR_EMAIL_VERIFY_EDIT = 6,
    ACT_CR_PASSWORD_LABEL = 7,
    ACT_CR_PASSWORD_EDIT = 8,
    ACT_CR_PASSWORD_VERIFY_LABEL = 9,
    ACT_CR_PASSWORD_VERIFY_EDIT = 10,
    ACT_CR_BORDER = 11,
    ACT_CR_MARK_FIRST = 12,  // rule k's mark: 11 + k
    ACT_CR_ERROR_FIRST = 17, // rule k's text: 16 + k
};
constexpr unsigned ACT_CREATE_RULES = 4;
constexpr uint32_t ACT_CR_MARK_HELD = 1;
constexpr uint32_t ACT_CR_MARK_FAILED = 3;

constexpr unsigned ACT_CREATE_EMAIL_CHARS = 64;
constexpr unsigned ACT_CREATE_PASSWORD_CHARS = 101;
constexpr uint32_t ACT_CREATE_PAGE_MSG_INPUT = 84; // lparam -> ActCreateInput
constexpr uint32_t ACT_CREATE_PAGE_NOTIFY_VALID = 7;
constexpr uint32_t ACT_CREATE_PAGE_NOTIFY_INVALID = 8;
struct ActCreateInput
{
    char16_t email[ACT_CREATE_EMAIL_CHARS];
    char16_t password[ACT_CREATE_PASSWORD_CHARS];
};

// The rules that hold for the four fields: bit k - 1 for rule k.
unsigned ActCreateRules(const char16_t* email, const char16_t* emailVerify, const char16_t* password,
                        const char16_t* passwordVerify);
// The edit field rule k (1 to 4) belongs to.
constexpr uint32_t ActCreateRuleField(unsigned rule)
{
    return 2 * rule + 2;
}

// What the window asks of the authentication client; tests put a recorder in its place.
struct UiErrorRecord;
struct ActCreateNet
{
    void (*create)(const char16_t* email, const char16_t* password); // event 13
    void (*cancel)(uint32_t kind);
    void (*logout)();
    unsigned (*errorBox)(unsigned parent, uint32_t childCode, uint32_t source, const UiErrorRecord& record);
};
// Null: the clients' own calls.
void ActCreateSetNet(const ActCreateNet* net);

uintptr_t ActCreateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCrEmailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
