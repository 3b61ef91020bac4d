// The vale's skills: every player enters owning the same eight skills (219, one bit a skill) and
// with them on its bar (218 {agent, the eight skills, their copies, reset 1}, after its control) and uses them by its own use request
// (70 {skill, copy, target, flag}, which the client marks pending until the server answers 227)
// or by a hot key's use naming its own agent (28 {agent, skill, copy, target}). A use of a skill
// on its bar that is not recharging starts the skill's recharge (229 {agent, skill, copy,
// seconds}, to the user); on the living monster it strikes it as the fight does (RealmFight.cpp);
// an upkeep skill is kept up (RealmEffects.cpp) on the monster it was used on, or else on the
// user itself, until the user leaves or the monster dies. A use the realm refuses (a skill not on
// the bar, one still recharging, another agent's hot key) changes nothing; the pending mark of a
// refused own use is taken off all the same.
//
// Energy: a player has kPlayEnergyMax points, gains kPlayEnergyPerSecond back and spends the
// skill's cost on a use (float event 33, the new fraction, to the user, when the skill costs any);
// a use it cannot pay for is refused. Entering, the player is told its energy (agent event 41,
// float events 33 and 43) and every character's health (agent event 42, float event 34).
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <cstring>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kHotKeyUse = 28, // {agent, skill, copy, target}
    kSkillUse = 70,  // {skill, copy, target, flag}
    // Server to client.
    kSkillBarLoad = 218,    // {agent, skills (up to 8 words), copies (up to 8 words), reset}
    kSkillsOwned = 219,     // {one bit per skill id}
    kSkillUseDone = 227,    // {agent, skill (2 bytes), copy}: the use is no longer pending
    kSkillRecharge = 229,   // {agent, skill (2 bytes), copy, seconds}
};

uint32_t ISkillBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

} // namespace

// Rows of the client's skill table that a player may use in the vale: no adrenaline, no weapon
// or attribute requirement, recharges of a few seconds; the first is an upkeep skill.
const PlaySkill kPlaySkillBar[kPlayBarSkills] = {
    {1116, 7, true, 0},  {978, 4, false, 3},  {979, 3, false, 5},   {2962, 5, false, 6},
    {330, 5, false, 25}, {20, 26, false, 4},  {505, 27, false, 15}, {2637, 22, false, 4},
};

bool PlaySkillIsUpkeep(uint32_t skill)
{
    for (const PlaySkill& s : kPlaySkillBar)
        if (s.skill == skill)
            return s.upkeep;
    return false;
}

void PlayInstance::SendSkillBar(unsigned conn)
{
    std::vector<uint32_t> skills, copies, owned;
    for (const PlaySkill& s : kPlaySkillBar)
    {
        skills.push_back(s.skill);
        copies.push_back(0);
        if (owned.size() <= s.skill / 32)
            owned.resize(s.skill / 32 + 1);
        owned[s.skill / 32] |= 1u << (s.skill % 32);
    }
    // The character owns the skills of its bar: the build window's deck lists them.
    m_send(conn, kSkillsOwned, {BW(owned)});
    m_send(conn, kSkillBarLoad, {W(AgentOf(conn)), BW(skills), BW(copies), W(1)});
}

float PlayInstance::EnergyNow(const Agent& agent) const
{
    const float regained = (float)(m_clock - agent.energyAt) / 1000 * kPlayEnergyPerSecond / kPlayEnergyMax;
    return std::min(1.0f, agent.energy + regained);
}

void PlayInstance::SendStats(unsigned conn)
{
    const uint32_t self = AgentOf(conn);
    std::vector<std::pair<uint16_t, std::vector<Value>>> out;
    if (const Agent* me = FindAgent(self))
    {
        out.push_back({kAgentEventValue, {W(kEventEnergyMax), W(self), W(kPlayEnergyMax)}});
        out.push_back({kFloatEvent, {W(kChannelEnergy), W(self), W(ISkillBits(EnergyNow(*me)))}});
        out.push_back({kFloatEvent, {W(kChannelEnergyRate), W(self),
                                     W(ISkillBits(kPlayEnergyPerSecond / kPlayEnergyMax))}});
    }
    for (const auto& [id, a] : m_agents)
        if (a.def == 1)
            SendHealth(a, [&](uint16_t msg, const std::vector<Value>& values) { out.push_back({msg, values}); });
    for (const auto& [id, values] : out)
        if (m_players.count(conn))
            m_send(conn, id, values);
}

void PlayInstance::SendHealth(const Agent& a, const std::function<void(uint16_t, const std::vector<Value>&)>& send)
{
    send(kAgentEventValue, {W(kEventHealthMax), W(a.id), W(kPlayHealthMax)});
    send(kFloatEvent, {W(kChannelHealth), W(a.id), W(ISkillBits(a.health))});
}

bool PlayInstance::UseSkill(unsigned conn, uint32_t skill, uint32_t copy, uint32_t target, bool pending,
                            std::string* note)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return false;
    const uint32_t agent = player->second.agent;
    const std::string who = "agent " + std::to_string(agent);
    const auto done = [&] {
        if (pending && m_players.count(conn))
            m_send(conn, kSkillUseDone, {W(agent), W(skill), W(copy)});
    };
    unsigned k = 0;
    while (k < kPlayBarSkills && (kPlaySkillBar[k].skill != skill || copy != 0))
        ++k;
    if (k == kPlayBarSkills)
    {
        done();
        *note = who + " uses skill " + std::to_string(skill) + " copy " + std::to_string(copy) +
                ", which is not on its bar; refused";
        return true;
    }
    uint32_t& ready = player->second.rechargeEnds[k];
    if (ready && (int32_t)(m_clock - ready) < 0)
    {
        done();
        *note = who + " uses skill " + std::to_string(skill) + " while it recharges (" +
                std::to_string(ready - m_clock) + " ms left); refused";
        return true;
    }
    const PlaySkill& row = kPlaySkillBar[k];
    Agent& user = m_agents[agent];
    const float energy = EnergyNow(user), cost = (float)row.energy / kPlayEnergyMax;
    if (energy + 1e-4f < cost)
    {
        done();
        *note = who + " uses skill " + std::to_string(skill) + " with " +
                std::to_string((int)(energy * kPlayEnergyMax)) + " energy of the " + std::to_string(row.energy) +
                " it costs; refused";
        return true;
    }
    user.energy = std::max(0.0f, energy - cost);
    user.energyAt = m_clock;
    ready = m_clock + row.rechargeSeconds * 1000;
    if (!ready)
        ready = 1;
    done();
    if (m_players.count(conn))
        m_send(conn, kSkillRecharge, {W(agent), W(skill), W(copy), W(row.rechargeSeconds)});
    if (row.energy && m_players.count(conn))
        m_send(conn, kFloatEvent, {W(kChannelEnergy), W(agent), W(ISkillBits(user.energy))});
    *note = who + " uses skill " + std::to_string(skill) + " (hot key " + std::to_string(k + 1) + "), " +
            std::to_string(row.rechargeSeconds) + " s to recharge";
    const auto on = m_agents.find(target);
    if (on != m_agents.end() && !on->second.dead && on->second.team == kPlayTeamMonsters)
    {
        // The fight strikes, and keeps an upkeep skill up on it.
        std::string fight;
        Attack(conn, target, skill, &fight);
        *note += "; " + fight;
        return true;
    }
    if (row.upkeep && m_players.count(conn) && !Keeps(agent, agent, skill))
    {
        AddBuff(agent, agent, skill, 0);
        *note += "; it keeps the skill up on itself";
    }
    return true;
}

bool PlayInstance::OnSkillMessage(unsigned conn, const Message& msg, std::string* note)
{
    const std::vector<Value>& v = msg.values;
    switch (msg.id)
    {
        case kSkillUse:
            return UseSkill(conn, v[0].words[0], v[1].words[0], v[2].words[0], true, note);
        case kHotKeyUse:
            if (v[0].words[0] != AgentOf(conn))
            {
                *note = "a hot-key use for agent " + std::to_string(v[0].words[0]) + ", not the player's own; ignored";
                return true;
            }
            return UseSkill(conn, v[1].words[0], v[2].words[0], v[3].words[0], false, note);
        default:
            return false;
    }
}

} // namespace Realm
