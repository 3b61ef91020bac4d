// Shared by the files of the timer, idle and I/O front-end modules of Base/Os/Exe only.
#pragma once

#include "Base/Rtl/Types.h"

// Number of registered idle procedures (the timer shutdown checks that none is left).
unsigned IExeIdleProcCount();

// Fails "NotifyProc" while a protocol registration is left.
void IExeIoProtocolCheckEmpty();
