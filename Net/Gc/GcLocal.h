// Internals of the server-command modules.
#pragma once

#include "Base/Rtl/Types.h"

// Receive handlers of the authentication protocol and of the game connection level.
int IRecvAuthSrv_KeepAlive(const void* msg, void* context);
int RecvAuthSrv_AccountInfo(const void* msg, void* context);
int RecvAuthSrv_AccountMessage(const void* msg, void* context);
int RecvAuthSrv_AccountMessageCount(const void* msg, void* context);
int RecvAuthSrv_AccountMessageNew(const void* msg, void* context);
int RecvAuthSrv_AccountRightsUpdated(const void* msg, void* context);
int RecvAuthSrv_AccountValue(const void* msg, void* context);
int RecvAuthSrv_AuthData(const void* msg, void* context);
int RecvAuthSrv_AuthFileChunk(const void* msg, void* context);
int RecvAuthSrv_BetaInviteCount(const void* msg, void* context);
int RecvAuthSrv_Character(const void* msg, void* context);
int RecvAuthSrv_DistrictCounts(const void* msg, void* context);
int RecvAuthSrv_FriendInfo(const void* msg, void* context);
int RecvAuthSrv_Hello(const void* msg, void* context);
int RecvAuthSrv_NamePair(const void* msg, void* context);
int RecvAuthSrv_NameRecord(const void* msg, void* context);
int RecvAuthSrv_NameRecordAlt(const void* msg, void* context);
int RecvAuthSrv_ShopCatalogGenResponse(const void* msg, void* context);
int RecvAuthSrv_ShopItem(const void* msg, void* context);
int RecvAuthSrv_ShopPromotionBits(const void* msg, void* context);
int RecvAuthSrv_ShopStatusResponse(const void* msg, void* context);
int RecvAuthSrv_TextMessage(const void* msg, void* context);
int RecvAuthSrv_TransGameServer(const void* msg, void* context);
int RecvAuthSrv_TransResult(const void* msg, void* context);
int RecvAuthSrv_TransResultValues(const void* msg, void* context);
int RecvAuthSrv_TransString(const void* msg, void* context);
int RecvAuthSrv_TravelServer(const void* msg, void* context);
int RecvGameSrv_Disconnect(const void* msg, void* context);
int RecvGameSrv_Ping(const void* msg, void* context);
int RecvGameSrv_ServerMessage(const void* msg, void* context);
int RecvGameSrv_StatusRequest(const void* msg, void* context);

// Unpacked received messages (the layout of the message descriptions: a 32-bit id, then the
// fields; integers of any wire width are 32-bit words).
struct GcMsgAuthHello
{
    // The two values part ways after decoding: GcAuthCmdOnHello takes a serverValue,
    // IGcApiAuth_RecvHello a region.
    uint32_t id, serverValue, region;
};
// In this and the following structs, trans is the transaction id that GcTransFind looks up.
// Structs without it, such as GcMsgNamePair, cannot be matched to a waiting transaction that way.
struct GcMsgTransValue
{
    uint32_t id, trans, value;
};
struct GcMsgTransString
{
    uint32_t id, trans;
    char16_t text[2048];
};
// dataBytes says how much of data is filled, and at most 64 bytes fit. Use the count rather than
// the array size when passing the block on.
struct GcMsgCharacter
{
    uint32_t id, trans;
    uint8_t characterId[16];
    uint32_t value;
    char16_t name[20];
    uint32_t dataBytes;
    uint8_t data[64];
};
// territory sits before the 24-byte record, which starts at offset 12; error follows at offset 36.
// The record has the same size as gameServer in GcLoginEvent.
struct GcMsgTransGameServer
{
    uint32_t id, trans, territory;
    uint8_t record[24];
    uint32_t error;
};
struct GcMsgTravelServer
{
    uint32_t id, trans, value1, value2;
    uint8_t record[24];
    uint32_t value3;
};
struct GcMsgFriendInfo
{
    uint32_t id, trans, state;
    uint8_t friendId[16];
    char16_t name[20];
};
struct GcMsgNamePair
{
    uint32_t id, value;
    uint8_t pairId[16];
    char16_t name1[20];
    char16_t name2[20];
};
struct GcMsgTextMessage
{
    uint32_t id, value;
    char16_t name[20];
    char16_t text[256];
};
struct GcMsgServerMessage
{
    uint32_t id, value, code;
    char16_t text1[256];
    char16_t text2[256];
};
struct GcMsgAccountMessage
{
    uint32_t id, value, packedDate;
    uint8_t messageId[16];
    char16_t name1[20];
    char16_t name2[20];
    char16_t text[256];
};
// Most of these fields return under the same names in GcLoginEvent. The feature list does not: the
// login transaction has a separate array for it. Only the first featureBytes bytes of features
// belong to the message.
struct GcMsgAccountInfo
{
    uint32_t id, trans, territory, unkept;
    uint8_t accessMask[8];
    uint8_t featureMask[8];
    uint8_t accountId[16];
    uint8_t characterId[16];
    uint32_t accountType;
    uint32_t featureBytes;
    uint8_t features[200];
    uint32_t oneByte;
    uint32_t paidRenamesUsed;
};
struct GcMsgAuthData
{
    uint32_t id, trans, bytes;
    uint8_t data[2048];
};
// Has no trans field, so a chunk belongs to the connection and not to one request;
// GcAuthCmdOnAuthFileChunk accordingly takes the connection.
struct GcMsgAuthFileChunk
{
    uint32_t id, bytes;
    uint8_t data[4096];
};
// Repeats the two masks and the feature block of GcMsgAccountInfo, but without a transaction id,
// as rights can change outside a request.
struct GcMsgRightsUpdated
{
    uint32_t id, value;
    uint8_t accessMask[8];
    uint8_t featureMask[8];
    uint32_t featureBytes;
    uint8_t features[200];
};
struct GcMsgDistrictCounts
{
    uint32_t id, trans, count;
    // Only the first count pairs are filled. The array holds 12, so a loop over it must never run
    // past that number.
    uint32_t pairs[12][2]; // room for the maximum and one spare
};
// Differs from GcMsgTransThree by the trailing error word, so the two must not be swapped when
// casting a received message: reading error from the shorter one would run past its 16 bytes.
struct GcMsgTransValues
{
    uint32_t id, trans, value1, value2, error;
};
struct GcMsgTransThree
{
    uint32_t id, trans, value1, value2;
};
struct GcMsgNameRecord
{
    uint32_t id, value1, value2, value3, value4;
    char16_t name[20];
};
struct GcMsgShopItem
{
    uint32_t id, trans, itemId;
    uint8_t values[3][16];
    char16_t name[16];
};
// The smallest layout, shared by messages with a single value: RecvGameSrv_Disconnect reads the
// reason from it and RecvGameSrv_Ping the ping figure.
struct GcMsgWord
{
    uint32_t id, value;
};
// Each sum follows the fields in order, so inserted padding or a changed array length stops the
// build. The totals are 136, 280, 108 and 620 bytes.
static_assert(sizeof(GcMsgCharacter) == 4 + 4 + 16 + 4 + 40 + 4 + 64);
static_assert(sizeof(GcMsgAccountInfo) == 4 + 12 + 16 + 32 + 4 + 4 + 200 + 8);
static_assert(sizeof(GcMsgDistrictCounts) == 4 + 4 + 4 + 12 * 8);
static_assert(sizeof(GcMsgAccountMessage) == 12 + 16 + 80 + 512);

// Transactions -------------------------------------------------------------------------------

#include "Base/Rtl/List.h"

namespace Gc
{

// A type word joins high flag bits with a kind in its low 16 bits. The login type 0x80000001 is
// TRANS_TYPE_BASE plus kind 1, and masking it with TRANS_KIND_MASK gives back GC_KIND_LOGIN.
enum : uint32_t
{
    TRANS_TYPE_BASE = 0x80000000,
    TRANS_TYPE_GAME = 0x40000000,
    TRANS_TYPE_LOGIN_STATE = 0x10000000,
    TRANS_KIND_MASK = 0xFFFF,
};

// Compare these for equality, not by order: TRANS_STATE_ANSWERED (1) is lower than
// TRANS_STATE_CONNECTING (2) and TRANS_STATE_SENT (3).
enum : unsigned
{
    TRANS_STATE_NEW = 0,
    TRANS_STATE_ANSWERED = 1,
    TRANS_STATE_CONNECTING = 2,
    TRANS_STATE_SENT = 3,
};

// Base of every request. Update advances it one step, and subclasses supply the parts that differ
// through the virtual hooks. The inline hooks do nothing by default, so a subclass overrides just
// the replies it expects. When Update returns true the object no longer exists, and the caller
// must not touch it or its link again.
class GcTrans
{
public:
    GcTrans(uint32_t type, unsigned protocol);
    virtual ~GcTrans();
    virtual int OnConnect();
    virtual void OnSendTrans() {}
    virtual void OnPostEvent() {}
    virtual void OnRecvString(const char16_t* text) {}
    virtual void OnRecvGameServer(const uint8_t record[24], uint32_t territory) {}

    // One step; answers whether the transaction finished (and was destroyed).
    bool Update();

    // The list link lives inside the object, so a list walk that calls Update has to fetch the
    // next entry beforehand.
    TLink m_link;
    uint32_t m_type;
    unsigned m_protocol;
    unsigned m_state = TRANS_STATE_NEW;
    uint32_t m_error = 0;
    uint32_t m_connId = 0;
    // Has no initializer and is not a constructor argument, so the constructor itself must assign
    // it. Replies carry this number back.
    uint32_t m_transId;
};

} // namespace Gc

void GcTransPump();
void GcTransCancelMatching(uint32_t code);
// The transaction with that id, or null.
Gc::GcTrans* GcTransFind(uint32_t transId);
// The transaction with that id when it awaits its reply (and is of that kind, unless kind is 0).
Gc::GcTrans* GcTransFindAwaiting(uint32_t transId, unsigned kind);
// Destroys every transaction without posting.
void GcTransDestroyAll();
void GcTransResetIdForTests(uint32_t counter);

// Posts a result event to the client's event context.
void GcPostEvent(unsigned eventId, const void* data, unsigned bytes);

// Results -----------------------------------------------------------------------------------
int IGcApiAuth_RecvTransResult(uint32_t trans, uint32_t error);
void IGcApiAuth_RecvTransResultValues(uint32_t trans, uint32_t value1, uint32_t value2,
                                      uint32_t error);
void IGcApiAuth_RecvTransString(uint32_t trans, const char16_t* text);
// The argument order differs from GcTrans::OnRecvGameServer, which takes the record before the
// territory.
void IGcApiAuth_RecvTransGameServer(uint32_t trans, uint32_t territory, const uint8_t record[24],
                                    uint32_t error);
void IGcApiAuth_RecvHello(uint32_t region);
void IGcApiAuth_RecvAuthFileDone();
void IGcApiAuth_RecvAuthData(uint32_t trans, unsigned bytes, const void* data);
void IGcApiAuth_RecvAccountValue(uint32_t trans, uint32_t value);
void IGcApiAuth_RecvAccountInfo(const GcMsgAccountInfo* info);
void IGcApiAuth_RecvAccountRightsUpdated(const uint8_t accessMask[8], const uint8_t featureMask[8],
                                         unsigned featureCount, const uint8_t* features);
void IGcApiAuth_RecvCharacter(uint32_t trans, const uint8_t characterId[16], uint32_t value,
                              const char16_t* name, unsigned bytes, const void* data);
void IGcApiAuth_RecvFriendInfo(uint32_t trans, uint32_t state, const uint8_t friendId[16],
                               const char16_t* name);
// The event id is a separate argument because GcMsgNameRecord has no field for it, which lets one
// function serve several events.
void IGcApiAuth_RecvNameRecord(unsigned eventId, uint32_t value1, uint32_t value2,
                               uint32_t value3, uint32_t value4, const char16_t* name);
void IGcApiAuth_RecvNamePair(uint32_t value, const uint8_t id[16], const char16_t* name1,
                             const char16_t* name2);
void IGcApiAuth_RecvTextMessage(uint32_t value, const char16_t* name, const char16_t* text);
void IGcApiAuth_RecvServerMessage(uint32_t value, uint32_t code, const char16_t* text1,
                                  const char16_t* text2);
// The message itself does not say whether it is new, so the caller has to tell through isNew.
void IGcApiAuth_RecvAccountMessage(const GcMsgAccountMessage* msg, bool isNew);
void IGcApiAuth_RecvAccountMessageCount(uint32_t code);
void IGcApiAuth_RecvTravelServer(uint32_t trans, uint32_t value1, uint32_t value2,
                                 const uint8_t record[24], uint32_t value3);
// pairs points to rows of two words, so GcMsgDistrictCounts::pairs can be passed directly. The
// pointer carries no length, and count is the only bound.
void IGcApiAuth_RecvDistrictCounts(uint32_t trans, unsigned count, const uint32_t (*pairs)[2]);
void IGcApiAuth_RecvShopStatus(uint32_t trans, uint32_t status);
void IGcApiAuth_RecvShopGenCatalog(uint32_t trans, uint32_t currency, uint32_t discount);
void IGcApiAuth_RecvShopItem(uint32_t trans, uint32_t itemId, const uint8_t values[3][16],
                             const char16_t* name);
void IGcApiAuth_RecvShopPromotionBits(uint32_t trans, uint32_t bits);
void IGcApiAuth_RecvBetaInviteCount(uint32_t trans, uint32_t count);

// Authentication connection (GcAuthCmd.cpp) ----------------------------------------------------
struct GcAuthConn;
// The current connection's status: 0 up (and its id), -1 connecting, else an error code.
int GcAuthCmdQueryServerError(uint32_t* connId);
void GcAuthCmdMarkLoginComplete(GcAuthConn* conn);
void GcAuthCmdOnHello(GcAuthConn* conn, uint32_t serverValue);
int GcAuthCmdOnAuthFileChunk(GcAuthConn* conn, unsigned bytes, const uint8_t* data);
