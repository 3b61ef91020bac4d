// Position and texture-coordinate error quadrics.
#include "Engine/Services/MeshReduce/MeshReduceQuadric.h"

#include "Base/Rtl/Math.h"

#include <cmath>

// Turns planes, triangles and texture points into the weighted sums that the header's error
// functions evaluate. A triangle passes through MeshReduceQuadricFromPlane to this function, which
// multiplies the plane products by the weight. Because the entries are linear in the weight,
// quadrics combine by plain addition.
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
    // Half the cross product's length is the area. Corners (0,0,0), (2,0,0), (0,2,0) give a cross
    // product of (0,0,4) and weight 2; a point at height 3 then sums to 18, and 18 / 2 = 9 has the
    // root 3.
    const float area = 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
    return MeshReduceQuadricFromPlane(plane, area);
}

MeshReduceQuadric* MeshReduceQuadricScale(MeshReduceQuadric* q, float factor)
{
    // The error divides by the unchanged weight before its root, so a factor of 4 doubles it.
    for (unsigned i = 0; i < 10; ++i)
        q->q[i] *= factor;
    return q;
}

MeshReduceUvQuadric* MeshReduceUvQuadricInit(MeshReduceUvQuadric* q, const Vec2& uv, float w)
{
    q->weight = w;
    q->su = w * uv.x;
    q->sv = w * uv.y;
    q->sq = w * (uv.x * uv.x + uv.y * uv.y);
    return q;
}
