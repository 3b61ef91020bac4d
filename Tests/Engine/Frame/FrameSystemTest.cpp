// The frame system driven by a live event context: ticks, interface frames, timers and ids.
#include "FrameTestSupport.h"

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Frame/FrameIdle.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>

#include <cmath>

namespace
{

using evtest::s_context;
using frtest::s_hook;
using frtest::s_trace;
using frtest::Trace;

std::vector<float> s_steps;   // smoothed steps of FRAME_MSG_UPDATE_TICK
std::vector<float> s_renders; // render steps of FRAME_MSG_PREPARE

unsigned ICreate(unsigned parent, uint32_t code)
{
    return FrameCreate(parent, 0, code, frtest::ITraceProc, 0, nullptr);
}

void IStartFrames(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    FrameInitializeForTests(1024, 768);
}

uintptr_t IListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_UPDATE_TICK)
        s_steps.push_back(((FrameMsgUpdateTick*)wparam)->step);
    if (hdr.msgId == FRAME_MSG_PREPARE)
        s_renders.push_back(*(float*)wparam);
    if (hdr.msgId == FRAME_MSG_NET_EVENT)
    {
        const FrameMsgNetEvent* net = (const FrameMsgNetEvent*)wparam;
        s_trace.push_back("net:" + std::to_string(net->code) + ":" + std::to_string(net->target) +
                          ":" + std::string((const char*)net->data, net->bytes));
    }
    return frtest::ITraceProc(hdr, wparam, lparam);
}

class FrameSystemTest : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        frtest::s_trace.clear();
        s_hook = nullptr;
        s_steps.clear();
        s_renders.clear();
        s_context = EventCreateContext(IStartFrames, 0, nullptr, nullptr);
        Schedule();
        m_listener = FrameCreate(0, 0, 1, IListenerProc, 0, nullptr);
        for (uint32_t msg : {FRAME_MSG_UPDATE_TICK, FRAME_MSG_PREPARE, FRAME_MSG_NET_EVENT})
            FrameRegisterMsg(m_listener, msg);
    }

    void TearDown() override
    {
        s_hook = nullptr;
        FrameShutdown();
        EventFixture::TearDown();
    }

    unsigned m_listener = 0;
};

TEST_F(FrameSystemTest, TicksSmoothShortStepsAndPassLongOnes)
{
    ScheduleAfter(0); // no time passed: nothing is broadcast
    EXPECT_TRUE(s_steps.empty());
    ScheduleAfter(300);
    ASSERT_EQ(s_steps.size(), 1u);
    EXPECT_FLOAT_EQ(s_steps[0], 0.3f);
    // A 0.1 s step after a run of 0.01 s steps is spread over the steps that follow.
    for (int i = 0; i < 40; ++i)
        ScheduleAfter(10);
    ScheduleAfter(100);
    EXPECT_LT(s_steps.back(), 0.05f);
    ScheduleAfter(10);
    EXPECT_GT(s_steps.back(), 0.01f);
    EXPECT_EQ(s_renders.size(), s_steps.size());
}

TEST_F(FrameSystemTest, ALongStepAfterShrinkingStepsStillRunsTheFrame)
{
    // 0.24 s steps, then 1 ms steps, leave the smoothing owing time; the 0.3 s step that
    // follows must not come out negative and skip its interface frame.
    float raw = 0;
    auto step = [&](uint32_t ms) {
        const size_t before = s_renders.size();
        ScheduleAfter(ms);
        raw += ms / 1000.0f;
        EXPECT_EQ(s_renders.size(), before + 1) << "step of " << ms << " ms skipped";
    };
    for (int i = 0; i < 30; ++i)
        step(240);
    for (int i = 0; i < 5; ++i)
        step(1);
    step(300);
    EXPECT_GT(s_steps.back(), 0.0f);
    // What the clamp held back is paid by later steps: the sums meet again.
    for (int i = 0; i < 200; ++i)
        step(16);
    float smoothed = 0;
    for (float s : s_steps)
        smoothed += s;
    EXPECT_NEAR(smoothed, raw, 0.002f);
}

TEST_F(FrameSystemTest, IdsComeBackOnlyAfterATick)
{
    const unsigned a = ICreate(0, 10);
    FrameDestroy(a);
    const unsigned b = ICreate(0, 11);
    EXPECT_NE(b, a);
    ScheduleAfter(0); // a tick without time: no recycling
    const unsigned c = ICreate(0, 12);
    EXPECT_NE(c, a);
    ScheduleAfter(16);
    EXPECT_EQ(ICreate(0, 13), a);
}

TEST_F(FrameSystemTest, MinimisedWindowStopsDrawingAndCatchesUpOnce)
{
    auto size = [](int32_t w, int32_t h) {
        const OsMsg msg = {OS_MSG_SIZE, w, h, 0, 0, nullptr};
        OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&msg, sizeof(msg), 0, __FILE__, __LINE__)});
    };
    ScheduleAfter(16);
    EXPECT_EQ(s_renders.size(), 1u);
    size(0, 0);
    ScheduleAfter(400);
    ScheduleAfter(400);
    ScheduleAfter(400);
    EXPECT_EQ(s_renders.size(), 1u);
    EXPECT_EQ(s_steps.size(), 4u); // ticks go on
    size(800, 600);
    ScheduleAfter(16);
    ASSERT_EQ(s_renders.size(), 2u);
    EXPECT_FLOAT_EQ(s_renders.back(), 1.0f); // at most one second of catching up
    EXPECT_NEAR(FrameGetScale(), 1 / 0.9f, 1e-5);
    ScheduleAfter(16);
    EXPECT_LT(s_renders.back(), 0.5f);
}

TEST_F(FrameSystemTest, PostsReachSubscribedFrames)
{
    EventPost(s_context, 3, 7, "abcd", 4);
    s_trace.clear();
    ScheduleAfter(16);
    EXPECT_EQ(s_trace.front(), "net:7:3:abcd");
}

TEST_F(FrameSystemTest, TimersFollowTheRenderTick)
{
    static std::vector<std::string> fired;
    fired.clear();
    const unsigned a = ICreate(0, 20);
    const unsigned b = ICreate(0, 21);
    s_hook = [a](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*) {
        if (hdr.msgId != FRAME_MSG_TIMER)
            return false;
        const FrameMsgTimer* timer = (const FrameMsgTimer*)wparam;
        fired.push_back(std::to_string(FrameGetChildCode(hdr.frameId)) + ":" +
                        std::to_string(timer->timerId) + "@" +
                        std::to_string((int)std::lround(timer->elapsed * 1000)));
        if (timer->timerId == 9)
            FrameDestroy(hdr.frameId); // no further timers of this frame in this tick
        if (timer->timerId == 5)
            FrameSetTimer(hdr.frameId, 5, 0); // re-set from its own handler: next tick
        return false;
    };
    FrameSetTimer(a, 1, 0);
    FrameSetTimer(a, 2, 1);
    FrameSetTimer(a, 2, 2);
    FrameSetTimer(a, 3, 0.5f);
    FrameKillTimer(a, 3);
    FrameSetTimer(b, 5, 0);
    ScheduleAfter(125);
    EXPECT_EQ(fired, (std::vector<std::string>{"20:1@125", "21:5@125"}));
    fired.clear();
    for (int i = 0; i < 15; ++i)
        ScheduleAfter(125);
    // Both timers of id 2 fire, each when the time accumulated since it was set reaches its
    // delay; b's zero timer, set again by its handler, comes back once per tick.
    int bFires = 0;
    for (const std::string& f : fired)
        bFires += f.rfind("21:5@", 0) == 0;
    EXPECT_EQ(bFires, 15);
    EXPECT_NE(std::find(fired.begin(), fired.end(), "20:2@1000"), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), "20:2@2000"), fired.end());

    // A frame destroyed by its own timer gets no further timers; others still run.
    FrameSetTimer(a, 9, 0);
    FrameSetTimer(a, 10, 0);
    fired.clear();
    ScheduleAfter(125);
    EXPECT_EQ(fired, (std::vector<std::string>{"21:5@125", "20:9@125"}));
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_ASSERT(FrameSetTimer(b, 1, -1), "seconds >= 0");
}

// A frame that asks for a picture every frame it prepares (a scene that keeps moving), on an
// interface that draws only on change. With pictures that take 300 ms (a slow machine), drawing
// leaves at least half the time to the rest, the scene is still drawn at about that pace, and
// input, a post and a frame timer that come meanwhile are each handled at the next pass, before
// any further picture. With pictures that take no time, one comes every asked period.
TEST_F(FrameSystemTest, AFrameAskingForEveryPictureLeavesTheLoopItsTurnsHoweverSlowThePictures)
{
    static unsigned drawn, ime, timers;
    static uint32_t cost;
    drawn = ime = timers = 0;
    FrameSetDrawOnChange(true);
    for (uint32_t msg : {FRAME_MSG_RENDER_DONE, FRAME_MSG_IME_STATE})
        FrameRegisterMsg(m_listener, msg);
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PREPARE: FrameRequestDraw(); break;
            case FRAME_MSG_RENDER_DONE:
                ++drawn;
                evtest::s_ms += cost; // the picture's time passes inside the pass
                break;
            case FRAME_MSG_IME_STATE: ++ime; break;
            case FRAME_MSG_TIMER: ++timers; break;
            default: break;
        }
        return false;
    };
    const auto countNet = [] {
        return std::count_if(s_trace.begin(), s_trace.end(),
                             [](const std::string& line) { return line.rfind("net:", 0) == 0; });
    };

    // Slow pictures: at most half the time goes to them, and still a third.
    cost = 300;
    ScheduleAfter(10);
    uint32_t start = evtest::s_ms;
    unsigned drawnBefore = drawn;
    while (evtest::s_ms - start < 20000)
        ScheduleAfter(10);
    const uint32_t elapsed = evtest::s_ms - start;
    const unsigned asked = drawn - drawnBefore;
    EXPECT_LE(asked * cost, elapsed / 2 + cost) << asked << " pictures in " << elapsed << " ms";
    EXPECT_GE(asked * 3 * cost, elapsed) << asked << " pictures in " << elapsed << " ms";

    // Meanwhile every 60th pass an event comes: the very next pass handles it.
    start = evtest::s_ms;
    unsigned events = 0;
    for (unsigned pass = 1; evtest::s_ms - start < 30000; ++pass)
    {
        if (pass % 60)
        {
            ScheduleAfter(10);
            continue;
        }
        const unsigned drawnThen = drawn;
        ++events;
        switch (events % 3)
        {
            case 0:
            {
                const OsMsg msg = {OS_MSG_IME_STATE, 0, 0, 0, events % 2 ? 3u : 0u, nullptr};
                OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&msg, sizeof(msg), 0, __FILE__, __LINE__)});
                const unsigned before = ime;
                ScheduleAfter(10);
                EXPECT_EQ(ime, before + 1) << "input at pass " << pass;
                break;
            }
            case 1:
            {
                const auto before = countNet();
                EventPost(s_context, 3, 7, "abcd", 4);
                ScheduleAfter(10);
                EXPECT_EQ(countNet(), before + 1) << "a post at pass " << pass;
                break;
            }
            default:
            {
                const unsigned before = timers;
                FrameSetTimer(m_listener, 1, 0);
                ScheduleAfter(10);
                EXPECT_EQ(timers, before + 1) << "a timer at pass " << pass;
                break;
            }
        }
        EXPECT_LE(drawn, drawnThen + 1) << "the event's own picture at most";
    }
    EXPECT_GE(events, 10u);

    // Pictures that take no time: one every asked period, passes every 5 ms.
    cost = 0;
    for (int i = 0; i < 200; ++i)
        ScheduleAfter(10);
    const unsigned fastBefore = drawn;
    for (int i = 0; i < 400; ++i)
        ScheduleAfter(5);
    const double periods = 2.0 / FRAME_ASKED_DRAW_PERIOD;
    EXPECT_LE(drawn - fastBefore, periods + 1);
    EXPECT_GE(drawn - fastBefore, periods * 0.9);

    // A frame that stops asking stops the drawing once it settled.
    s_hook = nullptr;
    for (int i = 0; i < 100; ++i)
        ScheduleAfter(10);
    const unsigned settled = drawn;
    for (int i = 0; i < 100; ++i)
        ScheduleAfter(10);
    EXPECT_EQ(drawn, settled);
}

} // namespace

// The same system drawing through a device on the recording back end.
#include "FrameDeviceSupport.h"
#include "Engine/Frame/FrameIdle.h"
#include "Engine/Frame/FrameInput.h"

namespace
{

using frtest::IPostClientSize;
using frtest::IRecords;
using frtest::s_device;

class FrameDeviceTest : public frtest::FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        FrameDeviceFixture::SetUp();
        StartLive();
    }
};

TEST_F(FrameDeviceTest, EachInterfaceFramePresentsAndAScreenChangeClearsOnce)
{
    // No window size is known yet: nothing is drawn.
    m_recorder->TakeDump();
    ScheduleAfter(16);
    EXPECT_EQ(IRecords(m_recorder->TakeDump()), std::vector<std::string>{});
    // The clears and presents of each frame (the root's drawing only sets viewports).
    auto framing = [&] {
        std::vector<std::string> records = IRecords(m_recorder->TakeDump());
        std::erase_if(records, [](const std::string& r) { return r != "CLEAR" && r != "PRESENT"; });
        return records;
    };
    IPostClientSize(800, 600);
    ScheduleAfter(16);
    EXPECT_EQ(framing(), (std::vector<std::string>{"CLEAR", "PRESENT"}));
    ScheduleAfter(16);
    EXPECT_EQ(framing(), (std::vector<std::string>{"PRESENT"}));

    // A full-screen input method turns on the full-screen mode's dialog mode.
    const OsMsg ime = {OS_MSG_IME_STATE, 0, 0, 0, 3, nullptr};
    OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&ime, sizeof(ime), 0, __FILE__, __LINE__)});
    ScheduleAfter(16);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE), 1u);
}

// Drawing only on change: an interface that nothing changes stops presenting once it settled,
// and input or a frame's request draws again.
TEST_F(FrameDeviceTest, DrawingOnChangeStopsPresentingWhileNothingChanges)
{
    FrameSetDrawOnChange(true);
    auto presents = [&] {
        const std::vector<std::string> records = IRecords(m_recorder->TakeDump());
        return std::count(records.begin(), records.end(), "PRESENT");
    };
    IPostClientSize(800, 600);
    ScheduleAfter(16);
    EXPECT_EQ(presents(), 1);
    // Still drawing while it settles, then nothing.
    for (int i = 0; i < 10; ++i)
        ScheduleAfter(100);
    presents();
    for (int i = 0; i < 5; ++i)
        ScheduleAfter(100);
    EXPECT_EQ(presents(), 0);
    // Input reaches the interface: it draws.
    const OsMsg ime = {OS_MSG_IME_STATE, 0, 0, 0, 0, nullptr};
    OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&ime, sizeof(ime), 0, __FILE__, __LINE__)});
    ScheduleAfter(100);
    EXPECT_EQ(presents(), 1);
    for (int i = 0; i < 10; ++i)
        ScheduleAfter(100);
    presents();
    FrameRequestDraw();
    ScheduleAfter(100);
    EXPECT_EQ(presents(), 1);

    // A focused frame's caret blinks about every half second: each blink draws its one frame and
    // nothing between (settling after each blink would draw every frame).
    const unsigned edit = FrameCreate(0, 0, 9, FrameDefProc, 0, nullptr);
    FrameSetRect(edit, {0, 0}, {10, 10});
    FrameSetFocus(edit);
    ASSERT_TRUE(FrameHasFocus(edit));
    for (int i = 0; i < 10; ++i)
        ScheduleAfter(100);
    presents();
    for (int i = 0; i < 30; ++i)
        ScheduleAfter(100);
    const auto blinks = presents();
    EXPECT_GE(blinks, 4);
    EXPECT_LE(blinks, 6);
}

} // namespace

namespace
{

TEST(FrameDeviceDeathTest, ADeviceThatDoesNotValidateIsFatal)
{
    EXPECT_ASSERT(
        {
            GrDeviceResetForTests();
            CGrRecorder recorder(GR_INTERFACE_GLES3);
            const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
            recorder.SetResult(DDI_CMD_APPLY_CHANGES, 1);
            EventSetGrDevice(device);
        },
        "Failed to validate Gr device");
}

} // namespace
