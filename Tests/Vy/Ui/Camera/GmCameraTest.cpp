#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmCamController.h"

#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/CamWorldFake.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

struct GmCameraTest : ::testing::Test
{
    CamWorldFake world;

    void SetUp() override
    {
        world.AddAgent(1, {0, 0, 0});
        world.controlled = 1;
        world.Install();
        GmCamReset();
        GmCamSetAgent(1);
    }
    void TearDown() override { GmCamReset(); }

    // The cinematic camera in cut mode puts eye and target exactly where the fake says.
    void CutTo(const Vec3& eye, const Vec3& target, Vec3* outEye = nullptr)
    {
        world.cineEye = eye;
        world.cineTarget = target;
        world.cineFlags = 0;
        GmCamSetModeFlag(0, true);
        Vec3 e, t;
        float fov = 0;
        GmCamUpdate(0.02f, &e, &t, &fov);
        if (outEye)
            *outEye = e;
    }
};

TEST_F(GmCameraTest, ModeFlagPriorityPicksTheController)
{
    struct Case
    {
        std::vector<unsigned> flags;
        int32_t kind;
    };
    const Case cases[] = {
        {{}, GM_CAM_KIND_FOLLOW},        {{4}, GM_CAM_KIND_KEY_MOVE},  {{4, 3}, GM_CAM_KIND_STICK},
        {{4, 3, 6}, GM_CAM_KIND_STEER},  {{6, 10}, GM_CAM_KIND_PAIR},  {{10, 1}, GM_CAM_KIND_ORBIT},
        {{1, 0}, GM_CAM_KIND_CINEMATIC}, {{0, 7}, GM_CAM_KIND_WATCH},  {{7, 8}, GM_CAM_KIND_GROUP},
        {{8, 2, 4}, GM_CAM_KIND_FREE},   {{5, 9}, GM_CAM_KIND_FOLLOW}, // stored, but select nothing
    };
    for (const Case& c : cases)
    {
        GmCamReset();
        GmCamSetAgent(1);
        for (unsigned f : c.flags)
            GmCamSetModeFlag(f, true);
        EXPECT_EQ(GmCamGetKind(), c.kind) << c.flags.size();
        for (unsigned f : c.flags)
            EXPECT_EQ(GmCamGetModeFlag(f), 1);
    }
    GmCamReset();
    GmCamSetModeFlag(4, true);
    GmCamSetModeFlag(3, true);
    GmCamSetModeFlag(3, false);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_KEY_MOVE);
    EXPECT_ASSERT(GmCamSetModeFlag(11, true), "mode < arrsize(s_mode)");
}

TEST_F(GmCameraTest, ControlledCharacterFadesBetween65And55Units)
{
    struct Case
    {
        float distance;
        uint32_t agent;
        uint8_t alpha;
        bool hidden;
    };
    const Case cases[] = {
        {70, 0, 255, false}, {65, 0, 255, false}, {63, 1, 204, false}, // 8 / 10 of 255
        {57, 1, 51, false},  {55, 1, 0, true},    {30, 1, 0, true},    {100, 0, 255, false},
    };
    for (const Case& c : cases)
    {
        CutTo({0, 0, -100}, {c.distance, 0, -100});
        EXPECT_EQ(GmCamGetFadedAgent(), c.agent) << c.distance;
        // The distance comes from the table square root, within 0.5%: a few steps of opacity.
        EXPECT_NEAR(GmCamGetFadeAlpha(), c.alpha, 8) << c.distance;
        EXPECT_EQ(world.agents[1].alpha, GmCamGetFadeAlpha()) << c.distance;
        EXPECT_EQ(world.hidden, c.hidden) << c.distance;
    }
    // While the large form is tracked the fade never changes.
    CutTo({0, 0, -100}, {57, 0, -100});
    GmCamAddEffect({GM_CAM_EFFECT_LARGE_FORM, 0, 77});
    CutTo({0, 0, -100}, {100, 0, -100});
    EXPECT_NEAR(GmCamGetFadeAlpha(), 51, 8);
    GmCamRemoveEffect(77);
    CutTo({0, 0, -100}, {100, 0, -100});
    EXPECT_EQ(GmCamGetFadeAlpha(), 255);
}

TEST_F(GmCameraTest, CinematicWithoutFieldOfViewKeepsTheLastOutput)
{
    Vec3 eye;
    CutTo({10, 20, -100}, {200, 20, -100}, &eye);
    EXPECT_EQ(eye.x, 10);
    world.cineEye = {500, 500, -100};
    world.cineFov = 0;
    Vec3 e, t;
    float fov = 0;
    GmCamUpdate(0.02f, &e, &t, &fov);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(t.x, 200);
    EXPECT_EQ(fov, 1.0f);
    // A huge one neither: smoothing back from it would round the rig's field of view to 0.
    world.cineFov = 1e30f;
    world.cineFlags = 2;
    GmCamUpdate(0.2f, &e, &t, &fov);
    world.cineFov = 1;
    GmCamUpdate(0.2f, &e, &t, &fov);
    EXPECT_EQ(fov, 1.0f);
    // The cinematic's end clears its mode flag, which gives the camera back.
    world.cineFov = 1;
    world.cineFlags = 1;
    GmCamUpdate(0.02f, &e, &t, &fov);
    EXPECT_EQ(GmCamGetModeFlag(0), 0);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_FOLLOW);
}

TEST_F(GmCameraTest, StraightDownRepeatsTheLastView)
{
    Vec3 e, t;
    float fov;
    CutTo({10, 0, -300}, {0, 0, -100});
    world.cineEye = {0, 0, -300};
    GmCamUpdate(0.02f, &e, &t, &fov);
    EXPECT_EQ(e.x, 10);
    GmCamGetTransform(&e, &t, &fov);
    EXPECT_EQ(e.x, 10);
}

TEST_F(GmCameraTest, SmoothShakeDrawsEachPeriodAndEndsCleared)
{
    CutTo({0, 0, -100}, {100, 0, -100});
    const unsigned before = world.randomCalls;
    GmCamShakeSmooth(10, 0.1f, 1);
    EXPECT_EQ(world.randomCalls - before, 9u); // three offsets of three components
    Vec3 e, t;
    float fov;
    const unsigned start = world.randomCalls;
    for (int frame = 1; frame <= 20; ++frame)
    {
        GmCamUpdate(0.05f, &e, &t, &fov);
        // A new offset every 0.1 s of frame time (every second frame); the curve adds none.
        EXPECT_EQ(world.randomCalls - start, 3u * (unsigned)(frame / 2)) << frame;
    }
    // The second has run out: no offset any more, eye and target exactly the cinematic's.
    GmCamUpdate(0.05f, &e, &t, &fov);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(e.z, -100);
}

TEST_F(GmCameraTest, LookBehindIsRefusedToTheFreeCamera)
{
    CutTo({0, 0, -100}, {100, 0, -100}); // reverse eye (200, 0, -100)
    Vec3 e, t;
    float fov;
    GmCamSetReverse(true);
    GmCamGetTransform(&e, &t, &fov);
    EXPECT_EQ(e.x, 200);
    GmCamSetReverse(false);
    GmCamSetModeFlag(2, true);
    GmCamSetReverse(true);
    GmCamGetTransform(&e, &t, &fov);
    EXPECT_EQ(e.x, 0);
}

TEST_F(GmCameraTest, ZoomingInReachesFirstPersonAndThreeStepsOutLeaveIt)
{
    GmCamResetFirstPerson();
    Vec3 e, t;
    float fov;
    GmCamUpdate(0.02f, &e, &t, &fov);
    for (int i = 0; i < 20 && !GmCamIsFirstPerson(); ++i)
        GmCamZoom(1);
    EXPECT_TRUE(GmCamIsFirstPerson());
    GmCamZoom(-1);
    GmCamZoom(-1);
    GmCamUpdate(0.02f, &e, &t, &fov);
    EXPECT_TRUE(GmCamIsFirstPerson()); // 2 outstanding, less the drain
    GmCamZoom(-1);
    GmCamUpdate(0.02f, &e, &t, &fov);
    EXPECT_FALSE(GmCamIsFirstPerson());
    GmCamResetFirstPerson();
}

} // namespace

namespace
{

// The look-at agent is shown by the follow camera turning toward it: the same agent twice, or
// the followed agent itself, clears it, and the rebuilt follow camera turns back to the
// character's heading (0, -1) instead.
TEST_F(GmCameraTest, LookAtAgentSetTwiceOrToTheFollowedAgentClears)
{
    world.AddAgent(2, {0, 500, 0});
    world.heading = {0, -1};
    world.Install();
    auto settle = [&](Vec2 expected) {
        Vec3 e, t, v;
        float fov;
        for (int i = 0; i < 200; ++i)
            GmCamUpdate(0.05f, &e, &t, &fov);
        GmCamGetViewVector(&v, false);
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        EXPECT_NEAR(v.x / length, expected.x, 0.02f);
        EXPECT_NEAR(v.y / length, expected.y, 0.02f);
    };
    GmCamSetLookAtAgent(2);
    settle({0, 1});
    GmCamSetLookAtAgent(2); // cleared
    world.agents[2].position = {-500, 0, 0};
    settle({0, -1});
    GmCamSetLookAtAgent(2);
    settle({-1, 0});
    GmCamSetLookAtAgent(1); // the followed agent: cleared
    world.agents[2].position = {0, 500, 0};
    settle({0, -1});
}

} // namespace

namespace
{

// A period far below a frame completes billions of phases at once: the frame still ends, with
// three fresh offsets.
TEST_F(GmCameraTest, SmoothShakeWithATinyPeriodDrawsThreeOffsetsAFrame)
{
    CutTo({0, 0, -100}, {100, 0, -100});
    GmCamShakeSmooth(10, 1e-30f, 1);
    Vec3 e, t;
    float fov;
    const unsigned start = world.randomCalls;
    GmCamUpdate(0.05f, &e, &t, &fov);
    EXPECT_EQ(world.randomCalls - start, 9u);
    EXPECT_TRUE(std::isfinite(e.x + e.y + e.z));
}

} // namespace
