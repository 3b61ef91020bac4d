/*
 * Expands one of two masks packed into an alpha channel, in place, through stateless handlers
 * chosen by format and variant. ImgUnpack looks its handler up once with ImgUnpackerFind and runs
 * it on level after level. The registry is empty until IImgUnpackRegisterAll has run, so the
 * lookup calls ImgInitialize first.
 */
#include "Engine/Gr/Img/ImgUnpack.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgInit.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgRegistry.h"

namespace
{

// Variant 1 turns 100 into 200 and 200 into 255; variant 0 turns 200 into 144 and 100 into 0. The
// upper half peaks at 254, from 255.
inline uint32_t IImgUnpackAlpha(uint32_t a, unsigned variant)
{
    if (variant)
        return a < 128 ? 2 * a : 255;
    return a >= 128 ? 2 * (a - 128) : 0;
}

template <unsigned VARIANT>
class CImgUnpackArgb final : public ImgUnpacker
{
public:
    constexpr CImgUnpackArgb() = default;
    void Unpack(void* texels, Coord2u dims) const override
    {
        uint8_t* p = (uint8_t*)texels;
        const size_t count = (size_t)dims.x * dims.y;
        for (size_t i = 0; i < count; ++i)
            p[4 * i + 3] = (uint8_t)IImgUnpackAlpha(p[4 * i + 3], VARIANT);
    }
};

template <unsigned VARIANT>
class CImgUnpackDxt5 final : public ImgUnpacker
{
public:
    constexpr CImgUnpackDxt5() = default;
    void Unpack(void* texels, Coord2u dims) const override
    {
        uint8_t* block = (uint8_t*)texels;
        const size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t b = 0; b < count; ++b, block += 16)
        {
            if (!block[0])
                continue;
            uint32_t alphas[16] = {};
            ImgDxtDecodeAlphaBlock(alphas, block);
            // The decoded alpha sits in the top byte. Remapping just the two endpoints would not
            // do, because the mapping clamps at 128 and so is not linear across a block.
            for (uint32_t& a : alphas)
                a = IImgUnpackAlpha(a >> 24, VARIANT) << 24;
            uint32_t half[2];
            ImgDxtEncodeAlphaBlock(half, alphas);
            // Writes the first 8 of the 16 bytes; the colour half behind them stays as it was.
            ImgStore32(block, half[0]);
            ImgStore32(block + 4, half[1]);
        }
    }
};

constexpr CImgUnpackArgb<1> s_unpackArgb1;
constexpr CImgUnpackArgb<0> s_unpackArgb0;
constexpr CImgUnpackDxt5<1> s_unpackDxt51;
constexpr CImgUnpackDxt5<0> s_unpackDxt50;

struct IImgUnpackKey
{
    unsigned format, variant;
    bool operator==(const IImgUnpackKey& other) const
    {
        return format == other.format && variant == other.variant;
    }
};

// Registration order of the table.
const struct
{
    IImgUnpackKey key;
    const ImgUnpacker* unpacker;
} s_unpackTable[] = {
    {{GR_FORMAT_ARGB8888, 1}, &s_unpackArgb1},
    {{GR_FORMAT_ARGB8888, 0}, &s_unpackArgb0},
    {{GR_FORMAT_DXT5, 1}, &s_unpackDxt51},
    {{GR_FORMAT_DXT5, 0}, &s_unpackDxt50},
};

TImgRegistry<IImgUnpackKey, ImgUnpacker>& IImgUnpackRegistry()
{
    static TImgRegistry<IImgUnpackKey, ImgUnpacker> s_registry;
    return s_registry;
}

inline uint32_t IImgUnpackHash(unsigned format, unsigned variant)
{
    // Different keys may share a hash: format 2 with variant 1 and format 4 with variant 0 both
    // give 4. The key comparison tells them apart.
    return variant ? format << 1 : format;
}

} // namespace

void IImgUnpackRegisterAll()
{
    TImgRegistry<IImgUnpackKey, ImgUnpacker>& registry = IImgUnpackRegistry();
    registry.Init(arrsize(s_unpackTable));
    for (const auto& row : s_unpackTable)
        registry.Add(row.key, IImgUnpackHash(row.key.format, row.key.variant), row.unpacker);
}

const ImgUnpacker* ImgUnpackerFind(unsigned format, unsigned variant)
{
    ImgInitialize();
    // Any non-zero variant counts as 1, the value the table's keys use.
    variant = variant ? 1 : 0;
    return IImgUnpackRegistry().Find(IImgUnpackHash(format, variant), {format, variant});
}

void ImgUnpack(void* const* levelTable, unsigned format, Coord2u dims, unsigned levels, unsigned variant)
{
    const ImgUnpacker* unpack = ImgUnpackerFind(format, variant);
    ASSERT(unpack);
    for (unsigned level = 0; level < levels; ++level)
    {
        unpack->Unpack(levelTable[level], dims);
        // A side of 5 goes 5, 2, 1 and then stays at 1.
        dims.x = dims.x > 1 ? dims.x >> 1 : 1;
        dims.y = dims.y > 1 ? dims.y >> 1 : 1;
    }
}
