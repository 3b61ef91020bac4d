// The client's start joins the terrain to the map's component table, so the local realm's maps,
// as the content tool writes them, expand and load with their ground: a terrain over the whole map
// rectangle whose altitudes follow the shapes the content gives them.
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/Zones.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tools/Content/Content.h"
#include "Vy/Main/Main.h"

#include <gtest/gtest.h>

namespace
{

class MainMapTest : public GrCoreTest
{
};

TEST_F(MainMapTest, TheRealmsMapsLoadWithTheirGround)
{
    MainRegisterMapComponents();
    struct Case
    {
        const char* name;
        unsigned chunksX, chunksY;
        Vec2 point;          // where the altitude is asked
        float zMin, zMax;    // the range the content's shape puts it in (smaller z is higher)
    };
    const Case cases[] = {
        // Rolling ground within 60 units of z = -100.
        {"map.meadow", 2, 2, {0, 0}, -160.0f, -40.0f},
        // The vale's floor runs along x = 0 within 40 units of z = -40; its west side stands over
        // 800 units higher.
        {"map.vale", 4, 2, {0, 500}, -80.0f, 0.0f},
        {"map.vale", 4, 2, {-6000, 500}, -990.0f, -800.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ContentRow row = {c.name, 0, 0, "map", "map"};
        std::vector<uint8_t> stripped;
        std::string error;
        ASSERT_TRUE(ContentWriteMap({}, row, &stripped, &error)) << error;
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> bloated(1 << 16);
        ASSERT_TRUE(MapBloatData(u"realm.map", (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                                 MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr));
        MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"realm.map", 0, bloated.Count(), bloated.Ptr(), &progress);
        ASSERT_TRUE(map);
        ASSERT_TRUE(map->terrain);
        // One vertex per 96 units over the whole rectangle, and one more each way.
        const MapTileRect rect = TrnQueryFullVertexRect(map->terrain);
        EXPECT_EQ(c.chunksX * 32 + 1, rect.x1);
        EXPECT_EQ(c.chunksY * 32 + 1, rect.y1);
        float z = 0;
        EXPECT_TRUE(TrnQueryAltitude(map->terrain, {c.point.x, c.point.y, 0}, &z, nullptr));
        EXPECT_GE(z, c.zMin);
        EXPECT_LE(z, c.zMax);
        MapFreeData(map);
    }
}

} // namespace

namespace
{

class MainMapCoverTest : public GrCoreTest
{
};

// The vale carries props and ground cover: both expand with the map and load, the props with
// their ids, the cover growing around a view on the valley floor.
TEST_F(MainMapCoverTest, TheValeLoadsWithPropsAndGroundCover)
{
    MainRegisterMapComponents();
    const ContentRow row = {"map.vale", 0, 0, "map", "map"};
    std::vector<uint8_t> stripped;
    std::string error;
    ASSERT_TRUE(ContentWriteMap({}, row, &stripped, &error)) << error;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(MapBloatData(u"realm.map", (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr));
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"realm.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->props);
    EXPECT_EQ(8u, PropsGetCount(map->props));
    EXPECT_EQ(3, PropsFindById(map->props, 1));
    ASSERT_TRUE(map->zones);
    ASSERT_EQ(1u, map->zones->set.zones.Count());
    ZnSetView(map->zones, {0, 0, -300}, {300, 0, -40});
    unsigned cover = 0;
    for (const TArray<ZnProp>& pool : map->zones->map.pools)
        cover += pool.Count();
    EXPECT_GT(cover, 100u);
    MapFreeData(map);
}

} // namespace
