// The adapter's queries (walk with wall sliding, shortest path, altitude) and its face to the map:
// the component's row and services.
#include "Engine/Map/PathEngine/PeLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>
#include <cstdlib>

namespace
{

// Bit tested in the trace service's flags; the other bits are ignored there.
constexpr uint32_t PE_STOP_AT_WALL = 1;
// One leg for the move itself and one for the slide, so a walk writes at most two points; a second
// wall ends it.
constexpr unsigned PE_WALK_LEGS = 2;

// Halves away from zero, as the map rounds.
int32_t IPeRound(double v)
{
    // Negative values are mirrored before the floor: 2.5 gives 3 and -2.5 gives -3, where a bare
    // floor(v + 0.5) would give -2.
    return (int32_t)(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

struct IPeLine
{
    // 64 bits wide, so that the products of coordinate differences below do not overflow 32-bit
    // integers.
    int64_t x0, y0, x1, y1;
};

// The library's wall lines have the walkable side on their left.
bool IPeBeyond(const IPeLine& l, int64_t x, int64_t y)
{
    // The sign of a cross product tells the side. For a wall from (0, 0) to (0, 10), point (1, 5)
    // gives 10 > 0 and is beyond; a point exactly on the line gives equality and counts as
    // walkable.
    return (x - l.x0) * (l.y1 - l.y0) > (y - l.y0) * (l.x1 - l.x0);
}

// One unit from a point beyond the line back towards its walkable side, along the axis that
// crosses it most directly.
void IPeStepBack(const IPeLine& l, int64_t* x, int64_t* y)
{
    // A steep wall is left along x, a flat one along y. For the wall (0, 0) to (0, 10), point (1,
    // 5) moves to (0, 5).
    if (std::llabs(l.x1 - l.x0) < std::llabs(l.y1 - l.y0))
        *x += l.y1 - l.y0 <= 0 ? 1 : -1;
    else
        *y += l.x1 - l.x0 < 0 ? -1 : 1;
}

MapPathPoint IPePoint(int64_t x, int64_t y)
{
    return {(float)x, (float)y, 0, nullptr};
}

} // namespace

// Each leg asks the library for the first wall between the position and the rounded target. A hit
// writes the contact point and turns the move into a slide for the next leg. Example: from (0, 0)
// by (10, 5) against a wall from (6, -10) to (6, 10), the points are (6, 3) and, if the slide is
// free, (6, 8).
void MapPeWalk(MapPeObject* pe, const MapPathPoint& start, float dx, float dy, bool stopAtWall, uint32_t maxCount,
               uint32_t* count, MapPathPoint* out)
{
    *count = 0;
    if (!MapPeHasMesh(pe))
        return;
    PePosition p = IMapPePosition(pe->mesh, start.x, start.y);
    // A negative cell means that the point is off the mesh.
    if (p.cell < 0)
        return;
    double vx = dx, vy = dy;
    for (unsigned leg = 0; leg < PE_WALK_LEGS; ++leg)
    {
        const int32_t tx = IPeRound(p.x + vx), ty = IPeRound(p.y + vy);
        int32_t cell = -1;
        PeCollision* collision = pe->mesh->FirstCollision(pe->shape, nullptr, p, tx, ty, &cell);
        if (!collision)
        {
            if (*count < maxCount)
                out[(*count)++] = IPePoint(tx, ty);
            return;
        }
        int32_t wall[4];
        collision->GetLine(wall);
        // The wall's ends are already copied, so the collision object can go before any of the
        // returns below.
        collision->Destroy();
        const IPeLine l = {wall[0], wall[1], wall[2], wall[3]};
        // Where the move's line meets the wall's; the start itself when they are parallel.
        const double mx = (double)(tx - p.x), my = (double)(ty - p.y);
        const double ex = (double)(l.x1 - l.x0), ey = (double)(l.y1 - l.y0);
        const double denominator = mx * ey - my * ex;
        int64_t hx = p.x, hy = p.y;
        if (denominator != 0)
        {
            // Fraction of the move at which the lines cross; in the example above (6 * 20 - (-10)
            // * 0) / 200 = 0.6, giving (6, 3).
            const double t = (((double)l.x0 - p.x) * ey - ((double)l.y0 - p.y) * ex) / denominator;
            hx = IPeRound(p.x + t * mx);
            hy = IPeRound(p.y + t * my);
        }
        // Rounding to whole units can carry the contact point across the wall, and the next leg
        // has to start on the walkable side.
        if (IPeBeyond(l, hx, hy))
            IPeStepBack(l, &hx, &hy);
        if (*count < maxCount)
            out[(*count)++] = IPePoint(hx, hy);
        if (stopAtWall)
            return;
        // Slide: the move's projection onto the wall, kept on its walkable side.
        p = IMapPePosition(pe->mesh, (double)hx, (double)hy);
        // The contact point is already written, so the walk ends with that point in the output.
        if (p.cell < 0)
            return;
        // Projects the whole move, not just the part left after the contact: (10, 5) on a wall
        // along (0, 20) gives 100 / 400 = 0.25, hence a slide of (0, 5).
        const double along = (vx * ex + vy * ey) / (ex * ex + ey * ey);
        vx = ex * along;
        vy = ey * along;
        int64_t sx = IPeRound(p.x + vx), sy = IPeRound(p.y + vy);
        if (IPeBeyond(l, sx, sy))
        {
            // The step back is added to the move as well, because the next leg computes its target
            // again from the position and the move.
            const int64_t bx = sx, by = sy;
            IPeStepBack(l, &sx, &sy);
            vx += (double)(sx - bx);
            vy += (double)(sy - by);
        }
    }
}

void MapPeFindPath(MapPeObject* pe, const MapPathPoint& start, const MapPathPoint& goal, uint32_t maxCount,
                   uint32_t* count, MapPathPoint* out)
{
    *count = 0;
    if (!MapPeHasMesh(pe))
        return;
    const PePosition from = IMapPePosition(pe->mesh, start.x, start.y);
    const PePosition to = IMapPePosition(pe->mesh, goal.x, goal.y);
    if (from.cell < 0 || to.cell < 0)
        return;
    PePath* path = pe->mesh->FindShortestPath(pe->shape, nullptr, from, to);
    if (!path)
        return;
    // A longer path loses its tail, so the last point written is then not the goal.
    const uint32_t n = path->Size() < maxCount ? path->Size() : maxCount;
    const PePosition* positions = path->Positions();
    for (uint32_t i = 0; i < n; ++i)
        out[i] = IPePoint(positions[i].x, positions[i].y);
    *count = n;
    // Released only after the copy, since the positions are read through the path object.
    path->Destroy();
}

bool MapPeQueryAltitude(MapPeObject* pe, float x, float y, float* altitude)
{
    *altitude = 0;
    if (!MapPeHasMesh(pe))
        return false;
    const PePosition p = IMapPePosition(pe->mesh, x, y);
    if (p.cell < 0)
        return false;
    *altitude = -pe->mesh->HeightAt(p);
    return true;
}

// ---- The map's row and services -------------------------------------------------------------------

namespace
{

void IPeRowCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    // An adapter already held here would be leaked by the assignment below.
    ASSERT_TEXT(!map->pathEngine, "!map->pathEngine");
    map->pathEngine = MapPeCreate();
}

void IPeRowFree(unsigned, MapData* map)
{
    MapPeDestroy(map->pathEngine);
    // With null here, create and load pass their asserts again, and MapPeHasMesh answers false for
    // the map.
    map->pathEngine = nullptr;
}

bool IPeRowLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes, const void* data,
                const char16_t*, MsProgress*, MapData* map)
{
    ASSERT_TEXT(!map->pathEngine, "!map->pathEngine");
    if (stage != MAP_STAGE_BLOATED)
    {
        LogMsg(LOG_ERROR, "PathEngine: No valid case for switch variable 'stage' (%u)", stage);
        return false;
    }
    // Null data counts as zero bytes, which yields an adapter without a mesh and a successful
    // load; only refused data makes the row fail.
    map->pathEngine = MapPeCreateFromData(data ? bytes : 0, data);
    return map->pathEngine != nullptr;
}

bool IPeSvcHasMesh(PathEngineMesh* pe)
{
    return MapPeHasMesh(pe);
}

bool IPeSvcAltitude(PathEngineMesh* pe, const MapPoint& point, float* altitude)
{
    return MapPeQueryAltitude(pe, point.x, point.y, altitude);
}

MapPoint IPeToMap(const MapPathPoint& p)
{
    return {p.x, p.y, p.map, 0};
}

bool IPeSvcTrace(PathEngineMesh* pe, const MapPoint& start, const Vec2& move, uint32_t flags, uint32_t maxNodes,
                 uint32_t* nodeCount, MapPoint* nodes)
{
    // Scratch room for maxNodes points, as the adapter writes its own point type; just the nodes
    // counted are converted.
    TArray<MapPathPoint> points(16);
    points.SetCount(maxNodes);
    MapPeWalk(pe, {start.x, start.y, start.plane, nullptr}, move.x, move.y, (flags & PE_STOP_AT_WALL) != 0, maxNodes,
              nodeCount, points.Ptr());
    for (uint32_t i = 0; i < *nodeCount; ++i)
        nodes[i] = IPeToMap(points[i]);
    // Also false when maxNodes is 0, even if the way is free.
    return *nodeCount != 0;
}

// The unnamed float is ignored: the search has no cost or distance limit from the caller.
bool IPeSvcFind(PathEngineMesh* pe, const MapPoint& start, const MapPoint& end, float, uint32_t maxNodes,
                uint32_t* nodeCount, MapPoint* nodes)
{
    TArray<MapPathPoint> points(16);
    points.SetCount(maxNodes);
    MapPeFindPath(pe, {start.x, start.y, start.plane, nullptr}, {end.x, end.y, end.plane, nullptr}, maxNodes,
                  nodeCount, points.Ptr());
    for (uint32_t i = 0; i < *nodeCount; ++i)
        nodes[i] = IPeToMap(points[i]);
    return *nodeCount != 0;
}

} // namespace

void MapPeRegister()
{
    MapComponentRow row;
    row.create = IPeRowCreate;
    row.free = IPeRowFree;
    row.load = IPeRowLoad;
    MapRegisterPathEngine(row, {IPeSvcHasMesh, IPeSvcAltitude, IPeSvcTrace, IPeSvcFind});
}
