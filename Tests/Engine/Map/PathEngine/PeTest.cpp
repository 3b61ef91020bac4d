// The path-finding library's adapter: loading with and without the library, walks that stop at
// and slide along walls, shortest paths around a pillar, altitudes, the error handler, and the
// map's queries answered by the adapter while it holds a mesh.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/PathEngine/PeApi.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Platform/PathEngine/PathEngine.h"
#include "Tests/Engine/Map/Path/PathTestMaps.h"
#include "Tests/Support/PeMeshWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A room A(0,0) B(600,0) C(600,100) D(400,400) E(0,400): the wall C-D is the line 3x + 2y = 2000,
// the room on its side towards the origin. Heights are flat.
std::string IRoom()
{
    pemesh::Mesh m;
    m.vertices = {{0, 0, 0}, {600, 0, 0}, {600, 100, 0}, {400, 400, 0}, {0, 400, 0}};
    m.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    return m.Text();
}

// A 400 x 400 square around a pillar (x and y 150..250), heights rising as x / 50 + y / 25.
std::string IRing()
{
    pemesh::Mesh m;
    auto at = [](int32_t x, int32_t y) { return std::array<int32_t, 3>{x, y, x / 50 + y / 25}; };
    m.vertices = {at(0, 0),     at(400, 0),   at(400, 400), at(0, 400),
                  at(150, 150), at(250, 150), at(250, 250), at(150, 250)};
    m.faces = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    return m.Text();
}

MapPathPoint IAt(float x, float y)
{
    return {x, y, 0, nullptr};
}

struct IXY
{
    float x, y;
};

void IExpectPoints(const std::vector<IXY>& expected, uint32_t count, const MapPathPoint* got)
{
    ASSERT_EQ(count, (uint32_t)expected.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(got[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(got[i].y, expected[i].y) << "point " << i;
        EXPECT_EQ(got[i].map, 0u) << "point " << i;
        EXPECT_EQ(got[i].trapezoid, nullptr) << "point " << i;
    }
}

class PeTest : public testing::Test
{
protected:
    void TearDown() override { PeModuleSetInstalledForTests(true); }

    static MapPeObject* Load(const std::string& text)
    {
        return MapPeCreateFromData((uint32_t)text.size(), text.data());
    }
};

TEST_F(PeTest, WithoutTheLibraryOrItsMeshTheAdapterHoldsNoMesh)
{
    const std::string room = IRoom();
    struct Case
    {
        const char* what;
        bool installed, hasEntry;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"no library", false, true, (uint32_t)room.size()},
        {"no entry point", true, false, (uint32_t)room.size()},
        {"an empty chunk", true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PeModuleSetInstalledForTests(c.installed, c.hasEntry);
        MapPeObject* pe = MapPeCreateFromData(c.bytes, room.data());
        ASSERT_NE(pe, nullptr);
        EXPECT_FALSE(MapPeHasMesh(pe));
        MapPathPoint out[4];
        uint32_t count = 9;
        MapPeWalk(pe, IAt(100, 100), 50, 0, false, 4, &count, out);
        EXPECT_EQ(count, 0u);
        float altitude = 1;
        EXPECT_FALSE(MapPeQueryAltitude(pe, 100, 100, &altitude));
        EXPECT_EQ(altitude, 0.0f);
        MapPeDestroy(pe);
    }
}

TEST_F(PeTest, RefusedDataIsLoggedAndLeavesNoAdapter)
{
    const std::string room = IRoom();
    const std::string damaged[] = {
        "tok 2\n" + room.substr(6),                 // another version
        room.substr(0, room.size() - 4),            // cut inside the last face
        room + "7\n",                               // trailing data
        "tok 1\nvertices 3\n0 0 0\n10 0 0\n0 10 0\nfaces 1\n0 2 1\n", // clockwise
        "tok 1\nvertices 3\n0 0 0\n10 0 0\n0 10 0\nfaces 1\n0 1 3\n", // no vertex 3
    };
    for (const std::string& text : damaged)
    {
        SCOPED_TRACE(text);
        LogQueue* log = LogQueueCreate(0);
        EXPECT_EQ(Load(text), nullptr);
        EXPECT_EQ(CountLines(ReadLog(log), u"Path error (NonFatal): mesh not loaded: "), 1u);
        LogQueueDestroy(log);
    }
    // A mesh replaced by an empty one is gone.
    MapPeObject* pe = Load(room);
    ASSERT_TRUE(MapPeHasMesh(pe));
    EXPECT_TRUE(MapPeLoadMesh(pe, 0, nullptr));
    EXPECT_FALSE(MapPeHasMesh(pe));
    MapPeDestroy(pe);
}

TEST_F(PeTest, WalksStopInFrontOfWallsAndSlideAlongThem)
{
    MapPeObject* pe = Load(IRoom());
    ASSERT_TRUE(MapPeHasMesh(pe));
    struct Case
    {
        const char* what;
        MapPathPoint start;
        float dx, dy;
        bool stop;
        uint32_t maxCount;
        std::vector<IXY> points;
    };
    // The move along y = 201 meets C-D at x = 532.67; (533, 201) lies beyond it, so the hit point
    // is one unit back, (532, 201). Sliding projects (300, 0) onto C-D: (92.3, -138.5), which
    // from the hit point leaves the room through B-C (x = 600) at y = 99.
    const Case cases[] = {
        {"a free move, rounded", IAt(100.4f, 99.6f), 100, 50.4f, false, 4, {{200, 150}}},
        {"into the slanted wall, stopping", IAt(300, 201), 300, 0, true, 4, {{532, 201}}},
        {"into the slanted wall, sliding", IAt(300, 201), 300, 0, false, 4, {{532, 201}, {600, 99}}},
        {"sliding, room for one point", IAt(300, 201), 300, 0, false, 1, {{532, 201}}},
        {"into a straight wall", IAt(100, 300), 0, 200, true, 4, {{100, 400}}},
        {"from off the mesh", IAt(700, 50), 10, 0, false, 4, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MapPathPoint out[4];
        uint32_t count = 9;
        MapPeWalk(pe, c.start, c.dx, c.dy, c.stop, c.maxCount, &count, out);
        IExpectPoints(c.points, count, out);
    }
    MapPeDestroy(pe);
}

TEST_F(PeTest, PathsGoRoundThePillarAndAltitudesAreTheNegatedHeights)
{
    MapPeObject* pe = Load(IRing());
    ASSERT_TRUE(MapPeHasMesh(pe));
    struct Case
    {
        const char* what;
        MapPathPoint start, goal;
        uint32_t maxCount;
        std::vector<IXY> points;
    };
    // Round the top of the pillar: 2 x 104.4 + 100 units against 2 x 122.1 + 100 round its bottom.
    const Case cases[] = {
        {"round the pillar", IAt(49.6f, 220.4f), IAt(350, 220), 8, {{50, 220}, {150, 250}, {250, 250}, {350, 220}}},
        {"cut to the room given", IAt(50, 220), IAt(350, 220), 2, {{50, 220}, {150, 250}}},
        {"in sight", IAt(50, 50), IAt(350, 100), 8, {{50, 50}, {350, 100}}},
        {"along the pillar's side", IAt(100, 150), IAt(300, 150), 8, {{100, 150}, {300, 150}}},
        {"to a goal inside the pillar", IAt(50, 50), IAt(200, 200), 8, {}},
        {"from off the mesh", IAt(-20, 50), IAt(350, 100), 8, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MapPathPoint out[8];
        uint32_t count = 9;
        MapPeFindPath(pe, c.start, c.goal, c.maxCount, &count, out);
        IExpectPoints(c.points, count, out);
    }
    struct Height
    {
        float x, y;
        bool on;
        float altitude;
    };
    const Height heights[] = {{100, 50, true, -4}, {300, 300, true, -18}, {200, 200, false, 0}, {500, 50, false, 0}};
    for (const Height& h : heights)
    {
        float altitude = 1;
        EXPECT_EQ(MapPeQueryAltitude(pe, h.x, h.y, &altitude), h.on) << h.x << ", " << h.y;
        EXPECT_NEAR(altitude, h.altitude, 1e-4f) << h.x << ", " << h.y;
    }
    MapPeDestroy(pe);
}

// The map asks the adapter while it holds a mesh, and its own path finder otherwise.
TEST_F(PeTest, TheMapsQueriesUseTheAdapterWhileItHoldsAMesh)
{
    MapPathRegister();
    MapPeRegister();
    const Vec2 size = {3072, 3072};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapData* map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->pathEngine, nullptr);
    EXPECT_FALSE(MapPeHasMesh(map->pathEngine));
    PropSetSlot(PROP_SLOT_MAP, map);
    const std::string ring = IRing();
    ASSERT_TRUE(MapPeLoadMesh(map->pathEngine, (uint32_t)ring.size(), ring.data()));

    MapPoint nodes[8];
    uint32_t count = 0;
    ASSERT_TRUE(MapFindPath({50, 220, 0, 0}, {350, 220, 0, 0}, 1000, 8, &count, nodes));
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(nodes[1].x, 150.0f);
    EXPECT_EQ(nodes[1].y, 250.0f);
    ASSERT_TRUE(MapTracePath({100, 300, 0, 0}, {0, 500}, 1, 8, &count, nodes));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(nodes[0].y, 400.0f);
    float altitude = 0;
    EXPECT_TRUE(MapQueryAltitude({300, 300, 0, 0}, 0, &altitude, nullptr));
    EXPECT_NEAR(altitude, -18.0f, 1e-4f);

    // Without the mesh the built-in finder, which has no path data here, finds no way.
    ASSERT_TRUE(MapPeLoadMesh(map->pathEngine, 0, nullptr));
    count = 9;
    MapFindPath({50, 220, 0, 0}, {350, 220, 0, 0}, 1000, 8, &count, nodes);
    EXPECT_NE(count, 4u);
    MapDestroy();
    MapComponentsResetForTests();
}

} // namespace
