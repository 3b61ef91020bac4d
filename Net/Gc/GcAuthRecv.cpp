// Receive handlers of the authentication protocol: each hands the decoded fields to its result
// function and goes on.
#include "Base/Rtl/Log.h"
#include "Net/Gc/GcLocal.h"

namespace
{
// Views the decoded message as T with a plain cast. Nothing here checks size or type, so the T a
// handler names must match the layout that was decoded for that message.
template <typename T>
const T* IMsg(const void* msg)
{
    return static_cast<const T*>(msg);
}

// The name goes in as an argument and not as the format string, so a percent sign in it would be
// printed unchanged.
void ILogName(const char16_t* name)
{
    LogMsg(LOG_PERF, "%S", name);
}
} // namespace

// Both arguments are ignored, and the result is the same 1 that handlers without a result of their
// own return.
int IRecvAuthSrv_KeepAlive(const void*, void*)
{
    return 1;
}

int RecvAuthSrv_Hello(const void* msg, void* context)
{
    const GcMsgAuthHello* hello = IMsg<GcMsgAuthHello>(msg);
    // The connection takes the server value before the region is reported, so code reached from
    // the result function finds the hello already handled on the connection.
    GcAuthCmdOnHello((GcAuthConn*)context, hello->serverValue);
    IGcApiAuth_RecvHello(hello->region);
    return 1;
}

int RecvAuthSrv_BetaInviteCount(const void* msg, void*)
{
    ILogName(u"Gc::RecvAuthSrv_BetaInviteCount");
    const GcMsgTransValue* m = IMsg<GcMsgTransValue>(msg);
    IGcApiAuth_RecvBetaInviteCount(m->trans, m->value);
    return 1;
}

// GcMsgTransValue also serves the beta invite count, account value, shop status and promotion
// bits, so a change to its layout affects all five handlers.
int RecvAuthSrv_TransResult(const void* msg, void*)
{
    const GcMsgTransValue* m = IMsg<GcMsgTransValue>(msg);
    IGcApiAuth_RecvTransResult(m->trans, m->value);
    return 1;
}

int RecvAuthSrv_TransString(const void* msg, void*)
{
    const GcMsgTransString* m = IMsg<GcMsgTransString>(msg);
    IGcApiAuth_RecvTransString(m->trans, m->text);
    return 1;
}

int RecvAuthSrv_Character(const void* msg, void*)
{
    const GcMsgCharacter* m = IMsg<GcMsgCharacter>(msg);
    // dataBytes must stay paired with data, as no other length for it is passed on.
    IGcApiAuth_RecvCharacter(m->trans, m->characterId, m->value, m->name, m->dataBytes, m->data);
    return 1;
}

int RecvAuthSrv_TransGameServer(const void* msg, void*)
{
    const GcMsgTransGameServer* m = IMsg<GcMsgTransGameServer>(msg);
    IGcApiAuth_RecvTransGameServer(m->trans, m->territory, m->record, m->error);
    return 1;
}

int RecvAuthSrv_TravelServer(const void* msg, void*)
{
    const GcMsgTravelServer* m = IMsg<GcMsgTravelServer>(msg);
    IGcApiAuth_RecvTravelServer(m->trans, m->value1, m->value2, m->record, m->value3);
    return 1;
}

int RecvAuthSrv_FriendInfo(const void* msg, void*)
{
    const GcMsgFriendInfo* m = IMsg<GcMsgFriendInfo>(msg);
    IGcApiAuth_RecvFriendInfo(m->trans, m->state, m->friendId, m->name);
    return 1;
}

int RecvAuthSrv_NamePair(const void* msg, void*)
{
    const GcMsgNamePair* m = IMsg<GcMsgNamePair>(msg);
    IGcApiAuth_RecvNamePair(m->value, m->pairId, m->name1, m->name2);
    return 1;
}

int RecvAuthSrv_TextMessage(const void* msg, void*)
{
    const GcMsgTextMessage* m = IMsg<GcMsgTextMessage>(msg);
    IGcApiAuth_RecvTextMessage(m->value, m->name, m->text);
    return 1;
}

int RecvGameSrv_ServerMessage(const void* msg, void*)
{
    const GcMsgServerMessage* m = IMsg<GcMsgServerMessage>(msg);
    IGcApiAuth_RecvServerMessage(m->value, m->code, m->text1, m->text2);
    return 1;
}

// Shares its message type and result function with RecvAuthSrv_AccountMessageNew; the flag alone
// tells the two apart, false here and true there.
int RecvAuthSrv_AccountMessage(const void* msg, void*)
{
    IGcApiAuth_RecvAccountMessage(IMsg<GcMsgAccountMessage>(msg), false);
    return 1;
}

int RecvAuthSrv_AccountMessageNew(const void* msg, void*)
{
    IGcApiAuth_RecvAccountMessage(IMsg<GcMsgAccountMessage>(msg), true);
    return 1;
}

int RecvAuthSrv_AccountMessageCount(const void* msg, void*)
{
    IGcApiAuth_RecvAccountMessageCount(IMsg<GcMsgWord>(msg)->value);
    return 1;
}

int RecvAuthSrv_AccountInfo(const void* msg, void* context)
{
    IGcApiAuth_RecvAccountInfo(IMsg<GcMsgAccountInfo>(msg));
    // Login is marked complete after the account info has been handed over, so whatever the
    // completion sets off can count on that info having been reported.
    GcAuthCmdMarkLoginComplete((GcAuthConn*)context);
    return 1;
}

int RecvAuthSrv_AccountValue(const void* msg, void*)
{
    const GcMsgTransValue* m = IMsg<GcMsgTransValue>(msg);
    IGcApiAuth_RecvAccountValue(m->trans, m->value);
    return 1;
}

int RecvAuthSrv_AuthData(const void* msg, void*)
{
    const GcMsgAuthData* m = IMsg<GcMsgAuthData>(msg);
    IGcApiAuth_RecvAuthData(m->trans, m->bytes, m->data);
    return 1;
}

int RecvAuthSrv_AuthFileChunk(const void* msg, void* context)
{
    const GcMsgAuthFileChunk* m = IMsg<GcMsgAuthFileChunk>(msg);
    // The callee's result is returned in place of a fixed 1, so GcAuthCmdOnAuthFileChunk decides
    // what the caller is told about this chunk.
    return GcAuthCmdOnAuthFileChunk((GcAuthConn*)context, m->bytes, m->data);
}

int RecvAuthSrv_AccountRightsUpdated(const void* msg, void*)
{
    ILogName(u"Gc::RecvAuthSrv_AccountRightsUpdated");
    const GcMsgRightsUpdated* m = IMsg<GcMsgRightsUpdated>(msg);
    // The message gives the size of the features in bytes, while the result function gets a count
    // of 4-byte units: 12 bytes become 3, and 14 also become 3, as the division drops the
    // remainder.
    IGcApiAuth_RecvAccountRightsUpdated(m->accessMask, m->featureMask, m->featureBytes / 4,
                                        m->features);
    return 1;
}

int RecvAuthSrv_DistrictCounts(const void* msg, void*)
{
    const GcMsgDistrictCounts* m = IMsg<GcMsgDistrictCounts>(msg);
    // Unlike the feature list of RecvAuthSrv_AccountRightsUpdated, this count is passed on as it
    // came, without scaling.
    IGcApiAuth_RecvDistrictCounts(m->trans, m->count, m->pairs);
    return 1;
}

int RecvAuthSrv_TransResultValues(const void* msg, void*)
{
    const GcMsgTransValues* m = IMsg<GcMsgTransValues>(msg);
    IGcApiAuth_RecvTransResultValues(m->trans, m->value1, m->value2, m->error);
    return 1;
}

int RecvAuthSrv_ShopStatusResponse(const void* msg, void*)
{
    ILogName(u"Gc::RecvAuthSrv_ShopStatusResponse");
    const GcMsgTransValue* m = IMsg<GcMsgTransValue>(msg);
    IGcApiAuth_RecvShopStatus(m->trans, m->value);
    return 1;
}

int RecvAuthSrv_ShopCatalogGenResponse(const void* msg, void*)
{
    ILogName(u"Gc::RecvAuthSrv_ShopCatalogGenResponse");
    const GcMsgTransThree* m = IMsg<GcMsgTransThree>(msg);
    // value2 goes before value1 here, so the order of the arguments must not be "tidied" to follow
    // the field names.
    IGcApiAuth_RecvShopGenCatalog(m->trans, m->value2, m->value1);
    return 1;
}

int RecvAuthSrv_NameRecord(const void* msg, void*)
{
    const GcMsgNameRecord* m = IMsg<GcMsgNameRecord>(msg);
    // The first argument, 40 here and 41 in RecvAuthSrv_NameRecordAlt, lets the shared result
    // function tell the two messages apart; the other arguments are the same.
    IGcApiAuth_RecvNameRecord(40, m->value1, m->value2, m->value3, m->value4, m->name);
    return 1;
}

int RecvAuthSrv_NameRecordAlt(const void* msg, void*)
{
    const GcMsgNameRecord* m = IMsg<GcMsgNameRecord>(msg);
    IGcApiAuth_RecvNameRecord(41, m->value1, m->value2, m->value3, m->value4, m->name);
    return 1;
}

int RecvAuthSrv_ShopItem(const void* msg, void*)
{
    const GcMsgShopItem* m = IMsg<GcMsgShopItem>(msg);
    IGcApiAuth_RecvShopItem(m->trans, m->itemId, m->values, m->name);
    return 1;
}

int RecvAuthSrv_ShopPromotionBits(const void* msg, void*)
{
    const GcMsgTransValue* m = IMsg<GcMsgTransValue>(msg);
    IGcApiAuth_RecvShopPromotionBits(m->trans, m->value);
    return 1;
}
