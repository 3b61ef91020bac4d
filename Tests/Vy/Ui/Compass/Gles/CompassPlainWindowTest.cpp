// The compass as the player sees it: under the private X server, through the graphics core and
// the OpenGL ES 3 back end, the compass of the scene (Tests/Support/Ui/CompassScene.h) with no
// map, north up, read back against the golden picture that a reference program draws from the
// scene's values with raw OpenGL ES, not through the compass (Tools/UiGolden/MakeCompassGolden,
// scripts/make-compass-golden). The north letter is in the tests' block font.
//
// Drawn as the reference draws it, no pixel of the plain compass differs by more than 2. Against
// its golden, the north letter 2 pixels lower changes 20 pixels of the compass's box, the small
// ticks 16 darker in red 302; the box allows 7.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Compass/Compass.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockFont.h"
#include "Tests/Support/Ui/CompassScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

namespace scene = compassscene;

const CompassWorld s_plainWorld = {
    [] { return 1u; },
    [](uint32_t agent) { return agent == 1; },
    [](uint32_t) { return Vec2{0, 0}; },
    [] { return Vec2{0, 1}; },
    [] { return true; },
    [](uint32_t, std::vector<uint32_t>* out) { out->clear(); },
    [](uint32_t) { return 0xFFFFFFFFu; },
    [] { return 0u; },
    [](uint32_t*, Vec2*) { return false; },
    [](uint32_t, unsigned, const CompassKnot*) {},
    [] { return 0u; },
    [](unsigned*, CharMarker*) { return 0; },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,
};

class CompassPlainWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        WriteFileBytes(m_dir.File("fixed.fnt"), blockfont::File());
        m_fontFile = ProgramPathOf(m_dir.File("fixed.fnt"));
    }
    void TearDown() override
    {
        UiWindowFixture::TearDown();
        CtlShutdown();
        CompassSetWorld(nullptr);
        FrameFontResetForTests();
    }

    // The compass of the scene in the world given, `then` run once it is made.
    void ShowCompass(const CompassWorld& world)
    {
        CompassSetWorld(&world);
        Show(m_ground, scene::WIDTH, scene::HEIGHT, [this] {
            CtlStartup();
            blockfont::Register(m_fontFile, 1);
            m_ground.clear = scene::CLEAR;
            m_ground.Create(scene::WIDTH, scene::HEIGHT);
            m_compass = FrameCreate(m_ground.frame, 0, 1, CompassFrameProc, 0, nullptr);
            FrameSetRect(m_compass, {scene::X, scene::Y}, {scene::FRAME_WIDTH, scene::FRAME_HEIGHT});
        });
    }

    // The golden's pixels within the compass frame's box that differ from the window's by more
    // than 2 in a channel, and the box's pixel count; -1 when the golden cannot be read.
    int DifferingInCompass(const std::string& name, int* area) const
    {
        RgbImage golden;
        if (!PngRead(std::string(VY_COMPASS_GOLDEN_DIR) + "/" + name, &golden) || golden.width != scene::WIDTH ||
            golden.height != scene::HEIGHT)
            return -1;
        const frwin::WindowPicture& picture = m_ground.picture;
        const int x0 = (int)scene::X, y0 = (int)scene::Y, x1 = x0 + (int)scene::FRAME_WIDTH,
                  y1 = y0 + (int)scene::FRAME_HEIGHT;
        *area = (x1 - x0) * (y1 - y0);
        int differing = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const size_t at = ((size_t)(scene::HEIGHT - 1 - y) * scene::WIDTH + x) * 3;
                const uint32_t got = picture.At((float)x, (float)y);
                for (unsigned c = 0; c < 3; ++c)
                    if (std::abs((int)(got >> (16 - 8 * c) & 0xFF) - (int)golden.rgb[at + c]) > 2)
                    {
                        ++differing;
                        break;
                    }
            }
        return differing;
    }

    // The picture against its golden: within the picture tests' tolerance over the window, and
    // within the compass's box at most 0.01 % of its pixels beyond 2 a channel (7), as the
    // compass is far smaller than the window's allowance and its letter smaller still.
    void ExpectGolden(const std::string& name)
    {
        PngWrite(TestOutputFile(name), m_ground.picture.Rgb());
        EXPECT_TRUE(ImageMatchesGolden(m_ground.picture.Rgb(), std::string(VY_COMPASS_GOLDEN_DIR) + "/" + name, name));
        int area = 0;
        const int differing = DifferingInCompass(name, &area);
        EXPECT_GE(differing, 0) << "cannot read the golden " << name;
        EXPECT_LE(differing, area / 10000) << "in the compass's box, see TestOutput/" << name;
    }

    frwin::GroundFrame m_ground;
    std::u16string m_fontFile;
    unsigned m_compass = 0;
};

} // namespace

TEST_F(CompassPlainWindow, ThePlainCompassShowsItsDiscRimTicksAndNorthLetterNorthUp)
{
    if (!m_started)
        GTEST_SKIP() << "no X server";
    ShowCompass(s_plainWorld);
    if (HasFatalFailure())
        return;
    ExpectGolden("CompassPlain.png");
}
