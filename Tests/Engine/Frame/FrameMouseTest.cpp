// Mouse sessions: OS mouse input in, the frame messages it turns into out.
#include "FrameInputSupport.h"

#include "Tests/Support/TestSupport.h"

#include <cstring>

namespace
{

using intest::Trace;

class FrameMouseTest : public intest::FrameInputFixture
{
};

TEST_F(FrameMouseTest, HoverClicksAndButtonsReachTheFrameUnderTheMouse)
{
    const unsigned a = Create(0, 10, {100, 100, 300, 300});
    const unsigned b = Create(a, 11, {10, 10, 60, 60}); // 110..160 on the screen
    Create(0, 12, {400, 100, 500, 200});
    FrameSetMouseFlags(b, FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL, 0);
    const unsigned keys = Create(0, 13, {0, 0, 1, 1});
    FrameRegisterKey(keys, 110, 0);
    Step();
    Run({
        {[] { Move(120, 120); }, {"11:hover:1", "11:move:b0:v1"}},
        {[] { Down(120, 120); }, {"11:down:b0:v1", "10:click:11"}},
        {[] { Up(120, 120); }, {"11:up:b0:v1"}},
        {[] { Move(200, 200); }, {"11:hover:0", "10:hover:1", "10:move:b0:v1"}},
        // A press moves the focus to the frame under it; moves then go to the holder only.
        {[] { Down(130, 130); }, {"10:hover:0", "11:hover:1", "11:down:b0:v1", "10:click:11"}},
        {[] { Move(450, 150); }, {"11:move:b0:v0"}},
        {[] { Up(450, 150); }, {"11:up:b0:v0"}}, // released elsewhere: no click
        // The OS's right button (2) is the frames' button 1; a frame without the right flag
        // is no target for it.
        {[] { Down(450, 150, 2); }, {"11:hover:0"}},
        {[] { Up(450, 150, 2); }, {}},
        {[] { Move(120, 120); }, {"11:hover:1", "11:move:b0:v1"}},
        {[] { Down(120, 120, 2); }, {"11:down:b1:v1", "10:click:11"}},
        {[] { Up(120, 120, 2); }, {"11:up:b1:v1"}},
        {[] { Down(120, 120, 1); }, {"11:hover:0"}}, // middle: no frame takes it here
        {[] { Up(120, 120, 1); }, {}},
        {[] { Move(121, 121); }, {"11:hover:1", "11:move:b0:v1"}},
        {[] { Down(121, 121, 0, true); }, {"11:down:b0:v1:dbl", "10:click:11"}},
        {[] { Up(121, 121); }, {"11:up:b0:v1"}},
        {[] { Wheel(121, 121, -120); }, {"11:wheel:-120:v1"}},
        // Buttons 3 and 4 are keys 110 and 111.
        {[] { Down(121, 121, 3); }, {"13:kdown:110"}},
        {[] { Up(121, 121, 3); }, {"13:kup:110"}},
        {[] { intest::IPostOs({OS_MSG_MOUSE_LEAVE, 0, 0, 0, 0, nullptr}); }, {"11:hover:0"}},
    });
    EXPECT_TRUE(FrameGetState(a) & FRAME_STATE_CREATED);
}

TEST_F(FrameMouseTest, FramesThatMoveUnderTheRestingPointerTakeItAtTheNextFrame)
{
    const unsigned a = Create(0, 10, {100, 100, 200, 200});
    const unsigned b = Create(0, 11, {300, 100, 400, 200});
    FrameSetTip(b, 0, intest::ITraceProc, 0, 0);
    Step();
    Run({
        {[] { Move(150, 150); }, {"10:hover:1", "10:move:b0:v1"}},
        // The pointer rests while the frames change places under it.
        {[&] { FrameSetRect(a, {500, 100}, {100, 100}); }, {"10:hover:0"}},
        {[&] { FrameSetRect(b, {120, 120}, {50, 50}); }, {"11:hover:1", "11:move:b0:v1"}},
    });
    EXPECT_TRUE(FrameGetChild(0, FRAME_CHILD_TIP));
}

// A press with no move before it (the window entered and clicked at once) still tells where the
// pointer is: when frames change under the held button, the pressed frame keeps the pointer and the
// release is its click.
TEST_F(FrameMouseTest, APressWithoutAMoveBeforeItKeepsThePointerWhereItWas)
{
    const unsigned a = Create(0, 10, {100, 100, 200, 200});
    Step();
    Run({
        {[] { Down(150, 150); }, {"10:hover:1", "10:down:b0:v1"}},
        {[&] { FrameSetRect(a, {100, 100}, {120, 100}); }, {"10:move:b0:v1"}},
        {[] { Up(150, 150); }, {"10:up:b0:v1"}},
    });
}

TEST_F(FrameMouseTest, ASecondButtonStaysWithTheFirstFrame)
{
    const unsigned a = Create(0, 10, {100, 100, 200, 200});
    const unsigned b = Create(0, 11, {300, 100, 400, 200});
    for (unsigned id : {a, b})
        FrameSetMouseFlags(id, FRAME_MOUSE_RIGHT, 0);
    Step();
    Run({
        {[] { Down(150, 150); }, {"10:hover:1", "10:down:b0:v1"}},
        {[] { Down(350, 150, 2); }, {"10:down:b1:v1"}},
        {[] { Move(360, 150); }, {"10:move:b0:v0"}}, // once, although it holds two buttons
        {[] { Up(360, 150, 2); }, {"10:up:b1:v0"}},
        {[] { Up(360, 150); }, {"10:up:b0:v0"}},
    });
    EXPECT_TRUE(FrameGetButtonState(FRAME_MOUSE_BUTTON_LEFT) == false);
}

TEST_F(FrameMouseTest, PositionsArriveInTheFramesOwnUnits)
{
    const unsigned plain = Create(0, 10, {100, 200, 300, 400});
    Create(0, 11, {500, 100, 700, 300}, FRAME_STYLE_VIEWPORT);
    Step();
    std::vector<Vec2> points;
    intest::s_hook = [&](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*) {
        if (hdr.msgId == FRAME_MSG_MOUSE_DOWN)
            points.push_back({((FrameMouseMsg*)wparam)->x, ((FrameMouseMsg*)wparam)->y});
        return false;
    };
    Click(150, 350);
    Click(600, 250);
    ASSERT_EQ(points.size(), 2u);
    // From the client's (x0, y0) corner, y up; a viewport frame gets -1..1 across itself.
    EXPECT_FLOAT_EQ(points[0].x, 50);
    EXPECT_FLOAT_EQ(points[0].y, 150);
    EXPECT_FLOAT_EQ(points[1].x, 0);
    EXPECT_FLOAT_EQ(points[1].y, 0.5f);
    (void)plain;
}

TEST_F(FrameMouseTest, AFrameThatDestroysItselfOnThePressGivesNoClick)
{
    const unsigned parent = Create(0, 10, {100, 100, 300, 300});
    const unsigned child = Create(parent, 11, {0, 0, 50, 50});
    Step();
    intest::s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        if (hdr.msgId == FRAME_MSG_MOUSE_DOWN)
            FrameDestroy(hdr.frameId);
        return false;
    };
    Down(110, 110);
    EXPECT_EQ(Step(), (Trace{"11:hover:1", "11:down:b0:v1"}));
    EXPECT_FALSE(FrameIsValid(child));
    Up(110, 110);
    EXPECT_EQ(Step(), Trace{}); // its press went with it
}

TEST_F(FrameMouseTest, DisablingOrHidingAFrameReleasesAndReevaluates)
{
    const unsigned below = Create(0, 10, {100, 100, 300, 300});
    const unsigned above = Create(0, 11, {100, 100, 300, 300});
    Step();
    Run({
        {[] { Down(150, 150); }, {"11:hover:1", "11:down:b0:v1"}},
        // Disabling it ends its press at once (no click) and takes the focus away.
        {[&] { FrameEnable(above, false); }, {}},
    });
    EXPECT_FALSE(FrameGetMouseFocus());
    Up(150, 150);
    EXPECT_EQ(Step(), Trace{});
    FrameEnable(above, true);
    Move(151, 151);
    EXPECT_EQ(Step(), (Trace{"11:hover:1", "11:move:b0:v1"}));
    // The frame hidden under the mouse: the next interface frame finds the one now under it.
    FrameShow(above, false);
    EXPECT_EQ(Step(), (Trace{"11:hover:0", "10:hover:1", "10:move:b0:v1"}));
    EXPECT_EQ(FrameGetMouseFocus(), below);
}

TEST_F(FrameMouseTest, DisabledFrameReleaseSendsTheEndOfItsPress)
{
    const unsigned frame = Create(0, 10, {100, 100, 300, 300});
    Step();
    Down(150, 150);
    Step();
    intest::s_trace.clear();
    FrameEnable(frame, false);
    EXPECT_EQ(intest::s_trace, (Trace{"10:up:b0:v0", "10:hover:0"}));
}

TEST_F(FrameMouseTest, CapturedMotionGoesToTheHolderInFrameUnits)
{
    Create(0, 10, {100, 100, 300, 300});
    Step();
    Down(150, 150);
    Step();
    intest::IPostOs({OS_MSG_MOUSE_DELTA, 10, -5, 0, 0, nullptr});
    EXPECT_EQ(Step(), (Trace{"10:captured:10,5"})); // the OS's y grows downward
    Up(150, 150);
    Step();
    intest::IPostOs({OS_MSG_MOUSE_DELTA, 10, -5, 0, 0, nullptr});
    EXPECT_EQ(Step(), Trace{}); // nothing held, nobody to tell
}

struct IDragCase
{
    const char* name;
    uint32_t flags;
    int32_t accept; // what the target writes
    std::vector<intest::ISessionStep> steps;
    const char* dropped; // the data the target got with the drop
};

TEST_F(FrameMouseTest, DragAndDrop)
{
    static char s_data[4];
    static std::string s_dropped;
    auto cases = [] {
        return std::vector<IDragCase>{
            {"drop on release, accepted", 0, 1,
             {
                 {[] { Down(150, 150); }, {"10:hover:1", "10:down:b0:v1", "10:dragmove:k7:a0"}},
                 {[] { Move(350, 150); },
                  {"11:target:1", "11:dragover:k7", "10:dragmove:k7:a1"}},
                 // The drop ends the press without a click; then the frame under the mouse
                 // takes the focus.
                 {[] { Up(350, 150); },
                  {"11:dragover:k7", "11:drop:k7", "10:dragend:k7:a1", "11:target:0",
                   "10:up:b0:v0", "10:hover:0", "11:hover:1", "11:move:b0:v1"}},
             },
             "abc"},
            {"drop on release, refused", 0, 0,
             {
                 {[] { Down(150, 150); }, {"10:hover:1", "10:down:b0:v1", "10:dragmove:k7:a0"}},
                 {[] { Move(350, 150); },
                  {"11:target:1", "11:dragover:k7", "10:dragmove:k7:a0"}},
                 {[] { Up(350, 150); },
                  {"11:dragover:k7", "10:dragend:k7:a0", "11:target:0", "10:up:b0:v0",
                   "10:hover:0", "11:hover:1", "11:move:b0:v1"}},
             },
             ""},
            {"click to pick up, click to drop", FRAME_DRAG_DROP_ON_PRESS, 1,
             {
                 {[] { Down(150, 150); }, {"10:hover:1", "10:down:b0:v1", "10:dragmove:k7:a0"}},
                 {[] { Up(150, 150); }, {"10:up:b0:v1"}},
                 {[] { Move(350, 150); },
                  {"11:target:1", "11:dragover:k7", "10:dragmove:k7:a1"}},
                 // The dropping press is used up: nobody holds it.
                 {[] { Down(350, 150); },
                  {"11:dragover:k7", "11:drop:k7", "10:dragend:k7:a1", "11:target:0"}},
                 {[] { Up(350, 150); }, {}},
             },
             "abc"},
            {"escape cancels", 0, 1,
             {
                 {[] { Down(150, 150); }, {"10:hover:1", "10:down:b0:v1", "10:dragmove:k7:a0"}},
                 {[] { Move(350, 150); },
                  {"11:target:1", "11:dragover:k7", "10:dragmove:k7:a1"}},
                 {[] { KeyDown(9); }, {"10:dragend:k7:a0", "11:target:0", "10:move:b0:v0"}},
             },
             ""},
        };
    };
    for (const IDragCase& c : cases())
    {
        SCOPED_TRACE(c.name);
        Move(10, 10);
        const unsigned source = Create(0, 10, {100, 100, 200, 200});
        const unsigned target = Create(0, 11, {300, 100, 400, 200});
        FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
        Step();
        s_dropped.clear();
        const uint32_t flags = c.flags;
        const int32_t accept = c.accept;
        intest::s_hook = [=](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*) {
            if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && hdr.frameId == source &&
                !FrameIsDestroying(source) && ((FrameMouseMsg*)wparam)->value == 1)
            {
                memcpy(s_data, "abc", 4);
                FrameDragStart(source, FRAME_MOUSE_BUTTON_LEFT, flags, 7, s_data, 4);
                memcpy(s_data, "xyz", 4); // the drag keeps its own copy
            }
            const FrameDragMsg* drag = (const FrameDragMsg*)wparam;
            if (hdr.msgId == FRAME_MSG_DRAG_OVER)
                *(int32_t*)drag->acceptance = accept;
            if (hdr.msgId == FRAME_MSG_DROP)
                s_dropped = (const char*)drag->data;
            return false;
        };
        Run(c.steps);
        EXPECT_FALSE(FrameGetState(target) & FRAME_STATE_DROP_TARGET);
        EXPECT_EQ(s_dropped, c.dropped);
        intest::s_hook = nullptr;
        Up(10, 10);
        Move(10, 10);
        Step();
        FrameDestroy(source);
        FrameDestroy(target);
        Step();
    }
}

TEST_F(FrameMouseTest, EphemeralFramesCloseWhenClickedAwayInnermostFirst)
{
    Create(0, 10, {600, 100, 700, 200});
    const unsigned outer = Create(0, 20, {100, 100, 400, 400}, FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL);
    const unsigned inner = Create(outer, 21, {10, 10, 100, 100}, FRAME_STYLE_EPHEMERAL);
    Step();
    EXPECT_TRUE(FrameIsValid(outer)); // created inside the first: both stay open
    Click(650, 150);
    EXPECT_FALSE(FrameIsValid(inner));
    EXPECT_TRUE(FrameIsValid(outer));
    Click(300, 300); // inside the one left: it stays
    EXPECT_TRUE(FrameIsValid(outer));
    KeyDown(9);
    Step();
    EXPECT_FALSE(FrameIsValid(outer));

    // A new ephemeral frame outside the current one closes it.
    const unsigned first = Create(0, 22, {100, 100, 200, 200}, FRAME_STYLE_EPHEMERAL);
    Create(0, 23, {300, 100, 400, 200}, FRAME_STYLE_EPHEMERAL);
    EXPECT_FALSE(FrameIsValid(first));
}

TEST_F(FrameMouseTest, EscapeWithNothingToCloseReachesTheFocus)
{
    const unsigned edit = Create(0, 10, {100, 100, 200, 200});
    FrameSetFocus(edit);
    KeyDown(9);
    EXPECT_EQ(Step(), (Trace{"10:kdown:9"}));
}

TEST_F(FrameMouseTest, DragStartAssertsItsSource)
{
    EXPECT_ASSERT(FrameDragStart(0, 0, 0, 0, nullptr, 0), "sourceFrameId");
}

} // namespace
