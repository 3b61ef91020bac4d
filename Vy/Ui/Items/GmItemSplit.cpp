// The split dialog's count rules.
#include "Vy/Ui/Items/GmItemSplit.h"

#include <cstdlib>

uint32_t GmItemSplitParse(const char16_t* text, uint32_t current, uint32_t maximum)
{
    // The edit holds at most a few characters; anything past the ASCII range ends the number.
    char narrow[32] = {};
    unsigned n = 0;
    for (; text && text[n] && n + 1 < sizeof(narrow); ++n)
    {
        if (text[n] > 0x7F)
            break;
        narrow[n] = (char)text[n];
    }
    narrow[n] = 0;
    const unsigned long long value = std::strtoull(narrow, nullptr, 0);
    return value > maximum ? current : (uint32_t)value;
}

uint32_t GmItemSplitStep(uint32_t count, int delta, uint32_t maximum)
{
    if (delta != 1 && delta != -1)
        return count;
    const int64_t next = (int64_t)count + delta;
    return next == 0 || next > (int64_t)maximum ? count : (uint32_t)next;
}

uint32_t GmItemSplitClamp(uint32_t count, uint32_t maximum)
{
    return count > maximum ? maximum : count;
}
