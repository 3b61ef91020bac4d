// The item split dialog (GmItemSplitProc, form "GmItemSplit"): how many items of a stack to take.
// An edit with a spinner, OK (disabled while the count is 0), Max (captioned with the stack's
// size) and Cancel. It follows its stack: a stack that shrinks lowers the count, a stack that
// leaves its bag closes the dialog. On OK it tells its parent 7 with {item, count} and closes;
// the parent acts. The opener may keep two words (the destination) in it: control message 85
// stores them, 84 answers them.
//
// The count rules below are pure; the dialog is interface thread only. A stack of one item, or a
// missing create parameter, asserts: the opener asks only for stacks.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_ITEM_SPLIT_PROMPT = 32945, // the game view's texts
    GM_ITEM_SPLIT_OK = 32942,
    GM_ITEM_SPLIT_MAX = 962,
    GM_ITEM_SPLIT_EDIT_CHARS = 7,

    GM_ITEM_SPLIT_CHILD_PROMPT = 0,
    GM_ITEM_SPLIT_CHILD_EDIT = 1,
    GM_ITEM_SPLIT_CHILD_SPIN = 2,
    GM_ITEM_SPLIT_CHILD_OK = 3,
    GM_ITEM_SPLIT_CHILD_MAX = 4,
    GM_ITEM_SPLIT_CHILD_CANCEL = 5,
    GM_ITEM_SPLIT_MSG_GET_TARGET = 84, // lparam -> uint32_t[2]
    GM_ITEM_SPLIT_MSG_SET_TARGET = 85, // wparam -> uint32_t[2]
    GM_ITEM_SPLIT_MSG_COUNT = 86,      // answers the count
    GM_ITEM_SPLIT_NOTIFY_OK = 7,       // wparam -> {item, count}
};

struct GmItemSplitCreate
{
    uint32_t item;
    const uint16_t* ok;
    const uint16_t* prompt;
};

uintptr_t GmItemSplitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The count a typed text gives: an unsigned number with automatic base ("0x" hexadecimal, a
// leading 0 octal, else decimal), read as far as it goes (an empty or non-numeric text gives 0);
// a number above the maximum leaves the current count.
uint32_t GmItemSplitParse(const char16_t* text, uint32_t current, uint32_t maximum);
// One spinner step (+1 or -1) from the count: the new count, or the count itself when the step
// would leave 1..maximum.
uint32_t GmItemSplitStep(uint32_t count, int delta, uint32_t maximum);
// A stack shrank to `maximum`: the count, lowered to it when above.
uint32_t GmItemSplitClamp(uint32_t count, uint32_t maximum);
