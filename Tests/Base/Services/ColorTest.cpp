/*
 * Checks the conversion between RGB and HSL in floats, and two ways of mixing 8-bit colours stored
 * as consecutive triples. The HSL cases run forth and back, with the computed values feeding the
 * return trip. The two mixes round differently: the average goes up, while the subtractive mix
 * rounds the absorbed amount down.
 */
#include "Base/Services/Color.h"

#include <gtest/gtest.h>

TEST(Color, ConvertsBetweenRgbAndHsl)
{
    struct Case
    {
        float r, g, b, h, s, l;
    };
    // Hues in turns; the thirds are 0.333333 and 0.666666.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},         {0, 1, 0, 0.333333f, 1, 0.5f},
        {0, 0, 1, 0.666666f, 1, 0.5f}, {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 1, 0, 1.0f / 6, 1, 0.5f},  {0.25f, 0.5f, 0.75f, 0.583333f, 0.5f, 0.5f},
        {1, 0, 1, 5.0f / 6, 1, 0.5f},  {0.8f, 0.6f, 0.6f, 0, 1.0f / 3, 0.7f},
    };
    for (const Case& c : cases)
    {
        float h, s, l;
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(l, c.l, 1e-5f);
        float r, g, b;
        ColorHslToRgb(h, s, l, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5f);
        EXPECT_NEAR(g, c.g, 1e-5f);
        EXPECT_NEAR(b, c.b, 1e-5f);
    }
}

TEST(Color, ClampsChannels)
{
    // Below a sixth of a turn the channel rises linearly from the first argument to the second: 0
    // + (1 - 0) * 6 * 0.1 = 0.6.
    EXPECT_EQ(ColorHueToChannel(0, 1, 0.1f), 0.6f);
    EXPECT_EQ(ColorHueToChannel(-0.5f, 0, 0.9f), 0.0f);
    EXPECT_EQ(ColorHueToChannel(0.5f, 2, 0.3f), 1.0f);
    // A hue below 0 wraps by one turn, so -0.9 acts as 0.1.
    EXPECT_NEAR(ColorHueToChannel(0, 1, -0.9f), 0.6f, 1e-6f);
}

TEST(ColorAverage, RoundsUp)
{
    const uint8_t two[] = {0, 10, 255, 1, 11, 254};
    uint8_t out[3];
    ColorAverage(2, two, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 255);
    // The channel sums are 2, 3 and 4; divided by 3 and rounded up they give 1, 1 and 2.
    const uint8_t three[] = {0, 0, 0, 0, 0, 0, 2, 3, 4};
    ColorAverage(3, three, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 2);
}

TEST(ColorMixSubtractive, AveragesWhatTheColoursAbsorb)
{
    // Red and blue pigments both absorb all green; each absorbs the other's main channel.
    const uint8_t redBlue[] = {255, 0, 0, 0, 0, 255};
    uint8_t out[3];
    ColorMixSubtractive(2, redBlue, out);
    EXPECT_EQ(out[0], 128); // 255 - 255 / 2 (rounded down)
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 128);
    const uint8_t three[] = {250, 100, 0, 200, 101, 30, 255, 102, 60};
    ColorMixSubtractive(3, three, out);
    // Each channel is subtracted from 255 first, and the mean of those amounts is taken off 255
    // again: 60 / 3 = 20 leaves 235.
    EXPECT_EQ(out[0], 255 - (5 + 55 + 0) / 3);
    EXPECT_EQ(out[1], 255 - (155 + 154 + 153) / 3);
    EXPECT_EQ(out[2], 255 - (255 + 225 + 195) / 3);
    const uint8_t white[] = {255, 255, 255};
    ColorMixSubtractive(1, white, out);
    EXPECT_EQ(out[0], 255);
}
