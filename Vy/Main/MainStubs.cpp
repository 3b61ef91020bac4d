// Stand-ins for the subsystems the start-up calls before they exist. Each goes when its module
// lands; until then the client starts, says what it cannot do and ends cleanly.
#include "Base/Rtl/Log.h"
#include "Vy/Main/MainLocal.h"

#include <cstdio>

int DownloadStartup()
{
    // No file client yet, so no server is ever reached: the start ends here.
    LogMsg(LOG_ERROR, "Download: cannot reach the file servers, shutting down.");
    fprintf(stderr, "Orrendel cannot reach the file servers; shutting down.\n");
    return 0;
}

void DownloadShutdown()
{
}
