// Waiting for input: an idle interface thread blocks until the X server has something for it, or
// another thread wakes it, instead of polling.
//
// Threads: OsInputWake from any thread; OsInputWait from the thread that pumps the input.
#pragma once

#include "Base/Rtl/Types.h"

// Blocks the calling thread until input may be waiting (an event from the X server, one already
// read into the connection's queue, a queued input record) or OsInputWake was called, at most
// timeoutMs: 1 when woken, 0 at the timeout. Without a display only the wake ends it early.
int OsInputWait(uint32_t timeoutMs);
// Ends the current or next OsInputWait at once.
void OsInputWake();
