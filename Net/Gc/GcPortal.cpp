// The portal's side of the login: its notifications come on the HTTP worker thread and are
// carried over to the client's event context, where the login proceeds.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/GcLogin.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Portal/Portal.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
enum : unsigned
{
    POST_PORTAL = 3, // a portal notification handed over to the client's context
    // Both the worker's payload and s_aliases use this fixed slot of 64 UTF-16 units, or 128
    // bytes; the two sides must agree on it.
    ALIAS_CHARS = 64,
};

// Kept past the login call, because the token step and the failure event for a missing game
// account need the name later.
char16_t s_user[64];
char16_t s_password[101];
char16_t s_loginCharacter[20];
bool s_noCharacter;
// The alias of the latest token request. A login without user or password asks for a token with it
// again.
char16_t s_savedAlias[ALIAS_CHARS];
TArray<char16_t> s_aliases; // ALIAS_CHARS per alias

void IPostLoginFailure(int16_t error, const PortalErrorBlock* block, bool withName)
{
    GcLoginEvent event{};
    // Portal error 42 is reported as 242. Other codes are sign-extended from 16 bits, so -1
    // arrives as 0xFFFFFFFF.
    event.error = error == 42 ? 242u : (uint32_t)(int32_t)error;
    if (block)
        memcpy(event.portalError, block, sizeof(*block));
    if (withName)
        StrCopy(event.accountName, s_user, 64);
    GcPostEvent(NET_EVENT_LOGIN, &event, sizeof(event));
}

void IPostLoginError(uint32_t error)
{
    GcLoginEvent event{};
    event.error = error;
    GcPostEvent(NET_EVENT_LOGIN, &event, sizeof(event));
}

// On the HTTP worker: the record goes to the client's context as {code, error block, value,
// alias count, aliases}.
void IOnPortalNotifyWorker(unsigned code, unsigned bytes, const void* record, void*)
{
    // The fixed part is 32 bytes: code at 0, error block at 4, value at 12, alias count at 28. The
    // vector starts zeroed, so a field that the record does not supply reads as 0.
    std::vector<uint8_t> payload(4 + 8 + 16 + 4);
    LeStore32(payload.data(), code);
    memcpy(payload.data() + 4, record, 8);
    if (code == PORTAL_NOTIFY_SECOND_FACTOR && bytes >= 12)
        memcpy(payload.data() + 12, (const uint8_t*)record + 8, 4);
    if (code == PORTAL_NOTIFY_TOKEN && bytes >= 24)
        memcpy(payload.data() + 12, (const uint8_t*)record + 8, 16);
    if (code == PORTAL_NOTIFY_GAME_ACCOUNTS && bytes >= sizeof(PortalAccountsRecord))
    {
        const PortalAccountsRecord* r = (const PortalAccountsRecord*)record;
        // At most 16 aliases are carried over, while the count at offset 28 is stored without this
        // cap, so the receiver can still tell that there were more.
        const unsigned count = r->count < 16 ? (unsigned)r->count : 16;
        LeStore32(payload.data() + 28, (uint32_t)r->count);
        for (unsigned k = 0; k < count; ++k)
        {
            // Each alias fills a whole zero-padded slot, which lets the receiver work out their
            // number from the payload's length.
            char16_t alias[ALIAS_CHARS] = {};
            StrCopy(alias, r->aliases[k], ALIAS_CHARS);
            const uint8_t* p = (const uint8_t*)alias;
            payload.insert(payload.end(), p, p + sizeof(alias));
        }
    }
    EventContext* context = GcAccountData().context;
    // Without a client context there is nobody to carry the login on, and the notification is
    // dropped.
    if (context)
        EventPost(context, 0, POST_PORTAL, payload.data(), (unsigned)payload.size());
}

// Runs the login as a chain in which each good reply starts the next request: login, game
// accounts, token, then NetGameClientLoginWithToken. An error in one of these steps ends the chain
// with a login event instead.
void IOnPortalNotify(unsigned code, const uint8_t* payload, unsigned bytes)
{
    PortalErrorBlock block;
    memcpy(&block, payload + 4, sizeof(block));
    switch (code)
    {
    case PORTAL_NOTIFY_LOGIN:
        if (block.error)
            IPostLoginFailure(block.error, &block, false);
        else
            PortalGameAccounts(ProductGetCode());
        break;
    case PORTAL_NOTIFY_SECOND_FACTOR:
        if (block.error)
            IPostLoginFailure(block.error, &block, false);
        else
        {
            // No further request is made here. The event tells the client which kind of second
            // factor is wanted, and NetGameClientPortalLoginSecondary sends the code.
            const uint32_t kind = LeLoad32(payload + 12);
            GcPostEvent(NET_EVENT_SECOND_FACTOR, &kind, sizeof(kind));
        }
        break;
    case PORTAL_NOTIFY_TOKEN:
        if (block.error)
        {
            IPostLoginFailure(block.error, &block, false);
            LogMsg(LOG_ERROR, "Portal login failure");
        }
        else
        {
            uint8_t userId[16];
            PortalGetUserId(userId);
            // The 16 bytes at offset 12 are the token that the worker stored. A null character
            // name tells the game login that the caller named none.
            NetGameClientLoginWithToken(userId, payload + 12, s_user,
                                        s_noCharacter ? nullptr : s_loginCharacter,
                                        GcAccountData().provider);
        }
        break;
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
    {
        const uint32_t count = LeLoad32(payload + 28);
        // Taken from the length and not from the count, which may exceed the slots sent: 288 bytes
        // give (288 - 32) / 128 = 2. The subtraction relies on the 32-byte minimum checked in
        // IOnPost.
        const unsigned kept = (bytes - 32) / (2 * ALIAS_CHARS);
        // The list is replaced before the outcome is examined, so the alias getters show the
        // latest reply even when the login fails.
        s_aliases.SetCount(kept * ALIAS_CHARS);
        if (kept)
            memcpy(s_aliases.Ptr(), payload + 32, 2 * ALIAS_CHARS * kept);
        if (block.error || count == 0)
        {
            LogMsg(LOG_ERROR, "No Vy1 account associated with this portal account");
            // 249 stands for a portal error and 244 for an empty list. Here the event carries the
            // account name in place of the error block.
            IPostLoginFailure(block.error ? 249 : 244, nullptr, true);
        }
        else if (count > 1)
        {
            LogMsg(LOG_ERROR, "Too many Vy1 accounts associated with this portal account (n=%u)", count);
            // The login stops with 245, but the aliases stay in s_aliases. The client can list
            // them with GcGetGameAccounts and go on from the token step with
            // NetGameClientPortalSelectAlias.
            IPostLoginFailure(245, nullptr, false);
        }
        else
        {
            StrCopy(s_savedAlias, s_aliases.Ptr(), ALIAS_CHARS);
            PortalToken(ProductGetCode(), s_savedAlias);
        }
        break;
    }
    // Code 6 is ignored on purpose: in the default branch it would fail the login with 243.
    case 6:
        break;
    default:
    {
        static const char* const s_names[] = {
            "PORTAL_NOTIFY_MIGRATE_ACCOUNT", nullptr, "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
            "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_PORTAL_ID",
            "PORTAL_NOTIFY_REGISTER_PHONE", "PORTAL_NOTIFY_AUTHZ_REQUEST", "PORTAL_NOTIFY_GRANT_AUTHZ",
            "PORTAL_NOTIFY_DENY_AUTHZ", "PORTAL_NOTIFY_WHITELIST_IP", "PORTAL_NOTIFY_PRESENCE_WHISPER",
            "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"};
        // The table starts at code 5, so code 7 reads entry 2. The range test keeps the index
        // within the 12 entries, and a null entry falls back to the unknown name.
        const char* name = code >= 5 && code <= 16 ? s_names[code - 5] : nullptr;
        LogMsg(LOG_ERROR, "Unknown PortalNotify code = %s", name ? name : "PORTAL_NOTIFY_UNKNOWN_CODE");
        IPostLoginFailure(243, nullptr, false);
        break;
    }
    }
}

void IOnPost(const EventHandlerHdr* hdr, const void* data)
{
    const EventPostMsg* post = (const EventPostMsg*)data;
    // Posts with another code return with the stop flag untouched. The length test covers the
    // fixed part, whose last field ends at byte 32.
    if (post->code != POST_PORTAL || post->bytes < 32)
        return;
    *hdr->stop = 1;
    const uint8_t* payload = (const uint8_t*)(post + 1);
    IOnPortalNotify(LeLoad32(payload), payload, post->bytes);
}
} // namespace

void GcPortalRegister()
{
    EventRegisterHandler(EVENT_POST, IOnPost, 0);
}

void GcPortalUnregister()
{
    EventUnregisterHandler(EVENT_POST, IOnPost);
    // The password copy lives in a static buffer after the login call, so it is overwritten when
    // the portal side is taken down.
    MemZeroBytes(s_password, sizeof(s_password));
    s_aliases.Clear();
}

void NetGameClientPortalLogin(const char16_t* user, const char16_t* password,
                              const char16_t* characterName)
{
    GcTransCancelMatching(0xDFFFFFFF);
    if (!PortalIsInitialised())
    {
        IPostLoginError(248);
        return;
    }
    // The flag must be kept apart from the name: without a character, s_loginCharacter is filled
    // from the account data, and its content no longer shows that the caller gave none.
    s_noCharacter = !characterName;
    StrCopy(s_loginCharacter, characterName ? characterName : GcAccountData().characterName, 20);
    // A repeated login goes straight to the token step, without a new portal login or account
    // list. It does not set the handler, so it relies on the one set by an earlier login.
    if (!user || !password)
    {
        PortalToken(ProductGetCode(), s_savedAlias);
        return;
    }
    StrCopy(GcAccountData().provider, u"Portal", 32);
    StrCopy(s_user, user, 64);
    StrCopy(s_password, password, 101);
    StrCopy(GcAccountData().characterName, s_loginCharacter, 20);
    PortalSetHandler(IOnPortalNotifyWorker, nullptr);
    PortalSessionLogin(s_user, s_password);
}

void NetGameClientPlatformLogin(int allowCreate, const char16_t* loginName)
{
    const char* ticket = GcPlatformGetWebTicket();
    // The ticket has to be there already: GcPlatformRequestWebTicket must have run, with no cancel
    // since.
    ASSERT_TEXT(ticket, "authToken");
    PortalSetHandler(IOnPortalNotifyWorker, nullptr);
    StrCopy(GcAccountData().provider, GcPlatformGetProviderName(), 32);
    char provider[32], name[128];
    StrToUtf8(provider, GcPlatformGetProviderName(), sizeof(provider));
    if (loginName)
        StrToUtf8(name, loginName, sizeof(name));
    // The buffer name is filled only when loginName is given, so its uses here and below test
    // loginName first. Otherwise the platform's user id serves as the user name.
    StrFromUtf8(s_user, loginName ? name : GcPlatformGetUserId(), 64);
    s_noCharacter = true;
    s_loginCharacter[0] = 0;
    PortalPlatformLogin(provider, GcPlatformGetUserId(), ticket, allowCreate != 0,
                        loginName ? name : nullptr);
}

void NetGameClientPlatformLink()
{
    ASSERT_TEXT(GcPlatformGetWebTicket(), "authToken");
    // The first word is 253 and the other six are zero. The link is answered at once with this
    // fixed record, and no portal request is made.
    uint32_t record[7] = {253};
    GcPostEvent(209, record, sizeof(record));
}

void NetGameClientPortalLoginSecondary(const char16_t* code, bool allowlist)
{
    PortalLoginSecondary(code, allowlist);
}

void NetGameClientPortalSelectAlias(const char16_t* alias)
{
    StrCopy(s_savedAlias, alias, ALIAS_CHARS);
    PortalToken(ProductGetCode(), s_savedAlias);
}

unsigned NetGameClientPortalGetAliasCount()
{
    // The array is flat, so 128 stored characters mean 2 aliases.
    return s_aliases.Count() / ALIAS_CHARS;
}

void GcGetGameAccounts(TArray<TArray<char16_t>>* names)
{
    names->Clear();
    for (unsigned i = 0; i < NetGameClientPortalGetAliasCount(); ++i)
    {
        TArray<char16_t>& name = *names->New();
        const char16_t* alias = s_aliases.Ptr() + i * ALIAS_CHARS;
        // At most 63 characters are taken from a slot, which leaves room for the terminator within
        // 64. An empty alias yields an array with just the terminator.
        for (unsigned k = 0; k + 1 < ALIAS_CHARS && alias[k]; ++k)
            name.Add(alias[k]);
        name.Add(0);
    }
}
