#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

void Apply(void* bits, unsigned format, Coord2u dims, const ImgAdjMatrix& m)
{
    void* levels[1] = {bits};
    ImgAdjApply(levels, format, dims, 1, &m);
}

} // namespace

TEST(ImgAdjApply, IdentityLeavesEveryFormatUnchanged)
{
    ImgAdjMatrix identity;
    ImgAdjMatrixIdentity(&identity);
    const unsigned formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                                GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_AL88,     GR_FORMAT_AL44,
                                GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_DXT1,     GR_FORMAT_DXT5};
    TestRng rng(21);
    for (unsigned format : formats)
    {
        std::vector<uint8_t> bits(16 * 16 * 4);
        for (uint8_t& b : bits)
            b = (uint8_t)rng.Next();
        if (format == GR_FORMAT_DXT5)
            for (size_t block = 0; block < 16; ++block) // the colour halves read as four colours
            {
                uint16_t c0, c1;
                memcpy(&c0, &bits[16 * block + 8], 2);
                memcpy(&c1, &bits[16 * block + 10], 2);
                if (c0 <= c1)
                {
                    const uint16_t t = (uint16_t)(c1 + 1);
                    memcpy(&bits[16 * block + 8], &t, 2);
                    memcpy(&bits[16 * block + 10], &c0, 2);
                }
            }
        const std::vector<uint8_t> before = bits;
        Apply(bits.data(), format, {16, 16}, identity);
        if (format == GR_FORMAT_DXT1)
        {
            // Blocks keep their colours; a three-colour block with equal end points has its
            // indices 0 and 1 traded, which changes no pixel.
            for (size_t block = 0; block < 32; ++block)
            {
                uint32_t a[16], b[16];
                ImgDxtDecodeBlock(a, &before[8 * block], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
                ImgDxtDecodeBlock(b, &bits[8 * block], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
                EXPECT_EQ(0, memcmp(a, b, sizeof(a))) << block;
            }
            continue;
        }
        EXPECT_EQ(bits, before) << format;
    }
}

TEST(ImgAdjApply, BrightnessAndHue)
{
    uint32_t px[4] = {0x80102030, 0xFF808080, 0x00FFFFFF, 0x12000000};
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixBrightnessContrast(1, 1, &m);
    Apply(px, GR_FORMAT_ARGB8888, {4, 1}, m);
    const uint32_t white[4] = {0x80FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x12FFFFFF};
    EXPECT_EQ(0, memcmp(px, white, 16));
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixBrightnessContrast(-1, 1, &m);
    Apply(px, GR_FORMAT_ARGB8888, {4, 1}, m);
    const uint32_t black[4] = {0x80000000, 0xFF000000, 0x00000000, 0x12000000};
    EXPECT_EQ(0, memcmp(px, black, 16));

    // Hue 0 with factors 1 is the identity up to float rounding: the fixed diagonal is 65535,
    // 65536, 65535, so blue and red drop by one. Chroma 0 gives 21845 everywhere.
    uint32_t colour[2] = {0xFFFFFFFF, 0xFF0A0A0A};
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixHueSaturation(0, 1, 1, &m);
    Apply(colour, GR_FORMAT_ARGB8888, {2, 1}, m);
    EXPECT_EQ(colour[0], 0xFFFEFFFEu);
    EXPECT_EQ(colour[1], 0xFF090A09u);
    uint32_t grey = 0xFFFFFFFF;
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixHueSaturation(0, 0, 1, &m);
    Apply(&grey, GR_FORMAT_ARGB8888, {1, 1}, m);
    EXPECT_EQ(grey, 0xFFFEFEFEu);
}

TEST(ImgAdjApply, BlockEndPointsKeepTheirMode)
{
    ImgAdjMatrix m;
    // Four-colour DXT1 whose end points become equal: every index 0, still opaque.
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixScale(0, 0, 0, &m);
    uint32_t four[2] = {0xF800 | 0x07E0u << 16, 0x1B1B1B1B};
    Apply(four, GR_FORMAT_DXT1, {4, 4}, m);
    EXPECT_EQ(four[1], 0u);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, four, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t v : px)
        EXPECT_EQ(v >> 24, 255u);

    // Three-colour DXT1 whose end points change order: indices 0 and 1 trade, 3 stays transparent.
    ImgAdjMatrixIdentity(&m);
    const ImgAdjMatrix invert = {{{-1, 0, 0, 255}, {0, -1, 0, 255}, {0, 0, -1, 255}}};
    uint32_t three[2] = {0x0000 | 0x001Fu << 16, 0xE4E4E4E4}; // black <= blue; indices 0, 1, 2, 3
    Apply(three, GR_FORMAT_DXT1, {4, 4}, invert);
    EXPECT_EQ(three[0], 0xFFE0u | 0xFFFFu << 16); // yellow <= white
    EXPECT_EQ(three[1], 0xE1E1E1E1u);
    ImgDxtDecodeBlock(px, three, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[3] >> 24, 0u);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);

    // DXT5 whose new c0 is below c1: swapped, indices XORed, alpha half untouched.
    uint8_t dxt5[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t colour[2] = {0x001F | 0x0000u << 16, 0x1B1B1B1B}; // blue > black
    memcpy(dxt5 + 8, colour, 8);
    Apply(dxt5, GR_FORMAT_DXT5, {4, 4}, invert);
    const uint8_t alpha[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, memcmp(dxt5, alpha, 8));
    uint32_t result[2];
    memcpy(result, dxt5 + 8, 8);
    EXPECT_EQ(result[0], 0xFFFFu | 0xFFE0u << 16);
    EXPECT_EQ(result[1], 0x1B1B1B1Bu ^ 0x55555555u);
}
