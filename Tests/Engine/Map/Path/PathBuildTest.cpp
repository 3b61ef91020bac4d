#include "Engine/Map/Path/PathBuild.h"
#include "Engine/Map/Props/Props.h"
#include "Tests/Engine/Map/Path/PathTestMaps.h"

#include "Base/Rtl/Endian.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

const uint32_t kId[4] = {1, 2, 3, 4};

// A wall from (x0, y0) to (x1, y1), oriented as the builder wants it.
MapPathSegment Wall(double x0, double y0, double x1, double y1, uint16_t map = 0, uint16_t portal = MAPPATH_NO_PORTAL)
{
    if (y1 > y0 || (y1 == y0 && x1 > x0))
    {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1, x1 - x0, y1 - y0, map, portal};
}

void Box(std::vector<MapPathSegment>* walls, double x0, double y0, double x1, double y1)
{
    walls->push_back(Wall(x0, y0, x1, y0));
    walls->push_back(Wall(x1, y0, x1, y1));
    walls->push_back(Wall(x1, y1, x0, y1));
    walls->push_back(Wall(x0, y1, x0, y0));
}

// One plane built and wrapped in a whole expanded chunk, read back by the path runtime.
struct Built
{
    bool ok = false;
    MapPath* path = nullptr;
    TArray<uint8_t> records;
    ~Built()
    {
        if (path)
            MapPathDestroy(path);
    }
};

void BuildPlane(Built* out, const std::vector<MapPathSegment>& walls, const std::vector<MapPathStartPoint>& starts,
                const std::vector<MapPathPortalInput>& portals = {})
{
    MapPathBuildContext* context = MapPathBuildContextCreate();
    out->ok = MapPathBuildMap(MAP_STAGE_BLOATED, 0, (unsigned)walls.size(), walls.data(), (unsigned)portals.size(),
                              portals.data(), (unsigned)starts.size(), starts.data(), nullptr, context, &out->records);
    MapPathBuildContextFree(context);
    if (!out->ok)
        return;
    TArray<uint8_t> chunk;
    LeAppend32(&chunk, MAPPATH_CHUNK_SIGNATURE);
    LeAppend32(&chunk, MAPPATH_CHUNK_VERSION);
    LeAppend32(&chunk, 1);
    MsChunkWriteTag(MAP_STAGE_BLOATED, MAPPATH_TAG_GROUND_STARTS, 2, nullptr, &chunk);
    LeAppend16(&chunk, 0);
    MsChunkWriteTag(MAP_STAGE_BLOATED, MAPPATH_TAG_MAPS, 4 + out->records.Count(), nullptr, &chunk);
    LeAppend32(&chunk, 1);
    chunk.Append(out->records.Ptr(), out->records.Count());
    MsChunkWriteTag(MAP_STAGE_BLOATED, MAPPATH_TAG_PROPS, 2, nullptr, &chunk);
    LeAppend16(&chunk, 0);
    MapPathObstacleGrid grid;
    MapPathObstacleGridBuild({-8192, -8192, 8192, 8192}, 0, nullptr, &grid);
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, MAPPATH_TAG_OBSTACLES, 0, &at, &chunk);
    MapPathObstacleGridWrite(grid, &chunk);
    MsChunkPatchLength(MAP_STAGE_BLOATED, at, &chunk);
    MsChunkWriteTag(MAP_STAGE_BLOATED, MAPPATH_TAG_CHECKSUM, 5, nullptr, &chunk);
    LeAppend32(&chunk, 0);
    chunk.Add(0);
    MsChunkWriteTag(MAP_STAGE_BLOATED, MAPPATH_TAG_END, 0, nullptr, &chunk);
    out->path = MapPathImport(kId, chunk.Count(), chunk.Ptr(), nullptr);
}

// The payload of a plane's record with the tag (bloated framing: u8 tag, u32 length; the start
// points' record declares twice the bytes that follow it).
std::vector<uint8_t> RecordOf(const TArray<uint8_t>& records, uint8_t tag)
{
    for (unsigned at = 0; at + 5 <= records.Count();)
    {
        uint32_t length = LeLoad32(records.Ptr() + at + 1);
        if (records[at] == MAPPATH_TAG_START_POINTS)
            length /= 2;
        if (records[at] == tag)
            return std::vector<uint8_t>(records.Ptr() + at + 5, records.Ptr() + at + 5 + length);
        at += 5 + length;
    }
    return {};
}

double TrapezoidArea(const MapPathMap& map)
{
    double area = 0;
    for (uint32_t i = 0; i < map.trapezoidCount; ++i)
    {
        const MapPathTrapezoid& t = map.trapezoids[i];
        area += 0.5 * ((double)(t.xTopRight - t.xTopLeft) + (t.xBottomRight - t.xBottomLeft)) * (t.yTop - t.yBottom);
    }
    return area;
}

bool OnMap(MapPath* path, float x, float y)
{
    return MapPathFindTrapezoid(path, {x, y, 0, nullptr}) != nullptr;
}

} // namespace

// ---- Segment splitting ---------------------------------------------------------------------------

TEST(PathBsp, SplitsAndCoverage)
{
    MapPathBsp* bsp = MapPathBspCreate();
    struct Expected
    {
        double t;
        uint32_t isNew;
    };
    auto insert = [&](const MapPathSegment& s, std::vector<Expected> want, MapPathSegment* clipped = nullptr) {
        TArray<MapPathSplitPoint> splits;
        MapPathSegment c;
        MapPathBspInsert(bsp, s, &c, &splits);
        EXPECT_EQ(splits.Count(), want.size());
        for (unsigned i = 0; i < std::min<size_t>(splits.Count(), want.size()); ++i)
        {
            EXPECT_NEAR(splits[i].t, want[i].t, 1e-12) << i;
            EXPECT_EQ(splits[i].isNew, want[i].isNew) << i;
        }
        if (clipped)
            *clipped = c;
    };
    // The first wall: both ends new.
    insert(Wall(0, 100, 0, 0), {{0, 1}, {1, 1}});
    // Sharing the end (0, 0): that end is no new vertex.
    insert(Wall(0, 0, 100, 0), {{0, 1}, {1, 0}});
    // Crossing the first wall at its middle: a new vertex there; touching the second wall's end.
    insert(Wall(-50, 50, 50, 50), {{0, 1}, {0.5, 1}, {1, 1}});
    insert(Wall(100, 0, 100, -100), {{0, 0}, {1, 1}});
    // An exact repeat, and a piece lying inside an earlier wall: nothing.
    insert(Wall(0, 100, 0, 0), {});
    insert(Wall(0, 80, 0, 20), {});
    // Running on past the first wall's top: the overlapped part is cut off.
    MapPathSegment c;
    insert(Wall(0, 150, 0, 50), {{0, 1}, {0.5, 0}}, &c);
    EXPECT_EQ(c.y0, 150);
    EXPECT_EQ(c.y1, 100);
    // Overlaps strictly inside (the two walls on x = 0 above, from y 150 down to 0) keep their outer
    // ends and drop what lies between, the crossing at y = 50 included.
    insert(Wall(0, 300, 0, -200), {{0, 1}, {0.3, 0}, {0.6, 0}, {1, 1}});
    MapPathBspDestroy(bsp);
}

// ---- Trapezoid maps ------------------------------------------------------------------------------

TEST(PathBuild, ARoomWithAPillarCoversItsFloorExactly)
{
    std::vector<MapPathSegment> walls;
    Box(&walls, 0, 0, 1000, 1000);
    Box(&walls, 400, 400, 600, 600);
    Built b;
    BuildPlane(&b, walls, {{100, 100, 0}});
    ASSERT_TRUE(b.ok);
    ASSERT_NE(b.path, nullptr);
    const MapPathMap& map = b.path->staticData->map[0];
    EXPECT_NEAR(TrapezoidArea(map), 1000.0 * 1000 - 200.0 * 200, 1e-3);
    EXPECT_TRUE(OnMap(b.path, 100, 900));
    EXPECT_TRUE(OnMap(b.path, 700, 500));
    EXPECT_FALSE(OnMap(b.path, 500, 500)) << "inside the pillar";
    EXPECT_FALSE(OnMap(b.path, 1100, 500)) << "outside the room";
    // A path from one side of the pillar to the other goes round it.
    MapPathPoint out[32];
    uint32_t count = 0;
    MapPathFind(b.path, {300, 500, 0, nullptr}, {700, 500, 0, nullptr}, 5000, 32, &count, out);
    ASSERT_GE(count, 2u);
    EXPECT_FLOAT_EQ(out[count - 1].x, 700);
    EXPECT_FLOAT_EQ(out[count - 1].y, 500);
}

// A portal inside one plane with floor on both sides is written as one record per side, each
// naming the plane itself and the portal's id; when the portal is open from one side only, the
// record of the other side carries the flags 4 (searches do not pass) and nothing more. Records:
// {u16 trapezoid count, u16 first list index, u16 other map, u16 portal id, u8 flags}.
TEST(PathBuild, APortalInsideOnePlaneIsWrittenOncePerSide)
{
    struct Case
    {
        uint8_t sides;    // bit 0: open from its first side, bit 1: from its second
        uint8_t flags[2]; // the portal's own record, then the one added for its other side
    } cases[] = {{1, {1, 4}}, {2, {4, 2}}, {3, {3, 3}}, {0, {0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.sides);
        std::vector<MapPathSegment> walls;
        Box(&walls, 0, 0, 1000, 1000);
        walls.push_back(Wall(500, 1000, 500, 0, 0, 0));
        Built b;
        BuildPlane(&b, walls, {{250, 500, 0}, {750, 500, 0}}, {{0, 0, 7, c.sides}});
        ASSERT_TRUE(b.ok);
        const std::vector<uint8_t> portals = RecordOf(b.records, MAPPATH_TAG_PORTALS);
        ASSERT_EQ(portals.size(), 18u);
        for (unsigned k = 0; k < 2; ++k)
        {
            const uint8_t* r = portals.data() + 9 * k;
            EXPECT_GE(LeLoad16(r), 1u) << k;
            EXPECT_EQ(LeLoad16(r + 4), 0u) << k;
            EXPECT_EQ(LeLoad16(r + 6), 7u) << k;
            EXPECT_EQ(r[8], c.flags[k]) << k;
        }
    }
}

// Random pillars in a walled field, the walls in a shuffled order: the trapezoids cover exactly the
// floor, and point location agrees with testing the pillars one by one.
TEST(PathBuild, RandomPillarsAgreeWithBruteForce)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round)
    {
        std::vector<MapPathSegment> walls;
        Box(&walls, 0, 0, 2000, 2000);
        struct Pillar
        {
            double x0, y0, x1, y1;
        };
        std::vector<Pillar> pillars;
        for (int cy = 0; cy < 8; ++cy)
            for (int cx = 0; cx < 8; ++cx)
            {
                if ((cx == 0 && cy == 0) || rng() % 3)
                    continue;
                const double x0 = 250.0 * cx + 20 + rng() % 60, y0 = 250.0 * cy + 20 + rng() % 60;
                const double x1 = x0 + 40 + rng() % 120, y1 = y0 + 40 + rng() % 120;
                pillars.push_back({x0, y0, x1, y1});
                Box(&walls, x0, y0, x1, y1);
            }
        std::shuffle(walls.begin(), walls.end(), rng);
        Built b;
        BuildPlane(&b, walls, {{10, 10, 0}});
        ASSERT_TRUE(b.ok) << round;
        ASSERT_NE(b.path, nullptr) << round;
        double floor = 2000.0 * 2000;
        for (const Pillar& p : pillars)
            floor -= (p.x1 - p.x0) * (p.y1 - p.y0);
        EXPECT_NEAR(TrapezoidArea(b.path->staticData->map[0]), floor, 1e-2) << round;
        std::uniform_real_distribution<float> coord(-100, 2100);
        for (int i = 0; i < 2000; ++i)
        {
            const float x = coord(rng), y = coord(rng);
            bool inside = x > 0 && x < 2000 && y > 0 && y < 2000;
            bool nearEdge = std::fabs(x) < 0.5f || std::fabs(x - 2000) < 0.5f || std::fabs(y) < 0.5f ||
                            std::fabs(y - 2000) < 0.5f;
            for (const Pillar& p : pillars)
            {
                if (x > p.x0 && x < p.x1 && y > p.y0 && y < p.y1)
                    inside = false;
                nearEdge |= (std::fabs(x - p.x0) < 0.5f || std::fabs(x - p.x1) < 0.5f) && y > p.y0 - 1 && y < p.y1 + 1;
                nearEdge |= (std::fabs(y - p.y0) < 0.5f || std::fabs(y - p.y1) < 0.5f) && x > p.x0 - 1 && x < p.x1 + 1;
            }
            if (!nearEdge)
            {
                ASSERT_EQ(OnMap(b.path, x, y), inside) << round << ": (" << x << ", " << y << ")";
            }
        }
    }
}

// Walls that cross many others need more pieces than twice their number; only the start point's
// cell is kept.
TEST(PathBuild, ALatticeOfCrossingWallsKeepsTheStartPointsCell)
{
    std::vector<MapPathSegment> walls;
    for (int i = 0; i <= 10; ++i)
    {
        walls.push_back(Wall(0, 100.0 * i, 1000, 100.0 * i));
        walls.push_back(Wall(100.0 * i, 0, 100.0 * i, 1000));
    }
    Built b;
    BuildPlane(&b, walls, {{350, 650, 0}});
    ASSERT_TRUE(b.ok);
    ASSERT_NE(b.path, nullptr);
    EXPECT_NEAR(TrapezoidArea(b.path->staticData->map[0]), 100.0 * 100, 1e-6);
    EXPECT_TRUE(OnMap(b.path, 320, 610));
    EXPECT_FALSE(OnMap(b.path, 450, 650));
}

TEST(PathBuild, StartPointsThatReachNothingLeaveAnEmptyPlane)
{
    std::vector<MapPathSegment> walls;
    Box(&walls, 0, 0, 1000, 1000);
    Built b;
    BuildPlane(&b, walls, {});
    ASSERT_TRUE(b.ok);
    ASSERT_NE(b.path, nullptr) << "an empty plane loads";
    EXPECT_EQ(b.path->staticData->map[0].trapezoidCount, 0u);
    EXPECT_FALSE(OnMap(b.path, 500, 500));

    Built open;
    BuildPlane(&open, walls, {{5000, 5000, 0}});
    EXPECT_FALSE(open.ok) << "a start point outside every wall reaches unbounded trapezoids";
}

TEST(PathBuild, MalformedWallsFailThePlane)
{
    const MapPathSegment good = Wall(0, 100, 0, 0);
    MapPathSegment reversed = good;
    std::swap(reversed.y0, reversed.y1);
    reversed.dy = -reversed.dy;
    MapPathSegment nan = good;
    nan.x1 = NAN;
    MapPathSegment far = Wall(0, 200000, 0, 0);
    MapPathSegment badVector = good;
    badVector.dx = 5;
    MapPathSegment portal = good;
    portal.portal = 3;
    for (const MapPathSegment& s : {reversed, nan, far, badVector, portal})
    {
        Built b;
        BuildPlane(&b, {s}, {{10, 10, 0}});
        EXPECT_FALSE(b.ok);
    }
}

// ---- The ground -------------------------------------------------------------------------------------

namespace
{

struct Ground
{
    uint32_t cols, rows;
    std::vector<float> heights;
};

// Flat ground with a ridge of high ground (heights above 40: blocked) along column `ridge`.
Ground Ridge(uint32_t cols, uint32_t rows, int ridge)
{
    Ground g{cols, rows, std::vector<float>((size_t)cols * rows, 0.0f)};
    if (ridge >= 0)
        for (uint32_t y = 0; y < rows; ++y)
            for (int x = ridge; x <= ridge + 1; ++x)
                g.heights[y * cols + x] = 100;
    return g;
}

MapPathFloodInput FloodInput(const Ground& g, const std::vector<Vec2>& starts)
{
    MapPathFloodInput in;
    in.cols = g.cols;
    in.rows = g.rows;
    in.heights = g.heights.data();
    in.origin = {0, 0};
    in.startCount = (unsigned)starts.size();
    in.starts = starts.data();
    return in;
}

std::vector<MapPathStartPoint> Starts(const std::vector<Vec2>& points)
{
    std::vector<MapPathStartPoint> out;
    for (const Vec2& p : points)
        out.push_back({p.x, p.y, 0});
    return out;
}

} // namespace

TEST(PathFlood, FlatGroundIsOneRoomAlongItsEdge)
{
    const Ground g = Ridge(16, 16, -1);
    const std::vector<Vec2> starts = {{500, -500}};
    TArray<MapPathSegment> walls;
    MapPathFloodBuildSegments(FloodInput(g, starts), &walls);
    ASSERT_GE(walls.Count(), 4u);
    for (const MapPathSegment& w : walls)
        for (double x : {w.x0, w.x1})
            EXPECT_TRUE(x >= -1 && x <= 16 * 96 + 1) << x;
    Built b;
    BuildPlane(&b, std::vector<MapPathSegment>(walls.begin(), walls.end()), Starts(starts));
    ASSERT_TRUE(b.ok);
    ASSERT_NE(b.path, nullptr);
    const double area = TrapezoidArea(b.path->staticData->map[0]);
    EXPECT_LE(area, 1536.0 * 1536 + 1);
    EXPECT_GE(area, 0.97 * 1536 * 1536) << "corners may be cut a little, no more";
    EXPECT_TRUE(OnMap(b.path, 768, -768));
    EXPECT_FALSE(OnMap(b.path, 768, 100)) << "above the map";

    // The same input gives the same walls in the same order.
    TArray<MapPathSegment> again;
    MapPathFloodBuildSegments(FloodInput(g, starts), &again);
    ASSERT_EQ(again.Count(), walls.Count());
    // Field by field: the records' padding holds whatever the memory held.
    for (unsigned i = 0; i < walls.Count(); ++i)
    {
        const MapPathSegment &a = again[i], &w = walls[i];
        const double ends[2][6] = {{a.x0, a.y0, a.x1, a.y1, a.dx, a.dy}, {w.x0, w.y0, w.x1, w.y1, w.dx, w.dy}};
        EXPECT_EQ(memcmp(ends[0], ends[1], sizeof(ends[0])), 0) << i;
        EXPECT_EQ(a.map, w.map) << i;
        EXPECT_EQ(a.portal, w.portal) << i;
    }
}

TEST(PathFlood, HighGroundSplitsTheMap)
{
    const Ground g = Ridge(16, 16, 7);
    const std::vector<Vec2> starts = {{200, -700}};
    TArray<MapPathSegment> walls;
    MapPathFloodBuildSegments(FloodInput(g, starts), &walls);
    Built b;
    BuildPlane(&b, std::vector<MapPathSegment>(walls.begin(), walls.end()), Starts(starts));
    ASSERT_TRUE(b.ok);
    ASSERT_NE(b.path, nullptr);
    EXPECT_TRUE(OnMap(b.path, 300, -700));
    EXPECT_FALSE(OnMap(b.path, 1300, -700)) << "beyond the ridge";

    // A second start point beyond the ridge floods that side too.
    const std::vector<Vec2> both = {{200, -700}, {1300, -700}};
    TArray<MapPathSegment> more;
    MapPathFloodBuildSegments(FloodInput(g, both), &more);
    Built c;
    BuildPlane(&c, std::vector<MapPathSegment>(more.begin(), more.end()), Starts(both));
    ASSERT_TRUE(c.ok);
    ASSERT_NE(c.path, nullptr);
    EXPECT_TRUE(OnMap(c.path, 1300, -700));
    EXPECT_FALSE(OnMap(c.path, 768, -700)) << "on the ridge";
}

TEST(PathFlood, StartPointsOffTheMapFloodNothing)
{
    const Ground g = Ridge(8, 8, -1);
    TArray<MapPathSegment> walls;
    for (const Vec2 p : {Vec2{-5000, 100}, Vec2{100000, -100000}, Vec2{NAN, 0}})
    {
        const std::vector<Vec2> starts = {p};
        MapPathFloodBuildSegments(FloodInput(g, starts), &walls);
    }
    EXPECT_EQ(walls.Count(), 0u);
}

// ---- Ground tiles ---------------------------------------------------------------------------------

TEST(PathTiles, ARoomClearsExactlyTheTilesItCovers)
{
    std::vector<MapPathSegment> walls;
    Box(&walls, 96, -480, 384, -96); // tiles 1..3 across, rows 1..4 down
    Built b;
    BuildPlane(&b, walls, {{200, -200, 0}});
    ASSERT_NE(b.path, nullptr);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    MapPathBuildTileMap(b.path, {0, -576, 576, 0}, dims, &tiles);
    ASSERT_EQ(dims[0], 6u);
    ASSERT_EQ(dims[1], 6u);
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t c = 0; c < 6; ++c)
        {
            const bool covered = c >= 1 && c <= 3 && r >= 1 && r <= 4;
            EXPECT_EQ(tiles[r * 6 + c], covered ? 0 : 1) << "tile " << c << ", " << r;
        }
}

// ---- Planes of props ------------------------------------------------------------------------------

namespace
{

// A closed square polyline of plane `map` around (x, y) with a start point inside it, as the props
// hand their walls over; side 0 gives a polyline of one repeated point, every segment degenerate.
void IPlaneRecords(std::vector<PropCollisionPoint>* out, uint32_t map, float x, float y, float side)
{
    out->push_back({x, y, 0, map, 0x1, 0, 0});
    const float h = side / 2;
    const float corners[5][2] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}, {x - h, y - h}};
    for (unsigned i = 0; i < 5; ++i)
        out->push_back({corners[i][0], corners[i][1], 0, map, i == 4 ? 0x2u : 0u, 0, 0});
}

} // namespace

// A prop plane whose walls were all dropped as degenerate builds no path map: the expansion says
// how many pathable props there are against the maps built, and fails, whether the plane was the
// last one or one between others.
TEST(PathBuild, APlaneWhoseWallsAllDropFailsWithItsCounts)
{
    struct Case
    {
        const char* what;
        float sides[3]; // of planes 0, 1 and 2; 0: every segment degenerate
        bool built;
        const char16_t* line;
    } cases[] = {
        {"every plane walled", {1000, 400, 400}, true, nullptr},
        {"the last plane dropped", {1000, 400, 0}, false, u"This map has 3 pathable props but only 2 pathing maps"},
        {"a middle plane dropped", {1000, 0, 400}, false, u"This map has 3 pathable props but only 1 pathing maps"},
    };
    LogQueue* log = LogQueueCreate(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<PropCollisionPoint> records;
        for (uint32_t map = 0; map < 3; ++map)
            IPlaneRecords(&records, map, 2000.0f * (float)map, 0, c.sides[map]);
        TArray<MapPathSegment> segments(64);
        TArray<MapPathPortalInput> portals(4);
        TArray<MapPathStartPoint> starts(4);
        MapPathAddSegmentInputs((unsigned)records.size(), records.data(), &segments, &portals, &starts);
        ReadLog(log);
        TArray<uint8_t> out(1024);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        EXPECT_EQ(c.built, MapPathBuildMaps(MAP_STAGE_BLOATED, 3, segments, portals, starts, &progress, &out));
        const std::vector<std::u16string> lines = ReadLog(log);
        EXPECT_EQ(c.line ? 1u : 0u, CountLines(lines, u"pathable props but only"));
        if (c.line)
        {
            EXPECT_EQ(1u, CountLines(lines, c.line));
        }
    }
    LogQueueDestroy(log);
}
