// The grid walker against an exact reference: a walk visits, in order of entry along the segment,
// every cell whose inside the segment crosses, steps only between edge neighbours and ends in the
// cell of the end point; the corner, boundary and clip rules hold as stated; and the planar
// helpers count winding and spread.
#include "Engine/Services/GridWalk.h"
#include "Engine/Services/Planar.h"

#include "Tests/Support/TestRng.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace
{

using WalkCells = std::vector<std::pair<unsigned, unsigned>>;

WalkCells WalkSegment(GridWalker* w, Vec2 a, Vec2 b)
{
    WalkCells cells;
    if (GridWalkBeginSegment(w, a, b))
        do
            cells.push_back({w->cellX, w->cellY});
        while (GridWalkNext(w) && cells.size() < 10000);
    return cells;
}

WalkCells WalkRay(GridWalker* w, Vec2 p, Vec2 d, Rect clip)
{
    WalkCells cells;
    if (GridWalkBeginRay(w, p, d, clip))
        do
            cells.push_back({w->cellX, w->cellY});
        while (GridWalkNext(w) && cells.size() < 10000);
    return cells;
}

// Whether the segment passes through the open cell (Liang-Barsky in double precision).
bool CrossesInside(double ax, double ay, double bx, double by, double x0, double y0, double x1, double y1)
{
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
    for (int i = 0; i < 4; ++i)
    {
        if (p[i] == 0)
        {
            if (q[i] <= 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t0 < t1;
}

} // namespace

TEST(GridWalk, SegmentsVisitEveryCrossedCellBetweenEdgeNeighbours)
{
    // Cells of 64 x 32 units on a 16-unit lattice keep the reference and the walk exact.
    const Rect rect = {-320, -96, 320, 224};
    GridWalker w;
    GridWalkInit(&w, rect, 10, 10);
    TestRng rng(7);
    for (int i = 0; i < 4000; ++i)
    {
        const Vec2 a = {-400.0f + 16.0f * (float)(rng.Next() % 51), -176.0f + 16.0f * (float)(rng.Next() % 31)};
        const Vec2 b = {-400.0f + 16.0f * (float)(rng.Next() % 51), -176.0f + 16.0f * (float)(rng.Next() % 31)};
        const WalkCells cells = WalkSegment(&w, a, b);
        SCOPED_TRACE(testing::Message() << "(" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ")");
        std::set<std::pair<unsigned, unsigned>> visited(cells.begin(), cells.end());
        ASSERT_EQ(visited.size(), cells.size()) << "a cell visited twice";
        for (unsigned y = 0; y < 10; ++y)
            for (unsigned x = 0; x < 10; ++x)
            {
                const double x0 = rect.x0 + 64.0 * x, y1 = rect.y1 - 32.0 * y;
                const bool crossed = CrossesInside(a.x, a.y, b.x, b.y, x0, y1 - 32, x0 + 64, y1);
                EXPECT_TRUE(!crossed || visited.count({x, y})) << "missed " << x << "," << y;
            }
        for (size_t k = 1; k < cells.size(); ++k)
            EXPECT_EQ(std::abs((int)cells[k].first - (int)cells[k - 1].first) +
                          std::abs((int)cells[k].second - (int)cells[k - 1].second),
                      1);
        // A segment ends in the cell of its end point, or, when that lies exactly on the edge being
        // crossed, in the cell beyond it: the cell just past the end along the segment.
        const double length = std::hypot((double)b.x - a.x, (double)b.y - a.y);
        if (length > 0 && CrossesInside(a.x, a.y, b.x, b.y, rect.x0, rect.y0, rect.x1, rect.y1))
        {
            const double px = b.x + 0.001 * (b.x - a.x) / length, py = b.y + 0.001 * (b.y - a.y) / length;
            if (px > rect.x0 && px < rect.x1 && py > rect.y0 && py < rect.y1)
            {
                ASSERT_FALSE(cells.empty());
                EXPECT_EQ(cells.back(),
                          std::make_pair((unsigned)((px - rect.x0) / 64), (unsigned)((rect.y1 - py) / 32)));
            }
        }
    }
}

TEST(GridWalk, BoundaryCornerAndClipRules)
{
    GridWalker w;
    GridWalkInit(&w, {0, 0, 400, 300}, 4, 3); // cells of 100 x 100, row 0 at the top
    // Along a row boundary: the row below it.
    EXPECT_EQ(WalkSegment(&w, {10, 200}, {390, 200}), (WalkCells{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    // Through exact corners going up and right: the cell above, then the diagonal one.
    EXPECT_EQ(WalkSegment(&w, {50, 50}, {250, 250}), (WalkCells{{0, 2}, {0, 1}, {1, 1}, {1, 0}, {2, 0}}));
    // Entering from outside at column 0 of the matching row.
    EXPECT_EQ(WalkSegment(&w, {-10, 150}, {120, 150}), (WalkCells{{0, 1}, {1, 1}}));
    // Ending exactly on a vertical edge visits the cell beyond it.
    EXPECT_EQ(WalkSegment(&w, {50, 50}, {200, 50}), (WalkCells{{0, 2}, {1, 2}, {2, 2}}));
    // Entering on the far x edge is the last column; a zero-length segment yields its cell inside
    // the grid and nothing outside it (the far edges are outside).
    EXPECT_EQ(WalkSegment(&w, {450, 150}, {390, 150}), (WalkCells{{3, 1}}));
    EXPECT_EQ(WalkSegment(&w, {250, 150}, {250, 150}), (WalkCells{{2, 1}}));
    EXPECT_EQ(WalkSegment(&w, {400, 150}, {400, 150}), WalkCells{});
    EXPECT_EQ(WalkSegment(&w, {-5, 150}, {-5, 150}), WalkCells{});
    // A segment that never reaches the grid.
    EXPECT_EQ(WalkSegment(&w, {-50, -50}, {-10, 500}), WalkCells{});

    // Rays stop at the clip window; a one-cell window yields that cell alone.
    EXPECT_EQ(WalkRay(&w, {150, 150}, {1, 0}, {120, 120, 180, 180}), (WalkCells{{1, 1}}));
    EXPECT_EQ(WalkRay(&w, {150, 150}, {1, 0}, {0, 0, 400, 300}), (WalkCells{{1, 1}, {2, 1}, {3, 1}}));
    // A clip rectangle that misses the grid is an empty window: no cell, no stop.
    EXPECT_EQ(WalkRay(&w, {150, 150}, {1, 0}, {-900, -900, -800, -800}), WalkCells{});
    EXPECT_EQ(WalkRay(&w, {150, 150}, {1, 0}, {900, 900, 1000, 1000}), WalkCells{});
    // The window stays for a later segment walk until the walker is initialised again.
    EXPECT_EQ(WalkRay(&w, {150, 150}, {0, -1}, {100, 0, 200, 300}), (WalkCells{{1, 1}, {1, 2}}));
    EXPECT_EQ(WalkSegment(&w, {50, 150}, {350, 150}), WalkCells{});
    GridWalkInit(&w, {0, 0, 400, 300}, 4, 3);
    EXPECT_EQ(WalkSegment(&w, {50, 150}, {350, 150}).size(), 4u);

    ASSERT_TRUE(GridWalkBeginSegment(&w, {250, 50}, {250, 60}));
    const Rect cell = GridWalkGetCellRect(&w);
    EXPECT_EQ(cell.x0, 200);
    EXPECT_EQ(cell.y0, 0);
    EXPECT_EQ(cell.x1, 300);
    EXPECT_EQ(cell.y1, 100);
}

TEST(Planar, WindingAndCentroid)
{
    TArray<Vec2> square;
    for (Vec2 v : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}, Vec2{0, 10}})
        square.Add(v);
    EXPECT_EQ(MathPointInPolygon({5, 5}, square), 1);
    EXPECT_EQ(MathPointInPolygon({15, 5}, square), 0);
    TArray<Vec2> clockwise;
    for (unsigned i = square.Count(); i-- > 0;)
        clockwise.Add(square[i]);
    EXPECT_EQ(MathPointInPolygon({5, 5}, clockwise), 1);
    EXPECT_EQ(MathPointInPolygon({-1, 5}, clockwise), 0);
    // Cross products far past the 32-bit range still count by their sign.
    TArray<Vec2> large;
    for (Vec2 v : {Vec2{-90000, -90000}, Vec2{90000, -90000}, Vec2{90000, 90000}, Vec2{-90000, 90000}})
        large.Add(v);
    EXPECT_EQ(MathPointInPolygon({1000, 1000}, large), 1);
    EXPECT_EQ(MathPointInPolygon({95000, 0}, large), 0);

    Vec2 mean;
    float spread;
    MathPointsCentroid(square, &mean, &spread);
    EXPECT_FLOAT_EQ(mean.x, 5);
    EXPECT_FLOAT_EQ(mean.y, 5);
    EXPECT_FLOAT_EQ(spread, 50);
}
