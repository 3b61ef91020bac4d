// Map queries over stand-in terrain, props, path map and sight answers: which answer wins, how
// the prop layer reaches the path map, clamping outside the map, and the walking distance's
// ordering, shortcut and bound.
#include "Tests/Engine/Map/MapTestSupport.h"

#include <cmath>

namespace
{

class MapQueryTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, 0)); // -3072 .. 3072
    }
};

} // namespace

TEST_F(MapQueryTest, AltitudeCombinesTerrainAndPropPlanes)
{
    MapDoubles& d = MapTestDoubles();
    d.hasAltitude = true;
    d.altitude = -100; // the terrain surface
    float altitude = 0;
    Vec3 normal;
    EXPECT_TRUE(MapQueryAltitude({10, 20, 0, 0}, 50, &altitude, &normal));
    EXPECT_EQ(altitude, -100.0f);
    EXPECT_EQ(d.lastAltitudePoint.z, 50.0f) << "the hint goes to the terrain";

    // Outside the map: logged and answered for the nearest point one unit inside.
    m_lines.clear();
    EXPECT_TRUE(MapQueryAltitude({-3082, 5000, 0, 0}, 0, &altitude, nullptr));
    EXPECT_TRUE(Logged(u"MapQueryAltitude() invalid params point=(-3082.000000,5000.000000,0)"));
    EXPECT_EQ(d.lastAltitudePoint.x, -3071.0f);
    EXPECT_EQ(d.lastAltitudePoint.y, 3071.0f);

    // Plane 123 is prop 2, path layer 3: the props are asked for that layer with the hint.
    d.propHasAltitude = true;
    d.propAltitude = -300; // above the terrain
    EXPECT_TRUE(MapQueryAltitude({0, 0, 123, 0}, 75, &altitude, &normal));
    EXPECT_EQ(altitude, -300.0f);
    EXPECT_EQ(normal.z, -1.0f);
    EXPECT_EQ(d.lastPropLayer, 3u);
    EXPECT_EQ(d.lastPropMaxDistance, 75.0f);
    d.propAltitude = -50; // below the terrain: the terrain's
    EXPECT_TRUE(MapQueryAltitude({0, 0, 123, 0}, 75, &altitude, nullptr));
    EXPECT_EQ(altitude, -100.0f);
    d.propHasAltitude = false;
    EXPECT_FALSE(MapQueryAltitude({0, 0, 123, 0}, 75, &altitude, nullptr));
    EXPECT_EQ(altitude, -100.0f) << "the terrain's altitude stays";
    d.hasAltitude = false;
    EXPECT_FALSE(MapQueryAltitude({0, 0, 0, 0}, 0, &altitude, nullptr));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_EQ(MapGetAltitude({0, 0, 0, 0}, 0), 0.0f);
}

TEST_F(MapQueryTest, RaysTakeTheNearestHitAndTheOneBasedPropLayer)
{
    MapDoubles& d = MapTestDoubles();
    const Vec3 origin = {0, 0, -1000}, down = {0, 0, 1};
    Vec3 hit;
    uint32_t plane = 99;
    EXPECT_FALSE(MapQueryRay(origin, down, &hit, &plane));
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(hit.z, 0.0f);

    // The prop's model names layer 2 (from 1): its path plane is the one of layer 1.
    d.propRay = 100;
    d.propIndex = 3;
    d.propLayer = 2;
    EXPECT_TRUE(MapQueryRay(origin, down, &hit, &plane));
    EXPECT_EQ(plane, 131u);
    EXPECT_EQ(hit.z, -900.0f);
    // The terrain nearer than the prop: its point and plane 0.
    d.terrainRay = 50;
    EXPECT_TRUE(MapQueryRay(origin, down, &hit, &plane));
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(hit.z, -950.0f);
    // The terrain beyond the prop: the prop.
    d.terrainRay = 150;
    EXPECT_TRUE(MapQueryRay(origin, down, &hit, &plane));
    EXPECT_EQ(plane, 131u);
}

TEST_F(MapQueryTest, SightAddsTheTerrainOnRequest)
{
    MapDoubles& d = MapTestDoubles();
    float distance = 1000;
    EXPECT_FALSE(MapQuerySight({1, 2, 3}, {1, 2, 3}, 0, &distance, 0));
    EXPECT_EQ(d.sightQueries, 0u) << "the same point asks nothing";
    d.terrainRay = 300;
    EXPECT_FALSE(MapQuerySight({0, 0, 0}, {500, 0, 0}, 0, &distance, 0));
    EXPECT_TRUE(MapQuerySight({0, 0, 0}, {500, 0, 0}, MAP_SIGHT_TERRAIN, &distance, 0));
    EXPECT_EQ(distance, 300.0f);
    d.sightHit = true;
    d.sightDistance = 200;
    distance = 1000;
    EXPECT_TRUE(MapQuerySight({0, 0, 0}, {500, 0, 0}, MAP_SIGHT_TERRAIN, &distance, 0));
    EXPECT_EQ(distance, 200.0f) << "the terrain only when strictly nearer";
}

TEST_F(MapQueryTest, WalkingDistance)
{
    MapDoubles& d = MapTestDoubles();
    // 0.9 apart on one plane: straight, no search.
    EXPECT_FLOAT_EQ(MapGetPathDistance({0, 0, 0, 0}, {0.9f, 0, 0, 0}, 100, false), 0.9f);
    EXPECT_EQ(d.pathFinds, 0u);
    // No path: maximum + 1, and never more.
    EXPECT_EQ(MapGetPathDistance({0, 0, 0, 0}, {50, 0, 110, 0}, 100, false), 101.0f);
    EXPECT_EQ(d.lastFindMax, 600.0f);
    EXPECT_EQ(MapGetPathDistance({0, 0, 0, 0}, {500, 0, 0, 0}, 100, true), 101.0f);
    // A path: the legs from the start through the nodes to the end.
    // The search starts from (60, 140), the point of larger y.
    d.pathNodes = {{30, 100, 0, 0}, {30, 40, 0, 0}};
    EXPECT_FLOAT_EQ(MapGetPathDistance({0, 0, 0, 0}, {60, 140, 0, 0}, 1000, false), 50 + 60 + 50);
    EXPECT_EQ(d.lastFindStart.y, 140.0f);
    // Swapping the arguments searches from the same point: larger plane, then y, then x.
    struct Pair
    {
        MapPoint a, b;
    } pairs[] = {
        {{0, 0, 110, 0}, {10, 10, 0, 0}},
        {{0, 50, 0, 0}, {0, 10, 0, 0}},
        {{70, 10, 0, 0}, {40, 10, 0, 0}},
    };
    for (const Pair& p : pairs)
    {
        MapGetPathDistance(p.a, p.b, 1000, false);
        const MapPoint first = d.lastFindStart;
        const float one = MapGetPathDistance(p.a, p.b, 1000, false);
        const float two = MapGetPathDistance(p.b, p.a, 1000, false);
        EXPECT_EQ(d.lastFindStart.x, first.x);
        EXPECT_EQ(d.lastFindStart.y, first.y);
        EXPECT_EQ(first.x, p.a.x);
        EXPECT_EQ(first.y, p.a.y);
        EXPECT_EQ(one, two);
    }
}

TEST_F(MapQueryTest, FindPathShortcuts)
{
    MapDoubles& d = MapTestDoubles();
    MapPoint nodes[8];
    uint32_t count = 0;
    EXPECT_TRUE(MapFindPath({5, 5, 0, 0}, {5, 5, 7, 0}, 100, 8, &count, nodes));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(nodes[0].plane, 7u);
    // A straight trace that reaches the end replaces its last node by the end and collapses the
    // run of nodes standing on the end.
    d.traceNodes = {{10, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}, {101, 0, 0, 0}};
    EXPECT_TRUE(MapFindPath({0, 0, 0, 0}, {100, 0, 0, 0}, 500, 8, &count, nodes));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(nodes[1].x, 100.0f);
    EXPECT_EQ(d.pathFinds, 0u);
    // A trace that stops short: the full search.
    d.traceNodes = {{10, 0, 0, 0}};
    d.pathNodes = {{50, 50, 0, 0}};
    EXPECT_TRUE(MapFindPath({0, 0, 0, 0}, {100, 0, 0, 0}, 500, 8, &count, nodes));
    EXPECT_EQ(d.pathFinds, 1u);
    EXPECT_EQ(count, 1u);
    // A zero move traces to the start itself.
    EXPECT_TRUE(MapTracePath({3, 4, 0, 0}, {0, 0}, 0, 8, &count, nodes));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(nodes[0].x, 3.0f);
}

TEST_F(MapQueryTest, SurfacesAndSizes)
{
    MapDoubles& d = MapTestDoubles();
    EXPECT_EQ(MapGetSurfaceType({0, 0, 0, 0}), 0u) << "no cell";
    d.hasCell = true;
    d.cellFlags = 0x41;
    EXPECT_EQ(MapGetSurfaceType({0, 0, 0, 0}), 4u);
    d.cellFlags = 0x18;
    EXPECT_EQ(MapGetSurfaceType({0, 0, 0, 0}), 0x18u);
    EXPECT_EQ(MapGetSurfaceType({0, 0, 100, 0}), 0u) << "a prop without a model";
    Vec3 normal;
    MapGetSurfaceNormal({0, 0, 120, 0}, 0, &normal);
    EXPECT_EQ(normal.z, -1.0f);
    MapGetSurfaceNormal({0, 0, 0, 0}, 0, &normal);
    EXPECT_EQ(normal.x, 0.6f);
    Vec2 size;
    EXPECT_EQ(MapGetElementSize(&size, 0)->x, 3072.0f);
    EXPECT_EQ(MapGetElementSize(&size, 1)->y, 96.0f);
    EXPECT_ASSERT(MapGetElementSize(&size, 2), "element < MAP_ELEMENTS");
    MapTileRect vertices;
    MapGetVertexRect(&vertices);
    EXPECT_EQ(vertices.x1, 65u);
}
