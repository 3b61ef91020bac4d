// The "NtWorker" pool: waits on the completion queue, dispatches completions, and runs the idle
// procedures when there is nothing to retire. Also the run loop's exit event.
#include "Base/Os/Exe/Nt/NtLocal.h"

#include "Base/Os/Exe/ExeIdle.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace
{

// Worker threads take items from the completion port and route each one by packet kind, then by
// operation type; a get that brings no operation leads to the idle procedures instead.
// NtInitialize creates the port, the workers and two timers, NtRun wakes the workers and blocks
// until NtRequestExit sets the exit event, and NtDestroy takes it all down. The workers share
// g_ntRunning, which keeps their loops going, and s_idleClaim, which limits how many of them idle
// at once. NtPostCall uses the same queue to run a procedure on a worker.
constexpr unsigned MAX_WORKERS = 32;
// The pool size is twice the processor count or this cap, so an even cap means that halving the
// pool for s_idleClaim never rounds.
static_assert(MAX_WORKERS % 2 == 0);

// The property context of the layer's own timers: none of the program's.
PropContext* const NT_TIMER_CONTEXT = (PropContext*)~(uintptr_t)0;

constinit ExeEvent s_exitEvent = EXE_EVENT_STATIC_INIT(1);
unsigned s_workerCount;
// Page size minus one, for example 4095 for 4096-byte pages. It is zero until NtInitialize has
// run, which NtPageAlloc asserts against.
size_t s_pageSizeMask;
ExeThread* s_workers[MAX_WORKERS];
std::atomic<int> s_idleClaim{0};
ExeTimer* s_fileRetryTimer;
ExeTimer* s_idleSocketTimer;

uint32_t INtWorkerThread(ExeThreadRec* rec)
{
    // Idle procedures see worker numbers starting at 1, while the thread parameter is the index
    // from 0.
    const unsigned worker = (unsigned)(uintptr_t)rec->param + 1;
    ExeThreadSetFailWait(1);
    ExeStopwatch clock;
    ExeStopwatchStart(&clock);
    NtPortEnterWorker();

    unsigned wait = EXE_WAIT_INFINITE;
    bool claimed = false;
    while (g_ntRunning.load())
    {
        NtPortItem item;
        NtPortGet(&item, wait);
        if (!item.op)
        {
            // At most half of the pool runs the idle procedures at once.
            if (!claimed)
            {
                // The counter starts at minus half the pool, so a claim holds while the new value
                // is at most 0. With 8 workers it starts at -4: the fourth claim reaches 0 and
                // holds, the fifth reaches 1 and is given back.
                if (s_idleClaim.fetch_add(1) + 1 > 0)
                {
                    s_idleClaim.fetch_sub(1);
                    // Without a claim there is nothing to do but wait for an item; keeping a zero
                    // wait here would make this worker spin.
                    wait = EXE_WAIT_INFINITE;
                    continue;
                }
                claimed = true;
            }
            // The empty posts of NtDestroy also arrive without an operation, so the flag is tested
            // again before any idle procedure runs.
            if (!g_ntRunning.load())
                break;
            const uint32_t delay = ExeIdleProcsRun(ExeStopwatchRead(&clock), worker);
            // A zero delay keeps the claim and polls the port again at once. Any other delay frees
            // the claim for another worker while this one waits that long.
            if (delay)
            {
                s_idleClaim.fetch_sub(1);
                claimed = false;
            }
            wait = delay;
            continue;
        }
        switch (item.kind)
        {
            case NT_PACKET_COMPLETE:
                NtDispatch(item.op->conn, item.op, item.bytes);
                break;
            case NT_PACKET_EXECUTE:
                NtFileExecute(item.op);
                break;
            default:
                NtSockReady(item.op, item.events);
                break;
        }
        // Poll without blocking after a packet, so that queued packets are retired before the idle
        // procedures get a turn.
        wait = 0;
    }
    if (claimed)
        s_idleClaim.fetch_sub(1);
    NtPortLeaveWorker();
    return 0;
}

} // namespace

std::atomic<bool> g_ntRunning{false};

void NtInitialize()
{
    if (g_ntRunning.load())
        return;
    // Set before the threads exist: a worker that found it false would leave its loop at once.
    g_ntRunning.store(true);
    NtPortCreate();
    // The page mask and the worker count are worked out once and kept through NtDestroy for a
    // later start.
    if (!s_workerCount)
    {
        s_pageSizeMask = (size_t)sysconf(_SC_PAGESIZE) - 1;
        long processors = sysconf(_SC_NPROCESSORS_ONLN);
        if (processors < 1)
            processors = 1;
        // Four processors give 8 workers; sixteen or more give 32.
        s_workerCount = (unsigned)std::min<long>(2 * processors, MAX_WORKERS);
    }
    s_idleClaim.store(-(int)(s_workerCount / 2));
    for (unsigned i = 0; i < s_workerCount; ++i)
        s_workers[i] = ExeThreadCreate(INtWorkerThread, (void*)(uintptr_t)i, u"NtWorker");
    ExeTimerCreate(&s_fileRetryTimer, NtFileRetryTimerProc, EXE_TIMER_NONE, nullptr,
                   NT_TIMER_CONTEXT);
    ExeTimerCreate(&s_idleSocketTimer, NtIdleSocketTimerProc, EXE_TIMER_NONE, nullptr,
                   NT_TIMER_CONTEXT);
}

void NtRequestExit()
{
    ExeEventSet(&s_exitEvent);
}

void NtRun()
{
    // Workers begin with an infinite wait, so these empty items are what first sends them to the
    // idle procedures.
    NtPortPostEmpty(s_workerCount);
    ExeEventWait(&s_exitEvent, EXE_WAIT_INFINITE);
}

void NtDestroy(unsigned waitMs)
{
    if (!g_ntRunning.load())
        return;
    // Files and the listener stop while the workers still run, so that packets can still be
    // dispatched meanwhile.
    NtFileShutdown();
    NtSockStopListener(waitMs);

    // The flag must fall before the posts; a worker woken earlier would see it still set and could
    // go back to an endless wait.
    g_ntRunning.store(false);
    NtPortPostEmpty(s_workerCount);
    for (unsigned i = 0; i < s_workerCount; ++i)
    {
        ExeThreadWaitClose(s_workers[i]);
        s_workers[i] = nullptr;
    }
    // Only after every worker has been waited for, since they use the port until they end.
    NtPortDestroy();

    // Lets NtRun block again after another NtInitialize.
    ExeEventReset(&s_exitEvent);
    ExeTimerDelete(s_fileRetryTimer, EXE_TIMER_DELETE_WAIT);
    ExeTimerDelete(s_idleSocketTimer, EXE_TIMER_DELETE_WAIT);
    s_fileRetryTimer = s_idleSocketTimer = nullptr;
}

void NtSleep(unsigned ms)
{
    ExeAssertCanWait();
    ExeSleepMs(ms);
}

void NtPostCall(ExeIoCallProc proc, void* param)
{
    NtPostedCall* op = NtOpAlloc<NtPostedCall>(nullptr, OP_POSTED_CALL);
    op->proc = proc;
    op->param = param;
    NtPortPost(op, 0, NT_PACKET_COMPLETE);
}

// Page blocks carry their size in a leading page, so the block itself stays page-aligned.
void* NtPageAlloc(size_t bytes)
{
    ASSERT_TEXT(s_pageSizeMask, "s_pageSizeMask");
    // With 4096-byte pages, 5000 bytes round up to 8192 and the mapping takes 12288: the leading
    // page holds that total, which NtPageFree needs for munmap, and the caller's block starts 4096
    // bytes in.
    const size_t pages = (bytes + s_pageSizeMask) & ~s_pageSizeMask;
    const size_t total = pages + s_pageSizeMask + 1;
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        MemOutOfMemory(__FILE__, __LINE__);
    *(size_t*)base = total;
    return (char*)base + s_pageSizeMask + 1;
}

void NtPageFree(void* block)
{
    if (!block)
        return;
    char* base = (char*)block - (s_pageSizeMask + 1);
    munmap(base, *(size_t*)base);
}

ExeTimer* NtFileRetryTimer()
{
    return s_fileRetryTimer;
}

ExeTimer* NtIdleSocketTimer()
{
    return s_idleSocketTimer;
}

void NtDispatch(NtConn* conn, NtOp* op, uint32_t bytes)
{
    ASSERT_TEXT(op->opType < OP_TYPES, "No valid case for switch variable 'opType'");
    switch (op->opType)
    {
        case OP_SOCK_WRITE:
        case OP_SOCK_READ:
        case OP_FILE_READ:
        case OP_FILE_WRITE:
            ASSERT_TEXT(bytes != NT_BYTES_START, "bytes != (dword) -1");
            break;
    }
    // The cases differ in who finishes the operation. Connects and socket reads are left to their
    // handlers, and a file transfer is completed here only when NtFileCompleteRw answers nonzero.
    switch (op->opType)
    {
        case OP_SOCK_CONNECT:
            NtSockCompleteConnect(conn, op, bytes);
            break;
        case OP_SOCK_WRITE:
            NtSockCompleteWrite(conn, op, bytes);
            NtConnCompleteOp(conn, op);
            break;
        case OP_SOCK_READ:
            NtSockCompleteRead(conn, op, bytes);
            break;
        case OP_FILE_READ:
        case OP_FILE_WRITE:
            if (NtFileCompleteRw(conn, op, bytes))
                NtConnCompleteOp(conn, op);
            break;
        case OP_POSTED_CALL:
        {
            NtPostedCall* call = static_cast<NtPostedCall*>(op);
            if (call->proc)
                call->proc(call->param);
            // A posted call has no connection, so it is freed directly instead of going through
            // NtConnCompleteOp.
            ASSERT_TEXT(!op->signalComplete, "!signalComplete");
            NtOpFree(op);
            break;
        }
        case OP_FILE_MARKER:
            NtFileRunMarker(conn, op);
            NtConnCompleteOp(conn, op);
            break;
        case OP_FILE_FLUSH:
            NtFileRunFlush(conn, op);
            NtConnCompleteOp(conn, op);
            break;
        case OP_SOCK_QUEUED_WRITE:
            NtSockStartWrite(op);
            break;
        default: // OP_QUEUED_FILE_WRITE, OP_QUEUED_FILE_READ
            NtFileStartOp(op);
            break;
    }
}
