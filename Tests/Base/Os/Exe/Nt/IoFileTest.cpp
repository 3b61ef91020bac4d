/*
 * Exercises the asynchronous file layer: opening, reads, writes, flushes, markers, waits and
 * closing. A test opens a file with its Probe as user data; ProbeNotify records each notice there,
 * and the test polls the Probe or calls IoFileWait. Once a test installs HookTransfer, Hook stands
 * between the layer and pread/pwrite and can hold, refuse or shorten transfers, so that a chosen
 * order or failure happens on purpose. Hook settings are made before the transfers they are meant
 * for, and TearDown releases held transfers before it shuts the I/O down.
 */
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// One notification as the probe saw it.
struct Event
{
    // Tells which kind of notice this was, and with it which of the fields below were filled; the
    // others stay 0.
    unsigned code;
    uint32_t ioId;
    void* param;
    // The size asked for, which can be more than `transferred` when the transfer fell short.
    uint32_t bytes;
    uint32_t transferred;
    // For a flush this is the notice's `result`.
    uint32_t error;
};

// Written from the threads that deliver notices and read by the test, so access to `events` goes
// through `lock`.
struct Probe
{
    std::mutex lock;
    unsigned flushNoticeMs = 0; // a flush's notice takes this long before it is recorded
    std::vector<Event> events;

    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }
    // Returns a copy, because a notice that arrives later may make the vector move its elements.
    Event At(size_t i)
    {
        std::lock_guard<std::mutex> guard(lock);
        return events[i];
    }
    // The pointer holds only until the next event is recorded, as push_back may move the vector.
    // The tests look through it once the last expected notice is in, and before that only compare
    // it with null.
    const Event* Find(uint32_t ioId)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Event& e : events)
            if (e.ioId == ioId)
                return &e;
        return nullptr;
    }
};

// `userSlot` points to the slot that holds the user pointer given to IoFileOpen, here the Probe.
// The code decides which struct `notice` really is, so it must be tested before the cast; whatever
// is not a read, write or flush is taken for a marker.
int ProbeNotify(NtFile*, unsigned code, void* notice, void** userSlot)
{
    Probe* probe = (Probe*)*userSlot;
    Event e{};
    e.code = code;
    if (code == IO_FILE_NOTIFY_READ || code == IO_FILE_NOTIFY_WRITE)
    {
        const IoFileRwNotice* n = (const IoFileRwNotice*)notice;
        e.ioId = n->ioId;
        e.param = n->param;
        e.bytes = n->bytes;
        e.transferred = n->transferred;
        e.error = n->error;
    }
    else if (code == IO_FILE_NOTIFY_FLUSH)
    {
        // Sleeps without the lock, so a notice that wrongly overtakes the flush can be recorded
        // first and show up in the order.
        std::this_thread::sleep_for(std::chrono::milliseconds(probe->flushNoticeMs));
        const IoFileFlushNotice* n = (const IoFileFlushNotice*)notice;
        e.ioId = n->ioId;
        e.param = n->param;
        e.error = n->result;
    }
    else
    {
        const IoFileMarkerNotice* n = (const IoFileMarkerNotice*)notice;
        e.ioId = n->ioId;
        e.param = n->param;
    }
    // Taken only for the push; the position in `events` is therefore the order in which notices
    // were recorded, not the order in which they began.
    std::lock_guard<std::mutex> guard(probe->lock);
    probe->events.push_back(e);
    return 0;
}

// A transfer hook that can hold chosen transfers, refuse large ones, cut others short, and
// records every call.
struct Call
{
    int write;
    size_t bytes;
    int64_t offset;
};
// Settings and records for HookTransfer. `lock` guards the records and the release flag, and
// `held` is atomic so that a test can poll it without the lock.
struct Hook
{
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Call> calls;
    int64_t holdOffset = -1; // transfers at this offset wait for release
    int gather = 0;          // every transfer waits until this many wait at once (then released)
    // Transfers that have arrived at the barrier in this round; the count stops once `released` is
    // set.
    int gathering = 0;
    // Opens both the gathering and the hold, and stays set until a test clears it, so later
    // transfers pass straight through.
    bool released = false;
    // Raised just before the wait begins, so a test that sees 1 knows that the transfer has
    // started and cannot have finished.
    std::atomic<int> held{0};
    size_t refuseAbove = SIZE_MAX;   // refuse (ENOMEM) transfers larger than this
    int refuseFirstTries = 0;        // refuse this many attempts of every offset
    // Pairs an offset with the number of attempts made there.
    std::vector<std::pair<int64_t, int>> tries;
    // Works as a file offset: a transfer that starts below it is cut to end there, and one that
    // starts at or past it moves nothing.
    size_t shortAfter = SIZE_MAX;    // move at most this many bytes per call ...
    int shortError = 0;              // ... then fail with this error (0: end of file)
};
// Global because the transfer procedure has no user parameter; SetUp points it at the fixture's
// own hook.
Hook* s_hook;

// Keeps the contract of pread and pwrite: the bytes moved, 0 at the end of the file, or -1 with
// errno set. A call is first recorded, then perhaps gathered, held, refused or cut, in that order.
// The lock is dropped before the real transfer, so that several of them can run at once.
int64_t HookTransfer(int fd, void* buffer, size_t bytes, int64_t offset, int write)
{
    Hook& h = *s_hook;
    {
        std::unique_lock<std::mutex> guard(h.lock);
        // Refused attempts are recorded as well, so a test that wants only the successful ones has
        // to filter them out.
        h.calls.push_back({write, bytes, offset});
        if (h.gather && !h.released)
        {
            // Bounded, so that a pool that never spreads fails the test rather than hanging it.
            if (++h.gathering >= h.gather)
                h.released = true;
            h.wake.notify_all();
            // On a timeout `gathering` is still below `gather`, which is what the test then finds;
            // setting `released` afterwards lets the other waiting transfers go too.
            h.wake.wait_for(guard, std::chrono::seconds(10), [&] { return h.released; });
            h.released = true;
            h.wake.notify_all();
        }
        if (offset == h.holdOffset)
        {
            ++h.held;
            // Waiting gives up the lock, so transfers at other offsets go on and can overtake this
            // one.
            h.wake.wait(guard, [&] { return h.released; });
        }
        if (bytes > h.refuseAbove)
        {
            errno = ENOMEM;
            return -1;
        }
        if (h.refuseFirstTries)
        {
            // Points into `tries`, which is good for the rest of this block because the lock is
            // held and nothing more is added.
            int* tries = nullptr;
            for (auto& t : h.tries)
                if (t.first == offset)
                    tries = &t.second;
            if (!tries)
            {
                h.tries.push_back({offset, 0});
                tries = &h.tries.back().second;
            }
            // The count is compared before it is raised: with a limit of 3, attempts 0, 1 and 2
            // are refused and the fourth passes.
            if ((*tries)++ < h.refuseFirstTries)
            {
                errno = ENOBUFS;
                return -1;
            }
        }
        if (h.shortAfter != SIZE_MAX)
        {
            if (offset >= (int64_t)h.shortAfter)
            {
                if (!h.shortError)
                    return 0;
                errno = h.shortError;
                return -1;
            }
            // With a limit of 4096 + 1000, a read of 4096 bytes at offset 4096 shrinks to 1000,
            // and a following call at 5096 takes the branch above.
            bytes = std::min(bytes, h.shortAfter - (size_t)offset);
        }
    }
    return write ? pwrite(fd, buffer, bytes, offset) : pread(fd, buffer, bytes, offset);
}

// Sets the flag under the lock, so a transfer that is just about to wait cannot miss the wake-up.
void Release(Hook& h)
{
    std::lock_guard<std::mutex> guard(h.lock);
    h.released = true;
    h.wake.notify_all();
}

class IoFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_hook = &m_hook;
        // Created before a test does anything, so the log lines of the whole test can be read from
        // it.
        m_reader = LogQueueCreate(0);
    }
    // The release comes first because a transfer still held in the hook could never finish, and
    // the shutdown would have nothing to end on. The counters are read after the shutdown, when no
    // file record and no byte in transit may be left.
    void TearDown() override
    {
        Release(m_hook);
        IoFileSetTransferProcForTests(nullptr);
        ExeIoShutdown();
        LogQueueDestroy(m_reader);
        EXPECT_EQ(IoPerfGetCounter(IOPERF_FILES_ALIVE), 0u);
        EXPECT_EQ(IoPerfGetCounter(IOPERF_FILE_BYTES_READING), 0u);
        EXPECT_EQ(IoPerfGetCounter(IOPERF_FILE_BYTES_WRITING), 0u);
    }

    // Passes the fixture's Probe as the user pointer, which is where ProbeNotify finds it. The
    // layer gets somewhere to write its error even when the caller does not ask for it.
    NtFile* Open(const std::string& name, unsigned flags, unsigned* error = nullptr)
    {
        unsigned ignored;
        const std::u16string path = ProgramPathOf(m_dir.File(name));
        return IoFileOpen(path.c_str(), ProbeNotify, error ? error : &ignored, flags, &m_probe,
                          nullptr, nullptr);
    }

    TempDir m_dir;
    Probe m_probe;
    Hook m_hook;
    LogQueue* m_reader = nullptr;
};

TEST_F(IoFileTest, OpenCreatesFallsBackAndReportsWhy)
{
    WriteFileBytes(m_dir.File("present"), "abc");
    struct Case
    {
        const char* name;
        unsigned flags;
        bool opens;
        unsigned error;
    } cases[] = {
        {"missing", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_NO_CREATE, false, IO_FILE_ERR_NOT_FOUND},
        {"missing", 0, false, IO_FILE_ERR_NOT_FOUND},
        {"missing", IO_FILE_OPEN_WRITE, true, IO_FILE_ERR_NONE}, // created
        {"present", 0, true, IO_FILE_ERR_NONE},
        {"present", IO_FILE_OPEN_READ_ONLY, true, IO_FILE_ERR_SHARING},
        {"present", IO_FILE_OPEN_UNBUFFERED, true, IO_FILE_ERR_NONE},
    };
    // The order of the rows matters: the third creates "missing", so the two that must not find it
    // come first. A successful open can still carry an error: the read-only row gets its file
    // together with IO_FILE_ERR_SHARING.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        // Values the call is not expected to produce, so an output left unwritten is noticed.
        unsigned error = 99;
        uint64_t size = 99, lastWrite = 0;
        const std::u16string path = ProgramPathOf(m_dir.File(c.name));
        NtFile* file = IoFileOpen(path.c_str(), ProbeNotify, &error, c.flags, &m_probe, &size,
                                  &lastWrite);
        EXPECT_EQ(file != nullptr, c.opens);
        EXPECT_EQ(error, c.error);
        if (!file)
            continue;
        // The expected size and time come from stat; 11644473600 is the number of seconds from
        // 1601 to 1970, the start of Unix time.
        struct stat st;
        ASSERT_EQ(stat(m_dir.File(c.name).c_str(), &st), 0);
        EXPECT_EQ(size, (uint64_t)st.st_size);
        // FILETIME: 100 ns units since 1601-01-01.
        EXPECT_EQ(lastWrite, ((uint64_t)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull +
                                 (uint64_t)st.st_mtim.tv_nsec / 100);
        IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    }
}

TEST_F(IoFileTest, AnOpenFileIsNotShared)
{
    WriteFileBytes(m_dir.File("f"), "abc");
    NtFile* first = Open("f", 0);
    ASSERT_TRUE(first);
    unsigned error = 0;
    // The second open comes from the same process and is refused all the same.
    EXPECT_FALSE(Open("f", 0, &error));
    EXPECT_EQ(error, IO_FILE_ERR_SHARING);
    IoFileClose(first, IO_FILE_DONT_TRUNCATE);
    NtFile* again = Open("f", 0, &error);
    EXPECT_TRUE(again) << "closing lets the file go at once";
    IoFileClose(again, IO_FILE_DONT_TRUNCATE);
}

TEST_F(IoFileTest, OpenRejectsBadArguments)
{
    // The path contains "..", so it differs from its normalised form; the assert compares the two
    // without regard to case.
    const std::u16string unnormalised = ProgramPathOf(m_dir.Path() + "/sub/../f");
    unsigned error;
    EXPECT_ASSERT(IoFileOpen(unnormalised.c_str(), ProbeNotify, &error, 0, nullptr, nullptr, nullptr),
                  "!StrCmpI(fullPath, temp)");
    const std::u16string path = ProgramPathOf(m_dir.File("f"));
    EXPECT_ASSERT(IoFileOpen(path.c_str(), ProbeNotify, &error,
                             IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READ_ONLY, nullptr, nullptr, nullptr),
                  "(flags & FLAGS) != FLAGS");
    EXPECT_ASSERT(IoFileOpen(path.c_str(), nullptr, &error, 0, nullptr, nullptr, nullptr),
                  "notifyProc");
}

TEST_F(IoFileTest, OperationsRetireInIssueOrder)
{
    // Transfers finish out of order (the hook holds the first); ids retire in order and every
    // later completion waits for it.
    IoFileSetTransferProcForTests(HookTransfer);
    // Offset 0 is the first write, so that one stays in the hook while the second runs to its end.
    m_hook.holdOffset = 0;
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const std::string a = TestPattern(4096, 1), b = TestPattern(4096, 2);
    const uint32_t idA = IoFileWrite(file, a.data(), 0, 4096, IO_FILE_RW_NOTIFY, (void*)1);
    const uint32_t idB = IoFileWrite(file, b.data(), 4096, 4096, IO_FILE_RW_NOTIFY, (void*)2);
    const uint32_t idMark = IoFileMarker(file, 1, (void*)3);
    EXPECT_EQ(idB, idA + 1);
    EXPECT_EQ(idMark, idB + 1);

    // The notice of a transfer comes when it completes, even though its id cannot retire before
    // the earlier one.
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Find(idB) != nullptr; }));
    // A timeout of 0 just asks for the state; 0 means not retired yet.
    EXPECT_EQ(IoFileWait(file, idB, 0), 0) << "B finished first but retires after A";
    EXPECT_EQ(IoFileWait(file, idB, 50), 0);
    EXPECT_EQ(m_probe.Find(idMark), nullptr) << "a marker waits for everything before it";
    Release(m_hook);
    EXPECT_EQ(IoFileWait(file, idB, ~0u), 1);
    // Retiring in order means that once B is done A is done too, so no waiting is needed here.
    EXPECT_EQ(IoFileWait(file, idA, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 3; }));
    // The transfers take positions 0 and 1, in whichever order they were recorded, and the marker
    // must be third.
    EXPECT_EQ(m_probe.At(2).ioId, idMark);
    EXPECT_EQ(m_probe.At(2).code, (unsigned)IO_FILE_NOTIFY_MARKER);
    EXPECT_EQ(m_probe.At(2).param, (void*)3);
    const Event* eventA = m_probe.Find(idA);
    ASSERT_TRUE(eventA);
    EXPECT_EQ(eventA->code, (unsigned)IO_FILE_NOTIFY_WRITE);
    EXPECT_EQ(eventA->param, (void*)1);
    EXPECT_EQ(eventA->transferred, 4096u);
    EXPECT_EQ(eventA->error, 0u);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadFileBytes(m_dir.File("f")), a + b);
}

TEST_F(IoFileTest, ManyOperationsAllRetireAndTheLastMarkerComesLast)
{
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const unsigned blocks = 256, blockBytes = 1024;
    const std::string data = TestPattern(blocks * blockBytes, 3);
    for (unsigned i = 0; i < blocks; ++i)
        IoFileWrite(file, data.data() + i * blockBytes, i * blockBytes, blockBytes,
                    IO_FILE_RW_NOTIFY, nullptr);
    const uint32_t mark = IoFileMarker(file, 1, nullptr);
    // One notice per block and one for the marker, which therefore belongs at index 256. By then
    // the writes have completed, so the read below sees their data.
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == blocks + 1; }));
    EXPECT_EQ(m_probe.At(blocks).ioId, mark);
    std::string back(data.size(), 0);
    const uint32_t read = IoFileRead(file, back.data(), 0, (unsigned)back.size(), IO_FILE_RW_SYNC,
                                     nullptr);
    EXPECT_EQ(IoFileWait(file, read, ~0u), 1);
    EXPECT_EQ(back, data);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(IoFileTest, ABurstOfTransfersRunsOnSeveralWorkersAtOnce)
{
    // Each transfer waits until `gather` of them wait together, which only that many workers
    // running at the same time can reach: wake-ups of one burst must not collapse into one worker,
    // nor stay with a worker that is busy with a transfer.
    const int workers = (int)std::min<long>(2 * sysconf(_SC_NPROCESSORS_ONLN), 32);
    // Never asks for more transfers at once than there are workers by the line above: one
    // processor gives 2 workers and a gather of 2, and from two processors on it is 4.
    const int gather = std::min(workers, 4);
    WriteFileBytes(m_dir.File("f"), TestPattern(16 * 4096, 7));
    IoFileSetTransferProcForTests(HookTransfer);
    m_hook.gather = gather;
    NtFile* file = Open("f", 0);
    ASSERT_TRUE(file);
    std::string back(16 * 4096, 0);
    for (int round = 0; round < 2; ++round)
    {
        // The second burst finds the workers asleep after the first.
        {
            // Closes the barrier again for this round; left open, it would let the second burst
            // through without counting it.
            std::lock_guard<std::mutex> guard(m_hook.lock);
            m_hook.released = false;
            m_hook.gathering = 0;
        }
        if (round)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uint32_t last = 0;
        // Sixteen reads are more than the barrier needs; once enough have met, the rest pass
        // freely.
        for (unsigned i = 0; i < 16; ++i)
            last = IoFileRead(file, back.data() + i * 4096, i * 4096, 4096, 0, nullptr);
        // Ids retire in the order of issue, so waiting for the last one covers all sixteen.
        EXPECT_EQ(IoFileWait(file, last, ~0u), 1);
        std::lock_guard<std::mutex> guard(m_hook.lock);
        EXPECT_GE(m_hook.gathering, gather) << "round " << round;
    }
    EXPECT_EQ(back, TestPattern(16 * 4096, 7));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(IoFileTest, WritesQueueBehindAFlushWhileReadsGoAtOnce)
{
    WriteFileBytes(m_dir.File("f"), TestPattern(8192, 4));
    IoFileSetTransferProcForTests(HookTransfer);
    // Holds the first write, which keeps the flush behind it from starting.
    m_hook.holdOffset = 0;
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const std::string w1 = TestPattern(4096, 5), w2 = TestPattern(4096, 6);
    std::string r(4096, 0);
    const uint32_t idW1 = IoFileWrite(file, w1.data(), 0, 4096, IO_FILE_RW_NOTIFY, nullptr);
    // The write has to be inside the hook before the flush is issued, so that the flush really
    // finds work in progress.
    ASSERT_TRUE(WaitUntil([&] { return m_hook.held == 1; }));
    const uint32_t idFlush = IoFileFlush(file, 1, IO_FILE_DONT_TRUNCATE, (void*)7);
    const uint32_t idW2 = IoFileWrite(file, w2.data(), 8192, 4096, IO_FILE_RW_NOTIFY, nullptr);
    const uint32_t idR = IoFileRead(file, r.data(), 4096, 4096, IO_FILE_RW_NOTIFY, nullptr);

    ASSERT_TRUE(WaitUntil([&] { return m_probe.Find(idR) != nullptr; }))
        << "a read behind a flush starts at once";
    // Gives a write that wrongly passed the flush the time to appear in the recorded calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> guard(m_hook.lock);
        for (const Call& call : m_hook.calls)
            EXPECT_FALSE(call.write && call.offset == 8192) << "the write waits for the flush";
    }
    Release(m_hook);
    // Two writes, one flush and one read; after that no notice is due, and the pointers from Find
    // stay good.
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 4; }));
    const Event* flush = m_probe.Find(idFlush);
    ASSERT_TRUE(flush && m_probe.Find(idW2) && m_probe.Find(idW1));
    EXPECT_EQ(flush->code, (unsigned)IO_FILE_NOTIFY_FLUSH);
    EXPECT_EQ(flush->param, (void*)7);
    EXPECT_EQ(flush->error, 0u);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadFileBytes(m_dir.File("f")).substr(8192), w2);
}

// A write that queued behind a flush starts only once the flush's notice has been handled: an
// owner that commits what the flush made durable hears of nothing that came after it first (a
// later write that finds the disk full).
TEST_F(IoFileTest, AWriteQueuedBehindAFlushStartsAfterTheFlushsNotice)
{
    IoFileSetTransferProcForTests(HookTransfer);
    m_hook.holdOffset = 0;
    // Long enough for a second write that started too soon to be recorded ahead of the flush.
    m_probe.flushNoticeMs = 100;
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const std::string w1 = TestPattern(4096, 8), w2 = TestPattern(4096, 9);
    const uint32_t idW1 = IoFileWrite(file, w1.data(), 0, 4096, IO_FILE_RW_NOTIFY, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return m_hook.held == 1; }));
    const uint32_t idFlush = IoFileFlush(file, 1, IO_FILE_DONT_TRUNCATE, nullptr);
    const uint32_t idW2 = IoFileWrite(file, w2.data(), 4096, 4096, IO_FILE_RW_NOTIFY, nullptr);
    Release(m_hook);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 3; }));
    // The positions tell the order here, because the flush's event is added only after its delay.
    std::vector<uint32_t> order;
    for (size_t i = 0; i < 3; ++i)
        order.push_back(m_probe.At(i).ioId);
    EXPECT_EQ(order, (std::vector<uint32_t>{idW1, idFlush, idW2}));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadFileBytes(m_dir.File("f")), w1 + w2);
}

TEST_F(IoFileTest, FlushAndCloseTruncate)
{
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const std::string data = TestPattern(8192, 8);
    IoFileWrite(file, data.data(), 0, 8192, 0, nullptr);
    // The third argument is the length to cut the file to: 8192 bytes become 100 here, and the
    // close below leaves 10.
    const uint32_t flush = IoFileFlush(file, 0, 100, nullptr);
    EXPECT_EQ(IoFileWait(file, flush, ~0u), 1);
    EXPECT_EQ(m_probe.Count(), 0u) << "no notification was asked for";
    EXPECT_EQ(ReadFileBytes(m_dir.File("f")), data.substr(0, 100));
    IoFileClose(file, 10);
    EXPECT_EQ(ReadFileBytes(m_dir.File("f")), data.substr(0, 10));
}

TEST_F(IoFileTest, LastWriteTimeIsSetAndFilesAreDeletedByPath)
{
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    // 2001-01-01 00:00:00.5 UTC as a file time.
    const uint64_t fileTime = 126227808000000000ull + 5000000;
    // The value counts 100 ns steps, so the added 5000000 is half a second, or 500000000 ns in
    // stat. Setting it before the close also shows that closing leaves the time alone.
    IoFileSetLastWriteTime(file, fileTime);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    struct stat st;
    ASSERT_EQ(stat(m_dir.File("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    EXPECT_EQ(IoFileDelete(ProgramPathOf(m_dir.File("f")).c_str()), 1);
    EXPECT_NE(access(m_dir.File("f").c_str(), F_OK), 0);
    // The file is gone by now, so the same call reports 0.
    EXPECT_EQ(IoFileDelete(ProgramPathOf(m_dir.File("f")).c_str()), 0);
}

TEST_F(IoFileTest, MarkerOnAnIdleFileIsReportedAtOnce)
{
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    // Nothing comes before it on this file, so its notice must not depend on another operation
    // finishing.
    const uint32_t mark = IoFileMarker(file, 1, (void*)9);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 1; }));
    EXPECT_EQ(m_probe.At(0).ioId, mark);
    // The marker retires on its worker just after its notice, so it may not have yet.
    EXPECT_EQ(IoFileWait(file, mark, 5000), 1);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

struct ShortCase
{
    const char* name;
    size_t shortAfter;
    int error;
    uint32_t transferred;
};

TEST_F(IoFileTest, ShortTransfersAreReportedNotFatal)
{
    const std::string content = TestPattern(8192, 10);
    WriteFileBytes(m_dir.File("f"), content);
    // The file has 8192 bytes. A read of 4096 at 6144 reaches its real end after 2048; the other
    // two start at 4096 and are stopped by the hook at 5096 and 4608, after 1000 and 512 bytes.
    const ShortCase cases[] = {
        {"PastTheEnd", SIZE_MAX, 0, 2048},        // the file ends before the read does
        {"EndOfFileEarly", 4096 + 1000, 0, 1000}, // the system delivers part, then nothing
        {"DiskError", 4096 + 512, EIO, 512},      // part, then an error
    };
    IoFileSetTransferProcForTests(HookTransfer);
    NtFile* file = Open("f", 0);
    ASSERT_TRUE(file);
    for (const ShortCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Changed only between reads: the previous one has given its notice, so no transfer is
        // using these fields.
        m_hook.shortAfter = c.shortAfter;
        m_hook.shortError = c.error;
        const size_t before = m_probe.Count();
        // Filled with a visible letter, so the zeros in the tail must have been written by the
        // layer.
        std::string buffer(4096, 'x');
        const uint64_t offset = c.shortAfter == SIZE_MAX ? 6144 : 4096;
        const uint32_t id =
            IoFileRead(file, buffer.data(), offset, 4096, IO_FILE_RW_NOTIFY, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == before + 1; }));
        const Event e = m_probe.At(before);
        EXPECT_EQ(e.ioId, id);
        EXPECT_EQ(e.bytes, 4096u);
        EXPECT_EQ(e.transferred, c.transferred);
        // A read cut short by the end of the file counts as an error too, not just one that
        // failed.
        EXPECT_NE(e.error, 0u);
        EXPECT_EQ(buffer.substr(0, c.transferred), content.substr(offset, c.transferred));
        EXPECT_EQ(buffer.substr(c.transferred), std::string(4096 - c.transferred, 0))
            << "the missing tail reads as zeros";
        EXPECT_TRUE(ReadLogUntil(m_reader, u"Disk read failed"));
    }
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A write that finds no room (a full disk, the user's quota) says so with its own error; other
// failures stay the unexpected ones.
TEST_F(IoFileTest, AWriteWithNoRoomLeftReportsTheDiskFullError)
{
    // A full disk and an exceeded quota share one reported error and must not be logged as
    // unexpected; EIO stands for the other failures.
    const struct
    {
        int error;
        uint32_t reported;
        bool unexpected;
    } cases[] = {{ENOSPC, IO_FILE_ERR_DISK_FULL, false}, {EDQUOT, IO_FILE_ERR_DISK_FULL, false}, {EIO, IO_FILE_ERR_PATH, true}};
    IoFileSetTransferProcForTests(HookTransfer);
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        // The write starts at 4096, so 100 bytes go through and the attempt to write the rest at
        // 4196 fails. This gives a partial count together with an error.
        m_hook.shortAfter = 4096 + 100;
        m_hook.shortError = c.error;
        const size_t before = m_probe.Count();
        const std::string data = TestPattern(4096, 12);
        IoFileWrite(file, data.data(), 4096, 4096, IO_FILE_RW_NOTIFY, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == before + 1; }));
        const Event e = m_probe.At(before);
        EXPECT_EQ(e.transferred, 100u);
        EXPECT_EQ(e.error, c.reported);
        // The search must come up empty for the two disk-full errors, so both presence and absence
        // are checked.
        EXPECT_EQ(ReadLogUntil(m_reader, u"Unexpected Win32 error"), c.unexpected);
    }
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(IoFileTest, UnbufferedReadPastTheEndFillsZeros)
{
    const std::string content = TestPattern(5000, 11);
    WriteFileBytes(m_dir.File("f"), content);
    NtFile* file = Open("f", IO_FILE_OPEN_UNBUFFERED);
    ASSERT_TRUE(file);
    const unsigned sector = IoFileGetSectorSize(file);
    // A power of two has a single bit set, which lets the layer test alignment with a mask.
    ASSERT_EQ(sector & (sector - 1), 0u);
    // aligned_alloc wants a size that is a multiple of the alignment, and the memory must start on
    // a sector boundary for an unbuffered read.
    void* buffer = aligned_alloc(sector, 2 * 8192);
    memset(buffer, 'x', 2 * 8192);
    // Rounds 5000 up to whole sectors: 5120 for sectors of 512 bytes, 8192 for sectors of 4096.
    const unsigned bytes = (5000 + sector - 1) / sector * sector;
    IoFileRead(file, buffer, 0, bytes, IO_FILE_RW_NOTIFY, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 1; }));
    EXPECT_EQ(m_probe.At(0).error, 0u);
    // Unlike a buffered read past the end, this one counts as complete: the request had to be
    // rounded up to whole sectors, so running past the end is normal.
    EXPECT_EQ(m_probe.At(0).transferred, bytes);
    EXPECT_EQ(std::string((char*)buffer, 5000), content);
    EXPECT_EQ(std::string((char*)buffer + 5000, bytes - 5000), std::string(bytes - 5000, 0));
    EXPECT_ASSERT(IoFileRead(file, buffer, 1, bytes, 0, nullptr),
                  "! (offset & file->sectorSizeMask)");
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    free(buffer);
}

TEST_F(IoFileTest, RefusedLargeTransfersAreSplitIntoPieces)
{
    // 10 MiB refused for lack of resources: pieces of 4, 4 and 2 MiB, reported once.
    const size_t total = 10u << 20;
    const std::string data = TestPattern(total, 12);
    IoFileSetTransferProcForTests(HookTransfer);
    // The limit itself still passes, so a piece of exactly 4 MiB goes through while the whole 10
    // MiB does not.
    m_hook.refuseAbove = 4u << 20;
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    IoFileWrite(file, data.data(), 0, (unsigned)total, IO_FILE_RW_SYNC, nullptr);
    EXPECT_EQ(ReadFileBytes(m_dir.File("f")), data) << "a synchronous write returns when done";

    std::string back(total, 0);
    const uint32_t id = IoFileRead(file, back.data(), 0, (unsigned)total, IO_FILE_RW_NOTIFY, nullptr);
    // The write before it asked for no notice, so the single event belongs to the read, however
    // many pieces it took.
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 1; }));
    const Event e = m_probe.At(0);
    EXPECT_EQ(e.ioId, id);
    EXPECT_EQ(e.bytes, total);
    EXPECT_EQ(e.transferred, total);
    EXPECT_EQ(e.error, 0u);
    EXPECT_TRUE(back == data);
    std::vector<std::pair<int64_t, size_t>> reads;
    {
        std::lock_guard<std::mutex> guard(m_hook.lock);
        // Leaves out the writes and the refused attempt at the full size, which the hook recorded
        // as well.
        for (const Call& call : m_hook.calls)
            if (!call.write && call.bytes <= (4u << 20))
                reads.push_back({call.offset, call.bytes});
    }
    // Pieces may run on different workers and arrive in any order, so they are compared by offset.
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<std::pair<int64_t, size_t>>{
                         {0, 4u << 20}, {4 << 20, 4u << 20}, {8 << 20, 2u << 20}}));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(IoFileTest, PiecesRefusedAgainAreRetried)
{
    const size_t total = 9u << 20;
    const std::string data = TestPattern(total, 13);
    WriteFileBytes(m_dir.File("f"), data);
    IoFileSetTransferProcForTests(HookTransfer);
    // Attempts are counted per offset, so the refused read of the whole 9 MiB already uses up one
    // of the three at offset 0; pieces that start elsewhere begin with a count of their own.
    m_hook.refuseFirstTries = 3;
    NtFile* file = Open("f", 0);
    ASSERT_TRUE(file);
    std::string back(total, 0);
    IoFileRead(file, back.data(), 0, (unsigned)total, IO_FILE_RW_NOTIFY, nullptr);
    // Shows that the retries stay within one operation: the marker may not pass the read until its
    // last piece is done.
    const uint32_t mark = IoFileMarker(file, 1, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count() == 2; }));
    EXPECT_EQ(m_probe.At(0).transferred, total);
    EXPECT_EQ(m_probe.At(1).ioId, mark);
    EXPECT_TRUE(back == data);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Uses a timeout of 0 on purpose: even a wait that would not block is refused on a worker.
void WaitOnWorker(void* file)
{
    IoFileWait((NtFile*)file, 1, 0);
}

TEST_F(IoFileTest, WaitingIsForThreadsThatMayBlock)
{
    // The sleep keeps the block going until the worker has run the posted call, as the assert
    // comes from there and not from this thread.
    EXPECT_ASSERT(
        {
            ExeIoPostCall(WaitOnWorker, Open("f", IO_FILE_OPEN_WRITE));
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "AssertCanWait");
}

TEST_F(IoFileTest, ClosingWithANotificationPendingAsserts)
{
    IoFileSetTransferProcForTests(HookTransfer);
    // Keeps the write from finishing, so its notice is still owed when the close is called.
    m_hook.holdOffset = 0;
    EXPECT_ASSERT(
        {
            NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
            char byte = 1;
            IoFileWrite(file, &byte, 0, 1, IO_FILE_RW_NOTIFY, nullptr);
            IoFileClose(file, IO_FILE_DONT_TRUNCATE);
        },
        "IoFileClose");
}

TEST_F(IoFileTest, OperationsInFlightAtCloseKeepTheRecordUntilTheyRetire)
{
    IoFileSetTransferProcForTests(HookTransfer);
    // Holds the write at 4096 while the one at 0 can finish, so just one operation is left in
    // flight at the close.
    m_hook.holdOffset = 4096;
    NtFile* file = Open("f", IO_FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    std::string data = TestPattern(4096, 14);
    IoFileWrite(file, data.data(), 4096, 4096, 0, nullptr); // held inside the transfer
    IoFileWrite(file, data.data(), 0, 4096, 0, nullptr);
    // Makes sure that the held write has begun before the file is closed. Neither write asked for
    // a notice, which is why this close is allowed.
    ASSERT_TRUE(WaitUntil([&] { return m_hook.held == 1; }));
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(IoPerfGetCounter(IOPERF_FILES_ALIVE), 1u) << "kept by the operation in flight";
    Release(m_hook);
    // The record goes away when the last operation retires, which happens on another thread, hence
    // the polling. It also keeps `data` alive until the layer has finished with it.
    EXPECT_TRUE(WaitUntil([] { return IoPerfGetCounter(IOPERF_FILES_ALIVE) == 0; }));
}

// The report names the file as the file system does.
TEST_F(IoFileTest, AFileLeftOpenAtShutdownIsReported)
{
    // Built from the native path, with forward slashes, although the file was opened by its
    // program path.
    const std::string text = "Error: file '" + m_dir.File("f") + "' still open";
    EXPECT_ASSERT(
        {
            Open("f", IO_FILE_OPEN_WRITE);
            ExeIoShutdown();
        },
        text.c_str());
}

} // namespace
