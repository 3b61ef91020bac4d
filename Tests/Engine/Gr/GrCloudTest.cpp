// Clouds: emission along the emitter's path and the age tables worked out by hand, the update
// of dt 0, obstacles (stick, bounce, slide, kill), the three particle geometries, flipbooks and
// the content that is refused, the cut at 16-bit indices, the end of a stopped cloud, and the
// golden dump of three clouds' buffers under a fixed seed.
#include "Engine/Gr/GrCloud.h"

#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Engine/Gr/GrEffectDump.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

const GrRange s_none = {0, 0};
const GrRange s_unitMass = {1, 1};
const Vec3 s_zero = {0, 0, 0};

GrMatrix CloudMatrix(Vec3 translation = {0, 0, 0})
{
    GrMatrix m;
    GrMatrixSetIdentity(&m);
    m.m[0][3] = translation.x;
    m.m[1][3] = translation.y;
    m.m[2][3] = translation.z;
    return m;
}

class GrCloudTest : public GrCoreTest
{
protected:
    void TearDown() override
    {
        for (HGrCloud c : m_clouds)
            HandleClose(c);
        GrCoreTest::TearDown();
    }

    HGrCloud Cloud(float size, Vec3 acceleration, GrRange life, uint32_t flags = GR_CLOUD_QUAD_GEOMETRY)
    {
        m_clouds.push_back(GrCloudCreate(0, size, &s_zero, &acceleration, 0, &life, 0, HGrCloud(), flags));
        return m_clouds.back();
    }
    // An emitter with no random part: no size, inherit, radial or jitter, a fixed mass.
    static unsigned Plain(HGrCloud cloud, uint32_t shape, float period, Vec3 velocity)
    {
        return GrCloudAddEmitter(cloud, shape, period, &s_none, &velocity, &s_none, &s_none, &s_none, &s_unitMass);
    }
    static void Place(HGrCloud cloud, unsigned emitter, Vec3 at)
    {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrCloudSetEmitterTransform(cloud, emitter);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    static int Update(HGrCloud cloud, float dt, unsigned emitters = 1)
    {
        const int enables[4] = {1, 1, 1, 1};
        return GrCloudUpdate(cloud, dt, nullptr, emitters, enables);
    }
    // The particles' positions: the centres of their camera-facing quads.
    static std::vector<Vec3> Centres(HGrCloud cloud)
    {
        const EffectBuffers b = EffectDraw(cloud.rec, CloudMatrix(), CloudMatrix());
        std::vector<Vec3> centres;
        for (size_t i = 0; i + 3 < b.vertices.size(); i += 4)
        {
            Vec3 c = {0, 0, 0};
            for (size_t j = i; j < i + 4; ++j)
                c = {c.x + b.vertices[j].pos.x / 4, c.y + b.vertices[j].pos.y / 4, c.z + b.vertices[j].pos.z / 4};
            centres.push_back(c);
        }
        return centres;
    }

    std::vector<HGrCloud> m_clouds;
};

void ExpectNear(const Vec3& got, const Vec3& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST_F(GrCloudTest, EmissionFollowsThePathFromTheLastEmittingUpdate)
{
    const HGrCloud c = Cloud(1, {0, 0, -10}, {2, 2});
    Plain(c, GR_CLOUD_SHAPE_LINE, 0.25f, {1, 0, 0});
    Place(c, 0, {0, 0, 0});
    // The first update emits at once (time starts at the period): births at s = 0, 0.5 and 1 of a
    // step of 0.5, each then moved for the rest of the step: 0.5 s gives (0.5, 0, -1.25), 0.25 s
    // gives (0.25, 0, -0.3125).
    EXPECT_EQ(Update(c, 0.5f), 1);
    std::vector<Vec3> p = Centres(c);
    ASSERT_EQ(p.size(), 3u);
    ExpectNear(p[0], {0.5f, 0, -1.25f}, 1e-6f, "first");
    ExpectNear(p[1], {0.25f, 0, -0.3125f}, 1e-6f, "second");
    ExpectNear(p[2], {0, 0, 0}, 1e-6f, "third");

    // dt 0 moves and emits nothing and keeps the bound, but counts the particles.
    const GrBound bound = IGrDynamicFromHandle(c.rec)->m_bound;
    const uint32_t counted = GrPerfGetCounter(GR_COUNTER_CLOUD_PARTICLES, GR_PERIOD_CURRENT_FRAME);
    EXPECT_EQ(Update(c, 0), 1);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_CLOUD_PARTICLES, GR_PERIOD_CURRENT_FRAME), counted + 3);
    ExpectNear(Centres(c)[0], p[0], 0, "unmoved");
    EXPECT_EQ(memcmp(&bound, &IGrDynamicFromHandle(c.rec)->m_bound, sizeof bound), 0);

    // No emission at x = 1 (0.1 s is short of the period), then one at x = 2 after 0.3 s, born
    // at s = 0.5 on the curve from x = 0 (the last emitting update), not from x = 1: with
    // T0 = 0 and T1 = 2, x(s) = 4 s^2 - 2 s^3 = 0.75; then 0.15 s more at speed 1.
    Place(c, 0, {1, 0, 0});
    Update(c, 0.1f);
    EXPECT_EQ(GrCloudGetParticleCount(c), 3u);
    Place(c, 0, {2, 0, 0});
    Update(c, 0.3f);
    p = Centres(c);
    ASSERT_EQ(p.size(), 4u);
    ExpectNear(p[3], {0.9f, 0, -0.1125f}, 1e-5f, "on the curve");
}

TEST_F(GrCloudTest, AgeTablesSampleTheirKeys)
{
    const HGrCloud c = Cloud(1, {0, 0, 0}, {2, 2});
    Plain(c, GR_CLOUD_SHAPE_LINE, 0.25f, {0, 0, 0});
    // 121 steps over 2 s; ages 0.5 and 0.25 sit a quarter and an eighth of the way from opaque
    // to clear: alpha 255 x 0.75 = 191.25 and 255 x 0.875 = 223.125, truncated.
    const float times[2] = {0, 2};
    const uint32_t colors[2] = {0xFFFFFFFF, 0x00FFFFFF};
    GrCloudSetColorRamp(c, 2, times, colors);
    Update(c, 0.5f);
    EffectBuffers b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix());
    ASSERT_EQ(b.vertices.size(), 12u);
    EXPECT_EQ(b.vertices[0].color, 0xBFFFFFFFu);
    EXPECT_EQ(b.vertices[4].color, 0xDFFFFFFFu);
    EXPECT_EQ(b.vertices[8].color, 0xFFFFFFFFu);
    // Half colour for materials that ask for it.
    b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix(), 0x2000);
    EXPECT_EQ(b.vertices[0].color, 0x5F7F7F7Fu);

    // One colour key and no scale table: every age that colour. A scale ramp then makes the
    // colour table as long as its own and the quads' sizes follow it (0.5 at age 0.25 between
    // keys 1 at 0 and 0 at 0.5).
    const uint32_t red = 0xFFFF0000;
    GrCloudSetColorRamp(c, 1, times, &red);
    const float scaleTimes[2] = {0, 0.5f};
    const float scales[2] = {1, 0};
    GrCloudSetScaleRamp(c, 2, scaleTimes, scales);
    b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix());
    for (const EffectVertex& v : b.vertices)
        EXPECT_EQ(v.color, red);
    EXPECT_NEAR(b.vertices[4 + 1].pos.x - b.vertices[4].pos.x, 0.5f, 1e-5);
    EXPECT_NEAR(b.vertices[8 + 1].pos.x - b.vertices[8].pos.x, 1.0f, 1e-5);
}

TEST_F(GrCloudTest, ObstaclesStopBounceSlideAndKill)
{
    const struct
    {
        uint32_t type;
        Vec3 velocity; // emitted
        Vec3 at;       // after the step
        bool lives;
    } cases[] = {
        // Falling at 2 from z = 0.5 through the floor z = 0 in 0.5 s: the crossing is half way.
        {GR_CLOUD_OBSTACLE_STICK, {0, 0, -2}, {0, 0, 0}, true},
        // Reflected, then the half step left: up 0.5.
        {GR_CLOUD_OBSTACLE_BOUNCE, {0, 0, -2}, {0, 0, 0.5f}, true},
        // Sliding keeps only the motion along the floor: x 0.5 to the crossing, 0.5 after it.
        {GR_CLOUD_OBSTACLE_SLIDE, {2, 0, -2}, {1, 0, 0}, true},
        {GR_CLOUD_OBSTACLE_KILL, {0, 0, -2}, {0, 0, 0}, false},
    };
    for (const auto& k : cases)
    {
        const HGrCloud c = Cloud(1, {0, 0, 0}, {5, 5});
        Plain(c, GR_CLOUD_SHAPE_LINE, 1.0f, k.velocity);
        Place(c, 0, {0, 0, 0.5f});
        const float floor[4] = {0, 0, 1, 0};
        const float friction = 0;
        GrCloudSetObstacles(c, 1, floor, &k.type, &friction);
        Update(c, 1e-6f); // born on the emitter
        Update(c, 0.5f, 0);
        ASSERT_EQ(GrCloudGetParticleCount(c), k.lives ? 1u : 0u) << k.type;
        if (!k.lives)
            continue;
        ExpectNear(Centres(c)[0], k.at, 1e-5f, "after the step");
        // Stuck particles stay; slid ones keep sliding on the floor.
        Update(c, 0.5f, 0);
        const Vec3 next = Centres(c)[0];
        EXPECT_GE(next.z, -1e-5f) << k.type;
        if (k.type == GR_CLOUD_OBSTACLE_STICK)
            ExpectNear(next, k.at, 0, "stuck");
        if (k.type == GR_CLOUD_OBSTACLE_SLIDE)
            ExpectNear(next, {2, 0, 0}, 1e-5f, "sliding");
    }
}

TEST_F(GrCloudTest, QuadsFaceTheCameraOrLieFlatAndTrianglesCoverTheSquare)
{
    // A seed whose first draw has random value 0 (the only draw of a plain emitter's particle).
    uint32_t seed = 1;
    for (;; ++seed)
    {
        GrEffectRandSeed(seed);
        if ((GrEffectRand() & 15) == 0)
            break;
    }
    const struct
    {
        uint32_t flags;
        std::vector<EffectVertex> expected; // size 2 at the origin
        std::vector<uint16_t> indices;
    } cases[] = {
        // Camera-facing (the view is the identity): corners on the diagonals.
        {GR_CLOUD_QUAD_GEOMETRY,
         {{{-1, 1, 0}, 0xFFFFFFFF, 0, 0}, {{1, 1, 0}, 0xFFFFFFFF, 1, 0}, {{1, -1, 0}, 0xFFFFFFFF, 1, 1}, {{-1, -1, 0}, 0xFFFFFFFF, 0, 1}},
         {0, 1, 3, 3, 1, 2}},
        // Flat with random value 0: corners on the axes, turned -90 degrees each, a diamond.
        {GR_CLOUD_FLAT_QUADS,
         {{{1, 0, 0}, 0xFFFFFFFF, 0, 0}, {{0, -1, 0}, 0xFFFFFFFF, 1, 0}, {{-1, 0, 0}, 0xFFFFFFFF, 1, 1}, {{0, 1, 0}, 0xFFFFFFFF, 0, 1}},
         {0, 1, 3, 3, 1, 2}},
        // One triangle holding the unit square, no indices.
        {0, {{{0, 3, 0}, 0xFFFFFFFF, 0.5f, -1}, {{2, -1, 0}, 0xFFFFFFFF, 1.5f, 1}, {{-2, -1, 0}, 0xFFFFFFFF, -0.5f, 1}}, {}},
    };
    for (const auto& k : cases)
    {
        GrEffectRandSeed(seed);
        const HGrCloud c = Cloud(2, {0, 0, 0}, {1, 1}, k.flags);
        Plain(c, GR_CLOUD_SHAPE_SPHERE, 1.0f, {0, 0, 0});
        Update(c, 1e-6f);
        const EffectBuffers b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix());
        EXPECT_EQ(b.transformed, 1);
        ASSERT_EQ(b.vertices.size(), k.expected.size()) << k.flags;
        for (size_t i = 0; i < b.vertices.size(); ++i)
        {
            ExpectNear(b.vertices[i].pos, k.expected[i].pos, 1e-5f, "corner");
            EXPECT_EQ(b.vertices[i].color, k.expected[i].color);
            EXPECT_EQ(b.vertices[i].u, k.expected[i].u) << k.flags << " " << i;
            EXPECT_EQ(b.vertices[i].v, k.expected[i].v) << k.flags << " " << i;
        }
        EXPECT_EQ(b.indices, k.indices);
    }
}

TEST_F(GrCloudTest, FlipbookFramesAndRefusedContent)
{
    LogQueue* log = LogQueueCreate(0);
    const HGrCloud c = Cloud(2, {0, 0, 0}, {1, 1}, 0);
    // Content with no cells or no frames is refused, logged, and leaves the triangles.
    const unsigned refused[3][3] = {{0, 2, 1}, {4, 0, 1}, {4, 2, 0}};
    for (const auto& r : refused)
    {
        GrCloudSetFlipbook(c, r[0], r[1], 5, r[2], 10);
        EXPECT_TRUE(ReadLogUntil(log, u"flipbook of")) << r[0] << " " << r[1] << " " << r[2];
    }
    EXPECT_EQ(GrCloudAddEmitter(c, 7, 1.0f, &s_none, &s_zero, &s_none, &s_none, &s_none, &s_unitMass),
              GR_CLOUD_NO_EMITTER);
    EXPECT_TRUE(ReadLogUntil(log, u"unknown shape 7"));
    const float plane[4] = {0, 0, 1, 0};
    const unsigned badType = 9;
    const float friction = 0;
    GrCloudSetObstacles(c, 1, plane, &badType, &friction);
    EXPECT_TRUE(ReadLogUntil(log, u"unknown type 9"));
    Plain(c, GR_CLOUD_SHAPE_SPHERE, 1.0f, {0, 0, 0});
    Update(c, 1e-6f);
    EXPECT_EQ(IGrDynamicFromHandle(c.rec)->GetVertexCount(), 3u);

    // Four cells across, two down, frames from cell 5 at 10 per second: age 0 shows cell 5,
    // (1/4, 1/2) to (1/2, 1); age 0.1 the next, cell 6.
    GrCloudSetFlipbook(c, 4, 2, 5, 2, 10);
    EffectBuffers b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix());
    ASSERT_EQ(b.vertices.size(), 4u);
    const float cell5[8] = {0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.25f, 1};
    for (unsigned j = 0; j < 4; ++j)
    {
        EXPECT_EQ(b.vertices[j].u, cell5[2 * j]) << j;
        EXPECT_EQ(b.vertices[j].v, cell5[2 * j + 1]) << j;
    }
    Update(c, 0.1f, 0);
    b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix());
    EXPECT_EQ(b.vertices[0].u, 0.5f);
    EXPECT_EQ(b.vertices[2].u, 0.75f);
    LogQueueDestroy(log);
}

TEST_F(GrCloudTest, QuadOutputStopsAtWhat16BitIndicesAddress)
{
    LogQueue* log = LogQueueCreate(0);
    const HGrCloud c = Cloud(1, {0, 0, 0}, {2, 2});
    // One update at a period of 0.1 ms reaches the 2 s life cap: about 20,000 particles.
    Plain(c, GR_CLOUD_SHAPE_SPHERE, 1e-4f, {0, 0, 0});
    Update(c, 2.5f);
    ASSERT_GT(GrCloudGetParticleCount(c), GR_CLOUD_MAX_QUADS);
    for (int twice = 0; twice < 2; ++twice)
    {
        const EffectBuffers b = EffectDraw(c.rec, CloudMatrix(), CloudMatrix());
        EXPECT_EQ(b.vertices.size(), 65536u);
        EXPECT_EQ(b.indices.size(), 6u * GR_CLOUD_MAX_QUADS);
        EXPECT_EQ(*std::max_element(b.indices.begin(), b.indices.end()), 65535);
    }
    EXPECT_TRUE(ReadLogUntil(log, u"particles: drawing the first 16384"));
    EXPECT_FALSE(ReadLogUntil(log, u"particles: drawing the first")); // once per cloud
    LogQueueDestroy(log);
}

TEST_F(GrCloudTest, StoppedCloudLivesOutItsParticles)
{
    const HGrCloud c = Cloud(1, {0, 0, 0}, {1, 3});
    const GrRange mass = {1, 1};
    const GrRange spread = {0, 1};
    const Vec3 up = {0, 0, 1};
    GrCloudAddEmitter(c, GR_CLOUD_SHAPE_SPHERE, 0.1f, &spread, &up, &s_none, &s_none, &spread, &mass);
    Update(c, 0.5f);
    const unsigned born = GrCloudGetParticleCount(c);
    ASSERT_GT(born, 3u);
    const float left = GrCloudStopEmitters(c);
    EXPECT_GT(left, 0.5f);
    EXPECT_LE(left, 3.0f);
    // No emitter: nothing new, the particles age out, and the bound empties.
    EXPECT_EQ(Update(c, left - 0.01f, 1), 1);
    EXPECT_LE(GrCloudGetParticleCount(c), born);
    EXPECT_EQ(Update(c, 0.02f, 1), 0);
    // The update in which they died still held where particle 0 started; the next has nothing.
    EXPECT_EQ(Update(c, 0.02f, 1), 0);
    const GrBound empty = {};
    EXPECT_EQ(memcmp(&IGrDynamicFromHandle(c.rec)->m_bound, &empty, sizeof empty), 0);
}

TEST_F(GrCloudTest, BuffersMatchTheirDump)
{
    GrEffectRandSeed(2111);
    const GrMatrix at10 = CloudMatrix({10, 0, 0});
    EffectDump dump;

    // Camera-facing quads of size 2 from two emitters. Emitters run from the last, so the first
    // particles are the plain line emitter's (index 1), worked out by hand; the random sphere
    // emitter (index 0) follows.
    const HGrCloud quads = Cloud(2, {0, 0, -10}, {2, 2});
    const float times[2] = {0, 2};
    const uint32_t colors[2] = {0xFFFFFFFF, 0x00FFFFFF};
    GrCloudSetColorRamp(quads, 2, times, colors);
    const GrRange shell = {0.5f, 1}, jitter = {0, 0.5f}, mass = {1, 2};
    const Vec3 up = {0, 0, 1};
    GrCloudAddEmitter(quads, GR_CLOUD_SHAPE_SPHERE, 0.2f, &shell, &up, &s_none, &s_none, &jitter, &mass);
    Plain(quads, GR_CLOUD_SHAPE_LINE, 0.25f, {1, 0, 0});
    Place(quads, 0, {0, 5, 0});
    Place(quads, 1, {0, 0, 0});
    Update(quads, 0.5f, 2);
    const EffectBuffers q = EffectDraw(quads.rec, at10, CloudMatrix());
    // Particle 0 at (0.5, 0, -1.25) aged 0.5 (alpha 191), the model 10 along x, corners
    // (-1, 1), (1, 1), (1, -1), (-1, -1) times the size.
    ASSERT_GE(q.vertices.size(), 12u);
    const EffectVertex first[4] = {{{9.5f, 1, -1.25f}, 0xBFFFFFFF, 0, 0},
                                   {{11.5f, 1, -1.25f}, 0xBFFFFFFF, 1, 0},
                                   {{11.5f, -1, -1.25f}, 0xBFFFFFFF, 1, 1},
                                   {{9.5f, -1, -1.25f}, 0xBFFFFFFF, 0, 1}};
    for (unsigned j = 0; j < 4; ++j)
    {
        ExpectNear(q.vertices[j].pos, first[j].pos, 1e-6f, "first quad");
        EXPECT_EQ(q.vertices[j].color, first[j].color);
        EXPECT_EQ(q.vertices[j].u, first[j].u);
        EXPECT_EQ(q.vertices[j].v, first[j].v);
    }
    // Particle 1 at (0.25, 0, -0.3125) aged 0.25 (alpha 223); particle 2 at the emitter, new.
    ExpectNear(q.vertices[4].pos, {9.25f, 1, -0.3125f}, 1e-6f, "second quad");
    EXPECT_EQ(q.vertices[4].color, 0xDFFFFFFFu);
    ExpectNear(q.vertices[8].pos, {9, 1, 0}, 1e-6f, "third quad");
    EXPECT_EQ(q.vertices[8].color, 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<uint16_t>(q.indices.begin(), q.indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
    EXPECT_EQ(q.transformed, 1);
    dump.Add("camera-facing quads", q);

    // Flat turned quads on a ring with a flipbook and a scale ramp, drawn sorted far to near
    // for a camera looking along +y.
    const HGrCloud flat = Cloud(1, {0, 0, 0}, {1, 1.5f}, GR_CLOUD_FLAT_QUADS);
    const GrRange ring = {1, 1.5f}, radial = {0.5f, 1};
    const Vec3 still = {0, 0, 0};
    GrCloudAddEmitter(flat, GR_CLOUD_SHAPE_RING, 0.15f, &ring, &still, &s_none, &radial, &s_none, &s_unitMass);
    GrCloudSetFlipbook(flat, 4, 4, 2, 6, 8);
    const float scaleTimes[3] = {0, 0.5f, 1.5f};
    const float scales[3] = {0.5f, 2, 1};
    GrCloudSetScaleRamp(flat, 3, scaleTimes, scales);
    Place(flat, 0, {0, 0, 1});
    Update(flat, 0.4f);
    Place(flat, 0, {1, 0, 1});
    Update(flat, 0.4f);
    GrMatrix view;
    GrMatrixSetLookDir(&view, {0, -10, 0}, {0, 1, 0}, {0, 0, 1});
    const EffectBuffers f = EffectDraw(flat.rec, CloudMatrix(), view, 0x20000);
    dump.Add("flat sorted quads", f);

    // Triangles from a moving rectangle emitter that gives its particles some of its velocity,
    // bouncing on a tilted plane.
    const HGrCloud tris = Cloud(0.5f, {0, 0, -4}, {1, 2}, 0);
    const GrRange rect = {0.5f, 0.5f}, inherit = {0.5f, 0.5f};
    const Vec3 forward = {0, 1, 0};
    GrCloudAddEmitter(tris, GR_CLOUD_SHAPE_RECT, 0.1f, &rect, &forward, &inherit, &s_none, &s_none, &mass);
    const float plane[4] = {0, 0.6f, 0.8f, 0.5f};
    const unsigned bounce = GR_CLOUD_OBSTACLE_BOUNCE;
    const float friction = 0.25f;
    GrCloudSetObstacles(tris, 1, plane, &bounce, &friction);
    for (int i = 0; i < 4; ++i)
    {
        Place(tris, 0, {0.5f * (float)i, 0, 0});
        Update(tris, 0.25f);
    }
    dump.Add("triangles", EffectDraw(tris.rec, CloudMatrix(), view, 0x2000));
    dump.Check("CloudBuffers.txt");
}

} // namespace
