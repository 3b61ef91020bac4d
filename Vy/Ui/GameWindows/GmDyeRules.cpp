// The dye window's rules.
#include "Vy/Ui/GameWindows/GmDye.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Color.h"
#include "Vy/Const/ConstItem.h"

#include <cmath>

// Computes what the dye window shows and allows, keeping no state between calls. GmDyeCodeColors
// splits a colour code into its nibbles and feeds the tooltip texts, the mix and the already-dyed
// check. GmDyeMixCodes joins the slots' colours into one mix, which GmDyeCheck tests and
// GmDyeMixCode and GmDyeTint turn into a code and a background colour.
unsigned GmDyeCodeColors(uint32_t code, uint8_t out[8])
{
    unsigned count = 1;
    // The highest non-zero nibble sets the count, so zeros below it stay as colour 0: 0x305 gives
    // 5, 0, 3, and code 0 gives the single colour 0.
    for (unsigned n = 1; n < 8; ++n)
        if ((code >> (4 * n)) & 15)
            count = n + 1;
    for (unsigned n = 0; n < count; ++n)
        out[n] = (uint8_t)((code >> (4 * n)) & 15);
    return count;
}

unsigned GmDyeTipTexts(uint32_t code, uint32_t texts[15])
{
    uint8_t colors[8];
    const unsigned count = GmDyeCodeColors(code, colors);
    unsigned n = 0;
    for (unsigned c = 0; c < count; ++c)
    {
        if (colors[c] >= ITEM_COLORS)
        {
            LogMsg(LOG_ERROR, "Dye: colour code %#x holds colour %u past the table", code, (unsigned)colors[c]);
            continue;
        }
        // Testing n rather than c avoids a leading separator when the first colour was left out.
        // Eight colours and seven separators fill the 15 entries exactly.
        if (n)
            texts[n++] = GM_DYE_TEXT_SEPARATOR;
        texts[n++] = ConstItemGetColor(colors[c]);
    }
    return n;
}

GmDyeMix GmDyeMixCodes(const int64_t codes[GM_DYE_SLOTS])
{
    GmDyeMix mix = {};
    for (unsigned slot = 0; slot < GM_DYE_SLOTS; ++slot)
    {
        if (codes[slot] < 0)
            continue;
        uint8_t colors[8];
        const unsigned count = GmDyeCodeColors((uint32_t)codes[slot], colors);
        for (unsigned n = 0; n < count; ++n)
        {
            // A full mix drops its oldest colour: codes 0x21 and 0x543 append 1, 2, 3, 4, 5 and
            // leave 2, 3, 4, 5.
            if (mix.count == GM_DYE_MIX_MAX)
            {
                for (unsigned k = 1; k < GM_DYE_MIX_MAX; ++k)
                    mix.colors[k - 1] = mix.colors[k];
                --mix.count;
            }
            mix.colors[mix.count++] = colors[n];
        }
    }
    return mix;
}

uint32_t GmDyeMixCode(const GmDyeMix& mix)
{
    uint32_t code = 0;
    // The colours 2, 3, 4, 5 become 0x2345, the reverse of the nibble order GmDyeCodeColors reads.
    for (unsigned n = 0; n < mix.count; ++n)
        code = (code << 4) | mix.colors[n];
    return code & 0xFFFF;
}

uint64_t GmDyeSignature(const uint8_t* colors, unsigned count)
{
    uint64_t signature = 0;
    // Order does not matter: 3, 5, 3 and 3, 3, 5 both give 0x102000.
    for (unsigned n = 0; n < count; ++n)
        if (colors[n] < 16)
            signature += (uint64_t)1 << (4 * colors[n]);
    return signature;
}

GmDyeWarning GmDyeCheck(bool hasItem, const int64_t codes[GM_DYE_SLOTS], bool itemDyed, uint32_t itemCode)
{
    if (!hasItem)
        return GM_DYE_NO_ITEM;
    const GmDyeMix mix = GmDyeMixCodes(codes);
    if (!mix.count)
        return GM_DYE_NO_DYE;
    bool multi = false, single = false;
    // Negative codes are empty slots and count as neither kind.
    for (unsigned slot = 0; slot < GM_DYE_SLOTS; ++slot)
        if (codes[slot] >= 16)
            multi = true;
        else if (codes[slot] >= 0)
            single = true;
    if (multi && single)
        return GM_DYE_KINDS_MIXED;
    // A mix of one colour passes; the rule needs at least two.
    bool same = mix.count >= 2;
    for (unsigned n = 1; n < mix.count; ++n)
        same = same && mix.colors[n] == mix.colors[0];
    if (same)
        return GM_DYE_SAME_COLOR;
    if (itemDyed)
    {
        uint8_t colors[8];
        const unsigned count = GmDyeCodeColors(itemCode & 0xFFFF, colors);
        if (GmDyeSignature(colors, count) == GmDyeSignature(mix.colors, mix.count))
            return GM_DYE_ALREADY;
    }
    return GM_DYE_OK;
}

uint32_t GmDyeSlotsToEmpty(const uint32_t dyes[GM_DYE_SLOTS], unsigned slot, uint32_t dye, uint32_t quantity)
{
    uint32_t empty = 0, held = 0;
    if (!dye || slot >= GM_DYE_SLOTS || dyes[slot] == dye)
        return 0;
    // With quantity 2 and the dye already in slots 0 and 1, a drop into slot 2 returns 0x2: slot 0
    // keeps its dye.
    for (unsigned s = 0; s < GM_DYE_SLOTS; ++s)
        if (s != slot && dyes[s] == dye && ++held >= quantity)
            empty |= 1u << s;
    return empty;
}

uint32_t GmDyeTint(const GmDyeMix& mix, uint32_t (*rgb)(unsigned color))
{
    if (!mix.count)
        return 0xFF808080;
    uint8_t colors[3 * GM_DYE_MIX_MAX];
    for (unsigned n = 0; n < mix.count; ++n)
    {
        const uint32_t c = rgb(mix.colors[n]);
        colors[3 * n] = (uint8_t)(c >> 16), colors[3 * n + 1] = (uint8_t)(c >> 8), colors[3 * n + 2] = (uint8_t)c;
    }
    uint8_t out[3];
    ColorMixSubtractive(mix.count, colors, out);
    return 0xFF000000u | (uint32_t)out[0] << 16 | (uint32_t)out[1] << 8 | out[2];
}

uint32_t GmDyeColorRgb(unsigned color)
{
    const ConstDyeEntry* entry = color < ITEM_COLORS ? ConstItemGetMaterialColor(color, 0) : nullptr;
    if (!entry)
        return 0x808080;
    float r = 0, g = 0, b = 0;
    ColorHslToRgb(entry->b[2] / 256.0f, entry->b[3] / 255.0f, entry->b[4] / 255.0f, &r, &g, &b);
    // Clamping first keeps each channel within 0 to 255, so it cannot spill into its neighbour.
    const auto byte = [](float v) { return (uint32_t)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}
