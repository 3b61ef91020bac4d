/*
 * Runs whole installations and uninstallations against a folder tree under Path and checks what
 * they leave behind. Each test hands a target, and an image or none, to InInstallProgram through
 * the fixture's Install; the checks then read back files, modes, registry values, shortcuts and
 * the program starts recorded in s_patches. The fixture gives the running program a path in the
 * setup folder first, because the outcome depends on whether that path and the target are the
 * same. Tests that uninstall install first, since InUninstall works from the registration that an
 * installation wrote.
 */
#include "Tests/Base/Os/Install/InTestEnv.h"

#include "Base/Os/Path.h"
#include "Platform/GameExplorer/GameExplorer.h"
#include "Platform/MediaShell/MediaShell.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. The child started further down gets the
// test's own environment through it.
extern char** environ;

namespace
{

// Relative to a registry root: the tests look for this folder below the machine's root or the
// user's, depending on which kind of installation ran.
const char16_t REG_FOLDER[] = u"Software\\Tessaryn\\Orrendel";
const char16_t UNINSTALL[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orrendel";
// The length counts one byte for \x7f and thirteen for the text, 14 in all. The literal is split
// after \x7f because the E that follows is a hex digit and would be read as part of the escape.
const std::string IMAGE("\x7f" "ELF new image", 14);

class InInstallTest : public InTestEnv
{
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the steps of this class run while its
        // environment stands.
        InTestEnv::SetUp();
        mkdir(Path("setup").c_str(), 0755);
        // Only the folder of this program is made, not a file of that name. What matters is that
        // the path differs from the targets, so that an installation writes to the target itself
        // and not beside it.
        OsPatchSetProgramPathForTests(ProgramPath("setup/OrrendelSetup").c_str());
        GameExplorerResetForTests();
        MediaShellSetPresentForTests(0);
    }
    void TearDown() override
    {
        // The flag is held outside the fixture object, so the media centre test would otherwise
        // leave it set for tests of other fixtures.
        MediaShellSetPresentForTests(0);
        InTestEnv::TearDown();
    }

    int Install(const std::u16string& exe, const std::string& image = IMAGE)
    {
        // An empty image becomes a null pointer with size 0, which is how a test asks for an
        // installation in place. Otherwise the pointer refers to the bytes of the caller's string,
        // which outlives the call.
        return InInstallProgram(image.empty() ? nullptr : image.data(), (unsigned)image.size(), exe.c_str(), 1);
    }
    std::string UserApps() const { return Path("home/data/applications/Orrendel"); }
    std::string MachineApps() const { return Path("sys/usr/local/share/applications/Orrendel"); }
};

} // namespace

// Nothing blocks the machine's root here, so registration, uninstall entry and menu files are all
// expected on the machine's side. Neither games nor games/Orrendel exists beforehand, so the
// installation has to make both folders.
TEST_F(InInstallTest, MachineWideWhenTheMachineRegistryTakesKeys)
{
    const std::u16string exe = ProgramPath("games/Orrendel/Vy");
    ASSERT_EQ(Install(exe), 1);

    EXPECT_EQ(ReadFileBytes(Path("games/Orrendel/Vy")), IMAGE);
    EXPECT_EQ(Mode(Path("games/Orrendel/Vy")), 0755u);
    // Registry values hold names in the form ProgramPath gives, while files on disk are looked up
    // through Path.
    EXPECT_EQ(RegString(REG_ROOT_LOCAL_MACHINE, REG_FOLDER, u"Path"), exe);
    EXPECT_EQ(RegString(REG_ROOT_LOCAL_MACHINE, REG_FOLDER, u"Src"), ProgramPath("setup/OrrendelSetup"));
    EXPECT_EQ(RegString(REG_ROOT_LOCAL_MACHINE, UNINSTALL, u"DisplayName"), u"Orrendel");
    // The quotes keep a path with spaces in one piece ahead of the switch.
    EXPECT_EQ(RegString(REG_ROOT_LOCAL_MACHINE, UNINSTALL, u"UninstallString"), u"\"" + exe + u"\" -uninstall");
    // No per-user action ran.
    EXPECT_FALSE(RegKeyExists(REG_ROOT_CURRENT_USER, u"Software\\Tessaryn"));
    EXPECT_FALSE(Exists(UserApps() + "/Orrendel.desktop"));
    EXPECT_FALSE(Exists(Path("home/Desktop/Orrendel.desktop")));

    // The menu shortcut and the two web links, never writable by others.
    EXPECT_EQ(ReadFileBytes(MachineApps() + "/Orrendel.desktop"),
              "[Desktop Entry]\nType=Application\nName=Orrendel\nExec=\"" + Path("games/Orrendel/Vy") +
                  "\"\nTerminal=false\n");
    EXPECT_EQ(Mode(MachineApps() + "/Orrendel.desktop"), 0644u);
    EXPECT_EQ(ReadFileBytes(MachineApps() + "/Orrendel Web Site.desktop"),
              "[Desktop Entry]\nType=Link\nName=Orrendel Web Site\nURL=https://www.orrendel.test\n");
    EXPECT_TRUE(Exists(MachineApps() + "/Orrendel Support Web Site.desktop"));

    // The installed program is started with the image switch; the shell's game list was not asked.
    ASSERT_EQ(s_patches.size(), 1u);
    EXPECT_EQ(s_patches[0].image, IMAGE);
    EXPECT_EQ(s_patches[0].path, exe);
    EXPECT_EQ(s_patches[0].withImageSwitch, 1);
    // With no buffer and room for 0, the call just returns how many requests there are.
    EXPECT_EQ(GameExplorerGetRequests(nullptr, 0), 0u);
}

// The refusal has to be in place before Install runs. Falling back to the user still counts as
// success, so the result is 1 as before. The desktop shortcut belongs to this kind only; the
// machine-wide test expects none.
TEST_F(InInstallTest, PerUserWhenTheMachineRegistryRefuses)
{
    BlockMachineRegistry();
    const std::u16string exe = ProgramPath("games/Orrendel/Vy");
    ASSERT_EQ(Install(exe), 1);

    EXPECT_EQ(RegString(REG_ROOT_CURRENT_USER, REG_FOLDER, u"Path"), exe);
    EXPECT_EQ(RegString(REG_ROOT_CURRENT_USER, UNINSTALL, u"DisplayName"), u"Orrendel");
    EXPECT_TRUE(Exists(UserApps() + "/Orrendel.desktop"));
    EXPECT_TRUE(Exists(UserApps() + "/Orrendel Web Site.desktop"));
    EXPECT_TRUE(Exists(Path("home/Desktop/Orrendel.desktop")));
    EXPECT_FALSE(Exists(MachineApps() + "/Orrendel.desktop"));
    EXPECT_EQ(s_patches.size(), 1u);
}

// Both registries refuse: the installation stops at the user's maker key and undoes what it did.
TEST_F(InInstallTest, RollsBackWhenBothKindsFail)
{
    BlockMachineRegistry();
    BlockUserRegistry();
    // Both parent folders of the target were missing and are made on the way to writing the image,
    // so undoing has to cover the file and the two folders.
    EXPECT_EQ(Install(ProgramPath("games/Orrendel/Vy")), 0);
    EXPECT_FALSE(Exists(Path("games/Orrendel/Vy")));
    EXPECT_FALSE(Exists(Path("games/Orrendel")));
    EXPECT_FALSE(Exists(Path("games"))); // made by the installation as well
    EXPECT_TRUE(Exists(Path("home")));
    EXPECT_TRUE(s_patches.empty());

    // A folder that was there before stays, empty or not.
    mkdir(Path("kept").c_str(), 0755);
    // Both roots are still blocked, so this run fails like the first. The difference is that the
    // parent folder was there already, so only the file is taken back.
    EXPECT_EQ(Install(ProgramPath("kept/Vy")), 0);
    EXPECT_FALSE(Exists(Path("kept/Vy")));
    EXPECT_TRUE(Exists(Path("kept")));
}

// The installer that is its own target writes the image to the ".tmp" name; a target that runs is
// moved aside to ".000" and a fresh file takes its place.
TEST_F(InInstallTest, WritesBesideARunningProgram)
{
    const std::u16string exe = ProgramPath("games/Orrendel/Vy");
    // The path alone makes the installer its own target: no file called Vy exists at this point.
    OsPatchSetProgramPathForTests(exe.c_str());
    ASSERT_EQ(Install(exe), 1);
    EXPECT_EQ(ReadFileBytes(Path("games/Orrendel/Vy.tmp")), IMAGE);
    ASSERT_EQ(s_patches.size(), 1u);
    // The program started is the one under the ".tmp" name, as that is where the new image went.
    EXPECT_EQ(s_patches[0].path, exe + u".tmp");

    OsPatchSetProgramPathForTests(ProgramPath("setup/OrrendelSetup").c_str());
    const std::string sleep = ReadFileBytes("/bin/sleep");
    ASSERT_FALSE(sleep.empty());
    // A real program is needed, because Linux refuses to open a file for writing while it is being
    // executed, though it lets the file be renamed. Plain text in the file would not bring that
    // about.
    WriteFileBytes(Path("games/Orrendel/Vy"), sleep);
    chmod(Path("games/Orrendel/Vy").c_str(), 0755);
    const std::string program = Path("games/Orrendel/Vy");
    // The second entry is the number of seconds to sleep and the null ends the list. Thirty
    // seconds far outlast the installation, so the program is still running when its file is
    // replaced.
    char* argv[] = {(char*)program.c_str(), (char*)"30", nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // Gives the child a tenth of a second to get going.
    usleep(100000);
    // Not a fatal check: an ASSERT that fails returns from the test at once and would leave the
    // child neither killed nor waited for.
    EXPECT_EQ(Install(exe), 1);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(ReadFileBytes(Path("games/Orrendel/Vy")), IMAGE);
    // The old bytes turn up whole under the new name, so the running file was kept and not
    // overwritten.
    EXPECT_EQ(ReadFileBytes(Path("games/Orrendel/Vy.000")), sleep);
}

TEST_F(InInstallTest, UninstallRemovesWhatTheClientMade)
{
    // With the machine's registry refusing, the registration goes to the user, so the checks after
    // the uninstallation look at the user's root and menu.
    BlockMachineRegistry();
    const std::u16string exe = ProgramPath("games/Orrendel/Vy");
    ASSERT_EQ(Install(exe), 1);
    RegSetRootFile(REG_ROOT_LOCAL_MACHINE, Path("sys/var/lib/Orrendel/Registry").c_str());
    for (const char* file : {"Vy.dat", "Vy.tmp", "Vy.log", "Tessaryn.log", "MemErr.log", "notes.log"})
        WriteFileBytes(Path(std::string("games/Orrendel/") + file), "x");

    InUninstall();

    // Vy comes from the installation, the others from the loop above. notes.log is left out here
    // because it is the one expected to survive.
    for (const char* file : {"Vy", "Vy.dat", "Vy.tmp", "Vy.log", "Tessaryn.log", "MemErr.log"})
        EXPECT_FALSE(Exists(Path(std::string("games/Orrendel/") + file))) << file;
    // A log of the user's own stays, and with it the folder.
    EXPECT_TRUE(Exists(Path("games/Orrendel/notes.log")));
    EXPECT_FALSE(RegKeyExists(REG_ROOT_CURRENT_USER, u"Software\\Tessaryn"));
    EXPECT_FALSE(RegKeyExists(REG_ROOT_CURRENT_USER, UNINSTALL));
    EXPECT_FALSE(Exists(UserApps() + "/Orrendel.desktop"));
    EXPECT_FALSE(Exists(UserApps() + "/Orrendel Web Site.desktop"));
    EXPECT_TRUE(Exists(UserApps())); // menu folders stay
    EXPECT_FALSE(Exists(Path("home/Desktop/Orrendel.desktop")));

    // The game leaves the shell's list once (only the per-user entry passes the filter).
    GameExplorerRequest requests[4];
    // The count must be right before entry 0 is read. It does not depend on the size of the
    // buffer, so a surplus request would show as well.
    ASSERT_EQ(GameExplorerGetRequests(requests, 4), 1u);
    EXPECT_EQ(requests[0].op, GAME_EXPLORER_REMOVE);
    // The GUID 12345678-9ABC-DEF0-0102-030405060708 as it lies in memory on a little-endian
    // machine: 0x12345678 is stored as 78 56 34 12, 0x9ABC as BC 9A and 0xDEF0 as F0 DE, while the
    // last eight bytes keep their order.
    const uint8_t guid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(memcmp(requests[0].guid, guid, 16), 0);

    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].text, "Uninstall Successful");
    EXPECT_EQ(s_messages[0].caption, "Orrendel");

    // Without a registration there is nothing to uninstall.
    s_messages.clear();
    // The list was emptied first, so a message from this second call could not be mistaken for the
    // earlier one.
    InUninstall();
    EXPECT_TRUE(s_messages.empty());
}

// A target named with an extension is installed under the program's own name (none), which the
// self-update hands over to; uninstalling removes that, what the hand-over left beside it, and the
// program under both names when an older installation registered the other one.
TEST_F(InInstallTest, TheProgramTakesItsOwnNameAndUninstallRemovesWhatTheHandOverLeft)
{
    BlockMachineRegistry();
    ASSERT_EQ(Install(ProgramPath("games/Orrendel/Vy.exe")), 1);
    // From here on exe is the name without the extension, and files, registry and shortcut are all
    // checked against it.
    const std::u16string exe = ProgramPath("games/Orrendel/Vy");
    EXPECT_EQ(ReadFileBytes(Path("games/Orrendel/Vy")), IMAGE);
    EXPECT_FALSE(Exists(Path("games/Orrendel/Vy.exe")));
    EXPECT_EQ(RegString(REG_ROOT_CURRENT_USER, REG_FOLDER, u"Path"), exe);
    EXPECT_EQ(RegString(REG_ROOT_CURRENT_USER, UNINSTALL, u"UninstallString"), u"\"" + exe + u"\" -uninstall");
    EXPECT_EQ(ReadFileBytes(UserApps() + "/Orrendel.desktop"),
              "[Desktop Entry]\nType=Application\nName=Orrendel\nExec=\"" + Path("games/Orrendel/Vy") +
                  "\"\nTerminal=false\n");
    ASSERT_EQ(s_patches.size(), 1u);
    EXPECT_EQ(s_patches[0].path, exe);

    // The first round removes the installation made above. The second has to install again, as
    // nothing is registered any more, and then makes Path end in ".exe" while the file Vy is in
    // place, so that both names have to go.
    for (const bool olderName : {false, true})
    {
        SCOPED_TRACE(olderName);
        if (olderName)
        {
            ASSERT_EQ(Install(exe), 1);
            // The value is changed directly in the registry, since an installation would store the
            // name without the extension.
            RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), REG_FOLDER, REG_KEY_WRITE);
            ASSERT_TRUE(key);
            const std::u16string older = exe + u".exe";
            OsRegSetString(key, u"Path", older.c_str());
            OsRegCloseKey(key);
            WriteFileBytes(Path("games/Orrendel/Vy.exe"), "older");
        }
        // Vy.000 and Vy.042 end in three digits. Vy.0x1 also has three characters after the dot,
        // but x is not a digit, so going by the length alone would delete a file that must stay.
        for (const char* file : {"Vy.tmp", "Vy.000", "Vy.042", "Vy.txt", "Vy.0x1"})
            WriteFileBytes(Path(std::string("games/Orrendel/") + file), "x");
        InUninstall();
        for (const char* file : {"Vy", "Vy.exe", "Vy.tmp", "Vy.000", "Vy.042"})
            EXPECT_FALSE(Exists(Path(std::string("games/Orrendel/") + file))) << file;
        // Files of the user's that merely start alike stay.
        EXPECT_TRUE(Exists(Path("games/Orrendel/Vy.txt")));
        EXPECT_TRUE(Exists(Path("games/Orrendel/Vy.0x1")));
        EXPECT_FALSE(RegKeyExists(REG_ROOT_CURRENT_USER, REG_FOLDER));
    }
}

// Running in place (no image) registers the game's tasks and, on a media centre, its entry; the
// uninstallation takes the folders away again down to the data folder.
TEST_F(InInstallTest, InPlaceInstallationOnAMediaCentre)
{
    // Set before the installation, as SetUp has switched it off.
    MediaShellSetPresentForTests(1);
    mkdir(Path("games").c_str(), 0755);
    mkdir(Path("games/Orrendel").c_str(), 0755);
    WriteFileBytes(Path("games/Orrendel/Vy"), "program");
    const std::u16string exe = ProgramPath("games/Orrendel/Vy");
    ASSERT_EQ(Install(exe, ""), 1);
    EXPECT_EQ(ReadFileBytes(Path("games/Orrendel/Vy")), "");

    char16_t guidText[40];
    const Guid guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    GuidToString(&guid, 40, guidText);
    // The braces are added here because the text comes without them. A GUID written out takes 36
    // characters, so the buffer of 40 has room for the terminator.
    const std::string game = Path("sys/var/lib/Microsoft/Windows/GameExplorer/{" + Narrow(guidText) + "}");
    EXPECT_TRUE(Exists(game + "/PlayTasks/0/Play.desktop"));
    EXPECT_EQ(ReadFileBytes(game + "/SupportTasks/0/Orrendel Web Site.desktop"),
              "[Desktop Entry]\nType=Link\nName=Orrendel Web Site\nURL=https://www.orrendel.test\n");

    const std::string mce = Path("sys/var/lib/Media Center Programs");
    // The media centre entry does not name the program itself: Run points to this shortcut in the
    // program's folder, and the shortcut in turn passes -mce, as checked further down.
    const std::string shortcut = Narrow(ProgramPath("games/Orrendel/Orrendel.desktop").c_str());
    EXPECT_EQ(ReadFileBytes(mce + "/Orrendel.mcl"),
              "<application\r\n\tTitle = \"Orrendel\"\r\n\tID = \"\"\r\n\tRun = \"" + shortcut +
                  "\"\r\n\tBGColor = \"RGB(0,0,0)\" \r\n\tName = \"Orrendel\"\r\n\tCompanyName = \"Tessaryn\"\r\n"
                  "\tStartImage = \"Orrendel.jpg\" \r\n\tThumbnailImage = \"Orrendel.jpg\" \r\n"
                  "\tSharedViewport = \"\"\r\n\tNowPlayingDirective = \"\"\r\n>\r\n    <capabilitiesRequired\r\n"
                  "        directX=\"True\"\r\n        audio=\"False\"\r\n        video=\"False\"\r\n"
                  "        intensiveRendering=\"True\"\r\n        console=\"False\"\r\n    />\r\n"
                  "</application>\r\n");
    unsigned imageBytes;
    const uint8_t* jpeg = InGetMceImage(&imageBytes);
    // Built with an explicit length, since image data can hold zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(ReadFileBytes(mce + "/Orrendel.jpg"), std::string((const char*)jpeg, imageBytes));
    // A JPEG file starts with FF D8 FF, so data of another kind would be caught here.
    EXPECT_EQ(std::string((const char*)jpeg, 3), "\xFF\xD8\xFF");
    EXPECT_NE(ReadFileBytes(Path("games/Orrendel/Orrendel.desktop")).find(" -mce\n"), std::string::npos);

    InUninstall();
    // The entry's folder and the whole Microsoft branch with the GUID folder and its tasks are
    // gone, while their common parent stays.
    EXPECT_FALSE(Exists(mce));
    EXPECT_FALSE(Exists(Path("sys/var/lib/Microsoft")));
    EXPECT_TRUE(Exists(Path("sys/var/lib")));
    EXPECT_FALSE(Exists(Path("games/Orrendel/Orrendel.desktop")));
    EXPECT_EQ(GameExplorerGetRequests(nullptr, 0), 1u);
}
