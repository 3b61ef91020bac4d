/*
 * Checks the conversions between UTF-16 and UTF-8 and between UTF-16 and the Windows-1252 code
 * page. Fixed tables cover cut output and malformed input, pseudo-random texts go to UTF-8 and
 * back, and each non-zero code page byte is compared with iconv. In the cut cases the capacity
 * includes the terminator, while the returned count leaves it out.
 */
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>

TEST(StrToUtf8, EncodesEachUnitAndCutsWholeUnits)
{
    struct Case
    {
        const char16_t* text;
        unsigned capacity;
        const char* expected;
    };
    // The two-unit text needs 2 + 3 bytes and a terminator. With capacity 6 it fits, and with 5
    // the euro sign is dropped whole instead of being split.
    const Case cases[] = {
        {u"A\u00E9\u20AC", 16, "A\xC3\xA9\xE2\x82\xAC"},
        {u"\u07FF\u0800\u007F", 16, "\xDF\xBF\xE0\xA0\x80\x7F"},
        {u"\U0001F600", 16, "\xED\xA0\xBD\xED\xB8\x80"}, // each surrogate on its own
        {u"\u00E9\u20AC", 3, "\xC3\xA9"},                // the euro sign does not fit
        {u"\u00E9\u20AC", 5, "\xC3\xA9"},
        {u"\u00E9\u20AC", 6, "\xC3\xA9\xE2\x82\xAC"},
        {u"abc", 1, ""},
    };
    for (const Case& c : cases)
    {
        char buffer[16];
        memset(buffer, '#', sizeof(buffer));
        const unsigned n = StrToUtf8(buffer, c.text, c.capacity);
        EXPECT_STREQ(buffer, c.expected) << c.expected;
        EXPECT_EQ(n, StrLenAnsi(c.expected));
    }

    char untouched = '#';
    EXPECT_EQ(StrToUtf8(&untouched, u"abc", 0), 0u);
    EXPECT_EQ(untouched, '#');

    // The size includes the terminator: 1 + 2 + 3 + 1 = 7. The second argument limits the units
    // counted, so 2 gives 1 + 2 + 1 = 4 and 0 leaves the terminator alone.
    EXPECT_EQ(StrUtf8Bytes(u"A\u00E9\u20AC"), 7u);
    EXPECT_EQ(StrUtf8Bytes(u"A\u00E9\u20AC", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(u"A\u00E9\u20AC", 0), 1u);
    EXPECT_EQ(StrUtf8Bytes(u"\U0001F600"), 7u);
}

TEST(StrFromUtf8, SkipsBadBytesAndStopsAtZero)
{
    struct Case
    {
        const char* text;
        const char16_t* expected;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\xBFA"
    // would be read as one escape.
    const Case cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC"},
        {"x\xE2\x82", u"x"}, // ends inside a sequence
        {"x\xC3", u"x"},
        {"\x80\xBF"
         "A",
         u"A"},                      // stray continuation bytes
        {"\xF0\x9F\x98\x80Z", u"Z"}, // 4-byte forms are not decoded
        {"\xFF\xFE"
         "b",
         u"b"},
        {"\xC3"
         "AB",
         u"\u0003B"}, // a broken continuation is eaten
        {"\xE2"
         "A\x82\xAC",
         u"\u0082"}, // 0x2, eat 'A', 0x2 << 6 | 0x02, skip 0xAC
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
    };
    for (const Case& c : cases)
    {
        char16_t buffer[16];
        const unsigned n = StrFromUtf8(buffer, c.text, 16);
        EXPECT_EQ(std::u16string(buffer), std::u16string(c.expected)) << c.text;
        EXPECT_EQ(n, StrLen(c.expected));
    }

    char16_t buffer[8];
    // Room for three units holds two characters and the terminator.
    EXPECT_EQ(StrFromUtf8(buffer, "abc", 3), 2u);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    buffer[0] = u'#';
    EXPECT_EQ(StrFromUtf8(buffer, "abc", 0), 0u);
    EXPECT_EQ(buffer[0], u'#');

    // The counted form never reads past its byte count, also inside a sequence.
    EXPECT_EQ(StrFromUtf8Count(buffer, "abcdef", 8, 3), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // This array has no terminator, so the byte count alone stops the reader. With 2 the sequence
    // is cut after its lead byte and yields nothing.
    const char cut[] = {'z', '\xC3', '\xA9'};
    EXPECT_EQ(StrFromUtf8Count(buffer, cut, 8, 2), 1u);
    EXPECT_EQ(std::u16string(buffer), u"z");
    EXPECT_EQ(StrFromUtf8Count(buffer, cut, 8, 3), 2u);
    EXPECT_EQ(std::u16string(buffer), u"z\u00E9");
}

TEST(StrUtf8, EveryWideTextSurvivesARoundTrip)
{
    // The seed is fixed, so a failure can be repeated.
    TestRng rng(0x9E3779B9);
    for (int round = 0; round < 200; ++round)
    {
        std::u16string text;
        for (int i = 0; i < 40; ++i)
        {
            const uint32_t x = rng.Next();
            // Every third round shifts by 25 and keeps 7 bits, which gives pure ASCII. The others
            // use 16 full bits, which can include lone surrogates.
            const char16_t unit = (char16_t)(x >> (round % 3 == 0 ? 25 : 16));
            // A zero unit would end the text early, so it is replaced.
            text += unit ? unit : u'0';
        }
        // A unit takes at most three bytes, so 40 units and the terminator fit in 121.
        char utf8[3 * 40 + 1];
        const unsigned bytes = StrToUtf8(utf8, text.c_str(), sizeof(utf8));
        EXPECT_EQ(bytes + 1, StrUtf8Bytes(text.c_str()));
        char16_t back[41];
        EXPECT_EQ(StrFromUtf8(back, utf8, 41), 40u);
        EXPECT_EQ(std::u16string(back), text);
    }
}

TEST(StrToAnsi, MatchesTheCodePageAndCutsToTheCapacity)
{
    // Every byte converts to UTF-16 and back; where the C library knows the byte, it agrees.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    ASSERT_NE(cd, (iconv_t)-1);
    for (unsigned byte = 1; byte < 256; ++byte)
    {
        char ansi[2] = {(char)byte, 0};
        char16_t wide[2];
        EXPECT_EQ(StrFromAnsi(wide, ansi, 2), 1u);
        char back[2];
        EXPECT_EQ(StrToAnsi(back, wide, 2), 1u);
        EXPECT_EQ((uint8_t)back[0], byte);

        char in = (char)byte;
        unsigned char out[4] = {};
        char* inPtr = &in;
        char* outPtr = (char*)out;
        size_t inLeft = 1, outLeft = sizeof(out);
        // The low byte comes first in UTF-16LE: 0x80 gives AC 20, which is 0x20AC. For a byte the
        // C library refuses, only the round trip above is checked.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != (size_t)-1)
            EXPECT_EQ(wide[0], (char16_t)(out[0] | out[1] << 8)) << byte;
        else
            EXPECT_TRUE(byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
                        byte == 0x9D);
    }
    iconv_close(cd);

    char ansi[8];
    memset(ansi, '#', sizeof(ansi));
    EXPECT_EQ(StrToAnsi(ansi, u"0123456789", 5), 4u);
    EXPECT_STREQ(ansi, "0123");
    EXPECT_EQ(ansi[5], '#');
    // Capacity 0 gives the length of the whole text, unlike StrToUtf8, which returns 0 for it.
    EXPECT_EQ(StrToAnsi(ansi, u"0123456789", 0), 10u);
    EXPECT_EQ(ansi[0], '0');
    // Units without a code page byte become '?', and the emoji gives two because each surrogate is
    // converted separately.
    EXPECT_EQ(StrToAnsi(ansi, u"\u0100\u20AC\U0001F600", 8), 4u);
    EXPECT_STREQ(ansi, "?\x80??");

    char16_t wide[4];
    EXPECT_EQ(StrFromAnsi(wide, "ab\x80", 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"ab\u20AC");
    EXPECT_EQ(StrFromAnsi(wide, "abcdef", 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"abc");
}
