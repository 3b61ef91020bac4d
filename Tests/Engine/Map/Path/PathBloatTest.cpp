/*
 * Expands small hand-written path chunks against a synthetic map and checks what comes out. The
 * fixture builds the terrain and collision, Bloat runs the expansion with them, and Record picks
 * single payloads out of the result. One test covers determinism, the checksum, the imported path
 * and a stored golden file; the other feeds in damaged chunks that must be refused.
 */
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Path/PathBuild.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/TerrainWriter.h"

#include "Base/Rtl/Endian.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr float SAMPLE = 96.0f;
// 64 tiles of 96 units a side, from -3072 to 3072; this has to agree with the 64 by 64 terrain
// made in SetUp.
const Rect kRect = {-32 * SAMPLE, -32 * SAMPLE, 32 * SAMPLE, 32 * SAMPLE};
const uint32_t kBloatId[4] = {9, 9, 9, 9};

// The stripped chunk as the map file carries it: header, ground start points, checksum, end.
std::vector<uint8_t> Strip(const std::vector<Vec2>& starts, uint32_t checksum)
{
    mapfile::Out o;
    o.U32(MAPPATH_CHUNK_SIGNATURE).U8(12).U32(5);
    o.U8(7).U16((uint32_t)starts.size());
    for (const Vec2& p : starts)
        o.F32(p.x).F32(p.y);
    o.U8(14).U32(checksum).U8(0);
    o.U8(255);
    return o.bytes;
}

// A record of the expanded chunk, found by walking the tagged records after the 12-byte header.
std::vector<uint8_t> Record(const TArray<uint8_t>& chunk, unsigned tag)
{
    // Each record is a tag byte, a little-endian 32-bit length and the payload, so a step is 5 +
    // length. The first match wins, and an absent tag gives the same empty vector as an empty
    // payload.
    const uint8_t* p = chunk.Ptr() + 12;
    const uint8_t* end = chunk.Ptr() + chunk.Count();
    while (p + 5 <= end)
    {
        const uint32_t length = LeLoad32(p + 1);
        if (p[0] == tag)
            return std::vector<uint8_t>(p + 5, p + 5 + length);
        p += 5 + length;
    }
    return {};
}

uint32_t ZlibCrc(const std::vector<uint8_t>& bytes)
{
    // No bytes give a CRC of 0, so a record that was not found would simply drop out of the xor in
    // the test.
    return (uint32_t)crc32(0, bytes.data(), (uInt)bytes.size());
}

class PathBloat : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        // Low ground with a block of high ground (blocked) in the middle, and a walled yard with a
        // gate in its south wall from the collision polygons.
        terrainfile::Terrain t;
        t.width = t.height = 64;
        // Sample 32 falls on world 0 (-3072 + 32 * 96), so the block is centred on the origin,
        // where the test probes for high ground.
        t.z = [](unsigned x, unsigned y) { return (x >= 30 && x <= 34 && y >= 20 && y <= 44) ? 100.0f : -50.0f; };
        const terrainfile::Bytes stripped = terrainfile::Stripped(t);
        TArray<uint8_t> bloated(4096);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        ASSERT_TRUE(TrnBloat(kRect, (unsigned)stripped.size(), stripped.data(), &progress, &bloated));
        m_terrain = TrnLoad(kRect, 0, bloated.Count(), bloated.Ptr(), nullptr, &progress);
        ASSERT_NE(m_terrain, nullptr);
        // The 1 on a single vertex of the second polygon is what makes the gate; the first polygon
        // has none and stays closed.
        const mapfile::Bytes coll = mapfile::CollisionPolygons(
            {{{900, 900, 0}, {1900, 900, 0}, {1900, 1900, 0}, {900, 1900, 0}},
             {{-2000, -2000, 0}, {-1400, -2000, 1}, {-1000, -2000, 0}, {-1000, -1500, 0}, {-2000, -1500, 0}}});
        m_collision = CollLoad((unsigned)coll.size(), coll.data(), true);
        ASSERT_NE(m_collision, nullptr);
    }
    void TearDown() override
    {
        CollDestroy(m_collision);
        // gtest runs TearDown even when an assertion in SetUp failed, so the terrain may still be
        // null here.
        if (m_terrain)
            TrnDestroy(m_terrain);
        GrCoreTest::TearDown();
    }

    bool Bloat(const std::vector<uint8_t>& strip, TArray<uint8_t>* out)
    {
        MapPathBloatSources sources;
        sources.mapRect = kRect;
        sources.terrain = m_terrain;
        sources.collision = m_collision;
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        return MapPathBloat(sources, (unsigned)strip.size(), strip.data(), &progress, out);
    }

    Terrain* m_terrain = nullptr;
    Collision* m_collision = nullptr;
};

} // namespace

TEST_F(PathBloat, RebuildsTheSameBytesAndComparesTheChecksum)
{
    const std::vector<Vec2> starts = {{500.6f, 600.4f}, {-10.6f, 3000}};
    TArray<uint8_t> first, second;
    ASSERT_TRUE(Bloat(Strip(starts, 0), &first));
    ASSERT_TRUE(Bloat(Strip(starts, 0), &second));
    ASSERT_EQ(first.Count(), second.Count());
    EXPECT_EQ(memcmp(first.Ptr(), second.Ptr(), first.Count()), 0) << "the build is deterministic";

    // The checksum the map file should carry, worked out with zlib over the written payloads.
    const uint32_t expected = ZlibCrc(Record(first, MAPPATH_TAG_MAPS)) ^ ZlibCrc(Record(first, MAPPATH_TAG_OBSTACLES));
    std::vector<uint8_t> checksum = Record(first, MAPPATH_TAG_CHECKSUM);
    ASSERT_EQ(checksum.size(), 5u);
    EXPECT_EQ(checksum[4], 1) << "0 was not the checksum";
    TArray<uint8_t> matching, perturbed;
    ASSERT_TRUE(Bloat(Strip(starts, expected), &matching));
    checksum = Record(matching, MAPPATH_TAG_CHECKSUM);
    EXPECT_EQ(LeLoad32(checksum.data()), expected);
    EXPECT_EQ(checksum[4], 0);
    ASSERT_TRUE(Bloat(Strip(starts, expected ^ 0x100), &perturbed));
    EXPECT_EQ(Record(perturbed, MAPPATH_TAG_CHECKSUM)[4], 1);

    // The start points come back quantised to multiples of 4, and the runtime reads the result.
    const std::vector<uint8_t> maps = Record(first, MAPPATH_TAG_MAPS);
    ASSERT_GE(maps.size(), 4u);
    EXPECT_EQ(LeLoad32(maps.data()), 1u) << "one plane: the ground";
    MapPath* path = MapPathImport(kBloatId, first.Count(), first.Ptr(), nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(MapPathIsInSync(path), 0);
    const MapPathMap& ground = path->staticData->map[0];
    ASSERT_EQ(ground.startPointCount, 2u);
    EXPECT_EQ(ground.startPoints[0].x, 500.0f);
    EXPECT_EQ(ground.startPoints[0].y, 600.0f);
    // -10.6 / 4 is -2.65, which is cut towards zero to -2, giving -8; rounding down or to nearest
    // would give -12.
    EXPECT_EQ(ground.startPoints[1].x, -8.0f);
    EXPECT_EQ(ground.startPoints[1].y, 3000.0f);
    // Only ground reachable from the start points is kept. Neither start lies in the house or the
    // yard, so both stay empty, the yard in spite of its gate.
    EXPECT_NE(MapPathFindTrapezoid(path, {-1500, 0, 0, nullptr}), nullptr);
    EXPECT_EQ(MapPathFindTrapezoid(path, {0, 0, 0, nullptr}), nullptr) << "on the high ground";
    EXPECT_EQ(MapPathFindTrapezoid(path, {1400, 1400, 0, nullptr}), nullptr) << "inside the walled house";
    EXPECT_EQ(MapPathFindTrapezoid(path, {-1500, -1700, 0, nullptr}), nullptr) << "inside the yard";
    ASSERT_EQ(ground.portalCount, 1u) << "the yard's gate, seen from outside";
    EXPECT_GE(ground.portals[0].trapezoidCount, 1u);
    MapPathDestroy(path);

    // The expansion, byte for byte, as first built and read field by field (header, start points,
    // counts, a trapezoid, the gate's portal) against the record layouts: any change to the
    // build's output shows here.
    const std::string golden = std::string(VY_PATH_TEST_DATA_DIR) + "/GroundAndYard.path";
    // With the variable set, the golden file is replaced by this build and then read back, so the
    // comparison below passes unless the write or read fails.
    if (getenv("VY_WRITE_PATH_GOLDEN"))
        SaveFileBytes(golden, first.Ptr(), first.Count());
    const std::string expectedBytes = ReadFileBytes(golden);
    // The sizes must match first, because the memcmp reads first.Count() bytes from both sides.
    ASSERT_EQ(expectedBytes.size(), first.Count()) << golden;
    EXPECT_EQ(memcmp(expectedBytes.data(), first.Ptr(), first.Count()), 0) << golden;
}

TEST_F(PathBloat, StrippedChunksThatDoNotRead)
{
    // With one start point the strip is 27 bytes: 9 of header, 3 of tag and count, 8 of point, 6
    // of checksum record and 1 of end. Cutting at 14 therefore stops inside the point, and
    // dropping 7 removes both the checksum record and the end.
    const std::vector<uint8_t> good = Strip({{500, 500}}, 0);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"version 11", good},
        {"start points cut", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"no checksum", std::vector<uint8_t>(good.begin(), good.end() - 7)},
        {"no end", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"no start point", Strip({}, 0)},
    };
    // The version byte follows the four-byte signature. The index refers to the "version 11"
    // entry, so reordering the table means changing it too.
    cases[1].bytes[4] = 11;
    for (const Case& c : cases)
    {
        TArray<uint8_t> out;
        EXPECT_FALSE(Bloat(c.bytes, &out)) << c.name;
    }
}
