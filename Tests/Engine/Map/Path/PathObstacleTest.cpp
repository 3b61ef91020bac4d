// The obstacle grid: built from placements as the test-side writer lays it out, refused when its
// record cannot hold it, and the sweep of a moving circle against it.
#include "Tests/Engine/Map/Path/PathTestMaps.h"

#include "Engine/Map/MapQuery.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

std::vector<uint8_t> IGridBytes(const MapPathObstacleGrid& grid)
{
    TArray<uint8_t> out(256);
    MapPathObstacleGridWrite(grid, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<uint8_t> IWriterBytes(const pathchunk::ObstacleGrid& grid)
{
    pathchunk::Out o;
    pathchunk::WriteObstacles(o, grid);
    return o.bytes;
}

// A map rectangle that is no multiple of the 1024-unit cell, with obstacles near cell borders, off
// the map and of radius 0.
TEST(PathObstacle, GridHoldsEachObstacleInEveryCellItReaches)
{
    const Rect rect = {0, 0, 3000, 2500};
    const std::vector<pathchunk::Obstacle> placements = {
        {1000, 1300, 50},  // reaches across the cell border at x 1024
        {2900, 100, 200},  // the last column, in the partial cell
        {500, 2400, 20},   // the top row
        {1500, 1500, 0},   // radius 0 makes none
        {-400, 1000, 100}, // more than its reach off the map: reaches no cell
        {1024, 1476, 300}, // on a cell corner
    };
    std::vector<MapPathObstacle> ours;
    for (const pathchunk::Obstacle& p : placements)
        ours.push_back({p.x, p.y, p.radius});
    MapPathObstacleGrid grid;
    ASSERT_TRUE(MapPathObstacleGridBuild(rect, (unsigned)ours.size(), ours.data(), &grid));
    EXPECT_EQ(grid.cols, 3u);
    EXPECT_EQ(grid.rows, 3u);
    EXPECT_EQ(IGridBytes(grid), IWriterBytes(pathchunk::GridOf(0, 0, 3000, 2500, placements)));
}

// A cell's count is 8 bits and the record count 16: a grid that does not fit is refused whole
// with a log line, never written with a wrapped count.
TEST(PathObstacle, GridRefusesWhatItsRecordCannotHold)
{
    struct Case
    {
        const char* what;
        Rect rect;
        unsigned count; // placements at (500, 500) radius 10, or covering the whole map
        bool wholeMap;
        bool fits;
        const char16_t* logged;
    };
    const Case cases[] = {
        {"255 in one cell", {0, 0, 3000, 3000}, 255, false, true, nullptr},
        {"256 in one cell", {0, 0, 3000, 3000}, 256, false, false, u"256 obstacles in grid cell (0, 2)"},
        // 900 cells of 73 each: 65,700 records.
        {"65,700 records", {0, 0, 30720, 30720}, 73, true, false, u"65700 obstacle records do not fit"},
        // 257 cells of 255 each: 65,535 records.
        {"65,535 records", {0, 0, 257 * 1024, 1024}, 255, true, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<MapPathObstacle> placements(c.count, MapPathObstacle{500, 500, 10});
        if (c.wholeMap)
            for (MapPathObstacle& o : placements)
                o = {c.rect.x1 / 2, c.rect.y1 / 2, c.rect.x1 + c.rect.y1};
        LogQueue* log = LogQueueCreate(0);
        MapPathObstacleGrid grid;
        EXPECT_EQ(MapPathObstacleGridBuild(c.rect, (unsigned)placements.size(), placements.data(), &grid), c.fits);
        const std::vector<std::u16string> lines = ReadLog(log);
        LogQueueDestroy(log);
        if (c.fits)
        {
            EXPECT_EQ(CountLines(lines, u"Path: "), 0u);
            EXPECT_EQ(grid.obstacles.Count(), c.wholeMap ? c.count * grid.cols * grid.rows : c.count);
            // The cell at (500, 500) is the bottom row's first.
            EXPECT_EQ(grid.cells[(grid.rows - 1) * grid.cols].count, c.count);
        }
        else
        {
            EXPECT_EQ(CountLines(lines, c.logged), 1u);
            EXPECT_EQ(grid.cells.Count(), 0u);
            EXPECT_EQ(grid.obstacles.Count(), 0u);
        }
    }
}

// A circle of radius r moving along v from s meets an obstacle (c, R) at the smallest t with
// |s + t v - c| = R + r.
float IContact(Vec2 s, Vec2 v, float r, MapPathObstacle o)
{
    const double dx = s.x - o.x, dy = s.y - o.y, reach = (double)o.radius + r;
    const double a = (double)v.x * v.x + (double)v.y * v.y, b = 2 * (dx * v.x + dy * v.y);
    const double k = dx * dx + dy * dy - reach * reach;
    const double disc = b * b - 4 * a * k;
    return disc < 0 ? std::numeric_limits<float>::infinity() : (float)((-b - std::sqrt(disc)) / (2 * a));
}

TEST(PathObstacle, SweepFindsTheFirstContactInTheCellsTheMoveCrosses)
{
    const Rect rect = {0, 0, 3000, 2500};
    const MapPathObstacle a = {2000, 1000, 100}, b = {1200, 300, 60}, far = {2800, 2300, 50};
    const MapPathObstacle placed[] = {a, b, far};
    MapPathObstacleGrid grid;
    ASSERT_TRUE(MapPathObstacleGridBuild(rect, 3, placed, &grid));
    const float inf = std::numeric_limits<float>::infinity();
    const Rect everywhere = rect, southWest = {0, 0, 1000, 1000};
    struct Case
    {
        const char* what;
        Vec2 start, move;
        float radius;
        Rect search;
        float t;         // expected; NAN: the analytic contact with `hit`
        MapPathObstacle hit;
    };
    const Case cases[] = {
        {"head-on", {500, 1000}, {100, 0}, 20, everywhere, NAN, a},
        {"at an angle", {1000, 400}, {300, 200}, 20, everywhere, NAN, a},
        // b reaches only the second column; the move starts in the first.
        {"across a cell border", {800, 300}, {10, 0}, 5, everywhere, NAN, b},
        {"touching now", {2000, 1115}, {0, -1}, 20, everywhere, 0, a},
        {"moving away", {2000, 1200}, {0, 50}, 20, everywhere, inf, {}},
        {"passing by", {500, 1200}, {100, 0}, 20, everywhere, inf, {}},
        {"beyond the search rectangle", {500, 1000}, {100, 0}, 20, southWest, inf, {}},
        {"in the partial corner cell", {2000, 2300}, {40, 0}, 10, everywhere, NAN, far},
        {"no move", {500, 1000}, {0, 0}, 20, everywhere, inf, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vec2 center;
        float radius;
        const float t = MapPathSweepObstacles(grid, rect, c.start, c.move, c.radius, c.search, &center, &radius);
        const float expected = std::isnan(c.t) ? IContact(c.start, c.move, c.radius, c.hit) : c.t;
        if (expected == inf)
        {
            EXPECT_EQ(t, inf);
            EXPECT_EQ(radius, 0.0f);
            continue;
        }
        EXPECT_NEAR(t, expected, 1e-3f * std::fmax(1.0f, expected));
        EXPECT_EQ(center.x, c.hit.x);
        EXPECT_EQ(center.y, c.hit.y);
        EXPECT_EQ(radius, c.hit.radius);
    }
}

// The map's obstacle query reaches the path component of the current map with the map's
// parameters: the shared test map's obstacle of radius 100 at (1000, 2500) is met head-on.
TEST(PathObstacle, TheMapsQueryMeetsThePathMapsObstacles)
{
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    MapPathRegister();
    MapData* map = UseTwoPlanesMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->path, nullptr);

    const Rect search = {0, 0, 8192, 4096};
    Vec2 center = {};
    float radius = 0;
    // A circle of radius 20 from x 500 moving 100 a second: it touches at x 1000 - 100 - 20.
    EXPECT_NEAR(3.8f, MapQueryPathObstacle({500, 2500, 0, 0}, {100, 0}, 20, search, &center, &radius), 1e-4f);
    EXPECT_EQ(1000.0f, center.x);
    EXPECT_EQ(2500.0f, center.y);
    EXPECT_EQ(100.0f, radius);
    EXPECT_EQ(std::numeric_limits<float>::infinity(),
              MapQueryPathObstacle({500, 2500, 0, 0}, {-100, 0}, 20, search, &center, &radius))
        << "moving away";

    PropSetSlot(PROP_SLOT_MAP, nullptr);
    MapFreeData(map);
    MapComponentsResetForTests();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace
