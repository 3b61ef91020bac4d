/*
 * Keeps the client's view of each agent's professions, attribute ranks and attribute points,
 * showing a rank change before the server has answered it. Both tables live in the client context
 * as vectors sorted by agent. Server messages create and fill the entries; an increase or decrease
 * is applied at once, queued as a pending modification and sent with a sequence number. Server
 * values that arrive meanwhile get the pending modifications laid over them, and the ack takes the
 * oldest one off again. The sorted attribute list and its bit masks must change together, and
 * frame messages announce changes to the user interface.
 */
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstChar.h"

#include <algorithm>
#include <cstring>

namespace
{
struct CharMsgAttribAck
{
    uint32_t id, agent, sequence;
};
struct CharMsgAttribCreate
{
    uint32_t id, agent, pointsAvail, pointsTotal;
};
// Shared layout of three messages that carry one number for an agent: points available, points
// total and the secondary profession bits.
struct CharMsgAttribValue
{
    uint32_t id, agent, value;
};
// The words hold three runs of equal length: attribute ids, base ranks, then values. With count 6,
// words 0-1 are ids, 2-3 their ranks and 4-5 their values.
struct CharMsgAttribList
{
    uint32_t id, agent, count, words[48];
};
struct CharMsgAttribOne
{
    uint32_t id, agent, attrib, baseValue, value;
};
// The sequence identifies the request: the ack returns the same number, which is matched against
// the oldest pending modification.
struct CharMsgAttribRequest
{
    uint32_t id, agent, sequence, attrib;
};
struct CharMsgProfessions
{
    uint32_t id, agent, primary, secondary, reserved;
};

std::vector<CharAttribState>& IStates()
{
    return CharCliGetContext()->tables.attribs;
}

// Binary search, so the vector must stay sorted by agent. When the agent is absent, the iterator
// is the place where inserting it keeps that order; it may be the end, so check found before
// dereferencing.
std::vector<CharAttribState>::iterator IStateAt(uint32_t agent, bool* found)
{
    std::vector<CharAttribState>& states = IStates();
    auto at = std::lower_bound(states.begin(), states.end(), agent,
                               [](const CharAttribState& s, uint32_t a) { return s.agent < a; });
    *found = at != states.end() && at->agent == agent;
    return at;
}

// The pointer leads into the vector, so inserting or erasing any agent's state invalidates it.
CharAttribState* IStateFind(uint32_t agent)
{
    bool found = false;
    auto at = IStateAt(agent, &found);
    return found ? &*at : nullptr;
}

CharAttribState* IStateOrLog(uint32_t agent, const char* operation)
{
    CharAttribState* state = IStateFind(agent);
    if (!state)
        LogMsg(2, "%s (agent %u): no attribute state", operation, agent);
    return state;
}

// Same contract as IStateAt, for the profession table: without a match, the iterator is the
// insertion point.
std::vector<CharProfession>::iterator IProfessionAt(uint32_t agent, bool* found)
{
    std::vector<CharProfession>& list = CharCliGetContext()->tables.professions;
    auto at = std::lower_bound(list.begin(), list.end(), agent,
                               [](const CharProfession& p, uint32_t a) { return p.agent < a; });
    *found = at != list.end() && at->agent == agent;
    return at;
}

const CharProfession* IProfessionFind(uint32_t agent)
{
    bool found = false;
    auto at = IProfessionAt(agent, &found);
    return found ? &*at : nullptr;
}

// An agent's two professions, looked up once per operation (0: none).
struct CharProfessionPair
{
    uint32_t primary, secondary;
};

// An agent without an entry gives the pair 0/0, which qualifies for no attribute.
CharProfessionPair IProfessionsOf(uint32_t agent)
{
    const CharProfession* p = IProfessionFind(agent);
    return p ? CharProfessionPair{p->primary, p->secondary} : CharProfessionPair{0, 0};
}

// The attributes a character of the professions holds, as masks of attribute ids: those of the
// primary profession, and those of the secondary one that are not primary attributes. Built once
// for every pair, so that refreshing an attribute list costs a few bit operations.
struct CharQualifyMasks
{
    uint64_t primary, secondary;
};
static_assert(CHAR_ATTRIB_IDS <= 64);

// The table is flat, with one row per primary profession: the pair (1, 2) sits at index
// CHAR_PROFESSION_COUNT + 2.
const CharQualifyMasks& IQualifyMasks(const CharProfessionPair& p)
{
    static const auto s_masks = []
    {
        std::vector<CharQualifyMasks> masks(CHAR_PROFESSION_COUNT * CHAR_PROFESSION_COUNT);
        uint64_t of[CHAR_PROFESSION_COUNT] = {}, nonPrimary = 0;
        for (unsigned attrib = 0; attrib < CHAR_ATTRIB_IDS; ++attrib)
        {
            // Profession 0 means none, so its mask stays empty and index 0 of either side adds
            // nothing.
            const uint32_t profession = ConstAttribGetProfession(attrib);
            if (profession && profession < CHAR_PROFESSION_COUNT)
                of[profession] |= 1ull << attrib;
            if (!ConstAttribIsPrimary(attrib))
                nonPrimary |= 1ull << attrib;
        }
        for (unsigned primary = 0; primary < CHAR_PROFESSION_COUNT; ++primary)
            for (unsigned secondary = 0; secondary < CHAR_PROFESSION_COUNT; ++secondary)
            {
                // Removing the first mask matters when both professions are equal: the secondary
                // mask then becomes empty, and no attribute is counted on both sides.
                const uint64_t first = of[primary];
                masks[primary * CHAR_PROFESSION_COUNT + secondary] = {first, of[secondary] & nonPrimary & ~first};
            }
        return masks;
    }();
    // A profession beyond the table holds nothing, as none.
    const uint32_t primary = p.primary < CHAR_PROFESSION_COUNT ? p.primary : 0;
    const uint32_t secondary = p.secondary < CHAR_PROFESSION_COUNT ? p.secondary : 0;
    return s_masks[primary * CHAR_PROFESSION_COUNT + secondary];
}

// May a character of these professions hold the attribute?
bool IQualifies(const CharProfessionPair& p, unsigned attrib)
{
    const CharQualifyMasks& m = IQualifyMasks(p);
    return ((m.primary | m.secondary) >> attrib) & 1;
}

void IBroadcastPoints(const CharAttribState& state)
{
    const uint32_t payload[2] = {state.agent, (uint32_t)state.pointsAvail};
    FrameBroadcastMsg(CHAR_MSG_ATTRIB_POINTS, (uintptr_t)payload, 0);
}

// The payload carries the address of the live record, not a copy. It points into the state vector,
// so a receiver should read it during the broadcast and not keep it.
void IBroadcastRecord(const CharAttribState& state, unsigned attrib)
{
    const uintptr_t payload[2] = {state.agent, (uintptr_t)&state.attrib[attrib]};
    FrameBroadcastMsg(CHAR_MSG_ATTRIB_CHANGED, (uintptr_t)payload, 0);
}

// Reads the record's attrib and baseValue, so both must be set before the call. A cost of -1 marks
// an attribute that can't be raised, because its rank is above the maximum or the professions
// don't give it. The refund is filled in either way, so ranks left over from a former profession
// can still be lowered.
void IUpdateCost(const CharProfessionPair& professions, CharAttrib* a)
{
    a->refund = CharDataAttribGetRefund((unsigned)std::min(a->baseValue, (int32_t)CHAR_ATTRIB_RANK_MAX));
    a->cost = a->baseValue > (int32_t)CHAR_ATTRIB_RANK_MAX
                  ? -1
                  : CharDataAttribGetRankCost((unsigned)a->baseValue);
    if (!IQualifies(professions, a->attrib))
        a->cost = -1;
}

// Released numbers are reused first, the latest released one before the others. With nextSequence
// at 2 and 0 released by an ack, the next two requests get 0 and then 2.
uint32_t IAllocSequence(CharAttribState* state)
{
    if (!state->freeSequences.empty())
    {
        const uint32_t sequence = state->freeSequences.back();
        state->freeSequences.pop_back();
        return sequence;
    }
    return state->nextSequence++;
}

// One bit per attribute id, the state of zeroMask when no record holds anything.
constexpr uint64_t kAllAttribs = (1ull << CHAR_ATTRIB_IDS) - 1;

// Must run after every change of a record's values: IRefresh trusts zeroMask, and a stale bit
// would drop an attribute that still has ranks or keep an empty one listed. The bit is set only
// when both base rank and value are 0.
void INoteValues(CharAttribState* state, unsigned attrib)
{
    const CharAttrib& a = state->attrib[attrib];
    if (!a.baseValue && !a.value)
        state->zeroMask |= 1ull << attrib;
    else
        state->zeroMask &= ~(1ull << attrib);
}

// Applies a new modification and trims its deltas to what was really applied, so that IUndo later
// takes back exactly that much. With 3 points available, a pointsDelta of -5 is stored as -3. The
// price is not refreshed here; callers run IUpdateCost afterwards.
void IApply(CharAttribState* state, CharAttribMod* m)
{
    CharAttrib& a = state->attrib[m->attrib];
    if (m->baseDelta < 0 && a.baseValue + m->baseDelta < 0)
        m->baseDelta = -a.baseValue;
    if (m->pointsDelta < 0 && state->pointsAvail + m->pointsDelta < 0)
        m->pointsDelta = -state->pointsAvail;
    a.baseValue += m->baseDelta;
    a.value += m->baseDelta;
    state->pointsAvail += m->pointsDelta;
    INoteValues(state, m->attrib);
    IBroadcastPoints(*state);
}

// The record's price and refund follow its new rank, so that the next request is priced right.
void IUndo(CharAttribState* state, const CharAttribMod& m)
{
    CharAttrib& a = state->attrib[m.attrib];
    // Subtracting the delta reverses either direction: rank 6 with delta +1 returns to 5, and 3
    // points with delta -4 return to 7. The floor of 0 is needed because server values may have
    // replaced the numbers since the modification was applied.
    a.baseValue = std::max(0, a.baseValue - m.baseDelta);
    a.value = std::max(0, a.value - m.baseDelta);
    state->pointsAvail = std::max(0, state->pointsAvail - m.pointsDelta);
    INoteValues(state, m.attrib);
    IUpdateCost(IProfessionsOf(state->agent), &a);
    IBroadcastPoints(*state);
}

// A record set from the server's values, with the pending modifications of it laid over.
void ISetRecord(CharAttribState* state, const CharProfessionPair& professions, unsigned attrib,
                int32_t base, int32_t value)
{
    CharAttrib& a = state->attrib[attrib];
    a.attrib = attrib;
    a.baseValue = base;
    a.value = value;
    // Modifications are laid over in request order, oldest first. A server rank of 4 with two
    // pending increases is stored as 6, and each ack then takes one off. A decrease larger than
    // the remaining rank is trimmed in the queue too, keeping the later undo in step.
    for (CharAttribMod& m : state->mods)
        if (m.attrib == attrib)
        {
            if (m.baseDelta < 0 && a.baseValue + m.baseDelta < 0)
                m.baseDelta = -a.baseValue;
            a.baseValue += m.baseDelta;
            a.value += m.baseDelta;
        }
    IUpdateCost(professions, &a);
    INoteValues(state, attrib);
}

// Keeps attribList in ascending id order and listedMask in step with it. Returns false and changes
// nothing if the attribute is already listed, so repeated ids are harmless to the list.
bool IListInsert(CharAttribState* state, unsigned attrib)
{
    if ((state->listedMask >> attrib) & 1)
        return false;
    state->attribList.insert(std::lower_bound(state->attribList.begin(), state->attribList.end(), attrib), attrib);
    state->listedMask |= 1ull << attrib;
    return true;
}

// The attribute must be listed, which the assertion checks. The record itself keeps its contents;
// only the list entry and its mask bit go.
void IListRemove(CharAttribState* state, unsigned attrib)
{
    auto at = std::lower_bound(state->attribList.begin(), state->attribList.end(), attrib);
    ASSERT(at != state->attribList.end() && *at == attrib);
    state->attribList.erase(at);
    state->listedMask &= ~(1ull << attrib);
}

// Brings the list in line with the professions: drops what they no longer give, then adds what
// they newly give at rank 0. An attribute that still has ranks stays listed even when the
// professions don't give it. Running it again without other changes does nothing.
void IRefresh(CharAttribState* state)
{
    const CharProfessionPair professions = IProfessionsOf(state->agent);
    const CharQualifyMasks& masks = IQualifyMasks(professions);
    // Attributes the professions do not give leave the list once they are back at 0, highest
    // first.
    uint64_t drop = state->listedMask & ~(masks.primary | masks.secondary) & state->zeroMask;
    while (drop)
    {
        // The index of the highest set bit: for a mask with bits 5 and 2 set, the loop yields 5
        // and then 2. The builtin is undefined for 0, which the loop condition rules out.
        const unsigned attrib = 63u - (unsigned)__builtin_clzll(drop);
        drop &= ~(1ull << attrib);
        IListRemove(state, attrib);
        const uint32_t payload[2] = {state->agent, attrib};
        FrameBroadcastMsg(CHAR_MSG_ATTRIB_LEFT, (uintptr_t)payload, 0);
    }
    // New attributes of the primary profession first, then of the secondary one, each in its
    // profession's order of the attribute table.
    const uint32_t order[2] = {professions.primary, professions.secondary};
    const uint64_t given[2] = {masks.primary, masks.secondary};
    for (unsigned side = 0; side < 2; ++side)
    {
        // The usual case, nothing new on this side, skips the walk through the attribute table.
        if (!(given[side] & ~state->listedMask))
            continue;
        unsigned cursor = 0;
        // The walk ends when the returned id is outside the valid range. It visits the whole
        // profession, so the mask test below filters out listed attributes and the secondary
        // profession's primary ones.
        for (uint32_t attrib = ConstAttribNextOfProfession(order[side], &cursor); attrib < CHAR_ATTRIB_IDS;
             attrib = ConstAttribNextOfProfession(order[side], &cursor))
            if (((given[side] & ~state->listedMask) >> attrib) & 1)
            {
                IListInsert(state, attrib);
                ISetRecord(state, professions, attrib, 0, 0);
                IBroadcastRecord(*state, attrib);
            }
    }
}

void ISendRequest(uint32_t id, uint32_t agent, uint32_t sequence, uint32_t attrib)
{
    const CharMsgAttribRequest msg = {id, agent, sequence, attrib};
    CharCliSend(&msg, sizeof(msg));
}

// ---- Received messages ------------------------------------------------------------------------

int ICharRecvAttribAck(const void* msg, void*)
{
    const CharMsgAttribAck* m = (const CharMsgAttribAck*)msg;
    CharAttribState* state = IStateFind(m->agent);
    if (!state)
        return 1;
    if (state->mods.empty() || state->mods[0].sequence != m->sequence)
    {
        LogMsg(2, "CharAttribAck (agent %u, sequence %u): not the oldest pending change", m->agent,
               m->sequence);
        return 1;
    }
    // A copy, so the modification doesn't depend on the queue entry erased below.
    const CharAttribMod mod = state->mods[0];
    IUndo(state, mod);
    state->mods.erase(state->mods.begin());
    // The number may be handed out again from here on, which is why it is released only once its
    // modification has left the queue.
    state->freeSequences.push_back(m->sequence);
    return 1;
}

// Creation never overwrites: an existing state must be released before the agent can get a new
// one. The insertion point found by the search keeps the vector sorted.
int ICharRecvAttribCreate(const void* msg, void*)
{
    const CharMsgAttribCreate* m = (const CharMsgAttribCreate*)msg;
    bool found = false;
    auto at = IStateAt(m->agent, &found);
    if (found || m->agent >= CHAR_AGENT_LIMIT)
    {
        LogMsg(2, "CharAttribCreate (agent %u): state exists or agent out of range", m->agent);
        return 1;
    }
    // The 51 records start zeroed; a record takes its id when it is first set.
    CharAttribState state{};
    state.zeroMask = kAllAttribs;
    state.agent = m->agent;
    state.pointsAvail = (int32_t)m->pointsAvail;
    state.pointsTotal = (int32_t)m->pointsTotal;
    IStates().insert(at, std::move(state));
    return 1;
}

int ICharRecvAttribPoints(const void* msg, void*)
{
    const CharMsgAttribValue* m = (const CharMsgAttribValue*)msg;
    CharAttribState* state = IStateOrLog(m->agent, "CharAttribPoints");
    if (!state)
        return 1;
    state->pointsAvail = (int32_t)m->value;
    // The pending costs and refunds are laid over the server's number, as ISetRecord does for
    // ranks. With 10 from the server and pending deltas of -4 and +2, 8 points remain available. A
    // cost beyond what is left is trimmed in the queue, so the undo returns only what was taken.
    for (CharAttribMod& mod : state->mods)
    {
        if (mod.pointsDelta < 0 && state->pointsAvail + mod.pointsDelta < 0)
            mod.pointsDelta = -state->pointsAvail;
        state->pointsAvail += mod.pointsDelta;
    }
    const uint32_t payload[2] = {m->agent, m->value};
    FrameBroadcastMsg(CHAR_MSG_ATTRIB_POINTS, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecvAttribTotal(const void* msg, void*)
{
    const CharMsgAttribValue* m = (const CharMsgAttribValue*)msg;
    CharAttribState* state = IStateOrLog(m->agent, "CharAttribTotal");
    if (!state)
        return 1;
    state->pointsTotal = (int32_t)m->value;
    const uint32_t payload[2] = {m->agent, m->value};
    FrameBroadcastMsg(CHAR_MSG_ATTRIB_TOTAL, (uintptr_t)payload, 0);
    return 1;
}

// Replaces all records with the server's, discarding pending modifications instead of laying them
// over the new values.
int ICharRecvAttribList(const void* msg, void*)
{
    const CharMsgAttribList* m = (const CharMsgAttribList*)msg;
    CharAttribState* state = IStateOrLog(m->agent, "CharAttribList");
    if (!state)
        return 1;
    const unsigned n = m->count / 3;
    // Every entry is checked before anything is changed, so a rejected message leaves the state as
    // it was.
    for (unsigned at = 0; at < n; ++at)
        if (m->words[at] >= CHAR_ATTRIB_IDS || m->words[n + at] > CHAR_ATTRIB_RANK_MAX)
        {
            LogMsg(2, "CharAttribList (agent %u, attrib %u, rank %u): out of range", m->agent, m->words[at],
                   m->words[n + at]);
            return 1;
        }
    // Undoing gives the spent points back to pointsAvail, which this message doesn't carry, and
    // frees the sequence numbers. An ack that still arrives for one of these requests no longer
    // finds its modification.
    for (const CharAttribMod& mod : state->mods)
    {
        state->freeSequences.push_back(mod.sequence);
        IUndo(state, mod);
    }
    state->mods.clear();
    // Records, list and both masks are reset together. Clearing the queue beforehand also keeps
    // ISetRecord from applying old modifications to the new ranks.
    for (CharAttrib& a : state->attrib)
        a = CharAttrib{};
    state->attribList.clear();
    state->listedMask = 0;
    state->zeroMask = kAllAttribs;
    for (unsigned at = 0; at < n; ++at)
    {
        const unsigned attrib = m->words[at];
        IListInsert(state, attrib);
        ISetRecord(state, IProfessionsOf(m->agent), attrib, (int32_t)m->words[n + at],
                   (int32_t)m->words[2 * n + at]);
        IBroadcastRecord(*state, attrib);
    }
    // Adds attributes the professions give but the message left out, and drops those sent with 0
    // that the professions don't give.
    IRefresh(state);
    return 1;
}

int ICharRecvAttribOne(const void* msg, void*)
{
    const CharMsgAttribOne* m = (const CharMsgAttribOne*)msg;
    CharAttribState* state = IStateOrLog(m->agent, "CharAttribSet");
    if (!state)
        return 1;
    if (m->attrib >= CHAR_ATTRIB_IDS || m->baseValue > CHAR_ATTRIB_RANK_MAX)
    {
        LogMsg(2, "CharAttribSet (agent %u, attrib %u, rank %u): out of range", m->agent, m->attrib,
               m->baseValue);
        return 1;
    }
    const CharProfessionPair professions = IProfessionsOf(m->agent);
    // The attribute is listed even if the professions don't give it. When its rank and value are
    // both 0, the refresh at the end takes it off again, after the record has been announced.
    IListInsert(state, m->attrib);
    ISetRecord(state, professions, m->attrib, (int32_t)m->baseValue, (int32_t)m->value);
    IBroadcastRecord(*state, m->attrib);
    IRefresh(state);
    return 1;
}

int ICharRecvProfessionBits(const void* msg, void*)
{
    const CharMsgAttribValue* m = (const CharMsgAttribValue*)msg;
    bool found = false;
    auto at = IProfessionAt(m->agent, &found);
    if (!found)
    {
        LogMsg(2, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
               (int)m->agent, (int)m->value);
        return 1;
    }
    at->secondaryBits = m->value;
    const uint32_t payload[2] = {m->agent, m->value};
    FrameBroadcastMsg(CHAR_MSG_PROFESSION_BITS, (uintptr_t)payload, 0);
    return 1;
}

// The only handler that creates a profession entry. It doesn't need an attribute state: the
// professions are stored anyway, and the refresh runs only if a state exists. The secondary bits
// of an existing entry are left alone.
int ICharRecvProfessions(const void* msg, void*)
{
    const CharMsgProfessions* m = (const CharMsgProfessions*)msg;
    if (m->agent >= CHAR_AGENT_LIMIT || m->primary >= CHAR_PROFESSION_COUNT ||
        m->secondary >= CHAR_PROFESSION_COUNT)
    {
        LogMsg(2, "CharProfessions (agent %u, %u/%u): out of range", m->agent, m->primary, m->secondary);
        return 1;
    }
    bool found = false;
    auto at = IProfessionAt(m->agent, &found);
    // The search's iterator is the sorted insertion point; insert returns a new one, since the old
    // may be invalid after the vector grows.
    if (!found)
        at = CharCliGetContext()->tables.professions.insert(at, {m->agent, 0, 0, 0});
    at->primary = m->primary;
    at->secondary = m->secondary;
    const uint32_t payload[3] = {m->agent, m->primary, m->secondary};
    FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)payload, 0);
    if (CharAttribState* state = IStateFind(m->agent))
        IRefresh(state);
    return 1;
}

// Pairs each message id with its handler. The handlers return 1 on every path, including when they
// reject a message.
const CharRecvHandler s_charAttribRows[] = {
    {54, ICharRecvAttribAck},    {55, ICharRecvAttribCreate}, {56, ICharRecvAttribPoints},
    {57, ICharRecvAttribTotal},  {58, ICharRecvAttribList},   {59, ICharRecvAttribOne},
    {182, ICharRecvProfessionBits}, {183, ICharRecvProfessions},
};

// What an agent the server has not described yet reads as: no ranks, nothing to raise.
const CharAttrib s_noAttrib = {};
} // namespace

const CharRecvHandlers g_charAttribHandlers = {s_charAttribRows,
                                               sizeof(s_charAttribRows) / sizeof(s_charAttribRows[0])};

// The pending modifications and the sequence counter go with the state, and pointers from
// CharCliAttribGet become invalid. An agent without a state is ignored silently.
void CharCliAttribRelease(uint32_t agent)
{
    bool found = false;
    auto at = IStateAt(agent, &found);
    if (found)
        IStates().erase(at);
}

void CharCliProfessionRelease(uint32_t agent)
{
    bool found = false;
    auto at = IProfessionAt(agent, &found);
    if (found)
        CharCliGetContext()->tables.professions.erase(at);
}

bool CharCliAttribHasState(uint32_t agent)
{
    return IStateFind(agent) != nullptr;
}

// Never returns null: a bad id or an unknown agent yields a shared zeroed record. The pointer
// otherwise leads into the state table and should not be kept across the creation or release of
// any agent's state.
const CharAttrib* CharCliAttribGet(uint32_t agent, unsigned attrib)
{
    if (attrib >= CHAR_ATTRIB_IDS)
    {
        LogMsg(2, "CharCliAttribGet (agent %u): attribute %u out of range", agent, attrib);
        return &s_noAttrib;
    }
    const CharAttribState* state = IStateOrLog(agent, "CharCliAttribGet");
    return state ? &state->attrib[attrib] : &s_noAttrib;
}

// Start with the cursor at 0 and call until null. Attributes come in ascending id order. The
// cursor is a position in the list, so a refresh between calls that adds or drops attributes can
// make the walk repeat or skip one.
const CharAttrib* CharCliAttribEnum(uint32_t agent, unsigned* cursor)
{
    const CharAttribState* state = IStateOrLog(agent, "CharCliAttribEnum");
    if (!state || *cursor >= state->attribList.size())
        return nullptr;
    return &state->attrib[state->attribList[(*cursor)++]];
}

int32_t CharCliAttribGetPointsAvail(uint32_t agent)
{
    const CharAttribState* state = IStateOrLog(agent, "CharCliAttribGetPointsAvail");
    return state ? state->pointsAvail : 0;
}

int32_t CharCliAttribGetPointsTotal(uint32_t agent)
{
    const CharAttribState* state = IStateOrLog(agent, "CharCliAttribGetPointsTotal");
    return state ? state->pointsTotal : 0;
}

// Applies the raise locally before asking the server. With cost 4 and 10 points available, the
// rank goes up by 1, 6 points remain and the queued modification holds +1 and -4.
void CharCliAttribIncrease(uint32_t agent, unsigned attrib)
{
    CharAttribState* state = IStateOrLog(agent, "CharCliAttribIncrease");
    if (!state || attrib >= CHAR_ATTRIB_IDS)
        return;
    const int32_t cost = state->attrib[attrib].cost;
    // 0 is also the cost of a record that was never set, so an attribute that isn't held is
    // refused here, as is one marked -1. The check against the available points means IApply has
    // no cost to trim.
    if (cost == 0 || cost == -1 || cost > state->pointsAvail)
        return;
    state->mods.push_back({IAllocSequence(state), attrib, 1, -cost});
    CharAttribMod& m = state->mods.back();
    IApply(state, &m);
    // The cost of the next rank must be in place before the record is announced, and before
    // another increase reads it.
    IUpdateCost(IProfessionsOf(agent), &state->attrib[attrib]);
    IBroadcastRecord(*state, attrib);
    ISendRequest(15, agent, m.sequence, attrib);
}

// Mirror of the increase, with the refund as a positive points delta. The professions are not
// consulted, so ranks of a former profession can be given back. Such an attribute stays listed at
// 0 until the next refresh.
void CharCliAttribDecrease(uint32_t agent, unsigned attrib)
{
    CharAttribState* state = IStateOrLog(agent, "CharCliAttribDecrease");
    if (!state || attrib >= CHAR_ATTRIB_IDS)
        return;
    if (state->attrib[attrib].baseValue <= 0)
        return;
    state->mods.push_back({IAllocSequence(state), attrib, -1, state->attrib[attrib].refund});
    CharAttribMod& m = state->mods.back();
    IApply(state, &m);
    IUpdateCost(IProfessionsOf(agent), &state->attrib[attrib]);
    IBroadcastRecord(*state, attrib);
    ISendRequest(14, agent, m.sequence, attrib);
}

// Sends a whole set of ranks in one request. Nothing is applied locally or queued, so the records
// change only when server messages arrive. Both arrays must hold at least count entries, up to 16;
// entries past the 16th are dropped.
void CharCliAttribSendSet(uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* values)
{
    struct
    {
        uint32_t id, agent, idCount, ids[16], valueCount, values[16];
    } msg;
    // 36 words of 4 bytes: three leading ones, 16 ids, the second count and 16 values. The message
    // always goes out at full size, with unused slots zeroed.
    static_assert(sizeof(msg) == 144);
    memset(&msg, 0, sizeof(msg));
    count = std::min(count, 16u);
    msg.id = 16;
    msg.agent = agent;
    msg.idCount = msg.valueCount = count;
    memcpy(msg.ids, ids, count * 4);
    memcpy(msg.values, values, count * 4);
    CharCliSend(&msg, sizeof(msg));
}

void CharCliAttribRefresh(uint32_t agent)
{
    if (CharAttribState* state = IStateOrLog(agent, "CharCliAttribRefresh"))
        IRefresh(state);
}

// CHAR_PROFESSION_COUNT, which no stored profession can equal, means the agent is unknown; 0 means
// it is known but has no profession. Callers that index by the result must handle both.
uint32_t CharCliAgentGetProfession(uint32_t agent)
{
    const CharProfession* p = IProfessionFind(agent);
    return p ? p->primary : CHAR_PROFESSION_COUNT;
}

uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent)
{
    const CharProfession* p = IProfessionFind(agent);
    return p ? p->secondary : CHAR_PROFESSION_COUNT;
}

uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent)
{
    const CharProfession* p = IProfessionFind(agent);
    return p ? p->secondaryBits : 0;
}

// Asking for profession 0 is true for a known agent with an empty slot, such as one without a
// secondary profession. An unknown agent has none, not even 0.
int CharCliAgentHasProfession(uint32_t agent, uint32_t profession)
{
    const CharProfession* p = IProfessionFind(agent);
    return p && (p->primary == profession || p->secondary == profession);
}
