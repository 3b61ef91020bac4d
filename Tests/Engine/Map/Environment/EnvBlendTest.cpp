/*
 * Checks how an environment mixes its global settings with those of regions around a focus point,
 * and where the mixed values go. Most tests write a chunk of setting rows and regions, load it
 * through the fixture, step it with Update and compare the current parameters with hand-worked
 * weights. Others follow the result into device commands, cloth wind, post-processing and water,
 * or call the weight and light direction functions directly. The distance scale, model wind and
 * post-processing values are set or read without naming an environment, so tests put them into a
 * known state themselves.
 */
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Environment/EnvImport.h"
#include "Engine/Map/Environment/EnvLight.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc/PostProc.h"

#include "Tests/Support/EnvChunkWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using envchunk::Chunk;

// Shared by the loaded and the empty environments; the regions and focus points below lie inside
// it.
const Rect kMap = {0, 0, 6144, 6144};

// Fog rows: 0 the global's (start 500, colour 0), 1 and 2 the regions'; light row 1 for regions.
Chunk BlendChunk()
{
    // Row 0 of each table is the global's, so added rows start at 1. Light bytes count in 256ths:
    // 64 gives a sun intensity of 0.25 and 128 gives 0.5. Water rows 1 and 2 differ in level,
    // which tells the winner apart.
    Chunk c;
    c.fog[0] = {{0, 0, 0}, 500, 9000, 0, 0};
    c.fog.push_back({{200, 100, 50}, 1000, 9000, 0, 0});
    c.fog.push_back({{0, 0, 0}, 3000, 9000, 0, 0});
    c.light[0] = {{0, 0, 0}, 0, {0, 0, 0}, 64};
    c.light.push_back({{0, 0, 0}, 0, {0, 0, 0}, 128});
    c.water.push_back({});
    c.water.back().level = 10;
    c.water.push_back({});
    c.water.back().level = 20;
    return c;
}

// Index 0 in a group means the region does not override it and the global's values stand in, so
// Row(1) changes the fog alone.
envchunk::EnvRow Row(uint16_t fog, uint16_t light = 0, uint16_t water = 0)
{
    return {0, 0, fog, light, 0, 0, water, 0};
}

// Owns the environment under test. A test that destroys it early, to close its device afterwards,
// must also null m_env or TearDown would destroy it a second time.
class EnvBlendTest : public GrCoreTest
{
protected:
    void TearDown() override
    {
        if (m_env)
            EnvDestroy(m_env);
        // The scale is not tied to an environment and would carry over into the next test.
        EnvSetDistanceScale(1);
        GrCoreTest::TearDown();
    }
    // Replaces m_env without destroying an earlier one, so call it once per test. Callers assert
    // the result before Update, which dereferences it.
    Environment* Load(const Chunk& chunk)
    {
        const mapfile::Bytes bytes = envchunk::Write(chunk);
        const std::u16string names = envchunk::Names({});
        m_env = EnvLoad(kMap, (unsigned)bytes.size(), bytes.data(), names.c_str());
        return m_env;
    }
    // The returned reference is to the live envCurrent: a later Update changes what it shows, and
    // destroying the environment ends it.
    const EnvParams& Update(float x, float y)
    {
        EnvUpdate(m_env, 0.1f, {x, y, 0}, {1, 0, 0});
        return m_env->envCurrent;
    }
    // Key -1 is the global's entry. A missing key returns -1, which no real weight can equal, so
    // absence is not mistaken for weight 0.
    float CloudWeight(int32_t key) const
    {
        for (const EnvSelectEntry& e : m_env->cloudSelect)
            if (e.key == key)
                return e.weight;
        return -1;
    }
    Environment* m_env = nullptr;
};

} // namespace

TEST_F(EnvBlendTest, NoRegionNearbyGivesTheGlobal)
{
    Chunk chunk = BlendChunk();
    // The region is thousands of units from the first focus, far beyond its outer radius of 20, so
    // its fog and light rows must not show.
    chunk.regions.push_back({Row(1, 1), 4000, 4000, 10, 20});
    ASSERT_TRUE(Load(chunk));
    const EnvParams& p = Update(1000, 1000);
    EXPECT_FLOAT_EQ(500.0f, p.fogStart);
    EXPECT_FLOAT_EQ(0.25f, p.sunIntensity);
    ASSERT_EQ(1u, m_env->cloudSelect.Count());
    EXPECT_EQ(1.0f, CloudWeight(-1));
    ASSERT_EQ(1u, m_env->sky.m_selectArray.Count());
    EXPECT_EQ(1.0f, m_env->sky.m_selectArray[0].weight);
    EXPECT_TRUE(m_env->sky.layersChanged && m_env->cloudLayersChanged) << "the first frame builds its layers";
    Update(1000, 1000);
    EXPECT_FALSE(m_env->sky.layersChanged || m_env->cloudLayersChanged) << "and later ones keep them";
    Update(4000, 4000);
    EXPECT_FALSE(m_env->sky.layersChanged || m_env->cloudLayersChanged) << "the region overrides neither";
}

TEST_F(EnvBlendTest, OneRegionBlendsHalfWayAndOnlyItsGroups)
{
    Chunk chunk = BlendChunk();
    // inner radius 10, outer 20: squared 100 and 400; the focus lies at squared distance 250.
    chunk.regions.push_back({Row(1), 1000, 1000, 10, 20});
    ASSERT_TRUE(Load(chunk));
    // 15² + 5² = 250, so the weight is (400 - 250) / (400 - 100) = 0.5. Fog start becomes 0.5 *
    // 1000 + 0.5 * 500 = 750, and each colour byte is halved towards the global's 0.
    const EnvParams& p = Update(1000 + 15, 1000 + 5);
    EXPECT_FLOAT_EQ(750.0f, p.fogStart);
    EXPECT_EQ(100, p.fogColor[0]);
    EXPECT_EQ(50, p.fogColor[1]);
    EXPECT_EQ(25, p.fogColor[2]);
    EXPECT_FLOAT_EQ(0.25f, p.sunIntensity) << "the light group is the global's";
    EXPECT_FLOAT_EQ(1.0f, CloudWeight(-1)) << "0.5 of the region plus the global's remaining 0.5";
}

TEST_F(EnvBlendTest, OverlappingRegionsShareByWeightWithoutTheGlobal)
{
    Chunk chunk = BlendChunk();
    chunk.regions.push_back({Row(1, 1), 1000, 1004, 0, 10}); // d² 16: weight 0.84
    chunk.regions.push_back({Row(2), 1003, 1000, 0, 5});     // d² 9: weight 0.64
    ASSERT_TRUE(Load(chunk));
    const EnvParams& p = Update(1000, 1000);
    // The weights add up to 1.48. Being over 1, they leave the global no share and are divided by
    // their sum: fog start is (840 + 1920) / 1.48, about 1865.
    const float a = 0.84f, b = 0.64f, t = a + b;
    EXPECT_NEAR((a * 1000 + b * 3000) / t, p.fogStart, 0.05);
    EXPECT_NEAR((a * 0.5f + b * 0.25f) / t, p.sunIntensity, 1e-5) << "the second region lends the global light";
    EXPECT_NEAR(1.0f, CloudWeight(-1), 1e-6);
}

TEST_F(EnvBlendTest, DisabledTagsAndWaterWinners)
{
    Chunk chunk = BlendChunk();
    chunk.regions.push_back({Row(1), 1000, 1000, 10, 20});
    // This entry disables the first region; otherwise the focus at its centre would give fog start
    // 1000.
    chunk.tags.push_back({4, 0, 1});
    // Both regions have full weight at their shared centre. The water level is taken from one
    // winner, 10, not averaged to 15.
    chunk.regions.push_back({Row(0, 0, 1), 3000, 3000, 10, 20});
    chunk.regions.push_back({Row(0, 0, 2), 3000, 3000, 10, 20});
    ASSERT_TRUE(Load(chunk));
    EXPECT_FLOAT_EQ(500.0f, Update(1000, 1000).fogStart) << "a disabled region takes no part";
    EXPECT_FLOAT_EQ(10.0f, Update(3000, 3000).waterLevel) << "equal weights: the first in list order";
}

TEST_F(EnvBlendTest, PolygonRegionsWeighByEdgeDistance)
{
    Chunk chunk = BlendChunk();
    // For a polygon region the first radius serves as the fade distance inward from the edges, and
    // the first number of each polygon entry picks its region.
    chunk.regions.push_back({Row(2), 0, 0, 10, 0});
    chunk.regions.push_back({Row(2), 0, 0, 0, 0});
    chunk.polygons.push_back({0, {{1000, 1000}, {1100, 1000}, {1100, 1100}, {1000, 1100}}});
    chunk.polygons.push_back({1, {{2000, 2000}, {2100, 2000}, {2100, 2100}, {2000, 2100}}});
    ASSERT_TRUE(Load(chunk));
    // 5 units in from the nearest edge with a fade of 10: weight 25 / 100.
    EXPECT_FLOAT_EQ(500 * 0.75f + 3000 * 0.25f, Update(1005, 1050).fogStart);
    EXPECT_FLOAT_EQ(3000.0f, Update(2001, 2050).fogStart) << "no fade distance: weight 1 inside";
    EXPECT_FLOAT_EQ(500.0f, Update(2200, 2050).fogStart);
}

TEST_F(EnvBlendTest, FogReachesTheDeviceOnlyWhenItChanges)
{
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    Chunk chunk = BlendChunk();
    chunk.regions.push_back({Row(1), 1000, 1000, 10, 20});
    // The global's fog with another height fog only.
    chunk.fog.push_back({{0, 0, 0}, 500, 9000, 10, 200});
    chunk.regions.push_back({Row(3), 5000, 5000, 10, 20});
    ASSERT_TRUE(Load(chunk));
    unsigned heights = 0; // height-fog commands of the last flush
    // Flushes and takes the dump, so each call counts only the commands since the previous call.
    // It returns the fog count and leaves the height-fog count in heights.
    auto fogs = [&]
    {
        GrDeviceFlush(device);
        const std::string dump = m_recorder->TakeDump();
        const auto count = [&](const char* name)
        {
            unsigned n = 0;
            for (size_t at = dump.find(name); at != std::string::npos; at = dump.find(name, at + 1))
                ++n;
            return n;
        };
        heights = count("SET_DEPTH_RANGE");
        return count("SET_FOG");
    };
    // Drops the commands from set-up, so the next count belongs to the Update alone.
    fogs();
    Update(3000, 3000);
    EXPECT_EQ(0u, fogs()) << "unchanged from the creation's fog";
    Update(1000, 1000);
    EXPECT_EQ(1u, fogs());
    Update(1000, 1000);
    EXPECT_EQ(0u, fogs());
    EnvSetDistanceScale(1.55f);
    Update(1000, 1000);
    EXPECT_EQ(1u, fogs()) << "a new distance scale re-sends the fog";
    EXPECT_EQ(0u, heights);
    // Restores the scale and returns to the global's fog, draining the commands each time, so that
    // the last move differs in height fog only.
    EnvSetDistanceScale(1);
    fogs();
    Update(3000, 3000);
    fogs();
    Update(5000, 5000);
    EXPECT_EQ(0u, fogs()) << "a change of the height fog alone sends no fog";
    EXPECT_EQ(1u, heights);
    // The environment goes before the device is closed.
    EnvDestroy(m_env);
    m_env = nullptr;
    HandleClose(device);
}

TEST_F(EnvBlendTest, DistanceScaleAndDrawDistance)
{
    m_env = EnvCreate(kMap);
    // Values under 0.1 are raised to 0.1.
    EnvSetDistanceScale(0.05f);
    EXPECT_FLOAT_EQ(0.1f, EnvGetDistanceScale());
    EnvSetDistanceScale(1.55f);
    Update(10, 10);
    // Not a plain multiple of the scale: 0.5 gives 7500, but 1.55 gives 30750. Each reading
    // follows an Update made under the new scale.
    EXPECT_FLOAT_EQ(30750.0f, EnvGetDrawDistance(m_env));
    EnvSetDistanceScale(0.5f);
    Update(10, 10);
    EXPECT_FLOAT_EQ(7500.0f, EnvGetDrawDistance(m_env));
}

TEST_F(EnvBlendTest, WindSettlesWithoutGusts)
{
    Chunk chunk = BlendChunk();
    chunk.wind.push_back({0, 0, 0, 128}); // east, no gust, speed 500
    chunk.regions.push_back({{0, 0, 0, 0, 0, 0, 0, 1}, 1000, 1000, 10, 20});
    ASSERT_TRUE(Load(chunk));
    Update(10, 10);
    EXPECT_EQ(0.0f, m_env->clothWind.x) << "the global's wind is what creation left";
    Update(1000, 1000);
    EXPECT_NEAR(500.0f, m_env->clothWind.x, 2.0f);
    EXPECT_NEAR(0.0f, m_env->clothWind.y, 1e-3);
    // A copy, so the next Update can be compared with it. The final check that it is above 0 shows
    // the clock did run before it stopped.
    const float clock = m_env->windClock;
    Update(1000, 1000);
    EXPECT_EQ(clock, m_env->windClock) << "no gust and an unchanged wind: the clock stops";
    EXPECT_FLOAT_EQ(500.0f / 800.0f, EnvGetWindFactor(m_env));
    EXPECT_GT(clock, 0.0f);
}

TEST_F(EnvBlendTest, AGustingBlendedWindMovesTheCloth)
{
    Chunk chunk = BlendChunk();
    chunk.wind.push_back({64, 0, 128, 128}); // north, gust 0.5, speed 500; the global's is calm
    chunk.regions.push_back({{0, 0, 0, 0, 0, 0, 0, 1}, 1000, 1000, 10, 20});
    ASSERT_TRUE(Load(chunk));
    // Clears any wind left by earlier tests, so the value read below comes from this Update.
    ModelSetWind({0, 0, 0});
    Update(1000 + 15, 1000 + 5); // weight 0.5: half the region's wind, half the global's
    // The blended wind and its gust at the wind clock's first step (0.1 s), from the formula.
    const double yaw = 0.5 * (float)(64 * 0.0245436933), gust = 0.25, speed = 250;
    const double t = 0.1;
    const double a = std::sin(t * 3.223 + 0.1243123), b = std::sin(t * 2.223);
    // Scales the two sines to a unit vector, so the gust contributes a direction only.
    const double r = 1 / std::sqrt(a * a + b * b);
    const double dir[3] = {std::cos(yaw), std::sin(yaw), 0};
    // Three quarters of the steady direction plus one quarter of the swaying one.
    double g[3] = {dir[0] + gust * (r * b - dir[0]), dir[1] + gust * (r * a - dir[1]), 0};
    // Brings the mix back to length 250: a gust turns the wind without changing its speed.
    const double s = speed / std::sqrt(g[0] * g[0] + g[1] * g[1]);
    const Vec3 wind = ModelGetWindForTests();
    EXPECT_NEAR(g[0] * s, wind.x, 0.5);
    EXPECT_NEAR(g[1] * s, wind.y, 0.5);
    EXPECT_EQ(0.0f, wind.z);
    // Still gusting: the next frame sways it on.
    Update(1000 + 15, 1000 + 5);
    EXPECT_NE(wind.x, ModelGetWindForTests().x);
}

TEST(EnvRegionWeight, CirclesGradeBySquaredDistance)
{
    struct Case
    {
        float inner, outer, d2;
        bool inside;
        float weight;
    };
    // Weight is (outer - d2) / (outer - inner), held at 1 within the inner radius. The outer rim
    // still counts as inside, with weight 0.
    const Case cases[] = {
        {100, 400, 250, true, 0.5f}, {100, 400, 50, true, 1}, {100, 400, 401, false, 0},
        {100, 400, 400, true, 0},    {100, 100, 100, true, 1}, // no fade band: no 0 / 0 on the rim
    };
    for (const Case& c : cases)
    {
        EnvRecord r;
        r.params.innerRadiusSq = c.inner;
        r.params.outerRadiusSq = c.outer;
        // Starts at an impossible weight, so a call that reports inside without writing one fails.
        float w = -1;
        EXPECT_EQ(c.inside, EnvRegionWeight({std::sqrt(c.d2), 0}, r, &w)) << c.inner << " " << c.d2;
        if (c.inside)
        {
            EXPECT_NEAR(c.weight, w, 1e-5) << c.inner << " " << c.d2;
        }
    }
}

TEST(EnvLightFillDirection, FollowsTheViewAndSurvivesAVerticalOne)
{
    struct Case
    {
        Vec3 view, expected;
    };
    const float s = 0.8660254f;
    // Each expected direction has unit length and stands 120 degrees from its view, the dot
    // product being -0.5. The vertical views have no horizontal heading to turn about, yet must
    // still give a finite direction.
    const Case cases[] = {
        {{1, 0, 0}, {-0.5f, 0, s}},
        {{0, 0, -1}, {0, s, 0.5f}},
        {{0, 0, 1}, {0, -s, -0.5f}},
    };
    for (const Case& c : cases)
    {
        const Vec3 d = EnvLightFillDirection(c.view);
        EXPECT_NEAR(c.expected.x, d.x, 1e-2) << c.view.x << " " << c.view.z;
        EXPECT_NEAR(c.expected.y, d.y, 1e-2) << c.view.x << " " << c.view.z;
        EXPECT_NEAR(c.expected.z, d.z, 1e-2) << c.view.x << " " << c.view.z;
    }
    const Vec3 up = EnvLightSunDirection(3.14159265f / 2);
    EXPECT_NEAR(0.0f, up.x, 1e-6);
    EXPECT_FLOAT_EQ(1.0f, up.z);
}

TEST_F(EnvBlendTest, BlendReachesPostProcessingAndTheWater)
{
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 480);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x07B3C1F1);
    Chunk chunk = BlendChunk();
    // The chunk has no regions, so these global rows apply in full at whatever focus is used.
    chunk.post[0] = {128, 192, 64, {0x10, 0x20, 0x40}}; // bloom 0.5, saturation 0.75, tint 0.25
    chunk.water[0].numbers = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f}; // fresnel 0.5: technique 3
    chunk.water[0].absorption = {0xd0, 0xb0, 0x80, 0xc0};
    chunk.water[0].tint = {0x80, 0x80, 0x80, 0x60};
    chunk.light[0].sunBgr = {200, 200, 200};
    chunk.light[0].sun = 255; // beyond full intensity: the water's sun colour is held at 255
    ASSERT_TRUE(Load(chunk));
    MapWater* water = MapWaterCreateEmpty();
    // EnvUpdate must come first: it works out the blended values that EnvPushEffects hands on.
    EnvUpdate(m_env, 0.1f, {3000, 3000, 0}, {0, 1, 0});
    EnvPushEffects(m_env, water, 0.1f, {3000, 3000, 0});
    const PostProcFrameValues v = PostProcGetFrameValues();
    EXPECT_FLOAT_EQ(v.bloom, 0.5f);
    EXPECT_FLOAT_EQ(v.color[0], 0.25f);
    EXPECT_FLOAT_EQ(v.color[1], 0.75f);
    EXPECT_FLOAT_EQ(v.tintColor[0], 0x40 / 255.0f); // bytes are blue, green, red
    EXPECT_FLOAT_EQ(v.tintColor[2], 0x10 / 255.0f);
    EXPECT_EQ(MapWaterGetTechnique(water), 3u);
    EXPECT_EQ(m_env->waterFlag, 1u);
    MapWaterDestroy(water);
    // Post-processing values outlive the environment, so they are reset for the tests that follow.
    PostProcResetForTests();
    EnvDestroy(m_env);
    m_env = nullptr;
    HandleClose(device);
}
