/*
 * Builds the smaller levels of an image and holds the integer filters behind them. ImgMipGenerate
 * looks up one shrink object per format and calls it once per level, the level just written being
 * the source of the next. For packed formats CImgMipPacked loads two or four source pixels into
 * 32-bit words and passes them to a rule struct, which pairs a field layout with one of three
 * averaging rules. The 8888 functions near the end offer the same rules to the block formats. The
 * registry is shared and has to be filled by IImgMipRegisterAll before lookups.
 */
#include "Engine/Gr/Img/ImgMip.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgInit.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgMipLocal.h"
#include "Engine/Gr/Img/ImgRegistry.h"

namespace
{

// A run of width bits starting at bit shift of a pixel word. The width must stay below 32, because
// masks are built as (1 << width) - 1.
struct IImgMipField
{
    uint8_t shift, width;
};

inline uint32_t IImgMipGet(uint32_t p, IImgMipField f)
{
    return (p >> f.shift) & ((1u << f.width) - 1);
}

// Halves round up, and an n other than 4 is taken as 2: 1 and 2 give (3 + 1) >> 1 = 2.
inline uint32_t IImgMipMean(uint32_t sum, unsigned n)
{
    return n == 4 ? (sum + 2) >> 2 : (sum + 1) >> 1;
}

// Every field the rounded mean of its n values.
uint32_t IImgMipRuleMean(const uint32_t* p, unsigned n, const IImgMipField* fields, unsigned count)
{
    uint32_t r = 0;
    for (unsigned f = 0; f < count; ++f)
    {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k)
            sum += IImgMipGet(p[k], fields[f]);
        // A mean never exceeds its largest input, so it cannot spill into the next field. Bits
        // outside the listed fields come out zero, such as the top bit of RGB 555.
        r |= IImgMipMean(sum, n) << fields[f].shift;
    }
    return r;
}

// Rule W: equal alphas give rounded means and the common alpha; otherwise colours weighted by
// alpha and the alpha floor(sum / n).
uint32_t IImgMipRuleW(const uint32_t* p, unsigned n, const IImgMipField* colours, unsigned count,
                      IImgMipField alpha)
{
    bool equal = true;
    uint32_t sumAlpha = 0;
    for (unsigned k = 0; k < n; ++k)
    {
        equal &= IImgMipGet(p[k], alpha) == IImgMipGet(p[0], alpha);
        sumAlpha += IImgMipGet(p[k], alpha);
    }
    // Four zero alphas also count as equal, so past this point sumAlpha is at least 1 and the
    // division below is defined.
    if (equal)
        return IImgMipRuleMean(p, n, colours, count) | (p[0] & (((1u << alpha.width) - 1) << alpha.shift));
    uint32_t r = (n == 4 ? sumAlpha >> 2 : sumAlpha >> 1) << alpha.shift;
    for (unsigned f = 0; f < count; ++f)
    {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k)
            sum += IImgMipGet(p[k], colours[f]) * IImgMipGet(p[k], alpha);
        // Floored, not rounded. Colours 200 and 40 with alphas 255 and 0 give 51000 / 255 = 200,
        // so the transparent pixel leaves no tint, while the alpha becomes 255 >> 1 = 127. The
        // largest sum, 4 * 255 * 255, fits in 32 bits.
        r |= (sum / sumAlpha) << colours[f].shift;
    }
    return r;
}

// Rule B: one-bit alpha. Equal alphas give rounded means; otherwise only opaque pixels count.
uint32_t IImgMipRuleB(const uint32_t* p, unsigned n, const IImgMipField* colours, unsigned count,
                      IImgMipField alpha)
{
    bool equal = true;
    unsigned opaque = 0;
    for (unsigned k = 0; k < n; ++k)
    {
        equal &= IImgMipGet(p[k], alpha) == IImgMipGet(p[0], alpha);
        opaque += IImgMipGet(p[k], alpha) != 0;
    }
    const uint32_t alphaMask = ((1u << alpha.width) - 1) << alpha.shift;
    if (equal)
        return IImgMipRuleMean(p, n, colours, count) | (p[0] & alphaMask);
    // Of two pixels whose one-bit alphas differ exactly one is opaque, and it is taken whole,
    // alpha included.
    if (n == 2)
        return IImgMipGet(p[0], alpha) ? p[0] : p[1];
    // Two opaque pixels of four are enough for an opaque result. A single one gives alpha 0, but
    // its colour is still stored.
    uint32_t r = opaque >= 2 ? alphaMask : 0;
    for (unsigned f = 0; f < count; ++f)
    {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k)
            if (IImgMipGet(p[k], alpha))
                sum += IImgMipGet(p[k], colours[f]);
        // Differing alphas cannot all be zero, so opaque is at least 1. The quotient is floored:
        // 10, 11 and 11 give 32 / 3 = 10.
        r |= (sum / opaque) << colours[f].shift;
    }
    return r;
}

// Fields are listed from the lowest bit up. The rules treat the colour fields alike, so one table
// serves both channel orders, as for ARGB 8888 and ABGR 8888.
constexpr IImgMipField s_bgr8[] = {{0, 8}, {8, 8}, {16, 8}};
constexpr IImgMipField s_bgr4[] = {{0, 4}, {4, 4}, {8, 4}};
constexpr IImgMipField s_bgr5[] = {{0, 5}, {5, 5}, {10, 5}};
constexpr IImgMipField s_bgr565[] = {{0, 5}, {5, 6}, {11, 5}};
constexpr IImgMipField s_lum8[] = {{0, 8}};
constexpr IImgMipField s_lum4[] = {{0, 4}};

// A rule struct is the parameter of CImgMipPacked: BYTES is the size of a pixel in memory, and
// Reduce turns n loaded pixels (2 or 4) into one. The result has to fit in BYTES bytes, since only
// those are stored.
struct MipArgb8888
{
    static constexpr unsigned BYTES = 4;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleW(p, n, s_bgr8, 3, {24, 8}); }
};
struct MipArgb4444
{
    static constexpr unsigned BYTES = 2;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleW(p, n, s_bgr4, 3, {12, 4}); }
};
// One bit cannot hold a graded alpha, so this format uses rule B instead of the weighted rule.
struct MipArgb1555
{
    static constexpr unsigned BYTES = 2;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleB(p, n, s_bgr5, 3, {15, 1}); }
};
struct MipRgb888
{
    static constexpr unsigned BYTES = 3;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleMean(p, n, s_bgr8, 3); }
};
struct MipRgb565
{
    static constexpr unsigned BYTES = 2;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleMean(p, n, s_bgr565, 3); }
};
struct MipRgb555
{
    static constexpr unsigned BYTES = 2;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleMean(p, n, s_bgr5, 3); }
};
// The low byte is the only colour field and is weighted by the alpha in the high byte.
struct MipAl88
{
    static constexpr unsigned BYTES = 2;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleW(p, n, s_lum8, 1, {8, 8}); }
};
struct MipAl44
{
    static constexpr unsigned BYTES = 1;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleW(p, n, s_lum4, 1, {4, 4}); }
};
struct MipByte
{
    static constexpr unsigned BYTES = 1;
    static uint32_t Reduce(const uint32_t* p, unsigned n) { return IImgMipRuleMean(p, n, s_lum8, 1); }
};

// The byte copy puts no alignment demand on the pixel, which 3-byte formats need. Clearing v first
// keeps the bytes above a short pixel zero; the field shifts rely on little-endian order.
template <unsigned BYTES>
inline uint32_t IImgMipLoad(const uint8_t* p)
{
    uint32_t v = 0;
    __builtin_memcpy(&v, p, BYTES);
    return v;
}
template <unsigned BYTES>
inline void IImgMipStore(uint8_t* p, uint32_t v)
{
    __builtin_memcpy(p, &v, BYTES);
}

// Adapts a rule struct to the virtual interface. The halved axes become template arguments, so the
// rule receives four pixels for ShrinkXY and two for ShrinkX and ShrinkY.
template <class R>
class CImgMipPacked final : public ImgMipShrink
{
public:
    constexpr CImgMipPacked() = default;
    static constexpr unsigned N = R::BYTES;

    void ShrinkXY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                  uint32_t sourcePitch) const override
    {
        Shrink<2, 2>(dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkX(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override
    {
        Shrink<2, 1>(dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkY(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override
    {
        Shrink<1, 2>(dest, destPitch, destDims, source, sourcePitch);
    }

private:
    // Every destination pixel from the TX x TY source pixels it covers, handed to the rule row
    // by row. Zero pitches stand for packed rows.
    template <unsigned TX, unsigned TY>
    static void Shrink(uint8_t* dest, uint32_t destPitch, Coord2u destDims, const uint8_t* source,
                       uint32_t sourcePitch)
    {
        destPitch = destPitch ? destPitch : destDims.x * N;
        // This default holds for an exact halving only: a 5-pixel row halved to 2 would be taken
        // as 4 pixels long, so for an odd side the real pitch must be passed.
        sourcePitch = sourcePitch ? sourcePitch : TX * destDims.x * N;
        for (uint32_t y = 0; y < destDims.y; ++y, dest += destPitch, source += TY * (size_t)sourcePitch)
            for (uint32_t x = 0; x < destDims.x; ++x)
            {
                const uint8_t* s = source + TX * x * N;
                uint32_t p[TX * TY];
                for (unsigned ty = 0; ty < TY; ++ty)
                    for (unsigned tx = 0; tx < TX; ++tx)
                        p[ty * TX + tx] = IImgMipLoad<N>(s + ty * (size_t)sourcePitch + tx * N);
                IImgMipStore<N>(dest + x * N, R::Reduce(p, TX * TY));
            }
    }
};

// The static is constructed on the first call, so its use does not depend on the order in which
// globals of different source files are initialised.
TImgRegistry<ImgFormatKey, ImgMipShrink>& IImgMipRegistry()
{
    static TImgRegistry<ImgFormatKey, ImgMipShrink> s_registry;
    return s_registry;
}

// Registration order.
const struct
{
    unsigned format;
    const ImgMipShrink* shrink;
} s_mipTable[] = {
    {GR_FORMAT_ARGB8888, &g_imgHandler<CImgMipPacked<MipArgb8888>>},
    {GR_FORMAT_ABGR8888, &g_imgHandler<CImgMipPacked<MipArgb8888>>},
    {GR_FORMAT_XRGB8888, &g_imgHandler<CImgMipPacked<MipArgb8888>>},
    {GR_FORMAT_ARGB4444, &g_imgHandler<CImgMipPacked<MipArgb4444>>},
    {GR_FORMAT_ARGB1555, &g_imgHandler<CImgMipPacked<MipArgb1555>>},
    {GR_FORMAT_RGB888, &g_imgHandler<CImgMipPacked<MipRgb888>>},
    {GR_FORMAT_BGR888, &g_imgHandler<CImgMipPacked<MipRgb888>>},
    {GR_FORMAT_RGB565, &g_imgHandler<CImgMipPacked<MipRgb565>>},
    {GR_FORMAT_RGB555, &g_imgHandler<CImgMipPacked<MipRgb555>>},
    {GR_FORMAT_AL88, &g_imgHandler<CImgMipPacked<MipAl88>>},
    {GR_FORMAT_AL44, &g_imgHandler<CImgMipPacked<MipAl44>>},
    {GR_FORMAT_AL8, &g_imgHandler<CImgMipPacked<MipByte>>},
    {GR_FORMAT_L8, &g_imgHandler<CImgMipPacked<MipByte>>},
    {GR_FORMAT_A8, &g_imgHandler<CImgMipPacked<MipByte>>},
    {GR_FORMAT_DXT1, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXT1>>},
    {GR_FORMAT_DXT2, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXT2>>},
    {GR_FORMAT_DXT3, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXT3>>},
    {GR_FORMAT_DXT4, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXT4>>},
    {GR_FORMAT_DXT5, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXT5>>},
    {GR_FORMAT_DXTA, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXTA>>},
    {GR_FORMAT_DXTL, &g_imgHandler<CImgMipDxt<GR_FORMAT_DXTL>>},
};

} // namespace

// Init gets the row count before the first Add. Each row is entered under its format, the same
// value ImgMipShrinkFind searches with.
void IImgMipRegisterAll()
{
    TImgRegistry<ImgFormatKey, ImgMipShrink>& registry = IImgMipRegistry();
    registry.Init(arrsize(s_mipTable));
    for (const auto& row : s_mipTable)
        registry.Add({row.format}, row.format, row.shrink);
}

const ImgMipShrink* ImgMipShrinkFind(unsigned format)
{
    // Runs ahead of every registry read, so a lookup does not rely on the caller having
    // initialised first.
    ImgInitialize();
    return IImgMipRegistry().Find(format, {format});
}

uint32_t ImgMipAverage2(uint32_t p, uint32_t q)
{
    const uint32_t px[2] = {p, q};
    return IImgMipRuleW(px, 2, s_bgr8, 3, {24, 8});
}

uint32_t ImgMipAverage4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    const uint32_t px[4] = {p0, p1, p2, p3};
    return IImgMipRuleW(px, 4, s_bgr8, 3, {24, 8});
}

// Applied to decoded DXT1 pixels. The alpha field is eight bits wide here, so a mixed group of
// four gets alpha 0 or 255.
uint32_t IImgMipRuleB8888(const uint32_t* p, unsigned n)
{
    return IImgMipRuleB(p, n, s_bgr8, 3, {24, 8});
}

// Alpha is averaged like a fourth colour and weights nothing.
uint32_t IImgMipMean8888(const uint32_t* p, unsigned n)
{
    static const IImgMipField s_all[] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
    return IImgMipRuleMean(p, n, s_all, 4);
}

uint32_t ImgMipUnpremultiply(uint32_t p)
{
    const uint32_t a = p >> 24;
    // Alpha 0 would divide by zero, so such a pixel keeps its stored colours.
    if (!a)
        return p;
    uint32_t r = p & 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        // With alpha 128 a colour of 64 becomes 16320 / 128 = 127. A colour above its alpha
        // overshoots, as 120 with alpha 100 gives 306, and is clamped so that it cannot run into
        // the next channel.
        const uint32_t v = ((p >> shift) & 0xFF) * 255 / a;
        r |= (v > 255 ? 255 : v) << shift;
    }
    return r;
}

void ImgMipGenerate(void* const* levels, unsigned format, Coord2u dims, const uint32_t* pitches,
                    unsigned levelsProvided, unsigned levelsRequested)
{
    // Palette indices cannot be averaged as if they were colours.
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const ImgMipShrink* shrink = ImgMipShrinkFind(format);
    ASSERT(shrink);

    // The size of the last level provided, which is the first source. For 20x3 with three levels
    // provided the shifts give 5x0, and the clamp makes that 5x1.
    Coord2u prevDims = {dims.x >> (levelsProvided - 1), dims.y >> (levelsProvided - 1)};
    prevDims.x = prevDims.x ? prevDims.x : 1;
    prevDims.y = prevDims.y ? prevDims.y : 1;
    // Runs top down because each pass reads what the previous one wrote. From 5x3 the chain is 2x1
    // by ShrinkXY, then 1x1 by ShrinkX. With levelsProvided equal to levelsRequested nothing is
    // written.
    for (unsigned i = levelsProvided; i < levelsRequested; ++i)
    {
        // An odd side halves rounding down, as the level chain does; the filter then leaves the
        // source's last column or row out. Pitches are taken from the real sizes, since the
        // filters' packed defaults assume an exact halving.
        const Coord2u nextDims = {prevDims.x > 1 ? prevDims.x >> 1 : 1, prevDims.y > 1 ? prevDims.y >> 1 : 1};
        // A zero entry in pitches falls back to the format's own pitch for that level alone.
        const uint32_t destPitch = pitches && pitches[i] ? pitches[i] : ImgCalcPitch(format, nextDims.x);
        const uint32_t sourcePitch = pitches && pitches[i - 1] ? pitches[i - 1] : ImgCalcPitch(format, prevDims.x);
        uint8_t* dest = (uint8_t*)levels[i];
        const uint8_t* source = (const uint8_t*)levels[i - 1];
        if (prevDims.x > nextDims.x)
        {
            if (prevDims.y > nextDims.y)
                shrink->ShrinkXY(dest, destPitch, nextDims, source, sourcePitch);
            else
                shrink->ShrinkX(dest, destPitch, nextDims, source, sourcePitch);
        }
        else
        {
            // If neither side shrank, the source is already 1x1 and a further level was requested.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(dest, destPitch, nextDims, source, sourcePitch);
        }
        prevDims = nextDims;
    }
}
