// Conversion between UTF-16 and the program's ANSI code page, Windows-1252. Bytes 0x00-0x7F and
// 0xA0-0xFF are the Unicode characters of the same number; 0x80-0x9F carry the code page's
// punctuation and letters, and its five undefined bytes stand for the C1 controls of the same
// number, so every byte converts and converts back. A wide character the code page lacks becomes
// '?'. Each unit converts on its own: a surrogate pair becomes two '?'.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/StrLocal.h"

namespace
{

constexpr char16_t s_ansiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

template <typename D, typename S, typename CONVERT>
unsigned IStrConvert(D* dest, const S* source, unsigned destChars, CONVERT convert)
{
    ASSERT_TEXT(dest != nullptr, "dest != NULL");
    ASSERT_TEXT(destChars != (unsigned)-1, "destChars != (unsigned)-1");
    if (!destChars)
    {
        unsigned needed = 0;
        while (source[needed])
            ++needed;
        return needed;
    }
    unsigned i = 0;
    for (; i + 1 < destChars && source[i]; ++i)
        dest[i] = convert(source[i]);
    dest[i] = 0;
    return i;
}

} // namespace

char16_t StrAnsiCharToWide(char ch)
{
    const uint8_t byte = (uint8_t)ch;
    return (byte >= 0x80 && byte < 0xA0) ? s_ansiHigh[byte - 0x80] : (char16_t)byte;
}

char StrWideCharToAnsi(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return (char)ch;
    for (unsigned i = 0; i < arrsize(s_ansiHigh); ++i)
        if (s_ansiHigh[i] == ch)
            return (char)(0x80 + i);
    return '?';
}

unsigned StrToAnsi(char* dest, const char16_t* source, unsigned destChars)
{
    return IStrConvert(dest, source, destChars, StrWideCharToAnsi);
}

unsigned StrFromAnsi(char16_t* dest, const char* source, unsigned destChars)
{
    return IStrConvert(dest, source, destChars, StrAnsiCharToWide);
}
