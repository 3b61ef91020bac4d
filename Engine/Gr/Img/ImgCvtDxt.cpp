/*
 * Converts compressed texture blocks from one DXT format to another. CImgCvtDxtPerBlock::Blt walks
 * the grid of 4 by 4 texel blocks and hands each pair to the Block override of the concrete
 * converter. A 16-byte block holds its alpha half first and its colour half second, so an override
 * copies the half it can reuse and rebuilds the other. Where the target is DXT1, the alpha tests
 * first pick out blocks that are opaque or transparent throughout, and the rest are decoded and
 * coded again.
 */
#include "Engine/Gr/Img/ImgCvtDxtLocal.h"

// DXT2 and DXT4 share the layout of DXT3 and DXT5 and differ only in the colour being
// premultiplied. DXTA has an alpha half alone, hence 8 bytes.
IImgDxtMode IImgDxtModeOf(unsigned format)
{
    switch (format)
    {
        case GR_FORMAT_DXT1: return {IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN, 8};
        case GR_FORMAT_DXT2: return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED, 16};
        case GR_FORMAT_DXT3: return {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, 16};
        case GR_FORMAT_DXT4: return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED, 16};
        case GR_FORMAT_DXT5: return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, 16};
        case GR_FORMAT_DXTA: return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, 8};
        case GR_FORMAT_DXTL: return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE, 16};
        case GR_FORMAT_DXTN: return {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, 16};
        default: ASSERT_FAIL("No valid case for switch variable 'format'");
    }
}

void IImgDxtDecodeFormat(uint32_t texels[16], const uint8_t* block, unsigned format)
{
    const IImgDxtMode mode = IImgDxtModeOf(format);
    ImgDxtDecodeBlock(texels, block, mode.alphaEnc, mode.colorEnc);
    if (format == GR_FORMAT_DXTA)
    {
        // The format carries no colour, so the low 24 bits are set to white and the decoded alpha
        // stays.
        for (unsigned i = 0; i < 16; ++i)
            texels[i] |= 0xFFFFFF;
    }
    else if (format == GR_FORMAT_DXTN)
    {
        // The alpha byte moves to red and alpha becomes full, so 0x80FF4020 turns into 0xFF804020.
        for (unsigned i = 0; i < 16; ++i)
            texels[i] = 0xFF000000u | (texels[i] >> 24) << 16 | (texels[i] & 0xFFFF);
    }
}

bool IImgDxt1IsOpaque(const uint8_t* block)
{
    // The order of the two end colours selects the mode. Equal colours count as three-colour mode,
    // where index 3 is transparent.
    return ImgLoad16(block) > ImgLoad16(block + 2);
}

bool IImgDxt1IsTransparent(const uint8_t* block)
{
    return !IImgDxt1IsOpaque(block) && ImgLoad32(block + 4) == 0xFFFFFFFFu;
}

bool IImgDxtExplicitIsOpaque(const uint8_t* half)
{
    // Sixteen 4-bit alphas, each at 15.
    return ImgLoad64(half) == ~0ull;
}

bool IImgDxtExplicitIsTransparent(const uint8_t* half)
{
    return ImgLoad64(half) == 0;
}

bool IImgDxtInterpIsOpaque(const uint8_t* half)
{
    // The two end alphas fill the low 16 bits, leaving 48 bits of 3-bit indices. Index 0 is the
    // first end alpha; index 7 is an exact 255, but only in six-value mode, when the first end is
    // not above the second.
    const uint64_t indices = ImgLoad64(half) >> 16;
    return (half[0] == 255 && indices == 0) || (half[0] <= half[1] && indices == 0xFFFFFFFFFFFFull);
}

bool IImgDxtInterpIsTransparent(const uint8_t* half)
{
    // Also six-value mode's exact 0 at every texel (index 6), as the encoder writes a tile
    // transparent everywhere; the mirror of the opaque test's every index 7.
    const uint64_t indices = ImgLoad64(half) >> 16;
    // The first pattern is index 1 in every texel (binary 001 repeated), which picks the second
    // end alpha; the last is index 6 (binary 110 repeated).
    return (half[1] == 0 && indices == 0x249249249249ull) || (half[0] == 0 && indices == 0) ||
           (half[0] <= half[1] && indices == 0xDB6DB6DB6DB6ull);
}

void CImgCvtDxtPerBlock::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                             const uint8_t* source, const uint32_t*, uint32_t sourceStride, Coord2u size) const
{
    // Partial blocks at the right and bottom edges count as whole ones: a width of 5 takes 2
    // columns.
    const uint32_t cols = (size.x + 3) / 4, rows = (size.y + 3) / 4;
    for (uint32_t y = 0; y < rows; ++y, dest += destStride, source += sourceStride)
        for (uint32_t x = 0; x < cols; ++x)
            Block(dest + x * m_destBytes, source + x * m_sourceBytes);
}

namespace
{

// Nibbles of an explicit alpha half from 16 alphas.
uint64_t IImgDxtNibbles(const uint32_t alphas[16])
{
    uint64_t nibbles = 0;
    // Rounds to the nearest of 16 levels: alpha 8 gives 248 / 255 = 0, alpha 9 gives 263 / 255 =
    // 1. Texel 0 lands in the lowest nibble.
    for (unsigned i = 0; i < 16; ++i)
        nibbles |= (uint64_t)(((alphas[i] >> 24) * 15 + 128) / 255) << (4 * i);
    return nibbles;
}

// A block that is neither wholly opaque nor wholly transparent: decoded with its own alpha and
// coded again as a DXT1 block.
void IImgDxtRecodeDxt1(uint8_t* dest, const uint8_t* source, unsigned sourceAlpha, unsigned alphaEnc,
                       unsigned colorEnc)
{
    uint32_t texels[16], words[4];
    unsigned resultCount;
    ImgDxtDecodeBlock(texels, source, sourceAlpha, IMG_DXT_COLOR_PLAIN);
    ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, colorEnc);
    // Two words are the 8 bytes copied below.
    ASSERT(resultCount == 2);
    MemCopy(dest, words, 8);
}

} // namespace

void CImgCvtDxtAlphaHalf::Block(uint8_t* dest, const uint8_t* source) const
{
    // The destination's colour half, bytes 8 to 15, is left as it was.
    MemCopy(dest, source, 8);
}

void CImgCvtDxt5FromDxtaKeepRgb::Block(uint8_t* dest, const uint8_t* source) const
{
    MemCopy(dest, source, 8);
}

void CImgCvtDxt5FromDxta::Block(uint8_t* dest, const uint8_t* source) const
{
    MemCopy(dest, source, 8);
    // Colour0 is 0xFFFF and colour1 one less, which keeps four-colour order; the zero indices
    // below then pick white for every texel.
    ImgStore32(dest + 8, 0xFFFFu | 0xFFFEu << 16);
    ImgStore32(dest + 12, 0);
}

void CImgCvtDxt3FromDxtaKeepRgb::Block(uint8_t* dest, const uint8_t* source) const
{
    uint32_t alphas[16] = {};
    ImgDxtDecodeAlphaBlock(alphas, source);
    ImgStore64(dest, IImgDxtNibbles(alphas));
}

void CImgCvtDxt3FromDxt1::Block(uint8_t* dest, const uint8_t* source) const
{
    MemCopy(dest + 8, source, 8);
    if (IImgDxt1IsOpaque(source))
    {
        ImgStore64(dest, ~0ull);
        return;
    }
    const uint32_t indices = ImgLoad32(source + 4);
    uint64_t nibbles = 0;
    // Index 3 leaves its nibble at 0 and the others get 15: an index word of 0x0000000F clears
    // texels 0 and 1, giving 0xFFFFFFFFFFFFFF00.
    for (unsigned i = 0; i < 16; ++i)
        if (((indices >> (2 * i)) & 3) != 3)
            nibbles |= 15ull << (4 * i);
    ImgStore64(dest, nibbles);
}

void CImgCvtDxt5FromDxt1::Block(uint8_t* dest, const uint8_t* source) const
{
    MemCopy(dest + 8, source, 8);
    if (IImgDxt1IsOpaque(source))
    {
        ImgStore64(dest, ~0ull);
        return;
    }
    const uint32_t indices = ImgLoad32(source + 4);
    uint32_t alphas[16];
    // The alpha goes in the top byte, as in a decoded ARGB texel.
    for (unsigned i = 0; i < 16; ++i)
        alphas[i] = ((indices >> (2 * i)) & 3) == 3 ? 0 : 0xFF000000u;
    uint32_t half[2];
    ImgDxtEncodeAlphaBlock(half, alphas);
    ImgStore32(dest, half[0]);
    ImgStore32(dest + 4, half[1]);
}

void CImgCvtDxt3FromDxt5::Block(uint8_t* dest, const uint8_t* source) const
{
    MemCopy(dest + 8, source + 8, 8);
    uint32_t alphas[16] = {};
    ImgDxtDecodeAlphaBlock(alphas, source);
    // Interpolated alphas have no direct nibble form, so they are decoded and rounded to 4 bits.
    ImgStore64(dest, IImgDxtNibbles(alphas));
}

void CImgCvtDxt1FromDxt3::Block(uint8_t* dest, const uint8_t* source) const
{
    if (IImgDxtExplicitIsOpaque(source))
    {
        MemCopy(dest, source + 8, 8);
        return;
    }
    if (IImgDxtExplicitIsTransparent(source))
    {
        // Two equal end colours force three-colour mode, in which index 3 everywhere makes the
        // block transparent.
        const uint32_t c0 = ImgLoad16(source + 8);
        ImgStore32(dest, c0 | c0 << 16);
        ImgStore32(dest + 4, 0xFFFFFFFFu);
        return;
    }
    IImgDxtRecodeDxt1(dest, source, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
}

void CImgCvtDxt1FromDxtl::Block(uint8_t* dest, const uint8_t* source) const
{
    if (IImgDxtInterpIsOpaque(source))
    {
        MemCopy(dest, source + 8, 8);
        return;
    }
    // Alpha 0 scales the colour to black here and does not make a hole, so the block must stay in
    // four-colour order.
    if (IImgDxtInterpIsTransparent(source))
    {
        ImgStore32(dest, 1); // colour0 = 1, colour1 = 0: four colours, index 1 is black
        ImgStore32(dest + 4, 0x55555555u);
        return;
    }
    IImgDxtRecodeDxt1(dest, source, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_NONE,
                      IMG_DXT_COLOR_PREMULTIPLIED);
}

void CImgCvtDxt1KeepRgb::Block(uint8_t* dest, const uint8_t* source) const
{
    const uint32_t s0 = ImgLoad16(source), s1 = ImgLoad16(source + 2), sIdx = ImgLoad32(source + 4);
    const uint32_t d0 = ImgLoad16(dest), d1 = ImgLoad16(dest + 2), dIdx = ImgLoad32(dest + 4);
    // Both blocks are opaque already, so the destination keeps its full colour detail.
    if (s0 > s1 && d0 > d1)
        return;
    if (s0 < s1 && sIdx == 0xFFFFFFFFu && d0 < d1 && dIdx == 0xFFFFFFFFu)
        return;
    // Three-colour order keeps the smaller end colour for the visible pixels.
    const uint32_t lo = d0 < d1 ? d0 : d1, hi = d0 < d1 ? d1 : d0;
    // Only the source's index 3 texels carry over; the others stay at index 0, colour0. A source
    // index word of 0x000000E4 becomes 0x000000C0. An opaque source leaves all indices 0.
    uint32_t indices = 0;
    if (s0 <= s1)
        for (unsigned i = 0; i < 16; ++i)
            if (((sIdx >> (2 * i)) & 3) == 3)
                indices |= 3u << (2 * i);
    // With the smaller colour first the block reads as three-colour: end colours 0x8000 and 0x1000
    // are stored as 0x80001000.
    ImgStore32(dest, lo | hi << 16);
    ImgStore32(dest + 4, indices);
}
