// Process entry: start, run, shut down.
#include "Vy/Main/Main.h"

int main(int, char**)
{
    MainStart();
    // The run step (the main thread parking until exit is requested) joins with the I/O layer.
    MainShutdown();
    return 0;
}
