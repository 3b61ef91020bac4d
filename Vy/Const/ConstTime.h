// Times and durations as coded text. Times are 64-bit file times (100 ns since 1601, UTC).
#pragma once

#include "Base/Rtl/Time.h"
#include "Vy/Const/Const.h"

enum : unsigned
{
    CONST_TIME_24_HOUR = 1,
    CONST_TIME_AM_PM = 2,
    CONST_TIME_TWO_DIGIT_HOUR = 4,
    CONST_TIME_UTC = 8,
};

struct ConstTimeElapsedDesc
{
    unsigned timeUnit; // TimeUnit
    unsigned count;
};

const uint16_t* ConstTimeFormatLongDate(uint64_t time);
// Local date; string 1630 with flag, else 61774.
const uint16_t* ConstTimeFormatDate(uint64_t time, unsigned flag);
const uint16_t* ConstTimeFormatClock(uint64_t time, unsigned flags);
const uint16_t* ConstTimeFormatDuration(uint32_t seconds);
const uint16_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
const uint16_t* ConstTimeFormatElapsed(uint32_t seconds);
const uint16_t* ConstTimeFormatElapsedDesc(ConstTimeElapsedDesc simpleElapsedDesc);
const uint16_t* ConstTimeGetMonthName(unsigned month, bool shortName);
