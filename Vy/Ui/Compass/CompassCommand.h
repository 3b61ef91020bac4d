// The compass's choice of the command flag to place, without frames: which flag is being placed
// (0 the party flag, 1-7 the heroes' flags, 8 none), the flag a command key chose and that waits
// for its timer, and whether the placement drag must start at the next frame. Each call answers
// what the compass must then do (the COMPASS_DO_ bits).
//
// A command key chooses its flag once its 0.2 s timer ran out; the same key pressed again within
// that time clears that flag when it is placed and chooses nothing; the cancel key (8) stops a
// placement. The timer takes the waiting flag (starting the drag when none was being placed) or,
// when it is the one being placed already, stops placing.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned COMPASS_NO_FLAG = 8;
constexpr float COMPASS_COMMAND_KEY_SECONDS = 0.2f;

enum : uint32_t
{
    COMPASS_DO_START_TIMER = 0x1,
    COMPASS_DO_STOP_TIMER = 0x2,
    COMPASS_DO_REDRAW = 0x4,
    COMPASS_DO_CANCEL_DRAG = 0x8,
    COMPASS_DO_CLEAR_FLAG = 0x10, // the key's flag
};

struct CompassCommand
{
    unsigned commandFlag = COMPASS_NO_FLAG;
    unsigned pendingFlag = COMPASS_NO_FLAG;
    bool startDrag = false;

    // A command key (message 88): `buttons` whether the command buttons exist, `commandable`
    // whether flag k may be commanded, `placed` whether it is placed.
    uint32_t Key(unsigned k, bool buttons, bool commandable, bool placed);
    uint32_t Timer();
    // Stops placing (a cancel, a clear of every flag, a drag that no frame took).
    uint32_t Stop();
    // Chooses flag k by a click or a drop on its button: the drag starts when none was running.
    uint32_t Choose(unsigned k);
};
