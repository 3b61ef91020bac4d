// The effects' 15-bit generator and random vectors.
#include "Engine/Gr/GrEffectRand.h"

#include "Base/Rtl/Math.h"

namespace
{

// Steps one shared integer state and shapes its 15-bit results into floats and vectors. Each draw
// moves s_state on, so a result depends on how many draws came before it, and the rejection loops
// use a varying number. The ramp and colour functions draw nothing: the first finds key pairs and
// fractions, the second blends two colours by such a fraction.
uint32_t s_state = 1;

float Unit() // r x 2 / 32767 - 1
{
    return (float)GrEffectRand() * 2.0f / (float)GR_EFFECT_RAND_MAX - 1.0f;
}

} // namespace

uint32_t GrEffectRand()
{
    // A 32-bit linear congruential step; the high bits are the best mixed.
    s_state = s_state * 1103515245u + 12345u;
    return (s_state >> 16) & GR_EFFECT_RAND_MAX;
}

void GrEffectRandSeed(uint32_t seed)
{
    s_state = seed;
}

float GrRangeDraw(float min, float span)
{
    // A span of 0 returns min without a draw, so it does not advance the sequence.
    return span != 0.0f ? min + (float)GrEffectRand() * span / (float)GR_EFFECT_RAND_MAX : min;
}

Vec3 GrRangeRandomVector(float min, float span)
{
    if (min != 0.0f)
    {
        float x, y, z, d;
        do
        {
            z = Unit();
            y = Unit();
            x = Unit();
            // Redrawing points outside the unit ball keeps the directions even; a zero length is
            // rejected because it is divided by below.
            d = x * x + y * y + z * z;
        } while (!(d > 0.0f && d <= 1.0f));
        const float len = MathSqrt(&d);
        const float k = GrRangeDraw(min, span) / len;
        return {x * k, y * k, z * k};
    }
    if (span != 0.0f)
    {
        float x, y, z;
        do
        {
            z = (float)GrEffectRand() * (2 * span / (float)GR_EFFECT_RAND_MAX) - span;
            y = (float)GrEffectRand() * (2 * span / (float)GR_EFFECT_RAND_MAX) - span;
            x = (float)GrEffectRand() * (2 * span / (float)GR_EFFECT_RAND_MAX) - span;
        } while (x * x + y * y + z * z > span * span);
        return {x, y, z};
    }
    return {0, 0, 0};
}

Vec3 GrRangeRandomHemisphere(float min, float span, const Vec3& normal)
{
    Vec3 v = GrRangeRandomVector(min, span);
    if (v.x * normal.x + v.y * normal.y + v.z * normal.z < 0)
        v = {-v.x, -v.y, -v.z};
    return v;
}

// Needs at least one key. Keys at 0 and 1 with rate 2 give {0, 0, 0}, {0, 1, 0.5}, {0, 1, 1}, then
// {1, 1, 0}: past the last key its value holds. A rate of 0 or less leaves every entry at age 0.
void GrEffectSampleRamp(unsigned keyCount, const float* keyTimes, unsigned count, float rate,
                        GrRampPoint* out)
{
    float prevTime = 0, nextTime = keyTimes[0];
    uint32_t prev = 0, next = 0;
    unsigned j = 0;
    const float step = rate > 0 ? 1 / rate : 0;
    float t = 0;
    for (unsigned e = 0; e < count; ++e, t += step)
    {
        while (t > nextTime && j < keyCount)
        {
            ++j;
            prevTime = nextTime;
            prev = next;
            if (j < keyCount)
            {
                nextTime = keyTimes[j];
                next = j;
            }
        }
        const float frac = prevTime >= nextTime ? 0.0f : t >= nextTime ? 1.0f : (t - prevTime) / (nextTime - prevTime);
        out[e] = {prev, next, frac};
    }
}

uint32_t GrEffectLerpColor(uint32_t prev, uint32_t next, float frac)
{
    uint32_t c = 0;
    for (int k = 0; k < 4; ++k)
    {
        const float pb = (float)((prev >> (8 * k)) & 0xFF), nb = (float)((next >> (8 * k)) & 0xFF);
        // Bytes 10 and 15 at 0.5 give 12.5, stored as 12.
        c |= (uint32_t)(pb * (1 - frac) + nb * frac) << (8 * k);
    }
    return c;
}
