// Rounding, bits, the fast table functions and the scalar helpers.
#include "Base/Rtl/Math.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/MathLocal.h"

#include <bit>
#include <cmath>

int MathRound(float val)
{
    // The argument is a half away from zero in both directions: 2.5 gives 3 and -2.5 gives -3. A
    // cast of val + 0.5 would turn -2.5 into -2.
    return (int)std::lround(val);
}

float MathRoundF(float val)
{
    return std::round(val);
}

unsigned MathRoundU(float val)
{
    // The bound keeps the sum below at zero or more, where truncation equals floor: 2.5 becomes
    // 3.0 and gives 3, 2.4 becomes 2.9 and gives 2.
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
    // Values between -1 and 0 are allowed because their ceiling is -0.0, which converts to 0; -1
    // itself would stay negative.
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
    // Setting bit 0 defines the result for 0 and changes no other, since bit 0 is the highest only
    // in the value 1. For 0x50 there are 25 leading zeros, so the result is 31 - 25 = 6.
    return 31u - (unsigned)std::countl_zero(value | 1u);
}

unsigned MathLowBitPos(uint32_t value)
{
    // The forced bit 31 matters only when no lower bit is set. For 0x50 the count stops at bit 4.
    return (unsigned)std::countr_zero(value | 0x80000000u);
}

float MathReciprocal(float* value)
{
    // The top 8 fraction bits pick the table entry, and the old exponent field is subtracted from
    // 253. For 2.0 the index is 0 and the new field is 253 - 128 = 125, which with entry 0 gives
    // about 0.499. The mask keeps the sign bit too, and the unsigned subtraction carries it into
    // the result.
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    *value = std::bit_cast<float>(s_mathRecTable[(bits >> 15) & 0xFF] + 0x7E800001u -
                                  (bits & 0xFF800000u));
    return *value;
}

float MathSqrt(float* value)
{
    // Shifting by 24 halves the exponent field, and the bit lost there is the top bit of the table
    // index. For 4.0 the field is 129: half is 64, plus 63 makes 127, and index 0x80 has bit 23
    // set in its entry, which raises the exponent to 128. The result is about 2.008.
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    *value = std::bit_cast<float>(s_mathSqrtTable[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
    return *value;
}

float MathInvSqrt(float* value)
{
    // Same index as MathSqrt, but the halved exponent is subtracted. For 4.0 the field becomes 189
    // - 64 = 125, giving about 0.498. The subtraction may wrap below zero before the constant is
    // added; unsigned arithmetic makes that harmless.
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

void MathSmoothDamp(float* current, float* velocity, float target, float smoothTime, float dt)
{
    // smoothTime must be above zero, as it divides here.
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    // Stands in for exp(-x) through the first four terms of its series: x = 1 gives 0.375 where
    // the exact value is 0.368.
    const float decay = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float d = *current - target;
    // Computed from the old position and velocity, and used by both updates below. From 0 at rest
    // toward 10 with smoothTime 1 and dt 0.5, t is -10, so the position becomes 10 - 20 * 0.375 =
    // 2.5 and the velocity 7.5.
    const float t = (*velocity + omega * d) * dt;
    *current = target + (d + t) * decay;
    *velocity = (*velocity - omega * t) * decay;
}

void MathMatrixInverse4(const float m[16], float out[16])
{
    // Holds the transposed cofactors. They are built apart from out, so out may be the same array
    // as m.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along m[0] to m[3], reusing the four cofactors already stored in inv[0], inv[4],
    // inv[8] and inv[12].
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Written as a negation so that a NaN determinant also takes the zero branch. The limit is
    // absolute: a uniform 3-D scale of 0.01 has determinant 1e-6 and is inverted, while 0.001 has
    // 1e-9 and gives zeros, as does a mirroring matrix, whose determinant is negative.
    if (!(det > 1e-8f))
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0;
        return;
    }
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] / det;
}
