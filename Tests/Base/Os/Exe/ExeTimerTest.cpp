/*
 * Runs timers against a scripted procedure and checks when, where and how often it is called.
 * ProbeProc gets a Probe as its parameter, records the call, and returns the next scripted answer,
 * which tells the timer when to call again. The tests poll the Probe's atomic fields with
 * WaitUntil, or sleep for a while where nothing may happen. Each Probe is a local of its test, so
 * its timer has to be deleted before the test ends.
 */
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// A timer procedure that answers a scripted sequence (the last answer repeats) and records what
// it saw.
struct Probe
{
    // The default gives one call and no repeat.
    std::vector<int> answers{EXE_TIMER_NONE};
    std::atomic<int> calls{0};
    // This vector and the next two fields are plain; ProbeProc fills them before it raises
    // `calls`, and the tests read them after seeing that count.
    std::vector<uint32_t> callMs;
    std::string threadName;
    PropContext* context = nullptr;
    // Also read by ProbeProc itself when it is to delete its own timer.
    ExeTimer* timer = nullptr;
    bool deleteSelfWithWait = false;
    unsigned sleepMs = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> returned{false};
};

int ProbeProc(void* param)
{
    Probe* probe = (Probe*)param;
    probe->running = true;
    // The index of this call, since the count is raised only at the end.
    const int call = probe->calls.load();
    probe->callMs.push_back(ExeTimeGetMs());
    probe->threadName = CurrentThreadName();
    probe->context = PropContextGet();
    if (probe->sleepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(probe->sleepMs));
    if (probe->deleteSelfWithWait)
        ExeTimerDelete(probe->timer, EXE_TIMER_DELETE_WAIT);
    // Past the end of the script the last answer is used again: with four answers, call 5 takes
    // index min(5, 3) = 3.
    const int answer = probe->answers[std::min<size_t>(call, probe->answers.size() - 1)];
    probe->running = false;
    // Raised after the records are written, so a test that sees the new count also sees them.
    probe->calls.fetch_add(1);
    probe->returned = true;
    return answer;
}

// Counts log lines that contain `text`.
int CountLogged(LogQueue* reader, const char16_t* text)
{
    int count = 0;
    int severity;
    while (const char16_t* line = LogQueueRead(reader, &severity))
        if (StrStr(line, text))
            ++count;
    return count;
}

class ExeTimerTest : public ::testing::Test
{
protected:
    void TearDown() override { ExeIoShutdown(); }
};

TEST_F(ExeTimerTest, ZeroDelayFiresAtOnceOnTheTimerThreadWithItsContext)
{
    Probe probe;
    PropContext* context = (PropContext*)&probe; // any value: the timer only makes it current
    ExeTimerCreate(&probe.timer, ProbeProc, 0, &probe, context);
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }));
    EXPECT_EQ(probe.threadName, "ExeTimer");
    EXPECT_EQ(probe.context, context);
    ExeTimerDelete(probe.timer, 0);
}

TEST_F(ExeTimerTest, AnswersDriveTheNextCall)
{
    Probe probe;
    probe.answers = {0, 0, 60, EXE_TIMER_NONE};
    ExeTimerCreate(&probe.timer, ProbeProc, 0, &probe, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 4; }));
    // The third answer, 60, sets the gap between the third and fourth calls, with 1 ms allowed for
    // the millisecond clock. Subtracting unsigned values keeps the gap right if the clock wraps in
    // between.
    EXPECT_GE((int32_t)(probe.callMs[3] - probe.callMs[2]), 59);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(probe.calls, 4) << "-1 stops the timer";
    ExeTimerDelete(probe.timer, 0);
}

struct SetCase
{
    const char* name;
    int createDelay;
    int setDelay;
    unsigned setFlags;
    bool fires;      // within a few seconds
    bool fromCreate; // the call is due by the create's delay, else by the set's
    int minElapsed;  // ms from then to the call
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExeTimerSetTest : public ExeTimerTest, public ::testing::WithParamInterface<SetCase>
{
};

TEST_P(ExeTimerSetTest, ArmsMovesOrDisarms)
{
    const SetCase& c = GetParam();
    Probe probe;
    // Both times are taken before the call they belong to, so measuring can only lengthen the
    // elapsed time and never make a correct timer look early.
    const uint32_t createMs = ExeTimeGetMs();
    ExeTimerCreate(&probe.timer, ProbeProc, c.createDelay, &probe, nullptr);
    const uint32_t setMs = ExeTimeGetMs();
    ExeTimerSet(probe.timer, c.setDelay, c.setFlags);
    if (c.fires)
    {
        ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 5000));
        EXPECT_GE((int32_t)(probe.callMs[0] - (c.fromCreate ? createMs : setMs)), c.minElapsed);
    }
    else
    {
        // Longer than the 200 ms create delay of the case that must not fire.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(probe.calls, 0);
    }
    ExeTimerDelete(probe.timer, 0);
}

// With the earlier-only flag a set can arm a timer or bring its call forward, but not delay or
// disarm it: 60000 then 50 fires after about 50 ms, while 100 then 60000 still fires after about
// 100. Without the flag the new delay simply replaces the old one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ExeTimerSetTest,
    ::testing::Values(
        SetCase{"NoneKeepsArmedWithEarlierOnly", 200, EXE_TIMER_NONE, EXE_TIMER_SET_EARLIER_ONLY,
                true, true, 199},
        SetCase{"NoneDisarms", 200, EXE_TIMER_NONE, 0, false, false, 0},
        SetCase{"EarlierOnlyIgnoresLater", 100, 60000, EXE_TIMER_SET_EARLIER_ONLY, true, true, 99},
        SetCase{"EarlierOnlyMovesEarlier", 60000, 50, EXE_TIMER_SET_EARLIER_ONLY, true, false, 49},
        SetCase{"PlainMovesLater", 50, 400, 0, true, false, 399},
        SetCase{"ArmsAnUnarmedTimer", EXE_TIMER_NONE, 100, EXE_TIMER_SET_EARLIER_ONLY, true, false,
                99}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST_F(ExeTimerTest, NegativeAnswerWaitsTwoMinutesAndWarnsOncePerTimer)
{
    // Created before the timer, so that the warning from the first call is not missed.
    LogQueue* reader = LogQueueCreate(0);
    Probe probe;
    probe.answers = {-5};
    ExeTimerCreate(&probe.timer, ProbeProc, 0, &probe, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }));
    // A second negative delay, this time from outside the procedure; the warning count must still
    // be 1, and the pause shows that it does not act as zero.
    ExeTimerSet(probe.timer, -7, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(CountLogged(reader, u"ExeTimer: negative sleep from"), 1);
    ExeTimerDelete(probe.timer, 0);
    LogQueueDestroy(reader);
}

TEST_F(ExeTimerTest, DeletedTimerNeverFires)
{
    Probe probe;
    ExeTimerCreate(&probe.timer, ProbeProc, 100, &probe, nullptr);
    ExeTimerDelete(probe.timer, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(probe.calls, 0);
}

TEST_F(ExeTimerTest, DeleteWithWaitReturnsAfterTheRunningProcedure)
{
    Probe probe;
    probe.sleepMs = 200;
    ExeTimerCreate(&probe.timer, ProbeProc, 0, &probe, nullptr);
    // The delete must meet the procedure in mid-call; any sooner and it would just remove an armed
    // timer. The 200 ms sleep then makes a delete that does not wait show up, as `returned` would
    // still be false.
    ASSERT_TRUE(WaitUntil([&] { return probe.running.load(); }));
    ExeTimerDelete(probe.timer, EXE_TIMER_DELETE_WAIT);
    EXPECT_TRUE(probe.returned);
}

TEST_F(ExeTimerTest, DeleteWithWaitFromItsOwnProcedureReturns)
{
    Probe probe;
    probe.answers = {0}; // would run again at once if it were not deleted
    probe.deleteSelfWithWait = true;
    ExeTimerCreate(&probe.timer, ProbeProc, 0, &probe, nullptr);
    // `returned` is set after the delete call inside ProbeProc, so it proves that the call came
    // back on the timer's own thread.
    ASSERT_TRUE(WaitUntil([&] { return probe.returned.load(); }, 3000))
        << "the procedure waits for itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(probe.calls, 1);
}

TEST_F(ExeTimerTest, DeletingTwiceAsserts)
{
    // The timer is never armed, so no call of the procedure can come between the two deletes.
    EXPECT_ASSERT(
        {
            Probe probe;
            ExeTimerCreate(&probe.timer, ProbeProc, EXE_TIMER_NONE, &probe, nullptr);
            ExeTimerDelete(probe.timer, 0);
            ExeTimerDelete(probe.timer, 0);
        },
        "!timer->deleteLink.IsLinked()");
}

} // namespace
