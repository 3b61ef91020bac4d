// The party client's context, records and accessors.
#include "Vy/Party/PartyCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Keeps the client's picture of parties in one context held in a property slot, and answers
// questions about it. Records are owned by the context's party table; the own party and the
// incoming and outgoing lists only point into it. Changes to a record mark it changed, then go out
// as frame broadcasts, and the flat member list is rebuilt when a member is next asked for. Party
// id 0 stands for the own party both in queries and in the messages about minions. Tournament and
// view callbacks are plugged in from outside and may be absent. The context must exist before the
// accessors are used, since PartyCtx asserts it.
PartyCliViewProc s_partyView;
// A copy of the caller's table; a null entry means that service is absent.
PartyCliTournaments s_partyTournaments;

// The string ids of the notice codes; TEXTSTRS (no text of its own) shows the text of code 43.
constexpr uint32_t PARTY_TEXT_GENERIC = 2599;
constexpr uint32_t PARTY_TEXT_NOT_LEADER = 2610;
constexpr uint32_t PARTY_TEXT_CODE_71_PARAM = 82779;

// Codes without a text of their own answer TEXTSTRS, which PartyNoticeText turns into the generic
// text. That includes 47, 48, 69 and 71, which differ only in their parameters.
uint32_t INoticeTextId(uint32_t code)
{
    switch (code)
    {
    case 43: return PARTY_TEXT_GENERIC;
    case 56: return PARTY_TEXT_NOT_LEADER;
    default: return TEXTSTRS;
    }
}

void* IFactory()
{
    return PartyCliContextCreate();
}

void IDestroySlot(void* context)
{
    PartyCliContextDestroy(static_cast<PartyCliContext*>(context));
}

// Lays the members out in one list: each player followed by the heroes that player owns, then
// henchmen, then minions. With players 5 and 9, hero agent 70 owned by 9 and henchman agent 31,
// the positions are 0: player 5, 1: player 9, 2: agent 70, 3: agent 31. A hero whose owner is not
// among the players gets no position. The two indexes map ids back to positions.
void IRebuildMembers(PartyRec* party)
{
    party->members.clear();
    party->agentIndex.clear();
    party->playerIndex.clear();
    party->members.reserve(party->players.size() + party->henchmen.size() + party->heroes.size() +
                           party->minions.size());
    auto addAgent = [party](uint32_t agent)
    {
        const uint32_t position = (uint32_t)party->members.size();
        party->members.push_back({position, PARTY_MEMBER_AGENT, agent});
        party->agentIndex.push_back({agent, position});
    };
    for (const PartyPlayer& player : party->players)
    {
        const uint32_t position = (uint32_t)party->members.size();
        party->members.push_back({position, PARTY_MEMBER_PLAYER, player.playerId});
        party->playerIndex.push_back({player.playerId, position});
        for (const PartyHero& hero : party->heroes)
            if (hero.ownerPlayerId == player.playerId)
                addAgent(hero.agentId);
    }
    for (const PartyHenchman& henchman : party->henchmen)
        addAgent(henchman.agentId);
    for (uint32_t minion : party->minions)
        addAgent(minion);
    auto byId = [](const PartyIndexPair& a, const PartyIndexPair& b) { return a.id < b.id; };
    // IFindIndexed searches by halving, so both indexes must be sorted by id. The example above
    // gives (31, 3), (70, 2). A stable sort keeps equal ids in position order, so the search finds
    // the earliest.
    std::stable_sort(party->agentIndex.begin(), party->agentIndex.end(), byId);
    std::stable_sort(party->playerIndex.begin(), party->playerIndex.end(), byId);
    party->changed = false;
}

// Access to the member list goes through here, so that a changed record is rebuilt before it is
// read. A rebuild refills the vector, so member pointers handed out earlier must not be kept
// across a change.
PartyRec* IMembers(uint32_t partyId)
{
    PartyRec* party = PartyFind(partyId);
    if (party && party->changed)
        IRebuildMembers(party);
    return party;
}

// The index must belong to the same party, because its positions refer to that party's member
// list. lower_bound gives the first id not below the one sought, hence the test for equality.
const PartyMember* IFindIndexed(PartyRec* party, const std::vector<PartyIndexPair>& index, uint32_t id)
{
    auto at = std::lower_bound(index.begin(), index.end(), id,
                               [](const PartyIndexPair& pair, uint32_t key) { return pair.id < key; });
    if (at == index.end() || at->id != id || at->position >= party->members.size())
        return nullptr;
    return &party->members[at->position];
}

void IListIds(const std::vector<PartyRec*>& list, TArray<uint32_t>* ids)
{
    ids->Reserve(list.size());
    for (const PartyRec* party : list)
        ids->Add(party->partyId);
}

// Empties the context in place, without replacing it. The lists of plain pointers are cleared
// before the table that owns the records. The lock count is set directly to 0, so the lock message
// PartyReleaseMembershipLock would send is not sent here.
void IClearState(PartyCliContext* ctx)
{
    PartyDeleteBattleEntries();
    ctx->building.reset();
    ctx->incoming.clear();
    ctx->outgoing.clear();
    ctx->parties.clear();
    ctx->own = nullptr;
    ctx->flags = 0;
    ctx->membershipLocks = 0;
    ctx->waitState = 0;
    ctx->markedPlayers.clear();
    PartySearchReset(&ctx->search);
    ctx->listInfo.values.Clear();
    ctx->listInfo.records.Clear();
    // Clears bit 0 only; the other context flags survive a reset.
    ctx->contextFlags &= ~1u;
}
} // namespace

// ---- Context ---------------------------------------------------------------------------------

PartyCliContext* PartyCliContextCreate()
{
    return new PartyCliContext();
}

void PartyCliContextDestroy(PartyCliContext* context)
{
    delete context;
}

// Returns whatever the slot holds, with no check; PartyCtx is the variant for callers that need a
// context.
PartyCliContext* PartyCliContextGet()
{
    return static_cast<PartyCliContext*>(PropGetSlot(PROP_SLOT_PARTY));
}

// Hands the slot the pair that makes and deletes the context, so its lifetime follows the slot's.
unsigned PartyCliContextRegister()
{
    PropRegisterFactory(PROP_SLOT_PARTY, IFactory);
    return PropRegisterDestroy(PROP_SLOT_PARTY, IDestroySlot);
}

PartyCliContext* PartyCtx()
{
    PartyCliContext* ctx = PartyCliContextGet();
    ASSERT(ctx);
    return ctx;
}

void PartyCliSetViewProc(PartyCliViewProc proc)
{
    s_partyView = proc;
}

// Null removes the callbacks. The table is copied, so the caller's need not outlive the call.
void PartyCliSetTournaments(const PartyCliTournaments* tournaments)
{
    s_partyTournaments = tournaments ? *tournaments : PartyCliTournaments{};
}

void PartyRefreshView(uint32_t agent)
{
    if (s_partyView)
        s_partyView(agent);
}

void PartyTournamentUpdate()
{
    if (s_partyTournaments.update)
        s_partyTournaments.update();
}

// Without a find callback no tournament is known and *flagged stays false.
bool PartyTournamentFind(uint32_t tournament, bool* flagged)
{
    *flagged = false;
    return s_partyTournaments.find && s_partyTournaments.find(tournament, flagged);
}

// The id is the index into the party table, and 0 selects the own party. Null comes back for an id
// past the end, an empty slot, or no own party.
PartyRec* PartyFind(uint32_t partyId)
{
    PartyCliContext* ctx = PartyCtx();
    if (!partyId)
        return ctx->own;
    return partyId < ctx->parties.size() ? ctx->parties[partyId].get() : nullptr;
}

// The reverse of PartyFind's rule, for ids put into messages: if the own party is 12, then 12
// becomes 0 and 13 stays 13.
uint32_t PartyShownId(uint32_t partyId)
{
    const PartyRec* own = PartyCtx()->own;
    return own && own->partyId == partyId ? 0 : partyId;
}

void PartyMarkChanged(PartyRec* party)
{
    party->changed = true;
}

// Takes at most four words; nothing checks this, so callers must keep to it. The payload lives on
// the stack and is gone after the call, so a receiver has to copy what it wants to keep. With no
// words the message carries 0 in place of a pointer.
void PartyBroadcast(uint32_t msg, std::initializer_list<uintptr_t> words)
{
    uintptr_t payload[4] = {};
    unsigned at = 0;
    for (uintptr_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, at ? (uintptr_t)payload : 0, 0);
}

// With no game connection the record is dropped silently.
void PartySendRecord(const void* record, unsigned bytes)
{
    if (MsgConn* conn = GcGameCmdGetConn())
        MsgConnSend(conn, bytes, record);
}

// Takes at most eight words and sends only those given: three words make a record of 12 bytes.
void PartySend(std::initializer_list<uint32_t> words)
{
    uint32_t record[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        record[at++] = w;
    PartySendRecord(record, at * 4);
}

// Locks nest, and only the step from 0 to 1 is announced. Each take needs its own release.
void PartyTakeMembershipLock()
{
    if (++PartyCtx()->membershipLocks == 1)
        PartyBroadcast(PARTY_MSG_MEMBERSHIP_LOCK, {1});
}

// Only the last release is announced: after two takes, the first release leaves the count at 1 and
// is silent, the second reaches 0 and broadcasts. The early return keeps the unsigned count from
// wrapping below 0.
bool PartyReleaseMembershipLock()
{
    PartyCliContext* ctx = PartyCtx();
    if (!ctx->membershipLocks)
    {
        LogMsg(LOG_ERROR, "Party: a membership lock released while none is held");
        return false;
    }
    if (!--ctx->membershipLocks)
        PartyBroadcast(PARTY_MSG_MEMBERSHIP_LOCK, {0});
    return true;
}

void PartyDeleteBattleEntries()
{
    PartyCtx()->battleEntries.clear();
}

// An entry naming a tournament that cannot be found is hidden whatever its kind. Kind 6 then needs
// an unflagged tournament, kinds 7 and 8 a flagged one; with tournament 0 these three stay hidden,
// as known is false. Other kinds are shown.
bool PartyBattleEntryVisible(const PartyBattleEntry& entry)
{
    bool flagged = false;
    const bool known = entry.tournament && PartyTournamentFind(entry.tournament, &flagged);
    if (entry.tournament && !known)
        return false;
    if (entry.kind == 6)
        return known && !flagged;
    if (entry.kind == 7 || entry.kind == 8)
        return known && flagged;
    return true;
}

// The code chooses the string and, for a few codes, the parameters encoded with it. Codes 47 and
// 48 carry the mission's level range, 69 its party size less the adjustment (8 and 2 would give
// 6), 71 another encoded string.
const uint16_t* PartyNoticeText(uint32_t code)
{
    ASSERT(code < PARTY_NOTICE_CODES);
    uint32_t id = INoticeTextId(code);
    if (id == TEXTSTRS)
        id = PARTY_TEXT_GENERIC;
    const uint32_t mission = MissionCliGetMission();
    // The mission number is checked before the lookup. Without data, codes 47, 48 and 69 fall
    // through to the text without parameters.
    const ConstMissionClientData* data =
        (code == 47 || code == 48 || code == 69) && mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    // The arguments are pairs of parameter id and value, and the closing 0 ends the list.
    if ((code == 47 || code == 48) && data)
        return TextEncodeStringArgs(id, TEXT_PARAM_NUMBER_FIRST, data->levelMin, TEXT_PARAM_NUMBER_FIRST + 1,
                                    data->levelMax, 0);
    if (code == 69 && data)
        return TextEncodeStringArgs(id, TEXT_PARAM_NUMBER_FIRST, data->partySize - data->partySizeAdjust, 0);
    if (code == 71)
        return TextEncodeStringArgs(id, TEXT_PARAM_CODED_FIRST, TextEncodeString(PARTY_TEXT_CODE_71_PARAM), 0);
    return TextEncodeString(id);
}

// The reason is only range-checked; each one gives the generic text.
const uint16_t* PartyReasonText(uint32_t reason)
{
    ASSERT(reason < PARTY_REASONS);
    return TextEncodeString(PARTY_TEXT_GENERIC);
}

// ---- Accessors -------------------------------------------------------------------------------

uint32_t PartyCliGetFlags()
{
    return PartyCtx()->flags;
}

uint32_t PartyCliGetPartyId()
{
    const PartyRec* own = PartyCtx()->own;
    return own ? own->partyId : 0;
}

int PartyCliIsLeader()
{
    return (PartyCtx()->flags & PARTY_FLAG_LEADER) ? 1 : 0;
}

int PartyCliIsLocked()
{
    return (PartyCtx()->flags & PARTY_FLAG_LOCKED) ? 1 : 0;
}

int PartyCliIsMembershipLocked()
{
    return PartyCtx()->membershipLocks > 0 ? 1 : 0;
}

unsigned PartyCliGetMembershipLockCount()
{
    return PartyCtx()->membershipLocks;
}

int PartyCliGetOptionFlag()
{
    return (PartyCtx()->flags & PARTY_FLAG_OPTION) ? 1 : 0;
}

int PartyCliGetFlag100()
{
    return (PartyCtx()->flags & PARTY_FLAG_100) ? 1 : 0;
}

int PartyCliIsWaiting()
{
    return PartyCtx()->waitState != 0 ? 1 : 0;
}

// The conditional applies to the whole "or": wait state 3 or bit 0 of mode is enough on its own.
// In state 3 PartyCliIsWaiting answers 1 as well.
int PartyCliIsInMatch()
{
    const PartyCliContext* ctx = PartyCtx();
    return ctx->waitState == 3 || (ctx->mode & 1) ? 1 : 0;
}

uint32_t PartyCliGetWaitState()
{
    return PartyCtx()->waitState;
}

// An unknown party counts 0, the same as a party with no players; the three counts below work
// alike.
unsigned PartyCliGetPlayerCount(uint32_t partyId)
{
    const PartyRec* party = PartyFind(partyId);
    return party ? (unsigned)party->players.size() : 0;
}

unsigned PartyCliGetHenchmanCount(uint32_t partyId)
{
    const PartyRec* party = PartyFind(partyId);
    return party ? (unsigned)party->henchmen.size() : 0;
}

unsigned PartyCliGetHeroCount(uint32_t partyId)
{
    const PartyRec* party = PartyFind(partyId);
    return party ? (unsigned)party->heroes.size() : 0;
}

unsigned PartyCliGetMinionCount(uint32_t partyId)
{
    const PartyRec* party = PartyFind(partyId);
    return party ? (unsigned)party->minions.size() : 0;
}

// Points into the party's own vector, so it holds only until that list changes. The same goes for
// the henchman, hero and minion getters.
const PartyPlayer* PartyCliGetPlayer(uint32_t partyId, unsigned index)
{
    const PartyRec* party = PartyFind(partyId);
    return party && index < party->players.size() ? &party->players[index] : nullptr;
}

const PartyHenchman* PartyCliGetHenchman(uint32_t partyId, unsigned index)
{
    const PartyRec* party = PartyFind(partyId);
    return party && index < party->henchmen.size() ? &party->henchmen[index] : nullptr;
}

const PartyHero* PartyCliGetHero(uint32_t partyId, unsigned index)
{
    const PartyRec* party = PartyFind(partyId);
    return party && index < party->heroes.size() ? &party->heroes[index] : nullptr;
}

const uint32_t* PartyCliGetMinion(uint32_t partyId, unsigned index)
{
    const PartyRec* party = PartyFind(partyId);
    return party && index < party->minions.size() ? &party->minions[index] : nullptr;
}

// *index is 0 both for the first player and for no match, so the result must be tested. The index
// is optional and fits PartyCliGetPlayer, not the flat list of PartyCliGetMember.
bool PartyCliFindPlayer(uint32_t partyId, uint32_t playerId, unsigned* index)
{
    if (index)
        *index = 0;
    const PartyRec* party = PartyFind(partyId);
    if (!party)
        return false;
    for (size_t at = 0; at < party->players.size(); ++at)
        if (party->players[at].playerId == playerId)
        {
            if (index)
                *index = (unsigned)at;
            return true;
        }
    return false;
}

bool PartyCliFindHenchman(uint32_t partyId, uint32_t agentId, unsigned* index)
{
    if (index)
        *index = 0;
    const PartyRec* party = PartyFind(partyId);
    if (!party)
        return false;
    for (size_t at = 0; at < party->henchmen.size(); ++at)
        if (party->henchmen[at].agentId == agentId)
        {
            if (index)
                *index = (unsigned)at;
            return true;
        }
    return false;
}

// Gives the owning player's id, not an index; *owner is 0 when the hero is not found.
bool PartyCliFindHero(uint32_t partyId, uint32_t agentId, uint32_t* owner)
{
    if (owner)
        *owner = 0;
    const PartyRec* party = PartyFind(partyId);
    if (!party)
        return false;
    for (const PartyHero& hero : party->heroes)
        if (hero.agentId == agentId)
        {
            if (owner)
                *owner = hero.ownerPlayerId;
            return true;
        }
    return false;
}

uint32_t PartyCliGetPartyValue(uint32_t partyId)
{
    const PartyRec* party = PartyFind(partyId);
    return party ? party->value : 0;
}

// The position counts through all kinds of member in the order IRebuildMembers sets, so it differs
// from the per-kind indexes.
const PartyMember* PartyCliGetMember(uint32_t partyId, unsigned position)
{
    PartyRec* party = IMembers(partyId);
    return party && position < party->members.size() ? &party->members[position] : nullptr;
}

// Finds heroes, henchmen and minions. Players are listed by player id and need
// PartyCliFindMemberByPlayer.
const PartyMember* PartyCliFindMemberByAgent(uint32_t partyId, uint32_t agentId)
{
    PartyRec* party = IMembers(partyId);
    return party ? IFindIndexed(party, party->agentIndex, agentId) : nullptr;
}

const PartyMember* PartyCliFindMemberByPlayer(uint32_t partyId, uint32_t playerId)
{
    PartyRec* party = IMembers(partyId);
    return party ? IFindIndexed(party, party->playerIndex, playerId) : nullptr;
}

// An unknown party answers 1, as an unknown player does.
int PartyCliPlayerHasFlag2(uint32_t partyId, uint32_t playerId)
{
    const PartyRec* party = PartyFind(partyId);
    if (!party)
        return 1;
    for (const PartyPlayer& player : party->players)
        if (player.playerId == playerId)
            return (player.flags & 2) ? 1 : 0;
    // The windows ask only about players they were shown; one that has gone counts as unknown.
    return 1;
}

bool PartyCliIsInOutgoingParty(uint32_t playerId)
{
    for (const PartyRec* party : PartyCtx()->outgoing)
        for (const PartyPlayer& player : party->players)
            if (player.playerId == playerId)
                return true;
    return false;
}

void PartyCliGetIncomingPartyIds(TArray<uint32_t>* ids)
{
    IListIds(PartyCtx()->incoming, ids);
}

void PartyCliGetOutgoingPartyIds(TArray<uint32_t>* ids)
{
    IListIds(PartyCtx()->outgoing, ids);
}

// Counts back from the newest mark: with markedPlayers holding 2, 5, 1, n = 0 gives player index 1
// and n = 2 gives index 2. An index past the end of the own party's players yields null.
const PartyPlayer* PartyCliGetMarkedPlayer(unsigned n)
{
    PartyCliContext* ctx = PartyCtx();
    if (n >= ctx->markedPlayers.size() || !ctx->own)
        return nullptr;
    const uint32_t index = ctx->markedPlayers[ctx->markedPlayers.size() - 1 - n];
    return index < ctx->own->players.size() ? &ctx->own->players[index] : nullptr;
}

// Reads the slot as it is: it can be empty, and the visibility rule is not applied.
const PartyBattleEntry* PartyCliGetBattleEntry(unsigned index)
{
    const PartyCliContext* ctx = PartyCtx();
    return index < ctx->battleEntries.size() ? ctx->battleEntries[index].get() : nullptr;
}

// The caller starts the cursor at 0 and passes it back unchanged. It is advanced before the entry
// is tested, so if slot 0 is hidden and slot 1 visible, the first call returns slot 1 and leaves
// the cursor at 2.
const PartyBattleEntry* PartyCliBattleEntryIterate(unsigned* cursor)
{
    const PartyCliContext* ctx = PartyCtx();
    while (*cursor < ctx->battleEntries.size())
    {
        const PartyBattleEntry* entry = ctx->battleEntries[(*cursor)++].get();
        if (entry && PartyBattleEntryVisible(*entry))
            return entry;
    }
    return nullptr;
}

// Counts the filled slots, hidden entries included, so it can exceed what
// PartyCliBattleEntryIterate returns.
unsigned PartyCliGetBattleEntryCount()
{
    unsigned count = 0;
    for (const auto& entry : PartyCtx()->battleEntries)
        count += entry != nullptr;
    return count;
}

// Sets or, with value 0, clears a player's marker in the own party. markedPlayers holds indexes
// into the player list, oldest mark first, each player at most once. An unknown player or no own
// party changes nothing.
void PartyCliSetPlayerMarker(uint32_t playerId, uint32_t value)
{
    PartyCliContext* ctx = PartyCtx();
    if (!ctx->own)
        return;
    std::vector<PartyPlayer>& players = ctx->own->players;
    uint32_t index = 0;
    while (index < players.size() && players[index].playerId != playerId)
        ++index;
    if (index == players.size())
        return;
    PartyPlayer& player = players[index];
    bool wasNewest = false;
    // The old mark is taken out before a new one is added, so marking a player again moves them to
    // the newest place. Whether it was the newest has to be noted before the erase.
    if (player.marker)
    {
        auto at = std::find(ctx->markedPlayers.begin(), ctx->markedPlayers.end(), index);
        if (at != ctx->markedPlayers.end())
        {
            wasNewest = at + 1 == ctx->markedPlayers.end();
            ctx->markedPlayers.erase(at);
        }
    }
    player.marker = value;
    if (value)
    {
        ctx->markedPlayers.push_back(index);
        PartyBroadcast(PARTY_MSG_MARKER, {playerId, value, 0});
        return;
    }
    // Clearing the newest mark brings back the one before it. If player 5 and then player 9 were
    // marked, clearing 9 announces player 5 with its marker and 9 as the one cleared. Clearing 5
    // instead leaves 9 the newest, and the message names only 5.
    if (wasNewest && !ctx->markedPlayers.empty())
    {
        const PartyPlayer& newest = players[ctx->markedPlayers.back()];
        PartyBroadcast(PARTY_MSG_MARKER, {newest.playerId, newest.marker, playerId});
    }
    else
        PartyBroadcast(PARTY_MSG_MARKER, {0, 0, playerId});
}

// Unlike the other calls here, this one makes a record for a party id not yet known. An agent
// already listed is ignored without a message.
void PartyCliAddMinion(uint32_t partyId, uint32_t agentId)
{
    PartyCliContext* ctx = PartyCtx();
    PartyRec* party = PartyFind(partyId);
    if (!party)
    {
        if (!partyId || partyId > 0xFFFF)
            return; // the own party is never made here; ids are 16-bit on the wire
        // Ids are indexes, so the table must reach the id itself: id 300 needs 301 slots. The new
        // ones in between stay null, which PartyFind reports as no party.
        if (ctx->parties.size() <= partyId)
            ctx->parties.resize(partyId + 1);
        ctx->parties[partyId] = std::make_unique<PartyRec>();
        party = ctx->parties[partyId].get();
        party->partyId = partyId;
    }
    if (std::find(party->minions.begin(), party->minions.end(), agentId) != party->minions.end())
        return;
    party->minions.push_back(agentId);
    // Marked before the broadcast, so a receiver that asks for the members gets a list with the
    // new minion.
    PartyMarkChanged(party);
    // The second word points at the stored id inside the vector, which the next change to the list
    // may move.
    PartyBroadcast(PARTY_MSG_MINION_ADDED, {PartyShownId(party->partyId), (uintptr_t)&party->minions.back()});
    PartyRefreshView(agentId);
}

void PartyCliRemoveMinion(uint32_t partyId, uint32_t agentId)
{
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return;
    auto at = std::find(party->minions.begin(), party->minions.end(), agentId);
    if (at != party->minions.end())
        party->minions.erase(at);
    // Reached even if the agent was not listed: the message and the view refresh go out either
    // way.
    PartyMarkChanged(party);
    PartyBroadcast(PARTY_MSG_MINION_REMOVED, {PartyShownId(party->partyId), agentId});
    PartyRefreshView(agentId);
}

// The context object itself stays, so pointers from PartyCliContextGet remain good, while pointers
// to its parties, players and battle entries do not.
void PartyCliReset()
{
    IClearState(PartyCtx());
}
