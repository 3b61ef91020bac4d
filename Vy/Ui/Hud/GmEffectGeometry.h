// The geometry and timing of the effect bar's icons (the bar itself is Vy/Ui/Hud/Effect): the
// icon side, the layout of icons from the corner nearest the screen's nearest corner towards its
// middle in lines of what fits, the size a bar asks for, the bar's screen-position flags, and an
// effect icon's blinking as its effect runs out.
//
// Screen-position flags: GM_EFFECT_POS_RIGHT (the bar's centre in the right half of the root),
// GM_EFFECT_POS_LOWER (in the lower half; frame coordinates grow upward), GM_EFFECT_POS_TALL
// (narrower than high). A bar offered less than one unit across its lines measures as one line.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>
#include <vector>

enum : uint32_t
{
    GM_EFFECT_POS_RIGHT = 0x1,
    GM_EFFECT_POS_LOWER = 0x2,
    GM_EFFECT_POS_TALL = 0x4,
};

// The icon side the bar starts with (GmEffectIconSize of the game panels).
constexpr float GM_EFFECT_DEFAULT_ICON_SIZE = 52.0f;

// The icon side of a bar.
float GmEffectIconSide(float width, float height, float limit);
// The rects of `count` icons in sibling order.
void GmEffectLayoutIcons(float width, float height, float limit, uint32_t positionFlags, unsigned count,
                         std::vector<Rect>* rects);
// The size a bar of `count` icons asks for.
Vec2 GmEffectMeasureIcons(float width, float height, float limit, unsigned count);
// The screen-position flags of a bar with this centre and size on a root rect.
uint32_t GmEffectPositionFlags(const Vec2& centre, const Vec2& size, const Rect& root);

// The blinking of an effect icon: opacity 1 until the last fifth of its time (2 to 4 s), then
// toggling between 1 and 0.25 faster and faster, then 0.25 once its time is over.
struct GmEffectBlink
{
    float total = 0;
    float elapsed = 0;
    float end = 0;
    float nextBlink = 0;
    float opacity = 1;
    bool ticking = false;

    // An effect of duration d arrived; taken when it outlasts what is left.
    bool Start(float duration);
    // One tick; true when the opacity changed.
    bool Tick(float dt);
};
