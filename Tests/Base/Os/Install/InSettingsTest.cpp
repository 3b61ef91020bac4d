/*
 * Checks the helpers an installation relies on: typed registry reads, the order in which user and
 * machine are asked, special folders, starting programs, the settings in the game's key,
 * elevation, and the choice of an install folder. The tests write registry values and read them
 * back through the helpers, so a step often builds on keys that earlier lines left. The shell
 * start, the administrator check, the free disk space and the folder chooser can be replaced by
 * functions of the test, and message boxes are read from s_messages. Both suite names are aliases
 * of InTestEnv and share its set-up.
 */
#include "Tests/Base/Os/Install/InTestEnv.h"

#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"

#include <unistd.h>

namespace
{

const char16_t SETTINGS_FOLDER[] = u"Software\\Tessaryn\\Orrendel";

// Returns an open key that the caller has to close with OsRegCloseKey. A failure is recorded with
// EXPECT_NE and null is returned, because the ASSERT macros contain a plain return and cannot be
// used in a function that returns a value.
RegKey* Create(RegRoot root, const char16_t* key)
{
    RegKey* k = OsRegCreateKey(RegGetRootKey(root), key, REG_KEY_ALL_ACCESS);
    EXPECT_NE(k, nullptr);
    return k;
}

// Goes past the typed setters, so that a test can store bytes under a type of its choice. The size
// is in bytes, not characters: the text abc takes 8 with its terminator.
void SetRaw(RegKey* key, const char16_t* name, uint32_t type, const void* data, uint32_t bytes)
{
    EXPECT_EQ(RegSetValue(key, name, type, data, bytes), 0u);
}

std::vector<InShellExecuteInfo> s_executed;
// Kept beside the records because a copied record still holds the caller's pointers, which may
// dangle once the call is over. These strings are copies of their own.
std::vector<std::u16string> s_executedTexts;

// Takes the place of the system's start: it notes the request as verb|file|parameters, with
// missing parameters as an empty text, and returns 1 so that the caller sees a success.
int RecordExecute(InShellExecuteInfo* info)
{
    s_executed.push_back(*info);
    s_executedTexts.push_back(std::u16string(info->verb) + u"|" + info->file + u"|" +
                              (info->parameters ? info->parameters : u""));
    return 1;
}

} // namespace

using OsRegTest = InTestEnv;
using InSettingsTest = InTestEnv;

TEST_F(OsRegTest, ReadersTakeOnlyTheirType)
{
    RegKey* key = Create(REG_ROOT_CURRENT_USER, u"Software\\Types");
    const char16_t text[] = u"abc";
    SetRaw(key, u"Sz", REG_TYPE_SZ, text, sizeof(text));
    SetRaw(key, u"Expand", REG_TYPE_EXPAND_SZ, text, sizeof(text));
    SetRaw(key, u"Multi", REG_TYPE_MULTI_SZ, text, sizeof(text));
    const uint64_t qword = 5;
    SetRaw(key, u"Qword", REG_TYPE_QWORD, &qword, 8);
    // These four bytes are the number 5 as a little-endian dword, so the size fits and only the
    // type gives the reader a reason to refuse.
    SetRaw(key, u"Binary", REG_TYPE_BINARY, "\x05\0\0\0", 4);
    OsRegSetDword(key, u"Dword", 7);
    OsRegSetString(key, u"Long", u"1234567");

    char16_t out[8];
    OsRegGetString(key, u"Sz", 8, out);
    EXPECT_EQ(std::u16string(out), u"abc");
    for (const char16_t* name : {u"Expand", u"Multi", u"Dword", u"Missing"})
    {
        // Makes sure that the empty result is no leftover: the reader itself has to clear the
        // buffer when it refuses a type or finds nothing.
        out[0] = u'x';
        OsRegGetString(key, name, 8, out);
        EXPECT_EQ(out[0], 0) << Narrow(name);
    }
    // Seven characters fit a buffer of eight; eight do not.
    OsRegGetString(key, u"Long", 8, out);
    EXPECT_EQ(std::u16string(out), u"1234567");
    // Room for 7 would hold the digits but not the terminator. The result is then empty, not cut
    // to 123456.
    OsRegGetString(key, u"Long", 7, out);
    EXPECT_EQ(out[0], 0);

    uint32_t value = 99;
    EXPECT_EQ(OsRegGetDword(key, u"Dword", &value), 1);
    EXPECT_EQ(value, 7u);
    for (const char16_t* name : {u"Qword", u"Binary", u"Sz", u"Missing"})
    {
        value = 99;
        EXPECT_EQ(OsRegGetDword(key, name, &value), 0) << Narrow(name);
        EXPECT_EQ(value, 0u);
    }
    value = 99;
    // A null key differs from a missing value: both return 0, but here the output is not touched
    // and keeps its 99, so a caller that reads it regardless must set it beforehand.
    EXPECT_EQ(OsRegGetDword(nullptr, u"Dword", &value), 0);
    EXPECT_EQ(value, 99u);
    OsRegCloseKey(key);

    // A key with subkeys stays.
    OsRegDeleteKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software");
    EXPECT_TRUE(RegKeyExists(REG_ROOT_CURRENT_USER, u"Software\\Types"));
    // The key is null too, yet the assertion expected is the one on the size: without room for a
    // terminator the buffer cannot even be emptied.
    EXPECT_ASSERT(OsRegGetString(nullptr, u"Sz", 0, out), "chars");
}

TEST_F(OsRegTest, ProgramStringAndFallbacks)
{
    // The machine's key decides once it opens, even without the value.
    RegKey* machine = Create(REG_ROOT_LOCAL_MACHINE, u"Software\\Music");
    RegKey* user = Create(REG_ROOT_CURRENT_USER, u"Software\\Music");
    OsRegSetString(user, u"MusicPath", u"/user/music");
    char16_t out[64];
    // Takes the name below Software, whereas InRegGetString further down is given the full key
    // path.
    OsRegGetProgramString(u"Music", u"MusicPath", out, 64);
    EXPECT_EQ(out[0], 0);
    OsRegSetString(machine, u"MusicPath", u"/machine/music");
    OsRegGetProgramString(u"Music", u"MusicPath", out, 64);
    EXPECT_EQ(std::u16string(out), u"/machine/music");
    OsRegCloseKey(machine);
    // The key itself has to go, not just its value, before the user's is asked: a machine key
    // without the value gave an empty text above.
    OsRegDeleteKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software\\Music");
    OsRegGetProgramString(u"Music", u"MusicPath", out, 64);
    EXPECT_EQ(std::u16string(out), u"/user/music");

    // An empty value of the user's falls back to the machine's.
    OsRegSetString(user, u"CD", u"");
    RegKey* machineCd = Create(REG_ROOT_LOCAL_MACHINE, u"Software\\Music");
    OsRegSetString(machineCd, u"CD", u"/media/disc");
    unsigned found = 9;
    // The order is the reverse of OsRegGetProgramString: the user's key is asked first, then the
    // machine's. The last argument reports which of them answered, or 0 for neither, and has to
    // replace the 9 set above.
    InRegGetString(64, out, u"Software\\Music", u"CD", &found);
    EXPECT_EQ(std::u16string(out), u"/media/disc");
    EXPECT_EQ(found, (unsigned)IN_REG_FOUND_MACHINE);
    InRegGetString(64, out, u"Software\\Music", u"MusicPath", &found);
    EXPECT_EQ(found, (unsigned)IN_REG_FOUND_USER);
    InRegGetString(64, out, u"Software\\Music", u"None", &found);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(out[0], 0);
    OsRegCloseKey(user);
    OsRegCloseKey(machineCd);
}

TEST_F(OsRegTest, SpecialFoldersAndTheShell)
{
    char16_t path[MAX_PATH];
    EXPECT_EQ(InGetFolderPath(IN_CSIDL_PROGRAMS, MAX_PATH, path), 0); // missing, not asked to make it
    EXPECT_EQ(path[0], 0);
    ASSERT_EQ(InGetFolderPath(IN_CSIDL_PROGRAMS | IN_CSIDL_FLAG_CREATE, MAX_PATH, path), 1);
    EXPECT_EQ(Narrow(path), NarrowProgramPath("home/data/applications"));
    EXPECT_EQ(Mode(Path("home/data/applications")), 0755u);
    ASSERT_EQ(InGetFolderPath(IN_CSIDL_COMMON_APPDATA, MAX_PATH, path), 1);
    EXPECT_EQ(Narrow(path), NarrowProgramPath("sys/var/lib"));
    ASSERT_EQ(InGetFolderPath(IN_CSIDL_DESKTOPDIRECTORY, MAX_PATH, path), 1);
    EXPECT_EQ(Narrow(path), NarrowProgramPath("home/Desktop"));
    ASSERT_EQ(InGetFolderPath(IN_CSIDL_PERSONAL, MAX_PATH, path), 1);
    EXPECT_EQ(Narrow(path), NarrowProgramPath("home/Documents"));
    // The shared desktop has no folder to give, so the call fails even with the flag that makes
    // missing folders.
    EXPECT_EQ(InGetFolderPath(IN_CSIDL_COMMON_DESKTOPDIRECTORY | IN_CSIDL_FLAG_CREATE, MAX_PATH, path), 0);

    InShellExecuteInfo info = {};
    info.verb = u"open";
    info.file = u"x";
    // This call has a verb but no Unicode flag, the next one the flag but no verb, so each sets
    // off just one of the two assertions.
    EXPECT_ASSERT(InShellExecuteEx(&info), "cmd->fMask & SEE_MASK_UNICODE");
    info.mask = IN_SEE_MASK_UNICODE;
    info.verb = nullptr;
    EXPECT_ASSERT(InShellExecuteEx(&info), "cmd->lpVerb");

    // The system's start: a program runs as a child with the working folder given.
    const std::string script = Path("script.sh");
    WriteFileBytes(script, "#!/bin/sh\npwd > \"$1\"\n");
    chmod(script.c_str(), 0700);
    const std::u16string file = FromUtf8(script);
    // The quotes keep the name with its space in one piece, so the script gets all of it as $1.
    const std::u16string params = u"\"" + WPath("out dir.txt") + u"\"";
    const std::u16string dir = WPath("home");
    // The second flag hands the child's process id to the caller, and with it the duty to wait for
    // the child, done below with waitpid.
    info.mask = IN_SEE_MASK_UNICODE | IN_SEE_MASK_NOCLOSEPROCESS;
    info.verb = u"open";
    info.file = file.c_str();
    info.parameters = params.c_str();
    info.directory = dir.c_str();
    ASSERT_EQ(InShellExecuteEx(&info), 1);
    ASSERT_GT(info.process, 0);
    int status;
    // Waiting also makes sure that the script has finished writing before its output is read.
    waitpid(info.process, &status, 0);
    EXPECT_EQ(ReadFileBytes(Path("out dir.txt")), Path("home") + "\n");

    // A program whose id is not asked for is waited for all the same: it leaves no zombie.
    WriteFileBytes(script, "#!/bin/sh\necho $$ > \"$1.new\"\nmv \"$1.new\" \"$1\"\n");
    const std::u16string pidFile = u"\"" + WPath("pid.txt") + u"\"";
    info.mask = IN_SEE_MASK_UNICODE;
    info.parameters = pidFile.c_str();
    ASSERT_EQ(InShellExecuteEx(&info), 1);
    EXPECT_EQ(info.process, 0);
    std::string pid;
    // The script writes the id under a second name and then renames the file, so the first read
    // that is not empty gives the complete id. A thousand turns of 10 ms allow about ten seconds.
    for (int i = 0; i < 1000 && (pid = ReadFileBytes(Path("pid.txt"))).empty(); ++i)
        usleep(10000);
    ASSERT_FALSE(pid.empty());
    // stoi stops at the newline that echo added, so "4321\n" becomes /proc/4321. On Linux a child
    // that has ended keeps this entry until it is waited for, so its disappearance is the proof.
    const std::string proc = "/proc/" + std::to_string(std::stoi(pid));
    for (int i = 0; i < 1000 && Exists(proc); ++i)
        usleep(10000);
    EXPECT_FALSE(Exists(proc)) << ReadFileBytes(proc + "/stat");
}

TEST_F(InSettingsTest, TerritoryAndChapterFollowTheRegistration)
{
    // Two answers are told apart: all bits set while neither root has the key, and 0 once a key is
    // there but holds no Territory.
    EXPECT_EQ(InGetTerritory(), 0xFFFFFFFFu);
    RegKey* user = Create(REG_ROOT_CURRENT_USER, SETTINGS_FOLDER);
    EXPECT_EQ(InGetTerritory(), 0u);
    OsRegCloseKey(user);

    // Registered for the user only: values go to the user's root only.
    RegKey* machine = Create(REG_ROOT_LOCAL_MACHINE, SETTINGS_FOLDER);
    OsRegSetDword(machine, u"Territory", 4);
    EXPECT_EQ(InGetTerritory(), 4u); // the user's key has no value: the machine's answers
    InWriteTerritory(2); // not registered anywhere: nothing written
    EXPECT_EQ(InGetTerritory(), 4u);
    user = Create(REG_ROOT_CURRENT_USER, SETTINGS_FOLDER);
    // Path is what counts as a registration. Both keys existed when 2 was written above, and that
    // was not enough.
    OsRegSetString(user, u"Path", WPath("games/Vy").c_str());
    InWriteTerritory(3);
    InWriteChapter(2);
    EXPECT_EQ(InGetTerritory(), 3u);
    // Chapter 2 becomes a text value of that name holding 1, not a dword.
    EXPECT_EQ(RegString(REG_ROOT_CURRENT_USER, SETTINGS_FOLDER, u"Chapter 2"), u"1");
    uint32_t value;
    EXPECT_EQ(OsRegGetDword(machine, u"Territory", &value), 1);
    EXPECT_EQ(value, 4u);
    // An absent value reads as empty here, so the machine's key did not get the chapter.
    EXPECT_EQ(RegString(REG_ROOT_LOCAL_MACHINE, SETTINGS_FOLDER, u"Chapter 2"), u"");

    char16_t path[MAX_PATH];
    EXPECT_EQ(InGetInstallPath(MAX_PATH, path), 1);
    EXPECT_EQ(std::u16string(path), ProgramPath("games/Vy"));
    // The user's key has no CD value, so the machine's answers although the user's holds the
    // registration.
    OsRegSetString(machine, u"CD", u"/media/disc");
    InGetCdPath(path, MAX_PATH);
    EXPECT_EQ(std::u16string(path), u"/media/disc");
    InGetUserDataPath(path, MAX_PATH);
    EXPECT_EQ(Narrow(path), NarrowProgramPath("home/Documents/Orrendel"));
    OsRegCloseKey(machine);
    OsRegCloseKey(user);

    // Clears the name of the registry folder, without which the settings cannot be looked up: the
    // next call has to stop at the assertion.
    InResetForTests();
    EXPECT_ASSERT(InGetTerritory(), "s_registryFolder[0]");
}

TEST_F(InSettingsTest, ElevationRelaunchesOrExplains)
{
    s_executed.clear();
    s_executedTexts.clear();
    InSetShellExecuteProc(RecordExecute);

    // For an administrator the check returns 1 and the relaunch has nothing to do.
    InSetAdminProc([] { return 1; });
    EXPECT_EQ(InCheckElevation(), 1);
    InRelaunchElevated();
    EXPECT_TRUE(s_executed.empty());

    // Not an administrator, running under a temporary name: told, and no relaunch.
    InSetAdminProc([] { return 0; });
    OsPatchSetProgramPathForTests(WPath("games/Vy.tmp").c_str());
    EXPECT_EQ(InCheckElevation(), 0);
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].text, "Error: unable to create folder.");
    EXPECT_EQ(s_messages[0].caption, "Orrendel");
    EXPECT_EQ(s_messages[0].flags, (unsigned)IN_MB_ICONERROR);
    // The same call does relaunch further down with the same administrator answer, so the
    // temporary name alone makes the difference.
    InRelaunchElevated();
    EXPECT_TRUE(s_executed.empty());

    // Under its proper name: the program asks for the rights again at exit, with its arguments.
    OsPatchSetProgramPathForTests(WPath("games/Vy").c_str());
    EXPECT_EQ(InCheckElevation(), 0);
    // Still the one message from before: under its proper name the program stays silent and leaves
    // the rest to InRelaunchElevated.
    EXPECT_EQ(s_messages.size(), 1u);
    InRelaunchElevated();
    ASSERT_EQ(s_executed.size(), 1u);
    char16_t self[MAX_PATH];
    PathGetModuleName(nullptr, self, MAX_PATH);
    const char16_t* line = OsCmdGetLine();
    const char16_t* args = line;
    // Steps over the program name without storing it, and the loop then drops the blanks before
    // the arguments. They depend on how the tests were started, so the expected text is built here
    // and not written out.
    StrTokenize(&args, nullptr, 0, u" \"\t\r\n");
    while (*args == u' ')
        ++args;
    EXPECT_EQ(s_executedTexts[0], u"runas|" + std::u16string(self) + u"|" + args);
    InSetShellExecuteProc(nullptr);
}

TEST_F(InSettingsTest, FolderValidationExplainsAndCleansUp)
{
    char16_t path[MAX_PATH] = u"";
    EXPECT_EQ(InFolderValidate(0, MAX_PATH, path), 0);
    ASSERT_EQ(s_messages.size(), 1u);
    char16_t text[256];
    // The text for error 3 comes from the formatter itself, so the check does not depend on its
    // wording.
    OsFormatError(3, 256, text);
    EXPECT_EQ(s_messages[0].text, "Invalid folder name " + Narrow(text) + " (3)");
    EXPECT_EQ(s_messages[0].caption, "Invalid folder name");

    // Free space is counted in whole millions of bytes.
    static uint64_t s_free;
    InSetDiskFreeProc([](const char16_t*) { return s_free; });
    // One byte short: 3599999999 / 1000000 gives 3599, below the 3600 required. With a single byte
    // more, the same folder passes further down.
    s_free = 3599999999ull;
    StrCopy(path, WPath("new/deep/Orrendel").c_str(), MAX_PATH);
    EXPECT_EQ(InFolderValidate(0, MAX_PATH, path), 0);
    ASSERT_EQ(s_messages.size(), 2u);
    EXPECT_EQ(s_messages[1].text, "Required:  3600 MB, Available: 3599 MB");
    EXPECT_FALSE(Exists(Path("new"))); // the check leaves nothing behind
    s_free = 3600000000ull;
    EXPECT_EQ(InFolderValidate(0, MAX_PATH, path), 1);
    EXPECT_FALSE(Exists(Path("new")));

    // A folder that was there before stays, even empty.
    mkdir(Path("empty").c_str(), 0755);
    StrCopy(path, WPath("empty").c_str(), MAX_PATH);
    EXPECT_EQ(InFolderValidate(0, MAX_PATH, path), 1);
    EXPECT_TRUE(Exists(Path("empty")));
    // The count has not moved since the failure, so both successful checks were silent.
    EXPECT_EQ(s_messages.size(), 2u);
    InSetDiskFreeProc(nullptr);
}

TEST_F(InSettingsTest, DefaultFolder)
{
    char16_t folder[MAX_PATH];
    // Not started as the setup program: its own folder.
    OsPatchSetProgramPathForTests(WPath("games/Current/Vy").c_str());
    InFolderGetDefault(MAX_PATH, folder);
    EXPECT_EQ(Narrow(folder), NarrowProgramPath("games/Current"));
    // A folder loses its trailing separators, a root keeps the one that makes it a root ("C:"
    // alone would name the current folder).
    const struct
    {
        const char16_t* program;
        const char16_t* folder;
    } roots[] = {
        {u"\\Vy", u"\\"},
        {u"C:\\Vy", u"C:\\"},
        {u"C:/Vy", u"C:\\"},
        {u"\\games\\Vy", u"\\games"},
        {u"C:\\games\\\\Vy", u"C:\\games"},
    };
    for (const auto& r : roots)
    {
        OsPatchSetProgramPathForTests(r.program);
        InFolderGetDefault(MAX_PATH, folder);
        EXPECT_EQ(std::u16string(folder), r.folder) << Narrow(r.program);
    }

    // The setup program proposes the program folder with the game's name, and leaves it unmade.
    OsPatchSetProgramPathForTests(WPath("setup/OrrendelSetup").c_str());
    InFolderGetDefault(MAX_PATH, folder);
    EXPECT_EQ(Narrow(folder), NarrowProgramPath("sys/opt/Orrendel"));
    EXPECT_FALSE(Exists(Path("sys/opt/Orrendel")));
    EXPECT_TRUE(Exists(Path("sys/opt")));

    // A registered installation wins.
    RegKey* user = Create(REG_ROOT_CURRENT_USER, SETTINGS_FOLDER);
    // The running program is still the setup program, so this shows that the registration goes
    // before its proposal. The value names the program file, and the folder is what remains
    // without the last part.
    OsRegSetString(user, u"Path", WPath("games/Installed/Vy").c_str());
    OsRegCloseKey(user);
    InFolderGetDefault(MAX_PATH, folder);
    EXPECT_EQ(Narrow(folder), NarrowProgramPath("games/Installed"));

    // The chooser's answer, a cancel, or none at all.
    static int s_answer;
    InSetFolderChooserProc([](const char16_t*, unsigned chars, char16_t* chosen) {
        // Fills the buffer whatever the answer is, so the loop can show that the text is discarded
        // unless the answer is positive.
        StrCopy(chosen, u"/chosen", chars);
        return s_answer;
    });
    char16_t path[MAX_PATH] = u"/start";
    for (int answer : {1, 0, -1})
    {
        s_answer = answer;
        // Set again in each round, because the round with answer 1 replaces it with the chosen
        // folder.
        StrCopy(path, u"/start", MAX_PATH);
        EXPECT_EQ(InFolderBrowse(path, MAX_PATH), answer > 0 ? 1 : 0);
        EXPECT_EQ(std::u16string(path), answer > 0 ? u"/chosen" : u"/start");
    }
}
