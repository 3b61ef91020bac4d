// The client's start joins the terrain to the map's component table, so the local realm's maps,
// as the content tool writes them, expand and load with their ground: a terrain over the whole map
// rectangle whose altitudes follow the shapes the content gives them.
#include "Base/Rtl/Handle.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"
#include "Vy/Main/Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The model rows the vale names, under ids of the test's own, their packed files in an archive as
// the first patch leaves them, so that the vale's props find their models and collision.
class ValeStoreTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        ASSERT_TRUE(m_archive.Open(m_dir.Path() + "/Vy.dat"));
        uint32_t id = 900001;
        for (const char* name : {"model.crate", "model.barrel", "model.bush", "model.tree"})
        {
            const ContentRow row = {name, id, id + 1, "model", "model"};
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(ContentWriteModel({}, row, &bytes, &error)) << error;
            m_archive.Put(id, bytes);
            m_rows.push_back(row);
            id += 2;
        }
    }

    // The stripped file of a map of the content.
    bool WriteMap(const char* name, std::vector<uint8_t>* out)
    {
        const ContentRow row = {name, 0, 0, "map", "map"};
        std::string error;
        const bool written = ContentWriteMap({"", &m_rows}, row, out, &error);
        EXPECT_TRUE(written) << error;
        return written;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    std::vector<ContentRow> m_rows;
};

class MainMapTest : public ValeStoreTest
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
        std::vector<uint8_t> stripped;
        ASSERT_TRUE(WriteMap(c.name, &stripped));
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

class MainMapCoverTest : public ValeStoreTest
{
};

// The vale carries props and ground cover: both expand with the map and load, the props with
// their ids and the collision of their models, the cover growing around a view on the valley
// floor with the store's bush and tree models.
TEST_F(MainMapCoverTest, TheValeLoadsWithPropsAndGroundCover)
{
    MainRegisterMapComponents();
    std::vector<uint8_t> stripped;
    ASSERT_TRUE(WriteMap("map.vale", &stripped));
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
    // The crates and barrels name the store's models and draw them, not stand-ins.
    TArray<PropInfo> infos(8);
    PropsGetInfo(map->props, &infos);
    ASSERT_EQ(8u, infos.Count());
    MapVisSetAllVisible();
    TArray<HGrModel> drawn(64);
    PropsSetView(map->props, {-2000, 0, -300}, {0, 0, -40}, 20000);
    PropsUpdate(map->props, 0, 1.0f / 60, 1, &drawn, nullptr);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(CTestArchive::Name(m_rows[i % 2].base), infos[i].fileName) << i;
        const HModel model = PropsGetModel(map->props, i);
        ASSERT_TRUE(model) << i;
        EXPECT_TRUE(ModelIsLoaded(model)) << i;
        HandleClose(model);
    }
    ASSERT_TRUE(map->zones);
    ASSERT_EQ(1u, map->zones->set.zones.Count());
    ZnSetView(map->zones, {0, 0, -300}, {300, 0, -40});
    unsigned cover = 0;
    for (const TArray<ZnProp>& pool : map->zones->map.pools)
        cover += pool.Count();
    EXPECT_GT(cover, 100u);
    // The bushes and trees are the store's models, not stand-ins.
    unsigned models = 0, loaded = 0;
    for (const TArray<ZnProp>& pool : map->zones->map.pools)
        for (const ZnProp& p : pool)
            if (p.model)
            {
                ++models;
                loaded += ModelIsLoaded(p.model);
            }
    EXPECT_GT(models, 10u);
    EXPECT_EQ(models, loaded);
    MapFreeData(map);
}

} // namespace
