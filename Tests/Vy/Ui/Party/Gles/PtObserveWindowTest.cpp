// The observer party panel's team switch as the player sees it: under the private X server,
// through the graphics core and the OpenGL ES 3 back end on the X11 main window, a red team (on)
// and a team without a colour beside the open-window button, read back against the golden picture
// that a reference program draws from the scene with raw OpenGL ES, not through the switch
// (Tools/UiGolden/MakeObserveGolden, scripts/make-observe-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond. The plates are probed as well: their middles must match the golden on their own.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/ObserveSwitchScene.h"
#include "Tests/Vy/Ui/Party/PtFakeWorld.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Party/PtObserve.h"

#include "Engine/Controls/Ctl.h"

#include <X11/Xlib.h>

namespace
{

namespace scene = observescene;

frwin::GroundFrame* s_ground = nullptr;

void IBuildSwitch()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_ground->clear = scene::CLEAR;
    s_ground->Create(frwin::s_width, frwin::s_height);
    const unsigned bar = FrameCreate(s_ground->frame, 0x300, 1, PtObserveSwitchProc, 0, nullptr);
    FrameSetRect(bar, {scene::SWITCH_X, scene::SWITCH_Y}, {scene::SWITCH_WIDTH, scene::SWITCH_HEIGHT});
}

class PtObserveWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_ground = &m_ground;
        pttest::IReset();
        pttest::s_observer = true;
        pttest::s_teams = {scene::PARTY_RED, scene::PARTY_NONE};
        pttest::s_teamColors = {{scene::PARTY_RED, scene::RED_COLOUR}};
        PtWorldSetForTests(&pttest::kWorld);
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        CtlShutdown();
        PtWorldSetForTests(nullptr);
        s_ground = nullptr;
    }

    frwin::GroundFrame m_ground;
};

} // namespace

TEST_F(PtObserveWindow, TeamPlatesInTheirFramesBesideTheOpenWindowButton)
{
    // The scene's colour rows are the colour table's.
    for (const auto& [colour, row] : {std::pair{scene::RED_COLOUR, scene::RED_ROW}, std::pair{scene::NEUTRAL_COLOUR, scene::NEUTRAL_ROW}})
    {
        const ConstDyeRecord* info = ConstColorGetInfo(colour);
        const float got[5] = {info->brightness, info->contrast, info->hue, info->saturation, info->lightness};
        for (unsigned i = 0; i < 5; ++i)
            ASSERT_FLOAT_EQ(got[i], row[i]) << "colour " << colour << " value " << i;
    }
    ASSERT_EQ(scene::BUTTONS_ART, (uint32_t)PT_ART_OBSERVE_BUTTONS);
    Start(scene::WIDTH, scene::HEIGHT, true, IBuildSwitch);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)scene::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    Display* display = OsX11GetDisplay();
    const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
    XWarpPointer(display, 0, window, 0, 0, 0, 0, (int)scene::POINTER_X, (int)(frwin::s_height - 1 - scene::POINTER_Y));
    XSync(display, False);
    for (int i = 0; i < 30; ++i)
        ScheduleAfter(16);
    m_ground.capture = true;
    ScheduleAfter(16);
    m_ground.capture = false;
    const frwin::WindowPicture& picture = m_ground.picture;
    ASSERT_FALSE(picture.Empty());
    PngWrite(TestOutputFile("PtObserveSwitch.png"), picture.Rgb());
    EXPECT_TRUE(picture.MatchesGolden(VY_PARTY_GOLDEN_DIR, "PtObserveSwitch.png", "VY_REMAKE_PARTY_GOLDEN"));
    const float top = scene::SWITCH_Y + scene::SWITCH_HEIGHT;
    const struct
    {
        const char* what;
        float x, y;
    } probes[] = {
        {"red plate", scene::SWITCH_X + 13, top - 13},
        {"neutral plate", scene::SWITCH_X + 37, top - 12},
        {"on frame", scene::SWITCH_X + 2, top - 3},
        {"open-window button", scene::SWITCH_X + 69, top - 12},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(picture.PixelMatchesGolden(VY_PARTY_GOLDEN_DIR, "PtObserveSwitch.png", probe.x, probe.y))
            << probe.what;
}
