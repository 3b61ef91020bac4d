/*
 * Checks how frames are placed and measured inside a shrinking margins rectangle, and how the
 * window size determines the virtual screen. In the margin tests a hook answers the measure
 * message with a fixed size, a placement call records where the frame should go and reduces the
 * margins, and a layout pass then yields the rectangle to compare. The scale tests set screen
 * metrics and read back scale, dimensions and the resulting broadcast. Rectangles are written x0,
 * y0, x1, y1.
 */
#include "FrameTestSupport.h"

#include "Tests/Support/TestSupport.h"

using namespace frtest;

namespace
{

class FrameMarginsTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // Every child wants 30 x 20.
        s_hook = [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*) {
            // Codes from 10 up are the measured children; the parent has code 1 and is left alone.
            if (hdr.msgId == FRAME_MSG_MEASURE && FrameGetChildCode(hdr.frameId) >= 10)
                ((FrameMsgMeasure*)wparam)->result = {30, 20};
            return false;
        };
        m_parent = CreateAt(0, 1, {0, 0, 200, 100});
    }

    // Runs a layout pass before reading, since the rectangle is a result of layout and not of the
    // placement call alone.
    Rect Placed(unsigned frame)
    {
        FrameLayoutPass();
        return FrameGetOuterRect(frame);
    }

    unsigned m_parent = 0;
};

struct MarginCase
{
    const char* name;
    uint32_t flags;
    uint32_t inputMask;
    float width, height;
    Rect placed;
    Rect marginsAfter;
};

TEST_F(FrameMarginsTest, PlacesAgainstEdgesAndConsumes)
{
    // Flags 0x4 and 0x8 pick the x0 and x1 edge, 0x1 and 0x10 the y0 and y1 edge, 0x2 centres,
    // 0x20 and 0x40 fill x and y, 0x80 and 0x100 consume x and y. Centring 30 x 20 in 200 x 100
    // gives x0 = (200 - 30) / 2 = 85 and y0 = (100 - 20) / 2 = 40. Consuming a filled axis leaves
    // nothing, and both edges meet in the middle, at 100 or 50.
    const MarginCase cases[] = {
        {"x0, y0, consume x", 0x4 | 0x1 | 0x80, 0, 0, 0, {0, 0, 30, 20}, {30, 0, 200, 100}},
        {"x1, y1, consume y", 0x8 | 0x10 | 0x100, 0, 0, 0, {170, 80, 200, 100},
         {0, 0, 200, 80}},
        {"centred", 0x2, 0, 0, 0, {85, 40, 115, 60}, {0, 0, 200, 100}},
        {"fill x, consume x collapses", 0x20 | 0x1 | 0x80, 0, 0, 0, {0, 0, 200, 20},
         {100, 0, 100, 100}},
        {"fill y, consume y collapses", 0x4 | 0x40 | 0x100, 0, 0, 0, {0, 0, 30, 100},
         {0, 50, 200, 50}},
        {"at most 25 wide", 0x4 | 0x1, 0x2, 25, 0, {0, 0, 25, 20}, {0, 0, 200, 100}},
        {"at least 40 wide, exactly 50 high", 0x4 | 0x1, 0x4 | 0x8, 40, 50, {0, 0, 40, 50},
         {0, 0, 200, 100}},
    };
    for (const MarginCase& c : cases)
    {
        const unsigned frame = Create(m_parent, 10);
        // Made anew for each case, because placement changes the margins it is given.
        Rect margins = {0, 0, 200, 100};
        FrameMarginsParams params = {c.inputMask, c.width, c.height, 0, 0, 0, 0};
        FramePlaceInMargins(frame, c.flags, &margins, &params);
        EXPECT_TRUE(IRectEq(Placed(frame), c.placed)) << c.name;
        EXPECT_TRUE(IRectEq(margins, c.marginsAfter)) << c.name;
        // The call also reports the width it settled on, after limits: 25 and 40 in the last two
        // cases instead of the wanted 30.
        EXPECT_FLOAT_EQ(params.resultWidth, c.placed.x1 - c.placed.x0) << c.name;
        FrameDestroy(frame);
    }
}

TEST_F(FrameMarginsTest, SuccessiveFramesGoBesideEachOther)
{
    Rect margins = {0, 0, 200, 100};
    const unsigned a = Create(m_parent, 10);
    const unsigned b = Create(m_parent, 11);
    // Frame a takes x 0 to 30 and moves the left margin to 30, so b lands at 30 to 60.
    FramePlaceInMargins(a, 0x4 | 0x1 | 0x80, &margins, nullptr);
    FramePlaceInMargins(b, 0x4 | 0x1 | 0x80, &margins, nullptr);
    EXPECT_TRUE(IRectEq(Placed(b), {30, 0, 60, 20}));
    // Consuming more than is left stops at the opposite edge.
    FrameMarginsConsume(500, 0x4 | 0x1, &margins);
    // The left margin stood at 60 after both placements; adding 500 is clamped to 200, and y is
    // clamped to 100 in the same way.
    EXPECT_TRUE(IRectEq(margins, {200, 100, 200, 100}));
    Vec2 occupied = {0, 0};
    Rect shrink = {0, 0, 200, 100};
    FrameShrinkMargins(15, 0x8 | 0x10, &shrink, &occupied);
    EXPECT_FLOAT_EQ(occupied.x, 15);
    EXPECT_FLOAT_EQ(occupied.y, 15);

    // Measuring sums widths when consuming and keeps the largest otherwise.
    Rect m1 = {0, 0, 200, 100};
    Vec2 summed = {0, 0};
    FrameMeasureInMargins(a, 0x4 | 0x1 | 0x80, &m1, &summed, nullptr);
    FrameMeasureInMargins(b, 0x4 | 0x1 | 0x80, &m1, &summed, nullptr);
    // 30 + 30 along the consumed axis; the height is not consumed and stays at the larger 20.
    EXPECT_FLOAT_EQ(summed.x, 60);
    EXPECT_FLOAT_EQ(summed.y, 20);
    Rect m2 = {0, 0, 200, 100};
    Vec2 largest = {0, 0};
    FrameMeasureInMargins(a, 0x4 | 0x1, &m2, &largest, nullptr);
    FrameMeasureInMargins(b, 0x4 | 0x1, &m2, &largest, nullptr);
    EXPECT_FLOAT_EQ(largest.x, 30);

    // 0x1 names a y edge and 0x4 an x edge, so each of these calls lacks one axis.
    EXPECT_ASSERT(FramePlaceInMargins(a, 0x1, &m2, nullptr),
                  "No horizontal placement flags were specified.");
    EXPECT_ASSERT(FramePlaceInMargins(a, 0x4, &m2, nullptr),
                  "No vertical placement flags were specified.");
    // The flags 0x5 cover both axes, so the illegal input bit is what trips the assertion.
    FrameMarginsParams bad = {0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_ASSERT(FramePlaceInMargins(a, 0x5, &m2, &bad),
                  "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
}

struct ScaleCase
{
    uint32_t width, height;
    float scale;
    float screenWidth, screenHeight;
};

class FrameScaleTest : public FrameFixture
{
};

TEST_F(FrameScaleTest, SmallWindowsGetALargerVirtualScreen)
{
    // For 640 x 480 the smaller ratio is 640 / 792 = 0.808, giving 792 wide and 480 / 0.808 = 594
    // high. The diagonal of 800 x 600 is 1000, under 1280, so it becomes about 889 x 667. The last
    // two have diagonals above 1280 and keep one unit per pixel.
    const ScaleCase cases[] = {
        // Below 792 x 536 the screen grows to fit: k = min(480 / 536, 640 / 792).
        {640, 480, 1, 792, 594},
        // Below 1280 on the diagonal the fonts shrink by 0.9: units per pixel 1 / 0.9.
        {800, 600, 1 / 0.9f, 800 / 0.9f, 600 / 0.9f},
        {1920, 1080, 1, 1920, 1080},
        {1280, 1024, 1, 1280, 1024},
    };
    for (const ScaleCase& c : cases)
    {
        FrameSetScreenMetrics(c.width, c.height, 96, 96);
        EXPECT_NEAR(FrameGetScale(), c.scale, 1e-4) << c.width;
        EXPECT_NEAR(FrameGetScreenDims().x, c.screenWidth, 0.01) << c.width;
        EXPECT_NEAR(FrameGetScreenDims().y, c.screenHeight, 0.01) << c.width;
    }
    // The root follows the screen at the next layout.
    FrameRelayoutAll();
    FrameLayoutPass();
    // Id 0 reads the root. The expected size is that of the last table row, so reordering the
    // cases changes it.
    EXPECT_TRUE(IRectEq(FrameGetClientRect(0), {0, 0, 1280, 1024}));
}

TEST_F(FrameScaleTest, ScreenChangesAreBroadcastOncePerSize)
{
    const unsigned frame = Create(0, 1);
    FrameRegisterMsg(frame, FRAME_MSG_SCREEN_CHANGED);
    static int changes;
    changes = 0;
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        changes += hdr.msgId == FRAME_MSG_SCREEN_CHANGED;
        return false;
    };
    FrameSetScreenMetrics(1600, 900, 96, 96);
    FrameSetScreenMetrics(1600, 900, 144, 144);
    FrameSetScreenMetrics(1024, 768, 96, 96);
    // The second call repeats 1600 x 900 and differs in its last two arguments, which sends
    // nothing. The count also relies on the screen not being 1600 x 900 beforehand.
    EXPECT_EQ(changes, 2);
}

} // namespace
