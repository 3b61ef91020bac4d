// Geoset queries: rays, cylinders and cones swept from a point, and triangle collection.
//
// The geometry is placed in query space, where the origin is (0, 0, 0) and the direction is +z,
// so every test is a 2-D inside test plus a depth.
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Finds where a ray, cylinder or cone sent out from a point first meets a geoset's triangles, or
// gathers the triangles it touches. Each query moves the used vertices into the frame of the
// sweep, gives each an outcode, and drops the geoset or single triangles whose outcodes share a
// bit. Surviving triangles that face the right way get an exact test that lowers a running
// distance. Points and outcodes live in file-wide scratch arrays, so placing must come before
// testing.
enum class Shape
{
    Ray,
    Cylinder,
    Cone,
};

// Scratch of the queries: one point and one outcode per used vertex; grows, never shrinks.
TArray<Vec3> s_points(256);
TArray<uint8_t> s_codes(256);

inline Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Normalize(const Vec3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

struct QueryFrame
{
    Vec3 origin, x, y, z;
};

// Picks a helper axis that cannot be parallel to the direction, since a zero cross product would
// leave no x axis: for direction (0, 1, 0) it takes (1, 0, 0). The direction goes in as z
// unscaled, so it must have unit length for depths to be distances.
QueryFrame MakeFrame(const Vec3& origin, const Vec3& direction)
{
    const Vec3 aux = std::fabs(direction.y) <= std::fabs(direction.x) ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    QueryFrame frame;
    frame.origin = origin;
    frame.x = Normalize(Cross(aux, direction));
    frame.y = Normalize(Cross(direction, frame.x));
    frame.z = direction;
    return frame;
}

// Places the used vertices: group g by matrices[g], or every group by matrices[0] when `shared`.
void PlaceVertices(const GrGeosetData& geo, const QueryFrame& frame, const GrMatrix* matrices,
                   bool shared)
{
    const unsigned used = geo.usedVertexCount;
    if (s_points.Alloc() < used)
    {
        s_points.SetAlloc(used, 0);
        s_codes.SetAlloc(used, 0);
    }
    s_points.SetCount(used);
    s_codes.SetCount(used);
    unsigned placed = 0;
    for (unsigned group = 0; group < geo.groupCount && placed < used; ++group)
    {
        const GrMatrix& m = matrices[shared ? 0 : group];
        // The last run is cut at the used count: groups of 4 and 6 with 7 used give runs of 4 and
        // 3.
        const unsigned run = std::min(geo.groupVertexCount[group], used - placed);
        for (unsigned i = 0; i < run; ++i, ++placed)
        {
            Vec3 p;
            memcpy(&p, geo.vertices.Ptr() + (size_t)placed * geo.stride, 12);
            const Vec3 w = {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
            const Vec3 r = Sub(w, frame.origin);
            s_points[placed] = {Dot(r, frame.x), Dot(r, frame.y), Dot(r, frame.z)};
        }
    }
}

// Bits 1 and 2 stand for the two sides in x, 4 and 8 for those in y, 16 for behind and 32 for
// beyond the limit. A ray has no width, so each point gets a side in x and in y, with zero
// counting as positive.
inline uint8_t Outcode(const Vec3& q, Shape shape, float size, float limit)
{
    switch (shape)
    {
    case Shape::Ray:
        return (uint8_t)((q.x < 0 ? 1 : 2) | (q.y < 0 ? 4 : 8) |
                         (q.z < 0 ? 16 : (q.z > limit ? 32 : 0)));
    case Shape::Cylinder:
        return (uint8_t)((q.x < -size ? 1 : 0) | (q.x > size ? 2 : 0) | (q.y < -size ? 4 : 0) |
                         (q.y > size ? 8 : 0) | (q.z < 0 ? 16 : (q.z > limit ? 32 : 0)));
    case Shape::Cone:
    default:
        // A point at or behind the apex with x < 0 is also outside the cone's side plane x = -size
        // * z, so it can share bit 1 with points in front that are.
        if (q.z <= 0)
            return (uint8_t)(16 | (q.x < 0 ? 1 : 2) | (q.y < 0 ? 4 : 8));
        {
            const float r = size * q.z;
            return (uint8_t)((q.x < -r ? 1 : 0) | (q.x > r ? 2 : 0) | (q.y < -r ? 4 : 0) |
                             (q.y > r ? 8 : 0) | (q.z > limit ? 32 : 0));
        }
    }
}

// Every edge sees the point on its inner side (on the edge counts as inside).
inline bool Inside(const Vec3& a, const Vec3& b, const Vec3& c, float px, float py)
{
    const Vec3* corners[3] = {&a, &b, &c};
    for (int e = 0; e < 3; ++e)
    {
        const Vec3& p = *corners[e];
        const Vec3& q = *corners[(e + 1) % 3];
        // The cross product is positive to the left of the edge, so the inner side is the right
        // one and corners must run clockwise in x and y, as RunQuery's facing test ensures.
        if ((q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x) > 0)
            return false;
    }
    return true;
}

void TestRay(const Vec3& a, const Vec3& b, const Vec3& c, float* dist)
{
    if (!Inside(a, b, c, 0, 0))
        return;
    const Vec3 n = Normalize(Cross(Sub(c, b), Sub(a, b)));
    const float minZ = std::min({a.z, b.z, c.z});
    float z = minZ;
    // The normal's sign and length cancel in the division. The clamp holds the depth within the
    // triangle's own range when n.z is tiny; fully edge-on, the nearest corner's depth is used.
    if (n.z != 0)
        z = std::clamp(Dot(n, a) / n.z, minZ, std::max({a.z, b.z, c.z}));
    if (!std::isnan(z))
        *dist = std::min(*dist, z);
}

// The smallest z of the part of segment p + t e (t in [0, 1]) inside the shape, or none.
bool SweepEdge(const Vec3& p, const Vec3& e, Shape shape, float size, float* z)
{
    float A, B, C;
    if (shape == Shape::Cylinder)
    {
        A = e.x * e.x + e.y * e.y;
        B = 2 * (p.x * e.x + p.y * e.y);
        C = p.x * p.x + p.y * p.y - size * size;
    }
    else
    {
        const float s2 = size * size;
        A = e.x * e.x + e.y * e.y - s2 * e.z * e.z;
        B = 2 * (p.x * e.x + p.y * e.y - s2 * p.z * e.z);
        C = p.x * p.x + p.y * p.y - s2 * p.z * p.z;
    }
    const float disc = B * B - 4 * A * C;
    if (disc < 0)
        return false;
    if (A == 0 && shape == Shape::Cylinder)
    {
        // Parallel to the axis: a contact only when the edge lies within the radius.
        if (C > 0)
            return false;
        *z = p.z + std::min(0.0f, e.z);
        return true;
    }
    float w = std::sqrt(disc);
    float t1, t2;
    if (A == 0)
    {
        // With A = 0 the equation is linear. Giving w the sign opposite to B makes it -B, so the
        // root is 2C / (w - B) = -C / B: B = 4 and C = -2 give 0.5. w equals B only when both are
        // 0, where there is no root to take.
        if (B > 0)
            w = -w;
        if (w == B)
            return false;
        t1 = t2 = 2 * C / (w - B);
    }
    else
    {
        // For a cylinder of radius 1 and an edge from (-2, 0, 5) by (4, 0, 4), A = 16, B = -16 and
        // C = 3 give t1 = 0.25 and t2 = 0.75, and the contact is at z = 5 + 0.25 * 4 = 6.
        t1 = (-B - w) / (2 * A);
        t2 = (-B + w) / (2 * A);
        if (t1 > t2)
            std::swap(t1, t2);
    }
    const bool in1 = t1 >= 0 && t1 <= 1;
    const bool in2 = t2 >= 0 && t2 <= 1;
    if (in1 && in2)
        *z = p.z + (e.z <= 0 ? t2 : t1) * e.z;
    else if (!in1 && !in2)
        return false;
    else if (e.z < 0)
        *z = in1 ? p.z + e.z : p.z + t2 * e.z;
    else
        *z = in1 ? p.z + t1 * e.z : p.z;
    return !std::isnan(*z);
}

void TestSwept(const Vec3& a, const Vec3& b, const Vec3& c, Shape shape, float size, float* dist)
{
    const float minZ = std::min({a.z, b.z, c.z});
    if (minZ >= *dist)
        return;
    auto inShape = [&](const Vec3& v) {
        const float r = shape == Shape::Cylinder ? size : size * v.z;
        return v.x * v.x + v.y * v.y <= r * r;
    };
    if (inShape(a) && inShape(b) && inShape(c))
    {
        *dist = minZ;
        return;
    }
    const Vec3 n = Normalize(Cross(Sub(c, b), Sub(a, b)));
    const float d = -Dot(n, a);
    // n.z is not positive here, since RunQuery skips such triangles using the same cross product.
    // Going against (n.x, n.y) therefore lowers the plane's z, so its first contact lies on the
    // shape's surface in that direction.
    if (n.z != 0)
    {
        float x = 0, y = 0, z;
        if (n.x == 0 && n.y == 0)
            z = -d / n.z;
        else
        {
            const float l = std::sqrt(n.x * n.x + n.y * n.y);
            if (shape == Shape::Cylinder)
            {
                x = -size * n.x / l;
                y = -size * n.y / l;
                z = -(n.x * x + n.y * y + d) / n.z;
            }
            else
            {
                const float z0 = -d / n.z;
                // t is the radius at the contact, solved from t = size * z and z = z0 + (l / n.z)
                // * t. With slope 1, z0 = 4 and l / n.z = -1, t is 2 and z is 2.
                const float t = size * z0 / (1 - size * l / n.z);
                x = -t * n.x / l;
                y = -t * n.y / l;
                z = z0 + (l / n.z) * t;
            }
        }
        if (z < *dist && Inside(a, b, c, x, y))
        {
            *dist = z;
            return;
        }
    }
    const Vec3* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
    {
        const Vec3& p = *corners[k];
        const Vec3 e = Sub(*corners[(k + 1) % 3], p);
        float z;
        if (SweepEdge(p, e, shape, size, &z))
            *dist = std::min(*dist, z);
    }
}

// Runs one query over placed vertices. With `collect`, every triangle is tested against a limit of
// its own and appended to `out` when touched; otherwise *dist carries the nearest contact.
int RunQuery(const GrGeosetData& geo, Shape shape, float size, float* dist, TArray<Vec3>* out)
{
    const float limit = out ? std::numeric_limits<float>::infinity() : *dist;
    const unsigned used = geo.usedVertexCount;
    if (!used)
        return 0;
    uint8_t all = 0xFF;
    for (unsigned v = 0; v < used; ++v)
    {
        s_codes[v] = Outcode(s_points[v], shape, size, limit);
        all &= s_codes[v];
    }
    if (all)
        return 0;
    const float entry = out ? 0 : *dist;
    // An incomplete triangle at the end is ignored: 8 indices are read as 6.
    const unsigned count = geo.indices.Count() / 3 * 3;
    const uint16_t* index = geo.indices.Ptr();
    for (unsigned i = 0; i < count; i += 3)
    {
        const unsigned ia = index[i], ib = index[i + 1], ic = index[i + 2];
        if ((s_codes[ia] & s_codes[ib] & s_codes[ic] & 0x3F) != 0)
            continue;
        const Vec3& a = s_points[ia];
        const Vec3& b = s_points[ib];
        const Vec3& c = s_points[ic];
        // This is the z of the cross product (c - b) x (a - b); triangles wound so that it is
        // positive are skipped. Corners (0, 0), (0, 1), (1, 0) give -1 and are tested, while the
        // reverse order gives 1. Edge-on triangles give 0 and pass.
        if ((a.y - b.y) * (c.x - b.x) - (a.x - b.x) * (c.y - b.y) > 0)
            continue;
        // Each triangle gets a limit of its own, so a nearer one cannot hide it; a value still
        // infinite after the test means it was not touched.
        float own = std::numeric_limits<float>::infinity();
        float* target = out ? &own : dist;
        if (shape == Shape::Ray)
            TestRay(a, b, c, target);
        else
            TestSwept(a, b, c, shape, size, target);
        if (out && own != std::numeric_limits<float>::infinity())
        {
            for (unsigned k = 0; k < 3; ++k)
            {
                Vec3 p;
                memcpy(&p, geo.vertices.Ptr() + (size_t)index[i + k] * geo.stride, 12);
                out->Add(p);
            }
        }
    }
    return out ? 0 : entry != *dist;
}

int Trace(const GrGeosetData& geo, const GrMatrix* matrices, bool shared, const Vec3& origin,
          const Vec3& direction, Shape shape, float size, float* dist, TArray<Vec3>* out)
{
    if (size == 0)
        shape = Shape::Ray;
    PlaceVertices(geo, MakeFrame(origin, direction), matrices, shared);
    return RunQuery(geo, shape, size, dist, out);
}

const GrMatrix* WorldMatrix()
{
    return IGrTransformGetCurrent(GR_TRANSFORM_WORLD);
}

} // namespace

int GrGeosetTraceCone(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float slope,
                      float* dist)
{
    return Trace(*IGrGeosetFromHandle(geoset)->m_data, WorldMatrix(), true, *origin, *direction,
                 Shape::Cone, slope, dist, nullptr);
}

int GrGeosetTraceCylinder(HGrGeoset geoset, const Vec3* origin, const Vec3* direction,
                          float radius, float* dist)
{
    return Trace(*IGrGeosetFromHandle(geoset)->m_data, WorldMatrix(), true, *origin, *direction,
                 Shape::Cylinder, radius, dist, nullptr);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const Vec3* origin, const Vec3* direction,
                              float radius, TArray<Vec3>* out)
{
    // Trace needs a pointer here, but with out set the value is neither read nor changed.
    float unused = 0;
    Trace(*IGrGeosetFromHandle(geoset)->m_data, WorldMatrix(), true, *origin, *direction,
          Shape::Cylinder, radius, &unused, out);
}

// groupMatrices must hold a matrix for each group in use, since shared is off and group g reads
// entry g.
int IGrGeosetTraceCone(CGrGeoset* geoset, const GrMatrix* groupMatrices, const Vec3* origin,
                       const Vec3* direction, float slope, float* dist)
{
    return Trace(*geoset->m_data, groupMatrices, false, *origin, *direction, Shape::Cone, slope,
                 dist, nullptr);
}
