// The random numbers of the per-frame effects (lightning, clouds): one process-wide 15-bit
// generator, 0 to 32767 (the range their formulas divide by), seedable so tests can replay a
// sequence. Ranges of floats drawn from it, and random vectors in a ball or a shell.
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
