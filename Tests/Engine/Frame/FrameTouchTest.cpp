// Touch sessions: touches reach the frames they land on, and the first one nobody takes drives
// the mouse.
#include "FrameInputSupport.h"

#include "Tests/Support/TestSupport.h"

namespace
{

using intest::Trace;

// The three frames shared by these tests, built anew for each one. Traces name frames by the code
// given to Create (61 the parent, 60 and 62 its children), not by the ids kept in the members.
class FrameTouchTest : public intest::FrameInputFixture
{
protected:
    void SetUp() override
    {
        FrameInputFixture::SetUp();
        m_parent = Create(0, 61, {50, 50, 450, 450});
        m_touch = Create(m_parent, 60, {50, 50, 150, 150}); // 100..200 on the screen
        // Offset by the parent's corner at 50 this covers x 300..400 and y 100..200 on the screen,
        // so a touch at (350, 150) lands here. It gets no touch flags, unlike m_touch.
        m_mouseOnly = Create(m_parent, 62, {250, 50, 350, 150});
        FrameSetTouchFlags(m_touch, FRAME_TOUCH_TAKES, 0);
        Step();
    }


    // The three helpers only send the system message; the frame messages it causes are collected
    // by the next Step.
    static void TouchDown(uint32_t index, float x, float y) { Touch(OS_MSG_TOUCH_DOWN, index, x, y); }
    static void TouchMove(uint32_t index, float x, float y) { Touch(OS_MSG_TOUCH_MOVE, index, x, y); }
    static void TouchUp(uint32_t index, float x, float y) { Touch(OS_MSG_TOUCH_UP, index, x, y); }

    unsigned m_parent = 0, m_touch = 0, m_mouseOnly = 0;
};

TEST_F(FrameTouchTest, AnUntakenTouchClicksTheMouseAndTwoTapsMakeADoubleClick)
{
    // The drag to x 260 leaves frame 60 (100..200), yet 60 still hears both the touch and the
    // mouse move, now with v0: the frame that got the press keeps both until the lift. The second
    // tap brings no hover line because the mouse is already over 60.
    Run({
        {[] { TouchDown(0, 150, 150); },
         {"60:tdown:0:v1", "61:tap:60", "60:hover:1", "60:move:b0:v1", "60:down:b0:v1",
          "61:click:60"}},
        {[] { TouchMove(0, 160, 160); }, {"60:tmove:0:v1", "60:move:b0:v1"}},
        {[] { TouchMove(0, 260, 160); }, {"60:tmove:0:v0", "60:move:b0:v0"}},
        {[] { TouchUp(0, 160, 160); }, {"60:tup:0:v0", "60:up:b0:v1"}},
        {[] { TouchDown(0, 150, 150); },
         {"60:tdown:0:v1", "61:tap:60", "60:move:b0:v1", "60:down:b0:v1:dbl", "61:click:60"}},
        {[] { TouchUp(0, 150, 150); }, {"60:tup:0:v0", "60:up:b0:v1"}},
    });
    Step(600);
    TouchDown(0, 150, 150); // more than 500 ms later: a single tap again
    EXPECT_EQ(Step(), (Trace{"60:tdown:0:v1", "61:tap:60", "60:move:b0:v1", "60:down:b0:v1",
                             "61:click:60"}));
}

TEST_F(FrameTouchTest, ATakenTouchLeavesTheMouseAlone)
{
    // For a touch-down, lparam points at a result word; writing 1 there claims the touch, so no
    // hover, move or down line follows the tap.
    intest::s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t*) {
        if (hdr.msgId == FRAME_MSG_TOUCH_DOWN)
            *(uintptr_t*)lparam = 1;
        return false;
    };
    Run({
        {[] { TouchDown(0, 150, 150); }, {"60:tdown:0:v1", "61:tap:60"}},
        {[] { TouchUp(0, 150, 150); }, {"60:tup:0:v0"}},
    });
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
}

TEST_F(FrameTouchTest, ASecondFingerNeedsTheMultiTouchFlag)
{
    Run({
        {[] { TouchDown(0, 150, 150); },
         {"60:tdown:0:v1", "61:tap:60", "60:hover:1", "60:move:b0:v1", "60:down:b0:v1",
          "61:click:60"}},
        {[] { TouchDown(1, 170, 170); }, {}}, // nowhere to go, and no mouse for it
        {[] { TouchUp(1, 170, 170); }, {}},
    });
    // Set while finger 0 is still down and driving the mouse. Finger 1 now gets touch messages but
    // no mouse ones, and the lift of finger 0 still releases the button.
    FrameSetTouchFlags(m_touch, FRAME_TOUCH_MULTI, 0);
    Run({
        {[] { TouchDown(1, 170, 170); }, {"60:tdown:1:v1", "61:tap:60"}},
        {[] { TouchUp(1, 170, 170); }, {"60:tup:1:v0"}},
        {[] { TouchUp(0, 150, 150); }, {"60:tup:0:v0", "60:up:b0:v1"}},
    });
}

TEST_F(FrameTouchTest, MouseFramesTakeTheFirstTouch)
{
    Run({
        {[] { TouchDown(0, 350, 150); },
         {"62:tdown:0:v1", "61:tap:62", "62:hover:1", "62:move:b0:v1", "62:down:b0:v1",
          "61:click:62"}},
        {[] { TouchUp(0, 350, 150); }, {"62:tup:0:v0", "62:up:b0:v1"}},
    });
}

TEST_F(FrameTouchTest, ATouchWhoseFrameWentStillReleasesTheMouse)
{
    TouchDown(0, 150, 150);
    // The press has to be delivered before the destroy, so that frame 60 holds both the touch and
    // the mouse button when it goes.
    Step();
    FrameDestroy(m_touch);
    // With 60 gone, (150, 150) falls on the parent alone, which gets the hover and move but no
    // button-up. The next touch has index 2, so driving the mouse is not tied to index 0.
    Run({
        // No frame hears the lift; the mouse press ends and the mouse finds the parent.
        {[] { TouchUp(0, 150, 150); }, {"61:hover:1", "61:move:b0:v1"}},
        // The primary touch ended: the next one drives the mouse again.
        {[] { TouchDown(2, 350, 150); },
         {"62:tdown:2:v1", "61:tap:62", "61:hover:0", "62:hover:1", "62:move:b0:v1",
          "62:down:b0:v1", "61:click:62"}},
    });
}

} // namespace
