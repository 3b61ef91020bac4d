// The zones of a map: their polygons, BSP trees, coverage rasters and partition.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace
{

// A crossing this close to either end does not split the segment. Neighbouring edges share a
// vertex, so crossings at t 0 or 1 are common and would otherwise leave slivers.
constexpr float ZN_SPLIT_MIN = 0.0001f;
constexpr float ZN_SPLIT_MAX = 0.9999f;

// Positive in front of the node's line, which is the inner side, and zero or negative behind it.
// The value grows with the node's length, so it is not a distance. A node at the origin pointing
// along {1, 0} gives 1 for the point 0, -1 and -1 for 0, 1.
float ISide(const ZnBspNode& n, float px, float py)
{
    return (px - n.x) * n.dy - (py - n.y) * n.dx;
}

// Both children start at -1. In the tests below, a missing front child means inside and a missing
// back child means outside.
int32_t IAddNode(ZnSet* set, const ZnSegment& s)
{
    return (int32_t)set->nodes.Add({s.x, s.y, s.dx, s.dy, -1, -1});
}

// The start part and end part of a segment split at t; which is in front of the node.
void ISplit(const ZnSegment& s, const ZnBspNode& node, float t, ZnSegment* front, ZnSegment* back)
{
    // Splitting a segment of length 10 at t 0.3 gives parts of 3 and 7. The side of the start
    // point decides which part is in front.
    ZnSegment first = {s.node, s.x, s.y, t * s.dx, t * s.dy};
    ZnSegment second = {s.node, s.x + first.dx, s.y + first.dy, s.dx - first.dx, s.dy - first.dy};
    if (ISide(node, s.x, s.y) >= 0)
    {
        *front = first;
        *back = second;
    }
    else
    {
        *front = second;
        *back = first;
    }
}

// Hangs the part on an empty side as a new node, or queues it to be sorted further down that side.
void IPlaceChild(ZnSet* set, int32_t nodeIndex, bool front, const ZnSegment& part)
{
    const int32_t child = front ? set->nodes[nodeIndex].front : set->nodes[nodeIndex].back;
    if (child < 0)
    {
        // The node is added before the array is indexed for the write, so the link goes to the
        // array as it stands after the Add.
        const int32_t made = IAddNode(set, part);
        (front ? set->nodes[nodeIndex].front : set->nodes[nodeIndex].back) = made;
    }
    else
    {
        ZnSegment next = part;
        next.node = child;
        set->segmentStack.Add(next);
    }
}

// Sorts one edge into the tree. The inner loop walks a piece down until it becomes a node or is
// split; split parts whose side is occupied wait on the stack for the outer loop.
void IInsert(ZnSet* set, int32_t root, const ZnSegment& edge)
{
    set->segmentStack.SetCount(0);
    ZnSegment first = edge;
    first.node = root;
    set->segmentStack.Add(first);
    while (set->segmentStack.Count())
    {
        ZnSegment s = set->segmentStack.Pop();
        for (;;)
        {
            const ZnBspNode node = set->nodes[s.node];
            float t = 0, u = 0;
            if (MathIntersectLines2d({s.x, s.y}, {s.dx, s.dy}, {node.x, node.y}, {node.dx, node.dy}, &t, &u) &&
                t > ZN_SPLIT_MIN && t < ZN_SPLIT_MAX)
            {
                ZnSegment front, back;
                ISplit(s, node, t, &front, &back);
                const int32_t at = s.node;
                IPlaceChild(set, at, true, front);
                IPlaceChild(set, at, false, back);
                break;
            }
            // The midpoint decides, since an end may lie on the node's line. A piece lying along
            // the line gives 0 and goes to the back.
            const bool goBack = ISide(node, s.x + s.dx * 0.5f, s.y + s.dy * 0.5f) <= 0;
            const int32_t child = goBack ? node.back : node.front;
            if (child < 0)
            {
                const int32_t made = IAddNode(set, s);
                (goBack ? set->nodes[s.node].back : set->nodes[s.node].front) = made;
                break;
            }
            s.node = child;
        }
    }
}

// Builds the zone's tree from its outline, one insertion per edge. The nodes of all zones share
// one array, and bspRoot marks where this tree starts.
void IBspBuild(ZnSet* set, ZnZone* zone)
{
    ASSERT_TEXT(zone->vertexCount > 2, "zone->vertexCount > 2");
    const Vec2* v = set->vertices.Ptr() + zone->firstVertex;
    const unsigned n = zone->vertexCount;
    std::vector<ZnSegment> edges(n - 1);
    for (unsigned i = 0; i + 1 < n; ++i)
        edges[i] = {-1, v[i].x, v[i].y, v[i + 1].x - v[i].x, v[i + 1].y - v[i].y};
    // Shuffles the edges so that the tree does not follow the order of the outline. The fixed seed
    // yields the same tree on each run.
    RandomGen gen;
    RandomGenSeed(&gen, 0);
    for (unsigned j = 0; j + 1 < n; ++j)
        std::swap(edges[j], edges[RandomGenUnsigned(&gen) % (n - 1)]);
    zone->bspRoot = IAddNode(set, edges[0]);
    for (unsigned i = 1; i < edges.size(); ++i)
        IInsert(set, zone->bspRoot, edges[i]);
    // The closing edge, from the last vertex to the first, is not part of the shuffle and goes in
    // last.
    IInsert(set, zone->bspRoot, {-1, v[n - 1].x, v[n - 1].y, v[0].x - v[n - 1].x, v[0].y - v[n - 1].y});
    set->segmentStack.SetCount(0);
}

// Writes two bits per cover cell: 0 outside, 1 crossed by the outline, 3 inside. It queries the
// BSP tree, so IBspBuild must have run.
void IRasterize(ZnSet* set, ZnZone* zone, const Rect& map)
{
    const Vec2* v = set->vertices.Ptr() + zone->firstVertex;
    float minX = v[0].x, minY = v[0].y, maxX = v[0].x, maxY = v[0].y;
    for (unsigned i = 1; i < zone->vertexCount; ++i)
    {
        minX = std::min(minX, v[i].x);
        minY = std::min(minY, v[i].y);
        maxX = std::max(maxX, v[i].x);
        maxY = std::max(maxY, v[i].y);
    }
    // Clamped on both sides, so that a polygon far outside the map cannot overflow the cells.
    const float x0 = std::clamp(minX, map.x0, map.x1), y0 = std::clamp(minY, map.y0, map.y1);
    const float x1 = std::clamp(maxX, map.x0, map.x1), y1 = std::clamp(maxY, map.y0, map.y1);
    zone->rx0 = (int32_t)std::floor(x0 / ZN_COVER_CELL);
    zone->ry0 = (int32_t)std::floor(y0 / ZN_COVER_CELL);
    zone->ry1 = std::max(zone->ry0, (int32_t)std::ceil(y1 / ZN_COVER_CELL));
    int32_t width = std::max(0, (int32_t)std::ceil(x1 / ZN_COVER_CELL) - zone->rx0);
    // Rows are padded to whole bytes of four cells, so 5 columns become 8 and rx1 can lie past the
    // polygon.
    width = (width + 3) & ~3;
    zone->rx1 = zone->rx0 + width;
    zone->rasterOffset = set->raster.Count();
    const unsigned rowBytes = (unsigned)width / 4;
    // The new bytes must start at zero because the cells are merged in with |= below.
    set->raster.SetCountZero(set->raster.Count() + rowBytes * (unsigned)(zone->ry1 - zone->ry0));
    for (int32_t j = zone->ry0; j < zone->ry1; ++j)
        for (int32_t i = zone->rx0; i < zone->rx1; ++i)
        {
            const float X = ZN_COVER_CELL * (float)i, Y = ZN_COVER_CELL * (float)j, E = ZN_COVER_CELL;
            // The four sides of the cell: low y, high y, low x and high x.
            const Vec2 starts[4] = {{X, Y}, {X, Y + E}, {X, Y + E}, {X + E, Y + E}};
            const Vec2 dirs[4] = {{E, 0}, {E, 0}, {0, -E}, {0, -E}};
            unsigned value = 0;
            bool crossed = false, allInside = true;
            for (unsigned e = 0; e < 4 && !crossed; ++e)
            {
                bool whole = false;
                const bool some = ZnBspClipSegment(set, zone, starts[e], dirs[e], &whole);
                // A side that is partly in and partly out settles the cell, and the remaining
                // sides are skipped.
                if (some && !whole)
                    crossed = true;
                allInside = allInside && whole;
            }
            if (crossed)
                value = 1;
            else if (allInside)
                value = 3;
            else
                value = ZnBspPointInside(set, zone, {X, Y}) ? 1 : 0;
            const unsigned cell = (unsigned)(i - zone->rx0);
            uint8_t& byte = set->raster[zone->rasterOffset + rowBytes * (unsigned)(j - zone->ry0) + cell / 4];
            // The first cell of a byte takes the top bits: cell 5 goes to byte 1, shifted by 4.
            byte |= (uint8_t)(value << (6 - 2 * (cell & 3)));
        }
}

} // namespace

void ZnSetInit(ZnSet* set, const Rect& mapRect, bool withPartition)
{
    set->withPartition = withPartition;
    PartitionInit(&set->partition);
    if (withPartition)
    {
        // Tells the partition where its record sits inside a ZnZone, and is set before the
        // partition is created.
        set->partition.m_recordOffset = (int32_t)offsetof(ZnZone, part);
        PartitionCreate(&set->partition, mapRect, 16);
    }
}

// The partition is cleared while its zones still exist, and destroyed after they are deleted. Each
// zone gives back the reference that ZnZoneAdd took on its definition.
void ZnSetDestroy(ZnSet* set, ZnDefs* defs)
{
    if (set->withPartition)
        PartitionClear(&set->partition);
    ZnDefPurge(defs);
    for (ZnZone* zone : set->zones)
    {
        if (zone->def)
            ZnDefRelease(zone->def);
        delete zone;
    }
    set->zones.Clear();
    if (set->withPartition)
        PartitionDestroy(&set->partition);
}

// Copies the outline into the set, builds the tree and adds the zone. A refusal returns null
// before anything has been stored.
ZnZone* ZnZoneAdd(ZnSet* set, ZnDef* def, unsigned vertexCount, const Vec2* vertices, uint32_t seed,
                  float waterLevel, int64_t rasterOffset, const ZnCellRect& rasterRect, const Rect& mapRect)
{
    if (vertexCount < 3)
    {
        LogMsg(LOG_ERROR, "Zones: a zone of %u vertices refused", vertexCount);
        return nullptr;
    }
    for (unsigned i = 0; i < vertexCount; ++i)
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y))
        {
            LogMsg(LOG_ERROR, "Zones: a zone with a vertex that is not a number refused");
            return nullptr;
        }
    ZnZone* zone = new ZnZone;
    zone->seed = seed;
    zone->waterLevel = waterLevel;
    zone->vertexCount = vertexCount;
    zone->firstVertex = set->vertices.Count();
    set->vertices.Append(vertices, vertexCount);
    IBspBuild(set, zone);
    // A negative offset asks for the raster to be computed here. Otherwise the cells are expected
    // at that offset in the set's raster, with rasterRect as their bounds.
    if (rasterOffset < 0)
        IRasterize(set, zone, mapRect);
    else
    {
        zone->rasterOffset = (uint32_t)rasterOffset;
        zone->rx0 = rasterRect.x0;
        zone->ry0 = rasterRect.y0;
        zone->rx1 = rasterRect.x1;
        zone->ry1 = rasterRect.y1;
    }
    // A zone may have no definition; ZnPopFillCell then passes over it.
    if (def)
    {
        zone->def = def;
        ZnDefAddRef(def);
    }
    set->zones.Add(zone);
    if (set->withPartition)
    {
        const Vec2* v = set->vertices.Ptr() + zone->firstVertex;
        Rect r = {v[0].x, v[0].y, v[0].x, v[0].y};
        for (unsigned i = 1; i < vertexCount; ++i)
        {
            r.x0 = std::min(r.x0, v[i].x);
            r.y0 = std::min(r.y0, v[i].y);
            r.x1 = std::max(r.x1, v[i].x);
            r.y1 = std::max(r.y1, v[i].y);
        }
        // These bounds come from the outline itself and are not cut to the map, unlike those of
        // the raster.
        PartitionUpdateRect(&set->partition, zone, r);
    }
    return zone;
}

// Trims the arrays to their contents, so it belongs after the last zone has been added.
void ZnSetFinish(ZnSet* set)
{
    set->nodes.SetAlloc(set->nodes.Count(), set->nodes.Count());
    set->raster.SetAlloc(set->raster.Count(), set->raster.Count());
    set->vertices.SetAlloc(set->vertices.Count(), set->vertices.Count());
}

// Follows one path down the tree until a child is missing. A point exactly on a node's line counts
// as behind it.
bool ZnBspPointInside(ZnSet* set, const ZnZone* zone, const Vec2& p)
{
    int32_t index = zone->bspRoot;
    for (;;)
    {
        const ZnBspNode& n = set->nodes[(unsigned)index];
        if (ISide(n, p.x, p.y) <= 0)
        {
            if (n.back < 0)
                return false;
            index = n.back;
        }
        else
        {
            if (n.front < 0)
                return true;
            index = n.front;
        }
    }
}

// Tells whether a whole disc lies in the zone, following both sides wherever the disc crosses a
// node's line.
bool ZnBspDiscInside(ZnSet* set, const ZnZone* zone, const Vec2& p, float radius)
{
    set->discStack.SetCount(0);
    set->discStack.Add(zone->bspRoot);
    const float r2 = radius * radius;
    while (set->discStack.Count())
    {
        int32_t index = set->discStack.Pop();
        while (index >= 0)
        {
            const ZnBspNode& n = set->nodes[(unsigned)index];
            float len2 = n.dx * n.dx + n.dy * n.dy;
            // t locates the point of the node's line nearest to p, and fx, fy lead from p to it.
            // The line is taken as endless, not cut to the edge's length.
            const float t = ((p.x - n.x) * n.dx + (p.y - n.y) * n.dy) * MathReciprocal(&len2);
            const float fx = n.x + t * n.dx - p.x, fy = n.y + t * n.dy - p.y;
            if (fx * fx + fy * fy < r2)
            {
                // Either missing child refuses the disc, so the test leans towards refusal near a
                // dividing line. With both present, each side must pass on its own.
                if (n.front < 0 || n.back < 0)
                    return false;
                set->discStack.Add(n.front);
                set->discStack.Add(n.back);
                break;
            }
            if (ISide(n, p.x, p.y) <= 0)
            {
                if (n.back < 0)
                    return false;
                index = n.back;
            }
            else
                index = n.front; // -1: this branch is inside
        }
    }
    // No branch reached the outside, so the disc is inside.
    return true;
}

// Cuts a segment along the tree. The return value tells whether some piece lies inside, and
// whollyInside whether no piece lies outside. It uses the same stack as IInsert, so the two must
// not be interleaved.
bool ZnBspClipSegment(ZnSet* set, const ZnZone* zone, const Vec2& p, const Vec2& d, bool* whollyInside)
{
    bool some = false, whole = true;
    set->segmentStack.SetCount(0);
    set->segmentStack.Add({zone->bspRoot, p.x, p.y, d.x, d.y});
    while (set->segmentStack.Count())
    {
        const ZnSegment s = set->segmentStack.Pop();
        if (s.node < 0)
            continue;
        const ZnBspNode n = set->nodes[(unsigned)s.node];
        const float b = ISide(n, s.x, s.y), c = ISide(n, s.x + s.dx, s.y + s.dy);
        if ((b < 0 && c > 0) || (b > 0 && c < 0))
        {
            // The side values fall linearly along the segment, so 3 at the start and -1 at the end
            // cross zero at 3 / 4.
            const float t = b / (b - c);
            ZnSegment front, back;
            ISplit(s, n, t, &front, &back);
            if (n.front < 0)
                some = true;
            else
                set->segmentStack.Add({n.front, front.x, front.y, front.dx, front.dy});
            if (n.back < 0)
                whole = false;
            else
                set->segmentStack.Add({n.back, back.x, back.y, back.dx, back.dy});
            continue;
        }
        if (b <= 0)
        {
            if (n.back < 0)
                whole = false;
            else
                set->segmentStack.Add({n.back, s.x, s.y, s.dx, s.dy});
        }
        else
        {
            if (n.front < 0)
                some = true;
            else
                set->segmentStack.Add({n.front, s.x, s.y, s.dx, s.dy});
        }
    }
    *whollyInside = whole;
    return some;
}

// Reads back a cell in the packing IRasterize writes. Cells beyond the raster's bounds count as
// outside, so callers may ask for any coordinate.
unsigned ZnZoneCellValue(const ZnSet* set, const ZnZone* zone, int32_t x, int32_t y)
{
    if (x < zone->rx0 || x >= zone->rx1 || y < zone->ry0 || y >= zone->ry1)
        return 0;
    const unsigned rowBytes = (unsigned)(zone->rx1 - zone->rx0) / 4;
    const unsigned cell = (unsigned)(x - zone->rx0);
    const uint8_t byte = set->raster[zone->rasterOffset + rowBytes * (unsigned)(y - zone->ry0) + cell / 4];
    return (byte >> (6 - 2 * (cell & 3))) & 3;
}
