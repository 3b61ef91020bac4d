// The live context at rest: what the interface tells the scheduler when it has nothing to draw,
// and what it reads to know whether anything reached it.
//
// Threads: the thread running the live context, while it runs.
#pragma once

#include "Base/Rtl/Types.h"

// The live context has nothing to draw: its worker may wait up to `ms` (at most 250) for input or
// a post (OsInputWait) before the context runs again; the context's next timer and events already
// queued shorten the wait. Ignored in the scheduler's test mode.
void EventSetIdle(uint32_t ms);
// Events the current context dispatched, other than the tick and the update: a count that moves
// whenever input, a post or a timer reached it.
uint32_t EventGetDispatchCount();
