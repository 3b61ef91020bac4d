#include "Vy/Ui/Map/View/MapExplored.h"

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// The explicit alpha of one DXT3 block: 16 four-bit values, texel by texel in rows, low nibble
// first.
std::array<unsigned, 16> DecodeDxt3Alpha(const uint8_t* block)
{
    std::array<unsigned, 16> out{};
    for (unsigned t = 0; t < 16; ++t)
        out[t] = (block[t / 2] >> (t % 2 * 4)) & 0xF;
    return out;
}

// A grid of the test's own, cells set by (x, y).
struct ExploredCells
{
    uint32_t x, y;
    std::vector<uint32_t> words;
    ExploredCells(uint32_t x_, uint32_t y_) : x(x_), y(y_), words(x_ / 32 * y_) {}
    void Set(uint32_t cx, uint32_t cy) { words[cy * (x / 32) + cx / 32] |= 1u << (cx % 32); }
    MapExploredGrid Grid() const { return {words.data(), (unsigned)words.size(), x, y}; }
};

TEST(MapExplored, BlockAlphaRunsBetweenTheCellsCorners)
{
    struct Case
    {
        const char* name;
        uint32_t neighbourhood;
        std::array<unsigned, 16> alpha;
    };
    const Case cases[] = {
        {"nothing explored", 0, {}},
        {"all nine explored", 0x1FF, {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}},
        // Each corner of a lone cell has one explored cell of four: floor(0.25 x 15) everywhere.
        {"a lone explored cell", 0x10, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        // The block right of it: its left corners 1/4, its right corners 0.
        {"right of a lone cell", 0x8, {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0}},
        // Below a lone cell: the top corners 1/4, the bottom ones 0.
        {"below a lone cell", 0x2, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}},
        // Diagonal below-right: only the upper-left corner 1/4.
        {"diagonal to a lone cell", 0x1, {3, 2, 1, 0, 2, 2, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        uint8_t block[8];
        MapExploredBlockAlpha(c.neighbourhood, block);
        EXPECT_EQ(DecodeDxt3Alpha(block), c.alpha) << c.name;
    }
}

TEST(MapExplored, TheNeighbourhoodReadsCellsOffTheGridAsUnexplored)
{
    ExploredCells cells(64, 3);
    cells.Set(0, 0);
    cells.Set(33, 1);
    cells.Set(63, 2);
    const MapExploredGrid grid = cells.Grid();
    EXPECT_EQ(MapExploredNeighbourhood(grid, 0, 0), 0x10u);  // itself; the row above is off
    EXPECT_EQ(MapExploredNeighbourhood(grid, 1, 1), 0x01u);  // upper left
    EXPECT_EQ(MapExploredNeighbourhood(grid, 32, 1), 0x20u); // right, across a word
    EXPECT_EQ(MapExploredNeighbourhood(grid, 34, 2), 0x01u);
    EXPECT_EQ(MapExploredNeighbourhood(grid, 64, 3), 0x01u); // off the grid, its corner on it
    EXPECT_EQ(MapExploredNeighbourhood(grid, -1, -1), 0x100u);
    EXPECT_EQ(MapExploredNeighbourhood({nullptr, 0, 64, 3}, 0, 0), 0u);
    // Words not sent read as clear.
    EXPECT_EQ(MapExploredNeighbourhood({cells.words.data(), 2, 64, 3}, 33, 1), 0u);
}

using MapChunkGeometry = GrCoreTest;

// Chunk (1, 2) of a 64 x 64 grid: its cells are (16..31, 32..47). One explored cell at local
// (3, 5), and a fully explored block at local (10..14, 10..14).
TEST_F(MapChunkGeometry, CellsCarryTheExploredShareOfTheirCorners)
{
    ExploredCells cells(64, 64);
    cells.Set(16 + 3, 32 + 5);
    for (uint32_t y = 10; y <= 14; ++y)
        for (uint32_t x = 10; x <= 14; ++x)
            cells.Set(16 + x, 32 + y);
    const HGrGeoset geoset = MapGeoChunk(1, 2, cells.Grid());
    ASSERT_TRUE(geoset);
    const GrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    ASSERT_EQ(data->vertexCount, 1024u);
    ASSERT_EQ(data->indices.Count(), 1536u);
    ASSERT_EQ(data->stride, 28u);
    const MapChunkVertex* v = (const MapChunkVertex*)data->vertices.Ptr();
    struct Case
    {
        unsigned j, i;
        float tl, tr, bl, br;
    };
    const Case cases[] = {
        {3, 5, 0.25f, 0.25f, 0.25f, 0.25f}, // the lone cell
        {4, 5, 0.25f, 0, 0.25f, 0},         // right of it
        {3, 6, 0.25f, 0.25f, 0, 0},         // below it
        {0, 0, 0, 0, 0, 0},
        {12, 12, 1, 1, 1, 1},               // inside the explored block
        {10, 10, 0.25f, 0.5f, 0.5f, 1},     // its upper-left corner cell
        {15, 15, 0.25f, 0, 0, 0},           // touching the block at its corner
    };
    for (const Case& c : cases)
    {
        const unsigned n = c.i * 16 + c.j;
        const float e[4] = {c.tl, c.tr, c.bl, c.br};
        for (unsigned k = 0; k < 4; ++k)
        {
            const MapChunkVertex& q = v[n * 4 + k];
            EXPECT_FLOAT_EQ(q.x, 512 + 32.0f * (c.j + k % 2)) << c.j << "," << c.i << " vertex " << k;
            EXPECT_FLOAT_EQ(q.y, -(1024 + 32.0f * (c.i + k / 2))) << c.j << "," << c.i << " vertex " << k;
            EXPECT_EQ(q.z, 0.0f);
            EXPECT_FLOAT_EQ(q.u0, (c.j + k % 2) / 16.0f);
            EXPECT_FLOAT_EQ(q.v0, (c.i + k / 2) / 16.0f);
            EXPECT_EQ(q.u1, e[k]) << c.j << "," << c.i << " vertex " << k;
            EXPECT_EQ(q.v1, e[k]);
        }
        const uint16_t* idx = data->indices.Ptr() + n * 6;
        const uint16_t expected[6] = {0, 3, 2, 0, 1, 3};
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_EQ(idx[k], n * 4 + expected[k]);
    }
    HandleClose(geoset);
}

class MapExploredTexture : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        GrTextureSetModifyThrottle(0);
    }
    void TearDown() override
    {
        for (HGrTexture& t : m_tiles)
            HandleCloseSafe(t);
        GrTextureSetModifyThrottle(1);
        GrCoreTest::TearDown();
    }
    // cx x cy empty tiles of side pixels, their colour half filled with a pattern.
    void MakeTiles(unsigned cx, unsigned cy, unsigned side)
    {
        m_cx = cx;
        m_cy = cy;
        m_side = side;
        for (unsigned i = 0; i < cx * cy; ++i)
        {
            m_tiles.push_back(GrTextureCreateEmpty(GR_FORMAT_DXT3, {side, side}, 0, 0x170));
            std::vector<uint8_t> blocks((size_t)side * side);
            for (size_t b = 0; b < blocks.size(); b += 16)
                for (unsigned k = 8; k < 16; ++k)
                    blocks[b + k] = (uint8_t)(0x11 * (k + i));
            void* bits[1] = {blocks.data()};
            const HGrTexture source = GrTextureCreate(bits, GR_FORMAT_DXT3, {side, side}, 1, 0x32);
            GrTextureBlt(m_tiles.back(), {0, 0}, source, 0);
            HandleClose(source);
        }
        GrTextureFrameUpdate();
    }
    MapExploredTiles Set() const { return {m_tiles.data(), m_cx, m_cy, m_side}; }
    // The alpha of every pixel of the whole set, after the queued writes.
    std::vector<unsigned> Alpha()
    {
        GrTextureFrameUpdate();
        const unsigned width = m_cx * m_side;
        std::vector<unsigned> out((size_t)width * m_cy * m_side);
        for (unsigned r = 0; r < m_cy; ++r)
            for (unsigned c = 0; c < m_cx; ++c)
            {
                const std::vector<uint8_t> blocks = Blocks(r * m_cx + c);
                const unsigned per = m_side / 4;
                for (unsigned b = 0; b < per * per; ++b)
                {
                    const std::array<unsigned, 16> a = DecodeDxt3Alpha(&blocks[b * 16]);
                    for (unsigned t = 0; t < 16; ++t)
                    {
                        const unsigned px = c * m_side + (b % per) * 4 + t % 4;
                        const unsigned py = r * m_side + (b / per) * 4 + t / 4;
                        out[(size_t)py * width + px] = a[t];
                    }
                }
            }
        return out;
    }
    std::vector<uint8_t> Blocks(unsigned tile)
    {
        CIGrTexture* t = IGrTextureFromHandle(m_tiles[tile]);
        IGrTextureFlush(t);
        std::vector<uint8_t> blocks((size_t)m_side * m_side);
        DdiTextureBlt(IGrTextureGetId(t), blocks.data(), GR_FORMAT_DXT3, m_side / 4 * 16, 0);
        return blocks;
    }
    std::vector<HGrTexture> m_tiles;
    unsigned m_cx = 0, m_cy = 0, m_side = 0;
};

TEST_F(MapExploredTexture, AnUpdateWritesAPowerOfTwoPatchOfAlphaAndKeepsTheColour)
{
    MakeTiles(2, 1, 64); // 128 x 64 pixels: 32 x 16 cells
    ExploredCells cells(32, 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            cells.Set(x, y);
    const std::vector<uint8_t> colourBefore = Blocks(1);
    struct Case
    {
        const char* name;
        int x0, y0, x1, y1;
        int wx0, wy0, wx1, wy1; // the pixels written
    };
    const Case cases[] = {
        {"12 x 12 is written as 16 x 16", 0, 0, 12, 12, 0, 0, 16, 16},
        {"a start inside a block is lowered to it", 5, 1, 7, 3, 4, 0, 8, 4},
        {"across the tile edge: both tiles", 60, 0, 68, 4, 60, 0, 68, 4},
        {"at the right edge: shifted left", 116, 8, 128, 12, 112, 8, 128, 12},
        {"at the bottom edge: shifted up", 0, 52, 4, 64, 0, 48, 4, 64},
    };
    for (const Case& c : cases)
    {
        // Clear first (every cell unexplored), then write the case's rectangle explored.
        const ExploredCells none(32, 16);
        MapExploredUpdateRect(Set(), none.Grid(), 0, 0, 128, 64);
        MapExploredUpdateRect(Set(), cells.Grid(), c.x0, c.y0, c.x1, c.y1);
        const std::vector<unsigned> alpha = Alpha();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
            {
                const bool written = x >= c.wx0 && x < c.wx1 && y >= c.wy0 && y < c.wy1;
                // Inside the grid 15; its outer blocks fade to the unexplored land beyond it.
                const unsigned a = alpha[(size_t)y * 128 + x];
                ASSERT_TRUE(written ? a >= 3 && (a == 15 || x < 4 || y < 4 || x >= 124 || y >= 60) : a == 0)
                    << c.name << ": " << x << ", " << y << " reads " << a;
            }
    }
    // Only alpha changed.
    const std::vector<uint8_t> colourAfter = Blocks(1);
    for (size_t b = 0; b < colourAfter.size(); b += 16)
        for (unsigned k = 8; k < 16; ++k)
            ASSERT_EQ(colourAfter[b + k], colourBefore[b + k]) << b;
}

TEST_F(MapExploredTexture, ALoneCellFadesIntoItsNeighbours)
{
    MakeTiles(1, 1, 128);
    ExploredCells cells(32, 32);
    cells.Set(1, 1);
    MapExploredUpdateRect(Set(), cells.Grid(), 0, 0, 128, 128);
    const std::vector<unsigned> alpha = Alpha();
    // Cell (1, 1) is block (1, 1): all 3. The block to its right falls 3, 2, 1, 0.
    for (unsigned y = 4; y < 8; ++y)
    {
        for (unsigned x = 4; x < 8; ++x)
            EXPECT_EQ(alpha[y * 128 + x], 3u) << x << ", " << y;
        for (unsigned x = 8; x < 12; ++x)
            EXPECT_EQ(alpha[y * 128 + x], 3u - (x - 8)) << x << ", " << y;
    }
    EXPECT_EQ(alpha[12 * 128 + 12], 0u);
    // A grid that does not match the set writes nothing.
    ExploredCells wide(64, 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            wide.Set(x, y);
    MapExploredUpdateRect(Set(), wide.Grid(), 0, 0, 128, 128);
    EXPECT_EQ(Alpha(), alpha);
}

} // namespace
