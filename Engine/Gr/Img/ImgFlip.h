// Image flips: every level mirrored left-right, top-bottom or both, in place and in the image's
// own format. Block formats move whole blocks and permute the index bits inside them, never
// decoding; levels smaller than a block are flipped inside their one block. A level that is
// several blocks long but thinner than a block in a flipped direction (8x2 under a vertical
// flip) goes through an ARGB 8888 copy. DXTN cannot be flipped. Any thread.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

// Kinds: the bits per pixel (8, 16, 24, 32) of formats without blocks; 0 DXT1, 1 DXT2 and DXT3,
// 2 DXT4, DXT5 and DXTL, 3 DXTA.
class ImgFlipper
{
public:
    // Flips one level whose flipped sides are whole blocks; pitch is one row (of blocks).
    virtual void Flip(void* bits, Coord2u dims, uint32_t pitch) const = 0;
};

void ImgFlip(void* const* levelBits, unsigned format, uint32_t width, uint32_t height, unsigned levels,
             bool flipX, bool flipY);
const ImgFlipper* ImgFlipperFind(unsigned kind, bool flipX, bool flipY);

// Flips the dims.x x dims.y corner of one block (sides 1 to 4) of the layout of `format`.
void ImgFlipPartialBlock(void* block, unsigned format, Coord2u dims, bool flipX, bool flipY);
