/*
 * Runs named threads that are kept on a list, and implements CLock, a lock for many readers or one
 * writer. ExeThreadCreate starts a thread and lists its record under s_threadLock; IExeThreadMain
 * passes through that lock, runs the procedure, then unlinks and deletes the record. The caller's
 * handle outlives the record until ExeThreadWaitClose joins the thread. CLock keeps all its counts
 * in one atomic word, with a semaphore to wake readers and an event to wake one writer.
 */
#include "Base/Os/Exe/ExeThread.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeThreadLocal.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstdarg>
#include <new>
#include <unistd.h>

// Allocated apart from the record, because the thread deletes its record at its end while the
// caller still needs the id to join.
struct ExeThread
{
    pthread_t thread;
};

namespace
{

CritSect s_threadLock = CRITSECT_STATIC_INIT;
// Each thread raises both counts itself, so one just created may not be counted yet. The running
// count falls only after the record is gone; the started count never falls.
std::atomic<uint32_t> s_threadsRunning;
std::atomic<uint32_t> s_threadsStarted;
// The must-not-block flag. Thread-local storage needs no slot allocation here.
thread_local int s_tlsFailWaitCall;

void* IExeThreadMain(void* param)
{
    ExeThreadRec* rec = (ExeThreadRec*)param;
    rec->tid.store((uint32_t)gettid());
    // The creator holds the list lock until the record is complete and listed.
    CritSectEnter(&s_threadLock);
    CritSectLeave(&s_threadLock);

    s_threadsStarted.fetch_add(1);
    s_threadsRunning.fetch_add(1);
    ErrThreadAttach(); // fatal signals are reported on a stack of the thread's own
    // The procedure receives the record, not the bare param; it finds param inside.
    const uint32_t result = rec->proc(rec);
    ErrThreadDetach();
    {
        CritSectScope scope(&s_threadLock);
        // Unlinked under the lock before the delete, so code that walks the list with the lock
        // held never meets a freed record.
        IExeThreadList().Unlink(rec);
    }
    delete rec;
    s_threadsRunning.fetch_sub(1);
    return (void*)(uintptr_t)result;
}

} // namespace

CritSect* IExeThreadLock()
{
    return &s_threadLock;
}

// Hold IExeThreadLock() while using the list; threads link and unlink themselves at any time.
TList<ExeThreadRec>& IExeThreadList()
{
    static TLasting<TList<ExeThreadRec>> s_threadList(offsetof(ExeThreadRec, link));
    return *s_threadList;
}

// The new thread owns the record; the caller owns the returned handle and must pass it to
// ExeThreadWaitClose once.
ExeThread* ExeThreadCreate(ExeThreadProc proc, void* param, const char16_t* name)
{
    ExeThreadRec* rec = new ExeThreadRec;
    rec->tid.store(0);
    rec->proc = proc;
    rec->param = param;
    StrCopy(rec->name, name, EXE_THREAD_NAME_CHARS);
    rec->thread = (ExeThread*)ALLOC(sizeof(ExeThread));

    // Held until the return value has been read. Without it a short procedure could finish and
    // delete rec while the lines below still use it.
    CritSectScope scope(&s_threadLock);
    const int rc = pthread_create(&rec->thread->thread, nullptr, IExeThreadMain, rec);
    if (rc)
    {
        LogMsg(LOG_ERROR, "%s (%u)", __FILE__, (unsigned)rc);
        ASSERT_FAIL("_beginthreadex");
    }
    char osName[EXE_THREAD_NAME_CHARS];
    StrToUtf8(osName, rec->name, sizeof(osName));
    // Linux refuses names of more than 15 bytes. The result is ignored, so such a thread runs on
    // without this OS name.
    pthread_setname_np(rec->thread->thread, osName);
    IExeThreadList().Link(rec, LIST_LINK_BEFORE);
    return rec->thread;
}

// Blocks until the thread ends, and discards its result. The handle is freed here and must not be
// used again.
void ExeThreadWaitClose(ExeThread* thread)
{
    ASSERT(thread);
    const int rc = pthread_join(thread->thread, nullptr);
    ASSERT_TEXT(!rc, "pthread_join");
    MemFree(thread);
}

pthread_t ExeThreadGetOsThread(const ExeThread* thread)
{
    return thread->thread;
}

uint32_t ExeThreadRunningCount()
{
    return s_threadsRunning.load();
}

uint32_t ExeThreadStartedCount()
{
    return s_threadsStarted.load();
}

// Affects the calling thread only. It is a plain switch, not a count, so one call with 0 undoes
// any number of earlier calls.
void ExeThreadSetFailWait(int on)
{
    s_tlsFailWaitCall = on;
}

void ExeAssertCanWait()
{
    if (s_tlsFailWaitCall)
        ASSERT_FAIL("AssertCanWait");
}

void ExeFatal(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfVAnsi(text, sizeof(text), format, args);
    va_end(args);
    ErrAssertFail(text, nullptr, 0);
}

CLock::CLock() : m_status(0), m_writerSignalled(0)
{
    // Starts at 0, so a reader that waits sleeps until a leaving writer posts for it.
    const int rc = sem_init(&m_readers, 0, 0);
    ASSERT_TEXT(!rc, "sem_init");
    pthread_mutex_init(&m_writerMutex, nullptr);
    pthread_cond_init(&m_writerCond, nullptr);
}

CLock::~CLock()
{
    // Any reader, writer or waiter still counted makes the word nonzero and fails this.
    ASSERT_TEXT(!m_status.load(), "!m_status");
    sem_destroy(&m_readers);
    pthread_mutex_destroy(&m_writerMutex);
    pthread_cond_destroy(&m_writerCond);
}

namespace
{

void ICLockWaitWriterEvent(CLock* lock)
{
    pthread_mutex_lock(&lock->m_writerMutex);
    // Waits again after a spurious wakeup. Clearing the flag uses up the signal, so one signal
    // lets one writer go on.
    while (!lock->m_writerSignalled)
        pthread_cond_wait(&lock->m_writerCond, &lock->m_writerMutex);
    lock->m_writerSignalled = 0;
    pthread_mutex_unlock(&lock->m_writerMutex);
}

void ICLockSignalWriterEvent(CLock* lock)
{
    pthread_mutex_lock(&lock->m_writerMutex);
    // The flag keeps a signal that comes before the wait. Two signals with no wait between them
    // count as one.
    lock->m_writerSignalled = 1;
    const int rc = pthread_cond_signal(&lock->m_writerCond);
    pthread_mutex_unlock(&lock->m_writerMutex);
    ASSERT_TEXT(!rc, "rc");
}

} // namespace

// New readers queue behind a waiting writer, so a stream of readers cannot hold it off. A thread
// must therefore not enter again while it reads: with a writer waiting, each would wait for the
// other.
void CLockEnterRead(CLock* lock)
{
    uint32_t s = lock->m_status.load();
    for (;;)
    {
        if (s & (CLOCK_WRITERS_WAITING | CLOCK_WRITER_INSIDE))
        {
            if (lock->m_status.compare_exchange_weak(s, s + CLOCK_READER_WAITING))
            {
                // The writer that leaves counts this reader in and posts the semaphore.
                int rc;
                do
                    rc = sem_wait(&lock->m_readers);
                while (rc && errno == EINTR);
                ASSERT_TEXT(!rc, "!rc");
                return;
            }
        }
        else if (lock->m_status.compare_exchange_weak(s, s + 1))
            return;
    }
}

void CLockLeaveRead(CLock* lock)
{
    uint32_t s = lock->m_status.load();
    do
        if (!(s & CLOCK_READERS_INSIDE))
            ASSERT_FAIL("CLock: reader not owned");
    while (!lock->m_status.compare_exchange_weak(s, s - 1));
    // s is the value before the decrement, so 1 means this was the last reader. Only then can a
    // waiting writer get in.
    if ((s & CLOCK_READERS_INSIDE) == 1 && ((s - 1) & CLOCK_WRITERS_WAITING))
        ICLockSignalWriterEvent(lock);
}

void CLockEnterWrite(CLock* lock)
{
    bool counted = false;
    uint32_t s = lock->m_status.load();
    for (;;)
    {
        // A writer that has just arrived may take a free lock ahead of one that was woken; the
        // woken one finds it taken and waits again.
        if (!(s & (CLOCK_READERS_INSIDE | CLOCK_WRITER_INSIDE)))
        {
            // A writer that had counted itself as waiting takes itself off the count in the same
            // step that puts it inside.
            const uint32_t inside = (counted ? s - CLOCK_WRITER_WAITING : s) | CLOCK_WRITER_INSIDE;
            if (lock->m_status.compare_exchange_weak(s, inside))
                return;
            continue;
        }
        if (!counted)
        {
            if (!lock->m_status.compare_exchange_weak(s, s + CLOCK_WRITER_WAITING))
                continue;
            counted = true;
        }
        // Woken by the last reader leaving or by a writer leaving without waiting readers; a
        // signal that came before this wait is kept by the event.
        ICLockWaitWriterEvent(lock);
        s = lock->m_status.load();
    }
}

// Waiting readers go in before waiting writers. The last of those readers to leave then signals
// the next writer, so neither side is shut out.
void CLockLeaveWrite(CLock* lock)
{
    uint32_t s = lock->m_status.load();
    uint32_t waiting;
    for (;;)
    {
        if (!(s & CLOCK_WRITER_INSIDE))
            ASSERT_FAIL("CLock: writer not owned");
        // Waiting readers move inside in the same step.
        waiting = (s & CLOCK_READERS_WAITING) / CLOCK_READER_WAITING;
        // With 3 readers waiting, their field and the writer bit are cleared and 3 is added to the
        // count inside. No writer can slip in before they wake.
        const uint32_t next = (s & ~(CLOCK_WRITER_INSIDE | CLOCK_READERS_WAITING)) + waiting;
        if (lock->m_status.compare_exchange_weak(s, next))
            break;
    }
    if (waiting)
    {
        // One post for each reader counted in above; each wakes already owning its place and does
        // not look at the status again.
        for (uint32_t i = 0; i < waiting; ++i)
            sem_post(&lock->m_readers);
    }
    else if (s & CLOCK_WRITERS_WAITING)
        ICLockSignalWriterEvent(lock);
}
