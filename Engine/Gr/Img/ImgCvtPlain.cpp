#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgCvtLocal.h"

template <>
void CImgCvtPx<PxRgb565, PxArgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                          const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                          Coord2u size) const
{
    // Plain arithmetic on whole rows so the compiler can vectorise it: (m * v + m + 128) >> 8
    // with m * v written as shifts.
    for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
    {
        const uint32_t* s = (const uint32_t*)__builtin_assume_aligned(source, 1);
        uint16_t* d = (uint16_t*)__builtin_assume_aligned(dest, 1);
        for (uint32_t x = 0; x < size.x; ++x)
        {
            uint32_t c;
            MemCopy(&c, s + x, 4);
            const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            const uint32_t v = (((r << 5) - r + 159) >> 8) << 11 | (((g << 6) - g + 191) >> 8) << 5 |
                               (((b << 5) - b + 159) >> 8);
            const uint16_t w = (uint16_t)v;
            MemCopy(d + x, &w, 2);
        }
    }
}
