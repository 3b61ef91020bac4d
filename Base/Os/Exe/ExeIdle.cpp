// Idle procedures: the list the I/O workers run when they have no completion.
#include "Base/Os/Exe/ExeIdle.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeIoLocal.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Prop.h"

namespace
{

// Procedures copied to the stack per call; more than this are copied to the heap.
constexpr unsigned IDLE_STACK_PROCS = 32;

CritSect s_idleLock = CRITSECT_STATIC_INIT;

TArray<ExeIdleProc>& IIdleProcs()
{
    static TLasting<TArray<ExeIdleProc>> s_idleProcs(64);
    return *s_idleProcs;
}

} // namespace

unsigned IExeIdleProcCount()
{
    CritSectScope scope(&s_idleLock);
    return IIdleProcs().Count();
}

void ExeIdleProcAdd(ExeIdleProc proc)
{
    ExeIoInitialize();
    CritSectScope scope(&s_idleLock);
    IIdleProcs().Add(proc);
}

void ExeIdleProcRemove(ExeIdleProc proc)
{
    CritSectScope scope(&s_idleLock);
    TArray<ExeIdleProc>& procs = IIdleProcs();
    for (unsigned i = 0; i < procs.Count(); ++i)
    {
        if (procs[i] == proc)
        {
            procs.DeleteUnordered(i);
            return;
        }
    }
}

uint32_t ExeIdleProcsRun(uint32_t nowMs, unsigned worker)
{
    PropContextSet(nullptr);

    // Procedures may add or remove procedures while they run: call a snapshot.
    ExeIdleProc stackProcs[IDLE_STACK_PROCS];
    TArray<ExeIdleProc> heapProcs;
    ExeIdleProc* procs = stackProcs;
    unsigned count;
    CritSectEnter(&s_idleLock);
    const TArray<ExeIdleProc>& registered = IIdleProcs();
    count = registered.Count();
    if (count > IDLE_STACK_PROCS)
    {
        heapProcs.SetCount(count);
        procs = heapProcs.Ptr();
    }
    for (unsigned i = 0; i < count; ++i)
        procs[i] = registered.m_data[i];
    CritSectLeave(&s_idleLock);

    ExeThreadSetFailWait(0);
    uint32_t result = EXE_IDLE_NO_DEADLINE;
    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t delay = procs[i](nowMs, worker);
        if (delay < result)
            result = delay;
    }
    ExeThreadSetFailWait(1);
    PropContextSet(nullptr);
    return result;
}
