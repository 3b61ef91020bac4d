// The agent status frame's rules.
#include "Vy/Ui/Hud/GmAgentStatus.h"

#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Hud/GmNamePlate.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{

constexpr uint32_t RECORD_DEAD = 0x10;

// Into [0, 1]; not a number is 0.
float IUnit(float v)
{
    // The NaN test has to come first: clamp compares, comparisons with NaN are false, and the NaN
    // would pass through into the rounding.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

uint32_t IRound(float v)
{
    return (uint32_t)std::lround(v);
}

// The base styles with each {frame style, style} pair's style where the frame has its style.
uint32_t IMapStyles(uint32_t styles, uint32_t base, std::initializer_list<std::pair<uint32_t, uint32_t>> map)
{
    // Styles are independent, so several pairs may each add their bit.
    for (const auto& [from, to] : map)
        if (styles & from)
            base |= to;
    return base;
}

} // namespace

GmStatusBarValues GmStatusBarFromRecord(const GmStatRecord& record, bool showValues,
                                        float markDivisor, float minimumShown, float scale)
{
    GmStatusBarValues out = {};
    const float fraction = IUnit(record.fraction);
    const float capFraction = IUnit(record.cap);
    // The fill cannot pass the cap: fraction 0.8 with cap 0.5 gives 0.5, shown as 240 of a maximum
    // of 480.
    const float level = std::min(fraction, capFraction);
    if (showValues)
    {
        out.hasText = true;
        // A dead record keeps hasText but its text stays 0, without the minimum. The added 0.001
        // stops a product such as 239.9999 from being floored to 239.
        if (!(record.viewFlags & RECORD_DEAD))
            out.text = (uint32_t)std::floor(
                std::max(minimumShown, level * (float)record.maximum) + 0.001f);
        // Signed, so a falling value gives negative marks: rate 0.02 of 500 with divisor 5 is 2,
        // rate -0.02 is -2. The clamp keeps the result within int32_t.
        const float marks = markDivisor > 0 && std::isfinite(record.rate)
                                ? record.rate * (float)record.maximum / markDivisor
                                : 0.0f;
        out.marks = (int32_t)std::lround(std::clamp(marks, -1e6f, 1e6f));
    }
    if (scale > 0)
    {
        // With a scale, the cap is the whole scaled bar and not the record's cap, which then acts
        // only through the level.
        out.current = IRound(scale * level * GM_STATUS_BAR_SCALE);
        out.cap = IRound(scale * GM_STATUS_BAR_SCALE);
    }
    else
    {
        out.current = IRound(level * GM_STATUS_BAR_SCALE);
        out.cap = IRound(capFraction * GM_STATUS_BAR_SCALE);
    }
    return out;
}

Vec2 GmStatusMeasure(float width, float height, uint32_t styles, bool bothBars)
{
    Vec2 size;
    // A bar is 8% as thick as it is long, held to the space given but at least 4: 200 x 30 gives
    // 16, 200 x 10 gives 10, 200 x 2 gives 4.
    if (styles & GM_STATUS_STYLE_BAR_ONLY)
        size = width >= height ? Vec2{width, std::max(std::min(0.08f * width, height), 4.0f)}
                               : Vec2{std::max(std::min(0.08f * height, width), 4.0f), height};
    else
        size = {width, 22};
    // Added to the height in either form, so the full frame becomes 34 high.
    if (bothBars)
        size.y += 12;
    return size;
}

// The first match wins, so a dead target stays grey.
uint32_t GmStatusNameColour(uint32_t flags, uint32_t styles)
{
    if (flags & GM_STATUS_FLAG_DISABLED)
        return 0xFF808080;
    if (flags & GM_STATUS_FLAG_DEAD)
        return 0xFFA0A0A0;
    if (flags & GM_STATUS_FLAG_NO_VIEW)
        return 0xFFC0C0C0;
    if ((flags & GM_STATUS_FLAG_TARGET) && (styles & GM_STATUS_STYLE_HIGHLIGHT))
        return 0xFFFFEB46;
    return 0xFFFFFFFF;
}

uint32_t GmStatusBarStyles(uint32_t styles)
{
    return IMapStyles(styles, 0x8100,
                      {{GM_STATUS_STYLE_BAR_ONLY, UI_STAT_STYLE_FRAMED},
                       {GM_STATUS_STYLE_FAINT, UI_STAT_STYLE_FAINT},
                       {GM_STATUS_STYLE_OPEN_X1, UI_STAT_STYLE_OPEN_X1},
                       {GM_STATUS_STYLE_OPEN_X0, UI_STAT_STYLE_OPEN_X0}});
}

uint32_t GmStatusNameStyles(uint32_t styles)
{
    return IMapStyles(styles, 0x100,
                      {{GM_STATUS_STYLE_NO_DOT, GM_NAME_PLATE_STYLE_NO_LEVEL},
                       {GM_STATUS_STYLE_FAINT, GM_NAME_PLATE_STYLE_FADED},
                       {GM_STATUS_STYLE_FULL_WITHOUT_DATA, GM_NAME_PLATE_STYLE_PLAYER_NAMES}});
}
