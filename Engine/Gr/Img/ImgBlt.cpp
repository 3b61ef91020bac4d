/*
 * Converts images between pixel formats, either whole mip chains or a rectangle of one image into
 * another. Conversions are blitters in a registry keyed by destination format, source format and
 * flags, which must be filled before a lookup can succeed. Where no single blitter fits, two
 * passes run through an ARGB 8888 buffer. Both entry points settle palettes and pitches, pick the
 * passes, run them level by level and then release the buffer and inverse palette. The rectangle
 * form also rebuilds destination blocks that the source covers only in part, or no longer lines up
 * with, from the destination's next larger level.
 */
#include "Engine/Gr/Img/ImgBlt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgInit.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Engine/Gr/Img/ImgRegistry.h"

namespace
{

// Full identity of a blitter; the hash alone cannot tell all triples apart.
struct IImgBltKey
{
    unsigned dest, source, flags;
    bool operator==(const IImgBltKey& other) const
    {
        return dest == other.dest && source == other.source && flags == other.flags;
    }
};

TImgRegistry<IImgBltKey, ImgBlitter>& IImgBltRegistry()
{
    // Built on first use, so it does not depend on the order in which other statics are
    // constructed.
    static TImgRegistry<IImgBltKey, ImgBlitter> s_registry;
    return s_registry;
}

// The fields overlap in the key; lookups compare all three.
inline uint32_t IImgBltHash(unsigned dest, unsigned source, unsigned flags)
{
    // For example, dest 9 with flags 0 gives 72 for both source 0 and source 1, since 8 | 9 is 9.
    return ((source << 3) | dest) << 3 | flags;
}

// Drops the palette of a side that is not P 8; a P 8 side must have one.
inline void IImgBltPalettes(unsigned destFormat, const uint32_t** destPalette, unsigned sourceFormat,
                            const uint32_t** sourcePalette)
{
    *destPalette = destFormat == GR_FORMAT_P8 ? *destPalette : nullptr;
    *sourcePalette = sourceFormat == GR_FORMAT_P8 ? *sourcePalette : nullptr;
    if (destFormat == GR_FORMAT_P8)
        ASSERT_TEXT(*destPalette, "destPalette");
    if (sourceFormat == GR_FORMAT_P8)
        ASSERT_TEXT(*sourcePalette, "sourcePalette");
}

// The ARGB 8888 buffer between two passes, when there are two.
inline uint8_t* IImgBltBuffer(const ImgBlitter* passTwo, uint32_t width, uint32_t height)
{
    // Widened before multiplying, so the byte count is not computed in 32 bits. A single pass
    // needs no buffer and gets null.
    const size_t bytes = (size_t)width * height * 4;
    return passTwo && bytes ? (uint8_t*)ALLOC(bytes) : nullptr;
}

// Frees what a conversion held and reports how many passes it took.
inline void IImgBltFinish(const ImgBlitter* passTwo, uint8_t* buffer, uint8_t* destInverse, unsigned* passes)
{
    if (destInverse)
        ImgPalFreeInverse(destInverse);
    if (passes)
        *passes = passTwo ? 2 : 1;
    FREE(buffer);
}

// Checks pitches handed in against the rows of each level; fills in missing ones.
bool IImgBltPitches(unsigned format, uint32_t width, unsigned levels, const uint32_t* given,
                    uint32_t* pitches)
{
    // The computed pitches serve as the default and as the lower limit for the given ones: a
    // shorter pitch would make rows overlap.
    ImgBltCalcPitches(format, width, levels, pitches);
    if (!given)
        return true;
    for (unsigned level = 0; level < levels; ++level)
    {
        VY_CHECK(given[level] >= pitches[level], false);
        pitches[level] = given[level];
    }
    return true;
}

// Runs one or two passes over a rectangle of one level.
inline void IImgBltRun(const ImgBlitter* passOne, const ImgBlitter* passTwo, uint8_t* buffer,
                       uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,
                       uint32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,
                       uint32_t sourcePitch, Coord2u size)
{
    if (!passTwo)
    {
        passOne->Blt(dest, destPalette, destInverse, destPitch, source, sourcePalette, sourcePitch, size);
        return;
    }
    // The buffer is packed to this level's width, so one buffer sized for the largest level serves
    // the smaller ones too. It holds plain ARGB 8888, hence no palettes on its side of either
    // pass.
    passOne->Blt(buffer, nullptr, nullptr, size.x * 4, source, sourcePalette, sourcePitch, size);
    passTwo->Blt(dest, destPalette, destInverse, destPitch, buffer, nullptr, size.x * 4, size);
}

// One axis of the rectangle at the current level. Starts are kept as a whole block plus an exact
// fraction, so repeated halving loses nothing. Blocks before the first whole one, and those from e
// to f, are only partly covered by the source.
struct IImgBltAxis
{
    uint32_t a0, n, d;  // destination start a0 + n / d, in blocks
    uint32_t s0, sn, sd; // source start
    uint32_t e, f;       // destination inner and outer ends
};

// Halves whole + n / d exactly. An odd whole part passes its half to the fraction: 5 becomes 2 +
// 1/2, then 1 + 1/4, then 0 + 5/8. A zero fraction keeps its denominator, which stops d from
// growing without need.
inline void IImgBltHalve(uint32_t* whole, uint32_t* n, uint32_t* d)
{
    if (*whole & 1)
    {
        *n += *d;
        *d *= 2;
    }
    else if (*n)
        *d *= 2;
    *whole >>= 1;
}

} // namespace

void IImgBltRegisterAll()
{
    unsigned count;
    const IImgBltRow* table = IImgBltTable(&count);
    TImgRegistry<IImgBltKey, ImgBlitter>& registry = IImgBltRegistry();
    // The table's row count sizes the registry before any row is added.
    registry.Init(count);
    for (unsigned i = 0; i < count; ++i)
    {
        const IImgBltRow& row = table[i];
        registry.Add({row.dest, row.source, row.flags}, IImgBltHash(row.dest, row.source, row.flags),
                     row.blitter);
    }
}

// Returns null when no blitter has exactly this triple; ImgBltSelect relies on that to fall back
// to two passes.
const ImgBlitter* ImgBlitterFind(unsigned destFormat, unsigned sourceFormat, unsigned bltFlags)
{
    // Initialization has to come before the lookup, which would otherwise search an unfilled
    // registry.
    ImgInitialize();
    return IImgBltRegistry().Find(IImgBltHash(destFormat, sourceFormat, bltFlags),
                                  {destFormat, sourceFormat, bltFlags});
}

// Lets a caller walk the registered conversions by counting up from 0 until it gets false; the
// outputs are left untouched then.
bool ImgBlitterGetTriple(unsigned index, unsigned* destFormat, unsigned* sourceFormat, unsigned* bltFlags)
{
    ImgInitialize();
    const TImgRegistry<IImgBltKey, ImgBlitter>& registry = IImgBltRegistry();
    if (index >= registry.Count())
        return false;
    const IImgBltKey& key = registry.At(index);
    *destFormat = key.dest;
    *sourceFormat = key.source;
    *bltFlags = key.flags;
    return true;
}

// Callers compare palettes by address after IImgBltPalettes has nulled those of non-P 8 sides, so
// a copy within one such format counts as equal and can go direct. Two P 8 palettes with the same
// colours at different addresses count as different.
void ImgBltSelect(unsigned destFormat, unsigned sourceFormat, unsigned bltFlags, bool palettesEqual,
                  const ImgBlitter** passOne, const ImgBlitter** passTwo)
{
    // A copy between images of one paletted format with different palettes must decode and
    // re-encode against the destination palette.
    if (!(destFormat == sourceFormat && !(bltFlags & GR_BLT_BLEND) && !palettesEqual))
    {
        // The flags matter only to the pass that writes the destination, so in the two-pass route
        // below the first lookup uses flags 0 and the second takes them.
        if (const ImgBlitter* direct = ImgBlitterFind(destFormat, sourceFormat, bltFlags))
        {
            *passOne = direct;
            *passTwo = nullptr;
            return;
        }
    }
    *passOne = ImgBlitterFind(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBlitterFind(destFormat, GR_FORMAT_ARGB8888, bltFlags);
    // A format pair without a route stops here; ImgBltHasRoute answers the same question without
    // asserting.
    ASSERT_TEXT(*passOne, "*passOne");
    ASSERT_TEXT(*passTwo, "*passTwo");
}

bool ImgBltHasRoute(unsigned destFormat, unsigned sourceFormat, unsigned bltFlags)
{
    return ImgBlitterFind(destFormat, sourceFormat, bltFlags) ||
           (ImgBlitterFind(GR_FORMAT_ARGB8888, sourceFormat, 0) &&
            ImgBlitterFind(destFormat, GR_FORMAT_ARGB8888, bltFlags));
}

// Width halves per level and stops at 1, so a width of 5 gives the pitches of 5, 2, 1, 1.
void ImgBltCalcPitches(unsigned format, uint32_t width, unsigned levels, uint32_t* pitches)
{
    for (unsigned level = 0; level < levels; ++level)
    {
        pitches[level] = ImgCalcPitch(format, width);
        width = width > 1 ? width / 2 : 1;
    }
}

// Both images share dims, the size of the first level in the tables. Each table needs a non-null
// entry for every level asked for. Returns false, before anything is allocated, for an oversized
// image or a pitch that is too short.
bool ImgBltLevels(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                  const uint32_t* destPitches, const void* const* sourceBits,
                  const uint32_t* sourcePalette, unsigned sourceFormat, const uint32_t* sourcePitches,
                  Coord2u dims, unsigned levels, unsigned bltFlags, unsigned* passes)
{
    IImgBltPalettes(destFormat, &destPalette, sourceFormat, &sourcePalette);
    // Keeps the level index inside the fixed pitch arrays below.
    ASSERT(levels < MAX_LEVEL_COUNT);
    VY_CHECK(dims.x <= IMG_MAX_DIMENSION && dims.y <= IMG_MAX_DIMENSION, false);

    uint32_t destPitch[MAX_LEVEL_COUNT], sourcePitch[MAX_LEVEL_COUNT];
    if (!IImgBltPitches(destFormat, dims.x, levels, destPitches, destPitch) ||
        !IImgBltPitches(sourceFormat, dims.x, levels, sourcePitches, sourcePitch))
        return false;

    const ImgBlitter *passOne, *passTwo;
    ImgBltSelect(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);
    // Sized for the first level, the largest, and reused by the rest.
    uint8_t* buffer = IImgBltBuffer(passTwo, dims.x, dims.y);
    // Encoding to P 8 needs the way back from colour to index. It is built once for all levels and
    // freed in IImgBltFinish.
    uint8_t* destInverse = destFormat == GR_FORMAT_P8 ? ImgPalCreateInverse(destPalette) : nullptr;

    Coord2u size = dims;
    for (unsigned level = 0; level < levels; ++level)
    {
        ASSERT_TEXT(destBits[level], "destBits[level]");
        ASSERT_TEXT(sourceBits[level], "sourceBits[level]");
        IImgBltRun(passOne, passTwo, buffer, (uint8_t*)destBits[level], destPalette, destInverse,
                   destPitch[level], (const uint8_t*)sourceBits[level], sourcePalette,
                   sourcePitch[level], size);
        size.x = size.x > 1 ? size.x / 2 : 1;
        size.y = size.y > 1 ? size.y / 2 : 1;
    }

    IImgBltFinish(passTwo, buffer, destInverse, passes);
    return true;
}

// The rectangle is in pixels of level 0 and must sit on block boundaries in both images. It is
// clipped to the destination but must lie wholly inside the source. Smaller levels follow from
// halving it.
bool ImgBltRect(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                const void* const* sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                ImgRect sourceRect, Coord2u sourceDims, const uint32_t* sourcePitches, unsigned levels,
                unsigned bltFlags, unsigned* passes)
{
    IImgBltPalettes(destFormat, &destPalette, sourceFormat, &sourcePalette);

    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    // Also keeps the subtractions in the clipping below from wrapping.
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(sourceRect.x1 <= sourceDims.x); // a rectangle past the source would be read out of bounds
    ASSERT(sourceRect.y1 <= sourceDims.y);
    // Colour and alpha cannot both be preserved, and the destination format must have the part
    // that is to be kept.
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));
    VY_CHECK(destDims.x <= IMG_MAX_DIMENSION && destDims.y <= IMG_MAX_DIMENSION, false);
    VY_CHECK(sourceDims.x <= IMG_MAX_DIMENSION && sourceDims.y <= IMG_MAX_DIMENSION, false);

    // Block geometry of both images.
    const Coord2u destBlock = ImgFmtGetBlockSize(destFormat), sourceBlock = ImgFmtGetBlockSize(sourceFormat);
    // Shifts turn pixels into blocks and masks test alignment: a 4 pixel block has shift 2 and
    // mask 3. Both need block sides that are powers of two.
    const unsigned destLogX = MathHighBitPos(destBlock.x), destLogY = MathHighBitPos(destBlock.y);
    const unsigned sourceLogX = MathHighBitPos(sourceBlock.x), sourceLogY = MathHighBitPos(sourceBlock.y);
    const uint32_t destBlockMaskX = destBlock.x - 1, destBlockMaskY = destBlock.y - 1;
    const uint32_t sourceBlockMaskX = sourceBlock.x - 1, sourceBlockMaskY = sourceBlock.y - 1;
    // Bits per pixel times pixels per block: 4 bits over a 4 by 4 block make 8 bytes.
    const unsigned destBlockBytes = ImgFmtGetBitCount(destFormat) * destBlock.x * destBlock.y / 8;
    const unsigned sourceBlockBytes = ImgFmtGetBitCount(sourceFormat) * sourceBlock.x * sourceBlock.y / 8;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    // Clip to the destination.
    uint32_t width = sourceRect.x1 - sourceRect.x0, height = sourceRect.y1 - sourceRect.y0;
    // A width of 64 placed at 224 in a 256 wide image becomes 32. The source end needs no matching
    // change, because only its start is used from here on.
    width = width < destDims.x - destPos.x ? width : destDims.x - destPos.x;
    height = height < destDims.y - destPos.y ? height : destDims.y - destPos.y;
    const ImgRect destRect = {destPos.x, destPos.y, destPos.x + width, destPos.y + height};

    ASSERT(levels);
    // With both ends on block boundaries, level 0 has no partly covered blocks and so never needs
    // a rebuild, for which it has no larger level.
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

    const ImgBlitter *passOne, *passTwo;
    ImgBltSelect(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);
    uint8_t* buffer = IImgBltBuffer(passTwo, width, height);
    ASSERT(levels < MAX_LEVEL_COUNT);
    uint32_t destPitch[MAX_LEVEL_COUNT], sourcePitch[MAX_LEVEL_COUNT];
    if (!IImgBltPitches(destFormat, destDims.x, levels, destPitches, destPitch) ||
        !IImgBltPitches(sourceFormat, sourceDims.x, levels, sourcePitches, sourcePitch))
    {
        // Only the buffer is held at this point; the inverse palette is created after this check.
        FREE(buffer);
        return false;
    }
    uint8_t* destInverse = destFormat == GR_FORMAT_P8 ? ImgPalCreateInverse(destPalette) : nullptr;

    // At level 0 the fractions are 0 / 1 and the inner and outer ends agree.
    IImgBltAxis ax = {destRect.x0 >> destLogX, 0, 1, sourceRect.x0 >> sourceLogX, 0, 1,
                      destRect.x1 >> destLogX, destRect.x1 >> destLogX};
    IImgBltAxis ay = {destRect.y0 >> destLogY, 0, 1, sourceRect.y0 >> sourceLogY, 0, 1,
                      destRect.y1 >> destLogY, destRect.y1 >> destLogY};

    // Start of the inner (whole-block) rectangle in both images.
    auto inner = [](const IImgBltAxis& axis, unsigned destLog, unsigned sourceLog, uint32_t* a, uint32_t* s) {
        *a = axis.a0 + (axis.n != 0);
        *s = axis.s0 + (axis.sn != 0);
        // u / d and v / sd are the distances to the next whole block in each image. The image with
        // the smaller blocks must skip further to reach the same pixel. With 4 pixel destination
        // blocks at 0 + 1/2 and 1 pixel source blocks at 2, u is 1 and v is 0, so the source start
        // becomes 2 + (1 << 2) / 2 = 4, matching destination block 1.
        const uint32_t u = axis.n ? axis.d - axis.n : 0, v = axis.sn ? axis.sd - axis.sn : 0;
        if (destLog > sourceLog)
            *s += (((axis.sd * u) << (destLog - sourceLog)) - axis.d * v) / (axis.sd * axis.d);
        else if (sourceLog > destLog)
            *a += (((axis.d * v) << (sourceLog - destLog)) - axis.sd * u) / (axis.sd * axis.d);
    };
    auto linesUp = [](const IImgBltAxis& axis, unsigned destLog, unsigned sourceLog) {
        // Common denominator, so the fractions of both images can be compared in whole numbers.
        const uint32_t m = axis.sd * axis.d;
        // Both starts must fall at the same fraction of a pixel. For 1 pixel blocks starting at 4
        // and 2, level 2 starts at 1 and 0 + 1/2, so 0 is compared with 1 and the copy ends there.
        if (((axis.n << destLog) * axis.sd) % m != ((axis.sn << sourceLog) * axis.d) % m)
            return false;
        if (destLog || sourceLog)
        {
            // The same test in units of the smaller block, so that whole blocks can begin at
            // matching places in both images.
            const unsigned up = destLog > sourceLog ? destLog - sourceLog : 0;
            const unsigned down = sourceLog > destLog ? sourceLog - destLog : 0;
            if (((axis.sd * axis.n) << up) % m != ((axis.sn * axis.d) << down) % m)
                return false;
        }
        return true;
    };
    auto rebuild = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, unsigned level) {
        // Empty strips are common and are dropped here, because ImgBltRebuildRect asserts a
        // rectangle with some area.
        if (x1 > x0 && y1 > y0)
            ImgBltRebuildRect(destBits, destFormat, destDims, destPitch, destBlock, destBlockBytes,
                              {x0, y0, x1, y1}, level);
    };

    unsigned level = 0;
    for (;;)
    {
        uint32_t a, s, ay0, sy;
        inner(ax, destLogX, sourceLogX, &a, &s);
        inner(ay, destLogY, sourceLogY, &ay0, &sy);
        // No wholly covered block is left, so this level and the smaller ones go to the rebuild
        // loop. That needs a larger level to read from, hence the assert.
        if (a >= ax.e || ay0 >= ay.e)
        {
            ASSERT(level);
            break;
        }
        const Coord2u size = {(ax.e - a) * destBlock.x, (ay.e - ay0) * destBlock.y};
        IImgBltRun(passOne, passTwo, buffer,
                   (uint8_t*)destBits[level] + a * destBlockBytes + (size_t)ay0 * destPitch[level],
                   destPalette, destInverse, destPitch[level],
                   (const uint8_t*)sourceBits[level] + s * sourceBlockBytes + (size_t)sy * sourcePitch[level],
                   sourcePalette, sourcePitch[level], size);
        // The partly covered rim as four strips: top and bottom at full width, left and right
        // between them, so no block is done twice. A start at block 5 becomes 2 + 1/2 on the next
        // level: copying begins at block 3 and block 2 is rebuilt. The larger level is already
        // complete by then.
        rebuild(ax.a0, ay.a0, ax.f, ay0, level);
        rebuild(ax.a0, ay.e, ax.f, ay.f, level);
        rebuild(ax.a0, ay0, a, ay.e, level);
        rebuild(ax.e, ay0, ax.f, ay.e, level);
        if (level + 1 == levels)
        {
            // Marks every level as done, so the rebuild loop below does not run.
            level = levels;
            break;
        }
        for (IImgBltAxis* axis : {&ax, &ay})
        {
            IImgBltHalve(&axis->a0, &axis->n, &axis->d);
            IImgBltHalve(&axis->s0, &axis->sn, &axis->sd);
            // The inner end rounds down and the outer end up: 7 becomes 3 and 4, leaving block 3
            // to be rebuilt.
            axis->e >>= 1;
            axis->f = (axis->f + 1) >> 1;
        }
        ++level;
        // Tested for the level about to be copied; once it fails, copying does not resume at
        // smaller levels.
        if (!(ax.a0 < ax.e && ay.a0 < ay.e && linesUp(ax, destLogX, sourceLogX) &&
              linesUp(ay, destLogY, sourceLogY)))
            break;
    }
    // Levels the source no longer lines up with are rebuilt from the destination's own larger
    // level.
    for (; level < levels; ++level)
    {
        // Covers the whole outer rectangle. Fractions no longer matter here, so starts simply
        // round down and ends round up, which keeps at least one block per axis.
        rebuild(ax.a0, ay.a0, ax.f, ay.f, level);
        ax.a0 >>= 1;
        ay.a0 >>= 1;
        ax.f = (ax.f + 1) >> 1;
        ay.f = (ay.f + 1) >> 1;
    }

    IImgBltFinish(passTwo, buffer, destInverse, passes);
    return true;
}

// Refills one rectangle, given in blocks of this level, by shrinking the matching area of the next
// larger level, which must already hold its final content.
void ImgBltRebuildRect(void* const* destBits, unsigned format, Coord2u destDims,
                       const uint32_t* destPitches, Coord2u blockSize, unsigned blockBytes,
                       ImgRect rect, unsigned level)
{
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    void* levels[2];
    // A block at (x, y) comes from the blocks starting at (2x, 2y) one level up, so the whole
    // offset doubles.
    levels[0] = (uint8_t*)destBits[level - 1] +
                2 * ((size_t)rect.y0 * destPitches[level - 1] + (size_t)rect.x0 * blockBytes);
    levels[1] = (uint8_t*)destBits[level] + (size_t)rect.y0 * destPitches[level] + (size_t)rect.x0 * blockBytes;
    const uint32_t parentX = destDims.x >> (level - 1) ? destDims.x >> (level - 1) : 1;
    const uint32_t parentY = destDims.y >> (level - 1) ? destDims.y >> (level - 1) : 1;
    // Twice the rectangle can exceed the larger level once it is smaller than two blocks. In an 8
    // by 8 image with 4 by 4 blocks, the single block of level 2 asks for 8 pixels, but level 1
    // has 4, so 4 is used.
    Coord2u parent = {2 * (rect.x1 - rect.x0) * blockSize.x, 2 * (rect.y1 - rect.y0) * blockSize.y};
    parent.x = parent.x > parentX ? parentX : parent.x;
    parent.y = parent.y > parentY ? parentY : parent.y;
    const uint32_t pitches[2] = {destPitches[level - 1], destPitches[level]};
    // The two pointers and pitches form a two-level chain of their own, with the larger level's
    // area first and the rectangle to fill second.
    ImgMipGenerate(levels, format, parent, pitches, 1, 2);
}
