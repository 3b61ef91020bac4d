/*
 * Converts colours between RGB and HSL and blends lists of 3-byte colours. Hue is a fraction of a
 * full turn, so both directions wrap it by adding or subtracting 1. ColorHslToRgb turns lightness
 * and saturation into two bounds, then has ColorHueToChannel evaluate one curve between them at
 * three points a third of a turn apart.
 */
#include "Base/Services/Color.h"

#include "Base/Rtl/Err.h"

namespace
{

// The thirds of the conversions are these single-precision values, not the exact fractions.
constexpr float COLOR_THIRD = 0.333333f;
constexpr float COLOR_TWO_THIRDS = 0.666666f;

} // namespace

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l)
{
    const float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *l = (max + min) / 2;
    const float d = max - min;
    // Equal channels have no hue, and leaving here keeps d and max + min from being zero divisors
    // below.
    if (d == 0)
    {
        *h = *s = 0;
        return;
    }
    *s = *l < 0.5f ? d / (max + min) : d / (2 - max - min);
    const float dR = (d / 2 + (max - r) / 6) / d;
    const float dG = (d / 2 + (max - g) / 6) / d;
    const float dB = (d / 2 + (max - b) / 6) / d;
    float hue;
    if (r == max)
        hue = dB - dG;
    else if (g == max)
        hue = COLOR_THIRD + dR - dB;
    else
        hue = COLOR_TWO_THIRDS + dG - dR;
    // For (1, 0, 0.5) dB - dG is 0.5833 - 0.6667 = -0.0833, which wraps to 0.9167.
    if (hue < 0)
        hue += 1;
    if (hue > 1)
        hue -= 1;
    *h = hue;
}

float ColorHueToChannel(float p, float q, float t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    float value;
    if (6 * t < 1)
        value = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        value = q;
    else if (3 * t < 2)
        value = p + (q - p) * (COLOR_TWO_THIRDS - t) * 6;
    else
        value = p;
    // COLOR_TWO_THIRDS lies just below 2/3, so the falling branch can end slightly under p; the
    // clamp keeps that from going negative when p is 0.
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b)
{
    if (s == 0)
    {
        *r = *g = *b = l;
        return;
    }
    // q is the upper bound and p mirrors it about l: l = 0.5 and s = 1 give q = 1 and p = 0.
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    *r = ColorHueToChannel(p, q, h + COLOR_THIRD);
    *g = ColorHueToChannel(p, q, h);
    *b = ColorHueToChannel(p, q, h - COLOR_THIRD);
}

void ColorAverage(unsigned count, const uint8_t* colors, uint8_t* out)
{
    ASSERT(count >= 1);
    for (unsigned k = 0; k < 3; ++k)
    {
        uint64_t sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += 255u - colors[3 * i + k];
        // Rounding the complement down rounds the result up: 0 and 255 give 255 / 2 = 127, so 128.
        out[k] = (uint8_t)(255u - sum / count);
    }
}

void ColorMixSubtractive(unsigned count, const uint8_t* colors, uint8_t* out)
{
    ASSERT(count >= 1);
    for (unsigned k = 0; k < 3; ++k)
    {
        unsigned absorbed = 0;
        for (unsigned i = 0; i < count; ++i)
            absorbed += 255u - colors[i * 3 + k];
        const unsigned mixed = 255u - absorbed / count;
        out[k] = (uint8_t)(mixed > 255u ? 255u : mixed);
    }
}
