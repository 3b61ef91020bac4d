// The quest objective's flash: its growth and shrinking, fade and turns by the clock, and the
// frame the compass makes over its star on a quest message: no hit test, gone after a second.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Compass/Compass.h"
#include "Vy/Ui/Compass/CompassQuestEffect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace uitest;

// The critically damped step toward a target, written out.
void IDamp(float* value, float* velocity, float target, float t)
{
    const float w = 2 / 0.5f, x = w * t, k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float change = *value - target, temp = (*velocity + w * change) * t;
    *value = target + (change + temp) * k;
    *velocity = (*velocity - w * temp) * k;
}

} // namespace

TEST(CompassQuestEffect, GrowsThenShrinksFadesAndEndsAfterASecond)
{
    CompassQuestEffect effect;
    float value = 0.0001f, velocity = 0;
    struct Row
    {
        float at;        // seconds after creation, after this step
        uint32_t alpha;  // of the colour
    } rows[] = {{0.05f, 108}, {0.25f, 216}, {0.5f, 216}, {0.75f, 216}, {0.95f, 108}};
    float last = 0;
    float biggest = 0;
    for (const Row& row : rows)
    {
        const float t = row.at - last;
        last = row.at;
        effect.Step(t);
        IDamp(&value, &velocity, row.at < 0.5f ? 1.0f : 0.0001f, t);
        EXPECT_NEAR(effect.halfSize[0], 65 * value, 1e-3f) << row.at;
        EXPECT_EQ(effect.colour >> 24, row.alpha) << row.at;
        EXPECT_EQ(effect.colour & 0xFFFFFF, 0xFF8019u);
        biggest = std::fmax(biggest, effect.halfSize[0]);
        EXPECT_NEAR(effect.turn[0], 0.9f * 3.14159265f * row.at, 1e-4f);
        EXPECT_NEAR(effect.turn[1], -1.5f * 3.14159265f * row.at, 1e-4f);
        EXPECT_NEAR(effect.halfSize[1], effect.halfSize[0] * 1.65f, 1e-3f);
        EXPECT_FALSE(effect.Done());
    }
    EXPECT_GT(biggest, 0.25f * 65);
    EXPECT_LT(effect.halfSize[0], biggest); // shrinking after half a second
    effect.Step(0.1f);
    EXPECT_TRUE(effect.Done());

    // Corners: the unit square scaled by the half size and turned about the centre.
    effect.halfSize[0] = 10;
    effect.turn[0] = 3.14159265f / 2;
    Vec2 c[4];
    effect.Corners(0, {100, 50}, c);
    EXPECT_NEAR(c[0].x, 110, 1e-3f); // (-1, -1) turned a quarter is (1, -1)
    EXPECT_NEAR(c[0].y, 40, 1e-3f);
    EXPECT_NEAR(c[3].x, 90, 1e-3f); // (1, 1) turned a quarter is (-1, 1)
    EXPECT_NEAR(c[3].y, 60, 1e-3f);
}

// A game with the player at the origin, the active quest 5 with its objective 500 north-east.
const CompassWorld s_questWorld = {
    [] { return 1u; },
    [](uint32_t agent) { return agent == 1; },
    [](uint32_t) { return Vec2{0, 0}; },
    [] { return Vec2{0, 1}; },
    [] { return true; },
    [](uint32_t, std::vector<uint32_t>* out) { out->clear(); },
    [](uint32_t) { return 0xFFFFFFFFu; },
    [] { return 0u; },
    [](uint32_t* id, Vec2* objective)
    {
        *id = 5;
        *objective = {500, 500};
        return true;
    },
    [](uint32_t, unsigned, const CompassKnot*) {},
    [] { return 0u; },
    [](unsigned*, CharMarker*) { return 0; },
};

class CompassQuestEffectFrame : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        CompassSetWorld(&s_questWorld);
    }
    void TearDown() override
    {
        CompassSetWorld(nullptr);
        UiFixture::TearDown();
    }
};

TEST_F(CompassQuestEffectFrame, AQuestMessageFlashesOverTheStarWithoutTakingTheMouse)
{
    const unsigned compass = At(CompassFrameProc, {100, 100, 300, 320});
    Step();
    CharChallengeMsg msg = {};
    msg.id = 6; // not the active quest: ignored
    msg.location = {500, 500, 0, 0};
    evtest::IRunInContext([&] { FrameSendMsg(compass, CHAR_MSG_QUEST_LOCATED, (uintptr_t)&msg, 0); });
    Step();
    EXPECT_EQ(FrameGetChild(compass, 0), 0u);
    msg.id = 5;
    evtest::IRunInContext([&] { FrameSendMsg(compass, CHAR_MSG_QUEST_LOCATED, (uintptr_t)&msg, 0); });
    Step();
    const unsigned effect = FrameGetChild(compass, 0);
    ASSERT_NE(effect, 0u);
    // Over the star: 500 east and north of the player in the locked 200-wide square.
    CompassSnapshot snap;
    ASSERT_TRUE(CompassGetSnapshot(compass, &snap));
    const Rect placed = FrameGetClientRect(effect), frame = FrameGetClientRect(compass);
    EXPECT_NEAR((placed.x0 + placed.x1) / 2 - frame.x0, snap.questAt.x, 0.5f);
    EXPECT_NEAR((placed.y0 + placed.y1) / 2 - frame.y0, snap.questAt.y, 0.5f);
    EXPECT_NEAR(snap.questAt.x, (0.5f + 500 * 0.40625f / 4500) * 200, 1e-2f);
    FrameMsgHitTest test = {};
    test.point = {32, 32};
    test.size = {65, 65};
    test.result = 1;
    uintptr_t instance = 0;
    CompassQuestEffectProc({effect, FRAME_MSG_HIT_TEST_CLIENT, &instance, 0, 0, 0}, (uintptr_t)&test, 0);
    EXPECT_EQ(test.result, 0u);
    Steps(30, 20); // 0.6 s
    EXPECT_TRUE(FrameIsValid(effect));
    Steps(30, 20);
    EXPECT_TRUE(FrameIsValid(compass));
    EXPECT_FALSE(FrameIsValid(effect));

    // A location that is not finite announces nothing.
    msg.location = {INFINITY, INFINITY, 0, 0};
    evtest::IRunInContext([&] { FrameSendMsg(compass, CHAR_MSG_QUEST_LOCATED, (uintptr_t)&msg, 0); });
    Step();
    EXPECT_EQ(FrameGetChild(compass, 0), 0u);
    evtest::IRunInContext([&] { FrameDestroy(compass); });
    Step();
}
