// Blits: every copy of pixels between two images, with or without a change of format.
//
// A converter (ImgBlitter) is registered for one exact (destination format, source format, blit
// flags) triple; the registry is filled once by ImgInitialize and read without locks afterwards.
// When no converter serves a triple the blit goes through ARGB 8888 in two passes (source to
// ARGB 8888, then ARGB 8888 to the destination with the flags) and reports 2 passes; callers
// raise their own performance note then. A triple with neither a converter nor a complete route
// (any blit into INTZ, for example) is a programming error: assertion "*passOne" or "*passTwo".
//
// Converters allocate nothing and hold no locks; a blit touches only the caller's images, a
// temporary buffer for two passes and, for P 8 destinations, an inverse palette made for the
// call. Any thread. Pitches are bytes from one row of blocks to the next (one pixel row for
// formats without blocks); a null pitch array means packed rows. Pitches handed in are checked
// against the rows they must hold: a blit with a pitch too small for its level is logged and
// refused (false) before anything is written.
//
// The 565 row converter has an x86-64-v3 variant beside the base one, picked on first use (as the
// DXT encoders are); ARGB 8888 and XRGB 8888 convert into each other word by word, images of
// 4 MiB and more with streaming stores.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

enum : unsigned
{
    GR_BLT_BLEND = 1,               // draw the source over the destination
    GR_BLT_PRESERVE_DEST_ALPHA = 2, // keep the destination's alpha
    GR_BLT_PRESERVE_DEST_RGB = 4,   // keep the destination's colour
};

// Levels one blit handles, plus one: the full chain of IMG_MAX_DIMENSION fits.
enum : unsigned
{
    MAX_LEVEL_COUNT = 17,
};

// A pixel converter. Blt converts one rectangle of `size` pixels of one level: dest and source
// address its first pixel (its first 4x4 block for block formats, whose rectangles start on
// block boundaries); strides are bytes per row (per row of blocks). destPalette and
// sourcePalette are 256 ARGB 8888 entries or null; destInverse is the inverse palette of a P 8
// destination (ImgPal.h), else null. Stateless; any thread.
class ImgBlitter
{
public:
    virtual void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                     uint32_t destStride, const uint8_t* source, const uint32_t* sourcePalette,
                     uint32_t sourceStride, Coord2u size) const = 0;
};

const ImgBlitter* ImgBlitterFind(unsigned destFormat, unsigned sourceFormat, unsigned bltFlags);
// The registered triples in registration order (for diagnostics and tests); false past the end.
bool ImgBlitterGetTriple(unsigned index, unsigned* destFormat, unsigned* sourceFormat, unsigned* bltFlags);

// The converters of a blit: passTwo is null when one converter does it all. palettesEqual: both
// palette pointers are equal once palettes of formats other than P 8 are dropped.
void ImgBltSelect(unsigned destFormat, unsigned sourceFormat, unsigned bltFlags, bool palettesEqual,
                  const ImgBlitter** passOne, const ImgBlitter** passTwo);

// Whether ImgBltSelect finds converters for the triple (one, or two through ARGB 8888). A
// format that comes from a file may have none for a blit its reader asks for: callers check.
bool ImgBltHasRoute(unsigned destFormat, unsigned sourceFormat, unsigned bltFlags);

// Packed pitches of `levels` levels whose level 0 is `width` pixels wide.
void ImgBltCalcPitches(unsigned format, uint32_t width, unsigned levels, uint32_t* pitches);

// Converts `levels` whole levels (level 0 has `dims`) between two images of the same dims.
// destBits and sourceBits are level tables (ImgMem.h). passes, when given, receives 1 or 2.
bool ImgBltLevels(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                  const uint32_t* destPitches, const void* const* sourceBits,
                  const uint32_t* sourcePalette, unsigned sourceFormat, const uint32_t* sourcePitches,
                  Coord2u dims, unsigned levels, unsigned bltFlags, unsigned* passes);

// Copies sourceRect to destPos across `levels` levels, halving both per level. Smaller levels
// are copied from the source's own smaller levels while the two images stay aligned on whole
// pixels and blocks; borders that straddle a block or pixel, and every level after alignment is
// lost, are rebuilt from the destination's larger level (mip shrink). Both images have
// power-of-two dims; the rectangle lies inside the source and is not empty after clipping to
// the destination (assertions).
bool ImgBltRect(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                const void* const* sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                ImgRect sourceRect, Coord2u sourceDims, const uint32_t* sourcePitches, unsigned levels,
                unsigned bltFlags, unsigned* passes);

// Rebuilds rectangle `rect` (in blocks) of level `level` from level - 1 of the same image.
void ImgBltRebuildRect(void* const* destBits, unsigned format, Coord2u destDims,
                       const uint32_t* destPitches, Coord2u blockSize, unsigned blockBytes,
                       ImgRect rect, unsigned level);

// Converters with vector paths (chosen at run time, see Base/Rtl/Cpu.h) take the widest one at
// most `bits` wide that the processor has (0: their portable row loops), so that tests can hold
// each to the same pixels; returns the width taken. Not for concurrent use with blits.
unsigned ImgCvtSetWidthForTests(unsigned bits);
