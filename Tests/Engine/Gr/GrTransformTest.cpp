/*
 * Exercises the transform stacks through their free functions: how matrices take up slots and push
 * levels, which arguments assert, and whether matrices and points come out as worked out from
 * geometry. A test builds a matrix on one stack, then reads the current slot directly or sends
 * points through it. The random test multiplies the current projection by the inverse obtained
 * from the point query, so a call that updates one and not the other shows up. The stacks are
 * state shared by all these calls, so the slot checks count on starting at slot 0 and the random
 * runs reset between sequences.
 */
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

using GrTransformStacks = GrCoreTest;
using GrTransformStacksDeathTest = GrCoreTest;

constexpr float PI = 3.14159265358979f;

// The slot index of the current matrix, from its address.
long Slot(unsigned transform, const GrMatrix* base)
{
    // The difference is in whole matrices and is an index only if `base` is slot 0 of the same
    // stack, so callers must take `base` before the first set.
    return IGrTransformGetCurrent(transform) - base;
}

constexpr uint32_t TRANSFORM_SEED = 0xC0FFEE11;

// A random unit vector with a positive z.
Vec3 UnitAxis(TestRng& rng)
{
    // With z drawn from 0.2 upwards the length cannot come near zero, which keeps the division
    // below well defined. The result has to be of unit length because a rotation asserts on the
    // squared length of its axis.
    Vec3 v = {rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(0.2f, 1)};
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / len, v.y / len, v.z / len};
}

// The inverse projection, read back through the screen query that uses it: Q applied to the three
// axes and the origin.
GrMatrix InverseProjection()
{
    // The second argument of the query, 1, selects the inverse direction;
    // LookAtMapsTheTargetToPlusZ shows the same argument taking view points back to the world. The
    // origin goes last and yields the translation.
    Vec3 columns[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 1, 4, columns);
    GrMatrix q;
    const float* c[4] = {&columns[0].x, &columns[1].x, &columns[2].x, &columns[3].x};
    for (int r = 0; r < 3; ++r)
    {
        // An axis point comes back as its column plus the translation, so the image of the origin
        // is taken off. If x is scaled by 2 and moved by 3, the x axis returns 5 and the entry is
        // 5 - 3 = 2.
        for (int k = 0; k < 3; ++k)
            q.m[r][k] = c[k][r] - c[3][r];
        q.m[r][3] = c[3][r];
    }
    q.flags = 0;
    return q;
}

} // namespace

TEST_F(GrTransformStacks, SlotsAndPushLevels)
{
    const GrMatrix* base = IGrTransformGetCurrent(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 1);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 2, 3}); // in place: no new slot
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 1);
    EXPECT_EQ(base->m[0][3], 0.0f); // slot 0 keeps the initial identity
    GrTransformRevert(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 0);

    // A translation after a push copies the pushed slot first; the pop returns to it untranslated.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {5, 0, 0});
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 2);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 1);
    EXPECT_EQ(IGrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3], 0.0f);

    // Pop(2) after pushes at slots a then b makes slot a current.
    GrTransformPush(GR_TRANSFORM_WORLD); // a = 1
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    GrTransformPush(GR_TRANSFORM_WORLD); // b = 2
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 3);
    // Two slots back from 3 is slot 1. Level b, saved at slot 2, goes with them, while level a at
    // slot 1 stays.
    GrTransformRevert(GR_TRANSFORM_WORLD, 2); // pops b, back to the matrix saved by a
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 1);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 2);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 1);
    // This pop uses up level a. Had the revert above dropped it as well, no level would be left
    // here and the pop would assert.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 1);

    // The usable room: 94 appends after a set, 29 push levels.
    GrTransformResetForTests();
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The set takes slot 1 and each rotation one more, so 94 of them end on slot 95, the last one
    // available.
    for (int i = 0; i < 94; ++i)
        GrTransformRotate(GR_TRANSFORM_WORLD, 0.1f, {0, 0, 1});
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD, base), 95);
    for (int i = 0; i < 29; ++i)
        GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 29);

    // Mirroring is allowed on the texture and perturbation stacks only.
    GrTransformScale(GR_TRANSFORM_TEXTURE, -1);
    // A zero factor passes here, while the same vector asserts on the world stack.
    GrTransformScaleVector(GR_TRANSFORM_PERTURB, {0, 1, 1});
    EXPECT_EQ(IGrTransformGetCurrent(GR_TRANSFORM_PERTURB)->flags,
              (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE));
}

TEST_F(GrTransformStacksDeathTest, LimitsAndChecks)
{
    EXPECT_ASSERT(
        {
            // Set identity makes slot 1 current; 94 appends fill slots 2 to 95, the 95th fails.
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            for (int i = 0; i < 95; ++i)
                GrTransformRotate(GR_TRANSFORM_WORLD, 0.1f, {0, 0, 1});
        },
        "m_matrixIndex != MATRIX_COUNT");
    // The first 29 pushes succeed and the 30th trips the check.
    EXPECT_ASSERT(
        {
            for (int i = 0; i < 29; ++i)
                GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformPush(GR_TRANSFORM_WORLD);
        },
        "m_pushIndex != PUSH_COUNT");
    // Needs a stack with no pushes: the 29 made in the statement above must not carry over, or
    // there would be a level to pop and no assertion.
    EXPECT_ASSERT(GrTransformPop(GR_TRANSFORM_WORLD, 1), "m_pushIndex >= popCount");
    // Zero needs a check of its own, since any push level satisfies m_pushIndex >= popCount when
    // the count is 0.
    EXPECT_ASSERT(GrTransformPop(GR_TRANSFORM_WORLD, 0), "popCount");
    EXPECT_ASSERT(GrTransformSetIdentity(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_WORLD, -1), "scale > 0");
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_VIEW, 2), "transform != GR_TRANSFORM_VIEW");
    EXPECT_ASSERT(GrTransformScaleVector(GR_TRANSFORM_WORLD, {0, 1, 1}), "scale.x > 0");
    EXPECT_ASSERT(GrTransformScaleVector(GR_TRANSFORM_VIEW, {1, 1, 1}), "transform != GR_TRANSFORM_VIEW");
    // The squared length is 2, off by 1 where 0.02 is the limit. The up vector in the next check
    // has length 2 and misses its limit of 0.01 in the same way.
    EXPECT_ASSERT(GrTransformRotate(GR_TRANSFORM_WORLD, 1, {1, 1, 0}), "fabs(magSq - 1.0f) < 0.02f");
    EXPECT_ASSERT(GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {1, 0, 0}, {0, 0, 2}),
                  "fabs(upMag - 1.0f) < 0.01f");
    // The kinds are 0 to 2, so 3 is the first value without a case.
    EXPECT_ASSERT(GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1, 1, 1, 3),
                  "No valid case for switch variable 'EGrPerspectiveType'");
    EXPECT_ASSERT(GrTransformConvertFov(1, 1, 0, 3), "No valid case for switch variable 'EGrPerspectiveType'");
    GrMatrix sheared;
    GrMatrixSetIdentity(&sheared);
    // The entries stay those of the identity and just the flag is raised, so the assertion has to
    // come from the flags and not from the values. The set stands outside EXPECT_ASSERT so that
    // the view is in place when the checked statement runs.
    sheared.flags = GR_MATRIX_SHEAR;
    IGrTransformSet(GR_TRANSFORM_VIEW, sheared);
    EXPECT_ASSERT(GrTransformMultiplyInverseView(GR_TRANSFORM_WORLD),
                  "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
}

TEST_F(GrTransformStacks, ProjectionTimesInverseIsIdentityOverRandomSequences)
{
    TestRng rng(TRANSFORM_SEED);
    for (int run = 0; run < 60; ++run)
    {
        // Clears slots and push levels left by the previous run, so that they do not add up to the
        // limits over 60 runs and `pushed` can start at 0.
        GrTransformResetForTests();
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        // The eye is at z 5 and the target at z -5, so they are at least 10 apart whatever x and y
        // are drawn. The view matters to op 8, which multiplies by its inverse.
        GrTransformLookAt(GR_TRANSFORM_VIEW, {rng.Range(-9, 9), rng.Range(-9, 9), 5},
                          {rng.Range(-9, 9), rng.Range(-9, 9), -5}, {0, 0, 1});
        int pushed = 0;
        std::string ops;
        for (int step = 0; step < 12; ++step)
        {
            const unsigned op = rng.Next() % 13;
            ops += std::to_string(op) + " ";
            switch (op)
            {
                case 0:
                    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, rng.Range(0.5f, 2), rng.Range(10, 1000),
                                              rng.Range(0.5f, 2.5f), rng.Next() % 3);
                    break;
                case 1:
                    // The lower corner lies in -5 to -1 and the upper in 1 to 5, so the window is
                    // at least 2 wide and high and the projection can be inverted.
                    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {rng.Range(-5, -1), rng.Range(-5, -1), rng.Range(1, 5), rng.Range(1, 5)},
                                     rng.Range(1, 100));
                    break;
                case 2:
                    GrTransformRotate(GR_TRANSFORM_PROJECTION, rng.Range(-3, 3), UnitAxis(rng));
                    break;
                case 3:
                    GrTransformTranslate(GR_TRANSFORM_PROJECTION, {rng.Range(-3, 3), rng.Range(-3, 3), rng.Range(-3, 3)});
                    break;
                case 4:
                    // Factors stay positive here and in the next two ops, as mirroring is not
                    // allowed on this stack, and stay away from 0 so that the inverse remains well
                    // conditioned.
                    GrTransformScale(GR_TRANSFORM_PROJECTION, rng.Range(0.5f, 2));
                    break;
                case 5:
                    GrTransformScaleVector(GR_TRANSFORM_PROJECTION, {rng.Range(0.5f, 2), rng.Range(0.5f, 2), rng.Range(0.5f, 2)});
                    break;
                case 6:
                    GrTransformScaleAt(GR_TRANSFORM_PROJECTION, {rng.Range(0.5f, 2), rng.Range(0.5f, 2), rng.Range(0.5f, 2)},
                                       {rng.Range(-3, 3), rng.Range(-3, 3), rng.Range(-3, 3)});
                    break;
                case 7:
                {
                    // A rotation with translation as rows.
                    const Vec3 axis = UnitAxis(rng);
                    // The world stack serves as scratch space for building the rotation; the pop
                    // below puts its earlier matrix back.
                    GrTransformPush(GR_TRANSFORM_WORLD);
                    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                    GrTransformRotate(GR_TRANSFORM_WORLD, rng.Range(-3, 3), axis);
                    // Copied by value, because the translation is written into the rows after the
                    // pop has given the slot up.
                    GrMatrix r = *IGrTransformGetCurrent(GR_TRANSFORM_WORLD);
                    GrTransformPop(GR_TRANSFORM_WORLD, 1);
                    r.m[0][3] = rng.Range(-3, 3);
                    r.m[1][3] = rng.Range(-3, 3);
                    r.m[2][3] = rng.Range(-3, 3);
                    GrTransformMultiplyAxes(GR_TRANSFORM_PROJECTION, r.m[0], r.m[1], r.m[2]);
                    break;
                }
                case 8:
                    GrTransformMultiplyInverseView(GR_TRANSFORM_PROJECTION);
                    break;
                case 9:
                    // The target corners lie on either side of 0 by at least 0.5, so the rectangle
                    // never shrinks to nothing.
                    GrTransformMapRect(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1},
                                       {rng.Range(-2, -0.5f), rng.Range(-2, -0.5f), rng.Range(0.5f, 2), rng.Range(0.5f, 2)},
                                       {rng.Range(-1, 1), rng.Range(-1, 1)}, {1, 1}, rng.Next() & 1);
                    break;
                case 10:
                    // Five levels stay far below the 29 that the stack accepts.
                    if (pushed < 5)
                    {
                        GrTransformPush(GR_TRANSFORM_PROJECTION);
                        ++pushed;
                    }
                    break;
                case 11:
                    // Popping with no level asserts, so the op does nothing while the count is 0.
                    // Either kind of pop takes one level.
                    if (pushed)
                    {
                        if (rng.Next() & 1)
                            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
                        else
                            GrTransformPopInverse(GR_TRANSFORM_PROJECTION);
                        --pushed;
                    }
                    break;
                case 12:
                    GrTransformRevert(GR_TRANSFORM_PROJECTION, 1);
                    break;
            }
            GrMatrix product;
            // Checked after every step, not just at the end, so a failure points at the op that
            // broke the pair.
            const GrMatrix q = InverseProjection();
            GrMatrixMultiply(&product, q, *IGrTransformGetCurrent(GR_TRANSFORM_PROJECTION));
            float worst = 0;
            const GrMatrix& p = *IGrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
            // Rounding grows with the sizes of both factors (a chain of projections mixes far
            // distances and their reciprocals).
            float pMax = 0, qMax = 0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                {
                    pMax = std::fmax(pMax, std::fabs(p.m[r][c]));
                    qMax = std::fmax(qMax, std::fabs(q.m[r][c]));
                }
            // The tolerance follows the largest entries: with 4 in one matrix and 5 in the other
            // it is 1e-4 * 21 = 0.0021.
            const float scale = 1 + pMax * qMax;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    worst = std::fmax(worst, std::fabs(product.m[r][c] - (r == c ? 1.0f : 0.0f)));
            // Stops at the first bad step; `ops` lists the calls that led to it, in order.
            ASSERT_LT(worst, 1e-4f * scale) << "run " << run << " step " << step << " ops " << ops;
        }
    }
}

TEST_F(GrTransformStacks, PerspectiveFromFieldOfView)
{
    struct Case
    {
        uint32_t type;
        float fov, depth, aspect;
        float hx, hy; // half-extents of the window at depth
    };
    // The diagonal kind caps the aspect at this value: the first case passes 2 but expects the
    // extents for the cap, while 1.5 is used as given. The horizontal and vertical cases show 2
    // taken in full.
    const float clamp = 1.7777780294418335f;
    // The half-extent along the measured direction is depth * tan(fov / 2). Horizontal: 10 *
    // tan(45 degrees) = 10, and 10 / 2 = 5 for y. Diagonal at depth 1: the half-diagonal is 1,
    // split in the ratio aspect to 1, so 1.5 gives about 0.832 and 0.555.
    const Case cases[] = {
        {GR_PERSPECTIVE_DIAGONAL, PI / 2, 1, 2, 2 / std::sqrt(clamp * clamp + 1), 1 / std::sqrt(clamp * clamp + 1)},
        {GR_PERSPECTIVE_DIAGONAL, PI / 2, 1, 1.5f, 1.5f / std::sqrt(1.5f * 1.5f + 1), 1 / std::sqrt(1.5f * 1.5f + 1)},
        {GR_PERSPECTIVE_HORIZONTAL, PI / 2, 10, 2, 10, 5},
        {GR_PERSPECTIVE_VERTICAL, PI / 3, 10, 2, 20 * std::tan(PI / 6), 10 * std::tan(PI / 6)},
    };
    for (const Case& c : cases)
    {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, c.fov, c.depth, c.aspect, c.type);
        const GrMatrix& p = *IGrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
        // The matrix scales the window edge at `depth` to 1, hence the reciprocals of the
        // half-extents.
        EXPECT_NEAR(p.m[0][0], 1 / c.hx, 1e-5f);
        EXPECT_NEAR(p.m[1][1], 1 / c.hy, 1e-5f);
        EXPECT_NEAR(p.m[2][2], 1 / c.depth, 1e-7f);
        EXPECT_EQ(p.flags, (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE));
    }

    // Conversions between the three kinds, checked against the tangent relations.
    const float v = 1.0f, aspect = 1.6f;
    const float h = GrTransformConvertFov(v, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL);
    EXPECT_NEAR(std::tan(h / 2), aspect * std::tan(v / 2), 1e-5f);
    const float d = GrTransformConvertFov(v, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_DIAGONAL);
    EXPECT_NEAR(std::tan(d / 2), std::sqrt(aspect * aspect + 1) * std::tan(v / 2), 1e-5f);
    EXPECT_NEAR(GrTransformConvertFov(d, aspect, GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_HORIZONTAL), h, 1e-5f);
    EXPECT_NEAR(GrTransformConvertFov(h, aspect, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_VERTICAL), v, 1e-5f);
    // Compared exactly: equal kinds must hand the angle back without a round trip through the
    // tangent.
    EXPECT_EQ(GrTransformConvertFov(v, aspect, 2, 2), v);
}

TEST_F(GrTransformStacks, BackEndFormMapsNearAndFarToZeroAndOne)
{
    const float far = 500;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, far, 1.5f, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, {1, 2, 3});
    float view[16], projection[16];
    GrTransformGetViewProjection(view, projection);
    EXPECT_EQ(view[12], 1.0f); // translation in the fourth row
    EXPECT_EQ(view[14], 3.0f);
    EXPECT_EQ(view[15], 1.0f);
    EXPECT_EQ(projection[11], 1.0f); // the w column is (0, 0, 1, 0)
    EXPECT_EQ(projection[15], 0.0f);
    // Near is far / 1024, and depth is k * (1 - near / z) with k = 1024 / 1023 = 1.00097752, which
    // gives 0 at near and 1 at far. At far / 2 this is 1022 / 1023, about 0.99902: half the
    // distance already uses up nearly the whole depth range.
    for (const auto& [z, depth] : {std::pair{far / 1024, 0.0f}, std::pair{far, 1.0f}, std::pair{far / 2, (float)(1.0009775161743164 * (1 - 2.0 / 1024))}})
    {
        float p[4] = {0, 0, z, 1};
        GrTransformProjectPoints(1, p);
        EXPECT_NEAR(p[2] / p[3], depth, 2e-6f) << z;
        // w equals the z passed in although the view moves z by 3, so the points are taken as
        // being in view space already.
        EXPECT_FLOAT_EQ(p[3], z);
    }
    // Orthographic projections are not meant for the point projection: the w column fails.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 10);
    GrTransformGetViewProjection(view, projection);
    EXPECT_EQ(projection[15], 1.0f);
    // Depth grows linearly here, 1 / 10 per unit, with w fixed at 1.
    EXPECT_FLOAT_EQ(projection[10], 0.1f);
}

TEST_F(GrTransformStacks, LookAtMapsTheTargetToPlusZ)
{
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // The eye looks along world +y, so view z is world y, view y is world z, and view x is up x
    // forward = -x. The target is 20 ahead, and the point at x 9 lands on view x = +1.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {10, 0, 5}, {10, 20, 5}, {0, 0, 1});
    Vec3 points[2] = {{10, 20, 5}, {9, 0, 5}}; // the target; one unit along up x forward
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 2, points);
    EXPECT_NEAR(points[0].x, 0, 1e-5f);
    EXPECT_NEAR(points[0].y, 0, 1e-5f);
    EXPECT_NEAR(points[0].z, 20, 1e-5f);
    EXPECT_NEAR(points[1].x, 1, 1e-5f);
    // Sends the results back through the inverse, which must restore the world positions.
    GrTransformPoints(GR_TRANSFORM_VIEW, 1, 2, points);
    EXPECT_NEAR(points[0].y, 20, 1e-4f);
    // Despite its name this is the forward direction of the view, so it must come out as +z. As a
    // vector it skips the translation; treated as a point it would come out with y = -5.
    Vec3 up = {0, 1, 0};
    GrTransformVectors(GR_TRANSFORM_VIEW, 0, 1, &up);
    EXPECT_NEAR(up.y, 0, 1e-6f);
    EXPECT_NEAR(up.z, 1, 1e-6f);
}
