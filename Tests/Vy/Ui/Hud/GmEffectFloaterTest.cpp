// The effect floater: its tracks at chosen times for each ease kind, the effect monitor's pop-in
// curve, and the frame that plays it to its one notification.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmEffectFloater.h"

#include <cmath>
#include <gtest/gtest.h>

// A key's ease shapes the stretch that leads up to it, and its time is the length of that stretch.
// Each row probes at 0.125 s of 0.5 s, so t = 0.25. GM_EASE_IN expects the cube of t, 0.015625,
// giving 2.125; GM_EASE_OUT expects its cube root, about 0.63, giving about 7.04.
TEST(GmFloaterTrack, EachEaseKindBetweenTwoKeys)
{
    // From 2 to 10 over the second key's 0.5 s, probed at a quarter of the way (t = 0.25).
    struct Row
    {
        uint32_t kind;
        float expected;
    };
    const Row rows[] = {
        {GM_EASE_LINEAR, 2 + 8 * 0.25f},
        {GM_EASE_IN, 2 + 8 * 0.015625f},
        {GM_EASE_OUT, 2 + 8 * 0.62996052f},
        {GM_EASE_HOLD, 2},
        {99, 2},
    };
    for (const Row& row : rows)
    {
        const GmFloaterKey keys[] = {{7.0f, 0, 2}, {0.5f, row.kind, 10}};
        GmFloaterTrack track;
        track.Load(keys, 2);
        EXPECT_FLOAT_EQ(track.Length(), 0.5f); // the first key's time is not used
        EXPECT_NEAR(track.Evaluate(0.125f).x, row.expected, 1e-4f) << row.kind;
        EXPECT_EQ(track.Evaluate(0).x, 2);
        // At exactly the key's time every kind, hold included, has reached the new value, and
        // later times keep it.
        EXPECT_EQ(track.Evaluate(0.5f).x, 10);
        EXPECT_EQ(track.Evaluate(3.0f).x, 10);
    }
}

TEST(GmFloaterTrack, OneKeyIsConstantAndPointTracksMoveBothCoordinates)
{
    const GmFloaterKey one[] = {{0.4f, GM_EASE_LINEAR, 0.7f}};
    GmFloaterTrack constant;
    constant.Load(one, 1);
    EXPECT_EQ(constant.Length(), 0.0f);
    for (float t : {0.0f, 0.2f, 5.0f})
        EXPECT_EQ(constant.Evaluate(t).x, 0.7f);

    // Times are per key, not absolute: 1 s and 1 s add up to a length of 2. At 0.5 s the first
    // move is half done, so x = 0 + 4 / 2 = 2 and y = 10 - 8 / 2 = 6.
    const GmFloaterPointKey points[] = {{0, 0, 0, 10}, {1, GM_EASE_LINEAR, 4, 2}, {1, GM_EASE_HOLD, 9, 9}};
    GmFloaterTrack path;
    path.Load(points, 3);
    EXPECT_EQ(path.Length(), 2.0f);
    const Vec2 half = path.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(half.x, 2);
    EXPECT_FLOAT_EQ(half.y, 6);
    const Vec2 held = path.Evaluate(1.5f);
    EXPECT_FLOAT_EQ(held.x, 4); // a hold key keeps the previous value until its time
    EXPECT_FLOAT_EQ(held.y, 2);
    EXPECT_EQ(path.Evaluate(2.0f).x, 9);
}

TEST(GmFloaterTrack, TheMonitorsIconSwellsAndSettlesToItsSizeByHalfASecond)
{
    for (bool effects : {true, false})
    {
        GmFloaterCreate create;
        // The empty model handle is enough here, since only the key arrays and their counts are
        // read.
        GmFloaterMonitorCreate({}, {0, 0, 1, 1}, effects, &create);
        GmFloaterTrack opacity, scale, position;
        opacity.Load(create.opacityKeys, create.opacityCount);
        scale.Load(create.scaleKeys, create.scaleCount);
        position.Load(create.positionKeys, create.positionCount);
        EXPECT_EQ(scale.Evaluate(0).x, 0.25f);
        // The flag changes only the peak checked here, 1.6 or 4 times the size at 0.2 s; the start
        // at 0.25 and the end at 1 are shared.
        EXPECT_NEAR(scale.Evaluate(0.2f).x, effects ? 1.6f : 4.0f, 1e-6f);
        EXPECT_EQ(scale.Evaluate(0.5f).x, 1.0f);
        EXPECT_NEAR(scale.Length(), 0.5f, 1e-6f);
        EXPECT_EQ(opacity.Evaluate(0).x, 0.0f);
        for (float t : {0.2f, 0.3f, 0.5f})
            EXPECT_EQ(opacity.Evaluate(t).x, 1.0f);
        // The midpoint of the unit rectangle passed in.
        EXPECT_EQ(position.Evaluate(0.3f).x, 0.5f);
        EXPECT_EQ(position.Evaluate(0.3f).y, 0.5f);
    }
}

namespace
{

using namespace uitest;

class GmEffectFloaterTest : public UiFixture
{
};

} // namespace

TEST_F(GmEffectFloaterTest, PlaysItsTracksAndNotifiesOnceAtTheEnd)
{
    HGrMaterial material = {};
    HGrModel model = {};
    evtest::IRunInContext([&] {
        material = UiSolidMaterial(0xFFFFFFFF);
        const Rect rect = {0, 0, 8, 8}, uv = {0, 0, 1, 1};
        model = UiModelQuads(1, &rect, &uv, material);
    });
    Step();
    auto start = [&](uint32_t code, uint32_t ms) {
        unsigned floater = 0;
        evtest::IRunInContext([&] {
            // This local ends with the lambda, so the pointer given to FrameCreate is good only
            // inside it.
            GmFloaterCreate create;
            GmFloaterMonitorCreate(model, {0, 0, 8, 8}, true, &create);
            floater = FrameCreate(m_parent, 0x1080, code, GmEffectFloaterProc, (uintptr_t)&create,
                                  nullptr);
            FrameSetRect(floater, {100, 100}, {40, 40});
        });
        Step(ms);
        return floater;
    };

    SteadySteps(16);
    Take();
    const unsigned steady = start(5, 16);
    ASSERT_NE(steady, 0u);
    // With the step in start this makes 27 * 16 = 432 ms, short of the half second the tracks
    // last; the next 20 steps pass it.
    Steps(26, 16); // about 0.43 s: still playing
    EXPECT_TRUE(Take({"n7"}).empty());
    Steps(20, 16);
    EXPECT_EQ(Take({"n7"}), (Log{"n7:5:0"}));
    Steps(10, 16);
    EXPECT_TRUE(Take({"n7"}).empty());

    // A tick longer than the whole animation ends it in one step.
    SteadySteps(600);
    Take();
    const unsigned quick = start(6, 600);
    ASSERT_NE(quick, 0u);
    Steps(2, 600);
    // The first floater's frame still exists, so finding code 6 alone also shows that a finished
    // floater stays silent.
    EXPECT_EQ(Take({"n7"}), (Log{"n7:6:0"}));

    // The frames go before the model and material they were given.
    evtest::IRunInContext([&] {
        FrameDestroy(steady);
        FrameDestroy(quick);
        HandleClose(model);
        HandleClose(material);
    });
    Step();
}
