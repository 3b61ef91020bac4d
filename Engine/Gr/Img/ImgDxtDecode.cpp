/*
 * Turns compressed 4x4 blocks back into 16 ARGB 8888 texels. Two end points are expanded into a
 * small palette, and each texel then picks an entry by an index taken from the low end of a
 * shifted word. Block decoding merges a colour palette with alpha from one of three encodings,
 * then undoes any scaling of colour by alpha as a last pass over finished texels. The alpha-only
 * decoder shares the alpha palette and leaves colours alone.
 */
#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgLocal.h"

// The order of the packed end points selects the mode, so swapping them changes the palette and
// not just its order.
void ImgDxtColorPalette(uint32_t palette[4], uint32_t endpoints, bool oneBitAlpha)
{
    const uint32_t c0 = endpoints & 0xFFFF, c1 = endpoints >> 16;
    const uint32_t alpha = oneBitAlpha ? 0xFF000000u : 0;
    const uint32_t r0 = ImgExpand5(c0 >> 11), g0 = ImgExpand6((c0 >> 5) & 63), b0 = ImgExpand5(c0 & 31);
    const uint32_t r1 = ImgExpand5(c1 >> 11), g1 = ImgExpand6((c1 >> 5) & 63), b1 = ImgExpand5(c1 & 31);
    palette[0] = alpha | r0 << 16 | g0 << 8 | b0;
    palette[1] = alpha | r1 << 16 | g1 << 8 | b1;
    if (c0 > c1)
    {
        // Thirds, rounded to nearest: channel values 255 and 0 give 170 here and 85 in entry 3.
        palette[2] = alpha | (2 * r0 + r1 + 1) / 3 << 16 | (2 * g0 + g1 + 1) / 3 << 8 | (2 * b0 + b1 + 1) / 3;
        palette[3] = alpha | (r0 + 2 * r1 + 1) / 3 << 16 | (g0 + 2 * g1 + 1) / 3 << 8 | (b0 + 2 * b1 + 1) / 3;
    }
    else
    {
        palette[2] = alpha | (r0 + r1 + 1) / 2 << 16 | (g0 + g1 + 1) / 2 << 8 | (b0 + b1 + 1) / 2;
        palette[3] = palette[2] & 0xFFFFFF; // midpoint colour; transparent in the one-bit form
    }
}

// Equal end points fall into the six-value mode, where entries 0 to 5 all come out as that same
// alpha.
void ImgDxtAlphaPalette(uint32_t palette[8], unsigned a0, unsigned a1)
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1)
    {
        // Sevenths, rounded to nearest: from 255 and 0, entry 2 is 219 and entry 7 is 36.
        palette[2] = (6 * a0 + a1 + 3) / 7;
        palette[3] = (5 * a0 + 2 * a1 + 3) / 7;
        palette[4] = (4 * a0 + 3 * a1 + 3) / 7;
        palette[5] = (3 * a0 + 4 * a1 + 3) / 7;
        palette[6] = (2 * a0 + 5 * a1 + 3) / 7;
        palette[7] = (a0 + 6 * a1 + 3) / 7;
    }
    else
    {
        // Fifths, rounded to nearest: from 0 and 255, entry 2 is 51 and entry 5 is 204.
        palette[2] = (4 * a0 + a1 + 2) / 5;
        palette[3] = (3 * a0 + 2 * a1 + 2) / 5;
        palette[4] = (2 * a0 + 3 * a1 + 2) / 5;
        palette[5] = (a0 + 4 * a1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

void ImgDxtDecodeAlphaBlock(uint32_t texels[16], const void* half)
{
    const uint64_t bits = ImgLoad64(half);
    uint32_t palette[8];
    ImgDxtAlphaPalette(palette, bits & 0xFF, (bits >> 8) & 0xFF);
    // Two end point bytes, then 16 indices of 3 bits fill the 64 bits exactly.
    uint64_t indices = bits >> 16;
    for (unsigned i = 0; i < 16; ++i, indices >>= 3)
        texels[i] = (texels[i] & 0xFFFFFF) | palette[indices & 7] << 24;
}

void ImgDxtDecodeBlock(uint32_t texels[16], const void* block, unsigned alphaEnc, unsigned colorEnc)
{
    const uint8_t* bytes = (const uint8_t*)block;
    if (alphaEnc != IMG_DXT_ALPHA_1BIT && alphaEnc != IMG_DXT_ALPHA_EXPLICIT &&
        alphaEnc != IMG_DXT_ALPHA_INTERPOLATED)
        ASSERT_FAIL("No valid case for switch variable 'alphaEnc'");

    // Colour palette and indices (none: black, index 0).
    const uint8_t* colour = alphaEnc == IMG_DXT_ALPHA_1BIT ? bytes : bytes + 8;
    uint32_t palette[4] = {0, 0, 0, 0};
    uint32_t indices = 0;
    if (colorEnc != IMG_DXT_COLOR_NONE)
    {
        // Only the one-bit form puts alpha into the palette; for the others it stays 0 so that the
        // separate alpha can be ORed in.
        ImgDxtColorPalette(palette, ImgLoad32(colour), alphaEnc == IMG_DXT_ALPHA_1BIT);
        indices = ImgLoad32(colour + 4);
    }

    if (alphaEnc == IMG_DXT_ALPHA_1BIT)
    {
        for (unsigned i = 0; i < 16; ++i, indices >>= 2)
            texels[i] = palette[indices & 3];
    }
    else if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
    {
        // One 4-bit alpha per texel, lowest first; the table entries are ORed in unshifted, so
        // they must already sit in the top byte.
        uint64_t nibbles = ImgLoad64(bytes);
        for (unsigned i = 0; i < 16; ++i, indices >>= 2, nibbles >>= 4)
            texels[i] = palette[indices & 3] | g_alphaExpandTable[nibbles & 15];
    }
    else
    {
        const uint64_t half = ImgLoad64(bytes);
        uint32_t alphas[8];
        ImgDxtAlphaPalette(alphas, half & 0xFF, (half >> 8) & 0xFF);
        for (uint32_t& a : alphas)
            a <<= 24;
        uint64_t codes = half >> 16;
        for (unsigned i = 0; i < 16; ++i, indices >>= 2, codes >>= 3)
            texels[i] = palette[indices & 3] | alphas[codes & 7];
    }

    if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED)
    {
        for (unsigned i = 0; i < 16; ++i)
        {
            const uint32_t a = texels[i] >> 24;
            // Alpha 0 would divide by zero; such texels keep their colour as decoded.
            if (!a)
                continue;
            uint32_t c = texels[i] & 0xFF000000u;
            for (unsigned shift = 0; shift < 24; shift += 8)
            {
                // Rounded division by alpha: 64 at alpha 128 gives 16384 / 128 = 128. Colour and
                // alpha are compressed apart, so a channel can exceed its alpha: 200 at alpha 100
                // gives 510, hence the clamp.
                const uint32_t v = ((((texels[i] >> shift) & 0xFF) * 255 + a / 2) / a);
                c |= (v > 255 ? 255 : v) << shift;
            }
            texels[i] = c;
        }
    }
    else if (colorEnc == IMG_DXT_COLOR_LUMINANCE)
    {
        for (unsigned i = 0; i < 16; ++i)
        {
            const uint32_t a = texels[i] >> 24;
            // Alpha served as the scale and is used up: the result is opaque. Channel 128 at alpha
            // 200 gives 25728 / 255 = 100, and 255 at 255 stays 255, so no clamp is needed.
            uint32_t c = 0xFF000000u;
            for (unsigned shift = 0; shift < 24; shift += 8)
                c |= ((((texels[i] >> shift) & 0xFF) * a + 128) / 255) << shift;
            texels[i] = c;
        }
    }
}
