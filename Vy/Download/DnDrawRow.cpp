// The row loops of the dialog's drawing: blended runs of one colour, the horizontal half of
// bilinear scaling, and putting scaled rows on the 24-bit surface (their vertical half), opaque
// or blended with their alpha. Each comes as a plain loop, which is the fallback and the
// reference the tests hold the other to, and as an AVX2 loop for x86-64-v3 processors, chosen
// once at run time; both give the same bytes.
//
// Arithmetic: a bilinear step is (a x (256 - w) + b x w + 128) >> 8 with w in 0..255; a blend is
// t = old x (255 - A) + new x A + 128, divided by 255 exactly as (t + 1 + (t >> 8)) >> 8 (t stays
// below 65,535).
#include "Base/Rtl/Cpu.h"
#include "Vy/Download/DnDlgLocal.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

inline unsigned IDnDiv255(unsigned t)
{
    return (t + 1 + (t >> 8)) >> 8;
}

inline unsigned IDnLerp(unsigned a, unsigned b, unsigned w)
{
    return (a * (256 - w) + b * w + 128) >> 8;
}

// ---- Plain loops ------------------------------------------------------------------------------

void IDnBlendRunPlain(uint8_t* p, unsigned count, uint32_t colour)
{
    const unsigned a = colour >> 24, inv = 255 - a;
    const unsigned add[3] = {(colour & 0xFF) * a + 128, ((colour >> 8) & 0xFF) * a + 128, ((colour >> 16) & 0xFF) * a + 128};
    for (unsigned i = 0; i < count; ++i, p += 3)
        for (unsigned c = 0; c < 3; ++c)
            p[c] = (uint8_t)IDnDiv255(p[c] * inv + add[c]);
}

// Columns from..count of the row.
void IDnLerpRowFrom(const uint32_t* src, const IDnAxis& axis, unsigned from, unsigned count, uint32_t* out)
{
    for (unsigned i = from; i < count; ++i)
    {
        const uint8_t* a = (const uint8_t*)&src[axis.first[i]];
        const uint8_t* b = (const uint8_t*)&src[axis.second[i]];
        uint8_t* o = (uint8_t*)&out[i];
        for (unsigned c = 0; c < 4; ++c)
            o[c] = (uint8_t)IDnLerp(a[c], b[c], axis.weight[i]);
    }
}

void IDnLerpRowPlain(const uint32_t* src, unsigned, const IDnAxis& axis, unsigned count, uint32_t* out)
{
    IDnLerpRowFrom(src, axis, 0, count, out);
}

void IDnPutRowPlain(const uint32_t* h0, const uint32_t* h1, unsigned wy, unsigned count, uint8_t* dst, bool opaque)
{
    for (unsigned i = 0; i < count; ++i, dst += 3)
    {
        const uint8_t* a = (const uint8_t*)&h0[i];
        const uint8_t* b = (const uint8_t*)&h1[i];
        unsigned px[4];
        for (unsigned c = 0; c < 4; ++c)
            px[c] = IDnLerp(a[c], b[c], wy);
        const unsigned alpha = opaque ? 255 : px[3];
        for (unsigned c = 0; c < 3; ++c)
            dst[c] = (uint8_t)IDnDiv255(dst[c] * (255 - alpha) + px[c] * alpha + 128);
    }
}

const IDnKernels kDnPlain = {IDnBlendRunPlain, IDnLerpRowPlain, IDnPutRowPlain};

// ---- AVX2 loops -----------------------------------------------------------------------------

#if defined(__x86_64__)
#define IDN_AVX2 __attribute__((target("avx2")))

// (t + 1 + (t >> 8)) >> 8 in 16-bit lanes.
IDN_AVX2 inline __m256i IDnDiv255x16(__m256i t)
{
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(1)), _mm256_srli_epi16(t, 8)), 8);
}

// Sixteen 16-bit lanes back to 16 bytes in order.
IDN_AVX2 inline __m128i IDnPack16(__m256i v)
{
    const __m256i packed = _mm256_packus_epi16(v, v); // each 128-bit half: its 8 bytes twice
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
}

IDN_AVX2 void IDnBlendRunAvx2(uint8_t* p, unsigned count, uint32_t colour)
{
    const unsigned a = colour >> 24;
    // The added term repeats every three bytes: three vectors of 16 cover 48 bytes.
    alignas(32) uint16_t add[48];
    for (unsigned k = 0; k < 48; ++k)
        add[k] = (uint16_t)(((colour >> (8 * (k % 3))) & 0xFF) * a + 128);
    const __m256i adds[3] = {_mm256_load_si256((const __m256i*)add), _mm256_load_si256((const __m256i*)(add + 16)),
                             _mm256_load_si256((const __m256i*)(add + 32))};
    const __m256i inv = _mm256_set1_epi16((short)(255 - a));
    unsigned i = 0;
    for (; i + 16 <= count; i += 16, p += 48)
        for (unsigned k = 0; k < 3; ++k)
        {
            const __m256i old = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)(p + 16 * k)));
            const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(old, inv), adds[k]);
            _mm_storeu_si128((__m128i*)(p + 16 * k), IDnPack16(IDnDiv255x16(t)));
        }
    IDnBlendRunPlain(p, count - i, colour);
}

IDN_AVX2 void IDnLerpRowAvx2(const uint32_t* src, unsigned srcWidth, const IDnAxis& axis, unsigned count, uint32_t* out)
{
    unsigned i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i first = _mm256_loadu_si256((const __m256i*)(axis.first + i));
        const __m256i second = _mm256_loadu_si256((const __m256i*)(axis.second + i));
        const int32_t base = axis.first[i];
        __m256i a, b;
        if (axis.second[i + 7] - base < 8 && (unsigned)base + 8 <= srcWidth)
        {
            // Eight pixels that read from eight neighbouring source pixels: one load, two
            // permutations.
            const __m256i near = _mm256_loadu_si256((const __m256i*)(src + base));
            const __m256i offset = _mm256_set1_epi32(base);
            a = _mm256_permutevar8x32_epi32(near, _mm256_sub_epi32(first, offset));
            b = _mm256_permutevar8x32_epi32(near, _mm256_sub_epi32(second, offset));
        }
        else
        {
            a = _mm256_i32gather_epi32((const int*)src, first, 4);
            b = _mm256_i32gather_epi32((const int*)src, second, 4);
        }
        // Four pixels at a time in 16-bit lanes, the weight repeated for each byte.
        __m128i halves[2];
        for (unsigned h = 0; h < 2; ++h)
        {
            const __m128i a4 = h ? _mm256_extracti128_si256(a, 1) : _mm256_castsi256_si128(a);
            const __m128i b4 = h ? _mm256_extracti128_si256(b, 1) : _mm256_castsi256_si128(b);
            const __m256i w = _mm256_loadu_si256((const __m256i*)(axis.weights4 + 4 * (i + 4 * h)));
            const __m256i v = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
            const __m256i r = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(a4), v),
                                                                _mm256_mullo_epi16(_mm256_cvtepu8_epi16(b4), w)),
                                               _mm256_set1_epi16(128));
            halves[h] = IDnPack16(_mm256_srli_epi16(r, 8));
        }
        _mm_storeu_si128((__m128i*)(out + i), halves[0]);
        _mm_storeu_si128((__m128i*)(out + i + 4), halves[1]);
    }
    IDnLerpRowFrom(src, axis, i, count, out);
}

// Four pixels of two sampled rows blended by wy, then blended over (or written on) the surface's
// four pixels `old` (blue, green, red, and 0); answers 16 bytes of which the first 12 count.
IDN_AVX2 inline __m128i IDnPutFour(const uint32_t* h0, const uint32_t* h1, __m256i vy, __m256i wy, bool vertical,
                                  __m128i old, bool opaque)
{
    const __m128i dropAlpha = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)h0));
    if (vertical)
        c = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c, vy),
                                              _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)h1)), wy)),
                             _mm256_set1_epi16(128)),
            8);
    if (!opaque)
    {
        // The alpha word of each pixel into its four words.
        const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                                7, 14, 15, 14, 15, 14, 15, 14, 15);
        const __m256i alpha = _mm256_shuffle_epi8(c, spread);
        const __m256i o = _mm256_cvtepu8_epi16(old);
        const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(o, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)),
                                                            _mm256_mullo_epi16(c, alpha)),
                                           _mm256_set1_epi16(128));
        c = IDnDiv255x16(t);
    }
    return _mm_shuffle_epi8(IDnPack16(c), dropAlpha);
}

IDN_AVX2 void IDnPutRowAvx2(const uint32_t* h0, const uint32_t* h1, unsigned wy, unsigned count, uint8_t* dst, bool opaque)
{
    const __m256i vyv = _mm256_set1_epi16((short)(256 - wy)), wyv = _mm256_set1_epi16((short)wy);
    const __m128i addAlpha = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const bool vertical = wy != 0;
    unsigned i = 0;
    // Sixteen pixels a round: 48 bytes of the surface read and written as three vectors.
    for (; i + 16 <= count; i += 16, dst += 48)
    {
        __m128i old[4] = {};
        if (!opaque)
        {
            const __m128i in0 = _mm_loadu_si128((const __m128i*)dst);
            const __m128i in1 = _mm_loadu_si128((const __m128i*)(dst + 16));
            const __m128i in2 = _mm_loadu_si128((const __m128i*)(dst + 32));
            old[0] = _mm_shuffle_epi8(in0, addAlpha);
            old[1] = _mm_shuffle_epi8(_mm_alignr_epi8(in1, in0, 12), addAlpha);
            old[2] = _mm_shuffle_epi8(_mm_alignr_epi8(in2, in1, 8), addAlpha);
            old[3] = _mm_shuffle_epi8(_mm_srli_si128(in2, 4), addAlpha);
        }
        __m128i put[4];
        for (unsigned q = 0; q < 4; ++q)
            put[q] = IDnPutFour(h0 + i + 4 * q, h1 + i + 4 * q, vyv, wyv, vertical, old[q], opaque);
        // Four runs of 12 bytes joined into three vectors of 16.
        _mm_storeu_si128((__m128i*)dst, _mm_or_si128(put[0], _mm_slli_si128(put[1], 12)));
        _mm_storeu_si128((__m128i*)(dst + 16), _mm_or_si128(_mm_srli_si128(put[1], 4), _mm_slli_si128(put[2], 8)));
        _mm_storeu_si128((__m128i*)(dst + 32), _mm_or_si128(_mm_srli_si128(put[2], 8), _mm_slli_si128(put[3], 4)));
    }
    IDnPutRowPlain(h0 + i, h1 + i, wy, count - i, dst, opaque);
}

#undef IDN_AVX2

const IDnKernels kDnAvx2 = {IDnBlendRunAvx2, IDnLerpRowAvx2, IDnPutRowAvx2};
#endif

const IDnKernels* IDnChoose(unsigned bits)
{
#if defined(__x86_64__)
    if (bits >= 256 && CpuHas(CPU_AVX2))
        return &kDnAvx2;
#endif
    return &kDnPlain;
}

std::atomic<const IDnKernels*> s_kernels;

} // namespace

const IDnKernels& IDnGetKernels()
{
    const IDnKernels* k = s_kernels.load(std::memory_order_relaxed);
    if (!k)
    {
        k = IDnChoose(256);
        s_kernels.store(k, std::memory_order_relaxed);
    }
    return *k;
}

unsigned DnDrawSetWidthForTests(unsigned bits)
{
    const IDnKernels* k = IDnChoose(bits);
    s_kernels.store(k, std::memory_order_relaxed);
    return k == &kDnPlain ? 0 : 256;
}
