// The platform layer without the store platform's client library: every query answers as when
// the platform is not running.
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Net/Gc/NetGameClient.h"

#include <cstring>

int GcPlatformStart(int* error, GcPlatformCallback, void*)
{
    if (error)
        *error = 0;
    return 0;
}

void GcPlatformShutdown() {}

void GcPlatformGetInfo(GcPlatformInfo* info)
{
    memset(info, 0, sizeof(*info));
    OsSystemInfo system;
    OsGetSystemInfo(&system);
    info->memoryMb = system.memoryMb;
    info->processors = system.processors;
    StrCopy(info->name, GcPlatformIsSteamDeck() ? u"Steam Deck" : u"Windows", 16);
    StrPrintf(info->userAgent, 128, u"%s/%u.0 (Win32)", ProductGetShortName(), BuildGetId());
}

uint32_t GcPlatformIsSteamDeck()
{
    return 0;
}

const char16_t* GcPlatformGetProviderName()
{
    return u"Steam";
}

const char* GcPlatformGetUserId()
{
    return "";
}

int GcPlatformNeedsNotice()
{
    return 0;
}

unsigned GcPlatformCanStoreLogin()
{
    return ProductGetId();
}

void GcPlatformPump() {}
