/*
 * Sorts a press into a tap or a drag: Begin arms the record, then Move (by distance) or Tick (by
 * time) takes it to dragging, so just one of them returns 1 per press.
 */
#include "Vy/Ui/Camera/GmPress.h"

namespace
{
constexpr float DRAG_DISTANCE_SQ = 9; // 3 units
constexpr float LONG_PRESS_SECONDS = 0.2f;
} // namespace

void GmPressTrackerBegin(GmPressTracker* tracker, uint32_t value, const Vec2& point)
{
    tracker->value = value;
    tracker->start = point;
    tracker->current = point;
    tracker->heldSeconds = 0;
    tracker->state = GM_PRESS_PRESSED;
}

int GmPressTrackerMove(GmPressTracker* tracker, const Vec2& point)
{
    tracker->current = point;
    if (tracker->state != GM_PRESS_PRESSED)
        return 0;
    const float dx = point.x - tracker->start.x, dy = point.y - tracker->start.y;
    // Compared squared: a move of (2, 2) gives 8 and stays a press, (3, 0) gives 9 and drags.
    if (dx * dx + dy * dy < DRAG_DISTANCE_SQ)
        return 0;
    tracker->state = GM_PRESS_DRAGGING;
    return 1;
}

int GmPressTrackerTick(GmPressTracker* tracker, float dt)
{
    tracker->heldSeconds += dt;
    if (tracker->state != GM_PRESS_PRESSED || tracker->heldSeconds < LONG_PRESS_SECONDS)
        return 0;
    tracker->state = GM_PRESS_DRAGGING;
    return 1;
}

GmPressTracker* GmPressTrackerReset(GmPressTracker* tracker)
{
    tracker->state = GM_PRESS_IDLE;
    return tracker;
}
