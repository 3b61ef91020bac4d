/*
 * Holds the client's view of the current mission in one context, kept in a property slot, and
 * answers questions about it. Create fills the context with "none" values, later calls reach it
 * through MissionCliGetContext, and a reset returns the per-game fields to "none". Questions about
 * the mission's constant data go through IMissionRow and fall back to a default when no mission is
 * set. Map loading broadcasts to the frames and reports the outcome to the server through
 * MissionCliSend, which needs an open game connection. Leaving a game resets the state and then
 * runs the steps other modules have registered.
 */
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCliLocal.h"

#include <cstring>

namespace
{
// One line of a lookup from mission type and flag to game type.
struct MissionGameTypeRow
{
    uint8_t gameType;
    uint8_t flag;
    uint8_t missionType;
};

// The pair of flag and missionType occurs once at most, so the order of the rows does not matter.
// Type 5 gives game type 3 with flag 0 and 4 with flag 1; type 10 has a row for flag 0 only.
const MissionGameTypeRow s_gameTypes[] = {
    {5, 0, 1},   {5, 0, 0},   {5, 0, 6},  {5, 0, 7},  {5, 0, 15}, {15, 0, 19}, {0, 0, 13},
    {3, 0, 5},   {3, 0, 8},   {3, 0, 9},  {3, 0, 10}, {3, 0, 11}, {2, 0, 4},   {7, 0, 12},
    {16, 1, 20}, {6, 1, 16},  {6, 1, 1},  {6, 1, 0},  {6, 1, 6},  {6, 1, 7},   {4, 1, 5},
    {4, 1, 8},   {4, 1, 9},   {4, 1, 11}, {1, 1, 2},  {1, 1, 14}, {1, 1, 18},  {10, 1, 3},
    {8, 1, 12},
};

// Null while the mission is MISSIONS, the "none" value a reset leaves, or otherwise out of range.
// Callers must test for it.
const ConstMissionClientData* IMissionRow()
{
    const uint32_t mission = MissionCliGetContext()->mission;
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

// Sent as raw bytes, so field order and sizes are the message layout: 4 + 16 = 20 bytes, without
// padding.
struct MissionMsgMapAck
{
    uint32_t id;
    uint8_t guid[16];
};
} // namespace

// The context must already be in its slot; the accessors below all rely on this and do not test
// for null.
MissionCliContext* MissionCliGetContext()
{
    MissionCliContext* ctx = (MissionCliContext*)PropGetSlot(PROP_SLOT_MISSION);
    ASSERT(ctx);
    return ctx;
}

namespace
{
// MISSIONS and MISSION_MAPS lie one past the last valid index and stand for "none". The
// character's GUID, login text, player id and the player's mission and map are not assigned here.
void IMissionReset(MissionCliContext* ctx)
{
    ctx->playerName[0] = 0;
    ctx->stateFlags = 0;
    ctx->district = -1;
    ctx->districtLanguage = 18; // LANGUAGES: none
    ctx->mission = MISSIONS;
    ctx->map = MISSION_MAPS;
    ctx->observeRequestMs = 0;
    ctx->playerFlags = 0;
    ctx->serverTimeOffset = 0;
    ctx->accountValue = 0;
    ctx->textBuffer.Clear();
    ctx->manifest.downloadMission = MISSIONS;
    ctx->manifest.downloadPhase = MANIFEST_PHASE_NONE;
    ctx->manifest.manifestType = MANIFEST_TYPES;
    MissionCliTablesReset(ctx);
}
} // namespace

void* MissionCliContextCreate()
{
    MissionCliContext* ctx = new MissionCliContext{};
    ctx->playerMission = MISSIONS;
    ctx->playerMap = MISSION_MAPS;
    ctx->manifest.record.flags = MISSION_MANIFEST_DIRTY; // loaded on first use
    // Passed directly, because MissionCliGetContext would assert if the slot does not hold the new
    // context yet.
    IMissionReset(ctx);
    return ctx;
}

void MissionCliContextDestroy(void* context)
{
    // The cast back to the real type is needed for the destructor to run; deleting through void*
    // would be undefined. Null does nothing.
    delete (MissionCliContext*)context;
}

void MissionCliReset()
{
    IMissionReset(MissionCliGetContext());
}

namespace
{
constexpr unsigned MISSION_LEAVE_STEPS = 16;
MissionLeaveProc s_leaveSteps[MISSION_LEAVE_STEPS];
// Entries below this count are in use, in the order they were added.
unsigned s_leaveStepCount;
} // namespace

void MissionCliAddLeaveStep(MissionLeaveProc proc)
{
    // A start that runs again (tests start the client more than once) keeps one of each step.
    for (unsigned at = 0; at < s_leaveStepCount; ++at)
        if (s_leaveSteps[at] == proc)
            return;
    // Checked after the search for duplicates, so adding a known step again stays silent even when
    // the table is full.
    if (s_leaveStepCount == MISSION_LEAVE_STEPS)
    {
        LogMsg(LOG_ERROR, "MissionCli: no room for another leave step");
        return;
    }
    s_leaveSteps[s_leaveStepCount++] = proc;
}

// The steps run after the reset, so they find no mission, no map and zero player flags in the
// context; a step that needs the old values cannot read them there.
void MissionCliLeaveGame()
{
    MissionCliManifestReset();
    MissionCliReset();
    for (unsigned at = 0; at < s_leaveStepCount; ++at)
        s_leaveSteps[at]();
    // The reset has already zeroed the flags, so this matters only if a step has set the connected
    // bit again.
    MissionCliGetContext()->playerFlags &= ~(uint32_t)PLAYER_FLAG_CONNECTED;
}

// Without a connection the record is dropped: nothing is queued and the caller is not told.
void MissionCliSend(const void* record, unsigned bytes)
{
    if (MsgConn* conn = GcGameCmdGetConn())
        MsgConnSend(conn, bytes, record);
}

void MissionCliSetServerTime(const uint8_t fileTime[8])
{
    uint64_t serverTime;
    memcpy(&serverTime, fileTime, 8);
    // Stores server time minus local time. The unsigned subtraction wraps and the cast makes it
    // signed: server 1000 and local 1300 give -300, and MissionCliGetServerTime later adds that to
    // the clock again.
    MissionCliGetContext()->serverTimeOffset = (int64_t)(serverTime - TimeGetRealTime());
}

void MissionCliLoadMap(uint32_t mapFileId, float x, float y, uint32_t facingByte, uint32_t spawn,
                       bool acknowledge)
{
    if (!mapFileId)
    {
        LogMsg(2, "MissionCliLoadMap: map file id 0");
        return;
    }
    MissionCliContext* ctx = MissionCliGetContext();
    char16_t path[8];
    FileMakeArchivePath(mapFileId, path);
    uint32_t result = 0;
    // Holds pointers to the local path and result, so receivers must finish with them during the
    // broadcast. The facing byte maps 0-255 onto a full turn: 51 becomes about 1.257 radians.
    const MissionMapLoad load = {path, ctx->mission, ctx->map, x, y,
                                 (float)facingByte * 2.0f * 3.1415927f / 255.0f, spawn, &result};
    FrameBroadcastMsg(MISSION_MSG_MAP_LOAD, (uintptr_t)&load, 0);
    // Still 0 when no receiver has answered, which counts as a failed load.
    if (!result)
    {
        // Remove every id linked to the map's file, not just the range's ends, so that the
        // whole map is fetched again; ids inside the range that name other files stay.
        uint32_t lowest = 0, highest = 0;
        if (FileGetLinkRange(HArchive{}, mapFileId, &lowest, &highest) && lowest <= highest &&
            highest - lowest < FILE_ARCHIVE_NAME_RANGE)
        {
            // Ids are gathered first and deleted afterwards, since deleting during the scan could
            // alter the link ranges being compared.
            TArray<uint32_t> linked;
            // The test for a nonzero id ends the loop if the counter wraps past the largest value.
            for (uint32_t id = lowest; id && id <= highest; ++id)
            {
                uint32_t low = 0, high = 0;
                if (FileGetLinkRange(HArchive{}, id, &low, &high) && low == lowest && high == highest)
                    linked.Add(id);
            }
            for (uint32_t id : linked)
                FileDeleteId(HArchive{}, id);
        }
        MissionCliSendMapLoadFailed();
    }
    else if (acknowledge)
        MissionCliSendMapLoaded();
}

// ---- Senders ----------------------------------------------------------------------------------

void MissionCliSendReply138()
{
    const uint32_t id = 138;
    MissionCliSend(&id, sizeof(id));
}

void MissionCliSendCreateCharacter(const char16_t* name, const uint8_t appearance[8], uint32_t value)
{
    struct
    {
        uint32_t id;
        char16_t name[20];
        uint8_t appearance[8];
        uint32_t value;
    } msg;
    static_assert(sizeof(msg) == 56);
    // Clears the rest of the name field too, so no stack contents are sent. The size is 4 + 40 + 8
    // + 4 = 56.
    memset(&msg, 0, sizeof(msg));
    msg.id = 139;
    StrCopy(msg.name, name, 20);
    memcpy(msg.appearance, appearance, 8);
    msg.value = value;
    MissionCliSend(&msg, sizeof(msg));
}

void MissionCliSendMapLoadFailed()
{
    const uint32_t id = 140;
    MissionCliSend(&id, sizeof(id));
}

void MissionCliSendMapLoaded()
{
    MissionMsgMapAck msg;
    msg.id = 144;
    NetGameClientGetGuid(msg.guid);
    MissionCliSend(&msg, sizeof(msg));
}

// ---- Accessors --------------------------------------------------------------------------------

uint32_t MissionCliGetMap()
{
    return MissionCliGetContext()->map;
}
uint32_t MissionCliGetMission()
{
    return MissionCliGetContext()->mission;
}
uint32_t MissionCliGetPlayerMission()
{
    return MissionCliGetContext()->playerMission;
}
uint32_t MissionCliGetPlayerMap()
{
    return MissionCliGetContext()->playerMap;
}
int32_t MissionCliGetDistrict()
{
    return MissionCliGetContext()->district;
}
uint32_t MissionCliGetDistrictLanguage()
{
    return MissionCliGetContext()->districtLanguage;
}
uint32_t MissionCliGetPlayerId()
{
    return MissionCliGetContext()->playerId;
}
const char16_t* MissionCliGetPlayerName()
{
    return MissionCliGetContext()->playerName;
}
void MissionCliSetPlayerName(const char16_t* name)
{
    StrCopy(MissionCliGetContext()->playerName, name, MISSION_PLAYER_NAME_CHARS);
}
const uint8_t* MissionCliGetCharacterGuid()
{
    return MissionCliGetContext()->characterGuid;
}
void MissionCliSetCharacterGuid(const uint8_t guid[16])
{
    memcpy(MissionCliGetContext()->characterGuid, guid, 16);
}
const char16_t* MissionCliGetLoginText()
{
    return MissionCliGetContext()->loginText;
}
void MissionCliSetLoginText(const char16_t* text)
{
    StrCopy(MissionCliGetContext()->loginText, text, MISSION_LOGIN_TEXT_CHARS);
}
// Only logs; the payload is neither read nor released.
void MissionCliTakeNotice(uintptr_t payload)
{
    LogMsg(LOG_DEBUG, "Mission: a notice came back from the interface (%s payload)", payload ? "with a" : "no");
}
void MissionCliGetServerAddress(ExeNetAddr* out)
{
    GcGameCmdGetServerAddress(out);
}
int MissionCliIsConnected()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED) ? 1 : 0;
}
int MissionCliHasPlayerFlag4()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_SERVER_4) ? 1 : 0;
}
int MissionCliIsGameMaster()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER) ? 1 : 0;
}
int MissionCliIsObserver()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER) ? 1 : 0;
}
uint32_t MissionCliHasStateFlag1()
{
    // Gives the masked bit itself, not 0 or 1 as the neighbouring tests do.
    return MissionCliGetContext()->stateFlags & MISSION_STATE_NO_RESUME;
}
int MissionCliIsTravelPending()
{
    return (MissionCliGetContext()->stateFlags & (MISSION_STATE_TRAVEL | MISSION_STATE_CONNECTING)) ? 1 : 0;
}
uint64_t MissionCliGetServerTime()
{
    return TimeGetRealTime() + (uint64_t)MissionCliGetContext()->serverTimeOffset;
}
uint32_t MissionCliGetAccountValue()
{
    return MissionCliGetContext()->accountValue;
}
uint32_t MissionCliGetStatusValue()
{
    return MissionCliGetContext()->statusValue;
}
uint32_t MissionCliGetMissionFlags()
{
    const ConstMissionClientData* row = IMissionRow();
    return row ? row->flags : 0;
}
uint32_t MissionCliGetMissionType()
{
    const ConstMissionClientData* row = IMissionRow();
    return row ? row->mapType : 0;
}
uint32_t MissionCliGetWorld()
{
    const ConstMissionClientData* row = IMissionRow();
    // The fallback is 9 here, not 0 as for flags and type.
    return row ? row->world : 9;
}
int MissionCliIsChapter5Mission()
{
    const ConstMissionClientData* row = IMissionRow();
    return row && row->chapter == 5;
}
bool MissionCliIsRegionType5or6()
{
    const uint32_t territory = NetGameClientGetAccountTerritory();
    return territory == 5 || territory == 6;
}
int MissionCliIsSpecialMap()
{
    const ConstMissionClientData* row = IMissionRow();
    if (row && row->mapType == 4)
        return 1;
    // The cast lets the unsigned territory be compared with -2. This test holds even without a
    // mission row.
    if ((int32_t)NetGameClientGetTerritory() == -2)
        return 1;
    return MissionCliGetContext()->map == MISSION_MAP_GAME && row &&
           ((row->flags & 0x40000) || row->mapType == 6);
}
// The mission must be valid, and any nonzero flag counts as 1. A pair without a row, such as type
// 10 with flag 1, gives GAME_TYPES.
uint32_t MissionCliGetGameType(uint32_t mission, uint32_t flag)
{
    ASSERT(mission < MISSIONS);
    const uint32_t type = ConstMissionGetClientData(mission)->mapType;
    const uint8_t wanted = flag ? 1 : 0;
    for (const MissionGameTypeRow& row : s_gameTypes)
        if (row.flag == wanted && row.missionType == type)
            return row.gameType;
    return GAME_TYPES;
}

// Accepts an invalid mission, unlike MissionCliGetGameType, and answers MISSION_TYPE_NONE for it.
uint32_t MissionCliMissionType(uint32_t mission)
{
    return mission < MISSIONS ? ConstMissionGetClientData(mission)->mapType : MISSION_TYPE_NONE;
}
