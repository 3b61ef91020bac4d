// The terrain's kernels on compressed DXT blocks: composing up to three DXT3 layer blocks into
// one DXT1 block, reducing a 2 x 2 group of DXT1 blocks to the one block of the next smaller
// level, and packing a 4 x 4 block of light intensities into a DXT5 alpha block. The terrain
// composes its far chunk textures from tile blocks with them, without decoding whole images.
//
// Blocks: DXT1 is u16 c0, u16 c1 (5-6-5) and 16 two-bit indices (texel t = 4 row + column at bits
// 2t); DXT3 is 64 bits of 4-bit alpha (texel t at bits 4t; 0 clear, 15 opaque) before a DXT1
// colour half. The kernels always read the four-colour palette: per channel P0 = c0, P1 = c1,
// P2 = (2 c0 + c1 + 1) / 3, P3 = (c0 + 2 c1 + 1) / 3 (integer division), and work in 5-6-5
// channel widths.
//
// The encoder orders the 16 colours by key = blue + 5 green + 3 red, takes the lowest and highest
// (ties by texel number) as the end colours and places every texel on one of four levels through
// reciprocal tables (scale min(0x30000 / range, 0xFFFF), bias 0x8000 / scale), the level q giving
// the index 0, 2, 3, 1; c0 is stored as the larger colour, flipping the indices' low bit when the
// ends had to be swapped.
//
// Stateless (the tables are built once on first use); any thread.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned TRN_DXT_KEYS = 440;

// Layers bottom to top (16 bytes each); the result is an 8-byte DXT1 block. An opaque top layer,
// or a transparent one over an opaque middle layer, is copied bit for bit; otherwise the layers are
// blended by alpha ((a c + (255 - a) w) 258 >> 16 per channel, a = alpha x 17) from the topmost
// opaque one, or the bottom one, up, and encoded.
void TrnDxtComposite(const uint8_t* const layers[3], uint8_t* out);
// The block at `first` and those to its right, below and below right (rowStride blocks a row, 8
// bytes each) averaged 2 x 2 per output texel (sums / 4 rounded down) and encoded.
void TrnDxtDownsample(const uint8_t* first, unsigned rowStride, uint8_t* out);
// Sixteen 5-6-5 colours as one DXT1 block.
void TrnDxtEncode(const uint16_t colors[16], uint8_t* out);
// A DXT5 alpha half (8 bytes) of 16 intensities: end points 255 - minimum and 255 - maximum, each
// texel on the level round((t - minimum) 7 / (maximum - minimum)) (0 when all are equal), level 0
// index 0, level 7 index 1, level r index r + 1.
void TrnDxtEncodeLightAlpha(const uint8_t intensities[16], uint8_t* out);

// The tables, for tests: scale, bias and key of 0..439; the reciprocals 0x70000 / i of 0..255.
struct TrnDxtTables
{
    uint16_t scale[TRN_DXT_KEYS][4];
    uint16_t bias[TRN_DXT_KEYS][4];
    uint16_t key[TRN_DXT_KEYS][4];
    uint32_t recip7[256];
};
const TrnDxtTables& TrnDxtGetTables();
