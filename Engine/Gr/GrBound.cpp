// Bounds: construction from boxes, points and spheres; plane, box and ray queries; the frustum
// cull.
#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr float BOUND_TOLERANCE = 1.0f;

// The table square root, but exactly 0 for 0 (a single point has radius 0).
float IGrSqrt(float value)
{
    if (value == 0.0f)
        return 0.0f;
    return MathSqrt(&value);
}

bool IGrBoundIsValid(const GrBound& b)
{
    return (b.m_sphereRadius + BOUND_TOLERANCE >= b.m_boxExtent.x) ||
           (b.m_sphereRadius + BOUND_TOLERANCE >= b.m_boxExtent.y) ||
           (b.m_sphereRadius + BOUND_TOLERANCE >= b.m_boxExtent.z);
}

void IGrBoundAssertValid(const GrBound& b)
{
    ASSERT_TEXT(IGrBoundIsValid(b), "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || "
                                    "(m_sphereRadius + TOLERANCE >= m_boxExtent.y) || "
                                    "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

void IGrBoundSetBox(GrBound* bound, const Vec3& min, const Vec3& max)
{
    bound->m_center = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    bound->m_boxExtent = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
}

float IGrPlaneDistance(const Plane& plane, const Vec3& p)
{
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
}

} // namespace

void GrBoundClear(GrBound* bound)
{
    *bound = {};
}

void GrBoundFromBox(GrBound* bound, const Vec3& min, const Vec3& max)
{
    IGrBoundSetBox(bound, min, max);
    const Vec3& e = bound->m_boxExtent;
    bound->m_sphereRadius = IGrSqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    IGrBoundAssertValid(*bound);
}

void GrBoundFromPoints(GrBound* bound, unsigned count, const void* first, unsigned stride)
{
    if (!count)
    {
        GrBoundClear(bound);
        return;
    }
    auto point = [&](unsigned i) {
        Vec3 p;
        MemCopy(&p, (const uint8_t*)first + (size_t)i * stride, sizeof(p));
        return p;
    };
    Vec3 min = point(0), max = min;
    for (unsigned i = 1; i < count; ++i)
    {
        const Vec3 p = point(i);
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
    IGrBoundSetBox(bound, min, max);
    const Vec3 c = bound->m_center;
    float largest = 0.0f;
    for (unsigned i = 0; i < count; ++i)
    {
        const Vec3 p = point(i);
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d > largest)
            largest = d;
    }
    bound->m_sphereRadius = IGrSqrt(largest);
    IGrBoundAssertValid(*bound);
}

void GrBoundFromSpheres(GrBound* bound, unsigned count, const GrSphere* spheres)
{
    ASSERT(count);
    const GrSphere& s0 = spheres[0];
    Vec3 min = {s0.center.x - s0.radius, s0.center.y - s0.radius, s0.center.z - s0.radius};
    Vec3 max = {s0.center.x + s0.radius, s0.center.y + s0.radius, s0.center.z + s0.radius};
    for (unsigned i = 1; i < count; ++i)
    {
        const GrSphere& s = spheres[i];
        min = {std::fmin(min.x, s.center.x - s.radius), std::fmin(min.y, s.center.y - s.radius),
               std::fmin(min.z, s.center.z - s.radius)};
        max = {std::fmax(max.x, s.center.x + s.radius), std::fmax(max.y, s.center.y + s.radius),
               std::fmax(max.z, s.center.z + s.radius)};
    }
    IGrBoundSetBox(bound, min, max);
    const Vec3& e = bound->m_boxExtent;
    bound->m_sphereRadius = IGrSqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    if (!IGrBoundIsValid(*bound))
        GrBoundClear(bound);
}

float GrBoundPlaneDistance(const GrBound& bound, const Plane& plane)
{
    return IGrPlaneDistance(plane, bound.m_center);
}

int GrBoundIntersectsBox(const GrBound& bound, const Vec3& min, const Vec3& max)
{
    const float c[3] = {bound.m_center.x, bound.m_center.y, bound.m_center.z};
    const float e[3] = {bound.m_boxExtent.x, bound.m_boxExtent.y, bound.m_boxExtent.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (unsigned i = 0; i < 3; ++i)
    {
        const float a = c[i] - e[i] > lo[i] ? c[i] - e[i] : lo[i];
        const float b = c[i] + e[i] < hi[i] ? c[i] + e[i] : hi[i];
        if (!(a < b))
            return 0;
    }
    return 1;
}

namespace
{

// v = centre - origin, t its projection on the direction, w the part of v across the ray.
void IGrRaySplit(const GrSphere& sphere, const Vec3& origin, const Vec3& direction, float* t,
                 Vec3* w)
{
    const Vec3 v = {sphere.center.x - origin.x, sphere.center.y - origin.y,
                    sphere.center.z - origin.z};
    *t = v.x * direction.x + v.y * direction.y + v.z * direction.z;
    if (*t > 0.0f)
        *w = {v.x - direction.x * *t, v.y - direction.y * *t, v.z - direction.z * *t};
    else
    {
        *t = 0.0f;
        *w = v;
    }
}

} // namespace

float GrBoundRayDistance(const GrSphere& sphere, const Vec3& origin, const Vec3& direction)
{
    float t;
    Vec3 w;
    IGrRaySplit(sphere, origin, direction, &t, &w);
    const float r2 = sphere.radius * sphere.radius;
    const float w2 = w.x * w.x + w.y * w.y + w.z * w.z;
    if (r2 < w2)
        return std::numeric_limits<float>::infinity();
    const float dist = t - IGrSqrt(r2 - w2);
    return dist > 0.0f ? dist : 0.0f;
}

int GrBoundNearRay(const GrSphere& sphere, const Vec3& origin, const Vec3& direction, float spread)
{
    float t;
    Vec3 w;
    IGrRaySplit(sphere, origin, direction, &t, &w);
    const float wLen = IGrSqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    return wLen <= t * spread + sphere.radius ? 1 : 0;
}

int GrBoundCull(const GrBound& bound, const Plane* planes, float depth,
                unsigned occluderPlaneCount, const Plane* occluderPlanes, float* depthOut)
{
    *depthOut = 0.0f;
    const Vec3& e = bound.m_boxExtent;
    float minBoxDist = e.x < e.y ? e.x : e.y;
    if (e.z < minBoxDist)
        minBoxDist = e.z;
    ASSERT(minBoxDist <= bound.m_sphereRadius);
    const float r = bound.m_sphereRadius;
    const Vec3& c = bound.m_center;

    // The box corner deepest inside a plane lies (|nx| ex + |ny| ey + |nz| ez) nearer than the
    // centre; it is only worth testing for planes the inscribed sphere crosses. The order of the
    // rejections does not change the answer.
    auto boxOutside = [&](const Plane& p, float centreDistance) {
        return centreDistance - (std::fabs(p.nx) * e.x + std::fabs(p.ny) * e.y + std::fabs(p.nz) * e.z) > 0.0f;
    };

    // The sphere against the far plane (both ways) and the side planes. The right plane counts
    // only when the bound lies wholly inside the left one, the top only when wholly inside the
    // bottom one. All five distances are taken at once: one branch instead of a chain.
    typedef float V4 __attribute__((vector_size(16)));
    V4 p[4];
    memcpy(p, planes, sizeof(p));
    // The four side planes transposed: one lane per plane.
    const V4 nx = {p[0][0], p[1][0], p[2][0], p[3][0]}, ny = {p[0][1], p[1][1], p[2][1], p[3][1]};
    const V4 nz = {p[0][2], p[1][2], p[2][2], p[3][2]}, nd = {p[0][3], p[1][3], p[2][3], p[3][3]};
    const V4 sides = nx * c.x + ny * c.y + nz * c.z + nd;
    const float d0 = sides[0], d1 = sides[1], d2 = sides[2], d3 = sides[3];
    const float d4 = IGrPlaneDistance(planes[4], c);
    const bool outside = (d4 > r) | (d4 < -depth - r) | (d0 > r) | ((d0 < -r) & (d2 > r)) |
                         (d1 > r) | ((d1 < -r) & (d3 > r));
    if (outside)
        return 0;

    // Planes the inscribed sphere crosses (a centre more than the smallest half-size outside).
    const bool mark[5] = {d0 > minBoxDist, d1 > minBoxDist, (d0 < -r) && (d2 > minBoxDist),
                          (d1 < -r) && (d3 > minBoxDist), d4 > minBoxDist};
    const float distance[5] = {d0, d1, d2, d3, d4};
    if (mark[0] | mark[1] | mark[2] | mark[3] | mark[4])
        for (unsigned k = 0; k < 5; ++k)
            if (mark[k] && boxOutside(planes[k], distance[k]))
                return 0;

    for (unsigned group = 0; group + 5 <= occluderPlaneCount; group += 5)
    {
        unsigned behind = 0;
        for (unsigned k = 0; k < 5; ++k)
            if (IGrPlaneDistance(occluderPlanes[group + k], c) <= -r)
                ++behind;
        if (behind == 5)
            return 0;
    }

    float key = ((depth + d4 - r) * 0.9990234375f) / depth + 0.0009765625f;
    if (std::isnan(key))
        key = 0.0009765625f;
    *depthOut = key;
    return 1;
}
