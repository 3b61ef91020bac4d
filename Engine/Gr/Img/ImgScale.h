// Image scaling: resizes one level of an ARGB 8888 image to any size with a separable cubic of
// 4 x 4 source taps (Keys' kernel with a = -sharpness: 0 halves with a plain 2 x 2 box, 0.5 is
// Catmull-Rom, 1 is sharper). Colours are weighted by alpha wherever the result is partly
// transparent, and sampling wraps at the edges as for a tiling texture. Halving to power-of-two
// sides takes a faster path with fixed weights; both paths give the same filter.
//
// Rows are packed (width x 4 bytes), the first at the top. Reentrant; touches only the two
// images. Costs 16 taps per destination texel.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

// Fills every destination texel; dims of 0 write nothing.
void ImgScale(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims, float sharpness);
