// The count rules of the item split dialog: how the edit's text becomes a count and how the
// spinner steps it, within 1 and the stack's size.
//
// Pure; any thread.
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_ITEM_SPLIT_PROMPT = 32945, // the game view's texts
    GM_ITEM_SPLIT_OK = 32942,
    GM_ITEM_SPLIT_MAX = 962,
    GM_ITEM_SPLIT_EDIT_CHARS = 7,
};

// The count a typed text gives: an unsigned number with automatic base ("0x" hexadecimal, a
// leading 0 octal, else decimal), read as far as it goes (an empty or non-numeric text gives 0);
// a number above the maximum leaves the current count.
uint32_t GmItemSplitParse(const char16_t* text, uint32_t current, uint32_t maximum);
// One spinner step (+1 or -1) from the count: the new count, or the count itself when the step
// would leave 1..maximum.
uint32_t GmItemSplitStep(uint32_t count, int delta, uint32_t maximum);
// A stack shrank to `maximum`: the count, lowered to it when above.
uint32_t GmItemSplitClamp(uint32_t count, uint32_t maximum);
