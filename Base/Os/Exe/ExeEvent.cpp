/*
 * A flag guarded by a mutex, with a condition variable that wakes its waiters. Set and reset
 * change the flag under the mutex and a wait tests it there, so a set made before the wait begins
 * is still seen.
 */
#include "Base/Os/Exe/ExeEvent.h"

#include "Base/Rtl/Err.h"

#include <cerrno>
#include <ctime>

void ExeEventInit(ExeEvent* event, int manualReset, int signalled)
{
    pthread_mutex_init(&event->mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // The deadline in ExeEventWait must use the clock the condition variable was given, which the
    // monotonic field records.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&event->cond, &attr);
    pthread_condattr_destroy(&attr);
    event->manualReset = manualReset;
    event->signalled = signalled;
    event->monotonic = 1;
}

void ExeEventDestroy(ExeEvent* event)
{
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
}

void ExeEventSet(ExeEvent* event)
{
    pthread_mutex_lock(&event->mutex);
    event->signalled = 1;
    if (event->manualReset)
        pthread_cond_broadcast(&event->cond);
    else
        pthread_cond_signal(&event->cond);
    pthread_mutex_unlock(&event->mutex);
}

void ExeEventReset(ExeEvent* event)
{
    pthread_mutex_lock(&event->mutex);
    event->signalled = 0;
    pthread_mutex_unlock(&event->mutex);
}

int ExeEventWait(ExeEvent* event, unsigned waitMs)
{
    timespec deadline{};
    if (waitMs != EXE_WAIT_INFINITE)
    {
        clock_gettime(event->monotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME, &deadline);
        deadline.tv_sec += waitMs / 1000;
        deadline.tv_nsec += (long)(waitMs % 1000) * 1000000;
        // The timed wait rejects nanoseconds of a billion or more: 1500 ms from 2.7 s gives 3 s
        // and 1200000000 ns, carried to 4.2 s.
        if (deadline.tv_nsec >= 1000000000)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000;
        }
    }
    pthread_mutex_lock(&event->mutex);
    // Wake-ups can be spurious, or another waiter may have cleared an auto-reset event first.
    while (!event->signalled)
    {
        if (waitMs == EXE_WAIT_INFINITE)
            pthread_cond_wait(&event->cond, &event->mutex);
        else if (pthread_cond_timedwait(&event->cond, &event->mutex, &deadline) == ETIMEDOUT)
            break;
    }
    const int result = event->signalled;
    if (result && !event->manualReset)
        event->signalled = 0;
    pthread_mutex_unlock(&event->mutex);
    return result;
}
