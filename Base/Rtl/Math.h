// The small numeric library: float rounding with range checks, bit positions, table-driven fast
// reciprocal and square roots, and 2-D/3-D geometry primitives.
//
// All arithmetic is single precision unless a function says otherwise; every function is cheap,
// keeps no state and may be called from any thread. Range checks are assertions with the texts
// quoted below. Vector and rectangle functions write their result through the first (out)
// pointer and return it.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// Rounding. The U forms convert through a 64-bit integer and keep its low 32 bits.
int MathRound(float val);      // halves away from zero
float MathRoundF(float val);   // halves away from zero
unsigned MathRoundU(float val); // asserts "val >= -0.5f"; -0.5 gives 0
int MathCeil(float val);
float MathCeilF(float val);
unsigned MathCeilU(float val);  // asserts "val > -1"
int MathFloor(float val);
float MathFloorF(float val);
unsigned MathFloorU(float val); // asserts "val >= 0"; -0.0 passes

// Bits. MathHighBitPos of 0 is 0; MathLowBitPos of 0 is 31 (bit 31 is taken as set).
unsigned MathHighBitPos(uint32_t value);
unsigned MathLowBitPos(uint32_t value);
constexpr uint32_t MathLowBitValue(uint32_t value)
{
    return value & (0u - value);
}
constexpr unsigned MathBitCount(uint32_t value)
{
    return (unsigned)__builtin_popcount(value);
}
// The same count in portable arithmetic: sums of 3-bit groups, then of 6-bit groups.
constexpr unsigned BitCount32(uint32_t value)
{
    const uint32_t threes = value - ((value >> 1) & 0x5B6DB6DBu) - ((value >> 2) & 0x09249249u);
    const uint32_t sixes = (threes + (threes >> 3)) & 0xC71C71C7u;
    const uint32_t sums = sixes + (sixes >> 6) + (sixes >> 12) + (sixes >> 18) + (sixes >> 24) + (sixes >> 30);
    return (unsigned)(sums & 0x3Fu);
}
// The low `bits` bits set (bits 0..32).
constexpr uint32_t MathBitMaskCreate(unsigned bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
// Zero is not a power of two.
constexpr bool MathIsPow2(uint64_t value)
{
    return value && !(value & (value - 1));
}
// 4 to the power n (n below 16).
constexpr uint32_t MathRaise4(unsigned n)
{
    return 1u << (2 * n);
}
constexpr int MathAbs(int value)
{
    return value < 0 ? -value : value;
}

// Fast functions on a float held in memory: the result replaces *value and is also returned.
// Exponent from the old exponent, mantissa from a 256-entry table; meant for positive normal
// values. MathSqrt of 0 gives a tiny positive value and MathInvSqrt of 0 a large finite one, so
// a zero vector scaled by the latter stays zero.
float MathReciprocal(float* value);
float MathSqrt(float* value);
float MathInvSqrt(float* value);

// The smaller or larger of two floats; a single comparison, so equal values or a NaN on either
// side give b.
float MathMinFloat(const float* a, const float* b);
float MathMaxFloat(const float* a, const float* b);
float MathAtan2(float dy, float dx); // radians in -pi..pi

// Vectors. The Unit forms divide by the exact length; a vector of zero length gives (or, in
// place, stays) a zero vector. MathVec3Normalize scales by the table inverse square root.
Vec2* MathVec2Add(Vec2* out, const Vec2& a, const Vec2& b);
Vec2* MathVec2Sub(Vec2* out, const Vec2& a, const Vec2& b);
Vec2* MathVec2Scale(Vec2* out, const Vec2& v, float s);
Vec2* MathVec2Lerp(Vec2* out, const Vec2& a, const Vec2& b, float t); // a + (b - a) t
// v scaled by the table inverse square root of its squared length: (0, 0) stays (0, 0).
Vec2* MathVec2Normalize(Vec2* out, const Vec2& v);
Vec2* MathVec2Unit(Vec2* dst, const Vec2& src);
void MathVec2NormalizeInPlace(Vec2* v);
Vec3* MathVec3Sub(Vec3* out, const Vec3& a, const Vec3& b);
Vec3* MathVec3Lerp(Vec3* out, const Vec3& a, const Vec3& b, float t); // a + t (b - a)
// v turned about the unit axis by the transpose of the right-handed axis-angle matrix: a positive
// angle turns against the right-hand rule (the doll's light directions and the map rely on it).
Vec3* MathVec3RotateAxis(Vec3* out, const Vec3& v, const Vec3& axis, float angle);
Vec3* MathVec3Cross(Vec3* out, const Vec3& a, const Vec3& b);
Vec3* MathVec3Unit(Vec3* dst, const Vec3& src);
void MathVec3NormalizeInPlace(Vec3* v);
Vec3* MathVec3Normalize(Vec3* out, const Vec3& v);

// Rectangles.
bool MathRectIsValid(const Rect& rect); // x0 <= x1 and y0 <= y1
bool MathRectIsEmpty(const Rect& rect); // x0 >= x1 or y0 >= y1
Rect* MathRectFromPosSize(Rect* out, const Vec2& pos, const Vec2& size);
Vec2* MathRectGetDims(Vec2* out, const Rect& rect); // asserts "MathRectIsValid(rect)"
// The four components added; grows a rectangle by signed insets.
Rect* MathRectAdd(Rect* out, const Rect& a, const Rect& b);
// The overlap {max x0, max y0, min x1, min y1}; it may be empty.
Rect* MathRectIntersect(Rect* out, const Rect& a, const Rect& b);

// Geometry.
// The point of segment ab nearest to point.
Vec3* MathClosestPointOnSegment3d(Vec3* out, const Vec3& point, const Vec3& a, const Vec3& b);
// Squared distance from point to segment ab (of non-zero length); the T form also gives the
// clamped segment parameter.
float MathDistSqPointSegment2d(const Vec2& point, const Vec2& a, const Vec2& b);
float MathDistSqPointSegment2dT(const Vec2& point, const Vec2& a, const Vec2& b, float* t);
// Crossing of the lines p0 + t0 d0 and p1 + t1 d1: 0 for parallel lines (nothing written).
int MathIntersectLines2d(const Vec2& p0, const Vec2& d0, const Vec2& p1, const Vec2& d1, float* t0,
                         float* t1);
// 1 when the segments p0 + t d0 and p1 + s d1 (t, s in [0, 1]) meet; parallel ones never do.
int MathSegmentsIntersect2d(const Vec2& p0, const Vec2& d0, const Vec2& p1, const Vec2& d1);
// Parameters t0 <= t1 where the line p + t d crosses the circle; 0 for a zero d or a miss.
int MathLineCircle2d(const Circle& circle, const Vec2& p, const Vec2& d, float* t0, float* t1);
// As MathLineCircle2d, then 1 only when the segment p .. p + d touches or lies inside the circle.
int MathSegmentCircle2d(const Circle& circle, const Vec2& p, const Vec2& d, float* t0, float* t1);
// The plane through three points: n = unit((p2 - p1) x (p0 - p1)), d = -(p0 . n).
Plane* MathPlaneFromPoints(Plane* out, const Vec3& p0, const Vec3& p1, const Vec3& p2);

// One step of a critically damped spring toward `target` within about `smoothTime`: *current
// and *velocity move on by dt (0 changes nothing).
void MathSmoothDamp(float* current, float* velocity, float target, float smoothTime, float dt);

// The inverse of a 4x4 matrix (16 floats, either order; the result has the same order) by
// cofactor expansion; a determinant not above 1e-8 gives an all-zero matrix.
void MathMatrixInverse4(const float in[16], float out[16]);
