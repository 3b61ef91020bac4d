/*
 * Checks the path functions that work on text alone, mostly through tables of inputs and expected
 * results, without creating any files. Both slashes are accepted as separators; splitting hands
 * back the slashes it was given, while the functions that build a path write backslashes.
 * Capacities count the terminator.
 */
#include "Base/Os/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Comparing char16_t pointers directly would compare addresses, so both sides are turned into
// strings here. Null reads as empty, so these tests do not tell the two apart.
std::u16string Str16(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

} // namespace

TEST(PathSplit, SplitsDriveDirectoryNameAndExtension)
{
    struct Case
    {
        const char16_t *path, *drive, *dir, *fname, *ext;
    };
    // A share such as "\\server\share" takes the drive's place, even with nothing after it. The
    // extension starts at the last dot of the name, so "z.tar.gz" gives "z.tar" and ".gz", and the
    // dot in the folder "a.b" does not count. A digit makes no drive, which leaves "1:x" a plain
    // name.
    const Case cases[] = {
        {u"\\\\server\\share\\a\\b.c", u"\\\\server\\share", u"\\a\\", u"b", u".c"},
        {u"a.b\\c", u"", u"a.b\\", u"c", u""},
        {u"C:\\dir\\file.txt", u"C:", u"\\dir\\", u"file", u".txt"},
        {u"C:file", u"C:", u"", u"file", u""},
        {u"x/y/z.tar.gz", u"", u"x/y/", u"z.tar", u".gz"},
        {u"//srv/share", u"//srv/share", u"", u"", u""},
        {u"1:x", u"", u"", u"1:x", u""},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS], ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        const std::string at = std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
        EXPECT_EQ(Str16(drive), Str16(c.drive)) << at;
        EXPECT_EQ(Str16(dir), Str16(c.dir)) << at;
        EXPECT_EQ(Str16(fname), Str16(c.fname)) << at;
        EXPECT_EQ(Str16(ext), Str16(c.ext)) << at;
    }
}

// Parts the caller does not want may be null. The 400 letters must exceed PATH_PART_CHARS for the
// cut to show; one place is kept for the terminator.
TEST(PathSplit, TakesNullPartsAndCutsLongParts)
{
    std::u16string longName(400, u'n');
    const std::u16string path = u"d\\" + longName + u".e";
    char16_t fname[PATH_PART_CHARS];
    PathSplit(path.c_str(), nullptr, nullptr, fname, nullptr);
    EXPECT_EQ(Str16(fname), std::u16string(PATH_PART_CHARS - 1, u'n'));
}

TEST(PathMake, JoinsPartsWithSeparatorsAndDot)
{
    struct Case
    {
        const char16_t *drive, *dir, *fname, *ext, *expected;
    };
    // No separator is put between drive and directory, so "C:" and "dir" give the drive-relative
    // "C:dir". Directory and name get exactly one, whether neither, one or both bring a slash, and
    // a missing dot is added before the extension.
    const Case cases[] = {
        {u"C:", u"dir", u"\\name", u"txt", u"C:dir\\name.txt"},
        {u"C:", u"dir/", u"\\name", u"txt", u"C:dir\\name.txt"},
        {nullptr, u"a/b", u"c", u".d", u"a\\b\\c.d"},
        {u"//srv/share", u"\\x\\", u"y", nullptr, u"\\\\srv\\share\\x\\y"},
        {u"", u"", u"name", u"", u"name"},
        {nullptr, nullptr, u"/name", nullptr, u"name"},
    };
    for (const Case& c : cases)
    {
        char16_t path[MAX_PATH];
        PathMake(path, MAX_PATH, c.drive, c.dir, c.fname, c.ext);
        EXPECT_EQ(Str16(path), Str16(c.expected));
    }
}

TEST(PathMake, CutsAtTheCapacity)
{
    char16_t path[6] = u"xxxxx";
    // The whole path would be "C:dir\name.txt"; five characters and the terminator fit.
    PathMake(path, 6, u"C:", u"dir", u"name", u"txt");
    EXPECT_EQ(Str16(path), u"C:dir");
    path[0] = u'q';
    // With capacity 0 there is no room even for a terminator, so the buffer must stay untouched,
    // which the "q" shows.
    PathMake(path, 0, u"C:", nullptr, nullptr, nullptr);
    EXPECT_EQ(path[0], u'q');
}

// The patterns are matched against the assertion's own text, so renaming the parameter or IsSlash
// in PathMake breaks this test.
TEST(PathMakeDeathTest, RejectsOverlapAndATrailingDriveSlash)
{
    char16_t path[MAX_PATH] = u"C:";
    EXPECT_DEATH(PathMake(path, MAX_PATH, path, nullptr, nullptr, nullptr), "path != drive");
    EXPECT_DEATH(PathMake(path, MAX_PATH, u"C:\\", nullptr, nullptr, nullptr), "IsSlash");
}

TEST(PathFindFilename, FindsNameAndExtension)
{
    struct Case
    {
        const char16_t *path, *name, *ext;
    };
    // "\\srv\share" is all drive, so it has no file name.
    const Case cases[] = {
        {u"a/b\\c.d", u"c.d", u".d"},
        {u"C:name.txt", u"name.txt", u".txt"},
        {u"a.b\\c", u"c", u""},
        {u"\\\\srv\\share", u"", u""},
        {u"\\\\srv\\share\\f.x.y", u"f.x.y", u".y"},
        {u"dir\\", u"", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Str16(PathFindFilename(c.path)), Str16(c.name));
        EXPECT_EQ(Str16(PathFindExtension(c.path)), Str16(c.ext));
    }
}

TEST(PathIsRelative, TellsRootedAndDrivePathsApart)
{
    EXPECT_EQ(PathIsRelative(u""), 1);
    EXPECT_EQ(PathIsRelative(u"\\x"), 0);
    EXPECT_EQ(PathIsRelative(u"/x"), 0);
    // A drive is enough to make a path not relative, even without a slash after it.
    EXPECT_EQ(PathIsRelative(u"C:x"), 0);
    EXPECT_EQ(PathIsRelative(u"x\\y"), 1);
    EXPECT_EQ(PathIsRelative(u"x"), 1);
}

TEST(PathMakeRelative, WalksUpToTheCommonPrefixAndDown)
{
    struct Case
    {
        unsigned fromFlags;
        const char16_t* from;
        unsigned toFlags;
        const char16_t* to;
        int result;
        const char16_t* expected;
    };
    const unsigned D = PATH_REL_DIRECTORY;
    // The shared part ends at a separator, so a trailing one matters: from "C:\a\" to "C:\a\x" is
    // ".\x", but from "C:\a" it is one step up and down again, "..\a\x". Case is ignored when
    // comparing. With nothing in common, as with C: and D:, the result is 0 and dst is emptied.
    const Case cases[] = {
        {D, u"C:\\a\\b", 0, u"C:\\a\\c\\f.txt", 1, u"..\\c\\f.txt"},
        {D, u"C:\\a\\", 0, u"C:\\a\\x", 1, u".\\x"},
        {D, u"C:\\a", 0, u"C:\\a\\x", 1, u"..\\a\\x"},
        {D, u"C:\\a\\b\\c\\", 0, u"C:\\a\\x.txt", 1, u"..\\..\\x.txt"},
        {0, u"C:\\a\\b\\file.txt", 0, u"c:\\A\\B\\other.txt", 1, u".\\other.txt"},
        {D, u"\\home\\u\\", D, u"\\home\\u\\", 1, u"."},
        {D, u"C:\\a\\", D, u"D:\\a\\", 0, u""},
        {D, u"x\\", 0, u"y\\z", 0, u""},
    };
    for (const Case& c : cases)
    {
        char16_t dst[MAX_PATH] = u"junk";
        EXPECT_EQ(PathMakeRelative(dst, c.fromFlags, c.from, c.toFlags, c.to, MAX_PATH), c.result);
        EXPECT_EQ(Str16(dst), Str16(c.expected));
    }
}

TEST(PathHelpers, ReplaceAndRemoveParts)
{
    char16_t dst[MAX_PATH];
    PathSetDefaultExtension(dst, u"a\\b.txt", u"dat", MAX_PATH);
    EXPECT_EQ(Str16(dst), u"a\\b.txt");
    // The only dot is in the folder's name, so the file counts as having no extension and gets the
    // default.
    PathSetDefaultExtension(dst, u"a.d/b", u"dat", MAX_PATH);
    EXPECT_EQ(Str16(dst), u"a.d\\b.dat");
    PathSetExtension(dst, u"C:\\a\\b.txt", u".bin", MAX_PATH);
    EXPECT_EQ(Str16(dst), u"C:\\a\\b.bin");
    PathRemoveExtension(dst, u"C:\\a\\b.tar.gz", MAX_PATH);
    EXPECT_EQ(Str16(dst), u"C:\\a\\b.tar");
    PathGetFilename(dst, u"\\\\srv\\sh\\d\\f.e", MAX_PATH);
    EXPECT_EQ(Str16(dst), u"f.e");
    PathRemoveFilename(dst, u"\\\\srv\\sh\\d\\f.e", MAX_PATH);
    EXPECT_EQ(Str16(dst), u"\\\\srv\\sh\\d\\");
}

TEST(PathAddFilename, JoinsWithOneSeparatorEvenInPlace)
{
    struct Case
    {
        const char16_t *dir, *name, *expected;
    };
    // An empty directory adds no separator, or "b" would turn into a rooted path. An empty name
    // still leaves one at the end.
    const Case cases[] = {
        {u"a", u"b", u"a\\b"},
        {u"a\\", u"\\b", u"a\\b"},
        {u"a/", u"b", u"a\\b"},
        {u"", u"b", u"b"},
        {u"\\x", u"", u"\\x\\"},
    };
    for (const Case& c : cases)
    {
        char16_t dst[MAX_PATH];
        PathAddFilename(dst, c.dir, c.name, MAX_PATH);
        EXPECT_EQ(Str16(dst), Str16(c.expected));
    }
    char16_t inPlace[MAX_PATH] = u"dir";
    PathAddFilename(inPlace, inPlace, u"f", MAX_PATH);
    EXPECT_EQ(Str16(inPlace), u"dir\\f");
    // Here the name sits where the directory has to go, so it must be kept before the buffer is
    // written.
    char16_t name[MAX_PATH] = u"f";
    PathAddFilename(name, u"dir", name, MAX_PATH);
    EXPECT_EQ(Str16(name), u"dir\\f");
}
