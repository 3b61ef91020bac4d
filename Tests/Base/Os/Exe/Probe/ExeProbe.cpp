// Starts the I/O layer, does what its argument names, and returns from main without shutting the
// layer down: the exit routine does that.
//   initialize  only starts the layer
//   timer       also creates a timer and deletes it before it fires
//   run         runs the run loop until a posted call asks it to end (the client's own path)
//   assert      fails an assertion after starting the layer (the report's folder is not set)
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Prop.h"

#include <cstring>

namespace
{

int IProbeTimer(void*)
{
    return EXE_TIMER_NONE;
}

void IProbeExit(void*)
{
    ExeRequestExit();
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "initialize";
    PropStartup();
    ExeIoInitialize();
    if (!strcmp(mode, "timer"))
    {
        ExeTimer* timer = nullptr;
        ExeTimerCreate(&timer, IProbeTimer, 60000, nullptr, nullptr);
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    }
    else if (!strcmp(mode, "run"))
    {
        ExeIoPostCall(IProbeExit, nullptr);
        ExeIoRun();
    }
    else if (!strcmp(mode, "assert"))
        ASSERT_FAIL("probe");
    else if (strcmp(mode, "initialize"))
        return 2;
    return 0;
}
