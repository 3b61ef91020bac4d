// The deadlock watchdog and the shutdown thread check.
//
// Once ExeThreadSetCheckFlags has enabled the deadlock trigger, a watchdog thread of its own (not
// on the thread list) wakes every 5 seconds, and at once when the process receives SIGQUIT (the
// terminal's Ctrl+\): after a SIGQUIT it writes the deadlock report of every listed thread
// ("Check Deadlock") and the process goes on. ExeThreadShutdown stops the watchdog and reports the
// threads that are still listed 10 seconds after shutdown asked them to stop ("Deadlock on
// shutdown"). Any thread may call these. The deadlock report signals threads by kernel id, under
// the thread list's lock, so it never reaches a thread that has ended.
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    EXE_THREAD_CHECK_DEADLOCK = 0x1, // SIGQUIT writes a deadlock report
};

// flags = (flags | set) & ~clear; a non-zero set starts the watchdog (once per process).
void ExeThreadSetCheckFlags(uint32_t set, uint32_t clear);
uint32_t ExeThreadGetCheckFlags();
// Stops the watchdog (waiting at most waitMs for it), waits for the running threads, then reports
// the ones still listed. Called by the I/O shutdown.
void ExeThreadShutdown(unsigned waitMs);

// The time ExeThreadShutdown waits for running threads (9,999 ms; 0 restores it). Tests only.
void ExeThreadSetShutdownLimitForTests(unsigned ms);
