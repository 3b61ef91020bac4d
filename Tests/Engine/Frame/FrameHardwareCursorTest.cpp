// The hardware cursor under a private X server: the frame system on a device of the OpenGL ES 3
// back end, whose window shows the built-in arrow as its cursor.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"

#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/Xvfb.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

HGrDevice s_windowDevice;

void IStartOnWindow(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    s_windowDevice = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(s_windowDevice);
    GrDeviceSetModeMetric(s_windowDevice, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 160);
    GrDeviceSetModeMetric(s_windowDevice, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 120);
    GrDeviceSetMode(s_windowDevice, GR_MODE_WINDOWED);
    FrameInitialize(s_windowDevice);
}

class FrameHardwareCursorTest : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        // Earlier tests may have found no display before the private server ran.
        OsX11CloseDisplay();
        EventFixture::SetUp();
        GrDeviceResetForTests();
        GrIdResetForTests();
        GrPerfResetForTests();
        GrTransformResetForTests();
        GlDdiSetSurfaceSeam(GlSurfaceSeamWindow());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
        m_started = true;
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        FrameShutdown();
        const unsigned exits = EventGetExitRequestsForTests();
        EventQuit();
        for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
            Schedule();
        EventResetForTests();
        if (s_windowDevice)
            HandleClose(s_windowDevice);
        s_windowDevice = HGrDevice();
        // The window object goes when its destruction arrives through the display.
        for (int i = 0; i < 20; ++i)
        {
            XSync(OsX11GetDisplay(), False);
            int quit = 0;
            while (OsInputPumpMessage(&quit))
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        GrTransformResetForTests();
        EventFixture::TearDown();
        OsX11CloseDisplay();
    }

    bool m_started = false;
};

TEST_F(FrameHardwareCursorTest, TheWindowShowsTheBuiltInArrow)
{
    evtest::s_context = EventCreateContext(IStartOnWindow, 0, nullptr, nullptr);
    Schedule();
    ASSERT_TRUE(s_windowDevice);
    for (int i = 0; i < 5; ++i)
        ScheduleAfter(16);
    Display* display = OsX11GetDisplay();
    ASSERT_NE(display, nullptr);
    const Window window = (Window)GrDeviceGetWindow(s_windowDevice);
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
                EXPECT_TRUE(pixel(x, y) == 0xFF000000u || pixel(x, y) == 0xFFFFFFFFu) << x << "," << y;
            }
    EXPECT_EQ(lowest, 20u);
    EXPECT_LT(widest, 16u);
    XFree(shown);
}

} // namespace
