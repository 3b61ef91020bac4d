// Searches, walks and point location on the two-plane map and on a generated maze.
#include "Tests/Engine/Map/Path/PathTestMaps.h"

#include "Tests/Support/TestRng.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

// An expected point without the trapezoid pointer that MapPathPoint carries, so ways are compared
// by position and plane alone.
struct IWay
{
    float x, y;
    uint32_t map;
};

// Positions are compared within the tolerance, planes exactly.
void IExpectWay(const std::vector<IWay>& expected, uint32_t count, const MapPathPoint* got, float tolerance)
{
    // Keeps the loop from reading points that were not written. A failed ASSERT leaves only this
    // helper, so the calling test goes on to its own cleanup and its next case.
    ASSERT_EQ(count, (uint32_t)expected.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_NEAR(got[i].x, expected[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, tolerance) << "point " << i;
        EXPECT_EQ(got[i].map, expected[i].map) << "point " << i;
    }
}

// The trapezoid is left null, so the call under test has to find it from the position and the
// plane.
MapPathPoint IPoint(float x, float y, uint32_t map = 0)
{
    return {x, y, map, nullptr};
}

class PathQueryTest : public testing::Test
{
protected:
    // Each TEST_F gets a new fixture and so a new import; a disabled plane or leftover search
    // state cannot reach another test. Cases inside one test do share it and must restore what
    // they change.
    CPathState m_path{pathchunk::Write(TwoPlanesChunk())};
};

TEST_F(PathQueryTest, ImportsBothPlanesWithPairedPortals)
{
    ASSERT_TRUE(m_path.Get());
    const MapPathStaticData& data = *m_path->staticData;
    ASSERT_EQ(data.map.Count(), 2u);
    EXPECT_EQ(data.map[0].trapezoidCount, 8u);
    EXPECT_EQ(data.map[1].trapezoidCount, 1u);
    // Ids run on across the planes.
    EXPECT_EQ(data.map[1].trapezoids[0].id, 8u);
    // Plane 0's eight trapezoids take ids 0 to 7, plane 1's single one takes 8, and the total is
    // 9.
    EXPECT_EQ(data.trapezoidTotal, 9u);
    // The deck joins the ground at two places, so ground portals 0 and 1 pair with deck portals 0
    // and 1. The links are addresses inside the imported arrays, one checked from each side.
    EXPECT_EQ(data.map[0].portals[0].pair, &data.map[1].portals[0]);
    EXPECT_EQ(data.map[1].portals[1].pair, &data.map[0].portals[1]);
    EXPECT_EQ(data.map[0].portals[0].trapezoids[0], &data.map[0].trapezoids[4]);
    // The corridor links the room and the hall; the hall's top has no neighbour on the river.
    EXPECT_EQ(data.map[0].trapezoids[0].below[0], &data.map[0].trapezoids[1]);
    EXPECT_EQ(data.map[0].trapezoids[2].above[0], &data.map[0].trapezoids[1]);
    EXPECT_EQ(data.map[0].trapezoids[3].above[0], nullptr);
    EXPECT_EQ(MapPathGetMapIndex(m_path.Get(), 3, 0), 1u);
    EXPECT_EQ(MapPathIsInSync(m_path.Get()), 1);
    EXPECT_EQ(data.obstacles.obstacles.Count(), 2u); // one obstacle near a cell border, in two cells
}

TEST_F(PathQueryTest, FindGivesCornersPortalCrossingsAndTheGoal)
{
    struct Case
    {
        const char* name;
        MapPathPoint start, goal;
        float maxDistance;
        bool deckOff;
        std::vector<IWay> expected;
    };
    // The line falls 2300 over a run of 4900, and the room's floor is 500 below the start. That
    // gives 100 + 500 * 4900 / 2300, about 1165.2.
    const float wallX = 100 + 500 * 4900.0f / 2300.0f; // the straight line toward (5000, 200) meets y 2000
    // The start is not part of a way, except when no distance is allowed and it is the only point.
    // A crossing carries the plane being entered: (2000, 600) has plane 1 on the way out and plane
    // 0 on the way back. A point 30 units outside is moved in and used, while a start 60 units
    // outside gives no points at all.
    const Case cases[] = {
        {"over the deck", IPoint(100, 2500), IPoint(5000, 200), 20000, false,
         {{800, 1000, 0}, {2000, 600, 1}, {4000, 400, 0}, {5000, 200, 0}}},
        {"back again", IPoint(5000, 200), IPoint(100, 2500), 20000, false,
         {{4000, 400, 1}, {2000, 600, 0}, {800, 1000, 0}, {100, 2500, 0}}},
        {"one trapezoid", IPoint(100, 2500), IPoint(1500, 2900), 20000, false, {{1500, 2900, 0}}},
        {"around the corridor's corner", IPoint(1500, 2500), IPoint(1500, 500), 20000, false,
         {{800, 2000, 0}, {800, 1000, 0}, {1500, 500, 0}}},
        {"deck switched off: straight walk to the wall", IPoint(100, 2500), IPoint(5000, 200), 20000, true,
         {{wallX, 2000, 0}}},
        {"no distance: the start alone", IPoint(100, 2500), IPoint(5000, 200), 0, false, {{100, 2500, 0}}},
        {"goal beside the room moved inside", IPoint(100, 2500), IPoint(-30, 2800), 20000, false,
         {{0.01f, 2800, 0}}},
        {"goal on the deck", IPoint(100, 2500), IPoint(3000, 500, 1), 20000, false,
         {{800, 1000, 0}, {2000, 600, 1}, {3000, 500, 1}}},
        {"start too far off", IPoint(-60, 2500), IPoint(1500, 2900), 20000, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.deckOff)
            MapPathDisableMap(m_path.Get(), 1);
        MapPathPoint out[16];
        // Every case must overwrite this, including the one that expects zero points.
        uint32_t count = 99;
        MapPathFind(m_path.Get(), c.start, c.goal, c.maxDistance, 16, &count, out);
        // The tolerance is wider than the 0.01 by which a point beside the room is moved inside
        // its wall.
        IExpectWay(c.expected, count, out, 0.02f);
        // Done after every case, whether or not it switched the deck off. A failed comparison does
        // not leave the test, so the next case still starts with the deck on.
        MapPathEnableMap(m_path.Get(), 1);
        // Nothing of the search is left behind.
        EXPECT_EQ(m_path->openQueue.Count(), 0u);
        // The same path state serves each case in turn, so a node left in the queue, the
        // allocation list or the node table would be met by the next search. This also covers the
        // cases that find no way.
        EXPECT_EQ(m_path->allocatedNodes.Count(), 0u);
        for (MapPathSearchNode* node : m_path->searchNodes)
            EXPECT_EQ(node, nullptr);
    }
}

TEST_F(PathQueryTest, FindKeepsOnlyAsManyPointsAsAsked)
{
    MapPathPoint out[1];
    uint32_t count = 0;
    // The full way has four points. With room for one, the call keeps the first corner, not the
    // goal, and reports a count of 1.
    MapPathFind(m_path.Get(), IPoint(100, 2500), IPoint(5000, 200), 20000, 1, &count, out);
    IExpectWay({{800, 1000, 0}}, count, out, 0.02f);
}

TEST(PathQuery, SearchNeverPassesAPortalFlaggedForWalksOnly)
{
    // A walk due east is turned slightly, by about 0.001 up for each unit along. From x 1000 it is
    // 1 unit higher at x 2000, 3 at x 4000 and 5 at x 6000, far more than the tolerance of 0.02,
    // so the expected points have to include it.
    const float tilt = 0.001f / 0.9999989867210388f;
    for (uint8_t flags : {0, 4})
    {
        SCOPED_TRACE(flags);
        pathchunk::Chunk chunk = TwoPlanesChunk();
        // Only the ground's end of the first pair is changed; its partner on the deck keeps its
        // flags.
        chunk.maps[0].portals[0].flags = flags;
        CPathState path(pathchunk::Write(chunk));
        MapPathPoint out[8];
        uint32_t count = 0;
        MapPathFind(path.Get(), IPoint(1000, 500), IPoint(3000, 500, 1), 20000, 8, &count, out);
        // The search's way runs level at y 500, while the walk shows the drift. The walk also does
        // not end at the goal: it passes x 3000, leaves the deck and runs on to the wall at x
        // 6000.
        if (!flags)
            IExpectWay({{2000, 500, 1}, {3000, 500, 1}}, count, out, 0.02f);
        else // no way found: the straight walk toward the goal, which walks do take over the portal
            IExpectWay({{2000, 500 + 1000 * tilt, 1}, {4000, 500 + 3000 * tilt, 0}, {6000, 500 + 5000 * tilt, 0}},
                       count, out, 0.02f);
    }
}

TEST_F(PathQueryTest, WalkStopsSlidesAndCrossesPortals)
{
    struct Case
    {
        const char* name;
        MapPathPoint start;
        float dx, dy, distance;
        bool stop, deckOff, ok;
        std::vector<IWay> expected;
    };
    // One over the square root of two, so that (d, -d) has length 1 and the distance is in map
    // units.
    const float d = 0.70710678f;
    const float tilt = 0.001f / 0.9999989867210388f; // the nudged direction's slope
    // The sliding case meets the corridor's side at (800, 1800) after 700 * sqrt(2), about 990
    // units. Sliding down to (800, 1000) costs its full 800, which leaves about 1210 of the 3000.
    // Back on the old direction, that is 855.63 on each axis, ending at (1655.63, 144.37). With
    // stop set, a walk ends at the first wall instead. A start off every plane still returns true,
    // with no points.
    const Case cases[] = {
        {"east into the room's wall", IPoint(100, 2500), 1, 0, 5000, true, false, true, {{2000, 2500 + 1900 * tilt, 0}}},
        {"short of the wall", IPoint(100, 2500), 1, 0, 900, true, false, true, {{1000, 2500 + 900 * tilt, 0}}},
        {"sliding down the corridor and on", IPoint(100, 2500), d, -d, 3000, false, false, true,
         {{800, 1800, 0}, {800, 1000, 0}, {1655.63f, 144.37f, 0}}},
        {"over the deck to the far wall", IPoint(1000, 500), 1, 0, 6000, true, false, true,
         {{2000, 500 + 1000 * tilt, 1}, {4000, 500 + 3000 * tilt, 0}, {6000, 500 + 5000 * tilt, 0}}},
        {"deck switched off: the portal is a wall", IPoint(1000, 500), 1, 0, 6000, true, true, true,
         {{2000, 500 + 1000 * tilt, 0}}},
        {"no distance", IPoint(100, 2500), 1, 0, 0, true, false, true, {{100, 2500, 0}}},
        {"start off every plane", IPoint(3000, 800), 1, 0, 100, false, false, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.deckOff)
            MapPathDisableMap(m_path.Get(), 1);
        MapPathPoint out[16];
        uint32_t count = 99;
        EXPECT_EQ(MapPathWalk(m_path.Get(), c.start, c.dx, c.dy, c.distance, c.stop, 16, &count, out), c.ok);
        IExpectWay(c.expected, count, out, 0.02f);
        // Restores the plane for the next case, which shares this path.
        MapPathEnableMap(m_path.Get(), 1);
    }
}

TEST_F(PathQueryTest, WalkAlongAWallAtAnAngleSlidesForTheWholeDistance)
{
    // Down and to the left from the hall's middle: the hall's floor at y 0 turns the walk west
    // along it until the hall's west wall stops it at the corner.
    const float d = 0.70710678f;
    MapPathPoint out[8];
    uint32_t count = 0;
    ASSERT_TRUE(MapPathWalk(m_path.Get(), IPoint(1500, 300), -d, -d, 1000, false, 8, &count, out));
    // Must hold before out[0] and out[count - 1] are read.
    ASSERT_GE(count, 2u);
    EXPECT_NEAR(out[0].x, 1200, 0.05f);
    EXPECT_NEAR(out[0].y, 0, 0.05f);
    // The first leg falls 300 at 45 degrees, so it uses 300 * sqrt(2), about 424.3, and lands at x
    // 1200. The other 575.7 or so go west along the floor, ending near x 624.3. The slide is not
    // shortened by the angle at which the wall was met.
    EXPECT_NEAR(out[count - 1].x, 1200 - (1000 - 300 * std::sqrt(2.0f)), 0.05f);
    EXPECT_NEAR(out[count - 1].y, 0, 0.05f);
    // At the corner whose next wall faces the walk, the rest of the distance is dropped.
    ASSERT_TRUE(MapPathWalk(m_path.Get(), IPoint(200, 300), -d, -d, 5000, false, 8, &count, out));
    EXPECT_NEAR(out[count - 1].x, 0, 0.05f);
    EXPECT_NEAR(out[count - 1].y, 0, 0.05f);
}

TEST_F(PathQueryTest, LocateMovesNearPointsInsideAndLeavesFarOnesAlone)
{
    struct Case
    {
        const char* name;
        MapPathPoint point;
        int trapezoidMap, trapezoid; // -1: none
        IWay expected;
    };
    // The limit for moving a point lies between the 30 and 60 units tried here. The point past the
    // corner is 30 off in x and 10 in y, about 31.6 in all, and goes to the corner. The pair at
    // (3000, 500) shows that only the named plane is looked at. A plane that does not exist gives
    // no trapezoid.
    const Case cases[] = {
        {"inside the room", IPoint(100, 2500), 0, 0, {100, 2500, 0}},
        {"30 units west of the room", IPoint(-30, 2500), 0, 0, {0.01f, 2500, 0}},
        {"beyond the room's corner", IPoint(-30, 3010), 0, 0, {0.01f, 3000, 0}},
        {"60 units west of the room", IPoint(-60, 2500), -1, -1, {-60, 2500, 0}},
        {"on the deck", IPoint(3000, 500, 1), 1, 0, {3000, 500, 1}},
        {"over the river on the ground", IPoint(3000, 500, 0), -1, -1, {3000, 500, 0}},
        {"a plane that does not exist", IPoint(100, 2500, 7), -1, -1, {100, 2500, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MapPathPoint out;
        const MapPathTrapezoid* t = MapPathLocate(m_path.Get(), c.point, &out);
        EXPECT_EQ(t, c.trapezoid < 0 ? nullptr : m_path.Trapezoid(c.trapezoidMap, c.trapezoid));
        // The output point carries the same trapezoid that is returned, null on a miss.
        EXPECT_EQ(out.trapezoid, t);
        // The output is written on a miss too and then repeats the input point.
        IExpectWay({c.expected}, 1, &out, 0.001f);
    }
}

// ---- The maze ---------------------------------------------------------------------------------------

struct IMaze
{
    pathchunk::LaneMaze shape;
    std::vector<pathchunk::Band> bands;
    std::vector<uint8_t> bytes;
};

// The shape has to be filled in first, since the bands are made from it. The obstacle grid is
// empty but spans the maze's whole width and height.
IMaze IMakeMaze(uint32_t seed, unsigned lanes, unsigned bands)
{
    IMaze m;
    m.shape.lanes = lanes;
    m.shape.bands = bands;
    m.shape.seed = seed;
    m.bands = pathchunk::LaneBands(m.shape);
    pathchunk::Chunk c;
    c.maps = {pathchunk::BandBuilder::Build(m.bands, {})};
    c.obstacles = pathchunk::GridOf(0, 0, m.shape.Width(), m.shape.Height(), {});
    m.bytes = pathchunk::Write(c);
    return m;
}

// The test's own containment, in double precision: strictly between the horizontal edges, on or
// inside the slanted sides.
bool IInside(double x, double y, const MapPathTrapezoid& t)
{
    // With both comparisons strict, a point on a horizontal edge is inside neither of the
    // trapezoids that meet there. It also turns away a trapezoid of no height before the division
    // below.
    if (!(t.yBottom < y && y < t.yTop))
        return false;
    // Runs from 0 at the bottom edge to 1 at the top, and each side's x is blended by it. A side
    // going from x 0 at the bottom to x 100 at the top is at x 25 when f is 0.25.
    const double f = (y - t.yBottom) / ((double)t.yTop - t.yBottom);
    const double left = t.xBottomLeft + f * ((double)t.xTopLeft - t.xBottomLeft);
    const double right = t.xBottomRight + f * ((double)t.xTopRight - t.xBottomRight);
    return left <= x && x <= right;
}

// Zero inside, otherwise the distance to the nearest of the four sides. A point on a horizontal
// edge fails IInside but still gets 0 from the side it lies on.
double IDistance(double x, double y, const MapPathTrapezoid& t)
{
    if (IInside(x, y, t))
        return 0;
    // The corners go round the outline in order, so each one and the next bound a side, and the
    // modulo closes the last side back to the first corner.
    const double pts[4][2] = {{t.xTopLeft, t.yTop}, {t.xTopRight, t.yTop}, {t.xBottomRight, t.yBottom},
                              {t.xBottomLeft, t.yBottom}};
    double best = 1e300;
    for (int i = 0; i < 4; ++i)
    {
        const double ax = pts[i][0], ay = pts[i][1], bx = pts[(i + 1) % 4][0], by = pts[(i + 1) % 4][1];
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        // len is the squared length. It is 0 where a trapezoid narrows to a point at the top or
        // bottom; s is then 0 and the distance is taken to that corner.
        double s = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0;
        // Keeps the nearest point on the side itself and not on the line beyond its ends.
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        const double ex = ax + s * dx - x, ey = ay + s * dy - y;
        best = std::fmin(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

TEST(PathQuery, PointLocationAgreesWithBruteForceOverTheTrapezoids)
{
    const IMaze maze = IMakeMaze(7, 30, 50);
    CPathState path(maze.bytes);
    ASSERT_TRUE(path.Get());
    const MapPathMap& map = path->staticData->map[0];
    // Guards against a maze so small that agreement would mean little.
    ASSERT_GT(map.trapezoidCount, 500u);
    TestRng rng(99);
    unsigned inside = 0, near = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // The 80-unit margin reaches past the 50-unit buffer, so points beyond the outer walls
        // fall both within its reach and out of it.
        const float x = rng.Range(-80, maze.shape.Width() + 80), y = rng.Range(-80, maze.shape.Height() + 80);
        const MapPathTrapezoid* brute = nullptr;
        double nearest = 1e300;
        for (uint32_t k = 0; k < map.trapezoidCount; ++k)
        {
            const double d = IDistance(x, y, map.trapezoids[k]);
            if (d == 0 && !brute)
                brute = &map.trapezoids[k];
            nearest = std::fmin(nearest, d);
        }
        const MapPathTrapezoid* exact = MapPathFindTrapezoid(path.Get(), IPoint(x, y));
        if (brute)
        {
            ++inside;
            ASSERT_NE(exact, nullptr) << x << ", " << y;
            // Asks only that the answer contains the point, not that it is the one found by brute
            // force: sides count as inside, so a point on a shared side has two right answers.
            EXPECT_TRUE(IInside(x, y, *exact)) << x << ", " << y;
        }
        else
        {
            EXPECT_EQ(exact, nullptr) << x << ", " << y;
        }
        const MapPathTrapezoid* buffered = MapPathFindBufferTrapezoid(path.Get(), IPoint(x, y));
        // Distances between 49.9 and 50.1 are left unchecked, since rounding may put such a point
        // on either side of the limit.
        if (nearest < 49.9)
        {
            // Adds 1 only for points outside every trapezoid, those the buffer lookup has to reach
            // for.
            near += nearest > 0;
            ASSERT_NE(buffered, nullptr) << x << ", " << y;
            // Compares distances and not trapezoids, because two may be equally near. For a point
            // inside, nearest is 0 and the answer must hold the point or touch it within 0.01.
            EXPECT_NEAR(IDistance(x, y, *buffered), nearest, 0.01) << x << ", " << y;
        }
        else if (nearest > 50.1)
        {
            EXPECT_EQ(buffered, nullptr) << x << ", " << y;
        }
    }
    // These two floors make sure that both kinds of point really came up among the 3000.
    EXPECT_GT(inside, 1000u);
    EXPECT_GT(near, 100u);
}

TEST(PathQuery, FoundPathsStayOnTheWalkableAreaAndEndAtTheGoal)
{
    const IMaze maze = IMakeMaze(11, 24, 40);
    CPathState path(maze.bytes);
    ASSERT_TRUE(path.Get());
    const MapPathMap& map = path->staticData->map[0];
    auto onMap = [&](double x, double y)
    {
        // The 0.05 allows for corners lying right on the walls and for rounding along a leg.
        for (uint32_t k = 0; k < map.trapezoidCount; ++k)
            if (IDistance(x, y, map.trapezoids[k]) < 0.05)
                return true;
        return false;
    };
    // Draws until a point falls on a trapezoid. The generator is passed by reference, so each call
    // goes on with the sequence instead of repeating the same point.
    auto randomInside = [&](TestRng& rng)
    {
        for (;;)
        {
            const float x = rng.Range(0, maze.shape.Width()), y = rng.Range(0, maze.shape.Height());
            if (MapPathFindTrapezoid(path.Get(), IPoint(x, y)))
                return IPoint(x, y);
        }
    };
    TestRng rng(5);
    for (int i = 0; i < 150; ++i)
    {
        const MapPathPoint a = randomInside(rng), b = randomInside(rng);
        MapPathPoint out[64];
        uint32_t count = 0;
        // The distance is set far above the maze's size, so that it does not cut a way short
        // before the goal.
        MapPathFind(path.Get(), a, b, 1e6f, 64, &count, out);
        ASSERT_GT(count, 0u);
        // A full buffer could mean that the way was cut at 64 points, in which case its last point
        // need not be the goal.
        ASSERT_LT(count, 64u);
        EXPECT_NEAR(out[count - 1].x, b.x, 0.001f);
        EXPECT_NEAR(out[count - 1].y, b.y, 0.001f);
        double length = 0;
        // The way leaves out its start, so the first leg has to begin at a.
        MapPathPoint from = a;
        for (uint32_t k = 0; k < count; ++k)
        {
            const double dx = out[k].x - from.x, dy = out[k].y - from.y;
            length += std::sqrt(dx * dx + dy * dy);
            // Looks at 19 points inside each leg, at every twentieth of its length, so a leg that
            // cuts across a wall between two good corners is noticed.
            for (int s = 1; s < 20; ++s)
                ASSERT_TRUE(onMap(from.x + dx * s / 20, from.y + dy * s / 20))
                    << "pair " << i << " leg " << k << " leaves the walkable area";
            from = out[k];
        }
        // A way cannot be shorter than the straight line between its ends; the 0.01 absorbs
        // rounding.
        EXPECT_GE(length + 0.01, std::hypot(b.x - a.x, b.y - a.y));
    }
}

TEST(PathQuery, SmoothingALongChainEndsWithThePathAsItStandsAndSaysSoOnce)
{
    // A corridor of 3500 bands that steps aside every 500 bands: one legal chain of 3500
    // trapezoids with a corner at each step.
    std::vector<pathchunk::Band> bands;
    for (int i = 0; i < 3500; ++i)
    {
        // Tops run from 35000 for band 0 to 10 for band 3499, whose bottom is then 0. The start at
        // y 34995 is in the first band and the goal at y 5 in the last.
        const float top = 35000.0f - 10.0f * (float)i;
        // Bands 0 to 499 cover x 0 to 200, bands 500 to 999 x 150 to 350, and so on by turns.
        // Neighbouring runs overlap by only 50 units, which forces a turn at each of the six
        // steps. The last run is unshifted, so the goal's x of 50 lies inside it.
        const float shift = ((i / 500) % 2) ? 150.0f : 0.0f;
        bands.push_back({top, top - 10, {{shift, 200 + shift, shift, 200 + shift}}});
    }
    pathchunk::Chunk c;
    c.maps = {pathchunk::BandBuilder::Build(bands, {})};
    // The rectangle is 2 by 36 cells of 1024 units, enough to hold the corridor's 35000.
    c.obstacles = pathchunk::GridOf(0, 0, 2048, 36864, {});
    CPathState path(pathchunk::Write(c));
    ASSERT_TRUE(path.Get());
    LogQueue* log = LogQueueCreate(0);
    // The second search meets the same limit on the same path, which is what shows that the line
    // is not logged again.
    for (int run = 0; run < 2; ++run)
    {
        MapPathPoint out[64];
        uint32_t count = 0;
        MapPathFind(path.Get(), IPoint(50, 34995), IPoint(50, 5), 1e7f, 64, &count, out);
        // The corners found up to the limit, without the goal.
        EXPECT_GE(count, 1u);
        // The goal is at y 5, so a last point above it shows that the way was given up before its
        // end.
        EXPECT_GT(out[count - 1].y, 5.0f);
        // A corner can lie right on an edge, where the exact lookup may find nothing, so the
        // buffered lookup is accepted as well.
        for (uint32_t k = 0; k < count; ++k)
            EXPECT_TRUE(MapPathFindTrapezoid(path.Get(), out[k]) || MapPathFindBufferTrapezoid(path.Get(), out[k]));
        // Giving up at the limit has to free the search's nodes just as a finished search does.
        EXPECT_EQ(path->allocatedNodes.Count(), 0u);
    }
    // Read once, after both runs, so the count covers the two searches together.
    EXPECT_EQ(CountLines(ReadLog(log), u"PathFind: map="), 1u);
    LogQueueDestroy(log);
}

} // namespace
