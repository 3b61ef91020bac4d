// The doll backdrop's colour smoothing, with values worked by hand from the critically damped
// step, and its ring model.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmDollBackdrop.h"

#include <gtest/gtest.h>

TEST(GmDollBackdropSmooth, OneStepOfTheDampedApproach)
{
    // Smoothing time 0.25 s, dt 0.25 s: omega 8, x 2, k = 1 / (1 + 2 + 2 + 4/3) = 3/19.
    // From 0 at rest toward 255: d = -255, t = -510; c = 255 + (-765) * 3/19, v = 4080 * 3/19.
    float c = 0, v = 0;
    GmDollBackdropSmooth(0.25f, 255, 0.25f, &c, &v);
    EXPECT_NEAR(c, 255 - 765.0f * 3 / 19, 1e-3f);
    EXPECT_NEAR(v, 4080.0f * 3 / 19, 1e-2f);

    // Smoothing time 1 s, dt 0.5 s: omega 2, x 1, k = 1 / (1 + 1 + 0.5 + 1/6) = 3/8.
    // From 100 moving at -40 toward 20: d = 80, t = (-40 + 160) * 0.5 = 60; c = 20 + 140 * 3/8,
    // v = (-40 - 120) * 3/8.
    c = 100;
    v = -40;
    GmDollBackdropSmooth(1.0f, 20, 0.5f, &c, &v);
    EXPECT_NEAR(c, 20 + 140.0f * 3 / 8, 1e-3f);
    EXPECT_NEAR(v, -160.0f * 3 / 8, 1e-3f);
}

TEST(GmDollBackdropSmooth, AtItsGoalAndAtRestNothingMovesAndOtherwiseItSettles)
{
    GmDollBackdrop b = {0.25f, {10, 20, 30, 40}, {10, 20, 30, 40}, {}, {}, 1, 0, 0, 1};
    GmDollBackdropStep(&b, 0.016f);
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ(b.channels[i], b.goals[i]);
        EXPECT_EQ(b.velocities[i], 0.0f);
    }

    const uint8_t tint[4] = {255, 0, 128, 64};
    GmDollBackdropSetTint(&b, tint, false);
    EXPECT_EQ(b.channels[0], 10.0f); // not yet
    float last = b.channels[0];
    for (int frame = 0; frame < 120; ++frame)
    {
        GmDollBackdropStep(&b, 1.0f / 60);
        EXPECT_GE(b.channels[0], last); // critically damped: no overshoot back and forth
        EXPECT_LE(b.channels[0], 255.0f + 1e-3f);
        last = b.channels[0];
    }
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(b.channels[i], tint[i], 0.5f);

    const uint8_t black[4] = {0, 0, 0, 0};
    GmDollBackdropSetTint(&b, black, true);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(b.channels[i], 0.0f);
    GmDollBackdropStep(&b, 1.0f / 60);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(b.channels[i], 0.0f);
}

namespace
{

class GmDollBackdropTest : public uitest::UiFixture
{
};

} // namespace

TEST_F(GmDollBackdropTest, BuildsItsRingAtTheQuickerSmoothing)
{
    GmDollBackdrop* plain = nullptr;
    GmDollBackdrop* effect = nullptr;
    evtest::IRunInContext([&] {
        plain = GmDollBackdropCreate(0);
        effect = GmDollBackdropCreate(1);
    });
    Step();
    ASSERT_TRUE(plain && effect);
    EXPECT_TRUE(plain->model);
    EXPECT_TRUE(effect->model);
    EXPECT_EQ(plain->smoothTime, 0.25f);
    EXPECT_EQ(plain->sortOrder, 1u);
    EXPECT_EQ(plain->alpha, 1.0f);
    EXPECT_EQ(plain->channels[0], 0.0f);
    evtest::IRunInContext([&] {
        GmDollBackdropDestroy(plain);
        GmDollBackdropDestroy(effect);
    });
    Step();
}
