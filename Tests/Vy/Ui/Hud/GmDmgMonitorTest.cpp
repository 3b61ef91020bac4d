// The damage monitor on live frames: one row per skill that hit, its summed amount and count, the
// fade after the last hit, the longest-idle row reused when the monitor is full, the rows held
// while the player lies dead, and events that change nothing.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/Ui/Hud/GmDmgMonitor.h"

#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

using namespace uitest;

constexpr uint32_t SKILL_A = 100, SKILL_B = 200, SKILL_C = 300;
constexpr float LINE = 16; // the row height is 16 / 2 + 32 = 40

bool s_dead = false;
using Shown = std::pair<uint32_t, uint32_t>; // {amount, skill}
using Table = std::vector<Shown>;
const GmDmgMonitorWorld FAKE_WORLD = {[] { return s_dead; }, [](unsigned) { return LINE; }};

class GmDmgMonitorTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        Run([] {
            ConstStartup();
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
        });
        s_dead = false;
        GmDmgMonitorSetWorld(&FAKE_WORLD);
    }
    void TearDown() override
    {
        GmDmgMonitorSetWorld(nullptr);
        Run([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        UiFixture::TearDown();
    }

    void Run(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    void Hit(uint32_t amount, uint32_t skill)
    {
        const uint32_t words[2] = {amount, skill};
        Run([&] { FrameBroadcastMsg(UI_MSG_DAMAGE_TAKEN, (uintptr_t)words, 0); });
    }

    void Wait(float seconds) { Steps((unsigned)(seconds * 1000 / 16) + 1, 16); }

    // The rows in order with what each shows: {amount, skill (0: free)}, and their frames.
    std::vector<Shown> Rows(unsigned monitor, std::vector<unsigned>* frames = nullptr)
    {
        std::vector<Shown> out;
        const unsigned list = FrameGetChild(monitor, GM_DMGMON_CHILD_LIST);
        uint32_t code = 0;
        for (unsigned row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); row;
             row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
        {
            GmDmgEvent e = {};
            FrameSendMsg(row, GM_DMGROW_MSG_GET, 0, (uintptr_t)&e);
            out.push_back({e.amount, e.skill});
            if (frames)
                frames->push_back(row);
        }
        return out;
    }

    unsigned RowOf(unsigned monitor, uint32_t skill)
    {
        std::vector<unsigned> frames;
        const std::vector<Shown> rows = Rows(monitor, &frames);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].second == skill)
                return frames[i];
        return 0;
    }
};

} // namespace

TEST_F(GmDmgMonitorTest, HitsOfOneSkillShareARowThatFadesAfterTheLastHit)
{
    const unsigned monitor = At(GmDmgMonitorProc, {0, 0, 300, 200});
    ASSERT_NE(monitor, 0u);
    Wait(0.05f); // laid out: rows come only into the height it was given
    Hit(10, SKILL_A);
    Wait(2);
    Hit(15, SKILL_A);
    Wait(2);
    Hit(5, SKILL_A);
    EXPECT_EQ(Rows(monitor), (Table{{30, SKILL_A}}));
    const unsigned row = RowOf(monitor, SKILL_A);
    const unsigned count = FrameGetChild(row, GM_DMGROW_CHILD_COUNT);
    ASSERT_NE(count, 0u);
    EXPECT_TRUE(FrameIsShown(count)); // "3"
    EXPECT_NE(FrameGetChild(row, GM_DMGROW_CHILD_ICON), 0u);

    // 4.75 s after the third hit it fades out (0.25 s) and the row is free; a new skill takes it.
    Wait(4.5f);
    EXPECT_EQ(Rows(monitor), (Table{{30, SKILL_A}}));
    Wait(1);
    EXPECT_EQ(Rows(monitor), (Table{{30, 0}}));
    Hit(7, SKILL_B);
    EXPECT_EQ(Rows(monitor), (Table{{7, SKILL_B}}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(RowOf(monitor, SKILL_B), GM_DMGROW_CHILD_COUNT)));
}

// A new icon pops in: from 0.85 of its side (about the centre of its box) and transparent to its
// whole side and opaque over 0.15 s on the smooth step 3t^2 - 2t^3, then it rests.
TEST(GmDmgMonitorPopIn, GrowsAndShowsOnASmoothStep)
{
    const struct
    {
        float seconds, scale, opacity;
    } rows[] = {
        {0, 0.85f, 0},          {0.0375f, 0.85f + 0.15f * 0.15625f, 0.15625f}, // t = 1/4
        {0.075f, 0.925f, 0.5f}, {0.15f, 1, 1}, {0.3f, 1, 1}, {60, 1, 1},
    };
    for (const auto& r : rows)
    {
        const GmDmgPopIn pop = GmDmgMonitorPopIn(r.seconds);
        EXPECT_NEAR(pop.scale, r.scale, 1e-5f) << r.seconds;
        EXPECT_NEAR(pop.opacity, r.opacity, 1e-5f) << r.seconds;
    }
}

TEST_F(GmDmgMonitorTest, ANewIconPopsInAboutItsBoxsCentre)
{
    const unsigned monitor = At(GmDmgMonitorProc, {0, 0, 300, 200});
    Wait(0.05f);
    Hit(1, SKILL_A);
    const unsigned row = RowOf(monitor, SKILL_A);
    ASSERT_NE(row, 0u);
    const auto look = [&](float* side, float* centreX, float* centreY)
    {
        const Rect r = FrameGetOuterRect(row), o = FrameGetOuterRect(FrameGetChild(row, GM_DMGROW_CHILD_ICON));
        *side = o.x1 - o.x0;
        EXPECT_NEAR(o.y1 - o.y0, *side, 1e-4f);
        *centreX = (o.x0 + o.x1) / 2 - r.x0;
        *centreY = (o.y0 + o.y1) / 2 - r.y0;
        return FrameGetOpacity(FrameGetChild(row, GM_DMGROW_CHILD_ICON));
    };
    float side = 0, x = 0, y = 0;
    const float early = look(&side, &x, &y);
    EXPECT_LT(early, 0.5f);
    EXPECT_LT(side, 32 * 0.93f);
    EXPECT_NEAR(side, 32 * (0.85f + 0.15f * early), 0.51f) << "scale and opacity on one step, in whole units";
    EXPECT_NEAR(x, 16, 1e-3f);
    EXPECT_NEAR(y, 16, 1e-3f);
    Wait(0.2f);
    EXPECT_EQ(look(&side, &x, &y), 1.0f);
    EXPECT_FLOAT_EQ(side, 32);
    EXPECT_NEAR(x, 16, 1e-3f);
    EXPECT_NEAR(y, 16, 1e-3f);
    // The same skill again: a new icon, popping in again.
    Hit(1, SKILL_A);
    EXPECT_LT(look(&side, &x, &y), 0.5f);
    EXPECT_LT(side, 32 * 0.93f);
}

// A monitor 100 high holds two rows of 40 from events; a third skill takes the row idle longest.
// Nothing changes for skill 0 or a skill past the table; rows hold while the player lies dead.
TEST_F(GmDmgMonitorTest, AFullMonitorReusesTheRowIdleLongestAndHoldsItsRowsWhileThePlayerIsDead)
{
    const unsigned monitor = At(GmDmgMonitorProc, {0, 0, 300, 100});
    Wait(0.05f);
    Hit(1, SKILL_A);
    Wait(1);
    Hit(2, SKILL_B);
    Wait(1);
    Hit(0, 0);
    Hit(9, 0xFFFFFF);
    EXPECT_EQ(Rows(monitor), (Table{{1, SKILL_A}, {2, SKILL_B}}));
    Hit(3, SKILL_C);
    EXPECT_EQ(Rows(monitor), (Table{{3, SKILL_C}, {2, SKILL_B}}));

    s_dead = true;
    Wait(6);
    EXPECT_EQ(Rows(monitor), (Table{{3, SKILL_C}, {2, SKILL_B}}));
    s_dead = false;
    Wait(1);
    EXPECT_EQ(Rows(monitor), (Table{{3, 0}, {2, 0}}));
}

// A row lays out icon, count and name from its left edge, or from its right edge when the monitor's
// right edge lies in the screen's right quarter; the icon's tooltip opens on the side away from it.
TEST_F(GmDmgMonitorTest, ARowInTheScreensRightQuarterIsMirrored)
{
    // Row height 40 with a line of 16: half a line (8) free at the top, the icon 32 under it, then
    // 8 to the count (25 wide), 16 to the name.
    struct Case
    {
        float rightEdge; // share of the screen's width
        bool mirrored;
    };
    for (const Case c : {Case{0.5f, false}, Case{0.74f, false}, Case{0.76f, true}, Case{1.0f, true}})
    {
        SCOPED_TRACE(c.rightEdge);
        const float right = std::floor(FrameGetScreenDims().x * c.rightEdge);
        const unsigned monitor = At(GmDmgMonitorProc, {right - 300, 100, right, 300});
        Wait(0.05f);
        Hit(1, SKILL_A);
        Wait(0.2f); // the icon has popped in
        const unsigned row = RowOf(monitor, SKILL_A);
        ASSERT_NE(row, 0u);
        const Rect r = FrameGetOuterRect(row);
        const auto local = [&](uint32_t child)
        {
            const Rect o = FrameGetOuterRect(FrameGetChild(row, child));
            return Rect{o.x0 - r.x0, o.y0 - r.y0, o.x1 - r.x0, o.y1 - r.y0};
        };
        const Rect icon = local(GM_DMGROW_CHILD_ICON), count = local(GM_DMGROW_CHILD_COUNT), name = local(GM_DMGROW_CHILD_NAME);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 40);
        EXPECT_EQ(std::vector<float>({icon.y0, icon.y1, count.y0, count.y1}), std::vector<float>({0, 32, 0, 32}));
        const std::vector<float> xs = {icon.x0, icon.x1, count.x0, count.x1, name.x0, name.x1};
        if (c.mirrored)
            EXPECT_EQ(xs, std::vector<float>({268, 300, 235, 260, 0, 219}));
        else
            EXPECT_EQ(xs, std::vector<float>({0, 32, 40, 65, 81, 300}));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(row, GM_DMGROW_CHILD_NAME)));

        // Hovering the icon opens the skill's tooltip beside it, toward the screen's middle.
        Move(r.x0 + (icon.x0 + icon.x1) / 2, r.y0 + (icon.y0 + icon.y1) / 2);
        unsigned tip = 0;
        for (int i = 0; i < 100 && !tip; ++i)
        {
            Step();
            tip = FrameGetChild(0, FRAME_CHILD_TIP);
        }
        ASSERT_NE(tip, 0u);
        const Rect t = FrameGetOuterRect(tip);
        if (c.mirrored)
            EXPECT_LE(t.x1, r.x0 + icon.x0);
        else
            EXPECT_GE(t.x0, r.x0 + icon.x1);
        Move(0, 0);
        Run([&] { FrameDestroy(monitor); });
    }
}
