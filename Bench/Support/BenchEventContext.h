// The end of a live event context that a benchmark scheduled on its own thread with the real
// clocks (the window benchmarks): the context quits and is run until it has, then the event
// layer's test mode and the pad source are put back. Header-only, like the other window helpers.
#pragma once

#include "Base/Os/OsGamepad.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"

inline void BenchEventContextEnd()
{
    const unsigned exits = EventGetExitRequestsForTests();
    EventQuit();
    for (int i = 0; i < 50 && EventGetExitRequestsForTests() == exits; ++i)
        EventSchedule(TimeGetOsMs(), 1);
    EventResetForTests();
    EventSetTestModeForTests(nullptr);
    OsGamepadSetSource(nullptr);
}
