// Events: a flag that threads can wait on, as the OS layer's waits need it (the exit event, the
// wake events of the timer, listener and lookup threads, completion signals).
//
// A manual-reset event stays set until reset and releases every waiter; an auto-reset event
// releases one waiter and clears itself. Any thread may set; waiting may block and so belongs to
// threads allowed to wait (the callers check "AssertCanWait" where the rule applies).
#pragma once

#include "Base/Rtl/Types.h"

#include <pthread.h>

struct ExeEvent
{
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int manualReset;
    int signalled;
    int monotonic; // the clock of timed waits: 1 monotonic, 0 real time
};

// Constant initialiser for a process-wide event usable before any initialiser runs:
//   static ExeEvent s_exit = EXE_EVENT_STATIC_INIT(1);
#define EXE_EVENT_STATIC_INIT(manualReset)                                                         \
    {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, (manualReset), 0, 0}

constexpr unsigned EXE_WAIT_INFINITE = 0xFFFFFFFF;

void ExeEventInit(ExeEvent* event, int manualReset, int signalled);
void ExeEventDestroy(ExeEvent* event);
void ExeEventSet(ExeEvent* event);
void ExeEventReset(ExeEvent* event);
// 1 when the event was (or became) set within waitMs (EXE_WAIT_INFINITE: no limit), else 0.
int ExeEventWait(ExeEvent* event, unsigned waitMs);
