/*
 * Checks the data side of the ground cover without a device: definitions, texture and model
 * information, zone BSPs and rasters, the map payload, atlas packing and fading by distance. The
 * payload tests start from SmallChunk, change a field or two and serialise the result. A stripped
 * payload goes through ZnBloat, which computes rasters and water levels, and then through
 * ZnImport; a bloated one goes straight to ZnImport, so that single fields can be spoiled. The BSP
 * and raster tests add zones to a ZnSet by hand, which has to be initialised first and destroyed
 * at the end.
 */
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Endian.h"

#include "Tests/Support/ZonesChunkWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// 64 x 64 raster cells of 192 units.
const Rect kZnMap = {0, 0, 12288, 12288};
// Names are separated by a NUL and the list ends with an extra one. The NULs are appended singly
// because a string built from a literal stops at its first NUL. Payloads refer to the names by
// position, from 0 for Grass.dds.
const std::u16string kZnNames = std::u16string(u"Grass.dds") + u'\0' + u"Bush.mdl" + u'\0' + u"Tree.mdl" + u'\0' +
                                u"Rock.mdl" + u'\0' + u'\0';

// The descriptor only points at its arrays. The fixed ones are static so that they outlive this
// call; those passed in belong to the caller and must live until ZnDefCreate has run.
ZnDefDesc OneLayer(uint32_t id, const float* radius, const uint8_t* pattern, const float* scale,
                   const uint32_t* distanceClass)
{
    static const float zero = 0, one = 1;
    static const uint32_t files = 1, flags = 0;
    static const char16_t* const names[] = {u"A.mdl"};
    ZnDefDesc d;
    d.id = id;
    d.layerCount = 1;
    d.distanceClass = distanceClass;
    d.radius = radius;
    d.clearance = &zero;
    d.density = &one;
    d.scale = scale;
    d.pattern = pattern;
    d.fileCounts = &files;
    d.weights = &one;
    d.fileFlags = &flags;
    d.names = names;
    return d;
}

// The smallest useful payload: one definition with two layers and one zone. The files of the
// layers take the names in order, so layer 0 gets Grass.dds and layer 1 gets Bush.mdl and
// Tree.mdl.
zoneschunk::Chunk SmallChunk()
{
    zoneschunk::Chunk c;
    zoneschunk::Def d;
    d.layers = {zoneschunk::Layer{}};
    d.layers[0].radius = 4; // level 0
    zoneschunk::Layer bush;
    // Just above the 9.6 where level 1 begins, so the two layers land in different levels.
    bush.radius = 10;
    // One weight per file, rising to 1.
    bush.weights = {0.5f, 1};
    bush.flags = {0, 0};
    d.layers.push_back(bush);
    c.defs = {d};
    c.textureNames = {0};
    c.textureCodes = {5};
    zoneschunk::Zone z;
    // Reaches 10 units past the map's corner and 10 units into the third cell (384 to 576), so
    // clipping and partly covered cells both occur.
    z.vertices = zoneschunk::Box(-10, -10, 394, 394);
    z.waterCode = 34079;
    c.zones = {z};
    return c;
}

// Lets a failed import be tested as an empty pointer: unique_ptr does not call the deleter on
// null.
struct ZonesDeleter
{
    void operator()(Zones* z) const { ZnDestroy(z); }
};
using ZonesPtr = std::unique_ptr<Zones, ZonesDeleter>;

// Takes a bloated payload; a stripped one has to pass through Bloat first.
ZonesPtr Import(const mapfile::Bytes& bytes)
{
    return ZonesPtr(ZnImport(kZnMap, 0, (unsigned)bytes.size(), bytes.data(), kZnNames.c_str()));
}

bool Bloat(const mapfile::Bytes& stripped, TArray<uint8_t>* out)
{
    return ZnBloat(kZnMap, 0, (unsigned)stripped.size(), stripped.data(), out);
}

} // namespace

TEST(ZnDefs, LevelsAndFarDistances)
{
    // The lower bound of a level belongs to it: 9.6 is already level 1. Radii beyond the last
    // bound stay in level 4.
    EXPECT_EQ(0u, ZnLevelOfRadius(9.5f));
    EXPECT_EQ(1u, ZnLevelOfRadius(9.6f));
    EXPECT_EQ(4u, ZnLevelOfRadius(80));
    EXPECT_EQ(4u, ZnLevelOfRadius(1000));
    const unsigned distances[5] = {1920, 4416, 7296, 12288, 15360};
    for (unsigned l = 0; l < 5; ++l)
        EXPECT_EQ(distances[l], ZnLevelDistance(l, 1));
    // The second argument is not a plain factor: going from 1 to 2 multiplies level 0 by 4 (1920
    // to 7680) but level 1 by 2 (4416 to 8832).
    EXPECT_EQ(7680u, ZnLevelDistance(0, 2));
    EXPECT_EQ(8832u, ZnLevelDistance(1, 2));
    // The far distance is the level distance less a margin set by the class: 500 for class 0, 1000
    // for class 1 and 2000 for class 2. So 1920 - 500 = 1420 and 15360 - 2000 = 13360.
    EXPECT_EQ(1420.0f, ZnFarDistance(0, 0, 1));
    EXPECT_EQ(13360.0f, ZnFarDistance(4, 2, 1));
    EXPECT_EQ(ZnFarDistance(2, 1, 1), ZnFarDistance(2, 7, 1)); // an unknown class counts as 1
    EXPECT_EQ(6296.0f, ZnFarDistance(2, 7, 1));
    // A margin wider than the distance leaves half the distance (no unsigned wrap).
    EXPECT_EQ(960.0f, ZnFarDistance(0, 2, 1));
    // The radius shrinks as the level rises although the distance grows, so it is not a length in
    // map units.
    const int32_t radii1[5] = {24, 24, 20, 17, 11}, radii2[5] = {84, 47, 39, 33, 21};
    for (unsigned l = 0; l < 5; ++l)
    {
        EXPECT_EQ(radii1[l], ZnWindowRadius(l, 1)) << l;
        EXPECT_EQ(radii2[l], ZnWindowRadius(l, 2)) << l;
    }
}

TEST(ZnDefs, IdsFreeListAndRefusals)
{
    ZnDefs defs;
    const float radius = 10, scale = 0.25f, badScale = 0.6f;
    const uint8_t pattern = 0, badPattern = 5;
    const uint32_t cls = 1;
    // With false as the last argument the id must come from the descriptor; with true, as below,
    // id 0 asks for a free one.
    for (uint32_t id : {5u, 9u, 12u})
        ASSERT_TRUE(ZnDefCreate(&defs, OneLayer(id, &radius, &pattern, &scale, &cls), 1, false));
    // New definitions hold no reference, so this one is all that keeps 12 through the purge.
    ZnDefAddRef(ZnDefFind(&defs, 12));
    ZnDefPurge(&defs); // 5 and 9 go, 9 last
    EXPECT_FALSE(ZnDefFind(&defs, 5));
    // Freed ids are reused last in, first out: 9 was freed last and comes back first.
    EXPECT_EQ(9u, ZnDefCreate(&defs, OneLayer(0, &radius, &pattern, &scale, &cls), 1, true)->id);
    EXPECT_EQ(5u, ZnDefCreate(&defs, OneLayer(0, &radius, &pattern, &scale, &cls), 1, true)->id);
    // From data: id 0, an id in use, a huge id, a pattern above 4, a scale variation above 0.5.
    EXPECT_FALSE(ZnDefCreate(&defs, OneLayer(0, &radius, &pattern, &scale, &cls), 1, false));
    // 12 is still in use because the purge spared it.
    EXPECT_FALSE(ZnDefCreate(&defs, OneLayer(12, &radius, &pattern, &scale, &cls), 1, false));
    EXPECT_FALSE(ZnDefCreate(&defs, OneLayer(0xFFFFFFFF, &radius, &pattern, &scale, &cls), 1, false));
    EXPECT_FALSE(ZnDefCreate(&defs, OneLayer(20, &radius, &badPattern, &scale, &cls), 1, false));
    EXPECT_FALSE(ZnDefCreate(&defs, OneLayer(21, &radius, &pattern, &badScale, &cls), 1, false));
    // Gives back the reference taken before the purge.
    ZnDefRelease(ZnDefFind(&defs, 12));
    ZnDefsDestroy(&defs);
}

TEST(ZnModels, TexturesAndModelInformation)
{
    ZnModels models;
    // The third name differs from the first only in case. Lookup ignores case, so it counts as a
    // repeat and takes no number.
    const char16_t* names[] = {u"a", u"b", u"A"};
    // Width and height pairs, one per name.
    const uint32_t sizes[] = {8, 8, 16, 8, 32, 32};
    ZnModelSetTextures(&models, 3, names, sizes);
    ASSERT_TRUE(ZnModelFindTexture(&models, u"a"));
    EXPECT_EQ(1u, ZnModelFindTexture(&models, u"A")->number);
    EXPECT_EQ(8u, ZnModelFindTexture(&models, u"A")->width); // the repeat was skipped
    EXPECT_EQ(2u, ZnModelFindTexture(&models, u"b")->number);
    EXPECT_FALSE(ZnModelFindTexture(&models, u"c"));

    const struct
    {
        float radius, height, fade;
    } cases[] = {{10, 40, 3000}, {1500, 100, 16000}, {300, 100, 300 * 2 * 5.2083335f / 0.767327f}};
    // The fade distance is radius x 2 x 5.2083335 / 0.767327, about 13.6 x radius, held between
    // 3000 and 16000. Radius 10 gives 136 and is raised to 3000, 1500 gives 20363 and is cut to
    // 16000, and 300 stays at about 4073.
    for (const auto& t : cases)
    {
        ZnModelInfo info;
        const ZnInfoRecord bounds = {0, t.radius, t.height};
        ZnModelInfoFromRecords(0x40, 1, &bounds, &info);
        EXPECT_FLOAT_EQ(t.fade, info.fadeDistance) << t.radius;
        EXPECT_EQ(t.height, info.height);
        EXPECT_EQ(1u, info.noFade);
    }
    const struct
    {
        unsigned code;
        uint32_t w, h;
    } codes[] = {{0, 8, 8}, {1, 16, 8}, {2, 16, 16}, {5, 64, 32}, {14, 1024, 1024}, {15, 2048, 1024}};
    // Each step of the code doubles one side, the width first. Code 5 is 8 << 2 = 32 high and,
    // being odd, twice as wide, 64; code 14 is 8 << 7 = 1024 square.
    for (const auto& c : codes)
    {
        uint32_t w = 0, h = 0;
        ZnTextureSize(c.code, &w, &h);
        EXPECT_EQ(c.w, w) << c.code;
        EXPECT_EQ(c.h, h) << c.code;
    }
}

TEST(ZnBsp, TriangleQueriesAndStableBuild)
{
    ZnSet set;
    ZnSetInit(&set, kZnMap, false);
    // Interior on the positive side of every edge: clockwise with y up.
    const Vec2 tri[] = {{0, 0}, {500, 1000}, {1000, 0}};
    ZnZone* zone = ZnZoneAdd(&set, nullptr, 3, tri, 0, 0, -1, {}, kZnMap);
    ASSERT_TRUE(zone);
    const unsigned nodes = set.nodes.Count();
    // At least one splitting line for each edge.
    EXPECT_GE(nodes, 3u);
    EXPECT_TRUE(ZnBspPointInside(&set, zone, {500, 300}));
    // Close under the apex at (500, 1000), where the triangle is only 10 units wide.
    EXPECT_TRUE(ZnBspPointInside(&set, zone, {500, 990}));
    EXPECT_FALSE(ZnBspPointInside(&set, zone, {100, 900}));
    EXPECT_FALSE(ZnBspPointInside(&set, zone, {500, -1}));
    EXPECT_TRUE(ZnBspDiscInside(&set, zone, {500, 300}, 50));
    // The centre is inside, but with y = 30 and radius 50 the disc reaches down to y = -20.
    EXPECT_FALSE(ZnBspDiscInside(&set, zone, {500, 30}, 50)); // reaches the base line
    bool whole = false;
    // The segment is given as a start and an offset. At y = 200 the triangle spans x = 100 to 900,
    // so 400 to 600 lies wholly inside.
    EXPECT_TRUE(ZnBspClipSegment(&set, zone, {400, 200}, {200, 0}, &whole));
    EXPECT_TRUE(whole);
    // Runs from x = -100 to 300 and enters at 100. The flag is still true from the call before, so
    // this also shows that it gets cleared.
    EXPECT_TRUE(ZnBspClipSegment(&set, zone, {-100, 200}, {400, 0}, &whole));
    EXPECT_FALSE(whole);
    EXPECT_FALSE(ZnBspClipSegment(&set, zone, {-100, 2000}, {400, 0}, &whole));
    // A segment on an edge's line is on the back side: not wholly inside.
    EXPECT_FALSE(ZnBspClipSegment(&set, zone, {100, 0}, {200, 0}, &whole));
    EXPECT_FALSE(whole);

    // The same outline again has to give the same tree, appended to the shared node array.
    ZnZone* again = ZnZoneAdd(&set, nullptr, 3, tri, 0, 0, -1, {}, kZnMap);
    ASSERT_EQ(2 * nodes, set.nodes.Count());
    for (unsigned i = 0; i < nodes; ++i)
    {
        const ZnBspNode& a = set.nodes[i];
        const ZnBspNode& b = set.nodes[nodes + i];
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.dy, b.dy);
        // Child links may differ between the two copies because their nodes sit at different
        // places in the array, so only the signs are compared.
        EXPECT_EQ(a.front < 0, b.front < 0);
        EXPECT_EQ(a.back < 0, b.back < 0);
    }
    // Consecutive vertex runs and raster offsets.
    EXPECT_EQ(3u, again->firstVertex);
    // A cell takes 2 bits, so a row takes width / 4 bytes, which is why widths are multiples of 4.
    // This triangle covers 6 x 6 cells, padded to 8 x 6, or 12 bytes.
    EXPECT_EQ(zone->rasterOffset + (unsigned)(zone->rx1 - zone->rx0) / 4 * (unsigned)(zone->ry1 - zone->ry0),
              again->rasterOffset);
    // The zones were added without a definition, so an empty table is enough for the cleanup.
    ZnDefs defs;
    ZnSetDestroy(&set, &defs);
}

TEST(ZnRaster, CoverageCases)
{
    ZnSet set;
    ZnSetInit(&set, kZnMap, false);
    const auto box = zoneschunk::Box(-10, -10, 394, 394);
    std::vector<Vec2> v;
    for (auto [x, y] : box)
        v.push_back({x, y});
    // Starts below zero so that the cells at -1 lie on the map and are not clipped away.
    const Rect bigMap = {-3072, -3072, 12288, 12288};
    ZnZone* square = ZnZoneAdd(&set, nullptr, 4, v.data(), 0, 0, -1, {}, bigMap);
    ASSERT_TRUE(square);
    EXPECT_EQ(-1, square->rx0);
    EXPECT_EQ(-1, square->ry0);
    EXPECT_EQ(3, square->rx1);
    EXPECT_EQ(3, square->ry1);
    for (int32_t y = -1; y < 3; ++y)
        for (int32_t x = -1; x < 3; ++x)
        {
            // Cells 0 and 1 (0 to 384) lie wholly inside the box and hold 3; the ring around them
            // is only partly covered and holds 1.
            const bool inner = x >= 0 && x < 2 && y >= 0 && y < 2;
            EXPECT_EQ(inner ? 3u : 1u, ZnZoneCellValue(&set, square, x, y)) << x << "," << y;
        }

    const auto strip = zoneschunk::Box(0, 0, 300, 100);
    v.clear();
    for (auto [x, y] : strip)
        v.push_back({x, y});
    ZnZone* wide = ZnZoneAdd(&set, nullptr, 4, v.data(), 0, 0, -1, {}, kZnMap);
    EXPECT_EQ(0, wide->rx0);
    // 300 units need two cells; the width is padded to 4, and the padding cells 2 and 3 must read
    // 0.
    EXPECT_EQ(4, wide->rx1);
    EXPECT_EQ(1, wide->ry1);
    EXPECT_NE(0u, ZnZoneCellValue(&set, wide, 1, 0));
    EXPECT_EQ(0u, ZnZoneCellValue(&set, wide, 2, 0));
    EXPECT_EQ(0u, ZnZoneCellValue(&set, wide, 3, 0));

    // Beyond the map: rasterised inside it only.
    const auto beyond = zoneschunk::Box(12000, 100, 13000, 300);
    v.clear();
    for (auto [x, y] : beyond)
        v.push_back({x, y});
    ZnZone* edge = ZnZoneAdd(&set, nullptr, 4, v.data(), 0, 0, -1, {}, kZnMap);
    EXPECT_EQ(62, edge->rx0);
    // The padding runs past the map's last column, 63, so rx1 is not limited by the map.
    EXPECT_EQ(66, edge->rx1); // ceil(12288 / 192) = 64 - 62, rounded up to 4

    // A triangle inside one cell touching none of its edges leaves it 0.
    const Vec2 tiny[] = {{20, 20}, {50, 80}, {80, 20}};
    ZnZone* small = ZnZoneAdd(&set, nullptr, 3, tiny, 0, 0, -1, {}, kZnMap);
    EXPECT_EQ(0u, ZnZoneCellValue(&set, small, 0, 0));
    ZnDefs defs;
    ZnSetDestroy(&set, &defs);
}

TEST(ZnPayload, ConvertsAndImports)
{
    TArray<uint8_t> bloated(256);
    ASSERT_TRUE(Bloat(zoneschunk::WriteStripped(SmallChunk()), &bloated));
    ASSERT_GE(bloated.Count(), 8u);
    // The version follows the 4-byte signature; ZnImport accepts 10.
    EXPECT_EQ(10u, LeLoad32(bloated.Ptr() + 4));
    ZonesPtr zones(ZnImport(kZnMap, 0, bloated.Count(), bloated.Ptr(), kZnNames.c_str()));
    ASSERT_TRUE(zones);
    ASSERT_EQ(1u, zones->set.zones.Count());
    const ZnZone* zone = zones->set.zones[0];
    EXPECT_EQ(1000.0f, zone->waterLevel); // 34079 x 50000 / 65536 - 25000, then to the nearest integer
    EXPECT_EQ(0, zone->rx0);               // clipped to the map
    // Clipped at 0, the zone needs cells 0 to 2 and is padded to 4.
    EXPECT_EQ(4, zone->rx1);
    EXPECT_EQ(3u, ZnZoneCellValue(&zones->set, zone, 0, 0));
    const ZnDef* def = ZnDefFind(&zones->defs, 1);
    ASSERT_TRUE(def);
    // The single zone holds the only reference.
    EXPECT_EQ(1u, def->refCount);
    ASSERT_EQ(2u, def->layers.size());
    EXPECT_EQ(0u, def->layers[0].level);
    EXPECT_EQ(1u, def->layers[1].level);
    EXPECT_EQ(std::u16string(u"Grass.dds"), def->layers[0].names[0]);
    EXPECT_EQ(std::u16string(u"Tree.mdl"), def->layers[1].names[1]);
    const ZnTexture* grass = ZnModelFindTexture(&zones->models, u"Grass.dds");
    ASSERT_TRUE(grass);
    // The size comes from texture code 5 in the payload, not from an image.
    EXPECT_EQ(64u, grass->width);
    EXPECT_EQ(32u, grass->height);
}

TEST(ZnPayload, WaterCodesAndVertexLimit)
{
    const struct
    {
        uint16_t code;
        float water;
    } cases[] = {{0, -25000}, {32768, 0}, {65535, 24999.237f}};
    // The water level is code x 50000 / 65536 - 25000, so the highest code stays just below 25000.
    for (const auto& t : cases)
    {
        zoneschunk::Chunk c = SmallChunk();
        c.zones[0].waterCode = t.code;
        TArray<uint8_t> bloated(256);
        ASSERT_TRUE(Bloat(zoneschunk::WriteStripped(c), &bloated));
        // The bloated record keeps the decoded value as it is: u32 count, u32 id, byte seed, f32.
        const uint8_t* zonesRecord = nullptr;
        // Walks the records after the 8-byte header. Each has a type byte, a 32-bit length and its
        // data, so the next one starts 5 + length bytes further on; type 3 holds the zones.
        for (unsigned i = 8; i + 5 < bloated.Count();)
        {
            const uint32_t length = LeLoad32(bloated.Ptr() + i + 1);
            if (bloated[i] == 3)
            {
                zonesRecord = bloated.Ptr() + i + 5;
                break;
            }
            i += 5 + length;
        }
        ASSERT_TRUE(zonesRecord);
        float water;
        // Copied because the float sits at an odd offset, 4 + 4 + 1 bytes in, and may not be
        // aligned.
        std::memcpy(&water, zonesRecord + 9, 4);
        EXPECT_FLOAT_EQ(t.water, water) << t.code;
    }
    // 100 vertices import, 101 are skipped with a log line.
    for (unsigned n : {100u, 101u})
    {
        zoneschunk::Chunk c = SmallChunk();
        c.zones[0].vertices.clear();
        for (unsigned i = 0; i < n; ++i)
        {
            // The negative angle lists the vertices clockwise with y up, the order that puts a
            // zone's interior on the positive side of its edges.
            const float a = -6.2831853f * (float)i / (float)n;
            c.zones[0].vertices.push_back({1000 + 500 * std::cos(a), 1000 + 500 * std::sin(a)});
        }
        TArray<uint8_t> bloated(256);
        ASSERT_TRUE(Bloat(zoneschunk::WriteStripped(c), &bloated));
        ZonesPtr zones(ZnImport(kZnMap, 0, bloated.Count(), bloated.Ptr(), kZnNames.c_str()));
        // The import succeeds either way: a zone with too many vertices is left out, not treated
        // as a bad payload.
        ASSERT_TRUE(zones);
        EXPECT_EQ(n == 100 ? 1u : 0u, zones->set.zones.Count());
    }
}

TEST(ZnPayload, EmptyPayloadAndTextureCounts)
{
    zoneschunk::Chunk empty;
    // No definitions and no zones is a valid payload and still yields an object.
    EXPECT_TRUE(Import(zoneschunk::WriteBloated(empty)));
    for (unsigned count : {1u, 3u})
    {
        zoneschunk::Chunk c = SmallChunk();
        c.defs[0].layers[0].weights = {0.5f, 1}; // four files: every dependency name
        c.defs[0].layers[0].flags = {0, 0};
        c.textureNames.clear();
        c.textureCodes.clear();
        for (unsigned i = 0; i < count; ++i)
        {
            c.textureNames.push_back(i);
            // Codes start at 1, so Grass.dds becomes 16 x 8 and not the 64 x 32 of SmallChunk.
            c.textureCodes.push_back((uint8_t)(i + 1));
        }
        TArray<uint8_t> bloated(256);
        ASSERT_TRUE(Bloat(zoneschunk::WriteStripped(c), &bloated));
        ZonesPtr zones(ZnImport(kZnMap, 0, bloated.Count(), bloated.Ptr(), kZnNames.c_str()));
        ASSERT_TRUE(zones) << count;
        EXPECT_EQ(count, zones->models.textures.size());
        EXPECT_EQ(16u, ZnModelFindTexture(&zones->models, u"Grass.dds")->width); // code 1
    }
}

TEST(ZnPayload, RefusesBadPayloads)
{
    TArray<uint8_t> good(256);
    ASSERT_TRUE(Bloat(zoneschunk::WriteStripped(SmallChunk()), &good));
    // The raster of the small chunk's zone: 4 x 3 cells from (0, 0), 3 bytes.
    zoneschunk::Chunk base = SmallChunk();
    // A bloated payload carries the decoded water level and the finished raster, which ZnBloat
    // would otherwise work out, so they are filled in by hand.
    base.zones[0].water = 1000;
    base.zones[0].rect[0] = 0;
    base.zones[0].rect[1] = 0;
    base.zones[0].rect[2] = 4;
    base.zones[0].rect[3] = 3;
    // 12 cells of 2 bits make 3 bytes; all bits set gives every cell 3.
    base.raster = {0xFF, 0xFF, 0xFF};
    // The unedited payload has to import, or the refusals below would prove nothing.
    ASSERT_TRUE(Import(zoneschunk::WriteBloated(base)));
    // Each edit spoils one property of a valid chunk. The wrapping counts aim at sizes computed in
    // 32 bits: 0x20000001 vertices of 8 bytes are 0x100000008 bytes, which wraps to 8 and would
    // seem to fit.
    struct Case
    {
        const char* what;
        void (*edit)(zoneschunk::Chunk*);
    } cases[] = {
        {"signature", [](zoneschunk::Chunk* c) { c->signature ^= 1; }},
        {"version", [](zoneschunk::Chunk* c) { c->version = 11; }},
        {"definition id 0", [](zoneschunk::Chunk* c) { c->defs[0].id = 0; }},
        {"repeated definition id", [](zoneschunk::Chunk* c) { c->defs.push_back(c->defs[0]); }},
        {"huge definition id", [](zoneschunk::Chunk* c) { c->defs[0].id = 0xFFFFFFF0u; }},
        {"pattern 5", [](zoneschunk::Chunk* c) { c->defs[0].layers[1].pattern = 5; }},
        {"scale variation 0.6", [](zoneschunk::Chunk* c) { c->defs[0].layers[1].scale = 0.6f; }},
        {"file counts not adding up to m", [](zoneschunk::Chunk* c) { c->defs[0].layers[1].announcedFiles = 3; }},
        {"more files than names",
         [](zoneschunk::Chunk* c)
         {
             // With the one file of layer 0 this makes five files for four names.
             c->defs[0].layers[1].weights = {0.2f, 0.4f, 0.6f, 1};
             c->defs[0].layers[1].flags = {0, 0, 0, 0};
         }},
        {"texture index past the names", [](zoneschunk::Chunk* c) { c->textureNames = {3}; }},
        {"zone of an unknown definition", [](zoneschunk::Chunk* c) { c->zones[0].def = 2; }},
        {"zone of definition 0", [](zoneschunk::Chunk* c) { c->zones[0].def = 0; }},
        {"zone of two vertices", [](zoneschunk::Chunk* c) { c->zones[0].vertices.resize(2); }},
        {"raster past record 4", [](zoneschunk::Chunk* c) { c->raster.pop_back(); }},
        {"raster width not a multiple of 4", [](zoneschunk::Chunk* c) { c->zones[0].rect[2] = 3; }},
        {"raster upside down", [](zoneschunk::Chunk* c) { c->zones[0].rect[3] = -1; }},
        {"definition count wrapping in 32 bits",
         [](zoneschunk::Chunk* c) { c->defs[0].announcedM = 0x20000000; }},
        {"vertex count wrapping in 32 bits", [](zoneschunk::Chunk* c) { c->zones[0].announcedVertices = 0x20000001; }},
        {"no end record", [](zoneschunk::Chunk* c) { c->endRecord = false; }},
    };
    for (const Case& t : cases)
    {
        // A fresh copy each time, so that edits do not add up.
        zoneschunk::Chunk c = base;
        t.edit(&c);
        EXPECT_FALSE(Import(zoneschunk::WriteBloated(c))) << t.what;
    }
    // Every shorter prefix has to be refused, down to length 0; only the full length is valid.
    for (unsigned n = 0; n < good.Count(); ++n)
        EXPECT_FALSE(ZonesPtr(ZnImport(kZnMap, 0, n, good.Ptr(), kZnNames.c_str()))) << n;

    // The conversion: a strip zone under 3 vertices or with a vertex that is not a number, a cut
    // payload.
    zoneschunk::Chunk two = SmallChunk();
    two.zones[0].vertices.resize(2);
    TArray<uint8_t> out(64);
    EXPECT_FALSE(Bloat(zoneschunk::WriteStripped(two), &out));
    zoneschunk::Chunk nan = SmallChunk();
    // Only one coordinate is spoiled, so a check of each vertex's x is needed to catch it.
    nan.zones[0].vertices[1].first = std::nanf("");
    EXPECT_FALSE(Bloat(zoneschunk::WriteStripped(nan), &out));
    zoneschunk::Chunk far = SmallChunk(); // far outside the map: an empty raster, no overflow
    far.zones[0].vertices = zoneschunk::Box(-1e30f, -1e30f, -1e29f, -1e29f);
    EXPECT_TRUE(Bloat(zoneschunk::WriteStripped(far), &out));
    const mapfile::Bytes stripped = zoneschunk::WriteStripped(SmallChunk());
    for (size_t n = 0; n < stripped.size(); ++n)
    {
        TArray<uint8_t> cut(64);
        // The empty prefix is passed as a null pointer, which must be refused as well.
        EXPECT_FALSE(ZnBloat(kZnMap, 0, (unsigned)n, n ? stripped.data() : nullptr, &cut)) << n;
    }
}

TEST(ZnAtlas, PackingCases)
{
    // Sizes and offsets are flat pairs, two numbers per texture, hence the halved count.
    auto pack = [](std::vector<uint32_t> sizes, uint32_t* w, uint32_t* h)
    {
        std::vector<uint32_t> offsets(sizes.size());
        ZnClusterPackAtlas((unsigned)sizes.size() / 2, sizes.data(), offsets.data(), w, h);
        return offsets;
    };
    uint32_t w = 0, h = 0;
    // Four 64 x 64 textures: a 128 x 128 atlas, one quarter each.
    std::vector<uint32_t> offsets = pack({64, 64, 64, 64, 64, 64, 64, 64}, &w, &h);
    EXPECT_EQ(128u, w);
    EXPECT_EQ(128u, h);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (unsigned i = 0; i < 4; ++i)
        seen.push_back({offsets[2 * i], offsets[2 * i + 1]});
    // Sorted because the test does not fix which texture gets which quarter.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 64}, {64, 0}, {64, 64}}), seen);
    // One 16 x 8 texture: code 1, its own size.
    pack({16, 8}, &w, &h);
    EXPECT_EQ(16u, w);
    EXPECT_EQ(8u, h);
    // 512 x 128 counts as 8 x 8 (code 0); the atlas shrinks to code 1 at the least.
    offsets = pack({512, 128}, &w, &h);
    EXPECT_EQ(16u, w);
    EXPECT_EQ(8u, h);
    EXPECT_EQ(0u, offsets[0]);
    // 17 textures of 512 x 512 exceed the budget.
    std::vector<uint32_t> many;
    // 2048 x 2048 holds exactly 16 textures of 512 x 512, so the seventeenth is one too many. The
    // atlas then reports the full size and leaves every offset 0.
    for (int i = 0; i < 17; ++i)
        many.insert(many.end(), {512, 512});
    offsets = pack(many, &w, &h);
    EXPECT_EQ(2048u, w);
    EXPECT_EQ(2048u, h);
    for (uint32_t o : offsets)
        EXPECT_EQ(0u, o);
    pack({}, &w, &h);
    // The width still held 2048 from the call before, so an empty list has to write the 0.
    EXPECT_EQ(0u, w);
}

TEST(ZnClusters, AlphaByDistance)
{
    // The distance is passed squared. Alpha falls in a line from 255 at 1440 to 0 at 2208, a span
    // of 768, which puts the midpoint at 1824.
    EXPECT_EQ(255, ZnClusterAlpha(1, 1440.0f * 1440.0f));
    EXPECT_EQ(0, ZnClusterAlpha(1, 2209.0f * 2209.0f));
    // Halfway, 127.5; the square root is the fast table one (within about 1 percent).
    EXPECT_NEAR(127.5, ZnClusterAlpha(1, 1824.0f * 1824.0f), 2.5);
    // Just before the end a little must remain: (2208 - 2190) / 768 x 255 is about 6.
    EXPECT_LT(0, ZnClusterAlpha(1, 2190.0f * 2190.0f));
}
