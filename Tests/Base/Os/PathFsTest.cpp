/*
 * Exercises path resolving, folder creation and search, file operations, special folders, error
 * texts and the clipboard, mostly against a real file system. Many tests build a tree in a TempDir
 * through native paths, call the functions with the backslashed UTF-16 path that Program makes
 * from the same place, and look at the disk again through native calls. Steps inside a test often
 * build on what earlier steps left on disk, so their order matters. Last-error codes are read
 * straight after the call that failed, before another call can replace them.
 */
#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Gives the program's spelling of a native path, so one fixture can be made natively and used
// through the functions under test. The result is a copy, independent of the local buffer.
std::u16string Program(const std::string& native)
{
    char16_t path[EXE_NATIVE_PATH_BYTES];
    EXPECT_EQ(ExePathFromNative(native.c_str(), path, arrsize(path)), 1);
    return path;
}

// Asks the system directly, so the check does not lean on the functions under test. A missing path
// and a plain file both give false, and stat follows symbolic links.
bool IsDir(const std::string& native)
{
    struct stat st;
    return !stat(native.c_str(), &st) && S_ISDIR(st.st_mode);
}

// Cuts root off each path and sorts the rest, so expected lists must be in code unit order:
// ".hidden.txt" comes before "a.txt". The root must end in a separator; with it, root +
// "sub\c.txt" becomes "sub\c.txt", without it the names would start with a backslash.
std::vector<std::u16string> Names(const TArray<PathFoundFile>& files, const std::u16string& root)
{
    std::vector<std::u16string> names;
    for (const PathFoundFile& f : files)
    {
        std::u16string path = f.path;
        EXPECT_EQ(path.compare(0, root.size(), root), 0);
        names.push_back(path.substr(root.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The expected paths are built at run time, since relative sources resolve against whatever
// directory the test is started in. Drive letters are dropped: "C:z" is then relative, and
// "C:\x\..\y" is rooted.
TEST(PathFromString, ResolvesAgainstTheCurrentDirectory)
{
    char16_t cwd[MAX_PATH];
    ASSERT_GT(GetDir(MAX_PATH, cwd), 0u);
    const std::u16string here = cwd;
    struct Case
    {
        const char16_t* src;
        std::u16string expected;
    };
    // In the first case ".." takes back "a" and "." vanishes, leaving "b\c" below the current
    // directory. Climbing stops at the root, so "\..\.." is "\", and a share's "\\srv\share" stays
    // whole. Doubled slashes merge, but a trailing one is kept.
    const Case cases[] = {
        {u"a\\..\\b\\.\\c", here + u"\\b\\c"},
        {u"C:\\x\\..\\y", u"\\y"},
        {u"/x//y/", u"\\x\\y\\"},
        {u"\\..\\..", u"\\"},
        {u"C:z", here + u"\\z"},
        {u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b"},
    };
    for (const Case& c : cases)
    {
        char16_t dst[MAX_PATH];
        EXPECT_EQ(PathFromString(dst, c.src, MAX_PATH), 1);
        EXPECT_EQ(std::u16string(dst), c.expected);
    }
    // The result is longer than the source it overwrites, so the source must not be lost while the
    // current directory is put in front.
    char16_t same[MAX_PATH] = u"q\\..\\r";
    EXPECT_EQ(PathFromString(same, same, MAX_PATH), 1);
    EXPECT_EQ(std::u16string(same), here + u"\\r");

    // Failure has to wipe the old text, or a caller that ignores the result would go on with a
    // stale path.
    char16_t dst[MAX_PATH] = u"junk";
    EXPECT_EQ(PathFromString(dst, u"", MAX_PATH), 0);
    EXPECT_EQ(dst[0], 0);
    // "\abcdef" needs seven characters and a terminator. With room for four the call fails and
    // empties the buffer, as a cut path would name something else.
    char16_t small[4] = u"abc";
    EXPECT_EQ(PathFromString(small, u"\\abcdef", 4), 0);
    EXPECT_EQ(small[0], 0);
}

// A rooted source ignores the base. A missing base gives 0 and clears dst, which still holds
// "\abs" from the call before.
TEST(PathFromStringRelative, NeedsAnExistingBase)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path());
    char16_t dst[MAX_PATH];
    EXPECT_EQ(PathFromStringRelative(dst, u"x\\..\\y.txt", MAX_PATH, root.c_str()), 1);
    EXPECT_EQ(std::u16string(dst), root + u"\\y.txt");
    EXPECT_EQ(PathFromStringRelative(dst, u"\\abs", MAX_PATH, root.c_str()), 1);
    EXPECT_EQ(std::u16string(dst), u"\\abs");
    EXPECT_EQ(PathFromStringRelative(dst, u"y", MAX_PATH, (root + u"\\missing").c_str()), 0);
    EXPECT_EQ(dst[0], 0);
}

// The result comes in two vocabularies: PATH_CREATE_ codes by default, system error codes with
// PATH_CREATE_OS_ERROR. A folder that already exists counts as success in both unless
// PATH_CREATE_REPORT_EXISTS is given.
TEST(PathCreateDirectory, ReportsByFlags)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path());
    const std::u16string dir = root + u"\\d";
    EXPECT_EQ(PathCreateDirectory(dir.c_str(), 0), PATH_CREATE_OK);
    EXPECT_TRUE(IsDir(temp.File("d")));

    // An existing folder.
    EXPECT_EQ(PathCreateDirectory(dir.c_str(), 0), PATH_CREATE_OK);
    EXPECT_EQ(PathCreateDirectory(dir.c_str(), PATH_CREATE_REPORT_EXISTS), PATH_CREATE_EXISTS_AS_DIRECTORY);
    EXPECT_EQ(PathCreateDirectory(dir.c_str(), PATH_CREATE_REPORT_EXISTS | PATH_CREATE_OS_ERROR),
              EXE_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(PathCreateDirectory(dir.c_str(), PATH_CREATE_OS_ERROR), 0u);

    // An existing file, and a missing parent.
    WriteFileBytes(temp.File("f"), "x");
    EXPECT_EQ(PathCreateDirectory((root + u"\\f").c_str(), 0), PATH_CREATE_EXISTS_AS_FILE);
    const std::u16string deep = root + u"\\p\\q\\r";
    // The two failing calls must come before the one with PATH_CREATE_PARENTS, because that one
    // creates the parents they need to be missing.
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), 0), PATH_CREATE_FAILED);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PATH_CREATE_OS_ERROR), EXE_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PATH_CREATE_PARENTS), PATH_CREATE_OK);
    EXPECT_TRUE(IsDir(temp.File("p/q/r")));

    // A path ending in a file name.
    const std::u16string withFile = root + u"\\s\\t\\file.txt";
    // PATH_CREATE_HAS_FILENAME leaves the last component out, so s and t are made but no folder
    // called file.txt.
    EXPECT_EQ(PathCreateDirectory(withFile.c_str(), PATH_CREATE_PARENTS | PATH_CREATE_HAS_FILENAME),
              PATH_CREATE_OK);
    EXPECT_TRUE(IsDir(temp.File("s/t")));
    EXPECT_FALSE(IsDir(temp.File("s/t/file.txt")));

    // The root alone is an existing folder; a path too long for a program path fails.
    EXPECT_EQ(PathCreateDirectory(u"\\", PATH_CREATE_PARENTS | PATH_CREATE_REPORT_EXISTS),
              PATH_CREATE_EXISTS_AS_DIRECTORY);
    // MAX_PATH letters after the root are too long however short the temporary folder's own path
    // is.
    const std::u16string tooLong = root + u"\\" + std::u16string(MAX_PATH, u'n');
    EXPECT_EQ(PathCreateDirectory(tooLong.c_str(), PATH_CREATE_OS_ERROR), EXE_ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(PathCreateDirectory(tooLong.c_str(), 0), PATH_CREATE_FAILED);
}

TEST(PathCreateDirectory, ReportsAccessDenied)
{
    if (!geteuid())
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir temp;
    // Mode 0500 allows listing and entering the folder but not writing to it, which is what makes
    // creating "x" inside fail.
    mkdir(temp.File("locked").c_str(), 0500);
    const std::u16string inside = Program(temp.File("locked")) + u"\\x";
    EXPECT_EQ(PathCreateDirectory(inside.c_str(), 0), PATH_CREATE_ACCESS_DENIED);
    EXPECT_EQ(PathCreateDirectory(inside.c_str(), PATH_CREATE_OS_ERROR), EXE_ERROR_ACCESS_DENIED);
}

TEST(PathRemoveDirectory, RemovesParentsThatBecomeEmpty)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path());
    ASSERT_EQ(PathCreateDirectory((root + u"\\keep\\a\\b\\c").c_str(), PATH_CREATE_PARENTS), 0u);
    // This file stops the upward removal: c, b and a become empty in turn and go, while keep still
    // holds something.
    WriteFileBytes(temp.File("keep/other"), "x");
    // No name.txt was ever created. PATH_REMOVE_HAS_FILENAME drops that last component from the
    // path, so removal starts at c.
    PathRemoveDirectory((root + u"\\keep\\a\\b\\c\\name.txt").c_str(),
                        PATH_REMOVE_PARENTS | PATH_REMOVE_HAS_FILENAME);
    EXPECT_FALSE(IsDir(temp.File("keep/a")));
    EXPECT_TRUE(IsDir(temp.File("keep")));

    ASSERT_EQ(PathCreateDirectory((root + u"\\x\\y").c_str(), PATH_CREATE_PARENTS), 0u);
    // Without flags only the named folder goes, and x stays although it is now empty. The trailing
    // separator does no harm.
    PathRemoveDirectory((root + u"\\x\\y\\").c_str(), 0);
    EXPECT_FALSE(IsDir(temp.File("x/y")));
    EXPECT_TRUE(IsDir(temp.File("x")));
}

TEST(PathFindFiles, SelectsByKindAndRecurses)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path()) + u"\\";
    WriteFileBytes(temp.File("a.txt"), "hello");
    WriteFileBytes(temp.File("b.TXT"), "x");
    WriteFileBytes(temp.File("c.dat"), "x");
    WriteFileBytes(temp.File(".hidden.txt"), "x");
    mkdir(temp.File("sub").c_str(), 0700);
    mkdir(temp.File("sub/deeper").c_str(), 0700);
    mkdir(temp.File(".cache").c_str(), 0700);
    WriteFileBytes(temp.File("sub/c.txt"), "x");
    WriteFileBytes(temp.File("sub/deeper/d.txt"), "x");
    WriteFileBytes(temp.File(".cache/e.txt"), "x");
    // A FIFO is neither a regular file nor a folder. Its name matches "*.txt", yet it is listed
    // only with PATH_FIND_SYSTEM.
    ASSERT_EQ(mkfifo(temp.File("pipe.txt").c_str(), 0600), 0);

    struct Case
    {
        const char16_t* pattern;
        unsigned flags;
        std::vector<std::u16string> expected;
    };
    // Matching ignores case, so "?.TXT" finds a.txt. That case also shows that recursion stays out
    // of hidden folders unless asked: .cache/e.txt matches the pattern but is not expected. A
    // leading "**" recurses without PATH_FIND_RECURSE, giving "**.txt" the files below sub as
    // well.
    const Case cases[] = {
        {u"*.txt", PATH_FIND_FILES, {u"a.txt", u"b.TXT"}},
        {u"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN, {u".hidden.txt", u"a.txt", u"b.TXT"}},
        {u"*.txt", PATH_FIND_FILES | PATH_FIND_SYSTEM, {u"a.txt", u"b.TXT", u"pipe.txt"}},
        {u"*", PATH_FIND_DIRECTORIES, {u"sub"}},
        {u"*", PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN | PATH_FIND_RECURSE,
         {u".cache", u"sub", u"sub\\deeper"}},
        {u"?.TXT", PATH_FIND_FILES | PATH_FIND_RECURSE,
         {u"a.txt", u"b.TXT", u"sub\\c.txt", u"sub\\deeper\\d.txt"}},
        {u"**.txt", PATH_FIND_FILES, {u"a.txt", u"b.TXT", u"sub\\c.txt", u"sub\\deeper\\d.txt"}},
        {u"c.*", PATH_FIND_FILES, {u"c.dat"}},
        {u"A.TXT", PATH_FIND_FILES, {u"a.txt"}},
        {u"none*", PATH_FIND_FILES, {}},
    };
    for (const Case& c : cases)
    {
        // The array is made with 4, and m_chunk must be at least 64 after the search, even for
        // "none*", which finds nothing.
        TArray<PathFoundFile> files(4);
        PathFindFiles(&files, (root + c.pattern).c_str(), c.flags);
        EXPECT_EQ(Names(files, root), c.expected) << std::string(c.pattern, c.pattern + 6);
        EXPECT_GE(files.m_chunk, 64u);
    }

    // A pattern without wildcards looks up a single file. The size of 5 is the length of "hello".
    TArray<PathFoundFile> files;
    PathFindFiles(&files, (root + u"a.txt").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(files.Count(), 1u);
    EXPECT_EQ(files[0].kind, PATH_FOUND_FILE);
    EXPECT_EQ(files[0].size, 5u);
    // A FILETIME of this century.
    EXPECT_GT(files[0].writeTime, 125911584000000000ull);

    TArray<PathFoundFile> hidden;
    PathFindFiles(&hidden, (root + u".hidden.txt").c_str(), PATH_FIND_FILES | PATH_FIND_HIDDEN);
    ASSERT_EQ(hidden.Count(), 1u);
    // The kind is a set of bits: hidden is added to the file bit, so comparing with
    // PATH_FOUND_FILE alone would miss hidden files.
    EXPECT_EQ(hidden[0].kind, PATH_FOUND_FILE | PATH_FOUND_HIDDEN);

    // An empty list alone does not tell a missing folder from a pattern without matches; the last
    // error does.
    TArray<PathFoundFile> missing;
    PathFindFiles(&missing, (root + u"nofolder\\*").c_str(), PATH_FIND_FILES);
    EXPECT_EQ(missing.Count(), 0u);
    EXPECT_EQ(ExeGetLastError(), EXE_ERROR_PATH_NOT_FOUND);
}

// Entries come in name order: b1 is created first, but a1 has to be found first.
TEST(OsFind, ReportsTheEndAndMissingNames)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path()) + u"\\";
    WriteFileBytes(temp.File("b1"), "x");
    WriteFileBytes(temp.File("a1"), "x");
    OsFindData data;
    OsFind* find = OsFindFirstFile((root + u"?1").c_str(), &data);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(std::u16string(data.name), u"a1");
    ASSERT_EQ(OsFindNextFile(find, &data), 1);
    EXPECT_EQ(std::u16string(data.name), u"b1");
    EXPECT_EQ(OsFindNextFile(find, &data), 0);
    EXPECT_EQ(ExeGetLastError(), EXE_ERROR_NO_MORE_FILES);
    // Reaching the end does not close the search, so the caller still has to.
    OsFindClose(find);

    // The folder exists here and only the name is missing. In the next search the folder itself is
    // missing, which gives a different error.
    EXPECT_EQ(OsFindFirstFile((root + u"zz").c_str(), &data), nullptr);
    EXPECT_EQ(ExeGetLastError(), EXE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OsFindFirstFile((root + u"nope\\zz").c_str(), &data), nullptr);
    EXPECT_EQ(ExeGetLastError(), EXE_ERROR_PATH_NOT_FOUND);
}

// Needs a file system that tells case apart, since File.TXT and file.txt must exist side by side
// further down.
TEST(OsFiles, IgnoreCaseWhereTheExactNameIsMissing)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path());
    mkdir(temp.File("Data").c_str(), 0700);
    WriteFileBytes(temp.File("Data/File.TXT"), "abc");
    EXPECT_EQ(PathIsFile((root + u"\\DATA\\file.txt").c_str()), 1);
    EXPECT_EQ(PathIsFile((root + u"\\DATA").c_str()), 0);

    // A new file in a folder named in another case lands in that folder.
    const int fd = OsCreateFile((root + u"\\data\\New.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(access(temp.File("Data/New.txt").c_str(), F_OK), 0);

    // The exact name wins over a case variant.
    WriteFileBytes(temp.File("Data/file.txt"), "exact");
    TArray<PathFoundFile> files;
    PathFindFiles(&files, (root + u"\\Data\\file.txt").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(files.Count(), 1u);
    // File.TXT holds 3 bytes and file.txt 5, so the size tells which of the two was found.
    EXPECT_EQ(files[0].size, 5u);

    // Only New.txt can match this spelling. Once it is gone, the same call fails.
    EXPECT_EQ(OsDeleteFile((root + u"\\data\\NEW.TXT").c_str()), 1);
    EXPECT_NE(access(temp.File("Data/New.txt").c_str(), F_OK), 0);
    EXPECT_EQ(OsDeleteFile((root + u"\\data\\NEW.TXT").c_str()), 0);
    EXPECT_EQ(ExeGetLastError(), EXE_ERROR_FILE_NOT_FOUND);
}

// A plain rename would silently replace b, so its content is checked too. The second move shows
// that a outlived the refusal.
TEST(OsFiles, MoveRefusesToReplace)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path());
    WriteFileBytes(temp.File("a"), "A");
    WriteFileBytes(temp.File("b"), "B");
    EXPECT_EQ(OsMoveFile((root + u"\\a").c_str(), (root + u"\\b").c_str()), 0);
    EXPECT_EQ(ExeGetLastError(), EXE_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFileBytes(temp.File("b")), "B");
    EXPECT_EQ(OsMoveFile((root + u"\\a").c_str(), (root + u"\\c").c_str()), 1);
    EXPECT_EQ(ReadFileBytes(temp.File("c")), "A");
}

// Read-only follows the permission bits and hidden follows a leading dot. OS_ATTR_NORMAL is the
// answer when no other attribute applies, and setting it takes read-only away again.
TEST(OsFiles, AttributesFollowPermissionsAndNames)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path());
    WriteFileBytes(temp.File("f"), "x");
    WriteFileBytes(temp.File(".h"), "x");
    const std::u16string f = root + u"\\f";
    EXPECT_EQ(OsGetFileAttributes(f.c_str()), OS_ATTR_NORMAL);
    EXPECT_EQ(OsSetFileAttributes(f.c_str(), OS_ATTR_READONLY), 1);
    EXPECT_EQ(OsGetFileAttributes(f.c_str()), OS_ATTR_READONLY);
    EXPECT_EQ(OsSetFileAttributes(f.c_str(), OS_ATTR_NORMAL), 1);
    EXPECT_EQ(OsGetFileAttributes(f.c_str()), OS_ATTR_NORMAL);
    EXPECT_EQ(OsGetFileAttributes((root + u"\\.h").c_str()), OS_ATTR_HIDDEN);
    EXPECT_EQ(OsGetFileAttributes(root.c_str()), OS_ATTR_DIRECTORY);
    // The link leads to the temporary folder itself: the attributes describe the target, with the
    // reparse bit added for the link.
    ASSERT_EQ(symlink(temp.Path().c_str(), temp.File("link").c_str()), 0);
    EXPECT_EQ(OsGetFileAttributes((root + u"\\link").c_str()), OS_ATTR_DIRECTORY | OS_ATTR_REPARSE_POINT);
    EXPECT_EQ(OsGetFileAttributes((root + u"\\missing").c_str()), OS_INVALID_ATTRIBUTES);
    EXPECT_GT(OsGetDiskFreeBytes(root.c_str()), 0u);
    EXPECT_EQ(OsGetDiskFreeBytes((root + u"\\missing").c_str()), 0u);
}

// A byte that is not valid UTF-8 becomes the lone surrogate 0xDC00 plus the byte, so 0xFF reads as
// U+DCFF. Proper text has no lone surrogates, so the way back is unambiguous, and deleting by the
// found path proves it.
TEST(OsFiles, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    TempDir temp;
    const std::u16string root = Program(temp.Path()) + u"\\";
    WriteFileBytes(temp.File("\xff\xfe.bin"), "x");
    TArray<PathFoundFile> files;
    PathFindFiles(&files, (root + u"*.bin").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(files.Count(), 1u);
    EXPECT_EQ(Names(files, root), std::vector<std::u16string>{u"\xDCFF\xDCFE.bin"});
    EXPECT_EQ(OsDeleteFile(files[0].path), 1);

    // Text beyond the basic plane reaches the file system as proper UTF-8.
    const int fd = OsCreateFile((root + u"\u00FC\u20AC\U0001F600").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    // U+1F600 is two UTF-16 units, which must join into the four bytes F0 9F 98 80 rather than be
    // encoded one by one.
    EXPECT_EQ(access(temp.File("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80").c_str(), F_OK), 0);
}

// The steps climb in precedence: HOME itself when nothing else is set, then the entry in
// user-dirs.dirs, then the XDG_DOCUMENTS_DIR variable, which wins over the file.
TEST(SpecialFolders, FollowTheEnvironment)
{
    TempDir temp;
    ScopedEnv home("HOME"), docs("XDG_DOCUMENTS_DIR"), config("XDG_CONFIG_HOME"), tmp("TMPDIR");
    setenv("HOME", temp.Path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    const std::u16string root = Program(temp.Path());

    char16_t dst[MAX_PATH];
    EXPECT_EQ(GetPersonalDir(dst, MAX_PATH), root.size());
    EXPECT_EQ(std::u16string(dst), root);

    mkdir(temp.File(".config").c_str(), 0700);
    WriteFileBytes(temp.File(".config/user-dirs.dirs"),
                   "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // The call expands $HOME from the file and also creates Docs, which nothing else here does.
    EXPECT_GT(GetPersonalDir(dst, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(dst), root + u"\\Docs");
    EXPECT_TRUE(IsDir(temp.File("Docs")));

    setenv("XDG_DOCUMENTS_DIR", temp.File("Other").c_str(), 1);
    EXPECT_GT(OsGetPersonalFolder(MAX_PATH, dst), 0u);
    EXPECT_EQ(std::u16string(dst), root + u"\\Other");

    char16_t small[4];
    EXPECT_EQ(GetPersonalDir(small, 4), 0u);
    EXPECT_EQ(small[0], 0);

    setenv("TMPDIR", temp.Path().c_str(), 1);
    PathGetTempDir(dst, MAX_PATH);
    EXPECT_EQ(std::u16string(dst), root + u"\\");
    // A value of 300 characters is passed over, with the same result as no TMPDIR at all.
    setenv("TMPDIR", std::string(300, 'x').c_str(), 1);
    PathGetTempDir(dst, MAX_PATH);
    EXPECT_EQ(std::u16string(dst), u"\\tmp\\");
    unsetenv("TMPDIR");
    EXPECT_EQ(OsGetTempPath(MAX_PATH, dst), 5u);
    EXPECT_EQ(std::u16string(dst), u"\\tmp\\");
    // A buffer that is too small gives the size needed with the terminator, 6, while success gives
    // the length without it, 5.
    EXPECT_EQ(OsGetTempPath(3, dst), 6u);
}

// The expected name is that of the test binary, so renaming the binary means changing it here. The
// folder comes with its trailing separator, so folder and name join directly.
TEST(PathGetProgramName, NamesThisProgram)
{
    char16_t name[MAX_PATH], dir[MAX_PATH];
    ASSERT_GT(PathGetProgramName(name, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(PathFindFilename(name)), u"TestsBaseOs");
    EXPECT_EQ(PathIsRelative(name), 0);
    PathGetProgramDir(dir, MAX_PATH);
    EXPECT_EQ(std::u16string(dir) + u"TestsBaseOs", std::u16string(name));
    EXPECT_EQ(PathGetInstanceName(name, MAX_PATH), std::char_traits<char16_t>::length(name));
    // The address of a local variable stands for no module, so the lookup gives 0 and empties the
    // buffer.
    int other;
    EXPECT_EQ(PathGetModuleName(&other, name, MAX_PATH), 0u);
    EXPECT_EQ(name[0], 0);
}

TEST(OsFormatError, GivesTheSystemText)
{
    char16_t text[128];
    EXPECT_GT(OsFormatError(EXE_ERROR_FILE_NOT_FOUND, arrsize(text), text), 0u);
    EXPECT_EQ(std::u16string(text), u"No such file or directory");
    // Here a short buffer cuts the text, to two characters and a terminator, instead of failing.
    char16_t small[3];
    EXPECT_EQ(OsFormatError(EXE_ERROR_FILE_NOT_FOUND, 3, small), 2u);
}

// The limit counts the terminator: 6 yields "hello", and 1 yields an array holding the terminator
// alone. The clipboard outlives a single test, hence the reset at both ends.
TEST(OsClipboard, KeepsTextWithinTheLimit)
{
    OsClipboardResetForTests();
    TArray<char16_t> text;
    EXPECT_EQ(std::u16string(OsClipboardGetText(10, &text)), u"");
    OsClipboardSetText(u"hello world");
    TArray<char16_t> cut;
    EXPECT_EQ(std::u16string(OsClipboardGetText(6, &cut)), u"hello");
    TArray<char16_t> none;
    EXPECT_EQ(std::u16string(OsClipboardGetText(1, &none)), u"");
    EXPECT_EQ(none.Count(), 1u);
    TArray<char16_t> all;
    EXPECT_EQ(std::u16string(OsClipboardGetText(100, &all)), u"hello world");
    OsClipboardResetForTests();
}
