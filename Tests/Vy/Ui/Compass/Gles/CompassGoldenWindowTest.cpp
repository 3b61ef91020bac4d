// The compass as the player sees it: under the private X server, through the graphics core and
// the OpenGL ES 3 back end, the compass of the scenes (Tests/Support/Ui/CompassScene.h) with no
// map, north up, plain and with the party's marks, read back against the golden pictures that a
// reference program draws from the scenes' values with raw OpenGL ES, not through the compass
// (Tools/UiGolden/MakeCompassGolden, scripts/make-compass-golden). The north letter is in the
// tests' block font.
//
// Drawn as the reference draws them, no pixel of either picture differs by more than 2: the
// compass's box (72,192 pixels) allows 0.01 % (7). Against the plain golden, the north letter a
// pixel lower changes 10 of them, the small ticks 16 darker in red 302; against the marks', the
// stroke drawn under the dark disc (as it was, the disc's triangles sorting after the stroke's)
// changes 410.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Char/CharCli.h"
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
#include <functional>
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

// The world of the marks: the same, with the two flags already placed when the compass is made
// and a clock the test sets.
uint32_t s_nowMs = 0;
CompassWorld IPartyMarksWorld()
{
    CompassWorld w = s_plainWorld;
    w.nowMs = [] { return s_nowMs; };
    w.placedFlag = [](unsigned flag, Vec2* at) {
        const scene::Point p = flag == 0 ? scene::PARTY_FLAG : scene::HERO_FLAG;
        *at = {p.x, p.y};
        return flag <= 1;
    };
    return w;
}
const CompassWorld s_partyMarksWorld = IPartyMarksWorld();

// The compass with its clock stopped: the first frame after the marks were made passes
// s_advance seconds, every other frame none, so that the marks keep one look however slowly the
// frames come.
float s_advance = 0;
uintptr_t IStoppedCompassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
    {
        float passed = s_advance;
        s_advance = 0;
        return CompassFrameProc(hdr, (uintptr_t)&passed, lparam);
    }
    return CompassFrameProc(hdr, wparam, lparam);
}

class CompassGoldenWindow : public uiwin::UiWindowFixture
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
    void ShowCompass(const CompassWorld& world, FrameProc proc = CompassFrameProc, std::function<void()> then = nullptr)
    {
        CompassSetWorld(&world);
        Show(m_ground, scene::WIDTH, scene::HEIGHT, [this, proc, then] {
            CtlStartup();
            blockfont::Register(m_fontFile, 1);
            m_ground.clear = scene::CLEAR;
            m_ground.Create(scene::WIDTH, scene::HEIGHT);
            m_compass = FrameCreate(m_ground.frame, 0, 1, proc, 0, nullptr);
            FrameSetRect(m_compass, {scene::X, scene::Y}, {scene::FRAME_WIDTH, scene::FRAME_HEIGHT});
            if (then)
                then();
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
    // within the compass's box at most `perTenThousand` of every 10,000 of its pixels beyond 2 a
    // channel, as the compass is far smaller than the window's allowance.
    void ExpectGolden(const std::string& name, int perTenThousand)
    {
        PngWrite(TestOutputFile(name), m_ground.picture.Rgb());
        EXPECT_TRUE(ImageMatchesGolden(m_ground.picture.Rgb(), std::string(VY_COMPASS_GOLDEN_DIR) + "/" + name, name));
        int area = 0;
        const int differing = DifferingInCompass(name, &area);
        EXPECT_GE(differing, 0) << "cannot read the golden " << name;
        EXPECT_LE(differing, area * perTenThousand / 10000) << "in the compass's box, see TestOutput/" << name;
    }

    frwin::GroundFrame m_ground;
    std::u16string m_fontFile;
    unsigned m_compass = 0;
};

} // namespace

TEST_F(CompassGoldenWindow, ThePlainCompassShowsItsDiscRimTicksAndNorthLetterNorthUp)
{
    if (!m_started)
        GTEST_SKIP() << "no X server";
    ShowCompass(s_plainWorld);
    if (HasFatalFailure())
        return;
    ExpectGolden("CompassPlain.png", 1);
}

// The party's marks over the face, the clock stopped half a second after they came: a party
// member's stroke (a white ribbon added to the disc), a ping's spot and its first wave (its colour
// added), the party flag on the disc and hero 1's on the rim in the kit's flag art.
TEST_F(CompassGoldenWindow, TheMarksOfThePartyShowOverTheFace)
{
    if (!m_started)
        GTEST_SKIP() << "no X server";
    m_archive.Put(scene::STROKE_ART, uicontent::Tga32(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFF)));
    m_archive.Put(scene::PING_SPOT_ART, uicontent::Tga32(32, 32, std::vector<uint32_t>(32 * 32, 0xFFFFFFFF)));
    m_archive.Put(scene::PING_WAVE_ART, uicontent::Tga32(scene::WAVE_SIDE, scene::WAVE_SIDE, scene::WaveArt()));
    s_nowMs = 1000;
    ShowCompass(s_partyMarksWorld, IStoppedCompassProc, [] {
        uint32_t knots[8];
        for (unsigned i = 0; i < 4; ++i)
            knots[2 * i] = (uint32_t)scene::STROKE_KNOTS[i][0], knots[2 * i + 1] = (uint32_t)scene::STROKE_KNOTS[i][1];
        const CharMinimapDrawMsg draw = {scene::STROKE_SENDER, scene::STROKE_ID, 4, knots};
        FrameBroadcastMsg(COMPASS_UI_MSG_DRAW, (uintptr_t)&draw, 0);
        const uint32_t ping[3] = {(uint32_t)scene::PING_KNOT[0], (uint32_t)scene::PING_KNOT[1], scene::PING_COLOUR};
        FrameBroadcastMsg(COMPASS_UI_MSG_PING, (uintptr_t)ping, 0);
        s_nowMs = 2000; // every knot of the stroke due
        s_advance = scene::AGE;
    });
    if (HasFatalFailure())
        return;
    ExpectGolden("CompassMarks.png", 1);
}
