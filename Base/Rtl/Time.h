// The program's clocks as the modules see them (all times UTC).
//
// A property context may run on a clock of its own (event playback): its time state, slot 1,
// holds a real time in 100-ns units since 1601-01-01 and a millisecond counter that only move
// when the context advances them. While the context clock is selected (TimeUseContextClock) the
// readers below take the time state of the current (or default) context when it has one;
// otherwise, and always with the OS clock selected, they read the process clocks (ExeTime.h).
//
// Cheap; any thread (a context's time state is used by the thread that has it current).
#pragma once

#include "Base/Rtl/Types.h"

struct TimeContext
{
    uint64_t realTime; // 0 = not started
    uint32_t ms;
    uint32_t spare;
};

constexpr uint64_t TIME_FILETIME_2001 = 126227808000000000; // 2001-01-01 00:00 in 100-ns units
constexpr uint64_t TIME_FILETIME_1970 = 116444736000000000; // 1970-01-01 00:00 in 100-ns units

uint32_t TimeGetMs();     // asserts "context->realTime" on an unstarted context clock
uint32_t TimeGetOsMs();   // the process tick, whatever clock is selected
uint64_t TimeGetRealTime();

uint32_t TimeGetSeconds2001();
uint32_t TimeFileTimeToSeconds2001(uint64_t fileTime);
uint64_t TimeSeconds2001ToFileTime(uint32_t seconds);
uint32_t TimeGetMinutes2001();

// Seconds since 1970-01-01 as 32-bit values (times before 1970 wrap).
uint32_t TimeGetUnixTime();
uint32_t TimeFileTimeToUnix(uint64_t fileTime);
uint64_t TimeUnixToFileTime(uint32_t seconds);

enum TimeUnit : unsigned
{
    TIME_UNIT_SECOND,
    TIME_UNIT_MINUTE,
    TIME_UNIT_HOUR,
    TIME_UNIT_DAY,
    TIME_UNIT_WEEK,
    TIME_UNIT_MONTH, // 2629744 s
    TIME_UNIT_YEAR,  // 31556926 s
    TIME_UNITS,
};

struct TimeSplit
{
    unsigned unit;  // TimeUnit
    unsigned count; // whole units
};

// The largest unit the value reaches and the whole count of it.
void TimeSplitSeconds(uint32_t seconds, TimeSplit* out);

// On the current context's time state (no default fallback; "context" when there is none).
// Start asserts a non-zero time ("realTime") and an unstarted state ("!context->realTime");
// Advance asserts a started state ("context->realTime") and returns the new counter.
void TimeContextStart(uint64_t realTime, uint32_t ms);
uint32_t TimeContextAdvance(uint32_t ms);

// Selects the context clock or the OS clock for the whole process. The event layer selects the
// context clock with its first event context and the OS clock again in its clean-up.
void TimeUseContextClock();
void TimeUseOsClock();
