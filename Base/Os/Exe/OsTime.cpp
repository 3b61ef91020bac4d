// Calendar conversions of file times, the locale's time format and the counter.
#include "Base/Os/Exe/OsTime.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace
{

// Converts between file times, which count 100 ns units from 1601, and calendar fields by way of
// Unix seconds and the C library's tm. The locale's time format takes another path: its strftime
// form is rewritten as an "HH:mm:ss tt" pattern, and flags are then read off that pattern. The
// counter is the monotonic clock in nanoseconds, and its conversions to milliseconds and
// microseconds share one scaling routine. Nothing is kept between calls.
constexpr uint64_t FILETIME_PER_SECOND = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t FILETIME_UNIX_EPOCH_SECONDS = 11644473600;
constexpr uint64_t FILETIME_PER_DAY = 864000000000;
constexpr uint64_t FILETIME_PER_MINUTE = 600000000;
constexpr uint64_t FILETIME_1900 = 94354848000000000; // 1900-01-01 00:00 UTC
constexpr uint64_t COUNTER_FREQUENCY = 1000000000;   // the counter counts nanoseconds
constexpr unsigned TIME_FORMAT_CHARS = 80;

void IToDesc(uint64_t fileTime, OsTimeDesc* desc, bool local)
{
    ASSERT_TEXT(desc, "desc");
    // The division drops the fraction of a second; the subtraction is signed so that times before
    // 1970 come out negative.
    const time_t seconds = (time_t)((int64_t)(fileTime / FILETIME_PER_SECOND) -
                                    FILETIME_UNIX_EPOCH_SECONDS);
    tm fields{};
    if (local)
        localtime_r(&seconds, &fields);
    else
        gmtime_r(&seconds, &fields);
    desc->year = fields.tm_year + 1900;
    desc->month = fields.tm_mon + 1;
    desc->day = fields.tm_mday;
    desc->dayOfWeek = fields.tm_wday;
    desc->hour = fields.tm_hour;
    desc->minute = fields.tm_min;
    desc->second = fields.tm_sec;
}

// Appends the "HH:mm:ss tt" form of a strftime-style time format.
void IPatternOf(const char* format, char16_t* pattern, unsigned patternChars)
{
    pattern[0] = 0;
    for (const char* c = format; *c; ++c)
    {
        // Going through unsigned char keeps bytes above 127 from being sign-extended.
        char16_t literal[2] = {(char16_t)(unsigned char)*c, 0};
        const char16_t* piece = literal;
        // A lone percent sign at the end of the format is copied as a literal. For example,
        // "%I:%M:%S %p" becomes "hh:mm:ss tt".
        if (*c == '%' && c[1])
        {
            switch (*++c)
            {
                case 'H': piece = u"HH"; break;
                case 'k': piece = u"H"; break;
                case 'I': piece = u"hh"; break;
                case 'l': piece = u"h"; break;
                case 'M': piece = u"mm"; break;
                case 'S': piece = u"ss"; break;
                case 'p':
                case 'P': piece = u"tt"; break;
                case 'r': piece = u"hh:mm:ss tt"; break;
                case 'T': piece = u"HH:mm:ss"; break;
                case 'R': piece = u"HH:mm"; break;
                default: piece = u""; break;
            }
        }
        StrCat(pattern, piece, patternChars);
    }
}

} // namespace

uint64_t OsTimeFromDayMinute(uint32_t dayMinute)
{
    // The low 16 bits count days from 1900-01-01 and the high 16 bits count minutes. 0x005A0002 is
    // 2 days and 90 minutes, so 1900-01-03 01:30.
    return (uint64_t)(dayMinute & 0xFFFF) * FILETIME_PER_DAY +
           (uint64_t)(dayMinute >> 16) * FILETIME_PER_MINUTE + FILETIME_1900;
}

void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc)
{
    IToDesc(fileTime, desc, false);
}

void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc)
{
    IToDesc(fileTime, desc, true);
}

uint64_t OsTimeFromDesc(const OsTimeDesc* desc)
{
    // The calendar of file times: years 1601 to 30827.
    if (desc->year < 1601 || desc->year > 30827 || desc->month < 1 || desc->month > 12 ||
        desc->day < 1 || desc->hour < 0 || desc->hour > 23 || desc->minute < 0 ||
        desc->minute > 59 || desc->second < 0 || desc->second > 59)
        return 0;
    tm fields{};
    fields.tm_year = desc->year - 1900;
    fields.tm_mon = desc->month - 1;
    fields.tm_mday = desc->day;
    fields.tm_hour = desc->hour;
    fields.tm_min = desc->minute;
    fields.tm_sec = desc->second;
    // timegm reads the fields as UTC and normalizes them in place, which the next check relies on:
    // April 31 comes back as May 1, and 1 differs from 31. The weekday in desc is not used.
    const time_t seconds = timegm(&fields);
    if (fields.tm_mday != desc->day) // the day does not exist in that month
        return 0;
    // The lower bound of 1601 on the year keeps this sum from going negative.
    return (uint64_t)((int64_t)seconds + FILETIME_UNIX_EPOCH_SECONDS) * FILETIME_PER_SECOND;
}

unsigned OsTimeFormatFlags(const char16_t* pattern)
{
    unsigned flags = StrStrI(pattern, u"hh") ? (unsigned)OS_TIME_TWO_DIGIT_HOURS : 0u;
    // An H decides for 24 hours even if the pattern also holds a t. "hh:mm:ss tt" gives two-digit
    // hours with AM/PM; "H:mm" gives only the 24-hour flag.
    if (StrChr(pattern, u'H'))
        flags |= OS_TIME_24_HOUR;
    else if (StrChr(pattern, u't'))
        flags |= OS_TIME_AM_PM;
    return flags;
}

unsigned OsTimeGetLocaleFormat()
{
    // The user's time format, read without changing the process's locale.
    const char* format = "%H:%M:%S";
    // When no such locale can be made, the 24-hour default above stands.
    locale_t user = newlocale(LC_TIME_MASK, "", (locale_t)0);
    if (user)
        format = nl_langinfo_l(T_FMT, user);
    char16_t pattern[TIME_FORMAT_CHARS];
    IPatternOf(format, pattern, TIME_FORMAT_CHARS);
    // Freed only now, because format may point into the locale's own data.
    if (user)
        freelocale(user);
    return OsTimeFormatFlags(pattern);
}

uint64_t OsTimeGetCounter()
{
    timespec now;
    const int result = clock_gettime(CLOCK_MONOTONIC, &now) == 0;
    ASSERT(result);
    return (uint64_t)now.tv_sec * COUNTER_FREQUENCY + (uint64_t)now.tv_nsec;
}

uint64_t OsTimeTicksToUnits(uint64_t ticks, uint64_t unitsPerSecond, uint64_t frequency)
{
    // The product needs 128 bits: nanoseconds times 1000000 outgrow 64 bits after about five
    // hours. The division rounds down, so 1999999 ns is 1 ms.
    const unsigned __int128 product = (unsigned __int128)ticks * unitsPerSecond;
    return (uint64_t)(product / frequency);
}

uint64_t OsTimeCounterToMs(uint64_t ticks)
{
    return OsTimeTicksToUnits(ticks, 1000, COUNTER_FREQUENCY);
}

uint32_t OsTimeCounterToUs(uint64_t ticks)
{
    // The cast keeps the low 32 bits, so the result wraps about every 71.6 minutes.
    return (uint32_t)OsTimeTicksToUnits(ticks, 1000000, COUNTER_FREQUENCY);
}
