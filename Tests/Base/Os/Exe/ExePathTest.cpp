/*
 * Pins down how program paths in UTF-16, with backslashes and an optional drive letter, become
 * native UTF-8 paths, and how native names come back. ToNative and FromNative wrap the two
 * conversions and turn a failure into the text "<fail>", so good and bad inputs can share one
 * table. The way to the native side also looks at the disk to match names without regard to case.
 * The grammar cases therefore use names that are not expected to exist, and a temporary tree
 * serves the lookup.
 */
#include "Base/Os/Exe/ExePath.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace
{

// `bytes` is the room the conversion is told about and must not exceed the local array; a smaller
// value tests the limit without a smaller buffer.
std::string ToNative(const std::u16string& path, unsigned bytes = EXE_NATIVE_PATH_BYTES)
{
    char native[EXE_NATIVE_PATH_BYTES];
    // A non-empty start value shows that the empty result on failure was written by the call.
    native[0] = 'j';
    const int ok = ExePathToNative(path.c_str(), native, bytes);
    // Bites only on a failure or an empty path: the right side is then true, so the buffer must be
    // empty. Otherwise both sides are the same test.
    EXPECT_EQ(native[0] == 0, !ok || path.empty() || native[0] == 0);
    return ok ? std::string(native) : std::string("<fail>");
}

std::u16string FromNative(const std::string& native, unsigned chars = EXE_NATIVE_PATH_BYTES)
{
    char16_t path[EXE_NATIVE_PATH_BYTES];
    return ExePathFromNative(native.c_str(), path, chars) ? std::u16string(path) : u"<fail>";
}

} // namespace

TEST(ExePathToNative, MapsTheGrammarOntoOneRoot)
{
    struct Case
    {
        std::u16string path;
        std::string native;
    };
    // A drive letter is dropped, runs of either slash become one, and a trailing slash stays. A
    // lone low surrogate such as DCFF stands for the raw byte FF, while a lone high one has no
    // native form and fails.
    const Case cases[] = {
        {u"\\nonexistent-root\\x\\y", "/nonexistent-root/x/y"},
        {u"C:\\nonexistent-root\\x", "/nonexistent-root/x"},
        {u"d:rel\\x", "rel/x"},
        {u"a//b\\\\c/", "a/b/c/"},
        {u"\\\\server\\share\\x", "<fail>"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\xDCFFz", "\xFFz"},
        {u"\xD800z", "<fail>"},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToNative(c.path), c.native) << c.native;
}

// What messages show: the native spelling, without touching the disk, cut to the room given.
TEST(ExePathToDisplay, ShowsThePathAsTheFileSystemNamesIt)
{
    struct Case
    {
        std::u16string path;
        unsigned chars;
        std::u16string shown;
    };
    // The room counts the terminator: with 5 units, "/tmp" and its zero fit and the rest is cut,
    // which is no failure here.
    const Case cases[] = {
        {u"\\tmp\\x\\Vy.dat", 260, u"/tmp/x/Vy.dat"},
        {u"C:\\home\\ann\\Vy.dat", 260, u"/home/ann/Vy.dat"},
        {u"d:rel\\\\x//y", 260, u"rel/x/y"},
        {u"\u00E9\\\U0001F600", 260, u"\u00E9/\U0001F600"},
        {u"\\tmp\\long", 5, u"/tmp"},
        {u"", 1, u""},
    };
    for (const Case& c : cases)
    {
        char16_t shown[260] = {u'j'};
        // The result is the length written, in UTF-16 units without the terminator, so U+1F600
        // counts as two.
        EXPECT_EQ(ExePathToDisplay(c.path.c_str(), shown, c.chars), c.shown.size());
        EXPECT_EQ(std::u16string(shown), c.shown);
    }
}

TEST(ExePathToNative, FailsEmptyWhenTooLong)
{
    // Four bytes and the terminator just fill the room of 5.
    EXPECT_EQ(ToNative(u"abcd", 5), "abcd");
    errno = 0;
    EXPECT_EQ(ToNative(u"abcde", 5), "<fail>");
    EXPECT_EQ(errno, ENAMETOOLONG);
    // The euro sign takes three bytes, so two of them fill 6 and leave no place for the
    // terminator.
    EXPECT_EQ(ToNative(u"\u20AC\u20AC", 6), "<fail>");
    EXPECT_EQ(ToNative(u"\xDCFF", 1), "<fail>");
}

TEST(ExePathFromNative, DecodesUtf8AndKeepsStrayBytes)
{
    struct Case
    {
        std::string native;
        std::u16string path;
    };
    // A byte that is not part of valid UTF-8 becomes the unit DC00 plus its value, one unit per
    // byte: C0 AF gives DCC0 DCAF. Nothing is lost, so the way back can restore the bytes.
    const Case cases[] = {
        {"/a/b", u"\\a\\b"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF", u"\xDCFF"},
        {"\xC0\xAF", u"\xDCC0\xDCAF"},         // an overlong '/'
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"}, // an encoded surrogate
        {"\xE2\x82", u"\xDCE2\xDC82"},         // cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromNative(c.native), c.path) << c.native;
    EXPECT_EQ(FromNative("abc", 4), u"abc");
    EXPECT_EQ(FromNative("abcd", 4), u"<fail>");
    // The character needs a surrogate pair and a terminator, three units in all.
    EXPECT_EQ(FromNative("\xF0\x9F\x98\x80", 2), u"<fail>");
}

TEST(ExePath, EveryNativeNameSurvivesTheRoundTrip)
{
    TestRng rng(2463534242u);
    for (int i = 0; i < 2000; ++i)
    {
        std::string name;
        // Lengths run from 1 to 12 and start over: i = 11 gives 12, i = 12 gives 1.
        const unsigned length = 1 + i % 12;
        for (unsigned k = 0; k < length; ++k)
        {
            const uint32_t x = rng.Next();
            char ch = (char)(x & 0xFF);
            // A zero would end the string early, and either slash reads as a separator rather than
            // as part of a name.
            if (ch == 0 || ch == '/' || ch == '\\')
                ch = 'q';
            name += ch;
        }
        const std::string native = "/nonexistent-root/" + name;
        EXPECT_EQ(ToNative(FromNative(native)), native);
    }
}

TEST(ExePathToNative, ResolvesCasePerComponent)
{
    TempDir temp;
    mkdir(temp.File("Dir").c_str(), 0700);
    WriteFileBytes(temp.File("Dir/Name.TXT"), "x");
    // Two names that differ only by case make the choice between an exact and a folded match
    // visible.
    mkdir(temp.File("Dir/AB").c_str(), 0700);
    mkdir(temp.File("Dir/ab").c_str(), 0700);
    mkdir(temp.File("Dir/\xC3\x89t\xC3\xA9").c_str(), 0700);
    const std::u16string root = FromNative(temp.Path());

    struct Case
    {
        const char16_t* tail;
        const char* native;
    };
    // An exact name wins over a folded one, so "ab" finds ab although AB is there too; "aB"
    // matches neither exactly and has to give AB. From the first component that does not exist,
    // the spelling is kept as given, and "." and ".." pass through without ending the lookup.
    const Case cases[] = {
        {u"\\DIR\\name.txt", "/Dir/Name.TXT"},
        {u"\\dir\\ab", "/Dir/ab"},
        {u"\\dir\\aB", "/Dir/AB"},
        {u"\\dir\\\u00E9T\u00C9\\new", "/Dir/\xC3\x89t\xC3\xA9/new"},
        {u"\\dir\\NEW\\Name.txt", "/Dir/NEW/Name.txt"},
        {u"\\dir\\.\\..\\DIR", "/Dir/./../Dir"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToNative(root + c.tail), temp.Path() + c.native) << c.native;
}

TEST(ExePathFoldChar, FoldsAsciiAndLatin1CapitalsOnly)
{
    EXPECT_EQ(ExePathFoldChar(u'A'), u'a');
    EXPECT_EQ(ExePathFoldChar(u'z'), u'z');
    EXPECT_EQ(ExePathFoldChar(u'\u00C9'), u'\u00E9');
    // The multiplication sign lies among the Latin-1 capitals but has no small form, so it must
    // not be shifted like its neighbours.
    EXPECT_EQ(ExePathFoldChar(u'\u00D7'), u'\u00D7');
    EXPECT_EQ(ExePathFoldChar(u'\u0410'), u'\u0410');
    // The character right after 'Z' guards the upper end of the ASCII range.
    EXPECT_EQ(ExePathFoldChar(u'['), u'[');
}
