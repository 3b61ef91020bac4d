// The map's terrain entry points and overlay handles over the real terrain of a small generated
// map: the ground's profile under a segment, the vertices of a world rectangle, the tile flag
// table and tile bytes, and overlays driven through their handles, their meshes cut from that
// terrain.
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapOverlays.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TerrainWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr float kEntrySample = 96.0f;
constexpr unsigned kEntrySide = 64; // samples: 2 x 2 chunks over (0, 0) .. (6144, 6144)

// The ground: a tilted plane, as its samples are coded (within a unit).
float EntryPlaneZ(float x, float y)
{
    return -300.0f + x / kEntrySample - 2.0f * y / kEntrySample;
}

uint8_t EntryTile(unsigned x, unsigned y)
{
    return (uint8_t)((x + 2 * y) % 3);
}

class TrnMapEntryTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        TrnResetForTests();
        TrnRegister();
        const Rect rect = {0, 0, kEntrySide * kEntrySample, kEntrySide * kEntrySample};
        terrainfile::Terrain spec;
        spec.width = spec.height = kEntrySide;
        // Sample row 0 lies at the rectangle's top edge.
        spec.z = [rect](unsigned x, unsigned y)
        { return EntryPlaneZ((float)x * kEntrySample, rect.y1 - (float)y * kEntrySample); };
        spec.tile = [](unsigned x, unsigned y) { return EntryTile(x, y); };
        spec.tileBytes = {0, 1, 2};
        spec.tileTable = {0x04, 0x42, 0x08};
        const terrainfile::Bytes stripped = terrainfile::Stripped(spec);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> bloated(4096);
        ASSERT_TRUE(TrnBloat(rect, (unsigned)stripped.size(), stripped.data(), &progress, &bloated));
        const Vec2 size = {rect.x1, rect.y1};
        m_map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
        ASSERT_TRUE(m_map);
        m_map->params.x0 = rect.x0;
        m_map->params.y0 = rect.y0;
        m_map->params.x1 = rect.x1;
        m_map->params.y1 = rect.y1;
        TrnDestroy(m_map->terrain);
        m_map->terrain = TrnLoad(rect, 0, bloated.Count(), bloated.Ptr(), nullptr, &progress);
        ASSERT_TRUE(m_map->terrain);
        PropSetSlot(PROP_SLOT_MAP, m_map);
        // Every chunk triangulated once, as a camera above the middle leaves them.
        TrnSetBudget(m_map->terrain, 2);
        int updates = 0;
        do
            TrnUpdate(m_map->terrain, {3072, 3072, -800}, {3072, 3072, 0}, true);
        while (TrnHasWork(m_map->terrain) && ++updates < 100);
        m_texture = GrTextureCreateFromFile(u"Overlay\\Ring.dds", 0);
    }
    void TearDown() override
    {
        HandleCloseSafe(m_texture);
        PropSetSlot(PROP_SLOT_MAP, nullptr);
        if (m_map)
            MapFreeData(m_map);
        MapComponentsResetForTests();
        GrCoreTest::TearDown();
    }
    // One frame's overlay step: the models it draws.
    unsigned DrawnOverlays()
    {
        TArray<HGrModel> models(8);
        MapOverlaysApi().collect(m_map, 0.1f, &models);
        return models.Count();
    }

    MapData* m_map = nullptr;
    HGrTexture m_texture;
};

} // namespace

TEST_F(TrnMapEntryTest, TheGroundsProfileFollowsTheSegmentOnTheSurface)
{
    TArray<Vec3> points(16);
    points.Add({1, 2, 3}); // whatever the caller held goes
    const Vec2 from = {500, 700}, to = {5000, 4100};
    ASSERT_TRUE(MapQueryTerrainLine(from, to, &points));
    ASSERT_GE(points.Count(), 3u) << "a profile across the drawn triangles";
    EXPECT_EQ(from.x, points[0].x);
    EXPECT_EQ(from.y, points[0].y);
    EXPECT_EQ(to.x, points[points.Count() - 1].x);
    EXPECT_EQ(to.y, points[points.Count() - 1].y);
    const float dx = to.x - from.x, dy = to.y - from.y, length = std::sqrt(dx * dx + dy * dy);
    float last = -1;
    for (const Vec3& p : points)
    {
        EXPECT_NEAR(0.0f, ((p.x - from.x) * dy - (p.y - from.y) * dx) / length, 0.05f) << p.x << ", " << p.y;
        const float along = ((p.x - from.x) * dx + (p.y - from.y) * dy) / length;
        EXPECT_GE(along, last - 0.01f) << "in order from the start";
        last = along;
        // On the surface the terrain draws, which lies on the coded plane.
        float drawn = 0;
        ASSERT_TRUE(TrnQueryAltitudeLod(m_map->terrain, {p.x, p.y, 0}, &drawn));
        EXPECT_NEAR(drawn, p.z, 0.25f) << p.x << ", " << p.y;
        EXPECT_NEAR(EntryPlaneZ(p.x, p.y), p.z, 1.5f) << p.x << ", " << p.y;
    }

    // Off the map, and on a map without a terrain component: the two end points at z 0, and false.
    for (bool withTerrain : {true, false})
    {
        SCOPED_TRACE(withTerrain);
        if (!withTerrain)
        {
            PropSetSlot(PROP_SLOT_MAP, nullptr);
            MapFreeData(m_map);
            MapComponentsResetForTests();
            MsProgress progress;
            MsProgressInit(&progress, nullptr, 0);
            const Vec2 size = {6144, 6144};
            m_map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
            ASSERT_TRUE(m_map);
            PropSetSlot(PROP_SLOT_MAP, m_map);
        }
        EXPECT_FALSE(MapQueryTerrainLine({-9000, -9000}, {-8000, -8500}, &points));
        ASSERT_EQ(2u, points.Count());
        EXPECT_EQ(-9000.0f, points[0].x);
        EXPECT_EQ(0.0f, points[0].z);
        EXPECT_EQ(-8500.0f, points[1].y);
        EXPECT_EQ(0.0f, points[1].z);
    }
}

TEST_F(TrnMapEntryTest, VerticesOfAWorldRectangleAreCentredAlignedAndClipped)
{
    // A rectangle of half-side 96 around the vertex at (480, 480): vertex column 5, row 64 - 5 from
    // the top edge at y 6144.
    const Rect around = {480 - 96, 480 - 96, 480 + 96, 480 + 96};
    struct Case
    {
        unsigned alignment;
        MapTileRect expected;
    } cases[] = {
        {1, {4, 58, 7, 61}},
        {4, {4, 56, 8, 64}}, // outwards to multiples of 4, the end capped at the 64 vertex rows
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        MapTileRect r = {};
        uint32_t centre[2] = {}, size[2] = {};
        ASSERT_TRUE(MapQueryTerrainVertices(around, c.alignment, &r, centre, size));
        EXPECT_EQ(c.expected.x0, r.x0);
        EXPECT_EQ(c.expected.y0, r.y0);
        EXPECT_EQ(c.expected.x1, r.x1);
        EXPECT_EQ(c.expected.y1, r.y1);
        EXPECT_EQ(5u, centre[0]);
        EXPECT_EQ(59u, centre[1]);
        EXPECT_EQ(3u, size[0]);
        EXPECT_EQ(3u, size[1]);
    }
    MapTileRect r = {};
    EXPECT_TRUE(MapQueryTerrainVertices(around, 1, &r, nullptr, nullptr)) << "centre and size are optional";
}

TEST_F(TrnMapEntryTest, TileFlagsAndTileBytesAreTheTerrains)
{
    unsigned count = 0;
    const uint32_t* flags = MapGetTileFlags(&count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0x04u, flags[0]);
    EXPECT_EQ(0x42u, flags[1]);
    EXPECT_EQ(0x08u, flags[2]);

    MapTileCursor cursor;
    ASSERT_EQ(&cursor, MapGetTerrainRegion(&cursor, {10, 20, 14, 23}));
    ASSERT_EQ(4u, cursor.columns);
    ASSERT_EQ(3u, cursor.rows);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(EntryTile(10 + x, 20 + y), cursor.At(x, y)) << x << ", " << y;
    EXPECT_EQ(nullptr, MapGetTerrainRegion(&cursor, {60, 0, 70, 4})) << "past the terrain's tiles";
    EXPECT_EQ(0u, cursor.columns);
}

// An overlay is driven through its handle alone: its mesh is cut from the terrain under it, and
// each operation reaches the overlay behind the handle.
TEST_F(TrnMapEntryTest, OverlayHandlesReachTheirOverlays)
{
    const HMapOverlay handle = MapCreateOverlayCircle(40, 1, &m_texture, nullptr);
    ASSERT_TRUE(handle);
    const CMapOverlay* o = MapOverlayFromHandle(handle);
    MapSetOverlayPosition(handle, {3000, 3000, 0, 0}, {0, 1});
    EXPECT_EQ(1u, DrawnOverlays());
    EXPECT_TRUE(o->geoset) << "cut from the terrain";
    EXPECT_EQ(3000.0f, o->position.x);

    MapHideOverlay(handle);
    EXPECT_EQ(0u, DrawnOverlays());
    MapShowOverlay(handle);
    EXPECT_EQ(1u, DrawnOverlays());
    MapSetOverlayAlpha(handle, 0);
    EXPECT_EQ(0u, DrawnOverlays()) << "alpha 0 hides it";
    MapSetOverlayColor(handle, 0x80102030);
    EXPECT_EQ(0x80102030u, o->color);
    EXPECT_EQ(1u, DrawnOverlays());

    MapSetOverlayRect(handle, {-30, -20, 30, 20});
    EXPECT_FALSE(o->flags & MAP_OVERLAY_CIRCLE);
    EXPECT_EQ(-20.0f, o->rect.y0);
    EXPECT_EQ(1u, DrawnOverlays()) << "a quadrilateral cut from the terrain";
    MapSetOverlayRadius(handle, 50);
    EXPECT_TRUE(o->flags & MAP_OVERLAY_CIRCLE);
    EXPECT_EQ(50.0f, o->rect.x1);
    MapSetOverlayScale(handle, 0.5f);
    EXPECT_EQ(2.0f, o->scale);
    const MapOverlayParam param = {0, MAP_OVERLAY_ROTATE_SPEED, 2.5f};
    MapSetOverlayParams(handle, 1, &param);
    EXPECT_EQ(2.5f, o->m_layerArray[0].params[MAP_OVERLAY_ROTATE_SPEED]);

    const HGrTexture other = GrTextureCreateFromFile(u"Overlay\\Other.dds", 0);
    MapSetOverlayLayerTexture(handle, 0, other);
    const HGrTexture got = MapOverlayGetLayerTexture(handle, 0);
    EXPECT_EQ(HandleGetObject(other), HandleGetObject(got));
    HandleClose(got);
    HandleClose(other);
    EXPECT_EQ(1u, DrawnOverlays());
    HandleClose(handle);
    EXPECT_EQ(0u, DrawnOverlays()) << "the last handle closed takes the overlay away";
}
