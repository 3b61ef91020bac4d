/*
 * Checks the classification of single UTF-16 units, the ASCII-only case mapping, the flags of the
 * CJK ideographs, and the reading of consecutive terminated strings from a bounded buffer. Most
 * tests compare tables of edge values with fixed answers. The ideograph flags are also compared,
 * for the whole range, with what the C library's iconv can encode in the Chinese, Korean and
 * Japanese sets.
 */
#include "Base/Rtl/StrChar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

TEST(StrCharRangeIndex, FindsTheRangeOrNone)
{
    struct Case
    {
        char16_t ch;
        int index;
    };
    // Many entries come in pairs around a range's edge, so a bound that is off by one shows:
    // 0x007E is still in range 1, while 0x007F is in none and gives -1.
    const Case cases[] = {
        {0x0000, 0}, {0x001F, 0}, {0x0020, 1}, {0x007E, 1}, {0x007F, -1}, {0x00A0, -1},
        {0x00A1, 2}, {0x017F, 2}, {0x0390, -1}, {0x0391, 3}, {0x2010, 4}, {0x20B6, -1},
        {0x266A, 5}, {0x3000, 6}, {0x3040, -1}, {0x3094, 7}, {0x30A1, 8}, {0x3129, 9},
        {0x3131, 10}, {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xAC00, 12}, {0xD7A3, 12},
        {0xF900, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15}, {0xFF9F, 15}, {0xFFE0, 16},
        {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCharRangeIndex(c.ch), c.index) << std::hex << (unsigned)c.ch;
}

TEST(StrCharIsLetter, AcceptsTheListedScriptsOnly)
{
    const char16_t letters[] = {u'A', u'z', 0x00C0, 0x017F, 0x0391, 0x045F, 0x3131, 0xAC00,
                                0xD7A3, 0x3105, 0x3041, 0x30FE, 0x4E00, 0x9FA5, 0xF900, 0xFA6A,
                                0xFF21, 0xFF3A, 0xFF41, 0xFF5A};
    // Several of these are direct neighbours of accepted letters, such as '@' before 'A' and '['
    // after 'Z'.
    const char16_t others[] = {u'0', u'@', u'[', u'`', u'{', 0x00BF, 0x0180, 0x0390, 0x0460,
                               0x3095, 0x30FF, 0x9FA6, 0xFF20, 0xFF3B, 0xFF5B, 0x3000};
    for (char16_t ch : letters)
        EXPECT_EQ(StrCharIsLetter(ch), 1) << std::hex << (unsigned)ch;
    for (char16_t ch : others)
        EXPECT_EQ(StrCharIsLetter(ch), 0) << std::hex << (unsigned)ch;
}

TEST(StrCharCase, MapsAsciiLettersOnly)
{
    EXPECT_EQ(StrCharLowerAscii(u'A'), u'a');
    EXPECT_EQ(StrCharLowerAscii(u'Z'), u'z');
    EXPECT_EQ(StrCharLowerAscii(u'['), u'[');
    // An accented capital has a lower-case form too, but it must come back unchanged.
    EXPECT_EQ(StrCharLowerAscii(0x00C0), 0x00C0);
    EXPECT_EQ(StrCharUpperAscii(u'a'), u'A');
    EXPECT_EQ(StrCharUpperAscii(u'{'), u'{');
    EXPECT_EQ(StrCharUpperAscii(0x00E0), 0x00E0);
}

TEST(StrCharCjkFlags, StartsWithTheKnownEntries)
{
    const uint8_t first[] = {0x55, 0x55, 0x80, 0x55, 0x80, 0x80, 0x80, 0x55};
    for (unsigned i = 0; i < arrsize(first); ++i)
        EXPECT_EQ(StrCharCjkFlags((char16_t)(0x4E00 + i)), first[i]) << i;
    // One unit to either side of 0x4E00..0x9FA5 has no flags, while the last unit inside has some,
    // so neither end is off by one.
    EXPECT_EQ(StrCharCjkFlags(0x4DFF), 0);
    EXPECT_EQ(StrCharCjkFlags(0x9FA6), 0);
    EXPECT_EQ(StrCharCjkFlags(u'A'), 0);
    EXPECT_NE(StrCharCjkFlags(0x9FA5), 0);
}

namespace
{

// The bytes of an ideograph in a legacy character set, by the C library's converters; empty when
// the set lacks it.
std::string Encode(iconv_t cd, char16_t ch)
{
    // Builds the three-byte UTF-8 form by hand, which holds for units from 0x0800 up that are not
    // surrogates. 0x4E00 becomes E4 B8 80.
    char in[3] = {(char)(0xE0 | (ch >> 12)), (char)(0x80 | ((ch >> 6) & 0x3F)), (char)(0x80 | (ch & 0x3F))};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 3, outLeft = sizeof(out);
    // Null buffers put the descriptor back in its initial state, so an earlier failed conversion
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == (size_t)-1)
        return {};
    return std::string(out, outPtr);
}

} // namespace

TEST(StrCharCjkFlags, FollowsTheNationalCharacterSets)
{
    iconv_t gb = iconv_open("GB2312", "UTF-8");
    iconv_t kr = iconv_open("EUC-KR", "UTF-8");
    iconv_t jp = iconv_open("EUC-JP", "UTF-8");
    ASSERT_NE(gb, (iconv_t)-1);
    ASSERT_NE(kr, (iconv_t)-1);
    ASSERT_NE(jp, (iconv_t)-1);
    unsigned mismatches = 0;
    for (unsigned ch = STR_CHAR_CJK_FIRST; ch <= STR_CHAR_CJK_LAST; ++ch)
    {
        const uint8_t flags = StrCharCjkFlags((char16_t)ch);
        // Exactly one of the two simplified bits; never the two unused bits.
        EXPECT_EQ(!(flags & STR_CHAR_CJK_SIMPLIFIED), !!(flags & STR_CHAR_CJK_SIMPLIFIED_EXT));
        EXPECT_EQ(flags & (STR_CHAR_CJK_JAPANESE_EXT | STR_CHAR_CJK_TRADITIONAL_EXT), 0);
        const std::string jis = Encode(jp, (char16_t)ch);
        // JIS level 1 kanji have lead bytes 0xB0 to 0xCF in EUC-JP. The size test keeps out the
        // three-byte codes of the supplementary set.
        const bool jisLevel1 = jis.size() == 2 && (uint8_t)jis[0] >= 0xB0 && (uint8_t)jis[0] <= 0xCF;
        const bool same = !!(flags & STR_CHAR_CJK_SIMPLIFIED) == !Encode(gb, (char16_t)ch).empty() &&
                          !!(flags & STR_CHAR_CJK_KOREAN) == !Encode(kr, (char16_t)ch).empty() &&
                          !!(flags & STR_CHAR_CJK_JAPANESE) == jisLevel1;
        // Every mismatch is counted, but only the first nine are printed, so a wrong table does
        // not flood the log.
        if (!same && ++mismatches < 10)
            ADD_FAILURE() << std::hex << ch << " " << (unsigned)flags;
    }
    EXPECT_EQ(mismatches, 0u);
    iconv_close(gb);
    iconv_close(kr);
    iconv_close(jp);
}

TEST(StrTakeNext, WalksWholeStringsOnly)
{
    const char16_t buffer[] = {u'a', u'b', 0, 0, u'c', u'd'};
    const char16_t* cursor = buffer;
    const void* end = buffer + arrsize(buffer);
    EXPECT_EQ(std::u16string(StrTakeNext(&cursor, end)), u"ab");
    EXPECT_EQ(cursor, buffer + 3);
    EXPECT_EQ(std::u16string(StrTakeNext(&cursor, end)), u"");
    EXPECT_EQ(cursor, buffer + 4);
    // The remaining 'c' and 'd' have no terminator before the end, so nothing is taken and the
    // cursor stays.
    EXPECT_EQ(StrTakeNext(&cursor, end), nullptr);
    EXPECT_EQ(cursor, buffer + 4);

    // A terminator cut by the end of the data is not whole.
    const char16_t* half = buffer;
    // The end lies five bytes in, but "ab" with its two-byte terminator needs six. The failed call
    // leaves the cursor alone, so the next one succeeds with the full six.
    EXPECT_EQ(StrTakeNext(&half, (const char*)(buffer + 2) + 1), nullptr);
    EXPECT_EQ(StrTakeNext(&half, buffer + 3), buffer);

    const char ansi[] = {'x', 0, 'y'};
    const char* a = ansi;
    EXPECT_STREQ(StrTakeNextAnsi(&a, ansi + 3), "x");
    EXPECT_EQ(StrTakeNextAnsi(&a, ansi + 3), nullptr);
    EXPECT_EQ(a, ansi + 2);
}
