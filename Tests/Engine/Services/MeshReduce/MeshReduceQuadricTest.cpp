#include "Engine/Services/MeshReduce/MeshReduceQuadric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The table-based roots are good to about 0.5 %.
constexpr float QUADRIC_ROOT_TOLERANCE = 0.01f;

TEST(MeshReduceQuadric, TriangleHoldsItsPlaneWeightedByArea)
{
    // Counter-clockwise in the xy plane: normal +z, area 2.
    const MeshReduceQuadric q =
        MeshReduceQuadricFromTriangle({0, 0, 5}, {2, 0, 5}, {0, 2, 5});
    EXPECT_FLOAT_EQ(q.weight, 2.0f);
    // Plane (0, 0, 1, -5) times 2: cc = 2, cd = -10, dd = 50, everything else 0.
    EXPECT_NEAR(q.q[7], 2.0f, 2 * QUADRIC_ROOT_TOLERANCE * 2);
    EXPECT_NEAR(q.q[8], -10.0f, 10 * 2 * QUADRIC_ROOT_TOLERANCE);
    EXPECT_NEAR(q.q[9], 50.0f, 50 * 2 * QUADRIC_ROOT_TOLERANCE);
    for (unsigned i : {0u, 1u, 2u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(q.q[i], 0.0f) << i;
    // A point 3 above the plane: sqrt(|S| / w) = 3; on the plane 0.
    EXPECT_NEAR(MeshReduceQuadricError({7, -4, 8}, q), 3.0f, 3 * 2 * QUADRIC_ROOT_TOLERANCE);
    EXPECT_NEAR(MeshReduceQuadricError({1, 1, 5}, q), 0.0f, 0.05f);
}

TEST(MeshReduceQuadric, AddAccumulateAndScale)
{
    const MeshReduceQuadric a = MeshReduceQuadricFromPlane({1, 0, 0, -1}, 2);
    const MeshReduceQuadric b = MeshReduceQuadricFromPlane({0, 1, 0, 0}, 3);
    MeshReduceQuadric sum;
    MeshReduceQuadricAdd(&sum, a, b);
    EXPECT_FLOAT_EQ(sum.weight, 5);
    EXPECT_FLOAT_EQ(sum.q[0], 2);  // aa
    EXPECT_FLOAT_EQ(sum.q[3], -2); // ad
    EXPECT_FLOAT_EQ(sum.q[4], 3);  // bb
    EXPECT_FLOAT_EQ(sum.q[9], 2);  // dd
    MeshReduceQuadric acc = a;
    MeshReduceQuadricAccumulate(&acc, b);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(acc.q[i], sum.q[i]);
    MeshReduceQuadricScale(&acc, 100);
    EXPECT_FLOAT_EQ(acc.q[0], 200);
    EXPECT_FLOAT_EQ(acc.weight, 5); // the weight stays
    // Distance 2 to both planes at (3, 2, 0): sqrt((2*4 + 3*4) / 5) = 2.
    EXPECT_NEAR(MeshReduceQuadricError({3, 2, 0}, sum), 2.0f, 2 * 2 * QUADRIC_ROOT_TOLERANCE);
}

TEST(MeshReduceQuadric, TextureErrorOfTwoPoints)
{
    MeshReduceUvQuadric a, b, sum;
    MeshReduceUvQuadricInit(&a, {0, 0}, 1);
    MeshReduceUvQuadricInit(&b, {1, 0}, 1);
    MeshReduceUvQuadricAdd(&sum, a, b);
    EXPECT_FLOAT_EQ(sum.weight, 2);
    EXPECT_FLOAT_EQ(sum.su, 1);
    EXPECT_FLOAT_EQ(sum.sq, 1);
    // E = 2 (0.25) - 2 (0.5) + 1 = 0.5, r = sqrt(0.25) = 0.5, sqrt(2 x 0.5 x sqrt 2 / 2 pi).
    const float expected = std::sqrt(2 * 0.5f * 1.4142135f / 6.2831855f);
    EXPECT_NEAR(MeshReduceUvQuadricError({0.5f, 0}, sum), expected, expected * 2 * QUADRIC_ROOT_TOLERANCE);
}

TEST(MeshReduceQuadric, DegenerateInputsGiveZeroNotNaN)
{
    // A sum of squares that rounds below zero: many copies of one awkward point.
    MeshReduceUvQuadric q;
    MeshReduceUvQuadricClear(&q);
    MeshReduceUvQuadric one;
    MeshReduceUvQuadricInit(&one, {0.1f, 0.7f}, 0.3f);
    for (int i = 0; i < 1000; ++i)
        MeshReduceUvQuadricAccumulate(&q, one);
    bool sawNegative = false;
    for (float u = 0.0999f; u < 0.1001f; u += 0.00001f)
    {
        const float e = q.weight * (u * u + 0.49f) - 2 * (q.su * u + q.sv * 0.7f) + q.sq;
        sawNegative |= e < 0;
        const float error = MeshReduceUvQuadricError({u, 0.7f}, q);
        EXPECT_FALSE(std::isnan(error)) << u;
        EXPECT_GE(error, 0.0f);
    }
    EXPECT_TRUE(sawNegative); // the case the guard is for did occur

    MeshReduceUvQuadric empty;
    MeshReduceUvQuadricClear(&empty);
    EXPECT_EQ(MeshReduceUvQuadricError({0.5f, 0.5f}, empty), 0.0f);

    MeshReduceQuadric none;
    MeshReduceQuadricClear(&none);
    EXPECT_EQ(MeshReduceQuadricError({1, 2, 3}, none), 0.0f);
    // A triangle of no area: no plane, no weight, no NaN.
    const MeshReduceQuadric flat = MeshReduceQuadricFromTriangle({1, 1, 1}, {2, 2, 2}, {3, 3, 3});
    EXPECT_EQ(flat.weight, 0.0f);
    EXPECT_EQ(MeshReduceQuadricError({0, 5, 0}, flat), 0.0f);
}

} // namespace
