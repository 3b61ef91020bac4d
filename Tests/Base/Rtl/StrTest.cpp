/*
 * Checks the string routines for both unit widths: char16_t under the plain names, char under the
 * Ansi names. The cases fix the shared conventions: a capacity counts units and includes the
 * terminator, a count limits how many units are looked at, and comparison gives exactly -1, 0 or
 * 1. Folding differs between routines: comparison folds to lower case, the case-blind hash gives
 * the upper-case value, and StrCharLower alone reaches past ASCII. Several tests reuse one buffer,
 * so each step starts from what the step before left there.
 */
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Copies the text into a string object so that EXPECT_EQ compares contents, not pointer addresses.
// It reads up to the terminator, so the buffer must hold one.
std::u16string Wide(const char16_t* text)
{
    return text;
}

} // namespace

TEST(StrLen, CountsUnitsAndBytes)
{
    EXPECT_EQ(StrLen(u""), 0u);
    EXPECT_EQ(StrLen(u"ab\u20ACc"), 4u);
    // The byte size includes the terminator: (3 + 1) units of 2 bytes make 8. The ANSI count below
    // is 3 + 1 = 4.
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrLenAnsi("abc"), 3u);
    EXPECT_EQ(StrBytesAnsi("abc"), 4u);
}

TEST(StrCmp, ComparesByUnitSignednessAndCount)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        unsigned count;
        int exact, folded;
    };
    // The last two rows fix the folding direction. '[' is 0x5B, above 'A' (0x41) but below 'a'
    // (0x61), so it sorts after 'A' exactly and before it once 'A' has become 'a'. Folding to
    // upper case would give 1 in both columns.
    const Case cases[] = {
        {u"abc", u"abc", STR_NO_LIMIT, 0, 0},
        {u"abc", u"abd", STR_NO_LIMIT, -1, -1},
        {u"abd", u"abc", STR_NO_LIMIT, 1, 1},
        {u"ab", u"abc", STR_NO_LIMIT, -1, -1},
        {u"abc", u"abd", 2, 0, 0},
        {u"abc", u"xyz", 0, 0, 0},
        {u"ABC", u"abc", STR_NO_LIMIT, -1, 0},
        {u"\u0080", u"A", STR_NO_LIMIT, 1, 1},        // wide units are unsigned
        {u"\u00C4", u"\u00E4", STR_NO_LIMIT, -1, -1}, // only 'A'-'Z' fold
        {u"[", u"a", STR_NO_LIMIT, -1, -1},           // '[' lies between 'Z' and 'a'
        {u"[", u"A", STR_NO_LIMIT, 1, -1},
    };
    for (const Case& c : cases)
    {
        // Each unit is narrowed to char for the failure label only; the comparisons below use the
        // full units.
        SCOPED_TRACE(std::string(c.a, c.a + StrLen(c.a)) + " / " +
                     std::string(c.b, c.b + StrLen(c.b)));
        EXPECT_EQ(StrCmp(c.a, c.b, c.count), c.exact);
        EXPECT_EQ(StrCmpI(c.a, c.b, c.count), c.folded);
    }

    // ANSI units are signed: 0x80 sorts before 'A'.
    EXPECT_EQ(StrCmpAnsi("\x80", "A"), -1);
    EXPECT_EQ(StrCmpAnsi("A", "\x80"), 1);
    EXPECT_EQ(StrCmpIAnsi("HeLLo", "hello"), 0);
    // As signed units these are -60 and -28, so the order is -1, and the case-blind compare leaves
    // them unfolded.
    EXPECT_EQ(StrCmpIAnsi("\xC4", "\xE4"), -1);
    EXPECT_EQ(StrCmpAnsi("abcX", "abcY", 3), 0);
}

TEST(StrCopy, CutsAndTerminatesWithinCapacity)
{
    char16_t buffer[8];
    // The '#' filler shows which places a call left untouched.
    for (char16_t& ch : buffer)
        ch = u'#';
    // Capacity 0 leaves no room even for a terminator, so nothing is written; capacity 1 below
    // writes the terminator alone.
    StrCopy(buffer, u"abc", 0);
    EXPECT_EQ(buffer[0], u'#');
    StrCopy(buffer, u"abc", 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'#');
    // Capacity 4 gives three units plus the terminator at index 3, so index 4 keeps its filler.
    StrCopy(buffer, u"abcdef", 4);
    EXPECT_EQ(Wide(buffer), u"abc");
    EXPECT_EQ(buffer[4], u'#');

    // The result counts the units copied, without the terminator: 8 places hold 7 of the 10 units.
    EXPECT_EQ(StrCopyCount(buffer, u"abcdefghij", 8), 7u);
    EXPECT_EQ(Wide(buffer), u"abcdefg");
    EXPECT_EQ(StrCopyCount(buffer, u"ab", 8), 2u);

    StrCopyLower(buffer, u"AbC\u00C4Z", 8);
    EXPECT_EQ(Wide(buffer), u"abc\u00C4z");

    char ansi[4] = {'#', '#', '#', '#'};
    StrCopyAnsi(ansi, "wxyz", 4);
    EXPECT_STREQ(ansi, "wxy");
}

TEST(StrCat, AppendsWithinCapacity)
{
    char16_t buffer[8];
    StrCopy(buffer, u"abc", 8);
    StrCat(buffer, u"de", 8);
    EXPECT_EQ(Wide(buffer), u"abcde");
    // The capacity is that of the whole buffer, not the space left: with 5 units present, 8 places
    // take 2 more and the terminator.
    StrCat(buffer, u"fghij", 8);
    EXPECT_EQ(Wide(buffer), u"abcdefg");

    // A destination that fills its capacity without a terminator is cut at the last place.
    char full[4] = {'a', 'b', 'c', 'd'};
    StrCatAnsi(full, "xy", 4);
    EXPECT_STREQ(full, "abc");

    char ansi[6] = "ab";
    StrCatAnsi(ansi, "cdefgh", 6);
    EXPECT_STREQ(ansi, "abcde");
    // With capacity 0 the destination stays as it is, unlike the full buffer above, which gets
    // cut.
    StrCatAnsi(ansi, "zz", 0);
    EXPECT_STREQ(ansi, "abcde");
}

TEST(StrLower, FoldsOnlyAsciiWithinCount)
{
    char16_t text[] = u"ABCDE\u00C4";
    StrLower(text, 3);
    EXPECT_EQ(Wide(text), u"abCDE\u00C4");
    StrLower(text, STR_NO_LIMIT);
    EXPECT_EQ(Wide(text), u"abcde\u00C4");

    struct Case
    {
        char16_t in, out;
    };
    // StrCharLower also folds accented Latin-1 capitals by adding 0x20, as in 0xC0 to 0xE0, which
    // StrLower above leaves alone. Within that range 0xD7, 0xD8 and 0xDE stay unchanged.
    const Case cases[] = {
        {u'A', u'a'},           {u'Z', u'z'},           {u'a', u'a'},
        {u'@', u'@'},           {u'\u00C0', u'\u00E0'}, {u'\u00D6', u'\u00F6'},
        {u'\u00D7', u'\u00D7'}, {u'\u00D8', u'\u00D8'}, {u'\u00D9', u'\u00F9'},
        {u'\u00DD', u'\u00FD'}, {u'\u00DE', u'\u00DE'}, {u'\u0100', u'\u0100'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCharLower(c.in), c.out) << (unsigned)c.in;
}

TEST(StrDup, CopiesIntoANewBlock)
{
    char16_t* wide = StrDup(u"h\u00E9llo");
    EXPECT_EQ(Wide(wide), u"h\u00E9llo");
    // Five units and the terminator need 6 * 2 = 12 bytes; the block may be larger.
    EXPECT_GE(MemSize(wide), 12u);
    MemFree(wide);
    char* ansi = StrDupAnsi("");
    EXPECT_STREQ(ansi, "");
    MemFree(ansi);
}

TEST(StrChr, FindsWithinCountIncludingTheTerminator)
{
    const char16_t* text = u"abcabc";
    EXPECT_EQ(StrChr(text, u'c'), text + 2);
    // A count of 2 covers offsets 0 and 1, so the 'c' at offset 2 is out of reach.
    EXPECT_EQ(StrChr(text, u'c', 2), nullptr);
    EXPECT_EQ(StrChr(text, u'x'), nullptr);
    EXPECT_EQ(StrChr(text, 0), text + 6);
    EXPECT_EQ(StrRChr(text, u'a'), text + 3);
    EXPECT_EQ(StrRChr(u"", u'a'), nullptr);
    // The backward search doesn't report the terminator, whereas StrChr above finds it at offset
    // 6.
    EXPECT_EQ(StrRChr(text, 0), nullptr);

    const char* ansi = "x\xE9y";
    EXPECT_EQ(StrChrAnsi(ansi, '\xE9'), ansi + 1);
    EXPECT_EQ(StrChrAnsi(ansi, 0), ansi + 3);
    const char* path = "a/b/c";
    EXPECT_EQ(StrRChrAnsi(path, '/'), path + 3);
}

TEST(StrStr, FindsFirstOccurrence)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int exact, folded; // offset, or -1 for none
    };
    const Case cases[] = {
        {"hello world", "world", 6, 6},
        {"hello", "", 0, 0},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"aaab", "aab", 1, 1},
        {"abc", "abcd", -1, -1},
        {"Hello WORLD", "world", -1, 6},
        {"abc", "C", -1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        const char* exact = StrStrAnsi(c.text, c.pattern);
        const char* folded = StrStrIAnsi(c.text, c.pattern);
        // Turning pointers into offsets lets one table serve both the ANSI and the wide search.
        EXPECT_EQ(exact ? (int)(exact - c.text) : -1, c.exact);
        EXPECT_EQ(folded ? (int)(folded - c.text) : -1, c.folded);

        std::u16string text(c.text, c.text + StrLenAnsi(c.text));
        std::u16string pattern(c.pattern, c.pattern + StrLenAnsi(c.pattern));
        const char16_t* wideExact = StrStr(text.c_str(), pattern.c_str());
        const char16_t* wideFolded = StrStrI(text.c_str(), pattern.c_str());
        EXPECT_EQ(wideExact ? (int)(wideExact - text.c_str()) : -1, c.exact);
        EXPECT_EQ(wideFolded ? (int)(wideFolded - text.c_str()) : -1, c.folded);
    }
}

TEST(StrHash, MatchesTheDefinedFunction)
{
    // Expected values worked out by hand from the hash's definition.
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHashAnsi(""), 0x325D1EAEu);
    EXPECT_EQ(StrHash(u"a"), 0x5B02395Fu);
    EXPECT_EQ(StrHash(u"Hello"), 0xBB2AF7AEu);
    EXPECT_EQ(StrHash(u"hello"), 0xBB28AECEu);
    EXPECT_EQ(StrHash(u"HELLO"), 0xBB2A356Eu);

    // The case-blind hash equals the exact hash of the upper-case text, so "hello" and "HeLlO"
    // both give the value of "HELLO".
    EXPECT_EQ(StrHashI(u"hello"), 0xBB2A356Eu);
    EXPECT_EQ(StrHashI(u"HeLlO"), 0xBB2A356Eu);
    EXPECT_EQ(StrHashAnsi("Hello"), 0xBB2AF7AEu);
    // Only the first 5 units are hashed, so the rest of the text has no effect; a count of 0 gives
    // the hash of the empty string.
    EXPECT_EQ(StrHash(u"Hello world", 5), 0xBB2AF7AEu);
    EXPECT_EQ(StrHash(u"Hello", 0), 0x325D1EAEu);

    // An ANSI unit is sign-extended, a wide one zero-extended.
    EXPECT_EQ(StrHash(u"\u00E9"), 0x6F0D9DBDu);
    EXPECT_EQ(StrHashAnsi("\xE9"), 0x0367A4BDu);
}
