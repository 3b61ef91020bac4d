// The effect bar's icon geometry and an effect icon's blinking.
#include "Vy/Ui/Hud/GmEffectGeometry.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Places square effect icons in a frame, measures the room they take, and times an icon's blinking
// before it runs out. Layout and measuring both take the icon side from here, so they agree on the
// size, and both run their lines along the longer side of the frame. GmEffectBlink is separate:
// Start arms it, and Tick reports whether the opacity changed.
float GmEffectIconSide(float width, float height, float limit)
{
    // The minimum of 1 keeps the divisions by the side valid for an empty frame.
    return std::max(1.0f, std::min({width, height, limit}));
}

void GmEffectLayoutIcons(float width, float height, float limit, uint32_t positionFlags, unsigned count,
                         std::vector<Rect>* rects)
{
    rects->clear();
    const float s = GmEffectIconSide(width, height, limit);
    // With the right flag, a width of 100 and a side of 32, the first icon starts at 68 and the
    // next at 36.
    const float x0 = (positionFlags & GM_EFFECT_POS_RIGHT) ? width - s : 0;
    const float stepX = (positionFlags & GM_EFFECT_POS_RIGHT) ? -s : s;
    const float y0 = (positionFlags & GM_EFFECT_POS_LOWER) ? 0 : height - s;
    const float stepY = (positionFlags & GM_EFFECT_POS_LOWER) ? s : -s;
    const bool vertical = height > width;
    const unsigned perLine = (unsigned)std::floor((vertical ? height : width) / s);
    const unsigned lines = (unsigned)std::floor((vertical ? width : height) / s);
    float x = x0, y = y0;
    unsigned inLine = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        rects->push_back({x, y, x + s, y + s});
        if (vertical)
            y += stepY;
        else
            x += stepX;
        // When only one line fits, icons run on past its end instead of wrapping. Otherwise
        // wrapping goes on for as many lines as the count needs, even beyond the frame.
        if (++inLine >= perLine && lines > 1)
        {
            inLine = 0;
            if (vertical)
            {
                y = y0;
                x += stepX;
            }
            else
            {
                x = x0;
                y += stepY;
            }
        }
    }
}

Vec2 GmEffectMeasureIcons(float width, float height, float limit, unsigned count)
{
    const float s = GmEffectIconSide(width, height, limit);
    const bool vertical = height > width;
    // Less than one icon across the lines still holds one line.
    const unsigned lines =
        std::max(1u, (unsigned)std::floor((vertical ? width : height) / s));
    const unsigned perLine = (unsigned)std::floor((vertical ? height : width) / s);
    const unsigned across = std::min(count, lines);
    // This rounds up: 7 icons over 3 lines need 3 along. When a line has room for just one icon
    // the length stays 1, whatever the count.
    const unsigned along = perLine > 1 ? (count + lines - 1) / lines : 1;
    if (vertical)
        return {(float)across * s, (float)along * s};
    return {(float)along * s, (float)across * s};
}

bool GmEffectBlink::Start(float duration)
{
    // A duration that does not outlast the time left is refused, so a shorter or equal one cannot
    // cut a running effect short.
    if (!(duration > end - elapsed))
        return false;
    total = std::max(total, duration);
    elapsed = 0;
    end = duration;
    opacity = 1;
    // Blinking covers the last fifth, held to 2..4 seconds: 10 s starts it at 8, 60 s at 56, and 1
    // s at once.
    nextBlink = std::max(0.0f, duration - std::clamp(0.2f * duration, 2.0f, 4.0f));
    ticking = true;
    return true;
}

bool GmEffectBlink::Tick(float dt)
{
    if (!ticking)
        return false;
    elapsed += dt;
    // After the end the icon stays dim and the ticks do nothing. The result is true only if it was
    // not already dim.
    if (elapsed > end)
    {
        ticking = false;
        const bool changed = opacity != 0.25f;
        opacity = 0.25f;
        return changed;
    }
    if (elapsed > nextBlink)
    {
        opacity = opacity <= 0.25f ? 1.0f : 0.25f;
        // The gap is an eighth of the time left, so blinking quickens: 0.25 s with 2 s to go,
        // never under 0.0625 s.
        nextBlink += std::clamp((end - nextBlink) * 0.125f, 0.0625f, 0.333f);
        return true;
    }
    return false;
}

uint32_t GmEffectPositionFlags(const Vec2& centre, const Vec2& size, const Rect& root)
{
    const float halfW = (root.x1 - root.x0) / 2, halfH = (root.y1 - root.y0) / 2;
    uint32_t bits = 0;
    // A centre exactly in the middle counts as right but not as lower, and a square is not tall.
    if (centre.x - root.x0 >= halfW)
        bits |= GM_EFFECT_POS_RIGHT;
    if (centre.y - root.y0 < halfH)
        bits |= GM_EFFECT_POS_LOWER;
    if (size.x < size.y)
        bits |= GM_EFFECT_POS_TALL;
    return bits;
}
