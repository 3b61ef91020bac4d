// The client program itself, as scripts/run starts it with no file server to reach: it says so,
// on the terminal without an X display and in its patch window on one (where it waits until the
// user acknowledges it), then exits 1 (the patch failed) and writes no crash report. And how it ends when the world
// around it goes: its X server killed while the patch window connects, while the "Unable To
// Connect" box waits and while the game window presents its frames (the whole client in a child
// process on a private X server).
#include <gtest/gtest.h>
// Before anything that includes Xlib, whose macro None clashes with the file server's Fault::None.
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/Realm/RealmFileServer.h"

#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Main/Main.h"
#include "Vy/Param/Param.h"

#include <X11/keysym.h>
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

// Every file below a folder, by path relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

// The failure view of the client's first window, the installer's (512 x 360: its box's black
// frame and red fill) or the patch window (1280 x 800: the frame's red down both edges).
bool ShowsTheFailureBox(const RgbImage& shot)
{
    auto at = [&](unsigned x, unsigned y)
    {
        const uint8_t* p = &shot.rgb[((size_t)y * shot.width + x) * 3];
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    };
    if (shot.width == 512 && shot.height == 360)
    {
        const uint32_t fill = at(40, 287);
        return at(32, 230) == 0 && at(479, 230) == 0 && (fill >> 16) > ((fill >> 8) & 0xFF) + 0x30;
    }
    if (shot.width >= 1280 && shot.height >= 800)
        return at(60, 400) == 0xC02040 && at(1219, 400) == 0xC02040;
    return false;
}

// A run that does not end within this fails (the program is killed): a limit against a hang, far
// beyond what a run takes on a loaded machine.
constexpr unsigned kRunLimitMs = 60000;

// The program in a folder of its own, where it keeps its archive; its home, data and locks in
// the folders of this run; host lookups that fail fast where no name server answers.
struct ClientSetup
{
    explicit ClientSetup(const std::vector<std::string>& extra)
    {
        std::filesystem::create_directories(cwd);
        std::error_code linked;
        std::filesystem::create_hard_link(VY_CLIENT, program, linked);
        if (linked)
            std::filesystem::copy_file(VY_CLIENT, program);
        env = {"HOME=" + root.File("home"), "XDG_DATA_HOME=" + root.File("data"), "XDG_CONFIG_HOME=" + root.File("config"),
               "XDG_CACHE_HOME=" + root.File("cache"), "XDG_RUNTIME_DIR=" + root.Path(), "RES_OPTIONS=timeout:1 attempts:1"};
        env.insert(env.end(), extra.begin(), extra.end());
    }
    std::string DataFile(const char* name) const { return root.File("data/Orrendel/") + name; }

    TempDir root;
    std::string cwd = root.File("cwd");
    std::string program = root.File("Vy");
    std::vector<std::string> env;
};

// No crash report anywhere below the run's folders.
void ExpectNoCrashReport(const ClientSetup& setup, const std::string& output)
{
    EXPECT_EQ(output.find("Crash"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    for (const std::string& file : FilesBelow(setup.root.Path()))
    {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(name != "Tessaryn.log" && name != "Crash.dmp") << file << "\n" << output;
    }
}

// terminal: the failure is reported on the terminal (no display), else in the window.
void ExpectCleanRun(const std::vector<std::string>& env, bool terminal)
{
    const ClientSetup setup(env);
    std::string output;
    const int status = RunProgram({setup.program}, setup.env, setup.cwd, &output, kRunLimitMs);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << " (killed at the time limit?)\n"
                                   << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    ExpectNoCrashReport(setup, output);
    EXPECT_TRUE(std::filesystem::is_empty(setup.cwd));
    // Nothing is left beside the program but its archive.
    EXPECT_FALSE(std::filesystem::exists(setup.root.File("Vy.tmp")));
    EXPECT_EQ(output.find("Unable To Connect") != std::string::npos, terminal) << output;
}

// The header's flags word (bytes 28 to 31): 0 once everything was flushed and the file closed.
uint32_t ArchiveHeaderFlags(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() < 32)
        return ~0u;
    uint32_t flags = 0;
    for (unsigned i = 0; i < 4; ++i)
        flags |= (uint32_t)(uint8_t)bytes[28 + i] << (8 * i);
    return flags;
}

// Starts the client on the tests' X server and waits until its window shows the connection
// failure, where it waits for the user.
void StartWaitingClient(const ClientSetup& setup, ChildProcess* child)
{
    ASSERT_TRUE(child->StartProgram({setup.program, "-log"}, setup.env, setup.cwd));
    XvfbUser screen;
    XvfbUser::Shown window;
    ASSERT_TRUE(screen.WaitFor("Orrendel Quenmar", &window, kRunLimitMs)) << child->Output();
    RgbImage shot;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
    while (!(screen.Shot(window, &shot) && ShowsTheFailureBox(shot)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(ShowsTheFailureBox(shot)) << child->Output();
}

TEST(VyClient, StartsAndExitsCleanlyWithoutADisplay)
{
    ExpectCleanRun({"DISPLAY"}, true);
}

TEST(VyClient, StartsAndExitsCleanlyOnAnXDisplayOnceTheUserAcknowledgesTheFailure)
{
    VY_REQUIRE_XVFB();
    // The user finds the patch window and presses Enter until the program has gone: Enter does
    // nothing while the window connects, and the program ends only when the failure view's OK
    // is pressed.
    std::atomic<bool> ended{false};
    std::atomic<bool> found{false};
    std::thread user(
        [&]
        {
            XvfbUser screen;
            XvfbUser::Shown window;
            while (screen.Ok() && !ended && !found)
                found = screen.WaitFor("Orrendel Quenmar", &window, 100);
            if (!found)
                return;
            screen.Point(window, window.width / 2, window.height / 2);
            while (!ended)
            {
                screen.Key(XK_Return);
                std::this_thread::sleep_for(std::chrono::milliseconds(70));
            }
        });
    ExpectCleanRun({"DISPLAY=" + XvfbDisplayName()}, false);
    ended = true;
    user.join();
    EXPECT_TRUE(found) << "the patch window never showed";
}


// A user who asks for the options gets them, and nothing starts: no archive, no log, no attempt
// to connect.
TEST(VyClient, HelpPrintsTheOptionsAndStartsNothing)
{
    for (const char* ask : {"--help", "-help", "-h"})
    {
        SCOPED_TRACE(ask);
        const ClientSetup setup({"DISPLAY"});
        std::string output;
        const int status = RunProgram({setup.program, "-log", ask}, setup.env, setup.cwd, &output, kRunLimitMs);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
        EXPECT_EQ(output.rfind("usage: Vy ", 0), 0u) << output;
        for (const char* option : {"\n  -nopatchui\n", "\n  -portal <text>\n", "\n  -fps <number>\n"})
            EXPECT_NE(output.find(option), std::string::npos) << option << "\n" << output;
        EXPECT_EQ(output.find("Unable To Connect"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(setup.root.File("Vy.dat")));
        EXPECT_FALSE(std::filesystem::exists(setup.DataFile("Vy.log")));
    }
}

// A data folder that cannot be made (a file stands where it goes, which stops the owner too) is
// said on the terminal with the folder the log and reports go to instead: beside the program.
TEST(VyClient, ADataFolderThatCannotBeMadeIsSaidWithWhereTheLogGoes)
{
    ClientSetup setup({"DISPLAY"});
    ASSERT_TRUE(SaveFileBytes(setup.root.File("blocker"), "x", 1));
    for (std::string& variable : setup.env)
        if (variable.rfind("XDG_DATA_HOME=", 0) == 0)
            variable = "XDG_DATA_HOME=" + setup.root.File("blocker/data");
    std::string output;
    const int status = RunProgram({setup.program, "-log", "-exit"}, setup.env, setup.cwd, &output, kRunLimitMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
    EXPECT_NE(output.find("Vy: cannot create the data folder " + setup.root.File("blocker/data/Orrendel") +
                          " (Not a directory); the log and reports go to " + setup.root.Path()),
              std::string::npos)
        << output;
    EXPECT_NE(ReadFileBytes(setup.root.File("Vy.log")).find("Vy: started"), std::string::npos);
}

// SIGTERM, SIGINT (Ctrl+C) and SIGHUP end the client through its orderly exit: the archive is
// flushed and closed, no crash report, and the status says which signal it was (128 + number).
TEST(VyClient, TerminatingSignalsEndItThroughTheOrderlyExitWithTheirStatus)
{
    VY_REQUIRE_XVFB();
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(sigabbrev_np(sig));
        const ClientSetup setup({"DISPLAY=" + XvfbDisplayName()});
        ChildProcess child;
        StartWaitingClient(setup, &child);
        ASSERT_EQ(kill(child.Pid(), sig), 0);
        int status = 0;
        ASSERT_TRUE(child.Wait(kRunLimitMs, &status)) << "still running 60 s after the signal\n" << child.Output();
        const std::string output = child.Output();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << output;
        ExpectNoCrashReport(setup, output);
        EXPECT_EQ(ArchiveHeaderFlags(setup.root.File("Vy.dat")), 0u);
        const std::string log = ReadFileBytes(setup.DataFile("Vy.log"));
        EXPECT_NE(log.find("Signal " + std::to_string(sig) + " (" + sigabbrev_np(sig) + "): ending"), std::string::npos)
            << log;
    }
}

// SIGQUIT (Ctrl+\) asks for the deadlock report of every thread, and the client goes on.
TEST(VyClient, SigquitWritesTheDeadlockReportAndTheClientGoesOn)
{
    VY_REQUIRE_XVFB();
    const ClientSetup setup({"DISPLAY=" + XvfbDisplayName()});
    ChildProcess child;
    StartWaitingClient(setup, &child);
    ASSERT_EQ(kill(child.Pid(), SIGQUIT), 0);
    const std::string report = setup.DataFile("Tessaryn.log");
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(report).find("Check Deadlock") != std::string::npos; }, kRunLimitMs))
        << child.Output();
    EXPECT_NE(ReadFileBytes(report).find("NtWorker"), std::string::npos) << ReadFileBytes(report);
    EXPECT_FALSE(child.Wait(500, nullptr)) << "the client ended\n" << child.Output();
    ASSERT_EQ(kill(child.Pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(child.Wait(kRunLimitMs, &status)) << child.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status << "\n" << child.Output();
}

// A second start while the first copy's window is up brings that window forward and ends at
// once, instead of waiting for the first copy.
TEST(VyClient, ASecondCopyEndsAtOnceWhileTheFirstShowsItsWindow)
{
    VY_REQUIRE_XVFB();
    const ClientSetup setup({"DISPLAY=" + XvfbDisplayName()});
    ChildProcess first;
    StartWaitingClient(setup, &first);
    // The first copy waits for its user for ever: the second one ending while the first still
    // runs is what shows that it did not wait (the run's limit only ends a hang).
    std::string output;
    const int status = RunProgram({setup.program}, setup.env, setup.cwd, &output, kRunLimitMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
    EXPECT_NE(output.find("Orrendel is already running: its window was brought to the front."), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Already Running"), std::string::npos) << output;
    EXPECT_FALSE(first.Wait(100, nullptr)) << "the first copy ended";
    EXPECT_TRUE(WIFEXITED(status)) << "the second copy was killed at the run's limit";
}

// A lookup of the file servers' names that has not come back while the display is there.
unsigned IResolveUntilTheDisplayGoes(const char*, uint32_t*, unsigned)
{
    while (!OsX11IsDisplayLost())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

unsigned IClientResolveNothing(const char*, uint32_t*, unsigned)
{
    return 0;
}

// The file servers' names lead to the loopback address.
unsigned IClientResolveLoopback(const char* name, uint32_t* addrs, unsigned)
{
    if (strncmp(name, "File1.", 6))
        return 0;
    addrs[0] = htonl(0x7F000001);
    return 1;
}

// In the client's process: a file server with nothing the archive lacks but the first item of
// the main manifest, the archive's settings leading the file client to its port and an empty
// snapshot archive beside it (the program runs where it is, as scripts/run starts it), and an
// empty composite data file in the archive, so that
// the patch ends at once and the game window opens.
bool IServeAnUpToDateArchive(Realm::FileServer* server, const std::string& folder)
{
    unsigned count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    if (!count || !server->Start())
        return false;
    server->SetInfo(386862, 5000, 0);
    server->AddFile(5000, Realm::MakeDependTable({{manifest[0], manifest[0], {}}}));
    server->AddFile(manifest[0], std::vector<uint8_t>(100, 7));
    DnsNameSetBase(0, "realm.test");
    ExeAddrSetResolveProcForTests(IClientResolveLoopback);
    unsigned error = 0;
    HArchive snapshot = FileOpenArchive(ProgramPathOf(folder + "/Vy.snapshot").c_str(),
                                        FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!snapshot)
        return false;
    HandleClose(snapshot);
    HArchive archive = FileOpenArchive(ProgramPathOf(folder + "/Vy.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                       &error, nullptr);
    if (!archive)
        return false;
    FileSetDefaultArchive(archive);
    // The composite data file the game reads at its start: one row of empty lists.
    HFile composite = FileOpenId(13290, FILE_OPEN_WRITE, &error);
    if (!composite)
        return false;
    const std::vector<uint8_t> lists = CompositeDataWriter().Bytes();
    FileWrite(composite, lists.data(), (unsigned)lists.size());
    HandleClose(composite);
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", server->Port(), 0);
    char16_t name[8];
    FileMakeArchivePath(1, name);
    ProfileSave(profile, name);
    HandleClose(profile);
    FileSetDefaultArchive(HArchive());
    HandleClose(archive);
    return true;
}

enum class LossView
{
    Connecting,  // the patch window connects
    FailureBox,  // the patch window's "Unable To Connect" box waits for the user
    GameWindow,  // the patch is done and the game window presents its frames
};

struct LossCase
{
    const char* name;
    LossView view;
};

class MainDisplayLoss : public ::testing::TestWithParam<LossCase>
{
};

TEST_P(MainDisplayLoss, EndsThroughTheOrderlyExitWithinSecondsAndLeavesACleanArchive)
{
    std::string why;
    XvfbServer server;
    if (!server.Start(&why))
        GTEST_SKIP() << "no X server for this test: " << why;
    const LossCase& c = GetParam();
    TempDir dir;
    const std::string folder = dir.Path();
    const std::string logPath = folder + "/data/Orrendel/Vy.log";
    ChildProcess child;
    ASSERT_TRUE(child.StartFunction(
        [&]
        {
            setenv("DISPLAY", server.Display().c_str(), 1);
            setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            DownloadSetFolderForTests(ProgramPathOf(folder).c_str());
            OsPatchSetProgramPathForTests(ProgramPathOf(folder + "/Vy").c_str());
            Realm::FileServer files;
            if (c.view == LossView::GameWindow)
            {
                if (!IServeAnUpToDateArchive(&files, folder))
                    return 99;
            }
            else
                ExeAddrSetResolveProcForTests(c.view == LossView::FailureBox ? IClientResolveNothing
                                                                             : IResolveUntilTheDisplayGoes);
            ParamParseTextForTests(u"-log");
            const int result = MainRun();
            files.Stop();
            return result;
        }));

    {
        XvfbUser screen(server.Display());
        XvfbUser::Shown window;
        ASSERT_TRUE(screen.WaitFor("Orrendel Quenmar", &window, kRunLimitMs)) << child.Output();
        // The view the case asks for is on the screen before the server goes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
        auto shows = [&]
        {
            // The game window fills the server's 1280 x 1024 screen (the patch window is 800 high).
            if (c.view == LossView::GameWindow)
                return screen.Find("Orrendel Quenmar", 1024, &window);
            RgbImage shot;
            return screen.Shot(window, &shot) && ShowsTheFailureBox(shot) == (c.view == LossView::FailureBox);
        };
        bool shown = false;
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shown = shows();
        } while (!shown && std::chrono::steady_clock::now() < deadline);
        ASSERT_TRUE(shown) << child.Output() << ReadFileBytes(logPath);
    }
    server.Kill();
    // The orderly exit is seconds of work on an idle machine; the limit only ends a client that
    // never notices the loss.
    int status = 0;
    ASSERT_TRUE(child.Wait(kRunLimitMs, &status)) << "still running 60 s after the display went\n" << child.Output();
    const std::string output = child.Output();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(output.find("Crash"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(folder + "/data/Orrendel/Tessaryn.log"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/data/Orrendel/Crash.dmp"));
    const std::string log = ReadFileBytes(logPath);
    EXPECT_NE(log.find("X11: the connection to the display was lost"), std::string::npos) << log;
    // The archive was flushed and closed: its header says nothing is being changed. A first
    // install that failed to connect leaves no archive at all: so too the connecting one when its
    // name lookups, which end with the display, fail before the exit (the log says so).
    const bool failedInstall = log.find("the failed install's archive") != std::string::npos;
    if (c.view == LossView::FailureBox || (c.view == LossView::Connecting && failedInstall))
        EXPECT_FALSE(std::filesystem::exists(folder + "/Vy.dat"));
    else
        EXPECT_EQ(ArchiveHeaderFlags(folder + "/Vy.dat"), 0u) << log;
}

INSTANTIATE_TEST_SUITE_P(Views, MainDisplayLoss,
                         ::testing::Values(LossCase{"WindowConnecting", LossView::Connecting},
                                           LossCase{"UnableToConnectBox", LossView::FailureBox},
                                           LossCase{"GameWindow", LossView::GameWindow}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
