// The guild client's context, guild table and accessors.
#include "Vy/Guild/GuildCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Vy/Guild/GuildCliLocal.h"
#include "Vy/Mission/MissionCli.h"

#include <cstring>

namespace
{
// The emblem accessor compares with >=, so a guild at status 19 yields null and one at 20 yields
// its emblem words.
constexpr uint32_t GUILD_STATUS_EMBLEM = 20;
constexpr uint32_t GUILD_STATUS_HALL = 40;
} // namespace

// Copies 16 bytes into an array type that compares by value, so it can key the guid map. The
// source must hold at least 16 bytes.
GuildGuid GuildGuidOf(const uint8_t* bytes)
{
    GuildGuid guid;
    memcpy(guid.data(), bytes, guid.size());
    return guid;
}

void* GuildCliContextCreate()
{
    return new GuildCliContext();
}

void GuildCliContextDestroy(void* context)
{
    delete (GuildCliContext*)context;
}

// Every access to the guild state passes through here. The context must already be in its property
// slot, or the assertion fires.
GuildCliContext* GuildCtx()
{
    GuildCliContext* ctx = (GuildCliContext*)PropGetSlot(PROP_SLOT_GUILD);
    ASSERT(ctx);
    return ctx;
}

// Uses the id as a direct index into the guild table. Zero is replaced by the player's own guild
// id first; an id past the end or an empty slot gives null, so callers must test the result.
GuildCliGuild* GuildFind(uint32_t guildId)
{
    GuildCliContext* ctx = GuildCtx();
    if (!guildId)
        guildId = ctx->guildId;
    return guildId < ctx->guilds.size() ? ctx->guilds[guildId].get() : nullptr;
}

GuildCliGuild* GuildFindByGuid(const uint8_t* guid)
{
    GuildCliContext* ctx = GuildCtx();
    auto at = ctx->guildsByGuid.find(GuildGuidOf(guid));
    return at != ctx->guildsByGuid.end() ? at->second : nullptr;
}

// Packs the words into a zeroed array on the stack and passes its address to the frame system. The
// list may hold at most 12 words, the size of that array.
void GuildBroadcast(uint32_t msg, std::initializer_list<uintptr_t> words)
{
    uintptr_t payload[12] = {};
    unsigned at = 0;
    for (uintptr_t w : words)
        payload[at++] = w;
    // An empty list sends 0 instead of the array's address, which lets receivers tell a message
    // without payload from one whose words are zero.
    FrameBroadcastMsg(msg, at ? (uintptr_t)payload : 0, 0);
}

// Without a game connection the record is dropped silently, and the caller gets no sign of it.
void GuildSendRecord(const void* record, unsigned bytes)
{
    if (MsgConn* conn = GcGameCmdGetConn())
        MsgConnSend(conn, bytes, record);
}

void GuildCopyPlayerName()
{
    const char16_t* name = MissionCliGetPlayerName();
    // A missing mission name is stored as an empty text, which GuildCliGetPlayerName later reports
    // as null.
    StrCopy(GuildCtx()->playerName, name ? name : u"", GUILD_PLAYER_NAME_CHARS);
}

void GuildClearMembership()
{
    GuildCliContext* ctx = GuildCtx();
    ctx->playerName[0] = 0;
    ctx->guildId = 0;
    memset(ctx->guildGuid, 0, sizeof(ctx->guildGuid));
    ctx->hallMission = GUILD_MISSION_NONE;
    ctx->motd[0] = 0;
    ctx->motdAuthor[0] = 0;
    ctx->rank = 0;
    // This call broadcasts. At that moment the own guild id and rank are already zero, while the
    // own alliance entry, history and roster still exist; they are dropped just after.
    GuildAllianceClear();
    ctx->ownAlliance.reset();
    ctx->history.clear();
    GuildRosterClear();
    // A partly collected member update belongs to the roster just cleared, so it must not survive
    // to be applied to a later one.
    ctx->memberUpdate.reset();
}

// ---- The own guild and the guild table ----

uint32_t GuildCliGetPlayerGuildId()
{
    return GuildCtx()->guildId;
}

uint32_t GuildCliGetPlayerRank()
{
    return GuildCtx()->rank;
}

const char16_t* GuildCliGetPlayerName()
{
    const GuildCliContext* ctx = GuildCtx();
    return ctx->playerName[0] ? ctx->playerName : nullptr;
}

const uint8_t* GuildCliGetPlayerMemberData()
{
    return GuildCtx()->guildGuid;
}

uint32_t GuildCliIsRosterReceived()
{
    return GuildCtx()->rosterReceived;
}

const GuildCliGuild* GuildCliGetGuild(uint32_t guildId)
{
    return GuildFind(guildId);
}

const char16_t* GuildCliGetGuildName(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->name : nullptr;
}

const char16_t* GuildCliGetGuildTag(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->tag : nullptr;
}

uint32_t GuildCliGetGuildStage(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->status : 0;
}

const uint32_t* GuildCliGetGuildEmblem(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild && guild->status >= GUILD_STATUS_EMBLEM ? guild->emblem : nullptr;
}

void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* points)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    *faction = guild ? guild->faction : GUILD_FACTION_NONE;
    *points = guild ? guild->factionPoints : 0;
}

uint32_t GuildCliGetGuildValueA(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->valueA : 0;
}

uint32_t GuildCliGetGuildValueB(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->valueB : 0;
}

uint32_t GuildCliGetGuildValueC(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->valueC : 0;
}

uint32_t GuildCliGetGuildValueD(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild ? guild->valueD : GUILD_VALUE_D_DEFAULT;
}

// Reads a flag kept on the guild record, not the alliance list. GuildAllianceGuildStored sets that
// flag when the guild's guid matches an alliance entry.
uint32_t GuildCliGuildInAlliance(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild && (guild->flags & GUILD_FLAG_ALLIANCE) ? 1 : 0;
}

uint32_t GuildCliGuildHasFlag4(uint32_t guildId)
{
    const GuildCliGuild* guild = GuildFind(guildId);
    return guild && (guild->flags & GUILD_FLAG_4) ? 1 : 0;
}

uint32_t GuildCliGetHallMission()
{
    // The own id is tested first because GuildFind(0) would otherwise look at slot 0 of the table
    // when the player has no guild. The stored mission is given out only from status 40 on; at 39
    // the result is GUILD_MISSION_NONE.
    const GuildCliGuild* own = GuildCtx()->guildId ? GuildFind(0) : nullptr;
    return own && own->status >= GUILD_STATUS_HALL ? GuildCtx()->hallMission : GUILD_MISSION_NONE;
}

const char16_t* GuildCliGetMotd()
{
    return GuildCtx()->motd;
}

const char16_t* GuildCliGetMotdAuthor()
{
    const GuildCliContext* ctx = GuildCtx();
    // With no message of the day this returns the empty message itself, so the caller gets an
    // empty text rather than null or an author without a message.
    return ctx->motd[0] ? ctx->motdAuthor : ctx->motd;
}

uint32_t GuildCliGetMaxValue()
{
    return GuildCtx()->maxValue;
}

uint32_t GuildCliGetFlaggedOwnGuildId()
{
    return GuildCtx()->flaggedOwnGuildId;
}

void GuildCliReset()
{
    GuildCliContext* ctx = GuildCtx();
    GuildClearMembership();
    ctx->rosterReceived = 0;
    ctx->maxValue = 0;
    // The guid map holds plain pointers into the records this table owns, so the two must be
    // emptied together with no lookup between them.
    ctx->guilds.clear();
    ctx->guildsByGuid.clear();
    ctx->flaggedOwnGuildId = 0;
    GuildInvitesClear();
    // Sent last, so windows that query the client while handling it find the membership, guild
    // table and invitations already empty.
    GuildBroadcast(GUILD_MSG_RESET, {});
}

void GuildCliClearGuilds()
{
    GuildCliContext* ctx = GuildCtx();
    ctx->guildId = 0;
    ctx->rank = 0;
    // The entries stay in the list with their guids. Only the ids are zeroed, since they index the
    // table emptied below; GuildAllianceGuildStored fills them in again by guid when a guild
    // record is stored.
    for (auto& entry : ctx->alliance)
        entry->guildId = 0;
    if (ctx->ownAlliance)
        ctx->ownAlliance->guildId = 0;
    ctx->guilds.clear();
    ctx->guildsByGuid.clear();
}

// Forgets only which guild is the player's and the rank in it. The guild records, guid and roster
// stay, unlike in GuildClearMembership.
void GuildCliClearPlayerGuild()
{
    GuildCliContext* ctx = GuildCtx();
    ctx->guildId = 0;
    ctx->rank = 0;
}
