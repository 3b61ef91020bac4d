/*
 * Checks three pieces of alpha and palette code against results worked out independently. The
 * inverse palette, which maps 565 codes to palette indices, is compared with a brute-force search.
 * Unpacking is checked on plain pixels and on DXT5 blocks, and sampling on a DXT5 level whose
 * index bits are set by hand. Random colours come from a fixed seed, so each run sees the same
 * palette.
 */
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Engine/Gr/Img/ImgSample.h"
#include "Engine/Gr/Img/ImgUnpack.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(ImgPalCreateInverse, NearestEntryAgainstBruteForce)
{
    TestRng rng(77);
    uint32_t palette[256];
    for (uint32_t& p : palette)
        p = rng.Next() | 0xFF000000u;
    palette[40] = palette[41]; // equal colours: the lower index wins
    palette[7] &= 0x00FFFFFF;  // the only transparent entry
    uint8_t* inverse = ImgPalCreateInverse(palette);
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 7);
    // The search looks only at the entries in the 32-wide grid cell around each colour, so the
    // true nearest entry must win whenever it lies in that cell.
    auto queryCell = [](int v) { return ((v + 8) >> 4) - (v > 7) - (v > 247); };
    // Cells are 32 wide but start every 16, so they overlap, and a value gets the cell it sits
    // well inside: 100 gives (108 >> 4) - 1 = 5, the range 80 to 111. The two subtractions keep
    // the cell within 0 to 14, and cell 14 ends at 255.
    auto inCell = [](int v, int cell) { return v >= 16 * cell && v <= 16 * cell + 31; };
    unsigned checked = 0;
    // The odd step samples 676 of the 65536 codes while still varying the low bits of blue.
    for (unsigned code = 0; code < 65536; code += 97)
    {
        // The top bits are repeated below each channel, so that 31 and 63 widen to exactly 255.
        const int r = ((code >> 11) << 3) | (code >> 13), g = (((code >> 5) & 63) << 2) | ((code >> 9) & 3);
        const int b = ((code & 31) << 3) | ((code >> 2) & 7);
        unsigned best = ~0u, pick = 0;
        for (unsigned i = 0; i < 256; ++i)
        {
            // Entries with alpha below 128 never stand for a colour, which is why index 7 must not
            // turn up below.
            if (palette[i] >> 24 < 128)
                continue;
            const int dr = (int)((palette[i] >> 16) & 0xFF) - r, dg = (int)((palette[i] >> 8) & 0xFF) - g;
            const int db = (int)(palette[i] & 0xFF) - b;
            const unsigned d = (unsigned)(dr * dr + dg * dg + db * db);
            // A strict comparison keeps the first of equal entries, the same rule that makes 40
            // win over 41.
            if (d < best)
            {
                best = d;
                pick = i;
            }
        }
        EXPECT_NE(inverse[code], 7);
        EXPECT_NE(inverse[code], 41);
        const uint32_t p = palette[pick];
        if (inCell((p >> 16) & 0xFF, queryCell(r)) && inCell((p >> 8) & 0xFF, queryCell(g)) &&
            inCell(p & 0xFF, queryCell(b)))
        {
            EXPECT_EQ(inverse[code], pick) << code;
            ++checked;
        }
    }
    // Guards against a loop that passes because the cell condition hardly ever held.
    EXPECT_GT(checked, 150u);
    ImgPalFreeInverse(inverse);

    for (uint32_t& p : palette)
        p |= 0xFF000000u;
    EXPECT_FALSE(ImgPalHasAlpha(palette));
    inverse = ImgPalCreateInverse(palette);
    // With no transparent entry left, the transparent slot falls back to index 0.
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 0);
    ImgPalFreeInverse(inverse);
    palette[200] = 0xFE000000;
    EXPECT_TRUE(ImgPalHasAlpha(palette));
    // No entry opaque enough to stand for a colour: still builds.
    for (uint32_t& p : palette)
        p &= 0x00FFFFFF;
    inverse = ImgPalCreateInverse(palette);
    ImgPalFreeInverse(inverse);
    EXPECT_ASSERT(ImgPalFreeInverse(nullptr), "inverse");
}

TEST(ImgUnpack, SplitsTheAlphaHalves)
{
    uint32_t px[4] = {0x7F000000, 0x80000000, 0xFF000000, 0x00123456};
    void* levels[1] = {px};
    // With 1 as the last argument alpha is doubled and capped: 127 gives 254 and 128 gives 255.
    // With 0, as further down, the upper half is stretched instead: 128 gives 0 and 255 gives 2 *
    // 127 = 254.
    ImgUnpack(levels, GR_FORMAT_ARGB8888, {4, 1}, 1, 1);
    EXPECT_EQ(px[0] >> 24, 254u);
    EXPECT_EQ(px[1] >> 24, 255u);
    EXPECT_EQ(px[3], 0x00123456u);
    uint32_t low[4] = {0x80000000, 0xFF000000, 0x7F000000, 0};
    levels[0] = low;
    ImgUnpack(levels, GR_FORMAT_ARGB8888, {4, 1}, 1, 0);
    EXPECT_EQ(low[0] >> 24, 0u);
    EXPECT_EQ(low[1] >> 24, 254u);
    EXPECT_EQ(low[2] >> 24, 0u);

    // DXT5: colour halves and blocks whose a0 is 0 stay byte for byte.
    uint8_t blocks[32];
    for (unsigned i = 0; i < 32; ++i)
        blocks[i] = (uint8_t)(i * 7 + 1);
    // Byte 16 is a0 of the second block. Bytes 8 to 15 are the colour half of the first.
    blocks[16] = 0;
    uint8_t before[32];
    memcpy(before, blocks, 32);
    levels[0] = blocks;
    ImgUnpack(levels, GR_FORMAT_DXT5, {8, 4}, 1, 1);
    EXPECT_EQ(0, memcmp(blocks + 8, before + 8, 8));
    EXPECT_EQ(0, memcmp(blocks + 16, before + 16, 16));
    uint32_t a[16] = {}, b[16] = {};
    ImgDxtDecodeAlphaBlock(a, before);
    ImgDxtDecodeAlphaBlock(b, blocks);
    for (unsigned i = 0; i < 16; ++i)
    {
        const uint32_t v = a[i] >> 24, expected = v < 128 ? 2 * v : 255;
        // The tolerance is wide because a block can hold only a few distinct alphas, so the
        // doubled values are approximated.
        EXPECT_NEAR(b[i] >> 24, expected, 20) << i;
    }
    EXPECT_ASSERT(ImgUnpack(levels, GR_FORMAT_RGB565, {8, 4}, 1, 1), "unpack");
}

TEST(ImgSampleAlpha, ReadsOneTexel)
{
    // An 8x16 DXT5 level: texel (5, 9) lies in block 5.
    std::vector<uint8_t> level(8 * 16 / 16 * 16, 0);
    // Blocks are 4x4 and two to a row, so the texel is in column 1 of block row 2: 2 * 2 + 1 = 5.
    uint8_t* block = &level[16 * 5];
    block[0] = 10;
    block[1] = 200;
    const unsigned texel = (9 % 4) * 4 + 5 % 4; // index 4 there
    // The 3-bit indices follow the two endpoint bytes, so texel 5 starts at bit 16 + 15 = 31 and
    // its index crosses a byte border.
    uint64_t bits = 4ull << (16 + 3 * texel);
    for (unsigned i = 2; i < 8; ++i)
        block[i] |= (uint8_t)(bits >> (8 * i));
    // a0 <= a1 selects the six-value ramp, where index 4 is (2 * 10 + 3 * 200) / 5 = 124. The uv
    // divides by size minus one, so 0 and 1 fall on the first and last texels.
    EXPECT_EQ(ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, {8, 16}, {5.0f / 7, 9.0f / 15}), 124u);
    block[0] = 200;
    block[1] = 10;
    // a0 > a1 selects the eight-value ramp: (4 * 200 + 3 * 10) / 7 = 118.6, rounded to 119.
    EXPECT_EQ(ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, {8, 16}, {5.0f / 7, 9.0f / 15}), 119u);
    // (0, 0) and (1, 1) read the corner texels; a 1x1 level reads texel (0, 0) for every uv.
    level[0] = 33;
    EXPECT_EQ(ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, {8, 16}, {0, 0}), 33u);
    level[16 * 7] = 44; // the last block, its texel (3, 3) index 0
    EXPECT_EQ(ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, {8, 16}, {1, 1}), 44u);
    EXPECT_EQ(ImgSampleAlpha(level.data(), GR_FORMAT_DXT5, {1, 1}, {0.7f, 0.2f}), 33u);
}
