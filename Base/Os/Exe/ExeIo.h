// The I/O front end and the process's run loop.
//
// One door to the asynchronous machinery of Base/Os/Exe/Nt: a pool of "NtWorker" threads that
// retire file and socket completions in order and, whenever they have nothing to retire, run the
// idle procedures (ExeIdle.h), which is where all engine work happens. The main thread parks in
// ExeIoRun until someone calls ExeRequestExit.
//
// Threads: every function here may be called from any thread, except that ExeSleep fails the
// assertion "AssertCanWait" on a worker (workers must never block; idle procedures may). The
// layer starts on first use (ExeIoInitialize, also called by IoFileOpen, IoSocketConnect,
// IoSocketListen, ExeIdleProcAdd, ExeAddrLookup and ExeIoRun) and stops in ExeIoShutdown, which
// is registered with the exit list on first start and may be called earlier (tests); a later use
// starts it again.
//
// Cost: ExeIoPostCall and the counters are cheap (a queue push, an atomic); initialise and
// shutdown start and join threads.
//
// The layer's threads: "NtWorker" (two per processor, at most 32) retires file and socket
// completions and runs the idle procedures, at most half of the workers at once; "ExeTimer" runs
// timers (ExeTimer.h); "NtListen" accepts connections and enforces connect time limits;
// "ExeLookup" resolves host names (ExeAddr.h). Every file and socket operation retires in issue
// order, and notify procedures run on workers, never under a lock of the layer (IoFile.h,
// IoSocket.h). Everything the shutdown touches (thread list, timer state, lookup state, the file,
// listen, connect and idle lists, the protocol table) lives in never-destroyed storage
// (Base/Rtl/Lasting.h), so no static destructor runs before it at exit.
#pragma once

#include "Base/Rtl/Types.h"

// I/O performance counters (IoPerfGetCounter).
enum ExeIoPerf : unsigned
{
    IOPERF_UNUSED = 0,
    IOPERF_THREADS_RUNNING = 1,
    IOPERF_THREADS_STARTED = 2,
    IOPERF_CONNECTS_PENDING = 3,
    IOPERF_CONNECTS_STARTED = 4,
    IOPERF_CONNECTIONS_ACCEPTED = 5,
    IOPERF_SOCKETS_BACKLOG_DROPPED = 6,
    IOPERF_IDLE_SOCKETS_CLOSED = 7,
    IOPERF_SOCKET_BYTES_WRITING = 8,
    IOPERF_SOCKET_BYTES_QUEUED = 9,
    IOPERF_SOCKETS_ALIVE = 10,
    IOPERF_FILE_BYTES_READING = 11,
    IOPERF_FILE_BYTES_WRITING = 12,
    IOPERF_FILES_ALIVE = 13,
    IOPERF_LOOKUPS_PENDING = 14,
    IOPERF_LOOKUPS_STARTED = 15,
    IOPERF_UNKNOWN_PROTOCOL = 16,
    NUM_IOPERF_COUNTERS = 17,
};

// Starts the layer once: exit event, completion queue, workers, the file-retry and idle-socket
// timers.
void ExeIoInitialize();

// Wakes every worker (so the idle procedures start running), then waits for ExeRequestExit.
// Returns at once when exit was already requested.
void ExeIoRun();

// Signals the exit event; any thread, any number of times.
void ExeRequestExit();

// The status the process ends with: 0 until a failure sets one; the first non-zero status set
// stays (a later one does not hide the cause that ended the run). Any thread; async-signal-safe.
void ExeSetExitStatus(int status);
int ExeGetExitStatus();
// Tests: the status back to 0, so that the next one set is kept.
void ExeResetExitStatusForTests();

// Sleeps; fails "AssertCanWait" on a worker.
void ExeSleep(unsigned ms);

// Stops file and socket activity, the listener, the workers, the timer thread and the lookup
// thread, then checks that no thread is left. Runs from the exit list.
void ExeIoShutdown();

// Current value of counter id; id must be below NUM_IOPERF_COUNTERS.
uint32_t IoPerfGetCounter(unsigned id);
// Adds delta to counter id (atomic); for the modules of the I/O layer.
void IoPerfAdd(unsigned id, int delta);

// Runs proc(param) later on a worker. A null proc is accepted and does nothing.
using ExeIoCallProc = void (*)(void* param);
void ExeIoPostCall(ExeIoCallProc proc, void* param);

// Committed read-write pages, rounded up to whole pages; running out is the out-of-memory stop.
void* ExeIoPageAlloc(size_t bytes);
void ExeIoPageFree(void* block);

// Protocol table: routes accepted connections of ports without their own notify procedure by
// their first bytes (IoSocket.h). A registration matches a header whose protocol id and second
// selector are equal to its own and whose first selector equals its own, or any when its own is
// 0. Every registration must be removed before ExeIoShutdown (assertion "NotifyProc").
struct NtSock;
using IoSocketNotifyProc = int (*)(NtSock* sock, unsigned code, void* notice, void** userSlot);
void ExeIoRegisterProtocol(unsigned protocolId, uint32_t selector1, uint32_t selector2,
                           IoSocketNotifyProc notify);
void ExeIoUnregisterProtocol(unsigned protocolId, uint32_t selector1, uint32_t selector2);

// The registration that the first bytes of a connection name.
struct ExeIoProtocolMatch
{
    IoSocketNotifyProc notify;
    unsigned headerBytes;
    unsigned protocolId;
    uint32_t selector1;
    uint32_t selector2;
};
// 1 and the match, or 0 (counter IOPERF_UNKNOWN_PROTOCOL grows when the bytes name a header but
// no registration).
int ExeIoLookupProtocol(const void* data, unsigned bytes, ExeIoProtocolMatch* match);
