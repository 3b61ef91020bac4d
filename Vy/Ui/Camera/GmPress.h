// The press tracker: tells a tap from a drag or a long press on a touch or a held button (the
// camera's swipe zone and the touch controls use it). The caller owns the record; nothing here
// keeps state of its own.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_PRESS_IDLE = 0,
    GM_PRESS_PRESSED = 1,
    GM_PRESS_DRAGGING = 2, // dragging or a long press
};

struct GmPressTracker
{
    uint32_t value;
    Vec2 start;
    Vec2 current;
    float heldSeconds;
    uint32_t state;
};

void GmPressTrackerBegin(GmPressTracker* tracker, uint32_t value, const Vec2& point);
// 1 when this move turns a press into a drag (3 units or more from the start), else 0.
int GmPressTrackerMove(GmPressTracker* tracker, const Vec2& point);
// 1 when this tick turns a press into a long press (held 0.2 s), else 0.
int GmPressTrackerTick(GmPressTracker* tracker, float dt);
GmPressTracker* GmPressTrackerReset(GmPressTracker* tracker);
