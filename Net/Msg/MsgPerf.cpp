/*
 * Measures byte rates per counter and keeps a table of connections by player id. Each counter has
 * a ring of eight slots, 512 ms apart, holding running totals; adding bytes moves the ring on when
 * the time slot changes, and a rate is the difference between two totals over their age. The
 * connection table lives in a property slot, so MsgPropRegister has to come before its use.
 */
#include "Net/Msg/MsgPerf.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Prop.h"

#include <atomic>

namespace
{
// total runs on from slot to slot and is not the bytes of this slot alone.
struct PerfSlot
{
    uint32_t time;
    std::atomic<uint64_t> total;
};

struct PerfTable
{
    unsigned current;
    PerfSlot slots[8];
};

CritSect s_perfLock = CRITSECT_STATIC_INIT;
PerfTable s_tables[MSG_PERF_COUNTERS];
MsgPerfClockProc s_clock;

uint32_t INowSlot()
{
    // Rounds down to a multiple of 512 ms: 1300 becomes 1024.
    return (s_clock ? s_clock() : ExeTimeGetMs()) & ~511u;
}

struct MsgProp
{
    TArray<MsgConn*> msgConns{64};
};

void* IMsgPropCreate()
{
    return new MsgProp;
}

// The connections are not owned; only the table goes.
void IMsgPropDestroy(void* slot)
{
    delete (MsgProp*)slot;
}
} // namespace

void MsgPerfAddBytes(unsigned counter, unsigned bytes)
{
    ASSERT(counter < MSG_PERF_COUNTERS);
    PerfTable* table = &s_tables[counter];
    const uint32_t t = INowSlot();
    if (table->slots[table->current].time != t)
    {
        CritSectScope lock(&s_perfLock);
        const unsigned next = (table->current + 1) & 7;
        // Checked again under the lock, since another thread may have moved the ring on meanwhile.
        if (table->slots[table->current].time != t && table->slots[next].time != t)
        {
            // The new slot starts from the old total, which keeps differences between slots
            // meaningful.
            table->slots[next].total = table->slots[table->current].total.load();
            table->slots[next].time = t;
            table->current = next;
        }
    }
    table->slots[table->current].total.fetch_add(bytes);
}

unsigned MsgPerfGetRate(unsigned counter)
{
    ASSERT_TEXT(counter < MSG_PERF_COUNTERS, "counter < arrsize(s_tables)");
    CritSectScope lock(&s_perfLock);
    const PerfTable* table = &s_tables[counter];
    const uint32_t t = INowSlot();
    // Starts just after the current slot, at the oldest, to measure over the longest span within
    // 4096 ms.
    for (unsigned step = 1; step < 8; ++step)
    {
        const PerfSlot* slot = &table->slots[(table->current + step) & 7];
        // Unsigned subtraction stays right when the millisecond clock wraps.
        const uint32_t age = t - slot->time;
        if (age > 4096)
            continue;
        // An age of zero would divide by zero below.
        if (slot->time == t)
            return 0;
        const uint64_t bytes = table->slots[table->current].total - slot->total;
        // With 8000 bytes over 3584 ms this gives 2232 bytes per second.
        return (unsigned)(bytes * 1000 / age);
    }
    return 0;
}

void MsgPerfResetForTests(MsgPerfClockProc clock)
{
    CritSectScope lock(&s_perfLock);
    for (PerfTable& table : s_tables)
    {
        table.current = 0;
        for (PerfSlot& slot : table.slots)
        {
            slot.time = 0;
            slot.total = 0;
        }
    }
    // A null clock brings back ExeTimeGetMs.
    s_clock = clock;
}

void MsgPropRegister()
{
    PropRegisterFactory(PROP_SLOT_MESSAGE, IMsgPropCreate);
    PropRegisterDestroy(PROP_SLOT_MESSAGE, IMsgPropDestroy);
}

void MsgPropSetConn(MsgConn* msgConn, unsigned playerId)
{
    MsgProp* prop = (MsgProp*)PropGetSlot(PROP_SLOT_MESSAGE);
    ASSERT(prop);
    const unsigned old = prop->msgConns.Count();
    if (playerId >= old)
    {
        prop->msgConns.SetCount(playerId + 1);
        // For a table of 2 and player 5, entries 2 to 5 are cleared before the last is set.
        for (unsigned at = old; at <= playerId; ++at)
            prop->msgConns[at] = nullptr;
    }
    prop->msgConns[playerId] = msgConn;
}

void MsgPropClearConn(MsgConn* msgConn, unsigned playerId)
{
    MsgProp* prop = (MsgProp*)PropGetSlot(PROP_SLOT_MESSAGE);
    ASSERT(prop);
    ASSERT(playerId < prop->msgConns.Count());
    // The caller must name the connection that is registered for this player.
    ASSERT(prop->msgConns[playerId] == msgConn);
    prop->msgConns[playerId] = nullptr;
}
