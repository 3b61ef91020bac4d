// The offscreen backend of the native windows: windows without an X server, their screen and
// DPI, posted events in order before timers on the backend's own clock, the close box, and
// repaints into the bitmap.
#include <gtest/gtest.h>

#include "Base/Os/Window/OsWindow.h"

#include <vector>

namespace
{

struct Probe : OsWindow
{
    std::vector<OsMsg> events;
    int paints = 0;
    ~Probe()
    {
        if (m_index != ~0u)
            OsWindowDestroyData(this);
    }
    void OnEvent(const OsMsg& m) override { events.push_back(m); }
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override
    {
        ++paints;
        pixels[0] = 0x12; // the first pixel's blue
    }
};

class OffscreenWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { OsWindowOffscreenEnd(); }
};

OsMsg Mouse(uint32_t type, int32_t x, int32_t y)
{
    OsMsg m = {};
    m.type = type;
    m.x = x;
    m.y = y;
    return m;
}

TEST_F(OffscreenWindowTest, WindowsHaveTheScreenAndDpiGivenAndScaleTheirPointer)
{
    OsWindowOffscreenBegin(1280, 720, 144);
    int32_t screen[2];
    OsGetScreenSize(screen);
    EXPECT_EQ(screen[0], 1280);
    EXPECT_EQ(screen[1], 720);
    EXPECT_FLOAT_EQ(OsGetDpiScale(), 1.5f);

    Probe probe;
    OsWindowCreate(&probe, "Probe", 200, 100, true);
    EXPECT_NE(OsWindowGetHandle(&probe), 0u);
    EXPECT_EQ(OsWindowGetCurrent(), OsWindowGetHandle(&probe));
    unsigned width, height;
    OsWindowGetPixelSize(&probe, &width, &height);
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 150u);

    EXPECT_EQ(OsWindowGetPixels(&probe, &width, &height), nullptr);
    OsWindowRepaint(&probe);
    const uint8_t* pixels = OsWindowGetPixels(&probe, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 152u); // rows of whole multiples of 4 pixels
    EXPECT_EQ(pixels[0], 0x12);
    EXPECT_EQ(pixels[3], 0xF0); // the dialog face elsewhere

    // Positions arrive in pixels and reach the window in 96-DPI units.
    OsWindowOffscreenPost(&probe, Mouse(OS_MSG_MOUSE_MOVE, 150, 75));
    EXPECT_EQ(OsWindowPumpMessage(0), 1);
    ASSERT_EQ(probe.events.size(), 1u);
    EXPECT_EQ(probe.events[0].x, 100);
    EXPECT_EQ(probe.events[0].y, 50);
}

TEST_F(OffscreenWindowTest, PostedEventsComeInOrderBeforeTimersOnTheBackendsClock)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    Probe first, second;
    OsWindowCreate(&first, "First", 100, 100, true);
    OsWindowCreate(&second, "Second", 100, 100, true);
    OsWindowSetTimer(&first, 500);
    const uint32_t start = OsWindowGetTimeMs();

    OsWindowOffscreenPost(&second, Mouse(OS_MSG_BUTTON_DOWN, 1, 1));
    OsWindowOffscreenPost(nullptr, Mouse(OS_MSG_BUTTON_UP, 2, 2)); // the current window: second
    OsWindowOffscreenAdvance(500);
    EXPECT_EQ(OsWindowPumpMessage(0), 1);
    EXPECT_EQ(OsWindowPumpMessage(0), 1);
    ASSERT_EQ(second.events.size(), 2u);
    EXPECT_EQ(second.events[0].type, (uint32_t)OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(second.events[1].type, (uint32_t)OS_MSG_BUTTON_UP);
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(OsWindowPumpMessage(0), 1);
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].type, (uint32_t)OS_MSG_TIMER);

    // With nothing else to come, a waiting pump runs the clock on to the next tick.
    EXPECT_EQ(OsWindowPumpMessage(1), 1);
    ASSERT_EQ(first.events.size(), 2u);
    EXPECT_EQ(OsWindowGetTimeMs() - start, 1000u);
    OsWindowKillTimer(&first);
    EXPECT_EQ(OsWindowPumpMessage(1), 1);
    EXPECT_EQ(first.events.size(), 2u);
}

TEST_F(OffscreenWindowTest, TheCloseBoxDestroysTheWindowWithoutAnEvent)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    Probe probe;
    OsWindowCreate(&probe, "Probe", 100, 100, true);
    // Events for a window that has gone are dropped.
    OsWindowOffscreenCloseBox(nullptr);
    OsWindowOffscreenPost(&probe, Mouse(OS_MSG_MOUSE_MOVE, 1, 1));
    EXPECT_EQ(OsWindowPumpMessage(0), 1);
    EXPECT_EQ(OsWindowGetHandle(&probe), 0u);
    EXPECT_EQ(OsWindowGetCurrent(), 0u);
    EXPECT_EQ(OsWindowPumpMessage(0), 0);
    EXPECT_TRUE(probe.events.empty());
    EXPECT_EQ(OsWindowClose(&probe), 0);
}

} // namespace
