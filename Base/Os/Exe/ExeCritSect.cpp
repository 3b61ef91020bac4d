/*
 * Wraps a recursive pthread mutex and asserts that creating, locking and unlocking it succeed.
 * Each enter needs its own leave on the same thread, and a section must be free when it is
 * destroyed.
 */
#include "Base/Os/Exe/ExeCritSect.h"

#include "Base/Rtl/Err.h"

CritSect* CritSectInit(CritSect* section)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&section->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    ASSERT_TEXT(!rc, "pthread_mutex_init");
    return section;
}

void CritSectDestroy(CritSect* section)
{
    pthread_mutex_destroy(&section->mutex);
}

void CritSectEnter(CritSect* section)
{
    const int rc = pthread_mutex_lock(&section->mutex);
    ASSERT_TEXT(!rc, "pthread_mutex_lock");
}

void CritSectLeave(CritSect* section)
{
    const int rc = pthread_mutex_unlock(&section->mutex);
    ASSERT_TEXT(!rc, "pthread_mutex_unlock");
}
