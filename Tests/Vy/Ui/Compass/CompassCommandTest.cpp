// The command flag choice: key presses, their timer, a double press on placed and unplaced flags,
// the cancel key, and choices by button.
#include "Vy/Ui/Compass/CompassCommand.h"

#include <gtest/gtest.h>

TEST(CompassCommand, AKeyChoosesItsFlagWhenTheTimerRunsOut)
{
    CompassCommand c;
    EXPECT_EQ(c.Key(2, true, true, false), COMPASS_DO_STOP_TIMER | COMPASS_DO_START_TIMER);
    EXPECT_EQ(c.pendingFlag, 2u);
    EXPECT_EQ(c.commandFlag, COMPASS_NO_FLAG);
    EXPECT_EQ(c.Timer(), (uint32_t)COMPASS_DO_REDRAW);
    EXPECT_EQ(c.commandFlag, 2u);
    EXPECT_TRUE(c.startDrag);
    EXPECT_EQ(c.pendingFlag, COMPASS_NO_FLAG);

    // Another key while placing: the flag changes without a new drag.
    c.startDrag = false;
    c.Key(0, true, true, false);
    c.Timer();
    EXPECT_EQ(c.commandFlag, 0u);
    EXPECT_FALSE(c.startDrag);
    // The same key again after its timer: placing stops.
    c.Key(0, true, true, false);
    EXPECT_EQ(c.Timer(), (uint32_t)(COMPASS_DO_REDRAW | COMPASS_DO_CANCEL_DRAG));
    EXPECT_EQ(c.commandFlag, COMPASS_NO_FLAG);
}

TEST(CompassCommand, DoublePressesCancelsAndRefusedKeys)
{
    struct Case
    {
        const char* name;
        unsigned key;
        bool buttons, commandable, placedOnSecond;
        bool second; // the key pressed twice
        uint32_t lastActions;
        unsigned pending, command;
    } cases[] = {
        {"double press on an unplaced flag", 3, true, true, false, true, COMPASS_DO_STOP_TIMER, 8, 8},
        {"double press on a placed flag", 3, true, true, true, true,
         COMPASS_DO_STOP_TIMER | COMPASS_DO_CLEAR_FLAG | COMPASS_DO_REDRAW | COMPASS_DO_CANCEL_DRAG, 8, 8},
        {"no command buttons", 3, false, true, false, false, 0, 8, 8},
        {"a flag that cannot be commanded", 5, true, false, false, false, 0, 8, 8},
        {"cancel while nothing is placed", 8, true, true, false, false, COMPASS_DO_STOP_TIMER, 8, 8},
    };
    for (const Case& t : cases)
    {
        CompassCommand c;
        uint32_t actions = c.Key(t.key, t.buttons, t.commandable, false);
        if (t.second)
            actions = c.Key(t.key, t.buttons, t.commandable, t.placedOnSecond);
        EXPECT_EQ(actions, t.lastActions) << t.name;
        EXPECT_EQ(c.pendingFlag, t.pending) << t.name;
        EXPECT_EQ(c.commandFlag, t.command) << t.name;
        EXPECT_FALSE(c.startDrag) << t.name;
    }
}

TEST(CompassCommand, CancelStopsPlacingAndButtonsChoose)
{
    CompassCommand c;
    EXPECT_EQ(c.Choose(1), (uint32_t)COMPASS_DO_REDRAW);
    EXPECT_TRUE(c.startDrag);
    EXPECT_EQ(c.commandFlag, 1u);
    c.startDrag = false;
    c.Choose(4); // replaced, the drag goes on
    EXPECT_FALSE(c.startDrag);
    EXPECT_EQ(c.commandFlag, 4u);
    EXPECT_EQ(c.Key(8, true, true, false), (uint32_t)(COMPASS_DO_STOP_TIMER | COMPASS_DO_REDRAW | COMPASS_DO_CANCEL_DRAG));
    EXPECT_EQ(c.commandFlag, COMPASS_NO_FLAG);
}
