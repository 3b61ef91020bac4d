// The stored login, the server performance sample and small queries of the client interface.
#include "Base/Os/Exe/OsCred.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcLogin.h"

#include <cstring>

namespace
{
// The event's fixed 336-byte layout: 4 + 128 + 202 bytes are named, which leaves 2 for rest.
struct StoredLoginEvent
{
    uint32_t result;
    char16_t userName[64];
    char16_t password[101];
    uint8_t rest[336 - 4 - 128 - 202];
};
static_assert(sizeof(StoredLoginEvent) == 336);

float s_serverPerf;
uint32_t s_serverPerfValue;

void IOnRead(const OsCredential* credential, void* param)
{
    StoredLoginEvent* event = (StoredLoginEvent*)param;
    // No stored login gives 254. On success the result keeps the 0 it was initialised with.
    if (!credential)
    {
        event->result = 254;
        return;
    }
    StrCopy(event->userName, credential->userName, 64);
    StrCopy(event->password, credential->password, 101);
}
} // namespace

void NetGameClientStoreLogin(const char16_t* user, const char16_t* password)
{
    // 0 reports success and 255 a failed write; the caller learns the outcome from the event
    // alone.
    const uint32_t result = OsCredWrite(user, password, nullptr, nullptr) ? 0 : 255;
    GcPostEvent(211, &result, sizeof(result));
}

void NetGameClientReadLogin()
{
    StoredLoginEvent event{};
    // The event is on the stack and posted right after, so this relies on IOnRead having run
    // before OsCredRead returns.
    OsCredRead(IOnRead, &event);
    GcPostEvent(210, &event, sizeof(event));
    // The local record still holds the password in plain text, so it is wiped once posted.
    MemZeroBytes(&event, sizeof(event));
}

void NetGameClientForgetLogin()
{
    // Like storing, but a failed delete reports 256.
    const uint32_t result = OsCredDelete(nullptr, nullptr) ? 0 : 256;
    GcPostEvent(212, &result, sizeof(result));
}

void NetGameClientSetServerPerf(float value, uint32_t count)
{
    // The sample is merely kept: each call replaces the last one, and the getter returns both
    // numbers as they were set.
    s_serverPerf = value;
    s_serverPerfValue = count;
}

void NetGameClientGetServerPerf(float* value, uint32_t* count)
{
    *value = s_serverPerf;
    *count = s_serverPerfValue;
}

void NetGameClientCheckAuth()
{
    uint32_t connId;
    GcAuthCmdQueryServerError(&connId);
}
