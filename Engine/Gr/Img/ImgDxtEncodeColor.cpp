#include "Engine/Gr/Img/ImgDxtLocal.h"
#include "Engine/Gr/Img/ImgLocal.h"

// The colour encoder minimises the squared RGB error. A tile of one colour takes the best pair
// for that colour from a table. Any other is projected on the principal axis of its texels; the
// end points are fitted by least squares to each texel's place between the extremes, then refitted
// for the indices they give, then improved by rounds that try single steps of one channel of one
// end point (all judged at once, each with its own indices). A tile whose first error is high
// (noise, fine detail) takes the short search: there a longer one gains little against the error
// that stays. The full search refits with the palette's own rounding, also starts from the
// extremes and from the best pair for the mean colour, and for DXT1 tries the three-colour mode
// when a first refit of it promises to win.

namespace
{

// Squared RGB error per texel of the first fit above which the short search is taken.
constexpr float IMG_DXT_SHORT_SEARCH_ERROR = 64.0f;
// Refits in a row (stopping earlier when one does not help) and rounds of steps per search.
constexpr int IMG_DXT_SHORT_REFITS = 1, IMG_DXT_SHORT_ROUNDS = 1;
constexpr int IMG_DXT_FULL_REFITS = 4, IMG_DXT_FULL_ROUNDS = 2;
// Span of each channel within which an opaque tile is taken as near solid: it keeps the best of
// its starting pairs (one of them the best pair for its mean colour) without a search.
constexpr int IMG_DXT_NARROW_RANGE = 2;
// Power iterations for the principal axis.
constexpr int IMG_DXT_AXIS_STEPS = 2;
static_assert(IMG_DXT_SHORT_REFITS >= 1 && IMG_DXT_FULL_REFITS >= IMG_DXT_SHORT_REFITS, "a search refits at least once");
static_assert(IMG_DXT_FULL_ROUNDS >= IMG_DXT_SHORT_ROUNDS, "the full search is the longer one");

IMG_DXT_INLINE float IImgDxtSum(const IImgVf& v)
{
    IImgVf4 s = __builtin_shufflevector(v, v, 0, 1, 2, 3) + __builtin_shufflevector(v, v, 4, 5, 6, 7);
    s += __builtin_shufflevector(s, s, 2, 3, 0, 1);
    s += __builtin_shufflevector(s, s, 1, 0, 3, 2);
    return s[0];
}

// Sums of eight vectors at once: lane k of *sums is the sum of the lanes of v[k]. (Results of
// 32-byte vectors go out through pointers: returning them by value is a calling-convention
// change on processors without AVX, which some compilers refuse.)
IMG_DXT_INLINE void IImgDxtSum8(const IImgVf v[8], IImgVf* sums)
{
    IImgVf h[4];
    for (unsigned i = 0; i < 4; ++i)
        h[i] = __builtin_shufflevector(v[2 * i], v[2 * i + 1], 0, 8, 2, 10, 4, 12, 6, 14) +
               __builtin_shufflevector(v[2 * i], v[2 * i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    IImgVf g[2];
    for (unsigned i = 0; i < 2; ++i)
        g[i] = __builtin_shufflevector(h[2 * i], h[2 * i + 1], 0, 1, 8, 9, 4, 5, 12, 13) +
               __builtin_shufflevector(h[2 * i], h[2 * i + 1], 2, 3, 10, 11, 6, 7, 14, 15);
    *sums = __builtin_shufflevector(g[0], g[1], 0, 1, 2, 3, 8, 9, 10, 11) +
            __builtin_shufflevector(g[0], g[1], 4, 5, 6, 7, 12, 13, 14, 15);
}

// The least lane value, in every lane of *least.
IMG_DXT_INLINE void IImgDxtMin(const IImgVf& lanes, IImgVf* least)
{
    IImgVf v = lanes;
    IImgVf x = __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
    v = x < v ? x : v;
    x = __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
    v = x < v ? x : v;
    x = __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    *least = x < v ? x : v;
}

// x / 3 for 0 <= x < 2^15.
template <class V>
IMG_DXT_INLINE V IImgDxtThird(const V& x)
{
    return (x * 21846) >> 16;
}

// Channel planes of RGB 565 values: red and blue expand from 5 bits, green from 6.
constexpr IImgVi4 s_imgDxtShift = {11, 5, 0, 0}, s_imgDxtMask = {31, 63, 31, 0};
constexpr IImgVi4 s_imgDxtUp = {3, 2, 3, 0}, s_imgDxtDown = {2, 4, 2, 0};

// Red, green and blue fields of an RGB 565 value.
IMG_DXT_INLINE IImgVi4 IImgDxtFields(uint32_t c)
{
    return ((IImgVi4{} + (int)c) >> s_imgDxtShift) & s_imgDxtMask;
}

IMG_DXT_INLINE IImgVi4 IImgDxtExpand(IImgVi4 v)
{
    return (v << s_imgDxtUp) | (v >> s_imgDxtDown);
}

IMG_DXT_INLINE IImgVi IImgDxtExpand5(const IImgVi& v)
{
    return (v << 3) | (v >> 2);
}

IMG_DXT_INLINE IImgVi IImgDxtExpand6(const IImgVi& v)
{
    return (v << 2) | (v >> 4);
}

// One tile, channel-major: 16 texels in two vectors of eight. Texels that take no part (not
// opaque) hold 0 in every channel and are masked out of every sum.
struct alignas(32) IImgDxtTile
{
    IImgVf r[2], g[2], b[2];
    IImgVf sq[2];    // r^2 + g^2 + b^2
    IImgVi live[2];  // all bits set for the texels that take part
    IImgVi4 sum;     // channel sums over those texels (red, green, blue)
    unsigned n;      // texels that take part
    bool partial;    // n < 16
    float sqSum;     // sum of sq over the texels that take part
    alignas(32) float texel[3][16]; // r, g, b of the texels that take part, one after the other
};

struct alignas(32) IImgDxtFit
{
    IImgVi idx[2];    // palette entry of each texel
    uint32_t c0, c1;  // RGB 565 end points as stored
    uint32_t indices; // index word
    float error;      // squared RGB error over the texels that take part
};

// The palette of a pair prepared for distances: |t - p|^2 = |t|^2 + q + t.m with m = -2p and
// q = |p|^2. All arithmetic here and in the evaluations is on whole numbers below 2^24, exact in
// single precision and so the same on every instruction set.
template <bool FOUR>
IMG_DXT_INLINE void IImgDxtPalette(uint32_t c0, uint32_t c1, float m[4][4], float q[4])
{
    IImgVi4 p[4];
    p[0] = IImgDxtExpand(IImgDxtFields(c0));
    p[1] = IImgDxtExpand(IImgDxtFields(c1));
    if (FOUR)
    {
        p[2] = IImgDxtThird(2 * p[0] + p[1] + 1);
        p[3] = IImgDxtThird(p[0] + 2 * p[1] + 1);
    }
    else
        p[2] = p[3] = (p[0] + p[1] + 1) >> 1;
    IImgVi4 sq[4];
    for (unsigned k = 0; k < 4; ++k)
    {
        const IImgVf4 mk = __builtin_convertvector(p[k] * -2, IImgVf4);
        __builtin_memcpy(m[k], &mk, 16);
        sq[k] = p[k] * p[k];
    }
    const IImgVi4 a = __builtin_shufflevector(sq[0], sq[1], 0, 4, 2, 6) + __builtin_shufflevector(sq[0], sq[1], 1, 5, 3, 7);
    const IImgVi4 b = __builtin_shufflevector(sq[2], sq[3], 0, 4, 2, 6) + __builtin_shufflevector(sq[2], sq[3], 1, 5, 3, 7);
    const IImgVf4 qv = __builtin_convertvector(
        __builtin_shufflevector(a, b, 0, 1, 4, 5) + __builtin_shufflevector(a, b, 2, 3, 6, 7), IImgVf4);
    __builtin_memcpy(q, &qv, 16);
}

// Nearest palette entry for every texel (the first of equal ones), the index word and the error.
template <bool FOUR>
IMG_DXT_INLINE float IImgDxtEval(const IImgDxtTile& t, uint32_t c0, uint32_t c1, IImgDxtFit* fit)
{
    constexpr unsigned entries = FOUR ? 4 : 3;
    alignas(16) float m[4][4], q[4];
    IImgDxtPalette<FOUR>(c0, c1, m, q);
    const IImgVi shifts[2] = {{0, 2, 4, 6, 8, 10, 12, 14}, {16, 18, 20, 22, 24, 26, 28, 30}};
    IImgVf err = {};
    IImgVi packed = {};
    for (unsigned v = 0; v < 2; ++v)
    {
        IImgVf best = q[0] + t.r[v] * m[0][0] + t.g[v] * m[0][1] + t.b[v] * m[0][2];
        IImgVi idx = {};
        for (unsigned k = 1; k < entries; ++k)
        {
            const IImgVf s = q[k] + t.r[v] * m[k][0] + t.g[v] * m[k][1] + t.b[v] * m[k][2];
            const IImgVi lt = s < best;
            idx = lt ? IImgVi{} + (int)k : idx;
            best = lt ? s : best;
        }
        IImgVf d = t.sq[v] + best;
        if (t.partial)
        {
            d = (IImgVf)((IImgVi)d & t.live[v]);
            idx |= ~t.live[v] & 3;
        }
        err += d;
        fit->idx[v] = idx;
        packed |= idx << shifts[v];
    }
    fit->indices = IImgDxtOr(packed);
    fit->c0 = c0;
    fit->c1 = c1;
    fit->error = IImgDxtSum(err);
    return fit->error;
}

// The errors of eight pairs at once, one pair per lane.
template <bool FOUR>
IMG_DXT_INLINE IImgVf IImgDxtEvalPairs(const IImgDxtTile& t, const IImgVi& c0, const IImgVi& c1)
{
    IImgVi p[4][3];
    p[0][0] = IImgDxtExpand5(c0 >> 11), p[0][1] = IImgDxtExpand6((c0 >> 5) & 63), p[0][2] = IImgDxtExpand5(c0 & 31);
    p[1][0] = IImgDxtExpand5(c1 >> 11), p[1][1] = IImgDxtExpand6((c1 >> 5) & 63), p[1][2] = IImgDxtExpand5(c1 & 31);
    for (unsigned c = 0; c < 3; ++c)
    {
        if (FOUR)
        {
            p[2][c] = IImgDxtThird(2 * p[0][c] + p[1][c] + 1);
            p[3][c] = IImgDxtThird(p[0][c] + 2 * p[1][c] + 1);
        }
        else
            p[2][c] = (p[0][c] + p[1][c] + 1) >> 1;
    }
    constexpr unsigned entries = FOUR ? 4 : 3;
    IImgVf m[4][3], q[4];
    for (unsigned k = 0; k < entries; ++k)
    {
        q[k] = __builtin_convertvector(p[k][0] * p[k][0] + p[k][1] * p[k][1] + p[k][2] * p[k][2], IImgVf);
        for (unsigned c = 0; c < 3; ++c)
            m[k][c] = __builtin_convertvector(p[k][c] * -2, IImgVf);
    }
    // Two sums to shorten the chain of additions.
    IImgVf err[2] = {IImgVf{} + t.sqSum, IImgVf{}};
    for (unsigned i = 0; i < t.n; ++i)
    {
        const float r = t.texel[0][i], g = t.texel[1][i], b = t.texel[2][i];
        IImgVf best = q[0] + r * m[0][0] + g * m[0][1] + b * m[0][2];
        for (unsigned k = 1; k < entries; ++k)
        {
            const IImgVf s = q[k] + r * m[k][0] + g * m[k][1] + b * m[k][2];
            best = s < best ? s : best;
        }
        err[i & 1] += best;
    }
    return err[0] + err[1];
}

// Least-squares end points with the indices fixed. Entry k of the palette stands for
// (al_k e0 + (s - al_k) e1) / s, so the error of each channel is a quadratic in its two end-point
// values with the same coefficients for every channel:
//   A e0^2 + 2 B e0 e1 + C e1^2 - 2 X e0 - 2 Y e1 (times s^2, plus a constant)
// with A, B and C from the counts on each entry and X, Y from the channel's sums. The solution is
// returned in quantised units, rounded down and kept within the channel's range.
struct IImgDxtNormal
{
    int A, B, C;
    IImgVi4 X, Y; // per channel
};

IMG_DXT_INLINE bool IImgDxtSolve(const IImgDxtNormal& e, IImgVi4* f0, IImgVi4* f1)
{
    const int64_t det = (int64_t)e.A * e.C - (int64_t)e.B * e.B;
    if (det == 0)
        return false;
    const IImgVi4 num0 = e.X * e.C - e.Y * e.B, num1 = e.Y * e.A - e.X * e.B;
    const float den = (float)(det * 255);
    const IImgVf4 x0 = __builtin_convertvector(num0 * s_imgDxtMask, IImgVf4) / den;
    const IImgVf4 x1 = __builtin_convertvector(num1 * s_imgDxtMask, IImgVf4) / den;
    IImgVi4 v0 = __builtin_convertvector(x0, IImgVi4), v1 = __builtin_convertvector(x1, IImgVi4);
    v0 = v0 < 0 ? IImgVi4{} : v0 > s_imgDxtMask ? s_imgDxtMask : v0;
    v1 = v1 < 0 ? IImgVi4{} : v1 > s_imgDxtMask ? s_imgDxtMask : v1;
    *f0 = v0;
    *f1 = v1;
    return true;
}

IMG_DXT_INLINE uint32_t IImgDxtPack(IImgVi4 v)
{
    return (uint32_t)(v[0] << 11 | v[1] << 5 | v[2]);
}

// Fast refit: the palette's rounding is left out and each channel takes the best of the four
// quantised pairs around the solution. `a` holds each texel's weight of e0 (x3 four colours, x2
// three colours; 0 for texels that take no part).
template <bool FOUR>
IMG_DXT_INLINE bool IImgDxtRefitWeights(const IImgDxtTile& t, const IImgVf a[2], uint32_t* e0, uint32_t* e1)
{
    constexpr int s = FOUR ? 3 : 2;
    const IImgVf v[8] = {a[0] + a[1], a[0] * a[0] + a[1] * a[1], a[0] * t.r[0] + a[1] * t.r[1],
                         a[0] * t.g[0] + a[1] * t.g[1], a[0] * t.b[0] + a[1] * t.b[1], IImgVf{}, IImgVf{}, IImgVf{}};
    IImgVf sums;
    IImgDxtSum8(v, &sums);
    const int sa = (int)sums[0], saa = (int)sums[1], n = (int)t.n;
    IImgDxtNormal e;
    e.A = saa, e.B = s * sa - saa, e.C = s * s * n - 2 * s * sa + saa;
    const IImgVi4 xs = {(int)sums[2], (int)sums[3], (int)sums[4], 0};
    e.X = s * xs, e.Y = s * (s * t.sum - xs);
    IImgVi4 f0, f1;
    if (!IImgDxtSolve(e, &f0, &f1))
        return false;
    const IImgVi4 top = s_imgDxtMask - 1;
    f0 = f0 > top ? top : f0;
    f1 = f1 > top ? top : f1;
    const IImgVi4 ea0 = IImgDxtExpand(f0), ea1 = IImgDxtExpand(f0 + 1);
    const IImgVi4 eb0 = IImgDxtExpand(f1), eb1 = IImgDxtExpand(f1 + 1);
    auto q = [&](IImgVi4 ea, IImgVi4 eb) { return ea * (e.A * ea + 2 * e.B * eb - 2 * e.X) + eb * (e.C * eb - 2 * e.Y); };
    const IImgVi4 q00 = q(ea0, eb0), q01 = q(ea0, eb1), q10 = q(ea1, eb0), q11 = q(ea1, eb1);
    // The least of the four; the first of equal ones.
    const IImgVi4 up01 = q01 < q00, up11 = q11 < q10;
    const IImgVi4 up0 = (up11 ? q11 : q10) < (up01 ? q01 : q00);
    *e0 = IImgDxtPack(f0 + (up0 & 1));
    *e1 = IImgDxtPack(f1 + ((up0 ? up11 : up01) & 1));
    return true;
}

template <bool FOUR>
IMG_DXT_INLINE bool IImgDxtRefitFast(const IImgDxtTile& t, const IImgDxtFit& fit, uint32_t* e0, uint32_t* e1)
{
    // Entries 0, 1, 2, 3 weigh 3, 0, 2, 1 (four colours) or 2, 0, 1 (three colours).
    const IImgVi weights = IImgVi{} + (FOUR ? 0x1203 : 0x0102);
    IImgVf a[2];
    for (unsigned h = 0; h < 2; ++h)
        a[h] = __builtin_convertvector((weights >> (fit.idx[h] << 2)) & 15 & t.live[h], IImgVf);
    return IImgDxtRefitWeights<FOUR>(t, a, e0, e1);
}

// Exact refit: the error of a channel is reckoned from the count and sum of the texels on each
// entry with the palette's own rounding, over the quantised values from one below to two above
// the solution.
template <bool FOUR>
IMG_DXT_INLINE bool IImgDxtRefitExact(const IImgDxtTile& t, const IImgDxtFit& fit, uint32_t* e0, uint32_t* e1)
{
    // Count and channel sums of entries 1 to 3; entry 0 holds the rest.
    IImgVf v[16];
    const IImgVi one = (IImgVi)(IImgVf{} + 1.0f);
    for (unsigned k = 1; k < 4; ++k)
    {
        IImgVi mask[2];
        for (unsigned h = 0; h < 2; ++h)
            mask[h] = FOUR || k < 3 ? (fit.idx[h] == (int)k) & t.live[h] : IImgVi{};
        v[4 * k - 4] = (IImgVf)(one & mask[0]) + (IImgVf)(one & mask[1]);
        v[4 * k - 3] = (IImgVf)((IImgVi)t.r[0] & mask[0]) + (IImgVf)((IImgVi)t.r[1] & mask[1]);
        v[4 * k - 2] = (IImgVf)((IImgVi)t.g[0] & mask[0]) + (IImgVf)((IImgVi)t.g[1] & mask[1]);
        v[4 * k - 1] = (IImgVf)((IImgVi)t.b[0] & mask[0]) + (IImgVf)((IImgVi)t.b[1] & mask[1]);
    }
    v[12] = v[13] = v[14] = v[15] = IImgVf{};
    IImgVf s0, s1;
    IImgDxtSum8(v, &s0);
    IImgDxtSum8(v + 8, &s1);
    IImgVi4 n[4], sum[4]; // n[k] in every lane; sum[k] per channel
    n[1] = IImgVi4{} + (int)s0[0], n[2] = IImgVi4{} + (int)s0[4], n[3] = IImgVi4{} + (int)s1[0];
    sum[1] = __builtin_convertvector(__builtin_shufflevector(s0, s0, 1, 2, 3, 0), IImgVi4);
    sum[2] = __builtin_convertvector(__builtin_shufflevector(s0, s0, 5, 6, 7, 4), IImgVi4);
    sum[3] = __builtin_convertvector(__builtin_shufflevector(s1, s1, 1, 2, 3, 0), IImgVi4);
    sum[1][3] = sum[2][3] = sum[3][3] = 0;
    n[0] = (int)t.n - n[1] - n[2] - n[3];
    sum[0] = t.sum - sum[1] - sum[2] - sum[3];

    constexpr int s = FOUR ? 3 : 2;
    constexpr int al[4] = {FOUR ? 3 : 2, 0, FOUR ? 2 : 1, FOUR ? 1 : 0};
    IImgDxtNormal e = {};
    for (unsigned k = 0; k < (FOUR ? 4u : 3u); ++k)
    {
        e.A += n[k][0] * al[k] * al[k];
        e.B += n[k][0] * al[k] * (s - al[k]);
        e.C += n[k][0] * (s - al[k]) * (s - al[k]);
        e.X += s * al[k] * sum[k];
        e.Y += s * (s - al[k]) * sum[k];
    }
    IImgVi4 f0 = IImgDxtFields(fit.c0), f1 = IImgDxtFields(fit.c1);
    IImgDxtSolve(e, &f0, &f1);

    const IImgVi d0 = {-1, -1, -1, -1, 0, 0, 0, 0}, d1 = {-1, 0, 1, 2, -1, 0, 1, 2};
    IImgVi4 r0, r1;
    for (unsigned c = 0; c < 3; ++c)
    {
        const int mx = s_imgDxtMask[c];
        const float nk[4] = {(float)n[0][0], (float)n[1][0], (float)n[2][0], (float)n[3][0]};
        const float sk[4] = {(float)(2 * sum[0][c]), (float)(2 * sum[1][c]), (float)(2 * sum[2][c]), (float)(2 * sum[3][c])};
        IImgVf best = IImgVf{} + 3.4e38f;
        IImgVi b0 = {}, b1 = {};
        for (int half = 0; half < 2; ++half)
        {
            IImgVi v0 = f0[c] + d0 + 2 * half, v1 = f1[c] + d1;
            v0 = v0 < 0 ? IImgVi{} : v0 > mx ? IImgVi{} + mx : v0;
            v1 = v1 < 0 ? IImgVi{} : v1 > mx ? IImgVi{} + mx : v1;
            const IImgVi a = c == 1 ? IImgDxtExpand6(v0) : IImgDxtExpand5(v0);
            const IImgVi b = c == 1 ? IImgDxtExpand6(v1) : IImgDxtExpand5(v1);
            const IImgVi p2 = FOUR ? IImgDxtThird(2 * a + b + 1) : (a + b + 1) >> 1;
            const IImgVf fa = __builtin_convertvector(a, IImgVf), fb = __builtin_convertvector(b, IImgVf);
            const IImgVf f2 = __builtin_convertvector(p2, IImgVf);
            IImgVf err = fa * (nk[0] * fa - sk[0]) + fb * (nk[1] * fb - sk[1]) + f2 * (nk[2] * f2 - sk[2]);
            if (FOUR)
            {
                const IImgVf f3 = __builtin_convertvector(IImgDxtThird(a + 2 * b + 1), IImgVf);
                err += f3 * (nk[3] * f3 - sk[3]);
            }
            const IImgVi lt = err < best;
            best = lt ? err : best;
            b0 = lt ? v0 : b0;
            b1 = lt ? v1 : b1;
        }
        IImgVf least;
        IImgDxtMin(best, &least);
        const int lane = __builtin_ctz(IImgDxtBits(best == least));
        r0[c] = b0[lane];
        r1[c] = b1[lane];
    }
    *e0 = IImgDxtPack(r0);
    *e1 = IImgDxtPack(r1);
    return true;
}

// Puts a candidate pair in the order of the mode (c0 > c1 for four colours, c0 <= c1 for three).
template <bool FOUR>
IMG_DXT_INLINE void IImgDxtOrder(uint32_t* c0, uint32_t* c1)
{
    if (FOUR ? *c0 < *c1 : *c0 > *c1)
    {
        const uint32_t swap = *c0;
        *c0 = *c1;
        *c1 = swap;
    }
    if (FOUR && *c0 == *c1)
    {
        // Equal end points read as three colours; keep the pair four-colour.
        if ((*c0 & 31) == 31)
            --*c1;
        else
            ++*c0;
    }
}

// Evaluates a candidate pair and keeps it when it beats `best`.
template <bool FOUR>
IMG_DXT_INLINE bool IImgDxtTry(const IImgDxtTile& t, uint32_t c0, uint32_t c1, IImgDxtFit* best)
{
    IImgDxtOrder<FOUR>(&c0, &c1);
    if (c0 == best->c0 && c1 == best->c1)
        return false;
    IImgDxtFit fit;
    if (IImgDxtEval<FOUR>(t, c0, c1, &fit) >= best->error)
        return false;
    *best = fit;
    return true;
}

template <bool FOUR, bool EXACT>
IMG_DXT_INLINE void IImgDxtRefitLoop(const IImgDxtTile& t, IImgDxtFit* fit, int passes)
{
    for (int pass = 0; pass < passes && fit->error > 0; ++pass)
    {
        uint32_t e0, e1;
        const bool solved = EXACT ? IImgDxtRefitExact<FOUR>(t, *fit, &e0, &e1) : IImgDxtRefitFast<FOUR>(t, *fit, &e0, &e1);
        if (!solved || !IImgDxtTry<FOUR>(t, e0, e1, fit))
            break;
    }
}

// Refits until they stop helping, then rounds of the best single step of one channel of one end
// point (all judged at once, each with its own indices), refitting after every move. The full
// search steps every channel; the short one red and green only.
template <bool FOUR, bool FULL>
IMG_DXT_INLINE void IImgDxtRefine(const IImgDxtTile& t, IImgDxtFit* fit, int passes, int rounds)
{
    IImgDxtRefitLoop<FOUR, FULL>(t, fit, passes);
    for (int round = 0; round < rounds && fit->error > 0; ++round)
    {
        // Lanes 0-7 step red and green, lanes 8-11 blue, of one end point up or down; a step that
        // leaves its channel's range keeps the current pair, as do lanes 12-15.
        static const IImgVi s_step[2][2] = {{{2048, -2048, 0, 0, 32, -32, 0, 0}, {1, -1, 0, 0, 0, 0, 0, 0}},
                                            {{0, 0, 2048, -2048, 0, 0, 32, -32}, {0, 0, 1, -1, 0, 0, 0, 0}}};
        static const IImgVi s_field[2] = {{0xF800, 0xF800, 0xF800, 0xF800, 0x7E0, 0x7E0, 0x7E0, 0x7E0},
                                          {0x1F, 0x1F, 0x1F, 0x1F, 0, 0, 0, 0}};
        IImgVi c0[2], c1[2];
        IImgVf err[2];
        err[1] = IImgVf{} + 3.4e38f;
        for (unsigned h = 0; h < (FULL ? 2u : 1u); ++h)
        {
            const IImgVi a0 = IImgVi{} + (int)fit->c0, a1 = IImgVi{} + (int)fit->c1;
            IImgVi n0 = a0 + s_step[0][h], n1 = a1 + s_step[1][h];
            const IImgVi ok = ((n0 & s_field[h]) - (a0 & s_field[h]) == s_step[0][h]) &
                              ((n1 & s_field[h]) - (a1 & s_field[h]) == s_step[1][h]);
            n0 = ok ? n0 : a0;
            n1 = ok ? n1 : a1;
            const IImgVi swap = FOUR ? n0 < n1 : n0 > n1;
            IImgVi x0 = swap ? n1 : n0, x1 = swap ? n0 : n1;
            if (FOUR)
            {
                // Equal end points read as three colours; keep the pair four-colour.
                const IImgVi same = x0 == x1, blueTop = (x0 & 31) == 31;
                x1 -= same & blueTop & 1;
                x0 += same & ~blueTop & 1;
            }
            c0[h] = x0;
            c1[h] = x1;
            err[h] = IImgDxtEvalPairs<FOUR>(t, x0, x1);
        }
        IImgVf least;
        IImgDxtMin(err[0] < err[1] ? err[0] : err[1], &least);
        if (least[0] >= fit->error)
            break;
        const unsigned pick = (unsigned)__builtin_ctz(IImgDxtBits(err[0] == least) | IImgDxtBits(err[1] == least) << 8);
        IImgDxtEval<FOUR>(t, (uint32_t)c0[pick >> 3][pick & 7], (uint32_t)c1[pick >> 3][pick & 7], fit);
        IImgDxtRefitLoop<FOUR, FULL>(t, fit, passes);
    }
}

IMG_DXT_INLINE void IImgDxtNoFit(IImgDxtFit* fit)
{
    fit->c0 = fit->c1 = 0x10000; // no pair yet
    fit->idx[0] = fit->idx[1] = IImgVi{};
    fit->indices = 0;
    fit->error = 3.4e38f;
}

// Principal axis of the texels by power iteration on their covariance, in whole numbers: the
// axis comes out the same on every instruction set.
IMG_DXT_INLINE void IImgDxtAxis(const IImgDxtTile& t, float axis[3])
{
    const IImgVf r0 = t.r[0], r1 = t.r[1], g0 = t.g[0], g1 = t.g[1], b0 = t.b[0], b1 = t.b[1];
    const IImgVf prods[8] = {r0 * r0 + r1 * r1, g0 * g0 + g1 * g1, b0 * b0 + b1 * b1, r0 * g0 + r1 * g1,
                             r0 * b0 + r1 * b1, g0 * b0 + g1 * b1, IImgVf{}, IImgVf{}};
    IImgVf sums;
    IImgDxtSum8(prods, &sums);
    const int64_t n = t.n, sr = t.sum[0], sg = t.sum[1], sb = t.sum[2];
    int64_t c[3][3];
    c[0][0] = n * (int64_t)sums[0] - sr * sr;
    c[1][1] = n * (int64_t)sums[1] - sg * sg;
    c[2][2] = n * (int64_t)sums[2] - sb * sb;
    c[0][1] = c[1][0] = n * (int64_t)sums[3] - sr * sg;
    c[0][2] = c[2][0] = n * (int64_t)sums[4] - sr * sb;
    c[1][2] = c[2][1] = n * (int64_t)sums[5] - sg * sb;
    // Start from the column of the largest variance, which is never orthogonal to the axis.
    unsigned k = c[1][1] > c[0][0] ? 1 : 0;
    k = c[2][2] > c[k][k] ? 2 : k;
    int64_t v[3] = {c[0][k], c[1][k], c[2][k]};
    for (int it = 0;; ++it)
    {
        // Scale to at most 12 bits so that the next product stays within 64 bits and the
        // projections within single precision.
        const int64_t m0 = v[0] < 0 ? -v[0] : v[0], m1 = v[1] < 0 ? -v[1] : v[1], m2 = v[2] < 0 ? -v[2] : v[2];
        const int64_t mx = (m0 > m1 ? m0 : m1) > m2 ? (m0 > m1 ? m0 : m1) : m2;
        const int bitLen = 64 - __builtin_clzll((uint64_t)mx | 1);
        for (unsigned i = 0; i < 3; ++i)
            v[i] = bitLen > 12 ? v[i] >> (bitLen - 12) : v[i] * ((int64_t)1 << (12 - bitLen));
        if (it == IMG_DXT_AXIS_STEPS)
            break;
        int64_t w[3];
        for (unsigned i = 0; i < 3; ++i)
            w[i] = c[i][0] * v[0] + c[i][1] * v[1] + c[i][2] * v[2];
        v[0] = w[0], v[1] = w[1], v[2] = w[2];
    }
    axis[0] = (float)v[0], axis[1] = (float)v[1], axis[2] = (float)v[2];
}

IMG_DXT_INLINE uint32_t IImgDxt565(uint32_t argb)
{
    return ImgReduce5((argb >> 16) & 0xFF) << 11 | ImgReduce6((argb >> 8) & 0xFF) << 5 | ImgReduce5(argb & 0xFF);
}

// Solid tiles: per channel and 8-bit value, the end points whose palette entry comes closest, for
// the entry a third of the way (four colours) and the midpoint (three colours).
struct IImgDxtSolidFit
{
    uint8_t a, b, err;
};

struct IImgDxtSolidTables
{
    IImgDxtSolidFit fit[2][2][256]; // [midpoint][green][value]
};

constexpr IImgDxtSolidTables IImgDxtMakeSolidTables()
{
    IImgDxtSolidTables tables{};
    for (int mid = 0; mid < 2; ++mid)
        for (int green = 0; green < 2; ++green)
        {
            // Every value some pair reaches, with the pair of least spread that reaches it; then
            // each 8-bit value takes the nearest value reached.
            const int bits = green ? 6 : 5, m = (1 << bits) - 1;
            IImgDxtSolidFit hit[256] = {};
            int spread[256] = {};
            for (int v = 0; v < 256; ++v)
                spread[v] = 1 << 30;
            for (int a = 0; a <= m; ++a)
                for (int b = 0; b <= m; ++b)
                {
                    const int ea = bits == 5 ? (a << 3) | (a >> 2) : (a << 2) | (a >> 4);
                    const int eb = bits == 5 ? (b << 3) | (b >> 2) : (b << 2) | (b >> 4);
                    const int p = mid ? (ea + eb + 1) / 2 : (2 * ea + eb + 1) / 3;
                    const int d = a > b ? a - b : b - a;
                    if (d < spread[p])
                    {
                        spread[p] = d;
                        hit[p] = {(uint8_t)a, (uint8_t)b, 0};
                    }
                }
            for (int x = 0; x < 256; ++x)
                for (int d = 0;; ++d)
                {
                    const int p = x - d >= 0 && spread[x - d] < (1 << 30) ? x - d : x + d <= 255 && spread[x + d] < (1 << 30) ? x + d : -1;
                    if (p >= 0)
                    {
                        tables.fit[mid][green][x] = {hit[p].a, hit[p].b, (uint8_t)d};
                        break;
                    }
                }
        }
    return tables;
}

constexpr IImgDxtSolidTables s_imgDxtSolid = IImgDxtMakeSolidTables();

// The best pair for one colour and the index that holds it; `mode` 0 four colours only, 1 either,
// 2 three colours only.
struct IImgDxtSolidPair
{
    uint32_t c0, c1, index;
};

IImgDxtSolidPair IImgDxtSolid(uint32_t rgb, unsigned mode)
{
    const uint32_t x[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
    static constexpr unsigned s_shift[3] = {11, 5, 0};
    uint32_t pair[2][2] = {};
    int err[2] = {1 << 30, 1 << 30};
    for (unsigned mid = mode == 2 ? 1 : 0; mid < (mode == 0 ? 1u : 2u); ++mid)
    {
        err[mid] = 0;
        for (unsigned c = 0; c < 3; ++c)
        {
            const IImgDxtSolidFit& f = s_imgDxtSolid.fit[mid][c == 1][x[c]];
            pair[mid][0] |= (uint32_t)f.a << s_shift[c];
            pair[mid][1] |= (uint32_t)f.b << s_shift[c];
            err[mid] += f.err * f.err;
        }
    }
    IImgDxtSolidPair s;
    if (err[0] <= err[1])
    {
        s = {pair[0][0], pair[0][1], 2};
        if (s.c0 == s.c1)
        {
            // Exactly representable: one end point holds the colour, the other is one step away.
            if ((s.c0 & 31) == 31)
                --s.c1, s.index = 0;
            else
                ++s.c0, s.index = 1;
        }
        else if (s.c0 < s.c1)
            s = {s.c1, s.c0, 3};
    }
    else
    {
        const bool order = pair[1][0] < pair[1][1];
        s = {order ? pair[1][0] : pair[1][1], order ? pair[1][1] : pair[1][0], 2};
    }
    return s;
}

// One colour over every texel that takes part, the others transparent.
void IImgDxtEncodeSolid(uint32_t out[2], uint32_t rgb, uint32_t liveMask, unsigned mode)
{
    const IImgDxtSolidPair s = IImgDxtSolid(rgb, mode);
    uint32_t indices = 0;
    for (unsigned i = 0; i < 16; ++i)
        indices |= (liveMask >> i & 1 ? s.index : 3) << (2 * i);
    out[0] = s.c0 | s.c1 << 16;
    out[1] = indices;
}

// Whether every channel of an opaque tile spans at most IMG_DXT_NARROW_RANGE.
IMG_DXT_INLINE bool IImgDxtNarrow(const IImgDxtTile& t)
{
    const IImgVf lanes[3][2] = {{t.r[0], t.r[1]}, {t.g[0], t.g[1]}, {t.b[0], t.b[1]}};
    bool narrow = true;
    for (unsigned c = 0; c < 3; ++c)
    {
        const IImgVf* v = lanes[c];
        IImgVf negHi, least;
        IImgDxtMin(-(v[0] > v[1] ? v[0] : v[1]), &negHi);
        IImgDxtMin(v[0] < v[1] ? v[0] : v[1], &least);
        const float hi = -negHi[0], lo = least[0];
        narrow = narrow && hi - lo <= IMG_DXT_NARROW_RANGE;
    }
    return narrow;
}

template <bool FOUR>
IMG_DXT_INLINE void IImgDxtSearch(const IImgDxtTile& t, IImgDxtFit* fit, bool full)
{
    if (full)
        IImgDxtRefine<FOUR, true>(t, fit, IMG_DXT_FULL_REFITS, IMG_DXT_FULL_ROUNDS);
    else
        IImgDxtRefine<FOUR, false>(t, fit, IMG_DXT_SHORT_REFITS, IMG_DXT_SHORT_ROUNDS);
}

template <bool QUICK>
IMG_DXT_INLINE void IImgDxtEncodeColorBody(uint32_t out[2], const uint32_t texels[16], uint32_t threshold,
                                           bool threeOpaque)
{
    const uint32_t limit = threshold << 24;
    IImgVu px[2];
    __builtin_memcpy(px, texels, 64);
    const IImgVi live[2] = {(IImgVi)(px[0] >= limit), (IImgVi)(px[1] >= limit)};
    const uint32_t liveMask = IImgDxtBits(live[0]) | IImgDxtBits(live[1]) << 8;
    if (!liveMask)
    {
        const uint32_t c = ImgArgbTo565(texels[0]);
        out[0] = c ? (c - 1) | c << 16 : 0 | 1u << 16;
        out[1] = 0xFFFFFFFFu;
        return;
    }
    const bool four = liveMask == 0xFFFF;
    const int first = (int)(texels[__builtin_ctz(liveMask)] & 0xFFFFFF);
    const IImgVi other[2] = {((IImgVi)px[0] & 0xFFFFFF) != first, ((IImgVi)px[1] & 0xFFFFFF) != first};
    if (!IImgDxtOr((other[0] & live[0]) | (other[1] & live[1])))
    {
        IImgDxtEncodeSolid(out, (uint32_t)first, liveMask, !four ? 2 : threeOpaque ? 1 : 0);
        return;
    }

    IImgDxtTile t;
    t.n = (unsigned)__builtin_popcount(liveMask);
    t.partial = !four;
    for (unsigned v = 0; v < 2; ++v)
    {
        t.live[v] = live[v];
        t.r[v] = __builtin_convertvector((IImgVi)((px[v] >> 16) & 0xFF) & live[v], IImgVf);
        t.g[v] = __builtin_convertvector((IImgVi)((px[v] >> 8) & 0xFF) & live[v], IImgVf);
        t.b[v] = __builtin_convertvector((IImgVi)(px[v] & 0xFF) & live[v], IImgVf);
        t.sq[v] = t.r[v] * t.r[v] + t.g[v] * t.g[v] + t.b[v] * t.b[v];
        __builtin_memcpy(t.texel[0] + 8 * v, &t.r[v], 32);
        __builtin_memcpy(t.texel[1] + 8 * v, &t.g[v], 32);
        __builtin_memcpy(t.texel[2] + 8 * v, &t.b[v], 32);
    }
    if (t.partial)
    {
        unsigned k = 0;
        for (unsigned i = 0; i < 16; ++i)
            if (liveMask >> i & 1)
            {
                for (unsigned c = 0; c < 3; ++c)
                    t.texel[c][k] = t.texel[c][i];
                ++k;
            }
    }
    {
        const IImgVf v[8] = {t.r[0] + t.r[1], t.g[0] + t.g[1], t.b[0] + t.b[1], t.sq[0] + t.sq[1], IImgVf{}, IImgVf{}, IImgVf{}, IImgVf{}};
        IImgVf sums;
    IImgDxtSum8(v, &sums);
        t.sum = IImgVi4{(int)sums[0], (int)sums[1], (int)sums[2], 0};
        t.sqSum = sums[3];
    }

    // The texels along their principal axis: the extremes, and each texel's place between them
    // to the nearest third (half for three colours) as the weights of a first least-squares fit.
    // Projections are whole numbers below 2^23.
    float axis[3];
    IImgDxtAxis(t, axis);
    IImgVf p[2], lo[2], hi[2];
    for (unsigned v = 0; v < 2; ++v)
    {
        p[v] = t.r[v] * axis[0] + t.g[v] * axis[1] + t.b[v] * axis[2];
        lo[v] = t.live[v] ? p[v] : IImgVf{} + 3.4e38f;
        hi[v] = t.live[v] ? -p[v] : IImgVf{} + 3.4e38f;
    }
    IImgVf least, most;
    IImgDxtMin(lo[0] < lo[1] ? lo[0] : lo[1], &least);
    IImgDxtMin(hi[0] < hi[1] ? hi[0] : hi[1], &most);
    const unsigned at0 = (unsigned)__builtin_ctz(IImgDxtBits(hi[0] == most) | IImgDxtBits(hi[1] == most) << 8);
    const unsigned at1 = (unsigned)__builtin_ctz(IImgDxtBits(lo[0] == least) | IImgDxtBits(lo[1] == least) << 8);
    const uint32_t cHi = IImgDxt565(texels[at0]), cLo = IImgDxt565(texels[at1]);
    const int range = (int)(-most[0] - least[0]);
    IImgVf a[2];
    for (unsigned v = 0; v < 2; ++v)
    {
        const IImgVi d = __builtin_convertvector(p[v] - least, IImgVi) * (four ? 6 : 4);
        const IImgVi level = four ? -((d >= range) + (d >= 3 * range) + (d >= 5 * range)) : -((d >= range) + (d >= 3 * range));
        a[v] = __builtin_convertvector(level & t.live[v], IImgVf);
    }

    const int half = (int)t.n / 2;
    const uint32_t mean = (uint32_t)((t.sum[0] + half) / (int)t.n) << 16 | (uint32_t)((t.sum[1] + half) / (int)t.n) << 8 |
                          (uint32_t)((t.sum[2] + half) / (int)t.n);
    IImgDxtFit best;
    IImgDxtNoFit(&best);
    uint32_t e0, e1;
    if (four)
    {
        if (!IImgDxtRefitWeights<true>(t, a, &e0, &e1))
            e0 = cHi, e1 = cLo;
        IImgDxtTry<true>(t, e0, e1, &best);
        if (QUICK)
        {
            // The quick encoder: the first fit, the extremes, then one refit for the indices.
            IImgDxtTry<true>(t, cHi, cLo, &best);
            IImgDxtRefitLoop<true, false>(t, &best, 1);
            out[0] = best.c0 | best.c1 << 16;
            out[1] = best.indices;
            return;
        }
        const bool full = best.error <= IMG_DXT_SHORT_SEARCH_ERROR * 16;
        if (full)
        {
            // The full search also starts from the extremes and from the best pair for the mean
            // colour; a tile within a narrow box of colours keeps the best of these.
            const IImgDxtSolidPair solid = IImgDxtSolid(mean, 0);
            IImgDxtTry<true>(t, cHi, cLo, &best);
            IImgDxtTry<true>(t, solid.c0, solid.c1, &best);
            if (!IImgDxtNarrow(t))
                IImgDxtSearch<true>(t, &best, true);
        }
        else
            IImgDxtSearch<true>(t, &best, false);
        if (threeOpaque && full && best.error > 0)
        {
            IImgDxtFit three;
            IImgDxtNoFit(&three);
            IImgDxtTry<false>(t, best.c1, best.c0, &three);
            IImgDxtRefitLoop<false, false>(t, &three, 1);
            if (three.error < best.error)
            {
                IImgDxtSearch<false>(t, &three, true);
                best = three;
            }
        }
    }
    else
    {
        if (!IImgDxtRefitWeights<false>(t, a, &e0, &e1))
            e0 = cLo, e1 = cHi;
        IImgDxtTry<false>(t, e0, e1, &best);
        const bool full = best.error <= IMG_DXT_SHORT_SEARCH_ERROR * (float)t.n;
        if (full)
        {
            const IImgDxtSolidPair solid = IImgDxtSolid(mean, 2);
            IImgDxtTry<false>(t, cLo, cHi, &best);
            IImgDxtTry<false>(t, solid.c0, solid.c1, &best);
        }
        IImgDxtSearch<false>(t, &best, full);
    }
    out[0] = best.c0 | best.c1 << 16;
    out[1] = best.indices;
}

IMG_TARGET_V3 void IImgDxtEncodeColorV3(uint32_t out[2], const uint32_t texels[16], uint32_t threshold,
                                        bool threeOpaque)
{
    IImgDxtEncodeColorBody<false>(out, texels, threshold, threeOpaque);
}

void IImgDxtEncodeColorBase(uint32_t out[2], const uint32_t texels[16], uint32_t threshold, bool threeOpaque)
{
    IImgDxtEncodeColorBody<false>(out, texels, threshold, threeOpaque);
}

IMG_TARGET_V3 void IImgDxtEncodeColorQuickV3(uint32_t out[2], const uint32_t texels[16])
{
    IImgDxtEncodeColorBody<true>(out, texels, 128, false);
}

void IImgDxtEncodeColorQuickBase(uint32_t out[2], const uint32_t texels[16])
{
    IImgDxtEncodeColorBody<true>(out, texels, 128, false);
}

} // namespace

void IImgDxtEncodeColor(uint32_t out[2], const uint32_t texels[16], uint32_t threshold, bool threeOpaque)
{
    static void (*const s_encode)(uint32_t*, const uint32_t*, uint32_t, bool) =
        IImgCpuHasV3() ? IImgDxtEncodeColorV3 : IImgDxtEncodeColorBase;
    s_encode(out, texels, threshold, threeOpaque);
}

void ImgDxtEncodeDxt1Quick(uint32_t out[2], const uint32_t texels[16])
{
    static void (*const s_encode)(uint32_t*, const uint32_t*) =
        IImgCpuHasV3() ? IImgDxtEncodeColorQuickV3 : IImgDxtEncodeColorQuickBase;
    s_encode(out, texels);
}
