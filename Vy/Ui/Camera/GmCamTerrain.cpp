// The rig's terrain work: the pitch over the ground profile and the sphere push above the terrain
// heights.
#include "Base/Rtl/Math.h"
#include "Vy/Ui/Camera/GmCamRig.h"
#include "Vy/Ui/Camera/GmCamWorld.h"

#include <cmath>

namespace
{

constexpr float CLEARANCE = 40.0f;    // grows from 0 at the look-at point to this at the eye
constexpr float NEAR_IGNORED = 25.0f; // profile points this close never raise the ray
constexpr float SWEEP_HEIGHT = 10000.0f;

float IGmDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 IGmSub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// (u, v) with q = a + u (b - a) + v (c - a); false for a degenerate triangle.
bool IGmBarycentric(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c, float* u, float* v)
{
    const Vec3 e0 = IGmSub(b, a), e1 = IGmSub(c, a), w = IGmSub(q, a);
    const float d00 = IGmDot(e0, e0), d01 = IGmDot(e0, e1), d11 = IGmDot(e1, e1);
    const float d20 = IGmDot(w, e0), d21 = IGmDot(w, e1);
    const float den = d00 * d11 - d01 * d01;
    if (den == 0)
        return false;
    *u = (d11 * d20 - d01 * d21) / den;
    *v = (d00 * d21 - d01 * d20) / den;
    return true;
}

} // namespace

float GmCamTerrainPitch(GmCamRig* rig, const Vec2& dir, float pitch, float distance,
                        const Vec3& target)
{
    if ((dir.x == 0 && dir.y == 0) || (rig->m_flags & GM_CAM_FLAG_NO_TERRAIN))
        return pitch;
    const float s0 = -std::tan(pitch);
    const float s = GmCamTerrainSlope(rig, dir, s0, distance, target);
    return s != s0 ? -std::atan(s) : pitch;
}

float GmCamTerrainSlope(GmCamRig* rig, const Vec2& dir, float s0, float distance,
                        const Vec3& target)
{
    if (distance == 0)
        return s0;
    TArray<Vec3>& line = rig->m_lineList;
    line.SetCount(0);
    GmCamWorldGet().terrainLine({target.x, target.y},
                                {target.x - distance * dir.x, target.y - distance * dir.y}, &line);
    // A profile of fewer than two points (off the terrain) leaves the ray as it is.
    const unsigned count = line.Count();
    if (count < 2)
        return s0;
    // Each point as (h, 0, z'): horizontal distance from the look-at point, and height relative
    // to it less the clearance.
    for (unsigned i = 0; i < count; ++i)
    {
        Vec3& p = line[i];
        const float dx = p.x - target.x, dy = p.y - target.y;
        const float h = std::sqrt(dx * dx + dy * dy);
        p = {h, 0, p.z - h * CLEARANCE / distance - target.z};
    }
    const float distSq = distance * distance;
    float s = s0;
    unsigned stop = 0;
    for (unsigned i = 1; i < count; ++i)
    {
        const Vec3& p = line[i];
        const float j = std::fmin(s * p.x, p.z);
        if (j * j + p.x * p.x >= distSq)
        {
            stop = i;
            break;
        }
        if (p.x >= NEAR_IGNORED)
            s = std::fmin(s, p.z / p.x);
    }
    if (!stop)
        return s;

    // The eye's circle is crossed between prev and curr.
    const Vec3& prev = line[stop - 1];
    unsigned i = stop;
    while (i < count && line[i].x == prev.x)
        ++i;
    // No point left beyond prev, or a profile that turns back toward the look-at point: the map
    // answered nonsense, and the ray stays.
    if (i == count || !(line[i].x > prev.x))
        return s;
    const Vec3& curr = line[i];
    if (s * curr.x <= curr.z)
        return s;
    const float slope = (curr.z - prev.z) / (curr.x - prev.x);
    const float offset = prev.z - slope * prev.x;
    const float h0 = slope == s ? curr.x : offset / (s - slope);
    if ((s * h0) * (s * h0) + h0 * h0 >= distSq)
        return s;
    const float a = slope * slope + 1, b = 2 * slope * offset, c = offset * offset - distSq;
    // Rounding can make the discriminant slightly negative and the crossing can fall on h = 0;
    // neither may turn into a NaN eye.
    const float disc = std::fmax(b * b - 4 * a * c, 0.0f);
    const float h = (std::sqrt(disc) - b) / (2 * a);
    if (h == 0 || !std::isfinite(h))
        return s;
    return (slope * h + offset) / h;
}

bool GmCamSweepSphereTriangle(const Vec3& centre, float r, const Vec3& d, float maxDist,
                              const Vec3& a, const Vec3& b, const Vec3& c, float* outT)
{
    Vec3 n;
    MathVec3Cross(&n, IGmSub(c, b), IGmSub(a, b));
    const float nLength = std::sqrt(IGmDot(n, n));
    if (nLength == 0)
        return false;
    n = {n.x / nLength, n.y / nLength, n.z / nLength};
    const float k = -IGmDot(n, a);
    if (IGmDot(n, centre) + k < r)
        return false;
    const Vec3 p = {centre.x - r * n.x, centre.y - r * n.y, centre.z - r * n.z};
    const float dist = IGmDot(n, p) + k;
    const float nd = IGmDot(n, d);
    if (dist / maxDist > -nd)
        return false;
    float t = -dist / nd;
    const Vec3 q = {p.x + t * d.x, p.y + t * d.y, p.z + t * d.z};
    float u, v;
    if (!IGmBarycentric(q, a, b, c, &u, &v))
        return false;
    if (u < 0 || v < 0 || u + v > 1)
    {
        // The sphere meets the triangle at its edge point nearest to q, if at all.
        const Vec3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
        Vec3 best = a;
        float bestSq = -1;
        for (const auto& edge : edges)
        {
            Vec3 onEdge;
            MathClosestPointOnSegment3d(&onEdge, q, *edge[0], *edge[1]);
            const Vec3 gap = IGmSub(onEdge, q);
            const float gapSq = IGmDot(gap, gap);
            if (bestSq < 0 || gapSq < bestSq)
                best = onEdge, bestSq = gapSq;
        }
        const Vec3 toEdge = IGmSub(best, centre);
        const float bb = -IGmDot(d, toEdge);
        const float cc = IGmDot(toEdge, toEdge) - r * r;
        if ((cc > 0 && bb > 0) || bb * bb - cc < 0)
            return false;
        t = -bb - std::sqrt(bb * bb - cc);
    }
    if (!(t < maxDist))
        return false;
    *outT = t;
    return true;
}

Vec3 GmCamPushAboveTerrain(const Vec3& p, float r)
{
    const GmCamWorld& world = GmCamWorldGet();
    const Rect map = world.mapRect();
    if (!(p.x > map.x0 && p.y > map.y0 && p.x < map.x1 && p.y < map.y1) || !std::isfinite(p.z))
        return p;
    // Grid points 96 apart, columns from the map's min x, rows from its max y downward.
    const MapTileRect grid = world.terrainVertexRect();
    if (grid.x1 <= grid.x0 || grid.y1 <= grid.y0)
        return p;
    auto clampIndex = [](float v, uint32_t lo, uint32_t hiExclusive)
    {
        const float last = (float)(hiExclusive - 1);
        return (uint32_t)(v < lo ? lo : v > last ? last : v);
    };
    const float fx = p.x - map.x0, fy = map.y1 - p.y;
    const uint32_t c0 =
        clampIndex(std::floor(std::fmax(0.0f, fx - r) / GM_CAM_TERRAIN_CELL), grid.x0, grid.x1);
    const uint32_t c1 =
        clampIndex(std::ceil(std::fmax(0.0f, fx + r) / GM_CAM_TERRAIN_CELL), grid.x0, grid.x1);
    const uint32_t r0 =
        clampIndex(std::floor(std::fmax(0.0f, fy - r) / GM_CAM_TERRAIN_CELL), grid.y0, grid.y1);
    const uint32_t r1 =
        clampIndex(std::ceil(std::fmax(0.0f, fy + r) / GM_CAM_TERRAIN_CELL), grid.y0, grid.y1);
    if (c0 >= c1 || r0 >= r1)
        return p;
    MapHeightCursor heights;
    if (!world.terrainHeights({c0, r0, c1 + 1, r1 + 1}, &heights))
        return p;
    const Vec3 origin = {p.x, p.y, p.z - SWEEP_HEIGHT};
    const Vec3 down = {0, 0, 1};
    float best = SWEEP_HEIGHT;
    bool hit = false;
    for (uint32_t row = r0; row < r1; ++row)
        for (uint32_t col = c0; col < c1; ++col)
        {
            const float x0 = map.x0 + GM_CAM_TERRAIN_CELL * col,
                        y0 = map.y1 - GM_CAM_TERRAIN_CELL * row;
            const unsigned cc = col - c0, rr = row - r0;
            const Vec3 a = {x0, y0, heights.At(cc, rr)};
            const Vec3 b = {x0 + GM_CAM_TERRAIN_CELL, y0, heights.At(cc + 1, rr)};
            const Vec3 c = {x0, y0 - GM_CAM_TERRAIN_CELL, heights.At(cc, rr + 1)};
            const Vec3 d = {x0 + GM_CAM_TERRAIN_CELL, y0 - GM_CAM_TERRAIN_CELL,
                            heights.At(cc + 1, rr + 1)};
            float t;
            if (GmCamSweepSphereTriangle(origin, r, down, best, a, b, c, &t) && t < best)
                best = t, hit = true;
            if (GmCamSweepSphereTriangle(origin, r, down, best, c, b, d, &t) && t < best)
                best = t, hit = true;
        }
    return hit ? Vec3{p.x, p.y, p.z - SWEEP_HEIGHT + best} : p;
}
