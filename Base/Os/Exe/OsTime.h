// Calendar and counter time of the OS layer.
//
// File times are 64-bit counts of 100 ns since 1601-01-01 UTC. The counter is the monotonic
// nanosecond clock; its conversions do not wrap however long the machine runs. Everything here is
// cheap, keeps no state but the locale's format cache, and may be called from any thread.
#pragma once

#include "Base/Rtl/Types.h"

struct OsTimeDesc
{
    int32_t year;
    int32_t month;     // 1-12
    int32_t day;       // 1-31
    int32_t dayOfWeek; // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// A packed day-minute date: low 16 bits days since 1900-01-01, high 16 bits minute of the day.
uint64_t OsTimeFromDayMinute(uint32_t dayMinute);
void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);
void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc);
// The file time of the fields (day of week ignored), or 0 when they name no valid time.
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);

// Locale time-format flags.
enum : unsigned
{
    OS_TIME_24_HOUR = 1,
    OS_TIME_AM_PM = 2,
    OS_TIME_TWO_DIGIT_HOURS = 4,
};
// Flags of the user's time format.
unsigned OsTimeGetLocaleFormat();
// Flags of a format pattern in the "HH:mm:ss tt" notation.
unsigned OsTimeFormatFlags(const char16_t* pattern);

uint64_t OsTimeGetCounter();
uint64_t OsTimeCounterToMs(uint64_t ticks);
// Microseconds, low 32 bits.
uint32_t OsTimeCounterToUs(uint64_t ticks);
// Converts with a given counter frequency (the others use the system's).
uint64_t OsTimeTicksToUnits(uint64_t ticks, uint64_t unitsPerSecond, uint64_t frequency);
