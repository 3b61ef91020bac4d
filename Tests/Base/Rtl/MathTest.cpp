/*
 * Checks the math functions against hand-computed results, tolerances or a second computation in
 * the standard library. Bits and FromBits move between a float and its bit pattern, which lets the
 * tests of the table-driven functions aim at a chosen table entry and compare results to the last
 * bit; UlpDistance allows for a small rounding difference. Those functions overwrite their
 * argument with the result, so inputs are copied first. The tests share no state and can run in
 * any order.
 */
#include "Base/Rtl/Math.h"
#include "Base/Rtl/MathSpline.h"

#include "Tests/Support/TestSupport.h"

#include <bit>
#include <cmath>
#include <random>
#include <gtest/gtest.h>

namespace
{

uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

float FromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Distance in units of the last place between two positive floats.
long UlpDistance(float a, float b)
{
    // Neighbouring positive floats have neighbouring bit patterns, so the integer difference
    // counts steps between floats: 0x3F800000 (1.0f) and 0x3F800001 are 1 apart. The signed casts
    // keep the difference from wrapping when a is the smaller one.
    return std::labs((long)Bits(a) - (long)Bits(b));
}

} // namespace

TEST(MathRound, RoundsAsSpecified)
{
    // The lowest value the unsigned form accepts; it gives 0, while the signed forms round halves
    // away from zero, as -2.5 to -3 below.
    EXPECT_EQ(MathRoundU(-0.5f), 0u);
    // The largest float below 0.5. Adding 0.5 to it in single precision gives exactly 1, so a
    // plain add-and-truncate would return 1.
    EXPECT_EQ(MathRoundU(0.49999997f), 0u);
    EXPECT_EQ(MathRoundU(2.5f), 3u);
    // 2^32 - 256, the largest float that still fits in 32 unsigned bits.
    EXPECT_EQ(MathRoundU(4294967040.0f), 4294967040u);
    EXPECT_EQ(MathRound(-2.5f), -3);
    EXPECT_EQ(MathRound(2.4f), 2);
    EXPECT_EQ(MathRoundF(-2.5f), -3.0f);
    EXPECT_EQ(MathFloorU(-0.0f), 0u);
    EXPECT_EQ(MathFloorU(7.9f), 7u);
    // Rounding up takes anything above -1 to 0 or more, so small negative values are valid here
    // although the floor form refuses them.
    EXPECT_EQ(MathCeilU(-0.9f), 0u);
    EXPECT_EQ(MathCeilU(7.1f), 8u);
    EXPECT_EQ(MathFloor(-1.5f), -2);
    EXPECT_EQ(MathCeil(-1.5f), -1);
    EXPECT_EQ(MathFloorF(-1.5f), -2.0f);
    EXPECT_EQ(MathCeilF(1.25f), 2.0f);
}

TEST(MathRoundDeathTest, UnsignedFormsAssertOnNegativeValues)
{
    // The three limits differ because they mark where the rounded result would stop being
    // representable as unsigned: below -0.5, below 0, and from -1 downwards.
    EXPECT_ASSERT(MathRoundU(-0.6f), "val >= -0.5f");
    EXPECT_ASSERT(MathFloorU(-0.1f), "val >= 0");
    EXPECT_ASSERT(MathCeilU(-1.0f), "val > -1");
}

TEST(MathBits, FindsBitPositions)
{
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0x80000000), 31u);
    // 12 is binary 1100: its highest set bit is 3, its lowest is 2, and the value of that lowest
    // bit is 4.
    EXPECT_EQ(MathHighBitPos(12), 3u);
    EXPECT_EQ(MathLowBitPos(0x80000000), 31u);
    EXPECT_EQ(MathLowBitPos(12), 2u);
    // Zero has no set bit and gives the same answer as 0x80000000, so a caller that may pass zero
    // must test for it first.
    EXPECT_EQ(MathLowBitPos(0), 31u);
    EXPECT_EQ(MathLowBitValue(12), 4u);
    EXPECT_EQ(MathBitCount(0xFFFFFFFF), 32u);
    // The full width is a case of its own: shifting a 32-bit 1 by 32 places is undefined in C++,
    // so the mask cannot simply be (1 << n) - 1.
    EXPECT_EQ(MathBitMaskCreate(32), 0xFFFFFFFFu);
    EXPECT_EQ(MathBitMaskCreate(5), 0x1Fu);
    EXPECT_EQ(MathRaise4(5), 1024u);
    // The usual test v & (v - 1) is 0 for zero as well, so zero needs its own check.
    EXPECT_FALSE(MathIsPow2(0));
    EXPECT_TRUE(MathIsPow2(1));
    EXPECT_TRUE(MathIsPow2(0x80000000));
    EXPECT_FALSE(MathIsPow2(12));
}

// Inputs chosen so that the table index is the given entry: biased exponent 128 - e0 and the top
// seven fraction bits m. The expected bits are the sample entries plus the exponent that the rule
// adds for that exponent.
TEST(MathFastFunctions, UseTheSampleTableEntries)
{
    struct Case
    {
        float input;
        uint32_t sqrtBits, invSqrtBits;
    };
    // The sums keep the exponent part and the table entry apart. For 2.0f they give 0x3FB5B99D,
    // about 1.4197 rather than 1.4142, because an entry is sampled at the upper end of its
    // interval. For 3.984375f the inverse entry 0x800000 carries into the exponent and gives
    // 0x3F000000, exactly 0.5.
    const Case cases[] = {
        {2.0f, 0x3F800000 + 0x35B99D, 0x3E800000 + 0xB450FD},       // entry 0
        {3.984375f, 0x3F800000 + 0x7FFFFF, 0x3E800000 + 0x800000},  // entry 127
        {1.0f, 0x3F000000 + 0x807FC0, 0x3F000000 + 0x7F017F},       // entry 128
        {1.9921875f, 0x3F000000 + 0xB504F3, 0x3F000000 + 0x3504F4}, // entry 255
    };
    for (const Case& c : cases)
    {
        // Two copies, since either call replaces its argument; the check after the first call
        // confirms that the stored and the returned value agree.
        float s = c.input, r = c.input;
        EXPECT_EQ(Bits(MathSqrt(&s)), c.sqrtBits) << c.input;
        EXPECT_EQ(Bits(s), c.sqrtBits);
        EXPECT_EQ(Bits(MathInvSqrt(&r)), c.invSqrtBits) << c.input;
    }
    float half = 2.0f;
    MathReciprocal(&half);
    EXPECT_NEAR(half, 0.5f, 1.0f / 256);
    // The exponent is mirrored by subtracting the input's exponent bits from a constant. Here
    // 0x3E800001 plus entry 0 gives 0x3EFF8041, about 0.499.
    EXPECT_EQ(Bits(half), 0x7F8040u + 0x7E800001u - 0x40000000u);
    float last = FromBits(0x3FFF8000); // fraction bits 15..22 all set: entry 255
    MathReciprocal(&last);
    EXPECT_EQ(Bits(last), 0x2008u + 0x7E800001u - 0x3F800000u);
}

// Every table entry against the rule's exact value, computed here in double precision.
TEST(MathFastFunctions, EveryEntryFollowsTheRule)
{
    for (unsigned i = 0; i < 256; ++i)
    {
        // The index is split into one exponent bit and seven fraction bits: i = 0 gives the input
        // 2.0f, i = 128 gives 1.0f and i = 255 gives 1.9921875f.
        const unsigned e0 = i >> 7, m = i & 127;
        const float input = FromBits(((128 - e0) << 23) | (m << 16));
        // The rule samples at the upper end of the interval, hence m + 1. For i = 128 the argument
        // is 1 x (1 + 1/128) = 1.0078125, although the input is 1.0f.
        const double ruleArg = (2 - e0) * (1 + (m + 1) / 128.0);
        float s = input, r = input;
        MathSqrt(&s);
        MathInvSqrt(&r);
        EXPECT_LE(UlpDistance(s, (float)std::sqrt(ruleArg)), 1) << i;
        EXPECT_LE(UlpDistance(r, (float)(1 / std::sqrt(ruleArg))), 2) << i;

        // The reciprocal is indexed by the top eight fraction bits alone, and its entries are
        // sampled in the middle of the interval, hence i + 0.5 below.
        float x = FromBits(0x3F800000 | (i << 15));
        MathReciprocal(&x);
        EXPECT_LE(UlpDistance(x, (float)(1 / (1 + (i + 0.5) / 256))), 2) << i;
    }
    float zero = 0;
    // The result replaces the argument, so the next line tests the value just computed and not the
    // original zero.
    EXPECT_GT(MathInvSqrt(&zero), 1e18f);
    EXPECT_TRUE(std::isfinite(zero));
}

TEST(MathMinMax, SecondValueWinsTiesAndNaN)
{
    const float one = 1, two = 2, zero = 0, negZero = -0.0f, nan = NAN;
    EXPECT_EQ(MathMinFloat(&one, &two), 1);
    EXPECT_EQ(MathMaxFloat(&one, &two), 2);
    // Zero and negative zero compare equal, so EXPECT_EQ could not tell which was returned; the
    // sign bit can.
    EXPECT_TRUE(std::signbit(MathMinFloat(&zero, &negZero)));
    EXPECT_TRUE(std::signbit(MathMaxFloat(&zero, &negZero)));
    // Comparisons with NaN are false and the second value is then taken: NaN is passed on as the
    // second argument but dropped as the first.
    EXPECT_TRUE(std::isnan(MathMinFloat(&one, &nan)));
    EXPECT_EQ(MathMaxFloat(&nan, &one), 1);
}

TEST(MathVectors, UnitAndNormalize)
{
    Vec2 v2;
    MathVec2Unit(&v2, {3, 4});
    EXPECT_FLOAT_EQ(v2.x, 0.6f);
    EXPECT_FLOAT_EQ(v2.y, 0.8f);
    // A negative zero is a zero vector, not a division by zero.
    MathVec2Unit(&v2, {-0.0f, 0});
    EXPECT_EQ(v2.x, 0);
    EXPECT_EQ(v2.y, 0);
    Vec3 v3 = {0, 0, 0};
    MathVec3NormalizeInPlace(&v3);
    EXPECT_EQ(v3.x, 0);
    // The square of 1e-30 underflows to 0 in single precision, so this tiny vector is treated as a
    // zero vector and not scaled up to length 1.
    MathVec3Unit(&v3, {1e-30f, 0, 0});
    EXPECT_EQ(v3.x, 0);
    MathVec3Normalize(&v3, {0, 0, 0});
    EXPECT_EQ(v3.x, 0);
    // The Normalize forms are held to 0.005 here, while the Unit form above must match to float
    // precision; the two are not interchangeable where accuracy matters.
    MathVec3Normalize(&v3, {0, 3, 4});
    EXPECT_NEAR(v3.y, 0.6f, 0.005f);
    EXPECT_NEAR(v3.z, 0.8f, 0.005f);
    MathVec3Cross(&v3, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(v3.z, 1);
}

TEST(MathRect, ValidityEmptinessAndDims)
{
    EXPECT_TRUE(MathRectIsValid({0, 0, 0, 0}));
    EXPECT_TRUE(MathRectIsEmpty({0, 0, 0, 0}));
    // The left edge 1 lies beyond the right edge 0. Equal edges, as in the all-zero rectangle, are
    // still valid but make it empty.
    EXPECT_FALSE(MathRectIsValid({1, 0, 0, 5}));
    EXPECT_FALSE(MathRectIsEmpty({0, 0, 1, 1}));
    Rect r;
    // The second argument is a size, not a corner: 1 + 3 gives the right edge 4.
    MathRectFromPosSize(&r, {1, 2}, {3, 4});
    Vec2 dims;
    MathRectGetDims(&dims, r);
    EXPECT_EQ(r.x1, 4);
    EXPECT_EQ(dims.y, 4);
    EXPECT_ASSERT(MathRectGetDims(&dims, {0, 1, 1, 0}), "MathRectIsValid(rect)");
}

TEST(MathGeometry, LinesAndSegments)
{
    // No result below equals -7, so finding it again shows that the parallel case left the output
    // unwritten.
    float t0 = -7, t1 = -7;
    EXPECT_EQ(MathIntersectLines2d({0, 0}, {1, 1}, {0, 1}, {2, 2}, &t0, &t1), 0);
    EXPECT_EQ(t0, -7);
    // The lines meet at (0.5, 0): a quarter of the way along {2, 0} and half of the way along {0,
    // 2}.
    ASSERT_EQ(MathIntersectLines2d({0, 0}, {2, 0}, {0.5f, -1}, {0, 2}, &t0, &t1), 1);
    EXPECT_FLOAT_EQ(t0, 0.25f);
    EXPECT_FLOAT_EQ(t1, 0.5f);

    struct Case
    {
        Vec2 p0, d0, p1, d1;
        int expected;
    };
    // A segment is a start point and the offset to its end, so {3, -1} with {0, 2} runs to (3, 1).
    // Touching end points count as an intersection.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {0, 2}, 1},   // crossing
        {{2, 0}, {-2, 0}, {1, -1}, {0, 2}, 1},  // crossing, the first reversed
        {{0, 0}, {2, 0}, {1, 1}, {0, 2}, 0},    // the second starts above the first
        {{0, 0}, {2, 0}, {3, -1}, {0, 2}, 0},   // beyond the first's end
        {{0, 0}, {2, 0}, {2, -1}, {0, 1}, 1},   // end points touch
        {{0, 0}, {2, 0}, {0, 1}, {2, 0}, 0},    // parallel
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MathSegmentsIntersect2d(c.p0, c.d0, c.p1, c.d1), c.expected);
        // Swapping the two segments must not change the answer.
        EXPECT_EQ(MathSegmentsIntersect2d(c.p1, c.d1, c.p0, c.d0), c.expected);
    }

    float t;
    // The projection falls beyond the end, so t is clamped to 1 and the distance is taken to (2,
    // 0): 1 + 1 = 2, squared, with no root drawn.
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2dT({3, 1}, {0, 0}, {2, 0}, &t), 2);
    EXPECT_EQ(t, 1);
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2dT({-1, 0}, {0, 0}, {2, 0}, &t), 1);
    EXPECT_EQ(t, 0);
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2d({1, 3}, {0, 0}, {2, 0}), 9);

    Vec3 closest;
    MathClosestPointOnSegment3d(&closest, {5, 1, 0}, {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(closest.x, 2);
    MathClosestPointOnSegment3d(&closest, {-5, 1, 0}, {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(closest.x, 0);
    MathClosestPointOnSegment3d(&closest, {0.5f, 1, 7}, {0, 0, 0}, {2, 0, 0});
    EXPECT_FLOAT_EQ(closest.x, 0.5f);
    EXPECT_EQ(closest.z, 0);
}

TEST(MathGeometry, CirclesAndPlanes)
{
    const Circle circle = {0, 0, 2};
    float t0, t1;
    // Wholly inside: both crossings lie beyond the segment's ends.
    EXPECT_EQ(MathSegmentCircle2d(circle, {-0.5f, 0}, {1, 0}, &t0, &t1), 1);
    EXPECT_LT(t0, 0);
    EXPECT_GT(t1, 1);
    // The circle is ahead but out of reach: the segment ends at x = -3. The unbounded line with
    // the same input meets the circle at x = -2 and x = 2, so t is 2 and 6.
    EXPECT_EQ(MathSegmentCircle2d(circle, {-4, 0}, {1, 0}, &t0, &t1), 0);
    EXPECT_EQ(MathLineCircle2d(circle, {-4, 0}, {1, 0}, &t0, &t1), 1);
    EXPECT_FLOAT_EQ(t0, 2);
    EXPECT_FLOAT_EQ(t1, 6);
    // Ends at the centre, so one crossing lies on the segment, at t = 0.5, and that is enough.
    EXPECT_EQ(MathSegmentCircle2d(circle, {-4, 0}, {4, 0}, &t0, &t1), 1);
    EXPECT_EQ(MathLineCircle2d(circle, {-4, 3}, {1, 0}, &t0, &t1), 0);
    // A direction of length zero must be reported as no hit instead of leading to a division by
    // zero.
    EXPECT_EQ(MathLineCircle2d(circle, {0, 0}, {0, 0}, &t0, &t1), 0);

    Plane plane;
    // The points run counterclockwise seen from +z, which makes the normal point to +z. The
    // distance term is -5 because normal x point + d is 0 on the plane z = 5.
    MathPlaneFromPoints(&plane, {0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    EXPECT_FLOAT_EQ(plane.nz, 1);
    EXPECT_FLOAT_EQ(plane.d, -5);
    EXPECT_FLOAT_EQ(MathAtan2(1, -1), 2.3561945f);
}

TEST(MathMatrixInverse4, InvertsAndRefusesSmallDeterminants)
{
    // A perspective projection (row order) times its inverse is the identity.
    const float m[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -0.1f, 0};
    float inv[16];
    MathMatrixInverse4(m, inv);
    // Its determinant is 1.5 x 2 x 0.1 = 0.3 > 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * r + k] * inv[4 * k + c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5) << r << " " << c;
        }
    // Singular, or a determinant not above 1e-8 (negative ones too): all zero.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    const float mirrored[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const float* bad : {singular, mirrored})
    {
        // The output still holds the inverse from above, so the zeros must have been written by
        // this call.
        MathMatrixInverse4(bad, inv);
        for (float v : inv)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(MathGeometry, SplineStepRunsFromTheMiddlePointToTheLast)
{
    const Vec3 p0 = {0, 0, 0}, p1 = {10, 0, 0}, p2 = {20, 0, 30};
    Vec3 out;
    // The curve starts at p1 and ends at p2; p0 affects its shape in between.
    MathSplineStep(&out, 0, p0, p1, p2);
    EXPECT_EQ(out.x, 10);
    MathSplineStep(&out, 1, p0, p1, p2);
    EXPECT_FLOAT_EQ(out.x, 20);
    EXPECT_FLOAT_EQ(out.z, 30);
    // t = 0.5: h = 0.15625, weights 0.6875 (p1), -0.09375 (p0), 0.40625 (p2).
    MathSplineStep(&out, 0.5f, p0, p1, p2);
    // The weights add up to 1, and p0 is the origin and adds nothing: 0.6875 x 10 + 0.40625 x 20 =
    // 15, and for z 0.40625 x 30 = 12.1875.
    EXPECT_FLOAT_EQ(out.x, 6.875f + 8.125f);
    EXPECT_FLOAT_EQ(out.z, 12.1875f);
    // Points evenly along a line are followed at an even pace.
    for (float t : {0.1f, 0.25f, 0.7f})
    {
        MathSplineStep(&out, t, {0, 0, 0}, {4, 2, 0}, {8, 4, 0});
        EXPECT_NEAR(out.x, 4 + 4 * t, 1e-5) << t;
        EXPECT_NEAR(out.y, 2 + 2 * t, 1e-5) << t;
    }
}

TEST(MathBits, BitCount32MatchesPopcount)
{
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 random(63);
    for (uint32_t v : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x5B6DB6DBu, 0xC71C71C7u})
        EXPECT_EQ(BitCount32(v), (unsigned)std::popcount(v)) << std::hex << v;
    for (int i = 0; i < 100000; ++i)
    {
        const uint32_t v = (uint32_t)random();
        ASSERT_EQ(BitCount32(v), (unsigned)std::popcount(v)) << std::hex << v;
    }
}

TEST(MathVectors, AddSubLerpAndTableNormalize)
{
    Vec2 v;
    MathVec2Add(&v, {1, 2}, {3, -5});
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.y, -3);
    MathVec2Sub(&v, {1, 2}, {3, -5});
    EXPECT_EQ(v.x, -2);
    EXPECT_EQ(v.y, 7);
    // A quarter of the way: 0 + 0.25 x 4 = 1 and 10 + 0.25 x 10 = 12.5.
    MathVec2Lerp(&v, {0, 10}, {4, 20}, 0.25f);
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 12.5f);
    // The table's inverse square root of 0 is large but finite, so (0, 0) stays (0, 0).
    MathVec2Normalize(&v, {0, 0});
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    MathVec2Normalize(&v, {3, 4});
    EXPECT_NEAR(v.x, 0.6f, 0.005f);
    EXPECT_NEAR(v.y, 0.8f, 0.005f);
    Vec3 w;
    MathVec3Lerp(&w, {0, 0, 8}, {10, -10, 0}, 0.5f);
    EXPECT_EQ(w.x, 5);
    EXPECT_EQ(w.y, -5);
    EXPECT_EQ(w.z, 4);
    Rect r;
    // The second rectangle holds an offset for each edge, so the edges move separately and the
    // size may change: the width grows from 2 to 4.
    MathRectAdd(&r, {1, 2, 3, 4}, {-1, -1, 1, 2});
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 1);
    EXPECT_EQ(r.x1, 4);
    EXPECT_EQ(r.y1, 6);
}

// The rotation is the transpose of the right-handed axis-angle matrix: a quarter turn about +z
// takes +x to -y, not to +y.
TEST(MathVectors, RotateAxisTurnsAgainstTheRightHandRule)
{
    struct Case
    {
        Vec3 v, axis;
        float angle;
        Vec3 expected;
    };
    // Half of pi rounded to a float, so the cosine is not exactly 0 and the results are compared
    // with a tolerance.
    const float quarter = 1.5707964f;
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, quarter, {0, -1, 0}},
        {{0, 1, 0}, {0, 0, 1}, quarter, {1, 0, 0}},
        {{0, 1, 0}, {1, 0, 0}, quarter, {0, 0, -1}},
        {{0, 0, 1}, {0, 1, 0}, quarter, {-1, 0, 0}},
        {{2, 3, 4}, {0, 0, 1}, 0, {2, 3, 4}},
        {{0, 0, 5}, {0, 0, 1}, 1.0f, {0, 0, 5}}, // along the axis: unchanged
    };
    for (const Case& c : cases)
    {
        Vec3 out;
        MathVec3RotateAxis(&out, c.v, c.axis, c.angle);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f);
    }
}
