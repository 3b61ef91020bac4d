// The program's end asked for from outside: SIGTERM, SIGINT (the terminal's Ctrl+C) and SIGHUP
// (the terminal went away).
//
// ExeQuitInstall catches the three signals. The first one that arrives sets the exit status to
// 128 + its number (ExeSetExitStatus, ExeIo.h), and a thread of its own (not on the thread list)
// logs it and calls the quit procedure once, which starts the program's orderly exit: whatever is
// open is closed and flushed as at any other end. The handler itself only records the signal and
// wakes that thread. A second signal while the program ends has the system's default action at
// once (a user who asks again means now). SIGQUIT is the deadlock watchdog's (ErrWatchdog.h).
//
// Threads: the quit procedure runs on the quit thread; anything may ask ExeQuitGetSignal.
#pragma once

#include "Base/Rtl/Types.h"

// Without a procedure the quit thread calls ExeRequestExit. Installs once; later calls only change
// the procedure.
using ExeQuitProc = void (*)(int signal);
void ExeQuitInstall(ExeQuitProc proc);
// The signal that asked the program to end, or 0; it reads as 0 until the quit thread has logged it.
int ExeQuitGetSignal();
