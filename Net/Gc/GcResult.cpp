// Results of server replies: they complete or fill the waiting transaction, update the account
// data or post an event.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Net/Gc/GcLogin.h"

#include <cstring>


namespace
{
using Gc::GcTrans;

uint64_t IPackedDateToFileTime(uint32_t packed)
{
    // Low 16 bits: days since 1900-01-01; high 16 bits: minute of the day.
    constexpr uint64_t s_fileTime1900 = 94354848000000000ull; // 1900-01-01 in 100-ns units since 1601
    // Day 1 with minute 60 in the high half gives 1440 + 60 = 1500 minutes, or 900000000000 units
    // to add. The 64-bit cast is needed because the scaling to 100-ns units exceeds 32 bits.
    const uint64_t minutes = (uint64_t)(packed & 0xFFFF) * 1440 + (packed >> 16);
    return s_fileTime1900 + minutes * 60 * 10000000ull;
}
} // namespace

// Returns 1 only when a waiting transaction was found and the error is 0. A 0 therefore means
// either a failed request or an id that nobody waits for.
int IGcApiAuth_RecvTransResult(uint32_t transId, uint32_t error)
{
    GcTrans* trans = GcTransFindAwaiting(transId, 0);
    if (!trans)
        return 0;
    trans->m_state = Gc::TRANS_STATE_ANSWERED;
    trans->m_error = error;
    return error == 0;
}

void IGcApiAuth_RecvTransResultValues(uint32_t transId, uint32_t value1, uint32_t value2,
                                      uint32_t error)
{
    GcTrans* trans = GcTransFindAwaiting(transId, 0);
    if (!trans)
        return;
    // The lookup with kind 0 leaves the kind open, so it must be tested before the cast.
    // Transactions of other kinds drop the two values but are still answered below.
    if ((trans->m_type & Gc::TRANS_KIND_MASK) == GC_KIND_LOGIN)
    {
        GcTransLogin* login = static_cast<GcTransLogin*>(trans);
        login->m_event.values[0] = value1;
        login->m_event.values[1] = value2;
    }
    trans->m_state = Gc::TRANS_STATE_ANSWERED;
    trans->m_error = error;
}

void IGcApiAuth_RecvTransString(uint32_t transId, const char16_t* text)
{
    if (GcTrans* trans = GcTransFindAwaiting(transId, 0))
        trans->OnRecvString(text);
}

void IGcApiAuth_RecvTransGameServer(uint32_t transId, uint32_t territory, const uint8_t record[24],
                                    uint32_t error)
{
    GcTrans* trans = GcTransFindAwaiting(transId, 0);
    if (!trans)
        return;
    // The record is handed over before the state changes, so an answered transaction already holds
    // its server.
    trans->OnRecvGameServer(record, territory);
    trans->m_state = Gc::TRANS_STATE_ANSWERED;
    trans->m_error = error;
}

void IGcApiAuth_RecvHello(uint32_t region)
{
    GcAccount& a = GcAccountData();
    a.authRegion = (int)region;
    a.authRegionPending = 0;
    // The account data is updated first, so a handler of this event that reads it finds the new
    // region and nothing pending.
    GcPostEvent(NET_EVENT_HELLO, &region, sizeof(region));
}

void IGcApiAuth_RecvAuthFileDone()
{
    GcAccountData().authFileState = 0;
    GcPostEvent(NET_EVENT_AUTH_FILE, nullptr, 0);
}

void IGcApiAuth_RecvAuthData(uint32_t transId, unsigned bytes, const void* data)
{
    // The lookup is only a guard: data for a login that no longer waits must not overwrite the
    // account's.
    if (!GcTransFindAwaiting(transId, GC_KIND_LOGIN))
        return;
    GcAccount& a = GcAccountData();
    a.authData.SetCount(bytes);
    if (bytes) // an empty record has no storage to copy into
        memcpy(a.authData.Ptr(), data, bytes);
    a.authDataError = 0;
}

void IGcApiAuth_RecvAccountValue(uint32_t transId, uint32_t value)
{
    GcTrans* trans = GcTransFindAwaiting(transId, GC_KIND_LOGIN);
    if (!trans)
        return;
    // The value goes to three places: the login's own event, the account data and an event posted
    // at once. Listeners need not wait for the login to finish, and its state is not changed here.
    static_cast<GcTransLogin*>(trans)->m_event.accountValue = value;
    GcAccountData().loginValue = value;
    GcPostEvent(NET_EVENT_ACCOUNT_VALUE, &value, sizeof(value));
}

void IGcApiAuth_RecvAccountInfo(const GcMsgAccountInfo* info)
{
    GcTrans* trans = GcTransFindAwaiting(info->trans, 0);
    if (!trans)
        return;
    const unsigned kind = trans->m_type & Gc::TRANS_KIND_MASK;
    if (kind == GC_KIND_CHARACTER_PLAY)
    {
        // When a character is entered, only its id is taken from the reply; the rest of the
        // account information is used for a login alone.
        memcpy(static_cast<GcTransCharacterPlay*>(trans)->m_event.characterId, info->characterId, 16);
        return;
    }
    if (kind != GC_KIND_LOGIN)
        return;
    GcTransLogin* login = static_cast<GcTransLogin*>(trans);
    GcLoginEvent& e = login->m_event;
    e.territory = info->territory;
    e.unkept = info->unkept;
    memcpy(e.accessMask, info->accessMask, 8);
    memcpy(e.featureMask, info->featureMask, 8);
    memcpy(e.accountId, info->accountId, 16);
    memcpy(e.characterId, info->characterId, 16);
    e.accountType = info->accountType;
    e.oneByte = info->oneByte;
    e.paidRenamesUsed = info->paidRenamesUsed;
    // A feature takes 4 bytes, and an incomplete one at the end is dropped: 10 bytes give 2
    // features.
    const unsigned count = info->featureBytes / 4;
    login->m_features.SetCount(count);
    // Each feature is a pair of little-endian 16-bit numbers, put together byte by byte: 34 12 02
    // 00 becomes {0x1234, 2}. This needs neither alignment nor a certain byte order of the host.
    for (unsigned at = 0; at < count; ++at)
        login->m_features[at] = {(uint16_t)(info->features[4 * at] | info->features[4 * at + 1] << 8),
                                 (uint16_t)(info->features[4 * at + 2] | info->features[4 * at + 3] << 8)};
}

void IGcApiAuth_RecvAccountRightsUpdated(const uint8_t accessMask[8], const uint8_t featureMask[8],
                                         unsigned featureCount, const uint8_t* features)
{
    // The event carries no data, so the rights must be stored before it is posted for its handlers
    // to find them.
    GcAccountSetRights(accessMask, featureMask, featureCount, features);
    GcPostEvent(NET_EVENT_RIGHTS_UPDATED, nullptr, 0);
}

void IGcApiAuth_RecvCharacter(uint32_t transId, const uint8_t characterId[16], uint32_t value,
                              const char16_t* name, unsigned bytes, const void* data)
{
    if (!GcTransFindAwaiting(transId, GC_KIND_LOGIN))
        return;
    NetCharacter* c = GcAccountFindCharacter(name, true);
    c->status = 0;
    c->dataBytes = bytes;
    memcpy(c->id, characterId, 16);
    c->value = value;
    // The entry may have been in use before. Clearing the whole buffer keeps the tail of a longer
    // earlier record from staying behind a shorter one.
    memset(c->data, 0, sizeof(c->data));
    memcpy(c->data, data, bytes);
}

void IGcApiAuth_RecvFriendInfo(uint32_t transId, uint32_t state, const uint8_t friendId[16],
                               const char16_t* name)
{
    if (!GcTransFindAwaiting(transId, 0))
        return;
    // The error and characterName are not set below and go out as zero and empty, since the record
    // is zeroed first.
    struct
    {
        uint32_t error, state;
        uint8_t friendId[16];
        char16_t characterName[20];
        char16_t friendName[20];
    } event{};
    // Two words, the id and two names: 8 + 16 + 40 + 40 = 104. Handlers get the record as raw
    // bytes, so its layout is fixed here and in the functions below.
    static_assert(sizeof(event) == 104);
    event.state = state;
    memcpy(event.friendId, friendId, 16);
    StrCopy(event.friendName, name, 20);
    GcPostEvent(NET_EVENT_FRIEND, &event, sizeof(event));
}

// The caller chooses the event id, so one record layout serves more than one event.
void IGcApiAuth_RecvNameRecord(unsigned eventId, uint32_t value1, uint32_t value2,
                               uint32_t value3, uint32_t value4, const char16_t* name)
{
    struct
    {
        char16_t name[20];
        // The order differs from that of the parameters: value2 comes last. The fields are
        // therefore set by name below, and sorting them would change what the handlers read.
        uint32_t value1, value3, value4, value2;
    } event{};
    static_assert(sizeof(event) == 56);
    StrCopy(event.name, name, 20);
    event.value1 = value1;
    event.value3 = value3;
    event.value4 = value4;
    event.value2 = value2;
    GcPostEvent(eventId, &event, sizeof(event));
}

void IGcApiAuth_RecvNamePair(uint32_t value, const uint8_t id[16], const char16_t* name1,
                             const char16_t* name2)
{
    struct
    {
        uint8_t id[16];
        char16_t name1[20];
        char16_t name2[20];
        uint32_t value;
    } event{};
    // The id, the two names and the value: 16 + 40 + 40 + 4 = 100.
    static_assert(sizeof(event) == 100);
    memcpy(event.id, id, 16);
    StrCopy(event.name1, name1, 20);
    StrCopy(event.name2, name2, 20);
    event.value = value;
    GcPostEvent(NET_EVENT_NAME_PAIR, &event, sizeof(event));
}

void IGcApiAuth_RecvTextMessage(uint32_t value, const char16_t* name, const char16_t* text)
{
    struct
    {
        uint32_t value;
        char16_t name[20];
        char16_t text[256];
    } event{};
    static_assert(offsetof(decltype(event), text) == 44);
    event.value = value;
    StrCopy(event.name, name, 20);
    StrCopy(event.text, text, 256);
    // The record up to the text and the text with its terminator, within the record.
    const unsigned bytes = offsetof(decltype(event), text) + 2 * (StrLen(event.text) + 1);
    // The text "Hi" makes 44 + 2 * 3 = 50 bytes. The length is measured on the copy, so a long
    // text counts only as far as it fitted into the record.
    GcPostEvent(NET_EVENT_TEXT_MESSAGE, &event, bytes);
}

void IGcApiAuth_RecvServerMessage(uint32_t value, uint32_t code, const char16_t* text1,
                                  const char16_t* text2)
{
    struct
    {
        uint32_t value, code;
        char16_t text1[512];
        char16_t text2[512];
    } event{};
    // 8 + 1024 + 1024 = 2056. Here the whole record is posted, however short the texts are.
    static_assert(sizeof(event) == 2056);
    event.value = value;
    event.code = code;
    StrCopy(event.text1, text1, 512);
    StrCopy(event.text2, text2, 512);
    GcPostEvent(NET_EVENT_SERVER_MESSAGE, &event, sizeof(event));
}

// Appends the message to the account's list, and posts an event only for a new one. Messages with
// isNew false are stored silently; IGcApiAuth_RecvAccountMessageCount can then announce them
// together.
void IGcApiAuth_RecvAccountMessage(const GcMsgAccountMessage* msg, bool isNew)
{
    NetAccountMessage* m = GcAccountData().messages.New();
    memset(m, 0, sizeof(*m));
    memcpy(m->id, msg->messageId, 16);
    m->value = msg->value;
    StrCopy(m->name1, msg->name1, 20);
    StrCopy(m->name2, msg->name2, 20);
    m->time = IPackedDateToFileTime(msg->packedDate);
    StrCopy(m->text, msg->text, 256);
    // The event holds just the 16-byte id. The message itself is already in the list, where a
    // handler can look it up.
    if (isNew)
        GcPostEvent(NET_EVENT_ACCOUNT_MESSAGE, msg->messageId, 16);
}

void IGcApiAuth_RecvAccountMessageCount(uint32_t code)
{
    // A nonzero code is no count but an error, passed on as a server message with empty texts.
    // With 0, the number announced is that of the messages held here, and an empty list posts
    // nothing.
    if (code)
    {
        IGcApiAuth_RecvServerMessage(code, 0, u"", u"");
        return;
    }
    const uint32_t count = GcAccountData().messages.Count();
    if (count)
        GcPostEvent(NET_EVENT_ACCOUNT_MESSAGES, &count, sizeof(count));
}

void IGcApiAuth_RecvTravelServer(uint32_t transId, uint32_t value1, uint32_t value2,
                                 const uint8_t record[24], uint32_t value3)
{
    GcTrans* trans = GcTransFind(transId);
    // This lookup takes the id alone, so the kind is compared here; a reply whose id belongs to
    // another kind of transaction is ignored.
    if (trans && (trans->m_type & Gc::TRANS_KIND_MASK) == GC_KIND_MAP_TRAVEL)
        GcApiMapTravelReply(trans, value1, value2, record, value3);
}

void IGcApiAuth_RecvDistrictCounts(uint32_t transId, unsigned count, const uint32_t (*pairs)[2])
{
    GcTrans* trans = GcTransFind(transId);
    // The pairs go to the transaction's own reply function, under the same test of the kind as for
    // a travel server.
    if (trans && (trans->m_type & Gc::TRANS_KIND_MASK) == GC_KIND_DISTRICTS)
        GcApiDistrictReply(trans, count, pairs);
}


void IGcApiAuth_RecvBetaInviteCount(uint32_t transId, uint32_t count)
{
    LogMsgW(LOG_PERF, u"%s", u"Gc::IGcApiAuth_RecvBetaInviteCount");
    (void)transId, (void)count;
}
