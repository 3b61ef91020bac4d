#include "Vy/Ui/Camera/GmCamRig.h"

#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/CamWorldFake.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

constexpr float INF = INFINITY;

GmCamRig FreshRig()
{
    GmCamRig rig;
    GmCamRigReset(&rig);
    return rig;
}

// The slope (z per unit of h) of the point where the line z = K h + L, between h = from and
// h = to, meets the circle of the radius: found by bisection in double precision.
double CrossingSlope(double k, double l, double from, double to, double radius)
{
    auto f = [&](double h) { return h * h + (k * h + l) * (k * h + l) - radius * radius; };
    double lo = from, hi = to;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = (lo + hi) / 2;
        if ((f(lo) < 0) == (f(mid) < 0))
            lo = mid;
        else
            hi = mid;
    }
    return (k * lo + l) / lo;
}

TEST(GmCamRigUpdate, FirstUpdateSnapsThenGlidesAndJumpsOf500Snap)
{
    CamWorldFake world;
    world.Install();
    GmCamRig rig = FreshRig();
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
    GmCamRigUpdate(&rig, 0.02f, 6, {100, 200, -100}, {0, 1}, 1.0f);
    // The first target yaw comes from the facing; the look-at point is exactly the raw one.
    EXPECT_FLOAT_EQ(rig.m_targetYaw, 1.5707964f);
    EXPECT_EQ(rig.m_lookAt.current.x, 100);
    EXPECT_EQ(rig.m_lookAt.current.y, 200);
    EXPECT_EQ(rig.m_lookAt.current.z, -100);
    EXPECT_EQ(rig.m_eye.current.x, rig.m_eye.last.x);
    EXPECT_EQ(rig.m_reverseEye.current.z, rig.m_reverseEye.last.z);
    // The eye lies behind the look-at point along the yaw (+y), the reverse eye before it.
    EXPECT_LT(rig.m_eye.current.y, 200);
    EXPECT_GT(rig.m_reverseEye.current.y, 200);

    GmCamRigUpdate(&rig, 0.02f, 6, {100, 300, -100}, {0, 1}, 1.0f); // 100 units: glides
    EXPECT_NEAR(rig.m_lookAt.current.y, 200 + 100 * 0.2f, 1e-3f);
    GmCamRigUpdate(&rig, 0.02f, 6, {100, 900, -100}, {0, 1}, 1.0f); // 600 units: snaps
    EXPECT_EQ(rig.m_lookAt.current.y, 900);
}

TEST(GmCamRigUpdate, CeilingLowEyeAndTension)
{
    CamWorldFake world;
    world.Install();
    GmCamRig rig = FreshRig();
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
    // A look-at point less than 20 above the zero level is raised to -20.
    GmCamRigUpdate(&rig, 0.02f, 8, {0, 0, -5}, {1, 0}, 1.0f);
    EXPECT_EQ(rig.m_lookAt.current.z, -20);
    EXPECT_EQ(rig.m_tension, 8); // any tension but 6 applies at once

    // Free pitch below 0: the eye stays within 60 units below the look-at point.
    GmCamRigRotatePitch(&rig, -2, true);
    EXPECT_FLOAT_EQ(rig.m_targetPitch, -GM_CAM_PITCH_LIMIT);
    rig.m_targetDistance = rig.m_distance = 400;
    GmCamRigUpdate(&rig, 0.02f, 0.2f, {0, 0, -1000}, {1, 0}, 1.0f);
    EXPECT_NEAR(rig.m_distance, 60 / std::sin(GM_CAM_PITCH_LIMIT), 1e-3f);
    EXPECT_LE(rig.m_eye.last.z - rig.m_lookAt.last.z, 60.01f);
    rig.m_minDistance = 100;
    GmCamRigUpdate(&rig, 0.02f, 0.2f, {0, 0, -1000}, {1, 0}, 1.0f);
    EXPECT_EQ(rig.m_distance, 100);

    // 6.0 after 0.2 eases in by dt of the difference each frame.
    EXPECT_FLOAT_EQ(rig.m_tension, 0.2f);
    GmCamRigUpdate(&rig, 0.25f, 6, {0, 0, -1000}, {1, 0}, 1.0f);
    EXPECT_FLOAT_EQ(rig.m_tension, 0.2f + 0.25f * 5.8f);
}

TEST(GmCamRigUpdate, EyeBelowCeilingLiftsAllThreePoints)
{
    CamWorldFake world;
    world.Install();
    GmCamRig rig = FreshRig();
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN | GM_CAM_FLAG_NO_COLLISION;
    GmCamRigRotatePitch(&rig, -0.3f - rig.m_targetPitch, true); // eye 400 sin(0.3) below
    GmCamRigUpdate(&rig, 0.02f, 8, {0, 0, -50}, {1, 0}, 1.0f);
    const float drop = rig.m_distance * std::sin(0.3f);
    const float lift = -20 - (-50 + drop);
    EXPECT_NEAR(rig.m_eye.last.z, -20, 1e-3f);
    EXPECT_NEAR(rig.m_lookAt.last.z, -50 + lift, 1e-3f);
}

TEST(GmCamRigUpdate, SightClipsOnlyBeyond55)
{
    CamWorldFake world;
    world.ground = [](float, float) { return 100000.0f; }; // no terrain push
    world.wallX = -100;
    world.Install();
    GmCamRig rig = FreshRig();
    rig.m_flags = GM_CAM_FLAG_NO_TERRAIN;
    GmCamRigRotatePitch(&rig, -rig.m_targetPitch, true);        // level
    GmCamRigUpdate(&rig, 0.02f, 8, {0, 0, -100}, {1, 0}, 1.0f); // eye at x = -400
    EXPECT_NEAR(rig.m_eye.last.x, -100, 1e-3f);
    rig.m_targetDistance = rig.m_distance = rig.m_minDistance = 50;
    GmCamRigUpdate(&rig, 0.02f, 8, {0, 0, -100}, {1, 0}, 1.0f);
    EXPECT_NEAR(rig.m_eye.last.x, -50, 1e-3f);
}

TEST(GmCamRigInput, ZoomInSlowsNearTheCharacterAndRotationScales)
{
    CamWorldFake world;
    world.Install();
    struct Case
    {
        float distance, input, expected;
    };
    const Case cases[] = {
        {100, 0.1f, 100 - 0.2f * 75}, // (100 - 25) / 375 = 0.2
        {400, 0.1f, 400 - 75},        // full step
        {700, 0.1f, 700 - 75},
        {100, -0.1f, 100 + 75}, // zoom out always full
        {30, 0.5f, 25},         // clamped to the minimum
    };
    for (const Case& c : cases)
    {
        GmCamRig rig = FreshRig();
        rig.m_targetDistance = c.distance;
        const float data[2] = {0, c.input};
        GmCamRigInput(&rig, 0x02, data);
        EXPECT_FLOAT_EQ(rig.m_targetDistance, c.expected) << c.distance << " " << c.input;
        EXPECT_EQ(rig.m_distance, rig.m_targetDistance);
        EXPECT_EQ(rig.m_sinceZoom, 0);
    }
    GmCamRig rig = FreshRig();
    rig.m_targetYaw = 0;
    const float turn[2] = {100, 0};
    GmCamRigInput(&rig, 0x04 | 0x02, turn); // rotation wins over zoom
    EXPECT_FLOAT_EQ(rig.m_targetYaw, -0.13962634f);
    EXPECT_EQ(rig.m_yaw, rig.m_targetYaw);
}

struct SlopeRow
{
    const char* name;
    float s0;
    std::vector<Vec3> profile; // (h, 0, z') rows: converted to world points below
    double expected;
};

TEST(GmCamTerrainSlope, RowsOfTheCircleCrossing)
{
    CamWorldFake world;
    world.useProfile = true;
    world.Install();
    const float d = 100;
    const Vec3 target = {0, 0, -100};
    // The profile runs from the target toward -x (dir (1, 0)); z' = z - h 40 / d - T.z.
    auto worldPoint = [&](float h, float zPrime) {
        return Vec3{-h, 0, zPrime + h * 40 / d + target.z};
    };
    const SlopeRow rows[] = {
        {"flat below the ray", 0, {{0, 0, 50}, {50, 0, 50}, {100, 0, 50}}, 0},
        {"a point nearer than 25 never raises", 0, {{0, 0, 0}, {10, 0, -50}, {40, 0, 5}}, 0},
        {"a hill raises the ray over it", 0, {{0, 0, 0}, {40, 0, -20}, {60, 0, 10}}, -0.5},
        {"the eye sits on the terrain crossing the circle",
         0,
         {{0, 0, 0}, {50, 0, 10}, {100, 0, -20}},
         CrossingSlope(-0.6, 40, 50, 100, d)},
        {"terrain at the circle below the ray keeps s",
         0,
         {{0, 0, 0}, {50, 0, 10}, {120, 0, 30}},
         0},
        // The segment meets the circle at h = 0: the crossing would divide by zero.
        {"a crossing at h = 0 keeps s", 1, {{0, 0, -100}, {20, 0, -120}}, 1},
        {"a single point keeps s", 0.5f, {{0, 0, -500}}, 0.5},
        {"a profile that turns back keeps s", 0, {{0, 0, 0}, {40, 0, 0}, {30, 0, -200}}, 0},
        {"points at prev's distance are skipped",
         0,
         {{0, 0, 0}, {50, 0, 10}, {50, 0, -100}, {100, 0, -20}},
         CrossingSlope(-0.6, 40, 50, 100, d)},
    };
    for (const SlopeRow& row : rows)
    {
        world.profile.clear();
        for (const Vec3& p : row.profile)
            world.profile.push_back(worldPoint(p.x, p.z));
        GmCamRig rig = FreshRig();
        const float s = GmCamTerrainSlope(&rig, {1, 0}, row.s0, d, target);
        EXPECT_TRUE(std::isfinite(s)) << row.name;
        EXPECT_NEAR(s, row.expected, 1e-4) << row.name;
    }
}

TEST(GmCamTerrainPitch, RampRaisesTheEyeAndAWallLowersNothing)
{
    CamWorldFake world;
    // Ground rising toward -x: at x = -400 it is 300 units higher than at 0.
    world.ground = [](float x, float) { return x < 0 ? 0.75f * x : 0.0f; };
    world.Install();
    GmCamRig rig = FreshRig();
    const float pitch = 0.1f;
    const float raised = GmCamTerrainPitch(&rig, {1, 0}, pitch, 400, {0, 0, -50});
    EXPECT_GT(raised, pitch);
    // The eye at the raised pitch sits on the ramp plus the clearance, which grows by 40 units
    // over the full distance.
    const float h = 400 * std::cos(raised);
    EXPECT_NEAR(-50 - 400 * std::sin(raised), world.ground(-h, 0) - 40 * h / 400, 0.5f);
    EXPECT_EQ(GmCamTerrainPitch(&rig, {-1, 0}, pitch, 400, {0, 0, -50}), pitch); // flat side
    EXPECT_EQ(GmCamTerrainPitch(&rig, {0, 0}, pitch, 400, {0, 0, -50}), pitch);
}

TEST(GmCamPushAboveTerrain, SphereRestsOnFlatAndSlopedGround)
{
    CamWorldFake world;
    world.Install();
    struct Case
    {
        Vec3 p;
        float expectedZ;
    };
    const Case flat[] = {
        {{10, 20, -30}, -50}, // 30 above: pushed to rest 50 above
        {{10, 20, 40}, -50},  // below the ground
        {{10, 20, -80}, -80}, // clear of it
        {{5000, 0, 40}, 40},  // outside the map: untouched
        {{-3072, 0, 40}, 40}, // on its edge
    };
    for (const Case& c : flat)
        EXPECT_NEAR(GmCamPushAboveTerrain(c.p, 50).z, c.expectedZ, 1e-2f) << c.p.x << " " << c.p.z;

    // A plane z = 0.5 x: a sphere resting on it has its centre r / cos(slope) above the plane.
    CamWorldFake ramp;
    ramp.ground = [](float x, float) { return 0.5f * x; };
    ramp.Install();
    const float expected = 0.5f * 300 - 50 * std::sqrt(1 + 0.25f);
    EXPECT_NEAR(GmCamPushAboveTerrain({300, 0, 200}, 50).z, expected, 1e-2f);
}

TEST(GmCamRigFaceAgent, NeedsTwoAgentsAndATensionPointer)
{
    CamWorldFake world;
    world.AddAgent(1, {0, 0, 0});
    world.AddAgent(2, {0, -10, 0});
    world.Install();
    GmCamRig rig = FreshRig();
    float tension = 0;
    EXPECT_FALSE(GmCamRigFaceAgent(&rig, 1, 0, &tension));
    EXPECT_TRUE(GmCamRigFaceAgent(&rig, 1, 2, &tension));
    EXPECT_EQ(tension, 3);
    EXPECT_FLOAT_EQ(rig.m_targetYaw, -1.5707964f);
    EXPECT_ASSERT(GmCamRigFaceAgent(&rig, 1, 2, nullptr), "tension != NULL");
}

TEST(GmCamSmooth, AnglesTakeTheShortWayAndWrap)
{
    EXPECT_NEAR(GmCamSmoothAngle(3.0f, -3.0f, 1, 0.5f), 3.0f + 0.5f * (6.2831853f - 6.0f), 1e-5f);
    EXPECT_NEAR(GmCamWrapAngle(10 * 3.14159265f + 0.5f), 0.5f, 1e-4f);
    EXPECT_NEAR(GmCamWrapAngle(-4.0f), -4.0f + 6.2831853f, 1e-6f);
    GmCamRig rig = FreshRig();
    EXPECT_FLOAT_EQ(GmCamPitchFromDistance(&rig, 25), rig.m_pitchNear);
    EXPECT_FLOAT_EQ(GmCamPitchFromDistance(&rig, 900), rig.m_pitchFar);
    EXPECT_FLOAT_EQ(GmCamPitchFromDistance(&rig, 5000), rig.m_pitchFar);
}

} // namespace
