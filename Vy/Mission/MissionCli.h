// The mission client: what the game server says about the map the player is on (mission, map
// kind, district and its language, the player's id, name and flags) and its share of the game
// channel (send ids 136-150, receive ids 366-433).
//
// The state lives in one context per property context (slot PROP_SLOT_MISSION); MissionCliRegister,
// once at start-up, registers the slot and the message tables. Handlers apply a message to the
// current context, tell the interface with game-wide frame messages (payloads valid during the
// broadcast only) and answer 1. An enter message (420) or a map change (405) asks the game view
// to load the map with MISSION_MSG_MAP_LOAD; a map it refuses is removed from the archive so that
// it is fetched again, and the server is told (140); a map taken after a change is acknowledged
// (144).
//
// Threads: the game client's event-context thread; no locks. Failure: senders drop their message
// without a game connection; server values out of range are logged at severity 2 and dropped.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    MISSION_MAP_OUTPOST = 0,
    MISSION_MAP_GAME = 1,
    MISSION_MAPS = 2,
    MISSION_SEND_MESSAGES = 15,
    MISSION_RECV_MESSAGES = 68,
    MISSION_PLAYER_NAME_CHARS = 20,
    MISSION_LOGIN_TEXT_CHARS = 64,
    GAME_TYPES = 17,
};

enum : uint32_t
{
    PLAYER_FLAG_CONNECTED = 0x02,
    PLAYER_FLAG_SERVER_4 = 0x04,
    PLAYER_FLAG_GAME_MASTER = 0x08,
    PLAYER_FLAG_OBSERVER = 0x10,
};

enum : uint32_t
{
    MISSION_STATE_NO_RESUME = 0x001,
    MISSION_STATE_CANCEL_SENT = 0x002,
    MISSION_STATE_TRAVEL_CANCEL_SENT = 0x004,
    MISSION_STATE_RESUME_RECORD = 0x008,
    MISSION_STATE_CONNECT_DEFERRED = 0x010,
    MISSION_STATE_CONNECTING = 0x020,
    MISSION_STATE_CONNECTION_READY = 0x040,
    MISSION_STATE_ENTERED = 0x080,
    MISSION_STATE_TRAVEL = 0x200,
};

// Interface messages of the mission client.
enum : uint32_t
{
    MISSION_MSG_NOTICE = 0x10000029,         // {text, second text or null, 0, -1.0f, colour}
    MISSION_MSG_PLAYER_FLAGS = 0x1000008c,   // none
    MISSION_MSG_REPLY_138 = 0x10000095,      // none
    MISSION_MSG_CHAR_CREATED = 0x10000096,   // MissionCharCreated
    MISSION_MSG_CHAR_REFUSED = 0x10000097,   // {error}
    MISSION_MSG_MAP_LOAD = 0x10000098,       // MissionMapLoad
    MISSION_MSG_VALUE_396 = 0x10000099,      // {value}
    MISSION_MSG_VALUE_404 = 0x1000009a,      // {0, 1 when the value is 2 else 0}
    MISSION_MSG_VALUE_433 = 0x1000009b,      // {a, b, c}
    MISSION_MSG_TEXT = 0x100000a2,           // {text}
    MISSION_MSG_TEXT_412 = 0x100000aa,       // {text}
    MISSION_MSG_DISTRICT = 0x100000c5,       // the district as the first argument
};

struct MissionNotice
{
    const char16_t* text;
    const char16_t* text2;
    uint32_t zero;
    float duration; // -1
    uint32_t colour; // ARGB
};

struct MissionTextPayload
{
    const char16_t* text;
};

struct MissionMapLoad
{
    const char16_t* path; // the map file's archive name
    uint32_t mission;
    uint32_t map;
    float x, y;
    float facing; // radians
    uint32_t spawn;
    uint32_t* result; // the game view writes non-zero when it takes the map
};

struct MissionCharCreated
{
    uint32_t guid[4];
    const char16_t* name;
    uint32_t value;
    uint32_t summaryBytes;
    const uint8_t* summary;
};

void MissionCliRegister();
void* MissionCliContextCreate();
void MissionCliContextDestroy(void* context);
// Returns the current context to its no-map state; the last mission played, the player id, the
// character's identifier, the login text and the status value survive.
void MissionCliReset();

// Leaving a game server. The game-state clients above this module add their reset here, in the
// order the start gives (a step added again is kept once; a fixed number of steps, one past it is
// logged and dropped). Leaving stops the manifest download (MissionCliManifestReset), runs
// MissionCliReset, then each added step in turn, and clears PLAYER_FLAG_CONNECTED. It runs when
// the game connection closes while the player was connected and from MissionCliShutdown.
using MissionLeaveProc = void (*)();
void MissionCliAddLeaveStep(MissionLeaveProc proc);
void MissionCliLeaveGame();

// Message tables (for servers of tests and tools): descriptions in ascending id order.
struct MsgSendDesc;
const MsgSendDesc* MissionCliGetSendTable(unsigned* count);
const MsgSendDesc* MissionCliGetRecvDescs(unsigned* count);

// Map state.
uint32_t MissionCliGetMap();
uint32_t MissionCliGetMission();
uint32_t MissionCliGetPlayerMission();
uint32_t MissionCliGetPlayerMap();
int32_t MissionCliGetDistrict();
uint32_t MissionCliGetDistrictLanguage();
uint32_t MissionCliGetPlayerId();
const char16_t* MissionCliGetPlayerName();
void MissionCliSetPlayerName(const char16_t* name);
const uint8_t* MissionCliGetCharacterGuid();
void MissionCliSetCharacterGuid(const uint8_t guid[16]);
const char16_t* MissionCliGetLoginText();
void MissionCliSetLoginText(const char16_t* text);
int MissionCliIsConnected();
int MissionCliHasPlayerFlag4();
int MissionCliIsGameMaster();
int MissionCliIsObserver();
uint32_t MissionCliHasStateFlag1();
int MissionCliIsTravelPending();
uint64_t MissionCliGetServerTime();
struct ExeNetAddr;
// The game server's address (family 0 when no game server is being joined or connected).
void MissionCliGetServerAddress(ExeNetAddr* out);
uint32_t MissionCliGetAccountValue();
uint32_t MissionCliGetStatusValue();
uint32_t MissionCliGetMissionFlags();
uint32_t MissionCliGetMissionType();
uint32_t MissionCliGetWorld();
int MissionCliIsChapter5Mission();
bool MissionCliIsRegionType5or6();
int MissionCliIsSpecialMap();
uint32_t MissionCliGetGameType(uint32_t mission, uint32_t flag);
// A notice the interface hands back to the mission client (interface message 0x1000008f, which
// the Game frame returns with its payload). Nothing in this build sends one; it is logged.
void MissionCliTakeNotice(uintptr_t payload);

// Senders without a topic of their own.
void MissionCliSendReply138();
void MissionCliSendCreateCharacter(const char16_t* name, const uint8_t appearance[8], uint32_t value);
void MissionCliSendMapLoadFailed();
void MissionCliSendMapLoaded();
