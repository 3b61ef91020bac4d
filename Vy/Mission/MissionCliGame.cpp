/*
 * Moves the player between game servers. A travel request goes out through the MissionCliNet
 * table, its result comes back as a posted event to MissionCliOnGameEvent, and a good result leads
 * straight to MissionCliGameConnect, whose own result lets MissionCliRunReadyStep answer the
 * server. Bits in the context's stateFlags tell which requests are outstanding, while its travel,
 * connect and deferred records keep the arguments for a retry, for the resume file and for a
 * connect that must wait. MissionCliRegisterEvents has to succeed first, since results arrive by
 * that handler alone.
 */
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCliLocal.h"

#include <cstring>

namespace
{
// Has to stay below MISSION_RESUME_MAX_MINUTES, or the record of a running client would expire
// between two writes.
constexpr float MISSION_RESUME_REWRITE_S = 60.0f;
constexpr unsigned MISSION_PREF_TEXT_LANGUAGE = 10;
constexpr unsigned MISSION_PREF_AUDIO_LANGUAGE = 11;
constexpr uint32_t MISSION_LANGUAGE_MAX = 10;

// Event kinds of the game client's results.
enum : uint32_t
{
    MISSION_EVENT_TRAVEL = 29,
    MISSION_EVENT_CONNECT = 30,
    MISSION_EVENT_CLOSED = 31,
};
constexpr uint32_t MISSION_CLOSE_REASON_ERROR = 7;
constexpr uint32_t MISSION_TRAVEL_RESULT_REDIRECT = 20;

void INetTravelDefault()
{
    NetGameClientMapTravelDefault();
}
void INetSetTerritory(int territory)
{
    NetGameClientSetTerritory(territory);
}
constexpr MissionCliNet NET_CLIENT = {INetTravelDefault, NetGameClientMapTravel,
                                      NetGameClientGameConnect, NetGameClientCancel,
                                      INetSetTerritory};
// Null selects NET_CLIENT. Only the pointer is kept, so a table given to MissionCliSetNet must
// outlive its use; with one set, INetReady no longer asks for a login.
const MissionCliNet* s_net;
MissionPrefProc s_prefSource;
void (*s_resumeReset)();
bool s_eventsRegistered;

const MissionCliNet& INet()
{
    return s_net ? *s_net : NET_CLIENT;
}

// Travel asks the authentication side, which serves only a logged-in player. A game connection
// needs the account's login alone: the default travel leads to character creation's game server,
// which is entered with no character.
bool INetReady(const char* what, bool character = true)
{
    if (s_net || (character ? NetGameClientIsLoggedIn() : NetGameClientIsAccountLoggedIn()))
        return true;
    LogMsg(LOG_DEBUG, "MissionCli: %s without a login", what);
    return false;
}

// The mission types whose travel asks for the region flag.
uint32_t IRegionFlag(uint32_t mission)
{
    const uint32_t type = MissionCliMissionType(mission);
    // An out-of-range mission has type MISSION_TYPE_NONE, which matches none of these and gives 0.
    return type == 2 || type == 14 || type == 18;
}

// Answers a language number from 0 to 10. The range is tested before valid is called, so a
// preference of 11 becomes 0 without asking it, and a number that valid refuses becomes 0 too.
uint32_t ILanguage(unsigned pref, int (*valid)(uint32_t))
{
    const uint32_t language = s_prefSource ? s_prefSource(pref) : 0;
    return language > MISSION_LANGUAGE_MAX || !valid(language) ? 0 : language;
}

void IResumeWrite()
{
    MissionCliContext* ctx = MissionCliGetContext();
    // Needs a connect with a non-zero flag and a clear MISSION_STATE_NO_RESUME. Otherwise nothing
    // is written and a file already there stays as it is.
    if (!ctx->connect.connectFlag || (ctx->stateFlags & MISSION_STATE_NO_RESUME))
        return;
    MissionResumeRecord record{};
    record.buildId = BuildGetId();
    record.connectValue = ctx->connect.connectValue;
    record.connectMission = ctx->connect.connectMission;
    record.connectFlag = ctx->connect.connectFlag;
    memcpy(record.serverRecord, ctx->connect.serverRecord, 24);
    record.connectParam = ctx->connect.connectParam;
    record.connectParam2 = ctx->connect.connectParam2;
    memcpy(record.characterGuid, ctx->characterGuid, 16);
    // Each write carries a fresh time, which restarts the ten-minute limit that
    // MissionCliResumeParse applies.
    record.minutes = TimeGetMinutes2001();
    uint8_t bytes[MISSION_RESUME_BYTES];
    MissionCliResumeBuild(record, bytes);
    if (!MissionCliFileWrite(MISSION_RESUME_FILE_ID, bytes, sizeof(bytes)))
        LogMsg(LOG_DEBUG, "MissionCli: the resume record could not be written");
}

// Sets itself again after every write and so runs on until MISSION_STATE_RESUME_RECORD is cleared.
// The slot is tested before the context is fetched, because the timer may fire when no mission
// context is there.
void IResumeTimer(const EventHandlerHdr*, const void*)
{
    if (!PropGetSlot(PROP_SLOT_MISSION) || !(MissionCliGetContext()->stateFlags & MISSION_STATE_RESUME_RECORD))
        return;
    IResumeWrite();
    EventSetTimer(MISSION_RESUME_REWRITE_S, IResumeTimer, 0);
}

// Timers and handlers belong to the event context, so code that may run without one asks here
// before touching them.
bool IHasEventContext()
{
    return PropGetSlot(PROP_SLOT_EVENT) != nullptr;
}

// False covers a missing file as well as a record that fails a check; *out is filled only on true.
bool IResumeRead(MissionResumeRecord* out)
{
    std::vector<uint8_t> bytes;
    if (!MissionCliFileRead(MISSION_RESUME_FILE_ID, &bytes))
        return false;
    return MissionCliResumeParse(bytes.data(), (unsigned)bytes.size(), BuildGetId(),
                                 TimeGetMinutes2001(), out) != 0;
}

void ITravelResult(const uint8_t* event, unsigned bytes)
{
    MissionCliContext* ctx = MissionCliGetContext();
    // Cleared before the size check, so that even a malformed result ends the pending travel and a
    // later one can be cancelled again.
    ctx->stateFlags &= ~(MISSION_STATE_TRAVEL | MISSION_STATE_TRAVEL_CANCEL_SENT);
    // The last field read is the four-byte value at offset 92, which ends at 96; the 24-byte
    // server record runs from 68 to 92 just before it.
    if (bytes < 96)
    {
        LogMsg(LOG_ERROR, "MissionCli: travel result of %u bytes", bytes);
        return;
    }
    const uint32_t result = LeLoad32(event + 12);
    const uint32_t connectValue = LeLoad32(event + 16);
    const uint32_t mission = LeLoad32(event + 20);
    const uint32_t extra = LeLoad32(event + 24);
    const uint8_t* server = event + 68;
    const uint32_t param = LeLoad32(event + 92);
    if (result == 0)
    {
        if (mission >= MISSIONS)
        {
            LogMsg(LOG_ERROR, "MissionCli: travel result names mission %u", mission);
            return;
        }
        // returnFlag becomes the connect's param2. Only MissionCliTravelDefault sets it; the other
        // two kinds of travel leave it 0 when they clear the record.
        MissionCliGameConnect(connectValue, mission, IRegionFlag(mission), server, param,
                              ctx->travel.returnFlag, 1);
        return;
    }
    // Falls back to a redirect by game type 1. That redirect is stored as kind 3 with mission 0,
    // so if it too ends in result 20 this test fails and the result goes to the interface instead
    // of looping.
    if (result == MISSION_TRAVEL_RESULT_REDIRECT && (ctx->travel.kind == 2 || ctx->travel.mission))
    {
        MissionCliRedirect(1, 0, -3, 0, -1);
        return;
    }
    // Result 1 ends the travel silently; the interface gets no message for it.
    if (result == 1)
        return;
    uint32_t payload[8];
    payload[0] = result;
    memcpy(payload + 1, server, 24);
    payload[7] = extra;
    FrameBroadcastMsg(MISSION_MSG_TRAVEL_RESULT, (uintptr_t)payload, 0);
}

void IConnectResult(const uint8_t* event, unsigned bytes)
{
    MissionCliContext* ctx = MissionCliGetContext();
    ctx->stateFlags &= ~(MISSION_STATE_CONNECTING | MISSION_STATE_CANCEL_SENT);
    // The server record occupies bytes 24 to 47, so 48 is the least that holds it.
    if (bytes < 48)
    {
        LogMsg(LOG_ERROR, "MissionCli: connect result of %u bytes", bytes);
        return;
    }
    const uint32_t result = LeLoad32(event + 12);
    if (result == 0)
    {
        if (ctx->playerFlags & PLAYER_FLAG_CONNECTED)
            LogMsg(LOG_ERROR, "MissionCli: a second game connection while connected");
        ctx->playerFlags |= PLAYER_FLAG_CONNECTED;
        MissionCliBuildSkillFileSet();
    }
    uint32_t payload[8];
    payload[0] = result;
    memcpy(payload + 1, event + 24, 24);
    payload[7] = 0;
    FrameBroadcastMsg(MISSION_MSG_TRAVEL_RESULT, (uintptr_t)payload, 0);
    // The server named another game server while this connect was pending, and that connect starts
    // now whatever the result was. Returning here keeps the ready step from running for a
    // connection about to be replaced.
    if (ctx->stateFlags & MISSION_STATE_CONNECT_DEFERRED)
    {
        ctx->stateFlags &= ~MISSION_STATE_CONNECT_DEFERRED;
        // A copy, since MissionCliGameConnect broadcasts before it uses its arguments and the
        // context's record could change meanwhile.
        const MissionConnectRecord d = ctx->deferred;
        MissionCliGameConnect(d.connectValue, d.connectMission, d.connectFlag, d.serverRecord,
                              d.connectParam, d.connectParam2, 1);
        return;
    }
    ctx->stateFlags |= MISSION_STATE_CONNECTION_READY;
    MissionCliRunReadyStep();
}

void IConnectionClosed(const uint8_t* event, unsigned bytes)
{
    MissionCliContext* ctx = MissionCliGetContext();
    // An event too short to hold a reason counts as reason 0, which deletes the resume record.
    const uint32_t reason = bytes >= 16 ? LeLoad32(event + 12) : 0;
    ctx->stateFlags |= MISSION_STATE_CONNECTION_READY;
    const bool keeping = (ctx->stateFlags & MISSION_STATE_RESUME_RECORD) != 0;
    // The final write renews the time, giving the player the full ten minutes from the loss. It
    // must come before the leave step below, which resets the context it reads.
    if (reason == MISSION_CLOSE_REASON_ERROR && keeping)
        IResumeWrite();
    else
        MissionCliDeleteResumeRecord();
    if (keeping)
    {
        ctx->stateFlags &= ~MISSION_STATE_RESUME_RECORD;
        if (IHasEventContext())
            EventKillTimer(IResumeTimer, 0);
    }
    const uint32_t payload[1] = {reason};
    // Sent before MissionCliLeaveGame, so listeners still find the mission state of the server
    // just lost.
    FrameBroadcastMsg(MISSION_MSG_CONNECTION_CLOSED, (uintptr_t)payload, 0);
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliLeaveGame();
}
} // namespace

void MissionCliSetNet(const MissionCliNet* net)
{
    s_net = net;
}

void MissionCliSetPrefSource(MissionPrefProc proc)
{
    s_prefSource = proc;
}

void MissionCliSetResumeReset(void (*proc)())
{
    s_resumeReset = proc;
}

// Without an event context nothing is registered and a later call may try again; once registered,
// further calls do nothing.
void MissionCliRegisterEvents()
{
    if (s_eventsRegistered || !IHasEventContext())
        return;
    EventRegisterHandler(EVENT_POST, MissionCliOnGameEvent, 0);
    s_eventsRegistered = true;
}

// The handler goes first, so no late result can start a connect during the teardown. The resume
// record goes last, so an orderly exit leaves nothing to resume. The resume timer is stopped in
// between, or it could write the file again.
void MissionCliShutdown()
{
    if (s_eventsRegistered)
    {
        EventUnregisterHandler(EVENT_POST, MissionCliOnGameEvent);
        s_eventsRegistered = false;
    }
    if (!PropGetSlot(PROP_SLOT_MISSION))
        return;
    MissionCliContext* ctx = MissionCliGetContext();
    if (ctx->stateFlags & MISSION_STATE_RESUME_RECORD)
    {
        ctx->stateFlags &= ~MISSION_STATE_RESUME_RECORD;
        if (IHasEventContext())
            EventKillTimer(IResumeTimer, 0);
    }
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliLeaveGame();
    MissionCliDeleteResumeRecord();
}

void MissionCliOnGameEvent(const EventHandlerHdr* hdr, const void* data)
{
    if (hdr->bytes < sizeof(EventPostMsg) || !PropGetSlot(PROP_SLOT_MISSION))
        return;
    const uint8_t* event = (const uint8_t*)data;
    // The first word of the posted data is the kind. The handlers check the length for the fields
    // they read themselves.
    const uint32_t kind = LeLoad32(event);
    switch (kind)
    {
    case MISSION_EVENT_TRAVEL: ITravelResult(event, hdr->bytes); break;
    case MISSION_EVENT_CONNECT: IConnectResult(event, hdr->bytes); break;
    case MISSION_EVENT_CLOSED: IConnectionClosed(event, hdr->bytes); break;
    default: break;
    }
}

void MissionCliTravelDefault(uint32_t flag)
{
    MissionCliContext* ctx = MissionCliGetContext();
    ctx->stateFlags |= MISSION_STATE_TRAVEL;
    // The record is filled before the login test, so a travel dropped for want of a login can
    // still be repeated by MissionCliRetryTravel.
    ctx->travel = {};
    ctx->travel.kind = 1;
    ctx->travel.returnFlag = flag != 0;
    if (INetReady("travel"))
        INet().travelDefault();
}

void MissionCliTravel(uint32_t map, const uint8_t target[16])
{
    MissionCliContext* ctx = MissionCliGetContext();
    ctx->stateFlags |= MISSION_STATE_TRAVEL;
    ctx->travel = {};
    ctx->travel.kind = 2;
    ctx->travel.target = map;
    memcpy(ctx->travel.targetRecord, target, 16);
    if (INetReady("travel"))
        INet().mapTravel((int32_t)map, 0, 0, -3, ctx->playerName, ctx->characterGuid, target, 0xFFFFFFFF);
}

void MissionCliRedirect(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t param,
                        int32_t param2)
{
    // Only the low five bits are checked, while the whole value is sent on: 0x21 gives 1 and
    // passes, 0x11 gives 17 and is dropped. Returning before the record is cleared keeps the
    // previous travel for a retry.
    if ((gameType & 0x1f) >= GAME_TYPES)
    {
        LogMsg(LOG_ERROR, "RedirectMission: %d %08x", (int)mission, gameType);
        return;
    }
    MissionCliContext* ctx = MissionCliGetContext();
    ctx->stateFlags |= MISSION_STATE_TRAVEL;
    ctx->travel = {};
    ctx->travel.kind = 3;
    ctx->travel.target = gameType;
    ctx->travel.mission = mission;
    ctx->travel.territory = territory;
    ctx->travel.travelParam = param;
    ctx->travel.travelParam2 = param2;
    const uint8_t zero[16] = {};
    // A param2 of -1 goes out as 0xFFFFFFFF, the same last argument that MissionCliTravel sends.
    if (INetReady("redirect"))
        INet().mapTravel((int32_t)gameType, mission, param, territory, ctx->playerName, ctx->characterGuid,
                     zero, (uint32_t)param2);
}

void MissionCliRetryTravel()
{
    // Must be a copy: the travel functions clear the context's record before filling it, so a
    // reference would hand them a target already wiped.
    const MissionTravelRecord travel = MissionCliGetContext()->travel;
    switch (travel.kind)
    {
    case 1: MissionCliTravelDefault(travel.returnFlag); break;
    case 2: MissionCliTravel(travel.target, travel.targetRecord); break;
    case 3:
        MissionCliRedirect(travel.target, travel.mission, travel.territory, travel.travelParam,
                           travel.travelParam2);
        break;
    // Kind 0 means no travel is recorded, so there is nothing to repeat.
    default: break;
    }
}

void MissionCliGameConnect(uint32_t connectValue, uint32_t mission, uint32_t flag,
                           const uint8_t server[24], uint32_t param, uint32_t param2, uint32_t show)
{
    MissionCliContext* ctx = MissionCliGetContext();
    // 1 only when the loaded map is the outpost of the very mission being joined and the connect
    // flag is 1; the interface gets it with the message below.
    const uint32_t sameMap = MapIsCreated() && mission == ctx->mission &&
                             ctx->map == MISSION_MAP_OUTPOST && flag == 1;
    const uint32_t payload[3] = {mission, sameMap, show};
    FrameBroadcastMsg(MISSION_MSG_CONNECTING, (uintptr_t)payload, 0);
    // Set before the request goes out, so that a server's connect message arriving from now on is
    // deferred by MissionCliRecvGameConnect.
    ctx->stateFlags |= MISSION_STATE_CONNECTING;
    MissionConnectRecord& c = ctx->connect;
    c.connectValue = connectValue;
    c.connectMission = mission;
    c.connectFlag = flag;
    // The caller's bytes may lie inside an event, as they do for ITravelResult. The request below
    // and later resume writes use this copy.
    memcpy(c.serverRecord, server, 24);
    c.connectParam = param;
    c.guildValue = 0; // the guild client's largest value once it exists
    c.connectParam2 = param2;
    if (IHasEventContext())
        EventSetMapId(mission);
    if (INetReady("game connect", false))
        INet().gameConnect(connectValue, mission, c.serverRecord, param, c.guildValue, param2);
}

void MissionCliDisconnect()
{
    MissionCliContext* ctx = MissionCliGetContext();
    // CANCEL_SENT limits this to one cancel per connect; IConnectResult clears both bits. The
    // disconnect that follows goes out in either case.
    if ((ctx->stateFlags & MISSION_STATE_CONNECTING) && !(ctx->stateFlags & MISSION_STATE_CANCEL_SENT))
    {
        ctx->stateFlags |= MISSION_STATE_CANCEL_SENT;
        if (INetReady("cancel"))
            INet().cancel(16);
    }
    GcGameCmdDisconnect(0);
}

// Withdraws requests still waiting for a result and, unlike MissionCliDisconnect, leaves an
// established connection alone. Code 15 goes with a pending travel and 16 with a pending connect,
// each sent once.
void MissionCliCancelPending()
{
    MissionCliContext* ctx = MissionCliGetContext();
    if ((ctx->stateFlags & MISSION_STATE_TRAVEL) && !(ctx->stateFlags & MISSION_STATE_TRAVEL_CANCEL_SENT))
    {
        ctx->stateFlags |= MISSION_STATE_TRAVEL_CANCEL_SENT;
        if (INetReady("cancel"))
            INet().cancel(15);
    }
    if ((ctx->stateFlags & MISSION_STATE_CONNECTING) && !(ctx->stateFlags & MISSION_STATE_CANCEL_SENT))
    {
        ctx->stateFlags |= MISSION_STATE_CANCEL_SENT;
        if (INetReady("cancel"))
            INet().cancel(16);
    }
}

// ---- The ready step and the server's connect messages ------------------------------------------

void MissionCliRunReadyStep()
{
    MissionCliContext* ctx = MissionCliGetContext();
    // Both bits are required, so the step may be called as soon as either is set, in whichever
    // order they come.
    const uint32_t both = MISSION_STATE_CONNECTION_READY | MISSION_STATE_ENTERED;
    if ((ctx->stateFlags & both) != both)
        return;
    if (ctx->stateFlags & MISSION_STATE_NO_RESUME)
    {
        const uint32_t id = 137;
        MissionCliSend(&id, sizeof(id));
        return;
    }
    // Three words, 12 bytes: the message id, the text language and the audio language. Under
    // NO_RESUME the bare id 137 above is sent instead.
    const uint32_t msg[3] = {145, ILanguage(MISSION_PREF_TEXT_LANGUAGE, LangIsTextLanguage),
                             ILanguage(MISSION_PREF_AUDIO_LANGUAGE, LangIsAudioLanguage)};
    MissionCliSend(msg, sizeof(msg));
}

void MissionCliRecvGameConnect(uint32_t connectValue, int32_t territory, uint32_t mission,
                               uint32_t flag, const uint8_t server[24], uint32_t value)
{
    // A territory of -3 means no change. Any other is applied at once, even when the connect
    // itself is deferred.
    if (territory != -3)
        INet().setTerritory(territory);
    MissionCliContext* ctx = MissionCliGetContext();
    if (ctx->stateFlags & MISSION_STATE_CONNECTING)
    {
        // There is room for one deferred connect, so a newer message overwrites an older one.
        // IConnectResult starts it when the pending connect ends.
        ctx->stateFlags |= MISSION_STATE_CONNECT_DEFERRED;
        MissionConnectRecord& d = ctx->deferred;
        d.connectValue = connectValue;
        d.connectMission = mission;
        d.connectFlag = flag;
        memcpy(d.serverRecord, server, 24);
        d.connectParam = value;
        d.guildValue = 0;
        d.connectParam2 = 0;
        return;
    }
    MissionCliGameConnect(connectValue, mission, flag, server, value, 0, 1);
}

void MissionCliOnErrorRedirect(uint32_t mission)
{
    if (mission >= MISSIONS)
    {
        LogMsg(LOG_ERROR, "OnErrorRedirect: mission %u out of range", mission);
        return;
    }
    const uint32_t flag = IRegionFlag(mission);
    const uint32_t gameType = MissionCliGetGameType(mission, flag);
    // A game type equal to GAME_TYPES means that none fits this mission and flag;
    // MissionCliRedirect would refuse it as well.
    if (gameType == GAME_TYPES)
    {
        LogMsg(LOG_ERROR, "OnErrorRedirect: ms%d mp%d", (int)mission, (int)flag);
        return;
    }
    MissionCliRedirect(gameType, mission, -3, 0, -1);
}

void MissionCliResumeStart()
{
    MissionCliContext* ctx = MissionCliGetContext();
    const bool wasKeeping = (ctx->stateFlags & MISSION_STATE_RESUME_RECORD) != 0;
    ctx->stateFlags |= MISSION_STATE_RESUME_RECORD;
    IResumeWrite();
    if (IHasEventContext())
    {
        // The old timer is removed before a new one is set, so a repeated start does not leave two
        // timers rewriting the file.
        if (wasKeeping)
            EventKillTimer(IResumeTimer, 0);
        EventSetTimer(MISSION_RESUME_REWRITE_S, IResumeTimer, 0);
    }
}

// ---- The resume record ------------------------------------------------------------------------

void MissionCliResumeBuild(const MissionResumeRecord& r, uint8_t out[MISSION_RESUME_BYTES])
{
    // Offsets are fixed and MissionCliResumeParse reads the same ones: version at 0, four words to
    // 17, server record to 41, two words to 49, character to 65, minutes at 65. The CRC covers
    // these 69 bytes and must be stored last, ending the record at 73.
    out[0] = (uint8_t)MISSION_RESUME_VERSION;
    LeStore32(out + 1, r.buildId);
    LeStore32(out + 5, r.connectValue);
    LeStore32(out + 9, r.connectMission);
    LeStore32(out + 13, r.connectFlag);
    memcpy(out + 17, r.serverRecord, 24);
    LeStore32(out + 41, r.connectParam);
    LeStore32(out + 45, r.connectParam2);
    memcpy(out + 49, r.characterGuid, 16);
    LeStore32(out + 65, r.minutes);
    LeStore32(out + 69, CrcCompute(0, out, 69));
}

int MissionCliResumeParse(const void* bytes, unsigned count, uint32_t buildId, uint32_t nowMinutes,
                          MissionResumeRecord* out)
{
    // The exact size is checked first, which keeps every fixed offset below within the buffer.
    if (!bytes || count != MISSION_RESUME_BYTES)
        return 0;
    const uint8_t* in = (const uint8_t*)bytes;
    if (in[0] != MISSION_RESUME_VERSION || LeLoad32(in + 1) != buildId ||
        LeLoad32(in + 69) != CrcCompute(0, in, 69))
        return 0;
    // The limit is inclusive: a record written at minute 100 is valid at 110 and stale at 111.
    const uint32_t written = LeLoad32(in + 65);
    // A record from the future is as stale as an old one.
    if (written > nowMinutes || nowMinutes - written > MISSION_RESUME_MAX_MINUTES)
        return 0;
    MissionResumeRecord r;
    r.buildId = buildId;
    r.connectValue = LeLoad32(in + 5);
    r.connectMission = LeLoad32(in + 9);
    r.connectFlag = LeLoad32(in + 13);
    memcpy(r.serverRecord, in + 17, 24);
    r.connectParam = LeLoad32(in + 41);
    r.connectParam2 = LeLoad32(in + 45);
    memcpy(r.characterGuid, in + 49, 16);
    r.minutes = written;
    // A null out only asks whether the record is valid; on failure *out is left untouched.
    if (out)
        *out = r;
    return 1;
}

int MissionCliResume()
{
    MissionResumeRecord r;
    if (!IResumeRead(&r))
        return 0;
    if (r.connectMission >= MISSIONS)
    {
        LogMsg(LOG_ERROR, "MissionCli: resume record names mission %u", r.connectMission);
        return 0;
    }
    // Runs only after the record has passed every check, so a refused record leaves the guild
    // client as it was.
    if (s_resumeReset)
        s_resumeReset();
    // No travel is needed because the record already names the server. show is 0 here, while
    // travel results and server messages pass 1.
    MissionCliGameConnect(r.connectValue, r.connectMission, r.connectFlag, r.serverRecord,
                          r.connectParam, r.connectParam2, 0);
    return 1;
}

int MissionCliResumeRecordMatches(const uint8_t guid[16])
{
    MissionResumeRecord r;
    // 0 means either no valid record or one for another character.
    return IResumeRead(&r) && !memcmp(r.characterGuid, guid, 16);
}

void MissionCliGetResumeServer(uint8_t out[24])
{
    MissionResumeRecord r;
    // Without a valid record the caller gets 24 zero bytes, not an error.
    if (IResumeRead(&r))
        memcpy(out, r.serverRecord, 24);
    else
        memset(out, 0, 24);
}

int MissionCliGetResumeInfo(MissionResumeInfo* out)
{
    MissionResumeRecord r;
    if (!IResumeRead(&r))
        return 0;
    out->mission = r.connectMission;
    out->connectFlag = r.connectFlag;
    memcpy(out->characterGuid, r.characterGuid, 16);
    memcpy(out->serverRecord, r.serverRecord, 24);
    // Parsing admits ages of 0 to 10 minutes. The clock is read anew here, so a minute that turns
    // in between adds one.
    out->minutesAgo = TimeGetMinutes2001() - r.minutes;
    return 1;
}

void MissionCliDeleteResumeRecord()
{
    MissionCliFileDelete(MISSION_RESUME_FILE_ID);
}

void MissionCliGetConnectServer(uint8_t out[24])
{
    // MissionCliGameConnect stores this when it asks for the connect, so it is filled before the
    // connection stands.
    memcpy(out, MissionCliGetContext()->connect.serverRecord, 24);
}
