// The I/O front end: run loop, sleep, counters, posted calls and the layer's start and stop.
#include "Base/Os/Exe/ExeIo.h"

#include "Base/Os/Exe/ErrDump/ErrWatchdog.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeIoApi.h"
#include "Base/Os/Exe/ExeIoLocal.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Err.h"

#include <atomic>
#include <cstdlib>

namespace
{

// The time limit every stop routine of the shutdown gets: none.
constexpr unsigned EXIT_WAIT = 0xFFFFFFFF;

constinit CritSect s_apiLock = CRITSECT_STATIC_INIT;
std::atomic<int> s_exitRoutinePending{1};
std::atomic<int> s_exitStatus{0};
bool s_initialized;
std::atomic<uint32_t> s_ioPerf[NUM_IOPERF_COUNTERS];

void IExeIoShutdownAtExit()
{
    ExeIoShutdown();
}

} // namespace

void ExeIoInitialize()
{
    // Initialisation is requested on many paths, but the exit routine is registered once per
    // process, even after a shutdown and restart.
    if (s_exitRoutinePending.exchange(0))
        atexit(IExeIoShutdownAtExit);
    // Held across the start, so a second thread arriving meanwhile returns only after the first
    // one's start has finished.
    CritSectScope scope(&s_apiLock);
    g_ntIoApi.initialize();
    s_initialized = true;
}

void ExeIoRun()
{
    ExeIoInitialize();
    g_ntIoApi.run();
}

void ExeRequestExit()
{
    g_ntIoApi.requestExit();
}

void ExeSetExitStatus(int status)
{
    int none = 0;
    // Succeeds only while the status is still 0, so of two threads failing at once exactly one
    // sets it.
    s_exitStatus.compare_exchange_strong(none, status);
}

int ExeGetExitStatus()
{
    return s_exitStatus.load();
}

void ExeResetExitStatusForTests()
{
    s_exitStatus.store(0);
}

void ExeSleep(unsigned ms)
{
    g_ntIoApi.sleep(ms);
}

void ExeIoShutdown()
{
    IExeIoProtocolCheckEmpty();
    bool initialized;
    {
        // The flag is taken and cleared in one locked step, so of two shutdown calls only one
        // destroys the layer. The lock is released before the destroy call, which may wait without
        // limit.
        CritSectScope scope(&s_apiLock);
        initialized = s_initialized;
        s_initialized = false;
    }
    if (initialized)
        g_ntIoApi.destroy(EXIT_WAIT);
    // These steps run even when the layer was not started. The thread check comes last, since the
    // calls before it are what stop the threads.
    ExeTimerShutdown(EXIT_WAIT);
    g_ntIoApi.addrShutdown(EXIT_WAIT);
    // Any thread still listed now did not stop: it is reported.
    ExeThreadShutdown(EXIT_WAIT);
}

uint32_t IoPerfGetCounter(unsigned id)
{
    ASSERT_TEXT(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    // The two thread counts come from the thread module; amounts added to those ids with IoPerfAdd
    // are not seen here.
    switch (id)
    {
        case IOPERF_THREADS_RUNNING:
            return ExeThreadRunningCount();
        case IOPERF_THREADS_STARTED:
            return ExeThreadStartedCount();
        default:
            return s_ioPerf[id].load();
    }
}

void IoPerfAdd(unsigned id, int delta)
{
    ASSERT_TEXT(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    // A negative delta works through unsigned wrap-around: -1 becomes 0xFFFFFFFF, and adding it to
    // 5 gives 4.
    s_ioPerf[id].fetch_add((uint32_t)delta);
}

void ExeIoPostCall(ExeIoCallProc proc, void* param)
{
    ExeIoInitialize();
    g_ntIoApi.postCall(proc, param);
}

void* ExeIoPageAlloc(size_t bytes)
{
    ExeIoInitialize();
    return g_ntIoApi.pageAlloc(bytes);
}

void ExeIoPageFree(void* block)
{
    g_ntIoApi.pageFree(block);
}
