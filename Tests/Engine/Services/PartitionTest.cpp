// The spatial partition against a naive reference: after every kind of rectangle change each
// object holds exactly one tag in each cell its rectangle overlaps and none elsewhere, queries
// list each object of the touched cells once, and the visible-cell query reads the bitmaps'
// window and nothing beyond it.
#include "Engine/Services/Partition.h"

#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace
{

struct PartObj
{
    int id = 0;
    PartitionRecord record;
};

using PartCells = std::set<std::pair<unsigned, unsigned>>;

// A partition of cols x rows cells of `tiles` tiles, its top-left corner at (x0, y1).
struct PartGrid
{
    CPartition partition;
    Rect world;
    float edge;
    unsigned cols, rows;

    PartGrid(unsigned tiles, unsigned columns, unsigned rowCount, float x0 = -4608.0f, float y0 = -3072.0f)
        : edge(96.0f * (float)tiles), cols(columns), rows(rowCount)
    {
        world = {x0, y0, x0 + edge * (float)cols, y0 + edge * (float)rows};
        PartitionInit(&partition);
        partition.m_recordOffset = (int32_t)LinkOffsetOf(&PartObj::record);
        partition.m_queryStamp = 0;
        PartitionCreate(&partition, world, tiles);
    }
    ~PartGrid()
    {
        PartitionClear(&partition);
        PartitionDestroy(&partition);
    }

    // The cells whose inside the rectangle overlaps (edges touching count for nothing).
    PartCells Reference(const Rect& r) const
    {
        PartCells cells;
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < cols; ++x)
            {
                const double cx0 = world.x0 + edge * x, cx1 = cx0 + edge;
                const double cy1 = world.y1 - edge * y, cy0 = cy1 - edge;
                if (r.x0 < cx1 && r.x1 > cx0 && r.y0 < cy1 && r.y1 > cy0)
                    cells.insert({x, y});
            }
        return cells;
    }

    PartitionCell& Cell(unsigned x, unsigned y) { return partition.m_cells[y * cols + x]; }

    PartCells Tagged(PartObj* object)
    {
        PartCells cells;
        for (IPartition::Tag* tag = object->record.tags.Head(); tag; tag = object->record.tags.Next(tag))
        {
            EXPECT_EQ(tag->object, object);
            EXPECT_TRUE(cells.insert({tag->column, tag->row}).second) << "two tags in one cell";
            bool inCell = false;
            PartitionCell& cell = Cell(tag->column, tag->row);
            for (IPartition::Tag* t = cell.tags.Head(); t; t = cell.tags.Next(t))
                inCell |= t == tag;
            EXPECT_TRUE(inCell);
        }
        return cells;
    }
};

// Bounding rectangle of a cell set, all zero when empty.
void ExpectRecordRect(const PartObj& object, const PartCells& cells)
{
    unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!cells.empty())
    {
        x0 = y0 = 255;
        for (auto [x, y] : cells)
        {
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    }
    EXPECT_EQ(object.record.x0, x0);
    EXPECT_EQ(object.record.y0, y0);
    EXPECT_EQ(object.record.x1, x1);
    EXPECT_EQ(object.record.y1, y1);
}

// Coordinates on a 16-unit lattice, so that float and the reference agree at cell edges.
float PartLattice(TestRng& rng, float lo, float hi)
{
    const int steps = (int)((hi - lo) / 16.0f);
    return lo + 16.0f * (float)(rng.Next() % (unsigned)(steps + 1));
}

} // namespace

TEST(Partition, EveryRectangleChangeLeavesExactlyTheOverlappedCells)
{
    for (unsigned tiles : {2u, 4u, 8u, 16u, 32u})
    {
        SCOPED_TRACE(tiles);
        std::vector<PartObj> objects(12); // outlive the partition, which resets their records
        PartGrid grid(tiles, 7, 5);
        TestRng rng(tiles * 977);
        std::vector<Rect> rects(objects.size(), Rect{});
        const float margin = grid.edge;
        for (int step = 0; step < 1500; ++step)
        {
            const unsigned i = rng.Next() % objects.size();
            Rect r = rects[i];
            const float e = grid.edge;
            const unsigned kind = rng.Next() % 6;
            switch (kind)
            {
            case 0: // anywhere, partly outside too
                r.x0 = PartLattice(rng, grid.world.x0 - margin, grid.world.x1);
                r.y0 = PartLattice(rng, grid.world.y0 - margin, grid.world.y1);
                r.x1 = r.x0 + PartLattice(rng, 0, 3 * e);
                r.y1 = r.y0 + PartLattice(rng, 0, 3 * e);
                break;
            case 1: // moved without changing size
                r.x0 += PartLattice(rng, -e, e), r.x1 = r.x0 + (rects[i].x1 - rects[i].x0);
                r.y0 += PartLattice(rng, -e, e), r.y1 = r.y0 + (rects[i].y1 - rects[i].y0);
                break;
            case 2: // shrunk on both sides of both axes
            case 3: // grown on both sides of one axis, shrunk on the other
            {
                const float dx = PartLattice(rng, 0, e), dy = PartLattice(rng, 0, e);
                const float sx = kind == 2 ? 1.0f : -1.0f;
                r = {r.x0 + sx * dx, r.y0 - sx * dy, r.x1 - sx * dx, r.y1 + sx * dy};
                if (kind == 3)
                    r.y0 += 2 * dy, r.y1 -= 2 * dy;
                break;
            }
            case 4: // every edge moved on its own
                r.x0 += PartLattice(rng, -e, e), r.x1 += PartLattice(rng, -e, e);
                r.y0 += PartLattice(rng, -e, e), r.y1 += PartLattice(rng, -e, e);
                break;
            default: // far outside, or touching the world only along an edge
                r = rng.Next() & 1 ? Rect{grid.world.x1, grid.world.y0, grid.world.x1 + e, grid.world.y1}
                                   : Rect{grid.world.x0 - 2 * e, grid.world.y0, grid.world.x0 - e, grid.world.y1};
                break;
            }
            rects[i] = r;
            PartitionUpdateRect(&grid.partition, &objects[i], r);
            const PartCells want = r.x0 < r.x1 && r.y0 < r.y1 ? grid.Reference(r) : PartCells{};
            ASSERT_EQ(grid.Tagged(&objects[i]), want) << "step " << step;
            ExpectRecordRect(objects[i], want);
            if (want.empty())
            {
                EXPECT_EQ(objects[i].record.queryStamp, PARTITION_STAMP_NONE);
            }
        }
        // Every cell list holds exactly the objects whose rectangles overlap it.
        for (unsigned y = 0; y < grid.rows; ++y)
            for (unsigned x = 0; x < grid.cols; ++x)
            {
                std::multiset<void*> have, want;
                PartitionCell& cell = grid.Cell(x, y);
                for (IPartition::Tag* t = cell.tags.Head(); t; t = cell.tags.Next(t))
                    have.insert(t->object);
                for (size_t i = 0; i < objects.size(); ++i)
                    if (rects[i].x0 < rects[i].x1 && rects[i].y0 < rects[i].y1 && grid.Reference(rects[i]).count({x, y}))
                        want.insert(&objects[i]);
                EXPECT_EQ(have, want) << x << "," << y;
            }
    }
}

TEST(Partition, QueriesListTheObjectsOfTheTouchedCellsOnce)
{
    std::vector<PartObj> objects(40);
    PartGrid grid(4, 9, 6);
    TestRng rng(42);
    std::vector<Rect> rects;
    for (PartObj& object : objects)
    {
        const float x = PartLattice(rng, grid.world.x0, grid.world.x1 - 16);
        const float y = PartLattice(rng, grid.world.y0, grid.world.y1 - 16);
        rects.push_back({x, y, x + PartLattice(rng, 16, 2 * grid.edge), y + PartLattice(rng, 16, 2 * grid.edge)});
        PartitionUpdateRect(&grid.partition, &object, rects.back());
    }
    for (int q = 0; q < 300; ++q)
    {
        const float x = PartLattice(rng, grid.world.x0 - grid.edge, grid.world.x1);
        const float y = PartLattice(rng, grid.world.y0 - grid.edge, grid.world.y1);
        const Rect query = {x, y, x + PartLattice(rng, 0, 4 * grid.edge), y + PartLattice(rng, 0, 4 * grid.edge)};
        PartitionCollectCells(&grid.partition, PartitionCalcTileRect(&grid.partition, query));
        const PartCells touched = query.x0 < query.x1 && query.y0 < query.y1 ? grid.Reference(query) : PartCells{};
        // The result: the touched cells with tags, row by row from the top.
        std::vector<PartitionCell*> cells;
        for (unsigned y2 = 0; y2 < grid.rows; ++y2)
            for (unsigned x2 = 0; x2 < grid.cols; ++x2)
                if (touched.count({x2, y2}) && !grid.Cell(x2, y2).tags.IsEmpty())
                    cells.push_back(&grid.Cell(x2, y2));
        ASSERT_EQ(std::vector<PartitionCell*>(grid.partition.m_result.begin(), grid.partition.m_result.end()), cells);
        TArray<void*> found;
        PartitionCollectObjects(&grid.partition, &found);
        std::set<void*> want;
        for (size_t i = 0; i < objects.size(); ++i)
            for (auto cell : grid.Reference(rects[i]))
                if (touched.count(cell))
                    want.insert(&objects[i]);
        const std::set<void*> have(found.begin(), found.end());
        EXPECT_EQ(have.size(), found.Count()) << "an object listed twice";
        EXPECT_EQ(have, want);
    }
}

TEST(Partition, EdgesRowsAndRepeatedUpdates)
{
    PartObj a, b;
    PartGrid grid(2, 4, 3, 0.0f, 0.0f); // cells of 192 units, rows 0..2 from y = 576 down
    struct Case
    {
        Rect rect;
        PartitionTileRect cells;
    } cases[] = {
        {{0, 0, 192, 192}, {0, 2, 1, 3}},        // ends exactly on boundaries: one cell
        {{192, 384, 200, 390}, {1, 0, 2, 1}},    // starts on a boundary: the cell that begins there
        {{10, 570, 20, 576}, {0, 0, 1, 1}},      // the largest y is row 0
        {{-50, 10, 0, 20}, {0, 0, 0, 0}},        // touches the left edge only: outside
        {{800, 10, 900, 20}, {0, 0, 0, 0}},      // beyond the right edge
        {{-50, -50, 1000, 1000}, {0, 0, 4, 3}},  // covers the whole grid
    };
    for (const Case& c : cases)
    {
        const PartitionTileRect t = PartitionCalcTileRect(&grid.partition, c.rect);
        EXPECT_EQ(t.x0, c.cells.x0);
        EXPECT_EQ(t.y0, c.cells.y0);
        EXPECT_EQ(t.x1, c.cells.x1);
        EXPECT_EQ(t.y1, c.cells.y1);
    }

    // Removing an object that is not in the partition only resets its record.
    a.record.queryStamp = 7;
    PartitionRemove(&grid.partition, &a);
    EXPECT_EQ(a.record.queryStamp, PARTITION_STAMP_NONE);

    // The same rectangle twice: the second update allocates and moves nothing.
    PartitionUpdateRect(&grid.partition, &b, {10, 10, 300, 300});
    PartitionUpdateRect(&grid.partition, &a, {10, 10, 300, 300});
    std::vector<IPartition::Tag*> before, kept;
    for (IPartition::Tag* t = a.record.tags.Head(); t; t = a.record.tags.Next(t))
    {
        before.push_back(t);
        if (t->column == 1)
            kept.push_back(t);
    }
    void* freeBefore = grid.partition.m_tagPool.m_freeList;
    PartitionUpdateRect(&grid.partition, &a, {20, 20, 310, 310});
    std::vector<IPartition::Tag*> after;
    for (IPartition::Tag* t = a.record.tags.Head(); t; t = a.record.tags.Next(t))
        after.push_back(t);
    EXPECT_EQ(after, before);
    EXPECT_EQ(grid.partition.m_tagPool.m_freeList, freeBefore);

    // One cell to the right: the left column's tags go, the kept ones stay, the new column's tags
    // join the cells' lists at their tails (after b).
    PartitionUpdateRect(&grid.partition, &a, {202, 10, 492, 300});
    EXPECT_EQ(grid.Tagged(&a), (PartCells{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    std::set<IPartition::Tag*> moved;
    for (IPartition::Tag* t = a.record.tags.Head(); t; t = a.record.tags.Next(t))
        moved.insert(t);
    for (IPartition::Tag* t : kept)
        EXPECT_TRUE(moved.count(t)) << "a kept tag was replaced";
    EXPECT_EQ(grid.Cell(2, 1).tags.Tail()->object, &a);
    EXPECT_EQ(grid.Cell(1, 1).tags.Head()->object, &b);
    EXPECT_EQ(grid.Cell(0, 1).tags.Head()->object, &b);
    EXPECT_EQ(grid.Cell(0, 1).tags.Tail()->object, &b);

    // An object over four cells is listed once.
    PartitionCollectCells(&grid.partition, {0, 0, 4, 3});
    TArray<void*> found;
    PartitionCollectObjects(&grid.partition, &found);
    EXPECT_EQ(found.Count(), 2u);

    // A query that misses the grid leaves the result empty, never the previous query's cells.
    PartitionCollectCells(&grid.partition, PartitionCalcTileRect(&grid.partition, {-500, -500, -400, -400}));
    EXPECT_EQ(grid.partition.m_result.Count(), 0u);

    // Clearing resets the records and leaves the grid.
    PartitionClear(&grid.partition);
    EXPECT_TRUE(a.record.tags.IsEmpty());
    EXPECT_EQ(a.record.x1, 0);
    EXPECT_EQ(grid.partition.m_cells.Count(), 12u);
}

TEST(Partition, StampWrapNeverMatchesStaleStamps)
{
    PartObj a, b;
    PartGrid grid(2, 2, 2, 0, 0);
    PartitionUpdateRect(&grid.partition, &a, {0, 0, 300, 300});
    PartitionUpdateRect(&grid.partition, &b, {0, 0, 100, 100});
    PartitionCollectCells(&grid.partition, {0, 0, 2, 2});
    grid.partition.m_queryStamp = PARTITION_STAMP_NONE - 2;
    for (int round = 0; round < 4; ++round)
    {
        TArray<void*> found;
        PartitionCollectObjects(&grid.partition, &found);
        EXPECT_EQ(found.Count(), 2u) << "round " << round;
    }
}

TEST(Partition, VisibleCellsReadOnlyTheBitmapWindow)
{
    // Props' layout: cells of 16 tiles (two per chunk), level 3: rows of 50 bits in 2 words.
    std::vector<PartObj> objects(80 * 60);
    PartGrid grid(16, 80, 60, -61440.0f, -46080.0f);
    grid.partition.m_windowRadius = 30;
    for (unsigned y = 0; y < grid.rows; ++y)
        for (unsigned x = 0; x < grid.cols; ++x)
            if ((x * 7 + y * 3) % 4)
            {
                const float cx0 = grid.world.x0 + grid.edge * x, cy1 = grid.world.y1 - grid.edge * y;
                PartitionUpdateRect(&grid.partition, &objects[y * grid.cols + x],
                                    {cx0 + 10, cy1 - 20, cx0 + 20, cy1 - 10});
            }
    TestRng rng(5);
    std::vector<uint32_t> first(50 * 2), second(50 * 2);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = rng.Next(), second[i] = rng.Next() & rng.Next();
    // Points near the map's corners put the radius far outside the 25 x 25-chunk window.
    for (Vec2 point : {Vec2{-61000, 46000}, Vec2{61000, -46000}, Vec2{0, 0}, Vec2{-70000, -90000}})
    {
        PartitionCollectVisibleCells(&grid.partition, point, first.data(), second.data());
        const float px = std::min(std::max(point.x, grid.world.x0), grid.world.x1 - 1);
        const float py = std::min(std::max(point.y, grid.world.y0), grid.world.y1 - 1);
        const int tx = (int)((px - grid.world.x0) / 96), ty = (int)((grid.world.y1 - py) / 96);
        const int baseX = tx >> 5, baseY = ty >> 5, cx = tx >> 4, cy = ty >> 4;
        std::vector<std::pair<PartitionCell*, uint32_t>> want;
        for (int y = 0; y < (int)grid.rows; ++y)
            for (int x = 0; x < (int)grid.cols; ++x)
            {
                const int bx = x - (baseX - 12) * 2, by = y - (baseY - 12) * 2;
                if (x < cx - 30 || x >= cx + 30 || y < cy - 30 || y >= cy + 30 || bx < 0 || bx >= 50 || by < 0 ||
                    by >= 50 || grid.Cell(x, y).tags.IsEmpty())
                    continue;
                const uint32_t flags = (first[by * 2 + bx / 32] >> (bx % 32) & 1) |
                                       (second[by * 2 + bx / 32] >> (bx % 32) & 1) << 1;
                if (flags)
                    want.push_back({&grid.Cell(x, y), flags});
            }
        std::vector<std::pair<PartitionCell*, uint32_t>> have;
        for (PartitionCell* cell : grid.partition.m_result)
            have.push_back({cell, cell->visFlags});
        EXPECT_EQ(have, want) << point.x << "," << point.y;
        EXPECT_FALSE(want.empty());
    }
}

TEST(PartitionDeath, CellSizesAndGridLimitsAssert)
{
    CPartition p;
    PartitionInit(&p);
    const Rect rect = {0, 0, 6144, 6144};
    EXPECT_ASSERT(PartitionCreate(&p, rect, 1), "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    EXPECT_ASSERT(PartitionCreate(&p, rect, 3), "MathIsPow2(chunkTilesXy)");
    EXPECT_ASSERT(PartitionCreate(&p, rect, 64),
                  "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    EXPECT_ASSERT(PartitionCreate(&p, {0, 0, 256 * 192.0f, 192}, 2), "m_dims.x < 256");
    PartObj a;
    EXPECT_ASSERT(PartitionUpdateRect(&p, &a, rect), "m_created");
    PartitionCreate(&p, {0, 0, 255 * 192.0f, 192}, 2);
    EXPECT_EQ(p.m_dimsX, 255u);
    PartitionDestroy(&p);
}
