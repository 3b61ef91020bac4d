// Vertex formats, wide kernels: the conversions that run most (baking by one matrix, skinning by
// group matrices, packing tangent frames) with a vertex's fields in one vector register, on
// processors with AVX-512. Each lane does the products and sums of the portable kernel in the
// same order and precision (this file is built without contracted multiply-adds), so the bytes
// are the same.
#include "Engine/Gr/GrFvfLocal.h"

#if defined(__x86_64__)
#include <immintrin.h>

// The compiler's AVX-512 headers give the lanes an instruction leaves alone a self-initialised
// value, which this warning takes for a read of an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define GR_FVF_WIDE __attribute__((target("avx2,avx512f,avx512vl")))

namespace
{

// Vertices are read with whole 64-byte vectors, which reach past the vertex into the next ones:
// a kernel stops while the vectors still end inside both buffers and returns how many vertices it
// did; the portable kernel does the rest.
unsigned IGrFvfWideCount(unsigned count, unsigned destStride, unsigned destReach,
                         unsigned sourceStride, unsigned sourceReach)
{
    // Vertex i is done wide when i * stride + reach <= count * stride in both buffers.
    const unsigned destTail = (destReach + destStride - 1) / destStride;
    const unsigned sourceTail = (sourceReach + sourceStride - 1) / sourceStride;
    const unsigned tail = destTail > sourceTail ? destTail : sourceTail;
    return count >= tail ? count - tail + 1 : 0;
}

// The first BYTES (32 to 64, a multiple of 8) of v. Stores reach no further than the vertex, so
// that a later vertex's loads never meet a store they partly overlap.
template <unsigned BYTES>
GR_FVF_WIDE inline void IGrFvfWideStore(uint8_t* d, __m512 v)
{
    static_assert(BYTES >= 32 && BYTES <= 64 && BYTES % 8 == 0);
    if constexpr (BYTES == 64)
        _mm512_storeu_ps((float*)d, v);
    else
    {
        _mm256_storeu_ps((float*)d, _mm512_castps512_ps256(v));
        const __m256 upper = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
        if constexpr (BYTES >= 48)
            _mm_storeu_ps((float*)(d + 32), _mm256_castps256_ps128(upper));
        if constexpr (BYTES == 40)
            _mm_storel_pi((__m64*)(d + 32), _mm256_castps256_ps128(upper));
        if constexpr (BYTES == 56)
            _mm_storel_pi((__m64*)(d + 48), _mm256_extractf128_ps(upper, 1));
    }
}

// A matrix laid out for a vertex head of position (lanes 0-2) and normal (lanes 3-5): lane by
// lane the multipliers of x, y and z, and the translation of the position.
struct GrFvfWideMatrix
{
    __m256 x, y, z, t;
};

GR_FVF_WIDE inline void IGrFvfWideMatrix(GrFvfWideMatrix* out, const GrMatrix& m)
{
    const float(&a)[3][4] = m.m;
    out->x = _mm256_setr_ps(a[0][0], a[1][0], a[2][0], a[0][0], a[1][0], a[2][0], 0, 0);
    out->y = _mm256_setr_ps(a[0][1], a[1][1], a[2][1], a[0][1], a[1][1], a[2][1], 0, 0);
    out->z = _mm256_setr_ps(a[0][2], a[1][2], a[2][2], a[0][2], a[1][2], a[2][2], 0, 0);
    out->t = _mm256_setr_ps(a[0][3], a[1][3], a[2][3], 0, 0, 0, 0, 0);
}

// The transformed position and normal (lanes 0-5) of a source whose normal starts at lane NORMAL.
template <unsigned NORMAL>
GR_FVF_WIDE inline __m512 IGrFvfWideHead(__m512 v, const GrFvfWideMatrix& m)
{
    const __m256 h = _mm512_castps512_ps256(v);
    const __m256i ix = _mm256_setr_epi32(0, 0, 0, NORMAL, NORMAL, NORMAL, 0, 0);
    const __m256i one = _mm256_setr_epi32(1, 1, 1, 1, 1, 1, 0, 0);
    const __m256i iy = _mm256_add_epi32(ix, one);
    const __m256i iz = _mm256_add_epi32(iy, one);
    __m256 r = _mm256_mul_ps(m.x, _mm256_permutevar8x32_ps(h, ix));
    r = _mm256_add_ps(r, _mm256_mul_ps(m.y, _mm256_permutevar8x32_ps(h, iy)));
    r = _mm256_add_ps(r, _mm256_mul_ps(m.z, _mm256_permutevar8x32_ps(h, iz)));
    return _mm512_zextps256_ps512(_mm256_mask_add_ps(r, 0x07, r, m.t));
}

// Position, normal and UV sets by one matrix.
template <unsigned UV>
GR_FVF_WIDE unsigned IGrFvfWideBake(uint8_t* d, const uint8_t* s, unsigned count, const GrMatrix& matrix)
{
    constexpr unsigned stride = 24 + 8 * UV;
    const unsigned wide = IGrFvfWideCount(count, stride, stride, stride, 64);
    GrFvfWideMatrix m;
    IGrFvfWideMatrix(&m, matrix);
    for (unsigned i = 0; i < wide; ++i, d += stride, s += stride)
    {
        const __m512 v = _mm512_loadu_ps(s);
        IGrFvfWideStore<stride>(d, _mm512_mask_blend_ps(0x3F, v, IGrFvfWideHead<3>(v, m)));
    }
    return wide;
}

// Position, group, normal and UV sets in; position, normal and UV sets out, each vertex by the
// matrix its group names.
template <unsigned UV>
GR_FVF_WIDE unsigned IGrFvfWideSkin(uint8_t* d, const uint8_t* s, unsigned count, const GrMatrix* matrices)
{
    constexpr unsigned destStride = 24 + 8 * UV, sourceStride = 28 + 8 * UV;
    const unsigned wide = IGrFvfWideCount(count, destStride, destStride, sourceStride, 64);
    // The source without its group word.
    const __m512i drop = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15);
    // Group matrices laid out the first time a vertex names them.
    GrFvfWideMatrix m[256];
    bool made[256] = {};
    for (unsigned i = 0; i < wide; ++i, d += destStride, s += sourceStride)
    {
        const unsigned index = s[12];
        if (!made[index])
        {
            IGrFvfWideMatrix(&m[index], matrices[index]);
            made[index] = true;
        }
        const __m512 v = _mm512_loadu_ps(s);
        const __m512 sets = _mm512_permutexvar_ps(drop, v);
        IGrFvfWideStore<destStride>(d, _mm512_mask_blend_ps(0x3F, sets, IGrFvfWideHead<4>(v, m[index])));
    }
    return wide;
}

// Position, normal, tangent, bitangent and UV sets in; position, packed frame and UV sets out.
// The nine direction components are packed as IGrFvfPackDirection does: c * (2^20 - 1) / 2^21
// + 1.5 in double precision, rounded to single, bits 15..22 kept.
template <unsigned UV>
GR_FVF_WIDE unsigned IGrFvfWideFrame(uint8_t* d, const uint8_t* s, unsigned count)
{
    constexpr unsigned destStride = 24 + 8 * UV, sourceStride = 48 + 8 * UV;
    // Sets beyond the second come from a second load: dest bytes 40.., source bytes 64...
    constexpr bool MORE = UV > 2;
    const unsigned wide = IGrFvfWideCount(count, destStride, destStride, sourceStride, MORE ? 80 : 64);
    const __m512i low8 = _mm512_setr_epi32(3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i ninth = _mm512_set1_epi32(11);
    const __m512d k = _mm512_set1_pd(0.4999995231628418);
    const __m512d half = _mm512_set1_pd(1.5);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i ia = _mm512_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i ib = _mm512_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i ic = _mm512_setr_epi32(2, 5, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i out = _mm512_setr_epi32(0, 1, 2, 16, 17, 18, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0);
    for (unsigned i = 0; i < wide; ++i, d += destStride, s += sourceStride)
    {
        const __m512 v = _mm512_loadu_ps(s);
        const __m512d a = _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutexvar_ps(low8, v)));
        const __m512d b = _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutexvar_ps(ninth, v)));
        const __m256 fa = _mm512_cvtpd_ps(_mm512_add_pd(half, _mm512_mul_pd(k, a)));
        const __m256 fb = _mm512_cvtpd_ps(_mm512_add_pd(half, _mm512_mul_pd(k, b)));
        const __m512i bits = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_castps_si256(fa)),
                                                _mm256_castps_si256(fb), 1);
        const __m512i bytes = _mm512_and_si512(_mm512_srli_epi32(bits, 15), byte);
        const __m512i words = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi32(_mm512_permutexvar_epi32(ia, bytes), 16),
                            _mm512_slli_epi32(_mm512_permutexvar_epi32(ib, bytes), 8)),
            _mm512_permutexvar_epi32(ic, bytes));
        const __m512 head = _mm512_permutex2var_ps(v, out, _mm512_castsi512_ps(words));
        if constexpr (MORE)
        {
            IGrFvfWideStore<40>(d, head);
            const __m128 more = _mm_loadu_ps((const float*)(s + 64));
            if constexpr (UV == 3)
                _mm_storel_pi((__m64*)(d + 40), more);
            else
                _mm_storeu_ps((float*)(d + 40), more);
        }
        else
            IGrFvfWideStore<destStride>(d, head);
    }
    return wide;
}

template <unsigned UV>
unsigned IGrFvfWideSets(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform, uint8_t* d,
                        const uint8_t* s, unsigned count, const GrMatrix* matrices)
{
    constexpr GrFvf P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL,
                    T = GR_FVF_TANGENT, B = GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME;
    constexpr GrFvf SETS = GR_FVF_TEXCOORDS(UV);
    if (destFvf == (P | N | SETS) && sourceFvf == (P | N | SETS) && transform)
        return IGrFvfWideBake<UV>(d, s, count, matrices[0]);
    if (destFvf == (P | N | SETS) && sourceFvf == (P | G | N | SETS) && transform)
        return IGrFvfWideSkin<UV>(d, s, count, matrices);
    if (destFvf == (P | F | SETS) && sourceFvf == (P | N | T | B | SETS) && !transform)
        return IGrFvfWideFrame<UV>(d, s, count);
    return 0;
}

} // namespace

unsigned IGrFvfConvertWide(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform, uint8_t* dest,
                           const uint8_t* source, unsigned count, const GrMatrix* matrices)
{
    switch (GR_FVF_TEXCOORD_COUNT(destFvf))
    {
    case 1:
        return IGrFvfWideSets<1>(destFvf, sourceFvf, transform, dest, source, count, matrices);
    case 2:
        return IGrFvfWideSets<2>(destFvf, sourceFvf, transform, dest, source, count, matrices);
    case 3:
        return IGrFvfWideSets<3>(destFvf, sourceFvf, transform, dest, source, count, matrices);
    case 4:
        return IGrFvfWideSets<4>(destFvf, sourceFvf, transform, dest, source, count, matrices);
    default:
        return 0;
    }
}

#pragma GCC diagnostic pop

#else

unsigned IGrFvfConvertWide(GrFvf, GrFvf, uint32_t, uint8_t*, const uint8_t*, unsigned, const GrMatrix*)
{
    return 0;
}

#endif
