// The character client: the game server's view of the player's characters and of every character
// agent in view, kept in one context per property context (slot PROP_SLOT_CHARACTER).
//
// CharCliRegister, once at start-up, registers the slot's factory and destroyer and the
// character messages of the game channel (send ids 14-98 and 192-193, receive ids 48-253). Every
// received message is decoded by the message layer; its handler applies it to the current
// context and answers 1: no message of these tables closes the connection. Senders drop their
// message while there is no game connection.
//
// Every character agent (agent def 1) has a character object, made by the factory the context
// registers with the agents: its class, status bits and held items, and for the character the
// player controls the steering (a path to a clicked point, walking, turning, the facing and
// velocity timers on the agents' synchronised clock). What the agent view shows is handed to the
// procedure it registers (CharCliSetAgentViewProc); item types come from the item client's lookup.
//
// Costs: a received message costs a table lookup and its handler's work; an attribute list is
// refreshed with masks of the professions' attributes. No allocation per message once the tables
// have grown.
//
// Threads: the thread of the game client's event context; no locks. Failure: server values out
// of range are logged at severity 2 and dropped, never asserted on.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstddef>
#include <vector>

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
// The switch that hides the player's own character's guild tag from its shown name (off at start).
bool CharCliHideOwnGuildTag();
void CharCliSetHideOwnGuildTag(bool hide);
uint32_t CharCliGetPendingStat();
uint32_t CharCliGetStat(unsigned stat);          // the shown value
// The gold a skill trainer asks for the next skill: it rises with the skill points earned beyond
// the unspent ones (stat 14 minus stat 13), from 50 to 1000. The rule, and it on the current stats.
uint32_t CharCliSkillGoldCost(uint32_t earned, uint32_t unspent);
uint32_t CharCliGetSkillGoldCost();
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
// Sent only while the controlled character exists.
void CharCliBuffSendMsg41(uint32_t buffId);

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
// A player's record as the name colours read it: the player its link names (message 177) and how
// many players are linked to that one; {0, 0} for a player without a link or not in the table.
struct CharPlayerRecord
{
    uint32_t playerId;
    unsigned count;
};
CharPlayerRecord CharCliPlayerGetRecord(uint32_t playerId);
// A player's party tag: true when the link record of the player its link names (message 177)
// names the player itself (message 176), that is when the player heads a group; *count is then the
// number of players linked to it. False for a player without a link or not in the table.
bool CharCliPartyTagGet(uint32_t playerId, uint32_t* count);
const char16_t* CharCliGetOwnName();
uint32_t CharCliLocalPlayerFlag11();
const uint32_t* CharCliMonsterGetClassData(uint32_t classIndex); // null when unknown
// The per-agent name and class code (empty and 0 when none).
const char16_t* CharCliAgentGetOwnName(uint32_t agent);
uint32_t CharCliAgentGetRecordClassCode(uint32_t agent);
// The display entry's class id of an agent, 0 when the agent has none.
uint32_t CharCliAgentGetDisplayClass(uint32_t agent);

// The agent view's side of the character objects and of the agent messages: calls routed to the
// registered procedure (null: none; the agent view registers itself, tests record).
enum : uint32_t
{
    CHAR_AV_CREATE = 1,      // args {class id, player id or 0, allegiance}
    CHAR_AV_AGENT_GONE,      // no args
    CHAR_AV_ALLEGIANCE,      // {allegiance}
    CHAR_AV_CONTROLLED,      // {1 gained, 0 lost}
    CHAR_AV_HELD_ITEM,       // {view slot, item (0: cleared)}
    CHAR_AV_COMPOSITE,       // {value}
    CHAR_AV_AURA,            // {aura, on}
    CHAR_AV_FLAGS_A,         // {status}
    CHAR_AV_FLAGS_B,         // {status}
    CHAR_AV_EVENT,           // {event type, second argument, third argument}
    CHAR_AV_EVENT22,         // {variant, value, first word, second word}
    CHAR_AV_FLOAT_EVENT,     // {channel, source agent, stash word, the float's bits}
    CHAR_AV_MESSAGE,         // {message id, its first three words}
    CHAR_AV_PROFESSIONS,     // {primary, secondary}
    CHAR_AV_FORGET,          // no args: the agent's pending character data goes
    CHAR_AV_APPEARANCE,      // {monster class id the character is shown as (0: cleared)}
    CHAR_AV_STAT_GAIN,       // {amount}: a gain of stat 0 on the controlled character
    CHAR_AV_STAT_GAIN_KIND,  // {kind 0-3 (stats 1-4), amount}
    CHAR_AV_OBSERVE_AGENT,   // the agent becomes the controlled agent of the view (observing)
    CHAR_AV_OBSERVE_MARKER,  // {marker id}: the view follows the map marker
    CHAR_AV_SELECT,          // {target}: the selected target (0: none)
    // {aim x, aim y (the floats' bits), aim plane, flight time (the float's bits)}, extra {effect
    // row, landing key}: a shot of a character or gadget agent (message 164)
    CHAR_AV_SHOT,
    // {landing key, hit kind}: what comes next of the agent waits for that shot's landing (167)
    CHAR_AV_LANDING,
    CHAR_AV_EVENT22_A = 0,
    CHAR_AV_EVENT22_B,
    CHAR_AV_EVENT22_C,
    CHAR_AV_EVENT22_D,
};
struct CharAgentViewCall
{
    uint32_t op;
    uint32_t agent;
    uint32_t args[4];
    uint32_t extra[2] = {}; // the fifth and sixth arguments of the calls that have them
};
using CharCliAgentViewProc = void (*)(const CharAgentViewCall& call);
void CharCliSetAgentViewProc(CharCliAgentViewProc proc);
// The item type lookup (byte 4 of the item's data); null: the item client's.
using CharCliItemTypeProc = uint32_t (*)(uint32_t item);
void CharCliSetItemTypeProc(CharCliItemTypeProc proc);

// Queries about one character agent. The agent must exist and be a character (assertion); class
// ids outside the player and monster bases assert.
enum : uint32_t
{
    CHAR_ALLEGIANCE_OWN = 1,
    CHAR_ALLEGIANCE_ANIMAL = 2,
    CHAR_ALLEGIANCE_HOSTILE = 3,
    CHAR_ALLEGIANCE_ALLY = 4,
    CHAR_ALLEGIANCE_5 = 5,
    CHAR_ALLEGIANCE_NONCOMBATANT = 6,
    CHAR_ITEM_TYPE_BUNDLE = 6,
};
const uint32_t* CharCliGetClassData(uint32_t classId);
const uint32_t* CharCliAgentGetClassData(uint32_t agent);
const uint32_t* CharCliAgentGetBaseClassData(uint32_t agent);
uint32_t CharCliAgentGetClassCode(uint32_t agent);
uint32_t CharCliAgentGetClassWord7(uint32_t agent);
// The name as coded text: the own name for the controlled agent, the per-agent name, the class's
// name; the coded text of string 3 for an agent that does not exist.
const uint16_t* CharCliAgentGetName(uint32_t agent);
uint32_t CharCliAgentGetAllegiance(uint32_t agent);
int CharCliAllegianceIsFriendly(uint32_t allegiance);
bool CharCliAgentIsPlayerAgent(uint32_t agent);
uint32_t CharCliAgentGetCompositeData(uint32_t agent);
uint32_t CharCliAgentGetCompositeFileId(uint32_t agent, unsigned slot);
uint32_t CharCliAgentGetCompositeDye(uint32_t agent, unsigned slot);
bool CharCliCharacterEnumCompositeData(uint32_t agent, unsigned* cursor, uint32_t* id);
uint32_t CharCliAgentGetBundle(uint32_t agent);
uint32_t CharCliControlledGetBundle();
uint32_t CharCliAppearanceMake(unsigned slot, uint32_t value);
uint32_t CharCliAppearanceGet(unsigned slot, uint32_t word);

// Held items and agent events. Props 0-8 are the character's held-item slots; the agent view's
// slot of a prop follows a fixed table.
enum : uint32_t
{
    CHAR_MSG_BUNDLE_TAKEN = 0x10000031, // {agent, item}
    CHAR_MSG_BUNDLE_DROPPED = 0x10000032, // the agent as the first argument
    CHAR_MSG_AGENT_EVENT_48 = 0x10000025, // {agent, value}
    CHAR_MSG_AGENT_TEXT = 0x10000017,     // {agent, text, 0, 0}
    CHAR_MSG_AGENT_SPEECH = 0x1000000C,   // {agent, name, text, 0, value}
    CHAR_MSG_CONTROLLED_190 = 0x10000007, // the agent as the first argument
    CHAR_MSG_STOPPED = 0x1000004F,
    CHAR_MSG_CONTROL_LOST = 0x10000013,
    CHAR_MSG_CONTROL_GAINED = 0x10000021, // the player id as the first argument
};
uint32_t CharCliAgentGetProp(uint32_t agent, unsigned viewSlot);
uint32_t CharCliGetEvent64Agent();
uint32_t CharCliAgentGetStatus(uint32_t agent);
uint32_t CharCliGetPlayerTeamToken();
// A character agent's tint word, which its monster model is made with: byte 0 hue, 1 saturation,
// 2 value (signed), 3 scale percent. 0 (no shift; a scale of 0 counts as full size) until set. No
// server message sets it: the tests do, through the setter (an agent past the agent limit is
// ignored). Forgotten with the rest of the character client's tables.
uint32_t CharCliAgentGetTint(uint32_t agent);
void CharCliAgentSetTint(uint32_t agent, uint32_t tint);

// Movement of the controlled character and the player's requests. Requests that need the
// controlled character alive send nothing without it; those that answer an int answer the
// refusal value ~(status >> 4) for a dead one.
int CharCliControlledMoveInDirection(float x, float y, float scale, int forward, int sideways, bool send);
int CharCliControlledMoveToPoint(const CharMapPoint& point);
int CharCliSendMapMove(const CharMapPoint& point);
int CharCliControlledMoveTo(float x, float y);
void CharCliControlledSetAutoFace(bool on);
void CharCliControlledRotate(float rotation);
void CharCliControlledGetMoveTarget(float* x, float* y);
int CharCliControlledRecentInput();
int CharCliControlledIsLocked();
int CharCliReportPosition();
void CharCliSendMsg32(uint32_t value);
void CharCliSendMsg35(uint32_t kind, uint32_t agent);
void CharCliSendActHostile(uint32_t agent, uint32_t flag);
// Message 193: the player's current target and the agent that carries the auto-target marker
// (0 for none of either).
void CharCliSendTarget(uint32_t target, uint32_t marker);
void CharCliSendCancelAction();
void CharCliSendDropItem(uint32_t item);
void CharCliSendDropItemCount(uint32_t item, uint32_t quantity);
void CharCliSendDropGold(uint32_t amount);
void CharCliDropBundle();
void CharCliSendEquipItem(uint32_t item);
void CharCliSendActCharacter(uint32_t agent);
void CharCliSendActNpc(uint32_t agent, uint32_t flag);
void CharCliSendActItem(uint32_t agent, uint32_t flag);
void CharCliSendActGadget(uint32_t agent, uint32_t flag);
void CharCliSendWatchAgent(uint32_t agent);
void CharCliSendWatchPlayer(uint32_t playerId);
void CharCliSendTradeRequest(uint32_t agent);
void CharCliSendAppearance(uint32_t appearance);
void CharCliSendDisplayFlags(uint32_t bits, uint32_t mask);
void CharCliVote(const char16_t* name, uint32_t vote);
void CharCliSendSelection(uint32_t target, uint32_t manualTarget);
void CharCliSendCompassMsg26(uint32_t agent, const CharMapPoint& point);
void CharCliSendCompassMsg27(const CharMapPoint& point);
void CharCliSendEquipSet(uint32_t agent, uint32_t item1, uint32_t item2);
void CharCliSendLine(uint32_t value, unsigned count, const uint32_t* knots); // at most 16 knots
// Message 43: a compass stroke's knots as {x, y} pairs (at most 16; more are logged and cut).
void CharCliSendCompassDraw(uint32_t strokeId, unsigned count, const int32_t* knots);
void CharCliSendHeroEquipItem(uint32_t agent, uint32_t item);
void CharCliSendEquipSetIndex(uint32_t index);
void CharCliSendGuildAddService(uint32_t service, uint32_t value, unsigned count, const uint32_t* items);
void CharCliSendGuildAdjustFaction(uint32_t value, uint32_t flag, uint32_t amount);
void CharCliSendGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag);
void CharCliSendGuildTabard(uint32_t value, const uint32_t parts[7]);
void CharCliSendMsg59(uint32_t value);
void CharCliSendMsg67(uint32_t value);
void CharCliSendMsg75(uint32_t kind);
void CharCliSendAcctName(uint32_t kind, const char16_t* text);
void CharCliSendUnequipItem(uint32_t slot, uint32_t bag, uint32_t bagSlot);
void CharCliSendHeroUnequipItem(uint32_t agent, uint32_t slot, uint32_t bag, uint32_t bagSlot);
void CharCliSendMsg82(uint32_t agent, uint32_t value);
void CharCliSendCreate96(uint32_t a, uint32_t b);
// Vendor requests: a price quote (message 76, while the controlled character lives) and a
// transaction (message 77; the refusal value for a dead character). At most 16 items a side.
void CharCliSendQuoteRequest(uint32_t kind, uint32_t flag, uint32_t givenValue, unsigned givenCount,
                             const uint32_t* givenItems, uint32_t receivedValue, unsigned receivedCount,
                             const uint32_t* receivedItems);
int CharCliSendTransaction(uint32_t kind, uint32_t givenValue, unsigned givenCount, const uint32_t* givenItems,
                           const uint32_t* givenCounts, uint32_t receivedValue, unsigned receivedCount,
                           const uint32_t* receivedItems, const uint32_t* receivedCounts);

// Skill bars: per agent the eight hot keys with adrenaline, recharge, disabled and activation
// state and the agent's pending skill uses. A bar exists from the first full load (message 218
// with reset) until the agent is released; messages for an agent without one are ignored.
enum : uint32_t
{
    CHAR_SKILL_HOTKEYS = 8,
    CHAR_CLIENT_FLAG_SYNTH = 2,
    CHAR_MSG_ADRENALINE_GAIN = 0x10000058,  // {agent, 25.0f}
    CHAR_MSG_ADRENALINE = 0x10000059,       // {agent}
    CHAR_MSG_HOTKEY_DISABLED = 0x1000005A,  // {agent, hot key, disabled}
    CHAR_MSG_SKILL_PENDING = 0x1000005B,    // {agent, skill, copy, 1 added / 0 released}
    CHAR_MSG_SKILL_ACTIVE = 0x1000005C,     // {agent, skill, copy, 1 / 0}
    CHAR_MSG_SKILL_RECHARGE = 0x1000005D,   // {agent, skill, copy, remaining s (float), total s (float)}
    CHAR_MSG_SKILLBAR = 0x1000005E,         // {agent}
};
struct CharHotKey
{
    uint32_t adrenaline;
    uint32_t shownAdrenaline;
    uint32_t rechargeEnd; // TimeGetMs deadline; 0 ready; 0xFFFFFFFF disabled until told
    uint32_t skill;
    uint32_t copy;
};
static_assert(sizeof(CharHotKey) == 20);
void CharCliSkillGetHotKeyState(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy);
uint32_t CharCliHotKeyGetAdrenaline(uint32_t agent, unsigned hotKey);
uint32_t CharCliHotKeyIsDisabled(uint32_t agent, unsigned hotKey);
uint32_t CharCliHotKeyIsPending(uint32_t agent, unsigned hotKey);
uint32_t CharCliHotKeyIsActive(uint32_t agent, unsigned hotKey);
// Milliseconds left: 0 ready, 0x7FFFFFFF disabled, 1 once passed but not yet reported ready.
uint32_t CharCliHotKeyGetRecharge(uint32_t agent, unsigned hotKey);
int CharCliSkillCanTarget(uint32_t targetType, uint32_t targetAgent);
void CharCliSkillUseHotKey(uint32_t agent, unsigned hotKey, uint32_t target, uint32_t flag);
void CharCliHotKeyUse(uint32_t agent, unsigned hotKey, uint32_t target);
void CharCliHotKeyCancel(uint32_t agent, unsigned hotKey);
void CharCliSendMsg25(uint32_t agent, unsigned hotKey);
void CharCliHotKeySet(uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy);
void CharCliHotKeySetAll(uint32_t agent, unsigned count, const uint32_t* skills);
void CharCliHotKeySwap(uint32_t agent, unsigned hotKey1, unsigned hotKey2);
void CharCliSendSkillMonitor(uint32_t agent, uint32_t skill);
void CharCliSendSkillPlacement(uint32_t hotKey);
void CharCliSendSkillCaptureStart();
void CharCliSendSkillCapture(uint32_t skill);
void CharCliSendMsg65(uint32_t agent, uint32_t value);
// Party members for target type 6 (the party client registers it; null: nobody is a member).
using CharCliPartyMemberProc = bool (*)(uint32_t playerId, uint32_t agent);
void CharCliSetPartyMemberProc(CharCliPartyMemberProc proc);
// Agents shown on a game map (message 170) join each party of their team token and leave them when
// forgotten (62); the party client registers the call (null: no party is told).
using CharCliTeamAgentProc = void (*)(uint32_t partyId, uint32_t agent, bool joined);
void CharCliSetTeamAgentProc(CharCliTeamAgentProc proc);

// The skill inventory of the player's character: owned skills with their copies, the unlock lists
// that the vendors show, the learning prices and a search of the skill table. A skill is held in
// at most CHAR_SKILL_COPIES_MAX copies, one for each key of a skill bar; messages that give more
// are logged and refused.
enum : uint32_t
{
    CHAR_SKILL_COPIES_MAX = CHAR_SKILL_HOTKEYS,
    CHAR_MSG_SKILL_COPY_ADDED = 0x10000051,   // {skill, copy index, -1}
    CHAR_MSG_SKILL_CAPTURE = 0x10000053,
    CHAR_MSG_SKILL_REPLACED = 0x10000054,     // the target skill by value
    CHAR_MSG_SKILLS_OWNED = 0x1000005F,
    CHAR_MSG_SKILL_COPY_REMOVED = 0x10000060, // {skill, copy}
    CHAR_MSG_SKILL_PREF = 0x10000061,         // the value by value
    CHAR_MSG_SKILL_UNLOCK_LISTS = 0x100000BA, // {kind, count 0, data 0, count 1, data 1} (pointers)
};
uint32_t CharCliSkillGetCopies(uint32_t skill);
int CharCliSkillEnumOwned(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
uint32_t CharCliSkillGetLearnPrice(uint32_t index);
int CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t* index, uint32_t* skill);

// Heroes: the account's hero pool and the heroes in the world. Hero ids run 0-37
// (CHAR_HEROES = 38 means none).
enum : uint32_t
{
    CHAR_AI_MODES = 3,
    CHAR_MSG_HERO_ACTIVATED = 0x10000038,   // the CharHero
    CHAR_MSG_HERO_ADDED = 0x10000039,       // the CharHeroData
    CHAR_MSG_HERO_AI_MODE = 0x1000003A,     // the CharHero
    CHAR_MSG_HERO_DEACTIVATED = 0x1000003B, // a copy of the CharHero
    CHAR_MSG_HERO_DISABLED = 0x1000003C,    // the CharHeroData
    CHAR_MSG_HERO_ENABLED = 0x1000003D,     // the CharHeroData
    CHAR_MSG_HERO_VALUE = 0x1000003E,       // the CharHeroData
    CHAR_MSG_HERO_TARGET = 0x1000003F,      // the CharHero
    CHAR_MSG_HERO_MOVE_TO = 0x100000A0,     // {agent, x, y, plane, 0}
    CHAR_MSG_PARTY_SEARCH_ADD = 0x10000036, // {agent}
    CHAR_MSG_PARTY_SEARCH_REMOVE = 0x10000037, // {agent}
};
struct CharHeroData
{
    uint32_t hero;
    uint32_t agent;
    uint32_t level;
    uint32_t primaryProfession;
    uint32_t secondaryProfession;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t flags; // bit 0: disabled
    uint32_t mercenary;
    uint32_t compositeFileIds[5];
    uint32_t compositeDyes[5];
    char16_t name[20];
};
static_assert(sizeof(CharHeroData) == 120);
struct CharHero
{
    uint32_t hero;
    uint32_t agent;
    uint32_t inventoryId;
    uint32_t aiMode;
    uint32_t point[4]; // {x, y (float bits), plane, 0}; x and y +infinity: no point
    uint32_t target;
};
static_assert(sizeof(CharHero) == 36);
const CharHero* CharCliHeroEnum(unsigned* cursor);
const CharHeroData* CharCliHeroDataEnum(unsigned* cursor);
unsigned CharCliHeroCount();
unsigned CharCliHeroDataCount();
const CharHeroData* CharCliHeroDataFind(uint32_t hero);
const CharHero* CharCliHeroFindByAgent(uint32_t agent);
uint32_t CharCliHeroIsDisabled(uint32_t hero);
uint32_t CharCliPartySearchEnum(unsigned* cursor);
void CharCliHeroSetAiMode(uint32_t agent, uint32_t mode);
void CharCliHeroSetTarget(uint32_t agent, uint32_t target);
void CharCliSendMsg23(uint32_t agent);
void CharCliHeroAdd(uint32_t hero);
void CharCliHeroRemove(uint32_t hero); // CHAR_HEROES: every hero of the player
void CharCliHeroMercenarySet(uint32_t hero, uint32_t chatter);
void CharCliHeroMercenaryClear(uint32_t hero);
void CharCliSendMsg83(uint32_t value);
// The first word of the player's composite look (the composite models register it; null: 0).
using CharCliCompositeSummaryProc = uint32_t (*)();
void CharCliSetCompositeSummaryProc(CharCliCompositeSummaryProc proc);

// Pets and minions.
enum : uint32_t
{
    CHAR_MSG_PET_ADDED = 0x10000049,   // {agent, aiMode}
    CHAR_MSG_PET_REMOVED = 0x1000004A, // the agent by value
    CHAR_MSG_PET_AI_MODE = 0x1000004B, // {agent, aiMode}
    CHAR_MSG_PET_TARGET = 0x1000004C,  // {agent, target}
    CHAR_MSG_PET_RENAMED = 0x100000AD, // the agent by value
    CHAR_MSG_MORALE = 0x10000047,      // {agent, morale}
};
struct CharPet
{
    uint32_t agent;
    uint32_t owner;
    const char16_t* name; // owned by the table
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
    uint32_t target;
};
uint32_t CharCliPetEnum(unsigned* cursor);
int CharCliPetFind(uint32_t agent, CharPet* out);
// The monster class record of a monster-class agent; null for any other agent.
const uint32_t* CharCliMinionGetClassData(uint32_t agent);
uint32_t CharCliMoraleGet(uint32_t agent);
// The agent's morale as the HUD shows it: 100 (neutral) for an agent the server sent none for.
uint32_t CharCliAgentGetMorale(uint32_t agent);

// Text relays: coded lines of players and agents (the pieces of messages 93 and 128 joined into
// one text), hints and notices for the game view and the windows. A coded text that does not
// validate is logged and dropped; a line from a player whose name the blocked-name procedure
// names (the friend list's ignored players) is dropped silently.
enum : uint32_t
{
    CHAR_TEXT_PIECE_CHARS = 122,
    CHAR_MSG_PLAYER_LINE = 0x1000007F,  // by value: channel, coded text (as the communication client posts)
    CHAR_MSG_AGENT_LINE = 0x10000080,   // {kind, text, short text, agent, 0}
    CHAR_MSG_NAMED_LINE = 0x10000081,   // {kind, text, name, tag}
    CHAR_MSG_PLAIN_LINE = 0x10000082,   // {kind, text, playerId}
    CHAR_MSG_DIALOG_TEXT = 0x100000A6,  // {1, agent, text or null}
    CHAR_MSG_HINT = 0x100000E1,         // CharHint
    CHAR_MSG_HINT_VALUE = 0x100000E2,   // {value}
    CHAR_MSG_SERVER_TEXT = 0x10000028,  // by value: the text
    CHAR_MSG_NOTICE = 0x10000029,       // {short text or null, text or null, value, -1.0f, value}
    CHAR_MSG_FLOATS = 0x10000071,       // {first, second}
    CHAR_MSG_FLOATS_AGENT = 0x10000073, // {first, second, agent}
    CHAR_MSG_FLOATS_POINT = 0x10000074, // {first, second, x, y, plane, 0}
    CHAR_MSG_VALUE_RATE = 0x10000034,   // {value, byte / 5 as a float}
    CHAR_MSG_PARTY_WINDOW = 0x10000035, // {value}
    CHAR_MSG_TEXT_VALUES = 0x100000A3,  // {byte, text, value1, value2}
    CHAR_MSG_SKILL_BIT = 0x100000A5,    // {agent, bit, 1 when the skill is owned}
    CHAR_MSG_AGENT_FLAGS = 0x10000040,  // {agent, value & 1, value & 2}
    CHAR_MSG_AGENT_MARK = 0x10000041,   // {agent}
    CHAR_MSG_AGENT_VALUE = 0x10000042,  // {agent, value}
    CHAR_MSG_AGENT_KIND3 = 0x10000043,  // no payload (also 0x44, 0x45 for kinds 4 and 5)
    CHAR_MSG_SERVER_WARNING = 0x1000014B, // {0, 0, 1}
    CHAR_MSG_TEXT_LIST_ADD = 0x1000014C,  // {text, value}
    CHAR_MSG_TEXT_LIST_CLEAR = 0x1000014D,
    CHAR_MSG_TEXTS = 0x1000015D,        // {value1, value2, value3, text1, text2}
    CHAR_MSG_NAME_VALUE = 0x1000006E,   // {value, name}
    CHAR_HINT_ID_BIT_CLIENT = 0x10000000,
};
struct CharHint
{
    uint32_t hintId;
    const char16_t* text[3];
    uint32_t value[3];
    uint32_t showMs; // seconds * 1000 + 500
    uint32_t value4;
};
struct CharTextListEntry
{
    const char16_t* text;
    uint32_t value;
};
int CharCliTextListEnum(unsigned* cursor, CharTextListEntry* out);
uint32_t CharCliGetPartyWindowFlag();
uint32_t CharCliGetSummaryValue();
// Whether a character name is one whose lines are not shown (the friend client registers it).
using CharCliBlockedNameProc = bool (*)(const char16_t* characterName);
void CharCliSetBlockedNameProc(CharCliBlockedNameProc proc);
// Asks the file client for an archive file the server named (message 106); null: nothing asked.
using CharCliFileRequestProc = void (*)(uint32_t fileId);
void CharCliSetFileRequestProc(CharCliFileRequestProc proc);
// Hands a preference block of the server (message 181) to the preferences; null: dropped.
using CharCliPrefDataProc = void (*)(unsigned bytes, const void* data);
void CharCliSetPrefDataProc(CharCliPrefDataProc proc);

// Merchant and service dialogs: two accumulation lists of 32-bit values filled by list messages
// and consumed by the relays that follow them, and the agent of the current dialog. Every dialog
// relay starts with CharDialogMsg; `isNew` is 1 for the first relay after a new dialog partner.
// A relay whose lists do not match (134 with lists of different lengths, 197 with an empty first
// list) is logged at severity 2 and dropped, and its lists are emptied.
enum : uint32_t
{
    CHAR_TRANSACTION_BUY = 1,
    CHAR_TRANSACTION_COLLECT = 2,
    CHAR_TRANSACTION_CRAFT = 3,
    CHAR_TRANSACTION_CUSTOMIZE = 4,
    CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5,
    CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6,
    CHAR_TRANSACTION_GUILD_REGISTER = 8,
    CHAR_TRANSACTION_GUILD_TABARD = 9,
    CHAR_TRANSACTION_LEARN_SKILL = 10,
    CHAR_TRANSACTION_SELL = 11,
    CHAR_TRANSACTION_TRADE_BUY = 12,
    CHAR_TRANSACTION_TRADE_SELL = 13,
    CHAR_TRANSACTION_UNLOCK_ITEM = 15,
    CHAR_TRANSACTION_UNLOCK_SKILL = 16,
    CHAR_MSG_DIALOG = 0x100000B5,       // {CharDialogMsg, ...}
    CHAR_MSG_DIALOG_VALUE = 0x100000B6, // {kind, value}
    CHAR_MSG_HERO_OFFERS = 0x100000B7,  // {kind, count, CharHeroData records}
    CHAR_MSG_LIST = 0x100000B8,         // {kind, count, list 0}
    CHAR_MSG_LIST_PAIRS = 0x100000B9,   // {kind, count, list 0, list 1}
    CHAR_MSG_DIALOG_KIND = 0x100000BB,  // {kind}
    CHAR_MSG_UNLOCK_ITEM = 0x100000BC,  // {15, value1, value2}
    CHAR_MSG_DIALOG_PAIR = 0x100000BD,  // {value1, value2}
    CHAR_MSG_LISTS = 0x10000052,        // {count 1, list 1, count 0, list 0}
};
struct CharDialogMsg
{
    uintptr_t kind;
    uintptr_t agent;
    uintptr_t value;
    uintptr_t isNew;
};
uint32_t CharCliGetDialogAgent();
// Quests (challenges): records sorted by id that the server adds, describes, locates and removes;
// one of them is active. Beside them the done bits, the quest-log groups and the completion
// notices the quest-complete window shows. Texts named coded are coded strings; an unset text
// reads as an empty string.
struct CharLocation
{
    float x, y; // both +infinity: no location
    uint32_t plane;
    uint32_t word;
};
struct CharBitSet
{
    const uint32_t* words;
    unsigned count;
};
bool CharBitSetTest(const CharBitSet& set, uint32_t bit); // bits past the words read clear
enum : uint32_t
{
    CHAR_CHALLENGE_FLAG_DESC_FILLED = 1,
    CHAR_CHALLENGE_FLAG_LOCATED = 2,     // a location came with message 77
    CHAR_CHALLENGE_NONE = 0,
    CHAR_CHALLENGE_OTHER = 0xFFFFFFFF,   // the active quest is one the client does not list
    CHAR_CHALLENGE_DONE_LIMIT = 64 * 32, // done bits are kept for ids below this (message 75's size)
    CHAR_MISSION_NONE = 877,
    CHAR_MSG_QUEST_ADDED = 0x1000014E,        // CharChallengeMsg
    CHAR_MSG_QUEST_DESCRIBED = 0x1000014F,    // CharChallengeMsg
    CHAR_MSG_QUEST_ACTIVE_OTHER = 0x10000150, // no payload
    CHAR_MSG_QUEST_ACTIVE_MOVED = 0x10000151, // CharChallengeMsg
    CHAR_MSG_QUEST_REMOVED = 0x10000152,      // the id by value
    CHAR_MSG_QUEST_ACTIVATED = 0x10000153,    // CharChallengeMsg
    CHAR_MSG_QUEST_LOCATED = 0x10000154,      // CharChallengeMsg
    CHAR_MSG_NOTICE_78 = 0x10000155,          // CharNoticeMsg
    CHAR_MSG_NOTICE_108 = 0x10000156,         // CharNoticeMsg
    CHAR_MSG_NOTICE_LIST = 0x10000157,        // CharNoticeListMsg
    CHAR_MSG_NOTICE_150 = 0x10000158,         // CharNoticeFlagsMsg
    CHAR_MSG_NOTICE_BIT = 0x10000159,         // CharNoticeMsg of one entry {4, value1, 0, value2}
    CHAR_MSG_QUEST_GROUP_ADDED = 0x1000015A,  // CharQuestGroupMsg
    CHAR_MSG_QUEST_GROUP_FLAG = 0x1000015B,   // the id by value
    CHAR_MSG_QUEST_GROUP_NAME = 0x1000015C,   // the id by value
    CHAR_MSG_QUEST_RESET = 0x10000013,        // no payload
};
struct CharChallengeMsg
{
    uint32_t id;
    CharLocation location;
    uint32_t mapId;
    uint32_t flags;
};
static_assert(sizeof(CharChallengeMsg) == 28);
struct CharNoticeEntry
{
    uint32_t kind, value1, value2, value3;
};
struct CharNoticeMsg
{
    uint32_t zero;
    uint32_t count; // 0 with a null entry
    const CharNoticeEntry* entry;
};
struct CharNoticeFlagsMsg
{
    uint32_t zero;
    uint32_t count;
    const CharNoticeEntry* entry;
    uint32_t flags2; // the second flag word & 3
    uint32_t flags1; // the first flag word & 3
};
struct CharNoticeListMsg
{
    uint32_t kind;
    uint32_t count;
    const CharNoticeEntry* entries;
    const char16_t* text;
};
struct CharQuestGroupMsg
{
    uint32_t id;
    uint32_t flags;
    const char16_t* name;
};
struct CharChallengeInfo
{
    const uint16_t* name; // coded
    const uint16_t* text2;
    uint32_t flags;
};
struct CharChallengeTexts
{
    const char16_t* desc1;
    const char16_t* desc2;
    const uint16_t* text3; // coded
    uint32_t value;
};
// Enumerations answer the next id and move the cursor past it; 0xFFFFFFFF at the end.
uint32_t CharCliQuestEnum(unsigned* cursor);
bool CharCliQuestExists(uint32_t id);
void CharCliQuestGetInfo(uint32_t id, CharChallengeInfo* out); // the id must exist (assertion)
int CharCliQuestGetTexts(uint32_t id, CharChallengeTexts* out); // 0 until the descriptions came
int CharCliQuestGetActive(uint32_t* id, CharLocation* location, uint32_t* mapId); // each may be null
void CharCliQuestSetActive(uint32_t id);
void CharCliQuestSetActiveOther();
void CharCliQuestSendMsg17(uint32_t id);
void CharCliQuestRequestDescription(uint32_t id);
CharBitSet CharCliChallengeGetDoneBits();
CharBitSet CharCliNoticeGetBits();
uint32_t CharCliQuestGroupEnum(unsigned* cursor);
void CharCliQuestGroupGetInfo(uint32_t id, const char16_t** name, uint32_t* flags); // must exist

// Map markers, the map target, minimap drawings and pings, and the five mission completion sets
// (by map id). Marker ids index a table that grows to the largest id; an id at or past
// CHAR_MARKER_LIMIT is logged and dropped.
enum : uint32_t
{
    CHAR_MARKER_LIMIT = 1024,
    CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16,
    CHAR_MSG_MARKER = 0x10000091,         // the marker id by value
    CHAR_MSG_MINIMAP_DRAW = 0x1000009E,   // CharMinimapDrawMsg
    CHAR_MSG_MINIMAP_PING = 0x1000009F,   // {x, y, value}
    CHAR_MSG_MAP_TARGET = 0x100000A1,     // the CharLocation
    CHAR_MSG_MISSION_SET5 = 0x100000C2,   // {mapId, value}
    CHAR_MSG_MISSION_COMPLETION = 0x100000C7,
};
struct CharMarker
{
    uint32_t markerId;
    CharLocation location;
    uint32_t value1, value2, value3;
    const uint16_t* name; // coded; null when none
};
struct CharMinimapDrawMsg
{
    uint32_t playerId;
    uint32_t value;
    uint32_t knotCount;
    const uint32_t* knots; // {x, y} pairs, each a signed 16-bit coordinate widened with its sign
};
int CharCliMarkerEnum(unsigned* cursor, CharMarker* out);
int CharCliMarkerGet(uint32_t markerId, CharMarker* out);
void CharCliGetMapTargetLocation(CharLocation* out);
uint32_t CharCliMissionGetCompletion(uint32_t mapId);    // sets 3 and 4: 2 + 1
uint32_t CharCliMissionGetCompletionAlt(uint32_t mapId); // sets 1 and 2: 2 + 1
CharBitSet CharCliMissionCompletionSet(unsigned set);    // sets 1 to 5
// The map flags, one bit per map id: kept for the world map's kind-2 locations, empty (every bit
// clear) until a message fills it, and no server message does yet.
CharBitSet CharCliGetMapFlagSet();

// The explored map: one bit per cell, row-major, x a multiple of 32. The server sends it run-length
// coded in bands of 16 rows (CharMapBitsDecode), then single cells as the character walks. A size
// of more than CHAR_MAP_BITS_LIMIT cells, rows without columns, or more coded bytes than the bands
// of the size can hold (one byte a bit and one more, as a band's 16-bit length allows) is logged and
// refused.
enum : uint32_t
{
    CHAR_MAP_BITS_LIMIT = 1u << 26,
    CHAR_MSG_MAP_EXPLORED = 0x10000090,
};
struct CharMapDims
{
    uint32_t x, y;
};
const CharMapDims* CharCliGetMapDims();
CharBitSet CharCliGetMapBits();
// Decodes an explored map of x by y cells from its bands into words (x * y / 32 of them, cleared
// here first). x must be a multiple of 32.
void CharMapBitsDecode(const uint8_t* data, size_t bytes, uint32_t x, uint32_t y, uint32_t* words);

// The score history: up to 32 series of time slices of three values each. Series 0 is never
// enumerated, since 0 also ends the enumeration.
enum : uint32_t
{
    CHAR_SCORE_SERIES = 32,
    CHAR_SCORE_SLICE_LIMIT = 0x10000, // slices of one history
    CHAR_MSG_SCORE_HISTORY = 0x1000015E,
    CHAR_MSG_SCORE_SLICE = 0x1000015F, // a pointer to the new slice count
};
uint32_t CharCliScoreEnumSeries(unsigned* cursor);
// Appends the column (0-2) of every slice of the series to out.
void CharCliScoreGetColumn(uint32_t series, unsigned column, std::vector<uint32_t>* out);
uint32_t CharCliScoreGetSliceCount();

// Titles and their tiers, indexed by the server's numbers (at most CHAR_TITLE_LIMIT and
// CHAR_TITLE_TIER_LIMIT; a larger number is logged and dropped).
enum : uint32_t
{
    CHAR_TITLE_LIMIT = 256,
    CHAR_TITLE_TIER_LIMIT = 1024,
    CHAR_MSG_PLAYER_TITLE = 0x10000064, // {player, tier}
    CHAR_MSG_TITLE = 0x10000065,        // the title index by value
};
struct CharTitleTier
{
    uint32_t flags; // bit 0: points in tenths
    uint32_t maxPoints;
    const uint16_t* name; // coded; null until defined
};
struct CharTitle
{
    uint32_t flags;
    uint32_t points;
    uint32_t currentTier;
    uint32_t currentTierPoints;
    uint32_t displayFlags;
    uint32_t nextTier;
    uint32_t nextTierPoints; // 0xFFFFFFFF: the last tier is reached
    uint32_t divisor;
    uint32_t maxTier;
    const uint16_t* pointsFormat; // coded; null until defined
    const uint16_t* tierFormat;
};
uint32_t CharCliTitleEnum(unsigned* cursor);
const CharTitle* CharCliTitleGet(uint32_t index);
uint32_t CharCliTitleGetPoints(uint32_t index);
const uint16_t* CharCliTitleGetPointsFormat(uint32_t index);
const uint16_t* CharCliTitleGetTierFormat(uint32_t index);
const CharTitleTier* CharCliTitleTierGet(uint32_t tier);
// Null for a title the server has not defined, or a tier past the table (server data).
const CharTitle* CharCliTitleFind(uint32_t index);
const CharTitleTier* CharCliTitleTierFind(uint32_t tier);
const uint16_t* CharCliTitleTierGetText(uint32_t tier, bool style, bool withValue);
const uint16_t* CharCliTitleFormatPoints(uint32_t flags, uint32_t points);
void CharCliSendMsg88(uint32_t value);
void CharCliSendMsg89();

// Observer focus: the agent or map marker the camera follows while the player observes a match,
// and every 5 seconds of agent time the ranking of the teams by how much of their action is near
// it (interface message CHAR_MSG_OBSERVE_RANKING, in order of weight).
enum : uint32_t
{
    CHAR_MSG_OBSERVE_RANKING = 0x1000010E, // CharObserveRanking
    CHAR_OBSERVE_PERIOD_MS = 5000,
};
struct CharObserveRanking
{
    uint32_t count;
    const uint32_t* tokens;
};
void CharCliObserveRank();
uint32_t CharCliObserveGetFocusAgent();
uint32_t CharCliObserveGetFocusMarker();
// The agent view's manually selected target (null: none).
using CharCliManualTargetProc = uint32_t (*)();
void CharCliSetManualTargetProc(CharCliManualTargetProc proc);
