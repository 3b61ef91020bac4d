// Name plates as the player sees them: under the private X server, through the graphics core and
// the OpenGL ES 3 back end, the plates of the scene (Tests/Support/Ui/NamePlateScene.h) created by
// the game view's calls over agents projected by a fixed camera and placed by the layout pass,
// read back against the golden picture that a reference program draws from the scene's values
// with raw OpenGL ES, not through the plates (Tools/UiGolden/MakeNamePlateGolden,
// scripts/make-name-plate-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's); the plates are small, so a plate drawn wrong changes fewer
// pixels than that, and each plate's box (half its name's width and 12 more each side of its
// point, 22 above and below) is held to 1 % of its pixels beyond 2 a channel as well (21 and 34).
// Drawn as the reference draws it, no pixel differs by more than 2. Against the golden, a plate a
// pixel off sideways changes 242 and 430 of its box's pixels, a pixel off up or down 76 and 96,
// the names without their shadow 92 and 184, the first plate without its background 78, the
// names' colour 16 a channel darker 480 and 960; none of these reaches the whole picture's
// allowance.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/AgentView/AvAgent.h"
#include "Vy/Ui/AgentText/AtBase.h"
#include "Vy/Ui/AgentText/AtName.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockFont.h"
#include "Tests/Support/Ui/NamePlateScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

namespace scene = nameplatescene;

const scene::Plate* IPlateOf(uint32_t agent)
{
    for (const scene::Plate& p : scene::PLATES)
        if (p.agent == agent)
            return &p;
    return nullptr;
}

// The scene's agents stand at (nx, y, -1): the plate's point, 2 above, is (nx, ny, 1).
const AtAgentQueries s_queries = {
    [](uint32_t agent) { return IPlateOf(agent) != nullptr; },
    [](uint32_t agent)
    {
        const scene::Plate* p = IPlateOf(agent);
        return p ? Vec3{p->nx, p->ny, -1} : Vec3{0, 0, 0};
    },
    [](uint32_t) { return 100.0f; },
    [](uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return Vec3{0, 0, 0}; },
    [](unsigned) { return false; },
    [](uint32_t) { return 7u; },
    [](unsigned) { return 0u; },
    [](uint32_t) { return 0u; },
};

struct IPlateShot
{
    frwin::GroundFrame ground;
    std::u16string stringFile, fontFile;
    unsigned decodes = 0;
};

IPlateShot* s_shot = nullptr;

// The frame on the ground that, before each frame is drawn, pumps the texts' decodes and runs
// the labels' layout pass under the fixed camera, as the game view does.
uintptr_t IViewPumpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
    {
        TextUpdate((unsigned)(*(const float*)wparam * 1000));
        s_shot->decodes = TextGetDecodeCounts(nullptr, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        AtUpdate();
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// String 0 shows its literal parameter; face 0 is the block font. Each plate as the game view
// makes it from the agent view's label record.
void IBuild()
{
    CtlStartup();
    PrefResetForTests();
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    TextSetDownloadFunc(nullptr, 1);
    const char16_t* files[] = {s_shot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    blockfont::Register(s_shot->fontFile, 1);
    AtSetAgentQueries(&s_queries);
    AtInit();
    const unsigned pump = FrameCreate(s_shot->ground.frame, 0, 3, IViewPumpProc, 0, nullptr);
    FrameRegisterMsg(pump, FRAME_MSG_PREPARE);
    for (const scene::Plate& p : scene::PLATES)
    {
        UiMsgAgentLabel record = {};
        record.agent = p.agent;
        record.full = p.background ? 1 : 0;
        record.text = TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, p.name, 0);
        record.color = p.color;
        AtNameShow(s_shot->ground.frame, record);
    }
}

class AtNameWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        WriteFileBytes(m_dir.File("text.str"), strfile::File({strfile::RawRecord(u"%str1%")}));
        m_shot.stringFile = ProgramPathOf(m_dir.File("text.str"));
        WriteFileBytes(m_dir.File("fixed.fnt"), blockfont::File());
        m_shot.fontFile = ProgramPathOf(m_dir.File("fixed.fnt"));
    }

    void TearDown() override
    {
        if (m_started && frwin::s_device && AtIsInitialised())
            evtest::IRunInContext(
                []
                {
                    for (const scene::Plate& p : scene::PLATES)
                        AtNameRemove(s_shot->ground.frame, p.agent);
                    AtDestroy();
                });
        UiWindowFixture::TearDown();
        AtSetAgentQueries(nullptr);
        CtlShutdown();
        FrameFontResetForTests();
        s_shot = nullptr;
    }

    // A second of frames for the names to decode, then the picture.
    void CaptureOnceTextsDecoded()
    {
        for (int i = 0; i < 60; ++i)
            ScheduleAfter(16);
        ASSERT_EQ(m_shot.decodes, 0u) << "decodes still waiting";
        m_shot.ground.capture = true;
        ScheduleAfter(16);
        m_shot.ground.capture = false;
    }

    // The pixels of the box around a plate's point (y up) that differ from the golden's by more
    // than 2 in a channel; -1 when the golden cannot be read.
    int DifferingNear(const scene::Plate& p, const RgbImage& golden) const
    {
        const frwin::WindowPicture& picture = m_shot.ground.picture;
        const float ax = (p.nx + 1) / 2 * scene::WIDTH, ay = (p.ny + 1) / 2 * scene::HEIGHT;
        const float half = 3.0f * (float)std::char_traits<char16_t>::length(p.name) + 12;
        int differing = 0;
        for (int y = (int)(ay - 22); y < (int)(ay + 22); ++y)
            for (int x = (int)(ax - half); x < (int)(ax + half); ++x)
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

    IPlateShot m_shot;
};

} // namespace

TEST_F(AtNameWindow, PlatesShowTheirNamesWithAShadowOverTheirAgentsPoints)
{
    Show(m_shot.ground, scene::WIDTH, scene::HEIGHT, IBuild);
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(CaptureOnceTextsDecoded());
    PngWrite(TestOutputFile("AtNamePlates.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_AGENT_TEXT_GOLDEN_DIR, "AtNamePlates.png",
                                                    "VY_REMAKE_AGENT_TEXT_GOLDEN"));
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_AGENT_TEXT_GOLDEN_DIR) + "/AtNamePlates.png", &golden));
    ASSERT_EQ(golden.width, scene::WIDTH);
    ASSERT_EQ(golden.height, scene::HEIGHT);
    for (const scene::Plate& p : scene::PLATES)
    {
        const int area = (int)(6 * std::char_traits<char16_t>::length(p.name) + 24) * 44;
        EXPECT_LE(DifferingNear(p, golden), area / 100) << "plate of agent " << p.agent;
    }
}
