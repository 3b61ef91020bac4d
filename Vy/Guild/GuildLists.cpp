// The guild client's lists: alliance, invitations, roster with its member update, history and
// the location guild list.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Vy/Guild/GuildCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// These structs are laid over the received records by a cast, so the order, types and array sizes
// of their fields must match the records exactly.
struct GuMsgInvite
{
    uint32_t id;
    uint8_t guid[16];
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    char16_t inviter[GUILD_PLAYER_NAME_CHARS];
    uint32_t valueA, valueB, kind;
};
struct GuMsgMember
{
    uint32_t id;
    char16_t name[GUILD_PLAYER_NAME_CHARS];
    char16_t displayName[GUILD_PLAYER_NAME_CHARS];
    char16_t secondName[GUILD_PLAYER_NAME_CHARS];
    char16_t text[GUILD_TEXT_CHARS];
    // The first word is not read, but it must stay to keep the fields after it at their offsets.
    uint32_t unused, valueA, valueB, valueC, rank;
};
struct GuMsgLocation
{
    uint32_t id;
    uint32_t key, value, kind, valueB;
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t emblem[GUILD_EMBLEM_WORDS];
};

// Compares by guid because an entry's guild id can be 0 while its guild record is not known.
// Returns the list's end when nothing matches; changing the list invalidates the result.
std::vector<std::unique_ptr<GuildCliAllianceEntry>>::iterator IAllianceFind(const uint8_t* guid)
{
    auto& list = GuildCtx()->alliance;
    return std::find_if(list.begin(), list.end(),
                        [guid](const auto& entry) { return !memcmp(entry->guid, guid, 16); });
}

// Takes one list entry out, telling the windows; a leading entry gone brings the own entry back.
void IAllianceErase(std::vector<std::unique_ptr<GuildCliAllianceEntry>>::iterator at)
{
    GuildCliContext* ctx = GuildCtx();
    // Both values are copied out first, since the erase destroys the entry they come from.
    const uint32_t guildId = (*at)->guildId, relation = (*at)->relation;
    ctx->alliance.erase(at);
    GuildBroadcast(GUILD_MSG_ALLIANCE_REMOVED, {guildId});
    if (relation == 3 && ctx->ownAlliance)
        GuildBroadcast(GUILD_MSG_ALLIANCE_ADDED, {(uintptr_t)ctx->ownAlliance.get()});
}

// Searches the list before the own entry, so a listed entry for the same guild wins. Id 0 is
// replaced by the player's guild id.
const GuildCliAllianceEntry* IAllianceByGuildId(uint32_t guildId)
{
    GuildCliContext* ctx = GuildCtx();
    if (!guildId)
        guildId = ctx->guildId;
    for (const auto& entry : ctx->alliance)
        if (entry->guildId == guildId)
            return entry.get();
    return ctx->ownAlliance && ctx->ownAlliance->guildId == guildId ? ctx->ownAlliance.get() : nullptr;
}
} // namespace

// ---- Alliance ----

void GuildAllianceAddOrReplace(uint32_t guildId, uint32_t value, uint32_t relation, const uint8_t* guid)
{
    // Keeps one entry per guid: an existing one is taken out, with its own removal message, before
    // the new one goes in.
    GuildCliContext* ctx = GuildCtx();
    auto old = IAllianceFind(guid);
    if (old != ctx->alliance.end())
        IAllianceErase(old);
    auto entry = std::make_unique<GuildCliAllianceEntry>();
    entry->guildId = guildId;
    entry->value = value;
    entry->relation = relation;
    memcpy(entry->guid, guid, 16);
    // The address is taken before ownership moves into the list. The entry itself does not move,
    // so the pointer is still right for the broadcast.
    GuildCliAllianceEntry* added = entry.get();
    // A leading guild replaces the own entry in the windows and goes to the front, where
    // GuildCliGetAllianceGuildId looks for it. With own guild 5 shown and guild 9 added at
    // relation 3, the windows hear removed 5, then added 9. Adding 9 again sends removed 9, added
    // 5, removed 5, added 9, because erasing a leading entry first brings the own one back.
    if (relation == 3)
    {
        if (ctx->ownAlliance)
            GuildBroadcast(GUILD_MSG_ALLIANCE_REMOVED, {ctx->ownAlliance->guildId});
        ctx->alliance.insert(ctx->alliance.begin(), std::move(entry));
    }
    else
        ctx->alliance.push_back(std::move(entry));
    GuildBroadcast(GUILD_MSG_ALLIANCE_ADDED, {(uintptr_t)added});
}

void GuildAllianceRemoveByGuid(const uint8_t* guid)
{
    GuildCliContext* ctx = GuildCtx();
    // When the guid is the own guild's, the player's guild is the one leaving, so the whole list
    // goes and the own entry is announced again as the sole one. For another guid only that entry
    // is erased.
    if (ctx->ownAlliance && !memcmp(ctx->ownAlliance->guid, guid, 16))
    {
        GuildAllianceClear();
        GuildBroadcast(GUILD_MSG_ALLIANCE_ADDED, {(uintptr_t)ctx->ownAlliance.get()});
        return;
    }
    auto at = IAllianceFind(guid);
    if (at != ctx->alliance.end())
        IAllianceErase(at);
}

// Empties the list only. The own entry is left alone, which GuildAllianceRemoveByGuid relies on
// when it announces that entry straight afterwards.
void GuildAllianceClear()
{
    GuildCtx()->alliance.clear();
    GuildBroadcast(GUILD_MSG_ALLIANCE_CLEARED, {});
}

void GuildAllianceSetOwn(uint32_t guildId, const uint8_t* guid)
{
    GuildCliContext* ctx = GuildCtx();
    // Replaces an earlier own entry; its value field starts at zero. Relation 3 makes the guild
    // count as its own leader while no other is listed. Nothing is broadcast here.
    ctx->ownAlliance = std::make_unique<GuildCliAllianceEntry>();
    ctx->ownAlliance->guildId = guildId;
    ctx->ownAlliance->relation = 3;
    memcpy(ctx->ownAlliance->guid, guid, 16);
}

// Ties a guild record to the alliance entry with the same guid, which may have come first: the
// entry receives the guild id and the record the alliance flag. The record is changed in spite of
// the const parameter, so it must not be a constant object.
void GuildAllianceGuildStored(const GuildCliGuild* guild)
{
    GuildCliContext* ctx = GuildCtx();
    GuildCliGuild* stored = const_cast<GuildCliGuild*>(guild);
    auto mark = [stored](GuildCliAllianceEntry* entry)
    {
        if (entry && !memcmp(entry->guid, stored->guid, 16))
        {
            entry->guildId = stored->guildId;
            stored->flags |= GUILD_FLAG_ALLIANCE;
        }
    };
    for (auto& entry : ctx->alliance)
        mark(entry.get());
    mark(ctx->ownAlliance.get());
}

uint32_t GuildCliGetAllianceGuildId()
{
    const GuildCliContext* ctx = GuildCtx();
    // Testing the front entry is enough, because leading entries are inserted there and others
    // appended. Without one the own guild counts as the leader.
    if (!ctx->alliance.empty() && ctx->alliance.front()->relation == 3)
        return ctx->alliance.front()->guildId;
    return ctx->ownAlliance ? ctx->ownAlliance->guildId : 0;
}

uint32_t GuildCliIsAllianceLeader()
{
    const GuildCliContext* ctx = GuildCtx();
    // The guild id must be nonzero, otherwise a player with no guild and no alliance would match 0
    // with 0. Rank 5 is the highest. A guild with an empty alliance list also passes, through its
    // own entry.
    return ctx->guildId && ctx->rank == 5 && GuildCliGetAllianceGuildId() == ctx->guildId ? 1 : 0;
}

// Walks the list by finding the previous entry's address again on each step. The own entry is not
// in the list, so passing it back gives null and ends the walk after one step; so does an entry
// that has since been removed.
const GuildCliAllianceEntry* GuildCliAllianceNext(const GuildCliAllianceEntry* previous)
{
    const GuildCliContext* ctx = GuildCtx();
    if (!previous)
        return !ctx->alliance.empty() ? ctx->alliance.front().get() : ctx->ownAlliance.get();
    for (size_t at = 0; at < ctx->alliance.size(); ++at)
        if (ctx->alliance[at].get() == previous)
            return at + 1 < ctx->alliance.size() ? ctx->alliance[at + 1].get() : nullptr;
    return nullptr;
}

const uint8_t* GuildCliGetAllianceEntryGuid(uint32_t guildId)
{
    const GuildCliAllianceEntry* entry = IAllianceByGuildId(guildId);
    return entry ? entry->guid : nullptr;
}

uint32_t GuildCliGetAllianceRelation(uint32_t guildId)
{
    const GuildCliAllianceEntry* entry = IAllianceByGuildId(guildId);
    return entry ? entry->relation : 0;
}

// Takes the faction of the first listed guild and adds up the points of guilds at relation 2 or 3
// that share it. With a leader of faction 1 at 100 points, relation 2 guilds of faction 1 at 50
// and faction 0 at 70, and a relation 1 guild of faction 1 at 30, the result is faction 1 with 150
// points. With an empty list the own guild's figures are used.
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points)
{
    const GuildCliContext* ctx = GuildCtx();
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    if (ctx->alliance.empty())
    {
        const GuildCliGuild* own = ctx->ownAlliance ? GuildFindByGuid(ctx->ownAlliance->guid) : nullptr;
        if (own)
        {
            *faction = own->faction;
            *points = own->factionPoints;
        }
        return;
    }
    const GuildCliGuild* first = GuildFindByGuid(ctx->alliance.front()->guid);
    // Without a record for the first guild there is no faction to compare with, so the result
    // stays GUILD_FACTION_NONE and 0 points.
    if (!first)
        return;
    *faction = first->faction;
    for (const auto& entry : ctx->alliance)
    {
        if (entry->relation != 2 && entry->relation != 3)
            continue;
        const GuildCliGuild* guild = GuildFindByGuid(entry->guid);
        if (guild && guild->faction == *faction)
            *points += guild->factionPoints;
    }
}

// ---- Invitations ----

bool GuildInviteAdd(const void* msg)
{
    const GuMsgInvite* m = (const GuMsgInvite*)msg;
    // Checked before anything is stored, because the kind later indexes kindCount.
    if (m->kind >= GUILD_INVITE_KINDS)
    {
        LogMsg(LOG_ERROR, "Guild: invitation kind %u beyond the kinds", m->kind);
        return false;
    }
    GuildInvites& invites = GuildCtx()->invites;
    auto invite = std::make_unique<GuildCliInvite>();
    GuildCliInvite* e = invite.get();
    memset(e, 0, sizeof(*e));
    StrCopy(e->guildName, m->guildName, GUILD_NAME_CHARS);
    StrCopy(e->tag, m->tag, GUILD_TAG_CHARS);
    // Bounded by the message's field of 20 characters, although the record's field has room for
    // 32.
    StrCopy(e->inviter, m->inviter, GUILD_PLAYER_NAME_CHARS);
    e->valueA = m->valueA;
    e->valueB = m->valueB;
    e->kind = m->kind;
    e->timeReceived = TimeGetMs();
    memcpy(e->guid, m->guid, 16);
    // The index is the table id, from 1 up, and can pass to a later invitation once this one is
    // removed.
    e->index = invites.invites.Add(std::move(invite));
    ++invites.kindCount[e->kind];
    GuildBroadcast(GUILD_MSG_INVITE_ADDED, {(uintptr_t)e});
    return true;
}

// Removes the first invitation that matches both guid and kind, then stops. The count is touched
// only on a match, so a kind that no stored invitation has changes nothing.
void GuildInviteRemove(const uint8_t* guid, uint32_t kind, bool notify)
{
    GuildInvites& invites = GuildCtx()->invites;
    unsigned cursor = 0;
    while (GuildCliInvite* e = invites.invites.Iterate(&cursor))
        if (e->kind == kind && !memcmp(e->guid, guid, 16))
        {
            // Saved first, since Remove destroys the record and the message still needs the index.
            const uint32_t index = e->index;
            --invites.kindCount[kind];
            invites.invites.Remove(index);
            if (notify)
                GuildBroadcast(GUILD_MSG_INVITE_REMOVED, {index});
            return;
        }
}

// The kind must be below GUILD_INVITE_KINDS, as it indexes the count even when no invitation
// matches. Removing inside the loop is allowed because Remove empties a slot without shifting the
// others.
void GuildInvitesRemoveKind(uint32_t kind, bool notify)
{
    GuildInvites& invites = GuildCtx()->invites;
    unsigned cursor = 0;
    while (GuildCliInvite* e = invites.invites.Iterate(&cursor))
        if (e->kind == kind)
        {
            const uint32_t index = e->index;
            invites.invites.Remove(index);
            if (notify)
                GuildBroadcast(GUILD_MSG_INVITE_REMOVED, {index});
        }
    invites.kindCount[kind] = 0;
}

// Sends no removal messages; GuildCliReset follows it with its own broadcast.
void GuildInvitesClear()
{
    GuildInvites& invites = GuildCtx()->invites;
    invites.invites.Clear();
    memset(invites.kindCount, 0, sizeof(invites.kindCount));
}

const GuildCliInvite* GuildCliGetInvite(uint32_t index)
{
    return GuildCtx()->invites.invites.Get(index);
}

const uint8_t* GuildCliGetInviteGuid(uint32_t index)
{
    const GuildCliInvite* e = GuildCliGetInvite(index);
    return e ? e->guid : nullptr;
}

unsigned GuildCliGetInviteCount(unsigned kind)
{
    return kind < GUILD_INVITE_KINDS ? GuildCtx()->invites.kindCount[kind] : 0;
}

const GuildCliInvite* GuildCliInviteIterate(unsigned* cursor)
{
    return GuildCtx()->invites.invites.Iterate(cursor);
}

// ---- Roster ----

bool GuildRosterAdd(const void* msg)
{
    const GuMsgMember* m = (const GuMsgMember*)msg;
    // Tested before the old member is removed, so a refused message leaves the roster as it was.
    if (m->rank >= GUILD_RANKS)
    {
        LogMsg(LOG_ERROR, "Guild: member rank %u beyond the ranks", m->rank);
        return false;
    }
    GuildRoster& roster = GuildCtx()->roster;
    // A member of the same name is replaced, so names stay unique. Its freed id is on top of the
    // free list, so the Add below reuses it: member 4 is announced as removed and then as added
    // with id 4 again.
    GuildRosterRemove(m->name);
    auto member = std::make_unique<GuildCliMember>();
    GuildCliMember* e = member.get();
    memset(e, 0, sizeof(*e));
    StrCopy(e->name, m->name, GUILD_PLAYER_NAME_CHARS);
    // A member without a display name is shown under the plain name.
    StrCopy(e->displayName, m->displayName[0] ? m->displayName : m->name, GUILD_PLAYER_NAME_CHARS);
    StrCopy(e->secondName, m->secondName, GUILD_PLAYER_NAME_CHARS);
    StrCopy(e->text, m->text, GUILD_TEXT_CHARS);
    e->valueA = m->valueA;
    e->valueB = m->valueB;
    e->valueC = m->valueC;
    e->rank = m->rank;
    e->updateTime = TimeGetMs();
    e->memberId = roster.members.Add(std::move(member));
    roster.byName[e->name] = e->memberId;
    ++roster.count;
    ++roster.rankCount[e->rank];
    // The name is the first field of the record, so this pointer is also the address of the
    // member.
    GuildBroadcast(GUILD_MSG_MEMBER_ADDED, {(uintptr_t)e->name, StrHash(e->name)});
    return true;
}

// An unknown name changes nothing and sends nothing, which lets GuildRosterAdd call this for new
// members too.
void GuildRosterRemove(const char16_t* name)
{
    GuildRoster& roster = GuildCtx()->roster;
    auto at = roster.byName.find(name);
    if (at == roster.byName.end())
        return;
    const uint32_t id = at->second;
    const GuildCliMember* e = roster.members.Get(id);
    // The counts are lowered while the record still exists, since its rank selects the counter.
    --roster.count;
    --roster.rankCount[e->rank];
    roster.byName.erase(at);
    roster.members.Remove(id);
    GuildBroadcast(GUILD_MSG_MEMBER_REMOVED, {id});
}

// Empties table, name index and counts together, without a message per member.
void GuildRosterClear()
{
    GuildRoster& roster = GuildCtx()->roster;
    roster.members.Clear();
    roster.byName.clear();
    roster.count = 0;
    memset(roster.rankCount, 0, sizeof(roster.rankCount));
}

// Returns the one pending update, creating an empty one on first use, so several messages can each
// fill in their part before GuildMemberUpdateApply consumes it.
GuildMemberUpdate* GuildMemberUpdateGet()
{
    std::unique_ptr<GuildMemberUpdate>& update = GuildCtx()->memberUpdate;
    if (!update)
        update = std::make_unique<GuildMemberUpdate>();
    return update.get();
}

bool GuildMemberUpdateApply(const char16_t* name)
{
    GuildCliContext* ctx = GuildCtx();
    GuildRoster& roster = ctx->roster;
    auto at = roster.byName.find(name);
    if (at == roster.byName.end() || !ctx->memberUpdate)
        return false; // the update waits for the next apply
    const GuildMemberUpdate& u = *ctx->memberUpdate;
    // The rank is checked only when its flag is set, and before any field is written, so a bad one
    // discards the whole update and leaves the member unchanged.
    if ((u.flags & 8) && u.rank >= GUILD_RANKS)
    {
        LogMsg(LOG_ERROR, "Guild: member rank %u beyond the ranks", u.rank);
        ctx->memberUpdate.reset();
        return false;
    }
    GuildCliMember* e = roster.members.Get(at->second);
    // Kept from before the changes, so that windows can compare the member's old time and value
    // with the new ones.
    const uint32_t previousTime = e->updateTime, previousValueC = e->valueC;
    if (u.flags & 1)
        StrCopy(e->displayName, u.displayName, GUILD_PLAYER_NAME_CHARS);
    if (u.flags & 2)
        StrCopy(e->text, u.text, GUILD_TEXT_CHARS);
    // Only this group moves the update time; a change of display name, text or rank leaves it as
    // it was.
    if (u.flags & 4)
    {
        e->valueA = u.valueA;
        e->valueC = u.valueC;
        e->updateTime = TimeGetMs();
    }
    // The member moves from one counter to the other: from rank 2 to 4, rankCount[2] drops by one
    // and rankCount[4] rises by one, while the total stays the same.
    if (u.flags & 8)
    {
        --roster.rankCount[e->rank];
        e->rank = u.rank;
        ++roster.rankCount[e->rank];
    }
    GuildBroadcast(GUILD_MSG_MEMBER_UPDATED, {(uintptr_t)e->name, previousTime, previousValueC});
    // Consumed, so the next GuildMemberUpdateGet starts with no flags set.
    ctx->memberUpdate.reset();
    return true;
}

const GuildCliMember* GuildCliGetRosterMember(uint32_t memberId)
{
    return GuildCtx()->roster.members.Get(memberId);
}

const GuildCliMember* GuildCliMemberIterate(unsigned* cursor)
{
    return GuildCtx()->roster.members.Iterate(cursor);
}

unsigned GuildCliGetMemberCount()
{
    return GuildCtx()->roster.count;
}

unsigned GuildCliGetRankCount(unsigned rank)
{
    return rank < GUILD_RANKS ? GuildCtx()->roster.rankCount[rank] : 0;
}

unsigned GuildCliGetSeniorMemberCount()
{
    const GuildRoster& roster = GuildCtx()->roster;
    return roster.rankCount[3] + roster.rankCount[4] + roster.rankCount[5];
}

// ---- History ----

void GuildHistoryAdd(uint32_t value, const char16_t* text)
{
    GuildCliContext* ctx = GuildCtx();
    auto event = std::make_unique<GuildCliEvent>();
    memset(event.get(), 0, sizeof(GuildCliEvent));
    event->value = value;
    StrCopy(event->text, text, GUILD_TEXT_CHARS);
    // The id is the size before the append, so the first event gets 0 and GuildCliGetEvent can use
    // an id as a direct index. Unlike in the id tables, 0 is a valid id here.
    event->eventId = (uint32_t)ctx->history.size();
    ctx->history.push_back(std::move(event));
    GuildBroadcast(GUILD_MSG_EVENT, {(uintptr_t)ctx->history.back().get()});
}

const GuildCliEvent* GuildCliGetEvent(uint32_t eventId)
{
    const GuildCliContext* ctx = GuildCtx();
    return eventId < ctx->history.size() ? ctx->history[eventId].get() : nullptr;
}

unsigned GuildCliGetEventCount()
{
    return (unsigned)GuildCtx()->history.size();
}

// ---- Location list ----

bool GuildLocationAdd(const void* msg)
{
    const GuMsgLocation* m = (const GuMsgLocation*)msg;
    if (m->kind >= GUILD_LOCATION_KINDS)
    {
        LogMsg(LOG_ERROR, "Guild: location kind %u beyond the kinds", m->kind);
        return false;
    }
    GuildLocations& list = GuildCtx()->locations;
    // The first entry after a completed list clears the old entries and counts; later ones are
    // appended until GuildLocationComplete sets the flag again.
    if (list.restart)
    {
        list.entries.clear();
        memset(list.kindCount, 0, sizeof(list.kindCount));
        list.restart = false;
    }
    GuildCliLocation e = {};
    e.value = m->value;
    e.kind = m->kind;
    e.valueB = m->valueB;
    StrCopy(e.name, m->name, GUILD_NAME_CHARS);
    StrCopy(e.tag, m->tag, GUILD_TAG_CHARS);
    memcpy(e.emblem, m->emblem, sizeof(e.emblem));
    e.key = m->key;
    list.entries.push_back(e);
    ++list.kindCount[e.kind];
    return true;
}

void GuildLocationComplete(uint32_t valueA, uint32_t valueB)
{
    GuildLocations& list = GuildCtx()->locations;
    list.valueA = valueA;
    list.valueB = valueB;
    list.restart = true;
    // GuildCliFindLocationGuild searches by halving and needs the entries in key order. The stable
    // sort keeps entries with equal keys in order of arrival, so a lookup finds the earliest.
    std::stable_sort(list.entries.begin(), list.entries.end(),
                     [](const GuildCliLocation& a, const GuildCliLocation& b) { return a.key < b.key; });
    GuildBroadcast(GUILD_MSG_LOCATIONS, {});
}

const GuildCliLocation* GuildCliFindLocationGuild(uint32_t key)
{
    const std::vector<GuildCliLocation>& entries = GuildCtx()->locations.entries;
    // Finds the first entry whose key is not below the wanted one, then checks for equality. With
    // keys 10, 20 and 30, asking for 20 gives the second entry; asking for 15 also stops there,
    // but the keys differ and the result is null. The pointer leads into the vector, so adding a
    // location can invalidate it.
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const GuildCliLocation& e, uint32_t k) { return e.key < k; });
    return at != entries.end() && at->key == key ? &*at : nullptr;
}

unsigned GuildCliGetLocationCount(unsigned kind)
{
    return kind < GUILD_LOCATION_KINDS ? GuildCtx()->locations.kindCount[kind] : 0;
}

uint32_t GuildCliGetLocationListValue()
{
    return GuildCtx()->locations.valueB;
}
