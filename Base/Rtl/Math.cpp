// Rounding, bits, the fast table functions and the scalar helpers.
#include "Base/Rtl/Math.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/MathLocal.h"

#include <bit>
#include <cmath>

int MathRound(float val)
{
    return (int)std::lround(val);
}

float MathRoundF(float val)
{
    return std::round(val);
}

unsigned MathRoundU(float val)
{
    ASSERT_TEXT(val >= -0.5f, "val >= -0.5f");
    // In double the half is added exactly (0.49999997f must not round up to 1).
    return (unsigned)(uint64_t)((double)val + 0.5);
}

int MathCeil(float val)
{
    return (int)std::ceil(val);
}

float MathCeilF(float val)
{
    return std::ceil(val);
}

unsigned MathCeilU(float val)
{
    ASSERT_TEXT(val > -1, "val > -1");
    return (unsigned)(uint64_t)std::ceil(val);
}

int MathFloor(float val)
{
    return (int)std::floor(val);
}

float MathFloorF(float val)
{
    return std::floor(val);
}

unsigned MathFloorU(float val)
{
    ASSERT_TEXT(val >= 0, "val >= 0");
    return (unsigned)(uint64_t)std::floor(val);
}

unsigned MathHighBitPos(uint32_t value)
{
    return 31u - (unsigned)std::countl_zero(value | 1u);
}

unsigned MathLowBitPos(uint32_t value)
{
    return (unsigned)std::countr_zero(value | 0x80000000u);
}

float MathReciprocal(float* value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    *value = std::bit_cast<float>(s_mathRecTable[(bits >> 15) & 0xFF] + 0x7E800001u -
                                  (bits & 0xFF800000u));
    return *value;
}

float MathSqrt(float* value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    *value = std::bit_cast<float>(s_mathSqrtTable[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
    return *value;
}

float MathInvSqrt(float* value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    *value = std::bit_cast<float>(s_mathInvSqrtTable[(bits >> 16) & 0xFF] - ((bits >> 24) << 23) +
                                  0x5E800000u);
    return *value;
}

float MathMinFloat(const float* a, const float* b)
{
    return *b > *a ? *a : *b;
}

float MathMaxFloat(const float* a, const float* b)
{
    return *b < *a ? *a : *b;
}

float MathAtan2(float dy, float dx)
{
    return std::atan2(dy, dx);
}
