// Process entry: start, run, shut down.
#include "Base/Rtl/Log.h"

int main(int, char**)
{
    LogMsg(LOG_DEBUG, "Vy: started; nothing to run yet");
    return 0;
}
