/*
 * Packs an image's levels into a single heap block: a table of level pointers with null slots
 * after the used ones, then an optional palette, then the pixels from the smallest level to the
 * largest. IImgMemLayoutLevels computes the offsets for allocation, resizing and validation alike,
 * so the three agree. Because the smallest level comes first, its address reveals how many slots
 * there are, and large levels can be added or cut at the end without moving small ones. A cube is
 * a header of face pointers and equally sized faces, each laid out like this.
 */
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

namespace
{

constexpr size_t IMG_SLOT_BYTES = sizeof(void*);
constexpr size_t IMG_CUBE_HEADER = IMG_CUBE_FACES * sizeof(void*);

struct IImgMemLayout
{
    unsigned levels;
    // At least one more than `levels`, so the table ends in a null pointer.
    unsigned slots;
    size_t paletteBytes;
    size_t offsets[IMG_MAX_LEVELS]; // from the start of the block (or face)
    size_t total;
};

inline size_t IImgMemAlign4(size_t n)
{
    return (n + 3) & ~(size_t)3;
}

// Faces start on a pointer boundary: each begins with its table of level pointers.
inline size_t IImgMemAlignFace(size_t n)
{
    return (n + IMG_SLOT_BYTES - 1) & ~(IMG_SLOT_BYTES - 1);
}

unsigned IImgMemSettleLevels(Coord2u dims, unsigned levels)
{
    const unsigned full = ImgCalcLevelCount(dims);
    // 0 asks for the full chain, and too large a count is cut to it: 8x8 gives 4 for both 0 and 9.
    if (!levels || levels > full)
        levels = full;
    ASSERT(levels);
    return levels;
}

unsigned IImgMemSlotsFor(unsigned levels)
{
    const unsigned slots = levels + IMG_SPARE_LEVEL_SLOTS;
    return slots > IMG_MIN_LEVEL_SLOTS ? slots : IMG_MIN_LEVEL_SLOTS;
}

// Lays out `levels` levels after a table of `slots` slots and `paletteBytes` of palette.
void IImgMemLayoutLevels(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                         unsigned slots, size_t paletteBytes, IImgMemLayout* layout)
{
    ASSERT(slots > levels);
    layout->levels = levels;
    layout->slots = slots;
    layout->paletteBytes = paletteBytes;
    size_t offset = slots * IMG_SLOT_BYTES + paletteBytes;
    // Runs from the smallest level up. With 8-byte pointers, 8 slots, no palette and 3 levels of a
    // 4x4 32-bit image: 1x1 at 64, 2x2 at 68, 4x4 at 84, total 148.
    for (unsigned level = levels; level-- > 0;)
    {
        layout->offsets[level] = offset;
        offset = IImgMemAlign4(offset + ImgCalcLevelSize(bitCount, blockSize, dims, level));
    }
    layout->total = offset;
}

void IImgMemWriteSlots(void** table, const IImgMemLayout& layout)
{
    for (unsigned level = 0; level < layout.levels; ++level)
        table[level] = (uint8_t*)table + layout.offsets[level];
    for (unsigned slot = layout.levels; slot < layout.slots; ++slot)
        table[slot] = nullptr;
}

unsigned IImgMemCountLevels(void* const* table, unsigned limit)
{
    unsigned n = 0;
    while (n < limit && table[n])
        ++n;
    return n;
}

// True when the table of a block (or face) of `bytesAvailable` bytes matches the layout rule.
bool IImgMemTableMatches(void* const* table, size_t bytesAvailable, unsigned bitCount,
                         Coord2u blockSize, Coord2u dims, unsigned levels, size_t paletteBytes,
                         IImgMemLayout* layout)
{
    // Room for the levels and one null has to exist before table[levels - 1] may be read.
    if (bytesAvailable <= (levels + 1) * IMG_SLOT_BYTES)
        return false;
    const uintptr_t start = (uintptr_t)table, smallest = (uintptr_t)table[levels - 1];
    // The first test keeps the subtraction in the second from wrapping below zero. Addresses are
    // compared as integers since the pointers may be garbage.
    if (smallest < start + paletteBytes || smallest - start - paletteBytes > bytesAvailable)
        return false;
    const size_t tableBytes = smallest - start - paletteBytes;
    if (tableBytes % IMG_SLOT_BYTES)
        return false;
    // The slot count is recovered from the block and not computed from `levels`, because
    // ImgMemSetLevels keeps the old table when it resizes in place.
    const size_t slots = tableBytes / IMG_SLOT_BYTES;
    if (slots <= levels || slots < IMG_MIN_LEVEL_SLOTS || slots > IMG_MAX_LEVELS + IMG_MIN_LEVEL_SLOTS)
        return false;
    IImgMemLayoutLevels(bitCount, blockSize, dims, levels, (unsigned)slots, paletteBytes, layout);
    for (unsigned level = 0; level < levels; ++level)
        if ((uintptr_t)table[level] != start + layout->offsets[level])
            return false;
    for (unsigned slot = levels; slot < slots; ++slot)
        if (table[slot])
            return false;
    return true;
}

} // namespace

unsigned ImgCalcLevelCount(Coord2u dims)
{
    ASSERT(dims.x);
    ASSERT(dims.y);
    // Each level halves both sides rounding down, so the chain ends exactly when the longer
    // side reaches 1: floor(log2(max)) + 1 levels, none of them repeating 1x1.
    return MathHighBitPos(dims.x > dims.y ? dims.x : dims.y) + 1;
}

size_t ImgCalcLevelSize(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned level)
{
    const uint32_t mx = blockSize.x, my = blockSize.y;
    ASSERT_TEXT(mx && my, "multiple");
    ASSERT_TEXT(MathIsPow2(mx) && MathIsPow2(my), "MathIsPow2(multiple)");
    // Shifting a 32-bit value by 32 or more is undefined, so such levels count as 0 and then as
    // one block. DXT1 at 10x6, level 1: 5x3 rounds up to 8x4, which at 4 bits each is 16 bytes.
    uint64_t w = level < 32 ? dims.x >> level : 0, h = level < 32 ? dims.y >> level : 0;
    w = w ? (w + mx - 1) & ~(uint64_t)(mx - 1) : mx;
    h = h ? (h + my - 1) & ~(uint64_t)(my - 1) : my;
    return (size_t)(w * h * bitCount / 8);
}

size_t ImgCalcFormatLevelSize(unsigned format, Coord2u dims, unsigned level)
{
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, level);
}

bool ImgMemCheckDims(unsigned format, Coord2u dims, unsigned levels)
{
    ASSERT(format < GR_FORMATS);
    VY_CHECK(dims.x && dims.y, false);
    VY_CHECK(dims.x <= IMG_MAX_DIMENSION && dims.y <= IMG_MAX_DIMENSION, false);
    // The full chain of the largest block, with palette, six faces for cubes: well below
    // 2^63, so the sum cannot wrap.
    const unsigned full = ImgCalcLevelCount(dims);
    if (!levels || levels > full)
        levels = full;
    uint64_t bytes = IImgMemAlign4(IMG_CUBE_HEADER) + IMG_PALETTE_BYTES +
                     (uint64_t)IMG_SLOT_BYTES * IImgMemSlotsFor(levels);
    for (unsigned level = 0; level < levels; ++level)
        bytes += IImgMemAlign4(ImgCalcFormatLevelSize(format, dims, level));
    VY_CHECK(bytes < MAX_ALLOC, false);
    return true;
}

void** ImgMemAllocLayout(unsigned bitCount, Coord2u blockSize, Coord2u dims, unsigned levels,
                         uint32_t** palette)
{
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
    VY_CHECK(dims.x && dims.y && dims.x <= IMG_MAX_DIMENSION && dims.y <= IMG_MAX_DIMENSION, nullptr);
    levels = IImgMemSettleLevels(dims, levels);
    IImgMemLayout layout;
    const size_t paletteBytes = palette ? (size_t)IMG_PALETTE_BYTES : 0;
    IImgMemLayoutLevels(bitCount, blockSize, dims, levels, IImgMemSlotsFor(levels), paletteBytes, &layout);
    VY_CHECK(layout.total < MAX_ALLOC, nullptr);
    void** table = (void**)ALLOC(layout.total);
    IImgMemWriteSlots(table, layout);
    // The palette lies between the table and the smallest level; it is part of the block and must
    // not be freed by itself.
    if (palette)
        *palette = (uint32_t*)((uint8_t*)table + layout.slots * IMG_SLOT_BYTES);
    return table;
}

void** ImgMemAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette)
{
    ASSERT(format < GR_FORMATS);
    if (!ImgMemCheckDims(format, dims, levels))
    {
        if (palette)
            *palette = nullptr;
        return nullptr;
    }
    const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    // The caller's pointer is set even when there is no palette, so that it does not keep an old
    // value.
    if (palette && !paletted)
        *palette = nullptr;
    return ImgMemAllocLayout(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels,
                             paletted ? palette : nullptr);
}

void** ImgMemAllocCube(unsigned format, Coord2u dims, unsigned levels)
{
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    if (!ImgMemCheckDims(format, dims, levels))
        return nullptr;
    levels = IImgMemSettleLevels(dims, levels);
    IImgMemLayout layout;
    IImgMemLayoutLevels(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels,
                        IImgMemSlotsFor(levels), 0, &layout);
    // A total of 148 becomes 152, which keeps the next face's pointer table aligned.
    const size_t faceBytes = IImgMemAlignFace(layout.total);
    // ImgMemCheckDims adds up one chain of levels; this tests all the faces together.
    VY_CHECK(IMG_CUBE_HEADER + IMG_CUBE_FACES * (uint64_t)faceBytes < MAX_ALLOC, nullptr);
    void** block = (void**)ALLOC(IMG_CUBE_HEADER + IMG_CUBE_FACES * faceBytes);
    for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
    {
        void** table = (void**)((uint8_t*)block + IMG_CUBE_HEADER + face * faceBytes);
        block[face] = table;
        IImgMemWriteSlots(table, layout);
    }
    return block;
}

// `dims` is the size of the top level after the change. Levels are matched from the small end:
// growing adds larger ones at the front, shrinking drops the largest. The block may move, so the
// caller has to go on with the returned pointer; if the size check fails it is the old block,
// unchanged.
void** ImgMemSetLevels(void** block, unsigned format, Coord2u dims, unsigned levels)
{
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    if (!ImgMemCheckDims(format, dims, levels))
        return block;
    levels = IImgMemSettleLevels(dims, levels);
    const unsigned prevLevels = IImgMemCountLevels(block, IMG_MAX_LEVELS + IMG_MIN_LEVEL_SLOTS);
    ASSERT(prevLevels);
    if (prevLevels == levels)
        return block;
    // The distance to the smallest level, in pointers, is the slot count; this holds because
    // paletted formats are ruled out above.
    const unsigned prevSlots =
        (unsigned)(((uint8_t*)block[prevLevels - 1] - (uint8_t*)block) / IMG_SLOT_BYTES);

    const unsigned bitCount = ImgFmtGetBitCount(format);
    const Coord2u blockSize = ImgFmtGetBlockSize(format);
    IImgMemLayout layout;
    // One slot must stay null. Passing prevSlots leaves the table size, and with it the offset of
    // each surviving level, unchanged, so no pixels have to be copied.
    if (levels + 1 <= prevSlots)
    {
        IImgMemLayoutLevels(bitCount, blockSize, dims, levels, prevSlots, 0, &layout);
        // Going from 2 to 3 levels in 8 slots, 1x1 and 2x2 stay at 64 and 68 and 4x4 appears at
        // 84. When the block cannot be resized where it lies, a new one is built below.
        if (MemRealloc(block, layout.total, MEM_FLAG_INPLACE, __FILE__, __LINE__))
        {
            IImgMemWriteSlots(block, layout);
            return block;
        }
    }

    IImgMemLayoutLevels(bitCount, blockSize, dims, levels, IImgMemSlotsFor(levels), 0, &layout);
    void** grown = (void**)ALLOC(layout.total);
    IImgMemWriteSlots(grown, layout);
    if (levels > prevLevels)
    {
        // From 4 levels to 6, old level 0 becomes new level 2; new levels 0 and 1 get no pixels
        // here.
        const unsigned k = levels - prevLevels;
        for (unsigned i = 0; i < prevLevels; ++i)
            MemCopy(grown[k + i], block[i], ImgCalcLevelSize(bitCount, blockSize, dims, k + i));
    }
    else
    {
        // From 6 levels to 4, old level 2 becomes level 0.
        const unsigned k = prevLevels - levels;
        for (unsigned i = 0; i < levels; ++i)
            MemCopy(grown[i], block[k + i], ImgCalcLevelSize(bitCount, blockSize, dims, i));
    }
    FREE(block);
    return grown;
}

bool ImgMemIsValid(void* const* block, unsigned format, Coord2u dims, unsigned levels, bool hasPalette)
{
    if (!block || !ImgMemCheckDims(format, dims, levels))
        return false;
    levels = IImgMemSettleLevels(dims, levels);
    const size_t usable = MemSize(block);
    const size_t paletteBytes = hasPalette && format == GR_FORMAT_P8 ? (size_t)IMG_PALETTE_BYTES : 0;
    IImgMemLayout layout;
    if (!IImgMemTableMatches(block, usable, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format),
                             dims, levels, paletteBytes, &layout))
        return false;
    // The allocator may report more than was asked for, so up to 4096 spare bytes pass; a much
    // larger block is not taken for this layout.
    return layout.total <= usable && usable <= layout.total + 4096;
}

bool ImgMemIsValidCube(void* const* block, unsigned format, Coord2u dims, unsigned levels)
{
    if (!block || (ImgFmtClassify(format) & IMG_FMT_PALETTED) || !ImgMemCheckDims(format, dims, levels))
        return false;
    levels = IImgMemSettleLevels(dims, levels);
    const size_t usable = MemSize(block);
    // The header and the first table must fit before block[0] is followed.
    if (usable <= IMG_CUBE_HEADER + (levels + 1) * IMG_SLOT_BYTES)
        return false;
    const unsigned bitCount = ImgFmtGetBitCount(format);
    const Coord2u blockSize = ImgFmtGetBlockSize(format);
    // Testing the address first means that a stray pointer is not read as a table.
    if ((uintptr_t)block[0] != (uintptr_t)block + IMG_CUBE_HEADER)
        return false;
    IImgMemLayout layout;
    if (!IImgMemTableMatches((void* const*)block[0], usable - IMG_CUBE_HEADER, bitCount, blockSize,
                             dims, levels, 0, &layout))
        return false;
    // Face 0 gives the layout whose size sets where the other faces must begin.
    const size_t faceBytes = IImgMemAlignFace(layout.total);
    const size_t total = IMG_CUBE_HEADER + IMG_CUBE_FACES * faceBytes;
    if (total > usable || usable > total + 4096)
        return false;
    for (unsigned face = 0; face < IMG_CUBE_FACES; ++face)
    {
        void* const* table = (void* const*)((uint8_t*)block + IMG_CUBE_HEADER + face * faceBytes);
        if (block[face] != table)
            return false;
        IImgMemLayout faceLayout;
        if (!IImgMemTableMatches(table, faceBytes, bitCount, blockSize, dims, levels, 0, &faceLayout) ||
            faceLayout.slots != layout.slots)
            return false;
    }
    return true;
}
