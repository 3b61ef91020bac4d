// Map visibility against a plain reference: on generated height fields the ray bitmaps equal a
// brute-force ray march over a grid built straight from the heights, each coarser level is the OR
// of 2 x 2 bits of the level below, and the window, the water threshold and the rebuild rules
// hold as stated.
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapVis.h"

#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/MapVisReference.h"
#include "Tests/Support/TestRng.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Rolling hills with sharp ridges and noise, partly below the water plane (z > 0).
float Hills(int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const float noise = (float)(h & 1023) / 1023.0f;
    const float fx = (float)x, fy = (float)y;
    float z = -(250.0f + 300.0f * std::sin(fx * 0.045f + (float)seed) * std::cos(fy * 0.061f) +
                120.0f * std::sin((fx - fy) * 0.17f));
    if ((x / 7 + y / 11 + (int)seed) % 13 == 0)
        z -= 900.0f * noise; // towers
    return z + 60.0f * noise;
}

class MapVisTest : public MapTest
{
protected:
    // A map of chunksX x chunksY chunks whose terrain follows Hills.
    void MakeMap(unsigned chunksX, unsigned chunksY, uint32_t seed)
    {
        MapTestDoubles().height = [seed](int x, int y) { return Hills(x, y, seed); };
        MapTestUseEmptyMap(chunksX, chunksY);
        m_samplesX = (int)chunksX * 32;
        m_samplesY = (int)chunksY * 32;
        m_seed = seed;
    }

    // The reference's bitmaps for a camera, with the module's window rules.
    void Reference(float camX, float camY, float eyeZ, float threshold, mapvisref::Bitmaps* out)
    {
        Rect rect;
        MapGetRect(&rect);
        camX = std::fmin(std::fmax(camX, rect.x0), rect.x1);
        camY = std::fmin(std::fmax(camY, rect.y0), rect.y1);
        const int colS = (int)std::floor((camX - rect.x0) / 96), rowS = (int)std::floor((rect.y1 - camY) / 96);
        const int originX = ((colS >> 5) - 12) << 5, originY = ((rowS >> 5) - 12) << 5;
        mapvisref::Grid grid;
        const uint32_t seed = m_seed;
        mapvisref::BuildGrid(&grid, originX, originY, m_samplesX, m_samplesY, 240.0f,
                             [seed](int x, int y) { return Hills(x, y, seed); });
        const int cx = std::clamp((colS - originX) >> 1, 1, 398), cy = std::clamp((rowS - originY) >> 1, 1, 398);
        mapvisref::CastAll(grid, cx, cy, eyeZ - 50.0f, threshold, out);
    }

    int m_samplesX = 0, m_samplesY = 0;
    uint32_t m_seed = 0;
};

unsigned CountBits(const uint32_t* words, unsigned count)
{
    unsigned bits = 0;
    for (unsigned i = 0; i < count; ++i)
        bits += (unsigned)__builtin_popcount(words[i]);
    return bits;
}

} // namespace

TEST_F(MapVisTest, BitmapsEqualABruteForceRayMarch)
{
    struct Case
    {
        unsigned chunksX, chunksY;
        uint32_t seed;
        float x, y, z, threshold;
    } cases[] = {
        {40, 40, 1, 0, 0, -900, 0},           // the window inside a large map
        {40, 40, 2, 5000, -7000, -2500, 0},   // high above the hills
        {40, 40, 3, -20000, 30000, -400, -150}, // low, water at z -150
        {6, 6, 4, 1000, 2000, -1200, 0},      // a small map: walls around it
        {6, 4, 5, -90000, 0, -800, 0},        // outside the map: clamped onto its edge
        {40, 40, 6, 61439, -61439, -700, 0},  // the map's far corner
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        MakeMap(c.chunksX, c.chunksY, c.seed);
        uint32_t changed = 0, water = 0;
        MapVisUpdate(c.x, c.y, c.z, c.threshold, &changed, &water);
        EXPECT_EQ(changed, 1u);
        mapvisref::Bitmaps want;
        Reference(c.x, c.y, c.z, c.threshold, &want);
        for (unsigned type = 0; type < 2; ++type)
        {
            const uint32_t* raw = MapVisGetRaw(type);
            unsigned differ = 0;
            for (unsigned i = 0; i < 400 * 13; ++i)
                differ += raw[i] != want.raw[type][i];
            EXPECT_EQ(differ, 0u) << "type " << type;
            // Without a device the whole window is in view: level 0 is the raw bitmap.
            const uint32_t* level0 = MapVisGetLevel(type, 0, nullptr);
            EXPECT_EQ(memcmp(level0, raw, 400 * 13 * 4), 0);
        }
        EXPECT_GT(CountBits(want.raw[0].data(), 400 * 13), 0u);
        EXPECT_EQ(water, CountBits(want.raw[1].data(), 400 * 13) > 0);
    }
}

TEST_F(MapVisTest, LevelsOrTheirQuarters)
{
    MakeMap(40, 40, 7);
    uint32_t changed, water;
    MapVisUpdate(100, 100, -600, -100, &changed, &water);
    for (unsigned type = 0; type < 2; ++type)
        for (unsigned level = 1; level < 5; ++level)
        {
            const unsigned below = 400 >> (level - 1), words = ((400 >> level) + 31) / 32;
            const unsigned belowWords = (below + 31) / 32;
            const uint32_t* end;
            const uint32_t* fine = MapVisGetLevel(type, level - 1, nullptr);
            const uint32_t* coarse = MapVisGetLevel(type, level, &end);
            ASSERT_EQ((unsigned)(end - coarse), (400u >> level) * words);
            auto bit = [](const uint32_t* row, unsigned x) { return row[x / 32] >> (x % 32) & 1; };
            for (unsigned y = 0; y < (400u >> level); ++y)
                for (unsigned x = 0; x < words * 32; ++x)
                {
                    unsigned want = 0;
                    for (unsigned dy = 0; dy < 2; ++dy)
                        for (unsigned dx = 0; dx < 2; ++dx)
                            if (2 * x + dx < belowWords * 32)
                                want |= bit(fine + (2 * y + dy) * belowWords, 2 * x + dx);
                    ASSERT_EQ(bit(coarse + y * words, x), want) << type << " " << level << " " << x << "," << y;
                }
        }
}

TEST_F(MapVisTest, RebuildRulesAndFlatGround)
{
    MakeMap(10, 10, 0);
    MapTestDoubles().height = [](int, int) { return 300.0f; }; // all below water: samples count as 0
    MapDestroy();
    MapVisReset();
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, 0));
    uint32_t changed = 0, water = 0;
    MapVisUpdate(0, 0, -500, 0, &changed, &water);
    EXPECT_EQ(changed, 1u);
    const float* heights = MapVisGetCellHeights();
    const MapVisWindow window = MapVisGetWindow();
    EXPECT_EQ(window.cameraX, 192u) << "the camera at a chunk's first sample";
    uint32_t lastChanged, lastWater;
    MapVisUpdate(-3072.0f + 63 * 96.0f + 1, 0, -500, 0, &lastChanged, &lastWater);
    EXPECT_EQ(MapVisGetWindow().cameraX, 207u) << "at the chunk's last sample";
    MapVisUpdate(0, 0, -500, 0, &changed, &water);
    // Inside the map every top is -240 and every cell in reach is seen.
    const unsigned cell = 2 * (window.cameraY * 416 + window.cameraX + 3);
    EXPECT_EQ(heights[cell], -240.0f);
    EXPECT_EQ(heights[cell + 1], 0.0f);
    EXPECT_TRUE(water) << "rays at the water plane see water";
    // The same cell and a camera that sinks: nothing is cast again.
    MapVisUpdate(10, -10, -400, 0, &changed, &water);
    EXPECT_EQ(changed, 0u);
    // Rising more than 50 units, or another water level: cast again.
    MapVisUpdate(10, -10, -600, 0, &changed, &water);
    EXPECT_EQ(changed, 1u);
    MapVisUpdate(10, -10, -600, -10, &changed, &water);
    EXPECT_EQ(changed, 1u);
    // Toggling the visibility heights rebuilds every chunk.
    MapVisToggleVisData();
    MapVisUpdate(10, -10, -600, -10, &changed, &water);
    EXPECT_EQ(changed, 1u);
    MapVisToggleVisData();

    // The first map update makes every level fully visible.
    MapVisSetAllVisible();
    const uint32_t* end;
    const uint32_t* words = MapVisGetLevel(1, 4, &end);
    for (; words < end; ++words)
        EXPECT_EQ(*words, 0xFFFFFFFFu);
}

TEST_F(MapVisTest, StoredHeightsAboveTheTerrainStillCount)
{
    // Flat ground with a ridge east of the camera, and behind the ridge a chunk whose stored
    // heights stand far above any terrain: the rays that climb over the ridge must not stop as if
    // nothing stood higher than the terrain, or the raised chunk is never seen.
    MapTestDoubles().height = [](int x, int) { return x >= 170 && x < 176 ? -2000.0f : -10.0f; };
    MapDestroy();
    MapVisReset();
    mapfile::Container file = mapfile::ClientMap(mapfile::STAGE_BLOATED, 8, 8);
    std::vector<mapfile::VisChunk> chunks(64);
    chunks[4 * 8 + 6] = {-5000.0f, 0.0f, {1, 1, 254}}; // every cell of chunk (6, 4) at z -5000
    for (auto& [id, bytes] : file.chunks)
        if (id == mapfile::ChunkId(mapfile::VISDATA, 0, 2))
            bytes = mapfile::VisData(240.0f, 8, 8, chunks);
    const mapfile::Bytes image = file.Save();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapData* map = MapLoadData(MAP_TYPE_CLIENT, u"x.map", 0, (unsigned)image.size(), image.data(), &progress);
    ASSERT_TRUE(map);
    PropSetSlot(PROP_SLOT_MAP, map);
    uint32_t changed, water;
    MapVisUpdate(100, -100, -300, 0, &changed, &water); // camera in chunk (4, 4), window cell 192
    const MapVisWindow w = MapVisGetWindow();
    const uint32_t* raw = MapVisGetRaw(0);
    auto seen = [&](int x, int y) { return raw[y * 13 + x / 32] >> (x % 32) & 1; };
    const int raised = (6 * 32 - w.originX) / 2, row = (int)w.cameraY;
    EXPECT_TRUE(seen(raised + 1, row)) << "the raised chunk behind the ridge is seen";
    EXPECT_FALSE(seen(raised + 20, row)) << "the flat ground behind it is hidden";
}

TEST(MapScaleMask, CoverageOfEachPixel)
{
    // Equal sizes: 0x7800 for every non-zero byte.
    const uint8_t same[16] = {0, 1, 2, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0};
    uint16_t out[64];
    MapScaleMask({4, 4}, same, {4, 4}, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], same[i] ? 0x7800 : 0) << i;
    // 3 x 3 cells into 4 x 4 pixels: each pixel's red field is its window's covered share in 15ths.
    const uint8_t cells[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    MapScaleMask({3, 3}, cells, {4, 4}, out);
    auto level = [](uint16_t v) { return v >> 11; };
    // Pixel (1, 0) has a third of its window over cell (0, 0): s = 256 x 3, A = 9,
    // ((768 + 4) / 9 x 15 + 128) >> 8 = 5; pixel (1, 1) a ninth: ((256 + 4) / 9 x 15 + 128) >> 8 = 2.
    EXPECT_EQ(level(out[0]), 15u);
    EXPECT_EQ(level(out[1]), 5u);
    EXPECT_EQ(level(out[5]), 2u);
    EXPECT_EQ(level(out[15]), 15u);
    EXPECT_EQ(level(out[2]), 0u);
    EXPECT_ASSERT(MapScaleMask({4, 4}, same, {2, 8}, out), "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    EXPECT_ASSERT(MapScaleMask({3, 3}, cells, {6, 8}, out), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
}
