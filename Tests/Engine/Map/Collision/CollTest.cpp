/*
 * Exercises loading of a binary collision chunk and the export of its polygons as polylines with
 * portal points. The helpers build a chunk byte by byte: a nine-byte header, then for each polygon
 * a one-byte vertex count and nine bytes per vertex. The tests pass those bytes to CollLoad,
 * inspect the polygons or give the object to CollExportEdges, and release it with CollDestroy. A
 * refused chunk yields null, so nothing is left to release.
 */
#include "Engine/Map/Collision/Coll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

struct Vertex
{
    int32_t x, y;
    uint8_t flags;
};

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    // The low byte goes first whatever the host's byte order: 0xfa9a8550 is written as 50 85 9a
    // fa.
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}

// The chunk as the map's authoring tools lay it out.
std::vector<uint8_t> Chunk(const std::vector<std::vector<Vertex>>& polygons, int totalOverride = -1,
                           uint32_t signature = 0xfa9a8550, uint8_t version = 0)
{
    unsigned total = 0;
    for (const auto& p : polygons)
        total += (unsigned)p.size();
    // Zero counts as an override too; only a negative value keeps the sum, so a header can be made
    // to disagree with the polygons behind it.
    if (totalOverride >= 0)
        total = (unsigned)totalOverride;
    std::vector<uint8_t> out;
    Put32(&out, signature);
    out.push_back(version);
    out.push_back((uint8_t)polygons.size());
    out.push_back((uint8_t)(polygons.size() >> 8));
    out.push_back((uint8_t)total);
    out.push_back((uint8_t)(total >> 8));
    for (const auto& p : polygons)
    {
        // One byte holds this count, so a test polygon must stay within 255 vertices; 256 would be
        // written as 0.
        out.push_back((uint8_t)p.size());
        for (const Vertex& v : p)
        {
            // The cast keeps the two's complement bits, so -60 goes out as c4 ff ff ff.
            Put32(&out, (uint32_t)v.x);
            Put32(&out, (uint32_t)v.y);
            out.push_back(v.flags);
        }
    }
    return out;
}

} // namespace

TEST(Coll, ChunksThatAreRefusedWhole)
{
    // One polygon of three vertices: 9 + 1 + 3 * 9 = 37 bytes, the length the cuts below start
    // from.
    const std::vector<std::vector<Vertex>> square = {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}};
    std::vector<uint8_t> good = Chunk(square);
    std::vector<uint8_t> truncated = good;
    truncated.pop_back();
    // Each case breaks one thing. Eight bytes is one short of the header, nine is a whole header
    // announcing a polygon that never starts, and a total of 2 is exceeded by the three vertices
    // that follow.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"8 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"wrong signature", Chunk(square, -1, 0xfa9a8551)},
        {"version 1", Chunk(square, -1, 0xfa9a8550, 1)},
        {"more vertices than the total", Chunk(square, 2)},
        {"last vertex cut short", truncated},
        {"vertex count missing", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollLoad((unsigned)c.bytes.size(), c.bytes.data(), true), nullptr) << c.name;

    // The unchanged bytes must load, which shows that the refusals above come from each case's own
    // change.
    Collision* coll = CollLoad((unsigned)good.size(), good.data(), true);
    ASSERT_NE(coll, nullptr);
    ASSERT_EQ(coll->polygons.Count(), 1u);
    EXPECT_EQ(coll->polygons[0].vertexCount, 3u);
    EXPECT_EQ(coll->polygons[0].vertices[1].x, 100.0f);
    CollDestroy(coll);
}

TEST(Coll, WithoutParsingOrPolygonsNothingIsExported)
{
    const std::vector<uint8_t> empty = Chunk({});
    for (bool parse : {false, true})
    {
        Collision* coll = CollLoad((unsigned)empty.size(), empty.data(), parse);
        ASSERT_NE(coll, nullptr);
        TArray<PropCollisionPoint> points;
        TArray<PropsPortalPoint> portals;
        CollExportEdges(coll, &points, &portals);
        EXPECT_EQ(points.Count(), 0u);
        EXPECT_EQ(portals.Count(), 0u);
        CollDestroy(coll);
    }
    // A bloated map's load never parses, whatever the bytes are.
    const uint8_t junk[3] = {1, 2, 3};
    Collision* coll = CollLoad(sizeof(junk), junk, false);
    ASSERT_NE(coll, nullptr);
    EXPECT_EQ(coll->polygons.Count(), 0u);
    CollDestroy(coll);
    TArray<PropCollisionPoint> points;
    TArray<PropsPortalPoint> portals;
    CollExportEdges(nullptr, &points, &portals);
    EXPECT_EQ(points.Count(), 0u);
}

// Flagged A and B then plain C: portal pairs (A, B) and (B, C) with ids 0x8000 and 0x8001. Each
// polygon is closed: its first vertex comes again as the end of its polyline, and a flagged last
// vertex pairs with its own polygon's first vertex (not the next polygon's).
TEST(Coll, ExportWritesClosedPolylinesAndPortalPairs)
{
    const std::vector<uint8_t> bytes =
        Chunk({{{10, 20, 1}, {30, 40, 2}, {50, -60, 0}}, {{-7, 8, 0}, {9, 9, 3}}, {{1000, 2000, 0}}});
    Collision* coll = CollLoad((unsigned)bytes.size(), bytes.data(), true);
    ASSERT_NE(coll, nullptr);
    TArray<PropCollisionPoint> points;
    TArray<PropsPortalPoint> portals;
    CollExportEdges(coll, &points, &portals);

    // Vertex flags 1, 2 and 3 export as 0x0C, 0x14 and 0x1C: 4 plus the flags shifted left by
    // three. A closing point has 0x02 and no portal, even where it repeats the flagged (10, 20).
    // The polygons give 4 + 3 + 1 points, as a single vertex yields its closing point alone.
    struct Expected
    {
        float x, y;
        uint32_t flags;
        uint16_t portal;
    } expected[] = {
        {10, 20, 0x0C, 0x8000}, {30, 40, 0x14, 0x8001}, {50, -60, 0, 0}, {10, 20, 0x02, 0},
        {-7, 8, 0, 0},          {9, 9, 0x1C, 0x8002},   {-7, 8, 0x02, 0}, {1000, 2000, 0x02, 0},
    };
    ASSERT_EQ(points.Count(), std::size(expected));
    for (unsigned i = 0; i < points.Count(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, expected[i].x);
        EXPECT_EQ(points[i].y, expected[i].y);
        EXPECT_EQ(points[i].z, 0.0f);
        EXPECT_EQ(points[i].layer, 0u);
        EXPECT_EQ(points[i].flags, expected[i].flags);
        EXPECT_EQ(points[i].portal, expected[i].portal);
        EXPECT_EQ(points[i].link, 0u);
    }
    // Two points per portal in id order; (30, 40) comes twice because it ends the first portal and
    // starts the second.
    const float pairs[][2] = {{10, 20}, {30, 40}, {30, 40}, {50, -60}, {9, 9}, {-7, 8}};
    ASSERT_EQ(portals.Count(), std::size(pairs));
    for (unsigned i = 0; i < portals.Count(); ++i)
    {
        EXPECT_EQ(portals[i].x, pairs[i][0]) << i;
        EXPECT_EQ(portals[i].y, pairs[i][1]) << i;
    }
    CollDestroy(coll);
}
