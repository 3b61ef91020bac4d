/*
 * Turns times and durations into coded texts by filling numbered arguments into string templates.
 * Points in time are first split into calendar fields, either in UTC or in local time depending on
 * the function; durations are split by plain division. Names of days, months and units are encoded
 * as texts of their own and passed as arguments.
 */
#include "Vy/Const/ConstTime.h"

#include "Base/Os/Exe/OsTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstLocal.h"

namespace
{

// Time templates (string ids).
enum : uint32_t
{
    TIME_STRING_LONG_DATE = 1631,
    TIME_STRING_DATE = 1630,
    TIME_STRING_DATE_SHORT = 61774,
    TIME_STRING_CLOCK_AM_PM = 1634,
    TIME_STRING_CLOCK = 100275,
    TIME_STRING_MINUTES = 31896,
    TIME_STRING_HOURS = 31895,
    TIME_STRING_HOURS_MINUTES = 59835,
    TIME_STRING_ELAPSED = 1635,
};

constexpr uint32_t SECONDS_PER_HOUR = 3600;

} // namespace

const uint16_t* ConstTimeFormatLongDate(uint64_t time)
{
    OsTimeDesc desc;
    // The long date is in UTC, whereas ConstTimeFormatDate uses local time, so the two can name
    // different days for the same moment.
    OsTimeToDesc(time, &desc);
    // Each argument number precedes its value and must match the template; the closing 0 ends the
    // list.
    return TextEncodeStringArgs(
        TIME_STRING_LONG_DATE, 10, TextEncodeString(g_constDayStr[desc.dayOfWeek]), 2,
        (unsigned)desc.day, 12, TextEncodeString(g_constMonthStr[desc.month]), 4,
        (unsigned)desc.year, 0);
}

const uint16_t* ConstTimeFormatDate(uint64_t time, unsigned flag)
{
    OsTimeDesc desc;
    OsTimeToLocalDesc(time, &desc);
    return TextEncodeStringArgs(flag ? TIME_STRING_DATE : TIME_STRING_DATE_SHORT, 2,
                                (unsigned)desc.day, 3, (unsigned)desc.month, 4, (unsigned)desc.year,
                                0);
}

const uint16_t* ConstTimeFormatClock(uint64_t time, unsigned flags)
{
    OsTimeDesc desc;
    if (flags & CONST_TIME_UTC)
        OsTimeToDesc(time, &desc);
    else
        OsTimeToLocalDesc(time, &desc);
    const bool use24 = flags & CONST_TIME_24_HOUR;
    const bool showAmPm = flags & CONST_TIME_AM_PM;
    // The AM/PM mark needs the 12-hour form, so asking for both it and 24 hours asserts.
    ASSERT(!showAmPm || !use24);
    unsigned hour = (unsigned)desc.hour;
    if (!use24)
    {
        // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    // Three characters hold a two-digit hour and its terminator.
    char16_t hourText[3], minuteText[4];
    StrPrintf(hourText, 3, (flags & CONST_TIME_TWO_DIGIT_HOUR) ? u"%02u" : u"%u", hour);
    StrPrintf(minuteText, 4, u"%02u", (unsigned)desc.minute);
    // Taken from desc.hour because hour may already be folded to 1 to 12, which no longer tells
    // morning from afternoon.
    const uint16_t* amPm = TextEncodeString(desc.hour < 12 ? g_constAmStr : g_constPmStr);
    return TextEncodeStringArgs(showAmPm ? TIME_STRING_CLOCK_AM_PM : TIME_STRING_CLOCK, 7, hourText,
                                8, minuteText, 12, amPm, 0);
}

const uint16_t* ConstTimeFormatDuration(uint32_t seconds)
{
    char16_t minutes[4], secs[4];
    // The hours are removed first: 3725 seconds leave 125, giving minutes 02 and seconds 05, with
    // 01 for the hours below.
    StrPrintf(minutes, 4, u"%02u", seconds % SECONDS_PER_HOUR / 60);
    StrPrintf(secs, 4, u"%02u", seconds % 60);
    if (seconds < SECONDS_PER_HOUR)
        return TextEncodeStringArgs(TIME_STRING_MINUTES, 8, minutes, 9, secs, 0);
    char16_t hours[12];
    // Two digits is only the minimum width. The largest input gives 1193046 hours, which fits the
    // buffer.
    StrPrintf(hours, 12, u"%02u", seconds / SECONDS_PER_HOUR);
    return TextEncodeStringArgs(TIME_STRING_HOURS, 7, hours, 8, minutes, 9, secs, 0);
}

const uint16_t* ConstTimeFormatHoursMinutes(uint32_t seconds)
{
    // Leftover seconds are dropped, not rounded: 9059 gives 2 hours and 30 minutes.
    return TextEncodeStringArgs(TIME_STRING_HOURS_MINUTES, 1, seconds / SECONDS_PER_HOUR, 10,
                                TextEncodeString(g_constUnitStr[TIME_UNIT_HOUR]), 2,
                                seconds % SECONDS_PER_HOUR / 60, 11,
                                TextEncodeString(g_constUnitStr[TIME_UNIT_MINUTE]), 0);
}

const uint16_t* ConstTimeFormatElapsed(uint32_t seconds)
{
    TimeSplit split;
    // The split reduces the duration to one unit and a count, which is all the elapsed template
    // shows.
    TimeSplitSeconds(seconds, &split);
    return ConstTimeFormatElapsedDesc({split.unit, split.count});
}

const uint16_t* ConstTimeFormatElapsedDesc(ConstTimeElapsedDesc simpleElapsedDesc)
{
    ASSERT_TEXT(simpleElapsedDesc.timeUnit < CONST_ARRSIZE(g_constUnitStr),
                "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    return TextEncodeStringArgs(TIME_STRING_ELAPSED, 1, simpleElapsedDesc.count, 10,
                                TextEncodeString(g_constUnitStr[simpleElapsedDesc.timeUnit]), 0);
}

const uint16_t* ConstTimeGetMonthName(unsigned month, bool shortName)
{
    // Months count from 1, as in the name tables, so 0 is refused.
    ASSERT(month);
    ASSERT_TEXT(month < CONST_ARRSIZE(g_constMonthStr), "month < arrsize(s_monthStr)");
    return TextEncodeString(shortName ? g_constMonthShortStr[month] : g_constMonthStr[month]);
}
