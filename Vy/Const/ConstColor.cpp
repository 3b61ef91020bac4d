/*
 * Turns the different colour encodings into dye records or ARGB values. Item dyes take one of two
 * routes: bit fields are scaled with factors that ConstStartupColor must have computed, while
 * indexed dye colours are looked up by material and, if there are several, mixed in RGB and
 * converted back to an entry. Both single and mixed dye colours end in ConstDyeEntryToRecord.
 * Guild, team and palette lookups read constant tables and need no start-up.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Color.h"

#include <atomic>
#include <cmath>

namespace
{

constexpr unsigned COLOR_DYE_CHANNELS = 5;
constexpr unsigned COLOR_MIX_MAX = 4;
constexpr unsigned COLOR_TEAM_LAST = 7;

// Per channel of the packed dye: (max - min) / (2^bits - 1), the value of one step.
float s_dyeScaleInverse[COLOR_DYE_CHANNELS];

// Shared by all threads; the atomic exchange in IUncoloured lets just one caller see false, so bad
// values cannot flood the log.
std::atomic<bool> s_loggedUncoloured{false};

const ConstDyeRecord s_identity = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};

// Clamps before narrowing, since a plain cast would wrap: 255.7 rounds to 256 and becomes 255, not
// 0.
uint8_t IRoundByte(float value)
{
    const long r = std::lround(value);
    return (uint8_t)(r < 0 ? 0 : r > 255 ? 255 : r);
}

unsigned ITeamIndex(unsigned colorId)
{
    ASSERT(colorId);
    return colorId > COLOR_TEAM_LAST ? COLOR_TEAM_LAST : colorId;
}

void IDecodeBitFields(uint32_t packed, ConstDyeRecord* out)
{
    // The order of these pointers must match the rows of g_constDyeChannel, as one index selects
    // both.
    float* fields[COLOR_DYE_CHANNELS] = {&out->brightness, &out->contrast, &out->hue,
                                         &out->saturation, &out->lightness};
    for (unsigned i = 0; i < COLOR_DYE_CHANNELS; ++i)
    {
        const ConstDyeChannel& ch = g_constDyeChannel[i];
        // Shifts the channel down and masks off its neighbours: with shift 4 and 4 bits, 0xA5
        // gives 10.
        const uint32_t field = (packed >> ch.shift) & ((1u << ch.bits) - 1);
        *fields[i] = ch.min + (float)field * s_dyeScaleInverse[i];
    }
}

// A packed value that names no valid dye colour: undyed, logged once.
void IUncoloured(uint32_t packed, ConstDyeRecord* out)
{
    if (!s_loggedUncoloured.exchange(true))
        LogMsg(LOG_ERROR, "Item dye 0x%04X names no dye colour; shown undyed", packed);
    *out = s_identity;
}

} // namespace

void ConstStartupColor()
{
    for (unsigned i = 0; i < COLOR_DYE_CHANNELS; ++i)
    {
        const ConstDyeChannel& ch = g_constDyeChannel[i];
        // A field of n bits has 2^n - 1 steps above zero, so the largest field value lands on max:
        // 3 bits give 7 steps.
        const float steps = (float)((1u << ch.bits) - 1);
        s_dyeScaleInverse[i] = (ch.max - ch.min) / steps;
    }
}

// The bytes are fixed-point values around different neutral points: {128, 64, 0, 64, 128} gives
// the identity record. Byte 0 is made signed before the subtraction so that values below 128
// darken; 0 gives about -0.5. Hue byte 256 would be a full turn, so 255 stays just below it.
void ConstDyeEntryToRecord(const ConstDyeEntry* entry, ConstDyeRecord* record)
{
    record->brightness = (float)((int)entry->b[0] - 128) / 255.0f;
    record->contrast = (float)(entry->b[1] * 4) / 256.0f;
    record->hue = (float)(entry->b[2] * 2) * 3.1415927f / 256.0f;
    record->saturation = (float)(entry->b[3] * 4) / 256.0f;
    record->lightness = (float)(entry->b[4] * 2) / 256.0f;
}

// ---- Palettes ----------------------------------------------------------------------------------

namespace
{

// The caller picks the palette by sex; race and profession then select a run of entries within it.
// The result points into the constant table and is valid for count entries. Unlike the creation
// choices, profession 0 is accepted here.
const ConstDyeEntry* IGetPalette(const ConstColorPaletteInfo (*info)[CHAR_PROFESSIONS],
                                 const ConstDyeEntry* palette, unsigned race, unsigned profession,
                                 unsigned* count)
{
    ASSERT_TEXT(race < CONST_COLOR_RACES, "race < arrsize(s_colorInfo)");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < arrsize(s_colorInfo[0])");
    const ConstColorPaletteInfo& entry = info[race][profession];
    *count = entry.count;
    return palette + entry.first;
}

} // namespace

const ConstDyeEntry* ConstColorHairGetPalette(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count)
{
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    return IGetPalette(g_constHairInfo, g_constHairPalette[sex], race, profession, count);
}

const uint32_t* ConstColorHairGetFlag(unsigned index)
{
    ASSERT_TEXT(index < CONST_COLOR_HAIR_ENTRIES, "index < arrsize(s_flags)");
    return &g_constHairFlags[index];
}

const ConstDyeEntry* ConstColorSkinGetPalette(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count)
{
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    return IGetPalette(g_constSkinInfo, g_constSkinPalette[sex], race, profession, count);
}

const uint32_t* ConstColorSkinGetFlag(unsigned index)
{
    ASSERT_TEXT(index < CONST_COLOR_SKIN_ENTRIES, "index < arrsize(s_flags)");
    return &g_constSkinFlags[index];
}

// ---- Guild and team colours --------------------------------------------------------------------

void ConstColorGuildToDye(ConstColorGuild color, ConstDyeRecord* result)
{
    ASSERT(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    ASSERT(color.colorId < COLOR_COUNT_GUILD);
    ASSERT(result);
    const ConstGuildColorRow& row = g_constGuildColor[color.colorId];
    const float steps = (float)(COLOR_COUNT_GUILD_BRIGHTNESS - 1);
    // Sixteen levels make 15 steps, so 0 gives low and 15 gives high. With low -0.2 and high 0.4,
    // level 5 is a third of the way, at 0.
    result->brightness = row.low + ((float)color.brightness / steps) * (row.high - row.low);
    result->contrast = 1.0f;
    result->hue = row.hue;
    result->saturation = row.saturation;
    result->lightness = row.lightness;
}

void ConstColorDecodeGuild(uint32_t packed, ConstDyeRecord* result)
{
    ASSERT(packed < 256);
    ASSERT(result);
    ConstColorGuildToDye(ConstColorUnpackGuild(packed), result);
}

uint32_t ConstColorPackGuild(ConstColorGuild colorGuild)
{
    ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
    ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    // The colour takes the high four bits and the brightness the low four: colour 3 with
    // brightness 10 packs to 58. The assertions keep either from spilling over.
    return colorGuild.colorId << 4 | colorGuild.brightness;
}

ConstColorGuild ConstColorUnpackGuild(uint32_t packed)
{
    ASSERT(packed < 256);
    return {packed >> 4, packed & 15};
}

void ConstColorGetArgb(uint32_t* out, unsigned colorId)
{
    *out = g_constTeamColor[ITeamIndex(colorId)].argb;
}

void ConstColorGetArgbSecondary(uint32_t* out, unsigned colorId)
{
    *out = g_constTeamColor[ITeamIndex(colorId)].argbLight;
}

uint32_t ConstColorGetName(unsigned colorId)
{
    return g_constTeamColor[ITeamIndex(colorId)].name;
}

const ConstDyeRecord* ConstColorGetInfo(unsigned colorId)
{
    return &g_constTeamColor[ITeamIndex(colorId)].dye;
}

void ConstColorDecodeTint(uint8_t hue, uint8_t a, uint8_t b, float out[3])
{
    // The factor below makes 100 units a full turn, so adding 100 to a negative hue keeps the
    // angle: byte 200 is -56 and becomes 44. Values under -100 stay negative; byte 128 becomes
    // -28.
    const uint8_t shifted = (hue & 0x80) ? (uint8_t)(hue + 100) : hue;
    out[0] = (float)(int8_t)shifted * 0.06283186f;
    // The bytes are signed percentages around 1: 50 gives 1.5, and 206, read as -50, gives 0.5.
    out[1] = 1.0f + (float)(int8_t)a * 0.01f;
    out[2] = 1.0f + (float)(int8_t)b * 0.01f;
}

// ---- Item dyes ---------------------------------------------------------------------------------

void ConstItemColorDecode(uint32_t packed, uint32_t flags, unsigned material, ConstDyeRecord* out)
{
    if (!(flags & ITEM_FLAG_INDEXED_DYE))
    {
        // Only this route uses the derived scales, so indexed dyes can be decoded before start-up.
        ConstAssertStarted();
        IDecodeBitFields(packed, out);
        return;
    }
    if (material >= ITEM_MATERIALS)
        material = 1;
    // Undyed is not a colour to decode; callers can test for it with ConstItemColorIsDefault
    // first.
    ASSERT_TEXT(packed != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    ASSERT_TEXT(out, "shift");
    if (packed <= 15)
    {
        // One colour; 14 and 15 name none (the value comes from the server).
        if (packed >= ITEM_COLORS)
            return IUncoloured(packed, out);
        return ConstDyeEntryToRecord(ConstItemGetMaterialColor(packed, material), out);
    }

    uint8_t colors[COLOR_MIX_MAX * 3];
    unsigned colorCount = 0;
    unsigned sumB0 = 0, sumB1 = 0;
    // Reads four bits at a time from the low end, skipping those that name no colour: 0x0502
    // yields colours 2 and 5.
    for (uint32_t rest = packed; rest; rest >>= 4)
    {
        const unsigned c = rest & 15;
        if (c == 0 || c >= ITEM_COLORS)
            continue;
        // A 16-bit value holds at most four colours; a wider one could overrun the array.
        ASSERT_TEXT(colorCount < COLOR_MIX_MAX, "colorCount < arrsize(colors)");
        const ConstDyeEntry* e = ConstItemGetMaterialColor(c, material);
        const float h = (float)e->b[2] / 255.0f;
        // Entry saturation 64 already means 1, so larger bytes are capped for the conversion.
        const float s = std::fmin((float)e->b[3] / 64.0f, 1.0f);
        // Squeezes lightness into 0.25 to 0.75, so no dye enters the mix as pure black or white.
        const float l = (float)e->b[4] / 510.0f + 0.25f;
        float r, g, b;
        ColorHslToRgb(h, s, l, &r, &g, &b);
        colors[colorCount * 3 + 0] = IRoundByte(r * 255.0f);
        colors[colorCount * 3 + 1] = IRoundByte(g * 255.0f);
        colors[colorCount * 3 + 2] = IRoundByte(b * 255.0f);
        sumB0 += e->b[0];
        sumB1 += e->b[1];
        ++colorCount;
    }
    // Reached by values such as 0xEE, whose digits are all skipped. It also protects the divisions
    // by colorCount below.
    if (!colorCount)
        return IUncoloured(packed, out);

    uint8_t mix[3];
    ColorMixSubtractive(colorCount, colors, mix);
    float h, s, l;
    ColorRgbToHsl((float)mix[0] / 255.0f, (float)mix[1] / 255.0f, (float)mix[2] / 255.0f, &h, &s,
                  &l);
    ConstDyeEntry entry;
    // Brightness and contrast bypass the RGB mix and are averaged with integer division, so a sum
    // of 255 over two colours gives 127.
    entry.b[0] = (uint8_t)(sumB0 / colorCount);
    entry.b[1] = (uint8_t)(10 + sumB1 / colorCount);
    entry.b[2] = (uint8_t)std::lround(h * 255.0f);
    // Lifts saturation by 0.1 and returns to the scale where 64 is 1: 0.5 becomes 38.25 and is
    // stored as 38.
    entry.b[3] = (uint8_t)std::lround((s + 0.1f) * 255.0f / 4.0f);
    entry.b[4] = (uint8_t)std::lround(l * 255.0f);
    ConstDyeEntryToRecord(&entry, out);
}

int ConstItemColorIsDefault(uint32_t packed, uint32_t flags)
{
    // The flag decides which value means undyed; 0 without the flag is an ordinary bit-field dye.
    if (flags & ITEM_FLAG_INDEXED_DYE)
        return packed == ITEM_COLOR_IDENTITY;
    return packed == ITEM_COLOR_PACKED_IDENTITY;
}

uint32_t ConstItemColorGetStarter(unsigned choice)
{
    return choice < CONST_ARRSIZE(g_constStarterColor) ? g_constStarterColor[choice] : 0;
}
