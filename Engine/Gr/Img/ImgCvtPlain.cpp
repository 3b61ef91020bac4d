#include "Base/Rtl/Err.h"
#include "Base/Rtl/Cpu.h"
#include "Engine/Gr/Img/ImgCvtLocal.h"

#include <atomic>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

// (m * v + m + 128) >> 8 with m * v as a shift and a subtraction; no lane overflows 16 bits.
#define IMG_REDUCE5(v) ((((v) << 5) - (v) + 159) >> 8)
#define IMG_REDUCE6(v) ((((v) << 6) - (v) + 191) >> 8)

inline uint16_t IImgTo565(uint32_t c)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return (uint16_t)(IMG_REDUCE5(r) << 11 | IMG_REDUCE6(g) << 5 | IMG_REDUCE5(b));
}

// One row, LANES pixels at a time in 16-bit lanes (the low and high halves of the pixel words
// gathered apart), the rest one by one. Built for each vector width below and chosen at run time.
#define IMG_ROW_TO_565(NAME, TARGET, LANES, ...)                                                   \
    TARGET void NAME(uint16_t* dest, const uint32_t* source, uint32_t count)                      \
    {                                                                                              \
        typedef uint32_t Words __attribute__((vector_size(2 * LANES), aligned(1)));                \
        typedef uint16_t Halves __attribute__((vector_size(2 * LANES), aligned(1)));               \
        /* Pixels one by one up to a source address on a whole vector, so that no load of the  */ \
        /* loop spans two cache lines. */                                                         \
        uint32_t x = (uint32_t)((2 * LANES - ((uintptr_t)source & (2 * LANES - 1))) & (2 * LANES - 1)) / 4; \
        x = x < count ? x : count;                                                                 \
        for (uint32_t k = 0; k < x; ++k)                                                           \
            dest[k] = IImgTo565(source[k]);                                                        \
        for (; x + LANES <= count; x += LANES)                                                     \
        {                                                                                          \
            const Words lo = *(const Words*)(source + x), hi = *(const Words*)(source + x + LANES / 2); \
            const Halves gb = __builtin_shufflevector((Halves)lo, (Halves)hi, __VA_ARGS__);        \
            const Halves ar = __builtin_shufflevector((Halves)lo, (Halves)hi, IMG_ODD_##LANES);    \
            const Halves r = ar & 0xFF, g = gb >> 8, b = gb & 0xFF;                                \
            *(Halves*)(dest + x) = IMG_REDUCE5(r) << 11 | IMG_REDUCE6(g) << 5 | IMG_REDUCE5(b);   \
        }                                                                                          \
        for (; x < count; ++x)                                                                     \
            dest[x] = IImgTo565(source[x]);                                                        \
    }

#define IMG_EVEN_16 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30
#define IMG_ODD_16 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31
#define IMG_EVEN_32                                                                                \
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, \
        50, 52, 54, 56, 58, 60, 62
#define IMG_ODD_32                                                                                 \
    1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 49, \
        51, 53, 55, 57, 59, 61, 63

IMG_ROW_TO_565(IImgRowTo565Base, , 16, IMG_EVEN_16)
#if defined(__x86_64__)
IMG_ROW_TO_565(IImgRowTo565Avx2, __attribute__((target("avx2"))), 16, IMG_EVEN_16)
IMG_ROW_TO_565(IImgRowTo565Avx512, __attribute__((target("avx512f,avx512bw,avx512vl"))), 32, IMG_EVEN_32)

#endif

using ImgRowTo565Fn = void (*)(uint16_t*, const uint32_t*, uint32_t);

// The widest row loop at most `bits` wide that the processor has.
ImgRowTo565Fn IImgChooseRowTo565(unsigned bits, unsigned* width)
{
#if defined(__x86_64__)
    if (bits >= 512 && CpuHas(CPU_AVX512))
        return *width = 512, IImgRowTo565Avx512;
    if (bits >= 256 && CpuHas(CPU_AVX2))
        return *width = 256, IImgRowTo565Avx2;
#endif
    return *width = 0, IImgRowTo565Base;
}

std::atomic<ImgRowTo565Fn> s_rowTo565;
std::atomic<unsigned> s_cvtWidthLimit{512};

#undef IMG_ROW_TO_565
#undef IMG_EVEN_16
#undef IMG_ODD_16
#undef IMG_EVEN_32
#undef IMG_ODD_32
#undef IMG_REDUCE5
#undef IMG_REDUCE6

// Conversions between the two 32-bit RGB formats: each word copied with `set` ORed in (0 keeps
// the source's alpha byte, 0xFF000000 makes the pixel opaque). They are bound by memory, not by
// arithmetic: images of IMG_CVT_STREAM_BYTES and more are written with streaming stores on whole
// vectors of the destination, which go to memory without first reading the lines they fill.
constexpr size_t IMG_CVT_STREAM_BYTES = 4u << 20;

void IImgRowWordsBase(uint32_t* __restrict dest, const uint32_t* __restrict source, uint32_t count, uint32_t set)
{
    for (size_t x = 0; x < count; ++x)
        dest[x] = source[x] | set;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void IImgRowWordsAvx2(uint32_t* __restrict dest, const uint32_t* __restrict source,
                                                      uint32_t count, uint32_t set)
{
    for (size_t x = 0; x < count; ++x)
        dest[x] = source[x] | set;
}

__attribute__((target("avx512f"))) void IImgRowWordsAvx512(uint32_t* __restrict dest,
                                                           const uint32_t* __restrict source, uint32_t count,
                                                           uint32_t set)
{
    for (size_t x = 0; x < count; ++x)
        dest[x] = source[x] | set;
}

// Words one by one up to a destination address on a whole vector, then streaming stores. The
// 256-bit form serves the wider processors too: a 512-bit load off the source's line boundaries
// (the two images rarely share their alignment) costs more than it saves.
__attribute__((target("avx2"))) void IImgRowWordsStreamAvx2(uint32_t* __restrict dest,
                                                            const uint32_t* __restrict source, uint32_t count,
                                                            uint32_t set)
{
    size_t x = 0;
    for (; x < count && ((uintptr_t)(dest + x) & 31); ++x)
        dest[x] = source[x] | set;
    const __m256i mask = _mm256_set1_epi32((int)set);
    for (; x + 8 <= count; x += 8)
        _mm256_stream_si256((__m256i*)(dest + x),
                            _mm256_or_si256(mask, _mm256_loadu_si256((const __m256i*)(source + x))));
    for (; x < count; ++x)
        dest[x] = source[x] | set;
}

#endif

void IImgCvtWords(uint8_t* dest, uint32_t destStride, const uint8_t* source, uint32_t sourceStride, Coord2u size,
                  uint32_t set)
{
    using RowFn = void (*)(uint32_t*, const uint32_t*, uint32_t, uint32_t);
    RowFn row = IImgRowWordsBase;
    bool stream = false;
#if defined(__x86_64__)
    const unsigned width = ImgCvtVectorBits();
    stream = width && (size_t)size.x * size.y * 4 >= IMG_CVT_STREAM_BYTES;
    if (stream)
        row = IImgRowWordsStreamAvx2;
    else if (width >= 512)
        row = IImgRowWordsAvx512;
    else if (width >= 256)
        row = IImgRowWordsAvx2;
#endif
    // Rows of image memory start on 4-byte boundaries and pitches keep them there.
    for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
        row((uint32_t*)dest, (const uint32_t*)source, size.x, set);
#if defined(__x86_64__)
    // Streaming stores are weakly ordered: they are made visible before the image is handed on.
    if (stream)
        _mm_sfence();
#endif
}

} // namespace

template <>
void CImgCvtPx<PxXrgb8888, PxArgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                            const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                            Coord2u size) const
{
    IImgCvtWords(dest, destStride, source, sourceStride, size, 0);
}

template <>
void CImgCvtPx<PxArgb8888, PxXrgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                            const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                            Coord2u size) const
{
    IImgCvtWords(dest, destStride, source, sourceStride, size, 0xFF000000u);
}

template <>
void CImgCvtPx<PxRgb565, PxArgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                          const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                          Coord2u size) const
{
    ImgRowTo565Fn row = s_rowTo565.load(std::memory_order_relaxed);
    if (!row)
    {
        unsigned width;
        row = IImgChooseRowTo565(512, &width);
        s_rowTo565.store(row, std::memory_order_relaxed);
    }
    // Rows of image memory start on 4-byte boundaries and pitches keep them there.
    for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
        row((uint16_t*)dest, (const uint32_t*)source, size.x);

}

unsigned ImgCvtSetWidthForTests(unsigned bits)
{
    unsigned width;
    s_rowTo565.store(IImgChooseRowTo565(bits, &width), std::memory_order_relaxed);
    s_cvtWidthLimit.store(bits, std::memory_order_relaxed);
    return width;
}

unsigned ImgCvtVectorBits()
{
    const unsigned limit = s_cvtWidthLimit.load(std::memory_order_relaxed);
    if (limit >= 512 && CpuHas(CPU_AVX512))
        return 512;
    if (limit >= 256 && CpuHas(CPU_AVX2))
        return 256;
    return 0;
}
