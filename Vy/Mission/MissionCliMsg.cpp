/*
 * Applies the messages the server sends to the mission client and registers the mission channel.
 * MissionCliRegister pairs each receive descriptor with a handler chosen by message id, and the
 * message layer then calls that handler with the unpacked record. A handler casts the record to
 * its struct, updates the shared mission context or calls another client module, and may broadcast
 * a frame message. Text arrives in pieces that collect in the context's text buffer until a show
 * message broadcasts and clears it. The handlers return 1 even for a message they reject as out of
 * range.
 */
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCliLocal.h"

#include <cstring>

namespace
{
// Unpacked records of the messages applied here: the id, then each field as the message layer
// unpacks it (integers as 32-bit words, texts and blocks at their full size).
struct MissionMsgValue
{
    uint32_t id;
    uint32_t value;
};
// The 122 here has to equal the size in the descriptors of 412 and 431, since both are read
// through this struct.
struct MissionMsgText122
{
    uint32_t id;
    char16_t text[122];
};
struct MissionMsgName
{
    uint32_t id;
    char16_t name[20];
};
struct MissionMsgCharCreated
{
    uint32_t id;
    uint8_t guid[16];
    char16_t name[20];
    uint32_t value;
    // The variable block of message 392 unpacks into two members, this byte count and then the
    // full 1024-byte area, of which the first summaryBytes bytes count.
    uint32_t summaryBytes;
    uint8_t summary[1024];
};
struct MissionMsgMapChange
{
    uint32_t id;
    uint32_t mapFileId;
    float x, y;
    uint32_t ignored;
    uint32_t facing;
    uint32_t spawn;
    // A byte array needs no alignment, so it sits at offset 28 straight after spawn. A 64-bit
    // integer here would move to offset 32 on common ABIs and no longer match the unpacked record.
    uint8_t serverTime[8];
};
struct MissionMsgEnter
{
    uint32_t id;
    uint32_t playerId;
    uint32_t mission;
    uint32_t map;
    uint32_t district;
    uint32_t language;
    uint32_t observe;
};
struct MissionMsgEnterLoad
{
    // Message 420 starts with the same six fields as 409, so the enter struct is embedded and
    // IMissionEnter and IMissionObserveRule serve both messages.
    MissionMsgEnter enter;
    uint32_t mapFileId;
    float x, y;
    uint32_t ignored;
    uint32_t facing;
    uint32_t spawn;
    char16_t name[20];
    uint8_t serverTime[8];
};
struct MissionMsgServerPerf
{
    uint32_t id;
    uint32_t loadBits;
    uint32_t value;
};
struct MissionMsg433
{
    uint32_t id;
    uint32_t a, b, c;
};

// The text buffer as a terminated text; an empty buffer is an empty text.
const char16_t* IMissionBufferText(MissionCliContext* ctx)
{
    // The result points into the context's buffer, so it must be used before the buffer is cleared
    // or grown.
    return ctx->textBuffer.Count() ? ctx->textBuffer.Ptr() : u"";
}

// Messages whose topic the client does not keep yet are decoded, checked by the message layer
// and accepted unchanged; so are the reserved ones (380, 390, 397).
int IMissionRecvAccept(const void*, void*)
{
    return 1;
}

int IMissionRecvPlayerFlags(const void* msg, void*)
{
    MissionCliContext* ctx = MissionCliGetContext();
    const uint32_t flags = ((const MissionMsgValue*)msg)->value;
    // Both flags are cleared first so that the message replaces them: a value of 6 sets both, 0
    // leaves both off. Other bits, such as the observer flag, are kept.
    ctx->playerFlags &= ~(PLAYER_FLAG_SERVER_4 | PLAYER_FLAG_GAME_MASTER);
    if (flags & 2)
        ctx->playerFlags |= PLAYER_FLAG_SERVER_4;
    if (flags & 4)
        ctx->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    FrameBroadcastMsg(MISSION_MSG_PLAYER_FLAGS, 0, 0);
    return 1;
}

int IMissionRecvShowNotice(const void* msg, void*)
{
    MissionCliContext* ctx = MissionCliGetContext();
    const bool positive = ((const MissionMsgValue*)msg)->value != 0;
    // The notice lives on the stack and its text in the shared buffer, so a receiver that needs
    // either after the broadcast has to copy it.
    const MissionNotice notice = {IMissionBufferText(ctx), nullptr, 0, -1.0f,
                                  positive ? 0xff00ff00u : 0xffff0000u};
    FrameBroadcastMsg(MISSION_MSG_NOTICE, (uintptr_t)&notice, 0);
    // Cleared after the broadcast, since the notice points into the buffer; the next appended
    // piece then starts a new text.
    ctx->textBuffer.Clear();
    return 1;
}

int IMissionRecvShowText(const void*, void*)
{
    MissionCliContext* ctx = MissionCliGetContext();
    const MissionTextPayload payload = {IMissionBufferText(ctx)};
    FrameBroadcastMsg(MISSION_MSG_TEXT, (uintptr_t)&payload, 0);
    ctx->textBuffer.Clear();
    return 1;
}

int IMissionRecvPlayerName(const void* msg, void*)
{
    MissionCliSetPlayerName(((const MissionMsgName*)msg)->name);
    return 1;
}

int IMissionRecvStatusValue(const void* msg, void*)
{
    MissionCliGetContext()->statusValue = ((const MissionMsgValue*)msg)->value;
    return 1;
}

int IMissionRecvCharCreated(const void* msg, void*)
{
    const MissionMsgCharCreated* m = (const MissionMsgCharCreated*)msg;
    MissionCharCreated payload;
    memcpy(payload.guid, m->guid, 16);
    payload.name = m->name;
    payload.value = m->value;
    payload.summaryBytes = m->summaryBytes;
    payload.summary = m->summary;
    FrameBroadcastMsg(MISSION_MSG_CHAR_CREATED, (uintptr_t)&payload, 0);
    return 1;
}

int IMissionRecvEntered(const void*, void*)
{
    // The state flags are set before the ready step runs, so that the step sees the player as
    // entered.
    MissionCliGetContext()->stateFlags |= MISSION_STATE_NO_RESUME | MISSION_STATE_ENTERED;
    MissionCliRunReadyStep();
    return 1;
}

int IMissionRecvMapReady(const void*, void*)
{
    MissionCliManifestStartQueue();
    MissionCliResumeStart();
    return 1;
}

int IMissionRecvErrorRedirect(const void* msg, void*)
{
    MissionCliOnErrorRedirect(((const MissionMsgValue*)msg)->value);
    return 1;
}

struct MissionMsgGameConnect
{
    uint32_t id;
    uint8_t server[24];
    uint32_t connectValue;
    // The field arrives as an unsigned byte widened to 32 bits; the handler narrows it again to
    // recover the sign, so 255 becomes -1.
    uint32_t territory; // a signed byte
    uint32_t mission;
    uint32_t flag;
    uint32_t value;
};

int IMissionRecvGameConnect(const void* msg, void*)
{
    const MissionMsgGameConnect* m = (const MissionMsgGameConnect*)msg;
    // The mission number is checked before anything is passed on; a bad one is logged and the
    // message dropped.
    if (m->mission >= MISSIONS)
    {
        LogMsg(2, "MissionCliGameConnect (mission %u): out of range", m->mission);
        return 1;
    }
    MissionCliRecvGameConnect(m->connectValue, (int32_t)(int8_t)(uint8_t)m->territory, m->mission, m->flag,
                              m->server, m->value);
    return 1;
}

int IMissionRecvReplyRequest(const void*, void*)
{
    MissionCliSendReply138();
    FrameBroadcastMsg(MISSION_MSG_REPLY_138, 0, 0);
    return 1;
}

int IMissionRecvCharRefused(const void* msg, void*)
{
    // The value goes out as a one-word array passed by address, which is valid only while the
    // broadcast runs.
    const uint32_t payload[1] = {((const MissionMsgValue*)msg)->value};
    FrameBroadcastMsg(MISSION_MSG_CHAR_REFUSED, (uintptr_t)payload, 0);
    return 1;
}

int IMissionRecv396(const void* msg, void*)
{
    const uint32_t payload[1] = {((const MissionMsgValue*)msg)->value};
    FrameBroadcastMsg(MISSION_MSG_VALUE_396, (uintptr_t)payload, 0);
    return 1;
}

int IMissionRecv404(const void* msg, void*)
{
    // The first word is fixed at 0 and the second tells whether the value is 2: a value of 2 gives
    // {0, 1}, a value of 1 gives {0, 0}.
    const uint32_t payload[2] = {0, ((const MissionMsgValue*)msg)->value == 2 ? 1u : 0u};
    FrameBroadcastMsg(MISSION_MSG_VALUE_404, (uintptr_t)payload, 0);
    return 1;
}

int IMissionRecvMapChange(const void* msg, void*)
{
    const MissionMsgMapChange* m = (const MissionMsgMapChange*)msg;
    // The server time is set before the load starts. The last argument of the load is true here
    // and false when IMissionRecvEnterLoad calls it.
    MissionCliSetServerTime(m->serverTime);
    MissionCliLoadMap(m->mapFileId, m->x, m->y, m->facing, m->spawn, true);
    return 1;
}

// Stores the map state of an enter message; false when its values are out of range.
bool IMissionEnter(const MissionMsgEnter& m)
{
    // Both numbers are checked before the first write, so a rejected message leaves the context as
    // it was.
    if (m.mission >= MISSIONS || m.map >= MISSION_MAPS)
    {
        LogMsg(2, "MissionCliEnter (mission %u, map %u): out of range", m.mission, m.map);
        return false;
    }
    MissionCliContext* ctx = MissionCliGetContext();
    ctx->playerId = m.playerId;
    ctx->mission = m.mission;
    ctx->map = m.map;
    ctx->district = (int32_t)m.district;
    ctx->districtLanguage = m.language;
    return true;
}

// Must run after IMissionEnter, because it copies the mission and map that were just stored in the
// context. An observer gets the flag instead and keeps the earlier playerMission and playerMap.
void IMissionObserveRule(const MissionMsgEnter& m)
{
    MissionCliContext* ctx = MissionCliGetContext();
    if (!m.observe)
    {
        ctx->playerMission = ctx->mission;
        ctx->playerMap = ctx->map;
    }
    else
        ctx->playerFlags |= PLAYER_FLAG_OBSERVER;
}

int IMissionRecvEnter(const void* msg, void*)
{
    const MissionMsgEnter* m = (const MissionMsgEnter*)msg;
    if (!IMissionEnter(*m))
        return 1;
    IMissionObserveRule(*m);
    // No map load is started here, so the handler marks the player as entered and runs the ready
    // step at once. IMissionRecvEnterLoad starts a load and leaves this flag alone.
    MissionCliGetContext()->stateFlags |= MISSION_STATE_ENTERED;
    MissionCliRunReadyStep();
    return 1;
}

int IMissionRecvEnterLoad(const void* msg, void*)
{
    const MissionMsgEnterLoad* m = (const MissionMsgEnterLoad*)msg;
    if (!IMissionEnter(m->enter))
        return 1;
    MissionCliSetServerTime(m->serverTime);
    MissionCliSetPlayerName(m->name);
    IMissionObserveRule(m->enter);
    MissionCliLoadMap(m->mapFileId, m->x, m->y, m->facing, m->spawn, false);
    return 1;
}

int IMissionRecvServerPerf(const void* msg, void*)
{
    const MissionMsgServerPerf* m = (const MissionMsgServerPerf*)msg;
    float load;
    // The message layer delivers the float as a 32-bit word; copying the bytes reinterprets them
    // without a numeric conversion, so 0x3F800000 becomes 1.0.
    memcpy(&load, &m->loadBits, 4);
    NetGameClientSetServerPerf(load, m->value);
    return 1;
}

int IMissionRecvText412(const void* msg, void*)
{
    // The payload points straight into the message record, so the text is good only during the
    // broadcast.
    const MissionTextPayload payload = {((const MissionMsgText122*)msg)->text};
    FrameBroadcastMsg(MISSION_MSG_TEXT_412, (uintptr_t)&payload, 0);
    return 1;
}

int IMissionRecvAccountValue(const void* msg, void*)
{
    MissionCliGetContext()->accountValue = ((const MissionMsgValue*)msg)->value;
    ItemCliEnableFileNotify();
    return 1;
}

int IMissionRecvAppendText(const void* msg, void*)
{
    const char16_t* text = ((const MissionMsgText122*)msg)->text;
    TArray<char16_t>& buffer = MissionCliGetContext()->textBuffer;
    const unsigned chars = StrLen(text);
    // The buffer's count includes the terminator, which the new piece overwrites. Appending "cd"
    // to "ab" (count 3) keeps 2, grows the count to 5, copies at index 2 and ends the text at
    // index 4.
    const unsigned kept = buffer.Count() ? buffer.Count() - 1 : 0; // without the terminator
    buffer.SetCount(kept + chars + 1);
    memcpy(buffer.Ptr() + kept, text, chars * sizeof(char16_t));
    buffer[kept + chars] = 0;
    return 1;
}

int IMissionRecvDistrict(const void* msg, void*)
{
    const uint32_t district = ((const MissionMsgValue*)msg)->value;
    MissionCliGetContext()->district = (int32_t)district;
    // The district itself is the message parameter here, not the address of a payload as in the
    // other broadcasts that carry data.
    FrameBroadcastMsg(MISSION_MSG_DISTRICT, district, 0);
    return 1;
}

int IMissionRecv433(const void* msg, void*)
{
    const MissionMsg433* m = (const MissionMsg433*)msg;
    const uint32_t payload[3] = {m->a, m->b, m->c};
    FrameBroadcastMsg(MISSION_MSG_VALUE_433, (uintptr_t)payload, 0);
    return 1;
}

struct MissionHandler
{
    uint32_t id;
    MsgDispatchProc proc;
};

// The rows need no order, because IMissionHandler searches them one by one and takes the first
// match. A row here wins over a topic handler for the same id.
const MissionHandler s_missionHandlers[] = {
    {366, IMissionRecvPlayerFlags}, {378, IMissionRecvShowNotice}, {379, IMissionRecvShowText},
    {381, IMissionRecvPlayerName},  {391, IMissionRecvStatusValue}, {392, IMissionRecvCharCreated},
    {393, IMissionRecvEntered},     {394, IMissionRecvReplyRequest}, {395, IMissionRecvCharRefused},
    {396, IMissionRecv396},         {398, IMissionRecvMapReady},     {401, IMissionRecvErrorRedirect},
    {421, IMissionRecvGameConnect},         {404, IMissionRecv404},          {405, IMissionRecvMapChange},
    {409, IMissionRecvEnter},       {410, IMissionRecvServerPerf},   {412, IMissionRecvText412},
    {420, IMissionRecvEnterLoad},   {427, IMissionRecvAccountValue}, {431, IMissionRecvAppendText},
    {432, IMissionRecvDistrict},    {433, IMissionRecv433},
};

MsgDispatchProc IMissionHandler(uint32_t id)
{
    for (const MissionHandler& row : s_missionHandlers)
        if (row.id == id)
            return row.proc;
    // Ids without a row above go to the topic modules; what they do not claeither falls through to
    // IMissionRecvAccept, so a descriptor is not left without a handler.
    if (MsgDispatchProc proc = MissionCliTopicHandler(id))
        return proc;
    return IMissionRecvAccept;
}

void IMissionContextDestroy(void* context)
{
    MissionCliContextDestroy(context);
}
} // namespace

void MissionCliRegister()
{
    // The context factory is registered before the channel, since the handlers reach their state
    // through MissionCliGetContext.
    PropRegisterFactory(PROP_SLOT_MISSION, MissionCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_MISSION, IMissionContextDestroy);
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendDesc* send = MissionCliGetSendTable(&sendCount);
    const MsgSendDesc* descs = MissionCliGetRecvDescs(&recvCount);
    // Static, so the table stays valid after this function returns. Its size matches the
    // descriptor count that MissionCliGetRecvDescs reports, so the loop below fills it exactly.
    static MsgRecvDesc recv[MISSION_RECV_MESSAGES];
    // The first word of a descriptor is its message id, which selects the handler; the first row
    // has 366 and gets IMissionRecvPlayerFlags.
    for (unsigned at = 0; at < recvCount; ++at)
        recv[at] = {descs[at].cmds, descs[at].count, IMissionHandler(descs[at].cmds[0])};
    MsgChannelRegister(0, nullptr, send, sendCount, recv, recvCount);
}
