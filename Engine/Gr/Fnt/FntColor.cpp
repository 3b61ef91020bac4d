// Colour ramps and their cache, the effect converters and FontConvert.
#include "Engine/Gr/Fnt/FntRender.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace
{

uint32_t FntConvertIdentity(uint32_t argb, unsigned)
{
    return argb;
}

struct FntColor
{
    unsigned format;
    uint32_t color;
    uint8_t levels[4];
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
    uint32_t age;
    uint32_t hash;
};

struct FntColorState
{
    TArray<FntColor*> ramps{8};
    FntColorConvertProc convert = FntConvertIdentity;
};

FntColorState& FntColors()
{
    static FntColorState s_state;
    return s_state;
}

int32_t FntLerp(int32_t a, int32_t b, int32_t num, int32_t denom)
{
    ASSERT_TEXT(denom, "denom");
    return a + (b - a) * num / denom;
}

void FntColorBuild(FntColor* ramp, FntColorConvertProc convert)
{
    const int32_t l0 = ramp->levels[0], l1 = ramp->levels[1], l2 = ramp->levels[2], l3 = ramp->levels[3];
    int32_t c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = (int32_t)((ramp->color >> (8 * k)) & 0xFF); // blue, green, red, alpha
    int32_t dark[3], bright[3];
    for (int k = 0; k < 3; ++k)
    {
        dark[k] = l2 ? c[k] * (l1 < l2 ? l1 : l2) / l2 : c[k];
        const int32_t a = c[(k + 1) % 3], b = c[(k + 2) % 3];
        const int32_t v = (5 * c[k] + (a > b ? a : b)) / 3;
        bright[k] = v < 255 ? v : 255;
    }
    int32_t alpha[256];
    int32_t rgb[256][3];
    for (int32_t j = 0; j < 256; ++j)
    {
        alpha[j] = j <= l0 ? 0 : j < l1 ? c[3] * (j - l0) / (l1 - l0) : c[3];
        for (int k = 0; k < 3; ++k)
        {
            if (j <= l1)
                rgb[j][k] = dark[k];
            else if (j <= l2)
                rgb[j][k] = FntLerp(dark[k], c[k], j - l1, l2 - l1);
            else if (j < l3)
                rgb[j][k] = FntLerp(c[k], bright[k], j - l2, l3 - l2);
            else
                rgb[j][k] = bright[k];
        }
        ramp->m_ramp[FONT_RAMP_NORMAL + j] = convert(
            (uint32_t)alpha[j] << 24 | (uint32_t)rgb[j][2] << 16 | (uint32_t)rgb[j][1] << 8 | (uint32_t)rgb[j][0],
            ramp->format);
    }
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t j = 0; j < 256; ++j)
        {
            const int32_t aS = alpha[16 * r], aT = alpha[j];
            const int32_t cov = 255 - (255 - aS) * (255 - aT) / 255;
            uint32_t ch[3];
            for (int k = 0; k < 3; ++k)
                ch[k] = (uint32_t)(cov ? rgb[j][k] * aT / cov : rgb[j][k]);
            const uint32_t index = 256 * (uint32_t)r + (uint32_t)j;
            ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + index] =
                convert((uint32_t)cov << 24 | ch[2] << 16 | ch[1] << 8 | ch[0], ramp->format);
            ASSERT_TEXT(r || ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] == ramp->m_ramp[index + FONT_RAMP_NORMAL],
                        "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + FONT_RAMP_NORMAL])");
        }
}

// ---- Converters -------------------------------------------------------------------------------

using FntEntryProc = uint32_t (*)(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y);

uint8_t FntAt(const uint8_t* band, Coord2u dims, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= dims.x || y >= dims.y)
        return 0;
    return band[(size_t)y * dims.x + (size_t)x];
}

// R(row, v): the normal row for 0, the row over a black shadow of coverage 16 (row - 1) else.
uint32_t FntShadowEntry(uint32_t shade, uint32_t v)
{
    return shade ? FONT_RAMP_BLENDED_BLACK + 256 * ((shade < 255 ? shade : 255) / 16) + v : FONT_RAMP_NORMAL + v;
}

uint32_t FntSum(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y, int32_t reach)
{
    uint32_t sum = 0;
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
            sum += FntAt(band, dims, (int64_t)x + dx, (int64_t)y + dy);
    return sum;
}

uint32_t FntPlain(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FONT_RAMP_NORMAL + FntAt(band, dims, x, y);
}

uint32_t FntInvert(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FONT_RAMP_NORMAL + 255u - FntAt(band, dims, x, y);
}

uint32_t FntBold(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    const uint32_t v = FntAt(band, dims, x, y);
    const uint32_t left = FntAt(band, dims, (int64_t)x - 1, y);
    return FONT_RAMP_NORMAL + (left && left > v ? left : v);
}

uint32_t FntOutline(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntSum(band, dims, x, y, 1) / 2, FntAt(band, dims, x, y));
}

uint32_t FntShadowDown(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntAt(band, dims, (int64_t)x - 1, (int64_t)y - 1), FntAt(band, dims, x, y));
}

uint32_t FntShadowUp(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntAt(band, dims, (int64_t)x + 1, (int64_t)y + 1), FntAt(band, dims, x, y));
}

uint32_t FntGlow(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntSum(band, dims, x, y, 2) / 12, FntAt(band, dims, x, y));
}

struct FntConverter
{
    unsigned bytesPerPixel;
    uint32_t effects;
    FntEntryProc entry;
};

// The registry, in a fixed order; a lookup matches both fields exactly.
constexpr FntConverter s_converters[] = {
    {1, 0, FntPlain},
    {2, 0, FntPlain},
    {4, 0, FntPlain},
    {2, GR_FONT_BOLD, FntBold},
    {1, GR_FONT_INVERT, FntInvert},
    {2, GR_FONT_INVERT, FntInvert},
    {4, GR_FONT_INVERT, FntInvert},
    {2, GR_FONT_OUTLINE, FntOutline},
    {1, GR_FONT_SHADOW, FntShadowDown},
    {2, GR_FONT_SHADOW, FntShadowDown},
    {4, GR_FONT_SHADOW, FntShadowDown},
    {2, GR_FONT_SHADOW_UP, FntShadowUp},
    {2, GR_FONT_GLOW, FntGlow},
};

const FntConverter* FntConverterFind(unsigned bytesPerPixel, uint32_t effects)
{
    for (const FntConverter& c : s_converters)
        if (c.bytesPerPixel == bytesPerPixel && c.effects == effects)
            return &c;
    return nullptr;
}

} // namespace

void FntColorSetConvert(FntColorConvertProc convert)
{
    FntColors().convert = convert ? convert : FntConvertIdentity;
}

const uint32_t* FntColorGetRamp(unsigned format, uint32_t color, uint8_t transparentLevel,
                                uint8_t opaqueLevel, uint8_t colorLevel, uint8_t brightLevel)
{
    FntColorState& state = FntColors();
    const uint8_t levels[4] = {transparentLevel, opaqueLevel, colorLevel, brightLevel};
    uint32_t hash = format;
    for (int k = 0; k < 4; ++k)
        hash += ((color >> (8 * k)) & 0xFF) + levels[k];
    for (FntColor* ramp : state.ramps)
        if (ramp->hash == hash && ramp->format == format && ramp->color == color &&
            !memcmp(ramp->levels, levels, 4))
        {
            ramp->age = 0;
            return ramp->m_ramp;
        }
    FntColor* ramp = new FntColor;
    ramp->format = format;
    ramp->color = color;
    memcpy(ramp->levels, levels, 4);
    ramp->age = 0;
    ramp->hash = hash;
    FntColorBuild(ramp, state.convert);
    state.ramps.Add(ramp);
    return ramp->m_ramp;
}

void FntColorPurge(int all)
{
    TArray<FntColor*>& ramps = FntColors().ramps;
    for (unsigned i = ramps.Count(); i-- > 0;)
    {
        FntColor* ramp = ramps[i];
        if (!all && ++ramp->age <= FONT_RAMP_MAX_AGE)
            continue;
        delete ramp;
        ramps[i] = *ramps.Top();
        ramps.Pop();
    }
}

unsigned FntColorGetCount()
{
    return FntColors().ramps.Count();
}

void FontConvert(void* const* destLevels, Coord2u origin, uint32_t destWidth,
                 uint8_t* const* bandLevels, Coord2u bandDims, unsigned levels, uint32_t flags,
                 const uint32_t* ramp, unsigned bytesPerPixel)
{
    ASSERT_TEXT(destWidth >= bandDims.x, "destWidth >= bandDims.x");
    const uint32_t effects = flags & GR_FONT_EFFECTS;
    const FntConverter* conv = FntConverterFind(bytesPerPixel, effects);
    if (!conv)
    {
        LogMsg(LOG_ERROR, "FontConvert(): No converter available for effects 0x%x", effects);
        conv = FntConverterFind(bytesPerPixel, 0);
    }
    ASSERT_TEXT(conv, "conv");
    for (unsigned l = 0; l < levels; ++l)
    {
        const uint32_t pitch = destWidth >> l ? destWidth >> l : 1;
        uint8_t* dest = (uint8_t*)destLevels[l] +
                        (size_t)bytesPerPixel * ((size_t)(origin.y >> l) * pitch + (origin.x >> l));
        const Coord2u dims = {bandDims.x >> l ? bandDims.x >> l : 1, bandDims.y >> l ? bandDims.y >> l : 1};
        const uint8_t* band = bandLevels[l];
        for (uint32_t y = 0; y < dims.y; ++y)
        {
            uint8_t* row = dest + (size_t)bytesPerPixel * y * pitch;
            for (uint32_t x = 0; x < dims.x; ++x)
            {
                const uint32_t value = ramp[conv->entry(band, dims, x, y)];
                for (unsigned b = 0; b < bytesPerPixel; ++b)
                    row[(size_t)bytesPerPixel * x + b] = (uint8_t)(value >> (8 * b));
            }
        }
    }
}
