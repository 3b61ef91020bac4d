// Image memory: one allocation per image holding a table of level pointers, an optional palette
// and the bytes of every mip level, smallest level first, so the largest level can be added or
// removed in place without moving the others.
//
// Layout of a block (held as a pointer to its level table, freed with MemFree):
//   level slots  levelSlots pointers: level 0, level 1, ..., then null in every spare slot
//                (levelSlots = levels + 5, at least 12); the level count is the number of
//                non-null slots before the first null one
//   palette      1024 bytes (256 ARGB 8888 entries), only for P 8 when a palette was asked for
//   level data   level levels - 1 first ... level 0 last, each starting on a 4-byte boundary
// Level n has dims (max(1, x >> n), max(1, y >> n)), rounded up to whole 4x4 blocks for block
// formats. A full chain ends at 1x1: floor(log2(max(x, y))) + 1 levels, for every size.
//
// A six-face block (cube textures, never paletted) starts with six face pointers; each face is
// laid out like a block without palette.
//
// Dims from outside data go through ImgMemCheckDims (or the allocators, which call it) before
// anything is sized: zero sides, sides above IMG_MAX_DIMENSION and images of MAX_ALLOC bytes or
// more are logged and refused. No shared state; any thread.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

enum : unsigned
{
    IMG_MAX_DIMENSION = 32768, // per side
    IMG_MAX_LEVELS = 16,       // the full chain of IMG_MAX_DIMENSION
    IMG_MIN_LEVEL_SLOTS = 12,
    IMG_SPARE_LEVEL_SLOTS = 5,
    IMG_PALETTE_BYTES = 1024,
    IMG_CUBE_FACES = 6,
};

// Levels of a full chain (both sides non-zero: assertions "dims.x", "dims.y").
unsigned ImgCalcLevelCount(Coord2u dims);
// Bytes of one level; the block size must be a power of two.
size_t ImgCalcLevelSize(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level);
size_t ImgCalcFormatLevelSize(unsigned format, Coord2u dims, unsigned level);

// True when an image of these dims (and levels; 0 = full chain) can be held: both sides 1 to
// IMG_MAX_DIMENSION and the whole block below MAX_ALLOC bytes. Logs what it refuses.
bool ImgMemCheckDims(unsigned format, Coord2u dims, unsigned levels);

// A new block; levels 0 or more than the full chain means the full chain. With a palette output
// a P 8 block gets a palette whose address it receives; for other formats it receives null.
// Null (logged) when ImgMemCheckDims refuses the dims. Level data and palette are not cleared.
void** ImgMemAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette);
// The same on a bit count and block size; a palette is laid out when `palette` is given.
void** ImgMemAllocLayout(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                         uint32_t** palette);
// A new six-face block: face f's level table is ((void***)block)[f].
void** ImgMemAllocCube(unsigned format, Coord2u dims, unsigned levels);

// The block (the same one or a new one) holding `levels` levels whose level 0 has `dims`; old
// levels keep their bytes and become the smaller levels. Not for P 8. The old block is not valid
// afterwards when a new one is returned. New large levels are left uninitialised.
void** ImgMemSetLevels(void** block, unsigned format, Coord2u dims, unsigned levels);

// True when the block is exactly what ImgMemAlloc (ImgMemAllocCube) makes for these values
// (levels 0: the full chain), so that it can be adopted as it is. Never asserts on the contents.
bool ImgMemIsValid(void* const* block, unsigned format, Coord2u dims, unsigned levels, bool hasPalette);
bool ImgMemIsValidCube(void* const* block, unsigned format, Coord2u dims, unsigned levels);
