// The vale's fight: a player attacks the monster (38) or uses a skill on it (RealmSkills.cpp); the
// realm walks a player that stands too far to its reach, shows the attack (agent event 4: the
// attacker faces and strikes the target; a skill is event 50 with the skill), takes the damage off
// the target's health (float event 55, the change, and 34, the new fraction); an attack's outcome
// is told on its target (agent event 20: the target, the attacker, the outcome; every blow of the
// vale hits, outcome 0) just before its damage, so that both show at the swing's hit (or the shot's
// landing); a skill that leaves the monster alive knocks it down for a while (float event 63, the
// time); the monster strikes back while it lives: it shoots (the attack event, then the shot, 164,
// with its flight time and effect row, and 167, what waits for its landing, keyed as the shot), so
// that the damage after them shows as the shot lands. At no health the monster dies (status 0x10)
// and leaves an item lying where it fell (the item's general update, then its agent of definition 4
// whose creation word is the item); the first player who acts on it (63) picks it up: the agent
// goes for everyone and the item goes into the picker's backpack (bag 1, slot by slot). The monster
// returns, whole, a while after its death, and every player's health is made whole with it. The
// killer completes the well's quest (RealmQuests.cpp).
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmGameMsgs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kActHostile = 38, // {agent, flag}
    kActItem = 63,    // {agent, flag}
    // Server to client.
    kShot = 164,    // {agent, {x, y}, plane, flight time (float bits), effect row, key, 0}
    kLanding = 167, // {agent, key, kind}: what follows shows as the shot of that key lands
};

constexpr uint32_t kEventAttack = 4, kEventSkill = 50;
constexpr uint32_t kEventAttackResult = 20; // {target, attacker, outcome}
constexpr uint32_t kOutcomeHit = 0;
constexpr uint32_t kDropItemType = 11;
constexpr uint32_t kBundleItemType = 6; // carried in the hands, dropped by message 46
constexpr uint32_t kItemDef = 4;
constexpr float kReach = 150.0f;
constexpr float kAttackDamage = 0.25f, kSkillDamage = 0.4f, kCounterDamage = 0.05f;
constexpr uint32_t kMonsterReturnMs = 30000;
// A shot flies this many units a second, for at least kShotMinFlight seconds.
constexpr float kShotSpeed = 300.0f, kShotMinFlight = 0.25f;
constexpr uint32_t kLandingKind = 0; // the landing's kind, which the client's view passes on unread
// A skill that leaves the monster alive knocks it down (float channel 63, the time in seconds).
constexpr uint32_t kChannelKnockdown = 63;
constexpr float kKnockdownSeconds = 1.5f;

uint32_t IFightBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

std::string IFightPercent(float fraction)
{
    return std::to_string((int)std::lround(fraction * 100)) + "%";
}

} // namespace

void PlayInstance::Shoot(const Agent& shooter, float x, float y)
{
    const float flight = std::max(kShotMinFlight, std::hypot(x - shooter.x, y - shooter.y) / kShotSpeed);
    const uint32_t key = m_nextShotKey++;
    if (!m_nextShotKey)
        m_nextShotKey = 1;
    SendToAll(kShot, {W(shooter.id), WS({IFightBits(x), IFightBits(y)}), W(0), W(IFightBits(flight)),
                      W(kContentShotEffect), W(key), W(0)});
    SendToAll(kLanding, {W(shooter.id), W(key), W(kLandingKind)});
}

void PlayInstance::Hit(const Agent& attacker, Agent& target, float damage, uint32_t skill, bool shot)
{
    SendToAll(kAgentEventFrom, {W(skill ? kEventSkill : kEventAttack), W(attacker.id), W(target.id), W(skill)});
    if (shot)
        Shoot(attacker, target.x, target.y);
    if (!skill)
        SendToAll(kAgentEventFrom, {W(kEventAttackResult), W(target.id), W(attacker.id), W(kOutcomeHit)});
    const float dealt = std::min(damage, target.health);
    target.health -= dealt;
    if (target.health < 1e-4f)
        target.health = 0;
    SendToAll(kFloatEventFrom, {W(kChannelHealthChange), W(target.id), W(attacker.id), W(IFightBits(-dealt))});
    SendToAll(kFloatEvent, {W(kChannelHealth), W(target.id), W(IFightBits(target.health))});
}

bool PlayInstance::Attack(unsigned conn, uint32_t targetId, uint32_t skill, std::string* note)
{
    const uint32_t self = AgentOf(conn);
    const auto target = m_agents.find(targetId);
    if (target == m_agents.end() || target->second.dead || target->second.team != kPlayTeamMonsters)
    {
        *note = "an attack on agent " + std::to_string(targetId) + ", which is no living enemy; ignored";
        return true;
    }
    // Out of reach: the attacker walks up to it first.
    Agent& me = m_agents[self];
    Agent& monster = target->second;
    const float dx = monster.x - me.x, dy = monster.y - me.y, distance = std::hypot(dx, dy);
    if (distance > kReach)
    {
        const float k = (distance - kReach * 0.8f) / distance;
        std::string moved;
        if (!Move(conn, me.x + dx * k, me.y + dy * k, &moved))
        {
            *note = "an attack on agent " + std::to_string(targetId) + " out of reach: " + moved;
            return true;
        }
    }
    Hit(me, monster, skill ? kSkillDamage : kAttackDamage, skill);
    EffectsStrike(conn, targetId, skill);
    *note = "agent " + std::to_string(self) + (skill ? " uses skill " + std::to_string(skill) + " on" : " attacks") +
            " agent " + std::to_string(targetId) + ": health " + IFightPercent(monster.health);
    if (monster.health > 0)
    {
        if (skill)
        {
            SendToAll(kFloatEvent, {W(kChannelKnockdown), W(monster.id), W(IFightBits(kKnockdownSeconds))});
            *note += "; it is knocked down";
        }
        Hit(monster, me, kCounterDamage, 0, true);
        *note += "; it shoots back: health " + IFightPercent(me.health);
        return true;
    }
    // Its death, and what it leaves.
    monster.dead = true;
    m_monsterBack = m_clock + kMonsterReturnMs;
    if (!m_monsterBack)
        m_monsterBack = 1;
    SendToAll(kAgentStatus, {W(monster.id), W(kStatusDead)});
    EffectsKill(monster.id);
    Agent drop;
    drop.id = m_nextDropAgent++;
    drop.classId = m_nextItem++;
    drop.def = kItemDef;
    drop.item = drop.classId;
    drop.x = monster.x;
    drop.y = monster.y;
    m_agents[drop.id] = drop;
    OfferCapture(monster.id);
    // Only the new drop: the items already lying there are known to everyone.
    SendDrop(drop, [&](uint16_t id, const std::vector<Value>& values) { SendToAll(id, values); });
    *note += "; it dies and leaves item " + std::to_string(drop.item) + " (agent " + std::to_string(drop.id) + ")";
    CompleteWellQuest(conn);
    return true;
}

void PlayInstance::SendDrop(const Agent& a, const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    const uint32_t type = a.item == kPlayBundleItem ? kBundleItemType : kDropItemType;
    send(kItemGeneral, {W(a.item), W(m_content.dropModel), W(type), W(0), W(0), W(0), W(0), W(0), W(0)});
    send(kAgentCreate, Create(a));
}

void PlayInstance::SendLying(const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    for (const auto& [id, a] : m_agents)
        if (a.def == kItemDef)
            SendDrop(a, send);
}

bool PlayInstance::PickUp(unsigned conn, uint32_t agentId, std::string* note)
{
    const auto drop = m_agents.find(agentId);
    auto player = m_players.find(conn);
    if (drop == m_agents.end() || drop->second.def != kItemDef || player == m_players.end())
    {
        *note = "a pick-up of agent " + std::to_string(agentId) + ", which is no item lying here; ignored";
        return true;
    }
    const uint32_t item = drop->second.item;
    const uint32_t slot = PlaceInBackpack(conn, item);
    if (slot >= kPlayBackpackCapacity)
    {
        *note = "a pick-up of item " + std::to_string(item) + " with a full backpack; refused";
        return true;
    }
    // The merchant's count of what is carried keeps the slot the bags gave it.
    std::vector<uint32_t>& carried = player->second.carried;
    if (carried.size() <= slot)
        carried.resize(slot + 1);
    carried[slot] = item;
    m_agents.erase(drop);
    SendToAll(kAgentRemove, {W(agentId)});
    if (m_players.count(conn))
        m_send(conn, kItemToBag, {W(kPlayInventory), W(item), W(kPlayBackpack), W(slot)});
    *note = "agent " + std::to_string(AgentOf(conn)) + " picks up item " + std::to_string(item) + " into slot " +
            std::to_string(slot) + " of its backpack";
    return true;
}

void PlayInstance::FightTick()
{
    if (!m_monsterBack || (int32_t)(m_clock - m_monsterBack) < 0)
        return;
    m_monsterBack = 0;
    Agent& monster = m_agents[kPlayMonsterAgent];
    monster.dead = false;
    monster.health = 1;
    SendToAll(kAgentStatus, {W(monster.id), W(0)});
    EffectsMonsterBack();
    for (auto& [id, a] : m_agents)
        if (a.def == 1 && a.team != kPlayTeamMonsters)
        {
            a.health = 1;
            SendToAll(kFloatEvent, {W(kChannelHealth), W(a.id), W(IFightBits(1))});
        }
}

bool PlayInstance::OnFightMessage(unsigned conn, const Message& msg, std::string* note)
{
    const std::vector<Value>& v = msg.values;
    switch (msg.id)
    {
        case kActHostile:
            return Attack(conn, v[0].words[0], 0, note);
        case kActItem:
            return PickUp(conn, v[0].words[0], note);
        default:
            return false;
    }
}

} // namespace Realm
