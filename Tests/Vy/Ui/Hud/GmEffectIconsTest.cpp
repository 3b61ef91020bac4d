// The effect monitor's strip geometry (the cases worked from the rules: five icons in a low
// strip, rows of three then two, each screen corner), its measure for offers below one unit
// across, an effect's blinking under a fake clock, the refused icons of agent or skill 0, and the
// strip's icons from the character client's buff broadcasts (effects and upkeeps).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmEffectIcons.h"

#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

TEST(GmEffectsStrip, MeasureHoldsAllIconsInTheLinesThatFit)
{
    struct Row
    {
        float w, h;
        unsigned n;
        Vec2 size;
    };
    const Row rows[] = {
        {400, 52, 5, {260, 52}},  {400, 104, 5, {156, 104}}, {400, 104, 1, {52, 52}},
        {400, 104, 0, {0, 0}},    {52, 400, 5, {52, 260}},   {104, 400, 5, {104, 156}},
        {40, 40, 3, {40, 40}},    // one icon along: only one fits, the rest run past the frame
        // Less than one unit across: one line of one-unit icons, never a division by zero.
        {400, 0, 3, {3, 1}},      {400, 0.5f, 3, {3, 1}},   {400, 1, 3, {3, 1}},
        {0, 0, 3, {1, 1}},
    };
    for (const Row& r : rows)
    {
        const Vec2 got = GmEffectsMeasure(r.w, r.h, GM_EFFECT_ICON_LIMIT, r.n);
        EXPECT_EQ(got.x, r.size.x) << r.w << "x" << r.h << " n" << r.n;
        EXPECT_EQ(got.y, r.size.y) << r.w << "x" << r.h << " n" << r.n;
    }
}

TEST(GmEffectsStrip, IconsStartInTheCornerNearestTheScreensAndGrowInward)
{
    std::vector<Rect> r;
    // Lower left: from x = 0 rightwards at y = 0.
    GmEffectsLayout(400, 52, 52, GM_EFFECTS_LOWER, 5, &r);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].x0, 0);
    EXPECT_EQ(r[0].y0, 0);
    EXPECT_EQ(r[4].x0, 208);

    // Upper right, two rows of three: from the top right leftwards, then the row below.
    GmEffectsLayout(156, 104, 52, GM_EFFECTS_RIGHT, 5, &r);
    EXPECT_EQ(r[0].x0, 104);
    EXPECT_EQ(r[0].y0, 52);
    EXPECT_EQ(r[2].x0, 0);
    EXPECT_EQ(r[3].x0, 104);
    EXPECT_EQ(r[3].y0, 0);
    EXPECT_EQ(r[4].x0, 52);

    // Lower right, a vertical strip: upwards from the bottom, then the next column leftwards.
    GmEffectsLayout(104, 156, 52, GM_EFFECTS_RIGHT | GM_EFFECTS_LOWER | GM_EFFECTS_TALL, 4, &r);
    EXPECT_EQ(r[0].x0, 52);
    EXPECT_EQ(r[0].y0, 0);
    EXPECT_EQ(r[2].y0, 104);
    EXPECT_EQ(r[3].x0, 0);
    EXPECT_EQ(r[3].y0, 0);

    // One line only: icons go on past the frame's end.
    GmEffectsLayout(104, 52, 52, 0, 3, &r);
    EXPECT_EQ(r[2].x0, 104);
    EXPECT_EQ(r[2].y0, 0);
}

TEST(GmEffectBlink, ATenSecondEffectBlinksFromEightSecondsFasterAndFaster)
{
    GmEffectBlink blink;
    ASSERT_TRUE(blink.Start(10));
    EXPECT_EQ(blink.nextBlink, 8.0f);
    std::vector<float> toggles;
    const float dt = 1.0f / 256; // a fake clock of exact steps
    float t = 0;
    while (blink.ticking && t < 20)
    {
        t += dt;
        const float before = blink.opacity;
        if (blink.Tick(dt) && blink.ticking)
        {
            EXPECT_NE(blink.opacity, before);
            toggles.push_back(t);
        }
        if (t < 8)
        {
            EXPECT_EQ(blink.opacity, 1.0f);
        }
    }
    ASSERT_GE(toggles.size(), 3u);
    EXPECT_NEAR(toggles[0], 8.0f, 2 * dt);
    EXPECT_NEAR(toggles[1] - toggles[0], 0.25f, 2 * dt); // (10 - 8) / 8
    const float lastGap = toggles.back() - toggles[toggles.size() - 2];
    EXPECT_NEAR(lastGap, 0.0625f, 2 * dt);
    EXPECT_NEAR(t, 10.0f, 2 * dt);
    EXPECT_EQ(blink.opacity, 0.25f); // dim until the effect is removed

    // A shorter effect does not replace a longer one still running; a longer one does.
    GmEffectBlink running;
    running.Start(30);
    running.Tick(5);
    EXPECT_FALSE(running.Start(20));
    EXPECT_TRUE(running.Start(26));
    EXPECT_EQ(running.total, 30.0f);
    EXPECT_EQ(running.nextBlink, 22.0f); // 26 - 4
}

namespace
{

class GmEffectIconTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] {
            ConstStartup();
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
            PropSetSlot(PROP_SLOT_CHARACTER, CharCliContextCreate());
        });
        Step();
    }

    void TearDown() override
    {
        evtest::IRunInContext([] {
            CharCliContextDestroy(PropGetSlot(PROP_SLOT_CHARACTER));
            PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        UiFixture::TearDown();
    }

    // A character-client broadcast of a buff on (or kept by) an agent.
    template <typename Buff> void Broadcast(uint32_t msg, uint32_t agent, const Buff& buff)
    {
        const uintptr_t words[2] = {agent, (uintptr_t)&buff};
        evtest::IRunInContext([&] { FrameBroadcastMsg(msg, (uintptr_t)words, 0); });
        Step();
    }

    static std::vector<uint32_t> IconCodes(unsigned strip)
    {
        std::vector<uint32_t> codes;
        for (unsigned c = FrameGetRelative(strip, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(strip, FRAME_REL_NEXT_SIBLING, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
};

} // namespace

TEST_F(GmEffectIconTest, AnEffectOfAgentOrSkillZeroMakesNoIcon)
{
    unsigned made[4] = {};
    evtest::IRunInContext([&] {
        made[0] = GmEffectIconCreate(m_parent, 0, 55, 0);
        made[1] = GmEffectIconCreate(m_parent, 9, 0, 0);
        made[2] = GmEffectIconCreate(m_parent, 9, 0xFFFFFF, 0);
        made[3] = GmEffectIconCreate(m_parent, 9, 55, 0);
    });
    Step();
    EXPECT_EQ(made[0], 0u);
    EXPECT_EQ(made[1], 0u);
    EXPECT_EQ(made[2], 0u);
    ASSERT_NE(made[3], 0u);
    EXPECT_EQ(FrameGetChild(m_parent, CTL_EFFECT_SKILL_FIRST + 55), made[3]);

    // A 3 s effect: whole until its last 2 s, dim once over.
    SteadySteps(50);
    const float seconds = 3;
    evtest::IRunInContext([&] { FrameSendMsg(made[3], GM_EFFECT_ICON_MSG_SET_DURATION, (uintptr_t)&seconds, 0); });
    Step(50);
    const unsigned image = FrameGetChild(made[3], 0); // the picture blinks
    ASSERT_NE(image, 0u);
    EXPECT_EQ(FrameGetOpacity(image), 1.0f);
    Steps(80, 50);
    EXPECT_EQ(FrameGetOpacity(image), 0.25f);
}

// The strip at the lower left of the screen takes icons for its agent's effects only, from x = 0
// rightwards at the bottom; an instance of an effect already shown joins its icon; the icon goes
// with its last instance.
TEST_F(GmEffectIconTest, TheStripMakesIconsForItsAgentsEffectsAndDropsThemWithTheirLastInstance)
{
    const unsigned strip = At(GmEffectsProc, {0, 0, 400, 52});
    ASSERT_NE(strip, 0u);
    evtest::IRunInContext([&] { FrameSendMsg(strip, GM_EFFECTS_MSG_SET_AGENT, 7, 0); });
    Step();
    Broadcast(CHAR_MSG_BUFF_TARGET_ADDED, 7, BuffTarget{100, 3, 11, 0, 10.0f, 0});
    Broadcast(CHAR_MSG_BUFF_TARGET_ADDED, 7, BuffTarget{200, 1, 12, 0, 0.0f, 0});
    Broadcast(CHAR_MSG_BUFF_TARGET_ADDED, 7, BuffTarget{100, 5, 13, 0, 0.0f, 0});
    Broadcast(CHAR_MSG_BUFF_TARGET_ADDED, 8, BuffTarget{300, 1, 14, 0, 0.0f, 0}); // another agent
    Broadcast(CHAR_MSG_BUFF_TARGET_ADDED, 7, BuffTarget{0, 1, 15, 0, 0.0f, 0});   // no skill: logged
    Steps(2);
    EXPECT_EQ(IconCodes(strip), (std::vector<uint32_t>{4 + 100, 4 + 200}));
    const Rect first = FrameGetOuterRect(FrameGetChild(strip, 4 + 100));
    const Rect second = FrameGetOuterRect(FrameGetChild(strip, 4 + 200));
    EXPECT_FLOAT_EQ(first.x0, 0);
    EXPECT_FLOAT_EQ(first.y0, 0);
    EXPECT_FLOAT_EQ(first.x1, 52);
    EXPECT_FLOAT_EQ(second.x0, 52);
    EXPECT_FLOAT_EQ(second.y0, 0);

    // Skill 100 has two instances: it stays until both are gone.
    for (uint32_t buffId : {11u, 13u})
    {
        EXPECT_NE(FrameGetChild(strip, 4 + 100), 0u) << buffId;
        evtest::IRunInContext([&] { FrameBroadcastMsg(CHAR_MSG_BUFF_TARGET_REMOVED, buffId, 0); });
        Steps(2);
    }
    EXPECT_EQ(IconCodes(strip), std::vector<uint32_t>{4 + 200});
}

// The upkeep form shows what its agent keeps on others, one icon a buff, gone with the buff.
TEST_F(GmEffectIconTest, TheUpkeepStripShowsEachBuffItsAgentKeepsUp)
{
    const unsigned strip = At(GmEffectsProc, {0, 0, 400, 52}, GM_EFFECTS_STYLE_UPKEEP);
    ASSERT_NE(strip, 0u);
    evtest::IRunInContext([&] { FrameSendMsg(strip, GM_EFFECTS_MSG_SET_AGENT, 7, 0); });
    Step();
    Broadcast(CHAR_MSG_BUFF_TARGET_ADDED, 7, BuffTarget{100, 3, 11, 0, 0.0f, 0}); // not an upkeep
    Broadcast(CHAR_MSG_BUFF_SOURCE_ADDED, 7, BuffSource{200, 1, 21, 9});
    Broadcast(CHAR_MSG_BUFF_SOURCE_ADDED, 7, BuffSource{200, 1, 22, 10});
    Steps(2);
    EXPECT_EQ(IconCodes(strip), (std::vector<uint32_t>{0x1000004 + 21, 0x1000004 + 22}));
    const uint32_t removed[2] = {7, 21};
    evtest::IRunInContext([&] { FrameBroadcastMsg(CHAR_MSG_BUFF_SOURCE_REMOVED, (uintptr_t)removed, 0); });
    Steps(2);
    EXPECT_EQ(IconCodes(strip), std::vector<uint32_t>{0x1000004 + 22});
}
