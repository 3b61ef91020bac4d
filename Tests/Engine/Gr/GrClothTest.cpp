// Cloth on a model part: the fixed step cadence, constraint relaxation and the collision shapes
// worked out from their formulas, the carry of a model that jumps more than 40 units against the
// lag of one that moves less, two-sided output, levels of detail and soft lock, finite output for
// a cloth with no vertex group and for zero rest lengths, the bound of a turned model, and
// content faults survived.
#include "Engine/Gr/GrCloth.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Vertices of one texture set: position then (u, v).
struct ClothInVertex
{
    Vec3 pos;
    float u, v;
};

class GrClothTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        const uint32_t white = 0xFFFFFFFF;
        m_material = GrMaterialCreateSolidColor(&white);
    }
    void TearDown() override
    {
        GrClothEnable(1);
        if (m_model)
            HandleClose(m_model);
        if (m_cloth)
            HandleClose(m_cloth);
        HandleClose(m_material);
        GrCoreTest::TearDown();
    }

    // A cloth of the vertices on a one-part model at `at`.
    void Make(const std::vector<ClothInVertex>& vertices, const std::vector<uint16_t>& indices,
              unsigned locked, uint32_t flags = 0, Vec3 at = {0, 0, 0})
    {
        m_cloth = GrClothCreate(1, (unsigned)vertices.size(), &vertices[0].pos.x, (unsigned)indices.size(),
                                indices.data(), locked, nullptr, 1, nullptr, 0, nullptr, flags);
        ASSERT_TRUE(m_cloth);
        const HGrGeoset geometry(m_cloth.rec);
        m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        Place(at);
    }
    void Place(Vec3 at)
    {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrModelSetTransform(m_model, 0);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    void Update(float dt, Vec3 a = {0, 0, 0}, unsigned iterations = 1, float inertia = 1)
    {
        GrClothUpdate(m_cloth, dt, iterations, m_model, 0, &a, inertia);
    }
    std::vector<Vec3> Current()
    {
        const Vec3 *cur, *prev;
        const unsigned n = GrClothGetPositions(m_cloth, &cur, &prev);
        return std::vector<Vec3>(cur, cur + n);
    }
    std::vector<Vec3> Previous()
    {
        const Vec3 *cur, *prev;
        const unsigned n = GrClothGetPositions(m_cloth, &cur, &prev);
        return std::vector<Vec3>(prev, prev + n);
    }
    // The vertex buffer as the back end would have it filled: floats, and the indices.
    std::vector<float> Output(std::vector<uint16_t>* indices = nullptr)
    {
        CGrDynamic* d = IGrDynamicFromHandle(m_cloth.rec);
        const GrFvf fvf = d->GetVertexFvf();
        std::vector<float> out(d->GetVertexCount() * GrFvfGetStride(fvf) / 4);
        std::vector<uint16_t> ib(d->GetIndexCount());
        const GrMatrix* transforms;
        IGrModelGetPartTransforms(IGrModelFromHandle(m_model), 0, &transforms);
        GrMatrix view;
        GrMatrixSetIdentity(&view);
        int transformed = 0;
        d->OutputVertices(d->GetVertexCount(), out.data(), fvf, (unsigned)ib.size(), ib.data(), transforms,
                          &view, &transformed, 0);
        EXPECT_EQ(transformed, 1);
        if (indices)
            *indices = ib;
        return out;
    }

    HGrMaterial m_material;
    HGrCloth m_cloth;
    HGrModel m_model;
};

const std::vector<uint16_t> s_noIndices;

TEST_F(GrClothTest, StepsAtThirtyPerSecondAtMostOncePerCall)
{
    const struct
    {
        float dt;
        std::vector<int> stepped;
    } cases[] = {
        // The first call steps (the reset); 0.01 then leaves 0.0233, 0.0133, 0.0033, -0.0067.
        {0.01f, {1, 0, 0, 1, 0, 0, 1}},
        {0.02f, {1, 1, 0, 1}},
        // Longer frames step once each, the time left held at 0: slower than real time.
        {0.1f, {1, 1, 1}},
    };
    const Vec3 gravity = {0, 0, -10};
    for (const auto& c : cases)
    {
        Make({{{0, 0, 0}, 0, 0}}, s_noIndices, 0);
        for (size_t call = 0; call < c.stepped.size(); ++call)
        {
            const float before = Current()[0].z;
            Update(c.dt, gravity);
            EXPECT_EQ(Current()[0].z != before, c.stepped[call] != 0) << c.dt << " call " << call;
        }
        if (c.dt == 0.1f)
        {
            EXPECT_EQ(GrClothGetTimeLeft(m_cloth), 0.0f);
        }
        HandleClose(m_model);
        HandleClose(m_cloth);
        m_model = HGrModel();
        m_cloth = HGrCloth();
    }

    // Disabled: no step, and nothing to draw.
    Make({{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 1, 0}, 0, 1}}, {0, 1, 2}, 0);
    GrClothEnable(0);
    Update(0.1f, gravity);
    EXPECT_EQ(Current()[0].z, 0.0f);
    CGrDynamic* d = IGrDynamicFromHandle(m_cloth.rec);
    EXPECT_EQ(d->GetVertexCount(), 0u);
    EXPECT_EQ(d->GetIndexCount(), 0u);
    GrClothEnable(1);
    EXPECT_EQ(d->GetVertexCount(), 3u);
}

TEST_F(GrClothTest, VerletStepFallsFromRestAndKeepsItsVelocity)
{
    Make({{{0, 0, 0}, 0, 0}}, s_noIndices, 0);
    const Vec3 gravity = {0, 0, -9};
    // The reset step integrates once and then drops the velocity: z = -9 / 900.
    Update(0.1f, gravity);
    EXPECT_NEAR(Current()[0].z, -0.01f, 1e-6);
    EXPECT_EQ(Previous()[0].z, Current()[0].z);
    // Then 2c - p + a dt^2: -0.02, then -0.04.
    Update(0.1f, gravity);
    EXPECT_NEAR(Current()[0].z, -0.02f, 1e-6);
    Update(0.1f, gravity);
    EXPECT_NEAR(Current()[0].z, -0.04f, 1e-6);
}

TEST_F(GrClothTest, ConstraintPullsTowardItsRestLength)
{
    // Two free vertices 2 apart, rest length 1: f = 5, h = 2.5, g = 0.4, k = 0.3, so each end
    // moves 0.6 inward and they end 0.8 apart.
    Make({{{0, 0, 0}, 0, 0}, {{2, 0, 0}, 0, 0}}, s_noIndices, 0);
    const uint16_t pair[2] = {0, 1};
    const float rest = 1;
    GrClothSetConstraints(m_cloth, 0, 1, pair, &rest);
    Update(0.1f);
    // The reciprocals are table estimates.
    EXPECT_NEAR(Current()[0].x, 0.6f, 5e-3);
    EXPECT_NEAR(Current()[1].x, 1.4f, 5e-3);
}

TEST_F(GrClothTest, ShapesPushUnlockedVerticesOut)
{
    const struct
    {
        uint32_t type;
        Vec3 point, axis, start, expected;
    } cases[] = {
        // Sphere of radius 1, a particle 0.5 from its centre: 0.5 x 1 / ((1 + 0.25) / 2) = 0.8,
        // not the surface.
        {GR_CLOTH_SHAPE_SPHERE, {0, 0, 0}, {0, 0, 1}, {0.5f, 0, 0}, {0.8f, 0, 0}},
        {GR_CLOTH_SHAPE_SPHERE, {0, 0, 0}, {0, 0, 1}, {1.5f, 0, 0}, {1.5f, 0, 0}},
        // The cylinder pushes sideways along its length, and not behind its start.
        {GR_CLOTH_SHAPE_CYLINDER, {0, 0, 0}, {0, 0, 2}, {0.5f, 0, 2}, {0.8f, 0, 2}},
        {GR_CLOTH_SHAPE_CYLINDER, {0, 0, 0}, {0, 0, 2}, {0.5f, 0, -1}, {0.5f, 0, -1}},
        // Below the plane z = 1 goes onto it.
        {GR_CLOTH_SHAPE_PLANE, {0, 0, 1}, {0, 0, 1}, {3, 4, 0.25f}, {3, 4, 1}},
    };
    for (const auto& c : cases)
    {
        // Vertex 0 is locked far away: shapes leave it alone.
        Make({{{0, 0, 0.5f}, 0, 0}, {c.start, 0, 0}}, s_noIndices, 1);
        GrClothAddShape(m_cloth, c.type, 0, &c.point, &c.axis, 1.0f);
        Update(0.1f);
        // Axes are normalised by the table inverse square root, good to about 0.6%.
        const std::vector<Vec3> p = Current();
        EXPECT_NEAR(p[1].x, c.expected.x, 0.01f) << c.type;
        EXPECT_NEAR(p[1].y, c.expected.y, 0.01f) << c.type;
        EXPECT_NEAR(p[1].z, c.expected.z, 0.01f) << c.type;
        EXPECT_EQ(p[0].z, 0.5f);
        HandleClose(m_model);
        HandleClose(m_cloth);
        m_model = HGrModel();
        m_cloth = HGrCloth();
    }
}

TEST_F(GrClothTest, JumpsOfMoreThanFortyUnitsCarryTheCloth)
{
    const struct
    {
        float move;
        float expectedX; // of vertex 0 after the step
        bool still;      // no velocity left
    } cases[] = {
        // 50 units: translated whole, no stretch, no velocity.
        {50, 50, true},
        // 30 units is no jump: the anchor's velocity (900 units/s^2 over a step at inertia 1)
        // pulls the cloth back by 900 x dt^2 = 1 unit; it does not follow.
        {30, -1, false},
    };
    for (const auto& c : cases)
    {
        Make({{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 0, 0}}, s_noIndices, 0);
        const uint16_t pair[2] = {0, 1};
        const float rest = 1;
        GrClothSetConstraints(m_cloth, 0, 1, pair, &rest);
        Update(0.1f);
        Place({c.move, 0, 0});
        Update(0.1f);
        const std::vector<Vec3> p = Current(), q = Previous();
        EXPECT_NEAR(p[0].x, c.expectedX, 2e-3) << c.move;
        EXPECT_NEAR(p[1].x - p[0].x, 1, 2e-3) << c.move;
        EXPECT_EQ(p[0].x == q[0].x, c.still) << c.move;
        HandleClose(m_model);
        HandleClose(m_cloth);
        m_model = HGrModel();
        m_cloth = HGrCloth();
    }
}

TEST_F(GrClothTest, TwoSidedClothWritesBackCopiesWithNegatedNormals)
{
    // One triangle in the x-y plane, counter-clockwise from +z: normal (1,0,0) x (0,1,0) = +z.
    Make({{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 1, 0}, 0, 1}}, {0, 1, 2}, 0, GR_CLOTH_TWO_SIDED,
         {10, 0, 0});
    CGrDynamic* d = IGrDynamicFromHandle(m_cloth.rec);
    EXPECT_EQ(d->GetVertexFvf(), (GrFvf)(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0));
    EXPECT_EQ(d->GetVertexCount(), 6u);
    EXPECT_EQ(d->GetIndexCount(), 6u);
    Update(0.1f);
    std::vector<uint16_t> indices;
    const std::vector<float> out = Output(&indices);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
    // World positions (the model stands at x = 10), the normal, (u, v); then the back copies.
    const std::vector<float> expected = {
        10, 0, 0, 0, 0, 1, 0, 0, //
        11, 0, 0, 0, 0, 1, 1, 0, //
        10, 1, 0, 0, 0, 1, 0, 1, //
        10, 0, 0, 0, 0, -1, 0, 0, //
        11, 0, 0, 0, 0, -1, 1, 0, //
        10, 1, 0, 0, 0, -1, 0, 1, //
    };
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-4) << i;
}

TEST_F(GrClothTest, LevelsOfDetailAndSoftLock)
{
    // Four vertices; the coarse level keeps the first three, and the fourth is rebuilt from them.
    Make({{{0, 0, 0}, 0, 0}, {{2, 0, 0}, 0, 0}, {{0, 2, 0}, 0, 0}, {{1, 1, 0}, 0, 0}}, {0, 1, 2, 1, 3, 2}, 1,
         GR_CLOTH_ALL_VERTEX_GROUPS);
    const uint16_t coarse[3] = {0, 1, 2};
    const float weights[3] = {0.5f, 0.25f, 0.25f};
    const uint16_t from[3] = {0, 1, 2};
    GrClothSetLodGeometry(m_cloth, 3, 3, coarse, weights, from);
    Update(0.1f);
    GrClothSetLod(m_cloth, 1);
    EXPECT_EQ(IGrDynamicFromHandle(m_cloth.rec)->GetVertexCount(), 3u);
    const Vec3 gravity = {0, 0, -9};
    Update(0.1f, gravity); // level steps restart at once
    GrClothSetLod(m_cloth, 0);
    const std::vector<Vec3> p = Current(), q = Previous();
    ASSERT_EQ(p.size(), 4u);
    // Vertex 0 is locked at its place; 1 and 2 fell 0.01; 3 = 0.5 p0 + 0.25 p1 + 0.25 p2.
    EXPECT_NEAR(p[3].x, 0.5f, 1e-5);
    EXPECT_NEAR(p[3].y, 0.5f, 1e-5);
    EXPECT_NEAR(p[3].z, 0.5f * 0 + 0.5f * -0.01f, 1e-5);
    EXPECT_EQ(p[3].z, q[3].z); // no velocity

    // Soft lock: weight 1 draws vertex 1 at its skinned place, 0 where the simulation put it.
    const float soft[3] = {1, 0, 0};
    GrClothSetSoftLock(m_cloth, 3, soft);
    Update(0.1f, gravity);
    const std::vector<float> out = Output();
    const unsigned stride = 8;
    EXPECT_NEAR(out[1 * stride + 2], 0.0f, 1e-5);
    EXPECT_LT(out[2 * stride + 2], -0.01f);
}

TEST_F(GrClothTest, NoVertexGroupAndZeroRestLengthsGiveFiniteOutput)
{
    // No locked vertex, no vertex group: the cloth hangs on the part's transform (x = 3).
    Make({{{0, 0, 0}, 0, 0}, {{0, 0, 0}, 1, 0}, {{1, 0, 0}, 0, 1}, {{0, 3, 0}, 1, 1}}, {0, 2, 3, 1, 2, 3}, 0, 0,
         {3, 0, 0});
    // Two coincident vertices held at length 0, and a zero length between vertices far enough
    // apart that |d|^2 / 2r overflows.
    const uint16_t pairs[6] = {0, 1, 2, 3, 0, 2};
    const float rest[3] = {0, 0, 1};
    GrClothSetConstraints(m_cloth, 0, 3, pairs, rest);
    const Vec3 gravity = {0, 0, -9};
    for (int i = 0; i < 5; ++i)
        Update(0.05f, gravity, 4);
    const std::vector<Vec3> p = Current();
    EXPECT_NEAR(p[2].x - p[0].x, 1, 0.05f);
    EXPECT_NEAR(p[0].x, 3, 0.05f);
    for (float v : Output())
        EXPECT_TRUE(std::isfinite(v));
    const GrBound& bound = IGrDynamicFromHandle(m_cloth.rec)->m_bound;
    EXPECT_TRUE(std::isfinite(bound.m_sphereRadius) && std::isfinite(bound.m_center.x));
    EXPECT_GT(bound.m_sphereRadius, 0.0f);
}

TEST_F(GrClothTest, BoundOfATurnedModelHoldsTheCloth)
{
    // Turned an eighth of a turn about z and moved: in the anchor's space the box must hold every
    // vertex (all eight corners of the world box go back through the anchor, not two).
    const std::vector<ClothInVertex> v = {{{0, 0, 0}, 0, 0}, {{2, 0, 0}, 0, 0}, {{0, 1, 3}, 0, 0}, {{2, 1, 1}, 0, 0}};
    Make(v, {0, 1, 2, 1, 3, 2}, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {5, 5, 0});
    GrTransformRotate(GR_TRANSFORM_WORLD, 3.14159265f / 4, {0, 0, 1});
    GrModelSetTransform(m_model, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    Update(0.1f);
    const GrBound& b = IGrDynamicFromHandle(m_cloth.rec)->m_bound;
    for (const ClothInVertex& p : v)
    {
        EXPECT_LE(std::fabs(p.pos.x - b.m_center.x), b.m_boxExtent.x + 1e-3f);
        EXPECT_LE(std::fabs(p.pos.y - b.m_center.y), b.m_boxExtent.y + 1e-3f);
        EXPECT_LE(std::fabs(p.pos.z - b.m_center.z), b.m_boxExtent.z + 1e-3f);
    }
}

TEST_F(GrClothTest, ContentFaultsAreSurvived)
{
    LogQueue* log = LogQueueCreate(0);
    // A vertex group the geometry does not have reads as group 0, logged; every vertex flagged
    // as grouped but no soft-lock weights: drawn where the simulation puts it.
    const std::vector<ClothInVertex> v = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 0, 0}, {{0, 1, 0}, 0, 0}};
    const uint32_t groups[3] = {7, 0, 0};
    const std::vector<uint16_t> tri = {0, 1, 2};
    m_cloth = GrClothCreate(1, 3, &v[0].pos.x, 3, tri.data(), 1, groups, 1, nullptr, 0, nullptr,
                            GR_CLOTH_ALL_VERTEX_GROUPS);
    EXPECT_TRUE(ReadLogUntil(log, u"vertex groups beyond"));
    const HGrGeoset geometry(m_cloth.rec);
    m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
    Place({0, 0, 2});
    Update(0.1f, {0, 0, -9});
    const std::vector<float> out = Output();
    EXPECT_NEAR(out[2], 2, 1e-4);           // the locked vertex on group 0
    EXPECT_NEAR(out[8 + 2], 2 - 0.01f, 1e-4); // a free one fell one step
    LogQueueDestroy(log);
}

} // namespace
