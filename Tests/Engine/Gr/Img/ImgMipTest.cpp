#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgMip.h"

#include "Base/Rtl/Mem.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// One 2x2 to 1x1 step of ARGB 8888 pixels laid out row-major.
uint32_t Shrink8888(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    uint32_t source[4] = {p0, p1, p2, p3}, dest = 0;
    void* levels[2] = {source, &dest};
    ImgMipGenerate(levels, GR_FORMAT_ARGB8888, {2, 2}, nullptr, 1, 2);
    return dest;
}

} // namespace

TEST(ImgMipGenerate, AlphaWeightedMeans)
{
    // Alphas 255, 255, 255, 0 and reds 200, 100, 50, 250: red floor(350 * 255 / 765) = 116,
    // alpha 765 >> 2 = 191.
    EXPECT_EQ(Shrink8888(0xFFC80000, 0xFF640000, 0xFF320000, 0x00FA0000), 0xBF740000u);
    // Equal alphas: rounded means.
    EXPECT_EQ(Shrink8888(0x80010000, 0x80010000, 0x80010000, 0x80020000), 0x80010000u);
    EXPECT_EQ(Shrink8888(0x80010000, 0x80020000, 0x80020000, 0x80020000), 0x80020000u);
    EXPECT_EQ(ImgMipUnpremultiply(0x80404040), 0x807F7F7Fu);
    EXPECT_EQ(ImgMipUnpremultiply(0x00404040), 0x00404040u);
}

TEST(ImgMipGenerate, OneBitAlphaAndThinLevels)
{
    // ARGB 1555: one opaque pixel keeps its colour with the alpha bit clear; two or three give
    // the truncated mean of the opaque ones, opaque.
    uint16_t four[4] = {0x801F, 0x0000, 0x0000, 0x0000}, dest = 0;
    void* levels[2] = {four, &dest};
    ImgMipGenerate(levels, GR_FORMAT_ARGB1555, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(dest, 0x001F);
    four[1] = 0x8000;
    four[2] = 0x8002;
    ImgMipGenerate(levels, GR_FORMAT_ARGB1555, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(dest, 0x8000 | (31 + 0 + 2) / 3);

    // 2x1 through ShrinkX, 1x2 through ShrinkY; one more level after 1x1 is an assertion.
    uint8_t row[2] = {10, 21}, one = 0;
    void* thin[2] = {row, &one};
    ImgMipGenerate(thin, GR_FORMAT_L8, {2, 1}, nullptr, 1, 2);
    EXPECT_EQ(one, 16);
    ImgMipGenerate(thin, GR_FORMAT_L8, {1, 2}, nullptr, 1, 2);
    EXPECT_EQ(one, 16);
    uint8_t spare = 0;
    void* tooMany[3] = {row, &one, &spare};
    EXPECT_ASSERT(ImgMipGenerate(tooMany, GR_FORMAT_L8, {2, 1}, nullptr, 1, 3), "prevDims.y > nextDims.y");
    EXPECT_ASSERT(ImgMipGenerate(tooMany, GR_FORMAT_R32F, {2, 1}, nullptr, 1, 1), "shrink");
    EXPECT_ASSERT(ImgMipGenerate(tooMany, GR_FORMAT_P8, {2, 1}, nullptr, 1, 2),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}

TEST(ImgMipGenerate, Dxt1Quadrants)
{
    // 4x4 to 2x2 to 1x1: each destination block holds its pixels repeated in every quadrant.
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 0, nullptr);
    uint32_t px[16];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = (i % 4) < 2 ? 0xFF000000u : 0xFFFFFFFFu; // left half black, right half white
    uint32_t words[4];
    unsigned count;
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    memcpy(bits[0], words, 8);
    ImgMipGenerate(bits, GR_FORMAT_DXT1, {4, 4}, nullptr, 1, 3);
    ImgDxtDecodeBlock(px, bits[1], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(px[4 * y + x], x % 2 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;

    // A fully transparent three-colour block stays transparent.
    const uint32_t clear[2] = {0x1234 | 0x5678u << 16, 0xFFFFFFFF};
    memcpy(bits[0], clear, 8);
    ImgMipGenerate(bits, GR_FORMAT_DXT1, {4, 4}, nullptr, 1, 2);
    ImgDxtDecodeBlock(px, bits[1], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t v : px)
        EXPECT_EQ(v >> 24, 0u);
    FREE(bits);
}

TEST(ImgMipGenerate, Dxt2FiltersStraightColour)
{
    // Stored colour 64 with alpha 128 everywhere is filtered as 127 and premultiplied again.
    uint32_t px[16];
    for (uint32_t& v : px)
        v = 0x88404040; // alpha 136 (nibble 8), stored grey 64
    uint8_t source[16], dest[16];
    unsigned count;
    uint32_t words[4];
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    memcpy(source, words, 16);
    void* levels[2] = {source, dest};
    ImgMipGenerate(levels, GR_FORMAT_DXT2, {4, 4}, nullptr, 1, 2);
    ImgDxtDecodeBlock(px, dest, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0] >> 24, 136u);
    EXPECT_NEAR(px[0] & 0xFF, 64, 3); // the stored colour comes back within the 565 step
}

TEST(ImgMipGenerate, ThinDxtLevelReadsEachSourceBlockRowOnce)
{
    // 4x64 to 2x32: one block per block row on both sides.
    void** bits = ImgMemAlloc(GR_FORMAT_DXT5, {4, 64}, 2, nullptr);
    for (unsigned row = 0; row < 16; ++row)
    {
        uint32_t px[16], words[4];
        unsigned count;
        for (uint32_t& v : px)
            v = 0xFF000000u | (row * 16) << 8;
        ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        memcpy((uint8_t*)bits[0] + 16 * row, words, 16);
    }
    ImgMipGenerate(bits, GR_FORMAT_DXT5, {4, 64}, nullptr, 1, 2);
    for (unsigned row = 0; row < 8; ++row)
    {
        uint32_t px[16];
        ImgDxtDecodeBlock(px, (uint8_t*)bits[1] + 16 * row, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        EXPECT_NEAR((px[0] >> 8) & 0xFF, row * 32, 4) << row;      // from source block row 2 * row
        EXPECT_NEAR((px[15] >> 8) & 0xFF, row * 32 + 16, 4) << row; // and the one below it
    }
    FREE(bits);
}
