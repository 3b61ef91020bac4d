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

// One cached ramp. Format, colour and levels form the key, hash is a quick first test, and age
// counts the partial purges since the ramp was last requested.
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

// The levels are coverage thresholds. When they ascend, alpha is 0 up to l0 and full from l1,
// while the colour runs from dark at l1 through the given colour at l2 to bright at l3. Entries
// are stored already converted, so colouring a pixel later takes one table read.
void FntColorBuild(FntColor* ramp, FntColorConvertProc convert)
{
    const int32_t l0 = ramp->levels[0], l1 = ramp->levels[1], l2 = ramp->levels[2], l3 = ramp->levels[3];
    int32_t c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = (int32_t)((ramp->color >> (8 * k)) & 0xFF); // blue, green, red, alpha
    int32_t dark[3], bright[3];
    for (int k = 0; k < 3; ++k)
    {
        // Scales by l1 / l2, at most 1: channel 200 with l1 64 and l2 128 gives 100. A zero l2
        // keeps the channel as it is, which avoids dividing by zero.
        dark[k] = l2 ? c[k] * (l1 < l2 ? l1 : l2) / l2 : c[k];
        const int32_t a = c[(k + 1) % 3], b = c[(k + 2) % 3];
        // Blue 60, green 30 and red 90 become 130, 80 and 170. The stronger of the other two
        // channels lifts this one.
        const int32_t v = (5 * c[k] + (a > b ? a : b)) / 3;
        bright[k] = v < 255 ? v : 255;
    }
    int32_t alpha[256];
    int32_t rgb[256][3];
    for (int32_t j = 0; j < 256; ++j)
    {
        // The division is reached just for l0 < j < l1, so equal levels give a hard step and not a
        // zero divisor. The order of the colour tests below protects the two blends in the same
        // way.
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
            // Lays text of alpha aT over a black shadow of alpha aS. With both at 100 the joint
            // coverage is 255 - 155 * 155 / 255 = 161, and channel 200 becomes 200 * 100 / 161 =
            // 124, since black adds no colour of its own. Zero coverage skips the division.
            const int32_t aS = alpha[16 * r], aT = alpha[j];
            const int32_t cov = 255 - (255 - aS) * (255 - aT) / 255;
            uint32_t ch[3];
            for (int k = 0; k < 3; ++k)
                ch[k] = (uint32_t)(cov ? rgb[j][k] * aT / cov : rgb[j][k]);
            const uint32_t index = 256 * (uint32_t)r + (uint32_t)j;
            ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + index] =
                convert((uint32_t)cov << 24 | ch[2] << 16 | ch[1] << 8 | ch[0], ramp->format);
            // alpha[0] is 0 for any l0, so row 0 has no shadow and has to match the normal ramp.
            ASSERT_TEXT(r || ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] == ramp->m_ramp[index + FONT_RAMP_NORMAL],
                        "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + FONT_RAMP_NORMAL])");
        }
}

// ---- Converters -------------------------------------------------------------------------------

using FntEntryProc = uint32_t (*)(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y);

// Signed 64-bit coordinates let callers ask for neighbours left of or above the band, which count
// as coverage 0.
uint8_t FntAt(const uint8_t* band, Coord2u dims, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= dims.x || y >= dims.y)
        return 0;
    return band[(size_t)y * dims.x + (size_t)x];
}

// R(row, v): the normal row for 0, the row over a black shadow of coverage 16 (row - 1) else.
uint32_t FntShadowEntry(uint32_t shade, uint32_t v)
{
    // The clamp keeps the row within 0 to 15: shade 40 reads row 2 and shade 300 row 15. Shades 1
    // to 15 read row 0, which equals the normal ramp, so faint shadows vanish.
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

// The larger of the pixel and its left neighbour wins, so strokes grow one column to the right.
// FntRowBold has to give the same result.
uint32_t FntBold(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    const uint32_t v = FntAt(band, dims, x, y);
    const uint32_t left = FntAt(band, dims, (int64_t)x - 1, y);
    return FONT_RAMP_NORMAL + (left && left > v ? left : v);
}

// One full pixel in the 3 by 3 square gives 255 / 2 = 127, which is row 7; two give 255, row 15.
uint32_t FntOutline(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntSum(band, dims, x, y, 1) / 2, FntAt(band, dims, x, y));
}

// The shade comes from the pixel up and to the left, so the shadow falls down and to the right.
uint32_t FntShadowDown(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntAt(band, dims, (int64_t)x - 1, (int64_t)y - 1), FntAt(band, dims, x, y));
}

uint32_t FntShadowUp(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntAt(band, dims, (int64_t)x + 1, (int64_t)y + 1), FntAt(band, dims, x, y));
}

// Sums a 5 by 5 square: 1 full pixel gives 21, row 1, and 12 give 255, row 15. FntShadowEntry
// clamps larger sums.
uint32_t FntGlow(const uint8_t* band, Coord2u dims, uint32_t x, uint32_t y)
{
    return FntShadowEntry(FntSum(band, dims, x, y, 2) / 12, FntAt(band, dims, x, y));
}

// Row converters: the rules of the entry procedures above with the neighbours read straight from
// the rows. Text pages are mostly background, so runs of 8 pixels whose coverage and neighbours
// are all 0 take the value of coverage 0 in one go.
inline uint64_t FntLoad8(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// A rule for FntConvertRow. BLANK is the ramp index for a quiet run, SHADE_DY the offset of the
// shade row, Quiet tests the 8 pixels from x, and Entry gives the ramp index of one pixel. Quiet
// loads 8 bytes, so the caller must make sure that 8 pixels remain.
struct FntRowInvert
{
    static constexpr uint32_t BLANK = FONT_RAMP_NORMAL + 255;
    static constexpr int SHADE_DY = 0;
    static bool Quiet(const uint8_t* row, const uint8_t*, uint32_t, uint32_t x) { return !FntLoad8(row + x); }
    static uint32_t Entry(const uint8_t* row, const uint8_t*, uint32_t, uint32_t x)
    {
        return FONT_RAMP_NORMAL + 255u - row[x];
    }
};

struct FntRowBold
{
    static constexpr uint32_t BLANK = FONT_RAMP_NORMAL;
    static constexpr int SHADE_DY = 0;
    static bool Quiet(const uint8_t* row, const uint8_t*, uint32_t, uint32_t x)
    {
        // The pixel left of the run would spread into its first column, so it has to be 0 as well.
        return !FntLoad8(row + x) && (!x || !row[x - 1]);
    }
    static uint32_t Entry(const uint8_t* row, const uint8_t*, uint32_t, uint32_t x)
    {
        const uint32_t v = row[x], left = x ? row[x - 1] : 0;
        return FONT_RAMP_NORMAL + (left > v ? left : v);
    }
};

// The shade of a pixel is the pixel Dx, Dy away (0 off the band).
template <int Dx, int Dy>
struct FntRowShadow
{
    static constexpr uint32_t BLANK = FONT_RAMP_NORMAL;
    static constexpr int SHADE_DY = Dy;
    static uint32_t Shade(const uint8_t* shade, uint32_t w, uint32_t x)
    {
        const int64_t sx = (int64_t)x + Dx;
        return shade && sx >= 0 && sx < (int64_t)w ? shade[sx] : 0;
    }
    static bool Quiet(const uint8_t* row, const uint8_t* shade, uint32_t w, uint32_t x)
    {
        if (FntLoad8(row + x))
            return false;
        if (!shade)
            return true;
        // The shade run is shifted by Dx: for Dx -1 and x 8 it covers columns 7 to 14, and columns
        // off the band count as 0.
        for (uint32_t k = 0; k < 8; ++k)
            if (Shade(shade, w, x + k))
                return false;
        return true;
    }
    static uint32_t Entry(const uint8_t* row, const uint8_t* shade, uint32_t w, uint32_t x)
    {
        return FntShadowEntry(Shade(shade, w, x), row[x]);
    }
};

// Plain pixels: one lookup each in a table of the pixel size, made once per band.
template <typename T>
void FntConvertPlain(const uint8_t* band, Coord2u dims, const uint32_t* ramp, uint8_t* dest, uint32_t pitch)
{
    T table[256];
    for (unsigned v = 0; v < 256; ++v)
        table[v] = (T)ramp[FONT_RAMP_NORMAL + v];
    for (uint32_t y = 0; y < dims.y; ++y, dest += (size_t)sizeof(T) * pitch)
    {
        const uint8_t* row = band + (size_t)y * dims.x;
        T values[8];
        uint32_t x = 0;
        for (; x + 8 <= dims.x; x += 8)
        {
            if (!FntLoad8(row + x))
                for (T& value : values)
                    value = table[0];
            else
                for (uint32_t k = 0; k < 8; ++k)
                    values[k] = table[row[x + k]];
            memcpy(dest + sizeof(T) * x, values, sizeof values);
        }
        // Handles widths that are not a multiple of 8, such as the small mip levels of 4, 2 and 1.
        for (; x < dims.x; ++x)
            memcpy(dest + sizeof(T) * x, &table[row[x]], sizeof(T));
    }
}

template <typename Rule, typename T>
void FntConvertRow(const uint8_t* band, Coord2u dims, uint32_t y, const uint32_t* ramp, uint8_t* dest)
{
    const uint8_t* row = band + (size_t)y * dims.x;
    const int64_t sy = (int64_t)y + Rule::SHADE_DY;
    // Shade stays null for rules without a shade row and for rows whose shade row lies off the
    // band, such as row 0 with SHADE_DY -1.
    const uint8_t* shade = Rule::SHADE_DY && sy >= 0 && sy < (int64_t)dims.y ? band + (size_t)sy * dims.x : nullptr;
    T blanks[8];
    for (T& b : blanks)
        b = (T)ramp[Rule::BLANK];
    uint32_t x = 0;
    for (; x + 8 <= dims.x; x += 8)
    {
        if (Rule::Quiet(row, shade, dims.x, x))
            memcpy(dest + sizeof(T) * x, blanks, sizeof blanks);
        else
        {
            T values[8];
            for (uint32_t k = 0; k < 8; ++k)
                values[k] = (T)ramp[Rule::Entry(row, shade, dims.x, x + k)];
            memcpy(dest + sizeof(T) * x, values, sizeof values);
        }
    }
    for (; x < dims.x; ++x)
    {
        const T value = (T)ramp[Rule::Entry(row, shade, dims.x, x)];
        memcpy(dest + sizeof(T) * x, &value, sizeof value);
    }
}

using FntRowConvertProc = void (*)(const uint8_t* band, Coord2u dims, uint32_t y, const uint32_t* ramp,
                                   uint8_t* dest);

struct FntConverter
{
    unsigned bytesPerPixel;
    uint32_t effects;
    FntEntryProc entry;
    FntRowConvertProc row; // null: pixel by pixel through `entry` (plain: a table per band)
};

template <typename Rule>
constexpr FntRowConvertProc FntRowFor(unsigned bytesPerPixel)
{
    return bytesPerPixel == 1 ? FntConvertRow<Rule, uint8_t>
           : bytesPerPixel == 2 ? FntConvertRow<Rule, uint16_t>
                                : FntConvertRow<Rule, uint32_t>;
}

// The registry, in a fixed order; a lookup matches both fields exactly.
constexpr FntConverter s_converters[] = {
    {1, 0, FntPlain, nullptr}, // plain pixels go through FntConvertPlain
    {2, 0, FntPlain, nullptr},
    {4, 0, FntPlain, nullptr},
    {2, GR_FONT_BOLD, FntBold, FntRowFor<FntRowBold>(2)},
    {1, GR_FONT_INVERT, FntInvert, FntRowFor<FntRowInvert>(1)},
    {2, GR_FONT_INVERT, FntInvert, FntRowFor<FntRowInvert>(2)},
    {4, GR_FONT_INVERT, FntInvert, FntRowFor<FntRowInvert>(4)},
    {2, GR_FONT_OUTLINE, FntOutline, nullptr},
    {1, GR_FONT_SHADOW, FntShadowDown, FntRowFor<FntRowShadow<-1, -1>>(1)},
    {2, GR_FONT_SHADOW, FntShadowDown, FntRowFor<FntRowShadow<-1, -1>>(2)},
    {4, GR_FONT_SHADOW, FntShadowDown, FntRowFor<FntRowShadow<-1, -1>>(4)},
    {2, GR_FONT_SHADOW_UP, FntShadowUp, FntRowFor<FntRowShadow<1, 1>>(2)},
    {2, GR_FONT_GLOW, FntGlow, nullptr},
};

// Effects are not combined from separate entries. Bold is listed for 2 bytes per pixel alone, so
// bold at 4 bytes returns null and FontConvert falls back to plain pixels.
const FntConverter* FntConverterFind(unsigned bytesPerPixel, uint32_t effects)
{
    for (const FntConverter& c : s_converters)
        if (c.bytesPerPixel == bytesPerPixel && c.effects == effects)
            return &c;
    return nullptr;
}

} // namespace

// Null restores the identity. Ramps already cached keep the conversion they were built with, so a
// change needs FntColorPurge(1) to reach them.
void FntColorSetConvert(FntColorConvertProc convert)
{
    FntColors().convert = convert ? convert : FntConvertIdentity;
}

// Returns a cached ramp or builds one. The cache keeps ownership, so the pointer is good until a
// purge deletes the ramp. A hit resets the age, so requesting a ramp between purges keeps it
// alive.
const uint32_t* FntColorGetRamp(unsigned format, uint32_t color, uint8_t transparentLevel,
                                uint8_t opaqueLevel, uint8_t colorLevel, uint8_t brightLevel)
{
    FntColorState& state = FntColors();
    const uint8_t levels[4] = {transparentLevel, opaqueLevel, colorLevel, brightLevel};
    // A plain sum, so colours 0x010000 and 0x000001 collide; that is why the lookup also compares
    // the full key.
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

// With all set, deletes every ramp. Otherwise each call adds 1 to the ages and deletes ramps whose
// age passes FONT_RAMP_MAX_AGE, which makes age a count of calls and not of time.
void FntColorPurge(int all)
{
    TArray<FntColor*>& ramps = FntColors().ramps;
    for (unsigned i = ramps.Count(); i-- > 0;)
    {
        FntColor* ramp = ramps[i];
        if (!all && ++ramp->age <= FONT_RAMP_MAX_AGE)
            continue;
        delete ramp;
        // The last ramp fills the gap. Walking backwards means it has been visited already, so
        // none is skipped or aged twice.
        ramps[i] = *ramps.Top();
        ramps.Pop();
    }
}

unsigned FntColorGetCount()
{
    return FntColors().ramps.Count();
}

// Colours the band's coverage levels into a page at origin, given in level 0 pixels. destWidth is
// in pixels as well, and page levels are tightly packed. Band rows must be packed at bandDims.x,
// the layout FntBandClear sets up. Effects without a converter are logged and drawn plain.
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
        // Sizes and origin halve per level, with sizes held at 1: a page 256 wide has a pitch of
        // 64 at level 2, and an origin.y of 32 becomes row 8.
        const uint32_t pitch = destWidth >> l ? destWidth >> l : 1;
        uint8_t* dest = (uint8_t*)destLevels[l] +
                        (size_t)bytesPerPixel * ((size_t)(origin.y >> l) * pitch + (origin.x >> l));
        const Coord2u dims = {bandDims.x >> l ? bandDims.x >> l : 1, bandDims.y >> l ? bandDims.y >> l : 1};
        const uint8_t* band = bandLevels[l];
        if (conv->entry == FntPlain)
        {
            switch (bytesPerPixel)
            {
            case 1: FntConvertPlain<uint8_t>(band, dims, ramp, dest, pitch); break;
            case 2: FntConvertPlain<uint16_t>(band, dims, ramp, dest, pitch); break;
            default: FntConvertPlain<uint32_t>(band, dims, ramp, dest, pitch); break;
            }
            continue;
        }
        for (uint32_t y = 0; y < dims.y; ++y)
        {
            uint8_t* row = dest + (size_t)bytesPerPixel * y * pitch;
            if (conv->row)
            {
                conv->row(band, dims, y, ramp, row);
                continue;
            }
            for (uint32_t x = 0; x < dims.x; ++x)
            {
                const uint32_t value = ramp[conv->entry(band, dims, x, y)];
                memcpy(row + (size_t)bytesPerPixel * x, &value, bytesPerPixel); // the low bytes
            }
        }
    }
}
