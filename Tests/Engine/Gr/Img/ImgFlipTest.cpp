#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgFlip.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include "Base/Rtl/Mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Decodes one level of a block format to ARGB 8888 through the registered converter.
std::vector<uint32_t> Decode(const void* level, unsigned format, Coord2u dims)
{
    std::vector<uint32_t> out(dims.x * dims.y);
    void* d[1] = {out.data()};
    const void* s[1] = {level};
    ImgBltLevels(d, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, format, nullptr, dims, 1, 0, nullptr);
    return out;
}

std::vector<uint32_t> Mirror(const std::vector<uint32_t>& px, Coord2u dims, bool flipX, bool flipY)
{
    std::vector<uint32_t> out(px.size());
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            out[(flipY ? dims.y - 1 - y : y) * dims.x + (flipX ? dims.x - 1 - x : x)] = px[y * dims.x + x];
    return out;
}

} // namespace

TEST(ImgFlip, BlockLevelsMirrorWithoutDecoding)
{
    struct Case
    {
        unsigned format;
        Coord2u dims;
        bool flipX, flipY;
        unsigned levels; // 0: the full chain
    };
    // Whole-block levels, single-block levels (4x4 down to 1x1), levels one block thin in the
    // direction that is not flipped, and every block layout. (Levels that are several blocks
    // long but thinner than a block in a flipped direction are re-encoded: tested below.)
    const Case cases[] = {
        {GR_FORMAT_DXT1, {8, 8}, true, false, 0},  {GR_FORMAT_DXT5, {4, 4}, false, true, 0},
        {GR_FORMAT_DXT1, {16, 4}, true, true, 1},  {GR_FORMAT_DXT1, {16, 4}, true, false, 0},
        {GR_FORMAT_DXT3, {8, 16}, true, true, 0},  {GR_FORMAT_DXTA, {16, 8}, false, true, 0},
        {GR_FORMAT_DXT5, {4, 16}, false, true, 0}, {GR_FORMAT_DXTL, {16, 16}, true, true, 0},
    };
    for (const Case& c : cases)
    {
        const unsigned levels = c.levels ? c.levels : ImgCalcLevelCount(c.dims);
        void** bits = ImgMemAlloc(c.format, c.dims, 0, nullptr);
        const std::vector<uint32_t> image = TestMakeImage(TEST_IMAGE_NOISE, c.dims.x, c.dims.y, true, 3);
        void* s[1] = {(void*)image.data()};
        const uint32_t pitch = c.dims.x * 4;
        // Level 0 from the image, smaller levels from random bits: every level must mirror.
        ImgBltLevels(bits, nullptr, c.format, nullptr, (const void* const*)s, nullptr, GR_FORMAT_ARGB8888,
                     &pitch, c.dims, 1, 0, nullptr);
        TestRng rng(11);
        Coord2u dims = c.dims;
        std::vector<std::vector<uint32_t>> before;
        for (unsigned level = 0; level < levels; ++level)
        {
            if (level)
                for (size_t i = 0; i < ImgCalcFormatLevelSize(c.format, c.dims, level); ++i)
                    ((uint8_t*)bits[level])[i] = (uint8_t)rng.Next();
            before.push_back(Decode(bits[level], c.format, dims));
            dims = {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
        }
        const std::vector<uint8_t> level0((uint8_t*)bits[0], (uint8_t*)bits[0] + 8);
        ImgFlip(bits, c.format, c.dims.x, c.dims.y, levels, c.flipX, c.flipY);
        dims = c.dims;
        for (unsigned level = 0; level < levels; ++level)
        {
            EXPECT_EQ(Decode(bits[level], c.format, dims), Mirror(before[level], dims, c.flipX, c.flipY))
                << c.format << " " << c.dims.x << "x" << c.dims.y << " level " << level;
            dims = {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
        }
        FREE(bits);
    }
}

TEST(ImgFlip, IndexBitsAndPartialBlocks)
{
    // 8x8 DXT1 under flipX: the two blocks of a row trade places, each index byte reversed.
    uint8_t level0[16] = {1, 2, 3, 4, 0x1B, 0xE4, 0x00, 0xFF, 5, 6, 7, 8, 0x01, 0x02, 0x03, 0x04};
    void* levels[1] = {level0};
    ImgFlip(levels, GR_FORMAT_DXT1, 8, 4, 1, true, false);
    const uint8_t expected[16] = {5, 6, 7, 8, 0x40, 0x80, 0xC0, 0x10, 1, 2, 3, 4, 0xE4, 0x1B, 0x00, 0xFF};
    EXPECT_EQ(0, memcmp(level0, expected, 16));

    // 2x2 under flipX: columns 0 and 1 trade their indices; the other 12 pixels keep theirs.
    uint32_t block[2] = {0x12345678, 0xE4E4E4E4}; // every row 0, 1, 2, 3
    ImgFlipPartialBlock(block, GR_FORMAT_DXT1, {2, 2}, true, false);
    EXPECT_EQ(block[1], 0xE4E4E1E1u); // rows 0 and 1 become 1, 0, 2, 3
    EXPECT_EQ(block[0], 0x12345678u);

    // 256x1 ARGB 8888 under both flags is mirrored left-right.
    std::vector<uint32_t> row(256);
    for (unsigned i = 0; i < 256; ++i)
        row[i] = i;
    void* rows[1] = {row.data()};
    ImgFlip(rows, GR_FORMAT_ARGB8888, 256, 1, 1, true, true);
    EXPECT_EQ(row[0], 255u);
    EXPECT_EQ(row[255], 0u);
}

TEST(ImgFlip, ThinMultiBlockLevelGoesThroughArgb)
{
    // An 8x2 DXT3 level under flipY: decoded, flipped, encoded again.
    void** bits = ImgMemAlloc(GR_FORMAT_DXT3, {8, 2}, 1, nullptr);
    std::vector<uint32_t> image(16);
    for (unsigned i = 0; i < 16; ++i)
        image[i] = i < 8 ? 0xFF000000u : 0xFFFFFFFFu; // top row black, bottom row white
    const void* s[1] = {image.data()};
    ImgBltLevels(bits, nullptr, GR_FORMAT_DXT3, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr, {8, 2}, 1,
                 0, nullptr);
    ImgFlip(bits, GR_FORMAT_DXT3, 8, 2, 1, false, true);
    const std::vector<uint32_t> after = Decode(bits[0], GR_FORMAT_DXT3, {8, 2});
    EXPECT_EQ(after[0], 0xFFFFFFFFu);
    EXPECT_EQ(after[15], 0xFF000000u);
    FREE(bits);
}
