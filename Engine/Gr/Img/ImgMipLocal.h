// Mip internals: the block-format shrink, shared by the registration table and its filter file.
#pragma once

#include "Engine/Gr/Img/ImgMip.h"

enum IImgMipAxes
{
    IMG_MIP_XY,
    IMG_MIP_X,
    IMG_MIP_Y,
};

// Rule B (one-bit alpha) and the plain mean of all four channels, on ARGB 8888 pixels.
uint32_t IImgMipRuleB8888(const uint32_t* p, unsigned n);
uint32_t IImgMipMean8888(const uint32_t* p, unsigned n);

void IImgMipDxtShrink(unsigned format, IImgMipAxes axes, uint8_t* dest, uint32_t destPitch,
                      Coord2u destDims, const uint8_t* source, uint32_t sourcePitch);

template <unsigned FORMAT>
class CImgMipDxt final : public ImgMipShrink
{
public:
    constexpr CImgMipDxt() = default;
    void ShrinkXY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                  uint32_t sourcePitch) const override
    {
        IImgMipDxtShrink(FORMAT, IMG_MIP_XY, dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkX(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override
    {
        IImgMipDxtShrink(FORMAT, IMG_MIP_X, dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override
    {
        IImgMipDxtShrink(FORMAT, IMG_MIP_Y, dest, destPitch, destDims, source, sourcePitch);
    }
};
