/*
 * Checks the 3 x 4 matrix functions and the bounding volume queries against glm or against values
 * worked out by hand. Matrices carry flags that describe rotation and scale, and the fast paths
 * decide by those flags, so the tests check flags as well as elements. Bounds hold a centre, a box
 * extent and a sphere radius. The culling test runs them against outward-facing frustum planes and
 * optional occluder planes.
 */
#include "Engine/Gr/GrMatrix.h"

#include "Tests/Support/Gr/GrTestMath.h"
#include "Tests/Support/TestSupport.h"

#include <cmath>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// A fixed seed makes the random matrices the same on each run, so a failure can be repeated.
constexpr uint32_t MATRIX_SEED = 0x9E3779B9;

constexpr uint32_t GENERAL = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;

// GrMatrix is indexed by row and then column, glm by column and then row, hence the swapped
// indices. The three rows checked include the translation in column 3; glm's fourth row has no
// counterpart.
void ExpectMatches(const GrMatrix& m, const glm::mat4& g, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], g[c][r], tolerance) << "row " << r << " column " << c;
}

// Goes through GrMatrixSetRows so that the flags are derived from the values: Diagonal(1, 2, 1)
// comes out marked as non-uniform, which the death test relies on.
GrMatrix Diagonal(float x, float y, float z, Vec3 t = {0, 0, 0})
{
    const float r0[4] = {x, 0, 0, t.x}, r1[4] = {0, y, 0, t.y}, r2[4] = {0, 0, z, t.z};
    GrMatrix m;
    GrMatrixSetRows(&m, r0, r1, r2);
    return m;
}

} // namespace

TEST(GrMatrix, ProductsAndInverseMatchGlm)
{
    TestRng rng(MATRIX_SEED);
    for (int i = 0; i < 200; ++i)
    {
        const GrMatrix a = RandomMatrix(rng, GENERAL), b = RandomMatrix(rng, GENERAL);
        GrMatrix product;
        // The product acts on column vectors, so b is applied first and a second, as in glm.
        GrMatrixMultiply(&product, a, b);
        ExpectMatches(product, ToGlm(a) * ToGlm(b), 1e-4f);
        // Flags are merged, not derived again from the resulting elements.
        EXPECT_EQ(product.flags, a.flags | b.flags);

        GrMatrix post, pre;
        // Here the second factor arrives as bare rows, so the caller states its flags; the 8 must
        // turn up in the result beside those of a.
        GrMatrixPostMultiplyRows(&post, a, b.m[0], b.m[1], b.m[2], 8);
        ExpectMatches(post, ToGlm(a) * ToGlm(b), 1e-4f);
        EXPECT_EQ(post.flags, a.flags | 8);
        GrMatrixPreMultiplyRows(&pre, a.m[0], a.m[1], a.m[2], 8, b);
        ExpectMatches(pre, ToGlm(a) * ToGlm(b), 1e-4f);

        const Vec3 offset = {rng.Range(-5, 5), rng.Range(-5, 5), rng.Range(-5, 5)};
        // glm's constructor takes columns, which puts the offset in the fourth one.
        const glm::mat4 t = glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0),
                                      glm::vec4(0, 0, 1, 0), glm::vec4(offset.x, offset.y, offset.z, 1));
        GrMatrix translated = a;
        // Source and destination are the same matrix, so this also covers use in place.
        // Translating after the matrix on the right shifts within a's own axes; the variant below
        // shifts the finished result.
        GrMatrixPostTranslate(&translated, translated, offset);
        ExpectMatches(translated, ToGlm(a) * t, 1e-4f);
        translated = a;
        GrMatrixPreTranslate(&translated, offset, translated);
        ExpectMatches(translated, t * ToGlm(a), 1e-4f);

        GrMatrix inverse = a;
        const float det = glm::determinant(glm::mat3(ToGlm(a)));
        GrMatrixInverse(&inverse);
        // The error of an inverse grows as the determinant shrinks, and the tolerance follows:
        // 0.004 at a determinant of 1, about 0.042 at 0.05. At or below 1e-8, negative values
        // included, a zero matrix is expected. Results between the two limits are not compared.
        if (det > 0.05f)
            ExpectMatches(inverse, glm::inverse(ToGlm(a)), 2e-3f * (1.0f + 1.0f / det));
        else if (det <= 1e-8f)
            ExpectMatches(inverse, glm::mat4(0.0f), 0.0f);
    }
}

TEST(GrMatrix, InverseOfMirrorIsZeroAndOfUniformScaleIsExact)
{
    // One negated axis gives a determinant of -1, which lands in the zero result, translation
    // column included.
    GrMatrix mirror = Diagonal(-1, 1, 1);
    GrMatrixInverse(&mirror);
    for (auto& row : mirror.m)
        for (float v : row)
            EXPECT_EQ(v, 0.0f);

    GrMatrix scaled = Diagonal(2, 2, 2, {2, 0, 0});
    GrMatrixInverse(&scaled);
    // The translation is -(2 * 0.5) = -1: the offset is scaled back as well as negated.
    const float expected[3][4] = {{0.5f, 0, 0, -1}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(scaled.m[r][c], expected[r][c]);
}

TEST(GrMatrix, FastInverseOfRigidScaledMatrixMatchesGlm)
{
    const float angle = 0.7f, s = 3.0f;
    // A turn about z with the same scale of 3 on each axis, the kind of matrix the fast inverse
    // accepts.
    const float r0[4] = {s * std::cos(angle), -s * std::sin(angle), 0, 4};
    const float r1[4] = {s * std::sin(angle), s * std::cos(angle), 0, -2};
    const float r2[4] = {0, 0, s, 1};
    GrMatrix m;
    GrMatrixSetRows(&m, r0, r1, r2);
    EXPECT_EQ(m.flags, (uint32_t)(GR_MATRIX_ROTATION | GR_MATRIX_SCALE));
    // Taken before the inversion, which overwrites m.
    const glm::mat4 expected = glm::inverse(ToGlm(m));
    GrMatrixInverseFast(&m);
    ExpectMatches(m, expected, 1e-5f);

    const Vec3 p = {1, 2, 3};
    GrMatrix forward;
    GrMatrixSetRows(&forward, r0, r1, r2);
    const glm::vec4 moved = ToGlm(forward) * glm::vec4(p.x, p.y, p.z, 1);
    Vec3 back;
    // Maps the moved point back from the forward matrix alone, so the caller need not build an
    // inverse.
    GrMatrixInverseTransformPoint(forward, &back, {moved.x, moved.y, moved.z});
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);
    EXPECT_NEAR(back.z, p.z, 1e-4f);
}

TEST(GrMatrixDeathTest, FastInverseRefusesShearAndNonUniformScale)
{
    GrMatrix m;
    GrMatrixSetIdentity(&m);
    // The elements are still an identity; the refusal depends on the flag alone.
    m.flags = GR_MATRIX_SHEAR;
    EXPECT_ASSERT(GrMatrixInverseFast(&m), "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    GrMatrix stretched = Diagonal(1, 2, 1);
    Vec3 out;
    EXPECT_ASSERT(GrMatrixInverseTransformPoint(stretched, &out, {0, 0, 0}),
                  "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
}

// Feeds rows to GrMatrixSetRows and expects flags from the upper 3 x 3 part alone; the first case
// has a translation and still gets 0.
TEST(GrMatrix, SetRowsDerivesFlagsWithinTolerance)
{
    struct Case
    {
        float row0[4], row1[4], row2[4];
        uint32_t flags;
    };
    // These bracket the tolerance. A squared row length of 1.009 still counts as unscaled, while
    // 1.011 sets the scale flag.
    const float a = std::sqrt(1.009f), b = std::sqrt(1.011f);
    const Case cases[] = {
        {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, 0},
        {{a, 0, 0, 0}, {0, a, 0, 0}, {0, 0, a, 0}, 0},
        {{b, 0, 0, 0}, {0, b, 0, 0}, {0, 0, b, 0}, GR_MATRIX_SCALE},
        {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, GR_MATRIX_ROTATION},
        {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
    };
    for (const Case& c : cases)
    {
        GrMatrix m;
        GrMatrixSetRows(&m, c.row0, c.row1, c.row2);
        EXPECT_EQ(m.flags, c.flags) << c.row0[0] << " " << c.row1[1];
    }

    const float x[3] = {0, 2, 5}, y[3] = {2, 0, 6};
    GrMatrix m2d;
    GrMatrixSet2d(&m2d, x, y);
    // The z row keeps length 1 beside x and y rows of length 2, yet the non-uniform flag is not
    // expected for a 2-D matrix.
    EXPECT_EQ(m2d.flags, (uint32_t)(GR_MATRIX_ROTATION | GR_MATRIX_SCALE));
    EXPECT_EQ(m2d.m[0][3], 5.0f);
    EXPECT_EQ(m2d.m[1][3], 6.0f);
    EXPECT_EQ(m2d.m[2][2], 1.0f);
}

// The second argument is a set of bits for the parts to remove. As the three calls show, 1 is
// translation, 2 is rotation and 4 is scale.
TEST(GrMatrix, StripRemovesTheAskedParts)
{
    const float angle = 0.3f;
    const float r0[4] = {2 * std::cos(angle), -2 * std::sin(angle), 0, 1};
    const float r1[4] = {2 * std::sin(angle), 2 * std::cos(angle), 0, 2};
    const float r2[4] = {0, 0, 2, 3};
    GrMatrix m;
    GrMatrixSetRows(&m, r0, r1, r2);

    GrMatrix all = m;
    // 6 is 4 | 2: scale and rotation go, while the translation of 1 in x stays.
    GrMatrixStrip(&all, 6);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(all.m[r][c], r == c ? 1.0f : 0.0f);
    EXPECT_EQ(all.m[0][3], 1.0f);
    EXPECT_EQ(all.flags, 0u);

    GrMatrix rotationOnly = m;
    GrMatrixStrip(&rotationOnly, 2 | 1);
    EXPECT_NEAR(rotationOnly.m[0][0], 2.0f, 0.01f);
    EXPECT_EQ(rotationOnly.m[0][1], 0.0f);
    EXPECT_EQ(rotationOnly.m[2][3], 0.0f);
    EXPECT_EQ(rotationOnly.flags, (uint32_t)GR_MATRIX_SCALE);

    // Named for the part taken away: what is left is the rotation and the translation.
    GrMatrix scaleOnly = m;
    GrMatrixStrip(&scaleOnly, 4);
    EXPECT_NEAR(scaleOnly.m[0][0], std::cos(angle), 0.01f);
    EXPECT_NEAR(scaleOnly.m[1][0], std::sin(angle), 0.01f);
    EXPECT_EQ(scaleOnly.flags, (uint32_t)GR_MATRIX_ROTATION);
    EXPECT_NEAR(GrMatrixGetMaxScale(m), 2.0f, 0.01f);
    // Exactly 1 is expected once the scale flag is clear, even though the stripped rows are
    // checked just to within 0.01.
    EXPECT_EQ(GrMatrixGetMaxScale(scaleOnly), 1.0f);
}

TEST(GrBound, BuildsFromBoxesPointsAndSpheres)
{
    GrBound bound;
    const Vec3 point = {3, -4, 5};
    // One point gives a bound of no size, centred on it. The last argument is the stride between
    // points.
    GrBoundFromPoints(&bound, 1, &point, sizeof(point));
    EXPECT_EQ(bound.m_sphereRadius, 0.0f);
    EXPECT_EQ(bound.m_boxExtent.x, 0.0f);
    EXPECT_EQ(bound.m_center.y, -4.0f);

    // The stride of 16 skips the 99 after each position. The box spans 2, 4 and 8, so the centre
    // is (1, 2, 4), and the three points lie sqrt(21), about 4.58, from it.
    const float points[3][4] = {{0, 0, 0, 99}, {2, 4, 0, 99}, {2, 0, 8, 99}};
    GrBoundFromPoints(&bound, 3, points, 16);
    EXPECT_FLOAT_EQ(bound.m_center.x, 1.0f);
    EXPECT_FLOAT_EQ(bound.m_boxExtent.z, 4.0f);
    EXPECT_NEAR(bound.m_sphereRadius, std::sqrt(1.0f + 4 + 16), 0.05f);

    GrBoundFromBox(&bound, {-1, -1, -1}, {1, 1, 1});
    EXPECT_NEAR(bound.m_sphereRadius, std::sqrt(3.0f), 0.01f);
    EXPECT_EQ(GrBoundIntersectsBox(bound, {0.5f, 0.5f, 0.5f}, {3, 3, 3}), 1);
    EXPECT_EQ(GrBoundIntersectsBox(bound, {1, 0, 0}, {3, 3, 3}), 0); // touching is not enough

    // Along x the spheres cover -1 to 5, giving centre 2 and half-size 3.
    const GrSphere spheres[2] = {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}};
    GrBoundFromSpheres(&bound, 2, spheres);
    EXPECT_FLOAT_EQ(bound.m_center.x, 2.0f);
    EXPECT_FLOAT_EQ(bound.m_boxExtent.x, 3.0f);
    // A radius that is not a number must not spread into the bound, which falls back to zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GrSphere bad = {{0, 0, 0}, nan};
    GrBoundFromSpheres(&bound, 1, &bad);
    EXPECT_EQ(bound.m_sphereRadius, 0.0f);
    EXPECT_EQ(bound.m_center.x, 0.0f);
}

TEST(GrBound, RayQueries)
{
    const GrSphere sphere = {{10, 0, 0}, 2};
    // The centre is 10 away and the radius 2, so the surface is met at 8.
    EXPECT_NEAR(GrBoundRayDistance(sphere, {0, 0, 0}, {1, 0, 0}), 8.0f, 0.05f);
    // The origin is 1 from the centre, inside the sphere, which counts as distance 0. A sphere
    // behind the ray or beside it gives infinity.
    EXPECT_EQ(GrBoundRayDistance(sphere, {10, 1, 0}, {1, 0, 0}), 0.0f);
    EXPECT_EQ(GrBoundRayDistance(sphere, {0, 0, 0}, {-1, 0, 0}),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(GrBoundRayDistance(sphere, {0, 3, 0}, {1, 0, 0}),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(GrBoundNearRay(sphere, {0, 3, 0}, {1, 0, 0}, 0.0f), 0);
    // The ray passes 3 from the centre. A margin of 0.2 simply added to the radius would reach
    // 2.2, so it takes more than that sum to get this hit.
    EXPECT_EQ(GrBoundNearRay(sphere, {0, 3, 0}, {1, 0, 0}, 0.2f), 1);
}

namespace
{

// A 90-degree frustum along +z from the origin with its far plane at 100.
struct TestFrustum
{
    // In order left, bottom, right, top and far. Normals point outwards, so a positive distance is
    // outside. There is no near plane here; it follows from depth.
    Plane planes[5];
    // The span from near to far, 99.902, which puts the near plane at 100/1024, about 0.098.
    float depth = 100.0f * (1.0f - 1.0f / 1024.0f);
    TestFrustum()
    {
        // Gives the side planes unit normals, so their distances can be compared directly with a
        // radius.
        const float k = 1.0f / std::sqrt(2.0f);
        planes[0] = {-k, 0, -k, 0};
        planes[1] = {0, -k, -k, 0};
        planes[2] = {k, 0, -k, 0};
        planes[3] = {0, k, -k, 0};
        planes[4] = {0, 0, 1, -100};
    }
};

// The box extent is set to the radius on each axis, so the box test cannot cull more than the
// sphere would.
GrBound Sphere(Vec3 center, float radius)
{
    GrBound b;
    b.m_center = center;
    b.m_sphereRadius = radius;
    b.m_boxExtent = {radius, radius, radius};
    return b;
}

} // namespace

TEST(GrBound, CullAgainstFrustumPlanes)
{
    const TestFrustum f;
    struct Case
    {
        GrBound bound;
        int visible;
    };
    // Worked for x = 60 at z = 50: the distance to the right plane is (60 - 50) / sqrt(2), about
    // 7.1, well over the radius of 1.
    const Case cases[] = {
        {Sphere({0, 0, 50}, 1), 1},
        {Sphere({0, 0, 101.5f}, 1), 0},  // beyond the far plane by more than its radius
        {Sphere({0, 0, 100.5f}, 1), 1},  // straddles the far plane
        {Sphere({60, 0, 50}, 1), 0},     // right of the right plane
        {Sphere({-60, 0, 50}, 1), 0},    // left of the left plane
        {Sphere({0, 60, 50}, 1), 0},     // above the top plane
        {Sphere({0, -60, 50}, 1), 0},    // below the bottom plane
        {Sphere({0, 0, -2}, 1), 0},      // nearer than the near plane
    };
    for (const Case& c : cases)
    {
        float depth;
        EXPECT_EQ(GrBoundCull(c.bound, f.planes, f.depth, 0, nullptr, &depth), c.visible)
            << c.bound.m_center.x << " " << c.bound.m_center.y << " " << c.bound.m_center.z;
    }

    // A sphere whose nearest point is on the near plane gets the smallest depth key.
    const float nearZ = 100.0f - f.depth;
    float depth;
    // The centre sits one radius past the near plane. The key is the nearest depth over the far
    // distance, 0.0977 / 100 = 1/1024.
    ASSERT_EQ(GrBoundCull(Sphere({0, 0, nearZ + 1}, 1), f.planes, f.depth, 0, nullptr, &depth), 1);
    EXPECT_NEAR(depth, 1.0f / 1024.0f, 1e-6f);

    // The box test runs for planes the inscribed sphere crosses: a tall box beyond the right plane
    // by more than its smallest half-size but with its deepest corner still inside is visible.
    GrBound flat;
    // The centre is 1.5 / sqrt(2), about 1.06, outside the right plane, just over the half-size of
    // 1. The inner corner at x = 50.5, z = 51 is inside, so the box stays visible.
    flat.m_center = {51.5f, 0, 50};
    flat.m_boxExtent = {1, 10, 1};
    flat.m_sphereRadius = 10.1f;
    EXPECT_EQ(GrBoundCull(flat, f.planes, f.depth, 0, nullptr, &depth), 1);
    // Now the inner corner is at x = 52, z = 51, still outside, and the box is culled.
    flat.m_center = {53, 0, 50};
    EXPECT_EQ(GrBoundCull(flat, f.planes, f.depth, 0, nullptr, &depth), 0);

    // An occluder group hides spheres wholly behind all five of its planes.
    const Plane behind[5] = {{0, 0, 1, -40}, {1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -10}, {0, -1, 0, -10}};
    EXPECT_EQ(GrBoundCull(Sphere({0, 0, 20}, 1), f.planes, f.depth, 5, behind, &depth), 0);
    // The front of this sphere is at z = 40.5, beyond the occluder's plane at 40, so it is not
    // wholly hidden. The sphere at z = 20 clears the five planes by at least its radius.
    EXPECT_EQ(GrBoundCull(Sphere({0, 0, 39.5f}, 1), f.planes, f.depth, 5, behind, &depth), 1);
}
