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

// Four channels (blue, green, red, alpha) in single precision.
typedef float IImgScaleV4 __attribute__((vector_size(16)));

inline IImgScaleV4 IImgScaleLoad(uint32_t p)
{
    return IImgScaleV4{(float)(p & 0xFF), (float)((p >> 8) & 0xFF), (float)((p >> 16) & 0xFF),
                       (float)(p >> 24)};
}

// The filtered texel from the weighted sums of the taps: sum (w c) and sum (w a c) per channel;
// lane 3 of the first is A = sum (w a).
inline uint32_t IImgScaleResolve(IImgScaleV4 sum, IImgScaleV4 sumA)
{
    const float A = IImgScaleClamp(sum[3]);
    const uint32_t a = IImgScaleRound(A);
    uint32_t out = a << 24;
    if (a == 0 || a == 255)
    {
        for (unsigned c = 0; c < 3; ++c)
            out |= IImgScaleRound(IImgScaleClamp(sum[c])) << (8 * c);
    }
    else
    {
        const float inv = 1.0f / A;
        for (unsigned c = 0; c < 3; ++c)
            out |= IImgScaleRound(IImgScaleClamp(sumA[c] * inv)) << (8 * c);
    }
    return out;
}

// The four source columns and their weights of every destination column.
struct IImgScaleColumn
{
    uint32_t cols[4];
    float w[4];
};

// The separable filter of one destination row: the four source rows weighted by wy, summed per
// source column (plain and alpha-weighted), then four columns per destination texel.
void IImgScaleRow(uint32_t* dst, uint32_t dstWidth, const uint32_t* const rows[4], const float wy[4],
                  const IImgScaleColumn* columns, uint32_t srcWidth, IImgScaleV4* sums)
{
    IImgScaleV4* sumsA = sums + srcWidth;
    for (uint32_t c = 0; c < srcWidth; ++c)
    {
        IImgScaleV4 v = {0, 0, 0, 0}, va = {0, 0, 0, 0};
        for (unsigned j = 0; j < 4; ++j)
        {
            const uint32_t texel = rows[j][c];
            const IImgScaleV4 p = IImgScaleLoad(texel) * wy[j];
            v += p;
            va += p * (float)(texel >> 24);
        }
        sums[c] = v;
        sumsA[c] = va;
    }
    for (uint32_t x = 0; x < dstWidth; ++x)
    {
        const IImgScaleColumn& col = columns[x];
        IImgScaleV4 v = {0, 0, 0, 0}, va = {0, 0, 0, 0};
        for (unsigned i = 0; i < 4; ++i)
        {
            v += sums[col.cols[i]] * col.w[i];
            va += sumsA[col.cols[i]] * col.w[i];
        }
        dst[x] = IImgScaleResolve(v, va);
    }
}

inline uint32_t IImgScaleWrap(int64_t v, uint32_t side)
{
    const int64_t m = v % (int64_t)side;
    return (uint32_t)(m < 0 ? m + side : m);
}

// Scratch of the row filter: the column table and two sums per source column.
struct IImgScaleScratch
{
    IImgScaleColumn* columns;
    IImgScaleV4* sums;

    IImgScaleScratch(uint32_t dstWidth, uint32_t srcWidth)
    {
        columns = (IImgScaleColumn*)MemAlloc(sizeof(IImgScaleColumn) * dstWidth, 0, __FILE__, __LINE__);
        sums = (IImgScaleV4*)MemAlloc(sizeof(IImgScaleV4) * 2 * srcWidth, 0, __FILE__, __LINE__);
    }
    ~IImgScaleScratch()
    {
        MemFree(columns);
        MemFree(sums);
    }
};

void IImgScaleCubic(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims, float sharpness)
{
    const float s = sharpness;
    IImgScaleScratch scratch(dstDims.x, srcDims.x);
    const float invX = 1.0f / (float)dstDims.x;
    for (uint32_t x = 0; x < dstDims.x; ++x)
    {
        const float u = (float)srcDims.x * ((float)x + 0.5f) * invX - 0.5f;
        const int ix = MathFloor(u);
        const float tx = u - (float)ix;
        IImgScaleColumn& col = scratch.columns[x];
        for (int i = 0; i < 4; ++i)
            col.cols[i] = IImgScaleWrap((int64_t)ix - 1 + i, srcDims.x);
        col.w[0] = B0(tx, s);
        col.w[1] = B1(tx, s);
        col.w[2] = B2(tx, s);
        col.w[3] = B3(tx, s);
    }
    const float stepY = (float)srcDims.y * (1.0f / (float)dstDims.y);
    for (uint32_t y = 0; y < dstDims.y; ++y, dst += dstDims.x)
    {
        const float v = ((float)y + 0.5f) * stepY - 0.5f;
        const int iy = MathFloor(v);
        const float ty = v - (float)iy;
        const uint32_t* rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = src + (size_t)IImgScaleWrap((int64_t)iy - 1 + j, srcDims.y) * srcDims.x;
        const float wy[4] = {B0(ty, s), B1(ty, s), B2(ty, s), B3(ty, s)};
        IImgScaleRow(dst, dstDims.x, rows, wy, scratch.columns, srcDims.x, scratch.sums);
    }
}

void IImgScaleHalve(uint32_t* dst, const uint32_t* src, Coord2u srcDims, float sharpness)
{
    const float b12 = (4 + sharpness) / 8, b03 = -sharpness / 8;
    ASSERT_TEXT(b12 == B2(0.5f, sharpness), "b12 == B2(0.5f, sharpness)");
    ASSERT_TEXT(b03 == B3(0.5f, sharpness), "b03 == B3(0.5f, sharpness)");
    const Coord2u dstDims = {srcDims.x / 2, srcDims.y / 2};
    const uint32_t maskX = srcDims.x - 1, maskY = srcDims.y - 1;
    IImgScaleScratch scratch(dstDims.x, srcDims.x);
    const float w[4] = {b03, b12, b12, b03};
    for (uint32_t x = 0; x < dstDims.x; ++x)
        for (uint32_t i = 0; i < 4; ++i)
        {
            scratch.columns[x].cols[i] = (2 * x - 1 + i) & maskX;
            scratch.columns[x].w[i] = w[i];
        }
    for (uint32_t y = 0; y < dstDims.y; ++y, dst += dstDims.x)
    {
        const uint32_t* rows[4];
        for (uint32_t j = 0; j < 4; ++j)
            rows[j] = src + (size_t)((2 * y - 1 + j) & maskY) * srcDims.x;
        IImgScaleRow(dst, dstDims.x, rows, w, scratch.columns, srcDims.x, scratch.sums);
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
