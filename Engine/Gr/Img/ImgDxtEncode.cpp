/*
 * Encodes 4x4 tiles of ARGB texels into the words of a DXT block. The general path,
 * ImgDxtEncodeBlock, writes the alpha half first and the colour half after it, because
 * premultiplied and luminance colours are scaled by the alpha that the written half decodes to.
 * Interpolated alpha compares a six-value and an eight-value palette and keeps the closer; the
 * colour search itself is left to IImgDxtEncodeColor. The two solid encoders stand apart and work
 * out their end points directly, without a search.
 */
#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgDxtLocal.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace
{

// The least of sixteen 16-bit lanes.
IMG_DXT_INLINE int IImgDxtMin16(const IImgVs& v)
{
    // Each step folds the lanes onto a shuffled copy of themselves (16 to 8, then by 4, 2 and 1),
    // so that lane 0 ends up holding the least of all.
    IImgVs8 s = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
    const IImgVs8 h = __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
    s = h < s ? h : s;
    IImgVs8 x = __builtin_shufflevector(s, s, 4, 5, 6, 7, 0, 1, 2, 3);
    s = x < s ? x : s;
    x = __builtin_shufflevector(s, s, 2, 3, 0, 1, 6, 7, 4, 5);
    s = x < s ? x : s;
    x = __builtin_shufflevector(s, s, 1, 0, 3, 2, 5, 4, 7, 6);
    s = x < s ? x : s;
    return s[0];
}

// The 3-bit indices of the nearest palette entries for 16 alphas, and the squared error. Of
// equally near entries the exact 0 and 255 of six-value mode (indices 6 and 7) win, so that 0
// and 255 are written in the patterns that the block tests read as transparent and opaque.
IMG_DXT_INLINE uint32_t IImgDxtAlphaIndices(const IImgVs& alphas, unsigned a0, unsigned a1, uint64_t* indices)
{
    uint32_t palette[8];
    ImgDxtAlphaPalette(palette, a0, a1);
    // Above any distance between 8-bit values, so the first entry visited is taken; the strict
    // comparison below then keeps the earlier of equal entries.
    IImgVs best = IImgVs{} + 0x7FFF, pick = {};
    const unsigned first = a0 <= a1 ? 6 : 0;
    for (unsigned j = 0; j < 8; ++j)
    {
        const unsigned k = (first + j) & 7;
        const IImgVs d = alphas - (int16_t)palette[k];
        const IImgVs dist = d < 0 ? -d : d;
        const IImgVs lt = dist < best;
        best = lt ? dist : best;
        pick = lt ? IImgVs{} + (int16_t)k : pick;
    }
    // Widened to 32 bits because a squared distance reaches 255 * 255 = 65025 and the index shifts
    // reach 21.
    typedef int32_t IImgVi16 __attribute__((vector_size(64)));
    const IImgVi16 b = __builtin_convertvector(best, IImgVi16), k = __builtin_convertvector(pick, IImgVi16);
    const IImgVi16 shifts = {0, 3, 6, 9, 12, 15, 18, 21, 0, 3, 6, 9, 12, 15, 18, 21};
    const IImgVi16 sq = b * b, bits = k << shifts;
    const IImgVi s8 = __builtin_shufflevector(sq, sq, 0, 1, 2, 3, 4, 5, 6, 7) +
                      __builtin_shufflevector(sq, sq, 8, 9, 10, 11, 12, 13, 14, 15);
    IImgVi4 s4 = __builtin_shufflevector(s8, s8, 0, 1, 2, 3) + __builtin_shufflevector(s8, s8, 4, 5, 6, 7);
    s4 += __builtin_shufflevector(s4, s4, 2, 3, 0, 1);
    s4 += __builtin_shufflevector(s4, s4, 1, 0, 3, 2);
    // Each half of the texels into 24 bits.
    IImgVi4 lo = __builtin_shufflevector(bits, bits, 0, 1, 2, 3) | __builtin_shufflevector(bits, bits, 4, 5, 6, 7);
    IImgVi4 hi = __builtin_shufflevector(bits, bits, 8, 9, 10, 11) | __builtin_shufflevector(bits, bits, 12, 13, 14, 15);
    lo |= __builtin_shufflevector(lo, lo, 2, 3, 0, 1);
    hi |= __builtin_shufflevector(hi, hi, 2, 3, 0, 1);
    lo |= __builtin_shufflevector(lo, lo, 1, 0, 3, 2);
    hi |= __builtin_shufflevector(hi, hi, 1, 0, 3, 2);
    *indices = (uint64_t)(uint32_t)lo[0] | (uint64_t)(uint32_t)hi[0] << 24;
    return (uint32_t)s4[0];
}

IMG_DXT_INLINE void IImgDxtEncodeAlphaBlockBody(uint32_t out[2], const uint32_t texels[16])
{
    typedef uint32_t IImgVu16 __attribute__((vector_size(64)));
    IImgVu16 px;
    __builtin_memcpy(&px, texels, 64);
    const IImgVs a = __builtin_convertvector(px >> 24, IImgVs);
    // A tile transparent everywhere takes six-value mode's exact 0 (a0 254, a1 255, index 6).
    const uint32_t mn = (uint32_t)IImgDxtMin16(a), mx = (uint32_t)(255 - IImgDxtMin16(255 - a));
    // The smallest alpha other than 0 and the largest other than 255 (255 and 0 when none).
    const uint32_t lo = (uint32_t)IImgDxtMin16(a == 0 ? IImgVs{} + 255 : a);
    // A maximum is 255 less the least of 255 - a, and excluded texels become 255 so that they
    // cannot win. Alphas 0, 100 and 255 give 255 - min(255, 155, 255) = 100.
    const uint32_t hi = (uint32_t)(255 - IImgDxtMin16(a == 255 ? IImgVs{} + 255 : 255 - a));
    // Six-value mode spans the alphas other than 0 and 255, which it holds exactly; eight-value
    // mode spans them all. The mode that suits the spread is tried first; the other one replaces
    // it only when it is closer.
    const uint32_t six0 = lo < 254 ? lo : 254, six1 = six0 + 1 > hi ? six0 + 1 : hi;
    // Six-value mode cuts lo..hi into 5 steps, eight-value mode mn..mx into 7, so this asks
    // whether the eight-value steps are no coarser. With 0 and 255 present, lo 10 and hi 200 give
    // 1330 >= 1275 and eight goes first; lo 100 and hi 200 give 700 and six does.
    const bool eightFirst = hi > lo && 7 * (hi - lo) >= 5 * (mx - mn);
    uint32_t a0 = eightFirst ? mx : six0, a1 = eightFirst ? mn : six1;
    uint64_t indices;
    const uint32_t error = IImgDxtAlphaIndices(a, a0, a1, &indices);
    // The order of the end points selects the mode: a0 > a1 is eight-value. When mx equals mn that
    // pair would read as six-value, so it is not tried; six1 is at least six0 + 1, so the
    // six-value pair is valid for every tile.
    if (error && (eightFirst || mx > mn))
    {
        const uint32_t b0 = eightFirst ? six0 : mx, b1 = eightFirst ? six1 : mn;
        uint64_t other;
        if (IImgDxtAlphaIndices(a, b0, b1, &other) < error)
        {
            a0 = b0;
            a1 = b1;
            indices = other;
        }
    }
    // Two end-point bytes, then the 48 index bits: 16 here and 32 in the second word.
    out[0] = a0 | a1 << 8 | (uint32_t)(indices & 0xFFFF) << 16;
    out[1] = (uint32_t)(indices >> 16);
}

IMG_TARGET_V3 void IImgDxtEncodeAlphaBlockV3(uint32_t out[2], const uint32_t texels[16])
{
    IImgDxtEncodeAlphaBlockBody(out, texels);
}

void IImgDxtEncodeAlphaBlockBase(uint32_t out[2], const uint32_t texels[16])
{
    IImgDxtEncodeAlphaBlockBody(out, texels);
}

} // namespace

void ImgDxtEncodeAlphaBlock(uint32_t out[2], const uint32_t texels[16])
{
    // Chosen once, on the first call; the V3 build must run only where IImgCpuHasV3 holds.
    static void (*const s_encode)(uint32_t*, const uint32_t*) =
        IImgCpuHasV3() ? IImgDxtEncodeAlphaBlockV3 : IImgDxtEncodeAlphaBlockBase;
    s_encode(out, texels);
}

// Changes `texels` in place, so the caller must not expect them back intact. `out` needs four
// words when both halves are written; *wordCount ends as 0, 2 or 4.
void ImgDxtEncodeBlock(uint32_t* out, unsigned* wordCount, uint32_t texels[16], unsigned alphaEnc,
                       unsigned colorEnc)
{
    *wordCount = 0;
    if (colorEnc == IMG_DXT_COLOR_LUMINANCE)
    {
        // The largest channel replaces the texel's own alpha, and the colours are later divided by
        // it: (100, 50, 0) gets alpha 100 and, if that decodes exactly, becomes (255, 128, 0).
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
        // Rounds to the nearest of 16 levels: 100 gives 1628 / 255 = 6. The colour step below must
        // repeat this formula to find the same level.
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
                // The decoded alpha can be less than the largest channel, so the quotient may pass
                // 255: channel 100 over alpha 98 gives 260. Without the clamp it would spill into
                // the next channel.
                for (unsigned shift = 0; shift < 24; shift += 8)
                {
                    const uint32_t v = (((t >> shift) & 0xFF) * 255 + a / 2) / a;
                    c |= (v > 255 ? 255 : v) << shift;
                }
            }
            texels[i] = c;
        }
    }

    // Only one-bit alpha may hold an opaque tile in three colours; without alpha every block is
    // a four-colour block, which the block tests read as opaque.
    IImgDxtEncodeColor(out + *wordCount, texels, alphaEnc == IMG_DXT_ALPHA_1BIT ? 128 : 0,
                       alphaEnc == IMG_DXT_ALPHA_1BIT);
    *wordCount += 2;
}

void ImgDxtEncodeSolidAlpha(uint32_t out[2], unsigned alpha)
{
    ASSERT(alpha <= 0xff);
    // Equal end points with every index 0, which selects a0. An alpha above 255 would run into the
    // second end point.
    out[0] = alpha | alpha << 8;
    out[1] = 0;
}

// Brackets each channel between neighbouring quantised values and turns the pair so that the
// colour lies near a third of the way from `first` to `second`; one index then serves all three
// channels. The alpha of `argb` is ignored.
void ImgDxtEncodeSolidColor(uint32_t out[2], uint32_t argb, bool dxt1)
{
    const uint32_t x[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF}; // R, G, B
    uint32_t first[3], second[3];
    unsigned w = 0, sum = 0;
    for (unsigned c = 0; c < 3; ++c)
    {
        const bool green = c == 1;
        // The largest quantised value whose expansion does not exceed the channel. `p` is the
        // place towards the next one in twelfths: red 102 gives b 12 (99), next 107, p 4. At 255 p
        // is 0, so b + 1 never overflows the field.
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
    // The three-colour midpoint suits places near 6 twelfths; it also holds an exact colour, since
    // the midpoint of equal end points is that colour.
    const bool midpoint = dxt1 && (v == 5 || v == 6 || w == 0);
    // Four-colour mode needs unequal end points. One is moved a step and `v` points at the one
    // still holding the colour; 0xFFFF cannot be raised, so there the other is lowered.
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
    // Four colours need c0 > c1 and the midpoint c0 <= c1. Swapping reverses the direction, so a
    // place of 4 twelfths becomes 8.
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
