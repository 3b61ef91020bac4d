// Lightning: one straight bolt along z drawn without displacement, facing a camera on the x axis
// (values worked out from the ribbon rules), the one-second step cap, bolts only toward enabled
// targets, sources dragging the starts of their bolts, no bolt between coincident ends, and the
// effects' random vectors.
#include "Engine/Gr/GrLightning.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Handle.h"
#include "Tests/Engine/Gr/GrEffectDump.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using GrLightningTest = GrCoreTest;

struct BoltVertex
{
    Vec3 pos;
    uint32_t color;
    float u, v;
};

struct BoltOutput
{
    std::vector<BoltVertex> vertices;
    std::vector<uint16_t> indices;
};

BoltOutput Draw(HGrLightning lightning, Vec3 eye)
{
    CGrDynamic* d = IGrDynamicFromHandle(lightning.rec);
    BoltOutput out;
    out.vertices.resize(d->GetVertexCount());
    out.indices.resize(d->GetIndexCount());
    GrMatrix world, view;
    GrMatrixSetIdentity(&world);
    GrMatrixSetIdentity(&view);
    view.m[0][3] = -eye.x;
    view.m[1][3] = -eye.y;
    view.m[2][3] = -eye.z;
    int transformed = 1;
    d->OutputVertices((unsigned)out.vertices.size(), out.vertices.data(), d->GetVertexFvf(),
                      (unsigned)out.indices.size(), out.indices.data(), &world, &view, &transformed, 0);
    EXPECT_EQ(transformed, 0);
    return out;
}

const GrRange s_point = {0, 0};

HGrLightning Straight(unsigned numSegments, float flickerRate = 0)
{
    GrEffectRandSeed(21);
    const GrRange life = {2, 2};
    const HGrLightning l = GrLightningCreate(0, &life, flickerRate, numSegments, 0, 5.0f, 0.5f, 0.3f, 0);
    const Vec3 from = {0, 0, 0}, to = {0, 0, 10};
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 1.0f, &s_point, &from, 1);
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, &s_point, &to);
    return l;
}

TEST_F(GrLightningTest, AStraightBoltFacesTheCamera)
{
    const HGrLightning l = Straight(1);
    // A period of 1 with a step of 1 fires exactly once whatever the phase.
    EXPECT_EQ(GrLightningUpdate(l, 1.0f, ~0u, ~0u), 1);
    ASSERT_EQ(GrLightningGetBoltCount(l), 1u);
    const BoltOutput out = Draw(l, {5, 0, 0});
    // The side is (eye - start) x dir = (5, 0, 0) x (0, 0, 1), unit (0, -1, 0); half width 0.5.
    // One repeat per 5 units: u 0, 1, 1, 2.
    const BoltVertex expected[4] = {
        {{0, 0, 0}, 0xFFFFFFFF, 0, 0.5f},
        {{0, -0.5f, 5}, 0xFFFFFFFF, 1, 0},
        {{0, 0.5f, 5}, 0xFFFFFFFF, 1, 1},
        {{0, 0, 10}, 0xFFFFFFFF, 2, 0.5f},
    };
    ASSERT_EQ(out.vertices.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(out.vertices[i].pos.x, expected[i].pos.x, 1e-5) << i;
        // The side comes from the table inverse square root, good to about 0.3%.
        EXPECT_NEAR(out.vertices[i].pos.y, expected[i].pos.y, 2e-3) << i;
        EXPECT_NEAR(out.vertices[i].pos.z, expected[i].pos.z, 1e-5) << i;
        EXPECT_EQ(out.vertices[i].color, expected[i].color) << i;
        EXPECT_FLOAT_EQ(out.vertices[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(out.vertices[i].v, expected[i].v) << i;
    }
    const std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3};
    EXPECT_EQ(out.indices, indices);
    HandleClose(l);
}

TEST_F(GrLightningTest, LongerBoltsStayOnTheAxisAndFinite)
{
    const HGrLightning l = Straight(6, 30.0f);
    GrLightningUpdate(l, 1.0f, ~0u, ~0u);
    GrLightningUpdate(l, 0.1f, 0, ~0u); // a flicker redraws the shape
    const BoltOutput out = Draw(l, {5, 0, 0});
    ASSERT_EQ(out.vertices.size(), 14u);
    ASSERT_EQ(out.indices.size(), 36u);
    for (const BoltVertex& v : out.vertices)
    {
        EXPECT_NEAR(v.pos.x, 0.0f, 1e-5); // a bolt along z is not displaced
        EXPECT_TRUE(std::isfinite(v.pos.y) && std::isfinite(v.pos.z) && std::isfinite(v.u));
    }
    for (uint16_t i : out.indices)
        EXPECT_LT(i, 14);
    HandleClose(l);
}

TEST_F(GrLightningTest, StepsAreCappedAtOneSecond)
{
    const HGrLightning l = Straight(2);
    GrLightningUpdate(l, 1.0f, ~0u, ~0u); // born at age 0, life 2
    EXPECT_EQ(GrLightningUpdate(l, 5.0f, 0, ~0u), 1); // age 1
    EXPECT_EQ(GrLightningUpdate(l, 5.0f, 0, ~0u), 1); // age 2: still alive
    EXPECT_EQ(GrLightningUpdate(l, 5.0f, 0, ~0u), 0); // age 3
    HandleClose(l);
}

TEST_F(GrLightningTest, TargetsSourcesAndCoincidentEnds)
{
    HGrLightning l = Straight(2);
    // The only target disabled: no bolt, the timer runs on.
    EXPECT_EQ(GrLightningUpdate(l, 1.0f, ~0u, 0), 0);
    EXPECT_EQ(GrLightningUpdate(l, 1.0f, ~0u, ~0u), 1);
    // Moving the source drags the start of its bolt; the end stays.
    const Vec3 moved = {3, 0, 0};
    GrLightningSetSource(l, 0, GR_LIGHTNING_SHAPE_SPHERE, 0.0f, &s_point, &moved, 1);
    const BoltOutput out = Draw(l, {5, 5, 0});
    EXPECT_FLOAT_EQ(out.vertices.front().pos.x, 3);
    EXPECT_FLOAT_EQ(out.vertices.back().pos.x, 0);
    EXPECT_FLOAT_EQ(out.vertices.back().pos.z, 10);
    HandleClose(l);

    // A source on its target draws no bolt.
    GrEffectRandSeed(5);
    const GrRange life = {1, 1};
    l = GrLightningCreate(0, &life, 0, 3, 0, 1, 1, 1, 0);
    const Vec3 p = {1, 2, 3};
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_DISC, 0.1f, &s_point, &p, 1);
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_DISC, &s_point, &p);
    EXPECT_EQ(GrLightningUpdate(l, 1.0f, ~0u, ~0u), 0);
    EXPECT_EQ(GrLightningGetBoltCount(l), 0u);
    HandleClose(l);
}

TEST_F(GrLightningTest, BuffersMatchTheirDump)
{
    GrEffectRandSeed(2137);
    const GrRange life = {0.5f, 1.5f};
    // Four interior points, first flicker after 1.25 s.
    const HGrLightning l = GrLightningCreate(0, &life, 0.8f, 4, 0, 5.0f, 0.5f, 0.2f, 0);
    const float times[2] = {0, 1.5f};
    const uint32_t colors[2] = {0xFFFFFFFF, 0x00FF8000};
    GrLightningSetColorRamp(l, 2, times, colors);
    // Source 1 fires first (sources run from the last): a vertical bolt from the origin to
    // (0, 0, 10), worked out by hand. Source 0 strikes a hemisphere from a disc: the dump guards it.
    const GrRange disc = {0, 1}, dome = {0.5f, 1};
    const Vec3 discAt = {5, 0, 0}, origin = {0, 0, 0}, top = {0, 0, 10}, domeAt = {5, 0, 6};
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_DISC, 0.3f, &disc, &discAt, 0x2);
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 1.0f, &s_point, &origin, 0x1);
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, &s_point, &top);
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_HEMISPHERE, &dome, &domeAt);
    GrLightningUpdate(l, 1.0f, ~0u, ~0u);
    GrMatrix world, view;
    GrMatrixSetIdentity(&world);
    GrMatrixSetIdentity(&view);
    view.m[0][3] = -5; // the eye at (5, 0, 0)
    EffectBuffers b = EffectDraw(l.rec, world, view);
    EXPECT_EQ(b.transformed, 0);
    // Age 0 takes the first colour; no flicker yet, so no strike offset. A bolt along z is not
    // displaced; the side is (0, -1, 0) from the eye on the x axis; u steps (10 / 5) / 5 = 0.4.
    ASSERT_GE(b.vertices.size(), 10u);
    const EffectVertex first[10] = {
        {{0, 0, 0}, 0xFFFFFFFF, 0, 0.5f},   {{0, -0.5f, 2}, 0xFFFFFFFF, 0.4f, 0}, {{0, 0.5f, 2}, 0xFFFFFFFF, 0.4f, 1},
        {{0, -0.5f, 4}, 0xFFFFFFFF, 0.8f, 0}, {{0, 0.5f, 4}, 0xFFFFFFFF, 0.8f, 1}, {{0, -0.5f, 6}, 0xFFFFFFFF, 1.2f, 0},
        {{0, 0.5f, 6}, 0xFFFFFFFF, 1.2f, 1}, {{0, -0.5f, 8}, 0xFFFFFFFF, 1.6f, 0}, {{0, 0.5f, 8}, 0xFFFFFFFF, 1.6f, 1},
        {{0, 0, 10}, 0xFFFFFFFF, 2.0f, 0.5f}};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(b.vertices[i].pos.x, first[i].pos.x, 1e-5) << i;
        EXPECT_NEAR(b.vertices[i].pos.y, first[i].pos.y, 2e-3) << i; // the table inverse square root
        EXPECT_NEAR(b.vertices[i].pos.z, first[i].pos.z, 1e-5) << i;
        EXPECT_EQ(b.vertices[i].color, first[i].color) << i;
        EXPECT_FLOAT_EQ(b.vertices[i].u, first[i].u) << i;
        EXPECT_EQ(b.vertices[i].v, first[i].v) << i;
    }
    const std::vector<uint16_t> bolt = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7, 6, 8, 7, 7, 8, 9};
    EXPECT_EQ(std::vector<uint16_t>(b.indices.begin(), b.indices.begin() + 24), bolt);
    EffectDump dump;
    dump.Add("after one second", b);
    // Then ageing, deaths, a flicker (new shapes and a strike offset) and the colour ramp.
    GrLightningUpdate(l, 0.5f, ~0u, ~0u);
    GrLightningUpdate(l, 0.35f, ~0u, ~0u);
    dump.Add("after 1.85 seconds", EffectDraw(l.rec, world, view, 0x2000));
    dump.Check("LightningBuffers.txt");
    HandleClose(l);
}

TEST(GrEffectRand, RangesAndVectors)
{
    GrEffectRandSeed(7);
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_LE(GrEffectRand(), 32767u);
        const Vec3 shell = GrRangeRandomVector(2.0f, 1.0f);
        const float r = std::sqrt(shell.x * shell.x + shell.y * shell.y + shell.z * shell.z);
        EXPECT_GE(r, 2.0f * 0.995f); // lengths through the table square root
        EXPECT_LE(r, 3.0f * 1.005f);
        const Vec3 ball = GrRangeRandomVector(0.0f, 1.5f);
        EXPECT_LE(ball.x * ball.x + ball.y * ball.y + ball.z * ball.z, 1.5f * 1.5f + 1e-4f);
        const Vec3 half = GrRangeRandomHemisphere(1.0f, 0.0f, {0, 0, 1});
        EXPECT_GE(half.z, 0.0f);
    }
    const Vec3 zero = GrRangeRandomVector(0, 0);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(GrRangeDraw(4.0f, 0.0f), 4.0f);
    // Seeding replays the sequence.
    GrEffectRandSeed(99);
    const uint32_t a = GrEffectRand(), b = GrEffectRand();
    GrEffectRandSeed(99);
    EXPECT_EQ(GrEffectRand(), a);
    EXPECT_EQ(GrEffectRand(), b);
}

} // namespace
