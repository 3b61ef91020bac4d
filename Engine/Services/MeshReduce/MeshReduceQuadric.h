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

#include "Base/Rtl/MathTypes.h"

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
float MeshReduceQuadricError(const Vec3& point, const MeshReduceQuadric& q);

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
float MeshReduceUvQuadricError(const Vec2& uv, const MeshReduceUvQuadric& q);
