#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgPrec.h"


namespace
{

// One tile's opaque texels, channel-major so the loops over texels vectorise. Lanes past the
// opaque count repeat the first opaque texel and are not counted.
struct IImgDxtTile
{
    unsigned n;        // opaque texels
    uint8_t which[16]; // tile position of each opaque texel
    float r[16], g[16], b[16];
};

struct IImgDxtFit
{
    uint32_t c0, c1;  // RGB 565 end points as stored
    uint32_t indices; // index word
    float error;      // squared RGB error over the opaque texels
};

// Budget of the search per block: exact refits until they stop helping (at most this many in a
// row), and rounds of single steps. Two rounds keep nearly all of the gain of running to the end.
constexpr int IMG_DXT_REFIT_PASSES = 8;
constexpr int IMG_DXT_STEP_ROUNDS = 2;

// Assigns every opaque texel the nearest palette entry of (c0, c1) and measures the error. The
// palette is the decoder's: four entries when c0 > c1, else three (entry 3 is left for texels
// that are not opaque).
inline void IImgDxtEvaluate(const IImgDxtTile& tile, uint32_t c0, uint32_t c1, IImgDxtFit* fit)
{
    const int r0 = (int)ImgExpand5(c0 >> 11), g0 = (int)ImgExpand6((c0 >> 5) & 63), b0 = (int)ImgExpand5(c0 & 31);
    const int r1 = (int)ImgExpand5(c1 >> 11), g1 = (int)ImgExpand6((c1 >> 5) & 63), b1 = (int)ImgExpand5(c1 & 31);
    const bool four = c0 > c1;
    float pr[4], pg[4], pb[4];
    pr[0] = (float)r0, pg[0] = (float)g0, pb[0] = (float)b0;
    pr[1] = (float)r1, pg[1] = (float)g1, pb[1] = (float)b1;
    if (four)
    {
        pr[2] = (float)((2 * r0 + r1 + 1) / 3), pg[2] = (float)((2 * g0 + g1 + 1) / 3);
        pb[2] = (float)((2 * b0 + b1 + 1) / 3);
        pr[3] = (float)((r0 + 2 * r1 + 1) / 3), pg[3] = (float)((g0 + 2 * g1 + 1) / 3);
        pb[3] = (float)((b0 + 2 * b1 + 1) / 3);
    }
    else
    {
        pr[2] = pr[3] = (float)((r0 + r1 + 1) / 2), pg[2] = pg[3] = (float)((g0 + g1 + 1) / 2);
        pb[2] = pb[3] = (float)((b0 + b1 + 1) / 2);
    }
    float best[16];
    int32_t pick[16];
    for (unsigned i = 0; i < 16; ++i)
    {
        float dr = tile.r[i] - pr[0], dg = tile.g[i] - pg[0], db = tile.b[i] - pb[0];
        float b = dr * dr + dg * dg + db * db;
        int32_t p = 0;
        dr = tile.r[i] - pr[1], dg = tile.g[i] - pg[1], db = tile.b[i] - pb[1];
        float d = dr * dr + dg * dg + db * db;
        p = d < b ? 1 : p;
        b = d < b ? d : b;
        dr = tile.r[i] - pr[2], dg = tile.g[i] - pg[2], db = tile.b[i] - pb[2];
        d = dr * dr + dg * dg + db * db;
        p = d < b ? 2 : p;
        b = d < b ? d : b;
        // Entry 3 of a three-colour palette is the same colour as entry 2, never strictly closer.
        dr = tile.r[i] - pr[3], dg = tile.g[i] - pg[3], db = tile.b[i] - pb[3];
        d = dr * dr + dg * dg + db * db;
        p = d < b ? 3 : p;
        b = d < b ? d : b;
        best[i] = b;
        pick[i] = p;
    }
    float error = 0;
    uint32_t indices = 0;
    if (tile.n == 16)
    {
        for (unsigned i = 0; i < 16; ++i)
        {
            error += best[i];
            indices |= (uint32_t)pick[i] << (2 * i);
        }
    }
    else
    {
        indices = 0xFFFFFFFFu; // texels that are not opaque keep index 3
        for (unsigned i = 0; i < tile.n; ++i)
        {
            error += best[i];
            const unsigned shift = 2 * tile.which[i];
            indices = (indices & ~(3u << shift)) | (uint32_t)pick[i] << shift;
        }
    }
    fit->c0 = c0;
    fit->c1 = c1;
    fit->indices = indices;
    fit->error = error;
}

inline uint32_t IImgDxtQuantise(float r, float g, float b)
{
    auto q = [](float v, float m) {
        const float x = v * m / 255.0f + 0.5f;
        return x <= 0 ? 0u : x >= m ? (uint32_t)m : (uint32_t)x;
    };
    return q(r, 31) << 11 | q(g, 63) << 5 | q(b, 31);
}

// Evaluates a candidate pair in the wanted mode (c0 > c1 for four colours, c0 <= c1 for three)
// and keeps it when it beats `best`.
inline bool IImgDxtTry(const IImgDxtTile& tile, uint32_t c0, uint32_t c1, bool four, IImgDxtFit* best)
{
    if ((c0 > c1) != four && c0 != c1)
    {
        const uint32_t t = c0;
        c0 = c1;
        c1 = t;
    }
    if (four && c0 == c1)
    {
        // Equal end points read as three colours; keep the pair four-colour.
        if ((c0 & 31) == 31)
            --c1;
        else
            ++c0;
    }
    if (c0 == best->c0 && c1 == best->c1)
        return false;
    IImgDxtFit fit;
    IImgDxtEvaluate(tile, c0, c1, &fit);
    if (fit.error >= best->error)
        return false;
    *best = fit;
    return true;
}

// Best end points for the indices of `fit`, searched exactly: with the indices fixed, the error
// of a channel depends only on that channel's two end-point values, through the count, sum and
// sum of squares of the texels on each palette entry. Each channel tries the quantised values
// around its least-squares solution and keeps the pair with the least error; the three channels
// are independent. Returns false when nothing better was found.
bool IImgDxtRefit(const IImgDxtTile& tile, bool four, IImgDxtFit* fit)
{
    float n[4] = {}, s1[3][4] = {}, s2[3][4] = {};
    for (unsigned i = 0; i < tile.n; ++i)
    {
        const unsigned k = (fit->indices >> (2 * tile.which[i])) & 3;
        n[k] += 1;
        s1[0][k] += tile.r[i], s2[0][k] += tile.r[i] * tile.r[i];
        s1[1][k] += tile.g[i], s2[1][k] += tile.g[i] * tile.g[i];
        s1[2][k] += tile.b[i], s2[2][k] += tile.b[i] * tile.b[i];
    }
    // Normal equations of the weights (entry 0: 1, entry 1: 0, then 2/3 and 1/3, or 1/2).
    const float w[4] = {1.0f, 0.0f, four ? 2.0f / 3.0f : 0.5f, four ? 1.0f / 3.0f : 0.5f};
    const unsigned entries = four ? 4 : 3;
    float aa = 0, ab = 0, bb = 0;
    for (unsigned k = 0; k < entries; ++k)
    {
        aa += n[k] * w[k] * w[k];
        ab += n[k] * w[k] * (1 - w[k]);
        bb += n[k] * (1 - w[k]) * (1 - w[k]);
    }
    const float det = aa * bb - ab * ab;
    static const unsigned s_bits[3] = {5, 6, 5};
    static const unsigned s_shift[3] = {11, 5, 0};
    uint32_t e0 = 0, e1 = 0;
    for (unsigned c = 0; c < 3; ++c)
    {
        const int m = (1 << s_bits[c]) - 1;
        float ax = 0, bx = 0;
        for (unsigned k = 0; k < entries; ++k)
        {
            ax += w[k] * s1[c][k];
            bx += (1 - w[k]) * s1[c][k];
        }
        int q0 = (int)(((fit->c0 >> s_shift[c]) & m)), q1 = (int)(((fit->c1 >> s_shift[c]) & m));
        if (det > 1e-3f || det < -1e-3f)
        {
            const float inv = 1.0f / det;
            const float x0 = (ax * bb - bx * ab) * inv * m / 255.0f, x1 = (bx * aa - ax * ab) * inv * m / 255.0f;
            q0 = x0 <= 0 ? 0 : x0 >= m ? m : (int)x0;
            q1 = x1 <= 0 ? 0 : x1 >= m ? m : (int)x1;
        }
        float bestErr = 3.4e38f;
        int best0 = q0, best1 = q1;
        for (int v0 = q0 - 1; v0 <= q0 + 2; ++v0)
        {
            if (v0 < 0 || v0 > m)
                continue;
            const int a = s_bits[c] == 5 ? (int)ImgExpand5((uint32_t)v0) : (int)ImgExpand6((uint32_t)v0);
            for (int v1 = q1 - 1; v1 <= q1 + 2; ++v1)
            {
                if (v1 < 0 || v1 > m)
                    continue;
                const int b = s_bits[c] == 5 ? (int)ImgExpand5((uint32_t)v1) : (int)ImgExpand6((uint32_t)v1);
                float p[4];
                p[0] = (float)a;
                p[1] = (float)b;
                if (four)
                {
                    p[2] = (float)((2 * a + b + 1) / 3);
                    p[3] = (float)((a + 2 * b + 1) / 3);
                }
                else
                    p[2] = p[3] = (float)((a + b + 1) / 2);
                float err = 0;
                for (unsigned k = 0; k < entries; ++k)
                    err += s2[c][k] - 2 * p[k] * s1[c][k] + n[k] * p[k] * p[k];
                if (err < bestErr)
                {
                    bestErr = err;
                    best0 = v0;
                    best1 = v1;
                }
            }
        }
        e0 |= (uint32_t)best0 << s_shift[c];
        e1 |= (uint32_t)best1 << s_shift[c];
    }
    // Exchanging the end points exchanges entries 0 and 1 and entries 2 and 3 alike, so the
    // mode's order costs nothing; the new indices come from a full evaluation.
    return IImgDxtTry(tile, e0, e1, four, fit);
}

// Exact refits until they stop helping, then single steps of one channel of one end point
// (each judged with its own indices) while any step helps, refitting after every round that
// moved.
void IImgDxtRefine(const IImgDxtTile& tile, bool four, IImgDxtFit* fit)
{
    static const uint32_t s_units[3] = {1, 32, 2048};
    static const uint32_t s_masks[3] = {0x001F, 0x07E0, 0xF800};
    for (int pass = 0; pass < IMG_DXT_REFIT_PASSES && fit->error > 0; ++pass)
        if (!IImgDxtRefit(tile, four, fit))
            break;
    for (int round = 0; round < IMG_DXT_STEP_ROUNDS && fit->error > 0; ++round)
    {
        bool moved = false;
        for (unsigned k = 0; k < 6; ++k)
        {
            const unsigned channel = k >> 1;
            for (int dir = 0; dir < 2; ++dir)
            {
                uint32_t e[2] = {fit->c0, fit->c1};
                const uint32_t v = e[k & 1], field = v & s_masks[channel];
                if (dir ? field == 0 : field == s_masks[channel])
                    continue;
                e[k & 1] = dir ? v - s_units[channel] : v + s_units[channel];
                if (IImgDxtTry(tile, e[0], e[1], four, fit))
                    moved = true;
            }
        }
        if (!moved)
            break;
        for (int pass = 0; pass < IMG_DXT_REFIT_PASSES && fit->error > 0; ++pass)
            if (!IImgDxtRefit(tile, four, fit))
                break;
    }
}

// First end points: the extremes of the texels along their principal axis.
void IImgDxtPrincipalEnds(const IImgDxtTile& tile, uint32_t* c0, uint32_t* c1)
{
    const unsigned n = tile.n;
    float mr = 0, mg = 0, mb = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        mr += tile.r[i];
        mg += tile.g[i];
        mb += tile.b[i];
    }
    mr /= n, mg /= n, mb /= n;
    float crr = 0, crg = 0, crb = 0, cgg = 0, cgb = 0, cbb = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        const float r = tile.r[i] - mr, g = tile.g[i] - mg, b = tile.b[i] - mb;
        crr += r * r, crg += r * g, crb += r * b;
        cgg += g * g, cgb += g * b, cbb += b * b;
    }
    float vr = 1, vg = 1, vb = 1;
    for (unsigned it = 0; it < 6; ++it)
    {
        const float r = crr * vr + crg * vg + crb * vb;
        const float g = crg * vr + cgg * vg + cgb * vb;
        const float b = crb * vr + cgb * vg + cbb * vb;
        float m = r < 0 ? -r : r;
        m = (g < 0 ? -g : g) > m ? (g < 0 ? -g : g) : m;
        m = (b < 0 ? -b : b) > m ? (b < 0 ? -b : b) : m;
        if (m < 1e-6f)
            break;
        vr = r / m, vg = g / m, vb = b / m;
    }
    unsigned lo = 0, hi = 0;
    float dlo = 1e30f, dhi = -1e30f;
    for (unsigned i = 0; i < n; ++i)
    {
        const float d = tile.r[i] * vr + tile.g[i] * vg + tile.b[i] * vb;
        if (d < dlo)
            dlo = d, lo = i;
        if (d > dhi)
            dhi = d, hi = i;
    }
    *c0 = IImgDxtQuantise(tile.r[hi], tile.g[hi], tile.b[hi]);
    *c1 = IImgDxtQuantise(tile.r[lo], tile.g[lo], tile.b[lo]);
}

inline IImgDxtFit IImgDxtNoFit()
{
    IImgDxtFit fit;
    fit.c0 = fit.c1 = 0x10000; // no pair yet
    fit.indices = 0;
    fit.error = 3.4e38f;
    return fit;
}

// Colour half: texels whose alpha is below `threshold` are transparent (index 3 of a
// three-colour block). With `threeOpaque` an opaque tile may also use three-colour mode (DXT1
// only; the 16-byte formats are always read as four colours by the hardware).
__attribute__((target_clones("arch=x86-64-v3", "default"))) void
IImgDxtEncodeColor(uint32_t out[2], const uint32_t texels[16], uint32_t threshold, bool threeOpaque)
{
    IImgDxtTile tile;
    tile.n = 0;
    for (unsigned i = 0; i < 16; ++i)
    {
        if (texels[i] < threshold << 24)
            continue;
        const unsigned k = tile.n++;
        tile.which[k] = (uint8_t)i;
        tile.r[k] = (float)((texels[i] >> 16) & 0xFF);
        tile.g[k] = (float)((texels[i] >> 8) & 0xFF);
        tile.b[k] = (float)(texels[i] & 0xFF);
    }
    if (!tile.n)
    {
        const uint32_t c = ImgArgbTo565(texels[0]);
        out[0] = c ? (c - 1) | c << 16 : 0 | 1u << 16;
        out[1] = 0xFFFFFFFFu;
        return;
    }
    for (unsigned k = tile.n; k < 16; ++k)
    {
        tile.r[k] = tile.r[0];
        tile.g[k] = tile.g[0];
        tile.b[k] = tile.b[0];
    }

    const bool four = tile.n == 16;
    uint32_t c0, c1;
    IImgDxtPrincipalEnds(tile, &c0, &c1);
    IImgDxtFit best = IImgDxtNoFit();
    IImgDxtTry(tile, c0, c1, four, &best);
    IImgDxtRefine(tile, four, &best);
    if (four && threeOpaque && best.error > 0)
    {
        IImgDxtFit three = IImgDxtNoFit();
        IImgDxtTry(tile, best.c1, best.c0, false, &three);
        IImgDxtRefine(tile, false, &three);
        if (three.error < best.error)
            best = three;
    }
    out[0] = best.c0 | best.c1 << 16;
    out[1] = best.indices;
}

} // namespace

namespace
{

// Indices of the nearest palette entries for 16 alphas, and the squared error.
uint32_t IImgDxtAlphaIndices(const uint32_t texels[16], unsigned a0, unsigned a1, uint64_t* indices)
{
    uint32_t palette[8];
    ImgDxtAlphaPalette(palette, a0, a1);
    uint32_t error = 0;
    uint64_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
    {
        const int a = (int)(texels[i] >> 24);
        int best = 1 << 30;
        unsigned pick = 0;
        for (unsigned k = 0; k < 8; ++k)
        {
            const int d = (a - (int)palette[k]) * (a - (int)palette[k]);
            if (d < best)
            {
                best = d;
                pick = k;
            }
        }
        error += (uint32_t)best;
        bits |= (uint64_t)pick << (3 * i);
    }
    *indices = bits;
    return error;
}

} // namespace

void ImgDxtEncodeAlphaBlock(uint32_t out[2], const uint32_t texels[16])
{
    uint32_t mn = 255, mx = 0, lo = 255, hi = 0;
    for (unsigned i = 0; i < 16; ++i)
    {
        const uint32_t a = texels[i] >> 24;
        mn = a < mn ? a : mn;
        mx = a > mx ? a : mx;
        if (a && a < lo)
            lo = a;
        if (a != 255 && a > hi)
            hi = a;
    }
    // Six-value mode spans the alphas other than 0 and 255, which it holds exactly; eight-value
    // mode spans them all. The mode that suits the spread is tried first; the other one replaces
    // it only when it is closer.
    const uint32_t six0 = lo < 254 ? lo : 254, six1 = six0 + 1 > hi ? six0 + 1 : hi;
    const bool eightFirst = hi > lo && 7 * (hi - lo) >= 5 * (mx - mn);
    uint32_t a0 = eightFirst ? mx : six0, a1 = eightFirst ? mn : six1;
    uint64_t indices;
    const uint32_t error = IImgDxtAlphaIndices(texels, a0, a1, &indices);
    if (error && (eightFirst || mx > mn))
    {
        const uint32_t b0 = eightFirst ? six0 : mx, b1 = eightFirst ? six1 : mn;
        uint64_t other;
        if (IImgDxtAlphaIndices(texels, b0, b1, &other) < error)
        {
            a0 = b0;
            a1 = b1;
            indices = other;
        }
    }
    out[0] = a0 | a1 << 8 | (uint32_t)(indices & 0xFFFF) << 16;
    out[1] = (uint32_t)(indices >> 16);
}

void ImgDxtEncodeBlock(uint32_t* out, unsigned* wordCount, uint32_t texels[16], unsigned alphaEnc,
                       unsigned colorEnc)
{
    *wordCount = 0;
    if (colorEnc == IMG_DXT_COLOR_LUMINANCE)
    {
        for (unsigned i = 0; i < 16; ++i)
        {
            const uint32_t t = texels[i];
            uint32_t m = (t >> 16) & 0xFF;
            m = ((t >> 8) & 0xFF) > m ? (t >> 8) & 0xFF : m;
            m = (t & 0xFF) > m ? t & 0xFF : m;
            texels[i] = (t & 0xFFFFFF) | m << 24;
        }
    }

    bool alphaWritten = false;
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
    {
        uint64_t nibbles = 0;
        for (unsigned i = 0; i < 16; ++i)
            nibbles |= (uint64_t)(((texels[i] >> 24) * 15 + 128) / 255) << (4 * i);
        out[0] = (uint32_t)nibbles;
        out[1] = (uint32_t)(nibbles >> 32);
        *wordCount = 2;
        alphaWritten = true;
    }
    else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
    {
        ImgDxtEncodeAlphaBlock(out, texels);
        *wordCount = 2;
        alphaWritten = true;
    }
    if (colorEnc == IMG_DXT_COLOR_NONE)
        return;

    if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED || colorEnc == IMG_DXT_COLOR_LUMINANCE)
    {
        // Apply exactly what the decoder will invert: the alpha the written half decodes to.
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
        {
            for (unsigned i = 0; i < 16; ++i)
                texels[i] = (texels[i] & 0xFFFFFF) |
                            g_alphaExpandTable[(((texels[i] >> 24) * 15 + 128) / 255)];
        }
        else if (alphaWritten)
            ImgDxtDecodeAlphaBlock(texels, out);

        for (unsigned i = 0; i < 16; ++i)
        {
            const uint32_t t = texels[i], a = t >> 24;
            uint32_t c = t & 0xFF000000u;
            if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED)
            {
                for (unsigned shift = 0; shift < 24; shift += 8)
                    c |= ((((t >> shift) & 0xFF) * a + 128) / 255) << shift;
            }
            else if (!a)
                c = 0;
            else
            {
                for (unsigned shift = 0; shift < 24; shift += 8)
                {
                    const uint32_t v = (((t >> shift) & 0xFF) * 255 + a / 2) / a;
                    c |= (v > 255 ? 255 : v) << shift;
                }
            }
            texels[i] = c;
        }
    }

    IImgDxtEncodeColor(out + *wordCount, texels, alphaEnc == IMG_DXT_ALPHA_1BIT ? 128 : 0,
                       alphaEnc <= IMG_DXT_ALPHA_1BIT);
    *wordCount += 2;
}

void ImgDxtEncodeSolidAlpha(uint32_t out[2], unsigned alpha)
{
    ASSERT(alpha <= 0xff);
    out[0] = alpha | alpha << 8;
    out[1] = 0;
}

void ImgDxtEncodeSolidColor(uint32_t out[2], uint32_t argb, bool dxt1)
{
    const uint32_t x[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF}; // R, G, B
    uint32_t first[3], second[3];
    unsigned w = 0, sum = 0;
    for (unsigned c = 0; c < 3; ++c)
    {
        const bool green = c == 1;
        const uint32_t b = green ? (x[c] - (x[c] >> 6)) >> 2 : (x[c] - (x[c] >> 5)) >> 3;
        const uint32_t eb = green ? b * 4 + b / 16 : b * 8 + b / 4;
        const uint32_t eb1 = green ? (b + 1) * 4 + (b + 1) / 16 : (b + 1) * 8 + (b + 1) / 4;
        const uint32_t p = 12 * (x[c] - eb) / (eb1 - eb);
        if (p < 2)
            first[c] = second[c] = b;
        else if (p < 6)
        {
            first[c] = b;
            second[c] = b + 1;
        }
        else if (p < 10)
        {
            first[c] = b + 1;
            second[c] = b;
        }
        else
            first[c] = second[c] = b + 1;
        if (first[c] != second[c])
        {
            ++w;
            sum += first[c] == b ? p : 12 - p;
        }
    }
    uint32_t c0 = first[0] << 11 | first[1] << 5 | first[2];
    uint32_t c1 = second[0] << 11 | second[1] << 5 | second[2];
    unsigned v = w ? (sum + w / 2) / w : 0;
    const bool midpoint = dxt1 && (v == 5 || v == 6 || w == 0);
    if (!w && !midpoint)
    {
        if (c1 == 0xFFFF)
        {
            --c0;
            v = 12;
        }
        else
        {
            ++c1;
            v = 0;
        }
    }
    if ((c1 >= c0) != midpoint)
    {
        const uint32_t swap = c0;
        c0 = c1;
        c1 = swap;
        v = 12 - v;
    }
    unsigned index;
    if (midpoint)
        index = 2;
    else if (v < 2)
        index = 0;
    else if (v < 6)
        index = 2;
    else if (v < 10)
        index = 3;
    else
        index = 1;
    out[0] = c0 | c1 << 16;
    out[1] = index * 0x55555555u;
}
