// The cubic resampler: a general path with per-row and per-column weights and a halving path
// with the weights of t = 0.5.
#include "Engine/Gr/Img/ImgScale.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

#include <cmath>

namespace
{

inline float B0(float t, float s)
{
    return s * (-t * t * t + 2 * t * t - t);
}
inline float B1(float t, float s)
{
    return (2 - s) * t * t * t + (s - 3) * t * t + 1;
}
inline float B2(float t, float s)
{
    return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
}
inline float B3(float t, float s)
{
    return s * t * t * t - s * t * t;
}

inline bool IImgScaleIsPow2(uint32_t v)
{
    return v && !(v & (v - 1));
}

// Rounds a value already clamped to 0..255, halves away from zero.
inline uint32_t IImgScaleRound(float v)
{
    return (uint32_t)(v + 0.5f);
}

inline float IImgScaleClamp(float v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The filtered texel from the weighted sums: sum of w a (A), of w c and of w a c per channel.
inline uint32_t IImgScaleResolve(float sumA, const float sumC[3], const float sumAC[3])
{
    const float A = IImgScaleClamp(sumA);
    const uint32_t a = IImgScaleRound(A);
    uint32_t out = a << 24;
    for (unsigned c = 0; c < 3; ++c)
    {
        const float v = (a == 0 || a == 255) ? sumC[c] : sumAC[c] / A;
        out |= IImgScaleRound(IImgScaleClamp(v)) << (8 * c);
    }
    return out;
}

// Filters one texel from four rows of taps and the column taps.
struct IImgScaleTaps
{
    const uint32_t* rows[4];
    float wy[4];
    uint32_t cols[4];
    float wx[4];
};

inline uint32_t IImgScaleFilter(const IImgScaleTaps& t)
{
    float sumA = 0, sumC[3] = {0, 0, 0}, sumAC[3] = {0, 0, 0};
    for (unsigned j = 0; j < 4; ++j)
    {
        const uint32_t* row = t.rows[j];
        for (unsigned i = 0; i < 4; ++i)
        {
            const uint32_t p = row[t.cols[i]];
            const float w = t.wy[j] * t.wx[i];
            const float a = (float)(p >> 24);
            const float wa = w * a;
            sumA += wa;
            const float b = (float)(p & 0xFF), g = (float)((p >> 8) & 0xFF), r = (float)((p >> 16) & 0xFF);
            sumC[0] += w * b;
            sumC[1] += w * g;
            sumC[2] += w * r;
            sumAC[0] += wa * b;
            sumAC[1] += wa * g;
            sumAC[2] += wa * r;
        }
    }
    return IImgScaleResolve(sumA, sumC, sumAC);
}

inline uint32_t IImgScaleWrap(int64_t v, uint32_t side)
{
    const int64_t m = v % (int64_t)side;
    return (uint32_t)(m < 0 ? m + side : m);
}

void IImgScaleCubic(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims, float sharpness)
{
    const float s = sharpness;
    const float stepY = (float)srcDims.y * (1.0f / (float)dstDims.y);
    const float invX = 1.0f / (float)dstDims.x;
    IImgScaleTaps taps;
    for (uint32_t y = 0; y < dstDims.y; ++y)
    {
        const float v = ((float)y + 0.5f) * stepY - 0.5f;
        const int iy = MathFloor(v);
        const float ty = v - (float)iy;
        for (int j = 0; j < 4; ++j)
            taps.rows[j] = src + (size_t)IImgScaleWrap((int64_t)iy - 1 + j, srcDims.y) * srcDims.x;
        taps.wy[0] = B0(ty, s);
        taps.wy[1] = B1(ty, s);
        taps.wy[2] = B2(ty, s);
        taps.wy[3] = B3(ty, s);
        for (uint32_t x = 0; x < dstDims.x; ++x)
        {
            const float u = (float)srcDims.x * ((float)x + 0.5f) * invX - 0.5f;
            const int ix = MathFloor(u);
            const float tx = u - (float)ix;
            for (int i = 0; i < 4; ++i)
                taps.cols[i] = IImgScaleWrap((int64_t)ix - 1 + i, srcDims.x);
            taps.wx[0] = B0(tx, s);
            taps.wx[1] = B1(tx, s);
            taps.wx[2] = B2(tx, s);
            taps.wx[3] = B3(tx, s);
            *dst++ = IImgScaleFilter(taps);
        }
    }
}

void IImgScaleHalve(uint32_t* dst, const uint32_t* src, Coord2u srcDims, float sharpness)
{
    const float b12 = (4 + sharpness) / 8, b03 = -sharpness / 8;
    ASSERT_TEXT(b12 == B2(0.5f, sharpness), "b12 == B2(0.5f, sharpness)");
    ASSERT_TEXT(b03 == B3(0.5f, sharpness), "b03 == B3(0.5f, sharpness)");
    const Coord2u dstDims = {srcDims.x / 2, srcDims.y / 2};
    const uint32_t maskX = srcDims.x - 1, maskY = srcDims.y - 1;
    IImgScaleTaps taps;
    taps.wx[0] = taps.wx[3] = taps.wy[0] = taps.wy[3] = b03;
    taps.wx[1] = taps.wx[2] = taps.wy[1] = taps.wy[2] = b12;
    for (uint32_t y = 0; y < dstDims.y; ++y)
    {
        for (uint32_t j = 0; j < 4; ++j)
            taps.rows[j] = src + (size_t)((2 * y - 1 + j) & maskY) * srcDims.x;
        for (uint32_t x = 0; x < dstDims.x; ++x)
        {
            for (uint32_t i = 0; i < 4; ++i)
                taps.cols[i] = (2 * x - 1 + i) & maskX;
            *dst++ = IImgScaleFilter(taps);
        }
    }
}

} // namespace

void ImgScale(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims, float sharpness)
{
    if (!dstDims.x || !dstDims.y || !srcDims.x || !srcDims.y)
        return;
    if (IImgScaleIsPow2(dstDims.x) && IImgScaleIsPow2(dstDims.y) && srcDims.x == 2 * dstDims.x &&
        srcDims.y == 2 * dstDims.y)
        IImgScaleHalve(dst, src, srcDims, sharpness);
    else
        IImgScaleCubic(dst, dstDims, src, srcDims, sharpness);
}
