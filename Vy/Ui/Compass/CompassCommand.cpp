// The command flag choice: keys, their timer, cancels.
#include "Vy/Ui/Compass/CompassCommand.h"

uint32_t CompassCommand::Key(unsigned k, bool buttons, bool commandable, bool placed)
{
    if (!buttons)
        return 0;
    if (k >= COMPASS_NO_FLAG)
    {
        if (commandFlag == COMPASS_NO_FLAG)
            return COMPASS_DO_STOP_TIMER;
        pendingFlag = COMPASS_NO_FLAG;
        return COMPASS_DO_STOP_TIMER | Stop();
    }
    if (!commandable)
        return 0;
    // A different flag's key takes over the waiting slot and restarts the timer: pressing 2 and
    // then 5 within the time leaves 5 waiting and 2 forgotten.
    if (k != pendingFlag)
    {
        pendingFlag = k;
        return COMPASS_DO_STOP_TIMER | COMPASS_DO_START_TIMER;
    }
    // The second press within the timer.
    pendingFlag = COMPASS_NO_FLAG;
    if (!placed)
        return COMPASS_DO_STOP_TIMER;
    return COMPASS_DO_STOP_TIMER | COMPASS_DO_CLEAR_FLAG | Stop();
}

uint32_t CompassCommand::Timer()
{
    uint32_t actions = COMPASS_DO_REDRAW;
    // Compared before either field changes: the key of the flag already being placed works as a
    // toggle and ends the placement.
    if (commandFlag == pendingFlag)
        actions |= Stop();
    else
    {
        // Going from flag 2 to flag 5 keeps the running drag; it only has to start when nothing
        // was being placed.
        if (commandFlag == COMPASS_NO_FLAG)
            startDrag = true;
        commandFlag = pendingFlag;
    }
    pendingFlag = COMPASS_NO_FLAG;
    return actions;
}

// Leaves pendingFlag alone, so a caller that must also drop a waiting key clears it itself, as Key
// does.
uint32_t CompassCommand::Stop()
{
    commandFlag = COMPASS_NO_FLAG;
    return COMPASS_DO_REDRAW | COMPASS_DO_CANCEL_DRAG;
}

uint32_t CompassCommand::Choose(unsigned k)
{
    if (k >= COMPASS_NO_FLAG)
        return Stop();
    if (commandFlag == COMPASS_NO_FLAG)
        startDrag = true;
    commandFlag = k;
    return COMPASS_DO_REDRAW;
}
