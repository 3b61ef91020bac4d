// The deadlock watchdog and the check of the threads that outlive shutdown.
#include "Base/Os/Exe/ErrDump/ErrWatchdog.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeThreadLocal.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Log.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace
{

constexpr unsigned WATCHDOG_WAKE_MS = 5000;
constexpr unsigned SHUTDOWN_LIMIT_MS = 9999;
constexpr unsigned SHUTDOWN_STEP_MS = 10;

std::atomic<uint32_t> s_checkFlags;
std::atomic<int> s_started;
std::atomic<int> s_stop;
std::atomic<int> s_triggered; // a SIGQUIT arrived since the last wake-up
sem_t s_wake;                 // the watchdog's wake event
pthread_t s_watchdog;
unsigned s_shutdownLimitMs = SHUTDOWN_LIMIT_MS;

// Limited to what a signal handler may do: set a flag and post the semaphore. errno is restored
// because the interrupted code may be about to read it.
void IExeQuitHandler(int)
{
    const int savedErrno = errno;
    s_triggered.store(1);
    sem_post(&s_wake);
    errno = savedErrno;
}

void* IExeWatchdogMain(void*)
{
    ErrThreadAttach();
    for (;;)
    {
        timespec until;
        // sem_timedwait takes an absolute CLOCK_REALTIME time. It is computed once per round, so
        // retries after EINTR do not lengthen the wait.
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += WATCHDOG_WAKE_MS / 1000;
        while (sem_timedwait(&s_wake, &until) && errno == EINTR)
            ;
        if (s_stop.load())
            break;
        CritSectScope scope(IExeThreadLock());
        // The exchange consumes the trigger, so several SIGQUITs before a wake-up give one report.
        // While the flag is off the exchange is not reached and the trigger stays pending.
        if ((s_checkFlags.load() & EXE_THREAD_CHECK_DEADLOCK) && s_triggered.exchange(0))
            ErrReportDeadlock(IExeThreadList());
    }
    ErrThreadDetach();
    return nullptr;
}

} // namespace

// A bit in both masks ends up cleared, yet a non-zero set still starts the watchdog. The exchange
// on s_started lets one of several concurrent callers do so.
void ExeThreadSetCheckFlags(uint32_t set, uint32_t clear)
{
    uint32_t flags = s_checkFlags.load();
    while (!s_checkFlags.compare_exchange_weak(flags, (flags | set) & ~clear))
        ;
    if (!set || s_started.exchange(1))
        return;

    // The semaphore must exist before the handler and the thread, which both use it.
    if (sem_init(&s_wake, 0, 0))
        ExeFatal("CreateEvent %#x", (unsigned)errno);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = IExeQuitHandler;
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGQUIT, &action, nullptr);
    // Started directly, not through ExeThreadCreate: the watchdog is not on the thread list it
    // reports. Its priority stays the normal one: raising it needs rights a player does not have.
    const int rc = pthread_create(&s_watchdog, nullptr, IExeWatchdogMain, nullptr);
    if (rc)
        ExeFatal("_beginthreadex %#x", (unsigned)rc);
    pthread_setname_np(s_watchdog, "ExeWatchdog");
}

uint32_t ExeThreadGetCheckFlags()
{
    return s_checkFlags.load();
}

void ExeThreadSetShutdownLimitForTests(unsigned ms)
{
    s_shutdownLimitMs = ms ? ms : SHUTDOWN_LIMIT_MS;
}

void ExeThreadShutdown(unsigned waitMs)
{
    if (s_started.load())
    {
        s_stop.store(1);
        sem_post(&s_wake);
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += waitMs / 1000;
        until.tv_nsec += (long)(waitMs % 1000) * 1000000;
        // tv_nsec must stay below one second: 1500 ms added at .7 s gives 1200000000, which
        // becomes one more second and 200000000.
        if (until.tv_nsec >= 1000000000)
        {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        // The semaphore is destroyed only once the join proves that the watchdog no longer waits
        // on it. Clearing both flags then allows a later start.
        if (!pthread_timedjoin_np(s_watchdog, nullptr, &until))
        {
            sem_destroy(&s_wake);
            struct sigaction action;
            memset(&action, 0, sizeof(action));
            action.sa_handler = SIG_DFL;
            sigaction(SIGQUIT, &action, nullptr);
            s_stop.store(0);
            s_started.store(0);
        }
        else
            pthread_detach(s_watchdog); // still writing a report: it ends on its own
    }

    unsigned spent = 0;
    // Time is counted in sleep steps, not measured. With the limit of 9999 the loop sleeps at most
    // 1000 times, about 10 seconds.
    while (ExeThreadRunningCount() && spent <= s_shutdownLimitMs)
    {
        ExeSleepMs(SHUTDOWN_STEP_MS);
        spent += SHUTDOWN_STEP_MS;
    }

    CritSectScope scope(IExeThreadLock());
    if (!IExeThreadList().IsEmpty())
    {
        LogMsg(LOG_ERROR, "Deadlock on shutdown");
        ErrReportDeadlock(IExeThreadList());
    }
}
