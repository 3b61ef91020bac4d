// The vale's effects, as a player's effect bar shows them: every player carries the vale's
// mission status (an unlimited effect of skill 1912) and hears the mission's count of monster
// kills (252 {kills, kills still wanted}); each blow a player strikes counts on its counter (147)
// and gives it a short timed effect (66) while none runs, ended by the realm's clock (68); an
// upkeep skill used on the monster is kept up on it by the player (63 on the player's side, 65 on
// the monster's) until the monster dies (64, 68), one used on nobody on the player itself. A kill lifts every player's morale (156, 110); the
// monster's return sets morale back to 100 and the counters to 0. Everyone in the vale hears every
// change; a newcomer hears what is running.
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <cstring>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kUpkeepAdd = 63,  // {target agent, agent, skill (2 bytes), value, buff}
    kUpkeepEnd = 64,  // {agent, buff}
    kBuffKept = 65,   // {agent, source agent, skill (2 bytes), value, buff}
    kBuffTimed = 66,  // {agent, skill (2 bytes), value, buff, seconds as float bits}
    kBuffEnd = 68,    // {agent, buff}
    kAgentValue = 147, // {agent, value}
    kMorale = 156,    // {agent, morale}
    kMapCounter = 252, // {done, remaining}
};

uint32_t IEffectBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

} // namespace

void PlayInstance::AddBuff(uint32_t agent, uint32_t source, uint32_t skill, uint32_t seconds)
{
    Buff buff;
    buff.id = m_nextBuff++;
    buff.agent = agent;
    buff.source = source;
    buff.skill = skill;
    buff.ends = seconds ? m_clock + seconds * 1000 : 0;
    m_buffs.push_back(buff);
    SendBuff(buff, [&](uint16_t id, const std::vector<Value>& values) { SendToAll(id, values); });
}

void PlayInstance::SendBuff(const Buff& buff, const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    if (buff.source)
    {
        send(kUpkeepAdd, {W(buff.agent), W(buff.source), W(buff.skill), W(kPlayBuffLevel), W(buff.id)});
        send(kBuffKept, {W(buff.agent), W(buff.source), W(buff.skill), W(kPlayBuffLevel), W(buff.id)});
        return;
    }
    // What is left of a timed effect; an unlimited one is sent as 0 seconds.
    const float left = buff.ends ? (float)(int32_t)(buff.ends - m_clock) / 1000.0f : 0.0f;
    send(kBuffTimed, {W(buff.agent), W(buff.skill), W(kPlayBuffLevel), W(buff.id), W(IEffectBits(left))});
}

void PlayInstance::EndBuffs(const std::function<bool(const Buff&)>& which)
{
    std::vector<Buff> ended;
    for (auto it = m_buffs.begin(); it != m_buffs.end();)
        if (which(*it))
        {
            ended.push_back(*it);
            it = m_buffs.erase(it);
        }
        else
            ++it;
    for (const Buff& buff : ended)
    {
        if (buff.source)
            SendToAll(kUpkeepEnd, {W(buff.source), W(buff.id)});
        SendToAll(kBuffEnd, {W(buff.agent), W(buff.id)});
    }
}

std::vector<Value> PlayInstance::MissionCount() const
{
    return {W(m_kills), W(m_kills < kPlayKillsWanted ? kPlayKillsWanted - m_kills : 0)};
}

void PlayInstance::EffectsEnter(unsigned conn)
{
    const uint32_t agent = AgentOf(conn);
    const auto send = [&](uint16_t id, const std::vector<Value>& values) {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    for (const Buff& buff : m_buffs)
        SendBuff(buff, send);
    for (const auto& [otherConn, other] : m_players)
        if (otherConn != conn && other.entered)
        {
            if (other.strikes)
                send(kAgentValue, {W(other.agent), W(other.strikes)});
            if (other.morale != 100)
                send(kMorale, {W(other.agent), W(other.morale)});
        }
    send(kMapCounter, MissionCount());
    if (m_players.count(conn))
        AddBuff(agent, 0, kPlayMissionSkill, 0);
}

void PlayInstance::EffectsLeave(uint32_t agent)
{
    // Its own effects go with its agent; what it kept up on others ends for everyone.
    m_buffs.erase(std::remove_if(m_buffs.begin(), m_buffs.end(), [&](const Buff& b) { return b.agent == agent; }),
                  m_buffs.end());
    EndBuffs([&](const Buff& b) { return b.source == agent; });
}

void PlayInstance::EffectsStrike(unsigned conn, uint32_t target, uint32_t skill)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return;
    const uint32_t agent = player->second.agent;
    const uint32_t strikes = ++player->second.strikes;
    SendToAll(kAgentValue, {W(agent), W(strikes)});
    const bool running = std::any_of(m_buffs.begin(), m_buffs.end(), [&](const Buff& b) {
        return b.agent == agent && b.skill == kPlayStrikeSkill;
    });
    if (!running)
        AddBuff(agent, 0, kPlayStrikeSkill, kPlayStrikeSeconds);
    if (PlaySkillIsUpkeep(skill) && !Keeps(agent, target, skill))
        AddBuff(target, agent, skill, 0);
}

bool PlayInstance::Keeps(uint32_t source, uint32_t target, uint32_t skill) const
{
    return std::any_of(m_buffs.begin(), m_buffs.end(),
                       [&](const Buff& b) { return b.source == source && b.agent == target && b.skill == skill; });
}

void PlayInstance::EffectsKill(uint32_t monster)
{
    EndBuffs([&](const Buff& b) { return b.agent == monster; });
    ++m_kills;
    SendToAll(kMapCounter, MissionCount());
    std::vector<uint32_t> lifted;
    for (auto& [conn, player] : m_players)
    {
        player.morale = kPlayMoraleBoost;
        if (player.entered)
            lifted.push_back(player.agent);
    }
    for (uint32_t agent : lifted)
        SendToAll(kMorale, {W(agent), W(kPlayMoraleBoost)});
}

void PlayInstance::EffectsMonsterBack()
{
    // Settled first: a send that fails takes its player out of the instance.
    std::vector<uint32_t> counted, lifted;
    for (auto& [conn, player] : m_players)
    {
        if (player.strikes)
            counted.push_back(player.agent);
        if (player.morale != 100)
            lifted.push_back(player.agent);
        player.strikes = 0;
        player.morale = 100;
    }
    for (uint32_t agent : counted)
        SendToAll(kAgentValue, {W(agent), W(0)});
    for (uint32_t agent : lifted)
        SendToAll(kMorale, {W(agent), W(100)});
}

void PlayInstance::EffectsTick()
{
    EndBuffs([&](const Buff& b) { return b.ends && (int32_t)(m_clock - b.ends) >= 0; });
}

} // namespace Realm
