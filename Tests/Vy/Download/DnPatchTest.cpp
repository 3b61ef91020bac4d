// The patcher on the client's event context against a loopback file server, with a recording
// interface, and with its real windows in the offscreen window backend; the archive's start-up
// and the install from disc.
#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Install/OsReg.h"
#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Net/FileCli/FileCli.h"
#include "Platform/Registry/Reg.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Loopback.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Realm/RealmFileServer.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnBloat.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnSplash.h"
#include "Vy/Download/DnUi.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Realm::FileServer;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTable = 5000;
constexpr uint32_t kOurProgram = 386862;

// ---- A recording interface ----------------------------------------------------------------

struct Record
{
    std::string windows;              // "patch", "install", "disc" in the order they opened
    std::vector<unsigned> states;     // file-client states the windows saw
    std::vector<uint32_t> fractions;  // the tracker's fraction at each round
    std::vector<unsigned> discAsks;
    std::vector<std::string> errors;
    std::vector<std::string> failures; // what the views were asked to show as the patch's end
    unsigned closes = 0;
    bool endAtFirstRound = false;
    std::function<void(unsigned)> onAsk; // puts the asked-for disc in
};
Record s_record;

class RecordingView final : public IDnPatchView
{
public:
    ~RecordingView() override { ++s_record.closes; }
    int Update(unsigned state, const DownloadTrackInfo& progress) override
    {
        s_record.states.push_back(state);
        s_record.fractions.push_back(progress.fraction);
        return !s_record.endAtFirstRound && state <= FILECLI_STATE_COMPLETE && !m_failed;
    }
    bool IsReadyForExecutable() override { return true; }
    void ShowInstallFailure() override {}
    void ShowFailure(const char* message) override
    {
        s_record.failures.push_back(message);
        m_failed = true;
    }
    void Repaint() override {}

private:
    bool m_failed = false;
};

class RecordingDisc final : public IDnDiscView
{
public:
    void SetProgress(unsigned) override {}
    bool Pump() override { return true; }
    int AskForDisc(unsigned disc) override
    {
        s_record.discAsks.push_back(disc);
        if (!s_record.onAsk || s_record.discAsks.size() > 5)
            return 0;
        s_record.onAsk(disc);
        return 1;
    }
};

const DnUi s_recordingUi = {
    [] () -> IDnPatchView* { s_record.windows += "patch "; return new RecordingView(); },
    [](char16_t*, unsigned) -> IDnPatchView* { s_record.windows += "install "; return new RecordingView(); },
    [](const char16_t*, int) { return 3; },
    [](const char* message) { s_record.errors.push_back(message); },
    [](uint64_t, uint64_t) {},
    [] () -> IDnDiscView* { s_record.windows += "disc "; return new RecordingDisc(); },
};

// ---- The real windows, watched ------------------------------------------------------------

// What the patch window showed each round, beside the figures it was given.
struct Probe
{
    std::vector<uint32_t> fractions;
    std::vector<unsigned> filled;    // pixels of the bar's fill
    std::vector<unsigned> expected;  // the fill the round's percent asks for
    DnPatchWindow* window = nullptr;
    unsigned rounds = 0;
    bool failureFocused = false;     // the failure view's OK had the keyboard focus
    std::vector<OsMsg> acknowledge;  // posted once the failure view shows
};
Probe s_probe;

constexpr unsigned kProbeBarLeft = 60, kProbeBarWidth = 1165, kProbeBarRow = 727;
constexpr uint32_t kProbeBarBackground = 0x1F2433;
constexpr unsigned kProbeRounds = 3000; // 30 s of 10 ms rounds

unsigned ProbeFilledWidth(DnPatchWindow* window)
{
    unsigned width, height;
    const uint8_t* pixels = OsWindowGetPixels(window, &width, &height);
    unsigned filled = 0;
    for (; filled < kProbeBarWidth; ++filled)
    {
        const uint8_t* p = pixels + ((size_t)kProbeBarRow * width + kProbeBarLeft + filled) * 3;
        if (((uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]) == kProbeBarBackground)
            break;
    }
    return filled;
}

// The windows' own view, watched after each round. The window layer's clock moves 200 ms a round,
// so the patch window shows every change of the figures.
class ProbedView final : public IDnPatchView
{
public:
    explicit ProbedView(IDnPatchView* view) : m_view(view) { s_probe.window = dynamic_cast<DnPatchWindow*>(view); }
    ~ProbedView() override
    {
        s_probe.window = nullptr;
        delete m_view;
    }
    int Update(unsigned state, const DownloadTrackInfo& progress) override
    {
        // A window that never ends the loop fails the test instead of hanging it.
        if (++s_probe.rounds > kProbeRounds)
            return 0;
        OsWindowOffscreenAdvance(200);
        const int answer = m_view->Update(state, progress);
        DnPatchWindow* window = s_probe.window;
        if (window && window->m_state == DN_PATCH_PROGRESS)
        {
            s_probe.fractions.push_back(progress.fraction);
            s_probe.filled.push_back(ProbeFilledWidth(window));
            s_probe.expected.push_back((kProbeBarWidth * (progress.fraction * 100 >> 12) + 50) / 100);
        }
        if (window && window->m_state == DN_PATCH_FAILED && !s_probe.acknowledge.empty())
        {
            const DnCtl* ok = DnDlgFindByState(window, DN_STATE_FOCUSED);
            s_probe.failureFocused = ok && ok->m_id == 6;
            for (const OsMsg& m : s_probe.acknowledge)
                OsWindowOffscreenPost(window, m);
            s_probe.acknowledge.clear();
        }
        return answer;
    }
    bool IsReadyForExecutable() override { return m_view->IsReadyForExecutable(); }
    void ShowInstallFailure() override { m_view->ShowInstallFailure(); }
    void ShowFailure(const char* message) override { m_view->ShowFailure(message); }
    void Repaint() override { m_view->Repaint(); }

private:
    IDnPatchView* m_view;
};

const DnUi s_probedUi = {
    [] () -> IDnPatchView* { return new ProbedView(DownloadWindowUi()->openPatch()); },
    [](char16_t* folder, unsigned chars) -> IDnPatchView* { return new ProbedView(DownloadWindowUi()->openInstall(folder, chars)); },
    [](const char16_t* path, int uninstall) { return DownloadWindowUi()->installChoice(path, uninstall); },
    [](const char* message) { DownloadWindowUi()->showError(message); },
    [](uint64_t done, uint64_t total) { DownloadWindowUi()->repairProgress(done, total); },
    [] () -> IDnDiscView* { return DownloadWindowUi()->openDiscInstall(); },
};

// ---- The client's context in test mode ----------------------------------------------------

uint32_t s_ms = 1000;
uint64_t s_us;
std::function<void()> s_body;

void ICreate(const EventHandlerHdr*, const void*)
{
    s_body();
    EventQuit();
}

// Runs body as the create handler of a live context and lets the context close.
void RunInClientContext(const std::function<void()>& body)
{
    s_body = body;
    static const EventTestClock clock = {[] { return s_ms; }, [] { return s_us++; }};
    EventSetTestModeForTests(&clock);
    EventResetForTests();
    const unsigned exits = EventGetExitRequestsForTests();
    ASSERT_TRUE(EventCreateContext(ICreate, 0, nullptr, nullptr));
    for (int i = 0; i < 100 && EventGetExitRequestsForTests() == exits; ++i)
        EventSchedule(++s_ms, 1);
    EXPECT_NE(EventGetExitRequestsForTests(), exits);
    EventResetForTests();
    EventSetTestModeForTests(nullptr);
}

unsigned IResolveLoopback(const char* name, uint32_t* addrs, unsigned)
{
    if (strncmp(name, "File1.", 6))
        return 0;
    addrs[0] = htonl(0x7F000001);
    return 1;
}

unsigned IResolveNothing(const char*, uint32_t*, unsigned)
{
    return 0;
}

std::vector<std::u16string> s_launched;
bool IRecordLaunch(const char16_t* path, int withImage)
{
    s_launched.push_back(std::u16string(path) + (withImage ? u" -image" : u""));
    return true;
}

int IFoundOtherCopy(const char*)
{
    return 1;
}

const char* const kInstallTexts[IN_STRINGS] = {"Orrendel", "&Location", "&Folders", "Folder", "Invalid folder",
                                               "Error", "OK", "Cancel", "", "", "", "", "", "%u %u", "Done"};
const Guid kGuid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

class DownloadPatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_record = Record();
        s_launched.clear();
        m_runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_dir.Path());
        mkdir(m_dir.File("program").c_str(), 0700);
        RegSetRootFile(REG_ROOT_CURRENT_USER, m_dir.File("user.reg").c_str());
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, m_dir.File("machine.reg").c_str());
        InResetForTests();
        InInit(kInstallTexts, &kGuid);
        // The folder checks ask for the room a full install needs; the test machine's disk may
        // not have it, and no test here is about that.
        InSetDiskFreeProc([](const char16_t*) -> uint64_t { return 1ull << 40; });
        s_probe = Probe();
        DownloadApiResetForTests();
        DownloadPatchResetForTests();
        DownloadSetUi(&s_recordingUi);
        DownloadSetFolderForTests(ProgramPathOf(m_dir.File("program")).c_str());
        OsPatchSetProgramPathForTests(ProgramPathOf(m_dir.File("program/Vy")).c_str());
        OsPatchSetLaunchProcForTests(IRecordLaunch);
        DnsNameSetBase(0, "realm.test");
        ExeAddrSetResolveProcForTests(IResolveLoopback);
        m_log = LogQueueCreate(0);
        ExeResetExitStatusForTests();
        ASSERT_TRUE(m_server.Start());
    }

    void TearDown() override
    {
        IoFileSetTransferProcForTests(nullptr);
        InSetDiskFreeProc(nullptr);
        DownloadSetConnectLimitForTests(0);
        DownloadShutdown();
        OsWindowOffscreenEnd();
        m_server.Stop();
        LogQueueDestroy(m_log);
        ExeIoShutdown();
        DownloadSetUi(nullptr);
        DownloadSetFolderForTests(nullptr);
        OsPatchSetProgramPathForTests(nullptr);
        OsPatchSetLaunchProcForTests(nullptr);
        OsSingleInstanceSetFindProc(nullptr);
        OsSingleInstanceResetForTests();
        ExeAddrSetResolveProcForTests(nullptr);
        DnsNameSetBase(0, nullptr);
        InResetForTests();
        RegSetRootFile(REG_ROOT_CURRENT_USER, nullptr);
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, nullptr);
    }

    // Opens the archive as the start does, with the client's port set to the server's (or to
    // another).
    void OpenArchive(unsigned port = 0)
    {
        ASSERT_EQ(DownloadStartup(), 1);
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", port ? port : m_server.Port(), 0);
        char16_t name[8];
        FileMakeArchivePath(1, name);
        ProfileSave(profile, name);
        HandleClose(profile);
    }

    // The server, made silent by the test, answers again (`back`) 1.5 s into a 4 s limit: the
    // patch completes from it and the run's status stays 0.
    void ExpectUsedAfterSilence(const std::function<void()>& back)
    {
        OpenArchive();
        DownloadSetConnectLimitForTests(4000);
        std::thread later([&] { ExeSleep(1500); back(); });
        int result = -1;
        RunInClientContext([&] { result = DownloadCheck(0, 0, 0, 0, 0); DownloadSplashClose(); });
        later.join();
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(s_record.states.empty());
        EXPECT_EQ(s_record.states.back(), (unsigned)FILECLI_STATE_COMPLETE);
        EXPECT_TRUE(s_record.failures.empty());
        EXPECT_EQ(ExeGetExitStatus(), 0);
    }

    // The table holds two items of the main manifest and one that no manifest names.
    void Serve(uint32_t programFileId)
    {
        unsigned count = 0;
        const uint32_t* manifest = ConstManifestGet(0, &count);
        m_items = {manifest[0], manifest[1], 900000};
        m_server.SetInfo(programFileId, kTable, 0);
        std::vector<Realm::DepRecord> table;
        for (uint32_t base : m_items)
        {
            table.push_back({base + 1, base, {}});
            m_server.AddFile(base + 1, Bytes(5000 + base % 100, (uint8_t)base));
        }
        m_server.AddFile(kTable, Realm::MakeDependTable(table));
    }

    // `count` items of the main manifest, `bytes` each, one starting every `delayMs`.
    void ServeMany(unsigned count, unsigned bytes, unsigned delayMs)
    {
        unsigned manifestCount = 0;
        const uint32_t* manifest = ConstManifestGet(0, &manifestCount);
        ASSERT_GE(manifestCount, count);
        m_items.assign(manifest, manifest + count);
        m_server.SetInfo(kOurProgram, kTable, 0);
        std::vector<Realm::DepRecord> table;
        for (uint32_t base : m_items)
        {
            table.push_back({base + 1, base, {}});
            const std::string pattern = TestPattern(bytes, base);
            m_server.AddFile(base + 1, Bytes(pattern.begin(), pattern.end()), FileServer::Form::Stored);
        }
        m_server.AddFile(kTable, Realm::MakeDependTable(table));
        m_server.SetFileDelayMs(delayMs);
    }

    bool Asked(uint32_t fileId)
    {
        const auto requests = m_server.Requests();
        return std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.first == fileId; });
    }

    void SetRegistryString(const char16_t* name, const std::string& native)
    {
        RegKey* key = OsRegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software\\Tessaryn\\Orrendel",
                                     REG_KEY_ALL_ACCESS);
        ASSERT_TRUE(key);
        OsRegSetString(key, name, ProgramPathOf(native).c_str());
        OsRegCloseKey(key);
    }

    // The patch ends on damaged server data: one message, starting so and naming the file,
    // status 1, and the file is not in the archive.
    void ExpectDamagedDataEnds(const std::string& start, uint32_t fileId)
    {
        char named[32];
        snprintf(named, sizeof(named), "%#x", fileId);
        OpenArchive();
        RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0); });
        ASSERT_EQ(s_record.failures.size(), 1u);
        const std::string& message = s_record.failures[0];
        EXPECT_EQ(message.rfind(start, 0), 0u) << message;
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_EQ(ExeGetExitStatus(), 1);
        EXPECT_FALSE(FileIdExists(DownloadArchiveGetInterface(), fileId, 0));
    }

    TempDir m_dir;
    std::unique_ptr<ScopedEnv> m_runtime;
    FileServer m_server;
    LogQueue* m_log = nullptr;
    std::vector<uint32_t> m_items;
};

TEST_F(DownloadPatcher, AnUpToDateClientFetchesTheManifestAtOnceAndKeepsItsWindowUntilTheGameStarts)
{
    Serve(kOurProgram);
    SetRegistryString(u"CD", m_dir.File("disc")); // no update asked: the disc is not looked at
    OpenArchive();
    int result = -1;
    RunInClientContext(
        [&]
        {
            result = DownloadCheck(0, 0, 0, 0, 0);
            EXPECT_EQ(s_record.closes, 0u);
            DownloadSplashClose();
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(s_record.windows, "patch ");
    EXPECT_EQ(s_record.closes, 1u);
    ASSERT_FALSE(s_record.states.empty());
    EXPECT_EQ(s_record.states.back(), (unsigned)FILECLI_STATE_COMPLETE);
    EXPECT_TRUE(std::is_sorted(s_record.fractions.begin(), s_record.fractions.end()));
    EXPECT_TRUE(Asked(m_items[0] + 1));
    EXPECT_TRUE(Asked(m_items[1] + 1));
    EXPECT_FALSE(Asked(m_items[2] + 1));
    EXPECT_FALSE(Asked(kOurProgram));
    EXPECT_TRUE(s_record.discAsks.empty());
}

TEST_F(DownloadPatcher, WithImageEveryFileOfTheTableIsFetchedAndTheProgramEnds)
{
    Serve(kOurProgram);
    OpenArchive();
    int result = -1;
    RunInClientContext([&] { result = DownloadCheck(0, 1, 0, 0, 0); });
    EXPECT_EQ(result, 0);
    for (uint32_t base : m_items)
        EXPECT_TRUE(Asked(base + 1)) << base;
}

TEST_F(DownloadPatcher, ASnapshotBesideTheProgramKeepsItFromRunningAsTheInstaller)
{
    Serve(kOurProgram);
    {
        unsigned error = 0;
        HArchive snapshot = FileOpenArchive(ProgramPathOf(m_dir.File("program/Vy.snapshot")).c_str(),
                                            FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(snapshot);
        HandleClose(snapshot);
    }
    OpenArchive();
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(1, 0, 0, 0, 0), 1); });
    EXPECT_EQ(s_record.windows, "patch ");
}

TEST_F(DownloadPatcher, WithoutASnapshotTheClientMayRunAsTheInstaller)
{
    Serve(kOurProgram);
    OpenArchive();
    s_record.endAtFirstRound = true; // the user closes the window
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(1, 0, 0, 0, 0), 0); });
    EXPECT_EQ(s_record.windows, "install ");
}

TEST_F(DownloadPatcher, WithoutAServerTheWindowShowsTheFailureAndTheLoopEnds)
{
    ExeAddrSetResolveProcForTests(IResolveNothing);
    OpenArchive();
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0); });
    ASSERT_FALSE(s_record.states.empty());
    EXPECT_EQ(s_record.states.back(), (unsigned)FILECLI_STATE_CONNECT_FAILURE);
    EXPECT_EQ(s_record.closes, 1u);
    EXPECT_TRUE(ReadLogUntil(m_log, u"cannot reach the file servers"));
    EXPECT_EQ(ExeGetExitStatus(), 1);
}

// A server that answers nothing for a while, less than the limit, and then comes back is used:
// the patch completes and the run's status stays 0.
TEST_F(DownloadPatcher, AServerSilentForLessThanTheLimitIsUsedWhenItComesBack)
{
    Serve(kOurProgram);
    m_server.SetHoldInfo(true);
    ExpectUsedAfterSilence([&] { m_server.SetHoldInfo(false); });
}

// A server that stops answering on an open connection in the middle of the fetch (a file
// requested and held): the connection stays up, but a silent one counts as no server, so the
// patch ends with the connection failure and status 1 once the limit has passed, long before the
// file client would drop the server itself; one that answers again within the limit is used.
TEST_F(DownloadPatcher, AServerSilentOnAnOpenConnectionForTheLimitEndsThePatch)
{
    Serve(kOurProgram);
    m_server.HoldFiles({m_items[1] + 1});
    OpenArchive();
    DownloadSetConnectLimitForTests(1500);
    const auto started = std::chrono::steady_clock::now();
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0); });
    const auto waited = std::chrono::steady_clock::now() - started;
    m_server.ReleaseFiles();
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::seconds(20));
    ASSERT_FALSE(s_record.states.empty());
    EXPECT_EQ(s_record.states.back(), (unsigned)FILECLI_STATE_CONNECT_FAILURE);
    EXPECT_TRUE(ReadLogUntil(m_log, u"Download: no file server answered for 1 s"));
    EXPECT_EQ(ExeGetExitStatus(), 1);
}

TEST_F(DownloadPatcher, AServerSilentOnAnOpenConnectionWithinTheLimitIsUsed)
{
    Serve(kOurProgram);
    m_server.HoldFiles({m_items[1] + 1});
    ExpectUsedAfterSilence([&] { m_server.ReleaseFiles(); });
}

// Server data that fetching again cannot mend ends the patch with a message naming the file and
// status 1, and nothing of it is kept: a dependency table that does not parse, a file announced
// with 0 bytes, a file that passes its check but does not expand.
TEST_F(DownloadPatcher, ADamagedDependencyTableEndsThePatchNamingIt)
{
    Serve(kOurProgram);
    m_server.AddFile(kTable, Bytes(40, 0xEE));
    ExpectDamagedDataEnds("Damaged Server Data\n\nThe file servers' table of files (file 0x1388) is damaged", kTable);
}

TEST_F(DownloadPatcher, AnEmptyFileEndsThePatchNamingIt)
{
    Serve(kOurProgram);
    m_server.AddFile(m_items[0] + 1, Bytes());
    ExpectDamagedDataEnds("Damaged Server Data\n\nThe file servers' copy of file ", m_items[0] + 1);
}

TEST_F(DownloadPatcher, AFileThatDoesNotExpandEndsThePatchNamingIt)
{
    Serve(kOurProgram);
    Bytes image = {'A', 'T', 'E', 'X'};
    image.resize(3000, 7);
    m_server.AddFile(m_items[1] + 1, image);
    DownloadBloatRegister(DOWNLOAD_KIND_IMAGE,
                          [](uint32_t, unsigned, const void*, TArray<uint8_t>*, void** continuation)
                          {
                              *continuation = nullptr;
                              return 0;
                          });
    ExpectDamagedDataEnds("Damaged Server Data\n\nThe file servers' copy of file ", m_items[1] + 1);
    DownloadBloatResetForTests();
}

// A client that installs itself asks for a program file the server does not hold: the server
// closes the connection each time, and once it has done so twice the install ends with a message
// naming the file and status 1, instead of asking for ever.
TEST_F(DownloadPatcher, AFileNoServerSendsEndsThePatchNamingIt)
{
    constexpr uint32_t kMissingProgram = 0x7777;
    Serve(kMissingProgram);
    OpenArchive();
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(1, 0, 0, 0, 0), 0); });
    ASSERT_EQ(s_record.failures.size(), 1u);
    const std::string& message = s_record.failures[0];
    EXPECT_EQ(message.rfind("File Not Available\n\nThe file servers do not send file 0x7777,", 0), 0u) << message;
    EXPECT_EQ(ExeGetExitStatus(), 1);
    EXPECT_EQ(m_server.Refused(), std::vector<uint32_t>({kMissingProgram, kMissingProgram}));
    EXPECT_TRUE(ReadLogUntil(m_log, u"FileCli: no server sends file 0x7777; giving up"));
    // The install failed: the archive it made beside the program goes.
    DownloadShutdown();
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("program/Vy.dat")));
}

TEST_F(DownloadPatcher, ThePatchWindowsBarFollowsTheEstimatorThroughARealDownload)
{
    ServeMany(24, 40000, 25);
    OpenArchive();
    OsWindowOffscreenBegin(1920, 1080, 96);
    DownloadSetUi(&s_probedUi);
    int result = -1;
    unsigned finalFill = 0;
    std::string status;
    RunInClientContext(
        [&]
        {
            result = DownloadCheck(0, 0, 0, 0, 0);
            // The window stays, full, until the game has started.
            ASSERT_NE(s_probe.window, nullptr);
            finalFill = ProbeFilledWidth(s_probe.window);
            for (unsigned i = 0; i < s_probe.window->m_count; ++i)
                if (s_probe.window->m_controls[i]->m_id == 3)
                    status = (const char*)s_probe.window->m_controls[i]->m_data;
            DownloadSplashClose();
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(s_probe.window, nullptr);
    EXPECT_LE(s_probe.rounds, kProbeRounds);
    EXPECT_EQ(s_probe.filled, s_probe.expected);
    EXPECT_TRUE(std::is_sorted(s_probe.fractions.begin(), s_probe.fractions.end()));
    EXPECT_TRUE(std::is_sorted(s_probe.filled.begin(), s_probe.filled.end()));
    std::vector<unsigned> between;
    for (unsigned filled : s_probe.filled)
        if (filled > 0 && filled < kProbeBarWidth && (between.empty() || between.back() != filled))
            between.push_back(filled);
    EXPECT_GE(between.size(), 3u) << "the bar was seen at too few points on its way";
    EXPECT_EQ(finalFill, kProbeBarWidth);
    EXPECT_EQ(status, "Loading");
    for (uint32_t base : m_items)
        EXPECT_TRUE(FileIdExists(DownloadArchiveGetInterface(), base + 1, 0)) << base;
}

TEST_F(DownloadPatcher, WithoutAServerTheFailureViewsFocusedOkEndsTheLoopByKeyOrClick)
{
    ExeAddrSetResolveProcForTests(IResolveNothing);
    OpenArchive();
    auto msg = [](uint32_t type, uint32_t code, int32_t x, int32_t y)
    {
        OsMsg m = {};
        m.type = type;
        m.code = code;
        m.x = x;
        m.y = y;
        return m;
    };
    const struct
    {
        const char* name;
        std::vector<OsMsg> events;
    } cases[] = {
        {"Enter", {msg(OS_MSG_KEY_DOWN, OS_KEY_ENTER, 0, 0), msg(OS_MSG_KEY_UP, OS_KEY_ENTER, 0, 0)}},
        {"a click on OK",
         {msg(OS_MSG_BUTTON_DOWN, OS_BUTTON_LEFT, 1150, 584), msg(OS_MSG_BUTTON_UP, OS_BUTTON_LEFT, 1150, 584)}},
    };
    for (const auto& k : cases)
    {
        OsWindowOffscreenBegin(1920, 1080, 96);
        DownloadSetUi(&s_probedUi);
        s_probe = Probe();
        s_probe.acknowledge = k.events;
        RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0) << k.name; });
        EXPECT_TRUE(s_probe.acknowledge.empty()) << k.name << ": the failure view never showed";
        EXPECT_TRUE(s_probe.failureFocused) << k.name;
        EXPECT_LE(s_probe.rounds, kProbeRounds) << k.name;
        EXPECT_EQ(s_probe.window, nullptr) << k.name;
        EXPECT_EQ(OsWindowGetCurrent(), 0u) << k.name;
        OsWindowOffscreenEnd();
    }
}

TEST_F(DownloadPatcher, ANewProgramFileIdWritesTheExecutableBesideThisOneAndStartsIt)
{
    Serve(kOurProgram + 7);
    const Bytes program = Bytes(3000, 0x7F);
    m_server.AddFile(kOurProgram + 7, program);
    OpenArchive();
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0); });
    EXPECT_EQ(ReadFileBytes(m_dir.File("program/Vy.tmp")), std::string(program.begin(), program.end()));
    ASSERT_EQ(s_launched.size(), 1u);
    EXPECT_EQ(s_launched[0], ProgramPathOf(m_dir.File("program/Vy.tmp")));
    EXPECT_FALSE(Asked(m_items[0] + 1)); // the new program fetches the content
}

TEST_F(DownloadPatcher, ASecondStartEndsWithoutTouchingItsArchive)
{
    OpenArchive();
    OsSingleInstanceSetFindProc(IFoundOtherCopy);
    const std::string other = m_dir.File("other");
    mkdir(other.c_str(), 0700);
    DownloadSetFolderForTests(ProgramPathOf(other).c_str());
    EXPECT_EQ(DownloadStartup(), 0);
    EXPECT_TRUE(ReadFileBytes(other + "/Vy.dat").empty());
    DownloadArchiveRelease(); // the second start's reference
    EXPECT_TRUE(s_record.errors.empty());
}

// A CDROM.ini in UTF-16 with its byte order mark.
void WriteDiscIni(const std::string& path, unsigned number, unsigned chapter)
{
    const std::string text = "[CDROM]\r\nBytes=100,200\r\nDisc=" + std::to_string(number) + ",2\r\nChapter=" +
                             std::to_string(chapter) + "\r\n";
    Bytes bytes = {0xFF, 0xFE};
    for (char c : text)
    {
        bytes.push_back((uint8_t)c);
        bytes.push_back(0);
    }
    WriteFileBytes(path, bytes);
}

void WriteDiscArchive(const std::string& path, uint32_t fileId, const Bytes& bytes)
{
    unsigned error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    HFile file = FileOpenArchiveId(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
    HandleClose(archive);
}

TEST_F(DownloadPatcher, TheDiscInstallCopiesEachDiscAndAsksAgainForADiscOfAnotherChapter)
{
    OpenArchive();
    EXPECT_EQ(DownloadInstallFromDisc(), 1); // no disc registered: nothing to do
    EXPECT_EQ(s_record.windows, "");

    const std::string disc = m_dir.File("disc");
    mkdir(disc.c_str(), 0700);
    mkdir((disc + "/Setup").c_str(), 0700);
    SetRegistryString(u"CD", disc + "/Setup");
    SetRegistryString(u"Path", m_dir.File("program/Vy"));
    WriteDiscIni(disc + "/CDROM.ini", 1, 3);
    WriteDiscArchive(disc + "/Setup/Vy.dat", 700001, Bytes(100, 1));
    s_record.onAsk = [&](unsigned)
    {
        // The user puts in disc 2 of chapter 4, then the right one.
        const bool first = s_record.discAsks.size() == 1;
        WriteDiscIni(disc + "/CDROM.ini", 2, first ? 4 : 3);
        if (!first)
            WriteDiscArchive(disc + "/Setup/Vy2.dat", 700002, Bytes(100, 2));
    };
    EXPECT_EQ(DownloadInstallFromDisc(), 1);
    EXPECT_EQ(s_record.windows, "disc ");
    EXPECT_EQ(s_record.discAsks, std::vector<unsigned>({2, 2}));
    EXPECT_TRUE(FileIdExists(DownloadArchiveGetInterface(), 700001, 0));
    EXPECT_TRUE(FileIdExists(DownloadArchiveGetInterface(), 700002, 0));
    RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software\\Tessaryn\\Orrendel", REG_KEY_READ);
    ASSERT_TRUE(key);
    char16_t chapter[16] = {};
    OsRegGetString(key, u"Chapter 3", arrsize(chapter), chapter);
    OsRegCloseKey(key);
    EXPECT_EQ(std::u16string(chapter), u"1");

    // Giving up while asked for a disc ends the install with 0.
    WriteDiscIni(disc + "/CDROM.ini", 2, 3);
    s_record.onAsk = nullptr;
    EXPECT_EQ(DownloadInstallFromDisc(), 0);
}

// The file servers' names resolve, but every server refuses: once none has worked for the limit
// the window shows the connection failure, as when no name resolves.
TEST_F(DownloadPatcher, RefusedConnectionsShowTheConnectionFailureAfterTheLimit)
{
    unsigned port = 0;
    const int refusing = LoopbackBind(SOCK_CLOEXEC, &port); // bound, never listening
    ASSERT_GE(refusing, 0);
    OpenArchive(port);
    DownloadSetConnectLimitForTests(1000);
    const auto started = std::chrono::steady_clock::now();
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0); });
    close(refusing);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    ASSERT_FALSE(s_record.states.empty());
    EXPECT_EQ(s_record.states.back(), (unsigned)FILECLI_STATE_CONNECT_FAILURE);
    EXPECT_EQ(std::count(s_record.states.begin(), s_record.states.end(), (unsigned)FILECLI_STATE_CONNECT_FAILURE), 1);
    EXPECT_TRUE(ReadLogUntil(m_log, u"Download: no file server answered for 1 s"));
}

std::atomic<uint64_t> s_roomLeft{0};

// A disk with room for s_roomLeft more bytes of writes; then every write finds it full.
int64_t IDiskWithRoomTransfer(int fd, void* buffer, size_t bytes, int64_t offset, int write)
{
    if (write)
    {
        uint64_t left = s_roomLeft.load();
        while (left >= bytes && !s_roomLeft.compare_exchange_weak(left, left - bytes))
            ;
        if (left < bytes)
        {
            errno = ENOSPC;
            return -1;
        }
    }
    return write ? pwrite(fd, buffer, bytes, offset) : pread(fd, buffer, bytes, offset);
}

// The archive's disk fills during the fetch: the window shows that the disk is full and where
// the archive is, nothing more is asked of the server, the run's status becomes 1, and every
// file the archive kept is whole. The server sends the first 20 files (twice the disk's room)
// and holds the rest until the archive has taken note of a refused write; then the held files
// pour in before the patcher's next round has seen the failure, and their arrivals free slots
// that must not ask for more. The client keeps at most 32 files in flight and asks in batches
// of 16 once 16 slots are free, so the 20 files served make room for one batch: 48 items are
// asked for before the disk fills, however the writes and arrivals interleave, and none after.
TEST_F(DownloadPatcher, AFullDiskShowsWhereAndStopsTheFetch)
{
    ServeMany(100, 20000, 0);
    std::vector<uint32_t> held;
    for (size_t i = 20; i < m_items.size(); ++i)
        held.push_back(m_items[i] + 1);
    m_server.HoldFiles(held);
    OpenArchive();
    ASSERT_TRUE(DownloadArchiveGetInterface());
    CExeArchive* written = FileGetExeObject(DownloadArchiveGetInterface());
    s_roomLeft = 200000;
    IoFileSetTransferProcForTests(IDiskWithRoomTransfer);
    std::atomic<bool> ended{false}, refused{false};
    std::thread release([&]
    {
        while (!ended && !ExeFileArchiveGetWriteError(written))
            ExeSleep(1);
        refused = ExeFileArchiveGetWriteError(written) == FILE_ERROR_DISK_FULL;
        m_server.ReleaseFiles();
    });
    RunInClientContext([&] { EXPECT_EQ(DownloadCheck(0, 0, 0, 0, 0), 0); });
    ended = true;
    release.join();
    EXPECT_TRUE(refused) << "no write was refused";
    ASSERT_EQ(s_record.failures.size(), 1u);
    const std::string& message = s_record.failures[0];
    EXPECT_EQ(message.rfind("Disk Full\n\nOrrendel cannot write to " + m_dir.File("program/Vy.dat") + " because the disk is full.", 0), 0u)
        << message;
    EXPECT_EQ(ExeGetExitStatus(), 1);
    const auto asked = m_server.Requests();
    EXPECT_LE(std::count_if(asked.begin(), asked.end(), [](const auto& r) { return r.first != kTable; }), 48)
        << "asked for more after the disk filled";
    ExeSleep(300);
    EXPECT_EQ(m_server.Requests().size(), asked.size()) << "asked for more after the patch ended";

    DownloadShutdown();
    IoFileSetTransferProcForTests(nullptr);
    LogQueueDestroy(m_log); // the first start's creation said it repaired an empty file
    m_log = LogQueueCreate(0);
    unsigned error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(m_dir.File("program/Vy.dat")).c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_TRUE(archive);
    for (uint32_t base : m_items)
        if (FileIdExists(archive, base + 1, 0))
        {
            const std::string pattern = TestPattern(20000, base);
            EXPECT_EQ(ReadArchiveFile(archive, base + 1), Bytes(pattern.begin(), pattern.end())) << base;
        }
    HandleClose(archive);
    EXPECT_FALSE(ReadLogUntil(m_log, u"Repairing"));
}

// On the terminal the folders shown carry a label and their native spelling.
TEST_F(DownloadPatcher, TheTerminalLabelsTheFoldersItShowsAndSpellsThemNatively)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(DownloadTerminalUi()->installChoice(ProgramPathOf(m_dir.File("games/Vy")).c_str(), 0), 0);
    char16_t folder[260];
    StrCopy(folder, ProgramPathOf(m_dir.File("install")).c_str(), arrsize(folder));
    IDnPatchView* view = DownloadTerminalUi()->openInstall(folder, arrsize(folder));
    view->Update(FILECLI_STATE_CONNECTED, DownloadTrackInfo{});
    EXPECT_TRUE(view->IsReadyForExecutable());
    delete view;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Orrendel is currently installed at this location: " + m_dir.File("games/Vy") + "\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Installing Orrendel to: " + m_dir.File("install") + "\n"), std::string::npos) << said;
}

// A download that ends within the terminal's second between progress lines still gets its last
// figures said before the next phase's line: the line printed when the first bytes came would
// otherwise stand as the whole download.
TEST_F(DownloadPatcher, TheTerminalSaysTheDownloadsLastFiguresBeforeTheNextPhase)
{
    auto info = [](uint32_t change, uint32_t phase, uint32_t bytes, uint32_t speed, int32_t left)
    {
        DownloadTrackInfo i{};
        i.change = change;
        i.phase = phase;
        i.bytes = bytes;
        i.speed = speed;
        i.filesLeft = left;
        return i;
    };
    testing::internal::CaptureStderr();
    IDnPatchView* view = DownloadTerminalUi()->openPatch();
    view->Update(FILECLI_STATE_CONNECTED, info(1, DOWNLOAD_PHASE_DOWNLOADING, 2048, 0, 615));
    view->Update(FILECLI_STATE_CONNECTED, info(2, DOWNLOAD_PHASE_DOWNLOADING, 2400000, 1024000, 160));
    view->Update(FILECLI_STATE_CONNECTED, info(3, DOWNLOAD_PHASE_DECOMPRESSING, 2400000, 1024000, 160));
    delete view;
    const std::string said = testing::internal::GetCapturedStderr();
    // 2,400,000 bytes in MB of 1,024,000 with one decimal; 1,024,000 bytes a second in KB.
    const std::string last = "Downloading 2.3MB (1000KB/sec), 160 files remaining\n";
    EXPECT_EQ(said.rfind("Downloading 2KB (0KB/sec), 615 files remaining\n", 0), 0u) << said;
    EXPECT_NE(said.find(last + "Decompressing, 160 files remaining\n"), std::string::npos) << said;
}

} // namespace
