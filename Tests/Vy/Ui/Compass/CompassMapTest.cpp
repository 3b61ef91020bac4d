// The compass map's window: the texels needed round the player, the strips a move refills and
// where they land in the buffer modulo its size; the texels from the world map's chunks (four
// cached), the mission's own image and the fallback; the file loading; the disc's texture
// coordinates.
#include "Vy/Ui/Compass/CompassMap.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

bool operator==(const CompassTexelRect& a, const CompassTexelRect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

} // namespace

TEST(CompassMap, WalkingEastRefillsOnlyTheStripItExposes)
{
    const Rect map = {0, 0, 40000, 40000}; // x0 left, y0 bottom, x1 right, y1 top
    const float y = 20000;                 // texel rows (20000 +- 4500) / 96
    CompassTexelRect window = {0, 0, 0, 0};
    std::vector<CompassTexelRect> fills;
    ASSERT_TRUE(CompassMapScroll(&window, CompassMapNeeded({6000, y}, map), &fills));
    EXPECT_TRUE(window == (CompassTexelRect{0, 160, 128, 256}));
    ASSERT_EQ(fills.size(), 1u); // the first use fills it all
    EXPECT_TRUE(fills[0] == window);

    fills.clear();
    EXPECT_FALSE(CompassMapScroll(&window, CompassMapNeeded({7000, y}, map), &fills));
    EXPECT_TRUE(fills.empty());

    EXPECT_TRUE(CompassMapScroll(&window, CompassMapNeeded({8000, y}, map), &fills));
    EXPECT_TRUE(window == (CompassTexelRect{32, 160, 160, 256}));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(fills[0] == (CompassTexelRect{128, 160, 160, 256}));

    // The strip lands on the buffer's texels 0 to 32 across (block columns 0 to 7) and, modulo
    // 128, its rows 160 to 256 on rows 32 to 128 (block rows 8 to 31).
    std::vector<uint32_t> bits(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 16 * 2, 0);
    CompassMapFill(bits.data(), fills[0], [](int32_t x, int32_t, uint32_t out[2]) {
        out[0] = (uint32_t)x;
        out[1] = 1;
    });
    for (unsigned row = 0; row < COMPASS_MAP_SIZE / 4; ++row)
        for (unsigned column = 0; column < COMPASS_MAP_SIZE / 4; ++column)
        {
            const uint32_t* b = &bits[(row * (COMPASS_MAP_SIZE / 4) + column) * 2];
            if (column < 8 && row >= 8)
                EXPECT_EQ(b[0], 128 + 4 * column) << row << ", " << column;
            else
                EXPECT_EQ(b[1], 0u) << row << ", " << column;
        }
}

TEST(CompassMap, AMoveDiagonallyRefillsRowsThenColumns)
{
    CompassTexelRect window = {0, 0, 128, 128};
    std::vector<CompassTexelRect> fills;
    ASSERT_TRUE(CompassMapScroll(&window, {-32, 32, 96, 160}, &fills));
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_TRUE(fills[0] == (CompassTexelRect{-32, 128, 96, 160})); // the rows below the old window
    EXPECT_TRUE(fills[1] == (CompassTexelRect{-32, 32, 0, 128}));   // the column left of it
    // A jump that leaves the old window behind refills the whole new one.
    fills.clear();
    ASSERT_TRUE(CompassMapScroll(&window, {1024, 1024, 1152, 1152}, &fills));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(fills[0] == window);
}

// ---- The map's texels from their sources ----------------------------------------------------

namespace
{

// A fake world: chunk files "c<x>.<y>" whose block (bx, by) reads {0xC0000000 | x << 8 | y,
// by << 16 | bx}, the fallback (file 9153) an image of fallbackSide texels whose blocks read
// {0xFA11, by << 16 | bx}, and the mission's own image (file 77) own.width x own.height with blocks
// {0x0A0A, by << 16 | bx}.
struct IMapFake
{
    Rect map = {0, 0, 96 * 1024, 96 * 1024};
    CompassTexelRect area = {600, 300, 1624, 1324};
    uint32_t ownFile = 0;
    bool ownLoads = true;
    uint32_t ownWidth = 16, ownHeight = 8;
    uint32_t fallbackWidth = 8, fallbackHeight = 8;
    bool fallbackLoads = true;
    std::vector<std::pair<int, int>> failingChunks;
    std::map<std::u16string, unsigned> loads;
};
IMapFake s_map;

CompassMapImage IImage(uint32_t w, uint32_t h, uint32_t tag)
{
    CompassMapImage image{w, h, {}};
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx)
            image.blocks.insert(image.blocks.end(), {tag, by << 16 | bx});
    return image;
}

std::u16string IArchive(uint32_t file)
{
    char16_t name[8];
    FileMakeArchivePath(file, name);
    return name;
}

const CompassMapSource s_mapSource = {
    [] { return s_map.map; },
    [] { return 2u; },
    [] { return s_map.ownFile; },
    [] { return s_map.area; },
    [](uint32_t world, uint32_t x, uint32_t y, char16_t name[8])
    {
        EXPECT_EQ(world, 2u);
        const std::string text = "c" + std::to_string(x) + "." + std::to_string(y);
        std::copy(text.begin(), text.end(), name);
        name[text.size()] = 0;
        return true;
    },
    [](const char16_t* name, CompassMapImage* out)
    {
        const std::u16string n = name;
        ++s_map.loads[n];
        if (n == IArchive(COMPASS_MAP_FALLBACK_FILE))
            *out = IImage(s_map.fallbackWidth, s_map.fallbackHeight, 0xFA11);
        else if (s_map.ownFile && n == IArchive(s_map.ownFile))
            *out = IImage(s_map.ownWidth, s_map.ownHeight, 0x0A0A);
        else
        {
            unsigned x = 0, y = 0;
            const std::string ascii(n.begin(), n.end());
            if (sscanf(ascii.c_str(), "c%u.%u", &x, &y) != 2)
                return false;
            for (const auto& [fx, fy] : s_map.failingChunks)
                if (fx == (int)x && fy == (int)y)
                    return false;
            *out = IImage(COMPASS_MAP_CHUNK_SIZE, COMPASS_MAP_CHUNK_SIZE, 0xC0000000u | x << 8 | y);
            return true;
        }
        return n == IArchive(COMPASS_MAP_FALLBACK_FILE) ? s_map.fallbackLoads : s_map.ownLoads;
    },
};

unsigned IChunkLoads(int x, int y)
{
    const std::string text = "c" + std::to_string(x) + "." + std::to_string(y);
    return s_map.loads[std::u16string(text.begin(), text.end())];
}

std::pair<uint32_t, uint32_t> IBufferBlock(const CCompassMap& map, int32_t x, int32_t y)
{
    const auto wrap = [](int32_t v) { return ((v % 128) + 128) % 128; };
    const size_t at = ((size_t)(wrap(y) / 4) * 32 + (size_t)(wrap(x) / 4)) * 2;
    return {map.Bits()[at], map.Bits()[at + 1]};
}

// The block the rules give for map texel (x, y): the world map's texel (area.x0 + x, area.y0 + y)
// of its chunk inside the map, the fallback tiled outside it.
std::pair<uint32_t, uint32_t> IExpected(int32_t x, int32_t y, const std::vector<std::pair<int, int>>& failing = {})
{
    const auto fallback = [&] {
        const uint32_t fx = (uint32_t)(((x % 8) + 8) % 8) / 4, fy = (uint32_t)(((y % 8) + 8) % 8) / 4;
        return std::pair<uint32_t, uint32_t>{0xFA11, fy << 16 | fx};
    };
    if (x < 0 || y < 0 || x >= 1024 || y >= 1024)
        return fallback();
    const int32_t wx = s_map.area.x0 + x, wy = s_map.area.y0 + y;
    for (const auto& [fx, fy] : failing)
        if (fx == wx / 512 && fy == wy / 512)
            return fallback();
    return {0xC0000000u | (uint32_t)(wx / 512) << 8 | (uint32_t)(wy / 512),
            (uint32_t)(wy % 512 / 4) << 16 | (uint32_t)(wx % 512 / 4)};
}

// Every block of the window against the rules; the first few differences reported.
void IExpectWindow(const CCompassMap& map, const CompassTexelRect& w, const std::vector<std::pair<int, int>>& failing = {})
{
    unsigned bad = 0;
    for (int32_t y = w.y0; y < w.y1; y += 4)
        for (int32_t x = w.x0; x < w.x1; x += 4)
            if (IBufferBlock(map, x, y) != IExpected(x, y, failing) && ++bad <= 3)
                ADD_FAILURE() << "texel " << x << ", " << y << ": " << std::hex << IBufferBlock(map, x, y).first
                              << " " << IBufferBlock(map, x, y).second << ", expected " << IExpected(x, y, failing).first
                              << " " << IExpected(x, y, failing).second;
    EXPECT_EQ(bad, 0u);
}

// World point of map texel (x, y) (its centre, for a map whose rectangle starts at 0, 0).
Vec2 IAtTexel(float x, float y)
{
    return {x * 96, s_map.map.y1 - y * 96};
}

} // namespace

TEST(CompassMapSources, ChunksFillTheWindowAndTheFallbackLiesBeyondTheMap)
{
    s_map = {};
    // A compass made before its map is loaded waits for it.
    const Rect loaded = s_map.map;
    s_map.map = {0, 0, 0, 0};
    CCompassMap map(s_mapSource);
    EXPECT_FALSE(map.Scroll(IAtTexel(10, 212)));
    EXPECT_TRUE(map.Bits().empty());
    s_map.map = loaded;
    // Texels x -64 to 64 (the map's west edge in the middle), y 160 to 288 (world-map rows 460 to
    // 588: chunk rows 0 and 1).
    ASSERT_TRUE(map.Scroll(IAtTexel(10, 212)));
    IExpectWindow(map, {-64, 160, 64, 288});
    EXPECT_EQ(IChunkLoads(1, 0), 1u);
    EXPECT_EQ(IChunkLoads(1, 1), 1u);
    EXPECT_EQ(IChunkLoads(0, 0), 0u); // the west of the world map is outside the mission's area

    // A step within the window changes nothing; a walk east refills strips from the cached chunks.
    EXPECT_FALSE(map.Scroll(IAtTexel(12, 212)));
    for (float x = 40; x <= 400; x += 40)
    {
        map.Scroll(IAtTexel(x, 212));
        const CompassTexelRect w = CompassMapNeeded(IAtTexel(x, 212), s_map.map);
        IExpectWindow(map, w);
    }
    // Four chunks held; the walk into column 3 replaced column 1's, which a walk back reloads once.
    EXPECT_EQ(IChunkLoads(2, 0), 1u);
    EXPECT_EQ(IChunkLoads(2, 1), 1u);
    EXPECT_EQ(IChunkLoads(1, 0), 1u);
    map.Scroll(IAtTexel(960, 212));
    map.Scroll(IAtTexel(100, 212));
    IExpectWindow(map, CompassMapNeeded(IAtTexel(100, 212), s_map.map));
    EXPECT_EQ(IChunkLoads(1, 0), 2u);
    EXPECT_EQ(IChunkLoads(1, 1), 2u);
    EXPECT_EQ(IChunkLoads(3, 0), 1u);
}

TEST(CompassMapSources, AnAreaStartingInsideABlockTakesTheBlocksItsTexelsFallIn)
{
    // The vale's area on the world map starts at texel 225 (not a block edge); across a chunk edge.
    for (const CompassTexelRect area : {CompassTexelRect{225, 724, 1013, 1662}, CompassTexelRect{510, 303, 1500, 1300}})
    {
        s_map = {};
        s_map.area = area;
        CCompassMap map(s_mapSource);
        map.Scroll(IAtTexel(100, 212));
        IExpectWindow(map, CompassMapNeeded(IAtTexel(100, 212), s_map.map));
    }
}

TEST(CompassMapSources, AChunkThatDoesNotLoadShowsTheFallbackWithoutReloading)
{
    s_map = {};
    s_map.failingChunks = {{1, 1}};
    CCompassMap map(s_mapSource);
    map.Scroll(IAtTexel(100, 212));
    IExpectWindow(map, CompassMapNeeded(IAtTexel(100, 212), s_map.map), s_map.failingChunks);
    map.Scroll(IAtTexel(100, 260)); // a strip further south, still on chunk row 1
    IExpectWindow(map, CompassMapNeeded(IAtTexel(100, 260), s_map.map), s_map.failingChunks);
    EXPECT_EQ(IChunkLoads(1, 1), 1u);
}

TEST(CompassMapSources, TheFallbackAndTheMissionsOwnImage)
{
    struct Case
    {
        const char* what;
        CompassTexelRect area;
        uint32_t fallbackWidth, fallbackHeight;
        bool fallbackLoads;
        uint32_t ownFile;
        bool ownLoads;
        uint32_t tag; // of every block inside the map: 0xFA11 fallback, 0xFFFFFFFF transparent, 0x0A0A own
    } cases[] = {
        {"no world-map area", {300, 300, 300, 900}, 8, 8, true, 0, true, 0xFA11},
        {"a fallback of 12 x 8", {300, 300, 300, 900}, 12, 8, true, 0, true, 0xFFFFFFFF},
        {"no fallback file", {300, 300, 300, 900}, 8, 8, false, 0, true, 0xFFFFFFFF},
        {"the mission's own image", {600, 300, 1624, 1324}, 8, 8, true, 77, true, 0x0A0A},
        {"an own image that does not load", {600, 300, 1624, 1324}, 8, 8, true, 77, false, 0xFA11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_map = {};
        s_map.area = c.area;
        s_map.fallbackWidth = c.fallbackWidth;
        s_map.fallbackHeight = c.fallbackHeight;
        s_map.fallbackLoads = c.fallbackLoads;
        s_map.ownFile = c.ownFile;
        s_map.ownLoads = c.ownLoads;
        CCompassMap map(s_mapSource);
        map.Scroll(IAtTexel(100, 212));
        const CompassTexelRect w = CompassMapNeeded(IAtTexel(100, 212), s_map.map);
        for (int32_t y = w.y0; y < w.y1; y += 4)
            for (int32_t x = w.x0; x < w.x1; x += 4)
            {
                const auto [first, second] = IBufferBlock(map, x, y);
                ASSERT_EQ(first, c.tag) << x << ", " << y;
                if (c.tag == 0xFA11) // tiled with the fallback's own dims
                    ASSERT_EQ(second, (uint32_t)(y % 8 / 4) << 16 | (uint32_t)(x % 8 / 4)) << x << ", " << y;
                else if (c.tag == 0x0A0A) // the own image repeating with its dims
                    ASSERT_EQ(second, (uint32_t)(y % 8 / 4) << 16 | (uint32_t)(x % 16 / 4)) << x << ", " << y;
                else
                    ASSERT_EQ(second, 0xFFFFFFFFu);
            }
        EXPECT_EQ(IChunkLoads(1, 0) + IChunkLoads(1, 1), 0u);
        if (c.ownFile)
        {
            // Loaded once; one that failed is tried again at the next fill.
            map.Scroll(IAtTexel(300, 212));
            EXPECT_EQ(s_map.loads[IArchive(77)], c.ownLoads ? 1u : 2u);
        }
    }
}

TEST(CompassMapSources, AFileIsTakenAsDxt1OrConvertedWithANote)
{
    TempDir dir;
    // A DXT1 file keeps its blocks; a file of ARGB texels is converted to the colour it shows.
    const std::vector<uint8_t> blocks = {0x1F, 0x00, 0xE0, 0x07, 0x12, 0x34, 0x56, 0x78,
                                         0x00, 0xF8, 0x1F, 0x00, 0x9A, 0xBC, 0xDE, 0xF0};
    WriteFileBytes(dir.File("dxt1.dds"), ddsfile::Dxt1(8, 4, blocks));
    WriteFileBytes(dir.File("argb.dds"), ddsfile::Argb(8, 8, [](unsigned, unsigned) { return 0xFF3060C0u; }));
    const auto load = [&](const char* file, CompassMapImage* out, std::vector<std::string>* log) {
        LogQueue* queue = LogQueueCreate(0);
        const std::string path = dir.File(file);
        const std::u16string name(path.begin(), path.end());
        const bool ok = CompassMapLoadDxt1(name.c_str(), out);
        int severity = 0;
        while (const char16_t* text = LogQueueRead(queue, &severity))
            log->push_back(std::string(text, text + std::char_traits<char16_t>::length(text)));
        LogQueueDestroy(queue);
        return ok;
    };
    CompassMapImage image;
    std::vector<std::string> log;
    ASSERT_TRUE(load("dxt1.dds", &image, &log));
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
    ASSERT_EQ(image.blocks.size(), 4u);
    EXPECT_EQ(0, std::memcmp(image.blocks.data(), blocks.data(), blocks.size()));
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(load("argb.dds", &image, &log));
    ASSERT_EQ(image.blocks.size(), 8u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Converting world minimap texture to DXT1."), std::string::npos);
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, &image.blocks[6], 1, 0);
    for (unsigned shift : {0u, 8u, 16u, 24u})
        EXPECT_NEAR((int)(texels[5] >> shift & 0xFF), (int)(0xFF3060C0u >> shift & 0xFF), 8) << shift;

    EXPECT_FALSE(load("missing.dds", &image, &log));
}

TEST(CompassMapSources, TheDiscsTopShowsTheWorldAheadAt4500Units)
{
    // The disc's unit circle (x right, y up) against texture coordinates of the 128-texel buffer:
    // the top of the disc lies 4500 units along the view direction, the right side 4500 units to
    // its right; texel y grows southwards.
    const Rect mapWorld = {-6144, -3072, 6144, 3072};
    const Vec2 centre = {1000, -500};
    const float span = 128 * 96;
    for (const Vec2 view : {Vec2{0, 1}, Vec2{1, 0}, Vec2{0.6f, -0.8f}})
    {
        float rows[3][4];
        const float k = CompassMapTextureAxes(centre, view, mapWorld, rows);
        const auto uv = [&](float s, float t) {
            return Vec2{rows[0][0] * k * s + rows[0][1] * k * t + rows[0][3],
                        rows[1][0] * k * s + rows[1][1] * k * t + rows[1][3]};
        };
        const Vec2 right = {view.y, -view.x};
        for (const auto& [disc, world] : {std::pair<Vec2, Vec2>{{0, 0}, centre},
                                          {{0, 1}, {centre.x + 4500 * view.x, centre.y + 4500 * view.y}},
                                          {{1, 0}, {centre.x + 4500 * right.x, centre.y + 4500 * right.y}}})
        {
            const Vec2 got = uv(disc.x, disc.y);
            const float u = (world.x - mapWorld.x0) / span, v = (mapWorld.y1 - world.y) / span;
            // The buffer repeats: equal modulo one.
            EXPECT_NEAR(std::remainder(got.x - u, 1.0f), 0, 1e-4) << view.x << ", " << view.y;
            EXPECT_NEAR(std::remainder(got.y - v, 1.0f), 0, 1e-4) << view.x << ", " << view.y;
        }
    }
}
