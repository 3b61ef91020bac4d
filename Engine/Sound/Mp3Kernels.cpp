// The hot kernels of the synthesis: the 32-point DCT and the windowing with 16-bit output, in a
// portable form and an SSE form picked at start-up by the processor's features.
#include "Engine/Sound/Mp3Local.h"

#include <cmath>
#include <cpuid.h>
#include <xmmintrin.h>

Mp3SynthOutProc s_mp3SynthOut = Mp3SynthOutScalar;
Mp3Imdct36Proc s_mp3Imdct36 = Mp3Imdct36Scalar;

namespace
{

// Lee's recursive split: the even outputs are the half-size DCT of the sums, the odd ones the
// sums of neighbours of the half-size DCT of the scaled differences.
template <unsigned N, unsigned Level> inline void IDct(const float* in, float* out)
{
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
            h[n] = (a - b) * scale[n];
        }
        IDct<N / 2, Level + 1>(g, G);
        IDct<N / 2, Level + 1>(h, H);
        for (unsigned k = 0; k + 1 < N / 2; ++k)
        {
            out[2 * k] = G[k];
            out[2 * k + 1] = H[k] + H[k + 1];
        }
        out[N - 2] = G[N / 2 - 1];
        out[N - 1] = H[N / 2 - 1];
    }
}

inline int16_t ISaturate(float v)
{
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
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & (1u << 23)))
        return;
    *sse = (d & (1u << 25)) != 0;
    unsigned maxExt = __get_cpuid_max(0x80000000u, nullptr);
    if (maxExt > 0x80000000u && __get_cpuid(0x80000001u, &a, &b, &c, &d))
        *amd3dNow = (d & (1u << 31)) != 0;
}

} // namespace

void Mp3Dct32(const float* in, float* out)
{
    IDct<32, 0>(in, out);
}

void Mp3SynthOutScalar(float (*ring)[64], unsigned slot, int16_t* out, unsigned stride)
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

void Mp3SynthOutSse(float (*ring)[64], unsigned slot, int16_t* out, unsigned stride)
{
    const float* win = s_mp3.synthWin;
    for (unsigned j = 0; j < 32; j += 4)
    {
        __m128 sum = _mm_setzero_ps();
        for (unsigned i = 0; i < 8; ++i)
        {
            __m128 a = _mm_load_ps(ring[(slot + 2 * i) & 15] + j);
            __m128 b = _mm_load_ps(ring[(slot + 2 * i + 1) & 15] + 32 + j);
            sum = _mm_add_ps(sum, _mm_mul_ps(a, _mm_load_ps(win + 64 * i + j)));
            sum = _mm_add_ps(sum, _mm_mul_ps(b, _mm_load_ps(win + 64 * i + 32 + j)));
        }
        // Round to nearest and saturate in the integer domain.
        __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        sum = _mm_min_ps(_mm_max_ps(sum, lo), hi);
        alignas(16) float v[4];
        _mm_store_ps(v, sum);
        for (unsigned k = 0; k < 4; ++k)
            out[(j + k) * stride] = (int16_t)lrintf(v[k]);
    }
}

void Mp3Imdct36Scalar(const float* in, float* u)
{
    for (unsigned r = 0; r < 18; ++r)
    {
        const float* c = s_mp3.imdct36[r];
        float sum = 0;
        for (unsigned k = 0; k < 18; ++k)
            sum += c[k] * in[k];
        u[r] = sum;
    }
}

// Four outputs at a time: each input scales a column of the transposed matrix.
void Mp3Imdct36Sse(const float* in, float* u)
{
    __m128 acc[5] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(),
                     _mm_setzero_ps()};
    for (unsigned k = 0; k < 18; ++k)
    {
        __m128 x = _mm_set1_ps(in[k]);
        const float* col = s_mp3.imdct36T[k];
        for (unsigned j = 0; j < 5; ++j)
            acc[j] = _mm_add_ps(acc[j], _mm_mul_ps(x, _mm_load_ps(col + 4 * j)));
    }
    alignas(16) float out[20];
    for (unsigned j = 0; j < 5; ++j)
        _mm_store_ps(out + 4 * j, acc[j]);
    for (unsigned r = 0; r < 18; ++r)
        u[r] = out[r];
}

void Mp3PickKernels()
{
    IProbe(&s_mp3.hasSse, &s_mp3.has3dNow);
    s_mp3SynthOut = s_mp3.hasSse ? Mp3SynthOutSse : Mp3SynthOutScalar;
    s_mp3Imdct36 = s_mp3.hasSse ? Mp3Imdct36Sse : Mp3Imdct36Scalar;
}

void Mp3UseSimdForTests(bool simd)
{
    s_mp3SynthOut = simd && s_mp3.hasSse ? Mp3SynthOutSse : Mp3SynthOutScalar;
    s_mp3Imdct36 = simd && s_mp3.hasSse ? Mp3Imdct36Sse : Mp3Imdct36Scalar;
}
