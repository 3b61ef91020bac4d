// The score chart as the player sees it: under the private X server, through the graphics core
// and the OpenGL ES 3 back end on the X11 main window, the history chart of three teams' scores
// (one switched off) read back against the golden picture that a reference program draws from
// the scene's values with raw OpenGL ES, not through the chart (Tools/UiGolden/MakeScoreGoldens,
// scripts/make-score-goldens).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's). The time labels are written in a font of blocks
// (Tests/Support/Ui/ScoreChartScene.h). Lines are thin beside the allowance: each team's line is
// probed as well.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Score/ScoreChart.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstColor.h"

#include "Engine/Controls/Ctl.h"

#include "Tests/Support/FontRangeWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/ScoreChartScene.h"

#include <string>
#include <vector>

namespace
{

namespace scene = scorechartscene;

frwin::GroundFrame* s_ground = nullptr;

uint32_t ISceneEnum(unsigned* cursor)
{
    if (*cursor >= scene::TEAMS)
        return 0;
    return ++*cursor;
}

void ISceneColumn(uint32_t team, unsigned kind, std::vector<uint32_t>* out)
{
    const std::vector<uint32_t> values = scene::Values(team, kind);
    out->insert(out->end(), values.begin(), values.end());
}

const ScoreChartSource s_sceneSource = {ISceneEnum, ISceneColumn};

void IBuildChart()
{
    CtlStartup();
    ConstStartup();
    s_ground->clear = scene::CLEAR;
    s_ground->Create(frwin::s_width, frwin::s_height);
    const unsigned chart = FrameCreate(s_ground->frame, FRAME_STYLE_VIEWPORT, 1, ScoreHistoryProc,
                                       scene::KIND, nullptr);
    FrameSetRect(chart, {scene::CHART_X, scene::CHART_Y}, {scene::CHART_WIDTH, scene::CHART_HEIGHT});
    FrameSendMsg(chart, SCORE_CHART_MSG_TEAM, scene::TEAM_OFF, 0);
}

class ScoreChartWindow : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_ground = &m_ground;
        ScoreChartSetSource(&s_sceneSource);
        // The labels' font file: a block for every character it serves.
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        std::vector<uint8_t> glyphs;
        for (char16_t ch = SCORE_LABEL_FONT_FIRST; ch <= SCORE_LABEL_FONT_LAST; ++ch)
        {
            const std::vector<uint8_t> glyph = BlockGlyph(scene::GLYPH_W, scene::GLYPH_H, 0, scene::GLYPH_H);
            glyphs.insert(glyphs.end(), glyph.begin(), glyph.end());
        }
        m_archive.Put(scene::FONT_FILE, glyphs);
    }

    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        CtlShutdown();
        ScoreChartSetSource(nullptr);
        s_ground = nullptr;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    frwin::GroundFrame m_ground;
};

} // namespace

TEST_F(ScoreChartWindow, TeamLinesOverTheDashedGridForTheChosenKind)
{
    // The scene's colours and font are the chart's and the colour table's.
    ASSERT_EQ(scene::FONT_FILE, (uint32_t)SCORE_LABEL_FONT_FILE);
    ASSERT_EQ(scene::GLYPH_H, (unsigned)SCORE_LABEL_FONT_HEIGHT);
    for (unsigned team = 1; team <= scene::TEAMS; ++team)
    {
        uint32_t argb = 0;
        ConstColorGetArgbSecondary(&argb, team);
        ASSERT_EQ(argb, scene::TEAM_COLOR[team]) << team;
    }
    Start(scene::WIDTH, scene::HEIGHT, true, IBuildChart);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)scene::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    for (int i = 0; i < 20; ++i)
        ScheduleAfter(16);
    m_ground.capture = true;
    ScheduleAfter(16);
    m_ground.capture = false;
    const frwin::WindowPicture& picture = m_ground.picture;
    ASSERT_FALSE(picture.Empty());
    PngWrite(TestOutputFile("ScoreChart.png"), picture.Rgb());
    EXPECT_TRUE(picture.MatchesGolden(VY_SCORE_GOLDEN_DIR, "ScoreChart.png", "VY_REMAKE_SCORE_GOLDEN"));
    // Thin parts change fewer pixels than the allowance: each must match the golden within 2 on
    // its own. In chart units: a dash of each grid line, a tick, the middle and ends of a label, each
    // line's middle near its first and last slice, just past the flat line's end, and where the
    // switched-off team's line would stand.
    const float step = 32.0f / 15, last = (scene::SLICES - 1) * step;
    auto lineY = [](unsigned team, float slice) {
        return scene::BASE + (scene::FIRST[team] + scene::STEP[team] * slice) * 256 / 255;
    };
    const struct
    {
        const char* what;
        float x, y;
    } probes[] = {
        {"grid 1/4", 1, 76},
        {"grid 1/2", 9, 140},
        {"grid 3/4", 17, 204},
        {"tick", 32, 10},
        {"label", 64, 4},
        {"label's left edge", 52, 4},
        {"past a label", 78, 4},
        {"flat line start", 2 * step, lineY(1, 2)},
        {"flat line end", last - 2, lineY(1, scene::SLICES - 1)},
        {"past the flat line", last + 2, lineY(1, scene::SLICES - 1)},
        {"rising line start", 2 * step, lineY(2, 2)},
        {"rising line end", last - step, lineY(2, scene::SLICES - 2)},
        {"switched off", 100, lineY(3, 0)},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(picture.PixelMatchesGolden(VY_SCORE_GOLDEN_DIR, "ScoreChart.png", scene::CHART_X + probe.x,
                                               scene::CHART_Y + probe.y))
            << probe.what;
}
