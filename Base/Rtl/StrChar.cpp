/*
 * Sorts UTF-16 units into classes by comparing them with fixed code-point ranges, and steps
 * through packed zero-terminated strings. The range index comes from a binary search, the letter
 * test from a plain scan, and the ideograph flags from a direct table index. The string walkers
 * keep their position only in the caller's cursor, so repeated calls with the same end yield
 * successive strings until null.
 */
#include "Base/Rtl/StrChar.h"

extern const uint8_t g_strCharCjkFlags[STR_CHAR_CJK_COUNT];

namespace
{

struct IStrCharRange
{
    char16_t first;
    char16_t last;
};

// Must stay ascending and free of overlaps, because StrCharRangeIndex searches it by halves; a
// range's position is the index returned.
constexpr IStrCharRange s_strCharRanges[STR_CHAR_RANGES] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

constexpr IStrCharRange s_strCharLetters[] = {
    {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3131, 0x318E},
    {0xAC00, 0xD7A3}, {0x3105, 0x3129}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x4E00, 0x9FA5},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

} // namespace

int StrCharIsLetter(char16_t ch)
{
    for (const IStrCharRange& range : s_strCharLetters)
        if (ch >= range.first && ch <= range.last)
            return 1;
    return 0;
}

char16_t StrCharLowerAscii(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + 0x20) : ch;
}

char16_t StrCharUpperAscii(char16_t ch)
{
    return ch >= u'a' && ch <= u'z' ? (char16_t)(ch - 0x20) : ch;
}

int StrCharRangeIndex(char16_t ch)
{
    // The first range whose last code point is not below the character.
    unsigned lo = 0, hi = STR_CHAR_RANGES;
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        if (s_strCharRanges[mid].last < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search ignores lower bounds, so gaps are caught here: U+0080 lands on range 2, which
    // starts at U+00A1, and gives -1.
    if (lo == STR_CHAR_RANGES || ch < s_strCharRanges[lo].first)
        return -1;
    return (int)lo;
}

uint8_t StrCharCjkFlags(char16_t ch)
{
    if (ch < STR_CHAR_CJK_FIRST || ch > STR_CHAR_CJK_LAST)
        return 0;
    return g_strCharCjkFlags[ch - STR_CHAR_CJK_FIRST];
}

const char16_t* StrTakeNext(const char16_t** cursor, const void* end)
{
    const char16_t* start = *cursor;
    const uintptr_t limit = (uintptr_t)end;
    // Testing p + 1 requires both bytes of a unit before end, so with 5 bytes left only two units
    // are read.
    for (const char16_t* p = start; (uintptr_t)(p + 1) <= limit; ++p)
        if (!*p)
        {
            *cursor = p + 1;
            return start;
        }
    return nullptr;
}

const char* StrTakeNextAnsi(const char** cursor, const void* end)
{
    const char* start = *cursor;
    for (const char* p = start; p < (const char*)end; ++p)
        if (!*p)
        {
            *cursor = p + 1;
            return start;
        }
    return nullptr;
}
