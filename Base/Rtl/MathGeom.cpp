// Vectors, rectangles and 2-D/3-D geometry.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/MathSpline.h"

#include <cmath>

namespace
{

float IMathDot2(const Vec2& a, const Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}

float IMathDot3(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// The braced list is a complete temporary before *out is written, so out may be a or b. The other
// vector functions that assign one braced list work in place for the same reason.
Vec2* MathVec2Add(Vec2* out, const Vec2& a, const Vec2& b)
{
    *out = {a.x + b.x, a.y + b.y};
    return out;
}

Vec2* MathVec2Sub(Vec2* out, const Vec2& a, const Vec2& b)
{
    *out = {a.x - b.x, a.y - b.y};
    return out;
}

Vec2* MathVec2Lerp(Vec2* out, const Vec2& a, const Vec2& b, float t)
{
    *out = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return out;
}

// scale enters as the squared length and is replaced by its approximate inverse root, so the
// result is only near unit length: (3, 4) has 25, the factor is about 0.1995, and the result is
// about (0.5985, 0.7980). MathVec2Unit is the exact form.
Vec2* MathVec2Normalize(Vec2* out, const Vec2& v)
{
    float scale = IMathDot2(v, v);
    MathInvSqrt(&scale);
    *out = {v.x * scale, v.y * scale};
    return out;
}

Vec2* MathVec2Scale(Vec2* out, const Vec2& v, float s)
{
    *out = {v.x * s, v.y * s};
    return out;
}

// A zero length (negative zeros and components whose squares underflow included) gives the zero
// vector rather than a division by zero.
Vec2* MathVec2Unit(Vec2* dst, const Vec2& src)
{
    const float lengthSq = IMathDot2(src, src);
    // Tests the square, not the components: (1e-23, 0) squares to less than a float can hold and
    // counts as zero length.
    if (lengthSq == 0)
    {
        *dst = {0, 0};
        return dst;
    }
    const float length = std::sqrt(lengthSq);
    *dst = {src.x / length, src.y / length};
    return dst;
}

void MathVec2NormalizeInPlace(Vec2* v)
{
    // Skipping the call leaves the vector untouched, so components too small to square keep their
    // values here, whereas MathVec2Unit would write zeros.
    if (IMathDot2(*v, *v) != 0)
        MathVec2Unit(v, *v);
}

Vec3* MathVec3Sub(Vec3* out, const Vec3& a, const Vec3& b)
{
    *out = {a.x - b.x, a.y - b.y, a.z - b.z};
    return out;
}

Vec3* MathVec3Lerp(Vec3* out, const Vec3& a, const Vec3& b, float t)
{
    *out = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    return out;
}

Vec3* MathVec3RotateAxis(Vec3* out, const Vec3& v, const Vec3& axis, float angle)
{
    // The matrix is a rotation only for an axis of length 1. With axis (0, 0, 1) and a quarter
    // turn, (1, 0, 0) becomes (0, -1, 0).
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    const Vec3 r = {v.x * (k * x * x + c) + v.y * (k * x * y + s * z) + v.z * (k * x * z - s * y),
                    v.x * (k * x * y - s * z) + v.y * (k * y * y + c) + v.z * (k * y * z + s * x),
                    v.x * (k * x * z + s * y) + v.y * (k * y * z - s * x) + v.z * (k * z * z + c)};
    *out = r;
    return out;
}

Vec3* MathVec3Cross(Vec3* out, const Vec3& a, const Vec3& b)
{
    *out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return out;
}

Vec3* MathCurveThreePoint(Vec3* out, float t, const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    const float h = 0.75f * t * t - 0.25f * t * t * t;
    // The three weights add up to 1 for every t, so moving all points moves the curve equally. At
    // t = 0.5, h is 0.15625 and the weights are 0.6875, -0.09375 and 0.40625; the negative one
    // bends the path away from p0.
    const float a = 1 - 2 * h, b = h - t / 2, c = h + t / 2;
    *out = {a * p1.x + b * p0.x + c * p2.x, a * p1.y + b * p0.y + c * p2.y, a * p1.z + b * p0.z + c * p2.z};
    return out;
}

Vec3* MathVec3Unit(Vec3* dst, const Vec3& src)
{
    const float lengthSq = IMathDot3(src, src);
    if (lengthSq == 0)
    {
        *dst = {0, 0, 0};
        return dst;
    }
    const float length = std::sqrt(lengthSq);
    *dst = {src.x / length, src.y / length, src.z / length};
    return dst;
}

void MathVec3NormalizeInPlace(Vec3* v)
{
    if (IMathDot3(*v, *v) != 0)
        MathVec3Unit(v, *v);
}

Vec3* MathVec3Normalize(Vec3* out, const Vec3& v)
{
    float scale = IMathDot3(v, v);
    MathInvSqrt(&scale);
    *out = {v.x * scale, v.y * scale, v.z * scale};
    return out;
}

// Not the opposite of MathRectIsEmpty: {2, 0, 2, 5} has no width and is both valid and empty.
bool MathRectIsValid(const Rect& rect)
{
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1;
}

bool MathRectIsEmpty(const Rect& rect)
{
    return rect.x0 >= rect.x1 || rect.y0 >= rect.y1;
}

Rect* MathRectFromPosSize(Rect* out, const Vec2& pos, const Vec2& size)
{
    *out = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    return out;
}

Vec2* MathRectGetDims(Vec2* out, const Rect& rect)
{
    // Guarantees that neither dimension is negative.
    ASSERT_TEXT(MathRectIsValid(rect), "MathRectIsValid(rect)");
    *out = {rect.x1 - rect.x0, rect.y1 - rect.y0};
    return out;
}

// Adding {-2, -2, 2, 2} to {10, 10, 20, 20} gives {8, 8, 22, 22}.
Rect* MathRectAdd(Rect* out, const Rect& a, const Rect& b)
{
    *out = {a.x0 + b.x0, a.y0 + b.y0, a.x1 + b.x1, a.y1 + b.y1};
    return out;
}

// Rectangles that lie apart give crossed edges: {0, 0, 1, 1} and {2, 0, 3, 1} give {2, 0, 1, 1}.
// Check MathRectIsEmpty before MathRectGetDims, which asserts on such a result.
Rect* MathRectIntersect(Rect* out, const Rect& a, const Rect& b)
{
    *out = {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
    return out;
}

Vec3* MathClosestPointOnSegment3d(Vec3* out, const Vec3& point, const Vec3& a, const Vec3& b)
{
    Vec3 d, rel;
    MathVec3Sub(&d, b, a);
    MathVec3Sub(&rel, point, a);
    // The parameter is still multiplied by lengthSq, so both end cases are settled without
    // dividing. When a equals b, t is 0 and a is returned, which keeps the division below away
    // from zero.
    const float t = IMathDot3(rel, d);
    const float lengthSq = IMathDot3(d, d);
    if (t <= 0)
        *out = a;
    else if (t >= lengthSq)
        *out = b;
    else
    {
        const float f = t / lengthSq;
        *out = {a.x + d.x * f, a.y + d.y * f, a.z + d.z * f};
    }
    return out;
}

float MathDistSqPointSegment2dT(const Vec2& point, const Vec2& a, const Vec2& b, float* t)
{
    const Vec2 d = {b.x - a.x, b.y - a.y};
    const Vec2 rel = {point.x - a.x, point.y - a.y};
    // Divides before clamping, hence the need for distinct ends. For a = (0, 0), b = (4, 0) and
    // point (6, 3), f is 24 / 16 = 1.5, clamped to 1, and the squared distance is 4 + 9 = 13.
    float f = IMathDot2(rel, d) / IMathDot2(d, d);
    if (f < 0)
        f = 0;
    else if (f > 1)
        f = 1;
    *t = f;
    const Vec2 e = {rel.x - d.x * f, rel.y - d.y * f};
    return IMathDot2(e, e);
}

float MathDistSqPointSegment2d(const Vec2& point, const Vec2& a, const Vec2& b)
{
    float t;
    return MathDistSqPointSegment2dT(point, a, b, &t);
}

int MathIntersectLines2d(const Vec2& p0, const Vec2& d0, const Vec2& p1, const Vec2& d1, float* t0,
                         float* t1)
{
    // The cross product of the directions, zero when they are parallel or one of them is zero. For
    // p0 = (0, 0), d0 = (1, 0), p1 = (2, -1), d1 = (0, 1) it is 1, and the parameters are t0 = 2
    // and t1 = 1, meeting at (2, 0).
    const float c = d1.y * d0.x - d1.x * d0.y;
    if (c == 0)
        return 0;
    const Vec2 delta = {p0.x - p1.x, p0.y - p1.y};
    *t0 = (d1.x * delta.y - d1.y * delta.x) / c;
    *t1 = (d0.x * delta.y - d0.y * delta.x) / c;
    return 1;
}

int MathSegmentsIntersect2d(const Vec2& p0, const Vec2& d0, const Vec2& p1, const Vec2& d1)
{
    const float e = d1.y * d0.x - d0.y * d1.x;
    if (e == 0)
        return 0;
    const Vec2 delta = {p0.x - p1.x, p0.y - p1.y};
    // g and h are the two line parameters still multiplied by e, so comparing them with 0 and e
    // replaces the divisions. Touching at an end point counts as meeting.
    const float g = d0.x * delta.y - d0.y * delta.x;
    const float h = d1.x * delta.y - d1.y * delta.x;
    if (e > 0)
        return g >= 0 && g <= e && h >= 0 && h <= e;
    // A negative e reverses the inequalities.
    return g <= 0 && g >= e && h <= 0 && h >= e;
}

int MathLineCircle2d(const Circle& circle, const Vec2& p, const Vec2& d, float* t0, float* t1)
{
    const float a = IMathDot2(d, d);
    if (a == 0)
        return 0;
    const Vec2 rel = {p.x - circle.x, p.y - circle.y};
    // Coefficients of the quadratic in t for |rel + t d| = radius. For a unit circle at the
    // origin, p = (-2, 0) and d = (4, 0), they are 16, -16 and 3, so disc is 64 and the crossings
    // are 0.25 and 0.75. A tangent line has disc 0 and equal parameters.
    const float b = 2 * IMathDot2(d, rel);
    const float c = IMathDot2(rel, rel) - circle.radius * circle.radius;
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return 0;
    const float root = std::sqrt(disc);
    *t0 = (-b - root) / (2 * a);
    *t1 = (-b + root) / (2 * a);
    return 1;
}

int MathSegmentCircle2d(const Circle& circle, const Vec2& p, const Vec2& d, float* t0, float* t1)
{
    if (!MathLineCircle2d(circle, p, d, t0, t1))
        return 0;
    // The last case is a segment wholly inside, with one crossing before its start and one past
    // its end. The parameters are left unclamped, and stay written even when the result is 0
    // because the crossings lie off the segment.
    return (*t0 >= 0 && *t0 <= 1) || (*t1 >= 0 && *t1 <= 1) || (*t0 < 0 && *t1 > 1);
}

// The normal points to the side from which p0, p1, p2 run counter-clockwise, so swapping two
// points flips it. If the cross product is zero, as for coinciding points, MathVec3Unit yields a
// zero normal and d is zero too.
Plane* MathPlaneFromPoints(Plane* out, const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    Vec3 e0, e1, n;
    MathVec3Sub(&e0, p2, p1);
    MathVec3Sub(&e1, p0, p1);
    MathVec3Cross(&n, e0, e1);
    MathVec3Unit(&n, n);
    *out = {n.x, n.y, n.z, -IMathDot3(p0, n)};
    return out;
}
