// The platform layer. This system has no store platform client library, so the layer runs
// without one unless a test installs a fake: then it answers like a running platform.
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"

#include <cstring>

namespace
{
// Borrowed, not owned: the pointer is kept as given, so the fake must live as long as the layer
// may use it. Shutdown leaves it in place, and a later start can use it again.
const GcPlatformFake* s_fake;
bool s_started;
GcPlatformCallback s_callback;
void* s_callbackUser;
// Heap copy of the ticket as hex text, or null. Pointers given out by GcPlatformGetWebTicket or
// the callback end with the next request, cancel or shutdown.
char* s_ticket;

void IFreeTicket()
{
    MemFree(s_ticket);
    // Cleared so that the next request or shutdown does not free the same block twice.
    s_ticket = nullptr;
}
} // namespace

void GcPlatformSetFakeForTests(const GcPlatformFake* fake)
{
    s_fake = fake;
}

int GcPlatformStart(int* error, GcPlatformCallback callback, void* user)
{
    if (error)
        *error = 0;
    // The start fails here with *error still 0, so the caller must go by the return value.
    if (!s_fake)
        return 0;
    s_started = true;
    s_callback = callback;
    s_callbackUser = user;
    return 1;
}

void GcPlatformShutdown()
{
    IFreeTicket();
    s_started = false;
    s_callback = nullptr;
}

void GcPlatformRequestWebTicket()
{
    ASSERT_TEXT(s_started, "s_steamManager");
    IFreeTicket();
    if (s_fake && s_fake->ticket)
    {
        static const char s_hex[] = "0123456789abcdef";
        // Two digits per byte and the terminator: a ticket of 3 bytes takes 7 characters.
        s_ticket = (char*)MemAlloc(2 * s_fake->ticketBytes + 1, 0, __FILE__, __LINE__);
        for (unsigned k = 0; k < s_fake->ticketBytes; ++k)
        {
            // High half first: the byte 0xA5 becomes "a5".
            s_ticket[2 * k] = s_hex[s_fake->ticket[k] >> 4];
            s_ticket[2 * k + 1] = s_hex[s_fake->ticket[k] & 15];
        }
        s_ticket[2 * s_fake->ticketBytes] = 0;
    }
    // The callback runs inside the request, once s_ticket is set. Without a ticket in the fake it
    // gets null, still with 0 as its first argument.
    if (s_callback)
        s_callback(0, s_ticket, s_callbackUser);
}

void GcPlatformCancelWebTicket()
{
    ASSERT_TEXT(s_started, "s_steamManager");
    IFreeTicket();
}

const char* GcPlatformGetWebTicket()
{
    ASSERT_TEXT(s_started, "s_steamManager");
    return s_ticket;
}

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
    return s_started && s_fake && s_fake->steamDeck ? 1 : 0;
}

const char16_t* GcPlatformGetProviderName()
{
    return u"Steam";
}

const char* GcPlatformGetUserId()
{
    // Before a start the result is an empty string and not null, as callers convert it without a
    // test.
    return s_started && s_fake ? s_fake->userId : "";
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

int GcPlatformIsRunning()
{
    return s_started ? 1 : 0;
}

int GcPlatformOffersAccountLink()
{
    return 0;
}

const uint16_t* GcPlatformGetString(unsigned id)
{
    static const uint32_t s_texts[9] = {79626, 79624, 79627, 79628, 79629, 79630, 79631, 79632, 79625};
    if (id == 0)
    {
        // The icon: the archive name of its art (UTF-16 code units, not coded text).
        static char16_t s_icon[8];
        // The path is built on the first call; a nonzero first character marks it as done.
        if (!s_icon[0])
            FileMakeArchivePath(GC_PLATFORM_ICON_ART, s_icon);
        return (const uint16_t*)s_icon;
    }
    ASSERT_TEXT(id <= 9, "No valid case for switch variable 'string'");
    // The ids count from 1 and the table from 0: id 1 gives 79626. Id 9 gives 79625, so the texts
    // do not simply follow the ids.
    return TextEncodeString(s_texts[id - 1]);
}
