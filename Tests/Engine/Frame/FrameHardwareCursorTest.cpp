// The hardware cursor under a private X server: the frame system on a device of the OpenGL ES 3
// back end, whose window shows the built-in arrow as its cursor.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace
{

class FrameHardwareCursorTest : public frwin::FrameWindowFixture
{
protected:
    // After five frames the pointer over the window shows the built-in arrow.
    void ExpectTheBuiltInArrow()
    {
        for (int i = 0; i < 5; ++i)
            ScheduleAfter(16);
        Display* display = OsX11GetDisplay();
        ASSERT_NE(display, nullptr);
        const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
        ASSERT_NE(window, 0u);
        XWarpPointer(display, 0, window, 0, 0, 0, 0, 20, 20);
        XSync(display, False);
        XFixesCursorImage* shown = XFixesGetCursorImage(display);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, 32);
        EXPECT_EQ(shown->height, 32);
        EXPECT_EQ(shown->xhot, 0);
        EXPECT_EQ(shown->yhot, 0);
        auto pixel = [&](unsigned x, unsigned y) { return (uint32_t)shown->pixels[y * 32 + x]; };
        // An arrow 21 pixels high with its tip on the top-left pixel: a black outline filled with
        // white, transparent around it.
        EXPECT_EQ(pixel(0, 0), 0xFF000000u);
        EXPECT_EQ(pixel(1, 5), 0xFFFFFFFFu);
        EXPECT_EQ(pixel(5, 1), 0u);
        unsigned lowest = 0, widest = 0;
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x)
                if (pixel(x, y) >> 24)
                {
                    lowest = std::max(lowest, y);
                    widest = std::max(widest, x);
                    EXPECT_TRUE(pixel(x, y) == 0xFF000000u || pixel(x, y) == 0xFFFFFFFFu)
                        << x << "," << y;
                }
        EXPECT_EQ(lowest, 20u);
        EXPECT_LT(widest, 16u);
        XFree(shown);
    }
};

// A frame that clears the device each time it prepares, as a scene behind the interface does.
uintptr_t IClearingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
    {
        const uint32_t grey = 0xFF404040;
        GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &grey);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void IStartClearingFrame()
{
    const unsigned id = FrameCreate(0, 0, 1, IClearingProc, 0, nullptr);
    ASSERT_NE(id, 0u);
    FrameRegisterMsg(id, FRAME_MSG_PREPARE);
}

TEST_F(FrameHardwareCursorTest, TheWindowShowsTheBuiltInArrow)
{
    Start(160, 120, true);
    ExpectTheBuiltInArrow();
}

// The clear leaves the frame's first sub-frame open until the present.
TEST_F(FrameHardwareCursorTest, TheArrowIsShownWhileAFrameClearsTheDeviceAsItPrepares)
{
    Start(160, 120, true, IStartClearingFrame);
    ExpectTheBuiltInArrow();
}

} // namespace
