// Circular obstacles: the coarse grid they are kept in, its record, and the point and sweep
// questions asked of it.
#include "Engine/Map/Path/PathLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Services/GridWalk.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Sorts circular obstacles into a coarse grid over a map's rectangle, then answers whether a point
// lies in one and how far a moving circle gets before it touches one. The build copies an obstacle
// into the cells its enlarged box covers and packs the copies into one array, where a cell owns
// the run given by its first and count. A query therefore reads just the cell of its point or the
// cells along its line. Queries need the rectangle the grid was built with, since rows count down
// from its top edge and columns from its left.
constexpr float OBSTACLE_INFINITY = std::numeric_limits<float>::infinity();

struct ICellEntry
{
    uint32_t cell;
    MapPathObstacle obstacle;
};

// A radius of 0 passes here. The build drops such placements before it asks, while the reader
// accepts them.
bool IObstacleFinite(const MapPathObstacle& o)
{
    return std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.radius) && o.radius >= 0;
}

float IReadF32(const uint8_t* p)
{
    const uint32_t bits = LeLoad32(p);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

} // namespace

// Works in two passes, like a counting sort: it collects (cell, obstacle) pairs, counts them per
// cell, then places them. A malformed placement is logged and skipped, but a limit of the record
// that is exceeded fails the whole build and leaves the grid empty.
bool MapPathObstacleGridBuild(const Rect& mapRect, unsigned count, const MapPathObstacle* placements,
                              MapPathObstacleGrid* grid)
{
    const float width = mapRect.x1 - mapRect.x0, height = mapRect.y1 - mapRect.y0;
    grid->cells.SetCount(0);
    grid->obstacles.SetCount(0);
    grid->cols = grid->rows = 0;
    // The sizes are tested in negated form so that a NaN, which fails every comparison, is refused
    // along with an inverted rectangle.
    if (!(width >= 0 && height >= 0) || width / MAPPATH_OBSTACLE_CELL > MAPPATH_OBSTACLE_RECORD_MAX ||
        height / MAPPATH_OBSTACLE_CELL > MAPPATH_OBSTACLE_RECORD_MAX)
    {
        LogMsg(LOG_ERROR, "Path: obstacle grid of %g x %g units does not fit its record", width, height);
        return false;
    }
    const uint32_t cols = MathCeilU(width / MAPPATH_OBSTACLE_CELL), rows = MathCeilU(height / MAPPATH_OBSTACLE_CELL);
    TArray<ICellEntry> entries(64);
    for (unsigned i = 0; i < count; ++i)
    {
        const MapPathObstacle& o = placements[i];
        if (o.radius == 0)
            continue;
        if (!IObstacleFinite(o))
        {
            LogMsg(LOG_ERROR, "Path: obstacle %u at (%g, %g) radius %g skipped", i, o.x, o.y, o.radius);
            continue;
        }
        // The margin widens the box beyond the circle, so that a sweep, which visits the cells
        // under its bare line, still meets obstacles lying a little to the side of that line.
        const float reach = o.radius + MAPPATH_OBSTACLE_MARGIN;
        Rect box = {o.x - reach, o.y - reach, o.x + reach, o.y + reach};
        MathRectIntersect(&box, box, mapRect);
        // A placement beyond the map's edge reaches no cell, as a box of no area does not.
        if (MathRectIsEmpty(box))
            continue;
        // Rows run downwards, so the box's top edge gives the first row. With the map's top at 10
        // cells and a box from 7.5 to 8.5 cells, row0 is floor(1.5) = 1 and row1 is ceil(2.5) = 3,
        // which enters rows 1 and 2.
        const uint32_t row0 = MathFloorU((mapRect.y1 - box.y1) / MAPPATH_OBSTACLE_CELL);
        const uint32_t row1 = MathCeilU((mapRect.y1 - box.y0) / MAPPATH_OBSTACLE_CELL);
        const uint32_t col0 = MathFloorU((box.x0 - mapRect.x0) / MAPPATH_OBSTACLE_CELL);
        const uint32_t col1 = MathCeilU((box.x1 - mapRect.x0) / MAPPATH_OBSTACLE_CELL);
        for (uint32_t r = row0; r < row1 && r < rows; ++r)
            for (uint32_t c = col0; c < col1 && c < cols; ++c)
                entries.Add({r * cols + c, o});
    }
    // The limit applies to copies, not to placements: one obstacle that covers six cells takes six
    // records.
    if (entries.Count() > MAPPATH_OBSTACLE_RECORD_MAX)
    {
        LogMsg(LOG_ERROR, "Path: %u obstacle records do not fit the grid's record (at most %u)", entries.Count(),
               MAPPATH_OBSTACLE_RECORD_MAX);
        return false;
    }
    grid->cols = cols;
    grid->rows = rows;
    grid->cells.SetCountZero(cols * rows);
    for (const ICellEntry& e : entries)
        ++grid->cells[e.cell].count;
    // Turns the counts into start positions: counts of 2, 0 and 3 give firsts of 0, 2 and 2. The
    // count is set back to 0 because the placing loop below uses it as its fill position.
    uint32_t next = 0;
    for (uint32_t cell = 0; cell < cols * rows; ++cell)
    {
        MapPathObstacleCell& c = grid->cells[cell];
        if (c.count > MAPPATH_OBSTACLE_CELL_MAX)
        {
            LogMsg(LOG_ERROR, "Path: %u obstacles in grid cell (%u, %u) do not fit its record (at most %u)", c.count,
                   cell % cols, cell / cols, MAPPATH_OBSTACLE_CELL_MAX);
            grid->cells.SetCount(0);
            grid->cols = grid->rows = 0;
            return false;
        }
        c.first = next;
        next += c.count;
        c.count = 0;
    }
    grid->obstacles.SetCount(entries.Count());
    for (const ICellEntry& e : entries)
    {
        MapPathObstacleCell& c = grid->cells[e.cell];
        // When the loop ends, count is back at the cell's total. Within a cell the obstacles keep
        // the order of the placements.
        grid->obstacles[c.first + c.count++] = e.obstacle;
    }
    return true;
}

// The layout is three 16-bit numbers (columns, rows, obstacles), then a count byte and a 16-bit
// first per cell, then three floats per obstacle. MapPathObstacleGridRead takes them in the same
// order, so the two must change together.
void MapPathObstacleGridWrite(const MapPathObstacleGrid& grid, TArray<uint8_t>* out)
{
    // The casts below would cut larger numbers down silently.
    ASSERT(grid.cols <= MAPPATH_OBSTACLE_RECORD_MAX && grid.rows <= MAPPATH_OBSTACLE_RECORD_MAX &&
           grid.obstacles.Count() <= MAPPATH_OBSTACLE_RECORD_MAX);
    LeAppend16(out, (uint16_t)grid.cols);
    LeAppend16(out, (uint16_t)grid.rows);
    LeAppend16(out, (uint16_t)grid.obstacles.Count());
    for (const MapPathObstacleCell& c : grid.cells)
    {
        ASSERT(c.count <= MAPPATH_OBSTACLE_CELL_MAX);
        out->Add((uint8_t)c.count);
        LeAppend16(out, (uint16_t)c.first);
    }
    for (const MapPathObstacle& o : grid.obstacles)
    {
        MsWriteF32(out, o.x);
        MsWriteF32(out, o.y);
        MsWriteF32(out, o.radius);
    }
}

// The cursor moves on success alone. After a failure the grid may be partly filled and must not be
// queried.
bool MapPathObstacleGridRead(const uint8_t** cursor, const uint8_t* end, MapPathObstacleGrid* grid)
{
    const uint8_t* p = *cursor;
    if (!MsFits(p, end, 6))
        return false;
    const uint32_t cols = LeLoad16(p), rows = LeLoad16(p + 2), count = LeLoad16(p + 4);
    p += 6;
    // Held in 64 bits because up to 65535 x 65535 cells, multiplied by the bytes of a cell, would
    // overflow 32 bits in the size check.
    const uint64_t cells = (uint64_t)cols * rows;
    // Covers both arrays before anything is allocated, so the loops below can read without
    // checking the end again.
    if (!MsFits(p, end, cells * MAPPATH_OBSTACLE_CELL_BYTES + (uint64_t)count * MAPPATH_OBSTACLE_BYTES))
        return false;
    grid->cols = cols;
    grid->rows = rows;
    grid->cells.SetCount((unsigned)cells);
    for (uint32_t i = 0; i < cells; ++i)
    {
        MapPathObstacleCell& c = grid->cells[i];
        c.count = p[0];
        c.first = LeLoad16(p + 1);
        p += MAPPATH_OBSTACLE_CELL_BYTES;
        // A cell naming records past the obstacle array would send every query there past it.
        if (c.first + c.count > count)
        {
            LogMsg(LOG_ERROR, "Path: obstacle cell %u names records %u..%u of %u", i, c.first, c.first + c.count, count);
            return false;
        }
    }
    grid->obstacles.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MapPathObstacle& o = grid->obstacles[i];
        o = {IReadF32(p), IReadF32(p + 4), IReadF32(p + 8)};
        p += MAPPATH_OBSTACLE_BYTES;
        if (!IObstacleFinite(o))
        {
            LogMsg(LOG_ERROR, "Path: obstacle record %u is not a circle", i);
            return false;
        }
    }
    *cursor = p;
    return true;
}

// A point exactly on the map's edge, or with a NaN coordinate, is reported as not in an obstacle.
bool MapPathPointInObstacle(const MapPathObstacleGrid& grid, const Rect& mapRect, const Vec2& point)
{
    if (!(mapRect.x0 < point.x && point.x < mapRect.x1 && mapRect.y0 < point.y && point.y < mapRect.y1))
        return false;
    const float col = std::floor((point.x - mapRect.x0) / MAPPATH_OBSTACLE_CELL);
    const float row = std::floor((mapRect.y1 - point.y) / MAPPATH_OBSTACLE_CELL);
    // Compared as floats before the cast to an index. An empty grid also leaves here, as does a
    // grid smaller than the rectangle.
    if (col >= (float)grid.cols || row >= (float)grid.rows)
        return false;
    const MapPathObstacleCell& cell = grid.cells[(uint32_t)row * grid.cols + (uint32_t)col];
    for (uint32_t i = 0; i < cell.count; ++i)
    {
        const MapPathObstacle& o = grid.obstacles[cell.first + i];
        const float dx = point.x - o.x, dy = point.y - o.y;
        // The test is strict, so the rim counts as outside: with radius 5 and an offset of (3, 4),
        // 25 > 25 is false.
        if (o.radius * o.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

// The result is measured in whole moves and may exceed 1, which means the touch lies beyond the
// end of the move. Without a hit it is infinity, with an infinite center and a radius of 0.
float MapPathSweepObstacles(const MapPathObstacleGrid& grid, const Rect& mapRect, const Vec2& start, const Vec2& move,
                            float radius, const Rect& searchRect, Vec2* center, float* obstacleRadius)
{
    ASSERT_TEXT(center, "obstacleCenter");
    ASSERT_TEXT(obstacleRadius, "obstacleRadius");
    *center = {OBSTACLE_INFINITY, OBSTACLE_INFINITY};
    *obstacleRadius = 0;
    const float vv = move.x * move.x + move.y * move.y;
    // A move of zero length has no direction and reports no hit, even when the start already
    // overlaps an obstacle.
    if (vv == 0 || !grid.cols || !grid.rows)
        return OBSTACLE_INFINITY;
    // The walk runs over the grid's own extent, so that walk cell (c, r) is grid cell (c, r).
    const Rect extent = {mapRect.x0, mapRect.y1 - MAPPATH_OBSTACLE_CELL * (float)grid.rows,
                         mapRect.x0 + MAPPATH_OBSTACLE_CELL * (float)grid.cols, mapRect.y1};
    GridWalker walker;
    GridWalkInit(&walker, extent, grid.cols, grid.rows);
    // The walker gets a unit direction, while the circle test below keeps the full move so that t
    // comes out in moves.
    const float length = std::sqrt(vv);
    if (!GridWalkBeginRay(&walker, start, {move.x / length, move.y / length}, searchRect))
        return OBSTACLE_INFINITY;
    float best = OBSTACLE_INFINITY;
    do
    {
        // In this do-while loop, continue goes to the condition and so still advances the walker.
        if (walker.cellX >= grid.cols || walker.cellY >= grid.rows)
            continue;
        const MapPathObstacleCell& cell = grid.cells[walker.cellY * grid.cols + walker.cellX];
        for (uint32_t i = 0; i < cell.count; ++i)
        {
            const MapPathObstacle& o = grid.obstacles[cell.first + i];
            const Vec2 d = {start.x - o.x, start.y - o.y};
            const float f = d.x * move.x + d.y * move.y;
            // The circle moves away from or square to the obstacle's center and cannot get closer.
            // This also lets a circle that starts inside an obstacle leave it.
            if (f >= 0)
                continue;
            const float s = o.radius + radius;
            const float k = d.x * d.x + d.y * d.y;
            // It overlaps already and is heading inwards, so nothing can be hit sooner.
            if (k < s * s)
            {
                *center = {o.x, o.y};
                *obstacleRadius = o.radius;
                return 0;
            }
            // Solves |d + t * move| = s for the earlier t. From (0, 0) with move (10, 0) and
            // radius 2, toward a radius 3 obstacle at (20, 0): f = -200, k = 400, vv = 100, so
            // disc = 40000 - 100 * 375 = 2500 and t = (200 - 50) / 100 = 1.5. That is x = 15, five
            // units from the center. A disc of 0 merely grazes and is no hit.
            const float disc = f * f - vv * (k - s * s);
            if (disc <= 0)
                continue;
            const float t = (-f - std::sqrt(disc)) / vv;
            if (t < 0 || !(t < best))
                continue;
            best = t;
            *center = {o.x, o.y};
            *obstacleRadius = o.radius;
        }
        // Asked after the whole cell has been gone through, so that the smallest t among its
        // obstacles is the one returned.
        if (best < OBSTACLE_INFINITY)
            return best;
    } while (GridWalkNext(&walker));
    return OBSTACLE_INFINITY;
}

float MapPathQueryObstacle(MapPath* path, const Rect& mapRect, const Vec2& start, const Vec2& move, float radius,
                           const Rect& searchRect, Vec2* center, float* obstacleRadius)
{
    return MapPathSweepObstacles(path->staticData->obstacles, mapRect, start, move, radius, searchRect, center,
                                 obstacleRadius);
}

bool MapPathIsPointFree(MapPath* path, const Rect& mapRect, const MapPathPoint& point)
{
    MapPathPoint located;
    if (!MapPathLocate(path, point, &located))
        return false;
    // MapPathLocate may succeed with a point other than the one asked for. Here that counts as not
    // free, whereas MapPathIsPointOnMap accepts it.
    if (located.x != point.x || located.y != point.y)
        return false;
    return !MapPathPointInObstacle(path->staticData->obstacles, mapRect, {point.x, point.y});
}

bool MapPathIsPointOnMap(MapPath* path, const MapPathPoint& point)
{
    MapPathPoint located;
    return MapPathLocate(path, point, &located) != nullptr;
}
