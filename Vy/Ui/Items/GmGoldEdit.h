// Moving gold between the carried purse and the account storage.
//
// GmGoldMaxDeposit / GmGoldMaxWithdraw: how much gold may move now. The carried purse holds at
// most 100,000 and the storage 1,000,000; nothing moves into a full side.
//
// The gold amount editor (GmGoldEditProc, form "GmGoldEdit"): a platinum and a gold field with a
// spinner each (steps of 1,000 and 1) and their coins; its value stays within a minimum and a
// maximum. Styles make the maximum follow the deposit limit (0x1000), the withdrawal limit
// (0x2000) or the carried gold (0x4000). It tells its parent 7 (value), 8 (maximum) and 9 (the
// maximum fell below the minimum).
//
// The gold split dialog (GmGoldSplitProc, form "GmGoldSplit", create parameter GmGoldSplitCreate)
// asks how much to move: an editor, a Max button, OK (disabled while the amount is 0) and Cancel.
// On OK it tells its parent 7 with the amount and closes; the parent sends the request.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Items/GmSpin.h"

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_GOLD_STORAGE_MAX = 1000000; // the carried maximum is GM_ITEM_GOLD_CARRIED_MAX

uint32_t GmGoldMaxDepositOf(uint32_t carried, uint32_t storage);
uint32_t GmGoldMaxWithdrawOf(uint32_t carried, uint32_t storage);
// The same for the player's counters.
uint32_t GmGoldMaxDeposit();
uint32_t GmGoldMaxWithdraw();

// The editor's value rules.
struct GmGoldEditValue
{
    uint32_t value = 0, maximum = 0, minimum = 0;

    // Within [minimum, maximum]; the minimum wins when the two cross.
    uint32_t Clamp(uint32_t v) const;
    // A new maximum: the value is lowered into range. True when the value changed.
    bool SetMaximum(uint32_t max);
    // A number typed into the platinum or the gold field: taken when the amount it makes lies in
    // range. True when taken (the fields then need no rewrite); false leaves the value.
    bool Type(bool platinum, uint64_t typed);
    // One spinner step of `step` up or down. True when the value changed.
    bool Step(uint32_t step, bool up);
};

enum : uint32_t
{
    GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000,
    GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000,
    GM_GOLD_EDIT_STYLE_CARRIED = 0x4000,

    GM_GOLD_EDIT_CHILD_GOLD = 0,
    GM_GOLD_EDIT_CHILD_PLATINUM = 1,
    GM_GOLD_EDIT_CHILD_GOLD_COIN = 2,
    GM_GOLD_EDIT_CHILD_PLATINUM_COIN = 3,
    GM_GOLD_EDIT_CHILD_GOLD_SPIN = 4,
    GM_GOLD_EDIT_CHILD_PLATINUM_SPIN = 5,

    GM_GOLD_EDIT_MSG_FOLLOW = 84,    // wparam: follow the gold counters or not
    GM_GOLD_EDIT_MSG_VALUE = 85,     // answers the value
    GM_GOLD_EDIT_MSG_MAXIMUM = 86,   // answers the maximum
    GM_GOLD_EDIT_MSG_SET_VALUE = 87, // wparam: value (clamped)
    GM_GOLD_EDIT_MSG_TO_MAXIMUM = 88,
    GM_GOLD_EDIT_MSG_SET_MAXIMUM = 89,
    GM_GOLD_EDIT_MSG_SET_MINIMUM = 90,

    GM_GOLD_EDIT_NOTIFY_VALUE = 7,
    GM_GOLD_EDIT_NOTIFY_MAXIMUM = 8,
    GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM = 9,
};

uintptr_t GmGoldEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

struct GmGoldSplitCreate
{
    const uint16_t* prompt;
    const uint16_t* ok;
};

enum : uint32_t
{
    GM_GOLD_SPLIT_CHILD_PROMPT = 0,
    GM_GOLD_SPLIT_CHILD_EDIT = 1,
    GM_GOLD_SPLIT_CHILD_MAX = 2,
    GM_GOLD_SPLIT_CHILD_OK = 3,
    GM_GOLD_SPLIT_CHILD_CANCEL = 4,
    GM_GOLD_SPLIT_NOTIFY_AMOUNT = 7,
    GM_GOLD_SPLIT_TEXT_MAX = 963,
};

uintptr_t GmGoldSplitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
