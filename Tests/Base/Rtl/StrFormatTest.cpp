/*
 * Checks the printf-style formatters in their ANSI and wide forms. Where the rules agree with the
 * C library, one helper runs snprintf and both formatters on the same arguments and compares the
 * texts. Windows size letters, text kinds and cut output differ from C, so those tests state the
 * expected text themselves. The last tests cover the counting formatter, which may leave its
 * output unterminated, and appending to a growing array.
 */
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace
{

// The format as a wide format taking the same arguments: %s there takes ANSI text as %S.
std::u16string WidenFormat(const char* format)
{
    std::u16string wide = Widen(format);
    for (size_t i = 0; i < wide.size(); ++i)
    {
        if (wide[i] != u'%')
            continue;
        // Skips flags, width, precision and size letters to reach the type letter.
        size_t end = wide.find_first_not_of(u"-+ #0123456789.*hlIL", i + 1);
        if (end == std::u16string::npos)
            break;
        if (wide[end] == u's')
            wide[end] = u'S';
        // Continuing after the type letter keeps the second '%' of "%%" from starting a
        // conversion. Otherwise "100%% sure" would be read as "% s" from there, and its 's' would
        // turn into 'S'.
        i = end;
    }
    return wide;
}

// Formats with the C library and with both of our formatters (the wide one through the same
// format widened) and expects the same text; for conversions whose rules agree.
template <typename... A> void ExpectLikeC(const char* format, A... args)
{
    char theirs[1024];
    snprintf(theirs, sizeof(theirs), format, args...);

    char ours[1024];
    const unsigned n = StrPrintfAnsi(ours, sizeof(ours), format, args...);
    EXPECT_STREQ(ours, theirs) << "format " << format;
    // The result counts the characters kept in the buffer, so it is compared with the length of
    // the possibly cut text, not with snprintf's own result.
    EXPECT_EQ(n, StrLenAnsi(theirs)) << "format " << format;

    const std::u16string wideFormat = WidenFormat(format);
    char16_t wide[1024];
    StrPrintf(wide, 1024, wideFormat.c_str(), args...);
    EXPECT_EQ(std::u16string(wide), Widen(theirs)) << "wide format " << format;
}

} // namespace

TEST(StrPrintf, IntegersAgreeWithTheCLibrary)
{
    // INT_MIN is included because its magnitude does not fit in an int.
    ExpectLikeC("%d|%i|%d|%d", 0, 42, -42, INT_MIN);
    ExpectLikeC("[%5d][%-5d][%05d][%+d][% d][%+ d]", 42, 42, -42, 42, 42, 42);
    // Precision 0 prints nothing for the value 0, and a precision switches off the zero flag:
    // "%08.3d" of -7 is padded with spaces to "    -007".
    ExpectLikeC("[%.3d][%.0d][%8.3d][%08.3d][%-08d]", 7, 0, -7, 7, 5);
    ExpectLikeC("%u %x %X %o", 4294967295u, 255u, 0xABCDEFu, 8u);
    // The value 0 gets no "0x" prefix, while "%#.0o" still prints one 0 for it.
    ExpectLikeC("[%#x][%#x][%#X][%#o][%#o][%#.0o][%#08x]", 255u, 0u, 255u, 8u, 0u, 0u, 255u);
    ExpectLikeC("[%+u][% x]", 5u, 5u);
    ExpectLikeC("%lld %llu %llx", (long long)LLONG_MIN, (unsigned long long)ULLONG_MAX,
                0x123456789ABCDEFull);
    // The h size keeps the low 16 bits: 70000 prints as 4464 and -1 as 65535.
    ExpectLikeC("%hd %hu %hx", 70000, -1, 0x12345);
    // A negative width argument means left-justified in its absolute value, and a negative
    // precision counts as none given.
    ExpectLikeC("[%*d][%*d][%.*d][%.*d]", 5, 42, -5, 42, 3, 7, -1, 7);
    ExpectLikeC("[%c][%3c][%-3c]", 'A', 'x', 'y');
    ExpectLikeC("100%% sure %s", "yes");
    ExpectLikeC("[%s][%5s][%-5s][%.2s][%.*s][%.0s]", "abc", "ab", "ab", "abcdef", 3, "abcdef", "x");
}

TEST(StrPrintf, FloatsAgreeWithTheCLibrary)
{
    ExpectLikeC("%f %.2f %e %E", 3.14159, 2.675, 12345.678, 0.00012);
    // These values lie around the points where g changes form: 0.0001234 and 100000 stay in plain
    // notation, 1e-5 and 1e20 take an exponent.
    ExpectLikeC("%g %G %g %g", 0.0001234, 1e20, 100000.0, 1e-5);
    ExpectLikeC("[%10.3f][%-10.2f][%+.1e][%010.2f][%#.0f][% f]", -3.14159, 2.5, 12.0, -1.5, 3.0,
                1.0);
    ExpectLikeC("%a %A", 1.0, -0.5);
    ExpectLikeC("[%*.*f]", 9, 2, 1.005);
    // The first number alone takes 602 characters and the second field 700, so the whole exceeds
    // the 1024-character buffers. This also compares how both sides cut.
    ExpectLikeC("%.300f|%-700.1f|", 1e300, 2.0);
}

TEST(StrPrintf, SizeLettersFollowTheWindowsRules)
{
    char out[128];
    // l is 32-bit; ll, I64 and I (on this 64-bit build) are 64-bit; I32 is 32-bit.
    StrPrintfAnsi(out, sizeof(out), "%ld %lu %I32d %I64d %I64u %Id %Iu %llX", -5, 0xFFFFFFFFu, -7,
                  (int64_t)INT64_MIN, (uint64_t)UINT64_MAX, (intptr_t)-1, (uintptr_t)UINTPTR_MAX,
                  0xABCDEF0123ull);
    EXPECT_STREQ(out, "-5 4294967295 -7 -9223372036854775808 18446744073709551615 -1 "
                      "18446744073709551615 ABCDEF0123");

    // %p is 16 upper-case digits.
    StrPrintfAnsi(out, sizeof(out), "[%p][%p][%20p]", (void*)0xABCDEF, (void*)nullptr, (void*)0x1);
    EXPECT_STREQ(out, "[0000000000ABCDEF][0000000000000000][    0000000000000001]");

    char16_t wide[128];
    // The pointer prints in capitals and the x conversion in small letters, and the second value
    // needs more than 32 bits.
    StrPrintf(wide, 128, u"%p-%I64x", (void*)0xFEDCBA9876543210ull, 0x1FFFFFFFFull);
    EXPECT_EQ(std::u16string(wide), u"FEDCBA9876543210-1ffffffff");

    // %n writes nothing; its pointer is consumed. An unknown type letter writes itself.
    int sentinel = 1234;
    StrPrintfAnsi(out, sizeof(out), "a%nb%d%y", &sentinel, 5);
    EXPECT_STREQ(out, "ab5y");
    EXPECT_EQ(sentinel, 1234);
    // A '%' at the very end of the format is dropped.
    StrPrintfAnsi(out, sizeof(out), "end%");
    EXPECT_STREQ(out, "end");
}

// Plain %s takes the format's own kind of text and %S the other kind. An h forces ANSI and an l or
// w forces wide, whichever case the type letter has and whichever formatter runs.
TEST(StrPrintf, TextKindDependsOnTheFormatKind)
{
    const char* ansi = "a\x80\xE9";                // a, euro sign, e acute in Windows-1252
    const char16_t* wide = u"w\u20AC\u00E9\u0100"; // the last has no Windows-1252 byte

    char out[128];
    StrPrintfAnsi(out, sizeof(out), "%s|%S|%hs|%ls|%ws|%hS|%lS", ansi, wide, ansi, wide, wide, ansi,
                  wide);
    EXPECT_STREQ(out, "a\x80\xE9|w\x80\xE9?|a\x80\xE9|w\x80\xE9?|w\x80\xE9?|a\x80\xE9|w\x80\xE9?");
    StrPrintfAnsi(out, sizeof(out), "%c%C%hc%lc%wc%hC%lC", 'a', u'\u20AC', '\xE9', u'\u00E9',
                  u'\u0100', 'b', u'c');
    EXPECT_STREQ(out, "a\x80\xE9\xE9?bc");

    char16_t w[128];
    StrPrintf(w, 128, u"%s|%S|%hs|%ls|%ws|%hS|%lS", wide, ansi, ansi, wide, wide, ansi, wide);
    EXPECT_EQ(std::u16string(w),
              u"w\u20AC\u00E9\u0100|a\u20AC\u00E9|a\u20AC\u00E9|w\u20AC\u00E9\u0100|"
              u"w\u20AC\u00E9\u0100|a\u20AC\u00E9|w\u20AC\u00E9\u0100");
    StrPrintf(w, 128, u"%c%C%hc%lc%hC%lC", u'\u0100', '\x80', '\xE9', u'\u00E9', 'b', u'\u20AC');
    EXPECT_EQ(std::u16string(w), u"\u0100\u20AC\u00E9\u00E9b\u20AC");

    // Width and precision count characters of either kind.
    StrPrintf(w, 128, u"[%5S][%-4.2s]", "ab", u"\u20ACxyz");
    EXPECT_EQ(std::u16string(w), u"[   ab][\u20ACx  ]");

    // Null text pointers of either kind print as "(null)" instead of being read.
    StrPrintfAnsi(out, sizeof(out), "%s %S", (const char*)nullptr, (const char16_t*)nullptr);
    EXPECT_STREQ(out, "(null) (null)");
}

namespace
{

// The counting formatters take a va_list, so this wrapper and the wide one below open the list and
// close it after the call.
int CountAnsi(char* dst, unsigned dstChars, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = StrFormatCountAnsi(dst, dstChars, format, args);
    va_end(args);
    return result;
}

int CountWide(char16_t* dst, unsigned dstChars, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = StrFormatCount(dst, dstChars, format, args);
    va_end(args);
    return result;
}

} // namespace

TEST(StrPrintf, CutsToTheCapacity)
{
    struct Case
    {
        const char* text;
        unsigned capacity;
        unsigned printed; // StrPrintf's result
        int counted;      // the counting formatter's result
        const char* kept; // StrPrintf's text
    };
    // "abc" in 3 shows the difference: StrPrintf reserves a place for the terminator and keeps
    // "ab", while the counting formatter fits all three and returns 3. It returns -1 only when
    // characters are lost.
    const Case cases[] = {
        {"abc", 0, 0, -1, ""},   {"abc", 1, 0, -1, ""},       {"abc", 3, 2, 3, "ab"},
        {"abc", 4, 3, 3, "abc"}, {"abcdef", 4, 3, -1, "abc"}, {"", 1, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.capacity));
        char buffer[16];
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(StrPrintfAnsi(buffer, c.capacity, "%s", c.text), c.printed);
        if (c.capacity)
        {
            EXPECT_STREQ(buffer, c.kept);
        }
        // The first element past the capacity must keep its fill. With capacity 0 that is the
        // first element, so nothing at all was written.
        EXPECT_EQ(buffer[c.capacity], '#');

        char16_t wide[16];
        for (char16_t& ch : wide)
            ch = u'#';
        const std::u16string text = Widen(c.text);
        EXPECT_EQ(StrPrintf(wide, c.capacity, u"%s", text.c_str()), c.printed);
        if (c.capacity)
        {
            EXPECT_EQ(std::u16string(wide), Widen(c.kept));
        }
        EXPECT_EQ(wide[c.capacity], u'#');

        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(CountAnsi(buffer, c.capacity, "%s", c.text), c.counted);
        EXPECT_EQ(buffer[c.capacity], '#');
    }
}

TEST(StrFormatCount, LegacyModeLeavesAnExactFitUnterminated)
{
    char buffer[8];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(CountAnsi(buffer, 4, "%d", 1234), 4);
    // The buffer may lack a terminator here, so the text is taken by length. The fifth character
    // shows that nothing was written past the capacity.
    EXPECT_EQ(std::string(buffer, 5), "1234#");

    memset(buffer, '#', sizeof(buffer));
    // The fifth digit does not fit: the result is -1, but the first four are still stored.
    EXPECT_EQ(CountAnsi(buffer, 4, "%d", 12345), -1);
    EXPECT_EQ(std::string(buffer, 5), "1234#");

    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(CountAnsi(buffer, 4, "%d", 123), 3);
    EXPECT_STREQ(buffer, "123");

    // A huge field stops at the buffer.
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(CountAnsi(buffer, 4, "%2000000000d", 1), -1);
    EXPECT_EQ(std::string(buffer, 5), "    #");

    char16_t wide[8];
    for (char16_t& ch : wide)
        ch = u'#';
    EXPECT_EQ(CountWide(wide, 3, u"%S", "xyz"), 3);
    EXPECT_EQ(std::u16string(wide, 4), u"xyz#");
}

TEST(StrAppendf, KeepsOneTerminatorAcrossAppends)
{
    TArray<char16_t> wide;
    StrAppendf(&wide, u"%s=%d", u"a", 1);
    // Count includes the terminator: three characters and one zero.
    EXPECT_EQ(wide.Count(), 4u);
    StrAppendf(&wide, u";%S", "b");
    // The new text starts on the old terminator: 4 - 1 + 2 + 1 = 6.
    EXPECT_EQ(wide.Count(), 6u);
    EXPECT_EQ(std::u16string(wide.Ptr()), u"a=1;b");
    StrAppendf(&wide, u"");
    EXPECT_EQ(wide.Count(), 6u);

    // Texts longer than the first window; an array that has no terminator yet.
    TArray<char> ansi;
    // The last element is a real character here and must not be overwritten as if it were a
    // terminator.
    ansi.Add('>');
    std::string longText(1000, 'x');
    // A different last character shows a text that was cut or shifted.
    longText[999] = 'y';
    StrAppendfAnsi(&ansi, "%s", longText.c_str());
    EXPECT_EQ(ansi.Count(), 1002u);
    EXPECT_EQ(std::string(ansi.Ptr()), ">" + longText);
    StrAppendfAnsi(&ansi, "%0300d", 7);
    // 300 more characters move the terminator from index 1001 to 1301, so the 7 lands at 1300.
    EXPECT_EQ(ansi.Count(), 1302u);
    EXPECT_EQ(*ansi.Top(), 0);
    EXPECT_EQ(ansi[1300], '7');
}
