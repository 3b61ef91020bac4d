// The interface's device start under the private X server: the OpenGL ES back end answers a
// display-mode list the test sets and refuses the modes the case names, and
// UiCreateDevice must land on the mode the fallback chain names (saved full-screen mode with a
// listed or an unlisted refresh rate, a saved size that is not listed, safe start, the windowed
// flag, the window failing, every mode failing).
#include <gtest/gtest.h>

#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Tests/Support/Xvfb.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiStart.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{

// One entry of the display-mode list that IModesBackEnd answers by index.
struct IListedMode
{
    uint32_t width, height, bits, refresh;
};

// A mode the back end refuses to validate: {mode, width, height, colour bits}, 0 matching any
// width or depth.
struct IRefusedMode
{
    uint32_t mode, width, height, bits;
};

// The back end is a plain function without a context argument, so each case passes its lists
// through these globals.
std::vector<IListedMode> s_listedModes;
std::vector<IRefusedMode> s_refused;

// Compares the mode and metrics set on the device with each entry of s_refused. A width of 0 skips
// the height as well, and 0 bits match any depth.
bool IRefuses(uint32_t deviceIndex)
{
    uint32_t mode = 0, width = 0, height = 0, bits = 0;
    // A device that has no mode yet cannot match an entry and is not refused.
    if (!DdiDeviceGetMode(deviceIndex, &mode))
        return false;
    DdiDeviceGetMetric(deviceIndex, GR_METRIC_WIDTH, &width);
    DdiDeviceGetMetric(deviceIndex, GR_METRIC_HEIGHT, &height);
    DdiDeviceGetMetric(deviceIndex, GR_METRIC_COLOR_BITS, &bits);
    for (const IRefusedMode& r : s_refused)
        if (r.mode == mode && (!r.width || (r.width == width && r.height == height)) && (!r.bits || r.bits == bits))
            return true;
    return false;
}

// The back end with the test's display modes, refusing to validate the modes of s_refused.
unsigned IModesBackEnd(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    const DdiCmd* cmd = (const DdiCmd*)records;
    // A mode query is recognised only when it is the sole record of the call. It is answered from
    // the list and does not reach the OpenGL ES back end.
    if (bytes == cmd->size && cmd->type == DDI_CMD_DISPLAY_MODE)
    {
        const DdiCmdDisplayMode& m = *(const DdiCmdDisplayMode*)cmd;
        // An index past the end answers BAD_MODE, which tells the caller that the list is
        // finished.
        if (m.adapter != 0 || m.index >= s_listedModes.size())
            return DDI_RESULT_BAD_MODE;
        const IListedMode& listed = s_listedModes[m.index];
        *m.width = listed.width;
        *m.height = listed.height;
        *m.colorBits = listed.bits;
        *m.refreshRate = listed.refresh;
        return DDI_RESULT_OK;
    }
    // Looks through the whole batch before any of it is executed, so a refused mode leaves the
    // real back end untouched. The bound ensures that a full record header remains to be read.
    for (uint32_t at = 0; at + sizeof(DdiCmd) <= bytes;)
    {
        const DdiCmd* rec = (const DdiCmd*)((const uint8_t*)records + at);
        if (rec->type == DDI_CMD_APPLY_CHANGES && IRefuses(deviceIndex))
            return DDI_RESULT_BAD_MODE;
        // A record of size 0 would never advance the loop.
        if (!rec->size)
            break;
        at += rec->size;
    }
    return GlDdiExecute(deviceIndex, bytes, records);
}

// Preference rows the device start reads.
enum : unsigned
{
    T_PREF_REFRESH = 13,
    T_PREF_SCREEN_X = 14,
    T_PREF_SCREEN_Y = 15,
    T_PREF_WINDOW_X = 32,
    T_PREF_WINDOW_Y = 33,
    T_PREF_BORDERLESS = 38,
    T_PREF_FLAG_WINDOWED = 46,
};

// One start: the saved preferences, the modes refused, and the device expected from them. For a
// windowed result bits and refresh are not compared.
struct IModeCase
{
    const char* what;
    uint32_t savedX, savedY, savedRefresh;
    bool safeStart, windowed;
    std::vector<IRefusedMode> refused;
    int result;
    uint32_t mode;                         // the mode selected
    uint32_t width, height, bits, refresh; // full screen: its metrics; windowed: width and height
};

TEST(UiCreateDevice, PicksTheModeAlongTheFallbackChain)
{
    VY_REQUIRE_XVFB();
    // Display, devices and ids are reset first, so nothing an earlier test opened or registered is
    // used here.
    OsX11CloseDisplay();
    GrDeviceResetForTests();
    GrIdResetForTests();
    GlDdiSetSurfaceSeam(GlSurfaceSeamWindow());
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IModesBackEnd);
    // The 85 Hz entry exists only at 16 bits. A saved 1024 x 768 at 85 therefore finds its size at
    // 24 bits but not its rate, and the device gets refresh 0.
    s_listedModes = {{1024, 768, 24, 75}, {1024, 768, 24, 60}, {1280, 1024, 24, 60}, {1024, 768, 16, 85}};
    const IRefusedMode anyFull = {GR_MODE_FULLSCREEN, 0, 0, 0}, anyWindow = {GR_MODE_WINDOWED, 0, 0, 0};
    const IRefusedMode wanted = {GR_MODE_FULLSCREEN, 1280, 1024, 24};
    // Each later row refuses one more step of the chain. Refusing 1280 x 1024, the window, and
    // 1024 x 768 and 800 x 600 at any depth leaves 640 x 480 x 16. When that is refused too, the
    // result is 0 but the device still carries this last mode.
    const IModeCase cases[] = {
        {"saved mode and refresh listed", 1024, 768, 75, false, false, {}, 1, GR_MODE_FULLSCREEN, 1024, 768, 24, 75},
        {"saved refresh not listed: the driver's", 1024, 768, 85, false, false, {}, 1, GR_MODE_FULLSCREEN, 1024, 768, 24, 0},
        {"saved size not listed", 1152, 864, 60, false, false, {}, 1, GR_MODE_FULLSCREEN, 800, 600, 24, 0},
        {"safe start", 1280, 1024, 60, true, false, {}, 1, GR_MODE_FULLSCREEN, 800, 600, 24, 0},
        {"windowed", 1280, 1024, 60, false, true, {}, 1, GR_MODE_WINDOWED, 640, 480, 0, 0},
        {"full screen fails: windowed", 1280, 1024, 60, false, false, {wanted}, 1, GR_MODE_WINDOWED, 640, 480, 0, 0},
        {"window fails: 1024 x 768 x 32", 1280, 1024, 60, false, true, {anyWindow}, 1, GR_MODE_FULLSCREEN, 1024, 768, 32, 0},
        {"then 1024 x 768 x 16", 1280, 1024, 60, false, false,
         {wanted, anyWindow, {GR_MODE_FULLSCREEN, 1024, 768, 32}}, 1, GR_MODE_FULLSCREEN, 1024, 768, 16, 0},
        {"then 640 x 480 x 16", 1280, 1024, 60, false, false,
         {wanted, anyWindow, {GR_MODE_FULLSCREEN, 1024, 768, 0}, {GR_MODE_FULLSCREEN, 800, 600, 0}}, 1,
         GR_MODE_FULLSCREEN, 640, 480, 16, 0},
        {"nothing validates", 1280, 1024, 60, false, false, {anyFull, anyWindow}, 0, GR_MODE_FULLSCREEN, 640, 480, 16, 0},
    };
    for (const IModeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        PrefResetForTests();
        PrefSetValueRaw(T_PREF_SCREEN_X, c.savedX, 0);
        PrefSetValueRaw(T_PREF_SCREEN_Y, c.savedY, 0);
        PrefSetValueRaw(T_PREF_REFRESH, c.savedRefresh, 0);
        PrefSetValueRaw(T_PREF_WINDOW_X, 640, 0);
        PrefSetValueRaw(T_PREF_WINDOW_Y, 480, 0);
        PrefSetValueRaw(T_PREF_BORDERLESS, 0, 0);
        PrefSetFlagRaw(T_PREF_FLAG_WINDOWED, c.windowed, 0);
        // Must be set before UiCreateDevice, which validates its modes through IModesBackEnd.
        s_refused = c.refused;
        HGrDevice device;
        EXPECT_EQ(UiCreateDevice(&device, c.safeStart, nullptr), c.result);
        // Holds for the failing case as well: a result of 0 still hands back a device, whose mode
        // is read below.
        ASSERT_TRUE(device);
        // The refusals apply to the creation only, not to what happens while the device is read
        // and closed.
        s_refused.clear();
        EXPECT_EQ(GrDeviceGetMode(device), c.mode);
        EXPECT_EQ(GrDeviceGetModeMetric(device, c.mode, GR_METRIC_WIDTH), c.width);
        EXPECT_EQ(GrDeviceGetModeMetric(device, c.mode, GR_METRIC_HEIGHT), c.height);
        if (c.mode == GR_MODE_FULLSCREEN)
        {
            EXPECT_EQ(GrDeviceGetModeMetric(device, c.mode, GR_METRIC_COLOR_BITS), c.bits);
            EXPECT_EQ(GrDeviceGetModeMetric(device, c.mode, GR_METRIC_REFRESH_RATE), c.refresh);
        }
        HandleClose(device);
    }
    // The windows go with the display.
    for (int i = 0; i < 10; ++i)
    {
        int quit = 0;
        while (OsInputPumpMessage(&quit))
        {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Takes the test's back end out, so later tests do not go through IModesBackEnd and its lists.
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
    GrDeviceResetForTests();
    PrefResetForTests();
    OsX11CloseDisplay();
}

// The name must match as a whole: one extra character or an empty name finds no profile.
TEST(UiFindMockProfile, KnowsOnlyTheSteamDeckIgnoringCase)
{
    const UiMockProfile* deck = UiFindMockProfile(u"steamdeck");
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->windowWidth, 1280u);
    EXPECT_EQ(deck->windowHeight, 800u);
    EXPECT_EQ(deck->uiScale, 2u);
    EXPECT_EQ(UiFindMockProfile(u"SteamDeck2"), nullptr);
    EXPECT_EQ(UiFindMockProfile(u""), nullptr);
}

} // namespace
