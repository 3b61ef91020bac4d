// The process entry's three steps. The multimedia-timer resolution that the entry raises on other
// systems needs no counterpart here: the clock is already exact to the millisecond.
#include "Base/Os/Exe/ExeIo.h"
#include "Vy/Main/Main.h"

int MainRun()
{
    MainStartup();
    ExeIoRun();
    MainShutdown();
    // The I/O workers and the threads of the layer stop before main returns: the exit routines of
    // libraries (OpenSSL's among them) must not run while one of them may still use the library.
    ExeIoShutdown();
    return ExeGetExitStatus();
}
