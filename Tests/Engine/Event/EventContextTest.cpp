/*
 * Checks an event context from outside: what a run delivers and in which order, what happens when
 * handlers, timers and posts change while it runs, and how closing ends it. A test makes a live
 * context, lets a first Schedule start it and then steps the clock with ScheduleAfter. Work for
 * the context's side goes through IRunInContext, which only posts it, so it takes effect in the
 * next run and not at the call. Handlers are plain functions without captures, so they report
 * through static variables; these outlive a test and are reset before use.
 */
#include "EventTestSupport.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Tests/Support/TestSupport.h"

#include <atomic>
#include <thread>

using namespace evtest;

namespace
{

using Trace = std::vector<std::string>;

class EventContextTest : public EventFixture
{
};

// A trace line is the event id followed by its values. The first run delivers the start event (4)
// alone; later runs give the tick (1), then waiting posts (36), then the update (2), and tick and
// update both carry the milliseconds passed.
TEST_F(EventContextTest, RunsStartThenTickPostsAndUpdate)
{
    CreateLive();
    Schedule();
    EXPECT_EQ(s_trace, (Trace{"4:hi"}));
    s_trace.clear();

    ScheduleAfter(16);
    EXPECT_EQ(s_trace, (Trace{"1:16", "2:16"}));
    s_trace.clear();

    // The payload holds the code before the other number, the reverse of the argument order: 3 and
    // 7 are traced as 7:3, followed by the two bytes.
    EXPECT_EQ(EventPost(s_context, 3, 7, "ab", 2), 1);
    ScheduleAfter(20);
    EXPECT_EQ(s_trace, (Trace{"1:20", "36:7:3:ab", "2:20"}));
    s_trace.clear();

    // A very long pause counts as 600000 ms.
    ScheduleAfter(5000000);
    EXPECT_EQ(s_trace, (Trace{"1:600000", "2:600000"}));
}

// A higher priority runs first and equal ones keep their order of registration: c has 1 while a
// and b have 0, hence c, a, b although c came last.
TEST_F(EventContextTest, HandlersRunByPriorityThenRegistrationOrder)
{
    static Trace order;
    order.clear();
    CreateLive();
    Schedule();
    IRunInContext([] {
        EventRegisterHandler(EVENT_FOCUS_GAINED,
                             [](const EventHandlerHdr*, const void*) { order.push_back("a"); }, 0);
        EventRegisterHandler(EVENT_FOCUS_GAINED,
                             [](const EventHandlerHdr*, const void*) { order.push_back("b"); }, 0);
        EventRegisterHandler(EVENT_FOCUS_GAINED,
                             [](const EventHandlerHdr*, const void*) { order.push_back("c"); }, 1);
    });
    // This run carries out the registrations. The focus message is posted only afterwards, so all
    // three handlers are in place when it is dispatched.
    ScheduleAfter(1);
    const OsMsg focus = {OS_MSG_SET_FOCUS, 0, 0, 0, 0, nullptr};
    OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&focus, sizeof(focus), 0, __FILE__, __LINE__)});
    ScheduleAfter(1);
    EXPECT_EQ(order, (Trace{"c", "a", "b"}));
}

TEST_F(EventContextTest, DispatchSurvivesHandlersStoppingAndUnregistering)
{
    static Trace order;
    // A lambda cannot name itself, so the handler sits in a static variable that its own body
    // reads in order to unregister.
    static EventHandler selfRemoving;
    order.clear();
    selfRemoving = [](const EventHandlerHdr*, const void*) {
        order.push_back("self");
        // The entry being run is taken out of the list; the handlers of lower priority must still
        // get their turn in this dispatch.
        EventUnregisterHandler(EVENT_IME_NOTIFY, selfRemoving);
    };
    CreateLive();
    Schedule();
    IRunInContext([] {
        EventRegisterHandler(EVENT_IME_NOTIFY, selfRemoving, 2);
        EventRegisterHandler(EVENT_IME_NOTIFY,
                             [](const EventHandlerHdr* hdr, const void*) {
                                 order.push_back("stopper");
                                 // In the first dispatch the stopper makes the list 2 long and
                                 // lets "last" run, which makes it 3. In the second, with "self"
                                 // gone, it adds the fourth entry, 4 > 3 holds, and the stop flag
                                 // keeps "last" from running.
                                 if (order.size() > 3)
                                     *hdr->stop = 1;
                             },
                             1);
        EventRegisterHandler(EVENT_IME_NOTIFY,
                             [](const EventHandlerHdr*, const void*) { order.push_back("last"); },
                             0);
        // Unregistering an unknown handler changes nothing.
        EventUnregisterHandler(EVENT_IME_NOTIFY, ICreateHandler);
    });
    ScheduleAfter(1);
    for (int i = 0; i < 2; ++i)
    {
        const OsMsg notify = {OS_MSG_RESERVED_25, 0, 0, 0, 0, nullptr};
        OsInputPostMsg(
            {0, OS_WM_IME_OSMSG, 0, 0, MemDup(&notify, sizeof(notify), 0, __FILE__, __LINE__)});
        ScheduleAfter(1);
    }
    EXPECT_EQ(order, (Trace{"self", "stopper", "last", "stopper"}));
}

TEST_F(EventContextTest, HandlersRegisteredOrRemovedDuringDispatchFollowTheirPlace)
{
    // On its first run the handler of priority 5 registers one of priority 9, which lies before
    // it and so runs from the next dispatch on, and one of priority 1, which lies after it and
    // runs at once; it removes the handler of priority 3 before that one's turn. A handler that
    // removes and registers itself anew at the end (priority 0) runs once more in the same
    // dispatch.
    static Trace order;
    static EventHandler first, high, low, removed, again;
    static int againRuns, firstRuns;
    order.clear();
    againRuns = firstRuns = 0;
    high = [](const EventHandlerHdr*, const void*) { order.push_back("high"); };
    low = [](const EventHandlerHdr*, const void*) { order.push_back("low"); };
    removed = [](const EventHandlerHdr*, const void*) { order.push_back("removed"); };
    again = [](const EventHandlerHdr*, const void*) {
        order.push_back("again");
        EventUnregisterHandler(EVENT_FOCUS_LOST, again);
        // Registers again after the first run only. Each new registration at the end gets a turn
        // in the same dispatch, so doing it every time would never let the dispatch finish.
        if (++againRuns == 1)
            EventRegisterHandler(EVENT_FOCUS_LOST, again, 0);
    };
    first = [](const EventHandlerHdr*, const void*) {
        order.push_back("first");
        // From the second dispatch on it only records itself, so the handler list stays as the
        // first dispatch left it.
        if (++firstRuns > 1)
            return;
        EventRegisterHandler(EVENT_FOCUS_LOST, high, 9);
        EventRegisterHandler(EVENT_FOCUS_LOST, low, 1);
        EventUnregisterHandler(EVENT_FOCUS_LOST, removed);
    };
    CreateLive();
    Schedule();
    IRunInContext([] {
        EventRegisterHandler(EVENT_FOCUS_LOST, first, 5);
        EventRegisterHandler(EVENT_FOCUS_LOST, removed, 3);
        EventRegisterHandler(EVENT_FOCUS_LOST, again, 0);
    });
    ScheduleAfter(1);
    for (int i = 0; i < 2; ++i)
    {
        const OsMsg lost = {OS_MSG_KILL_FOCUS, 0, 0, 0, 0, nullptr};
        OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&lost, sizeof(lost), 0, __FILE__, __LINE__)});
        ScheduleAfter(1);
    }
    // The first four entries belong to the first dispatch, the last three to the second. There
    // "high" leads at last, and "again" is absent because its second run left it unregistered.
    EXPECT_EQ(order, (Trace{"first", "low", "again", "again", "high", "first", "low"}));
}

TEST_F(EventContextTest, TimersFireAtUpdatesOnTheContextClock)
{
    static Trace fired;
    fired.clear();
    static EventHandler timer = [](const EventHandlerHdr* hdr, const void* data) {
        EXPECT_EQ(hdr->id, EVENT_TIMER);
        EXPECT_EQ(hdr->bytes, 8u);
        EventTimerMsg msg;
        // The data arrives as raw bytes, so it is copied into the struct, which needs no
        // particular alignment of the source.
        memcpy(&msg, data, sizeof(msg));
        // The elapsed time is in seconds and is noted in whole milliseconds: parameter 2 after
        // 0.064 s becomes "2@64".
        fired.push_back(std::to_string(msg.param) + "@" + std::to_string((int)(msg.elapsed * 1000)));
        // A timer set from a timer with its due time reached fires in the same loop.
        if (msg.param == 2)
            EventSetTimer(0, timer, 3);
    };
    CreateLive();
    Schedule();
    IRunInContext([] {
        EventSetTimer(0, timer, 1);
        EventSetTimer(0.05f, timer, 2);
        EventSetTimer(0.02f, timer, 9);
        // All timers here share one handler, so the parameter picks the one to kill: 9 goes and 2
        // must stay. Left alive, the 20 ms timer would show up in the run at 32 ms.
        EventKillTimer(timer, 9);
    });
    ScheduleAfter(16); // set during this run's drain: the zero timer fires at its update
    EXPECT_EQ(fired, (Trace{"1@0"}));
    // Three runs bring the clock to 48 ms since the timers were set, just short of the 50 ms of
    // timer 2.
    ScheduleAfter(16);
    ScheduleAfter(16);
    ScheduleAfter(16);
    EXPECT_EQ(fired, (Trace{"1@0"}));
    ScheduleAfter(16); // 64 ms since set
    EXPECT_EQ(fired, (Trace{"1@0", "2@64", "3@0"}));
}

TEST_F(EventContextTest, PostsUpToTheLengthLimitAreDelivered)
{
    static std::vector<uint32_t> sizes;
    static bool intact;
    sizes.clear();
    intact = true;
    CreateLive();
    Schedule();
    IRunInContext([] {
        EventRegisterHandler(EVENT_POST,
                             [](const EventHandlerHdr* hdr, const void* data) {
                                 // A post's data opens with three 32-bit words: the code, the
                                 // other number and the byte count. The payload therefore starts
                                 // at byte 12, and the event's size is 12 more than the payload's.
                                 const uint32_t bytes = IU32(data, 2);
                                 if (IU32(data, 0) != 5)
                                     return;
                                 sizes.push_back(bytes);
                                 EXPECT_EQ(hdr->bytes, 12 + bytes);
                                 const uint8_t* p = (const uint8_t*)data + 12;
                                 for (uint32_t i = 0; i < bytes; ++i)
                                     intact = intact && p[i] == (uint8_t)(i * 7);
                             },
                             0);
    });
    ScheduleAfter(1);
    // Large enough for the refused length below, 65524 bytes. Byte i holds i * 7 modulo 256, so
    // byte 40 is 280 - 256 = 24 and shifted or lost bytes are noticed.
    std::vector<uint8_t> payload(70000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = (uint8_t)(i * 7);
    // Made before the posts so that it receives what they log; the first entry read from it has to
    // be the refusal's error.
    LogQueue* log = LogQueueCreate(0);
    EXPECT_EQ(EventPost(s_context, 0, 5, payload.data(), 9000), 1);
    EXPECT_EQ(EventPost(s_context, 0, 5, payload.data(), 3), 1);
    EXPECT_EQ(EventPost(s_context, 0, 5, payload.data(), EVENT_POST_MAX_BYTES), 1);
    // One more byte would wrap the 16-bit length: refused and logged.
    EXPECT_EQ(EventPost(s_context, 0, 5, payload.data(), EVENT_POST_MAX_BYTES + 1), 0);
    int severity = 0;
    EXPECT_TRUE(LogQueueRead(log, &severity));
    EXPECT_EQ(severity, LOG_ERROR);
    LogQueueDestroy(log);
    ScheduleAfter(1);
    // The longest accepted payload is 65523 bytes, as 65523 + 12 = 65535 is the largest 16-bit
    // number. The refused post leaves no entry.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{9000, 3, 65523}));
    EXPECT_TRUE(intact);
}

TEST_F(EventContextTest, PostsMadeWhileRunningWaitForTheNextRunInOrder)
{
    // Codes from 10000 on (the fixture's own posts are below). The handler of 10001 posts 2000
    // more events, over several chunks: they wait for the
    // next run, which reads them across the chunk boundaries in order with their payloads whole,
    // including the one that 10002 posts while they are being read.
    static std::vector<uint32_t> codes;
    static bool intact;
    codes.clear();
    intact = true;
    CreateLive();
    Schedule();
    IRunInContext([] {
        EventRegisterHandler(EVENT_POST,
                             [](const EventHandlerHdr* hdr, const void* data) {
                                 const uint32_t code = IU32(data, 0);
                                 if (code < 10000)
                                     return;
                                 codes.push_back(code);
                                 uint32_t payload[9];
                                 intact = intact && hdr->bytes == 12 + sizeof(payload);
                                 // Word i after the three leading words is code * 9 + i. No two
                                 // codes share a value, so a payload mixed up with its neighbour's
                                 // is caught.
                                 for (uint32_t i = 0; i < 9; ++i)
                                     intact = intact && IU32(data, 3 + i) == code * 9 + i;
                                 auto post = [](uint32_t c) {
                                     uint32_t p[9];
                                     for (uint32_t i = 0; i < 9; ++i)
                                         p[i] = c * 9 + i;
                                     EXPECT_EQ(EventPost(s_context, 0, c, p, sizeof(p)), 1);
                                 };
                                 if (code == 10001)
                                     for (uint32_t c = 10002; c < 12002; ++c)
                                         post(c);
                                 if (code == 10002)
                                     post(20000);
                             },
                             0);
    });
    ScheduleAfter(1);
    // The first post follows the same pattern, because the handler checks it like the others.
    uint32_t first[9];
    for (uint32_t i = 0; i < 9; ++i)
        first[i] = 10001 * 9 + i;
    EXPECT_EQ(EventPost(s_context, 0, 10001, first, sizeof(first)), 1);
    ScheduleAfter(1);
    EXPECT_EQ(codes, std::vector<uint32_t>{10001});
    ScheduleAfter(1);
    // The second run adds the 2000 posts to the one before them, and entry i is 10001 + i up to
    // 12001. The post of 20000 made during that run is not among them yet.
    ASSERT_EQ(codes.size(), 2001u);
    for (uint32_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], 10001 + i) << i;
    ScheduleAfter(1);
    EXPECT_EQ(codes.back(), 20000u);
    EXPECT_EQ(codes.size(), 2002u);
    EXPECT_TRUE(intact);
}

TEST_F(EventContextTest, ClosingRefusesLaterPostsAndEndsTheProcess)
{
    static int hookRuns;
    hookRuns = 0;
    EventSetGrHook([] { ++hookRuns; });
    CreateLive();
    Schedule();
    IRunInContext([] { EventCloseContext(); });
    ScheduleAfter(1);
    // Closing already refuses posts here, although the context still has its last run ahead.
    EXPECT_EQ(EventPost(s_context, 0, 1, nullptr, 0), 0);
    // The count is compared with its value before the last run, so requests from earlier do not
    // matter.
    const unsigned exits = EventGetExitRequestsForTests();
    s_trace.clear();
    ScheduleAfter(1);
    // The last run gives a tick and event 6, and no update follows.
    EXPECT_EQ(s_trace, (Trace{"1:1", "6"}));
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(EventGetExitRequestsForTests(), exits + 1);
    // Quit is one-way: a context made afterwards is not kept.
    EXPECT_EQ(EventCreateContext(ICreateHandler, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(hookRuns, 1);
}

} // namespace
