/*
 * Answers time queries from the process clocks or from a clock kept in a property context, chosen
 * by one process-wide mode. TimeGetMs and TimeGetRealTime ask ITimeReaderContext first and use the
 * process clocks when it gives null; the seconds, minutes and Unix readings derive from
 * TimeGetRealTime and so follow the same choice. A context clock must be started once before it is
 * read or advanced, and a non-zero realTime marks it as started.
 */
#include "Base/Rtl/Time.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/PropLocal.h"

#include <atomic>

namespace
{

enum : uint32_t
{
    TIME_CLOCK_CONTEXT = 1,
    TIME_CLOCK_OS = 2, // also what the unset value 0 means
};

// Zero at start-up, which selects the OS clock. Relaxed order is enough because the mode publishes
// no other data.
std::atomic<uint32_t> s_clockMode;

// The time state that the readers use: the current (or default) context's, with the context
// clock selected; else none.
TimeContext* ITimeReaderContext()
{
    if (s_clockMode.load(std::memory_order_relaxed) != TIME_CLOCK_CONTEXT)
        return nullptr;
    return (TimeContext*)PropGetSlot(PROP_SLOT_TIME);
}

// The current context's time state, without default fallback.
TimeContext* ITimeCurrentContext()
{
    PropContext* current = PropContextGet();
    // PropGetSlot can fall back to the default context, so a current one is required first;
    // otherwise starting or advancing could move the default context's clock.
    TimeContext* context =
        current && current != PROP_CONTEXT_RESERVED ? (TimeContext*)PropGetSlot(PROP_SLOT_TIME) : nullptr;
    ASSERT_TEXT(context, "context");
    return context;
}

constexpr uint32_t s_unitSeconds[TIME_UNITS] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};

} // namespace

void* ITimeContextCreate()
{
    return ALLOCZERO(sizeof(TimeContext));
}

void ITimeContextDestroy(void* slot)
{
    MemFree(slot);
}

uint32_t TimeGetMs()
{
    if (TimeContext* context = ITimeReaderContext())
    {
        ASSERT_TEXT(context->realTime, "context->realTime");
        return context->ms;
    }
    return ExeTimeGetMs();
}

uint32_t TimeGetOsMs()
{
    return ExeTimeGetMs();
}

uint64_t TimeGetRealTime()
{
    if (TimeContext* context = ITimeReaderContext())
    {
        ASSERT_TEXT(context->realTime, "context->realTime");
        return context->realTime;
    }
    return ExeTimeGetFileTime();
}

uint32_t TimeFileTimeToSeconds2001(uint64_t fileTime)
{
    return (uint32_t)((fileTime - TIME_FILETIME_2001) / 10000000);
}

uint64_t TimeSeconds2001ToFileTime(uint32_t seconds)
{
    return (uint64_t)seconds * 10000000 + TIME_FILETIME_2001;
}

uint32_t TimeGetSeconds2001()
{
    return TimeFileTimeToSeconds2001(TimeGetRealTime());
}

uint32_t TimeGetMinutes2001()
{
    // The 2001 epoch is exactly 210379680 minutes, so dividing the two terms separately loses
    // nothing.
    return (uint32_t)(TimeGetRealTime() / 600000000 - TIME_FILETIME_2001 / 600000000);
}

uint32_t TimeFileTimeToUnix(uint64_t fileTime)
{
    // The signed cast before the division makes earlier times negative: one second before 1970
    // gives -1, returned as 0xFFFFFFFF.
    return (uint32_t)((int64_t)(fileTime - TIME_FILETIME_1970) / 10000000);
}

uint64_t TimeUnixToFileTime(uint32_t seconds)
{
    return (uint64_t)seconds * 10000000 + TIME_FILETIME_1970;
}

uint32_t TimeGetUnixTime()
{
    return TimeFileTimeToUnix(TimeGetRealTime());
}

void TimeSplitSeconds(uint32_t seconds, TimeSplit* out)
{
    unsigned unit = TIME_UNITS - 1;
    // 30 days are 2592000 s, less than the month's 2629744, so the search stops at weeks with a
    // count of 4. Zero ends at seconds with a count of 0.
    while (unit && seconds < s_unitSeconds[unit])
        --unit;
    out->unit = unit;
    out->count = seconds / s_unitSeconds[unit];
}

void TimeContextStart(uint64_t realTime, uint32_t ms)
{
    TimeContext* context = ITimeCurrentContext();
    ASSERT_TEXT(realTime, "realTime");
    ASSERT_TEXT(!context->realTime, "!context->realTime");
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeContextAdvance(uint32_t ms)
{
    TimeContext* context = ITimeCurrentContext();
    ASSERT_TEXT(context->realTime, "context->realTime");
    // One millisecond is 10000 units of 100 ns. The counter below wraps at 32 bits while realTime
    // keeps counting.
    context->realTime += (uint64_t)ms * 10000;
    context->ms += ms;
    return context->ms;
}

void TimeUseContextClock()
{
    s_clockMode.store(TIME_CLOCK_CONTEXT, std::memory_order_relaxed);
}

void TimeUseOsClock()
{
    s_clockMode.store(TIME_CLOCK_OS, std::memory_order_relaxed);
}
