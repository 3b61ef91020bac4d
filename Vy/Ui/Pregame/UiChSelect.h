// The character selection screen: the pregame's child 1. It lists the account's characters and
// empty slots on the card selector (child 21) in the order the player chose (custom, by name, or
// PvP characters first), keeps the pregame's slots in step with it, and offers play, create,
// delete, rename, edit account and log out. Play sends the play request and, on success, hands
// the pregame the play record (its notification 15); a character whose play-error code is 107
// must be renamed first: the rename dialog (child 20) opens instead.
//
// The custom order is string preference 1 ("SlotOrder"): character k of the name-sorted list
// stands at position saved[k] - 1. A saved order with repeated or out-of-range positions is
// repaired (the rest take the lowest free positions in list order) and saved again.
//
// The "StatusOverride" drop list (child 17) chooses the online status the character enters the
// world with (online, away, busy, offline; online at first); the "Sort" control (child 23) is a
// captioned drop list of the three orders, starting from enumerated preference 0, whose choice is
// kept there. The info panel (child 14) stands on a backing of art 296984 that reaches 36 units
// below it. While a play or delete request runs the screen is disabled under a network wait
// (children 25 and 24) whose cancel cancels that request; its reply removes the wait.
//
// The online store's link (child 9, "WebStore") opens the store's web page; the store link
// (child 18) asks the pregame for the game's own store, with the account's promotion bits as its
// opener flags. Every click (notification 7) from a child with a code plays the interface sound
// 175328. Accounts of territories 0 to 3 ask for the store's promotion bits at creation; the
// value of their reply (event 193) is kept for whoever asks with UI message 0x10000184, which
// answers the same record the store link sends. The screen is a gamepad navigation target
// (flag 8).
//
// What the screen asks of the authentication client goes through UiChSelectNet, which tests
// replace.
//
// Interface thread only. What the server's records and replies can bring is logged and ignored:
// play asked for a character without a name, a successful play reply for a character the list no
// longer holds, a deletion reply while no character is listed.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Ui/UiPregame.h" // UiChPlayRecord

#include <string>
#include <vector>

struct NetCharacter;

enum : uint32_t
{
    UI_CH_SELECT_CHILD_LOGOUT = 6,
    UI_CH_SELECT_CHILD_PLAY = 7,
    UI_CH_SELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CH_SELECT_CHILD_CREATE = 10,
    UI_CH_SELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CH_SELECT_CHILD_DELETE = 12,
    UI_CH_SELECT_CHILD_EDIT_ACCOUNT = 13,
    UI_CH_SELECT_CHILD_INFO = 14,
    UI_CH_SELECT_CHILD_DELETE_DIALOG = 15,
    UI_CH_SELECT_CHILD_RENAME = 16,
    UI_CH_SELECT_CHILD_STATUS = 17,
    UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG = 19,
    UI_CH_SELECT_CHILD_RENAME_DIALOG = 20,
    UI_CH_SELECT_CHILD_STORE = 18, // the store link: the pregame opens the store
    UI_CH_SELECT_CHILD_SELECTOR = 21,
    UI_CH_SELECT_CHILD_SLOT_COUNT = 22,
    UI_CH_SELECT_CHILD_SORT = 23,
    UI_CH_SELECT_CHILD_DELETE_WAIT = 24,
    UI_CH_SELECT_CHILD_PLAY_WAIT = 25,
    UI_CH_SELECT_CHILD_ERROR = 26,
    // The online store's link: a click opens web page 48, the store's start page.
    UI_CH_SELECT_CHILD_WEB_STORE = 9,
    // Children 3 and 4 take turns, for whoever adds them: a click on 3 (7) shows 4 and hides 3;
    // 3 tells a count (8, wparam) that shows it while not 0; 4 tells (9, wparam a flag) that it
    // is done, taking one off the count when the flag is set, and 3 shows again while the count
    // is not 0.
    UI_CH_SELECT_CHILD_OFFER_MARK = 3,
    UI_CH_SELECT_CHILD_OFFER_PANEL = 4,
};

enum : uint32_t
{
    UI_CH_SELECT_MSG_PLAY_NAMED = 85, // wparam -> name
    UI_CH_SELECT_MSG_SELECT_NAMED = 86,
    UI_MSG_ACCOUNT_REFRESH = 0x10000006,
    UI_MSG_CH_SELECT_PROMOTION = 0x10000184, // lparam -> u32[3]: {0, the last promotion value, 0}
    UI_CH_SELECT_NET_PROMOTION = 193,         // {error, value}
    UI_CH_SELECT_NET_DELETE = 33, // {result, name[20]}
    UI_CH_SELECT_NET_PLAY = 35,   // {result}
    UI_CH_SELECT_NET_REFRESH = 36,
    UI_CH_SELECT_TRANS_DELETE = 12,
    UI_CH_SELECT_TRANS_PLAY = 17,
    UI_CH_SELECT_PLAY_ERROR_RENAME = 107,
    UI_CH_SORT_CHILD_LIST = 0, // the sort control's drop list
    UI_CH_SORT_CHILD_CAPTION = 1,
    UI_CH_INFO_BACK_ART = 296984, // the info panel's backing, 128 x 128
};
constexpr float UI_CH_INFO_BACK_BELOW = 36; // the backing reaches this far below the panel

struct UiChSelectNet
{
    int (*getCharacter)(unsigned index, NetCharacter* out);
    void (*getCharacterByName)(const char16_t* name, NetCharacter* out); // null: the current one
    unsigned (*slotTotal)();
    unsigned (*renamesBought)();
    uint32_t (*renamesUsed)();
    void (*play)(const char16_t* name);
    void (*remove)(const char16_t* name);
    void (*cancel)(uint32_t kind);
    void (*rename)(const char16_t* oldName, const char16_t* newName);
    void (*paidRename)(const char16_t* oldName, const char16_t* newName);
    void (*addPaidRenameUsed)();
    uint32_t (*accountTerritory)(); // null: territory 0
    void (*promotionBits)();        // asks for the store promotion bits (their reply is event 193)
};
// Null: the authentication client.
void UiChSelectSetNet(const UiChSelectNet* net);
const UiChSelectNet* UiChSelectGetNet();

// A listed entry: the slot position of the custom order (-1 unassigned) and the record (zeroed
// for an empty slot).
struct UiChSelectEntry
{
    uint32_t index;
    std::u16string name;
    bool pvp;
    bool valid; // the summary decoded
};
// Applies the saved order to a name-sorted list; false when the saved order was not fully valid.
bool UiChSelectApplyOrder(std::vector<UiChSelectEntry>* list, const std::u16string& saved);
// The order to save: one character per entry until the first empty one.
std::u16string UiChSelectSavedOrder(const std::vector<UiChSelectEntry>& list);
// Above 0 when a goes after b: empty names last, then undecodable summaries, PvP characters first,
// then by name.
int UiChSelectPvpCompare(const UiChSelectEntry& a, const UiChSelectEntry& b);

// A character's name as the screens show it: the server's name, or nothing when it holds
// characters a coded text cannot carry as a literal.
const char16_t* UiChShownName(const char16_t* name);

uintptr_t UiChSelectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
