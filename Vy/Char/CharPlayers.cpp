/*
 * Applies server messages about players, agents and monster classes to the tables of the character
 * context, and answers lookups from them. A message reaches its handler through s_charPlayerRows;
 * the handler checks ids and names, updates a table and, where others must know, broadcasts a
 * frame message or notifies the agent view. The player, agent and monster tables are vectors
 * indexed by id that grow on demand, so a pointer into one lasts only until it next grows. The
 * display table is kept sorted by agent instead. Handlers return 1 even when they drop a message.
 */
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharData.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr unsigned kPlayerNameText = 2729; // "%1": a player's name as a literal parameter

struct CharMsgPlayerFlags
{
    uint32_t id, playerId, set, clear;
};
// Also read by the player reset handler, where the agent field carries a player id.
struct CharMsgAgent
{
    uint32_t id, agent;
};
// The five values fill class data slots 0 to 4, byte1 goes to slot 5 and byte2 to slot 7.
struct CharMsgMonster
{
    uint32_t id, index, values[5], byte1, byte2;
    uint16_t name[8];
};
struct CharMsgMonsterComposite
{
    uint32_t id, index, count, ids[MONSTER_COMPOSITE_MAX_DWORDS];
};
struct CharMsgPlayerName
{
    uint32_t id, playerId;
    char16_t name[32];
};
struct CharMsgPlayerInfo
{
    uint32_t id, playerId, agent, appearance, secondary, flags, unused;
    char16_t name[32];
};
struct CharMsgAgentValue
{
    uint32_t id, agent, value;
};
struct CharMsgAgentName
{
    uint32_t id, agent;
    char16_t name[32];
};
struct CharMsgAgentDisplay
{
    uint32_t id, agent, teamToken, classId;
};
struct CharMsgOwnName
{
    uint32_t id;
    char16_t name[32];
};
// For the link value message, value is stored as it comes; for the player link message it is the
// id of the player linked to, 0 for none.
struct CharMsgPlayerPair
{
    uint32_t id, playerId, value;
};

// Names from the server become literal parameters of coded texts, where control characters have
// meanings of their own: such a name is logged and its message dropped.
bool IPlainName(const char16_t* name, const char* operation, uint32_t id)
{
    // Callers test the name before they grow a table, so a rejected name leaves no new entry
    // behind.
    if (TextIsPlainLiteral(name))
        return true;
    LogMsg(2, "%s (%u): a control character in a name", operation, id);
    return false;
}

CharCliTables& ITables()
{
    return CharCliGetContext()->tables;
}

// The player's entry, growing the table to it; null (logged) past the table's limit.
CharCliPlayer* IPlayerGrow(uint32_t playerId, const char* operation)
{
    // The limit is tested before the resize, so a bad id from a message cannot force a huge
    // allocation or wrap playerId + 1 to 0.
    if (playerId >= CHAR_PLAYER_LIMIT)
    {
        LogMsg(2, "%s (player %u): player id out of range", operation, playerId);
        return nullptr;
    }
    std::vector<CharCliPlayer>& players = ITables().players;
    // Ids skipped over get default entries: id 5 in a table of 3 grows it to 6, and 3 and 4 exist
    // without a name.
    if (playerId >= players.size())
        players.resize(playerId + 1);
    return &players[playerId];
}

// Works as IPlayerGrow does, for the agent records: null and a log line past the limit, otherwise
// a pointer good until the table grows again.
CharCliAgentRec* IAgentGrow(uint32_t agent, const char* operation)
{
    if (agent >= CHAR_AGENT_LIMIT)
    {
        LogMsg(2, "%s (agent %u): agent id out of range", operation, agent);
        return nullptr;
    }
    std::vector<CharCliAgentRec>& agents = ITables().agents;
    if (agent >= agents.size())
        agents.resize(agent + 1);
    return &agents[agent];
}

// When the agent is absent, the iterator returned is the place where inserting it keeps the table
// sorted; ICharRecvAgentDisplay relies on this. Inserting or erasing an entry invalidates it.
std::vector<CharCliAgentDisplay>::iterator IDisplayFind(uint32_t agent, bool* found)
{
    std::vector<CharCliAgentDisplay>& display = ITables().display;
    auto at = std::lower_bound(display.begin(), display.end(), agent,
                               [](const CharCliAgentDisplay& d, uint32_t a) { return d.agent < a; });
    *found = at != display.end() && at->agent == agent;
    return at;
}

CharCliTeamAgentProc s_teamAgent;

// On a game map the agent joins or leaves every party its team token names.
void ITellParties(uint32_t agent, uint32_t teamToken, bool joined)
{
    if (!s_teamAgent || MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    // The values of a token are read by index from 0 until one is zero, so a token without values
    // tells nobody.
    for (unsigned n = 0; const uint32_t party = MissionCliTeamGetTokenValue(teamToken, n); ++n)
        s_teamAgent(party, agent, joined);
}

std::vector<uint16_t> ICodedName(const char16_t* name)
{
    // The encoder's buffer gets recycled by the interface, so the text is copied into a vector the
    // table can keep.
    const uint16_t* coded =
        TextEncodeStringArgs(kPlayerNameText, TEXT_PARAM_LITERAL_FIRST, name, 0);
    const uint16_t* end = coded;
    while (*end)
        ++end;
    // The copy includes the terminating zero, so data() can be handed out as a coded string.
    return std::vector<uint16_t>(coded, end + 1);
}

// Sets the plain and the coded form together, since lookups by name read one and displayed texts
// the other.
void IPlayerSetName(CharCliPlayer* player, const char16_t* name)
{
    player->charName = name;
    player->hasName = true;
    player->name = ICodedName(name);
}

// The agent goes from the display table, the agent view, its per-agent record and the
// party-search list, in that order.
void IAgentForget(uint32_t agent)
{
    bool found = false;
    auto at = IDisplayFind(agent, &found);
    if (found)
    {
        // The token is saved before the erase, which invalidates the iterator, because the parties
        // still have to be told which team the agent left.
        const uint32_t token = at->teamToken;
        ITables().display.erase(at);
        ITellParties(agent, token, false);
    }
    CharCliAgentViewNotify({CHAR_AV_FORGET, agent, {}});
    std::vector<CharCliAgentRec>& agents = ITables().agents;
    // The record is blanked rather than erased: the index is the agent id, and erasing would shift
    // the agents after it.
    if (agent < agents.size())
        agents[agent] = CharCliAgentRec{};
    CharCliPartySearchForget(agent);
}

int ICharRecvPlayerFlags(const void* msg, void*)
{
    const CharMsgPlayerFlags* m = (const CharMsgPlayerFlags*)msg;
    CharCliPlayer* player = IPlayerGrow(m->playerId, "CharPlayerFlags");
    if (!player)
        return 1;
    // Clearing comes before setting, so a bit in both masks ends up set: flags 6, clear 2, set 3
    // give 7.
    player->flags = (player->flags & ~m->clear) | m->set;
    // Receivers get the clear mask and the resulting flags, not the set mask; the array is on the
    // stack and lasts only for the broadcast.
    const uint32_t payload[3] = {m->playerId, m->clear, player->flags};
    FrameBroadcastMsg(CHAR_MSG_PLAYER_FLAGS, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecvAgentForget(const void* msg, void*)
{
    IAgentForget(((const CharMsgAgent*)msg)->agent);
    return 1;
}

int ICharRecvMonster(const void* msg, void*)
{
    const CharMsgMonster* m = (const CharMsgMonster*)msg;
    if (m->index >= CHAR_MONSTER_LIMIT)
    {
        LogMsg(2, "CharMonsterClass (class %u): class index out of range", m->index);
        return 1;
    }
    // This must pass before the name is read: the scan for its end below has no bound of its own.
    if (!TextValidateCodedBounded(m->name, 8))
    {
        LogMsg(2, "Invalid coded string received from server");
        return 1;
    }
    std::vector<CharCliMonster>& monsters = ITables().monsters;
    if (m->index >= monsters.size())
        monsters.resize(m->index + 1);
    CharCliMonster& monster = monsters[m->index];
    // Slots the message does not fill, such as slot 6, must read zero rather than keep values of
    // an earlier definition.
    memset(monster.classData, 0, sizeof(monster.classData));
    memcpy(monster.classData, m->values, sizeof(m->values));
    monster.classData[5] = m->byte1;
    monster.classData[7] = m->byte2;
    const uint16_t* end = m->name;
    while (*end)
        ++end;
    monster.name.assign(m->name, end + 1);
    // A class definition discards the composite ids, so the composite message has to come after
    // it.
    monster.compositeIds.clear();
    return 1;
}

int ICharRecvMonsterComposite(const void* msg, void*)
{
    const CharMsgMonsterComposite* m = (const CharMsgMonsterComposite*)msg;
    // The count is checked against the size of ids before the copy, which would otherwise read
    // past the message.
    if (m->index >= CHAR_MONSTER_LIMIT || m->count > MONSTER_COMPOSITE_MAX_DWORDS)
    {
        LogMsg(2, "CharMonsterComposite (class %u, count %u): out of range", m->index, m->count);
        return 1;
    }
    std::vector<CharCliMonster>& monsters = ITables().monsters;
    if (m->index >= monsters.size())
        monsters.resize(m->index + 1);
    // Replaces the whole list; a count of 0 empties it.
    monsters[m->index].compositeIds.assign(m->ids, m->ids + m->count);
    return 1;
}

int ICharRecvPlayerName(const void* msg, void*)
{
    const CharMsgPlayerName* m = (const CharMsgPlayerName*)msg;
    if (!IPlainName(m->name, "CharPlayerName", m->playerId))
        return 1;
    CharCliPlayer* player = IPlayerGrow(m->playerId, "CharPlayerName");
    if (!player)
        return 1;
    // This message gives a name only: agent and class data are dropped, while flags, title and
    // links stay as they were.
    player->agent = 0;
    memset(player->classData, 0, sizeof(player->classData));
    IPlayerSetName(player, m->name);
    return 1;
}

int ICharRecvPlayerInfo(const void* msg, void*)
{
    const CharMsgPlayerInfo* m = (const CharMsgPlayerInfo*)msg;
    if (!IPlainName(m->name, "CharPlayerInfo", m->playerId))
        return 1;
    CharCliPlayer* player = IPlayerGrow(m->playerId, "CharPlayerInfo");
    if (!player)
        return 1;
    player->agent = m->agent;
    memset(player->classData, 0, sizeof(player->classData));
    player->classData[3] = m->appearance;
    // Bit 3 is set whatever the message says; CharCliLocalPlayerFlag11 later reads bit 11 of this
    // slot.
    player->classData[4] = m->flags | 8;
    player->classData[5] = CharDataAppearanceGet(3, m->appearance);
    player->classData[6] = m->secondary;
    IPlayerSetName(player, m->name);
    // A player without an agent has nothing in the view to update; the stored class data is still
    // there for lookups.
    if (m->agent)
        CharCliAgentViewNotify({CHAR_AV_PROFESSIONS, m->agent, {player->classData[5], player->classData[6]}});
    return 1;
}

int ICharRecvPlayerReset(const void* msg, void*)
{
    const uint32_t playerId = ((const CharMsgAgent*)msg)->agent;
    CharCliPlayer* player = IPlayerGrow(playerId, "CharPlayerReset");
    if (!player)
        return 1;
    // The agent is forgotten while the entry still holds its id, as the overwrite below clears it.
    if (player->agent)
        IAgentForget(player->agent);
    // The names stay, so that texts naming the player still resolve.
    CharCliPlayer kept{};
    // The names are moved to a fresh entry that then replaces the old one, so every field not
    // carried over here returns to its default.
    kept.name = std::move(player->name);
    kept.charName = std::move(player->charName);
    kept.hasName = player->hasName;
    *player = std::move(kept);
    return 1;
}

int ICharRecvAgentClassCode(const void* msg, void*)
{
    const CharMsgAgentValue* m = (const CharMsgAgentValue*)msg;
    if (CharCliAgentRec* rec = IAgentGrow(m->agent, "CharAgentClassCode"))
        rec->classCode = m->value;
    return 1;
}

int ICharRecvAgentName(const void* msg, void*)
{
    const CharMsgAgentName* m = (const CharMsgAgentName*)msg;
    if (!IPlainName(m->name, "CharAgentName", m->agent))
        return 1;
    CharCliAgentRec* rec = IAgentGrow(m->agent, "CharAgentName");
    if (!rec)
        return 1;
    // An empty stored name counts as changed, so a first name is announced too.
    const bool changed = rec->name.empty() || rec->name != m->name;
    rec->name = m->name;
    bool shown = false;
    // The name is stored in any case but broadcast only for an agent in the display table.
    IDisplayFind(m->agent, &shown);
    if (changed && shown)
    {
        const uintptr_t payload[2] = {m->agent, (uintptr_t)rec->name.c_str()};
        FrameBroadcastMsg(CHAR_MSG_AGENT_NAME, (uintptr_t)payload, 0);
    }
    return 1;
}

int ICharRecvAgentDisplay(const void* msg, void*)
{
    const CharMsgAgentDisplay* m = (const CharMsgAgentDisplay*)msg;
    bool found = false;
    auto at = IDisplayFind(m->agent, &found);
    // A repeated message is ignored, so the first team token and class stay and the parties hear
    // of the agent joining once.
    if (found)
        return 1;
    ITables().display.insert(at, {m->agent, m->teamToken, m->classId});
    ITellParties(m->agent, m->teamToken, true);
    return 1;
}

// The character is shown as a monster class (index 0: as its own class again).
int ICharRecvAppearanceClass(const void* msg, void*)
{
    const CharMsgAgentValue* m = (const CharMsgAgentValue*)msg;
    CCharacter* c = CharObjectFind(m->agent);
    // A nonzero index must lie within the monster table; 0 skips that test because it only removes
    // the disguise.
    if (!c || (m->value && !CharCliMonsterGetClassData(m->value)))
    {
        LogMsg(2, "CharAppearanceClass (agent %u, class %u): no character or unknown class", m->agent, m->value);
        return 1;
    }
    // The stored value is a full class id: index 5 becomes CHAR_CLASS_MONSTER_BASE + 5. Zero makes
    // EffectiveClass fall back to the character's own class.
    c->m_appearanceClass = m->value ? CHAR_CLASS_MONSTER_BASE + m->value : 0;
    CharCliAgentViewNotify({CHAR_AV_APPEARANCE, m->agent, {c->m_appearanceClass}});
    return 1;
}

int ICharRecvOwnName(const void* msg, void*)
{
    const char16_t* name = ((const CharMsgOwnName*)msg)->name;
    if (!IPlainName(name, "CharOwnName", 0))
        return 1;
    CharCliTables& tables = ITables();
    tables.ownName = name;
    // An empty name switches the own name off, and lookups return to the player table.
    tables.hasOwnName = name[0] != 0;
    return 1;
}

int ICharRecvLinkValue(const void* msg, void*)
{
    const CharMsgPlayerPair* m = (const CharMsgPlayerPair*)msg;
    CharCliPlayer* player = IPlayerGrow(m->playerId, "CharLinkValue");
    if (!player)
        return 1;
    // The entry records its own id, which marks it as the head of its links; CharCliPartyTagGet
    // compares against it.
    player->linkPlayerId = m->playerId;
    player->linkValue = m->value;
    // The players linked here show data of this entry, so each is announced as changed.
    for (uint32_t linked : player->linked)
        FrameBroadcastMsg(CHAR_MSG_PLAYER_LINKED, linked, 0);
    return 1;
}

// Keeps both directions in step: player.link names one head, and that head's linked list holds the
// player once. Link 0 means no link and has no list entry.
int ICharRecvPlayerLink(const void* msg, void*)
{
    const CharMsgPlayerPair* m = (const CharMsgPlayerPair*)msg;
    // Growing may move the table, so the references below are taken only after this call.
    if (!IPlayerGrow(m->playerId, "CharPlayerLink"))
        return 1;
    std::vector<CharCliPlayer>& players = ITables().players;
    // The link names a player the table holds already.
    if (m->value >= players.size())
    {
        LogMsg(2, "CharPlayerLink (player %u, link %u): link not in the player table", m->playerId, m->value);
        return 1;
    }
    CharCliPlayer& player = players[m->playerId];
    // Repeating the current link must do nothing, or the push below would list the player twice.
    if (player.link == m->value)
        return 1;
    if (player.link)
    {
        // Removal puts the last entry into the gap, so the list has no lasting order: taking 4 out
        // of {4, 7, 9} leaves {9, 7}.
        std::vector<uint32_t>& old = players[player.link].linked;
        auto at = std::find(old.begin(), old.end(), m->playerId);
        if (at != old.end())
        {
            *at = old.back();
            old.pop_back();
        }
    }
    player.link = m->value;
    if (m->value)
        players[m->value].linked.push_back(m->playerId);
    FrameBroadcastMsg(CHAR_MSG_PLAYER_LINKED, m->playerId, 0);
    return 1;
}

// The per-agent state of the other topics goes with the agent.
int ICharRecvAgentRelease(const void* msg, void*)
{
    const uint32_t agent = ((const CharMsgAgent*)msg)->agent;
    CharCliAttribRelease(agent);
    CharCliProfessionRelease(agent);
    CharCliBuffRelease(agent);
    CharCliSkillRelease(agent);
    CharCliHeroRelease(agent);
    return 1;
}

// Each handler casts the raw message to its own struct unchecked, so an id must stay paired with
// the handler that knows its layout.
const CharRecvHandler s_charPlayerRows[] = {
    {60, ICharRecvPlayerFlags},     {62, ICharRecvAgentForget},  {86, ICharRecvMonster},
    {87, ICharRecvMonsterComposite}, {88, ICharRecvPlayerName},  {89, ICharRecvPlayerInfo},
    {90, ICharRecvPlayerReset},     {154, ICharRecvAgentClassCode}, {155, ICharRecvAgentName},
    {170, ICharRecvAgentDisplay},   {174, ICharRecvAppearanceClass}, {175, ICharRecvOwnName},
    {176, ICharRecvLinkValue},      {177, ICharRecvPlayerLink},  {248, ICharRecvAgentRelease},
};

// Catches a class id passed in place of a player id: class ids carry their kind in the base bits,
// which a player id must leave zero.
void IAssertPlayerId(uint32_t playerId)
{
    ASSERT_TEXT(!(playerId & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
}

// Looks up without growing: null past the end of the table, but a default entry for an id that
// growth merely skipped over.
const CharCliPlayer* IPlayerFind(uint32_t playerId)
{
    IAssertPlayerId(playerId);
    const std::vector<CharCliPlayer>& players = ITables().players;
    return playerId < players.size() ? &players[playerId] : nullptr;
}

// Does not return null for any id within the limit, since it grows the table to reach it; past the
// limit a shared empty entry stands in. Callers can therefore read fields without a test.
const CharCliPlayer* IPlayerAccess(uint32_t playerId)
{
    IAssertPlayerId(playerId);
    if (playerId < CHAR_PLAYER_LIMIT)
        return IPlayerGrow(playerId, "CharCliPlayer");
    static const CharCliPlayer s_none{};
    return &s_none;
}
} // namespace

CharCliPlayer* CharCliPlayerGrow(uint32_t playerId, const char* operation)
{
    return IPlayerGrow(playerId, operation);
}

const CharRecvHandlers g_charPlayerHandlers = {s_charPlayerRows,
                                               sizeof(s_charPlayerRows) / sizeof(s_charPlayerRows[0])};

// Gives 0 both when there is no player id yet and when that player has no agent.
uint32_t CharCliAgentGetControlled()
{
    const uint32_t playerId = MissionCliGetPlayerId();
    return playerId ? CharCliPlayerGetAgent(playerId) : 0;
}

uint32_t CharCliPlayerGetAgent(uint32_t playerId)
{
    return IPlayerAccess(playerId)->agent;
}

// The pointer leads into the player table, so it should be read at once and not held across
// messages or lookups that may grow the table.
const uint32_t* CharCliPlayerGetInfo(uint32_t playerId)
{
    return IPlayerAccess(playerId)->classData;
}

// For the player's own id, a name set by the own name message wins over the table's. Otherwise
// null means that no name is known.
const uint16_t* CharCliPlayerGetName(uint32_t playerId)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    if (!player)
        return nullptr;
    CharCliTables& tables = ITables();
    if (playerId && playerId == MissionCliGetPlayerId() && tables.hasOwnName)
    {
        // Built on each call: the text buffers live until the interface recycles them.
        return TextEncodeStringArgs(kPlayerNameText, TEXT_PARAM_LITERAL_FIRST, tables.ownName.c_str(), 0);
    }
    return player->name.empty() ? nullptr : player->name.data();
}

const char16_t* CharCliPlayerGetCharName(uint32_t playerId)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    // hasName separates a player whose name is unknown, giving null, from one whose stored name is
    // empty.
    return player && player->hasName ? player->charName.c_str() : nullptr;
}

const char16_t* CharCliPlayerGetCharNameAlt(uint32_t playerId)
{
    return CharCliPlayerGetCharName(playerId);
}

uint32_t CharCliPlayerGetBadge(uint32_t playerId)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    return player ? player->flags : 0;
}

uint32_t CharCliPlayerGetTitle(uint32_t playerId)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    return player ? player->title : 0;
}

// The search starts at 1 because 0 is the answer for not found. It compares exactly, case
// included, and the lowest id wins among equal names.
uint32_t CharCliPlayerFindByName(const char16_t* name)
{
    if (!name)
        return 0;
    const std::vector<CharCliPlayer>& players = ITables().players;
    for (uint32_t id = 1; id < players.size(); ++id)
        if (players[id].hasName && players[id].charName == name)
            return id;
    return 0;
}

// Reads from the entry the player links to, not from the player's own; with link 0 that is entry
// 0. The list pointer is borrowed from the table and goes stale when that list changes.
CharPlayerLinkRecord CharCliPlayerGetLinkRecord(uint32_t playerId)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    ASSERT_TEXT(player, "playerId < playerArray.Count()");
    const CharCliPlayer* linked = IPlayerFind(player->link);
    ASSERT_TEXT(linked, "link < playerArray.Count()");
    return {linked->linkPlayerId, linked->linkValue, (unsigned)linked->linked.size(), linked->linked.data()};
}

// Unlike CharCliPlayerGetLinkRecord, treats an unknown player or link 0 as a normal case and
// returns zeros.
CharPlayerRecord CharCliPlayerGetRecord(uint32_t playerId)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    const CharCliPlayer* linked = player && player->link ? IPlayerFind(player->link) : nullptr;
    if (!linked)
        return {0, 0};
    return {player->link, (unsigned)linked->linked.size()};
}

// True only for the player at the head of the link. If 4 and 7 both link to 4, whose linkPlayerId
// is 4, then 4 gets a count of 2 and 7 gets false, with count left unwritten.
bool CharCliPartyTagGet(uint32_t playerId, uint32_t* count)
{
    const CharCliPlayer* player = IPlayerFind(playerId);
    const CharCliPlayer* head = player && player->link ? IPlayerFind(player->link) : nullptr;
    if (!head || head->linkPlayerId != playerId)
        return false;
    *count = (uint32_t)head->linked.size();
    return true;
}

const char16_t* CharCliGetOwnName()
{
    const CharCliTables& tables = ITables();
    return tables.hasOwnName ? tables.ownName.c_str() : nullptr;
}

// Goes by the controlled player of the context, not by MissionCliGetPlayerId, and returns bit 11
// as 0 or 1: 0x800 gives 1.
uint32_t CharCliLocalPlayerFlag11()
{
    const uint32_t playerId = CharCliGetContext()->controlledPlayerId;
    if (!playerId)
        return 0;
    const CharCliPlayer* player = IPlayerFind(playerId);
    return player ? (player->classData[4] >> 11) & 1 : 0;
}

// Null means the index is past the table, which ICharRecvAppearanceClass uses as its test for an
// unknown class.
const uint32_t* CharCliMonsterGetClassData(uint32_t classIndex)
{
    const std::vector<CharCliMonster>& monsters = ITables().monsters;
    return classIndex < monsters.size() ? monsters[classIndex].classData : nullptr;
}

// An unknown agent gives an empty string, so callers need no null test here, unlike with the
// player name lookups.
const char16_t* CharCliAgentGetOwnName(uint32_t agent)
{
    const std::vector<CharCliAgentRec>& agents = ITables().agents;
    return agent < agents.size() ? agents[agent].name.c_str() : u"";
}

uint32_t CharCliAgentGetRecordClassCode(uint32_t agent)
{
    const std::vector<CharCliAgentRec>& agents = ITables().agents;
    return agent < agents.size() ? agents[agent].classCode : 0;
}

uint32_t CharCliAgentGetDisplayClass(uint32_t agent)
{
    bool found = false;
    auto at = IDisplayFind(agent, &found);
    return found ? at->classId : 0;
}

// Blanks the record alone; the display table, the parties and the view are left as they are, which
// IAgentForget also handles.
void CharCliAgentRecordClear(uint32_t agent)
{
    std::vector<CharCliAgentRec>& agents = ITables().agents;
    if (agent < agents.size())
        agents[agent] = CharCliAgentRec{};
}

// Null is accepted and stops the party notices. Agents already in the display table are not
// reported to a newly set proc.
void CharCliSetTeamAgentProc(CharCliTeamAgentProc proc)
{
    s_teamAgent = proc;
}
