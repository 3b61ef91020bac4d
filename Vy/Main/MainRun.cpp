// The process entry's three steps. The multimedia-timer resolution that the entry raises on other
// systems needs no counterpart here: the clock is already exact to the millisecond.
#include "Base/Os/Exe/ExeIo.h"
#include "Vy/Main/Main.h"

int MainRun()
{
    MainStart();
    ExeIoRun();
    MainShutdown();
    return 0;
}
