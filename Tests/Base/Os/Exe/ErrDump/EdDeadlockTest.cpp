/*
 * Provokes the deadlock report in three ways: a shutdown that runs out of time, a direct call
 * under the thread-list lock, and SIGQUIT. Threads that loop on an atomic flag play the stuck
 * ones. The reports are read back from Tessaryn.log in a temporary folder, and in one test from
 * the crash dump too. The flags live on the tests' stacks, so a thread has to be released and
 * waited for before its test's frame ends.
 */
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ErrDump/ErrWatchdog.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeThreadLocal.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include "Tests/Base/Os/Exe/ErrDump/EdTestUtil.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{

// Runs until released; 1 while it runs.
uint32_t StuckProc(ExeThreadRec* rec)
{
    // The flag is 0 before the thread runs, 1 while it loops, and any other value ends it. A
    // release stored before the 1 would be overwritten, so callers go through StartStuck, which
    // waits for the 1.
    std::atomic<int>* state = (std::atomic<int>*)rec->param;
    state->store(1);
    while (state->load() == 1)
        usleep(1000);
    return 0;
}

ExeThread* StartStuck(std::atomic<int>* state, const char16_t* name)
{
    // Cleared before the thread exists; a leftover value would end the wait below too early, or a
    // later clear could wipe out the thread's 1.
    state->store(0);
    ExeThread* thread = ExeThreadCreate(StuckProc, state, name);
    while (!state->load())
        usleep(1000);
    return thread;
}

// Takes the log's, the heap's and the C library's locks over and over.
uint32_t ChurnProc(ExeThreadRec* rec)
{
    // Here the flag works the other way round: zero keeps the thread going, anything else ends it.
    std::atomic<int>* release = (std::atomic<int>*)rec->param;
    char text[64];
    while (!release->load())
    {
        LogMsg(LOG_DEBUG, "churn");
        void* block = MemAlloc(100, 0, __FILE__, __LINE__);
        snprintf(text, sizeof(text), "%d", (int)(uintptr_t)block);
        MemFree(block);
    }
    return 0;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Moves on by one character per match, so overlapping matches count as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ErrDeadlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first so that it cannot undo the folder set after it.
        ErrResetForTests();
        ErrSetLogFolder(FromUtf8(m_dir.Path()).c_str());
    }
    void TearDown() override
    {
        ExeThreadSetShutdownLimitForTests(0);
        ErrResetForTests();
    }
    // Reads the file anew on each call, which lets a test poll it while a report is being written.
    std::string Log() const { return ReadFileBytes(m_dir.File("Tessaryn.log")); }

    TempDir m_dir;
};

} // namespace

TEST_F(ErrDeadlockTest, ShutdownReportsAThreadThatOutlivesIt)
{
    // Created before the shutdown, so that the error logged during it reaches this queue.
    LogQueue* reader = LogQueueCreate(0);
    std::atomic<int> state;
    ExeThread* stuck = StartStuck(&state, u"Stuck");
    ExeThreadSetShutdownLimitForTests(200);

    const auto start = std::chrono::steady_clock::now();
    ExeThreadShutdown(1000);
    // Only a lower bound, so a slow machine cannot fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    int severity;
    bool logged = false;
    // Drains the queue to its end; the |= keeps a match when other messages follow it.
    while (const char16_t* text = LogQueueRead(reader, &severity))
        logged |= severity == LOG_ERROR && !StrCmp(text, u"Deadlock on shutdown");
    EXPECT_TRUE(logged);
    const std::string log = Log();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vy\r\n", 0), 0u);
    const std::vector<std::string> titles = SectionTitles(log);
    // Fatal, because the checks below index up to titles[6].
    ASSERT_EQ(titles.size(), 7u) << log;
    EXPECT_TRUE(titles[3].rfind("StuckThread 0x", 0) == 0) << titles[3];
    EXPECT_EQ(titles[4], "Code");
    EXPECT_EQ(titles[5], "Trace");
    EXPECT_EQ(titles[6], "Stack");
    EXPECT_NE(SectionText(log, titles[3]).find("rip="), std::string::npos);

    // The reported thread was let go: it still ends when asked.
    state.store(2);
    ExeThreadWaitClose(stuck);
    // With nothing left running, shutdown reports nothing.
    ExeThreadShutdown(1000);
    // Still one: the second shutdown added no report.
    EXPECT_EQ(Count(Log(), "Check Deadlock"), 1u);
    LogQueueDestroy(reader);
}

// The report never waits for a lock that a stopped thread may hold: a thread that keeps taking
// the log's, the heap's and the C library's locks is reported again and again without a hang.
TEST(ErrDeadlockDeathTest, ReportTakesNoLockAStoppedThreadMayHold)
{
    // In this style the child runs the test program again instead of continuing from a fork, so it
    // starts without threads or locks inherited from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child passes through these lines as well, and both processes must arrive at the same
    // folder for the parent to read what the child wrote.
    SharedTempDir dir;
    const std::u16string folder = FromUtf8(dir.Path());
    EXPECT_EXIT(
        {
            alarm(60); // a hang ends the child with SIGALRM and fails the test
            ErrResetForTests();
            ErrSetLogFolder(folder.c_str());
            ErrSetDumpFolder(folder.c_str());
            std::atomic<int> release{0};
            ExeThread* churn[3];
            for (ExeThread*& thread : churn)
                thread = ExeThreadCreate(ChurnProc, &release, u"Churn");
            for (int i = 0; i < 30; ++i)
            {
                // Held while the report walks the thread list, and given up after each round, so
                // it is free again when the threads are closed.
                CritSectScope scope(IExeThreadLock());
                ErrReportDeadlock(IExeThreadList());
            }
            release.store(1);
            for (ExeThread* thread : churn)
                ExeThreadWaitClose(thread);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = ReadFileBytes(dir.File("Tessaryn.log"));
    EXPECT_EQ(Count(log, "Check Deadlock"), 30u);
    // Three threads in each of 30 reports. The dump checked below holds three threads in all, so
    // it does not pile up over the rounds.
    EXPECT_EQ(Count(log, "*--> ChurnThread 0x"), 90u);
    const DumpView dump = ParseDump(ReadFileBytes(dir.File("Crash.dmp")));
    ASSERT_TRUE(dump.ok);
    EXPECT_EQ(dump.threads.size(), 3u);
}

TEST_F(ErrDeadlockTest, QuitSignalWritesAReportWhileEnabled)
{
    std::atomic<int> state;
    ExeThread* stuck = StartStuck(&state, u"Waiter");
    // The first argument names the flags to set, the second those to clear; the later call swaps
    // them.
    ExeThreadSetCheckFlags(EXE_THREAD_CHECK_DEADLOCK, 0);
    kill(getpid(), SIGQUIT);
    // The report is written some time after kill returns, so this polls for up to 500 * 10 ms.
    for (int i = 0; i < 500 && Count(Log(), "Check Deadlock") < 1; ++i)
        usleep(10000);
    EXPECT_EQ(Count(Log(), "Check Deadlock"), 1u);
    EXPECT_EQ(Count(Log(), "*--> WaiterThread 0x"), 1u);

    // Disabled, the signal is only noted.
    ExeThreadSetCheckFlags(0, EXE_THREAD_CHECK_DEADLOCK);
    kill(getpid(), SIGQUIT);
    // A missing report cannot be polled for, so the test allows a fixed 0.3 s for one to show up.
    usleep(300000);
    EXPECT_EQ(Count(Log(), "Check Deadlock"), 1u);

    state.store(2);
    ExeThreadWaitClose(stuck);
    ExeThreadShutdown(2000);
    EXPECT_EQ(ExeThreadGetCheckFlags(), 0u);
}
