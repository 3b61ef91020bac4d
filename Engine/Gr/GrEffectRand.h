// The random numbers of the per-frame effects (lightning, clouds): one process-wide 15-bit
// generator, 0 to 32767 (the range their formulas divide by), seedable so tests can replay a
// sequence. Ranges of floats drawn from it, and random vectors in a ball or a shell. Also the
// sampling of their age tables (colours and scales keyed by age, looked up by one index).
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t GR_EFFECT_RAND_MAX = 32767;

uint32_t GrEffectRand();
void GrEffectRandSeed(uint32_t seed);

// {min, max}; functions taking one assert "range.min <= range.max".
struct GrRange
{
    float min, max;
};

// min, or min + r x span / 32767 when the span is not 0.
float GrRangeDraw(float min, float span);
// min != 0: a uniform direction scaled by a length drawn from the range; min 0: uniform in the
// ball of radius span; both 0: zero.
Vec3 GrRangeRandomVector(float min, float span);
// The same, turned to the side of `normal`.
Vec3 GrRangeRandomHemisphere(float min, float span, const Vec3& normal);

// One entry of an age table sampled from keys: the value is (1 - frac) x value[prev] +
// frac x value[next].
struct GrRampPoint
{
    uint32_t prev, next;
    float frac;
};
// Samples `count` entries at ages 0, 1 / rate, 2 / rate... from keys at ascending times; the
// table starts at the first key's value.
void GrEffectSampleRamp(unsigned keyCount, const float* keyTimes, unsigned count, float rate,
                        GrRampPoint* out);
// Per byte, truncated toward zero.
uint32_t GrEffectLerpColor(uint32_t prev, uint32_t next, float frac);
