/*
 * Keeps the buffs of each agent as incoming messages report them, broadcasts the changes through
 * the frame layer and sends buff requests out. The buff handlers find the agent's state, edit its
 * sources or targets list and broadcast after the edit, so listeners already see the new data.
 * States are sorted by agent and both lists by buffId; the binary searches depend on that order,
 * so insertions must go where the search points. The enumerators and getters read the same context
 * tables, and CharCliBuffRelease drops what is held for one agent.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"

#include <algorithm>
#include <cstring>

namespace
{
// Member order is the decoded field order, with the message id in the first word. Messages 147 and
// 252 borrow this shape for other values.
struct CharMsgBuffPair
{
    uint32_t id, agent, buffId;
};
struct CharMsgBuffSourceAdd
{
    // The agent whose list changes comes second here, but first in CharMsgBuffTargetAdd.
    uint32_t id, targetAgent, agent, skill, value, buffId;
};
struct CharMsgBuffTargetAdd
{
    uint32_t id, agent, sourceAgent, skill, value, buffId;
};
struct CharMsgBuffTimed
{
    uint32_t id, agent, skill, value, buffId, durationBits;
};
struct CharMsgBuffExtend
{
    uint32_t id, agent, value, buffId, durationBits;
};

std::vector<CharBuffState>& IBuffStates()
{
    return CharCliGetContext()->tables.buffs;
}

// Returns null for an agent without a state. The pointer goes into the vector, so adding or
// releasing any agent's state can invalidate it.
CharBuffState* IBuffFind(uint32_t agent)
{
    std::vector<CharBuffState>& states = IBuffStates();
    auto at = std::lower_bound(states.begin(), states.end(), agent,
                               [](const CharBuffState& s, uint32_t a) { return s.agent < a; });
    return at != states.end() && at->agent == agent ? &*at : nullptr;
}

// The range check comes before the insertion, so a bad id never gets a state; callers must handle
// the null.
CharBuffState* IBuffFindOrAdd(uint32_t agent)
{
    if (agent >= CHAR_AGENT_LIMIT)
    {
        LogMsg(2, "CharBuff (agent %u): agent id out of range", agent);
        return nullptr;
    }
    std::vector<CharBuffState>& states = IBuffStates();
    auto at = std::lower_bound(states.begin(), states.end(), agent,
                               [](const CharBuffState& s, uint32_t a) { return s.agent < a; });
    // Inserting at the lower bound keeps the order: with agents 3 and 9 present, agent 5 goes in
    // before 9.
    if (at == states.end() || at->agent != agent)
        at = states.insert(at, CharBuffState{agent, {}, {}});
    return &*at;
}

// Returns the match, or the place where buffId must be inserted to keep the list sorted; found
// tells the two apart.
template <typename Entry>
typename std::vector<Entry>::iterator IBuffAt(std::vector<Entry>& list, uint32_t buffId, bool* found)
{
    auto at = std::lower_bound(list.begin(), list.end(), buffId,
                               [](const Entry& e, uint32_t id) { return e.buffId < id; });
    *found = at != list.end() && at->buffId == buffId;
    return at;
}

// Copies the bits instead of converting the number: 0x3F800000 becomes 1.0, not 1065353216.0.
float IFloat(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// A duplicate buffId is logged and the stored entry stays as it was. The return value is 1 either
// way.
int ICharRecvBuffSourceAdd(const void* msg, void*)
{
    const CharMsgBuffSourceAdd* m = (const CharMsgBuffSourceAdd*)msg;
    CharBuffState* state = IBuffFindOrAdd(m->agent);
    if (!state)
        return 1;
    bool found = false;
    auto at = IBuffAt(state->sources, m->buffId, &found);
    if (found)
    {
        LogMsg(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", (int)m->agent,
               (int)m->skill);
        return 1;
    }
    at = state->sources.insert(at, {m->skill, m->value, m->buffId, m->targetAgent});
    // The second word is a pointer into the list, hence uintptr_t. A later insert or erase can
    // invalidate it, and the payload itself ends with this call.
    const uintptr_t payload[2] = {m->agent, (uintptr_t)&*at};
    FrameBroadcastMsg(CHAR_MSG_BUFF_SOURCE_ADDED, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecvBuffSourceRemove(const void* msg, void*)
{
    const CharMsgBuffPair* m = (const CharMsgBuffPair*)msg;
    CharBuffState* state = IBuffFind(m->agent);
    if (!state)
    {
        LogMsg(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", (int)m->agent,
               (int)m->buffId);
        return 1;
    }
    bool found = false;
    auto at = IBuffAt(state->sources, m->buffId, &found);
    if (!found)
    {
        LogMsg(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", (int)m->agent,
               (int)m->buffId);
        return 1;
    }
    state->sources.erase(at);
    const uint32_t payload[2] = {m->agent, m->buffId};
    FrameBroadcastMsg(CHAR_MSG_BUFF_SOURCE_REMOVED, (uintptr_t)payload, 0);
    return 1;
}

// Shared end of messages 65 and 66, which differ only in the source, duration and start they fill
// in.
void IBuffTargetAdd(uint32_t agent, const BuffTarget& entry)
{
    CharBuffState* state = IBuffFindOrAdd(agent);
    if (!state)
        return;
    bool found = false;
    auto at = IBuffAt(state->targets, entry.buffId, &found);
    if (found)
    {
        LogMsg(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
               (int)agent, (int)entry.skill, (int)entry.buffId);
        return;
    }
    at = state->targets.insert(at, entry);
    const uintptr_t payload[2] = {agent, (uintptr_t)&*at};
    FrameBroadcastMsg(CHAR_MSG_BUFF_TARGET_ADDED, (uintptr_t)payload, 0);
}

int ICharRecvBuffTargetAdd(const void* msg, void*)
{
    const CharMsgBuffTargetAdd* m = (const CharMsgBuffTargetAdd*)msg;
    IBuffTargetAdd(m->agent, {m->skill, m->value, m->buffId, m->sourceAgent, 0.0f, 0});
    return 1;
}

int ICharRecvBuffTimed(const void* msg, void*)
{
    const CharMsgBuffTimed* m = (const CharMsgBuffTimed*)msg;
    // Source agent 0 marks the entry as one that ICharRecvBuffExtend accepts; the start is the
    // local clock at arrival.
    IBuffTargetAdd(m->agent, {m->skill, m->value, m->buffId, 0, IFloat(m->durationBits), TimeGetMs()});
    return 1;
}

int ICharRecvBuffExtend(const void* msg, void*)
{
    const CharMsgBuffExtend* m = (const CharMsgBuffExtend*)msg;
    CharBuffState* state = IBuffFind(m->agent);
    if (!state)
    {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent",
               (int)m->agent, (int)m->buffId);
        return 1;
    }
    bool found = false;
    auto at = IBuffAt(state->targets, m->buffId, &found);
    // An entry with a nonzero source agent is treated like a missing one, so such buffs are never
    // extended.
    if (!found || at->sourceAgent)
    {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", (int)m->agent,
               (int)m->buffId);
        return 1;
    }
    // The new duration replaces the old one and counts from now; remaining time is not added.
    at->duration = IFloat(m->durationBits);
    at->start = TimeGetMs();
    struct
    {
        uint32_t buffId, value;
        float duration;
    } payload = {m->buffId, m->value, at->duration};
    FrameBroadcastMsg(CHAR_MSG_BUFF_EXTENDED, (uintptr_t)&payload, 0);
    return 1;
}

int ICharRecvBuffTargetRemove(const void* msg, void*)
{
    const CharMsgBuffPair* m = (const CharMsgBuffPair*)msg;
    CharBuffState* state = IBuffFind(m->agent);
    if (!state)
    {
        LogMsg(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", (int)m->agent,
               (int)m->buffId);
        return 1;
    }
    bool found = false;
    auto at = IBuffAt(state->targets, m->buffId, &found);
    if (!found)
    {
        LogMsg(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", (int)m->agent,
               (int)m->buffId);
        return 1;
    }
    state->targets.erase(at);
    // The buffId travels directly as the argument, whereas the source removal passes a pointer to
    // an agent and buffId pair.
    FrameBroadcastMsg(CHAR_MSG_BUFF_TARGET_REMOVED, m->buffId, 0);
    return 1;
}

// Updates in place or appends, so an agent has at most one pair; CharCliBuffRelease relies on that
// by removing a single match.
int ICharRecvEffectValue(const void* msg, void*)
{
    const CharMsgBuffPair* m = (const CharMsgBuffPair*)msg; // {agent, value}
    auto& pairs = CharCliGetContext()->tables.effectValues;
    auto at = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == m->agent; });
    if (at != pairs.end())
        at->second = m->buffId;
    else
        pairs.push_back({m->agent, m->buffId});
    const uint32_t payload[2] = {m->agent, m->buffId};
    FrameBroadcastMsg(CHAR_MSG_EFFECT_VALUE, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecvMapEffect(const void* msg, void*)
{
    const CharMsgBuffPair* m = (const CharMsgBuffPair*)msg; // {counter, shown}
    CharCliTables& tables = CharCliGetContext()->tables;
    tables.mapCounter = m->agent;
    tables.mapShown = m->buffId;
    const uint32_t payload[2] = {m->agent, m->buffId};
    FrameBroadcastMsg(CHAR_MSG_MAP_EFFECT, (uintptr_t)payload, 0);
    return 1;
}

// ICharHandler searches these rows by id when the receive table is built, so their order does not
// matter.
const CharRecvHandler s_charBuffRows[] = {
    {63, ICharRecvBuffSourceAdd}, {64, ICharRecvBuffSourceRemove}, {65, ICharRecvBuffTargetAdd},
    {66, ICharRecvBuffTimed},     {67, ICharRecvBuffExtend},       {68, ICharRecvBuffTargetRemove},
    {147, ICharRecvEffectValue},  {252, ICharRecvMapEffect},
};

struct CharMsgBuffRequest
{
    uint32_t id, agent, value;
};
} // namespace

const CharRecvHandlers g_charBuffHandlers = {s_charBuffRows, sizeof(s_charBuffRows) / sizeof(s_charBuffRows[0])};

// Forgets the agent without broadcasting. The effect pairs are unsorted, so the last one can fill
// the gap; the states must keep their order and use erase.
void CharCliBuffRelease(uint32_t agent)
{
    std::vector<CharBuffState>& states = IBuffStates();
    auto at = std::lower_bound(states.begin(), states.end(), agent,
                               [](const CharBuffState& s, uint32_t a) { return s.agent < a; });
    if (at != states.end() && at->agent == agent)
        states.erase(at);
    auto& pairs = CharCliGetContext()->tables.effectValues;
    auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == agent; });
    if (pair != pairs.end())
    {
        *pair = pairs.back();
        pairs.pop_back();
    }
}

// Start with a cursor of 0 and call until null. Removing an entry between calls shifts the rest,
// so the walk can skip one.
const BuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* cursor)
{
    const CharBuffState* state = IBuffFind(agent);
    if (!state || *cursor >= state->sources.size())
        return nullptr;
    return &state->sources[(*cursor)++];
}

const BuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* cursor)
{
    const CharBuffState* state = IBuffFind(agent);
    if (!state || *cursor >= state->targets.size())
        return nullptr;
    return &state->targets[(*cursor)++];
}

// A result of 0 means either no pair for the agent or a stored 0.
uint32_t CharCliEffectGetAgentValue(uint32_t agent)
{
    for (const auto& [who, value] : CharCliGetContext()->tables.effectValues)
        if (who == agent)
            return value;
    return 0;
}

uint32_t CharCliEffectGetMapCounter()
{
    return CharCliGetContext()->tables.mapCounter;
}

uint32_t CharCliEffectGetMapShown()
{
    return CharCliGetContext()->tables.mapShown;
}

void CharCliBuffSendMsg33(uint32_t agent, uint32_t buffId)
{
    const CharMsgBuffRequest msg = {33, agent, buffId};
    CharCliSend(&msg, sizeof(msg));
}

void CharCliBuffSendMsg34(uint32_t agent, uint32_t skill)
{
    const CharMsgBuffRequest msg = {34, agent, skill};
    CharCliSend(&msg, sizeof(msg));
}

// Sends nothing while no character is controlled.
void CharCliBuffSendMsg41(uint32_t buffId)
{
    if (!CharObjectControlled())
        return;
    const uint32_t msg[2] = {41, buffId};
    CharCliSend(msg, sizeof(msg));
}
