/*
 * Builds, at compile time, the table that scales a colour channel by a weight in fifteenths. The
 * table is published by reference through g_alphaBlendTable, and the self check compares it and
 * the alpha expansion table with their formulas. The palette converter at the end does without it:
 * it picks one of two palette entries per pixel.
 */
#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgCvtLocal.h"

namespace
{

struct IImgBlendTable
{
    uint8_t v[16][256];
};

constexpr IImgBlendTable IImgBlendBuild()
{
    IImgBlendTable t{};
    for (unsigned a = 0; a < 8; ++a)
        for (unsigned v = 0; v < 256; ++v)
        {
            // The 8 rounds up from a remainder of 7: value 1 at weight 7 gives (7 + 8) / 15 = 1.
            t.v[a][v] = (uint8_t)((v * a + 8) / 15);
            // Taking the rest of the value makes complementary weights add up exactly: 255 splits
            // into 119 at weight 7 and 136 at weight 8.
            t.v[15 - a][v] = (uint8_t)(v - (v * a + 8) / 15);
        }
    return t;
}

constexpr IImgBlendTable s_blend = IImgBlendBuild();

} // namespace

const uint8_t (&g_alphaBlendTable)[16][256] = s_blend.v;

void ImgBlendSelfCheck()
{
    for (unsigned alpha = 0; alpha < 8; ++alpha)
        for (unsigned value = 0; value < 256; ++value)
        {
            ASSERT_TEXT(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf,
                        "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
            ASSERT_TEXT(g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value],
                        "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
        }
    for (unsigned alpha = 0; alpha < 16; ++alpha)
        ASSERT_TEXT(g_alphaExpandTable[alpha] == 0x11000000 * alpha,
                    "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

void CImgCvtBlendP8::Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                         uint32_t destStride, const uint8_t* source, const uint32_t* sourcePalette,
                         uint32_t sourceStride, Coord2u size) const
{
    const IImgPxCtx dctx{destPalette, destInverse};
    for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
        for (uint32_t x = 0; x < size.x; ++x)
        {
            const uint32_t s = sourcePalette[source[x]];
            // A kept destination pixel is stored through the inverse palette too.
            PxP8::Store(dest + x, s >> 24 >= 128 ? s : destPalette[dest[x]], dctx);
        }
}
