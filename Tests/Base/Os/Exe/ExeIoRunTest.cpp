/*
 * Exercises the I/O layer: its run step, idle procedures, posted calls, page blocks and counters.
 * Tests use the layer without a separate start call, and the fixture shuts it down after each one.
 * Idle procedures are run by the workers once ExeIoRun has begun, or directly on the test's thread
 * through ExeIdleProcsRun, while posted calls reach a worker without the run step. The callbacks
 * are plain functions, so they hand their results back through statics.
 */
#include "Base/Os/Exe/ExeIdle.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

class ExeIoRunTest : public ::testing::Test
{
protected:
    void TearDown() override { ExeIoShutdown(); }
};

// Two workers for each online processor, at most 32: 4 processors give 8, and 24 give 32 rather
// than 48.
unsigned ExpectedWorkers()
{
    return (unsigned)std::min<long>(2 * sysconf(_SC_NPROCESSORS_ONLN), 32);
}

// Filled by several workers at once: the counters are atomic and the lock guards the two sets.
// exitAfter is a plain int, so it must be set before the procedure is registered.
struct IdleProbe
{
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::mutex lock;
    std::set<std::string> threads;
    std::set<unsigned> workers;
    int exitAfter = 0;
};
IdleProbe* s_idle;

uint32_t IdleProc(uint32_t, unsigned worker)
{
    IdleProbe& p = *s_idle;
    const int inside = ++p.inside;
    int seen = p.maxInside;
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends as soon
    // as another caller has stored a value at least as large.
    while (inside > seen && !p.maxInside.compare_exchange_weak(seen, inside))
    {
    }
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.threads.insert(CurrentThreadName());
        p.workers.insert(worker);
    }
    // Idle procedures may block: linger so that concurrent callers overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --p.inside;
    // Testing for equality lets exactly one call ask for exit, though others may still push the
    // count past it.
    if (++p.calls == p.exitAfter)
        ExeRequestExit();
    return 0;
}

TEST_F(ExeIoRunTest, RequestExitBeforeRunReturnsAtOnce)
{
    ExeRequestExit();
    ExeIoRun();
    ExeIoRun(); // the exit event stays set
}

TEST_F(ExeIoRunTest, IdleProceduresStartWithTheRunStepOnHalfTheWorkers)
{
    static IdleProbe probe; // workers may still be inside the procedure when the run returns
    probe.exitAfter = 200;
    s_idle = &probe;
    ExeIdleProcAdd(IdleProc);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(probe.calls, 0) << "workers wait without limit until the run step wakes them";

    ExeIoRun(); // returns once the procedure asked for exit
    ExeIdleProcRemove(IdleProc);
    // Comes before the checks because they read the sets without the lock. TearDown shuts down
    // again, so a second call must do no harm.
    ExeIoShutdown();
    EXPECT_GE(probe.calls, 200);
    EXPECT_EQ(probe.threads, std::set<std::string>{"NtWorker"});
    EXPECT_GE(probe.maxInside, 1);
    // With 4 processors there are 8 workers, and no more than 4 may be inside at once.
    EXPECT_LE((unsigned)probe.maxInside, ExpectedWorkers() / 2);
    for (unsigned worker : probe.workers)
        EXPECT_TRUE(worker >= 1 && worker <= ExpectedWorkers()) << worker;
}

uint32_t Answer250(uint32_t, unsigned)
{
    return 250;
}
uint32_t AnswerNone(uint32_t, unsigned)
{
    return EXE_IDLE_NO_DEADLINE;
}
uint32_t AnswerZero(uint32_t, unsigned)
{
    return 0;
}

TEST_F(ExeIoRunTest, IdleRunAnswersTheSmallestDelay)
{
    struct Case
    {
        std::vector<ExeIdleProc> procs;
        uint32_t expected;
    } cases[] = {
        {{}, EXE_IDLE_NO_DEADLINE},
        {{AnswerNone, Answer250}, 250},
        {{AnswerNone, Answer250, AnswerZero}, 0},
    };
    for (const Case& c : cases)
    {
        for (ExeIdleProc proc : c.procs)
            ExeIdleProcAdd(proc);
        // A procedure without a deadline must lose to any real delay, and zero beats everything;
        // an empty list counts as no deadline.
        EXPECT_EQ(ExeIdleProcsRun(0, 1), c.expected);
        ExeThreadSetFailWait(0); // the run leaves the caller marked as a worker
        for (ExeIdleProc proc : c.procs)
            ExeIdleProcRemove(proc);
    }
}

TEST_F(ExeIoRunTest, RemoveTakesOneRegistration)
{
    ExeIdleProcAdd(Answer250);
    ExeIdleProcAdd(Answer250);
    ExeIdleProcRemove(Answer250);
    ExeIdleProcRemove(AnswerZero); // not registered: no change
    // One of the two registrations is left, so its delay is still the answer.
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 250u);
    ExeIdleProcRemove(Answer250);
    EXPECT_EQ(ExeIdleProcsRun(0, 1), EXE_IDLE_NO_DEADLINE);
    ExeThreadSetFailWait(0);
}

std::atomic<int> s_posted;
std::string s_postedThread;

void PostedCall(void* param)
{
    s_postedThread = CurrentThreadName();
    // The name is stored before the atomic add. The test waits for the sum and only then reads the
    // string, so swapping these lines would create a race.
    s_posted += (int)(intptr_t)param;
}

TEST_F(ExeIoRunTest, PostedCallsRunOnAWorker)
{
    s_posted = 0;
    // A call without a procedure must not keep the next one from running.
    ExeIoPostCall(nullptr, nullptr);
    ExeIoPostCall(PostedCall, (void*)5);
    ASSERT_TRUE(WaitUntil([] { return s_posted == 5; }));
    EXPECT_EQ(s_postedThread, "NtWorker");
}

void SleepCall(void*)
{
    ExeSleep(1);
}

ExeTimer* s_timer;
int TimerProc(void*)
{
    return EXE_TIMER_NONE;
}
void DeleteTimerWithWaitCall(void*)
{
    ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
}

TEST_F(ExeIoRunTest, WorkersMustNotBlock)
{
    // The sleep gives the worker time to reach the assertion; if the statement simply returned,
    // the death test would fail.
    EXPECT_ASSERT(
        {
            ExeIoPostCall(SleepCall, nullptr);
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "AssertCanWait");
    EXPECT_ASSERT(
        {
            ExeTimerCreate(&s_timer, TimerProc, EXE_TIMER_NONE, nullptr, nullptr);
            ExeIoPostCall(DeleteTimerWithWaitCall, nullptr);
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "AssertCanWait");
}

TEST_F(ExeIoRunTest, PagesComeWholeAndWritable)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char* block = (char*)ExeIoPageAlloc(page + 1);
    ASSERT_TRUE(block);
    EXPECT_EQ((uintptr_t)block % page, 0u);
    block[0] = 1;
    // With 4096-byte pages the request is 4097 bytes and this writes byte 8191, the last of the
    // second page.
    block[2 * page - 1] = 2; // rounded up to two pages
    EXPECT_EQ(block[2 * page - 1], 2);
    ExeIoPageFree(block);
}

TEST_F(ExeIoRunTest, CountersAreCheckedById)
{
    EXPECT_EQ(IoPerfGetCounter(IOPERF_UNKNOWN_PROTOCOL), IoPerfGetCounter(16));
    EXPECT_EQ(IoPerfGetCounter(IOPERF_UNUSED), 0u);
    // The count is one past the last valid id, so it is the smallest value the check must refuse.
    EXPECT_ASSERT(IoPerfGetCounter(NUM_IOPERF_COUNTERS), "id < NUM_IOPERF_COUNTERS");
}

} // namespace
