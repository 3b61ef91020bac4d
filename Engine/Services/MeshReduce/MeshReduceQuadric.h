// The error measures of the mesh reducer: position quadrics (the weighted sum of squared
// distances of a point to a set of planes) and texture-coordinate quadrics (the weighted sum of
// squared distances of a texture point to a set of weighted texture points).
//
// Plain values with no state of their own: every call is cheap, allocates nothing and may run on
// any thread. Square roots are the runtime's table-based ones (Math.h) except the triangle's area,
// which takes an exact root. Neither error ever answers NaN for finite input: a weight of 0 (an
// empty quadric, or a triangle of no area) gives the error 0, and a texture sum that rounds below
// 0 is taken as 0.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/MathTypes.h"

#include <cmath>

// The upper triangle of w P P^T for planes P = (a, b, c, d), row by row (aa, ab, ac, ad, bb, bc,
// bd, cc, cd, dd), then the summed weight w.
struct MeshReduceQuadric
{
    float q[10];
    float weight;
};

// {w, w u, w v, w (u^2 + v^2)} summed over weighted texture points.
struct MeshReduceUvQuadric
{
    float weight, su, sv, sq;
};

inline void MeshReduceQuadricClear(MeshReduceQuadric* q)
{
    *q = MeshReduceQuadric{};
}
MeshReduceQuadric* MeshReduceQuadricSetPlane(MeshReduceQuadric* out, const Plane& plane, float weight);
MeshReduceQuadric MeshReduceQuadricFromPlane(const Plane& plane, float weight);
// The plane of p0, p1, p2 (counter-clockwise corners face the viewer), weighted by the area.
MeshReduceQuadric MeshReduceQuadricFromTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2);
inline MeshReduceQuadric* MeshReduceQuadricAdd(MeshReduceQuadric* out, const MeshReduceQuadric& a,
                                               const MeshReduceQuadric& b)
{
    for (unsigned i = 0; i < 10; ++i)
        out->q[i] = a.q[i] + b.q[i];
    out->weight = a.weight + b.weight;
    return out;
}
inline MeshReduceQuadric* MeshReduceQuadricAccumulate(MeshReduceQuadric* q,
                                                      const MeshReduceQuadric& other)
{
    return MeshReduceQuadricAdd(q, *q, other);
}
// The ten coefficients only; the weight stays.
MeshReduceQuadric* MeshReduceQuadricScale(MeshReduceQuadric* q, float factor);
// sqrt(|v^T Q v| / w) for v = (x, y, z, 1): the weighted root-mean-square plane distance.
// Inline: the reducer prices every edge around a vertex after each collapse.
inline float MeshReduceQuadricError(const Vec3& v, const MeshReduceQuadric& q)
{
    const float* c = q.q;
    const float s = c[0] * v.x * v.x + 2 * c[1] * v.x * v.y + 2 * c[2] * v.x * v.z + 2 * c[3] * v.x +
                    c[4] * v.y * v.y + 2 * c[5] * v.y * v.z + 2 * c[6] * v.y + c[7] * v.z * v.z +
                    2 * c[8] * v.z + c[9];
    // A quadric of no weight holds no plane.
    if (!(q.weight > 0))
        return 0;
    float e = std::fabs(s) / q.weight;
    if (!(e > 0))
        return 0;
    return MathSqrt(&e);
}

inline void MeshReduceUvQuadricClear(MeshReduceUvQuadric* q)
{
    *q = MeshReduceUvQuadric{};
}
MeshReduceUvQuadric* MeshReduceUvQuadricInit(MeshReduceUvQuadric* q, const Vec2& uv, float weight);
inline MeshReduceUvQuadric* MeshReduceUvQuadricAdd(MeshReduceUvQuadric* out,
                                                   const MeshReduceUvQuadric& a,
                                                   const MeshReduceUvQuadric& b)
{
    out->weight = a.weight + b.weight;
    out->su = a.su + b.su;
    out->sv = a.sv + b.sv;
    out->sq = a.sq + b.sq;
    return out;
}
inline MeshReduceUvQuadric* MeshReduceUvQuadricAccumulate(MeshReduceUvQuadric* q,
                                                          const MeshReduceUvQuadric& other)
{
    return MeshReduceUvQuadricAdd(q, *q, other);
}
// With E = w (u^2 + v^2) - 2 (u su + v sv) + sq and r = sqrt(E / w): sqrt(w r sqrt(2) / 2 pi).
inline float MeshReduceUvQuadricError(const Vec2& uv, const MeshReduceUvQuadric& q)
{
    // The sum of squares can round a little below 0 where the points coincide; a weight of 0 holds
    // no point. Neither may turn into a NaN cost.
    if (!(q.weight > 0))
        return 0;
    const float e = q.weight * (uv.x * uv.x + uv.y * uv.y) - 2 * (q.su * uv.x + q.sv * uv.y) + q.sq;
    float r = e / q.weight;
    if (!(r > 0))
        return 0;
    MathSqrt(&r);
    float t = q.weight * r * 1.4142135f / 6.2831855f;
    if (!(t > 0))
        return 0;
    return MathSqrt(&t);
}
