/*
 * Pairs message descriptions with the functions that handle them and registers the result as
 * channels. The authentication and game functions each fetch their protocol's tables and pass
 * them, with a local id and handler list, to IRegister, which checks that both sides agree before
 * it builds the receive rows. The agents' function takes its descriptions from the agent module
 * instead, gives each received message the same dispatch function, and finally hands that module a
 * function to send with.
 */
#include "Net/Gc/GcLocal.h"
#include "Net/Gc/GcTables.h"
#include "Net/Proto/GcProto.h"

#include "Base/Rtl/Err.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMsg.h"

namespace
{
// The id is not passed on at registration; it only proves that the function stands beside the
// right description.
struct Handler
{
    uint32_t id;
    MsgDispatchProc dispatch;
};

// Rows are matched by position, so the order must be that of the protocol's receive table and gaps
// in the ids are harmless: the sixth entry has id 7, so recv[5].cmds[0] must be 7.
const Handler s_authHandlers[] = {
    {0, IRecvAuthSrv_KeepAlive},
    {1, RecvAuthSrv_Hello},
    {2, RecvAuthSrv_BetaInviteCount},
    {3, RecvAuthSrv_TransResult},
    {4, RecvAuthSrv_TransString},
    {7, RecvAuthSrv_Character},
    {8, RecvAuthSrv_TransGameServer},
    {9, RecvAuthSrv_TravelServer},
    {10, RecvAuthSrv_FriendInfo},
    {11, RecvAuthSrv_NamePair},
    {12, RecvAuthSrv_TextMessage},
    {13, RecvGameSrv_ServerMessage},
    {16, RecvAuthSrv_AccountMessage},
    {17, RecvAuthSrv_AccountInfo},
    {18, RecvAuthSrv_AccountMessageNew},
    {19, RecvAuthSrv_AccountMessageCount},
    {20, RecvAuthSrv_AccountValue},
    {22, RecvAuthSrv_AuthData},
    {23, RecvAuthSrv_AuthFileChunk},
    {24, RecvAuthSrv_AccountRightsUpdated},
    {26, RecvAuthSrv_DistrictCounts},
    {27, RecvAuthSrv_TransResultValues},
    {28, RecvAuthSrv_ShopStatusResponse},
    {29, RecvAuthSrv_ShopCatalogGenResponse},
    {32, RecvAuthSrv_NameRecord},
    {33, RecvAuthSrv_NameRecordAlt},
    {35, RecvAuthSrv_ShopItem},
    {38, RecvAuthSrv_ShopPromotionBits},
};
// Two functions also serve the authentication table under other ids: RecvAuthSrv_TransResult is 10
// here and 3 there, RecvGameSrv_ServerMessage 14 here and 13 there.
const Handler s_gameHandlers[] = {
    {10, RecvAuthSrv_TransResult},
    {11, RecvGameSrv_Disconnect},
    {12, RecvGameSrv_StatusRequest},
    {13, RecvGameSrv_Ping},
    {14, RecvGameSrv_ServerMessage},
};

// The receive rows: each description with its handler.
template <unsigned N>
void IRegister(unsigned protocol, const GcProtoTables& tables, const Handler (&handlers)[N])
{
    // N comes from the handler array, so a message added to only one of the two lists is caught
    // here.
    ASSERT(tables.recvCount == N);
    MsgRecvDesc rows[N];
    for (unsigned at = 0; at < N; ++at)
    {
        // Equal counts do not prove equal order; two swapped entries fail here instead of sending
        // a message to the wrong function.
        ASSERT(tables.recv[at].cmds[0] == handlers[at].id);
        rows[at] = {tables.recv[at].cmds, tables.recv[at].count, handlers[at].dispatch};
    }
    MsgChannelRegister(protocol, nullptr, tables.send, tables.sendCount, rows, N);
}
} // namespace

void GcAuthTablesRegister()
{
    GcProtoTables tables;
    GcAuthProtoGet(&tables);
    IRegister(GC_PROTOCOL_AUTH, tables, s_authHandlers);
}

void GcGameTablesRegister()
{
    GcProtoTables tables;
    GcGameProtoGet(&tables);
    IRegister(GC_PROTOCOL_GAME, tables, s_gameHandlers);
}

namespace
{
// Adapts MsgConnSend to the untyped signature the agent module calls, so the connection passed
// must be a MsgConn.
void IAgentSend(void* connection, unsigned bytes, const void* msg)
{
    MsgConnSend((MsgConn*)connection, bytes, msg);
}
} // namespace

void GcAgentTablesRegister()
{
    unsigned recvCount = 0, sendCount = 0;
    const AgentMsgDesc* recv = AgentMsgRecvDescs(&recvCount);
    const AgentMsgDesc* send = AgentMsgSendDescs(&sendCount);
    MsgRecvDesc rows[AGENT_MSG_RECV_COUNT];
    MsgSendDesc sends[2];
    // Both local arrays have fixed sizes, so the counts are checked before the loops fill them.
    ASSERT(recvCount == AGENT_MSG_RECV_COUNT && sendCount == 2);
    for (unsigned at = 0; at < recvCount; ++at)
        rows[at] = {recv[at].cmds, recv[at].count, AgentMsgDispatch};
    for (unsigned at = 0; at < sendCount; ++at)
        sends[at] = {send[at].cmds, send[at].count};
    MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, sends, sendCount, rows, recvCount);
    AgentRegisterSend(IAgentSend);
}
