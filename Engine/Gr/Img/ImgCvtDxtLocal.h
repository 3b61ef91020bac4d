// Converters to, from and between the block formats (DXT1 to DXTN). Blocks are walked one row of
// blocks at a time from the top, left to right; strides are bytes per row of blocks.
#pragma once

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgCvtLocal.h"
#include "Engine/Gr/Img/ImgDxt.h"

#include <type_traits>

// The coding pair of a block format and its block size.
struct IImgDxtMode
{
    unsigned alphaEnc, colorEnc, blockBytes;
};
IImgDxtMode IImgDxtModeOf(unsigned format);

// The decoded pixel of a block format as ARGB 8888: DXT2 and DXT4 un-premultiplied, DXTA white,
// DXTL scaled by its alpha and opaque, DXTN with red taken from the alpha half and opaque.
void IImgDxtDecodeFormat(uint32_t texels[16], const uint8_t* block, unsigned format);

// Block tests on the alpha a block carries.
bool IImgDxt1IsOpaque(const uint8_t* block);      // four-colour mode
bool IImgDxt1IsTransparent(const uint8_t* block); // three-colour, every index 3
bool IImgDxtExplicitIsOpaque(const uint8_t* half);
bool IImgDxtExplicitIsTransparent(const uint8_t* half);
bool IImgDxtInterpIsOpaque(const uint8_t* half);
bool IImgDxtInterpIsTransparent(const uint8_t* half);

// Decoding converter: every decoded pixel stored through the pixel codec D, clipped to the
// rectangle.
template <unsigned FORMAT, class D>
class CImgCvtDxtDecode final : public ImgBlitter
{
public:
    constexpr CImgCvtDxtDecode() = default;
    void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destStride,
             const uint8_t* source, const uint32_t*, uint32_t sourceStride, Coord2u size) const override
    {
        const IImgPxCtx ctx{destPalette, destInverse};
        const unsigned blockBytes = IImgDxtModeOf(FORMAT).blockBytes;
        for (uint32_t by = 0; by < size.y; by += 4, dest += 4 * (size_t)destStride, source += sourceStride)
        {
            const uint8_t* block = source;
            const uint32_t rows = size.y - by < 4 ? size.y - by : 4;
            for (uint32_t bx = 0; bx < size.x; bx += 4, block += blockBytes)
            {
                uint32_t tile[16];
                IImgDxtDecodeFormat(tile, block, FORMAT);
                const uint32_t cols = size.x - bx < 4 ? size.x - bx : 4;
                if constexpr (D::BYTES == 4 && std::is_same_v<D, PxArgb8888>)
                    if (cols == 4)
                    {
                        for (uint32_t i = 0; i < rows; ++i)
                            __builtin_memcpy(dest + i * (size_t)destStride + bx * 4, tile + 4 * i, 16);
                        continue;
                    }
                for (uint32_t i = 0; i < rows; ++i)
                {
                    uint8_t* row = dest + i * (size_t)destStride + bx * D::BYTES;
                    for (uint32_t j = 0; j < cols; ++j)
                        D::Store(row + j * D::BYTES, tile[4 * i + j], ctx);
                }
            }
        }
    }
};

// Encoding converter from an uncompressed source (ARGB 8888, or ARGB 4444 into DXT5). FLAGS
// selects how the destination block takes part: 0 not at all; GR_BLT_PRESERVE_DEST_RGB keeps
// its colour (DXT1: per pixel; DXT3, DXT5: the colour half is not written);
// GR_BLT_PRESERVE_DEST_ALPHA (DXT1) keeps its alpha; GR_BLT_BLEND draws the source over it,
// with GR_BLT_PRESERVE_DEST_ALPHA keeping its alpha.
template <unsigned FORMAT, class S, unsigned FLAGS>
class CImgCvtDxtEncode final : public ImgBlitter
{
public:
    constexpr CImgCvtDxtEncode() = default;
    void Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride, const uint8_t* source,
             const uint32_t*, uint32_t sourceStride, Coord2u size) const override
    {
        const IImgDxtMode mode = IImgDxtModeOf(FORMAT);
        const IImgPxCtx ctx{nullptr, nullptr};
        constexpr bool readsDest = FLAGS != 0 && !(FORMAT != GR_FORMAT_DXT1 && FLAGS == GR_BLT_PRESERVE_DEST_RGB);
        for (uint32_t by = 0; by < size.y; by += 4, dest += destStride, source += 4 * (size_t)sourceStride)
        {
            uint8_t* block = dest;
            for (uint32_t bx = 0; bx < size.x; bx += 4, block += mode.blockBytes)
            {
                uint32_t tile[16], prior[16];
                if constexpr (readsDest)
                    ImgDxtDecodeBlock(prior, block, mode.alphaEnc, mode.colorEnc);
                uint32_t last = 0;
                for (uint32_t i = 0; i < 4; ++i)
                    for (uint32_t j = 0; j < 4; ++j)
                    {
                        const unsigned k = 4 * i + j;
                        if (bx + j >= size.x || by + i >= size.y)
                        {
                            // Outside the rectangle: a blend keeps the destination, the others
                            // repeat the value gathered last.
                            if constexpr ((FLAGS & GR_BLT_BLEND) != 0)
                                tile[k] = prior[k];
                            else
                                tile[k] = last;
                            continue;
                        }
                        const uint32_t s = S::Load(source + i * (size_t)sourceStride + (bx + j) * S::BYTES, ctx);
                        uint32_t v = s;
                        if constexpr (FLAGS == GR_BLT_PRESERVE_DEST_RGB && FORMAT == GR_FORMAT_DXT1)
                            v = (prior[k] & 0xFFFFFF) | (s & 0xFF000000u);
                        else if constexpr (FLAGS == GR_BLT_PRESERVE_DEST_ALPHA)
                            v = (prior[k] & 0xFF000000u) | (s & 0xFFFFFF);
                        else if constexpr (FLAGS == GR_BLT_BLEND)
                            v = ImgBlend(s, prior[k]);
                        else if constexpr (FLAGS == (GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA))
                            v = (prior[k] & 0xFF000000u) | ImgBlendColor(s, prior[k], ImgBlendWeight(s >> 24));
                        if constexpr (FORMAT == GR_FORMAT_DXTN)
                            v = (v & 0xFF0000) << 8 | 0x800000 | (v & 0xFFFF); // red moves into alpha
                        tile[k] = last = v;
                    }
                uint32_t words[4];
                unsigned resultCount;
                ImgDxtEncodeBlock(words, &resultCount, tile, mode.alphaEnc, mode.colorEnc);
                if constexpr (FLAGS == GR_BLT_PRESERVE_DEST_RGB && FORMAT != GR_FORMAT_DXT1)
                {
                    ASSERT(resultCount == 4);
                    resultCount = 2; // the alpha half only
                }
                else if constexpr (FORMAT == GR_FORMAT_DXT1 && FLAGS != 0)
                    ASSERT(resultCount == 2);
                MemCopy(block, words, resultCount * 4);
            }
        }
    }
};

// Whole-block copies of one block size.
template <unsigned BLOCK_BYTES>
class CImgCvtDxtCopy final : public ImgBlitter
{
public:
    constexpr CImgCvtDxtCopy() = default;
    void Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride, const uint8_t* source,
             const uint32_t*, uint32_t sourceStride, Coord2u size) const override
    {
        ImgCopyRows(dest, destStride, source, sourceStride, (size_t)((size.x + 3) / 4) * BLOCK_BYTES,
                    (size.y + 3) / 4);
    }
};

// A block-to-block converter that settles one block pair at a time.
class CImgCvtDxtPerBlock : public ImgBlitter
{
public:
    constexpr CImgCvtDxtPerBlock(unsigned destBytes, unsigned sourceBytes)
        : m_destBytes(destBytes), m_sourceBytes(sourceBytes)
    {
    }
    void Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride, const uint8_t* source,
             const uint32_t*, uint32_t sourceStride, Coord2u size) const override;
    virtual void Block(uint8_t* dest, const uint8_t* source) const = 0;

private:
    unsigned m_destBytes, m_sourceBytes;
};

#define IMG_CVT_DXT_BLOCK(name, destBytes, sourceBytes)                                            \
    class name final : public CImgCvtDxtPerBlock                                                   \
    {                                                                                              \
    public:                                                                                        \
        constexpr name() : CImgCvtDxtPerBlock(destBytes, sourceBytes) {}                           \
        void Block(uint8_t* dest, const uint8_t* source) const override;                           \
    }

IMG_CVT_DXT_BLOCK(CImgCvtDxtAlphaHalf, 16, 16);        // DXT3, DXT5 keeping colour: alpha half copied
IMG_CVT_DXT_BLOCK(CImgCvtDxt5FromDxtaKeepRgb, 16, 8);  // DXTA becomes the alpha half
IMG_CVT_DXT_BLOCK(CImgCvtDxt5FromDxta, 16, 8);         // alpha half, white colour half
IMG_CVT_DXT_BLOCK(CImgCvtDxt3FromDxtaKeepRgb, 16, 8);  // alphas re-quantised to nibbles
IMG_CVT_DXT_BLOCK(CImgCvtDxt3FromDxt1, 16, 8);
IMG_CVT_DXT_BLOCK(CImgCvtDxt5FromDxt1, 16, 8);
IMG_CVT_DXT_BLOCK(CImgCvtDxt3FromDxt5, 16, 16);
IMG_CVT_DXT_BLOCK(CImgCvtDxt1FromDxt3, 8, 16);
IMG_CVT_DXT_BLOCK(CImgCvtDxt1FromDxtl, 8, 16);
IMG_CVT_DXT_BLOCK(CImgCvtDxt1KeepRgb, 8, 8);           // DXT1 takes the source's transparency

// Blending between block formats: DEST and SOURCE are formats, FLAGS includes GR_BLT_BLEND.
void IImgDxtBlendBlock(uint8_t* dest, const uint8_t* source, unsigned destFormat, unsigned sourceFormat,
                       unsigned flags);

template <unsigned DEST, unsigned SOURCE, unsigned FLAGS>
class CImgCvtDxtBlend final : public CImgCvtDxtPerBlock
{
public:
    constexpr CImgCvtDxtBlend()
        : CImgCvtDxtPerBlock(DEST == GR_FORMAT_DXT1 ? 8 : 16, SOURCE == GR_FORMAT_DXT1 ? 8 : 16)
    {
    }
    void Block(uint8_t* dest, const uint8_t* source) const override
    {
        IImgDxtBlendBlock(dest, source, DEST, SOURCE, FLAGS);
    }
};
