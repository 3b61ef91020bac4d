// The DXT kernels: copies of opaque and transparent layers bit for bit, alpha blending in 5-6-5,
// the encoder's levels for the ranges the tables give, 2 x 2 reduction, the light alpha blocks.
#include "Engine/Map/Terrain/TrnDxt.h"

#include "Base/Rtl/Endian.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using Block16 = std::array<uint8_t, 16>;

// A DXT3 layer of one alpha (0..15) over a colour half with both ends `color` and all indices 0.
Block16 Layer(unsigned alpha4, uint16_t color, uint32_t indices = 0, uint16_t color1 = 0xFFFF)
{
    Block16 b{};
    for (int i = 0; i < 8; ++i)
        b[i] = (uint8_t)(alpha4 | alpha4 << 4);
    LeStore16(&b[8], color);
    LeStore16(&b[10], color1 == 0xFFFF ? color : color1);
    LeStore32(&b[12], indices);
    return b;
}

// The palette colour of texel t of a DXT1 block, by the kernels' rule.
uint16_t Texel(const uint8_t* block, unsigned t)
{
    const unsigned c0 = LeLoad16(block), c1 = LeLoad16(block + 2);
    const unsigned index = LeLoad32(block + 4) >> (2 * t) & 3;
    auto channel = [&](unsigned shift, unsigned mask)
    {
        const unsigned a = c0 >> shift & mask, b = c1 >> shift & mask;
        const unsigned p[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        return p[index] << shift;
    };
    return (uint16_t)(channel(11, 31) | channel(5, 63) | channel(0, 31));
}

} // namespace

TEST(TrnDxtComposite, CopiesOpaqueAndLoneLayersBitForBit)
{
    const Block16 l0 = Layer(15, 0x1234, 0x9ABCDEF0, 0x4321), opaque = Layer(15, 0xF800, 0x12345678, 0x001F);
    const Block16 clear = Layer(0, 0x07E0), half = Layer(8, 0x07E0);
    struct Case
    {
        const char* name;
        const Block16* layers[3];
        const Block16* copied;
    } cases[] = {
        {"opaque top", {&l0, &half, &opaque}, &opaque},
        {"clear top over an opaque middle", {&l0, &opaque, &clear}, &opaque},
        {"clear top and middle", {&l0, &clear, &clear}, &l0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint8_t* layers[3] = {c.layers[0]->data(), c.layers[1]->data(), c.layers[2]->data()};
        uint8_t out[8];
        TrnDxtComposite(layers, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(c.copied->begin() + 8, c.copied->end()));
    }
}

TEST(TrnDxtComposite, BlendsByAlphaInChannelWidths)
{
    // Alpha 8 (a = 136) of green 63 over green 0: (136 x 63 x 258) >> 16 = 33, on every texel.
    const Block16 black = Layer(15, 0x0000), clear = Layer(0, 0xFFFF), green = Layer(8, 0x07E0);
    const uint8_t* layers[3] = {black.data(), clear.data(), green.data()};
    uint8_t out[8];
    TrnDxtComposite(layers, out);
    for (unsigned t = 0; t < 16; ++t)
        EXPECT_EQ(Texel(out, t), 33u << 5);
    // From an opaque middle layer, the bottom one is not seen.
    const Block16 red = Layer(15, 0xF800);
    const uint8_t* over[3] = {black.data(), red.data(), green.data()};
    TrnDxtComposite(over, out);
    const unsigned r = (119 * 31 * 258) >> 16, g = (136 * 63 * 258) >> 16;
    EXPECT_EQ(Texel(out, 0), (uint16_t)(r << 11 | g << 5));
}

TEST(TrnDxtEncode, PlacesTexelsOnTheTablesLevels)
{
    // Keys m .. m + range made of blue alone (key = blue); the level of each key as the format gives.
    struct Case
    {
        unsigned range;
        std::vector<unsigned> levels; // of keys m, m + 1, ...
    } cases[] = {{0, {0}}, {1, {0, 0}}, {2, {0, 0, 1}}, {3, {0, 0, 1, 2}}, {6, {0, 1, 1, 2, 2, 3, 3}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        const unsigned m = 10;
        uint16_t colors[16];
        for (unsigned t = 0; t < 16; ++t)
            colors[t] = (uint16_t)(m + (t < c.levels.size() ? t : c.range));
        uint8_t out[8];
        TrnDxtEncode(colors, out);
        const uint16_t c0 = LeLoad16(out), c1 = LeLoad16(out + 2);
        EXPECT_EQ(c0, m + c.range);
        EXPECT_EQ(c1, m);
        // Level q is index 0, 2, 3, 1 from the low end; the ends were swapped, so the low bit flips.
        for (unsigned t = 0; t < c.levels.size(); ++t)
        {
            const unsigned index = LeLoad32(out + 4) >> (2 * t) & 3;
            static const unsigned s_index[4] = {0, 2, 3, 1};
            EXPECT_EQ(index, c.range ? s_index[c.levels[t]] ^ 1 : 0u) << t;
        }
    }
    const TrnDxtTables& tables = TrnDxtGetTables();
    EXPECT_EQ(tables.scale[0][0], 1u);
    EXPECT_EQ(tables.bias[0][3], 0x8000u);
    EXPECT_EQ(tables.scale[1][0], 0xFFFFu);
    EXPECT_EQ(tables.scale[6][2], 0x8000u);
    EXPECT_EQ(tables.bias[6][1], 1u);
    EXPECT_EQ(tables.key[439][0], 439u);
    EXPECT_EQ(tables.recip7[7], 0x10000u);
}

TEST(TrnDxtDownsample, AveragesTwoByTwoAcrossTheFourBlocks)
{
    // A 2 x 2 group in a row of 3 blocks: four one-colour blocks land in the output's quadrants.
    // The colours are one block's palette (black, white and the two between), so the encoded
    // block holds them exactly.
    const uint16_t colors[4] = {0x0000, 0x52AA, 0xAD55, 0xFFFF};
    std::vector<uint8_t> blocks(2 * 3 * 8, 0);
    const unsigned at[4] = {0, 1, 3, 4};
    for (unsigned i = 0; i < 4; ++i)
    {
        LeStore16(&blocks[8 * at[i]], colors[i]);
        LeStore16(&blocks[8 * at[i] + 2], colors[i]);
    }
    uint8_t out[8];
    TrnDxtDownsample(blocks.data(), 3, out);
    for (unsigned t = 0; t < 16; ++t)
        EXPECT_EQ(Texel(out, t), colors[(t / 8) * 2 + (t % 4) / 2]) << t;

    // A block whose texels alternate 0 and 31 in blue averages to 15 (rounded down).
    std::vector<uint8_t> checker(2 * 2 * 8, 0);
    for (unsigned b = 0; b < 4; ++b)
    {
        LeStore16(&checker[8 * b], 31);
        LeStore16(&checker[8 * b + 2], 0);
        LeStore32(&checker[8 * b + 4], 0x44444444); // texels 0, 1, 0, 1 ... by index 0 and 1
    }
    TrnDxtDownsample(checker.data(), 2, out);
    for (unsigned t = 0; t < 16; ++t)
        EXPECT_EQ(Texel(out, t), 15u);
}

TEST(TrnDxtLightAlpha, PacksIntensitiesIntoEightLevels)
{
    uint8_t equal[16], ramp[16], out[8];
    for (unsigned t = 0; t < 16; ++t)
        equal[t] = 200, ramp[t] = (uint8_t)(100 + 4 * t); // no level falls on a half
    TrnDxtEncodeLightAlpha(equal, out);
    EXPECT_EQ(out[0], 55);
    EXPECT_EQ(out[1], 55);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(out[i], 0);
    TrnDxtEncodeLightAlpha(ramp, out);
    EXPECT_EQ(out[0], 255 - 100);
    EXPECT_EQ(out[1], 255 - 160);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= (uint64_t)out[2 + i] << (8 * i);
    for (unsigned t = 0; t < 16; ++t)
    {
        const unsigned r = (unsigned)((ramp[t] - 100) * 7.0 / 60 + 0.5);
        EXPECT_EQ(bits >> (3 * t) & 7, r == 0 ? 0u : r == 7 ? 1u : r + 1) << t;
    }
}
