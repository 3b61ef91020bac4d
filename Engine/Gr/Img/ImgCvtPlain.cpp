#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgCvtLocal.h"

namespace
{

typedef uint32_t IImgV8u32 __attribute__((vector_size(32), aligned(1)));
typedef uint16_t IImgV16u16 __attribute__((vector_size(32), aligned(1)));

// (m * v + m + 128) >> 8 with m * v as a shift and a subtraction; no lane overflows 16 bits.
#define IMG_REDUCE5(v) ((((v) << 5) - (v) + 159) >> 8)
#define IMG_REDUCE6(v) ((((v) << 6) - (v) + 191) >> 8)

// One row, sixteen pixels at a time in 16-bit lanes (the low and high halves of the pixel
// words gathered apart).
inline __attribute__((always_inline)) void IImgRowTo565Body(uint16_t* dest, const uint32_t* source,
                                                            uint32_t count)
{
    uint32_t x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const IImgV8u32 lo = *(const IImgV8u32*)(source + x), hi = *(const IImgV8u32*)(source + x + 8);
        const IImgV16u16 gb = __builtin_shufflevector((IImgV16u16)lo, (IImgV16u16)hi, 0, 2, 4, 6, 8, 10, 12, 14,
                                                      16, 18, 20, 22, 24, 26, 28, 30);
        const IImgV16u16 ar = __builtin_shufflevector((IImgV16u16)lo, (IImgV16u16)hi, 1, 3, 5, 7, 9, 11, 13, 15,
                                                      17, 19, 21, 23, 25, 27, 29, 31);
        const IImgV16u16 r = ar & 0xFF, g = gb >> 8, b = gb & 0xFF;
        *(IImgV16u16*)(dest + x) = IMG_REDUCE5(r) << 11 | IMG_REDUCE6(g) << 5 | IMG_REDUCE5(b);
    }
    for (; x < count; ++x)
    {
        const uint32_t c = source[x];
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        dest[x] = (uint16_t)(IMG_REDUCE5(r) << 11 | IMG_REDUCE6(g) << 5 | IMG_REDUCE5(b));
    }
}

#undef IMG_REDUCE5
#undef IMG_REDUCE6

IMG_TARGET_V3 void IImgRowTo565V3(uint16_t* dest, const uint32_t* source, uint32_t count)
{
    IImgRowTo565Body(dest, source, count);
}

void IImgRowTo565Base(uint16_t* dest, const uint32_t* source, uint32_t count)
{
    IImgRowTo565Body(dest, source, count);
}

} // namespace

template <>
void CImgCvtPx<PxRgb565, PxArgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                          const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                          Coord2u size) const
{
    static void (*const s_row)(uint16_t*, const uint32_t*, uint32_t) =
        IImgCpuHasV3() ? IImgRowTo565V3 : IImgRowTo565Base;
    // Rows of image memory start on 4-byte boundaries and pitches keep them there.
    for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
        s_row((uint16_t*)dest, (const uint32_t*)source, size.x);
}
