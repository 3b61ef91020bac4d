// Idle procedures: the work that I/O workers do when they have no completion to retire.
//
// Each procedure takes (now in ms, worker number from 1) and answers how long the calling worker
// may wait for its next completion before calling again: 0 = call again at once, ~0u = no
// deadline. The workers call the whole list at most half of them at a time, with no property
// context current and free to block; a procedure registered once may therefore run on several
// workers at once and guards its own state. The event scheduler registers itself here.
//
// Threads: any thread may add and remove, also from inside a procedure. Registering the first
// procedure starts the I/O layer (ExeIoInitialize).
#pragma once

#include "Base/Rtl/Types.h"

using ExeIdleProc = uint32_t (*)(uint32_t nowMs, unsigned worker);

constexpr uint32_t EXE_IDLE_NO_DEADLINE = 0xFFFFFFFF;

void ExeIdleProcAdd(ExeIdleProc proc);
// Removes one registration of proc; an unknown proc changes nothing.
void ExeIdleProcRemove(ExeIdleProc proc);
// Runs every registered procedure and answers the smallest delay; for the I/O workers only.
uint32_t ExeIdleProcsRun(uint32_t nowMs, unsigned worker);
