/*
 * Turns the system's monotonic and wall clocks into a wrapping millisecond tick, a FILETIME count
 * and stopwatch readings. The tick is the monotonic counter cut down to 32 bits plus an offset
 * that the first reader fixes for the whole process. A stopwatch must be started before it is
 * read; each reading measures with the counter and checks the result against the tick.
 */
#include "Base/Os/Exe/ExeTime.h"

#include "Base/Rtl/Err.h"

#include <atomic>
#include <time.h>

namespace
{

constexpr uint64_t EXE_COUNTER_FREQUENCY = 1000000000; // the counter counts nanoseconds
constexpr uint64_t EXE_FILETIME_1970 = 116444736000000000;

std::atomic<uint32_t> s_tickOffset; // 0 = not chosen yet

uint64_t IExeCounter()
{
    timespec now;
    const int rc = clock_gettime(CLOCK_MONOTONIC, &now);
    ASSERT_TEXT(!rc, "result");
    return (uint64_t)now.tv_sec * EXE_COUNTER_FREQUENCY + (uint64_t)now.tv_nsec;
}

uint32_t IExeRawTick()
{
    return (uint32_t)(IExeCounter() / 1000000);
}

} // namespace

uint32_t ExeTimeCalcOffset(uint32_t rawTick)
{
    // The low 16 bits of c equal those of rawTick, so the subtraction leaves them zero; the final
    // | 1 keeps the offset from being 0, which means not chosen. Bit 7 of rawTick picks the half:
    // 0 gives 0xFFFF0001, 0x80 gives 0x7FFF0001.
    const uint32_t e = ~(rawTick << 24);
    const uint32_t c = ((e ^ rawTick) & 0xFFFF) ^ e;
    return ((c | 0x7FFF0000u) - rawTick) | 1u;
}

uint32_t ExeTimeGetMs()
{
    const uint32_t raw = IExeRawTick();
    uint32_t offset = s_tickOffset.load(std::memory_order_relaxed);
    if (!offset)
    {
        // The first caller's choice stands; a racing caller adopts it.
        uint32_t expected = 0;
        offset = ExeTimeCalcOffset(raw);
        if (!s_tickOffset.compare_exchange_strong(expected, offset))
            offset = expected;
    }
    return raw + offset;
}

uint64_t ExeTimeGetFileTime()
{
    timespec now;
    const int rc = clock_gettime(CLOCK_REALTIME, &now);
    ASSERT_TEXT(!rc, "result");
    return EXE_FILETIME_1970 + (uint64_t)now.tv_sec * 10000000 + (uint64_t)now.tv_nsec / 100;
}

void ExeStopwatchStartAt(ExeStopwatch* stopwatch, uint64_t frequency, uint64_t counter, uint32_t ms)
{
    stopwatch->frequency = frequency;
    stopwatch->baseCounter = counter;
    stopwatch->baseMs = stopwatch->lastMs = ms;
}

uint32_t ExeStopwatchReadAt(ExeStopwatch* stopwatch, uint64_t counter, uint32_t ms)
{
    // 128-bit product: a 64-bit count times 1000 may not fit in 64 bits.
    const uint32_t p = (uint32_t)((unsigned __int128)(counter - stopwatch->baseCounter) * 1000 /
                                  stopwatch->frequency);
    const uint32_t d = ms - stopwatch->baseMs;
    // Unsigned differences: one of them is small when the gap is at most 100 ms either way, as
    // with p 250 and d 240.
    if (p - d <= 100 || d - p <= 100)
    {
        const uint32_t result = stopwatch->baseMs + p;
        stopwatch->lastMs = result;
        if (p > 1000 && d > 1000)
        {
            // Both bases move by exactly one second, so the fraction stays in the next p and no
            // rounding error builds up.
            stopwatch->baseCounter += stopwatch->frequency;
            stopwatch->baseMs += 1000;
        }
        return result;
    }
    // The counter and the tick disagree (a counter jump): follow the tick, but never go back
    // before the last reading.
    const uint32_t result = stopwatch->lastMs - ms < 0x7FFFFFFF ? stopwatch->lastMs : ms;
    stopwatch->baseCounter = counter;
    stopwatch->baseMs = stopwatch->lastMs = result;
    return result;
}

void ExeStopwatchStart(ExeStopwatch* stopwatch)
{
    const uint64_t counter = IExeCounter();
    ExeStopwatchStartAt(stopwatch, EXE_COUNTER_FREQUENCY, counter, ExeTimeGetMs());
}

uint32_t ExeStopwatchRead(ExeStopwatch* stopwatch)
{
    const uint64_t counter = IExeCounter();
    return ExeStopwatchReadAt(stopwatch, counter, ExeTimeGetMs());
}

void ExeSleepMs(unsigned ms)
{
    timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    // nanosleep writes the time left back into ts, so an interrupted sleep resumes with the
    // remainder.
    while (nanosleep(&ts, &ts) < 0)
    {
    }
}
