/*
 * Mirrors images in place, staying in their own pixel format where it can. ImgFlip reduces the
 * format to a kind, fetches a flipper for that kind and direction from a registry, and runs it
 * over the levels whose flipped sides are whole blocks; smaller levels go to ImgFlipPartialBlock
 * and the rest through an ARGB buffer. A flipper first swaps whole pixels or blocks across the
 * grid, then mirrors the index bits inside each block. ImgFlipperFind makes sure the registry has
 * been filled before it looks anything up.
 */
#include "Engine/Gr/Img/ImgFlip.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgInit.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgRegistry.h"

namespace
{

enum : unsigned
{
    IMG_FLIP_DXT1 = 0,
    IMG_FLIP_DXT3 = 1, // explicit alpha
    IMG_FLIP_DXT5 = 2, // interpolated alpha
    IMG_FLIP_DXTA = 3,
};

// The leftmost texel sits in the lowest two bits, so 0xE4 (fields 0, 1, 2, 3) becomes 0x1B.
inline uint32_t IImgFlipReverse2(uint32_t byte) // four 2-bit fields of a byte
{
    return (byte & 0x03) << 6 | (byte & 0x0C) << 2 | (byte & 0x30) >> 2 | (byte & 0xC0) >> 6;
}

// The colour half's index word.
uint32_t IImgFlipColourIndices(uint32_t indices, bool flipX, bool flipY)
{
    // Each texel row takes one byte, row 0 lowest, so a vertical flip is a reversal of the bytes.
    uint32_t rows[4];
    for (unsigned r = 0; r < 4; ++r)
    {
        rows[r] = (indices >> (8 * r)) & 0xFF;
        if (flipX)
            rows[r] = IImgFlipReverse2(rows[r]);
    }
    uint32_t out = 0;
    for (unsigned r = 0; r < 4; ++r)
        out |= rows[flipY ? 3 - r : r] << (8 * r);
    return out;
}

// Texel (x, y) is field 4 * y + x counted from bit 0. With 3-bit fields and flipX, the texel at
// (0, 0) moves from bit 0 to bit 9. Bits above the 16 fields are dropped.
uint64_t IImgFlipFields(uint64_t bits, unsigned fieldBits, bool flipX, bool flipY)
{
    const uint64_t mask = (1ull << fieldBits) - 1;
    uint64_t out = 0;
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
        {
            const uint64_t v = (bits >> (fieldBits * (4 * y + x))) & mask;
            const unsigned tx = flipX ? 3 - x : x, ty = flipY ? 3 - y : y;
            out |= v << (fieldBits * (4 * ty + tx));
        }
    return out;
}

// The two endpoint colours in the first four bytes stay as they are: texels move but their palette
// does not, and in DXT1 the order of the endpoints also selects the block's mode.
void IImgFlipColourHalf(uint8_t* half, bool flipX, bool flipY)
{
    ImgStore32(half + 4, IImgFlipColourIndices(ImgLoad32(half + 4), flipX, flipY));
}

void IImgFlipExplicitHalf(uint8_t* half, bool flipX, bool flipY)
{
    ImgStore64(half, IImgFlipFields(ImgLoad64(half), 4, flipX, flipY));
}

// The low 16 bits hold the two endpoints and stay; the 48 bits above are sixteen 3-bit indices.
void IImgFlipInterpHalf(uint8_t* half, bool flipX, bool flipY)
{
    const uint64_t bits = ImgLoad64(half);
    const uint64_t indices = IImgFlipFields(bits >> 16, 3, flipX, flipY);
    ImgStore64(half, (bits & 0xFFFF) | indices << 16);
}

void IImgFlipBlock(uint8_t* block, unsigned kind, bool flipX, bool flipY)
{
    switch (kind)
    {
        case IMG_FLIP_DXT1: IImgFlipColourHalf(block, flipX, flipY); break;
        case IMG_FLIP_DXT3:
            IImgFlipExplicitHalf(block, flipX, flipY);
            IImgFlipColourHalf(block + 8, flipX, flipY);
            break;
        case IMG_FLIP_DXT5:
            IImgFlipInterpHalf(block, flipX, flipY);
            IImgFlipColourHalf(block + 8, flipX, flipY);
            break;
        default: IImgFlipInterpHalf(block, flipX, flipY); break;
    }
}

// `bytes` must not exceed 16, the size of the largest block.
inline void IImgFlipSwap(uint8_t* a, uint8_t* b, unsigned bytes)
{
    uint8_t t[16];
    MemCopy(t, a, bytes);
    MemCopy(a, b, bytes);
    MemCopy(b, t, bytes);
}

// Mirrors a grid of `cols` x `rows` elements of `bytes` each.
void IImgFlipGrid(uint8_t* bits, uint32_t cols, uint32_t rows, uint32_t pitch, unsigned bytes, bool flipX,
                  bool flipY)
{
    if (flipX)
        for (uint32_t r = 0; r < rows; ++r)
        {
            uint8_t* row = bits + (size_t)r * pitch;
            // Each swap settles two columns; with 5 of them, 0-4 and 1-3 swap and column 2 stays.
            for (uint32_t i = 0; i < cols / 2; ++i)
                IImgFlipSwap(row + i * bytes, row + (cols - 1 - i) * bytes, bytes);
        }
    if (flipY)
        for (uint32_t r = 0; r < rows / 2; ++r)
        {
            uint8_t* a = bits + (size_t)r * pitch;
            uint8_t* b = bits + (size_t)(rows - 1 - r) * pitch;
            for (uint32_t i = 0; i < cols; ++i)
                IImgFlipSwap(a + i * bytes, b + i * bytes, bytes);
        }
}

template <unsigned KIND, bool FLIP_X, bool FLIP_Y>
class CImgFlipper final : public ImgFlipper
{
public:
    constexpr CImgFlipper() = default;
    void Flip(void* bits, Coord2u dims, uint32_t pitch) const override
    {
        // Bit counts start at 8 and block kinds end at 3, so this one number tells pixels from
        // blocks.
        if constexpr (KIND >= 8)
            IImgFlipGrid((uint8_t*)bits, dims.x, dims.y, pitch, KIND / 8, FLIP_X, FLIP_Y);
        else
        {
            const unsigned bytes = KIND == IMG_FLIP_DXT1 || KIND == IMG_FLIP_DXTA ? 8 : 16;
            // Rounding up matters for the side that is not flipped: an 8x6 level under a
            // horizontal flip has 2 rows of blocks, the second partly padding.
            const uint32_t cols = (dims.x + 3) / 4, rows = (dims.y + 3) / 4;
            IImgFlipGrid((uint8_t*)bits, cols, rows, pitch, bytes, FLIP_X, FLIP_Y);
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t i = 0; i < cols; ++i)
                    IImgFlipBlock((uint8_t*)bits + (size_t)r * pitch + i * bytes, KIND, FLIP_X, FLIP_Y);
        }
    }
};

struct IImgFlipKey
{
    unsigned kind, flipX, flipY;
    bool operator==(const IImgFlipKey& other) const
    {
        return kind == other.kind && flipX == other.flipX && flipY == other.flipY;
    }
};

inline uint32_t IImgFlipHash(unsigned kind, unsigned flipX, unsigned flipY)
{
    unsigned log = 0;
    // Counts up to floor(log2(kind)). Kind 24 gives 4, so its flipX key hashes to 1 ^ 96 ^ 4 =
    // 101. The flipY key gets the same value, and the full key has to tell them apart.
    while (kind >= 8 && (2u << log) <= kind)
        ++log;
    return (flipY + flipX) ^ (kind << 2) ^ (kind >= 8 ? log : 0);
}

TImgRegistry<IImgFlipKey, ImgFlipper>& IImgFlipRegistry()
{
    // Built on first use, so it does not depend on the order in which globals of different files
    // are constructed.
    static TImgRegistry<IImgFlipKey, ImgFlipper> s_registry;
    return s_registry;
}

// Three rows per kind; there is none for "no flip", as ImgFlip returns before looking one up.
#define IMG_FLIP_ROWS(kind)                                                                        \
    {{kind, 1, 0}, &g_imgHandler<CImgFlipper<kind, true, false>>},                               \
        {{kind, 0, 1}, &g_imgHandler<CImgFlipper<kind, false, true>>},                           \
    {                                                                                              \
        {kind, 1, 1}, &g_imgHandler<CImgFlipper<kind, true, true>>                               \
    }

const struct
{
    IImgFlipKey key;
    const ImgFlipper* flipper;
} s_flipTable[] = {
    IMG_FLIP_ROWS(8),
    IMG_FLIP_ROWS(16),
    IMG_FLIP_ROWS(24),
    IMG_FLIP_ROWS(32),
    IMG_FLIP_ROWS(IMG_FLIP_DXT1),
    IMG_FLIP_ROWS(IMG_FLIP_DXT3),
    IMG_FLIP_ROWS(IMG_FLIP_DXT5),
    IMG_FLIP_ROWS(IMG_FLIP_DXTA),
};

#undef IMG_FLIP_ROWS

unsigned IImgFlipKindOf(unsigned format)
{
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return ImgFmtGetBitCount(format);
    // DXT2 and DXT4 differ from DXT3 and DXT5 in premultiplied colour, not in bit layout, so they
    // share kinds. DXTN has no case and ends in the assertion.
    switch (format)
    {
        case GR_FORMAT_DXT1: return IMG_FLIP_DXT1;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3: return IMG_FLIP_DXT3;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTL: return IMG_FLIP_DXT5;
        case GR_FORMAT_DXTA: return IMG_FLIP_DXTA;
        default: ASSERT_FAIL("No valid case for switch variable 'format'");
    }
}

} // namespace

void IImgFlipRegisterAll()
{
    TImgRegistry<IImgFlipKey, ImgFlipper>& registry = IImgFlipRegistry();
    registry.Init(arrsize(s_flipTable));
    for (const auto& row : s_flipTable)
        registry.Add(row.key, IImgFlipHash(row.key.kind, row.key.flipX, row.key.flipY), row.flipper);
}

const ImgFlipper* ImgFlipperFind(unsigned kind, bool flipX, bool flipY)
{
    ImgInitialize();
    return IImgFlipRegistry().Find(IImgFlipHash(kind, flipX, flipY), {kind, flipX, flipY});
}

void ImgFlipPartialBlock(void* block, unsigned format, Coord2u dims, bool flipX, bool flipY)
{
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x <= DXT_BLOCK_CX);
    ASSERT(dims.y <= DXT_BLOCK_CY);
    const unsigned kind = IImgFlipKindOf(format);
    ASSERT(kind < 8);
    uint8_t* b = (uint8_t*)block;
    uint8_t* colour = kind == IMG_FLIP_DXT1 ? b : kind == IMG_FLIP_DXTA ? nullptr : b + 8;

    // Each field of the w x h corner goes to its mirrored place; the rest stay.
    auto permute = [&](uint64_t bits, unsigned fieldBits) {
        const uint64_t mask = (1ull << fieldBits) - 1;
        // Starting from the old bits keeps the padding fields, and reading from `bits` rather than
        // `out` keeps a move from picking up a field already overwritten.
        uint64_t out = bits;
        for (unsigned y = 0; y < dims.y; ++y)
            for (unsigned x = 0; x < dims.x; ++x)
            {
                const unsigned from = 4 * y + x;
                // The mirror axis is that of the corner, not of the block: in a corner 2 texels
                // wide, x = 0 goes to field 1, not 3.
                const unsigned to = 4 * (flipY ? dims.y - 1 - y : y) + (flipX ? dims.x - 1 - x : x);
                out &= ~(mask << (fieldBits * to));
                out |= ((bits >> (fieldBits * from)) & mask) << (fieldBits * to);
            }
        return out;
    };
    if (colour)
        ImgStore32(colour + 4, (uint32_t)permute(ImgLoad32(colour + 4), 2));
    if (kind == IMG_FLIP_DXT3)
        ImgStore64(b, permute(ImgLoad64(b), 4));
    else if (kind == IMG_FLIP_DXT5 || kind == IMG_FLIP_DXTA)
    {
        const uint64_t bits = ImgLoad64(b);
        ImgStore64(b, (bits & 0xFFFF) | permute(bits >> 16, 3) << 16);
    }
}

void ImgFlip(void* const* levelBits, unsigned format, uint32_t width, uint32_t height, unsigned levels,
             bool flipX, bool flipY)
{
    if (!flipX && !flipY)
        return;
    const Coord2u block = ImgFmtGetBlockSize(format);
    const unsigned kind = IImgFlipKindOf(format);
    const ImgFlipper* fullFlip = ImgFlipperFind(kind, flipX, flipY);
    ASSERT(fullFlip);

    Coord2u dims = {width, height};
    unsigned level = 0;
    auto halve = [&dims]() {
        dims.x = dims.x > 1 ? dims.x >> 1 : 1;
        dims.y = dims.y > 1 ? dims.y >> 1 : 1;
    };
    // Tests the flipped sides only. Formats without blocks have a 1x1 block size, so all their
    // levels are handled here. A DXT1 16x16 chain flipped both ways takes 16, 8 and 4 here and
    // leaves 2 and 1 to the next loop.
    for (; level < levels && (!flipX || !(dims.x % block.x)) && (!flipY || !(dims.y % block.y)); ++level, halve())
        fullFlip->Flip(levelBits[level], dims, ImgCalcPitch(format, dims.x));
    // Levels within one block; a side of a full block takes the same rule as a shorter one.
    for (; level < levels && dims.x <= block.x && dims.y <= block.y; ++level, halve())
        ImgFlipPartialBlock(levelBits[level], format, dims, flipX, flipY);
    if (level == levels)
        return;

    // The rest go through ARGB 8888.
    uint8_t* buffer = (uint8_t*)ALLOC((size_t)dims.x * dims.y * 4);
    const ImgFlipper* bufferedFlip = ImgFlipperFind(32, flipX, flipY);
    ASSERT(bufferedFlip);
    // The buffer fits the first level left, and later ones are no larger. Levels that follow stay
    // on this path even when they fit one block, as 4x1 does after 8x2.
    for (; level < levels; ++level, halve())
    {
        void* bufferLevel[1] = {buffer};
        const void* const sourceLevel[1] = {levelBits[level]};
        ImgBltLevels(bufferLevel, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceLevel, nullptr, format,
                     nullptr, dims, 1, 0, nullptr);
        bufferedFlip->Flip(buffer, dims, dims.x * 4);
        void* const destLevel[1] = {levelBits[level]};
        const void* const bufferSource[1] = {buffer};
        ImgBltLevels(destLevel, nullptr, format, nullptr, bufferSource, nullptr, GR_FORMAT_ARGB8888,
                     nullptr, dims, 1, 0, nullptr);
    }
    FREE(buffer);
}
