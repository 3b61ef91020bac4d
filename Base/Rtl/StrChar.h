// Character classes and string walking.
//
// Letter tests, ASCII-only case mapping, the script range of a 16-bit character and the flag
// byte of a CJK ideograph, used by name and chat validation and edit controls; StrTakeNext walks
// packed zero-terminated strings in loaded data. Table look-ups only: no allocation, no locks,
// any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Ideographs with a flag byte: U+4E00..U+9FA5.
constexpr char16_t STR_CHAR_CJK_FIRST = 0x4E00;
constexpr char16_t STR_CHAR_CJK_LAST = 0x9FA5;
constexpr unsigned STR_CHAR_CJK_COUNT = STR_CHAR_CJK_LAST - STR_CHAR_CJK_FIRST + 1;
static_assert(STR_CHAR_CJK_COUNT == 20902);

// Flag bits of an ideograph, by the national character set that holds it: the first bit of each
// pair is the set that names accept, the pair the set that chat accepts.
enum : uint8_t
{
    STR_CHAR_CJK_KOREAN = 0x01,       // KS X 1001
    STR_CHAR_CJK_KOREAN_EXT = 0x02,   // KS X 1002 only
    STR_CHAR_CJK_JAPANESE = 0x04,     // JIS X 0208 level 1
    STR_CHAR_CJK_JAPANESE_EXT = 0x08, // never set
    STR_CHAR_CJK_TRADITIONAL = 0x10,  // common Big5
    STR_CHAR_CJK_TRADITIONAL_EXT = 0x20, // never set
    STR_CHAR_CJK_SIMPLIFIED = 0x40,   // GB 2312
    STR_CHAR_CJK_SIMPLIFIED_EXT = 0x80, // the rest of GBK
};

// The script ranges of StrCharRangeIndex, by index.
constexpr unsigned STR_CHAR_RANGES = 17;

// 1 for A-Z, a-z, Latin-1 and Latin Extended-A letters, Greek and Cyrillic, Hangul jamo and
// syllables, Bopomofo, kana, the ideographs and compatibility ideographs, full-width A-Z and a-z.
int StrCharIsLetter(char16_t ch);
char16_t StrCharLowerAscii(char16_t ch);
char16_t StrCharUpperAscii(char16_t ch);
// 0..16, or -1 when no range holds the character.
int StrCharRangeIndex(char16_t ch);
// The flag byte of an ideograph; 0 for every other character.
uint8_t StrCharCjkFlags(char16_t ch);

// The zero-terminated string at *cursor, moving the cursor past its terminator; null (cursor
// unchanged) when no whole terminator lies before end.
const char16_t* StrTakeNext(const char16_t** cursor, const void* end);
const char* StrTakeNextAnsi(const char** cursor, const void* end);
