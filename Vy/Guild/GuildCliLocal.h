// The guild client's context and records (module-internal).
#pragma once

#include "Net/Msg/Msg.h"
#include "Vy/Guild/GuildCli.h"

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using GuildGuid = std::array<uint8_t, 16>;

GuildGuid GuildGuidOf(const uint8_t* bytes);

// Records by id with slot 0 reserved; a new record takes the most recently freed id, else the
// next id at the end.
template <typename T>
struct GuildIdTable
{
    // Slot 0 exists from the start and stays null, so ids begin at 1 and 0 can mean no record.
    // Records are held by pointer, so their addresses stay the same when the vector grows.
    std::vector<std::unique_ptr<T>> slots{1};
    // Ids of emptied slots, used as a stack.
    std::vector<uint32_t> freeIds;

    // Takes ownership and returns the new id. In a fresh table two records get ids 1 and 2; after
    // Remove(1) the next one gets 1 again, and the one after that 3. An id therefore names a
    // record only until its removal.
    uint32_t Add(std::unique_ptr<T> record)
    {
        uint32_t id;
        if (!freeIds.empty())
        {
            id = freeIds.back();
            freeIds.pop_back();
            slots[id] = std::move(record);
        }
        else
        {
            id = (uint32_t)slots.size();
            slots.push_back(std::move(record));
        }
        return id;
    }
    // The id must name a live record: it is not checked, and freeing it twice would put it on the
    // free list twice, giving two later records the same slot. The vector keeps its length, so a
    // running Iterate loop may remove the record it has just been given.
    void Remove(uint32_t id)
    {
        slots[id].reset();
        freeIds.push_back(id);
    }
    T* Get(uint32_t id) const { return id < slots.size() ? slots[id].get() : nullptr; }
    // Start with a cursor of 0. The cursor is moved past a slot before its record is returned, and
    // empty slots, slot 0 among them, are skipped. Null marks the end.
    T* Iterate(unsigned* cursor) const
    {
        while (*cursor < slots.size())
            if (T* record = slots[(*cursor)++].get())
                return record;
        return nullptr;
    }
    void Clear()
    {
        // Emptying and then resizing to one slot destroys the records and restores the null slot
        // 0, so ids start at 1 again.
        slots.clear();
        slots.resize(1);
        freeIds.clear();
    }
};

// The count, the per-rank counts and the name index all repeat what the member table holds, so
// each add, removal or rank change must update them with it.
struct GuildRoster
{
    GuildIdTable<GuildCliMember> members;
    uint32_t count = 0;
    uint32_t rankCount[GUILD_RANKS] = {};
    std::map<std::u16string, uint32_t> byName;
};

// Changes gathered for one member before its name is known. Only the fields whose flag bit is set
// are applied; flags 5, for example, changes the display name and the values.
struct GuildMemberUpdate
{
    uint32_t flags = 0; // 1 display name, 2 text, 4 values, 8 rank
    char16_t displayName[GUILD_PLAYER_NAME_CHARS] = {};
    char16_t text[GUILD_TEXT_CHARS] = {};
    uint32_t valueA = 0;
    uint32_t rank = 0;
    uint32_t valueC = 0;
};

struct GuildInvites
{
    GuildIdTable<GuildCliInvite> invites;
    // Live invitations by kind, kept in step with the table so that counting needs no walk through
    // it.
    uint32_t kindCount[GUILD_INVITE_KINDS] = {};
};

struct GuildLocations
{
    std::vector<GuildCliLocation> entries;
    uint32_t kindCount[GUILD_LOCATION_KINDS] = {};
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    // True when the next entry starts a new list. The old entries stay readable until that entry
    // arrives.
    bool restart = true;
};

struct GuildCliContext
{
    // Stands for the player's own guild as its own alliance leader. It is kept apart from the list
    // below and is shown only while that list has no leading entry.
    std::unique_ptr<GuildCliAllianceEntry> ownAlliance;
    std::vector<std::unique_ptr<GuildCliAllianceEntry>> alliance; // list order
    char16_t playerName[GUILD_PLAYER_NAME_CHARS] = {};
    uint32_t rosterReceived = 0;
    uint32_t guildId = 0;
    uint8_t guildGuid[16] = {};
    uint32_t hallMission = GUILD_MISSION_NONE;
    char16_t motd[GUILD_MOTD_CHARS] = {};
    char16_t motdAuthor[GUILD_PLAYER_NAME_CHARS] = {};
    uint32_t rank = 0;
    uint32_t maxValue = 0;
    GuildLocations locations;
    std::vector<std::unique_ptr<GuildCliEvent>> history; // by event id, arrival order
    uint32_t flaggedOwnGuildId = 0;
    std::vector<std::unique_ptr<GuildCliGuild>> guilds; // by guild id
    // Borrowed pointers to records owned by the table above; an entry must not outlive its record.
    std::map<GuildGuid, GuildCliGuild*> guildsByGuid;
    GuildInvites invites;
    GuildRoster roster;
    std::unique_ptr<GuildMemberUpdate> memberUpdate;
};

GuildCliContext* GuildCtx();
// Guild id 0: the own guild.
GuildCliGuild* GuildFind(uint32_t guildId);
GuildCliGuild* GuildFindByGuid(const uint8_t* guid);
void GuildBroadcast(uint32_t msg, std::initializer_list<uintptr_t> words);
void GuildSendRecord(const void* record, unsigned bytes);
void GuildCopyPlayerName();
// The state a player leaving the guild loses (messages 281 and 305, the reset).
void GuildClearMembership();

// Lists (GuildLists.cpp).
void GuildAllianceAddOrReplace(uint32_t guildId, uint32_t value, uint32_t relation, const uint8_t* guid);
void GuildAllianceRemoveByGuid(const uint8_t* guid);
void GuildAllianceClear(); // broadcasts GUILD_MSG_ALLIANCE_CLEARED
void GuildAllianceSetOwn(uint32_t guildId, const uint8_t* guid);
void GuildAllianceGuildStored(const GuildCliGuild* guild);
bool GuildInviteAdd(const void* msg);
void GuildInviteRemove(const uint8_t* guid, uint32_t kind, bool notify);
void GuildInvitesRemoveKind(uint32_t kind, bool notify);
void GuildInvitesClear();
bool GuildRosterAdd(const void* msg);
void GuildRosterRemove(const char16_t* name);
void GuildRosterClear();
GuildMemberUpdate* GuildMemberUpdateGet();
bool GuildMemberUpdateApply(const char16_t* name);
void GuildHistoryAdd(uint32_t value, const char16_t* text);
bool GuildLocationAdd(const void* msg);
void GuildLocationComplete(uint32_t valueA, uint32_t valueB);

MsgDispatchProc GuildCliHandler(uint32_t id);
