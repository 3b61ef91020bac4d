// The deadlock report: every listed thread is stopped by a signal whose handler stores its
// registers and then waits; the report reads their registers and stacks, writes the dump, and
// lets them go.
//
// While the threads are stopped one of them may hold any lock of the process (the heap's, the
// log's, stdio's, the loader's). So everything that takes a lock happens before they are stopped
// (the machine block, the module list, the file paths) or after they were let go (the crash log);
// in between only system calls and the report's own buffer are used, and a thread that does not
// stop within two seconds is left out rather than waited for.
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

constexpr uint32_t ERR_SUSPEND_WAIT_MS = 2000;

struct IErrSuspendSlot
{
    std::atomic<uint32_t> state; // 0 asked to stop, 1 stopped with its registers stored
    std::atomic<uint32_t> generation; // read by the signal handler, which no lock orders
    uint32_t tid;
    mcontext_t context;
};

IErrSuspendSlot s_slots[ERR_SUSPEND_THREADS];
ErrThreadState s_states[ERR_SUSPEND_THREADS];
char16_t s_names[ERR_SUSPEND_THREADS][EXE_THREAD_NAME_CHARS];
uint32_t s_tids[ERR_SUSPEND_THREADS]; // 0: a thread that never ran, not signalled
uint32_t s_generation;
std::atomic<uint32_t> s_stopGeneration;   // the report that is stopping threads now
std::atomic<uint32_t> s_resumeGeneration; // the last report that let its threads go

long IErrFutexWait(std::atomic<uint32_t>* word, uint32_t value, uint32_t ms)
{
    timespec timeout = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    return syscall(SYS_futex, (uint32_t*)word, FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0);
}

void IErrFutexWake(std::atomic<uint32_t>* word)
{
    syscall(SYS_futex, (uint32_t*)word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

int IErrSuspendSignal()
{
    return SIGRTMIN + 1;
}

void IErrSuspendHandler(int, siginfo_t* info, void* context)
{
    if (info->si_code != SI_QUEUE || !info->si_value.sival_ptr)
        return;
    const int savedErrno = errno;
    IErrSuspendSlot* slot = (IErrSuspendSlot*)info->si_value.sival_ptr;
    const uint32_t generation = slot->generation.load();
    if (generation != s_stopGeneration.load())
    {
        errno = savedErrno; // a request the report has already given up on
        return;
    }
    slot->tid = IErrGetTid();
    memcpy(&slot->context, &((ucontext_t*)context)->uc_mcontext, sizeof(slot->context));
    slot->state.store(1);
    IErrFutexWake(&slot->state);
    for (;;)
    {
        const uint32_t resumed = s_resumeGeneration.load();
        if ((int32_t)(resumed - generation) >= 0)
            break;
        IErrFutexWait(&s_resumeGeneration, resumed, 100);
    }
    errno = savedErrno;
}

void ErrReportDeadlock(TList<ExeThreadRec>& threads)
{
    ErrReport* report = IErrReportAlloc();
    IErrReportSetPaths(report);
    ErrPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrPrintf(report, "%s\r\n", "Check Deadlock");
    ErrWriteMachine(report);

    unsigned count = 0;
    for (ExeThreadRec* rec = threads.Head(); rec && count < ERR_SUSPEND_THREADS; rec = threads.Next(rec))
    {
        // A thread just created sets its id first thing, before it waits for the list's lock.
        uint32_t tid = rec->tid.load();
        for (const uint32_t start = ExeTimeGetMs(); !tid && ExeTimeGetMs() - start < ERR_SUSPEND_WAIT_MS;
             tid = rec->tid.load())
            ExeSleepMs(1);
        s_tids[count] = tid;
        StrCopy(s_names[count], rec->name, EXE_THREAD_NAME_CHARS);
        ++count;
    }

    // Stop them.
    const uint32_t generation = ++s_generation;
    s_stopGeneration.store(generation);
    // The caller holds the thread list's lock, so every listed thread is still running its
    // procedure or waiting to start it; each is signalled by its kernel id within this process,
    // which fails harmlessly for a thread that has ended rather than touching its freed record.
    const uint32_t self = IErrGetTid();
    const pid_t process = getpid();
    bool asked[ERR_SUSPEND_THREADS];
    for (unsigned i = 0; i < count; ++i)
    {
        IErrSuspendSlot& slot = s_slots[i];
        slot.generation.store(generation);
        slot.state.store(0);
        asked[i] = false;
        if (s_tids[i] == self)
        {
            ucontext_t uc;
            getcontext(&uc);
            slot.tid = IErrGetTid();
            memcpy(&slot.context, &uc.uc_mcontext, sizeof(slot.context));
            slot.state.store(1);
            continue;
        }
        if (!s_tids[i])
            continue;
        siginfo_t info;
        memset(&info, 0, sizeof(info));
        info.si_signo = IErrSuspendSignal();
        info.si_code = SI_QUEUE;
        info.si_pid = process;
        info.si_uid = getuid();
        info.si_value.sival_ptr = &slot;
        asked[i] = !syscall(SYS_rt_tgsigqueueinfo, process, (pid_t)s_tids[i], info.si_signo, &info);
    }
    const uint32_t deadline = ExeTimeGetMs() + ERR_SUSPEND_WAIT_MS;
    for (unsigned i = 0; i < count; ++i)
    {
        while (asked[i] && !s_slots[i].state.load())
        {
            const int32_t left = (int32_t)(deadline - ExeTimeGetMs());
            if (left <= 0)
                break;
            IErrFutexWait(&s_slots[i].state, 0, (uint32_t)left);
        }
        s_states[i].valid = s_slots[i].state.load();
        s_states[i].tid = s_states[i].valid ? s_slots[i].tid : 0;
        if (s_states[i].valid)
            memcpy(&s_states[i].context, &s_slots[i].context, sizeof(s_states[i].context));
    }
    s_stopGeneration.store(0);

    // Read them while they stand still.
    for (unsigned i = 0; i < count; ++i)
    {
        if (s_states[i].valid)
            ErrWriteThread(report, s_states[i].tid, s_names[i], s_states[i].context, 1, nullptr);
        else
            ErrPrintf(report, "*--> %SThread <--*\r\n(did not stop)\r\n\r\n", s_names[i]);
    }
    ErrWriteDump(report, s_states, count, nullptr);

    // Let them go, then write what was gathered.
    s_resumeGeneration.store(generation);
    IErrFutexWake(&s_resumeGeneration);
    ErrWriteLogFile(report);
    IErrReportFree(report);
}
