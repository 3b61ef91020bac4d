/*
 * Feeds one press tracker hand-made positions and times; a drag or long press is reported once, by
 * the call that reaches its limit.
 */
#include "Vy/Ui/Camera/GmPress.h"

#include <gtest/gtest.h>

namespace
{

TEST(GmPressTracker, DragAfterThreeUnitsOrLongPressAfterTwoTenths)
{
    GmPressTracker t;
    GmPressTrackerBegin(&t, 7, {10, 10});
    EXPECT_EQ(t.state, GM_PRESS_PRESSED);
    EXPECT_EQ(GmPressTrackerMove(&t, {12, 12}), 0); // 2.83 units
    EXPECT_EQ(GmPressTrackerTick(&t, 0.19f), 0);
    // Measured from the press at (10, 10); from the last move it is only 2.24 units.
    EXPECT_EQ(GmPressTrackerMove(&t, {13, 10}), 1); // exactly 3 units
    EXPECT_EQ(t.state, GM_PRESS_DRAGGING);
    EXPECT_EQ(GmPressTrackerMove(&t, {40, 40}), 0); // already dragging
    EXPECT_EQ(t.current.x, 40);

    // The earlier 0.19 s must not carry over, or the next tick would fire.
    GmPressTrackerBegin(&t, 7, {0, 0});
    EXPECT_EQ(GmPressTrackerTick(&t, 0.1f), 0);
    EXPECT_EQ(GmPressTrackerTick(&t, 0.1f), 1); // held still for 0.2 s
    EXPECT_EQ(GmPressTrackerTick(&t, 0.1f), 0);
    EXPECT_EQ(GmPressTrackerReset(&t)->state, GM_PRESS_IDLE);
    EXPECT_EQ(GmPressTrackerMove(&t, {9, 9}), 0);
}

} // namespace
