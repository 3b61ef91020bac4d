/*
 * Gathers cut scene bytes in the context until an empty data message turns them into a script;
 * later messages bind characters, start tracks and request the end, while CinematicCliUpdate runs
 * the clock and hands out the camera. The handlers and the update share one context, fetched from
 * the property slot by ICiContext, and its script pointer decides what they may do. ICiPlay sets
 * the map, view and download modes that ICiStop takes back.
 */
#include "Vy/Cinematic/CinematicCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Cinematic/CiScript.h"

#include <cstring>
#include <vector>

namespace
{
struct CinematicCliContext
{
    // Set when the agent is created or by notify code 0; 0 means none.
    uint32_t agentId;
    CiCliScript* script;
    std::vector<uint8_t> data;
};

const uint32_t s_ciSend99[] = {99};
const uint32_t s_ciRecv254[] = {254};
const uint32_t s_ciRecv255[] = {255, MSGW_I1, MSGW_I1};
const uint32_t s_ciRecv256[] = {256, MSGW_I1};
const uint32_t s_ciRecv257[] = {257, MSGW_I1};
const uint32_t s_ciRecv258[] = {258, MSGW_I4, MSGW_I2, MSGW_WS(80)};
const uint32_t s_ciRecv259[] = {259};
const uint32_t s_ciRecv260[] = {260, MSGW_VAR(0, 1024)};
const uint32_t s_ciRecv261[] = {261};

const MsgSendDesc s_ciSend[] = {MsgSendRow(s_ciSend99)};
// The row order must match kProcs in CinematicCliRegister, which pairs descriptor and handler by
// index; the assertion below checks only the count.
const MsgSendDesc s_ciRecvDescs[] = {
    MsgSendRow(s_ciRecv254), MsgSendRow(s_ciRecv255), MsgSendRow(s_ciRecv256), MsgSendRow(s_ciRecv257),
    MsgSendRow(s_ciRecv258), MsgSendRow(s_ciRecv259), MsgSendRow(s_ciRecv260), MsgSendRow(s_ciRecv261),
};
static_assert(sizeof(s_ciRecvDescs) / sizeof(s_ciRecvDescs[0]) == CINEMATIC_RECV_MESSAGES);

// Serves messages 255 to 257, 259 and 261. Read only what the message's row lists: 255 has a and
// b, 256 and 257 have a, the others just the id.
struct CiMsgValues
{
    uint32_t id;
    uint32_t a, b;
};
struct CiMsgBind
{
    uint32_t id;
    uint32_t token, agent;
    char16_t name[80];
};
// The array must be as large as the bound in s_ciRecv260, since ICiRecvData takes count as already
// within it.
struct CiMsgData
{
    uint32_t id;
    uint32_t count;
    uint8_t bytes[1024];
};

CinematicCliContext* ICiContext()
{
    CinematicCliContext* ctx = (CinematicCliContext*)PropGetSlot(PROP_SLOT_CINEMATIC);
    ASSERT(ctx);
    return ctx;
}

void ICiOp(ECinematicOp op, uint32_t value)
{
    const CinematicHost* host = CinematicGetHost();
    if (host && host->op)
        host->op({op, 0, {value, 0, 0}, {}});
}

uint32_t ICiMissionId()
{
    const CinematicHost* host = CinematicGetHost();
    return host && host->missionId ? host->missionId() : 0;
}

// Ends the playing script: steps 2 to 5 of stopping, after the log line and finish when asked.
void ICiStop(CinematicCliContext* ctx, bool replaced, bool tell)
{
    // Only a script pushed out by a new one is logged and finished; one that is done or reset goes
    // straight to CiScriptEnd.
    if (replaced)
    {
        LogMsg(0, "Cinematic already running (map #%d)", (int)ICiMissionId());
        CiScriptFinish(ctx->script);
    }
    CiScriptEnd(ctx->script);
    ICiOp(CINE_OP_MAP_CINEMATIC, 0);
    ICiOp(CINE_OP_VIEW_CINEMATIC, 0);
    CiScriptDestroy(ctx->script);
    // Cleared before the broadcast, so a receiver that asks CinematicCliIsActive gets false.
    ctx->script = nullptr;
    if (tell)
        FrameBroadcastMsg(CINE_MSG_ENDED, 0, 0);
    ICiOp(CINE_OP_DOWNLOADS_SUSPEND, 0);
}

void ICiPlay(CinematicCliContext* ctx, uintptr_t startedBy)
{
    CiScriptStart(ctx->script);
    ICiOp(CINE_OP_MAP_CINEMATIC, 1);
    ICiOp(CINE_OP_VIEW_CINEMATIC, 1);
    FrameBroadcastMsg(CINE_MSG_STARTED, startedBy, 0);
    ICiOp(CINE_OP_DOWNLOADS_SUSPEND, 1);
}

// The script a message needs; null (logged) without one.
CiCliScript* ICiNeedScript(uint32_t msgId)
{
    CiCliScript* script = ICiContext()->script;
    if (!script)
        LogMsg(2, "Cinematic message %u without a script", msgId);
    return script;
}

int ICiRecvFinish(const void*, void*)
{
    if (CiCliScript* script = ICiContext()->script)
        CiScriptFinish(script);
    return 1;
}

int ICiRecvValues(const void* msg, void*)
{
    const CiMsgValues* m = (const CiMsgValues*)msg;
    CiCliScript* script = ICiContext()->script;
    // Without a started script the values are dropped silently, unlike the messages that go
    // through ICiNeedScript.
    if (script && CiScriptHasStarted(script))
    {
        // The payload lives on the stack and is valid only during the broadcast.
        const uint32_t payload[2] = {m->a, m->b};
        FrameBroadcastMsg(CINE_MSG_VALUES, (uintptr_t)payload, 0);
    }
    return 1;
}

int ICiRecvTrack(const void* msg, void*)
{
    const CiMsgValues* m = (const CiMsgValues*)msg;
    if (CiCliScript* script = ICiNeedScript(m->id))
        CiScriptStartTrack(script, m->a);
    return 1;
}

// Plays a script of just the header byte, so playback starts without data or a start message.
// Bytes gathered so far are discarded.
int ICiRecvBegin(const void* msg, void*)
{
    const CiMsgValues* m = (const CiMsgValues*)msg;
    CinematicCliContext* ctx = ICiContext();
    if (ctx->script)
        ICiStop(ctx, true, true);
    const uint8_t header = 0; // an empty script
    ctx->script = CiScriptCreate(&header, 1);
    std::vector<uint8_t>().swap(ctx->data);
    ICiPlay(ctx, 0);
    if (m->a)
        FrameBroadcastMsg(CINE_MSG_BEGIN_FLAG, 0, 0);
    return 1;
}

int ICiRecvBind(const void* msg, void*)
{
    const CiMsgBind* m = (const CiMsgBind*)msg;
    if (CiCliScript* script = ICiNeedScript(m->id))
        CiScriptBindCharacter(script, m->token, m->agent, m->name);
    return 1;
}

int ICiRecvStart(const void* msg, void*)
{
    CinematicCliContext* ctx = ICiContext();
    if (ICiNeedScript(((const CiMsgValues*)msg)->id))
        ICiPlay(ctx, 1);
    return 1;
}

// A message with bytes adds to the stream; one with count 0 closes it and builds the script, which
// then waits for message 259. A script of 2500 bytes may come as 1024, 1024 and 452 bytes, then an
// empty message.
int ICiRecvData(const void* msg, void*)
{
    const CiMsgData* m = (const CiMsgData*)msg;
    CinematicCliContext* ctx = ICiContext();
    // This also ends a script that is loaded but not started, so the first chunk of a new stream
    // already takes the old script down.
    if (ctx->script)
        ICiStop(ctx, true, true);
    if (m->count)
    {
        // A chunk that would pass the limit is dropped whole and the earlier ones are kept: 1024
        // chunks of 1024 bytes make exactly 1048576 and fit, one byte more does not.
        if (ctx->data.size() + m->count > CINE_SCRIPT_BYTES_LIMIT)
        {
            LogMsg(2, "Cinematic script data beyond %u bytes dropped", CINE_SCRIPT_BYTES_LIMIT);
            return 1;
        }
        ctx->data.insert(ctx->data.end(), m->bytes, m->bytes + m->count);
        return 1;
    }
    ctx->script = CiScriptCreate(ctx->data.data(), ctx->data.size());
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(ctx->data);
    return 1;
}

int ICiRecvEnd(const void* msg, void*)
{
    // This only records the request; CinematicCliUpdate stops playback once no action is pending.
    if (CiCliScript* script = ICiNeedScript(((const CiMsgValues*)msg)->id))
        CiScriptRequestEnd(script);
    return 1;
}

void ICiAgentNotify(const AgentNotifyData* data)
{
    if (data->code == 0)
        ICiContext()->agentId = data->agent;
    else if (data->code == 1)
        ICiContext()->agentId = 0;
}

void* ICiAgentCreate(uint32_t agent, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    // The id goes to the shared context, so with several such agents the last one created wins.
    ICiContext()->agentId = agent;
    *notify = ICiAgentNotify;
    return nullptr;
}

void ICiContextDestroy(void* context)
{
    CinematicCliContextDestroy(context);
}
} // namespace

void CinematicCliRegister()
{
    PropRegisterFactory(PROP_SLOT_CINEMATIC, CinematicCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_CINEMATIC, ICiContextDestroy);
    static const MsgDispatchProc kProcs[CINEMATIC_RECV_MESSAGES] = {
        ICiRecvFinish, ICiRecvValues, ICiRecvTrack, ICiRecvBegin, ICiRecvBind, ICiRecvStart, ICiRecvData, ICiRecvEnd,
    };
    static MsgRecvDesc recv[CINEMATIC_RECV_MESSAGES];
    for (unsigned at = 0; at < CINEMATIC_RECV_MESSAGES; ++at)
        recv[at] = {s_ciRecvDescs[at].cmds, s_ciRecvDescs[at].count, kProcs[at]};
    MsgChannelRegister(0, nullptr, s_ciSend, CINEMATIC_SEND_MESSAGES, recv, CINEMATIC_RECV_MESSAGES);
}

void* CinematicCliContextCreate()
{
    CinematicCliContext* ctx = new CinematicCliContext{};
    // The agent slot must be filled before this context is created, or the definition is not
    // registered here.
    if (PropGetSlot(PROP_SLOT_AGENT))
        AgentRegisterDef(VY_AGENTDEF_CINEMATIC, ICiAgentCreate);
    return ctx;
}

void CinematicCliContextDestroy(void* context)
{
    CinematicCliContext* ctx = (CinematicCliContext*)context;
    CiScriptDestroy(ctx->script);
    delete ctx;
}

// True from the moment a script is built, even before message 259 starts it.
bool CinematicCliIsActive()
{
    return ICiContext()->script != nullptr;
}

void CinematicCliUpdate(float seconds, float position[3], float lookAt[3], float* fov, uint32_t* flags)
{
    CinematicCliContext* ctx = ICiContext();
    ASSERT(ctx->script);
    *flags = 0;
    CiScriptAdvance(ctx->script, seconds);
    CiCamera camera;
    // Sets the look-moving bit in flags, which is why flags is zeroed first and the ended bit is
    // or-ed in later.
    CiScriptCamera(ctx->script, &camera, flags);
    memcpy(position, camera.position, sizeof(camera.position));
    memcpy(lookAt, camera.lookAt, sizeof(camera.lookAt));
    *fov = camera.fov;
    // Tested after the camera is copied out, because ICiStop destroys the script; the last update
    // thus still reports a camera along with CINE_FLAG_ENDED.
    if (CiScriptIsDone(ctx->script))
    {
        *flags |= CINE_FLAG_ENDED;
        ICiStop(ctx, false, true);
    }
}

// Only asks the server: the local script plays on until a message ends it. Without a script or a
// connection nothing is sent.
void CinematicCliRequestSkip()
{
    if (!ICiContext()->script)
        return;
    if (MsgConn* conn = GcGameCmdGetConn())
    {
        const uint32_t record[1] = {99};
        MsgConnSend(conn, sizeof(record), record);
    }
}

void CinematicCliReset()
{
    CinematicCliContext* ctx = ICiContext();
    // No log line, finish or ended message here, but the host modes are still switched off and
    // downloads resumed.
    if (ctx->script)
        ICiStop(ctx, false, false);
    std::vector<uint8_t>().swap(ctx->data);
    ctx->agentId = 0;
}

uint32_t CinematicCliGetAgent()
{
    return ICiContext()->agentId;
}

const MsgSendDesc* CinematicCliGetSendTable(unsigned* count)
{
    *count = CINEMATIC_SEND_MESSAGES;
    return s_ciSend;
}

const MsgSendDesc* CinematicCliGetRecvDescs(unsigned* count)
{
    *count = CINEMATIC_RECV_MESSAGES;
    return s_ciRecvDescs;
}
