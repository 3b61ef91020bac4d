#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgLocal.h"

void ImgDxtColorPalette(uint32_t palette[4], uint32_t endpoints, bool oneBitAlpha)
{
    const uint32_t c0 = endpoints & 0xFFFF, c1 = endpoints >> 16;
    const uint32_t alpha = oneBitAlpha ? 0xFF000000u : 0;
    const uint32_t e0 = Img565ToArgb(c0) & 0xFFFFFF, e1 = Img565ToArgb(c1) & 0xFFFFFF;
    palette[0] = e0 | alpha;
    palette[1] = e1 | alpha;
    uint32_t p2 = 0, p3 = 0;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const uint32_t a = (e0 >> shift) & 0xFF, b = (e1 >> shift) & 0xFF;
        if (c0 > c1)
        {
            p2 |= ((2 * a + b + 1) / 3) << shift;
            p3 |= ((a + 2 * b + 1) / 3) << shift;
        }
        else
            p2 |= ((a + b + 1) / 2) << shift;
    }
    palette[2] = p2 | alpha;
    if (c0 > c1)
        palette[3] = p3 | alpha;
    else
        palette[3] = p2; // midpoint colour; transparent in the one-bit form
}

void ImgDxtAlphaPalette(uint32_t palette[8], unsigned a0, unsigned a1)
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1)
    {
        for (unsigned k = 2; k < 8; ++k)
            palette[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    }
    else
    {
        for (unsigned k = 2; k < 6; ++k)
            palette[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

void ImgDxtDecodeAlphaBlock(uint32_t texels[16], const void* half)
{
    const uint64_t bits = ImgLoad64(half);
    uint32_t palette[8];
    ImgDxtAlphaPalette(palette, bits & 0xFF, (bits >> 8) & 0xFF);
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

    // Colour.
    const uint8_t* colour = alphaEnc == IMG_DXT_ALPHA_1BIT ? bytes : bytes + 8;
    if (colorEnc == IMG_DXT_COLOR_NONE)
    {
        for (unsigned i = 0; i < 16; ++i)
            texels[i] = 0;
    }
    else
    {
        uint32_t palette[4];
        ImgDxtColorPalette(palette, ImgLoad32(colour), alphaEnc == IMG_DXT_ALPHA_1BIT);
        uint32_t indices = ImgLoad32(colour + 4);
        for (unsigned i = 0; i < 16; ++i, indices >>= 2)
            texels[i] = palette[indices & 3];
    }

    // Alpha.
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
    {
        const uint64_t nibbles = ImgLoad64(bytes);
        for (unsigned i = 0; i < 16; ++i)
            texels[i] = (texels[i] & 0xFFFFFF) | g_alphaExpandTable[(nibbles >> (4 * i)) & 15];
    }
    else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
        ImgDxtDecodeAlphaBlock(texels, bytes);

    if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED)
    {
        for (unsigned i = 0; i < 16; ++i)
        {
            const uint32_t a = texels[i] >> 24;
            if (!a)
                continue;
            uint32_t c = texels[i] & 0xFF000000u;
            for (unsigned shift = 0; shift < 24; shift += 8)
            {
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
            uint32_t c = 0xFF000000u;
            for (unsigned shift = 0; shift < 24; shift += 8)
                c |= ((((texels[i] >> shift) & 0xFF) * a + 128) / 255) << shift;
            texels[i] = c;
        }
    }
}
