// The window-surface path under a private X server: the device window's EGL surface presents
// frames, and a new size re-creates the surface at that size; once the server has gone, a present
// shows nothing and returns at once.
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/Xvfb.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

TEST_F(GlesDeviceTest, WindowSurfacePresentsFramesAndSurvivesAResize)
{
    VY_REQUIRE_XVFB();
    ASSERT_EQ(Open(GlSurfaceSeamWindow()), DDI_OK);
    uintptr_t window = 0;
    CDdiWriter writer;
    writer.Add<DdiCmdGetWindow>(DDI_CMD_GET_WINDOW)->window = &window;
    EXPECT_EQ(Run(writer), DDI_OK);
    EXPECT_NE(window, 0u);

    const uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t color : colors)
    {
        ASSERT_EQ(Clear(1, color), DDI_OK);
        GlesPixels pixels;
        ASSERT_TRUE(ReadPixels(&pixels));
        EXPECT_EQ(pixels.width, kWidth);
        EXPECT_EQ(pixels.height, kHeight);
        EXPECT_EQ(pixels.bytes[0], (uint8_t)(color >> 16));
        EXPECT_EQ(pixels.bytes[1], (uint8_t)(color >> 8));
        writer.Clear();
        writer.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
        EXPECT_EQ(Run(writer), DDI_OK);
    }

    SetSize(96, 80);
    writer.Clear();
    writer.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    ASSERT_EQ(Run(writer), DDI_OK);
    ASSERT_EQ(Clear(1, 0xFF102030), DDI_OK);
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    EXPECT_EQ(pixels.width, 96u);
    EXPECT_EQ(pixels.height, 80u);
    EXPECT_EQ(pixels.bytes[(size_t)79 * pixels.pitch + 95 * 4], 0x10);
    writer.Clear();
    writer.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
    EXPECT_EQ(Run(writer), DDI_OK);

    // A cursor from a 32 x 32 texture; a larger one is refused (it would not fit the cursor).
    for (uint32_t id : {5u, 6u})
    {
        FakeTexture& fake = GlesFakeTexture(id);
        fake.width = fake.height = id == 5 ? 32 : 64;
        GlesFakeTextureFill(&fake, id);
    }
    LogQueue* log = LogQueueCreate(0);
    for (uint32_t id : {5u, 6u, DDI_INVALID_ID})
    {
        writer.Clear();
        DdiCmdSetCursor* cursor = writer.Add<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
        cursor->textureId = id;
        cursor->hotSpotX = cursor->hotSpotY = 3;
        EXPECT_EQ(Run(writer), DDI_OK) << id;
    }
    int severity = 0;
    bool refused = false;
    while (const char16_t* line = LogQueueRead(log, &severity))
        refused = refused || std::u16string(line).find(u"GlES cursor texture 6 is 64x64") == 0;
    EXPECT_TRUE(refused);
    LogQueueDestroy(log);

    // The window object goes when its destruction arrives through the display.
    Close();
    for (int i = 0; i < 20; ++i)
    {
        XSync(OsX11GetDisplay(), False);
        int quit = 0;
        while (OsInputPumpMessage(&quit))
        {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace
{
std::atomic<int> s_losses{0};
}

// The server of the device's window is killed between two frames, before anything has read from
// its connection. Mesa's software swap on a connection that failed spends tens of seconds in
// every present; the present must find the loss first, show nothing and take the program's way
// out (the loss procedure, once).
TEST_F(GlesDeviceTest, APresentAfterTheServerWentAwayShowsNothingAndReturnsAtOnce)
{
    std::string why;
    XvfbServer server;
    if (!server.Start(&why))
        GTEST_SKIP() << "no X server for this test: " << why;
    // A process of its own (the test program run again for this test): the connection is the
    // process's, and here it leads to this test's server.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", server.Display().c_str(), 1);
            OsX11SetLostProc([] { ++s_losses; });
            CDdiWriter present;
            present.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
            if (Open(GlSurfaceSeamWindow()) != DDI_OK || Clear(1, 0xFF00FF00) != DDI_OK || Run(present) != DDI_OK)
                _exit(2);
            server.Kill();
            const auto start = std::chrono::steady_clock::now();
            for (const uint32_t color : {0xFFFF0000u, 0xFF0000FFu})
            {
                Clear(1, color);
                Run(present);
            }
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            fprintf(stderr, "two presents: %lld ms, loss procedure ran %d times, lost %d\n", ms, s_losses.load(),
                    (int)OsX11IsDisplayLost());
            _exit(ms < 3000 && s_losses == 1 && OsX11IsDisplayLost() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
