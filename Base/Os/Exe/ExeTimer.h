// Timers: procedures called later on the "ExeTimer" thread.
//
// One thread keeps every armed timer in a priority queue by due time (32-bit milliseconds of
// ExeTimeGetMs, compared by wrapping difference) and calls each procedure when it falls due, with
// the timer's property context current and no lock held. The procedure's answer says when to call
// it again: EXE_TIMER_NONE (-1) = not until re-armed, 0 or more = after that many ms; any other
// negative value is logged once per timer ("ExeTimer: negative sleep from %p") and taken as
// 120,000 ms. Procedures run one at a time and may create, set and delete timers, their own too.
//
// Threads: any thread may call everything here; ExeTimerDelete with EXE_TIMER_DELETE_WAIT may
// block and so fails "AssertCanWait" on an I/O worker. A deleted timer never fires again and is
// freed by the timer thread. Costs: O(log n) per arm; the first create starts the thread.
#pragma once

#include "Base/Rtl/Types.h"

struct ExeTimer;
struct PropContext;

using ExeTimerProc = int (*)(void* param);

constexpr int EXE_TIMER_NONE = -1;

enum : unsigned
{
    EXE_TIMER_SET_EARLIER_ONLY = 1, // ExeTimerSet: move an armed timer only to an earlier time
    EXE_TIMER_DELETE_WAIT = 1,      // ExeTimerDelete: wait while its procedure runs
};

// Creates a timer and writes it to *timer before it can fire; arms it unless delayMs is
// EXE_TIMER_NONE.
void ExeTimerCreate(ExeTimer** timer, ExeTimerProc proc, int delayMs, void* param,
                    PropContext* context);

// Arms, re-arms or (EXE_TIMER_NONE) disarms; with EXE_TIMER_SET_EARLIER_ONLY an armed timer moves
// only to an earlier due time and EXE_TIMER_NONE leaves it armed.
void ExeTimerSet(ExeTimer* timer, int delayMs, unsigned flags);

// Hands the timer to the timer thread for freeing. With EXE_TIMER_DELETE_WAIT the call returns
// once no procedure equal to this timer's runs, except when called from the timer thread itself
// (from inside a procedure), which never waits for itself.
void ExeTimerDelete(ExeTimer* timer, unsigned flags);

// Stops the timer thread (waitMs: ~0u = no limit). No timer may still be armed and no idle
// procedure registered.
void ExeTimerShutdown(unsigned waitMs);
