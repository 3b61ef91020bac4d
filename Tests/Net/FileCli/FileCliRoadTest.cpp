// The file client against loopback file servers reached through the host names: requests and
// their dependencies, deltas against kept versions and the sweep, saved copies across a restart,
// the request budget and the clear-queue exchange, the acknowledgement window, and hostile servers.
#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Net/FileCli/FcArchive.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Realm/RealmFileServer.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Realm::FileServer;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kKept = 0x80000000;
constexpr uint32_t kLoopbackA = 0x7F000001; // 127.0.0.1, data center 0 ("File1")
constexpr uint32_t kLoopbackB = 0x7F000002; // 127.0.0.2, data center 1 ("File2")
constexpr uint32_t kTable = 5000;           // the dependency table's file id

// The file client's clock: real time plus a jump the test makes; in slow mode every reading is
// a second later than the one before.
std::atomic<int64_t> s_offsetMs;
std::atomic<bool> s_slowClock;
uint32_t IClock()
{
    if (s_slowClock)
        s_offsetMs += 1000;
    return ExeTimeGetMs() + (uint32_t)s_offsetMs.load();
}

// The host names that resolve, read on the lookup thread: a test changes them only through
// SetHosts and SetHost.
std::mutex s_hostsLock;
std::map<std::string, uint32_t> s_hosts;
unsigned IResolve(const char* name, uint32_t* addrs, unsigned)
{
    std::lock_guard<std::mutex> lock(s_hostsLock);
    auto host = s_hosts.find(name);
    if (host == s_hosts.end())
        return 0;
    addrs[0] = htonl(host->second);
    return 1;
}

void SetHosts(std::map<std::string, uint32_t> hosts)
{
    std::lock_guard<std::mutex> lock(s_hostsLock);
    s_hosts = std::move(hosts);
}

// Address 0: the name no longer resolves.
void SetHost(const std::string& name, uint32_t address)
{
    std::lock_guard<std::mutex> lock(s_hostsLock);
    if (address)
        s_hosts[name] = address;
    else
        s_hosts.erase(name);
}

// Text-like bytes that compress well.
Bytes Text(size_t bytes, uint32_t seed)
{
    static const char* const words[] = {"orrendel ", "quenmar ", "archive ", "file ", "server ", "delta ",
                                        "window ", "base ", "id ", "map\n"};
    TestRng rng(seed);
    Bytes out;
    while (out.size() < bytes)
    {
        const char* word = words[rng.Next() % 10];
        out.insert(out.end(), word, word + strlen(word));
    }
    out.resize(bytes);
    return out;
}

Bytes Noise(size_t bytes, uint32_t seed)
{
    Bytes out(bytes);
    TestRng(seed).Fill(out.data(), bytes);
    return out;
}

class FileCliRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_offsetMs = 0;
        s_slowClock = false;
        SetHosts({{"File1.realm.test", kLoopbackA}, {"File2.realm.test", kLoopbackB}});
        DnsNameSetBase(0, "realm.test");
        ExeAddrSetResolveProcForTests(IResolve);
        FileCliSetClockForTests(IClock);
        m_log = LogQueueCreate(0);
        OpenArchive();
    }

    void TearDown() override
    {
        Shutdown();
        a.reset();
        b.reset();
        CloseArchive();
        LogQueueDestroy(m_log);
        ExeIoShutdown();
        FileCliSetClockForTests(nullptr);
        ExeAddrSetResolveProcForTests(nullptr);
        DnsNameSetBase(0, nullptr);
    }

    // Each archive of a test has a name of its own: a closed archive's file may stay open until
    // its last write is done.
    void OpenArchive()
    {
        unsigned error = 0;
        const std::string name = m_dir.File("Vy" + std::to_string(m_archives++) + ".dat");
        m_archive = FileOpenArchive(ProgramPathOf(name).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
    }

    void CloseArchive()
    {
        if (!m_archive)
            return;
        FileSetDefaultArchive(HArchive());
        HandleClose(m_archive);
        m_archive = HArchive();
    }

    // Server A on 127.0.0.1 and, when asked, B on 127.0.0.2 at the same port; the client's port
    // is set to theirs in the settings file (archive file 1).
    void StartServers(bool both)
    {
        a = std::make_unique<FileServer>();
        b = std::make_unique<FileServer>();
        ASSERT_TRUE(a->Start(kLoopbackA));
        if (both)
        {
            ASSERT_TRUE(b->Start(kLoopbackB, a->Port()));
        }
        WritePort();
    }

    void WritePort()
    {
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", a->Port(), 0);
        char16_t name[8];
        FileMakeArchivePath(1, name);
        ASSERT_TRUE(ProfileSave(profile, name));
        HandleClose(profile);
    }

    void Start()
    {
        FileCliStart(m_archive, HArchive(), 0);
        m_started = true;
    }

    void Shutdown()
    {
        if (m_started)
            FileCliShutdown();
        m_started = false;
    }

    // Both servers hold the table and the files.
    void Serve(const std::vector<Realm::DepRecord>& table, const std::map<uint32_t, Bytes>& files,
               FileServer::Form form = FileServer::Form::Compressed)
    {
        for (FileServer* server : {a.get(), b.get()})
        {
            server->SetInfo(386999, kTable, 7);
            server->AddFile(kTable, Realm::MakeDependTable(table));
            for (const auto& [id, bytes] : files)
                server->AddFile(id, bytes, form);
        }
    }

    bool Done(uint32_t sequence, unsigned ms = 10000)
    {
        return WaitUntil([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; }, ms);
    }

    Bytes Read(uint32_t id, unsigned stream = 0) { return ReadArchiveFile(m_archive, id, stream); }

    std::pair<uint32_t, uint32_t> Links(uint32_t id)
    {
        uint32_t lo = 0, hi = 0;
        FileGetLinkRange(m_archive, id, &lo, &hi);
        return {lo, hi};
    }

    void Write(uint32_t id, const Bytes& bytes, uint32_t linkAs = 0)
    {
        unsigned error = 0;
        HFile file = FileOpenArchiveId(m_archive, id, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        if (linkAs)
            ExeFileLink(FileGetExeObject(m_archive), linkAs, id);
    }

    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    std::string DumpLog()
    {
        std::string out;
        int severity;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
        {
            for (const char16_t* c = line; *c; ++c)
                out += (char)*c;
            out += "\n";
        }
        return out;
    }

    TempDir m_dir;
    HArchive m_archive;
    unsigned m_archives = 0;
    LogQueue* m_log = nullptr;
    bool m_started = false;
    std::unique_ptr<FileServer> a, b;
};

TEST_F(FileCliRoad, FetchesFilesAfterTheirDependenciesIntoAFreshArchive)
{
    StartServers(false);
    const std::map<uint32_t, Bytes> files = {
        {10001, Text(100000, 1)}, {10101, Text(40000, 2)}, {10203, Noise(3000, 3)}, {10301, Text(500, 4)}};
    Serve({{10001, 10000, {10100, 10200}}, {10101, 10100, {10200}}, {10203, 10200, {}}, {10301, 10300, {}}},
          files);
    a->AddFile(10203, files.at(10203), FileServer::Form::Stored);
    Start();
    const uint32_t base = 10000;
    const uint32_t sequence = FileCliRequest(&base, 1, 1);
    ASSERT_TRUE(Done(sequence));

    // The table first, then every file after the files it needs; nothing else.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{kTable, 0}, {10203, 0}, {10101, 0}, {10001, 0}};
    EXPECT_EQ(a->Requests(), expected);
    for (uint32_t id : {10001u, 10101u, 10203u})
    {
        EXPECT_EQ(Read(id), files.at(id)) << id;
        EXPECT_EQ(Links(id), std::make_pair(id - id % 100, id)) << id;
    }
    EXPECT_TRUE(Read(10301).empty());
    EXPECT_EQ(Links(kTable), std::make_pair(FILECLI_BASE_DEPEND_TABLE, kTable));

    // The connect's 21 bytes: kind 1, four zeros, the hello packet of product 1.
    ASSERT_EQ(a->Hellos().size(), 1u);
    EXPECT_EQ(a->Hellos()[0], FromHex("01 00000000 f1 00 1000 01000000 00000000 00000000"));

    ASSERT_TRUE(WaitUntil([] { return FileCliGetTaskState(0) == FILECLI_STATE_COMPLETE; }));
    FileCliProgress progress;
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(progress.totalFileCount, 4u);
    EXPECT_EQ(progress.downloadIndex, 4u);
    EXPECT_EQ(progress.bloatIndex, 4u);
    EXPECT_EQ(progress.countedNotArrived, 0u);
    EXPECT_EQ(progress.waiting, 0u);
    uint32_t program = 0;
    EXPECT_EQ(FileCliGetProgramFileId(&program), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(program, 386999u);
}

// The archive holds version 1 of two items and a system file; the servers' table names version 2
// of each. The sweep keeps the old versions as delta sources under kept ids; the download of the
// requested item offers its old version, and once the new one is linked the kept one goes.
class FileCliVersions : public FileCliRoad
{
protected:
    void Prepare()
    {
        m_v1 = Text(60000, 10);
        m_v2 = m_v1;
        for (size_t i = 1000; i < m_v2.size(); i += 7000)
            m_v2[i] ^= 0x55;
        Write(20001, m_v1, 20000);
        Write(30001, Text(2000, 11), 30000);
        Write(101, Text(100, 12), 100);
        StartServers(false);
        Serve({{20002, 20000, {}}, {30002, 30000, {}}, {102, 100, {}}}, {{20002, m_v2}, {30002, Text(2100, 13)}});
        a->AddFile(20001, m_v1); // the server knows the old version: it sends a delta
    }

    void FetchAndCheck()
    {
        Start();
        const uint32_t base = 20000;
        ASSERT_TRUE(Done(FileCliRequest(&base, 1, 1)));
        EXPECT_EQ(Read(20002), m_v2);
        EXPECT_EQ(Links(20002), std::make_pair(20000u, 20002u));
        EXPECT_FALSE(FileIdExists(m_archive, 20001 | kKept, 0));
        EXPECT_FALSE(FileIdExists(m_archive, 20000 | kKept, 0));
        EXPECT_FALSE(FileIdExists(m_archive, 20001, 0));
        // Not asked for: demoted and kept. System ids stay as they are.
        EXPECT_FALSE(FileIdExists(m_archive, 30000, 0));
        EXPECT_FALSE(FileIdExists(m_archive, 30001, 0));
        EXPECT_TRUE(FileIdExists(m_archive, 30001 | kKept, 0));
        EXPECT_EQ(Links(30001 | kKept), std::make_pair(30000 | kKept, 30001 | kKept));
        EXPECT_EQ(Links(101), std::make_pair(100u, 101u));
    }

    Bytes m_v1, m_v2;
};

TEST_F(FileCliVersions, OldVersionsAreKeptAsDeltaSourcesUntilTheNewOneIsLinked)
{
    Prepare();
    FetchAndCheck();
    const auto requests = a->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], std::make_pair(20002u, 20001u));
}

TEST_F(FileCliVersions, AFileThatFailsItsCheckIsFetchedAgainWithoutADelta)
{
    Prepare();
    a->SetFault(FileServer::Fault::BadChecksum, 20002);
    FetchAndCheck();
    const auto requests = a->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], std::make_pair(20002u, 20001u));
    EXPECT_EQ(requests[2], std::make_pair(20002u, 0u));
    EXPECT_TRUE(Logged(u"failed its check"));
    EXPECT_EQ(a->Accepted(), 1u); // the first failure keeps the server
}

TEST_F(FileCliRoad, SavedCopiesAreExpandedAfterARestartWithoutDownloading)
{
    StartServers(false);
    // 40200 is an item's first version: its file id is its base id.
    const std::map<uint32_t, Bytes> files = {{40001, Text(30000, 20)}, {40101, Noise(5000, 21)}, {40200, Text(10, 22)}};
    Serve({{40001, 40000, {40100, 40200}}, {40101, 40100, {}}, {40200, 40200, {}}}, files);
    Start();
    FileCliSetMode(2); // priority 1 is below the threshold: saved compressed as they arrive
    const uint32_t base = 40000;
    FileCliRequest(&base, 1, 1);
    ASSERT_TRUE(WaitUntil([&] { return a->FilesSent() == 4; }));
    ASSERT_TRUE(WaitUntil([&] { return FileIdExists(m_archive, 40001, 255) && FileIdExists(m_archive, 40101, 255) &&
                                       FileIdExists(m_archive, 40200, 255); }));
    Shutdown();
    for (uint32_t id : {40001u, 40101u, 40200u})
    {
        EXPECT_FALSE(FileIdExists(m_archive, id, 0)) << id;
        // The copy: the compressed bytes, padding to 4, then checksum, size, compressed size.
        const Bytes copy = Read(id, 255);
        ASSERT_GE(copy.size(), 13u) << id;
        const uint8_t* trailer = copy.data() + copy.size() - 12;
        uint32_t checksum, size;
        memcpy(&checksum, trailer, 4);
        memcpy(&size, trailer + 4, 4);
        EXPECT_EQ(checksum, Realm::FileChecksum(files.at(id), id)) << id;
        EXPECT_EQ(size, files.at(id).size()) << id;
        EXPECT_EQ(copy.size() % 4, 0u) << id;
    }

    // The next run finds the copies and the table in the archive; the server has nothing to give.
    const unsigned port = a->Port();
    a->Stop();
    FileServer empty;
    ASSERT_TRUE(empty.Start(kLoopbackA, port));
    empty.SetInfo(386999, kTable, 7);
    Start();
    FileCliSetMode(1);
    const uint32_t sequence = FileCliRequest(&base, 1, 1);
    ASSERT_TRUE(Done(sequence));
    for (uint32_t id : {40001u, 40101u, 40200u})
    {
        EXPECT_EQ(Read(id), files.at(id)) << id;
        EXPECT_FALSE(FileIdExists(m_archive, id, 255)) << id;
    }
    EXPECT_TRUE(empty.Requests().empty());
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    EXPECT_EQ(progress.countedNotArrived, 3u);
    Shutdown();
    empty.Stop();
}

TEST_F(FileCliRoad, RequestsGoOutSixteenAtATimeWithAtMost32InFlightAndCancelClearsTheQueue)
{
    StartServers(false);
    std::vector<Realm::DepRecord> table;
    std::map<uint32_t, Bytes> files;
    std::vector<uint32_t> bases;
    for (uint32_t k = 0; k < 40; ++k)
    {
        table.push_back({50001 + 100 * k, 50000 + 100 * k, {}});
        files[50001 + 100 * k] = Noise(20000, 30 + k);
        bases.push_back(50000 + 100 * k);
    }
    Serve(table, files, FileServer::Form::Stored);
    Start();
    ASSERT_TRUE(Done(FileCliRequest(bases.data(), 40, 1)));
    const std::vector<unsigned> batches = {1, 16, 16, 8};
    EXPECT_EQ(a->RequestPackets(), batches);

    // Asked again from a fresh archive and cancelled once the first batches are out: the client
    // asks the server to clear its queue and keeps only what the server still sends. The server
    // holds the files until then, so the cancel comes while all 32 are in flight.
    Shutdown();
    CloseArchive();
    OpenArchive();
    WritePort();
    const uint64_t sentBefore = a->FilesSent();
    std::vector<uint32_t> held;
    for (const Realm::DepRecord& record : table)
        held.push_back(record.fileId);
    a->HoldFiles(held);
    Start();
    const uint32_t sequence = FileCliRequest(bases.data(), 40, 1);
    ASSERT_TRUE(WaitUntil([&] { return a->Requests().size() >= 41 + 1 + 32; })) << a->Requests().size() << DumpLog();
    FileCliCancel(sequence);
    ASSERT_TRUE(WaitUntil([&] { return a->ClearQueues() == 1; }));
    a->ReleaseFiles();
    FileCliProgress progress;
    ASSERT_TRUE(WaitUntil([&] { return FileCliGetProgress(&progress) == FILECLI_STATE_COMPLETE; }));
    EXPECT_EQ(progress.downloadIndex, progress.totalFileCount);
    EXPECT_EQ(progress.bloatIndex, progress.totalFileCount);
    // At most 32 were asked for; the cleared queue sent none of them, only the dependency table.
    EXPECT_EQ(a->Requests().size(), 41u + 1u + 32u);
    EXPECT_EQ(a->FilesSent() - sentBefore, 1u);
}

TEST_F(FileCliRoad, TheWindowDoublesOnFastRepliesAndHalvesOnSlowOnes)
{
    StartServers(false);
    Serve({{60001, 60000, {}}, {60101, 60100, {}}}, {{60001, Noise(200000, 40)}, {60101, Noise(400000, 41)}},
          FileServer::Form::Stored);
    Start();
    FileCliSetMode(0x80000001); // the 0.5 s reply target, whose window starts at 512
    const uint32_t fast = 60000, slow = 60100;
    ASSERT_TRUE(Done(FileCliRequest(&fast, 1, 1)));
    ASSERT_GE(a->Windows().size(), 4u);
    // Every reading of the clock a second after the one before: each reply is slow.
    s_slowClock = true;
    const uint32_t sequence = FileCliRequest(&slow, 1, 1);
    const size_t grown = a->Windows().size();
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<uint32_t> w = a->Windows();
        return w.size() > grown && w.back() < w[w.size() - 2];
    }));
    s_slowClock = false;
    ASSERT_TRUE(Done(sequence));
    const std::vector<uint32_t> windows = a->Windows();
    EXPECT_EQ(windows[0], 512u);
    for (size_t i = 1; i < windows.size(); ++i)
        EXPECT_TRUE(windows[i] == windows[i - 1] * 2 || windows[i] * 2 == windows[i - 1]) << i;
    EXPECT_EQ(Read(60101).size(), 400000u);
}

TEST_F(FileCliRoad, APacketSplitOverThreeReadsIsAssembled)
{
    StartServers(false);
    const Bytes file = Noise(3 * 1457, 50);
    Serve({{70001, 70000, {}}}, {{70001, file}}, FileServer::Form::Stored);
    a->SetDataChunk(1457); // 1,461-byte packets
    a->SetSplitWrites(3);
    Start();
    const uint32_t base = 70000;
    ASSERT_TRUE(Done(FileCliRequest(&base, 1, 1)));
    EXPECT_EQ(Read(70001), file);
}

TEST_F(FileCliRoad, WithoutServersTheClientReportsThatNoneCanBeReached)
{
    SetHosts({});
    Start();
    const uint32_t base = 1;
    const uint32_t sequence = FileCliRequest(&base, 1, 1);
    ASSERT_TRUE(WaitUntil([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_CONNECT_FAILURE; }));
    uint32_t program = 1;
    EXPECT_EQ(FileCliGetProgramFileId(&program), FILECLI_STATE_CONNECT_FAILURE);
    EXPECT_EQ(program, 0u);
}

struct HostileCase
{
    FileServer::Fault fault;
    unsigned times;
    bool gone; // the hostile server disappears: the other one must take over
    const char16_t* logged;
};

// Server A turns hostile on the requested file; each fault is logged, the connection dropped,
// and once the retry time has passed the file comes from a server that behaves. The archive
// never holds anything but the true file.
//
// B's name resolves only once A has turned hostile. Were B known from the start, the client
// would connect to it too and close that connection on choosing A; the close is handled on an I/O
// thread whenever that thread runs, and it marks B as just tried. Handled after the clock jump
// below (a loaded machine), it would keep B resting for ten real seconds, the whole wait. A server
// the client has never met is tried at once.
TEST_F(FileCliRoad, HostileServersAreDroppedAndTheArchiveKeepsOnlyVerifiedFiles)
{
    const HostileCase cases[] = {
        {FileServer::Fault::ShortLength, 1, true, u"protocol error: packet length"},
        {FileServer::Fault::LongLength, 1, true, u"protocol error: packet length"},
        {FileServer::Fault::SequenceJump, 1, true, u"protocol error: sequence jump"},
        {FileServer::Fault::UnknownType, 1, true, u"protocol error: packet type"},
        {FileServer::Fault::Unrequested, 1, true, u"was not asked for"},
        {FileServer::Fault::SecondHeader, 1, true, u"protocol error: second file header"},
        {FileServer::Fault::Truncated, 1, true, u"closed in the middle of file 0x13881"},
        {FileServer::Fault::BadChecksum, 2, false, u"dropping the current server"},
    };
    const Bytes file = Text(50000, 60);
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE((int)c.fault);
        Shutdown();
        a.reset();
        b.reset();
        CloseArchive();
        OpenArchive();
        StartServers(true);
        Serve({{80001, 80000, {}}}, {{80001, file}});
        SetHost("File2.realm.test", 0);
        a->SetFault(c.fault, 80001, c.times, c.gone);
        Start();
        const uint32_t base = 80000;
        const uint32_t sequence = FileCliRequest(&base, 1, 1);
        ASSERT_TRUE(WaitUntil([&] { return a->FaultsSent() == c.times; }))
            << a->Requests().size() << " " << b->Requests().size() << " " << a->Accepted() << " " << b->Accepted() << DumpLog();
        ASSERT_TRUE(WaitUntil([&] { return Logged(c.logged); })) << "not logged";
        EXPECT_FALSE(FileIdExists(m_archive, 80001, 0));
        EXPECT_TRUE(b->Hellos().empty());
        SetHost("File2.realm.test", kLoopbackB);
        s_offsetMs += 31000; // the servers may be tried again, and the names looked up again
        ASSERT_TRUE(Done(sequence)) << DumpLog();
        EXPECT_EQ(Read(80001), file);
        if (c.gone)
        {
            EXPECT_EQ(b->FilesSent(), 1u);
        }
    }
}

} // namespace
