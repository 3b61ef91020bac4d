/*
 * Halves block-compressed images by decoding, filtering and encoding one destination block at a
 * time. IImgMipDxtShrink gathers each block from the one, two or four source blocks it covers;
 * every source block fills one part of it, called a quadrant here. IImgMipDxtReduce picks the
 * averaging rule for the format, and IImgMipDxtModeOf supplies the codec modes and block size.
 * Work is done in local buffers, so calls share no state.
 */
#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgMipLocal.h"

namespace
{

// Codec settings of one format. DXT2 and DXT4 alone decode colour with mode 0 and encode it with
// mode 1, since their pixels lose the premultiplication in between.
struct IImgMipDxtMode
{
    unsigned decodeAlpha, decodeColor; // read as stored (premultiplied and DXTL colours raw)
    unsigned encodeAlpha, encodeColor;
    unsigned blockBytes;
};

IImgMipDxtMode IImgMipDxtModeOf(unsigned format)
{
    switch (format)
    {
        case GR_FORMAT_DXT1: return {1, 0, 1, 0, 8};
        case GR_FORMAT_DXT2: return {2, 0, 2, 1, 16};
        case GR_FORMAT_DXT3: return {2, 0, 2, 0, 16};
        case GR_FORMAT_DXT4: return {3, 0, 3, 1, 16};
        case GR_FORMAT_DXT5: return {3, 0, 3, 0, 16};
        case GR_FORMAT_DXTA: return {3, 3, 3, 3, 8};
        case GR_FORMAT_DXTL: return {3, 0, 3, 0, 16};
        default: ASSERT_FAIL("No valid case for switch variable 'format'");
    }
}

// One destination pixel from n (2 or 4) decoded source pixels.
uint32_t IImgMipDxtReduce(unsigned format, uint32_t* p, unsigned n)
{
    switch (format)
    {
        case GR_FORMAT_DXT1: return IImgMipRuleB8888(p, n);
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT4:
            for (unsigned k = 0; k < n; ++k)
                p[k] = ImgMipUnpremultiply(p[k]);
            return n == 4 ? ImgMipAverage4(p[0], p[1], p[2], p[3]) : ImgMipAverage2(p[0], p[1]);
        case GR_FORMAT_DXTA:
        case GR_FORMAT_DXTL: return IImgMipMean8888(p, n);
        default: return n == 4 ? ImgMipAverage4(p[0], p[1], p[2], p[3]) : ImgMipAverage2(p[0], p[1]);
    }
}

} // namespace

void IImgMipDxtShrink(unsigned format, IImgMipAxes axes, uint8_t* dest, uint32_t destPitch,
                      Coord2u destDims, const uint8_t* source, uint32_t sourcePitch)
{
    const IImgMipDxtMode mode = IImgMipDxtModeOf(format);
    const uint32_t w = destDims.x, h = destDims.y;
    const uint32_t sourceWidth = axes == IMG_MIP_Y ? w : 2 * w;
    // Pitches count bytes per row of blocks, with partial blocks rounded up: a width of 5 takes (5
    // + 3) / 4 = 2 blocks.
    destPitch = destPitch ? destPitch : (w + 3) / 4 * mode.blockBytes;
    sourcePitch = sourcePitch ? sourcePitch : (sourceWidth + 3) / 4 * mode.blockBytes;
    // Source blocks per destination block in each axis, and the quadrant each one fills.
    const unsigned blocksX = axes == IMG_MIP_Y ? 1 : 2, blocksY = axes == IMG_MIP_X ? 1 : 2;
    // Halving both axes gives four quadrants of 2x2 pixels, X alone two that are 2 wide and 4
    // high, and Y alone two that are 4 wide and 2 high.
    const unsigned quadX = 4 / blocksX, quadY = 4 / blocksY;
    const unsigned stepX = axes == IMG_MIP_Y ? 1 : 2, stepY = axes == IMG_MIP_X ? 1 : 2;

    for (uint32_t y = 0; y < h; y += 4, dest += destPitch, source += (size_t)stepY * sourcePitch)
    {
        uint8_t* block = dest;
        for (uint32_t x = 0; x < w; x += 4, block += mode.blockBytes)
        {
            uint32_t out[16];
            uint32_t quad[8]; // the quadrant computed last
            for (unsigned k = 0; k < blocksY; ++k)
                for (unsigned m = 0; m < blocksX; ++m)
                {
                    // A quadrant wholly beyond the image edge has no source block to read, so quad
                    // keeps the last computed pixels and they become the padding. The first
                    // quadrant is always inside, so quad is filled before its first use. With w =
                    // 2, quadrant m = 1 fails 0 + 2 < 2 and repeats its neighbour.
                    if (x + quadX * m < w && y + quadY * k < h)
                    {
                        const uint8_t* sb = source + (size_t)k * sourcePitch +
                                            (size_t)((x / 4) * blocksX + m) * mode.blockBytes;
                        uint32_t px[16];
                        ImgDxtDecodeBlock(px, sb, mode.decodeAlpha, mode.decodeColor);
                        for (unsigned j = 0; j < quadY; ++j)
                            for (unsigned i = 0; i < quadX; ++i)
                            {
                                uint32_t group[4];
                                unsigned n;
                                const unsigned sx = i * stepX, sy = j * stepY;
                                group[0] = px[4 * sy + sx];
                                if (axes == IMG_MIP_XY)
                                {
                                    group[1] = px[4 * sy + sx + 1];
                                    group[2] = px[4 * (sy + 1) + sx];
                                    group[3] = px[4 * (sy + 1) + sx + 1];
                                    n = 4;
                                }
                                else
                                {
                                    group[1] = axes == IMG_MIP_X ? px[4 * sy + sx + 1] : px[4 * (sy + 1) + sx];
                                    n = 2;
                                }
                                quad[j * quadX + i] = IImgMipDxtReduce(format, group, n);
                            }
                    }
                    // Done for skipped quadrants too, since the encoder takes all 16 pixels.
                    for (unsigned j = 0; j < quadY; ++j)
                        for (unsigned i = 0; i < quadX; ++i)
                            out[4 * (quadY * k + j) + quadX * m + i] = quad[j * quadX + i];
                }
            uint32_t words[4];
            unsigned count;
            ImgDxtEncodeBlock(words, &count, out, mode.encodeAlpha, mode.encodeColor);
            // The encoder reports its output in 32-bit words; count * 4 has to equal blockBytes,
            // the distance to the next block.
            MemCopy(block, words, count * 4);
        }
    }
}
