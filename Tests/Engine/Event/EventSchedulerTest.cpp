/*
 * Drives the scheduler pass by pass on a hand-moved clock and checks what a pass dispatches and
 * how long it tells the worker to wait. A context's first pass runs its start event; later passes
 * run queued posts, due timers or frames, seen through the shared trace. The last test adds
 * threads that post while the test thread runs the passes.
 */
#include "EventTestSupport.h"

#include "Tests/Support/TestSupport.h"

#include <atomic>
#include <thread>

using namespace evtest;

namespace
{

using Trace = std::vector<std::string>;

class EventSchedulerTest : public EventFixture
{
protected:
    static EventContext* CreateBackground()
    {
        const EventCreateRecord record = {0, ICreateHandler, 2, "bg", nullptr, nullptr};
        s_context = EventContextQueue(EventContextCreateImpl(record));
        return s_context;
    }
};

TEST_F(EventSchedulerTest, BackgroundContextSleepsUntilDueButNeverOver16Ms)
{
    CreateBackground();
    // Started; nothing queued and no timer: due in 600 s, but the worker sleeps at most 16 ms.
    EXPECT_EQ(Schedule(), 16u);
    EXPECT_EQ(s_trace, (Trace{"4:bg"}));
    EXPECT_EQ(Schedule(), 16u);
    EXPECT_EQ(s_trace.size(), 1u);

    IRunInContext([] {
        EventSetTimer(0.005f, [](const EventHandlerHdr*, const void*) { ITrace("timer"); }, 0);
    });
    s_trace.clear();
    EXPECT_EQ(Schedule(), 5u); // ran the post; the timer is due in 5 ms
    EXPECT_EQ(ScheduleAfter(2), 3u); // nothing ran: the remaining time
    EXPECT_EQ(s_trace, (Trace{"1:0", "36:1000:0:", "2:0"}));
    s_trace.clear();
    // The tick is 5 ms, not 3: the pass in between ran nothing and so did not restart the count.
    ScheduleAfter(3);
    EXPECT_EQ(s_trace, (Trace{"1:5", "timer", "2:5"}));
}

TEST_F(EventSchedulerTest, ClockGoingBackwardsTicksZero)
{
    CreateBackground();
    ScheduleAfter(10);
    // Woken by a post at an earlier reading of the clock than its last run.
    s_ms -= 5;
    // The last run was at 1010 and the clock now reads 1005; a plain unsigned difference would be
    // 4294967291.
    EventPost(s_context, 0, 1, nullptr, 0);
    s_trace.clear();
    Schedule();
    EXPECT_EQ(s_trace, (Trace{"1:0", "36:1:0:", "2:0"}));
}

TEST_F(EventSchedulerTest, ContextRequeuedInAPassWaitsForTheNextPass)
{
    CreateBackground();
    Schedule();
    // The action posts again while its own post is being dispatched. That second post is held
    // over, and the pass returns 0 to ask for another at once.
    IRunInContext([] { EventPost(s_context, 0, 1, nullptr, 0); });
    s_trace.clear();
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(s_trace, (Trace{"1:0", "36:1000:0:", "2:0"}));
    s_trace.clear();
    Schedule();
    EXPECT_EQ(s_trace, (Trace{"1:0", "36:1:0:", "2:0"}));
}

TEST_F(EventSchedulerTest, LiveContextStaysOnItsFirstWorker)
{
    CreateLive();
    EXPECT_EQ(Schedule(1), 0u);
    EXPECT_EQ(s_trace, (Trace{"4:hi"}));
    // Worker 2 runs nothing, and the 16 ms are not lost: worker 1 ticks them at the same clock
    // reading.
    EXPECT_EQ(ScheduleAfter(16, 2), 1u);
    EXPECT_EQ(s_trace, (Trace{"4:hi"}));
    EXPECT_EQ(ScheduleAfter(0, 1), 0u);
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16", "2:16"}));
}

TEST_F(EventSchedulerTest, QuitWithoutContextsEndsTheProcessAtOnce)
{
    EventQuit();
    EXPECT_EQ(EventGetExitRequestsForTests(), 1u);
}

TEST_F(EventSchedulerTest, FrameRateCapPacesTheLiveContext)
{
    EventSetFrameRateCap(60); // 16666 us
    s_us = 0;
    CreateLive();
    s_us = 20000;
    Schedule();
    EXPECT_EQ(s_trace, (Trace{"4:hi"}));

    // The millisecond clock moves with the counter; the counter decides.
    s_ms += 17;
    // The start pass at 20000 makes the next frame due at 36666.
    s_us = 20000 + 16666 - 251; // more than 250 us left: the pass waits without running
    EXPECT_EQ(Schedule(), 0u);
    EXPECT_EQ(s_trace.size(), 1u);
    s_us = 20000 + 16666 - 250; // the last 250 us are spun away, then the frame runs
    Schedule();
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:17", "2:17"}));
    EXPECT_GE(s_us, 20000u + 16666u);

    // Uncapped, the frame runs although the microsecond counter has barely moved.
    EventSetFrameRateCap(0);
    s_trace.clear();
    ScheduleAfter(16);
    EXPECT_EQ(s_trace, (Trace{"1:16", "2:16"}));
}

TEST_F(EventSchedulerTest, PostsFromOtherThreadsArriveInOrder)
{
    static std::vector<uint32_t> codes;
    static std::atomic<unsigned> count;
    codes.clear();
    count = 0;
    CreateBackground();
    Schedule();
    IRunInContext([] {
        EventRegisterHandler(EVENT_POST,
                             [](const EventHandlerHdr*, const void* data) {
                                 codes.push_back(IU32(data, 0));
                                 ++count;
                             },
                             1);
    });
    Schedule();
    codes.clear();

    // Codes run from 100000 to 119999 and from 200000 to 219999, so a code tells its thread and
    // matches no action in the trace handler.
    constexpr unsigned PER_THREAD = 20000;
    auto producer = [](unsigned base) {
        for (unsigned i = 0; i < PER_THREAD; ++i)
            ASSERT_EQ(EventPost(s_context, 0, base + i, "x", 1), 1);
    };
    std::thread a(producer, 100000), b(producer, 200000);
    while (count < 2 * PER_THREAD)
        Schedule();
    a.join();
    b.join();

    uint32_t nextA = 100000, nextB = 200000;
    for (uint32_t code : codes)
    {
        // The threads may interleave freely; order is checked within each one, and the final
        // counts show that no post is missing.
        if (code < 200000)
            EXPECT_EQ(code, nextA++);
        else
            EXPECT_EQ(code, nextB++);
    }
    EXPECT_EQ(nextA, 100000 + PER_THREAD);
    EXPECT_EQ(nextB, 200000 + PER_THREAD);
}

} // namespace
