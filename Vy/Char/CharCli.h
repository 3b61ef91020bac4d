// The character client: the game server's view of the player's characters and of every character
// agent in view, kept in one context per property context (slot PROP_SLOT_CHARACTER).
//
// CharCliRegister, once at start-up, registers the slot's factory and destroyer and the
// character messages of the game channel (send ids 14-98 and 192-193, receive ids 48-253). Every
// received message is decoded by the message layer; its handler applies it to the current
// context and answers 1: no message of these tables closes the connection. Senders drop their
// message while there is no game connection.
//
// Threads: the thread of the game client's event context; no locks. Failure: server values out
// of range are logged at severity 2 and dropped, never asserted on.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    CHAR_STATS = 15,
    CHAR_FACTION_VALUES = 4,
    CHAR_SEND_MESSAGES = 86,
    CHAR_RECV_MESSAGES = 203,
};

struct CharMapPoint
{
    float x, y;
    uint32_t plane;
};

void CharCliRegister();

// The context of the current property context.
void* CharCliContextCreate();
void CharCliContextDestroy(void* context);
// Returns the current context to its no-game state.
void CharCliReset();

// Message tables (for servers of tests and tools): descriptions in ascending id order.
struct MsgSendDesc;
const MsgSendDesc* CharCliGetSendTable(unsigned* count);
const MsgSendDesc* CharCliGetRecvDescs(unsigned* count);

// Sends a character preference record (message 69, at most 256 bytes): 1 when it went out, 0
// when it is too long or there is no game connection.
int CharCliSendPrefData(unsigned bytes, const void* data);

// Sends a filled record (message id first) on the game connection; dropped without one.
void CharCliSend(const void* record, unsigned bytes);

// Accessors of the context's map state.
CharMapPoint CharCliGetMapTarget();
CharMapPoint CharCliGetReportedPosition();
uint32_t CharCliGetClientFlags();
uint32_t CharCliGetControlledPlayerId();
uint32_t CharCliGetPendingStat();
uint32_t CharCliGetStat(unsigned stat);          // the shown value
uint32_t CharCliGetFactionValue(unsigned index);
uint32_t CharCliGetDisplayFlags();

// The coded name of a player for text substitution: the own name for the local player when one
// is set, else the display name; null for a player beyond the table.
const uint16_t* CharCliPlayerGetName(uint32_t playerId);

// Stats, faction values and visibility flags.
enum : unsigned
{
    CHAR_STATS_VIS = 8,
    CHAR_MSG_STAT_CHANGED = 0x10000066,  // the stat's index as the first argument
    CHAR_MSG_FACTION_1 = 0x10000068,     // .. 0x1000006B: faction values 1 to 4, no payload
    CHAR_MSG_VIS_FLAGS = 0x1000006C,     // {mask, new flags}
};
// The account-name record: a name (null when empty) and six values; null before message 48.
struct CharAcctNameData
{
    const char16_t* name;
    uint32_t values[6];
};
enum : uint32_t
{
    CHAR_MSG_ACCT_CREATED = 0x1000002A, // the record's address as the first argument
    CHAR_MSG_ACCT_NAME = 0x1000002B,
    CHAR_MSG_ACCT_VALUES = 0x1000002C,
};
const CharAcctNameData* CharCliGetAcctNameData();
int CharCliCompareStats1And3();
uint32_t CharCliStatsVisTest(unsigned vis);

// Where stat commits wait for the agent view to reach the moment of the change: the procedure
// runs the callback when the view's event queue gets there. Null (the default) runs it at once,
// as with no event queue.
using CharCliQueueProc = void (*)(void (*callback)());
void CharCliSetQueueProc(CharCliQueueProc proc);

// Attributes: per agent, ranks bought and effective values with the points to spend. Requests
// apply at once as pending modifications numbered by a sequence; the server's values and its
// acknowledgement of a sequence reconcile them.
enum : uint32_t
{
    CHAR_ATTRIB_IDS = 51,
    CHAR_PROFESSION_COUNT = 11, // professions 0 (none) to 10; also "not known"
    CHAR_MSG_ATTRIB_LEFT = 0x1000002D,    // {agent, attrib}
    CHAR_MSG_ATTRIB_POINTS = 0x1000002E,  // {agent, points available}
    CHAR_MSG_ATTRIB_TOTAL = 0x1000002F,   // {agent, total}
    CHAR_MSG_ATTRIB_CHANGED = 0x10000030, // {agent, pointer to the CharAttrib}
    CHAR_MSG_PROFESSION_BITS = 0x1000004D, // {agent, secondary bits}
    CHAR_MSG_PROFESSIONS = 0x1000004E,     // {agent, primary, secondary}
};
struct CharAttrib
{
    uint32_t attrib;
    int32_t baseValue;
    int32_t value;
    int32_t refund;
    int32_t cost; // -1: cannot be raised
};
bool CharCliAttribHasState(uint32_t agent);
const CharAttrib* CharCliAttribGet(uint32_t agent, unsigned attrib);
const CharAttrib* CharCliAttribEnum(uint32_t agent, unsigned* cursor);
int32_t CharCliAttribGetPointsAvail(uint32_t agent);
int32_t CharCliAttribGetPointsTotal(uint32_t agent);
void CharCliAttribIncrease(uint32_t agent, unsigned attrib);
void CharCliAttribDecrease(uint32_t agent, unsigned attrib);
void CharCliAttribSendSet(uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* values);
void CharCliAttribRefresh(uint32_t agent);

uint32_t CharCliAgentGetProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent);
int CharCliAgentHasProfession(uint32_t agent, uint32_t profession);

// Buffs between agents: what each agent carries (targets) and maintains on others (sources).
enum : uint32_t
{
    CHAR_MSG_EFFECT_VALUE = 0x10000046,  // {agent, value}
    CHAR_MSG_BUFF_TARGET_ADDED = 0x10000055, // {agent, pointer to the BuffTarget}
    CHAR_MSG_BUFF_EXTENDED = 0x10000056, // {buffId, value, duration (float)}
    CHAR_MSG_BUFF_TARGET_REMOVED = 0x10000057, // the buffId as the first argument
    CHAR_MSG_BUFF_SOURCE_ADDED = 0x10000062, // {agent, pointer to the BuffSource}
    CHAR_MSG_BUFF_SOURCE_REMOVED = 0x10000063, // {agent, buffId}
    CHAR_MSG_MAP_EFFECT = 0x1000006D,    // {counter, shown}
};
struct BuffSource
{
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t targetAgent;
};
struct BuffTarget
{
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t sourceAgent; // 0 for a timed buff
    float duration;       // seconds; 0 for a maintained buff
    uint32_t start;       // TimeGetMs when the duration was set
};
const BuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* cursor);
const BuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* cursor);
uint32_t CharCliEffectGetAgentValue(uint32_t agent);
uint32_t CharCliEffectGetMapCounter();
uint32_t CharCliEffectGetMapShown();
void CharCliBuffSendMsg33(uint32_t agent, uint32_t buffId);
void CharCliBuffSendMsg34(uint32_t agent, uint32_t skill);

// Players, monster classes and per-agent records. Class ids: the top four bits select the base,
// monsters are CHAR_CLASS_MONSTER_BASE + class index, players CHAR_CLASS_PLAYER_BASE + player
// id. Player ids carry no base bits (an accessor given one asserts) and 0 means none. Tables grow
// on demand up to their limits; a server message naming an id at or past its table's limit is
// logged and dropped.
enum : uint32_t
{
    CHAR_CLASS_BASE_MASK = 0xF0000000,
    CHAR_CLASS_MONSTER_BASE = 0x20000000,
    CHAR_CLASS_PLAYER_BASE = 0x30000000,
    CHAR_PLAYER_LIMIT = 0x1000,   // player ids below this are kept
    CHAR_MONSTER_LIMIT = 0x4000,  // monster class indices below this are kept
    CHAR_AGENT_LIMIT = 0x10000,   // agent ids below this have per-agent records
    MONSTER_COMPOSITE_MAX_DWORDS = 8,
    CHAR_MSG_AGENT_NAME = 0x1000001E,   // {agent, name}
    CHAR_MSG_PLAYER_LINKED = 0x10000048, // the player id as the first argument
    CHAR_MSG_PLAYER_FLAGS = 0x10000067,  // {player id, clear bits, new flags}
};

uint32_t CharCliAgentGetControlled();
uint32_t CharCliPlayerGetAgent(uint32_t playerId);
const uint32_t* CharCliPlayerGetInfo(uint32_t playerId); // the eight class-data words
const char16_t* CharCliPlayerGetCharName(uint32_t playerId);
const char16_t* CharCliPlayerGetCharNameAlt(uint32_t playerId);
uint32_t CharCliPlayerGetBadge(uint32_t playerId);
uint32_t CharCliPlayerGetTitle(uint32_t playerId);
uint32_t CharCliPlayerFindByName(const char16_t* name);
// The link record of the player that the given player's link names: its link value (message 176)
// and the players linked to it; valid until the next player message. Both players must be in the
// table (assertion).
struct CharPlayerLinkRecord
{
    uint32_t playerId;
    uint32_t value;
    unsigned count;
    const uint32_t* linked;
};
CharPlayerLinkRecord CharCliPlayerGetLinkRecord(uint32_t playerId);
const char16_t* CharCliGetOwnName();
uint32_t CharCliLocalPlayerFlag11();
const uint32_t* CharCliMonsterGetClassData(uint32_t classIndex); // null when unknown
// The per-agent name and class code (empty and 0 when none).
const char16_t* CharCliAgentGetOwnName(uint32_t agent);
uint32_t CharCliAgentGetClassCode(uint32_t agent);
// The display entry's class id of an agent, 0 when the agent has none.
uint32_t CharCliAgentGetDisplayClass(uint32_t agent);
