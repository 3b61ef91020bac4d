// The view frustum, screen projection and grid culling.
#include "Engine/Gr/GrCull.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

class GrFrustumTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    }
    void TearDown() override
    {
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }

    // A centred perspective of depth D looking along +z from the origin.
    static void CentredPerspective(float depth)
    {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, depth, 1.5f, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    }

    HGrDevice m_device;
};

using GrFrustumDeathTest = GrCoreTest;

float Distance(const Plane& p, const Vec3& v)
{
    return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d;
}

} // namespace

TEST_F(GrFrustumTest, CentredPerspectiveCornersPlanesAndDepth)
{
    const float depth = 200;
    CentredPerspective(depth);
    GrFrustum* f = IGrTransformGetFrustum();
    EXPECT_EQ(f->GetType(), (uint32_t)DDI_ID_FRUSTUM);
    EXPECT_NEAR(f->m_corners[0].x, 0, 1e-5f);
    EXPECT_NEAR(f->m_corners[0].z, 0, 1e-5f);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(f->m_corners[i].z, depth, 1e-3f);
    const float hy = depth * std::tan(0.6f), hx = 1.5f * hy;
    EXPECT_NEAR(f->m_corners[1].x, -hx, 1e-2f);
    EXPECT_NEAR(f->m_corners[1].y, -hy, 1e-2f);
    EXPECT_NEAR(f->m_corners[3].x, hx, 1e-2f);
    // The far plane faces out along +z (its normal is as unit as the table inverse square root
    // makes it); the near limit is the depth from 1/1024 of it.
    EXPECT_NEAR(f->m_planes[4].nz, 1, 4e-3f);
    EXPECT_NEAR(f->m_planes[4].nx, 0, 1e-6f);
    EXPECT_NEAR(f->m_planes[4].d / f->m_planes[4].nz, -depth, 1e-3f);
    EXPECT_NEAR(f->m_depth, depth * (1 - 1.0f / 1024), 1e-3f);

    // Inside points are behind every plane; the eye lies on the four side planes.
    for (const Vec3& inside : {Vec3{0, 0, 100}, Vec3{hx * 0.9f, -hy * 0.9f, depth * 0.99f}})
        for (const Plane& p : f->m_planes)
            EXPECT_LT(Distance(p, inside), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(Distance(f->m_planes[k], {0, 0, 0}), 0, 1e-4f);
    EXPECT_GT(Distance(f->m_planes[2], {hx * 1.1f, 0, depth * 0.99f}), 0);

    Vec3 world;
    GrTransformScreenToWorld(&world, 0, 0, 1);
    EXPECT_NEAR(world.z, depth, 1e-3f);
    GrTransformScreenToWorld(&world, 0, 0, 0);
    EXPECT_NEAR(world.z, depth / 1024, 1e-5f);
    GrTransformScreenToWorld(&world, 1, -1, 1);
    EXPECT_NEAR(world.x, hx, 1e-2f);
    EXPECT_NEAR(world.y, -hy, 1e-2f);
    Vec2 tan;
    GrTransformGetTanHalfFov(&tan);
    EXPECT_NEAR(tan.y, std::tan(0.6f), 1e-5f);
    EXPECT_NEAR(tan.x, 1.5f * std::tan(0.6f), 1e-5f);
    Vec2 screen;
    GrTransformProjectPoint(&screen, {hx / 2, hy / 4, depth});
    EXPECT_NEAR(screen.x, 0.5f, 1e-5f);
    EXPECT_NEAR(screen.y, 0.25f, 1e-5f);
    // With its depth: a point at half the depth has w 1/2; one behind the eye has none.
    Vec3 deep;
    GrTransformProjectPointDepth(&deep, {hx / 4, hy / 8, depth / 2});
    EXPECT_NEAR(deep.x, 0.5f, 1e-5f);
    EXPECT_NEAR(deep.y, 0.25f, 1e-5f);
    EXPECT_NEAR(deep.z, 0.5f, 1e-5f);
    GrTransformProjectPointDepth(&deep, {hx, hy, -10});
    EXPECT_LT(deep.z, 0);
    EXPECT_EQ(deep.x, 0);
    EXPECT_EQ(deep.y, 0);
}

TEST_F(GrFrustumTest, ScreenPerspectiveTakesTheDevicesAspect)
{
    // No size yet: a square window.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFovScreen(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 10, GR_PERSPECTIVE_HORIZONTAL);
    EXPECT_NEAR(IGrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m[1][1], 0.1f, 1e-6f);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1600);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 800);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFovScreen(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 10, GR_PERSPECTIVE_HORIZONTAL);
    EXPECT_NEAR(IGrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m[0][0], 0.1f, 1e-6f);
    EXPECT_NEAR(IGrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m[1][1], 0.2f, 1e-6f);
}

TEST_F(GrFrustumTest, RayAndEyeFollowTheView)
{
    CentredPerspective(100);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {5, 6, 7}, {5, 16, 7}, {0, 0, 1});
    Vec3 ray;
    GrTransformGetScreenRay(&ray, 0, 0);
    EXPECT_NEAR(ray.x, 0, 1e-3f);
    EXPECT_NEAR(ray.y, 1, 3e-3f);
    EXPECT_NEAR(ray.z, 0, 1e-3f);
    GrTransformGetScreenRay(&ray, 0, 1); // up the screen is up the world
    EXPECT_GT(ray.z, 0.3f);

    GrFrustum* f = IGrTransformGetFrustum();
    float view[16], projection[16], eye[3];
    m_recorder->Callbacks(1).frustumGetMatrices(f->GetId(), view, projection, eye);
    EXPECT_NEAR(eye[0], 5, 1e-4f);
    EXPECT_NEAR(eye[1], 6, 1e-4f);
    EXPECT_NEAR(eye[2], 7, 1e-4f);
    EXPECT_EQ(projection[11], 1.0f);
}

TEST_F(GrFrustumTest, CachedUntilTheStacksChangeAndRecycled)
{
    CentredPerspective(100);
    GrFrustum* first = IGrTransformGetFrustum();
    EXPECT_EQ(IGrTransformGetFrustum(), first);
    const uint32_t firstId = first->GetId();

    // A model keeps the frustum it was placed with across a view change.
    first->IncRef();
    GrTransformTranslate(GR_TRANSFORM_VIEW, {0, 0, -10});
    GrFrustum* second = IGrTransformGetFrustum();
    EXPECT_NE(second, first);
    EXPECT_NE(second->GetId(), firstId);
    EXPECT_EQ(first->GetId(), firstId);
    // The eye moved back by 10: the far plane is now at z = 110.
    EXPECT_NEAR(first->m_planes[4].d / first->m_planes[4].nz, -100, 1e-3f);
    EXPECT_NEAR(second->m_planes[4].d / second->m_planes[4].nz, -110, 1e-3f);

    // Given back, a frustum waits on the spare list with no id and no occluders; the one
    // recycled last serves first.
    const Vec3 quads[1][4] = {{{-1, -1, 50}, {1, -1, 50}, {1, 1, 50}, {-1, 1, 50}}};
    GrTransformSetOccluders(1, quads);
    EXPECT_EQ(second->m_occluderPlanes.Count(), 5u);
    IGrTransformReleaseFrustum(first);
    EXPECT_EQ(first->GetId(), DDI_INVALID_ID);
    EXPECT_EQ(first->GetType(), (uint32_t)DDI_IDS);
    GrTransformPush(GR_TRANSFORM_VIEW); // nobody holds the second: recycled
    EXPECT_EQ(second->GetId(), DDI_INVALID_ID);
    EXPECT_EQ(second->m_occluderPlanes.Count(), 0u);
    GrFrustum* third = IGrTransformGetFrustum();
    EXPECT_EQ(third, second);
    EXPECT_NE(third->GetId(), DDI_INVALID_ID);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    EXPECT_EQ(IGrTransformGetFrustum(), second); // dropped by the pop, recycled, taken again
    // IGrTransformSet changes the view without dropping the frustum.
    GrFrustum* current = IGrTransformGetFrustum();
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    IGrTransformSet(GR_TRANSFORM_VIEW, identity);
    EXPECT_EQ(IGrTransformGetFrustum(), current);
}

TEST_F(GrFrustumTest, OccludersHideWhatIsBehindThemWhateverTheirWinding)
{
    CentredPerspective(100);
    const Vec3 ccw[1][4] = {{{-10, -10, 50}, {10, -10, 50}, {10, 10, 50}, {-10, 10, 50}}};
    const Vec3 cw[1][4] = {{{-10, -10, 50}, {-10, 10, 50}, {10, 10, 50}, {10, -10, 50}}};
    std::vector<Plane> planes[2];
    for (int w = 0; w < 2; ++w)
    {
        GrTransformSetOccluders(1, w ? cw : ccw);
        GrFrustum* f = IGrTransformGetFrustum();
        planes[w].assign(f->m_occluderPlanes.begin(), f->m_occluderPlanes.end());
        ASSERT_EQ(planes[w].size(), 5u);
        for (const Plane& p : planes[w])
            EXPECT_LT(Distance(p, {1, 2, 70}), 0); // behind the quad, inside its wedge
        EXPECT_GT(Distance(planes[w][0], {0, 0, 30}), 0); // in front of it
        float depth;
        uint32_t id;
        const Plane* framePlanes;
        const Plane* occluders;
        unsigned occluderCount;
        float frustumDepth;
        IGrFrustumGetCullData(f, &id, &framePlanes, &frustumDepth, &occluderCount, &occluders);
        GrBound hidden = {{0, 0, 80}, 2, {2, 2, 2}};
        GrBound partly = {{15, 0, 80}, 2, {2, 2, 2}}; // the wedge reaches x = 16 here
        EXPECT_EQ(GrBoundCull(hidden, framePlanes, frustumDepth, occluderCount, occluders, &depth), 0);
        EXPECT_EQ(GrBoundCull(partly, framePlanes, frustumDepth, occluderCount, occluders, &depth), 1);
    }
    // The same five planes, in a different order of edges.
    auto key = [](const Plane& p) { return std::make_tuple(std::round(p.nx * 100), std::round(p.ny * 100), std::round(p.nz * 100), std::round(p.d)); };
    std::vector<std::tuple<float, float, float, float>> a, b;
    for (const Plane& p : planes[0])
        a.push_back(key(p));
    for (const Plane& p : planes[1])
        b.push_back(key(p));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

// A quad seen edge-on (its plane through the eye) covers nothing on the screen: it hides nothing
// on either side of its plane, where its five planes, all the quad's own, once cut away a whole
// half-space. The same quad a little beside the eye hides what lies behind it again.
TEST_F(GrFrustumTest, AnOccluderSeenEdgeOnHidesNothing)
{
    CentredPerspective(100);
    struct Case
    {
        float planeY;   // the quad stands upright in the plane y = planeY, from z = 20 to z = 80
        Vec3 point;
        bool hidden;
    };
    const Case cases[] = {
        {0, {0, -5, 50}, false},
        {0, {0, 5, 50}, false},
        {0, {0, -40, 90}, false},
        {-1, {0, -2, 100}, true},  // beyond the quad, inside its wedge
        {-1, {0, 5, 50}, false},   // on the eye's side
        {1, {0, 2, 100}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "plane y = " << c.planeY << ", point y = " << c.point.y);
        const Vec3 quad[1][4] = {{{-10, c.planeY, 20}, {10, c.planeY, 20}, {10, c.planeY, 80}, {-10, c.planeY, 80}}};
        GrTransformSetOccluders(1, quad);
        const GrFrustum* f = IGrTransformGetFrustum();
        EXPECT_EQ(f->m_occluderPlanes.Count(), c.planeY == 0 ? 0u : 5u);
        unsigned behind = 0;
        for (const Plane& p : f->m_occluderPlanes)
            behind += Distance(p, c.point) < 0;
        EXPECT_EQ(c.hidden, f->m_occluderPlanes.Count() == 5 && behind == 5);
    }
}

TEST_F(GrFrustumTest, OrthographicFrustumHasParallelSides)
{
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-4, -3, 4, 3}, 50);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrFrustum* f = IGrTransformGetFrustum();
    EXPECT_NEAR(f->m_corners[0].z, 0, 1e-5f);
    EXPECT_NEAR(f->m_corners[3].x, 4, 1e-4f);
    EXPECT_NEAR(f->m_corners[3].z, 50, 1e-4f);
    for (const Plane& p : f->m_planes)
        EXPECT_LT(Distance(p, {3.9f, -2.9f, 49}), 0);
    EXPECT_GT(Distance(f->m_planes[2], {4.1f, 0, 10}), 0);
    EXPECT_GT(Distance(f->m_planes[4], {0, 0, 51}), 0);
    EXPECT_NEAR(f->m_depth, 50 * (1 - 1.0f / 1024), 1e-3f);
}

TEST_F(GrFrustumTest, GridRowsAreSpannedByTheSilhouette)
{
    // Looking along +y from (3, 4, 20): the footprint is the triangle between the eye and the far
    // edge at y = 104, x = 3 +- 65 (a horizontal field of view with tan 0.65).
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 2 * std::atan(0.65f), 100, 1.3f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {3, 4, 20}, {3, 5, 20}, {0, 0, 1});

    GrCullSpan spans[14];
    GrCullRect bounds;
    GrCullGrid({10, 10}, {-1, 13}, spans, &bounds);
    // Row r covers y = 10r .. 10r + 10; the side lines x = 3 +- 0.65 (y - 4) are taken at the
    // row's top edge, clamped to the corners' x range, in cells rounded outward.
    const GrCullSpan expected[14] = {{0, 0},   {-1, 1}, {-1, 2}, {-2, 2}, {-3, 3}, {-3, 4}, {-4, 4},
                                     {-4, 5},  {-5, 6}, {-6, 6}, {-6, 7}, {-7, 7}, {0, 0},  {0, 0}};
    for (int r = 0; r < 14; ++r)
    {
        EXPECT_EQ(spans[r].x0, expected[r].x0) << "row " << r - 1;
        EXPECT_EQ(spans[r].x1, expected[r].x1) << "row " << r - 1;
    }
    EXPECT_EQ(bounds.x0, -7);
    EXPECT_EQ(bounds.y0, 0);
    EXPECT_EQ(bounds.x1, 7);
    EXPECT_EQ(bounds.y1, 11);

    // An empty range needs only the rectangle.
    GrCullRect only;
    GrCullGrid({20, 20}, {3, 3}, nullptr, &only);
    EXPECT_EQ(only.x1, 4);
    EXPECT_EQ(only.y1, 6);
}

TEST_F(GrFrustumTest, GridSpansCoverATiltedFootprint)
{
    // Looking down at 45 degrees: every cell the footprint touches lies inside its row's span.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 300, 1.6f, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 100}, {70, 70, 0}, {0, 0, 1});
    GrFrustum* f = IGrTransformGetFrustum();
    GrCullSpan spans[60];
    GrCullRect bounds;
    GrCullGrid({8, 8}, {-10, 50}, spans, &bounds);
    // Sample the frustum densely and project the samples onto the ground plane.
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 40; ++j)
            for (int k = 1; k <= 20; ++k)
            {
                const float s = k / 20.0f, u = i / 40.0f, v = j / 40.0f;
                const Vec3* c = f->m_corners;
                Vec3 far = {(c[1].x * (1 - u) + c[2].x * u) * (1 - v) + (c[4].x * (1 - u) + c[3].x * u) * v,
                            (c[1].y * (1 - u) + c[2].y * u) * (1 - v) + (c[4].y * (1 - u) + c[3].y * u) * v, 0};
                const Vec3 p = {c[0].x + (far.x - c[0].x) * s, c[0].y + (far.y - c[0].y) * s, 0};
                const int row = (int)std::floor(p.y / 8), column = (int)std::floor(p.x / 8);
                if (row < -10 || row >= 50)
                    continue;
                const GrCullSpan& span = spans[row + 10];
                ASSERT_LE(span.x0, column) << "row " << row;
                ASSERT_GE(span.x1, column + 1) << "row " << row;
                ASSERT_GE(row, bounds.y0);
                ASSERT_LT(row, bounds.y1);
            }
}

TEST_F(GrFrustumDeathTest, NeedsADevice)
{
    EXPECT_ASSERT(IGrTransformGetFrustum(), "IGrDeviceGetCount()");
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    EXPECT_ASSERT(GrCullGrid({0, 1}, {0, 0}, nullptr, nullptr), "horzLineData || overallBounds");
    EXPECT_ASSERT(GrCullGrid({1, 1}, {0, 2}, nullptr, nullptr), "horzLineData || (horzLineRange.min == horzLineRange.max)");
    HandleClose(device);
}
