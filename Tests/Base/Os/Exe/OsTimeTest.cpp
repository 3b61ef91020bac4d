/*
 * Checks the time helpers with fixed inputs: packed day-and-minute values, file times split into
 * calendar fields and joined again, local time, the flags read from time formats, and counter
 * conversions. FileTimeOf computes most expected file times through the C library. The time zone
 * and locale tests change environment variables that the whole process shares, so their order of
 * setting, rereading and scope matters.
 */
#include "Base/Os/Exe/OsTime.h"
#include "Tests/Support/TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale.h>

namespace
{

// The file time of a UTC calendar time, by the C library.
uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm is negative before 1970, so the seconds from 1601 to 1970 are added while the value
    // is signed. 2001-01-01 gives 978307200 + 11644473600 = 12622780800 seconds, or
    // 126227808000000000 units of 100 ns.
    return (uint64_t)(timegm(&fields) + 11644473600ll) * 10000000ull;
}

TEST(OsTimeFromDayMinute, CountsDaysAndMinutesFrom1900)
{
    EXPECT_EQ(OsTimeFromDayMinute(0), FileTimeOf(1900, 1, 1, 0, 0, 0));
    // The low 16 bits hold days since 1900-01-01 and the high 16 bits the minute of the day, so 90
    // is 01:30.
    EXPECT_EQ(OsTimeFromDayMinute(1 | 90u << 16), FileTimeOf(1900, 1, 2, 1, 30, 0));
    // 101 years of 365 days plus 25 leap days make 36890; 1900 was no leap year.
    EXPECT_EQ(OsTimeFromDayMinute(36890 | 1439u << 16), FileTimeOf(2001, 1, 1, 23, 59, 0));
}

TEST(OsTimeDesc, SplitsAndJoinsCalendarTimes)
{
    struct Case
    {
        uint64_t fileTime;
        OsTimeDesc desc;
    } cases[] = {
        {126227808000000000ull, {2001, 1, 1, 1, 0, 0, 0}},
        {FileTimeOf(1900, 1, 1, 0, 0, 0), {1900, 1, 1, 1, 0, 0, 0}},
        {FileTimeOf(2024, 2, 29, 23, 59, 59), {2024, 2, 29, 4, 23, 59, 59}},
        {FileTimeOf(1601, 1, 1, 0, 0, 0), {1601, 1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        OsTimeDesc desc{};
        OsTimeToDesc(c.fileTime, &desc);
        EXPECT_EQ(desc.year, c.desc.year);
        EXPECT_EQ(desc.month, c.desc.month);
        EXPECT_EQ(desc.day, c.desc.day);
        EXPECT_EQ(desc.dayOfWeek, c.desc.dayOfWeek);
        EXPECT_EQ(desc.hour, c.desc.hour);
        EXPECT_EQ(desc.minute, c.desc.minute);
        EXPECT_EQ(desc.second, c.desc.second);
        // The 1601 row joins to 0, the same value that invalid fields give below, so 0 alone does
        // not tell a failure.
        EXPECT_EQ(OsTimeFromDesc(&desc), c.fileTime);
    }
    // One field is out of range in each row, including a 29 February in a common year and a year
    // before 1601.
    const OsTimeDesc invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
        {2024, 1, 1, 0, 24, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 60},
        {1600, 12, 31, 0, 0, 0, 0},
    };
    for (const OsTimeDesc& desc : invalid)
        EXPECT_EQ(OsTimeFromDesc(&desc), 0u) << desc.year << "-" << desc.month << "-" << desc.day;
}

TEST(OsTimeDesc, LocalFollowsTheTimeZone)
{
    {
        ScopedEnv tz("TZ", "XYZ-2"); // two hours east of UTC
        tzset();
        OsTimeDesc desc{};
        // 23:00 UTC plus two hours is 01:00 on the next day, a Tuesday.
        OsTimeToLocalDesc(FileTimeOf(2001, 1, 1, 23, 0, 0), &desc);
        EXPECT_EQ(desc.day, 2);
        EXPECT_EQ(desc.hour, 1);
        EXPECT_EQ(desc.dayOfWeek, 2);
    }
    // Runs after tz has left its scope, so the C library rereads the zone as it then stands.
    tzset();
}

TEST(OsTimeFormatFlags, ReadsHourAndMarkerStyles)
{
    // The results are sums of bits: 1 for a 24-hour clock, 2 for a marker, 4 for a two-digit hour.
    // HH gives 1 + 4.
    EXPECT_EQ(OsTimeFormatFlags(u"HH:mm:ss"), 5u);
    EXPECT_EQ(OsTimeFormatFlags(u"h:mm:ss tt"), 2u);
    EXPECT_EQ(OsTimeFormatFlags(u"hh:mm tt"), 6u);
    EXPECT_EQ(OsTimeFormatFlags(u"H:mm"), 1u);
}

TEST(OsTimeGetLocaleFormat, ReadsTheUsersTimeFormat)
{
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(OsTimeGetLocaleFormat(), 5u) << "the C locale writes %H:%M:%S";
    // newlocale returns null where this locale is not installed, and the check is then skipped.
    if (locale_t us = newlocale(LC_TIME_MASK, "en_US.UTF-8", (locale_t)0))
    {
        freelocale(us);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        EXPECT_EQ(OsTimeGetLocaleFormat(), 6u) << "%r: hh:mm:ss tt";
    }
}

TEST(OsTimeCounter, ConvertsWithoutWrapping)
{
    // Declarators are evaluated from left to right, so a is read before b.
    const uint64_t a = OsTimeGetCounter(), b = OsTimeGetCounter();
    EXPECT_LE(a, b);
    EXPECT_EQ(OsTimeCounterToMs(2000000000ull), 2000u);
    // Ten hours of a nanosecond counter: 36,000,000,000 us, of which the low 32 bits.
    const uint64_t tenHours = 36000ull * 1000000000ull;
    // 36000000000 less 8 times 2^32 leaves 1640261632.
    EXPECT_EQ(OsTimeCounterToUs(tenHours), (uint32_t)(36000000000ull & 0xFFFFFFFF));
    EXPECT_EQ(OsTimeCounterToMs(tenHours), 36000000u);
    // A year of uptime in milliseconds.
    const uint64_t year = 31536000ull * 1000000000ull;
    EXPECT_EQ(OsTimeCounterToMs(year), 31536000000ull);
    // The ticks are scaled by 1000000 / 10000000. Multiplying first in 64 bits would wrap, while
    // the quotient still fits.
    EXPECT_EQ(OsTimeTicksToUnits(~0ull, 1000000, 10000000), ~0ull / 10);
}

} // namespace
