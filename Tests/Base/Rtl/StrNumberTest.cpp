/*
 * Checks the readers of integers, floats, hex bytes and GUIDs, and the writers of GUIDs and 64-bit
 * decimals. The integer readers are run on every pair of a text and a base and compared with
 * strtoll and strtoull; the 32-bit answers are derived from those results. The other tests use
 * fixed tables that also give how much input is consumed, or what is left after a failure.
 */
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>

TEST(StrToLong, AgreesWithTheCLibrary)
{
    // long is 64-bit here, so the C library's 64-bit parsers are the oracle for the 64-bit forms
    // and, clamped, for the 32-bit ones.
    const char* texts[] = {
        "0",
        "42",
        "  -17xyz",
        "+8",
        "\t\n 123 ",
        "0x1F",
        "0X1f",
        "017",
        "019",
        "08",
        "-0x10",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967295",
        "4294967296",
        "-1",
        "99999999999999999999999",
        "-99999999999999999999999",
        "9223372036854775807",
        "9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "zz",
        "",
        "-",
        " +",
        "1e5",
        "0x",
    };
    const int bases[] = {0, 10, 16, 8, 36, 2};
    for (const char* text : texts)
        for (int base : bases)
        {
            if (!strcmp(text, "0x"))
                continue; // the C library and the runtime disagree on a bare prefix (below)
            SCOPED_TRACE(std::string(text) + " base " + std::to_string(base));
            const std::u16string wide = Widen(text);

            char* cEnd;
            const long long cSigned = strtoll(text, &cEnd, base);
            const char16_t* end;
            EXPECT_EQ(StrToInt64(wide.c_str(), &end, base), cSigned);
            // The texts are plain ASCII, so an offset in UTF-16 units equals the C library's
            // offset in bytes.
            EXPECT_EQ(end - wide.c_str(), cEnd - text);

            const unsigned long long cUnsigned = strtoull(text, &cEnd, base);
            EXPECT_EQ(StrToU64(wide.c_str(), &end, base), cUnsigned);
            EXPECT_EQ(end - wide.c_str(), cEnd - text);

            // strtoll already stops at the 64-bit limits, so clamping its result also gives the
            // right answer for texts too long for 64 bits.
            const long long clamped =
                cSigned < INT32_MIN ? INT32_MIN : (cSigned > INT32_MAX ? INT32_MAX : cSigned);
            const char* ansiEnd;
            EXPECT_EQ(StrToLong(wide.c_str(), &end, base), clamped);
            EXPECT_EQ(StrToLongAnsi(text, &ansiEnd, base), clamped);
            EXPECT_EQ(ansiEnd - text, cEnd - text);

            // strtoul's 32-bit result: out of range when the magnitude exceeds 32 bits.
            errno = 0;
            // The sign has to be found by hand, so the white space that strtoull would skip is
            // passed over first.
            const char* digits = text;
            while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
                ++digits;
            const bool negative = *digits == '-';
            // Without its sign the text gives the true magnitude. strtoull would turn "-1" into
            // the largest 64-bit value, which would look out of range.
            const unsigned long long magnitude =
                strtoull(negative ? digits + 1 : digits, nullptr, base);
            // strtoull sets errno on overflow but does not clear it, hence the reset above; the
            // signed call may have left ERANGE behind for the same text.
            const bool tooBig = errno == ERANGE || magnitude > UINT32_MAX;
            // A magnitude that fits is negated modulo 2^32: "-0x10" gives 0xFFFFFFF0. One that
            // does not fit gives UINT32_MAX for either sign.
            const uint32_t expected =
                tooBig ? UINT32_MAX : (uint32_t)(negative ? 0 - magnitude : magnitude);
            EXPECT_EQ(StrToUnsigned(wide.c_str(), &end, base), expected);
            EXPECT_EQ(StrToUnsignedAnsi(text, &ansiEnd, base), expected);
        }

    // A prefix without a hexadecimal digit is no number at all, and a bad base reads nothing.
    const char16_t* end = nullptr;
    const char16_t* bare = u" 0xg";
    EXPECT_EQ(StrToLong(bare, &end, 0), 0);
    // The end goes back to the start of the text, before the leading space.
    EXPECT_EQ(end, bare);
    EXPECT_EQ(StrToLong(bare, &end, 16), 0);
    EXPECT_EQ(end, bare);
    // Bases 1 and 37 lie just outside the valid 2 to 36. The second call also passes no end
    // pointer.
    EXPECT_EQ(StrToLong(u"12", &end, 1), 0);
    EXPECT_EQ(StrToLong(u"12", nullptr, 37), 0);
}

TEST(StrToFloat, ReadsTheDecimalFormOnly)
{
    struct Case
    {
        const char16_t* text;
        float value;
        unsigned used;
    };
    // An exponent without digits is left unread, so "1e+" uses one character. In "0x10" only the 0
    // is read, and a value too large for a float becomes infinity.
    const Case cases[] = {
        {u"1.5", 1.5f, 3},       {u"  -2.25e2x", -225.0f, 9},
        {u".5", 0.5f, 2},        {u"5.", 5.0f, 2},
        {u"1e", 1.0f, 1},        {u"1e+", 1.0f, 1},
        {u"3E-1", 0.3f, 4},      {u"+7", 7.0f, 2},
        {u".", 0.0f, 0},         {u"inf", 0.0f, 0},
        {u"nan", 0.0f, 0},       {u"0x10", 0.0f, 1},
        {u"1e40", HUGE_VALF, 4}, {u"", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        const char16_t* end;
        EXPECT_EQ(StrToFloat(c.text, &end), c.value)
            << std::string(c.text, c.text + StrLen(c.text));
        EXPECT_EQ(end - c.text, (ptrdiff_t)c.used);
    }

    // The decimal point stays '.' whatever locale the process chose.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it points to.
    std::string saved = previous ? previous : "C";
    // Both locales write a decimal comma. On a machine with neither installed, this part is
    // skipped.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    {
        EXPECT_EQ(StrToFloat(u"2.5", nullptr), 2.5f);
        char text[32];
        StrPrintfAnsi(text, sizeof(text), "%.1f", 2.5);
        EXPECT_STREQ(text, "2.5");
    }
    // The locale belongs to the whole process, so later tests would see the change.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StrHexDigit, IsUpperCaseOfTheLowNibble)
{
    EXPECT_EQ(StrHexDigit(0), u'0');
    EXPECT_EQ(StrHexDigit(10), u'A');
    EXPECT_EQ(StrHexDigit(0x1F), u'F');
}

TEST(StrParseHexBytes, ReadsPairsAndSkipsOnlyWhatItIsTold)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* skip;
        unsigned count;
        int result;
        uint8_t bytes[3];
        unsigned used;
    };
    // Input left after the last byte stays unread: "0x0a1B2cff" uses 8 characters for three bytes.
    // A half pair, a separator outside the skip set or too little text fails and leaves the cursor
    // at the start, while a count of 0 succeeds.
    const Case cases[] = {
        {u"0a1B2c", nullptr, 3, 1, {0x0A, 0x1B, 0x2C}, 6},
        {u"0x0a1B2cff", nullptr, 3, 1, {0x0A, 0x1B, 0x2C}, 8},
        {u"0A-1b:2C", u"-:", 3, 1, {0x0A, 0x1B, 0x2C}, 8},
        {u"0A 1b", u"-", 2, 0, {}, 0},
        {u"0A1", nullptr, 2, 0, {}, 0},
        {u"0A", u"-", 2, 0, {}, 0},
        {u"", nullptr, 0, 1, {}, 0},
    };
    for (const Case& c : cases)
    {
        const char16_t* cursor = c.text;
        uint8_t bytes[3] = {};
        EXPECT_EQ(StrParseHexBytes(&cursor, c.count, bytes, c.skip), c.result);
        EXPECT_EQ(cursor - c.text, (ptrdiff_t)c.used);
        // The output is compared only after success.
        for (unsigned i = 0; c.result && i < c.count; ++i)
            EXPECT_EQ(bytes[i], c.bytes[i]);
    }

    // A skip set is searched up to its terminator, which itself is never skipped: parsing stops at
    // the end of the text instead of running past it.
    const char16_t text[] = {u'1', u'2', 0, u'3', u'4'};
    const char16_t* cursor = text;
    uint8_t bytes[2];
    EXPECT_EQ(StrParseHexBytes(&cursor, 2, bytes, u"-"), 0);
    EXPECT_EQ(cursor, text);
}

TEST(Guid, TextRoundTripsInItsWrittenOrder)
{
    Guid guid;
    ASSERT_EQ(GuidFromString(&guid, u"01234567-89ab-CDEF-0123-456789ABCDEF"), 1);
    EXPECT_EQ(guid.data1, 0x01234567u);
    EXPECT_EQ(guid.data2, 0x89AB);
    EXPECT_EQ(guid.data3, 0xCDEF);
    // The last two groups are stored byte by byte as written, while the first three are numbers.
    const uint8_t data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(memcmp(guid.data4, data4, 8), 0);

    char16_t text[40];
    // 32 digits and 4 hyphens make 36, and the mixed-case input comes back in capitals.
    EXPECT_EQ(GuidToString(&guid, 40, text), 36u);
    EXPECT_EQ(std::u16string(text), u"01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(GuidToString(&guid, 9, text), 8u);
    EXPECT_EQ(std::u16string(text), u"01234567");

    const char16_t* bad[] = {u"{01234567-89ab-cdef-0123-456789abcdef}", u"01234567-89ab", u"x"};
    for (const char16_t* b : bad)
    {
        // The fill makes it visible that a failed parse zeroes the whole GUID, even after
        // "01234567-89ab" has supplied valid first groups.
        memset(&guid, 0xFF, sizeof(guid));
        EXPECT_EQ(GuidFromString(&guid, b), 0);
        const Guid zero{};
        EXPECT_EQ(memcmp(&guid, &zero, sizeof(guid)), 0);
    }
}

TEST(StrFromU64, WritesDecimalKeepingTheLeadingDigits)
{
    struct Case
    {
        uint64_t value;
        unsigned capacity;
        const char* text;
    };
    // The largest value has 20 digits, so capacity 21 is an exact fit. 987654 in 4 keeps its first
    // three digits.
    const Case cases[] = {
        {0, 8, "0"},
        {1234567890123ull, 32, "1234567890123"},
        {UINT64_MAX, 32, "18446744073709551615"},
        {UINT64_MAX, 21, "18446744073709551615"},
        {987654, 4, "987"},
        {5, 1, ""},
    };
    for (const Case& c : cases)
    {
        char ansi[32];
        // The ANSI form takes the low half first: 1234567890123 is passed as 0x71FB04CB and 0x11F.
        EXPECT_EQ(StrFromUint64Ansi(ansi, c.capacity, (uint32_t)c.value, (uint32_t)(c.value >> 32)),
                  StrLenAnsi(c.text));
        EXPECT_STREQ(ansi, c.text);
        char16_t wide[32];
        EXPECT_EQ(StrFromU64(wide, c.capacity, c.value), StrLenAnsi(c.text));
        EXPECT_EQ(std::u16string(wide), Widen(c.text));
    }
    char untouched = '#';
    EXPECT_EQ(StrFromUint64Ansi(&untouched, 0, 1, 0), 0u);
    EXPECT_EQ(untouched, '#');
}
