// The process clocks: a 32-bit millisecond tick, the UTC wall clock as a 100-ns count since
// 1601-01-01, and a stopwatch that measures with the monotonic nanosecond counter but never
// strays from the tick.
//
// The tick starts at a value chosen on first use within 65536 ms below 0x80000000 or 0x100000000,
// so every part of the program meets a wrap within about a minute of start: compare readings by
// signed difference only (TimeIsBefore). Everything here is cheap and may be called from any
// thread; a stopwatch belongs to one user.
#pragma once

#include "Base/Rtl/Types.h"

uint32_t ExeTimeGetMs();
uint64_t ExeTimeGetFileTime();

// Sleeps for at least ms milliseconds, going on after signals. A plain pause: no wait check, so
// the layer's own short pauses may use it anywhere (ExeSleep is the checked sleep for callers).
void ExeSleepMs(unsigned ms);

struct ExeStopwatch
{
    uint64_t frequency;   // counter ticks per second
    uint64_t baseCounter;
    uint32_t baseMs;
    uint32_t lastMs;
};

void ExeStopwatchStart(ExeStopwatch* stopwatch);
// Milliseconds on the ExeTimeGetMs scale; never runs backwards.
uint32_t ExeStopwatchRead(ExeStopwatch* stopwatch);

// The same rules with the readings passed in (tests): the tick offset for a first raw tick, and
// the stopwatch with the given counter and tick values.
uint32_t ExeTimeCalcOffset(uint32_t rawTick);
void ExeStopwatchStartAt(ExeStopwatch* stopwatch, uint64_t frequency, uint64_t counter, uint32_t ms);
uint32_t ExeStopwatchReadAt(ExeStopwatch* stopwatch, uint64_t counter, uint32_t ms);
