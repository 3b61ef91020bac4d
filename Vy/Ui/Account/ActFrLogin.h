// The login frame ("ActFrLogin"): the first screen of the pregame. It shows the logo art, the
// hide-interface toggle, the options button and the bottom bar, and holds one account dialog at a
// time out of a table of eight (dialog d is its child d + 10). It owns the road from the player's
// login to the account being ready: the saved password is stored or forgotten (events 211 and
// 212), an e-mail address the server rejected or got back (validation status 2 or 3) opens the
// validation dialog, a newer user agreement of the account's territory opens the agreement, and
// finally the frame disables itself and tells its parent 7 with the address of a pointer to the
// kept login reply (ActFrLoginReply).
//
// Dialogs of the table that this build lacks (their procedure is null) are passed over: the road
// goes on as if the player had gone on past them (the agreement as accepted without sending
// anything, the validation problem as "play on"); the account choice and the one-time code fall
// back to the login dialog.
//
// A territory from the server with no agreement row (7 or more) is logged and its agreement check
// skipped.
//
// Interface thread only; nothing is locked. Opening a dialog index of 8 or more, or one whose
// child code is in use, is an assertion.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Net/Gc/NetGameClient.h"

enum ActFrLoginDialog : uint32_t
{
    DLG_EULA = 0,
    DLG_LOGIN,
    DLG_MATRIX_CARD,
    DLG_RENAME,
    DLG_VALIDATION_ERROR,
    DLG_CHOOSE_ACCOUNT,
    DLG_ONE_TIME_CODE,
    DLG_PLATFORM_ACCOUNT_LINK,
    DIALOGS,
};
constexpr uint32_t ACT_FR_LOGIN_DIALOG_CODE = 10; // dialog d is child d + 10

// Other children of the login frame.
enum : uint32_t
{
    ACT_FR_LOGIN_BOTTOM_BAR = 0,
    ACT_FR_LOGIN_HIDE_UI = 1,
    ACT_FR_LOGIN_RATING = 2,        // the rating notice: its image list control (user value 1),
    ACT_FR_LOGIN_RATING_REASON = 3, // its reasons' picture
    ACT_FR_LOGIN_MOTD = 4,
    ACT_FR_LOGIN_OPTIONS = 5,
    ACT_FR_LOGIN_RATING_TEXT = 9,   // and its text
    ACT_FR_LOGIN_MSGBOX = 20,
};

// Notifications to the parent.
enum : uint32_t
{
    ACT_FR_LOGIN_NOTIFY_DONE = 7,   // wparam -> const uint8_t* -> the login reply
    ACT_FR_LOGIN_NOTIFY_CREATE = 8, // wparam -> int32_t territory
};

struct ActFrLoginDialogRow
{
    FrameProc proc; // null: not part of this build
    const char16_t* name;
    uint32_t classFlags;
    uint32_t titleText; // 100298 and above: no title
};
// The row of a dialog (asserts d < DIALOGS).
const ActFrLoginDialogRow& ActFrLoginGetDialogRow(uint32_t dialog);
// Gives a dialog of the table its procedure (at start-up, by the modules that hold them).
void ActFrLoginSetDialogProc(uint32_t dialog, FrameProc proc);

uintptr_t ActFrLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
unsigned ActFrLoginOpenDialog(unsigned frame, uint32_t dialog, uint32_t styles, uintptr_t createParam);
// Starts a login with the password and the account name in the login dialog's field.
void ActFrLoginSubmit(unsigned frame, const uintptr_t words[3]);
// The mapping of preference value 43 (LastLoginMethod): {0, 0}, {1, 1}, {2, 2}; null and 0 for
// any other value (a PrefGetMappingProc).
struct PrefMapping;
void ActFrLoginGetValueMapping(unsigned valueId, const PrefMapping** table, unsigned* count);

// What the login frame asks of the authentication client beside ActClients; tests put a recorder
// in its place (null: the client's own calls).
struct ActFrLoginNet
{
    unsigned (*canStoreLogin)();
    void (*storeLogin)(const char16_t* account, const char16_t* password); // event 211
    void (*forgetLogin)();                                                 // event 212
    uint32_t (*getAccountTerritory)();
    void (*acceptAgreement)(uint8_t version);
    void (*selectGameAccount)(const char16_t* name);
};
void ActFrLoginSetNet(const ActFrLoginNet* net);

// The login reply as the frame keeps it: the first 352 bytes of event 14.
constexpr unsigned ACT_REPLY_AGREEMENT_AT = 336;
