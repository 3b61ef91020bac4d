// The DXT block codec: the one place where 4x4 blocks of the eight block formats are made and
// read. A tile is 16 ARGB 8888 texels in row-major order; a block is written as 32-bit words,
// the alpha half (when there is one) first, then the colour half.
//
// The colour encoder minimises the squared RGB error: a tile of one colour takes the best pair
// for it from a table; any other is fitted by least squares to its texels' places along their
// principal axis, refitted for the indices that gives and improved by single steps of each channel
// of each end point, searching longer where the error is low; DXT1 tiles with one-bit alpha may
// also take the three-colour mode. The alpha encoder spans the alphas in the six- or eight-value mode
// and keeps the closer one. Both are vectorised and give the same blocks on every instruction
// set. Each format names a pair (alphaEnc, colorEnc):
//   DXT1 (1, 0)  DXT2 (2, 1)  DXT3 (2, 0)  DXT4 (3, 1)  DXT5 (3, 0)  DXTA (3, 3)  DXTL (3, 2)
//   DXTN (3, 0); alphaEnc 0 makes a DXT1 colour half in which no texel is transparent, always a
//   four-colour block (the block tests read it as opaque).
// The encoders are built for x86-64-v3 and for the base set; the variant is picked on first use by
// the processor features (Base/Rtl/Cpu.h) and kept in a function pointer.
//
// Everything here is reentrant, keeps no state and may be called from any thread.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    IMG_DXT_ALPHA_NONE = 0,
    IMG_DXT_ALPHA_1BIT = 1,
    IMG_DXT_ALPHA_EXPLICIT = 2,
    IMG_DXT_ALPHA_INTERPOLATED = 3,
};

enum : unsigned
{
    IMG_DXT_COLOR_PLAIN = 0,
    IMG_DXT_COLOR_PREMULTIPLIED = 1, // colour stored multiplied by alpha
    IMG_DXT_COLOR_LUMINANCE = 2,     // alpha holds max(R, G, B), colour divided by it
    IMG_DXT_COLOR_NONE = 3,          // alpha half only
};

// Encodes one tile. `texels` is scratch: colorEnc 1 and 2 rewrite it. Sets *wordCount to the
// words written: 2 for DXT1 and DXTA, 4 for the 16-byte formats.
void ImgDxtEncodeBlock(uint32_t* out, unsigned* wordCount, uint32_t texels[16], unsigned alphaEnc,
                       unsigned colorEnc);
// The quick DXT1 encoder (one-bit alpha) for pictures converted while the game runs: a tile of
// four colours keeps the better of the first fit along the principal axis and the extremes, refit
// once for the indices it gives, without the search; other tiles are encoded as above.
void ImgDxtEncodeDxt1Quick(uint32_t out[2], const uint32_t texels[16]);
// Decodes one block; alphaEnc must be 1, 2 or 3.
void ImgDxtDecodeBlock(uint32_t texels[16], const void* block, unsigned alphaEnc, unsigned colorEnc);

// The interpolated alpha half of the texels' alphas. Alphas that are all 0 or 255 come back
// exactly (six-value mode).
void ImgDxtEncodeAlphaBlock(uint32_t out[2], const uint32_t texels[16]);
// Sets the alpha byte of every texel from an interpolated alpha half; colours are kept.
void ImgDxtDecodeAlphaBlock(uint32_t texels[16], const void* half);

// The colour half that best reproduces one colour; with dxt1 set it may use the three-colour
// midpoint.
void ImgDxtEncodeSolidColor(uint32_t out[2], uint32_t argb, bool dxt1);
// An interpolated alpha half with both end points `alpha` and every index 0.
void ImgDxtEncodeSolidAlpha(uint32_t out[2], unsigned alpha);

// Palettes by the decoding rules. Colour: four ARGB 8888 entries from the colour half's first
// word (c0 low, c1 high); with `oneBitAlpha` the entries carry alpha 255 and the three-colour
// entry 3 alpha 0, otherwise no alpha and entry 3 of a three-colour block equals entry 2.
void ImgDxtColorPalette(uint32_t palette[4], uint32_t endpoints, bool oneBitAlpha);
// Interpolated alpha: eight values from the two end points.
void ImgDxtAlphaPalette(uint32_t palette[8], unsigned a0, unsigned a1);
