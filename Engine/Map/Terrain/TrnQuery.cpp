// Terrain queries: altitude under a circle (full resolution and drawn), normals, rays and
// segments, the line on the drawn surface, decal geosets, and the grid conversions.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Services/GridWalk.h"

#include <algorithm>
#include <cmath>

namespace
{

// Answers geometric questions about the terrain surface: height and normal under a circle, ray
// hits, a line laid on the ground, and the triangles under a decal. Queries clip their input to
// the map, then work either on full-resolution cells, two triangles each, or through IWalkDrawn on
// the triangles a chunk is drawn with. The altitude and decal queries fall back to full-resolution
// cells where a chunk has no record. Smaller z is higher throughout, so the highest point is a
// minimum and up-facing normals have negative z. Decal and line queries share static scratch
// arrays, so two of the same kind must not overlap.
constexpr float RAY_LIMIT = 40000.0f;
// 16383 is 3 * 5461, so the limit falls on a whole triangle, and each index fits the uint16_t that
// IGeoFinish writes.
constexpr unsigned GEO_MAX_VERTICES = 16 * 1024 - 1;
// These bits choose what ITriQueryCircle accumulates; with neither set it is a plain hit test.
constexpr uint32_t QUERY_ALTITUDE = 1;
constexpr uint32_t QUERY_NORMAL = 2;
constexpr uint32_t LOD_WAIT_ALLOWANCE = 3;

// Emptied by IGeoCollect, filled by IGeoAdd and read by IGeoDone, so a decal query must finish
// before the next one starts.
TArray<Vec3>& IGeoVertices()
{
    static TLasting<TArray<Vec3>> s_vertices(1024u);
    return *s_vertices;
}

// Holds the unfiltered points of TrnQueryLine until IAppendFiltered copies them out.
TArray<Vec3>& ILinePoints()
{
    static TLasting<TArray<Vec3>> s_points(256u);
    return *s_points;
}

inline Vec3 ISub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3 ICross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3 IUnit(Vec3 v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector stays zero instead of dividing by 0; callers get it for degenerate triangles
    // and empty sums.
    return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : Vec3{0, 0, 0};
}

// The unit normal of a triangle, facing up (z below 0 on any non-vertical triangle).
Vec3 ITriUpNormal(Vec3 a, Vec3 b, Vec3 c)
{
    // The corners may come in either winding because the result is flipped when it points down. A
    // triangle without area gives the zero vector.
    Vec3 n = IUnit(ICross(ISub(a, b), ISub(c, b)));
    if (n.z > 0)
        n = {-n.x, -n.y, -n.z};
    return n;
}

// World position of sample (x, y).
inline Vec3 ISample(const Terrain* t, unsigned x, unsigned y)
{
    // Sample rows run down from the map's top edge: row 3 lies three spacings below mapRect.y1, so
    // a larger y index means a smaller world y.
    return {t->mapRect.x0 + (float)x * TRN_XY_DIST, t->mapRect.y1 - (float)y * TRN_XY_DIST, TrnMapHeight(&t->map, x, y)};
}

// Whether the origin lies inside the xy triangle (either winding).
bool IOriginInside(Vec3 a, Vec3 b, Vec3 c)
{
    // Each product tells on which side of one edge the origin lies. A 0 means on the edge's line
    // and agrees with both signs, so triangles sharing an edge both claim a point on it.
    const float z0 = (b.x - a.x) * (-a.y) - (b.y - a.y) * (-a.x);
    const float z1 = (c.x - b.x) * (-b.y) - (c.y - b.y) * (-b.x);
    const float z2 = (a.x - c.x) * (-c.y) - (a.y - c.y) * (-c.x);
    return (z0 <= 0 && z1 <= 0 && z2 <= 0) || (z0 >= 0 && z1 >= 0 && z2 >= 0);
}

// Whether the edge p..q meets the disc of radius r at the origin; the smallest z where it does
// (both ends inside: the lower z of the ends; else the crossings of the rim) lowers *low.
bool ISegmentCircleMin(Vec3 p, Vec3 q, float r, float* low)
{
    const float r2 = r * r;
    const bool pin = p.x * p.x + p.y * p.y < r2, qin = q.x * q.x + q.y * q.y < r2;
    if (pin && qin)
    {
        *low = std::fmin(*low, std::fmin(p.z, q.z));
        return true;
    }
    // Solves |p + t d| = r in the xy plane as a t² + b t + c = 0. From x = -2 to 2 with r = 1: a =
    // 16, b = -16, c = 3, so t is 0.25 and 0.75; if z runs from 0 to 4, the crossings lie at z 1
    // and 3 and *low takes 1.
    const Vec3 d = ISub(q, p);
    const float a = d.x * d.x + d.y * d.y, b = 2 * (p.x * d.x + p.y * d.y), c = p.x * p.x + p.y * p.y - r2;
    // The ends share one xy position, which is outside the disc by now, so there is nothing to
    // cross and a must not become a divisor.
    if (a <= 0)
        return false;
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return false;
    const float s = std::sqrt(disc);
    bool met = false;
    for (float t : {(-b - s) / (2 * a), (-b + s) / (2 * a)})
        if (t >= 0 && t <= 1)
        {
            *low = std::fmin(*low, p.z + t * d.z);
            met = true;
        }
    return met;
}

// One triangle (corners relative to the circle's centre) against the circle.
bool ITriQueryCircle(Vec3 a, Vec3 b, Vec3 c, float r, uint32_t flags, float* altitude, Vec3* normalSum)
{
    float local = INFINITY;
    bool crossed = false;
    // Plain |= keeps all three calls running, because a later edge can still lower local after an
    // earlier one has met the circle.
    crossed |= ISegmentCircleMin(a, b, r, &local);
    crossed |= ISegmentCircleMin(b, c, r, &local);
    crossed |= ISegmentCircleMin(c, a, r, &local);
    const Vec3 n = ITriUpNormal(a, b, c);
    // Adds the unit normal whatever the triangle's size, so large and small triangles that touch
    // the circle count the same.
    auto addNormal = [&]()
    {
        if (flags & QUERY_NORMAL)
            *normalSum = {normalSum->x + n.x, normalSum->y + n.y, normalSum->z + n.z};
    };
    if (!crossed)
    {
        // A corner inside the disc normally makes an edge report a meeting, so this covers what
        // rounding loses there.
        const float r2 = r * r;
        if (a.x * a.x + a.y * a.y < r2 || b.x * b.x + b.y * b.y < r2 || c.x * c.x + c.y * c.y < r2)
        {
            if (flags & QUERY_ALTITUDE)
                *altitude = std::fmin(*altitude, std::fmin(a.z, std::fmin(b.z, c.z)));
            addNormal();
            return true;
        }
        // With no edge met, either the circle lies wholly inside the triangle or the two are
        // apart.
        if (!IOriginInside(a, b, c))
            return false;
    }
    // local is still INFINITY when no edge met the disc, and then the minimum leaves *altitude
    // alone.
    if (flags & QUERY_ALTITUDE)
    {
        *altitude = std::fmin(*altitude, local);
        // The plane is n.p + d = 0, and h is the length of the normal's horizontal part, whose
        // direction is that of the steepest slope.
        const float d = -(n.x * a.x + n.y * a.y + n.z * a.z);
        const float h = std::sqrt(n.x * n.x + n.y * n.y);
        // A level triangle has h = 0 and the same z everywhere, so the other branch takes a.z. The
        // n.z test guards the division below.
        if (h > 0 && n.z != 0)
        {
            // The rim point where the plane is highest (smallest z).
            float best = INFINITY;
            Vec3 at = {};
            for (float s : {1.0f, -1.0f})
            {
                // Steepest rise and fall lie at opposite points of the rim. With n = (0.6, 0,
                // -0.8), d = 0 and r = 2 they are x = 2 and x = -2, at z 1.5 and -1.5, and the
                // second is kept as the higher.
                const Vec3 p = {s * r * n.x / h, s * r * n.y / h, 0};
                const float z = -(n.x * p.x + n.y * p.y + d) / n.z;
                if (z < best)
                    best = z, at = {p.x, p.y, z};
            }
            // Where edges cut the disc, the rim point may lie off the triangle. Moving the corners
            // by it lets IOriginInside decide; an uncut circle lies wholly on the triangle and
            // needs no test.
            if (!crossed || IOriginInside(ISub(a, at), ISub(b, at), ISub(c, at)))
                *altitude = std::fmin(*altitude, best);
        }
        else
            *altitude = std::fmin(*altitude, a.z);
    }
    addNormal();
    return true;
}

// Counts cells with exclusive ends, though it is called samples: a walk over x0 to x1 also reads
// sample x1 as the right edge of the last cell.
struct ISampleRect
{
    unsigned x0, y0, x1, y1;
};

// The samples and chunks under a circle's bounding square clipped to the map; false when none.
bool ICircleRects(const Terrain* t, const Circle& circle, ISampleRect* samples, TrnChunkRect* chunks)
{
    const Rect& m = t->mapRect;
    const float x0 = std::fmax(circle.x - circle.radius, m.x0), x1 = std::fmin(circle.x + circle.radius, m.x1);
    const float y0 = std::fmax(circle.y - circle.radius, m.y0), y1 = std::fmin(circle.y + circle.radius, m.y1);
    if (!(x0 < x1) || !(y0 < y1))
        return false;
    // Low ends round down and high ends up, so a partly covered cell is included: 1.5 to 3.2
    // spacings gives cells 1 to 3, with x1 = 4. Rows count from the top, so the square's upper
    // edge y1 gives samples->y0.
    samples->x0 = MathFloorU((x0 - m.x0) / TRN_XY_DIST);
    samples->y0 = MathFloorU((m.y1 - y1) / TRN_XY_DIST);
    samples->x1 = std::min(MathCeilU((x1 - m.x0) / TRN_XY_DIST), t->dims.x);
    samples->y1 = std::min(MathCeilU((m.y1 - y0) / TRN_XY_DIST), t->dims.y);
    // The chunk ends below round up the same way: x1 = 33 gives (33 + 31) / 32 = 2 chunks.
    if (samples->x0 >= samples->x1 || samples->y0 >= samples->y1)
        return false;
    *chunks = {samples->x0 / TRN_CHUNK_SIZE, samples->y0 / TRN_CHUNK_SIZE, (samples->x1 + 31) / TRN_CHUNK_SIZE,
               (samples->y1 + 31) / TRN_CHUNK_SIZE};
    return true;
}

// The cells of a sample rectangle, two triangles each.
bool ICellsQueryCircle(const Terrain* t, ISampleRect cells, const Circle& circle, uint32_t flags, float* altitude,
                       Vec3* normalSum)
{
    bool found = false;
    // Moves the circle's centre to the origin, as the triangle tests expect. Its z is 0, so
    // heights come through unchanged.
    const Vec3 o = {circle.x, circle.y, 0};
    for (unsigned y = cells.y0; y < cells.y1; ++y)
        for (unsigned x = cells.x0; x < cells.x1; ++x)
        {
            const Vec3 tl = ISub(ISample(t, x, y), o), tr = ISub(ISample(t, x + 1, y), o);
            const Vec3 bl = ISub(ISample(t, x, y + 1), o), br = ISub(ISample(t, x + 1, y + 1), o);
            // A cell is split along the diagonal from top right to bottom left. IChunkSegment,
            // TrnQueryNormalAt and IGeoCollect use the same split and must change together with
            // it, or the queries would disagree about the surface.
            found |= ITriQueryCircle(tl, tr, bl, circle.radius, flags, altitude, normalSum);
            found |= ITriQueryCircle(tr, br, bl, circle.radius, flags, altitude, normalSum);
        }
    return found;
}

// ---- The drawn triangles of a chunk ---------------------------------------------------------

struct IBoxRect
{
    float x0, y0, x1, y1; // world
};

IBoxRect IBoxWorld(const Terrain* t, const TrnChunk* chunk, unsigned box)
{
    const TrnTables& tab = TrnGetTables();
    const TrnPoint16 c = tab.boxCorner[box];
    const float s = (float)tab.boxSize[box] * TRN_XY_DIST;
    const float x0 = t->mapRect.x0 + (float)(chunk->coord.x * TRN_CHUNK_SIZE + c.x) * TRN_XY_DIST;
    const float y1 = t->mapRect.y1 - (float)(chunk->coord.y * TRN_CHUNK_SIZE + c.y) * TRN_XY_DIST;
    // The box corner is its top left, and world y falls as rows grow, so the box reaches down from
    // y1 to y1 - s.
    return {x0, y1 - s, x0 + s, y1};
}

// The chunk's drawn boxes and triangles, filtered: boxFilter answers 0 drop, 1 open or list, 2
// wholly taken (not opened); nodeFilter whether a node is worth opening or taking; take gets each
// leaf triangle's world corners.
template <typename BoxFilter, typename NodeFilter, typename Take>
void IWalkDrawn(const Terrain* t, const TrnChunk* chunk, BoxFilter boxFilter, NodeFilter nodeFilter, Take take)
{
    const TrnBoxState* state = chunk->query;
    // Room for the finest case, in which each of the chunk's 32 by 32 cells is a box of its own.
    uint16_t leaves[TRN_CHUNK_SIZE * TRN_CHUNK_SIZE];
    unsigned leafCount = 0;
    // An undivided chunk goes to its triangles without boxFilter being asked, so nodeFilter must
    // be able to reject on its own.
    if (!TrnBoxIsSplit(state, 0))
        leaves[leafCount++] = 0;
    else
    {
        // Opening a box replaces one entry with four, so the stack grows by 3 a level: 4 + 3 * 4 =
        // 16 entries for the five levels from 16-cell boxes down to single cells.
        uint16_t stack[4 * 8];
        unsigned depth = 0;
        // Pushed in reverse so that box 1 is popped first.
        for (unsigned k = 4; k >= 1; --k)
            stack[depth++] = (uint16_t)k;
        while (depth)
        {
            const unsigned b = stack[--depth];
            if (!TrnBoxExists(state, b))
                continue;
            const unsigned verdict = boxFilter(b);
            // Verdicts 0 and 2 both end here. The difference lies with the filter, which has
            // already recorded its own result before answering 2.
            if (verdict != 1)
                continue;
            // The index test comes first because boxes from TRN_SPLIT_BOXES up are single cells
            // and have no split to ask about.
            if (b < TRN_SPLIT_BOXES && TrnBoxIsSplit(state, b))
            {
                // The children of box b are 4b + 1 to 4b + 4, so box 2 opens into 9 to 12.
                for (unsigned k = 4; k >= 1; --k)
                    stack[depth++] = (uint16_t)(4 * b + k);
            }
            else
                leaves[leafCount++] = (uint16_t)b;
        }
    }
    // Triangle corners arrive relative to the chunk, so its first sample is added before the
    // height is looked up.
    const unsigned sx0 = chunk->coord.x * TRN_CHUNK_SIZE, sy0 = chunk->coord.y * TRN_CHUNK_SIZE;
    auto world = [&](const TrnPoint16* q, Vec3* p)
    {
        for (unsigned k = 0; k < 3; ++k)
            p[k] = ISample(t, sx0 + q[k].x, sy0 + q[k].y);
    };
    // The node filter sees parent triangles as well as leaves, and a rejected parent is not
    // opened. A filter must therefore accept a parent whenever it could accept some part of it.
    for (unsigned i = 0; i < leafCount; ++i)
        TrnForEachTriangle(
            state, leaves[i],
            [&](const TrnPoint16* q, bool leaf)
            {
                Vec3 p[3];
                world(q, p);
                return nodeFilter(p, leaf);
            },
            [&](const TrnPoint16* q)
            {
                Vec3 p[3];
                world(q, p);
                take(p);
            });
}

// The chunk ready for drawn-surface queries: triangulated once, running updates when needed.
void IWaitForChunk(Terrain* terrain, TrnChunk* chunk)
{
    // Call this before IWalkDrawn, which reads the chunk's triangulation as it stands. A chunk
    // that is not pending returns at once.
    if (chunk->FlagTest(CHUNK_FLAG_PENDING))
        TrnUpdateWaitForChunk(terrain, chunk, LOD_WAIT_ALLOWANCE);
}

// Whether the circle (radius r at the origin) meets the xy triangle.
bool ITriMeetsCircle(const Vec3 p[3], float r)
{
    // Only the hit matters here, so the lowest z goes into a throwaway. The inside test catches a
    // circle that lies within the triangle and touches no edge.
    float ignored = INFINITY;
    return ISegmentCircleMin(p[0], p[1], r, &ignored) | ISegmentCircleMin(p[1], p[2], r, &ignored) |
           ISegmentCircleMin(p[2], p[0], r, &ignored) || IOriginInside(p[0], p[1], p[2]);
}

// ---- Segments ---------------------------------------------------------------------------------

bool ISegmentPlane(const Plane& n, Vec3 a, Vec3 b, Vec3 u, float minFraction, float* fraction)
{
    // One-sided: a segment travelling with the normal comes from behind the plane and does not
    // count.
    if (n.nx * u.x + n.ny * u.y + n.nz * u.z > 0)
        return false;
    const float da = n.nx * a.x + n.ny * a.y + n.nz * a.z + n.d, db = n.nx * b.x + n.ny * b.y + n.nz * b.z + n.d;
    if ((da > 0 && db > 0) || (da < 0 && db < 0))
        return false;
    // Signed distances 6 at a and -2 at b give 6 / (6 + 2) = 0.75. Equal distances can only both
    // be 0 here, a segment lying in the plane, which counts from its start.
    const float f = da == db ? 0 : da / (da - db);
    if (f < minFraction)
        return false;
    *fraction = f;
    return true;
}

// Takes a and b in either order, and ranges that only touch overlap.
inline bool IRangesOverlap(float a, float b, float lo, float hi)
{
    return std::fmin(a, b) <= hi && std::fmax(a, b) >= lo;
}

bool IChunkSegment(const Terrain* t, Coord2u coord, Vec3 a, Vec3 b, Vec3 u, float minFraction, float* fraction)
{
    const Rect& m = t->mapRect;
    const float x0 = m.x0 + (float)coord.x * TRN_CHUNK_WORLD, y1 = m.y1 - (float)coord.y * TRN_CHUNK_WORLD;
    // Stored by TrnMapCalcChunkRanges in the same row order. A segment passing wholly above or
    // below the chunk is dropped here before its cells are walked.
    const TrnChunkRange& range = t->map.ranges[coord.y * t->gridDims.x + coord.x];
    if (!IRangesOverlap(a.x, b.x, x0, x0 + TRN_CHUNK_WORLD) || !IRangesOverlap(a.y, b.y, y1 - TRN_CHUNK_WORLD, y1) ||
        !IRangesOverlap(a.z, b.z, range.min, range.max))
        return false;
    GridWalker walk;
    GridWalkInit(&walk, {x0, y1 - TRN_CHUNK_WORLD, x0 + TRN_CHUNK_WORLD, y1}, TRN_CHUNK_SIZE, TRN_CHUNK_SIZE);
    if (!GridWalkBeginSegment(&walk, {a.x, a.y}, {b.x, b.y}))
        return false;
    const Vec3 d = ISub(b, a);
    do
    {
        // The walk covers this chunk's cells only, so the chunk's first sample is added to get map
        // samples.
        const unsigned sx = coord.x * TRN_CHUNK_SIZE + walk.cellX, sy = coord.y * TRN_CHUNK_SIZE + walk.cellY;
        const Vec3 tl = ISample(t, sx, sy), tr = ISample(t, sx + 1, sy);
        const Vec3 bl = ISample(t, sx, sy + 1), br = ISample(t, sx + 1, sy + 1);
        Plane plane;
        float f = 0;
        MathPlaneFromPoints(&plane, tl, tr, bl);
        if (ISegmentPlane(plane, a, b, u, minFraction, &f))
        {
            const float x = a.x + f * d.x, y = a.y + f * d.y;
            // The plane hit must also lie in the upper left triangle, where the distances right of
            // and below tl add up to at most one spacing: 0.25 right and 0.5 down passes, since
            // 0.5 <= 0.75.
            if (x >= tl.x && y <= tl.y && (tl.y - y) <= (tr.x - x))
            {
                *fraction = f;
                // Cells come in order along the segment, so the first cell with a hit ends the
                // search.
                return true;
            }
        }
        MathPlaneFromPoints(&plane, tr, br, bl);
        if (ISegmentPlane(plane, a, b, u, minFraction, &f))
        {
            const float x = a.x + f * d.x, y = a.y + f * d.y;
            // The lower right triangle mirrors the test: the height above the bottom edge may not
            // exceed the distance from the left edge.
            if (x <= tr.x && y >= bl.y && (y - bl.y) <= (x - bl.x))
            {
                *fraction = f;
                return true;
            }
        }
    } while (GridWalkNext(&walk));
    return false;
}

bool IQuerySegment(const Terrain* t, Vec3 a, Vec3 b, float minFraction, float* fraction)
{
    *fraction = 0;
    GridWalker walk;
    GridWalkInit(&walk, t->mapRect, t->gridDims.x, t->gridDims.y);
    if (!GridWalkBeginSegment(&walk, {a.x, a.y}, {b.x, b.y}))
        return false;
    const Vec3 u = IUnit(ISub(b, a));
    float water = 0;
    bool waterHit = false;
    // Water is a level plane at z 0 that covers the map rectangle only, so its crossing point has
    // to be checked against the map. It is worked out once, before the chunks are walked.
    if (t->createFlags & TRN_CREATE_WATER_CLAMP)
    {
        // The normal points to negative z, which is up, so water is hit from above only.
        static const Plane s_water = {0, 0, -1, 0};
        if (ISegmentPlane(s_water, a, b, u, minFraction, &water))
        {
            const float x = a.x + water * (b.x - a.x), y = a.y + water * (b.y - a.y);
            const Rect& m = t->mapRect;
            waterHit = x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1;
        }
    }
    do
    {
        float f = 0;
        // Ground and water compete for the first hit: ground at 0.6 and water at 0.4 along the
        // segment gives 0.4.
        if (IChunkSegment(t, {walk.cellX, walk.cellY}, a, b, u, minFraction, &f))
        {
            *fraction = waterHit ? std::fmin(f, water) : f;
            return true;
        }
    } while (GridWalkNext(&walk));
    // No ground was met, so the water crossing alone decides the result; without one *fraction
    // stays 0.
    if (waterHit)
        *fraction = water;
    return waterHit;
}

// ---- Line -------------------------------------------------------------------------------------

// The parameter range [t0, t1] of the segment f + t d (t in 0..1) inside the xy triangle.
bool IClipToTriangle(const Vec3 p[3], Vec2 f, Vec2 d, float* t0, float* t1)
{
    // Orientation of the triangle, so that inside is on the positive side of every edge.
    const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (area == 0)
        return false;
    // Flips the edge tests for a clockwise triangle, so the callers' corner order does not matter.
    const float sign = area > 0 ? 1.0f : -1.0f;
    float lo = 0, hi = 1;
    for (unsigned k = 0; k < 3; ++k)
    {
        const Vec3 a = p[k], b = p[(k + 1) % 3];
        // side(q) = sign * cross(b - a, q - a): >= 0 inside.
        const float ex = b.x - a.x, ey = b.y - a.y;
        // The side value along the line is s0 + t ds, so each edge limits t from one direction
        // only.
        const float s0 = sign * (ex * (f.y - a.y) - ey * (f.x - a.x));
        const float ds = sign * (ex * d.y - ey * d.x);
        // Widens the triangle a little so that a line running along a shared edge is not lost to
        // rounding in both neighbours.
        const float slack = 1e-4f * std::fabs(area) / std::sqrt(ex * ex + ey * ey);
        if (ds == 0)
        {
            // The line runs parallel to this edge: it is outside for its whole length or not
            // limited by this edge at all.
            if (s0 < -slack)
                return false;
            continue;
        }
        // t is where the line reaches the widened edge. A rising side value means it enters there
        // and raises lo, a falling one that it leaves and lowers hi. Leaving slack aside, s0 = -2
        // and ds = 4 enter at 0.5.
        const float t = (-slack - s0) / ds;
        if (ds > 0)
            lo = std::fmax(lo, t);
        else
            hi = std::fmin(hi, t);
        if (lo > hi)
            return false;
    }
    *t0 = lo;
    *t1 = hi;
    return true;
}

float IPlaneZ(const Vec3 p[3], float x, float y)
{
    const Vec3 n = ICross(ISub(p[1], p[0]), ISub(p[2], p[0]));
    // A triangle that is upright or without area has no single z at (x, y), so a corner's height
    // is used.
    if (n.z == 0)
        return p[0].z;
    return p[0].z - (n.x * (x - p[0].x) + n.y * (y - p[0].y)) / n.z;
}

// Appends points closer than 0.1 in every coordinate to their successor only when they are among
// the first two; the last point always.
void IAppendFiltered(const TArray<Vec3>& points, TArray<Vec3>* out)
{
    const unsigned count = points.Count();
    for (unsigned i = 0; i < count; ++i)
    {
        // With three or more points, each but the last is dropped when it is within 0.1 of its
        // successor on all axes. The comparison is with the next input point, so a close run keeps
        // its last one: x of 0, 0.05, 0.1 and 5 leaves 0.1 and 5. A line of two points keeps both.
        if (count > 2 && i + 1 < count)
        {
            const Vec3 &p = points[i], &q = points[i + 1];
            if (std::fabs(p.x - q.x) <= 0.1f && std::fabs(p.y - q.y) <= 0.1f && std::fabs(p.z - q.z) <= 0.1f)
                continue;
        }
        out->Add(points[i]);
    }
}

// ---- Geosets ----------------------------------------------------------------------------------

void IGeoFinish(HGrGeoset* geoset, uint32_t* signature, bool* changed)
{
    const TArray<Vec3>& v = IGeoVertices();
    // Start value of a running hash over the raw vertex bytes. The result is a signature the
    // caller keeps between queries, and the vertex count is mixed in last.
    uint32_t s = 0x325D1EAE;
    const uint8_t* bytes = (const uint8_t*)v.Ptr();
    for (size_t i = 0, n = (size_t)v.Count() * sizeof(Vec3); i < n; ++i)
        s = s + (g_hashKeyTable[s >> 24] ^ g_hashKeyTable[bytes[i]] ^ (s >> 6));
    s ^= v.Count();
    // Same vertices as last time: the geoset is kept and not rebuilt. The handle is tested too,
    // because a matching signature is no use without a geoset.
    if (s == *signature && *geoset)
    {
        *changed = false;
        return;
    }
    *signature = s;
    // The old geoset is released before the handle is overwritten, or it would leak.
    HandleCloseSafe(*geoset);
    const unsigned count = v.Count();
    // Rounded up to an even number of entries: 9 vertices allocate 10, of which 9 are filled. The
    // array is handed over with GR_GEOSET_TRANSFER_INDICES and is not freed here.
    uint16_t* indices = (uint16_t*)ALLOC(((count + 1) & ~1u) * sizeof(uint16_t));
    for (unsigned i = 0; i < count; ++i)
        indices[i] = (uint16_t)i;
    *geoset = GrGeosetCreate(count, 1, v.Ptr(), count, indices, GR_GEOSET_TRANSFER_INDICES);
    *changed = true;
}

// Resets the signature along with the handle and reports a change even if there was no geoset
// before.
void IGeoNothing(HGrGeoset* geoset, uint32_t* signature, bool* changed)
{
    HandleCloseSafe(*geoset);
    *geoset = HGrGeoset();
    *signature = 0;
    *changed = true;
}

// The geoset of the collected vertices, or none.
void IGeoDone(HGrGeoset* geoset, uint32_t* signature, bool* changed)
{
    if (IGeoVertices().Count())
        IGeoFinish(geoset, signature, changed);
    else
        IGeoNothing(geoset, signature, changed);
}

// Appends a triangle unless the geoset is full (logged once a query).
void IGeoAdd(const Vec3 p[3], bool* full)
{
    TArray<Vec3>& v = IGeoVertices();
    // Tested for all three corners, so a triangle is stored whole or not at all. 16380 vertices
    // still take one more triangle, 16383 take none.
    if (v.Count() + 3 > GEO_MAX_VERTICES)
    {
        if (!*full)
            LogMsg(LOG_ERROR, "Terrain: decal geoset over %u vertices; the rest is left out", GEO_MAX_VERTICES);
        *full = true;
        return;
    }
    v.Append(p, 3);
}

// The chunks of a world rectangle within the loaded ones.
TrnChunkRect IWorldRectToChunks(const Terrain* t, const Rect& r)
{
    const Rect& m = t->mapRect;
    const TrnChunkRect& loaded = t->update.loaded;
    // Offsets are raised to 0 before the unsigned conversion, as a rectangle may begin outside the
    // map. Rows count from the top, so the upper edge r.y1 gives the first row.
    TrnChunkRect c = {MathFloorU(std::fmax(0.0f, (r.x0 - m.x0) / TRN_CHUNK_WORLD)),
                      MathFloorU(std::fmax(0.0f, (m.y1 - r.y1) / TRN_CHUNK_WORLD)),
                      MathCeilU(std::fmax(0.0f, (r.x1 - m.x0) / TRN_CHUNK_WORLD)),
                      MathCeilU(std::fmax(0.0f, (m.y1 - r.y0) / TRN_CHUNK_WORLD))};
    c.x0 = std::max(c.x0, loaded.x0), c.y0 = std::max(c.y0, loaded.y0);
    c.x1 = std::min(c.x1, loaded.x1), c.y1 = std::min(c.y1, loaded.y1);
    // May be empty when the rectangle misses the loaded chunks, so callers test Empty() before
    // walking it.
    return c;
}

// Whether segment p..q meets the rectangle (slab clipping).
bool ISegmentMeetsRect(Vec2 p, Vec2 q, const IBoxRect& r)
{
    // lo to hi is the part of the segment inside both slabs so far. From (0, 0) to (4, 4) against
    // x 1 to 2 and y 3 to 4, x allows 0.25 to 0.5 and y 0.75 to 1; they do not meet, so it is a
    // miss.
    float lo = 0, hi = 1;
    const float d[2] = {q.x - p.x, q.y - p.y}, s[2] = {p.x, p.y};
    const float mins[2] = {r.x0, r.y0}, maxs[2] = {r.x1, r.y1};
    for (unsigned k = 0; k < 2; ++k)
    {
        // No movement on this axis, so the position alone decides and the division is avoided. A
        // segment of length 0 thus becomes a point test.
        if (d[k] == 0)
        {
            if (s[k] < mins[k] || s[k] > maxs[k])
                return false;
            continue;
        }
        float t0 = (mins[k] - s[k]) / d[k], t1 = (maxs[k] - s[k]) / d[k];
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::fmax(lo, t0);
        hi = std::fmin(hi, t1);
        if (lo > hi)
            return false;
    }
    return true;
}

// Works for a convex quad whose corners run clockwise with y up, such as (0, 0), (0, 1), (1, 1),
// (1, 0). The other winding contains nothing, and points on an edge are outside.
bool IQuadContains(const Vec2 quad[4], Vec2 q)
{
    for (unsigned i = 0; i < 4; ++i)
    {
        const Vec2 a = quad[i], b = quad[(i + 1) % 4];
        if (!((b.y - a.y) * (q.x - a.x) > (q.y - a.y) * (b.x - a.x)))
            return false;
    }
    return true;
}

bool ISegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d)
{
    const float den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    // Parallel segments never count as crossing, even when they overlap.
    if (den == 0)
        return false;
    const float s = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
    const float u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
    return s >= 0 && s <= 1 && u >= 0 && u <= 1;
}

// The geoset of the triangles a filter picks: drawn ones in chunks with records, full-resolution
// cells elsewhere.
template <typename RectTest, typename TriTest>
void IGeoCollect(Terrain* t, TrnChunkRect chunks, RectTest rectTest, TriTest triTest)
{
    // Clears the previous query's vertices; IGeoDone then builds from what is collected here.
    IGeoVertices().SetCount(0);
    bool full = false;
    for (unsigned cy = chunks.y0; cy < chunks.y1; ++cy)
        for (unsigned cx = chunks.x0; cx < chunks.x1; ++cx)
        {
            TrnChunk* chunk = TrnChunkGet(t, {cx, cy});
            if (chunk)
            {
                // Has to come before the walk, which reads the chunk's current triangulation.
                IWaitForChunk(t, chunk);
                IWalkDrawn(
                    t, chunk, [&](unsigned b) { return rectTest(IBoxWorld(t, chunk, b)) ? 1u : 0u; },
                    [&](const Vec3* p, bool) { return triTest(p); }, [&](const Vec3* p) { IGeoAdd(p, &full); });
                continue;
            }
            for (unsigned y = cy * TRN_CHUNK_SIZE; y < (cy + 1) * TRN_CHUNK_SIZE; ++y)
                for (unsigned x = cx * TRN_CHUNK_SIZE; x < (cx + 1) * TRN_CHUNK_SIZE; ++x)
                {
                    const Vec3 tl = ISample(t, x, y), tr = ISample(t, x + 1, y);
                    const Vec3 bl = ISample(t, x, y + 1), br = ISample(t, x + 1, y + 1);
                    // Without a chunk record only the rectangle test applies: a cell that passes
                    // adds both triangles, and triTest is not asked.
                    if (!rectTest(IBoxRect{tl.x, bl.y, tr.x, tl.y}))
                        continue;
                    const Vec3 a[3] = {tl, tr, bl}, b[3] = {br, tr, bl};
                    IGeoAdd(a, &full);
                    IGeoAdd(b, &full);
                }
        }
}

} // namespace

// ---- Altitude -----------------------------------------------------------------------------------

bool TrnQueryAltitude(Terrain* terrain, const Circle& circleIn, float* altitude, Vec3* normal)
{
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(circleIn.radius >= 0, "circle.radius >= 0");
    Circle circle = circleIn;
    // A radius of 0 asks about a point; raising it to 1 gives the edge and rim tests a real disc.
    circle.radius = std::fmax(circle.radius, 1.0f);
    ISampleRect samples;
    TrnChunkRect chunks;
    // Off the map the altitude is 0 and *normal is not written, so callers must heed the false
    // result.
    if (!ICircleRects(terrain, circle, &samples, &chunks))
    {
        if (altitude)
            *altitude = 0;
        return false;
    }
    // A null pointer means that the caller does not want that result, and its work is skipped.
    const uint32_t flags = (altitude ? QUERY_ALTITUDE : 0) | (normal ? QUERY_NORMAL : 0);
    float low = INFINITY;
    Vec3 sum = {0, 0, 0};
    bool found = ICellsQueryCircle(terrain, samples, circle, flags, &low, &sum);
    if (normal)
        *normal = found ? IUnit(sum) : Vec3{0, 0, 0};
    // A z above 0 lies below the water level, so the altitude is lifted to the surface: 35 becomes
    // 0, while -12 stays.
    if ((terrain->createFlags & TRN_CREATE_WATER_CLAMP) && found && low > 0)
    {
        low = 0;
        if (normal)
            *normal = {0, 0, -1};
    }
    if (altitude)
        *altitude = found ? low : 0;
    return found;
}

bool TrnQueryAltitudeLod(Terrain* terrain, const Circle& circleIn, float* altitude)
{
    TrnAssertClient(terrain);
    ASSERT_TEXT(circleIn.radius >= 0, "circle.radius >= 0");
    Circle circle = circleIn;
    circle.radius = std::fmax(circle.radius, 1.0f);
    ISampleRect samples;
    TrnChunkRect chunks;
    *altitude = 0;
    if (!ICircleRects(terrain, circle, &samples, &chunks))
        return false;
    const TrnTables& tab = TrnGetTables();
    const float r = circle.radius, r2 = r * r;
    float low = INFINITY;
    bool found = false;
    for (unsigned cy = chunks.y0; cy < chunks.y1; ++cy)
        for (unsigned cx = chunks.x0; cx < chunks.x1; ++cx)
        {
            TrnChunk* chunk = TrnChunkGet(terrain, {cx, cy});
            if (!chunk)
            {
                // Clipped to this chunk, so that cells of neighbouring chunks are not answered
                // here as well: cells 20 to 40 shrink to 32 to 40 in chunk column 1.
                const ISampleRect cells = {std::max(samples.x0, cx * TRN_CHUNK_SIZE),
                                           std::max(samples.y0, cy * TRN_CHUNK_SIZE),
                                           std::min(samples.x1, (cx + 1) * TRN_CHUNK_SIZE),
                                           std::min(samples.y1, (cy + 1) * TRN_CHUNK_SIZE)};
                Vec3 unused = {};
                found |= ICellsQueryCircle(terrain, cells, circle, QUERY_ALTITUDE, &low, &unused);
                continue;
            }
            IWaitForChunk(terrain, chunk);
            const unsigned sx0 = cx * TRN_CHUNK_SIZE, sy0 = cy * TRN_CHUNK_SIZE;
            IWalkDrawn(
                terrain, chunk,
                [&](unsigned b) -> unsigned
                {
                    const IBoxRect w = IBoxWorld(terrain, chunk, b);
                    const float xs[2] = {w.x0 - circle.x, w.x1 - circle.x}, ys[2] = {w.y0 - circle.y, w.y1 - circle.y};
                    // A disc is convex, so a box with all four corners inside it lies inside as a
                    // whole.
                    unsigned inside = 0;
                    for (float x : xs)
                        for (float y : ys)
                            inside += x * x + y * y < r2;
                    if (inside == 4)
                    {
                        // Wholly inside: its highest sample answers at once, and counts as found.
                        const TrnPoint16 c = tab.boxCorner[b];
                        float z;
                        // Boxes from this index up are a single cell, so their four corner samples
                        // are compared directly.
                        if (b >= TRN_SPLIT_BOXES)
                            z = std::fmin(std::fmin(TrnMapHeight(&terrain->map, sx0 + c.x, sy0 + c.y),
                                                    TrnMapHeight(&terrain->map, sx0 + c.x + 1, sy0 + c.y)),
                                          std::fmin(TrnMapHeight(&terrain->map, sx0 + c.x, sy0 + c.y + 1),
                                                    TrnMapHeight(&terrain->map, sx0 + c.x + 1, sy0 + c.y + 1)));
                        else
                        {
                            // For larger boxes peakField gives the highest sample as an index into
                            // vertexCoord, which saves scanning the box.
                            const TrnPoint16 v = tab.vertexCoord[chunk->peakField[b]];
                            z = TrnMapHeight(&terrain->map, sx0 + v.x, sy0 + v.y);
                        }
                        low = std::fmin(low, z);
                        found = true;
                        return 2;
                    }
                    // Overlap is tested against the circle's bounding square. A box near the
                    // square's corner may pass without touching the disc; the triangle test below
                    // then rejects it.
                    if (inside || (xs[0] <= r && xs[1] >= -r && ys[0] <= r && ys[1] >= -r))
                        return 1;
                    return 0;
                },
                [&](const Vec3* p, bool leaf)
                {
                    const Vec3 o = {circle.x, circle.y, 0};
                    Vec3 unused = {};
                    // Leaves lower low here, inside the filter, while parent triangles are only
                    // hit-tested because their plane is not the drawn surface. The take callback
                    // then just records that something was found.
                    return ITriQueryCircle(ISub(p[0], o), ISub(p[1], o), ISub(p[2], o), r, leaf ? QUERY_ALTITUDE : 0,
                                           &low, &unused);
                },
                [&](const Vec3*) { found = true; });
        }
    if ((terrain->createFlags & TRN_CREATE_WATER_CLAMP) && found && low > 0)
        low = 0;
    *altitude = found ? low : 0;
    return found;
}

// ---- Normals ------------------------------------------------------------------------------------

bool TrnQueryNormalAt(Terrain* terrain, const Vec2& point, Vec3* normal)
{
    TrnAssertClient(terrain);
    const Rect& m = terrain->mapRect;
    const float fx = point.x - m.x0, fy = m.y1 - point.y;
    // The far edges are excluded, so a point exactly on the right or bottom border has no normal.
    if (fx < 0 || fy < 0 || fx >= (float)terrain->dims.x * TRN_XY_DIST || fy >= (float)terrain->dims.y * TRN_XY_DIST)
        return false;
    // The division can round up to dims for a point just inside the border; the minimum keeps it
    // in the last cell.
    const unsigned x = std::min(MathFloorU(fx / TRN_XY_DIST), terrain->dims.x - 1);
    const unsigned y = std::min(MathFloorU(fy / TRN_XY_DIST), terrain->dims.y - 1);
    const float lx = fx - (float)x * TRN_XY_DIST, ly = fy - (float)y * TRN_XY_DIST;
    const TrnMap& map = terrain->map;
    const float tl = TrnMapHeight(&map, x, y), tr = TrnMapHeight(&map, x + 1, y);
    const float bl = TrnMapHeight(&map, x, y + 1), br = TrnMapHeight(&map, x + 1, y + 1);
    // lx + ly up to one spacing is the upper left triangle, the diagonal included. The vector is
    // (dz/dx, dz/dy, -1) times the spacing squared, with each slope taken from two samples one
    // spacing apart, so the constant must change along with the spacing.
    const Vec3 n = lx + ly <= TRN_XY_DIST ? Vec3{TRN_XY_DIST * (tr - tl), TRN_XY_DIST * (tl - bl), -9216.0f}
                                          : Vec3{TRN_XY_DIST * (br - bl), TRN_XY_DIST * (tr - br), -9216.0f};
    *normal = IUnit(n);
    return true;
}

void TrnQuerySmoothNormal(Terrain* terrain, const Circle& circle, Vec3* normal)
{
    TrnAssertClient(terrain);
    ASSERT_TEXT(circle.radius >= 0, "circle.radius >= 0");
    *normal = {0, 0, 0};
    // A circle smaller than one spacing may hold no sample at all, so the normal of the triangle
    // under its centre is used.
    if (circle.radius < TRN_XY_DIST)
    {
        TrnQueryNormalAt(terrain, {circle.x, circle.y}, normal);
        return;
    }
    const Rect& m = terrain->mapRect;
    const float r = circle.radius;
    const Rect square = {circle.x - r, circle.y - r, circle.x + r, circle.y + r};
    Rect bounds;
    MathRectIntersect(&bounds, square, m);
    if (!(bounds.x0 < bounds.x1) || !(bounds.y0 < bounds.y1))
        return;
    unsigned x0 = MathFloorU((bounds.x0 - m.x0) / TRN_XY_DIST), x1 = MathCeilU((bounds.x1 - m.x0) / TRN_XY_DIST);
    unsigned y0 = MathFloorU((m.y1 - bounds.y1) / TRN_XY_DIST), y1 = MathCeilU((m.y1 - bounds.y0) / TRN_XY_DIST);
    // Each sample reads its neighbours on all four sides, so the outermost ones are left out: with
    // 64 cells x runs from 1 to 63 and reads 0 to 64. Without this, x - 1 would wrap at 0.
    x0 = x0 ? x0 : 1, y0 = y0 ? y0 : 1;
    x1 = x1 >= terrain->dims.x ? terrain->dims.x - 1 : x1;
    y1 = y1 >= terrain->dims.y ? terrain->dims.y - 1 : y1;
    Vec3 sum = {0, 0, 0};
    for (unsigned y = y0; y <= y1; ++y)
        for (unsigned x = x0; x <= x1; ++x)
        {
            const Vec3 p = ISample(terrain, x, y);
            const float dx = p.x - circle.x, dy = p.y - circle.y;
            // The weight falls from 1 at the centre to 0 at the rim; halfway out it is 0.75.
            // Samples in the corners of the square come out negative and are skipped.
            const float w = 1 - (dx * dx + dy * dy) / (r * r);
            if (w < 0)
                continue;
            // The neighbours go round in the order left, up, right, down, so each consecutive pair
            // spans one of the four facets around the sample.
            const Vec3 e[4] = {ISub(ISample(terrain, x - 1, y), p), ISub(ISample(terrain, x, y - 1), p),
                               ISub(ISample(terrain, x + 1, y), p), ISub(ISample(terrain, x, y + 1), p)};
            Vec3 n = {0, 0, 0};
            for (unsigned k = 0; k < 4; ++k)
            {
                // Not brought to unit length, so steeper and thus larger facets weigh more in the
                // sum.
                Vec3 c = ICross(e[k], e[(k + 1) % 4]);
                if (c.z > 0)
                    c = {-c.x, -c.y, -c.z};
                n = {n.x + c.x, n.y + c.y, n.z + c.z};
            }
            sum = {sum.x + w * n.x, sum.y + w * n.y, sum.z + w * n.z};
        }
    *normal = IUnit(sum);
}

// ---- Rays and segments --------------------------------------------------------------------------

bool TrnQueryIntersectRay(Terrain* terrain, const Vec3& origin, const Vec3& direction, float* distance)
{
    ASSERT_TEXT(terrain, "terrain");
    // *distance is the longest reach on entry and the hit distance on return, capped by RAY_LIMIT.
    // It is measured in lengths of direction, so a unit direction gives world units: reach 100 and
    // a hit at 0.25 return 25. A miss leaves it unchanged.
    const float t = std::fmin(*distance, RAY_LIMIT);
    const Vec3 b = {origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
    float fraction = 0;
    if (!IQuerySegment(terrain, origin, b, 0, &fraction))
        return false;
    *distance = fraction * t;
    return true;
}

bool TrnQueryIntersectSegment(Terrain* terrain, const Vec3& a, const Vec3& b, float* fraction)
{
    ASSERT_TEXT(terrain, "terrain");
    // Unlike the ray query, a miss overwrites the output: *fraction becomes 0.
    return IQuerySegment(terrain, a, b, 0, fraction);
}

// ---- Line ---------------------------------------------------------------------------------------

bool TrnQueryLine(Terrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* points)
{
    TrnAssertClient(terrain);
    ASSERT_TEXT(points, "lineVertices");
    TArray<Vec3>& line = ILinePoints();
    line.SetCount(0);
    GridWalker walk;
    GridWalkInit(&walk, terrain->mapRect, terrain->gridDims.x, terrain->gridDims.y);
    bool built = GridWalkBeginSegment(&walk, from, to) != 0;
    if (built)
    {
        float z = 0;
        // The altitude query raises the radius of 0 to 1, so the line starts at the highest ground
        // within that small disc.
        TrnQueryAltitudeLod(terrain, {from.x, from.y, 0}, &z);
        line.Add({from.x, from.y, z});
        const Vec2 d = {to.x - from.x, to.y - from.y};
        // Every chunk the segment crosses, in order: the points where the segment enters each drawn
        // triangle (from the segment's own parameter, so that each chunk continues where the
        // segment comes in), then the end on the triangle holding it.
        struct ICross2
        {
            float t, z;
        };
        // Kept outside the loop to reuse its memory, and emptied for each chunk.
        TArray<ICross2> crossings(64);
        bool haveEnd = false;
        float endZ = 0;
        do
        {
            TrnChunk* chunk = TrnChunkGet(terrain, {walk.cellX, walk.cellY});
            // In a do loop, continue still runs GridWalkNext, so the walk moves on and this chunk
            // adds no points.
            if (!chunk)
                continue;
            IWaitForChunk(terrain, chunk);
            crossings.SetCount(0);
            IWalkDrawn(
                terrain, chunk, [&](unsigned b) { return ISegmentMeetsRect(from, to, IBoxWorld(terrain, chunk, b)) ? 1u : 0u; },
                [&](const Vec3* p, bool)
                {
                    float t0, t1;
                    return IClipToTriangle(p, from, d, &t0, &t1);
                },
                [&](const Vec3* p)
                {
                    float t0, t1;
                    // The filter has already passed this triangle, but its range is not handed on,
                    // so the clip is repeated to get t0 and t1.
                    if (!IClipToTriangle(p, from, d, &t0, &t1))
                        return;
                    // t0 of 0 is the triangle holding the start, which is already in the line.
                    if (t0 > 0)
                        crossings.Add({t0, IPlaneZ(p, from.x + t0 * d.x, from.y + t0 * d.y)});
                    // hi begins at 1 in IClipToTriangle, so t1 stays 1 only if the end lies in
                    // this triangle. The first such triangle sets the end height.
                    if (t1 >= 1 && !haveEnd)
                    {
                        haveEnd = true;
                        endZ = IPlaneZ(p, to.x, to.y);
                    }
                });
            // Boxes are visited in tree order, not along the line. Sorting one chunk at a time is
            // enough, as the chunks themselves come in order.
            std::sort(crossings.begin(), crossings.end(), [](const ICross2& a, const ICross2& b) { return a.t < b.t; });
            for (const ICross2& c : crossings)
                if (c.t < 1)
                    line.Add({from.x + c.t * d.x, from.y + c.t * d.y, c.z});
        } while (GridWalkNext(&walk));
        // The end lay in no drawn triangle, for instance in a chunk without a record, so its
        // height comes from the altitude query.
        if (!haveEnd)
            TrnQueryAltitudeLod(terrain, {to.x, to.y, 0}, &endZ);
        line.Add({to.x, to.y, endZ});
        // Appends behind any points the caller already had in the array.
        IAppendFiltered(line, points);
    }
    // Guarantees the caller at least two points: a line that could not be built becomes a straight
    // one at z 0, and the result still tells whether the walk succeeded.
    if (points->Count() < 2)
    {
        points->SetCount(0);
        points->Add({from.x, from.y, 0});
        points->Add({to.x, to.y, 0});
    }
    return built;
}

// ---- Decal geosets ------------------------------------------------------------------------------

void TrnQueryGeoCircle(Terrain* terrain, const Circle& circle, HGrGeoset* geoset, uint32_t* signature, bool* changed)
{
    TrnAssertClient(terrain);
    if (circle.radius <= 0)
    {
        IGeoNothing(geoset, signature, changed);
        return;
    }
    const float r = circle.radius;
    Rect square = {circle.x - r, circle.y - r, circle.x + r, circle.y + r};
    MathRectIntersect(&square, square, terrain->mapRect);
    const TrnChunkRect chunks = IWorldRectToChunks(terrain, square);
    // Covers a circle off the map as well as one over chunks that are not loaded.
    if (!(square.x0 < square.x1) || !(square.y0 < square.y1) || chunks.Empty())
    {
        IGeoNothing(geoset, signature, changed);
        return;
    }
    // The first test compares boxes with the circle's bounding square, which is cheap and may take
    // too many; for drawn triangles the second test then checks the real circle.
    IGeoCollect(
        terrain, chunks,
        [&](const IBoxRect& b)
        { return b.x0 - circle.x <= r && b.x1 - circle.x >= -r && b.y0 - circle.y <= r && b.y1 - circle.y >= -r; },
        [&](const Vec3* p)
        {
            const Vec3 o = {circle.x, circle.y, 0};
            const Vec3 q[3] = {ISub(p[0], o), ISub(p[1], o), ISub(p[2], o)};
            return ITriMeetsCircle(q, r);
        });
    IGeoDone(geoset, signature, changed);
}

void TrnQueryGeoQuad(Terrain* terrain, const Vec2 quad[4], HGrGeoset* geoset, uint32_t* signature, bool* changed)
{
    TrnAssertClient(terrain);
    Rect bounds = {quad[0].x, quad[0].y, quad[0].x, quad[0].y};
    for (unsigned i = 1; i < 4; ++i)
        bounds = {std::fmin(bounds.x0, quad[i].x), std::fmin(bounds.y0, quad[i].y), std::fmax(bounds.x1, quad[i].x),
                  std::fmax(bounds.y1, quad[i].y)};
    MathRectIntersect(&bounds, bounds, terrain->mapRect);
    const TrnChunkRect chunks = IWorldRectToChunks(terrain, bounds);
    if (!(bounds.x0 < bounds.x1) || !(bounds.y0 < bounds.y1) || chunks.Empty())
    {
        IGeoNothing(geoset, signature, changed);
        return;
    }
    IGeoCollect(
        terrain, chunks,
        [&](const IBoxRect& b)
        {
            for (unsigned i = 0; i < 4; ++i)
                if (ISegmentMeetsRect(quad[i], quad[(i + 1) % 4], b))
                    return true;
            // No quad edge meets the box, so the box is wholly inside or wholly outside the quad,
            // and one corner decides. A quad lying inside the box was already caught by its edges.
            return IQuadContains(quad, {b.x1, b.y1});
        },
        [&](const Vec3* p)
        {
            for (unsigned i = 0; i < 4; ++i)
                for (unsigned k = 0; k < 3; ++k)
                    if (ISegmentsCross(quad[i], quad[(i + 1) % 4], {p[k].x, p[k].y}, {p[(k + 1) % 3].x, p[(k + 1) % 3].y}))
                        return true;
            // With no edges crossing, an overlap means that one shape contains the other, so
            // testing one corner of each is enough.
            return IOriginInside(ISub(p[0], {quad[0].x, quad[0].y, 0}), ISub(p[1], {quad[0].x, quad[0].y, 0}),
                                 ISub(p[2], {quad[0].x, quad[0].y, 0})) ||
                   IQuadContains(quad, {p[0].x, p[0].y});
        });
    IGeoDone(geoset, signature, changed);
}

// ---- Grid conversions ---------------------------------------------------------------------------

bool TrnQueryVertexAt(Terrain* terrain, const Vec2& point, uint32_t* sampleX, uint32_t* sampleY)
{
    ASSERT_TEXT(sampleX && sampleY, "coord");
    const float dx = point.x - terrain->mapRect.x0, dy = terrain->mapRect.y1 - point.y;
    const float half = TRN_XY_DIST / 2;
    // Accepts half a spacing beyond the map, so that border samples can be picked from both sides:
    // with 64 cells, 64.4 spacings still gives sample 64.
    if (dx < -half || dy < -half || dx >= (float)terrain->dims.x * TRN_XY_DIST + half ||
        dy >= (float)terrain->dims.y * TRN_XY_DIST + half)
        return false;
    *sampleX = (uint32_t)MathRound(dx / TRN_XY_DIST);
    *sampleY = (uint32_t)MathRound(dy / TRN_XY_DIST);
    return true;
}

bool TrnQueryVertexRect(Terrain* terrain, const Rect& worldRect, unsigned alignment, MapTileRect* samples,
                        uint32_t* centre, uint32_t* size)
{
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(samples, "vertexRect");
    ASSERT_TEXT(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERT_TEXT(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    // The rounding below masks off low bits, which works for powers of two only.
    ASSERT_TEXT(MathBitCount(alignment) == 1, "MathBitCount(alignment) == 1");
    const Rect& m = terrain->mapRect;
    const float hx = (worldRect.x1 - worldRect.x0) / 2, hy = (worldRect.y1 - worldRect.y0) / 2;
    // Snaps the centre to the grid and moves the rectangle with it at its old size. In spacings,
    // 1.3 to 3.9 has centre 2.6, which snaps to 3 and gives 1.7 to 4.3.
    const int cx = MathRound((worldRect.x0 + hx) / TRN_XY_DIST), cy = MathRound((worldRect.y0 + hy) / TRN_XY_DIST);
    const float left = TRN_XY_DIST * (float)cx - hx, right = TRN_XY_DIST * (float)cx + hx;
    const float bottom = TRN_XY_DIST * (float)cy - hy, top = TRN_XY_DIST * (float)cy + hy;
    if (size)
    {
        // Counts samples before clipping to the map, both ends included: 1.7 to 4.3 gives 4 - 2 +
        // 1 = 3.
        size[0] = (uint32_t)(MathRound(right / TRN_XY_DIST) - MathRound(left / TRN_XY_DIST) + 1);
        size[1] = (uint32_t)(MathRound(top / TRN_XY_DIST) - MathRound(bottom / TRN_XY_DIST) + 1);
    }
    // The rectangle may lie off the map, so negative offsets become 0 before the unsigned
    // conversion.
    auto roundU = [](float v) { return v > 0 ? MathRoundU(v) : 0u; };
    // Rows count from the top, so the upper edge gives y0, and the + 1 makes the ends exclusive.
    MapTileRect r = {roundU((std::fmax(left, m.x0) - m.x0) / TRN_XY_DIST),
                     roundU((m.y1 - std::fmin(top, m.y1)) / TRN_XY_DIST),
                     roundU((std::fmin(right, m.x1) - m.x0) / TRN_XY_DIST) + 1,
                     roundU((m.y1 - std::fmax(bottom, m.y0)) / TRN_XY_DIST) + 1};
    if (alignment > 1)
    {
        // Starts round down and ends round up: with alignment 8, 13 to 21 becomes 8 to 24. The
        // ends are then held to dims, one less than the unaligned case can reach.
        r.x0 &= ~(alignment - 1), r.y0 &= ~(alignment - 1);
        r.x1 = std::min((r.x1 + alignment - 1) & ~(alignment - 1), terrain->dims.x);
        r.y1 = std::min((r.y1 + alignment - 1) & ~(alignment - 1), terrain->dims.y);
    }
    *samples = r;
    if (centre)
    {
        // Clipped at 0 only, so a centre beyond the right or bottom edge can exceed the map's
        // samples.
        centre[0] = roundU((TRN_XY_DIST * (float)cx - m.x0) / TRN_XY_DIST);
        centre[1] = roundU((m.y1 - TRN_XY_DIST * (float)cy) / TRN_XY_DIST);
    }
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Element 0 is a chunk and 1 a single cell; other values assert and give a zero size.
Vec2 TrnQueryElementSize(unsigned element)
{
    switch (element)
    {
    case 0: return {TRN_CHUNK_WORLD, TRN_CHUNK_WORLD};
    case 1: return {TRN_XY_DIST, TRN_XY_DIST};
    default: ASSERT_FAIL("No valid case for switch variable 'element'");
    }
    return {0, 0};
}

MapTileRect TrnQueryFullVertexRect(Terrain* terrain)
{
    // One sample more than cells each way, the largest rectangle the height and tile cursors
    // accept.
    return {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

bool TrnQueryLightIsMax(Terrain* terrain, const Vec2& point)
{
    const Rect& m = terrain->mapRect;
    if (!(point.x >= m.x0 && point.x < m.x1 && point.y >= m.y0 && point.y < m.y1))
        return false;
    // The whole part picks the chunk; the fraction left over is the position inside it, at which
    // the light texture is sampled.
    const float fx = (point.x - m.x0) / TRN_CHUNK_WORLD, fy = (m.y1 - point.y) / TRN_CHUNK_WORLD;
    const unsigned cx = MathFloorU(fx), cy = MathFloorU(fy);
    int level = -1;
    const HGrTexture light = TrnGetLightTexture(terrain, cx * TRN_CHUNK_SIZE, cy * TRN_CHUNK_SIZE, &level);
    if (!light)
        return false;
    // Higher levels read finer mips: level 2 and up use mip 0, level 1 mip 1, level 0 mip 2.
    const unsigned mip = level > 1 ? 0u : (unsigned)(2 - level);
    const unsigned value = GrTextureSampleAlpha(light, {fx - (float)cx, fy - (float)cy}, mip);
    // The texture handle is released here on the one path that holds it, after sampling and before
    // the result is returned.
    HandleClose(light);
    return value == 255;
}

bool TrnGetChunkTriangles(Terrain* terrain, unsigned chunkX, unsigned chunkY, TArray<Vec3>* corners)
{
    TrnAssertClient(terrain);
    corners->SetCount(0);
    if (chunkX >= terrain->gridDims.x || chunkY >= terrain->gridDims.y)
        return false;
    const TrnChunk* chunk = TrnChunkGet(terrain, {chunkX, chunkY});
    if (!chunk)
        return false;
    // Both filters accept everything, so the whole chunk comes out, three corners a triangle. It
    // does not wait for a pending chunk but gives the triangulation as it stands.
    IWalkDrawn(
        terrain, chunk, [](unsigned) { return 1u; }, [](const Vec3*, bool) { return true; },
        [&](const Vec3* p) { corners->Append(p, 3); });
    return true;
}

// Empties the shared scratch arrays, so it must not run while a decal or line query is under way.
// The next query fills them again.
void TrnQueryScratchFree()
{
    IGeoVertices().Clear();
    ILinePoints().Clear();
}
