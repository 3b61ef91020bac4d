// The guild client: what the game server tells the player about guilds. A table of every guild
// the player has seen (by guild id and by 16-byte guid), the player's own guild with the player's
// rank, the message of the day, the member roster, the history, the invitations the player holds,
// the alliance of the own guild and the guilds shown at map locations.
//
// The state lives in one context per property context (slot PROP_SLOT_GUILD). GuildCliRegister,
// once at start-up, registers the slot and the guild messages of the game channel (send ids
// 179-191, receive ids 278-308). Handlers apply one change and tell the windows with game-wide
// interface messages (GUILD_MSG_*): payloads are arrays of uintptr_t words (numbers, or pointers
// to stored records and texts) valid during the broadcast; messages without one carry a null
// record. Guild id 0 in every accessor means the own guild. Record pointers stay valid until the
// next guild message.
//
// Commands carry a transaction id the caller chooses; the server answers each with message 306,
// forwarded as GUILD_MSG_RESULT {transaction id, result}. A command refused locally (the player's
// rank is too low, or no such invitation) sends nothing and broadcasts GUILD_MSG_RESULT with 25
// or 17.
//
// Threads: the game client's event-context thread; no locks. Failure: server values that break
// the protocol (a guild not announced where one must be, a rank, invitation kind or location kind
// beyond its counts, a hall mission beyond the mission table) are logged at severity 2 and the
// message dropped; message 278 for an unknown guild is logged as "Guild: %d Rank: %d".
#pragma once

#include "Base/Rtl/Types.h"

struct MsgSendDesc;

enum : unsigned
{
    GUILD_SEND_MESSAGES = 13,
    GUILD_RECV_MESSAGES = 31,
    GUILD_RANKS = 6,
    GUILD_INVITE_KINDS = 3,
    GUILD_LOCATION_KINDS = 2,
    GUILD_NAME_CHARS = 32,
    GUILD_TAG_CHARS = 6, // five characters and the terminator
    GUILD_PLAYER_NAME_CHARS = 20,
    GUILD_TEXT_CHARS = 64,
    GUILD_MOTD_CHARS = 256,
    GUILD_EMBLEM_WORDS = 7,
    GUILD_FACTION_NONE = 4,
    GUILD_VALUE_D_DEFAULT = 7,
    GUILD_MISSION_NONE = 877, // MISSIONS
    GUILD_RESULT_RANK = 25,
    GUILD_RESULT_NO_INVITE = 17,
};

// Guild flags.
enum : uint32_t
{
    GUILD_FLAG_ALLIANCE = 0x1,
    GUILD_FLAG_FULL = 0x2,
    GUILD_FLAG_4 = 0x4,
    GUILD_FLAG_OWN = 0x8,
};

// Interface messages.
enum : uint32_t
{
    GUILD_MSG_ALLIANCE_ADDED = 0x100000c8,   // {entry}
    GUILD_MSG_ALLIANCE_REMOVED = 0x100000c9, // {guild id}
    GUILD_MSG_ALLIANCE_CLEARED = 0x100000ca,
    GUILD_MSG_OWN_GUILD = 0x100000cb,        // {name, tag, the 7 emblem words}
    GUILD_MSG_RESET = 0x100000cc,
    GUILD_MSG_LOCATIONS = 0x100000cd,
    GUILD_MSG_ROSTER_RECEIVED = 0x100000ce,
    GUILD_MSG_RANK = 0x100000cf,             // {rank}
    GUILD_MSG_FULL_INFO = 0x100000d0,        // {guild id, record}
    GUILD_MSG_SHORT_INFO = 0x100000d1,       // {guild id, record}
    GUILD_MSG_VALUE_C = 0x100000d2,          // {value}
    GUILD_MSG_EVENT = 0x100000d3,            // {event}
    GUILD_MSG_FACTION = 0x100000d4,          // {faction, points}
    GUILD_MSG_INVITE_ADDED = 0x100000d5,     // {invitation}
    GUILD_MSG_INVITE_REMOVED = 0x100000d6,   // {index}
    GUILD_MSG_STATUS = 0x100000d7,           // {guild id, status}
    GUILD_MSG_MEMBER_ADDED = 0x100000d8,     // {member name, name hash}
    GUILD_MSG_MEMBER_REMOVED = 0x100000d9,   // {member id}
    GUILD_MSG_MEMBER_UPDATED = 0x100000da,   // {member name, previous update time, previous value C}
    GUILD_MSG_HALL = 0x100000db,             // {mission}
    GUILD_MSG_MOTD = 0x100000dc,             // {text, author or an empty text}
    GUILD_MSG_VALUE_A = 0x100000dd,          // {value}
    GUILD_MSG_VALUE_B = 0x100000de,          // {value}
    GUILD_MSG_RESULT = 0x100000df,           // {transaction id, result}
    GUILD_MSG_EMBLEM = 0x100000e0,
};

struct GuildCliGuild
{
    uint8_t guid[16];
    uint32_t guildId;
    uint32_t valueA;
    uint32_t status;
    char16_t name[GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t valueC;
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t flags;
    uint32_t emblem[GUILD_EMBLEM_WORDS];
    uint32_t valueD;
};

// A roster member; GuildCliGetRosterMember hands out the address of its name.
struct GuildCliMember
{
    char16_t name[GUILD_PLAYER_NAME_CHARS];
    char16_t displayName[GUILD_PLAYER_NAME_CHARS];
    char16_t secondName[GUILD_PLAYER_NAME_CHARS];
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t valueA;
    uint32_t updateTime; // millisecond clock when added or its values last changed
    uint32_t valueB;
    uint32_t rank;
    uint32_t valueC;
    uint32_t memberId;
};

struct GuildCliInvite
{
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    char16_t inviter[GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t timeReceived;
    uint32_t valueA;
    uint32_t index;
    uint32_t kind;
    uint8_t guid[16];
};

struct GuildCliEvent
{
    uint32_t value;
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t eventId;
};

struct GuildCliAllianceEntry
{
    uint32_t guildId;
    uint32_t value;
    uint32_t relation; // 3: the alliance's leading guild
    uint8_t guid[16];
};

struct GuildCliLocation
{
    uint32_t value;
    uint32_t kind;
    uint32_t valueB;
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t emblem[GUILD_EMBLEM_WORDS];
    uint32_t key;
};

void GuildCliRegister();
void* GuildCliContextCreate();
void GuildCliContextDestroy(void* context);

const MsgSendDesc* GuildCliGetSendTable(unsigned* count);
const MsgSendDesc* GuildCliGetRecvDescs(unsigned* count);

// ---- The own guild and the guild table ----
uint32_t GuildCliGetPlayerGuildId();
uint32_t GuildCliGetPlayerRank();
const char16_t* GuildCliGetPlayerName(); // null when empty
const uint8_t* GuildCliGetPlayerMemberData(); // the own guild's guid
uint32_t GuildCliIsRosterReceived();
const GuildCliGuild* GuildCliGetGuild(uint32_t guildId);
const char16_t* GuildCliGetGuildName(uint32_t guildId);
const char16_t* GuildCliGetGuildTag(uint32_t guildId);
uint32_t GuildCliGetGuildStage(uint32_t guildId);
const uint32_t* GuildCliGetGuildEmblem(uint32_t guildId); // null below status 20
void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* points);
uint32_t GuildCliGetGuildValueA(uint32_t guildId);
uint32_t GuildCliGetGuildValueB(uint32_t guildId);
uint32_t GuildCliGetGuildValueC(uint32_t guildId);
uint32_t GuildCliGetGuildValueD(uint32_t guildId); // 7 when unknown
uint32_t GuildCliGuildInAlliance(uint32_t guildId);
uint32_t GuildCliGuildHasFlag4(uint32_t guildId);
uint32_t GuildCliGetHallMission(); // 877 unless the own guild's status is 40 or more
const char16_t* GuildCliGetMotd();
const char16_t* GuildCliGetMotdAuthor();
uint32_t GuildCliGetMaxValue();
uint32_t GuildCliGetFlaggedOwnGuildId();
// Everything forgotten (the game view; leaving the game); broadcasts GUILD_MSG_ALLIANCE_CLEARED
// and GUILD_MSG_RESET.
void GuildCliReset();
// The leave sequence's step: no own guild, no rank, no guild records; alliance entries lose
// their guild ids.
void GuildCliClearGuilds();
void GuildCliClearPlayerGuild();

// ---- Roster, invitations, history, alliance, locations ----
const GuildCliMember* GuildCliGetRosterMember(uint32_t memberId);
const GuildCliMember* GuildCliMemberIterate(unsigned* cursor);
unsigned GuildCliGetMemberCount();
unsigned GuildCliGetRankCount(unsigned rank);
unsigned GuildCliGetSeniorMemberCount(); // ranks 3 to 5
const GuildCliInvite* GuildCliGetInvite(uint32_t index);
const uint8_t* GuildCliGetInviteGuid(uint32_t index);
unsigned GuildCliGetInviteCount(unsigned kind);
const GuildCliInvite* GuildCliInviteIterate(unsigned* cursor);
const GuildCliEvent* GuildCliGetEvent(uint32_t eventId);
unsigned GuildCliGetEventCount();
uint32_t GuildCliGetAllianceGuildId();
uint32_t GuildCliIsAllianceLeader();
// Null: the first list entry, or the own entry when the list is empty; else the next entry.
const GuildCliAllianceEntry* GuildCliAllianceNext(const GuildCliAllianceEntry* previous);
const uint8_t* GuildCliGetAllianceEntryGuid(uint32_t guildId);
uint32_t GuildCliGetAllianceRelation(uint32_t guildId);
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points);
const GuildCliLocation* GuildCliFindLocationGuild(uint32_t key);
unsigned GuildCliGetLocationCount(unsigned kind);
uint32_t GuildCliGetLocationListValue();

// ---- Commands (transaction id first) ----
int GuildCliCommand179(uint32_t trans, const char16_t* name);
int GuildCliCommand180(uint32_t trans, const char16_t* name);
int GuildCliCommand181Mode0(uint32_t trans, const char16_t* text);
int GuildCliCommand181Mode1(uint32_t trans, const char16_t* text);
int GuildCliCommand181Mode2(uint32_t trans, const char16_t* text);
int GuildCliAnswerInvite182(uint32_t trans, uint32_t inviteIndex);
int GuildCliAnswerInvite183(uint32_t trans, uint32_t inviteIndex);
int GuildCliCommand184(uint32_t trans, const char16_t* name);
int GuildCliCommand185(uint32_t trans, uint32_t value);
int GuildCliCommand186(uint32_t trans, const char16_t* name);
int GuildCliCommand187(uint32_t trans);
int GuildCliCommand188(uint32_t trans); // nothing at all while the own guild leads its alliance
int GuildCliCommand189(uint32_t trans, const char16_t* name);
int GuildCliSetMotd(uint32_t trans, const char16_t* text);
int GuildCliCommand191Mode0(uint32_t trans, const char16_t* text);
int GuildCliCommand191Mode2(uint32_t trans, const char16_t* text);
