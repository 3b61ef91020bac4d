// Stand-ins for the subsystems the start-up calls before they exist. Each goes when its module
// lands; until then the client starts, says what it cannot do and ends cleanly.
#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Main/MainLocal.h"
#include "Vy/Pref/PrConst.h"

#include <cstdio>

int UiContextStart(LogQueue*, const void*)
{
    // Without an interface there is no game to run: the client ends here.
    LogMsg(LOG_ERROR, "Interface: not available in this build, shutting down.");
    fprintf(stderr, "Orrendel is up to date; its game interface is not part of this build.\n");
    EventQuit();
    return 0;
}

void UiStartup()
{
}

void UiShutdown()
{
}

void UiSetFrameRateLimit(unsigned)
{
}

void UiPrefGetMapping(unsigned, const PrefMapping** table, unsigned* count)
{
    *table = nullptr;
    *count = 0;
}

void CompositeCacheInit()
{
}

void CompositeReleaseAll()
{
}
