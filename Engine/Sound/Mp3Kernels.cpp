// The hot kernels of the decoder: the synthesis (32-point DCT, ring and window with 16-bit
// output) and the 36-point inverse MDCT of long blocks, in a portable form and SSE (synthesis
// only), AVX2 and AVX-512 forms
// picked at start-up by the processor's features. The vector forms keep to the portable one
// within a sample's rounding (the tests hold them to it).
#include "Engine/Sound/Mp3Local.h"

#include "Base/Rtl/Cpu.h"

#include <cmath>
#include <cpuid.h>
#include <immintrin.h>

// Turns subband samples into 16-bit PCM and frequency lines into subband samples, through two
// function pointers that select among portable, SSE, AVX2 and AVX-512 code. The inverse MDCT adds
// the saved half of the previous block and stores the new half for the next; the synthesis runs a
// DCT on each of 18 time slots, writes the result into a ring of 16 vectors and windows the ring
// into 32 samples. Ring and overlap have the same layout in all sets, and the shared tables must
// be built before a kernel runs. Mp3PickKernels probes the processor and sets the pointers, which
// are null until then.
Mp3SynthProc s_mp3Synth;
Mp3ImdctLongProc s_mp3ImdctLong;

// The target is set per function, so the rest of the file needs none of these instructions.
// Functions marked this way may run only after IKernelsAvailable has agreed.
#define MP3_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define MP3_TARGET_AVX512 __attribute__((target("avx2,fma,avx512f,avx512bw,avx512vl")))

namespace
{

unsigned s_mp3Best;

// Lee's recursive split: the even outputs are the half-size DCT of the sums, the odd ones the
// sums of neighbours of the half-size DCT of the scaled differences.
template <unsigned N, unsigned Level> inline void IDct(const float* in, float* out)
{
    // The compile-time test ends the recursion: with a plain if, both branches would be
    // instantiated and the template would go on to size 0.
    if constexpr (N == 1)
    {
        out[0] = in[0];
    }
    else
    {
        float g[N / 2], h[N / 2], G[N / 2], H[N / 2];
        const float* scale = s_mp3.dctScale[Level];
        for (unsigned n = 0; n < N / 2; ++n)
        {
            float a = in[n], b = in[N - 1 - n];
            g[n] = a + b;
            // The scale row depends on the level, as each halving needs its own factors: level 0
            // holds 16 of them for size 32, level 4 a single one for size 2.
            h[n] = (a - b) * scale[n];
        }
        IDct<N / 2, Level + 1>(g, G);
        IDct<N / 2, Level + 1>(h, H);
        // For N = 2 this loop does not run, and the two lines after it give the sum and the scaled
        // difference. For N = 4 it runs once and fills out[0] and out[1].
        for (unsigned k = 0; k + 1 < N / 2; ++k)
        {
            out[2 * k] = G[k];
            out[2 * k + 1] = H[k] + H[k + 1];
        }
        out[N - 2] = G[N / 2 - 1];
        // The last odd output has no neighbour to add: the next term of the half-size DCT would be
        // a sum of cosines at odd multiples of a quarter turn, which are all zero.
        out[N - 1] = H[N / 2 - 1];
    }
}

inline int16_t ISaturate(float v)
{
    // Rounds in the current mode, by default to nearest with ties to even, so 2.5 gives 2.
    // Clamping follows the rounding: 32767.6 becomes 32768 and then 32767.
    long r = lrintf(v);
    if (r > 32767)
        return 32767;
    if (r < -32768)
        return -32768;
    return (int16_t)r;
}

// CPUID leaf 1: MMX (EDX 23) gates everything; SSE is EDX 25; 3DNow! is extended leaf
// 0x80000001 EDX 31.
void IProbe(bool* sse, bool* amd3dNow)
{
    *sse = *amd3dNow = false;
#ifndef VY_PORTABLE
    // With VY_PORTABLE defined both answers stay false, and the SSE set then counts as
    // unavailable.
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & (1u << 23)))
        return;
    *sse = (d & (1u << 25)) != 0;
    // The highest extended leaf is asked for first, and 0x80000001 is read only when the processor
    // reports it.
    unsigned maxExt = __get_cpuid_max(0x80000000u, nullptr);
    if (maxExt > 0x80000000u && __get_cpuid(0x80000001u, &a, &b, &c, &d))
        *amd3dNow = (d & (1u << 31)) != 0;
#endif
}

// The ring's newest vector from the DCT's 32 outputs: the middle half mirrored, with signs.
void IRingFromDct(const float* x, float* v)
{
    for (unsigned i = 0; i < 16; ++i)
    {
        v[i] = x[16 + i];
        v[48 + i] = -x[i];
    }
    // This entry belongs to the cosine at odd multiples of a quarter turn, which is zero whatever
    // the input.
    v[16] = 0.0f;
    // Fills v[17] to v[47] downwards through the outputs: m = 0 gives -x[31], m = 30 gives -x[1].
    // v[48] then goes on with -x[0] from the loop above.
    for (unsigned m = 0; m < 31; ++m)
        v[17 + m] = -x[31 - m];
}

// Each sample sums 16 products, one per ring vector: vectors at an even distance from the newest
// give their first 32 floats, those at an odd distance their last 32. The ring is filled
// downwards, so slot + 1 is one step older, and the mask wraps it: from slot 15, i = 1 reads
// vectors 1 and 2.
void IWindowScalar(float (*ring)[64], unsigned slot, int16_t* out, unsigned stride)
{
    const float* win = s_mp3.synthWin;
    for (unsigned j = 0; j < 32; ++j)
    {
        float sum = 0;
        for (unsigned i = 0; i < 8; ++i)
        {
            sum += ring[(slot + 2 * i) & 15][j] * win[64 * i + j];
            sum += ring[(slot + 2 * i + 1) & 15][32 + j] * win[64 * i + 32 + j];
        }
        out[j * stride] = ISaturate(sum);
    }
}

void IWindowSse(float (*ring)[64], unsigned slot, int16_t* out, unsigned stride)
{
    const float* win = s_mp3.synthWin;
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (unsigned j = 0; j < 32; j += 8)
    {
        __m128 sum[2];
        for (unsigned h = 0; h < 2; ++h)
        {
            __m128 acc = _mm_setzero_ps();
            for (unsigned i = 0; i < 8; ++i)
            {
                // The aligned loads need ring and window on 16-byte boundaries. The decoder's
                // synth array is declared so, and the offsets j + 4 * h are multiples of four
                // floats.
                __m128 a = _mm_load_ps(ring[(slot + 2 * i) & 15] + j + 4 * h);
                __m128 b = _mm_load_ps(ring[(slot + 2 * i + 1) & 15] + 32 + j + 4 * h);
                acc = _mm_add_ps(acc, _mm_mul_ps(a, _mm_load_ps(win + 64 * i + j + 4 * h)));
                acc = _mm_add_ps(acc, _mm_mul_ps(b, _mm_load_ps(win + 64 * i + 32 + j + 4 * h)));
            }
            // Clamped first, so the conversion (round to nearest) never overflows.
            sum[h] = _mm_min_ps(_mm_max_ps(acc, lo), hi);
        }
        __m128i s = _mm_packs_epi32(_mm_cvtps_epi32(sum[0]), _mm_cvtps_epi32(sum[1]));
        alignas(16) int16_t v[8];
        _mm_store_si128((__m128i*)v, s);
        // The samples are scattered one by one because the stride is 2 for stereo, and the other
        // channel's samples in between must stay as they are.
        for (unsigned k = 0; k < 8; ++k)
            out[(j + k) * stride] = v[k];
    }
}

template <void (*Window)(float (*)[64], unsigned, int16_t*, unsigned)>
void ISynthWith(float (*ring)[64], unsigned* slot, const float (*time)[32], int16_t* pcm,
                unsigned channel, unsigned channels)
{
    // Channels are interleaved: channel 1 of a stereo pair starts at pcm + 1 and writes every
    // second sample, 576 of them per call.
    int16_t* out = pcm + channel;
    unsigned stride = channels;
    for (unsigned t = 0; t < 18; ++t)
    {
        float x[32];
        Mp3Dct32(time[t], x);
        // Stepping down makes the oldest vector's place the newest. From slot 0 the unsigned
        // subtraction wraps, and the mask gives 15.
        unsigned s = (*slot - 1) & 15;
        *slot = s;
        IRingFromDct(x, ring[s]);
        Window(ring, s, out + t * 32 * stride, stride);
    }
}

// The portable transform subband by subband.
void IImdctLongScalar(const float* xr, unsigned blockType, float (*overlap)[32], float (*time)[32])
{
    const float* win = s_mp3.win[blockType];
    // The 576 lines lie subband after subband, 18 each, while overlap and time are stored by time
    // slot first. The column is therefore copied out for Mp3Imdct36 and back afterwards.
    for (unsigned sb = 0; sb < 32; ++sb)
    {
        float prev[18], out[18];
        for (unsigned i = 0; i < 18; ++i)
            prev[i] = overlap[i][sb];
        Mp3Imdct36(xr + 18 * sb, win, prev, out);
        for (unsigned i = 0; i < 18; ++i)
        {
            overlap[i][sb] = prev[i];
            // Odd time slots of odd subbands change sign, which undoes the frequency inversion of
            // the filter bank. Subband 3, slot 5 gives 3 & 5 & 1 = 1 and is negated; subband 2,
            // slot 5 gives 0 and is not.
            time[i][sb] = (sb & i & 1) ? -out[i] : out[i];
        }
    }
}

// The vector forms take 8 (or 16) subbands at once, one per lane: the lines come in by gathers
// (stride 18), the time samples go out as rows.
MP3_TARGET_AVX2 void IImdctLongAvx2(const float* xr, unsigned blockType, float (*overlap)[32],
                                    float (*time)[32])
{
    const float* win = s_mp3.win[blockType];
    const __m256i lines = _mm256_setr_epi32(0, 18, 36, 54, 72, 90, 108, 126);
    // The group start g is a multiple of 8, so the odd lanes are exactly the odd subbands.
    const __m256 oddNegated = _mm256_castsi256_ps(_mm256_setr_epi32(
        0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u));
    for (unsigned g = 0; g < 32; g += 8)
    {
        // After the gathers x[k] holds line k of subbands g to g + 7, and the matrix product below
        // runs for eight subbands at once.
        __m256 x[18];
        for (unsigned k = 0; k < 18; ++k)
            x[k] = _mm256_i32gather_ps(xr + 18 * g + k, lines, 4);
        __m256 u[18];
        for (unsigned r = 0; r < 18; ++r)
        {
            const float* c = s_mp3.imdct36[r];
            __m256 acc = _mm256_mul_ps(_mm256_set1_ps(c[0]), x[0]);
            for (unsigned k = 1; k < 18; ++k)
                acc = _mm256_fmadd_ps(_mm256_set1_ps(c[k]), x[k], acc);
            u[r] = acc;
        }
        for (unsigned i = 0; i < 9; ++i)
        {
            float* lo = overlap[i] + g;
            float* hi = overlap[17 - i] + g;
            // Folds out the symmetry that Mp3Imdct36 writes through y: u[i] serves slot i and,
            // negated, slot 17 - i, while u[9 + i] serves both new overlap rows. Both old rows
            // must be loaded here before the stores below replace them. The loads are unaligned
            // because the decoder guarantees only 16 bytes.
            __m256 a = _mm256_fmadd_ps(u[i], _mm256_set1_ps(win[i]), _mm256_loadu_ps(lo));
            __m256 b = _mm256_fnmadd_ps(u[i], _mm256_set1_ps(win[17 - i]), _mm256_loadu_ps(hi));
            _mm256_storeu_ps(lo, _mm256_mul_ps(u[9 + i], _mm256_set1_ps(win[18 + i])));
            _mm256_storeu_ps(hi, _mm256_mul_ps(u[9 + i], _mm256_set1_ps(win[35 - i])));
            // Slots i and 17 - i: one of them is odd.
            if (i & 1)
                a = _mm256_xor_ps(a, oddNegated);
            else
                b = _mm256_xor_ps(b, oddNegated);
            _mm256_storeu_ps(time[i] + g, a);
            _mm256_storeu_ps(time[17 - i] + g, b);
        }
    }
}

MP3_TARGET_AVX512 void IImdctLongAvx512(const float* xr, unsigned blockType,
                                        float (*overlap)[32], float (*time)[32])
{
    const float* win = s_mp3.win[blockType];
    // Sixteen subbands start 18 lines apart, so the last lane reads at 15 * 18 = 270.
    const __m512i lines = _mm512_setr_epi32(0, 18, 36, 54, 72, 90, 108, 126, 144, 162, 180, 198,
                                            216, 234, 252, 270);
    const __m512i oddNegated = _mm512_setr_epi32(
        0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0,
        (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u, 0, (int)0x80000000u);
    // The masked gather stands for the plain one, which leaves a source undefined that the
    // compiler then warns about.
    const __m512 zero = _mm512_setzero_ps();
    for (unsigned g = 0; g < 32; g += 16)
    {
        __m512 x[18];
        for (unsigned k = 0; k < 18; ++k)
            x[k] = _mm512_mask_i32gather_ps(zero, (__mmask16)0xFFFF, lines, xr + 18 * g + k, 4);
        __m512 u[18];
        for (unsigned r = 0; r < 18; ++r)
        {
            const float* c = s_mp3.imdct36[r];
            __m512 acc = _mm512_mul_ps(_mm512_set1_ps(c[0]), x[0]);
            for (unsigned k = 1; k < 18; ++k)
                acc = _mm512_fmadd_ps(_mm512_set1_ps(c[k]), x[k], acc);
            u[r] = acc;
        }
        for (unsigned i = 0; i < 9; ++i)
        {
            float* lo = overlap[i] + g;
            float* hi = overlap[17 - i] + g;
            __m512 a = _mm512_fmadd_ps(u[i], _mm512_set1_ps(win[i]), _mm512_loadu_ps(lo));
            __m512 b = _mm512_fnmadd_ps(u[i], _mm512_set1_ps(win[17 - i]), _mm512_loadu_ps(hi));
            _mm512_storeu_ps(lo, _mm512_mul_ps(u[9 + i], _mm512_set1_ps(win[18 + i])));
            _mm512_storeu_ps(hi, _mm512_mul_ps(u[9 + i], _mm512_set1_ps(win[35 - i])));
            // Of slots i and 17 - i exactly one is odd, and only that one gets the sign change:
            // for i = 3 it is slot 3, held in a, for i = 4 slot 13, held in b.
            __m512* odd = i & 1 ? &a : &b;
            *odd = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(*odd), oddNegated));
            _mm512_storeu_ps(time[i] + g, a);
            _mm512_storeu_ps(time[17 - i] + g, b);
        }
    }
}

// Keeps lane 0 and reverses lanes 1 to 7, so x[24..31] becomes x[24], x[31], x[30] down to x[25].
// The caller then replaces lane 0 with the value that belongs before the reversed run.
MP3_TARGET_AVX2 __m256 IDctPermute8(__m256 v)
{
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1));
}

MP3_TARGET_AVX2 void ISynthAvx2(float (*ring)[64], unsigned* slot, const float (*time)[32],
                                int16_t* pcm, unsigned channel, unsigned channels)
{
    const float* win = s_mp3.synthWin;
    const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32767.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    for (unsigned t = 0; t < 18; ++t)
    {
        // x = C in, one column of the DCT matrix per input.
        __m256 x[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                       _mm256_setzero_ps()};
        // The full matrix product replaces the recursive DCT here: each input is broadcast and
        // multiplied into its row of dct32T, which holds that input's share of all 32 outputs. The
        // aligned loads need the table on a 32-byte boundary.
        const float* in = time[t];
        for (unsigned n = 0; n < 32; ++n)
        {
            __m256 b = _mm256_broadcast_ss(in + n);
            const float* c = s_mp3.dct32T[n];
            for (unsigned q = 0; q < 4; ++q)
                x[q] = _mm256_fmadd_ps(b, _mm256_load_ps(c + 8 * q), x[q]);
        }
        unsigned s = (*slot - 1) & 15;
        *slot = s;
        // The ring vector: x[16..31], then 0 and -x[31..17], -x[16..1], then -x[0..15].
        float* v = ring[s];
        __m256 p0 = IDctPermute8(x[0]), p1 = IDctPermute8(x[1]), p2 = IDctPermute8(x[2]),
               p3 = IDctPermute8(x[3]);
        _mm256_storeu_ps(v, x[2]);
        _mm256_storeu_ps(v + 8, x[3]);
        // Lane 0 of p3 is x[24], which belongs to the next group, so the blend puts zero there and
        // the group becomes 0, -x[31] to -x[25]. The following store takes x[24] from p3 in the
        // same way.
        _mm256_storeu_ps(v + 16, _mm256_xor_ps(_mm256_blend_ps(p3, _mm256_setzero_ps(), 1), sign));
        _mm256_storeu_ps(v + 24, _mm256_xor_ps(_mm256_blend_ps(p2, p3, 1), sign));
        _mm256_storeu_ps(v + 32, _mm256_xor_ps(_mm256_blend_ps(p1, p2, 1), sign));
        _mm256_storeu_ps(v + 40, _mm256_xor_ps(_mm256_blend_ps(p0, p1, 1), sign));
        _mm256_storeu_ps(v + 48, _mm256_xor_ps(x[0], sign));
        _mm256_storeu_ps(v + 56, _mm256_xor_ps(x[1], sign));

        // The window: two accumulators per vector so that the chains of multiply-adds overlap.
        __m256i out[2];
        for (unsigned j = 0; j < 32; j += 16)
        {
            __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                             _mm256_setzero_ps()};
            for (unsigned i = 0; i < 8; ++i)
            {
                const float* a = ring[(s + 2 * i) & 15] + j;
                const float* b = ring[(s + 2 * i + 1) & 15] + 32 + j;
                const float* w = win + 64 * i + j;
                acc[0] = _mm256_fmadd_ps(_mm256_loadu_ps(a), _mm256_load_ps(w), acc[0]);
                acc[1] = _mm256_fmadd_ps(_mm256_loadu_ps(b), _mm256_load_ps(w + 32), acc[1]);
                acc[2] = _mm256_fmadd_ps(_mm256_loadu_ps(a + 8), _mm256_load_ps(w + 8), acc[2]);
                acc[3] = _mm256_fmadd_ps(_mm256_loadu_ps(b + 8), _mm256_load_ps(w + 40), acc[3]);
            }
            __m256 s0 = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(acc[0], acc[1]), lo), hi);
            __m256 s1 = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(acc[2], acc[3]), lo), hi);
            // The pack works per 128-bit lane; the permute puts the samples back in order.
            __m256i p = _mm256_packs_epi32(_mm256_cvtps_epi32(s0), _mm256_cvtps_epi32(s1));
            // 0xD8 selects the 64-bit quarters 0, 2, 1, 3. The pack leaves samples 0-3, 8-11, 4-7,
            // 12-15, and swapping the middle quarters gives 0 to 15.
            out[j / 16] = _mm256_permute4x64_epi64(p, 0xD8);
        }
        int16_t* o = pcm + t * 32 * channels;
        if (channels == 1)
        {
            _mm256_storeu_si256((__m256i*)o, out[0]);
            _mm256_storeu_si256((__m256i*)(o + 16), out[1]);
            continue;
        }
        // Interleaved stereo: each sample goes into its channel's half of a 32-bit pair, the
        // other channel's half is kept.
        for (unsigned q = 0; q < 4; ++q)
        {
            // Each part holds 8 of the 32 samples and fills 16 output values, so the four parts
            // cover exactly the 64 values of one stereo time slot and nothing beyond.
            __m128i part = q & 1 ? _mm256_extracti128_si256(out[q / 2], 1)
                                 : _mm256_castsi256_si128(out[q / 2]);
            __m256i wide = _mm256_cvtepu16_epi32(part);
            __m256i* dst = (__m256i*)(o + 16 * q);
            // The old contents are read back because the store covers both channels; either
            // channel may thus be written first.
            __m256i old = _mm256_loadu_si256(dst);
            __m256i mixed = channel ? _mm256_blend_epi16(old, _mm256_slli_epi32(wide, 16), 0xAA)
                                    : _mm256_blend_epi16(old, wide, 0x55);
            _mm256_storeu_si256(dst, mixed);
        }
    }
}

// The sign is flipped with an integer xor because the float form for 512 bits needs AVX-512 DQ,
// which MP3_TARGET_AVX512 does not enable.
MP3_TARGET_AVX512 inline __m512 INeg512(__m512 a)
{
    return _mm512_castsi512_ps(
        _mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32((int)0x80000000u)));
}

MP3_TARGET_AVX512 void ISynthAvx512(float (*ring)[64], unsigned* slot, const float (*time)[32],
                                    int16_t* pcm, unsigned channel, unsigned channels)
{
    const float* win = s_mp3.synthWin;
    const __m512 lo = _mm512_set1_ps(-32768.0f), hi = _mm512_set1_ps(32767.0f);
    // The masked forms with every lane set stand for the plain ones, which leave a source
    // undefined that the compiler then warns about.
    const __mmask16 kAll16 = 0xFFFF;
    const __m512i zero = _mm512_setzero_si512();
    // The 16-lane counterpart of IDctPermute8: lane 0 stays and lanes 1 to 15 are reversed.
    const __m512i rev = _mm512_setr_epi32(0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    for (unsigned t = 0; t < 18; ++t)
    {
        __m512 x0 = _mm512_setzero_ps(), x1 = _mm512_setzero_ps();
        __m512 y0 = _mm512_setzero_ps(), y1 = _mm512_setzero_ps();
        const float* in = time[t];
        // Even inputs gather in x0 and x1, odd ones in y0 and y1, so that two chains of
        // multiply-adds overlap. The halves are added after the loop, and x0 then holds outputs 0
        // to 15, x1 outputs 16 to 31.
        for (unsigned n = 0; n < 32; n += 2)
        {
            __m512 b = _mm512_set1_ps(in[n]);
            __m512 c = _mm512_set1_ps(in[n + 1]);
            x0 = _mm512_fmadd_ps(b, _mm512_load_ps(s_mp3.dct32T[n]), x0);
            x1 = _mm512_fmadd_ps(b, _mm512_load_ps(s_mp3.dct32T[n] + 16), x1);
            y0 = _mm512_fmadd_ps(c, _mm512_load_ps(s_mp3.dct32T[n + 1]), y0);
            y1 = _mm512_fmadd_ps(c, _mm512_load_ps(s_mp3.dct32T[n + 1] + 16), y1);
        }
        x0 = _mm512_add_ps(x0, y0);
        x1 = _mm512_add_ps(x1, y1);
        unsigned s = (*slot - 1) & 15;
        *slot = s;
        float* v = ring[s];
        __m512 p0 = _mm512_mask_permutexvar_ps(x0, kAll16, rev, x0);
        __m512 p1 = _mm512_mask_permutexvar_ps(x1, kAll16, rev, x1);
        _mm512_storeu_ps(v, x1);
        // p1 is x[16], then x[31] down to x[17]; the mask clears lane 0 for the zero at v[16]. The
        // next store puts that x[16] in front of x[15] down to x[1].
        _mm512_storeu_ps(v + 16, INeg512(_mm512_maskz_mov_ps((__mmask16)0xFFFE, p1)));
        _mm512_storeu_ps(v + 32, INeg512(_mm512_mask_mov_ps(p0, 1, p1)));
        _mm512_storeu_ps(v + 48, INeg512(x0));

        __m512i wide[2];
        for (unsigned j = 0; j < 32; j += 16)
        {
            __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps();
            for (unsigned i = 0; i < 8; ++i)
            {
                const float* w = win + 64 * i + j;
                a0 = _mm512_fmadd_ps(_mm512_loadu_ps(ring[(s + 2 * i) & 15] + j),
                                     _mm512_load_ps(w), a0);
                a1 = _mm512_fmadd_ps(_mm512_loadu_ps(ring[(s + 2 * i + 1) & 15] + 32 + j),
                                     _mm512_load_ps(w + 32), a1);
            }
            __m512 sum = _mm512_add_ps(a0, a1);
            sum = _mm512_mask_min_ps(sum, kAll16, _mm512_mask_max_ps(sum, kAll16, sum, lo), hi);
            wide[j / 16] = _mm512_mask_cvtps_epi32(zero, kAll16, sum);
        }
        int16_t* o = pcm + t * 32 * channels;
        if (channels == 1)
        {
            __m256i z = _mm256_setzero_si256();
            // Narrowing simply drops the upper 16 bits, which loses nothing because the sums were
            // clamped to the 16-bit range.
            _mm256_storeu_si256((__m256i*)o, _mm512_mask_cvtepi32_epi16(z, kAll16, wide[0]));
            _mm256_storeu_si256((__m256i*)(o + 16), _mm512_mask_cvtepi32_epi16(z, kAll16, wide[1]));
            continue;
        }
        // Interleaved stereo: each sample into its channel's half of a 32-bit pair only.
        __mmask32 mask = channel ? 0xAAAAAAAAu : 0x55555555u;
        unsigned shift = channel ? 16 : 0;
        // The masked store writes only this channel's 16-bit places, so the other channel need not
        // be read back. For channel 1 the shift moves each sample into the upper half of its pair.
        _mm512_mask_storeu_epi16(o, mask, _mm512_mask_slli_epi32(zero, kAll16, wide[0], shift));
        _mm512_mask_storeu_epi16(o + 32, mask,
                                 _mm512_mask_slli_epi32(zero, kAll16, wide[1], shift));
    }
}

struct IKernelSet
{
    Mp3SynthProc synth;
    Mp3ImdctLongProc imdctLong;
};

// The SSE answer comes from the flag IProbe fills, so the probe must run first. Unknown numbers
// give false, which also keeps them from indexing the kernel table.
bool IKernelsAvailable(unsigned kernels)
{
    switch (kernels)
    {
    case MP3_KERNELS_PORTABLE:
        return true;
    case MP3_KERNELS_SSE:
        return s_mp3.hasSse;
    case MP3_KERNELS_AVX2:
        return CpuHas(CPU_X86V3);
    case MP3_KERNELS_AVX512:
        return CpuHas(CPU_X86V3 | CPU_AVX512);
    default:
        return false;
    }
}

// Indexed by EMp3Kernels, so the rows must keep the order of that enum. The SSE row pairs its own
// window with the portable inverse MDCT.
const IKernelSet s_mp3KernelSets[MP3_KERNELS_COUNT] = {
    {ISynthWith<IWindowScalar>, IImdctLongScalar},
    {ISynthWith<IWindowSse>, IImdctLongScalar},
    {ISynthAvx2, IImdctLongAvx2},
    {ISynthAvx512, IImdctLongAvx512},
};

} // namespace

// The input is read completely before the first output is written, so both may be the same array.
void Mp3Dct32(const float* in, float* out)
{
    IDct<32, 0>(in, out);
}

// Only 18 sums are needed for the 36 outputs: the first half is antisymmetric and the second
// symmetric. For i = 2, u[2] gives y[2] and -y[15], and u[11] gives y[20] and y[33].
void Mp3Imdct36(const float* in, const float* win, float* overlap, float* out)
{
    float u[18];
    for (unsigned r = 0; r < 18; ++r)
    {
        const float* c = s_mp3.imdct36[r];
        float sum = 0;
        for (unsigned k = 0; k < 18; ++k)
            sum += c[k] * in[k];
        u[r] = sum;
    }
    float y[36];
    for (unsigned i = 0; i < 9; ++i)
    {
        y[i] = u[i];
        y[17 - i] = -u[i];
        y[18 + i] = u[9 + i];
        y[35 - i] = u[9 + i];
    }
    for (unsigned i = 0; i < 18; ++i)
    {
        // The saved half is added before the next line overwrites it with the second half of this
        // block, so blocks of a subband must come in stream order.
        out[i] = y[i] * win[i] + overlap[i];
        overlap[i] = y[18 + i] * win[18 + i];
    }
}

void Mp3PickKernels()
{
    IProbe(&s_mp3.hasSse, &s_mp3.has3dNow);
    s_mp3Best = MP3_KERNELS_PORTABLE;
    // The sets run from narrow to wide, so the last one available wins. The portable set is
    // available on every processor, so the call below succeeds.
    for (unsigned k = MP3_KERNELS_PORTABLE; k < MP3_KERNELS_COUNT; ++k)
        if (IKernelsAvailable(k))
            s_mp3Best = k;
    Mp3UseKernelsForTests(s_mp3Best);
}

// Forcing a set for a test does not change this value, so it can be passed back to
// Mp3UseKernelsForTests to restore the normal choice.
unsigned Mp3BestKernels()
{
    return s_mp3Best;
}

bool Mp3UseKernelsForTests(unsigned kernels)
{
    if (!IKernelsAvailable(kernels))
        return false;
    // Both pointers change one after the other without a lock, so no thread may be decoding during
    // the call. Decoder states carry over to the new set.
    s_mp3Synth = s_mp3KernelSets[kernels].synth;
    s_mp3ImdctLong = s_mp3KernelSets[kernels].imdctLong;
    return true;
}
