#include "Vy/Ui/Camera/GmCamController.h"
#include "Vy/Ui/Camera/GmCamera.h"

#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/CamWorldFake.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{

struct GmCamControllerTest : ::testing::Test
{
    CamWorldFake world;
    GmCamRig rig;

    void SetUp() override
    {
        world.AddAgent(1, {0, 0, -10}, {1, 0});
        world.controlled = 1;
        world.Install();
        GmCamRigReset(&rig);
        GmCamResetDebugKeys();
    }
    void TearDown() override { GmCamResetDebugKeys(); }

    std::unique_ptr<GmCamController> Make(GmCamKind kind, uint32_t agent = 1, uint32_t marker = 0)
    {
        return std::unique_ptr<GmCamController>(
            GmCamControllerCreate(kind, &rig, 0, agent, marker));
    }
};

TEST_F(GmCamControllerTest, CharacterCamerasNeedAValidAgent)
{
    for (GmCamKind kind :
         {GM_CAM_KIND_FOLLOW, GM_CAM_KIND_STICK, GM_CAM_KIND_KEY_MOVE, GM_CAM_KIND_STEER,
          GM_CAM_KIND_PAIR, GM_CAM_KIND_ORBIT, GM_CAM_KIND_FREE})
    {
        auto c = Make(kind);
        EXPECT_FALSE(c->Update(&rig, 0.02f, 0)) << kind;
        EXPECT_FALSE(c->Update(&rig, 0.02f, 9)) << kind;
        EXPECT_TRUE(c->Update(&rig, 0.02f, 1)) << kind;
        c->OnDetach(&rig);
    }
}

// Look-at point and zoom limits of the character cameras by effect: large form in front and
// 180 up with [400, 550]; raised view 80 up; otherwise 0.92 of the height up with [25, 900].
TEST_F(GmCamControllerTest, EffectsMoveTheLookAtPointAndTheLimits)
{
    struct Case
    {
        GmCamKind kind;
        uint32_t effect;
        Vec3 lookAt;
        float minDistance, maxDistance;
    };
    const Case cases[] = {
        {GM_CAM_KIND_FOLLOW, 0, {0, 0, -10 - 92}, 25, 900},
        {GM_CAM_KIND_FOLLOW, GM_CAM_EFFECT_LARGE_FORM, {150, 0, -190}, 400, 550},
        {GM_CAM_KIND_KEY_MOVE, GM_CAM_EFFECT_RAISED_VIEW, {0, 0, -90}, 25, 900},
        {GM_CAM_KIND_STEER, GM_CAM_EFFECT_LARGE_FORM, {150, 0, -190}, 400, 550},
        {GM_CAM_KIND_STICK, 3436, {0, 0, -10 - 92}, 25, 900},
    };
    for (const Case& c : cases)
    {
        GmCamRigReset(&rig);
        rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
        auto controller = Make(c.kind);
        if (c.effect)
            controller->OnEffectAdded(c.effect);
        ASSERT_TRUE(controller->Update(&rig, 0.02f, 1));
        EXPECT_NEAR(rig.m_lookAt.last.x, c.lookAt.x, 1e-3f) << c.kind << " " << c.effect;
        EXPECT_NEAR(rig.m_lookAt.last.z, c.lookAt.z, 1e-3f) << c.kind << " " << c.effect;
        EXPECT_EQ(rig.m_minDistance, c.minDistance);
        EXPECT_EQ(rig.m_maxDistance, c.maxDistance);
        controller->OnEffectRemoved(c.effect);
        controller->OnDetach(&rig);
        EXPECT_EQ(rig.m_minDistance, 25);
    }
}

TEST_F(GmCamControllerTest, StickHoldsTheYawAheadAndSwingsBehindSideways)
{
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
    rig.m_sinceReset = rig.m_sinceCamInput = 5;
    rig.m_targetYaw = rig.m_yaw = rig.m_persistentAngle = 1.0f;
    world.agents[1].direction = {0, 1}; // the character faces +y (yaw pi/2)
    auto stick = Make(GM_CAM_KIND_STICK);
    stick->OnMoveVector({0, 5}); // straight ahead: the view is held
    stick->Update(&rig, 0.1f, 1);
    EXPECT_NEAR(rig.m_targetYaw, GmCamRigViewYaw(&rig), 1e-4f);
    EXPECT_EQ(rig.m_tension, 8);
    stick->OnMoveVector({3, 0}); // sideways: swings behind the character at 0.7
    stick->Update(&rig, 0.1f, 1);
    EXPECT_FLOAT_EQ(rig.m_targetYaw, 1.5707964f);
    EXPECT_FLOAT_EQ(rig.m_tension, 0.7f);
    stick->OnDetach(&rig);
}

TEST_F(GmCamControllerTest, KeyMoveZoomsInAfterAQuietMinuteUntilTheFirstZoom)
{
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
    rig.m_targetDistance = rig.m_persistentDistance = 400;
    auto keys = Make(GM_CAM_KIND_KEY_MOVE);
    rig.m_sinceSelect = rig.m_sinceInteract = 30;
    keys->Update(&rig, 1, 1);
    EXPECT_EQ(rig.m_targetDistance, 400);
    rig.m_sinceSelect = rig.m_sinceInteract = 61;
    keys->Update(&rig, 1, 1);
    EXPECT_EQ(rig.m_targetDistance, 395); // 5 units a second
    rig.m_targetDistance = 277;
    keys->Update(&rig, 1, 1);
    EXPECT_EQ(rig.m_targetDistance, 275); // not past 275
    rig.m_targetDistance = 400;
    keys->OnZoom(&rig, -1);
    rig.m_sinceSelect = rig.m_sinceInteract = 100;
    keys->Update(&rig, 1, 1);
    EXPECT_EQ(rig.m_targetDistance, 400 + 93.75f);
}

TEST_F(GmCamControllerTest, OrbitSpinsTheShortWayAndStopsAtInput)
{
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
    // The view looks along +x (yaw 0); the agent faces yaw 1: the shorter arc is positive.
    rig.m_eye.current = {-100, 0, -100};
    rig.m_lookAt.current = {0, 0, -100};
    world.agents[1].direction = {std::cos(1.0f), std::sin(1.0f)};
    auto orbit = Make(GM_CAM_KIND_ORBIT);
    EXPECT_EQ(rig.m_targetYaw, 0);
    orbit->Update(&rig, 0.5f, 1);
    EXPECT_FLOAT_EQ(rig.m_targetYaw, 0.02f);
    const float data[2] = {0, 0};
    orbit->OnInput(&rig, 0x02, data);
    orbit->Update(&rig, 0.5f, 1);
    EXPECT_FLOAT_EQ(rig.m_targetYaw, 0.02f);
    orbit->OnDetach(&rig);
    EXPECT_EQ(rig.m_minDistance, 25);

    // Facing yaw -1 from a view of 3: the short way is up through pi.
    GmCamRigReset(&rig);
    rig.m_eye.current = {-100 * std::cos(3.0f), -100 * std::sin(3.0f), -100};
    rig.m_lookAt.current = {0, 0, -100};
    world.agents[1].direction = {std::cos(-3.0f), std::sin(-3.0f)};
    auto wrap = Make(GM_CAM_KIND_ORBIT);
    wrap->Update(&rig, 1, 1);
    EXPECT_NEAR(rig.m_targetYaw, 3.04f, 1e-5f);
}

TEST_F(GmCamControllerTest, FreeCameraSpeedRampsAndBudgetFollowsItsLife)
{
    rig.m_persistentAngle = 0;
    rig.m_eye.current = {0, 0, -500};
    rig.m_lookAt.current = {100, 0, -500};
    auto free = Make(GM_CAM_KIND_FREE);
    EXPECT_EQ(world.terrainBudget, 1u);
    EXPECT_TRUE(rig.m_flags & GM_CAM_FLAG_NO_COLLISION);
    free->Update(&rig, 0.1f, 1);
    int handled = 0;
    GmCamDebugKeyDown(87, &handled);
    EXPECT_EQ(handled, 1);
    // With the view along +x, each frame moves by the speed of the frame before; the speed grows
    // by 1750 a second up to 5000.
    float speed = 50;
    for (int frame = 0; frame < 40; ++frame)
    {
        rig.m_eye.current = {rig.m_lookAt.last.x - 100, 0, -500};
        rig.m_lookAt.current = rig.m_lookAt.last;
        const float before = rig.m_lookAt.last.x;
        free->Update(&rig, 0.1f, 1);
        EXPECT_NEAR(rig.m_lookAt.last.x - before, speed * 0.1f, 1e-2f) << frame;
        speed = std::fmin(speed + 175, 5000);
    }
    GmCamDebugKeyUp(87, &handled);
    for (int frame = 0; frame < 2; ++frame)
    {
        free->Update(&rig, 0.1f, 1);
        speed = std::fmax(speed - 350, 50);
    }
    EXPECT_EQ(speed, 4300);
    free->OnDetach(&rig);
    EXPECT_EQ(world.terrainBudget, 0u);
    EXPECT_FALSE(rig.m_flags & (GM_CAM_FLAG_NO_COLLISION | GM_CAM_FLAG_NO_TERRAIN));
}

// Built right after a reset the rig has no eye yet: the camera starts at the agent instead of
// flying from infinity.
TEST_F(GmCamControllerTest, FreeCameraWithoutAnEyeStartsAtTheAgent)
{
    auto free = Make(GM_CAM_KIND_FREE);
    free->Update(&rig, 0.1f, 1);
    EXPECT_TRUE(std::isfinite(rig.m_eye.current.x + rig.m_eye.current.y + rig.m_eye.current.z));
    EXPECT_EQ(rig.m_lookAt.last.x, 0);
    free->OnDetach(&rig);
}

TEST_F(GmCamControllerTest, FreeCameraKeysPairUpAndTheLogKeyPrintsOnce)
{
    int handled = 0;
    GmCamDebugKeyDown(81, &handled);
    GmCamDebugKeyDown(69, &handled); // the pair's other key clears the first
    auto free = Make(GM_CAM_KIND_FREE);
    rig.m_eye.current = {0, 0, -500};
    rig.m_lookAt.current = {100, 0, -500};
    rig.m_targetYaw = 0;
    free->Update(&rig, 1, 1);
    EXPECT_LT(rig.m_targetYaw, 0); // yaw minus
    GmCamDebugKeyDown(0, &handled);
    EXPECT_EQ(handled, 0);
    free->Update(&rig, 0.1f, 1);
    free->Update(&rig, 0.1f, 1);
    ASSERT_EQ(world.chat.size(), 1u);
    EXPECT_EQ(world.chat[0].rfind("TargetPos: (", 0), 0u);
    GmCamDebugKeyUp(0, &handled);
    free->Update(&rig, 0.1f, 1);
    GmCamDebugKeyDown(0, &handled);
    free->Update(&rig, 0.1f, 1);
    EXPECT_EQ(world.chat.size(), 2u);
    free->OnDetach(&rig);
}

TEST_F(GmCamControllerTest, WatchGlidesFromTheOldLookAtAndMissingMarkerIsRefused)
{
    rig.m_lookAt.current = {0, 0, -110};
    world.agents[1].position = {400, 0, 0};
    auto watch = Make(GM_CAM_KIND_WATCH);
    EXPECT_TRUE(rig.m_flags & GM_CAM_FLAG_GROUND_CLAMP);
    watch->Update(&rig, 0.1f, 1);
    // Focus moves 0.25 of the way (2.5 a second for 0.1 s) toward (400, 0, -100).
    EXPECT_NEAR(rig.m_lookAt.last.x, 100, 1e-3f);
    watch->OnDetach(&rig);
    EXPECT_FALSE(rig.m_flags & GM_CAM_FLAG_GROUND_CLAMP);
    EXPECT_EQ(Make(GM_CAM_KIND_WATCH, 0, 42), nullptr);
    world.markers[42] = {50, 60};
    auto marker = Make(GM_CAM_KIND_WATCH, 0, 42);
    ASSERT_NE(marker, nullptr);
    EXPECT_ASSERT(marker->Update(&rig, 0.1f, 1), "agent == m_agent");
}

// Other teams 1000 to 2000 units away turn the group camera in 45-degree steps of direction,
// not at all within 2 s of camera input.
TEST_F(GmCamControllerTest, GroupTurnsTowardOtherTeamsInEighthsOfATurn)
{
    world.agents[1].team = 5;
    world.AddAgent(2, {1200, 300, -10}).team = 6; // at about 14 degrees: rounds to 0
    world.Install();
    rig.m_eye.current = {0, -500, -300};
    rig.m_lookAt.current = {0, 0, -110};
    rig.m_targetYaw = 1.5707964f;
    rig.m_sinceCamInput = 1;
    auto group = Make(GM_CAM_KIND_GROUP);
    group->Update(&rig, 0.1f, 1);
    EXPECT_FLOAT_EQ(rig.m_targetYaw, 1.5707964f); // input 1 s ago: no steering
    rig.m_sinceCamInput = 10;
    rig.m_eye.current = {0, -500, -300};
    group->Update(&rig, 0.1f, 1);
    // Wanted: from the eye toward (600, 0): atan2(500, 600).
    const float wanted = std::atan2(500.0f, 600.0f);
    EXPECT_GT(rig.m_targetYaw, wanted);
    EXPECT_LT(rig.m_targetYaw, 1.5707964f);
    // The yaw blend grew by dt in each of the two frames (the error is above pi/16): 1.2.
    EXPECT_NEAR(rig.m_targetYaw, 1.5707964f + 0.1f * 1.2f * (wanted - 1.5707964f), 1e-4f);
    group->OnDetach(&rig);
}

TEST_F(GmCamControllerTest, CinematicCutsExactlyAndSmoothSnapsOnlyFarJumps)
{
    auto cine = Make(GM_CAM_KIND_CINEMATIC);
    world.cineEye = {10, 20, -100};
    world.cineTarget = {110, 20, -100};
    world.cineFlags = 0;
    EXPECT_TRUE(cine->Update(&rig, 0.02f, 0));
    EXPECT_EQ(rig.m_eye.current.x, 10);
    EXPECT_EQ(rig.m_reverseEye.current.x, 210); // the mirror image through the target
    EXPECT_EQ(rig.m_reverseEye.current.z, -100);
    EXPECT_EQ(rig.m_fov, 1.0f);
    world.cineFlags = 2;
    world.cineTarget = {160, 20, -100};
    cine->Update(&rig, 0.02f, 0);
    EXPECT_NEAR(rig.m_lookAt.current.x, 110 + 0.2f * 50, 1e-3f);
    world.cineTarget = {1160, 20, -100};
    cine->Update(&rig, 0.02f, 0);
    EXPECT_EQ(rig.m_lookAt.current.x, 1160);
}

} // namespace
