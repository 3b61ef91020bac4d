// Process-wide services: the command line, the single-instance lock and GUIDs.
//
// OsCmdGetLine answers the process's command line as one UTF-16 text in the usual quoting
// (arguments with blanks in double quotes), captured once on first use. OsSingleInstance keeps a
// second copy of the game from running: the lock is a lock file named after the window title,
// held for the life of the process; a copy that finds it held asks the window layer to bring the
// running copy's window forward, or waits for the lock. Any thread; the single-instance wait
// blocks up to 60 s.
#pragma once

#include "Base/Rtl/Types.h"

struct Guid;

const char16_t* OsCmdGetLine();

// 0 when this is the only running copy (the lock is now held); 1 when another copy runs, or when
// the check failed (*failed = 1).
int OsSingleInstance(const char* windowTitle, int* failed);

// Finds a running copy's window by its title and brings it forward; 1 when it did. The window
// layer installs it; without one the wait for the lock decides.
using OsInstanceFindProc = int (*)(const char* windowTitle);
void OsSingleInstanceSetFindProc(OsInstanceFindProc proc);

// Tests: releases the locks this process holds.
void OsSingleInstanceResetForTests();

// 1 and a new random GUID, or 0 and 16 zero bytes.
int OsCreateGuid(Guid* guid);
