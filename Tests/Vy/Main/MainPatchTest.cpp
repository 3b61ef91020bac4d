// The headless patch (-nopatchui) of the whole client against a loopback file server reached
// through the host names: a fresh archive filled with the main manifest's files, a new program
// file id that writes and starts the new executable, saved copies expanded without downloading,
// and a run that finds no server. Each run is a child process; the archive is read afterwards.
#include "Base/Compress/Cmp.h"
#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Loopback.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Realm/RealmFileServer.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Main/Main.h"
#include "Vy/Param/Param.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Realm::FileServer;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kKept = 0x80000000;
constexpr uint32_t kTable = 5000;
constexpr uint32_t kOurProgram = 386862;

unsigned IResolveLoopback(const char* name, uint32_t* addrs, unsigned)
{
    if (strncmp(name, "File1.", 6))
        return 0;
    addrs[0] = htonl(0x7F000001);
    return 1;
}

unsigned IPatchResolveNothing(const char*, uint32_t*, unsigned)
{
    return 0;
}

std::string PatchReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes Text(size_t bytes, uint32_t seed)
{
    const std::string pattern = TestPattern(64, seed);
    Bytes out;
    while (out.size() < bytes)
        out.insert(out.end(), pattern.begin(), pattern.end());
    out.resize(bytes);
    return out;
}

// A 16 x 16 DXT1 texture in the compact form the servers send.
Bytes Atex()
{
    void** bits = GrImageAlloc(GR_FORMAT_DXT1, {16, 16}, 1, nullptr);
    for (unsigned i = 0; i < 128; ++i)
        ((uint8_t*)bits[0])[i] = (uint8_t)(i * 29 + 7);
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageSaveToBuffer(&out, u"t.atex", bits, nullptr, GR_FORMAT_DXT1, {16, 16}, 1));
    GrImageFree(bits);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// How a run of the client goes.
struct PatchRunOptions
{
    bool reachable = true;  // the file servers' names resolve
    unsigned port = 0;      // the file servers' port (0: the test server's)
    int exitCode = 0;       // the status the run must end with
    std::function<void()> beforeRun; // in the child, after the archive was prepared
};

class MainPatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsigned count = 0;
        const uint32_t* manifest = ConstManifestGet(0, &count);
        ASSERT_GE(count, 4u);
        m_base.assign(manifest, manifest + 4);
        ASSERT_TRUE(m_server.Start());
    }

    void TearDown() override { m_server.Stop(); }

    // The client, as a child process with its program folder (m_folder), data and runtime folders
    // in the temporary folder; prepare runs first with the (new) archive as the default one.
    void Run(const char16_t* commandLine, const std::function<void(HArchive)>& prepare, const char* stderrPattern,
             const PatchRunOptions& options = {})
    {
        ScopedEnv data("XDG_DATA_HOME", m_dir.File("data"));
        ScopedEnv runtime("XDG_RUNTIME_DIR", m_dir.File("run"));
        mkdir(m_dir.File("run").c_str(), 0700);
        const unsigned port = options.port ? options.port : m_server.Port();
        const std::string folder = m_folder;
        auto child = [&]
        {
            DnsNameSetBase(0, "realm.test");
            ExeAddrSetResolveProcForTests(options.reachable ? IResolveLoopback : IPatchResolveNothing);
            DownloadSetFolderForTests(ProgramPathOf(folder).c_str());
            OsPatchSetProgramPathForTests(ProgramPathOf(folder + "/Vy").c_str());
            {
                unsigned error = 0;
                HArchive archive = FileOpenArchive(ProgramPathOf(folder + "/Vy.dat").c_str(),
                                                   FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
                FileSetDefaultArchive(archive);
                HProfile profile = ProfileCreate();
                ProfileSetUnsigned(profile, u"File", u"ClientPort", port, 0);
                char16_t name[8];
                FileMakeArchivePath(1, name);
                ProfileSave(profile, name);
                HandleClose(profile);
                // The composite data the game reads at its start, which these servers do not hold.
                Write(archive, 13290, CompositeDataWriter().Bytes(), 0);
                if (prepare)
                    prepare(archive);
                FileSetDefaultArchive(HArchive());
                HandleClose(archive);
            }
            if (options.beforeRun)
                options.beforeRun();
            ParamParseTextForTests(commandLine);
            // The run step stops the I/O layer itself: the child leaves without doing it, and
            // LeakSanitizer (in the sanitizer build) checks a run whose game start opened the web
            // worker, as the client's own exit does.
            const int result = MainRun();
            fprintf(stderr, "result %d\n", result);
            exit(result);
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(options.exitCode), stderrPattern);
    }

    // Reads the archive the run left (then stops the I/O layer again, for the next child).
    template <typename Check> void Inspect(Check check)
    {
        unsigned error = 0;
        HArchive archive = FileOpenArchive(ProgramPathOf(m_folder + "/Vy.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
        ASSERT_TRUE(archive);
        check(archive);
        HandleClose(archive);
        ExeIoShutdown();
    }

    static std::pair<uint32_t, uint32_t> Links(HArchive archive, uint32_t id)
    {
        uint32_t lo = 0, hi = 0;
        FileGetLinkRange(archive, id, &lo, &hi);
        return {lo, hi};
    }

    static void Write(HArchive archive, uint32_t id, const Bytes& bytes, uint32_t linkAs, unsigned stream = 0)
    {
        unsigned error = 0;
        HFile file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        if (linkAs)
            ExeFileLink(FileGetExeObject(archive), linkAs, id);
    }

    std::string Log() { return PatchReadText(m_dir.File("data/Orrendel/Vy.log")); }

    TempDir m_dir;
    std::string m_folder = m_dir.Path(); // the program's folder, where its archive lies
    FileServer m_server;
    std::vector<uint32_t> m_base; // four base ids of the main manifest
};

// Whether the file holds the text within its first 64 KiB; allocates nothing (one caller).
bool ILogHas(const char* path, const char* text)
{
    static char s_logBytes[65536];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t have = 0;
    ssize_t got;
    while (have < sizeof(s_logBytes) && (got = read(fd, s_logBytes + have, sizeof(s_logBytes) - have)) > 0)
        have += (size_t)got;
    close(fd);
    return memmem(s_logBytes, have, text, strlen(text)) != nullptr;
}

TEST_F(MainPatch, FillsAFreshArchiveWithTheManifestsFilesAndLogsItsProgress)
{
    // Manifest item 0 needs item 900100, which no manifest names; item 2 has an old version in
    // the archive; item 900200 is an old version that the new table replaces but nobody asks for.
    const uint32_t a = m_base[0], b = m_base[1], c = m_base[2], d = m_base[3];
    const std::map<uint32_t, Bytes> files = {{a + 1, Atex()},           {900101, Text(20000, 1)}, {b, Text(3000, 2)},
                                             {c + 2, Text(40000, 3)},   {d + 1, Text(100, 4)}};
    const Bytes oldC = Text(40000, 3);
    m_server.SetInfo(kOurProgram, kTable, 0);
    m_server.AddFile(kTable, Realm::MakeDependTable({{a + 1, a, {900100}},
                                                     {900101, 900100, {}},
                                                     {b, b, {}},
                                                     {c + 2, c, {}},
                                                     {d + 1, d, {}},
                                                     {900202, 900200, {}}}));
    for (const auto& [id, bytes] : files)
        m_server.AddFile(id, bytes);
    Bytes newC = oldC;
    newC[100] ^= 1;
    m_server.AddFile(c + 2, newC);
    m_server.AddFile(c + 1, oldC); // the server knows the old version: the update is a delta
    // The server holds the files until the client has logged its progress once, so that the
    // files cannot all arrive between two of its looks, however fast or slow the machine is.
    m_server.HoldFiles({a + 1, 900101, b, c + 2, d + 1});
    // The watcher looks without allocating, and the client is forked only once the watcher runs
    // its loop: the child inherits the memory allocator's locks as they stand at the fork, so a
    // watcher inside the allocator then (starting up, or in a look that allocates) would leave the
    // child's threads waiting for ever, and a block it held would be a leak to the child's
    // LeakSanitizer.
    std::atomic<bool> ended{false}, watching{false};
    const std::string logPath = m_dir.File("data/Orrendel/Vy.log");
    std::thread release(
        [&]
        {
            watching = true;
            watching.notify_one();
            for (unsigned waited = 0; waited < 60000 && !ended; waited += 10)
            {
                if (ILogHas(logPath.c_str(), "Download manifest progress: "))
                    break;
                usleep(10000);
            }
            m_server.ReleaseFiles();
        });
    watching.wait(false);
    Run(
        u"-nopatchui -log",
        [&](HArchive archive)
        {
            Write(archive, c + 1, oldC, c);
            Write(archive, 900201, Text(500, 9), 900200);
        },
        "without a display its game window cannot open.*result 0",
        {.beforeRun = [] { unsetenv("DISPLAY"); }});
    ended = true;
    release.join();

    Inspect(
        [&](HArchive archive)
        {
            // Every file verified and linked under its base id; the image expanded.
            const Bytes atex = files.at(a + 1);
            const Bytes image = ReadArchiveFile(archive, a + 1);
            EXPECT_GT(image.size(), atex.size());
            EXPECT_TRUE(std::equal(atex.begin(), atex.end(), image.begin()));
            EXPECT_EQ(Links(archive, a + 1), std::make_pair(a, a + 1));
            EXPECT_EQ(ReadArchiveFile(archive, 900101), files.at(900101));
            EXPECT_EQ(ReadArchiveFile(archive, b), files.at(b));
            EXPECT_EQ(ReadArchiveFile(archive, c + 2), newC);
            EXPECT_EQ(Links(archive, c + 2), std::make_pair(c, c + 2));
            EXPECT_FALSE(FileIdExists(archive, c + 1, 0));
            EXPECT_FALSE(FileIdExists(archive, (c + 1) | kKept, 0));
            EXPECT_EQ(ReadArchiveFile(archive, d + 1), files.at(d + 1));
            // The old version nobody asked for is kept under kept ids.
            EXPECT_FALSE(FileIdExists(archive, 900200, 0));
            EXPECT_EQ(Links(archive, 900201 | kKept), std::make_pair(900200 | kKept, 900201 | kKept));
        });
    const auto requests = m_server.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), std::make_pair(c + 2, c + 1)), requests.end());

    const std::string log = Log();
    EXPECT_NE(log.find("Download progress: connecting"), std::string::npos) << log;
    // The files left (four manifest items, one they need, and the table while it is on its way)
    // count down, never up.
    const std::string line = "Download manifest progress: ";
    std::vector<unsigned> left;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        left.push_back((unsigned)std::stoul(log.substr(at + line.size())));
    ASSERT_FALSE(left.empty()) << log;
    EXPECT_LE(left[0], 6u) << log;
    EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend())) << log;
}

TEST_F(MainPatch, ANewProgramFileIdWritesTheNewExecutableAndStartsIt)
{
    const std::string marker = m_dir.File("relaunched.txt");
    const std::string script = "#!/bin/sh\necho \"$@\" > \"" + marker + "\"\n";
    m_server.SetInfo(kOurProgram + 1, kTable, 0);
    m_server.AddFile(kTable, Realm::MakeDependTable({{m_base[0], m_base[0], {}}}));
    m_server.AddFile(kOurProgram + 1, Bytes(script.begin(), script.end()));
    Run(u"-nopatchui -log", nullptr, "Executable patched, shutting down.*result 0");
    // The new program was written beside this one and started.
    EXPECT_EQ(PatchReadText(m_dir.File("Vy.tmp")), script);
    EXPECT_TRUE(WaitUntil([&] { return !PatchReadText(marker).empty(); }));
    Inspect([&](HArchive archive)
            { EXPECT_EQ(Links(archive, kOurProgram + 1), std::make_pair(4102u, kOurProgram + 1)); });
    // Only the table and the program were fetched.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kOurProgram + 1, 0}};
    EXPECT_EQ(m_server.Requests(), expected);
}

// Copies saved by an earlier run (stream 255: the compressed bytes, padding to 4, then checksum,
// size and compressed size) are expanded without asking the server for them.
TEST_F(MainPatch, SavedCopiesAreExpandedWithoutDownloading)
{
    const uint32_t a = m_base[0], b = m_base[1];
    const Bytes fileA = Text(30000, 5), fileB = Text(700, 6);
    m_server.SetInfo(kOurProgram, kTable, 0);
    m_server.AddFile(kTable, Realm::MakeDependTable({{a + 1, a, {}}, {b + 1, b, {}}}));
    m_server.AddFile(b + 1, fileB);
    auto saved = [](const Bytes& plain, uint32_t id)
    {
        Bytes packed(plain.size());
        unsigned bytes = 0;
        CmpCompress(packed.data(), &bytes, plain.data(), (unsigned)plain.size(), nullptr, 0, 0);
        packed.resize((bytes + 3) & ~3u);
        for (uint32_t word : {Realm::FileChecksum(plain, id), (uint32_t)plain.size(), bytes})
            for (unsigned k = 0; k < 4; ++k)
                packed.push_back((uint8_t)(word >> (8 * k)));
        return packed;
    };
    Run(u"-nopatchui", [&](HArchive archive) { Write(archive, a + 1, saved(fileA, a + 1), 0, 255); }, "result 0");
    Inspect(
        [&](HArchive archive)
        {
            EXPECT_EQ(ReadArchiveFile(archive, a + 1), fileA);
            EXPECT_EQ(Links(archive, a + 1), std::make_pair(a, a + 1));
            EXPECT_FALSE(FileIdExists(archive, a + 1, 255));
            EXPECT_EQ(ReadArchiveFile(archive, b + 1), fileB);
        });
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kTable, 0}, {b + 1, 0}};
    EXPECT_EQ(m_server.Requests(), expected);
}

TEST_F(MainPatch, WithoutAServerTheHeadlessPatchFailsAndWritesNothing)
{
    Run(u"-nopatchui", nullptr, "Download failed, shutting down.*result 1", {.reachable = false, .exitCode = 1});
    EXPECT_TRUE(PatchReadText(m_dir.File("Vy.tmp")).empty());
    Inspect([&](HArchive archive) { EXPECT_FALSE(FileIdExists(archive, kTable, 0)); });
}

// The archive on a small file system that fills during the fetch: the patch ends, says that the
// disk is full and where, with status 1; every file that made it in is whole, and the archive
// opens afterwards without a repair.
TEST_F(MainPatch, AFullDiskEndsTheFetchSaysWhereAndKeepsWhatWasAlreadyFlushed)
{
    const std::string disk = m_dir.File("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small file system for the archive: " << strerror(errno);
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    m_folder = disk;

    unsigned count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    constexpr unsigned kItems = 40; // 150 KB each that does not compress: 6 MB for 2 MB of room
    std::map<uint32_t, Bytes> files;
    std::vector<Realm::DepRecord> table;
    for (unsigned i = 0; i < kItems; ++i)
    {
        const std::string data = TestPattern(150000, manifest[i]);
        files[manifest[i] + 1] = Bytes(data.begin(), data.end());
        table.push_back({manifest[i] + 1, manifest[i], {}});
        m_server.AddFile(manifest[i] + 1, files[manifest[i] + 1]);
    }
    m_server.SetInfo(kOurProgram, kTable, 0);
    m_server.AddFile(kTable, Realm::MakeDependTable(table));
    Run(u"-nopatchui -log", nullptr,
        "Disk Full.*Orrendel cannot write to /.*/disk/Vy.dat because the disk is full.*result 1", {.exitCode = 1});
    const std::string log = Log();
    EXPECT_NE(log.find("the disk is full"), std::string::npos) << log;
    EXPECT_NE(log.find("Download failed, shutting down."), std::string::npos) << log;

    LogQueue* reader = LogQueueCreate(0);
    unsigned kept = 0;
    Inspect(
        [&](HArchive archive)
        {
            for (const auto& [id, bytes] : files)
                if (FileIdExists(archive, id, 0))
                {
                    ++kept;
                    EXPECT_EQ(ReadArchiveFile(archive, id), bytes) << id;
                }
        });
    EXPECT_FALSE(ReadLogUntil(reader, u"Repairing"));
    LogQueueDestroy(reader);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, kItems);
}

// Names that resolve to servers that refuse every connection: once no server has worked for the
// limit, the patch ends as when no name resolves.
TEST_F(MainPatch, RefusedConnectionsEndTheHeadlessPatchAfterTheLimit)
{
    unsigned port = 0;
    const int refusing = LoopbackBind(SOCK_CLOEXEC, &port); // bound, never listening
    ASSERT_GE(refusing, 0);
    Run(u"-nopatchui -log", nullptr, "Download failed, shutting down.*result 0",
        {.port = port, .beforeRun = [] { DownloadSetConnectLimitForTests(1500); }});
    close(refusing);
    EXPECT_NE(Log().find("Download: no file server answered for 1 s"), std::string::npos) << Log();
}

// A user who may write the archive but not the folder it lies in (the installer's folder): the
// client says what is wrong and where, and ends as a failure; the restart that would ask for
// administrator rights cannot start (no pkexec), and that is said too.
TEST_F(MainPatch, AFolderTheUserCannotWriteIsSaidWithItsPathAndEndsAsAFailure)
{
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    const std::string folder = m_folder;
    const std::string data = m_dir.File("data");
    const std::string run = m_dir.File("run");
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    Run(u"-log", nullptr,
        "Orrendel cannot write to the folder /.*could not restart to ask for administrator rights.*result 1",
        {.exitCode = 1,
         .beforeRun =
             [&]
             {
                 unsetenv("DISPLAY");
                 setenv("PATH", "/nonexistent", 1);
                 chmod((folder + "/Vy.dat").c_str(), 0666);
                 chmod(folder.c_str(), 0555);
                 if (root)
                 {
                     // As root every folder is writable: the run goes on as an ordinary user.
                     const bool dropped = chown(data.c_str(), kNobody, kNobody) == 0 && chown(run.c_str(), kNobody, kNobody) == 0 &&
                                          setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
                     if (!dropped)
                     {
                         fprintf(stderr, "cannot run as another user\n");
                         exit(3);
                     }
                     prctl(PR_SET_DUMPABLE, 1); // the leak check inspects its own threads
                 }
             }});
    chmod(folder.c_str(), 0700);
    EXPECT_NE(Log().find("cannot write to the folder"), std::string::npos) << Log();
}

} // namespace
