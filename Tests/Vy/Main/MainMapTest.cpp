// The client's start joins the terrain to the map's component table, so the local realm's maps,
// as the content tool writes them, expand and load with their ground: a terrain over the whole map
// rectangle whose altitudes follow the shapes the content gives them, and occluders that hide
// nothing standing on it.
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"
#include "Vy/Main/Main.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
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
        for (const char* name : {"model.crate", "model.barrel", "model.bush", "model.tree", "model.cover.grass"})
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

    // A map of the content written stripped, then expanded as the client does on download.
    bool BloatMap(const char* name, MsProgress* progress, TArray<uint8_t>* bloated)
    {
        std::vector<uint8_t> stripped;
        if (!WriteMap(name, &stripped))
            return false;
        MsProgressInit(progress, nullptr, 0);
        const bool expanded =
            MapBloatData(u"realm.map", (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                         MAP_STAGE_BLOATED, progress, bloated, nullptr, nullptr);
        EXPECT_TRUE(expanded) << name;
        return expanded;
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
        MsProgress progress;
        TArray<uint8_t> bloated(1 << 16);
        ASSERT_TRUE(BloatMap(c.name, &progress, &bloated));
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
    MsProgress progress;
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(BloatMap("map.vale", &progress, &bloated));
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

// The vale's grass is drawn as a cluster of the store's grass cards in their blades' texture, not
// as the white stand-in card the cover puts in the place of a file it cannot load.
TEST_F(MainMapCoverTest, TheValesGrassIsTheStoresCardModelWithItsTexture)
{
    MainRegisterMapComponents();
    const ContentRow picture = {"picture.texture.grass", kContentTextureGrass, kContentTextureGrass + 1, "picture",
                                "picture"};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ContentWritePicture({}, picture, &bytes, &error)) << error;
    m_archive.Put(picture.base, bytes);
    MsProgress progress;
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(BloatMap("map.vale", &progress, &bloated));
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"realm.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->zones);
    std::vector<std::u16string> names;
    ZnDefCollectTextureNames(&map->zones->defs, false, &names);
    ASSERT_EQ(1u, names.size()) << "the grass layer's one card file";
    EXPECT_EQ(CTestArchive::Name(m_rows[4].base), names[0]);
    const char16_t* list[1] = {names[0].c_str()};
    HGrGeoset geoset;
    HGrTexture texture[1];
    unsigned textures = 0, index = 9, flags = 0;
    MdlClusterLoad(1, list, &geoset, &textures, &index, texture, &flags);
    EXPECT_TRUE(geoset) << "a card the cover draws as a cluster";
    EXPECT_EQ(1u, textures);
    EXPECT_EQ(0u, index);
    EXPECT_TRUE(flags & 0x2) << "texture coordinates";
    ASSERT_TRUE(texture[0]);
    // The texture is what the cover packs into its DXT3 atlas, 64 x 64 as the map's list of
    // texture sizes says (code 6), the blades' shape in its alpha: clear above them (the stand-in
    // is opaque white all over), opaque at their roots along the bottom edge.
    ASSERT_GE(bytes.size(), 128u + 16u * 16 * 16);
    EXPECT_EQ(0, memcmp(&bytes[84], "DXT3", 4));
    EXPECT_EQ(64u, LeLoad32(&bytes[12])); // height
    EXPECT_EQ(64u, LeLoad32(&bytes[16])); // width
    const auto alpha = [&](unsigned x, unsigned y) {
        const size_t block = 128 + 16 * ((size_t)(y / 4) * 16 + x / 4);
        const unsigned texel = (y % 4) * 4 + x % 4;
        return (bytes[block + texel / 2] >> (4 * (texel % 2))) & 15;
    };
    unsigned roots = 0;
    for (unsigned x = 0; x < 64; ++x)
    {
        EXPECT_EQ(0u, alpha(x, 0)) << x;
        roots += alpha(x, 63) == 15;
    }
    EXPECT_GT(roots, 8u);
    HandleCloseSafe(geoset);
    HandleCloseSafe(texture[0]);
    MapFreeData(map);
}

// The vale's ground names its tile texture, which the store holds: the terrain takes that tile
// (grass over earth), not the white stand-in a terrain without tiles or with a missing one gets.
TEST_F(MainMapCoverTest, TheValesGroundIsDrawnInTheStoresTile)
{
    MainRegisterMapComponents();
    const ContentRow tile = {"picture.tile.vale-ground", kContentTileValeGround, kContentTileValeGround + 1,
                             "picture", "picture"};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ContentWritePicture({}, tile, &bytes, &error)) << error;
    m_archive.Put(tile.base, bytes);
    MsProgress progress;
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(BloatMap("map.vale", &progress, &bloated));
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"realm.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    unsigned count = 0;
    const uint16_t* colors = TrnGetTileColors(map->terrain, &count);
    ASSERT_EQ(1u, count);
    // 5-6-5: green above red and blue on a common scale; the stand-in is 0xFFFF.
    const unsigned r = colors[0] >> 11, g = (colors[0] >> 5 & 63) / 2, b = colors[0] & 31;
    EXPECT_NE(0xFFFF, colors[0]);
    EXPECT_GT(g, r);
    EXPECT_GT(g, b);
    MapFreeData(map);
}

} // namespace

namespace
{

class MainMapPathTest : public ValeStoreTest
{
};

// The vale carries a stripped path chunk whose checksum the content tool worked out as a map
// compiler would. The client's expansion agrees with it (the chunk's answer 0, the path data in
// sync), the checksum is the CRC-32 of the path maps' record XOR that of the obstacle grid's
// (worked out here with zlib), and the runtime finds a route along the valley around the props,
// whose outlines are walls.
TEST_F(MainMapPathTest, TheValesPathDataMatchItsChecksumAndLeadAcrossIt)
{
    MainRegisterMapComponents();
    MsProgress progress;
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(BloatMap("map.vale", &progress, &bloated));

    // The expanded path chunk: a 12-byte header, then records {u8 tag, u32 length, payload}.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bloated.Count(), bloated.Ptr());
    ASSERT_TRUE(riff);
    const uint32_t id = MapChunkId(MAP_COMPONENT_PATH, MAP_CHUNK_DATA, MAP_STAGE_BLOATED);
    unsigned bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, id, &bytes);
    ASSERT_TRUE(chunk && bytes > 12) << "the vale's path chunk expanded";
    std::vector<uint8_t> records[256];
    for (unsigned at = 12; at + 5 <= bytes;)
    {
        const uint32_t length = LeLoad32(chunk + at + 1);
        ASSERT_LE(length, bytes - at - 5);
        records[chunk[at]].assign(chunk + at + 5, chunk + at + 5 + length);
        at += 5 + length;
    }
    RiffChunkUnlock(riff, id);
    HandleClose(riff);
    const std::vector<uint8_t>& maps = records[MAPPATH_TAG_MAPS];
    const std::vector<uint8_t>& obstacles = records[MAPPATH_TAG_OBSTACLES];
    const std::vector<uint8_t>& checksum = records[MAPPATH_TAG_CHECKSUM];
    ASSERT_FALSE(maps.empty());
    ASSERT_FALSE(obstacles.empty());
    ASSERT_EQ(5u, checksum.size());
    const uint32_t expected = (uint32_t)crc32(0, maps.data(), (uInt)maps.size()) ^
                              (uint32_t)crc32(0, obstacles.data(), (uInt)obstacles.size());
    EXPECT_EQ(expected, LeLoad32(checksum.data()));
    EXPECT_EQ(0, checksum[4]) << "the client's build matches the map's checksum";

    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"realm.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    EXPECT_EQ(1, MapPathIsInSync(map->path));
    // The first crate's model outline walls off its 32 x 32 units from (-300, -2400), and the
    // walled yard by the mill is no ground to walk.
    EXPECT_EQ(nullptr, MapPathFindTrapezoid(map->path, {-284, -2384, 0, nullptr}));
    EXPECT_NE(nullptr, MapPathFindTrapezoid(map->path, {-284, -2420, 0, nullptr}));
    EXPECT_EQ(nullptr, MapPathFindTrapezoid(map->path, {2400, 1300, 0, nullptr}));
    const MapPathPoint start = {-284, -2900, 0, nullptr}, goal = {-284, 2900, 0, nullptr};
    ASSERT_NE(nullptr, MapPathFindTrapezoid(map->path, start));
    ASSERT_NE(nullptr, MapPathFindTrapezoid(map->path, goal));
    MapPathPoint route[64];
    uint32_t count = 0;
    MapPathFind(map->path, start, goal, 20000, 64, &count, route);
    ASSERT_GE(count, 3u) << "the route turns round the crate in its way";
    EXPECT_NEAR(goal.x, route[count - 1].x, 0.5f);
    EXPECT_NEAR(goal.y, route[count - 1].y, 0.5f);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_NE(nullptr, MapPathFindBufferTrapezoid(map->path, {route[i].x, route[i].y, 0, nullptr})) << i;
    MapFreeData(map);
}

} // namespace

namespace
{

// The graphics core keeps the frustums only while a device exists.
class MainMapOccluderTest : public ValeStoreTest
{
protected:
    void SetUp() override
    {
        ValeStoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
    }
    void TearDown() override
    {
        HandleCloseSafe(m_device);
        ValeStoreTest::TearDown();
    }

    HGrDevice m_device;
};

float IPlaneDistance(const Plane& p, const Vec3& v)
{
    return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d;
}

// The vale's occluders lie under its ground, so they hide nothing that stands on it: from the
// eyes a player has around the spawn point (the first view looks along +x from behind the
// character at the origin, its eye in the plane y = 0), no point at a body's height over the floor
// near the spawn is behind an occluder.
TEST_F(MainMapOccluderTest, TheValesOccludersHideNothingOnItsFloor)
{
    MainRegisterMapComponents();
    MsProgress progress;
    TArray<uint8_t> bloated(1 << 16);
    ASSERT_TRUE(BloatMap("map.vale", &progress, &bloated));
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"realm.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map && map->terrain && map->occluders);
    ASSERT_GT(map->occluders->occluders.Count(), 0u);
    const auto ground = [&](float x, float y)
    {
        float z = 0;
        EXPECT_TRUE(TrnQueryAltitude(map->terrain, {x, y, 0}, &z, nullptr)) << x << ", " << y;
        return z;
    };
    // Every edge of every occluder runs under the ground (smaller z stands higher).
    for (const Occluder* o : map->occluders->occluders)
    {
        unsigned above = 0;
        Vec3 first = {};
        for (unsigned k = 0; k < 4; ++k)
        {
            const Vec3& a = o->points[k];
            const Vec3& b = o->points[(k + 1) % 4];
            for (float t = 0; t <= 1.0f; t += 1.0f / 64)
            {
                const Vec3 p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
                if (!(p.z > ground(p.x, p.y)) && !above++)
                    first = p;
            }
        }
        EXPECT_EQ(above, 0u) << "occluder " << o->id << " stands out of the ground, first at " << first.x << ", "
                             << first.y << ", " << first.z;
    }
    const Vec3 eyes[] = {{-390, 0, -194}, {-600, 0, -400}, {-300, -300, -250}, {200, 400, -220}, {900, -200, -150}};
    for (const Vec3& eye : eyes)
    {
        SCOPED_TRACE(testing::Message() << "eye " << eye.x << ", " << eye.y << ", " << eye.z);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, {eye.x + 100, eye.y, ground(eye.x + 100, eye.y)}, {0, 0, -1});
        TArray<Vec3> corners(16);
        unsigned count = 0;
        MapOccludersGather(map->occluders, eye, &corners, &count);
        GrTransformSetOccluders(count, (const Vec3(*)[OCCLUDER_CORNERS])corners.Ptr());
        const TArray<Plane>& planes = IGrTransformGetFrustum()->m_occluderPlanes;
        unsigned hidden = 0;
        Vec3 first = {};
        for (float x = -600; x <= 1200; x += 100)
            for (float y = -900; y <= 900; y += 100)
            {
                const Vec3 body = {x, y, ground(x, y) - 60};
                for (unsigned group = 0; group + 5 <= planes.Count(); group += 5)
                {
                    unsigned behind = 0;
                    for (unsigned k = 0; k < 5; ++k)
                        behind += IPlaneDistance(planes[group + k], body) < 0;
                    if (behind == 5 && !hidden++)
                        first = body;
                }
            }
        EXPECT_EQ(hidden, 0u) << "points of the floor hidden, the first at " << first.x << ", " << first.y;
    }
    MapFreeData(map);
}

} // namespace
