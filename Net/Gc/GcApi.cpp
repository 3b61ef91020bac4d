/*
 * Lets the game drive its session with the login and game servers: it starts and stops the
 * networking, logs in, picks a character, travels, connects, and answers questions about the
 * account. A request fills a transaction object and calls GcTransPump; the transaction's hooks
 * send the message, take the reply and end in OnPostEvent, which reports through GcPostEvent.
 * Replies and getters meet in the one GcAccount behind GcAccountData. NetGameClientInit must come
 * first, since it sets the event context and the message queue that the rest relies on.
 */
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Net/Dll/GcDll.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcConn.h"
#include "Net/Gc/GcLogin.h"
#include "Net/Gc/GcTables.h"
#include "Net/Gm/Gm.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgPerf.h"
#include "Net/Portal/Portal.h"

#include <algorithm>
#include <cstring>

namespace
{
bool s_openAlLoaded;

// The platform's web ticket outcome: event 213 {0} with a ticket, {250} without.
void IOnPlatform(uint32_t kind, const char* text, void*)
{
    if (kind != 0)
        return;
    const uint32_t result = text ? 0 : 250;
    GcPostEvent(213, &result, sizeof(result));
}

// Every frame of the client's context sends what the queue holds once its delay is over.
void IPumpQueueOnTick(const EventHandlerHdr*, const void*)
{
    NetGameClientPumpQueue();
}

uint64_t ILoad64(const uint8_t* p)
{
    return LeLoad64(p);
}

// True once an authentication connection is current, which does not yet mean that an account is
// logged in. The query behind it can also write a log line when there is no connection.
bool ILoginStateUp()
{
    uint32_t connId;
    return GcAuthCmdQueryServerError(&connId) == 0;
}

// Opens the game server connection. The caller's 24-byte record is copied into an ExeNetAddr as it
// stands, so its bytes must already have that layout.
class GcTransGameConnect : public Gc::GcTrans
{
public:
    GcTransGameConnect() : GcTrans(0xC0000010, 0) {}
    int OnConnect() override
    {
        // While a game connect is in progress the hook returns 0 and leaves the ping history
        // alone. A new attempt clears it, so that old samples do not enter the new connection's
        // mean.
        if (GcGameCmdIsConnecting())
            return 0;
        GcAccount& account = GcAccountData();
        memset(account.ping, 0, sizeof(account.ping));
        account.pingCount = 0;
        uint8_t hello[GC_GAME_HELLO_BYTES] = {};
        // Fixed little-endian layout: six 32-bit words in bytes 0 to 23, the account id in 24 to
        // 39, the character id in 40 to 55, then two words at 56 and 60, which end at byte 64. The
        // ids are the account's current ones, so they must be set before this runs.
        LeStore32(hello, 0x000C0500);
        LeStore32(hello + 4, BuildGetId());
        LeStore32(hello + 8, ProductGetId());
        LeStore32(hello + 12, m_event.p);
        LeStore32(hello + 16, m_event.q);
        LeStore32(hello + 20, m_event.r);
        memcpy(hello + 24, account.accountId, 16);
        memcpy(hello + 40, account.characterId, 16);
        LeStore32(hello + 56, m_event.s);
        LeStore32(hello + 60, m_event.t);
        ExeNetAddr address;
        static_assert(sizeof(address) == 24);
        memcpy(&address, m_event.record, sizeof(address));
        GcGameCmdConnect(m_transId, &address, sizeof(hello), hello);
        return 1;
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(30, &m_event, sizeof(m_event));
    }

    // Posted as raw bytes, so handlers depend on this field order: 12 + 24 + 12 = 48 bytes without
    // padding.
    struct Event
    {
        uint32_t error, p, q;
        uint8_t record[24];
        uint32_t r, s, t;
    } m_event{};
    static_assert(sizeof(Event) == 48);
};

// The event holds both the request's parameters and its result: the replies overwrite travelCode,
// value1, territory and record in place, so a handler sees the answered values and not the ones
// asked for.
class GcTransMapTravel : public Gc::GcTrans
{
public:
    GcTransMapTravel() : GcTrans(0xC000000F, 3) {}
    void OnSendTrans() override
    {
        GcAuthCmdSendMapTravel(m_transId, (int32_t)m_event.travelCode, m_event.value1,
                               m_event.value2, m_event.territory, m_event.extra, m_event.targetId);
    }
    void OnRecvGameServer(const uint8_t record[24], uint32_t territory) override
    {
        memcpy(m_event.record, record, 24);
        m_event.territory = territory;
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        // A successful travel moves the account to the event's territory, which OnRecvGameServer
        // may have replaced since the request. After an error the account keeps its old one.
        if (!m_error)
            GcAccountData().territory = m_event.territory;
        GcPostEvent(29, &m_event, sizeof(m_event));
        m_type |= Gc::TRANS_TYPE_LOGIN_STATE;
    }

    struct Event
    {
        uint32_t error, travelCode, value1, value2, territory, extra;
        uint8_t characterId[16];
        uint8_t targetId[16];
        uint8_t record[24];
        uint32_t reply;
    } m_event{};
    static_assert(sizeof(Event) == 84);
};
class GcTransDistrictCounts : public Gc::GcTrans
{
public:
    GcTransDistrictCounts() : GcTrans(0xC000000E, 3) {}
    void OnSendTrans() override
    {
        GcAuthCmdSendDistrictCounts(m_transId, m_event.a, m_event.b, m_event.c);
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(27, &m_event, sizeof(m_event));
    }

    struct Event
    {
        uint32_t error, a, b, c, total;
        uint32_t counts[11];
    } m_event{};
    static_assert(sizeof(Event) == 64);
};
} // namespace

// The district reply (authentication message 26) completes a district query in any state.
void GcApiDistrictReply(Gc::GcTrans* trans, unsigned count, const uint32_t (*pairs)[2])
{
    // The cast is unchecked: the caller must pass a transaction that really is a district query.
    GcTransDistrictCounts* d = static_cast<GcTransDistrictCounts*>(trans);
    // Each pair is an index and a count. An index of 11 or more has no slot but still adds to the
    // total: {2, 5} and {12, 3} give counts[2] = 5 and total = 8. A repeated index overwrites its
    // slot while the total takes both counts.
    for (unsigned k = 0; k < count; ++k)
    {
        if (pairs[k][0] < 11)
            d->m_event.counts[pairs[k][0]] = pairs[k][1];
        d->m_event.total += pairs[k][1];
    }
    d->m_state = Gc::TRANS_STATE_ANSWERED;
}

// The travel reply (authentication message 9) fills a waiting map travel.
void GcApiMapTravelReply(Gc::GcTrans* trans, uint32_t value1, uint32_t value2,
                         const uint8_t record[24], uint32_t value3)
{
    // This cast is unchecked too, so trans must be a map travel. The territory is not part of this
    // reply; it comes through OnRecvGameServer.
    GcTransMapTravel* travel = static_cast<GcTransMapTravel*>(trans);
    travel->m_event.travelCode = value1;
    travel->m_event.value1 = value2;
    memcpy(travel->m_event.record, record, 24);
    travel->m_event.reply = value3;
    travel->m_state = Gc::TRANS_STATE_ANSWERED;
}

// Built on first use and kept to the end of the program; NetGameClientShutdown empties it by
// assigning a fresh GcAccount.
GcAccount& GcAccountData()
{
    static GcAccount s_account;
    return s_account;
}

// Drops the event when there is no context, as before NetGameClientInit and after shutdown, so
// callers need no check of their own.
void GcPostEvent(unsigned eventId, const void* data, unsigned bytes)
{
    EventContext* context = GcAccountData().context;
    if (context)
        EventPost(context, 0, eventId, data, bytes);
}

// Forgets what belongs to one login but keeps the account name, territory, rights masks, character
// list and auth data bytes. With authDataError back at NET_PENDING, NetGameClientSetAuthData
// refuses to send and NetGameClientGetAuthData must not be called.
void GcAccountReset()
{
    GcAccount& a = GcAccountData();
    a.characterName[0] = 0;
    memset(a.characterId, 0, sizeof(a.characterId));
    a.messages.Clear();
    a.loginKind = 0;
    a.authDataError = NET_PENDING;
    a.features.Clear();
}

// Keeps the masks as received beside the ones adjusted for the account type, so accountType must
// be set before this call, as GcTransLogin::OnPostEvent does.
void GcAccountSetRights(const uint8_t access[8], const uint8_t feature[8], unsigned count,
                        const uint8_t* features)
{
    GcAccount& a = GcAccountData();
    a.accessRaw = ILoad64(access);
    a.featureRaw = ILoad64(feature);
    // GmAccountApplyTypeRights changes the masks as pairs of 32-bit words, low word first:
    // 0x0000000200000001 becomes {1, 2} and is joined again afterwards.
    uint32_t accessWords[2] = {(uint32_t)a.accessRaw, (uint32_t)(a.accessRaw >> 32)};
    uint32_t featureWords[2] = {(uint32_t)a.featureRaw, (uint32_t)(a.featureRaw >> 32)};
    GmAccountApplyTypeRights(accessWords, featureWords, a.accountType);
    a.accessEffective = accessWords[0] | (uint64_t)accessWords[1] << 32;
    a.featureEffective = featureWords[0] | (uint64_t)featureWords[1] << 32;
    a.features.SetCount(count);
    // Each feature takes four bytes, a 16-bit id and a 16-bit count, both little-endian: 05 00 03
    // 00 is id 5 with count 3.
    for (unsigned at = 0; at < count; ++at)
        a.features[at] = {LeLoad16(features + 4 * at), LeLoad16(features + 4 * at + 2)};
    // NetGameClientGetAccountFeatureCount uses a binary search and needs ascending ids. The stable
    // sort leaves equal ids in arrival order, so the search finds the one that came first.
    std::stable_sort(a.features.begin(), a.features.end(),
                     [](const GcFeatureCount& x, const GcFeatureCount& y) { return x.id < y.id; });
}

// The returned pointer leads into the account's character list, so do not hold it across a change
// to that list. With create set, an unknown name gets a zeroed entry in which only the name is
// filled.
NetCharacter* GcAccountFindCharacter(const char16_t* name, bool create)
{
    GcAccount& a = GcAccountData();
    for (NetCharacter& c : a.characters)
        if (!StrCmp(c.name, name))
            return &c;
    if (!create)
        return nullptr;
    NetCharacter* c = a.characters.New();
    memset(c, 0, sizeof(*c));
    StrCopy(c->name, name, 20);
    return c;
}

// Login ----------------------------------------------------------------------------------------

int GcTransLogin::OnConnect()
{
    ExeNetAddr remembered;
    GcAuthCmdLoadServerAddr(&remembered);
    GcConnAuthConnect(1, &remembered);
    return 1;
}

void GcTransLogin::OnSendTrans()
{
    StrCopy(m_event.accountName, m_userName, 64);
    GcAuthCmdSendLogin(m_transId, m_userId, m_token, m_characterName, m_event.provider);
    // The reset clears the account's character name, so the login must already hold its own copy,
    // which NetGameClientLoginWithToken makes. From here until the answer arrives
    // NetGameClientIsLoggedIn reports 0.
    GcAccountReset();
    m_type |= Gc::TRANS_TYPE_LOGIN_STATE;
}

void GcTransLogin::OnRecvGameServer(const uint8_t record[24], uint32_t territory)
{
    memcpy(m_event.gameServer, record, 24);
    m_event.territory = territory;
}

void GcTransLogin::OnPostEvent()
{
    GcAccount& a = GcAccountData();
    if (m_error == 1)
        GcConnDisconnect(GC_PROTOCOL_AUTH);
    m_event.error = m_error;
    if (!m_error)
    {
        // StrCmp gives 0 for equal strings, so kind 1 is the provider "Portal" and kind 2 is
        // another one.
        a.loginKind = StrCmp(m_event.provider, u"Portal") ? 2 : 1;
        a.accountTerritory = a.territory = m_event.territory;
        memcpy(a.accountId, m_event.accountId, 16);
        memcpy(a.characterId, m_event.characterId, 16);
        a.accountType = m_event.accountType;
        a.paidRenamesUsed = m_event.paidRenamesUsed;
        uint8_t featureBytes[200];
        for (unsigned at = 0; at < m_features.Count(); ++at)
        {
            LeStore16(featureBytes + 4 * at, m_features[at].id);
            LeStore16(featureBytes + 4 * at + 2, m_features[at].count);
        }
        GcAccountSetRights(m_event.accessMask, m_event.featureMask, m_features.Count(), featureBytes);
        StrCopy(a.accountName, m_userName, 64);
        StrCopy(a.characterName, m_characterName, 20);
        // A login with no character name takes the first character of the list, if there is one,
        // because NetGameClientIsLoggedIn needs a current name.
        if (!a.characterName[0] && a.characters.Count())
            StrCopy(a.characterName, a.characters[0].name, 20);
        if (m_noCharacter && ILoginStateUp())
            GcAuthCmdSendFriendStatus(1);
    }
    else
    {
        // A failed login leaves neither a character list nor a current character, so those of an
        // earlier login cannot be mistaken for this one's.
        a.characters.Clear();
        a.characterName[0] = 0;
        memset(a.characterId, 0, 16);
    }
    GcPostEvent(NET_EVENT_LOGIN, &m_event, sizeof(m_event));
}

// Character play ---------------------------------------------------------------------------------

void GcTransCharacterPlay::OnSendTrans()
{
    GcAuthCmdSendCharacterPlay(m_transId, m_event.name);
    GcAccount& a = GcAccountData();
    // Clearing the current character now makes NetGameClientIsLoggedIn report 0 while the change
    // is under way. OnPostEvent sets it again on success; a failure leaves no current character.
    a.characterName[0] = 0;
    memset(a.characterId, 0, 16);
    m_type |= Gc::TRANS_TYPE_LOGIN_STATE;
}

void GcTransCharacterPlay::OnRecvGameServer(const uint8_t record[24], uint32_t territory)
{
    memcpy(m_event.gameServer, record, 24);
    m_event.territory = territory;
}

void GcTransCharacterPlay::OnPostEvent()
{
    m_event.error = m_error;
    if (!m_error)
    {
        GcAccount& a = GcAccountData();
        memcpy(a.characterId, m_event.characterId, 16);
        StrCopy(a.characterName, m_event.name, 20);
    }
    GcPostEvent(NET_EVENT_CHARACTER_PLAY, &m_event, sizeof(m_event));
}

// Auth data ------------------------------------------------------------------------------------

void GcTransAuthData::OnSendTrans()
{
    GcAuthCmdSendAuthData(m_transId, m_bytes, m_authData);
}

void GcTransAuthData::OnPostEvent()
{
    // A 0 marks the account's copy as accepted, which lets NetGameClientSetAuthData skip an
    // identical record later.
    GcAccountData().authDataError = (int)m_error;
    m_eventError = m_error;
    GcPostEvent(21, &m_eventError, sizeof(m_eventError));
}

// Interface --------------------------------------------------------------------------------------

void GcPortalRegister();
void GcPortalUnregister();

// Returns 0 when the platform start or the library load reports an error, before the connection
// layer is set up. A 1 means that the first connect was requested, not that it succeeded. An event
// context must be active on entry, because the account keeps it for posting.
int NetGameClientInit(unsigned defaultPort, const char16_t* portalHost, unsigned portalPort)
{
    GcAccount& a = GcAccountData();
    a.context = EventContextGetActive();
    a.queue = MsgQueueCreate(16);
    GcNoticesWrite();
    PortalInit(portalHost, portalPort);
    GcPortalRegister();
    int platformError = 0;
    GcPlatformStart(&platformError, IOnPlatform, nullptr);
    if (platformError)
        return 0;
    int dllError = 0;
    s_openAlLoaded = GcDllLoadOpenAl(&dllError) != 0;
    if (dllError)
        return 0;
    // Message registration and the tick handler come before the connect at the end.
    // GcAuthCmdRegister also opens the file whose CRC is sent once the server says hello.
    MsgPropRegister();
    GcAuthCmdRegister();
    GcGameCmdRegister();
    // Server names are fully qualified unless the command line says "nofqdn" (GcConnSetFqdn).
    GcConnSetFqdn(true);
    GcConnInit(a.context, defaultPort);
    GcSrvRegister();
    EventRegisterHandler(EVENT_TICK, IPumpQueueOnTick, 0);
    ExeNetAddr remembered;
    GcAuthCmdLoadServerAddr(&remembered);
    GcConnAuthConnect(0, &remembered);
    return 1;
}

void NetGameClientShutdown()
{
    GcAccount& a = GcAccountData();
    // The order matters. Transactions go first, so that none is left when the connections close,
    // and the queue is flushed while there are still connections to send on. Handlers are
    // unregistered after GcConnWaitIdle, and the queue is destroyed after the connections it was
    // attached to have been shut down.
    GcTransDestroyAll();
    if (a.queue)
        MsgQueueFlush(a.queue);
    GcSrvDisconnectAll();
    GcConnShutdown();
    GcSrvCloseAll();
    GcConnWaitIdle();
    GcSrvUnregister();
    EventUnregisterHandler(EVENT_TICK, IPumpQueueOnTick);
    GcAuthCmdUnregister();
    GcGameCmdUnregister();
    PortalShutdown();
    GcPortalUnregister();
    GcPlatformShutdown();
    if (s_openAlLoaded)
        GcDllFreeOpenAl();
    MsgQueueDestroy(a.queue);
    a.queue = nullptr;
    a.context = nullptr;
    a = GcAccount();
}

void NetGameClientSetAuthServer(const char16_t* host)
{
    GcConnSetAuthServer(host);
}

void NetGameClientAttachQueue(MsgConn* mc)
{
    MsgConnSetQueue(mc, GcAccountData().queue);
}

// Pumps at once, so that messages whose wait is over under the new delay leave now and not at the
// next tick.
void NetGameClientSetMsgQueueFlushMs(unsigned ms)
{
    MsgQueue* queue = GcAccountData().queue;
    if (!queue)
        return;
    MsgQueueSetFlushMs(queue, ms);
    NetGameClientPumpQueue();
}

void NetGameClientPumpQueue()
{
    MsgQueue* queue = GcAccountData().queue;
    if (queue && MsgQueueGetFlushWait(queue) <= 0)
        MsgQueueFlush(queue);
}

void NetGameClientSetLanguage(unsigned language)
{
    // Values 0 to 10 are accepted; a larger one is ignored and the previous language stays.
    if (language <= 10)
        GcAuthCmdSetLanguage(language);
}

void NetGameClientSetFriendStatus(uint32_t status)
{
    if (ILoginStateUp())
        GcAuthCmdSendFriendStatus(status);
}

// -3 keeps the current territory, and NetGameClientMapTravel reads it the same way. Other negative
// values are stored as large unsigned ones: -2 becomes 0xFFFFFFFE.
void NetGameClientSetTerritory(int territory)
{
    if (territory != -3)
        GcAccountData().territory = (uint32_t)territory;
}

void NetGameClientSendText(const char16_t* text)
{
    if (ILoginStateUp())
        GcAuthCmdSendText(text);
}

// Returns the connection state. With 0 the answer was handed on; with another value nothing is
// sent and the value tells why, such as -1 for a connect still in progress.
int NetGameClientSendLoginAnswer(uint8_t answer)
{
    uint32_t connId;
    const int state = GcAuthCmdQueryServerError(&connId);
    if (state == 0)
        GcAuthCmdSendLoginAnswer(answer);
    return state;
}

void NetGameClientLoginWithToken(const uint8_t userId[16], const uint8_t token[16],
                                 const char16_t* userName, const char16_t* characterName,
                                 const char16_t* provider)
{
    GcTransLogin* login = new GcTransLogin;
    memcpy(login->m_userId, userId, 16);
    memcpy(login->m_token, token, 16);
    StrCopy(login->m_userName, userName, 64);
    // A null characterName is noted in m_noCharacter, yet the account's current name is still used
    // for the login. The flag makes OnPostEvent send a friend status of 1 after success.
    login->m_noCharacter = !characterName;
    StrCopy(login->m_characterName, characterName ? characterName : GcAccountData().characterName, 20);
    StrCopy(login->m_event.characterName, login->m_characterName, 20);
    StrCopy(login->m_event.provider, provider, 32);
    // The caller may pass the account's own provider buffer; the pointer test avoids copying it
    // onto itself.
    if (provider != GcAccountData().provider)
        StrCopy(GcAccountData().provider, provider, 32);
    GcTransPump();
}

void NetGameClientLogout()
{
    // Running transactions are cancelled and pumped before the account is emptied. The reset
    // clears the character name before the state is posted, so that event carries 0 even when
    // there was no connection to log out from.
    GcTransCancelMatching(0xFFFFFFFF);
    GcTransPump();
    GcAuthCmdSendLogout(0);
    GcAccountReset();
    NetGameClientPostLoginState();
    GcAccount& a = GcAccountData();
    a.characters.Clear();
    a.accessRaw = a.featureRaw = a.accessEffective = a.featureEffective = 0;
}

// Needs both a finished login and a current character; NetGameClientIsAccountLoggedIn asks for the
// login alone.
int NetGameClientIsLoggedIn()
{
    return GcAccountData().characterName[0] && GcAuthCmdIsLoggedIn() ? 1 : 0;
}

int NetGameClientIsAccountLoggedIn()
{
    return GcAuthCmdIsLoggedIn();
}

uint32_t NetGameClientGetLoginKind()
{
    return GcAccountData().loginKind;
}

void NetGameClientPostLoginState()
{
    const uint32_t loggedIn = (uint32_t)NetGameClientIsLoggedIn();
    GcPostEvent(NET_EVENT_LOGIN_STATE, &loggedIn, sizeof(loggedIn));
}

void NetGameClientCancel(uint32_t kind)
{
    LogMsg(LOG_DEBUG, "NetGameClientCancel");
    if (kind == 1)
        PortalCancel();
    // Keeps the low 16 bits only, so a caller cannot pass the high-bit masks this code uses
    // itself: 0x40000001 becomes 1.
    GcTransCancelMatching(kind & 0xFFFF);
    GcTransPump();
}

void NetGameClientGetAccountName(char16_t* buffer, unsigned chars)
{
    ASSERT(buffer);
    StrCopy(buffer, GcAccountData().accountName, chars);
}

void NetGameClientGetClientGuid(uint8_t guid[16])
{
    ASSERT(guid);
    GcAuthCmdGetClientGuid(guid);
}

void NetGameClientGetGuid(uint8_t guid[16])
{
    ASSERT(guid);
    GcAuthCmdGetClientGuid(guid);
}

uint32_t NetGameClientGetAccountType()
{
    return GcAccountData().accountType;
}

uint32_t NetGameClientGetAccountTerritory()
{
    return GcAccountData().accountTerritory;
}

void NetGameClientSetAccountTerritoryForTests(uint32_t territory)
{
    GcAccountData().accountTerritory = territory;
}

uint32_t NetGameClientGetTerritory()
{
    return GcAccountData().territory;
}

uint64_t NetGameClientGetAccountAccessFlags(int effective)
{
    return effective ? GcAccountData().accessEffective : GcAccountData().accessRaw;
}

uint64_t NetGameClientGetAccountFeatureFlags(int effective)
{
    return effective ? GcAccountData().featureEffective : GcAccountData().featureRaw;
}

unsigned NetGameClientGetAccountFeatureCount(unsigned featureId)
{
    const TArray<GcFeatureCount>& f = GcAccountData().features;
    const GcFeatureCount* it = std::lower_bound(
        f.begin(), f.end(), featureId,
        [](const GcFeatureCount& e, unsigned id) { return e.id < id; });
    // A feature the account lacks gives 0, the same as one stored with count 0.
    return it != f.end() && it->id == featureId ? it->count : 0;
}

uint32_t NetGameClientGetPaidRenamesUsed()
{
    return GcAccountData().paidRenamesUsed;
}

void NetGameClientAddPaidRenameUsed()
{
    ++GcAccountData().paidRenamesUsed;
}

// A nonzero result has two sources: the connection state, with *region set to -1, or
// authRegionPending, with *region holding the stored value. 0 means connected and no longer
// pending.
int NetGameClientGetAuthRegion(int* region)
{
    uint32_t connId;
    const int state = GcAuthCmdQueryServerError(&connId);
    if (state)
    {
        *region = -1;
        return state;
    }
    *region = GcAccountData().authRegion;
    return GcAccountData().authRegionPending;
}

int NetGameClientGetAuthFileState()
{
    return GcAccountData().authFileState;
}

int NetGameClientMotdPending()
{
    return GcAccountData().authFileState != 0;
}

// When the key is not found, out stays untouched, unlike the character getters, which zero it.
int NetGameClientGetAccountMessage(const uint8_t key[16], NetAccountMessage* out)
{
    ASSERT_TEXT(out, "info");
    for (const NetAccountMessage& m : GcAccountData().messages)
        if (!memcmp(m.id, key, 16))
        {
            *out = m;
            return 1;
        }
    return 0;
}

bool NetGameClientFindRecord(const uint8_t key[16], NetAccountMessage* out)
{
    return NetGameClientGetAccountMessage(key, out) != 0;
}

void NetGameClientRecordPing(uint32_t ms)
{
    GcAccount& a = GcAccountData();
    // A ping over the limit is not stored, though the event is still posted. The newest sample
    // sits at index 0 and the oldest falls off the end: {40, 50} and a new 30 give {30, 40, 50},
    // whose mean is 40.
    if (ms <= NET_PING_MAX_MS)
    {
        memmove(a.ping + 1, a.ping, sizeof(a.ping) - sizeof(a.ping[0]));
        a.ping[0] = ms;
        if (a.pingCount < NET_PING_SAMPLES)
            ++a.pingCount;
    }
    GcPostEvent(NET_EVENT_PING, nullptr, 0);
}

void NetGameClientGetPing(uint32_t* newest, uint32_t* mean)
{
    const GcAccount& a = GcAccountData();
    *newest = a.ping[0];
    // A sample of 0 ms is a sample: the mean counts the stored samples, not up to the first zero.
    uint64_t sum = 0;
    for (unsigned at = 0; at < a.pingCount; ++at)
        sum += a.ping[at];
    *mean = a.pingCount ? (uint32_t)(sum / a.pingCount) : 0;
}

unsigned NetGameClientGetCharacterCount()
{
    return GcAccountData().characters.Count();
}

int NetGameClientGetCharacter(unsigned index, NetCharacter* out)
{
    const GcAccount& a = GcAccountData();
    if (index >= a.characters.Count())
    {
        memset(out, 0, sizeof(*out));
        return 0;
    }
    *out = a.characters[index];
    return 1;
}

// A null name stands for the current character; without a match the caller gets a zeroed record.
void NetGameClientGetCharacterByName(const char16_t* name, NetCharacter* out)
{
    const NetCharacter* c = GcAccountFindCharacter(name ? name : GcAccountData().characterName, false);
    if (c)
        *out = *c;
    else
        memset(out, 0, sizeof(*out));
}

int NetGameClientSetAuthData(unsigned bytes, const void* data)
{
    GcAccount& a = GcAccountData();
    // Data equal to the account's copy counts as done and sends nothing, provided the last result
    // was 0. After a failed send authDataError is not 0, so the same bytes are sent again.
    if (a.authDataError == 0 && a.authData.Count() == bytes && !memcmp(a.authData.Ptr(), data, bytes))
        return 1;
    if (a.authDataError == NET_PENDING || !GcAuthCmdIsLoggedIn())
        return 0;
    GcTransAuthData* trans = new GcTransAuthData;
    ASSERT_TEXT(bytes <= sizeof(trans->m_authData), "bytes <= sizeof(trans->m_authData)");
    trans->m_bytes = bytes;
    memcpy(trans->m_authData, data, bytes);
    // The account's copy changes before the server answers, so NetGameClientGetAuthData returns
    // the new bytes while the transaction is still running.
    a.authData.SetCount(bytes);
    memcpy(a.authData.Ptr(), data, bytes);
    GcTransPump();
    return 1;
}

void NetGameClientGetAuthData(TArray<uint8_t>* data)
{
    ASSERT_TEXT(data, "data");
    const GcAccount& a = GcAccountData();
    // Callers must ask NetGameClientHasAuthData first, since reading a pending record is an error
    // here.
    ASSERT_TEXT(a.authDataError != NET_PENDING, "s_authDataError != NET_PENDING");
    data->SetCount(a.authData.Count());
    if (a.authData.Count()) // an account's first login brings an empty record, which has no storage
        memcpy(data->Ptr(), a.authData.Ptr(), a.authData.Count());
}

bool NetGameClientHasAuthData()
{
    return GcAccountData().authDataError != NET_PENDING;
}

void NetGameClientSetAuthDataForTests(unsigned bytes, const void* data)
{
    GcAccount& a = GcAccountData();
    // Null data restores the state in which no record has arrived; non-null data with 0 bytes is
    // an accepted empty record.
    a.authDataError = data ? 0 : NET_PENDING;
    a.authData.SetCount(data ? bytes : 0);
    if (data && bytes)
        memcpy(a.authData.Ptr(), data, bytes);
}

void NetGameClientCharacterPlay(const char16_t* name)
{
    GcTransCharacterPlay* play = new GcTransCharacterPlay;
    StrCopy(play->m_event.name, name, 20);
    GcTransPump();
}

void NetGameClientQueryDistricts(uint32_t a, uint32_t b, uint32_t c)
{
    GcTransDistrictCounts* d = new GcTransDistrictCounts;
    d->m_event.a = a;
    d->m_event.b = b;
    d->m_event.c = c;
    GcTransPump();
}

void NetGameClientMapTravel(int32_t travelCode, uint32_t value1, uint32_t value2, int territory,
                            const char16_t* characterName, const uint8_t characterId[16],
                            const uint8_t targetId[16], uint32_t extra)
{
    GcAccount& a = GcAccountData();
    const uint32_t resolved = territory == -3 ? a.territory : (uint32_t)territory;
    // Cancelling comes before the new transaction is created, so that one cannot be hit. The
    // character becomes current right away, without waiting for the reply, and an error does not
    // bring the former one back.
    GcTransCancelMatching(0x40000000);
    StrCopy(a.characterName, characterName, 20);
    memcpy(a.characterId, characterId, 16);
    GcTransMapTravel* travel = new GcTransMapTravel;
    travel->m_event.travelCode = (uint32_t)travelCode;
    travel->m_event.value1 = value1;
    travel->m_event.value2 = value2;
    travel->m_event.territory = resolved;
    travel->m_event.extra = extra;
    memcpy(travel->m_event.characterId, characterId, 16);
    memcpy(travel->m_event.targetId, targetId, 16);
    GcTransPump();
}

void NetGameClientMapTravelDefault()
{
    // Its ids are zero and become current, as a named travel's do: the game server it leads to
    // (character creation's) is entered with no character.
    GcAccount& a = GcAccountData();
    a.characterName[0] = 0;
    memset(a.characterId, 0, sizeof(a.characterId));
    GcTransCancelMatching(0x40000000);
    GcTransMapTravel* travel = new GcTransMapTravel;
    // The low five bits of 11 are not 2, so GcAuthCmdSendMapTravel sends this as message 41.
    travel->m_event.travelCode = 11;
    travel->m_event.territory = GcAccountData().territory;
    GcTransPump();
}

void NetGameClientGameConnect(uint32_t p, uint32_t q, const uint8_t record[24], uint32_t r,
                              uint32_t s, uint32_t t)
{
    // Matching transactions are cancelled before the new one exists. The character in the hello is
    // not an argument: OnConnect takes it from the account when it runs, so the travel must have
    // set it by then.
    GcTransCancelMatching(0x60000000);
    GcTransGameConnect* connect = new GcTransGameConnect;
    connect->m_event.p = p;
    connect->m_event.q = q;
    memcpy(connect->m_event.record, record, 24);
    connect->m_event.r = r;
    connect->m_event.s = s;
    connect->m_event.t = t;
    GcTransPump();
}

