// Mip-map generation: each level made from the one above it with a 2x2 box filter (2x1 or 1x2
// at the thin end of the chain), in integers with fixed rounding. Formats with graded alpha
// weight the colour by alpha when the contributing alphas differ; block formats are decoded,
// filtered and encoded again block by block. An odd side halves rounding down (the chain of
// ImgCalcLevelCount); the filter then leaves the level's last column or row out.
//
// Formats with a shrink object: ARGB 8888, XRGB 8888, ABGR 8888, ARGB 4444, ARGB 1555, RGB 888,
// BGR 888, RGB 565, RGB 555, AL 88, AL 44, AL 8, L 8, A 8 and DXT1 to DXTL. Reentrant; any thread.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

// Halves one image of a format. Pitches of 0 mean packed rows of the halved image's source
// (twice the destination width in each halved axis).
class ImgMipShrink
{
public:
    virtual void ShrinkXY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                          uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                         uint32_t sourcePitch) const = 0; // the source is one pixel high
    virtual void ShrinkY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                         uint32_t sourcePitch) const = 0; // the source is one pixel wide
};

const ImgMipShrink* ImgMipShrinkFind(unsigned format);

// Writes levels levelsProvided .. levelsRequested - 1 in place, each from the level above it.
// levels is a level table, dims the size of level 0, pitches per level or null (packed). A
// paletted format, levelsProvided 0 or above levelsRequested, a format without a shrink object
// and a level asked for below 1x1 are assertions.
void ImgMipGenerate(void* const* levels, unsigned format, Coord2u dims, const uint32_t* pitches,
                    unsigned levelsProvided, unsigned levelsRequested);

// Alpha-weighted means of ARGB 8888 pixels: when the alphas are equal, the rounded mean of each
// colour and the common alpha; otherwise each colour weighted by its alpha and the alpha
// floor(sum / n).
uint32_t ImgMipAverage2(uint32_t p, uint32_t q);
uint32_t ImgMipAverage4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
// Each colour of a pixel with alpha a > 0 becomes min(255, floor(c * 255 / a)).
uint32_t ImgMipUnpremultiply(uint32_t p);
