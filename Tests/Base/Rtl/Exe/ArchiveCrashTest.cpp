// Crash safety: a writer process writes, links, deletes and flushes streams and is killed with
// SIGKILL; after every kill the archive reopens (repairing when it must) and every stream whose
// flush had completed is intact. A kill leaves on disk exactly the writes made before it, so most
// writers kill themselves just before their k-th write to the archive, k stepping through every
// write of their open (and repair) and their first rounds; every fourth is killed by the test at
// a random moment instead. ARCHIVE_CRASH_POINTS sets the number of kills (60 by default, which
// takes every k once; scripts/archive-crash runs 1,000).
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr uint32_t FILES_PER_ROUND = 4;
constexpr uint32_t HOT_ID = 1000000; // rewritten every round
constexpr uint32_t DELETE_LAG = 3;   // round r deletes the first file of round r - 3
constexpr uint32_t STARTED = ~0u;    // sent once the writer has its archive open
// Writes a writer may be killed before: its open takes a few (none unless it repairs), a round
// 12 to 50.
constexpr uint32_t KILL_WRITES = 40;

uint32_t RoundId(uint32_t round, uint32_t k)
{
    return round * FILES_PER_ROUND + k + 1;
}

std::string Content(uint32_t id, uint32_t version)
{
    const size_t size = 1 + (id * 2654435761u + version * 40503u) % 8000;
    return TaPattern(size, id * 31 + version, id % 4 == 0);
}

unsigned ThreadCount()
{
    unsigned count = 0;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// Writes left before the writer kills itself (0: never).
std::atomic<uint32_t> s_writesBeforeKill{0};

int64_t KillingTransfer(int fd, void* buffer, size_t bytes, int64_t offset, int write)
{
    if (!write)
        return pread(fd, buffer, bytes, (off_t)offset);
    if (s_writesBeforeKill.fetch_sub(1) == 1)
        kill(getpid(), SIGKILL);
    return pwrite(fd, buffer, bytes, (off_t)offset);
}

// Writes rounds for ever; killWrite > 0 kills the writer just before its killWrite-th write.
[[noreturn]] void RunChild(const std::string& path, int out, uint32_t firstRound, uint32_t killWrite)
{
    s_writesBeforeKill = killWrite;
    IoFileSetTransferProcForTests(KillingTransfer);
    HArchive archive = TaOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive)
        _exit(3);
    CExeArchive* exe = FileGetExeObject(archive);
    const uint32_t started = STARTED;
    if (write(out, &started, sizeof(started)) != sizeof(started))
        _exit(4);
    for (uint32_t round = firstRound;; ++round)
    {
        for (uint32_t k = 0; k < FILES_PER_ROUND; ++k)
        {
            const uint32_t id = RoundId(round, k);
            const std::string data = Content(id, 0);
            CExeStream* opened = nullptr;
            ExeFileStreamWrite(exe, id, k % 2, data.data(), (unsigned)data.size(), k == 3, &opened);
            ExeFileStreamClose(exe, id, k % 2, &opened);
        }
        const std::string hot = Content(HOT_ID, round);
        CExeStream* opened = nullptr;
        ExeFileStreamWrite(exe, HOT_ID, 0, hot.data(), (unsigned)hot.size(), 0, &opened);
        ExeFileStreamClose(exe, HOT_ID, 0, &opened);
        if (round >= DELETE_LAG)
            ExeFileDelete(exe, RoundId(round - DELETE_LAG, 0));
        ExeFileLink(exe, RoundId(round, 0) + 500000, RoundId(round, 1));
        while (!ExeFileArchiveIsFlushed(exe))
            usleep(100);
        if (write(out, &round, sizeof(round)) != sizeof(round))
            _exit(4);
    }
}

// Checks the archive after a kill; answers false with a message on the first fault.
bool Verify(const std::string& path, int64_t completed, uint32_t fromRound, uint32_t rounds,
            std::string* fault)
{
    unsigned error = 0;
    HArchive archive = TaOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!archive)
    {
        *fault = "open failed " + std::to_string(error);
        return false;
    }
    bool ok = true;
    auto check = [&](bool condition, const std::string& what)
    {
        if (!condition && ok)
        {
            ok = false;
            *fault = what;
        }
    };
    for (uint32_t round = fromRound; round < rounds && ok; ++round)
    {
        const bool durable = (int64_t)round <= completed;
        for (uint32_t k = 0; k < FILES_PER_ROUND; ++k)
        {
            const uint32_t id = RoundId(round, k);
            // Deleted by a completed round; the round after the last completed one may have
            // deleted it too.
            const bool deleted = k == 0 && (int64_t)(round + DELETE_LAG) <= completed;
            const bool mayBeDeleted = k == 0 && (int64_t)(round + DELETE_LAG) == completed + 1;
            bool found = false;
            const std::string data = TaReadStream(archive, id, k % 2, &found);
            const std::string where =
                "round " + std::to_string(round) + " id " + std::to_string(id);
            if (deleted)
                check(!found, where + " should be deleted");
            else if (durable && !mayBeDeleted)
                check(found && data == Content(id, 0), where + " lost or damaged");
            else if (found)
                check(data == Content(id, 0), where + " damaged");
        }
        bool found = false;
        const std::string link = TaReadStream(archive, RoundId(round, 0) + 500000, 1, &found);
        if (durable)
            check(found && link == Content(RoundId(round, 1), 0),
                  "link of round " + std::to_string(round));
    }
    bool found = false;
    const std::string hot = TaReadStream(archive, HOT_ID, 0, &found);
    if (completed >= 0)
        check(found && (hot == Content(HOT_ID, (uint32_t)completed) ||
                        hot == Content(HOT_ID, (uint32_t)completed + 1)),
              "hot file");
    TaClose(archive, path);
    return ok;
}

// Reads one word, waiting at most timeoutMs; false on timeout or end of file.
bool ReadWord(int fd, uint32_t* word, int timeoutMs = 10000)
{
    pollfd ready = {fd, POLLIN, 0};
    return poll(&ready, 1, timeoutMs) == 1 && read(fd, word, sizeof(*word)) == sizeof(*word);
}

// Forks writers on request. It is forked while the test process is still small and has a single
// thread, so its forks stay cheap and safe however much the test process grows.
[[noreturn]] void RunZygote(const std::string& path, int commands, int status, int report)
{
    uint32_t command[2]; // first round, write to be killed before
    while (read(commands, command, sizeof(command)) == sizeof(command))
    {
        const pid_t writer = fork();
        if (!writer)
        {
            close(commands);
            close(status);
            RunChild(path, report, command[0], command[1]);
        }
        const uint32_t pid = (uint32_t)writer;
        int result = 0;
        if (write(status, &pid, sizeof(pid)) != sizeof(pid) ||
            waitpid(writer, &result, 0) != writer)
            _exit(5);
        const uint32_t word = (uint32_t)result;
        if (write(status, &word, sizeof(word)) != sizeof(word))
            _exit(5);
    }
    _exit(0);
}

} // namespace

TEST(ArchiveCrash, StreamsWhoseFlushCompletedSurviveAKillAtAnyMoment)
{
    const char* setting = getenv("ARCHIVE_CRASH_POINTS");
    const int points = setting ? atoi(setting) : 60;
    TempDir dir;
    const std::string path = dir.File("Vy.dat");

    ExeIoShutdown();
    ASSERT_EQ(ThreadCount(), 1u) << "writers must be forked from a single thread";
    int commands[2], status[2], report[2];
    ASSERT_EQ(pipe(commands), 0);
    ASSERT_EQ(pipe(status), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t zygote = fork();
    ASSERT_GE(zygote, 0);
    if (!zygote)
    {
        close(commands[1]);
        close(status[0]);
        close(report[0]);
        RunZygote(path, commands[0], status[1], report[1]);
    }
    close(commands[0]);
    close(status[1]);
    close(report[1]);
    fcntl(report[0], F_SETFL, O_NONBLOCK);

    int64_t completed = -1;
    uint32_t rounds = 0;
    TestRng rng(0x2545F491);
    unsigned midChange = 0; // kills that found a change in progress (the header marked modifying)
    unsigned counted = 0;   // writers that killed themselves
    for (int point = 0; point < points; ++point)
    {
        // k steps through 1..KILL_WRITES by a stride prime to it, so that early and late writes
        // alternate whatever the number of points.
        const bool timed = point % 4 == 3;
        const uint32_t killWrite = timed ? 0 : 1 + counted++ * 17 % KILL_WRITES;
        const uint32_t command[2] = {(uint32_t)(completed + 1), killWrite};
        ASSERT_EQ(write(commands[1], command, sizeof(command)), (ssize_t)sizeof(command));
        uint32_t pid = 0, message = 0;
        ASSERT_TRUE(ReadWord(status[0], &pid));
        if (timed)
        {
            ASSERT_TRUE(ReadWord(report[0], &message, 60000));
            ASSERT_EQ(message, STARTED);
            // A random moment of the writer's writing and flushing: after zero to two more rounds
            // have completed, and a random fraction of a round later.
            const uint32_t x = rng.Next();
            for (unsigned wait = x % 3; wait > 0 && ReadWord(report[0], &message); --wait)
                completed = message;
            usleep((x >> 8) % 30000);
            kill((pid_t)pid, SIGKILL);
        }
        uint32_t result = 0;
        ASSERT_TRUE(ReadWord(status[0], &result, 60000));
        ASSERT_TRUE(WIFSIGNALED((int)result) && WTERMSIG((int)result) == SIGKILL)
            << "writer ended otherwise: " << result;
        // The writer is gone: everything it reported is in the pipe.
        // A writer killed while it opened the archive has not even said it started.
        while (read(report[0], &message, sizeof(message)) == sizeof(message))
            if (message != STARTED)
                completed = message;
        rounds = std::max<uint32_t>(rounds, (uint32_t)(completed + 2));

        const std::string before = ReadFileBytes(path);
        midChange += before.size() >= 32 && (TaGet32(before, 28) & 1u);
        // Every round now and then; otherwise the rounds the last kills could have touched.
        const bool full = point % 20 == 19 || point + 1 == points;
        const uint32_t from = full || completed < 8 ? 0 : (uint32_t)completed - 8;
        std::string fault;
        ASSERT_TRUE(Verify(path, completed, from, rounds, &fault))
            << "kill point " << point << ", last completed round " << completed << ": " << fault;
    }
    close(commands[1]);
    int zygoteStatus = 0;
    waitpid(zygote, &zygoteStatus, 0);
    close(status[0]);
    close(report[0]);
    ExeIoShutdown();
    EXPECT_GT(completed, 0) << "the writer never completed a flush";
    if (counted >= KILL_WRITES)
    {
        EXPECT_GT(midChange, 0u) << "no kill found a change in progress";
    }
    printf("%d kill points, %lld rounds completed, %u kills in the middle of a change\n", points,
           (long long)completed + 1, midChange);
}
