// The guild client's share of the game channel: message tables, receive handlers and commands.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Guild/GuildCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Defines the layouts of guild messages 179 to 191 (sent) and 278 to 308 (received) and connects
// both sets to message channel 0. An arriving message reaches its handler as an unpacked record;
// the handler checks it, updates the shared guild context or passes it to the roster, invite,
// alliance, location or history code, and often broadcasts the change to the rest of the client.
// Commands run the other way: those limited by rank check the locally stored rank, then fill a
// record and send it. Guild records must be announced by message 288 or 289 before messages that
// refer to a guild by id can take effect.
constexpr unsigned GUILD_CHAT_CHANNEL = 10;
constexpr uint32_t GUILD_TEXT_MOTD = 532;

// Seven fields that unpack to seven words, so they fill the emblem array of the 288 and 289
// records exactly. Adding a field here shifts whatever follows the emblem in those records.
#define GUILD_EMBLEM MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I1

// Messages the guild client sends, in id order.
const uint32_t s_guSend179[] = {179, MSGW_I4, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guSend180[] = {180, MSGW_I4, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
// Message 181 has its mode after the text and message 191 has it before, which is why they use two
// different send records.
const uint32_t s_guSend181[] = {181, MSGW_I4, MSGW_WS(GUILD_NAME_CHARS), MSGW_I1};
const uint32_t s_guSend182[] = {182, MSGW_I4, MSGW_BY(16), MSGW_I1};
const uint32_t s_guSend183[] = {183, MSGW_I4, MSGW_BY(16), MSGW_I1};
const uint32_t s_guSend184[] = {184, MSGW_I4, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guSend185[] = {185, MSGW_I4, MSGW_I2};
const uint32_t s_guSend186[] = {186, MSGW_I4, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guSend187[] = {187, MSGW_I4};
const uint32_t s_guSend188[] = {188, MSGW_I4};
const uint32_t s_guSend189[] = {189, MSGW_I4, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guSend190[] = {190, MSGW_I4, MSGW_WS(GUILD_MOTD_CHARS)};
const uint32_t s_guSend191[] = {191, MSGW_I4, MSGW_I1, MSGW_WS(GUILD_NAME_CHARS)};

// Each row wraps one layout array, whose first word is the message id and whose other words
// describe the fields in record order.
const MsgSendDesc s_guildSend[] = {
    MsgSendRow(s_guSend179), MsgSendRow(s_guSend180), MsgSendRow(s_guSend181), MsgSendRow(s_guSend182),
    MsgSendRow(s_guSend183), MsgSendRow(s_guSend184), MsgSendRow(s_guSend185), MsgSendRow(s_guSend186),
    MsgSendRow(s_guSend187), MsgSendRow(s_guSend188), MsgSendRow(s_guSend189), MsgSendRow(s_guSend190),
    MsgSendRow(s_guSend191),
};
// Checks the number of rows only; a wrong id or a wrong order still compiles.
static_assert(sizeof(s_guildSend) / sizeof(s_guildSend[0]) == GUILD_SEND_MESSAGES);

// Messages the guild client receives, in id order.
const uint32_t s_guRecv278[] = {278, MSGW_I2, MSGW_BY(16), MSGW_I1, MSGW_I4};
const uint32_t s_guRecv279[] = {279, MSGW_BY(16)};
const uint32_t s_guRecv280[] = {280, MSGW_I2, MSGW_BY(16), MSGW_I1};
const uint32_t s_guRecv281[] = {281};
const uint32_t s_guRecv282[] = {282, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_WS(GUILD_NAME_CHARS),
                                MSGW_WS(GUILD_TAG_CHARS), GUILD_EMBLEM};
const uint32_t s_guRecv283[] = {283, MSGW_I4, MSGW_I1};
const uint32_t s_guRecv284[] = {284};
const uint32_t s_guRecv285[] = {285, MSGW_I1};
const uint32_t s_guRecv286[] = {286, MSGW_I2, MSGW_I4};
const uint32_t s_guRecv287[] = {287, MSGW_I4, MSGW_WS(GUILD_TEXT_CHARS)};
const uint32_t s_guRecv288[] = {288,     MSGW_I2, MSGW_BY(16), MSGW_WS(GUILD_NAME_CHARS), MSGW_WS(GUILD_TAG_CHARS),
                                MSGW_I1, GUILD_EMBLEM, MSGW_I1, MSGW_I4, MSGW_I1};
// The status and value D come before the emblem, then faction, points, values C, B and A, and the
// flags. GuMsgFullInfo has to keep this exact order, because the handler casts the record without
// any check.
const uint32_t s_guRecv289[] = {289,     MSGW_I2, MSGW_BY(16), MSGW_WS(GUILD_NAME_CHARS), MSGW_WS(GUILD_TAG_CHARS),
                                MSGW_I1, MSGW_I1, GUILD_EMBLEM, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4,
                                MSGW_I1};
const uint32_t s_guRecv290[] = {290, MSGW_I2, MSGW_I1, MSGW_I4};
const uint32_t s_guRecv291[] = {291,     MSGW_BY(16), MSGW_WS(GUILD_NAME_CHARS), MSGW_WS(GUILD_TAG_CHARS),
                                MSGW_WS(GUILD_PLAYER_NAME_CHARS), MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_guRecv292[] = {292, MSGW_BY(16), MSGW_I1};
const uint32_t s_guRecv293[] = {293, MSGW_I2, MSGW_I4};
const uint32_t s_guRecv294[] = {294, MSGW_I2, MSGW_I1};
const uint32_t s_guRecv295[] = {295,     MSGW_WS(GUILD_PLAYER_NAME_CHARS), MSGW_WS(GUILD_PLAYER_NAME_CHARS),
                                MSGW_WS(GUILD_PLAYER_NAME_CHARS), MSGW_WS(GUILD_TEXT_CHARS), MSGW_I4, MSGW_I4,
                                MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_guRecv296[] = {296, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guRecv297[] = {297, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guRecv298[] = {298, MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guRecv299[] = {299, MSGW_I4, MSGW_WS(GUILD_TEXT_CHARS)};
const uint32_t s_guRecv300[] = {300, MSGW_I4, MSGW_I4};
const uint32_t s_guRecv301[] = {301, MSGW_I1};
const uint32_t s_guRecv302[] = {302, MSGW_I2};
const uint32_t s_guRecv303[] = {303, MSGW_WS(GUILD_MOTD_CHARS), MSGW_WS(GUILD_PLAYER_NAME_CHARS)};
const uint32_t s_guRecv304[] = {304, MSGW_I2, MSGW_I4};
const uint32_t s_guRecv305[] = {305};
const uint32_t s_guRecv306[] = {306, MSGW_I4, MSGW_I1};
const uint32_t s_guRecv307[] = {307, MSGW_I4};
const uint32_t s_guRecv308[] = {308};

// The order here need not match the handler table, since GuildCliRegister pairs the two by the id
// in each layout's first word.
const MsgSendDesc s_guildRecvDescs[] = {
    MsgSendRow(s_guRecv278), MsgSendRow(s_guRecv279), MsgSendRow(s_guRecv280), MsgSendRow(s_guRecv281),
    MsgSendRow(s_guRecv282), MsgSendRow(s_guRecv283), MsgSendRow(s_guRecv284), MsgSendRow(s_guRecv285),
    MsgSendRow(s_guRecv286), MsgSendRow(s_guRecv287), MsgSendRow(s_guRecv288), MsgSendRow(s_guRecv289),
    MsgSendRow(s_guRecv290), MsgSendRow(s_guRecv291), MsgSendRow(s_guRecv292), MsgSendRow(s_guRecv293),
    MsgSendRow(s_guRecv294), MsgSendRow(s_guRecv295), MsgSendRow(s_guRecv296), MsgSendRow(s_guRecv297),
    MsgSendRow(s_guRecv298), MsgSendRow(s_guRecv299), MsgSendRow(s_guRecv300), MsgSendRow(s_guRecv301),
    MsgSendRow(s_guRecv302), MsgSendRow(s_guRecv303), MsgSendRow(s_guRecv304), MsgSendRow(s_guRecv305),
    MsgSendRow(s_guRecv306), MsgSendRow(s_guRecv307), MsgSendRow(s_guRecv308),
};
static_assert(sizeof(s_guildRecvDescs) / sizeof(s_guildRecvDescs[0]) == GUILD_RECV_MESSAGES);

// Unpacked records: the id, then each field (integers widened to words, texts and blocks at
// their full size).
struct GuMsgWords
{
    uint32_t id;
    // Sized for message 290, which has three integers. Handlers of shorter messages may read only
    // the words their layout has: 301 fills w[0] alone, so w[1] would lie past its record.
    uint32_t w[3];
};
struct GuMsgAlliance
{
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[16];
    uint32_t relation, value;
};
// Serves messages 292 and 279. The layout of 279 ends after the guid, so its handler must not read
// kind.
struct GuMsgGuid
{
    uint32_t id;
    uint8_t guid[16];
    uint32_t kind;
};
struct GuMsgOwnGuild
{
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[16];
    uint32_t rank;
};
struct GuMsgShortInfo
{
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[16];
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t status;
    uint32_t emblem[GUILD_EMBLEM_WORDS];
    uint32_t faction, points, flags;
};
// Values C, B and A stand in descending order and share one type, so swapping two of them compiles
// but stores the numbers in the wrong fields.
struct GuMsgFullInfo
{
    uint32_t id;
    uint32_t guildId;
    uint8_t guid[16];
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t status, valueD;
    uint32_t emblem[GUILD_EMBLEM_WORDS];
    uint32_t faction, points, valueC, valueB, valueA, flags;
};
// Shared by messages 287 and 299, which both carry an integer followed by a text.
struct GuMsgValueText
{
    uint32_t id;
    uint32_t value;
    char16_t text[GUILD_TEXT_CHARS];
};
struct GuMsgName
{
    uint32_t id;
    char16_t name[GUILD_PLAYER_NAME_CHARS];
};
struct GuMsgMotd
{
    uint32_t id;
    char16_t text[GUILD_MOTD_CHARS];
    char16_t author[GUILD_PLAYER_NAME_CHARS];
};

// A server text as a literal parameter of a coded string: control characters (which end or
// escape literal runs) shown as '?'.
template <size_t N>
void ILiteral(char16_t (&dst)[N], const char16_t* src)
{
    // N counts the terminator, so at most N - 1 characters are copied and a longer text is cut.
    // With N = 4, the source "ab", a newline, then "cd" gives "ab?" and the closing zero.
    unsigned at = 0;
    for (; src[at] && at + 1 < N; ++at)
        dst[at] = src[at] < 0x20 || src[at] == 0x7F ? u'?' : src[at];
    dst[at] = 0;
}

const GuMsgWords* IWords(const void* msg)
{
    return (const GuMsgWords*)msg;
}

// Returns the same 1 that the handlers return after a normal message, so a refusal shows in the
// log and not in the return value.
int IDrop(const char* what, uint32_t a, uint32_t b = 0)
{
    LogMsg(LOG_ERROR, "Guild %s (%u, %u): refused", what, a, b);
    return 1;
}

// Id 0 is never the own guild, even while the context's own id is 0 too.
bool IIsOwn(uint32_t guildId)
{
    return guildId && guildId == GuildCtx()->guildId;
}

// Takes the table's slot of the guild id (a new record when empty); guild ids are 16-bit.
GuildCliGuild* ISlot(uint32_t guildId)
{
    GuildCliContext* ctx = GuildCtx();
    // The id is the index, so the table grows to id + 1 entries: id 300 needs 301. Growing moves
    // only the owning pointers, not the records, so record pointers held in guildsByGuid stay
    // valid.
    if (ctx->guilds.size() <= guildId)
        ctx->guilds.resize(guildId + 1);
    std::unique_ptr<GuildCliGuild>& slot = ctx->guilds[guildId];
    if (!slot)
    {
        slot = std::make_unique<GuildCliGuild>();
        // Clearing by bytes requires GuildCliGuild to stay a plain struct; a member with its own
        // constructor would be overwritten here.
        memset(slot.get(), 0, sizeof(GuildCliGuild));
        // Message 288 carries no value D, so a record known only from short info keeps this
        // default.
        slot->valueD = GUILD_VALUE_D_DEFAULT;
    }
    return slot.get();
}

// The guid hash follows the record's guid.
void IRehash(GuildCliGuild* guild, const uint8_t* guid)
{
    GuildCliContext* ctx = GuildCtx();
    // The old entry must be looked up before the memcpy below replaces the guid it is filed under.
    auto old = ctx->guildsByGuid.find(GuildGuidOf(guild->guid));
    // The entry may already point to another record that was stored later with the same guid;
    // erasing it then would make that guild impossible to find by guid.
    if (old != ctx->guildsByGuid.end() && old->second == guild)
        ctx->guildsByGuid.erase(old);
    memcpy(guild->guid, guid, 16);
    ctx->guildsByGuid[GuildGuidOf(guid)] = guild;
}

// Bits are only added here; a clear bit in flagsByte leaves the record's flag as it was. Callers
// therefore do any resetting first. A flagsByte of 3 sets both flags and also remembers guildId as
// the flagged own guild.
void IStoreFlags(GuildCliGuild* guild, uint32_t flagsByte, uint32_t guildId)
{
    if (flagsByte & 1)
        guild->flags |= GUILD_FLAG_4;
    if (flagsByte & 2)
    {
        guild->flags |= GUILD_FLAG_OWN;
        GuildCtx()->flaggedOwnGuildId = guildId;
    }
    // Comes last, and both callers fill the other fields before calling this function, so the
    // alliance code gets a complete record.
    GuildAllianceGuildStored(guild);
}

int IRecvAlliance(const void* msg, void*)
{
    const GuMsgAlliance* m = (const GuMsgAlliance*)msg;
    GuildCliGuild* guild = m->guildId ? GuildFind(m->guildId) : nullptr;
    if (!guild)
    {
        LogMsg(LOG_ERROR, "Guild: %d Rank: %d", (int)m->guildId, (int)m->relation);
        return 1;
    }
    // Relation 2 also drops the pending invites of kind 0, before the alliance entry is stored.
    if (m->relation == 2)
        GuildInvitesRemoveKind(0, true);
    // The call takes value before relation, the reverse of the message order; both are plain
    // words, so a mix-up would not be caught by the compiler.
    GuildAllianceAddOrReplace(m->guildId, m->value, m->relation, m->guid);
    guild->flags |= GUILD_FLAG_ALLIANCE;
    return 1;
}

int IRecvAllianceRemoved(const void* msg, void*)
{
    const uint8_t* guid = ((const GuMsgGuid*)msg)->guid;
    // The guild record may be unknown, in which case only the flag step is skipped; the alliance
    // entry is still removed by guid.
    if (GuildCliGuild* guild = GuildFindByGuid(guid))
        guild->flags &= ~GUILD_FLAG_ALLIANCE;
    GuildAllianceRemoveByGuid(guid);
    return 1;
}

// Both checks come before the first write, so a refused message leaves the previous membership
// untouched. The guild must already have a record, because this message has no name, tag or emblem
// and the broadcast takes them from there.
int IRecvOwnGuild(const void* msg, void*)
{
    GuildCliContext* ctx = GuildCtx();
    const GuMsgOwnGuild* m = (const GuMsgOwnGuild*)msg;
    GuildCliGuild* guild = m->guildId ? GuildFind(m->guildId) : nullptr;
    if (!guild)
        return IDrop("own guild: not announced", m->guildId);
    if (m->rank >= GUILD_RANKS)
        return IDrop("own guild: rank beyond the ranks", m->guildId, m->rank);
    ctx->guildId = m->guildId;
    memcpy(ctx->guildGuid, m->guid, 16);
    ctx->rank = m->rank;
    GuildInvitesRemoveKind(2, false);
    GuildCopyPlayerName();
    GuildAllianceSetOwn(m->guildId, guild->guid);
    const uint32_t* e = guild->emblem;
    // Name and tag travel as pointers into the guild record, while the emblem words are passed by
    // value.
    GuildBroadcast(GUILD_MSG_OWN_GUILD, {(uintptr_t)guild->name, (uintptr_t)guild->tag, e[0], e[1], e[2], e[3], e[4],
                                         e[5], e[6]});
    return 1;
}

int IRecvLeft(const void*, void*)
{
    GuildClearMembership();
    GuildCopyPlayerName();
    GuildBroadcast(GUILD_MSG_RESET, {});
    return 1;
}

// Goes further than IRecvLeft: pending invites and the stored maximum are dropped as well.
int IRecvStateReset(const void*, void*)
{
    GuildCliContext* ctx = GuildCtx();
    GuildClearMembership();
    GuildInvitesClear();
    // IRecvMaxValue otherwise only lets this number rise, so without the reset an old peak would
    // hide smaller values that arrive later.
    ctx->maxValue = 0;
    GuildBroadcast(GUILD_MSG_RESET, {});
    return 1;
}

// The record is passed on whole, so a change to the layout of 282 must be matched in
// GuildLocationAdd. The same holds for 291 with GuildInviteAdd and 295 with GuildRosterAdd.
int IRecvLocation(const void* msg, void*)
{
    GuildLocationAdd(msg);
    return 1;
}

int IRecvLocationsDone(const void* msg, void*)
{
    GuildLocationComplete(IWords(msg)->w[0], IWords(msg)->w[1]);
    return 1;
}

int IRecvRosterReceived(const void*, void*)
{
    GuildCtx()->rosterReceived = 1;
    GuildBroadcast(GUILD_MSG_ROSTER_RECEIVED, {});
    return 1;
}

// This stored rank is the one IRank compares with when a command is issued, so a value outside 0
// to GUILD_RANKS - 1 is refused before it is kept.
int IRecvRank(const void* msg, void*)
{
    const uint32_t rank = IWords(msg)->w[0];
    if (rank >= GUILD_RANKS)
        return IDrop("rank beyond the ranks", rank);
    GuildCtx()->rank = rank;
    GuildBroadcast(GUILD_MSG_RANK, {rank});
    return 1;
}

int IRecvEvent(const void* msg, void*)
{
    const GuMsgValueText* m = (const GuMsgValueText*)msg;
    GuildHistoryAdd(m->value, m->text);
    return 1;
}

// Messages 286, 290, 293, 294 and 304 name an announced guild.
GuildCliGuild* IAnnounced(uint32_t guildId, const char* what)
{
    // Id 0 counts as not announced without a lookup. On null the refusal is already logged and the
    // caller just returns 1.
    GuildCliGuild* guild = guildId ? GuildFind(guildId) : nullptr;
    if (!guild)
        IDrop(what, guildId);
    return guild;
}

int IRecvValueC(const void* msg, void*)
{
    const uint32_t guildId = IWords(msg)->w[0], value = IWords(msg)->w[1];
    GuildCliGuild* guild = IAnnounced(guildId, "value C: guild not announced");
    if (!guild)
        return 1;
    guild->valueC = value;
    // The value is stored for whichever guild was named, but listeners hear of it only for the
    // player's own guild, which is why the broadcast needs no id.
    if (IIsOwn(guildId))
        GuildBroadcast(GUILD_MSG_VALUE_C, {value});
    return 1;
}

int IRecvShortInfo(const void* msg, void*)
{
    const GuMsgShortInfo* m = (const GuMsgShortInfo*)msg;
    GuildCliGuild* guild = ISlot(m->guildId);
    // A different guid means the id now belongs to another guild, so the fields this message does
    // not carry are reset rather than inherited. With the same guid they survive, including what
    // an earlier full info stored. The comparison has to precede IRehash, which overwrites the
    // guid.
    if (memcmp(guild->guid, m->guid, 16))
    {
        guild->flags = 0;
        guild->valueA = 0;
        guild->valueB = 0;
        guild->valueD = GUILD_VALUE_D_DEFAULT;
    }
    IRehash(guild, m->guid);
    guild->status = m->status;
    guild->faction = m->faction;
    guild->factionPoints = m->points;
    // Value C is not part of this message and is cleared even when the guid is unchanged, unlike
    // values A, B and D.
    guild->valueC = 0;
    guild->guildId = m->guildId;
    memcpy(guild->emblem, m->emblem, sizeof(guild->emblem));
    StrCopy(guild->name, m->name, GUILD_NAME_CHARS);
    StrCopy(guild->tag, m->tag, GUILD_TAG_CHARS);
    IStoreFlags(guild, m->flags, m->guildId);
    GuildBroadcast(GUILD_MSG_SHORT_INFO, {m->guildId, (uintptr_t)guild});
    return 1;
}

int IRecvFullInfo(const void* msg, void*)
{
    const GuMsgFullInfo* m = (const GuMsgFullInfo*)msg;
    GuildCliGuild* guild = ISlot(m->guildId);
    IRehash(guild, m->guid);
    guild->guildId = m->guildId;
    guild->valueA = m->valueA;
    guild->status = m->status;
    StrCopy(guild->name, m->name, GUILD_NAME_CHARS);
    guild->valueB = m->valueB;
    guild->faction = m->faction;
    guild->factionPoints = m->points;
    guild->valueC = m->valueC;
    StrCopy(guild->tag, m->tag, GUILD_TAG_CHARS);
    // An assignment, so earlier flags are discarded. It must stay ahead of IStoreFlags, whose bits
    // would otherwise be lost: a flags field of 3 ends as FULL, FLAG_4 and OWN together.
    guild->flags = GUILD_FLAG_FULL;
    memcpy(guild->emblem, m->emblem, sizeof(guild->emblem));
    guild->valueD = m->valueD;
    IStoreFlags(guild, m->flags, m->guildId);
    GuildBroadcast(GUILD_MSG_FULL_INFO, {m->guildId, (uintptr_t)guild});
    return 1;
}

int IRecvFaction(const void* msg, void*)
{
    const uint32_t guildId = IWords(msg)->w[0], faction = IWords(msg)->w[1], points = IWords(msg)->w[2];
    GuildCliGuild* guild = IAnnounced(guildId, "faction: guild not announced");
    if (!guild)
        return 1;
    guild->faction = faction;
    guild->factionPoints = points;
    if (IIsOwn(guildId))
        GuildBroadcast(GUILD_MSG_FACTION, {faction, points});
    return 1;
}

int IRecvInvite(const void* msg, void*)
{
    GuildInviteAdd(msg);
    return 1;
}

int IRecvInviteRemoved(const void* msg, void*)
{
    const GuMsgGuid* m = (const GuMsgGuid*)msg;
    GuildInviteRemove(m->guid, m->kind, true);
    return 1;
}

int IRecvValueA(const void* msg, void*)
{
    const uint32_t guildId = IWords(msg)->w[0], value = IWords(msg)->w[1];
    GuildCliGuild* guild = IAnnounced(guildId, "value A: guild not announced");
    if (!guild)
        return 1;
    guild->valueA = value;
    if (IIsOwn(guildId))
        GuildBroadcast(GUILD_MSG_VALUE_A, {value});
    return 1;
}

int IRecvStatus(const void* msg, void*)
{
    const uint32_t guildId = IWords(msg)->w[0], status = IWords(msg)->w[1];
    GuildCliGuild* guild = IAnnounced(guildId, "status: guild not announced");
    if (!guild)
        return 1;
    guild->status = status;
    // Unlike the value and faction handlers, this one broadcasts for each announced guild, so the
    // id goes along.
    GuildBroadcast(GUILD_MSG_STATUS, {guildId, status});
    return 1;
}

int IRecvMember(const void* msg, void*)
{
    GuildRosterAdd(msg);
    return 1;
}

int IRecvMemberRemoved(const void* msg, void*)
{
    GuildRosterRemove(((const GuMsgName*)msg)->name);
    return 1;
}

// Messages 297, 299, 300 and 301 each fill part of one pending member update and mark it with bit
// 1, 2, 4 or 8. They do not say which member is meant; 298 does, and so has to follow them.
// Starting from no flags, 299 and then 301 leave 2 + 8 = 10 for the apply step.
int IRecvUpdateName(const void* msg, void*)
{
    GuildMemberUpdate* u = GuildMemberUpdateGet();
    u->flags |= 1;
    StrCopy(u->displayName, ((const GuMsgName*)msg)->name, GUILD_PLAYER_NAME_CHARS);
    return 1;
}

int IRecvUpdateApply(const void* msg, void*)
{
    GuildMemberUpdateApply(((const GuMsgName*)msg)->name);
    return 1;
}

// Only the text is kept; the integer in front of it is not read.
int IRecvUpdateText(const void* msg, void*)
{
    GuildMemberUpdate* u = GuildMemberUpdateGet();
    u->flags |= 2;
    StrCopy(u->text, ((const GuMsgValueText*)msg)->text, GUILD_TEXT_CHARS);
    return 1;
}

int IRecvUpdateValues(const void* msg, void*)
{
    GuildMemberUpdate* u = GuildMemberUpdateGet();
    u->flags |= 4;
    u->valueA = IWords(msg)->w[0];
    u->valueC = IWords(msg)->w[1];
    return 1;
}

// The rank is checked before the pending update is touched, so a refused rank leaves bit 8 as it
// was and the other collected parts intact.
int IRecvUpdateRank(const void* msg, void*)
{
    const uint32_t rank = IWords(msg)->w[0];
    if (rank >= GUILD_RANKS)
        return IDrop("member update: rank beyond the ranks", rank);
    GuildMemberUpdate* u = GuildMemberUpdateGet();
    u->flags |= 8;
    u->rank = rank;
    return 1;
}

int IRecvHall(const void* msg, void*)
{
    const uint32_t mission = IWords(msg)->w[0];
    // GUILD_MISSION_NONE itself is accepted, hence the strict comparison; only larger values are
    // refused.
    if (mission > GUILD_MISSION_NONE)
        return IDrop("hall: mission beyond the table", mission);
    GuildCtx()->hallMission = mission;
    GuildBroadcast(GUILD_MSG_HALL, {mission});
    return 1;
}

int IRecvMotd(const void* msg, void*)
{
    GuildCliContext* ctx = GuildCtx();
    const GuMsgMotd* m = (const GuMsgMotd*)msg;
    StrCopy(ctx->motd, m->text, GUILD_MOTD_CHARS);
    StrCopy(ctx->motdAuthor, m->author, GUILD_PLAYER_NAME_CHARS);
    // An empty message of the day posts no chat line, but the broadcast below still goes out so
    // that listeners can clear theirs.
    if (ctx->motd[0])
    {
        char16_t author[GUILD_PLAYER_NAME_CHARS], text[GUILD_MOTD_CHARS];
        ILiteral(author, ctx->motdAuthor);
        ILiteral(text, ctx->motd);
        // Author and text fill the first and second literal parameters, and the final 0 ends the
        // argument list.
        CommCliPostCodedMessage(GUILD_CHAT_CHANNEL, TextEncodeStringArgs(GUILD_TEXT_MOTD, TEXT_PARAM_LITERAL_FIRST, author,
                                                                         TEXT_PARAM_LITERAL_FIRST + 1, text, 0));
    }
    // With an empty text the author is sent as an empty string, although motdAuthor still holds
    // the name received. Both pointers lead to context storage that the next message 303
    // overwrites.
    GuildBroadcast(GUILD_MSG_MOTD, {(uintptr_t)ctx->motd, (uintptr_t)(ctx->motd[0] ? ctx->motdAuthor : u"")});
    return 1;
}

int IRecvValueB(const void* msg, void*)
{
    const uint32_t guildId = IWords(msg)->w[0], value = IWords(msg)->w[1];
    GuildCliGuild* guild = IAnnounced(guildId, "value B: guild not announced");
    if (!guild)
        return 1;
    guild->valueB = value;
    if (IIsOwn(guildId))
        GuildBroadcast(GUILD_MSG_VALUE_B, {value});
    return 1;
}

// Uses the same broadcast as the local refusals in IRank and IAnswerInvite, so listeners get
// server results and local ones through one path.
int IRecvResult(const void* msg, void*)
{
    GuildBroadcast(GUILD_MSG_RESULT, {IWords(msg)->w[0], IWords(msg)->w[1]});
    return 1;
}

int IRecvMaxValue(const void* msg, void*)
{
    GuildCliContext* ctx = GuildCtx();
    const uint32_t value = IWords(msg)->w[0];
    // Keeps the highest value seen, and 0 starts over. From 0, receiving 5, 3, 8 and 0 leaves 5,
    // 5, 8 and 0.
    ctx->maxValue = value ? std::max(ctx->maxValue, value) : 0;
    return 1;
}

int IRecvEmblem(const void*, void*)
{
    GuildBroadcast(GUILD_MSG_EMBLEM, {});
    return 1;
}

struct GuildHandler
{
    uint32_t id;
    MsgDispatchProc proc;
};
// Searched by id, so the order of rows is free; if an id appeared twice, the first row would win.
const GuildHandler s_guildHandlers[] = {
    {278, IRecvAlliance},      {279, IRecvAllianceRemoved}, {280, IRecvOwnGuild},     {281, IRecvLeft},
    {282, IRecvLocation},      {283, IRecvLocationsDone},   {284, IRecvRosterReceived}, {285, IRecvRank},
    {286, IRecvValueC},        {287, IRecvEvent},           {288, IRecvShortInfo},    {289, IRecvFullInfo},
    {290, IRecvFaction},       {291, IRecvInvite},          {292, IRecvInviteRemoved}, {293, IRecvValueA},
    {294, IRecvStatus},        {295, IRecvMember},          {296, IRecvMemberRemoved}, {297, IRecvUpdateName},
    {298, IRecvUpdateApply},   {299, IRecvUpdateText},      {300, IRecvUpdateValues}, {301, IRecvUpdateRank},
    {302, IRecvHall},          {303, IRecvMotd},            {304, IRecvValueB},       {305, IRecvStateReset},
    {306, IRecvResult},        {307, IRecvMaxValue},        {308, IRecvEmblem},
};
static_assert(sizeof(s_guildHandlers) / sizeof(s_guildHandlers[0]) == GUILD_RECV_MESSAGES);

// ---- Commands ----

struct GuSendText20
{
    uint32_t id, trans;
    char16_t text[GUILD_PLAYER_NAME_CHARS];
};
struct GuSendText32Mode
{
    uint32_t id, trans;
    char16_t text[GUILD_NAME_CHARS];
    uint32_t mode;
};
struct GuSendInvite
{
    uint32_t id, trans;
    uint8_t guid[16];
    uint32_t kind;
};
struct GuSendMotd
{
    uint32_t id, trans;
    char16_t text[GUILD_MOTD_CHARS];
};
struct GuSendModeText32
{
    uint32_t id, trans, mode;
    char16_t text[GUILD_NAME_CHARS];
};

// Tests the rank last received from the server. On failure nothing is sent, and the refusal is
// broadcast under the caller's trans, so it can be matched to the command. Rank 4 passes a minimum
// of 4 and fails a minimum of 5.
bool IRank(uint32_t trans, uint32_t minimum)
{
    if (GuildCtx()->rank >= minimum)
        return true;
    GuildBroadcast(GUILD_MSG_RESULT, {trans, GUILD_RESULT_RANK});
    return false;
}

int ISendName(uint32_t id, uint32_t trans, const char16_t* name, uint32_t minimum)
{
    if (!IRank(trans, minimum))
        return 0;
    // The empty braces zero the whole text, so the characters after a short name are defined when
    // the full-size record is sent.
    GuSendText20 record = {id, trans, {}};
    // A null name is sent as an empty text, and a long one is limited to the field size.
    StrCopy(record.text, name ? name : u"", GUILD_PLAYER_NAME_CHARS);
    GuildSendRecord(&record, sizeof(record));
    return 1;
}

// The minimum rank depends on the mode, so the callers supply it: 5 for mode 0, 4 for modes 1 and
// 2.
int ISend181(uint32_t trans, const char16_t* text, uint32_t mode, uint32_t minimum)
{
    if (!IRank(trans, minimum))
        return 0;
    GuSendText32Mode record = {181, trans, {}, mode};
    StrCopy(record.text, text ? text : u"", GUILD_NAME_CHARS);
    GuildSendRecord(&record, sizeof(record));
    return 1;
}

int ISend191(uint32_t trans, uint32_t mode, const char16_t* text)
{
    if (!IRank(trans, 4))
        return 0;
    GuSendModeText32 record = {191, trans, mode, {}};
    StrCopy(record.text, text ? text : u"", GUILD_NAME_CHARS);
    GuildSendRecord(&record, sizeof(record));
    return 1;
}

// Has no rank check, since an invite can be answered without holding a guild rank. The index is
// resolved to guid and kind right away, so the message does not depend on list positions. An index
// without an invite is reported as a result and sends nothing.
int IAnswerInvite(uint32_t id, uint32_t trans, uint32_t inviteIndex)
{
    const GuildCliInvite* invite = GuildCliGetInvite(inviteIndex);
    if (!invite)
    {
        GuildBroadcast(GUILD_MSG_RESULT, {trans, GUILD_RESULT_NO_INVITE});
        return 0;
    }
    GuSendInvite record = {id, trans, {}, invite->kind};
    memcpy(record.guid, invite->guid, 16);
    GuildSendRecord(&record, sizeof(record));
    return 1;
}
} // namespace

// Returns null for an id without a row, so callers outside the registered range have to check.
MsgDispatchProc GuildCliHandler(uint32_t id)
{
    for (const GuildHandler& row : s_guildHandlers)
        if (row.id == id)
            return row.proc;
    return nullptr;
}

void GuildCliRegister()
{
    PropRegisterFactory(PROP_SLOT_GUILD, GuildCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_GUILD, GuildCliContextDestroy);
    // Static, so the descriptors outlive this call and stay valid if the channel keeps the
    // pointer.
    static MsgRecvDesc recv[GUILD_RECV_MESSAGES];
    // Pairs each layout with its handler through the id: recv[2] has layout 280 and so gets
    // IRecvOwnGuild.
    for (unsigned at = 0; at < GUILD_RECV_MESSAGES; ++at)
        recv[at] = {s_guildRecvDescs[at].cmds, s_guildRecvDescs[at].count, GuildCliHandler(s_guildRecvDescs[at].cmds[0])};
    MsgChannelRegister(0, nullptr, s_guildSend, GUILD_SEND_MESSAGES, recv, GUILD_RECV_MESSAGES);
}

const MsgSendDesc* GuildCliGetSendTable(unsigned* count)
{
    *count = GUILD_SEND_MESSAGES;
    return s_guildSend;
}

const MsgSendDesc* GuildCliGetRecvDescs(unsigned* count)
{
    *count = GUILD_RECV_MESSAGES;
    return s_guildRecvDescs;
}

// As with the other commands, 1 means the record was handed over for sending and 0 means it was
// held back; the outcome on the server is not known yet.
int GuildCliCommand179(uint32_t trans, const char16_t* name)
{
    return ISendName(179, trans, name, 5);
}

int GuildCliCommand180(uint32_t trans, const char16_t* name)
{
    // Rank 5 is the highest, so "at least 5" and "exactly 5" are one rule.
    return ISendName(180, trans, name, 5);
}

int GuildCliCommand181Mode0(uint32_t trans, const char16_t* text)
{
    return ISend181(trans, text, 0, 5);
}

int GuildCliCommand181Mode1(uint32_t trans, const char16_t* text)
{
    return ISend181(trans, text, 1, 4);
}

int GuildCliCommand181Mode2(uint32_t trans, const char16_t* text)
{
    return ISend181(trans, text, 2, 4);
}

int GuildCliAnswerInvite182(uint32_t trans, uint32_t inviteIndex)
{
    return IAnswerInvite(182, trans, inviteIndex);
}

int GuildCliAnswerInvite183(uint32_t trans, uint32_t inviteIndex)
{
    return IAnswerInvite(183, trans, inviteIndex);
}

int GuildCliCommand184(uint32_t trans, const char16_t* name)
{
    return ISendName(184, trans, name, 4);
}

int GuildCliCommand185(uint32_t trans, uint32_t value)
{
    if (!IRank(trans, 5))
        return 0;
    // Plain words are enough here because an unpacked integer takes a full word, whatever its
    // width in the layout.
    const uint32_t record[] = {185, trans, value};
    GuildSendRecord(record, sizeof(record));
    return 1;
}

int GuildCliCommand186(uint32_t trans, const char16_t* name)
{
    return ISendName(186, trans, name, 4);
}

// Sent without a rank check and without a membership check, so it always returns 1.
int GuildCliCommand187(uint32_t trans)
{
    const uint32_t record[] = {187, trans};
    GuildSendRecord(record, sizeof(record));
    return 1;
}

int GuildCliCommand188(uint32_t trans)
{
    // When the alliance's guild id equals the own guild id, the command stops with 0 and, unlike a
    // rank refusal, broadcasts no result. The return value is the only sign of it.
    if (GuildCliGetAllianceGuildId() == GuildCtx()->guildId)
        return 0;
    const uint32_t record[] = {188, trans};
    GuildSendRecord(record, sizeof(record));
    return 1;
}

int GuildCliCommand189(uint32_t trans, const char16_t* name)
{
    return ISendName(189, trans, name, 4);
}

// Does not change the stored message of the day; the context is updated when message 303 arrives.
// A null text is sent as empty, which IRecvMotd treats as no message.
int GuildCliSetMotd(uint32_t trans, const char16_t* text)
{
    if (!IRank(trans, 4))
        return 0;
    GuSendMotd record = {190, trans, {}};
    StrCopy(record.text, text ? text : u"", GUILD_MOTD_CHARS);
    GuildSendRecord(&record, sizeof(record));
    return 1;
}

// Shares the minimum rank of 4 fixed in ISend191 with the mode 2 command; only the mode word
// differs.
int GuildCliCommand191Mode0(uint32_t trans, const char16_t* text)
{
    return ISend191(trans, 0, text);
}

int GuildCliCommand191Mode2(uint32_t trans, const char16_t* text)
{
    return ISend191(trans, 2, text);
}
