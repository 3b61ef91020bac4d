// Threads, the reader lock, the must-not-block flag and the fatal formatted stop.
//
// Every thread the client starts for its own work comes from ExeThreadCreate: it carries a name
// (at most 15 characters, also set as the OS thread name) and stays on the process-wide thread
// list for as long as its procedure runs, so that a stuck process can be reported thread by
// thread. Creating a thread is costly (an OS thread); everything else here is cheap. Any thread
// may call everything; the creator of a thread owns its handle and must close it with
// ExeThreadWaitClose.
//
// CLock is a counting reader lock whose readers take no OS lock while no writer is involved; its
// status word keeps the layout below. Threads that must never block (the completion-port
// workers) set the must-not-block flag; every operation that may block calls ExeAssertCanWait.
// Failures of thread creation, lock misuse and blocking where it is forbidden are assertions.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

#include <atomic>
#include <pthread.h>
#include <semaphore.h>

struct ExeThread; // the OS thread behind a handle; owned by the creator
struct ExeThreadRec;

// Reads its parameter from the record; the result is the thread's exit code.
using ExeThreadProc = uint32_t (*)(ExeThreadRec* rec);

constexpr unsigned EXE_THREAD_NAME_CHARS = 16; // 15 characters and the terminator

// One per started thread, from ExeThreadCreate until its procedure returns (the thread frees it).
struct ExeThreadRec
{
    TLink link; // in the thread list
    ExeThreadProc proc;
    ExeThread* thread;
    void* param;
    char16_t name[EXE_THREAD_NAME_CHARS];
    std::atomic<uint32_t> tid; // the kernel's id of the thread, set first thing when it runs
};

// Starts a named thread running proc; the record is on the thread list before proc runs.
ExeThread* ExeThreadCreate(ExeThreadProc proc, void* param, const char16_t* name);
// Waits without time limit for the thread to end, then closes the handle.
void ExeThreadWaitClose(ExeThread* thread);
// The pthread behind a handle (the deadlock report reaches listed threads through it).
pthread_t ExeThreadGetOsThread(const ExeThread* thread);

// Threads inside their procedure, and threads ever started (I/O performance counters 1 and 2).
uint32_t ExeThreadRunningCount();
uint32_t ExeThreadStartedCount();

// Sets or clears the calling thread's must-not-block flag.
void ExeThreadSetFailWait(int on);
// Asserts "AssertCanWait" on a thread whose must-not-block flag is set.
void ExeAssertCanWait();

// Formats into 256 characters and stops with that text as the assertion expression.
[[noreturn]] void ExeFatal(const char* format, ...);

// Status word: bits 0-9 readers inside, bits 10-19 readers waiting, bits 20-29 writers waiting,
// bit 31 a writer inside. Readers wait while any of bits 20-29 and 31 are set.
enum : uint32_t
{
    CLOCK_READERS_INSIDE = 0x000003FF,
    CLOCK_READER_WAITING = 0x00000400,
    CLOCK_READERS_WAITING = 0x000FFC00,
    CLOCK_WRITER_WAITING = 0x00100000,
    CLOCK_WRITERS_WAITING = 0x3FF00000,
    CLOCK_WRITER_INSIDE = 0x80000000,
};

class CLock
{
public:
    CLock();
    ~CLock(); // asserts "!m_status"
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    std::atomic<uint32_t> m_status;
    sem_t m_readers; // waiting readers sleep here (at most 1024)
    // The waiting writer's auto-reset event.
    pthread_mutex_t m_writerMutex;
    pthread_cond_t m_writerCond;
    int m_writerSignalled;
};

void CLockEnterRead(CLock* lock);
void CLockLeaveRead(CLock* lock); // asserts "CLock: reader not owned" without a reader inside
// Exclusive side: a writer counts itself in bits 20-29 while it waits, holds bit 31 while inside,
// and on leaving admits the waiting readers (or wakes a waiting writer).
void CLockEnterWrite(CLock* lock);
void CLockLeaveWrite(CLock* lock);
