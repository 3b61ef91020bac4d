// Position and texture-coordinate error quadrics.
#include "Engine/Services/MeshReduce/MeshReduceQuadric.h"

#include "Base/Rtl/Math.h"

#include <cmath>

MeshReduceQuadric* MeshReduceQuadricSetPlane(MeshReduceQuadric* out, const Plane& p, float w)
{
    out->q[0] = p.nx * p.nx * w;
    out->q[1] = p.nx * p.ny * w;
    out->q[2] = p.nx * p.nz * w;
    out->q[3] = p.nx * p.d * w;
    out->q[4] = p.ny * p.ny * w;
    out->q[5] = p.ny * p.nz * w;
    out->q[6] = p.ny * p.d * w;
    out->q[7] = p.nz * p.nz * w;
    out->q[8] = p.nz * p.d * w;
    out->q[9] = p.d * p.d * w;
    out->weight = w;
    return out;
}

MeshReduceQuadric MeshReduceQuadricFromPlane(const Plane& plane, float weight)
{
    MeshReduceQuadric q;
    MeshReduceQuadricSetPlane(&q, plane, weight);
    return q;
}

MeshReduceQuadric MeshReduceQuadricFromTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    // (p2 - p1) x (p0 - p1): the same direction as (p1 - p0) x (p2 - p0).
    const float nx = (p2.y - p1.y) * (p0.z - p1.z) - (p2.z - p1.z) * (p0.y - p1.y);
    const float ny = (p2.z - p1.z) * (p0.x - p1.x) - (p0.z - p1.z) * (p2.x - p1.x);
    const float nz = (p0.y - p1.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p0.x - p1.x);
    float s = nx * nx + ny * ny + nz * nz;
    MathInvSqrt(&s);
    Plane plane;
    plane.nx = nx * s;
    plane.ny = ny * s;
    plane.nz = nz * s;
    plane.d = -(plane.nx * p0.x + plane.ny * p0.y + plane.nz * p0.z);

    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const float area = 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
    return MeshReduceQuadricFromPlane(plane, area);
}

MeshReduceQuadric* MeshReduceQuadricScale(MeshReduceQuadric* q, float factor)
{
    for (unsigned i = 0; i < 10; ++i)
        q->q[i] *= factor;
    return q;
}

float MeshReduceQuadricError(const Vec3& v, const MeshReduceQuadric& q)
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

MeshReduceUvQuadric* MeshReduceUvQuadricInit(MeshReduceUvQuadric* q, const Vec2& uv, float w)
{
    q->weight = w;
    q->su = w * uv.x;
    q->sv = w * uv.y;
    q->sq = w * (uv.x * uv.x + uv.y * uv.y);
    return q;
}

float MeshReduceUvQuadricError(const Vec2& uv, const MeshReduceUvQuadric& q)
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
