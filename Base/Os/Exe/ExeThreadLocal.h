// Private to the OS layer's core: the thread list and its lock, for the deadlock watchdog and the
// shutdown check. The lock is held while a report of the listed threads is written, so thread
// start and thread end wait for it.
#pragma once

#include "Base/Os/Exe/ExeThread.h"

struct CritSect;

CritSect* IExeThreadLock();
TList<ExeThreadRec>& IExeThreadList();
