// Every player's heroes and pet. A player enters the vale with two heroes of the hero table
// (kPlayHeroes) and a pet, each an agent standing beside the spawn point, the heroes dressed as
// the vendor is in the starter outfit of their profession, the pet the store's wolf. The player
// gets the heroes' pool records (115) and their activation (114 {hero, agent, inventory, mode}),
// the party lists them as the player's heroes (450), and the pet is reported with its owner (178);
// everyone else in the vale sees the agents, named (155: the pet's name, each hero's from
// RealmHeroNames.h), and the party's other members the heroes. The pets of
// the party's players are agents of the players' team (170), whose party is the vale's (429), and
// are forgotten (62) as their owners go. A player removed from the vale's party takes its pet out
// of the others' team agents: it is forgotten and shown again as the agent of the player's own
// team, whose party is the player's own; taken back into the party, it is the party team's again. When the player moves, they move with it (41), each to
// its place beside the player (RealmPlay.cpp).
//
// The owner sends a hero back (31 {hero}, 38 for all of them) and brings it out again (30 {hero}).
//
// Commands: a behaviour (21 {agent, mode}) and a locked target (22 {agent, target}) for one of the
// player's own heroes or its pet are kept and answered to the owner (98, 99); a drop order (23)
// is noted, as no hero carries anything. A command for another's hero or pet, an agent that is
// none, or a mode past the last is refused. Leaving takes the heroes and the pet with the player.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmAccounts.h"
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tests/Support/Realm/RealmHeroNames.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kHeroMode = 21,   // {agent, mode}
    kHeroTarget = 22, // {agent, target (0: release)}
    kHeroDrop = 23,   // {agent}
    kHeroAdd = 30,    // {hero}
    // Server to client.
    kHeroActivate = 114,     // {hero, agent, inventory, mode}
    kHeroData = 115,         // {hero, level, primary, secondary, value 1, value 2, value 3, disabled}
    kHeroDeactivate = 117,   // {agent}
    kCompanionMode = 98,     // {agent, mode}
    kCompanionTarget = 99,   // {agent, target}
    kPetAdd = 178,           // {agent, owner agent, name, value 1, value 2, mode}
    kTeamAgent = 170,        // {agent, team token, class}: an agent of a team the party window lists
    kAgentForget = 62,       // {agent}: the agent is gone from the team's parties
    kTeamAdd = 429,          // {party, team token, flags, colour, territory, name}
    kAgentName = 155,        // {agent, name}
};

constexpr uint32_t kAiModes = 3;
constexpr uint32_t kHeroLevel = 20;
constexpr uint32_t kEveryHero = 38; // 31 {38}: every hero of the player goes back
constexpr uint32_t kHeroesParty = 1; // the vale's party (RealmParty.cpp)

} // namespace

const PlayHero kPlayHeroes[kPlayHeroCount] = {{3, 6, 0}, {1, 1, 0}};

std::vector<uint32_t> PlayInstance::CompanionsOf(unsigned conn) const
{
    std::vector<uint32_t> out;
    for (const auto& [id, a] : m_agents)
        if (a.owner == conn && a.def == 1)
            out.push_back(id);
    return out;
}

void PlayInstance::AddCompanions(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return;
    for (unsigned n = 0; n < kPlayHeroCount; ++n)
        AddHeroAgent(conn, n);
    AddCompanionAgent(conn, kPlayClassPet, 0, 30.0f, 120.0f); // to the side, not between the camera and its owner
}

uint32_t PlayInstance::AddCompanionAgent(unsigned conn, uint32_t classIndex, uint32_t hero, float dx, float dy)
{
    const Agent& owner = m_agents[m_players.at(conn).agent];
    const float ox = owner.x, oy = owner.y;
    const bool fits = m_content.walk.Contains(ox + dx, oy + dy);
    Agent a;
    a.id = m_nextCompanion++;
    a.classId = kPlayClassMonster + classIndex;
    a.team = kPlayTeamPlayers;
    a.x = fits ? ox + dx : ox;
    a.y = fits ? oy + dy : oy;
    a.owner = conn;
    a.followX = a.x - ox;
    a.followY = a.y - oy;
    a.hero = hero;
    m_agents[a.id] = a;
    return a.id;
}

uint32_t PlayInstance::AddHeroAgent(unsigned conn, unsigned n)
{
    const PlayHero& h = kPlayHeroes[n];
    const uint32_t id = AddCompanionAgent(conn, kPlayClassHero, h.hero, -70.0f, n ? -70.0f : 70.0f);
    Appearance look;
    look.profession = h.primary;
    look.sex = n % 2;
    look.hairColor = 2 + 3 * n;
    m_agents[id].appearance = AppearanceWord(look);
    for (const SummaryItem& item : StarterOutfit(h.primary))
        m_agents[id].outfit.push_back({item.compositeId, item.color});
    return id;
}

void PlayInstance::HeroAdd(unsigned conn, uint32_t hero, std::string* note)
{
    unsigned n = 0;
    while (n < kPlayHeroCount && kPlayHeroes[n].hero != hero)
        ++n;
    if (n == kPlayHeroCount)
    {
        *note = "hero " + std::to_string(hero) + " refused: not one of the player's heroes";
        return;
    }
    for (const uint32_t id : CompanionsOf(conn))
        if (m_agents.at(id).hero == hero)
        {
            *note = "hero " + std::to_string(hero) + " refused: already out";
            return;
        }
    const uint32_t id = AddHeroAgent(conn, n);
    const Agent a = m_agents.at(id);
    for (const auto& [other, player] : std::map<unsigned, Player>(m_players))
    {
        if (!player.entered || !m_players.count(other))
            continue;
        m_send(other, kAgentCreate, Create(a));
        const auto toOther = [&](uint16_t msg, const std::vector<Value>& values)
        {
            if (m_players.count(other))
                m_send(other, msg, values);
        };
        SendCompanionName(a, toOther);
        for (const auto& [msg, values] : Outfit(a.id, a.appearance, a.outfit))
            toOther(msg, values);
        SendHealth(a, toOther);
    }
    if (m_players.count(conn))
        m_send(conn, kHeroActivate, {W(hero), W(id), W(0), W(a.aiMode)});
    const uint32_t party = PartyOf(conn);
    if (m_players.count(conn))
        PartySendTo(party, kPartyHeroAdded, {W(party), W(m_players.at(conn).playerId), W(id), W(hero), W(0)});
    *note = "hero " + std::to_string(hero) + " joins as agent " + std::to_string(id);
}

void PlayInstance::HeroRemove(unsigned conn, uint32_t hero, std::string* note)
{
    if (hero == kEveryHero)
    {
        unsigned gone = 0;
        for (const PlayHero& h : kPlayHeroes)
            for (const uint32_t id : CompanionsOf(conn))
                if (m_agents.at(id).hero == h.hero)
                {
                    HeroRemove(conn, h.hero, note);
                    ++gone;
                    break;
                }
        *note = "every hero of the player goes back (" + std::to_string(gone) + ")";
        return;
    }
    for (const uint32_t id : CompanionsOf(conn))
        if (m_agents.at(id).hero == hero)
        {
            const uint32_t party = PartyOf(conn);
            m_agentsGone.push_back(m_agents.extract(id));
            m_send(conn, kHeroDeactivate, {W(id)});
            PartySendTo(party, kPartyHeroRemoved, {W(party), W(0), W(id)});
            SendToAll(kAgentRemove, {W(id)});
            *note = "hero " + std::to_string(hero) + " (agent " + std::to_string(id) + ") leaves";
            return;
        }
    *note = "hero " + std::to_string(hero) + " leaves the party: none of the player's is out";
}

void PlayInstance::RemoveCompanions(unsigned conn, bool entered, bool member)
{
    for (const uint32_t id : CompanionsOf(conn))
    {
        const uint32_t hero = m_agents[id].hero;
        m_agentsGone.push_back(m_agents.extract(id));
        if (!entered)
            continue;
        if (hero && member)
            PartySendAll(kPartyHeroRemoved, {W(kHeroesParty), W(0), W(id)});
        SendToAll(kAgentRemove, {W(id)});
        if (!hero) // a member's pet was its party's, a removed player's its own team's agent
            SendToAll(kAgentForget, {W(id)});
    }
}

void PlayInstance::SendCompanionAgents(unsigned conn,
                                       const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    for (const uint32_t id : CompanionsOf(conn))
    {
        const Agent& a = m_agents.at(id);
        send(kAgentCreate, Create(a));
        SendCompanionName(a, send);
        if (a.appearance)
            for (const auto& [msg, values] : Outfit(a.id, a.appearance, a.outfit))
                send(msg, values);
    }
}

void PlayInstance::SendCompanionName(const Agent& a, const std::function<void(uint16_t, const std::vector<Value>&)>& send)
{
    if (!a.owner)
        return;
    if (!a.hero)
        send(kAgentName, {W(a.id), T(kPlayPetName)});
    else if (const char16_t* name = HeroNameOf(a.hero))
        send(kAgentName, {W(a.id), T(name)});
}

void PlayInstance::SendOwnCompanions(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return;
    const uint32_t owner = it->second.agent;
    std::vector<std::pair<uint16_t, std::vector<Value>>> out;
    for (const PlayHero& h : kPlayHeroes)
        out.push_back({kHeroData, {W(h.hero), W(kHeroLevel), W(h.primary), W(h.secondary), W(0), W(0), W(0), W(0)}});
    for (const uint32_t id : CompanionsOf(conn))
    {
        const Agent& a = m_agents.at(id);
        if (a.hero)
            out.push_back({kHeroActivate, {W(a.hero), W(id), W(0), W(a.aiMode)}});
        else
            out.push_back({kPetAdd, {W(id), W(owner), T(kPlayPetName), W(0), W(0), W(a.aiMode)}});
    }
    for (const auto& [msg, values] : out)
        if (m_players.count(conn))
            m_send(conn, msg, values);
}

std::vector<std::vector<Value>> PlayInstance::PartyHeroes(unsigned conn) const
{
    std::vector<std::vector<Value>> out;
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return out;
    for (const uint32_t id : CompanionsOf(conn))
        if (const uint32_t hero = m_agents.at(id).hero)
            out.push_back({W(kHeroesParty), W(it->second.playerId), W(id), W(hero), W(0)});
    return out;
}

void PlayInstance::PartyPets(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || it->second.alone)
        return;
    const auto pets = [&](unsigned owner)
    {
        std::vector<Value> out;
        for (const uint32_t id : CompanionsOf(owner))
            if (!m_agents.at(id).hero)
                out.push_back(W(id));
        return out;
    };
    m_send(conn, kTeamAdd, {W(kHeroesParty), W(kPlayTeamPlayers), W(0), W(0), W(0), T(u"")});
    for (const unsigned member : PartyMembers())
        for (const Value& pet : pets(member))
        {
            if (m_players.count(conn))
                m_send(conn, kTeamAgent, {pet, W(kPlayTeamPlayers), W(kPlayClassMonster + kPlayClassPet)});
            if (member == conn)
                for (const unsigned other : PartyMembers())
                    if (other != conn && m_players.count(other))
                        m_send(other, kTeamAgent, {pet, W(kPlayTeamPlayers), W(kPlayClassMonster + kPlayClassPet)});
        }
}

namespace
{
constexpr uint32_t kSoloTeamBase = 0x10000; // a removed player's own team: this + its player id
} // namespace

void PlayInstance::PetsLeaveParty(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || !it->second.alone)
        return;
    const uint32_t playerId = it->second.playerId, team = kSoloTeamBase + playerId;
    if (!it->second.soloTeam)
    {
        it->second.soloTeam = true;
        m_send(conn, kTeamAdd, {W(PartyOf(conn)), W(team), W(0), W(0), W(0), T(u"")});
    }
    std::vector<uint32_t> pets;
    for (const uint32_t id : CompanionsOf(conn))
        if (!m_agents.at(id).hero)
            pets.push_back(id);
    // Forgetting the agent drops its name with it: it is named again.
    for (const uint32_t pet : pets)
        for (const auto& [other, player] : std::map<unsigned, Player>(m_players))
            if (player.entered && m_players.count(other) && m_agents.count(pet))
            {
                m_send(other, kAgentForget, {W(pet)});
                m_send(other, kTeamAgent, {W(pet), W(team), W(kPlayClassMonster + kPlayClassPet)});
                m_send(other, kAgentName, {W(pet), T(kPlayPetName)});
            }
}

void PlayInstance::PetsJoinParty(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || it->second.alone)
        return;
    const std::vector<unsigned> members = PartyMembers();
    const auto show = [&](unsigned to, uint32_t pet)
    {
        if (!m_players.count(to) || !m_agents.count(pet))
            return;
        m_send(to, kAgentForget, {W(pet)});
        m_send(to, kTeamAgent, {W(pet), W(kPlayTeamPlayers), W(kPlayClassMonster + kPlayClassPet)});
        m_send(to, kAgentName, {W(pet), T(kPlayPetName)});
    };
    for (const uint32_t id : CompanionsOf(conn))
        if (!m_agents.at(id).hero)
            for (const auto& [other, player] : std::map<unsigned, Player>(m_players))
                if (player.entered)
                    show(other, id);
    // The members' pets stayed the party team's agents for the returning player: its client still
    // lists them unless it forgot them; shown again, they stand in its party once.
    for (const unsigned member : members)
        if (member != conn)
            for (const uint32_t id : CompanionsOf(member))
                if (!m_agents.at(id).hero)
                    show(conn, id);
}

bool PlayInstance::OnHeroMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id == kHeroAdd) // sending one back (31) comes through the style messages
    {
        HeroAdd(conn, msg.values[0].words[0], note);
        return true;
    }
    if (msg.id != kHeroMode && msg.id != kHeroTarget && msg.id != kHeroDrop)
        return false;
    const uint32_t agent = msg.values[0].words[0];
    const auto it = m_agents.find(agent);
    if (it == m_agents.end() || it->second.owner != conn)
    {
        *note = "a command for agent " + std::to_string(agent) + " refused: not the player's hero or pet";
        return true;
    }
    Agent& a = it->second;
    const std::string who = (a.hero ? "hero " + std::to_string(a.hero) : std::string("the pet")) + " (agent " +
                            std::to_string(agent) + ")";
    switch (msg.id)
    {
        case kHeroMode:
        {
            const uint32_t mode = msg.values[1].words[0];
            if (mode >= kAiModes)
            {
                *note = "behaviour " + std::to_string(mode) + " for " + who + " refused";
                return true;
            }
            a.aiMode = mode;
            m_send(conn, kCompanionMode, {W(agent), W(mode)});
            *note = who + " takes behaviour " + std::to_string(mode);
            return true;
        }
        case kHeroTarget:
        {
            const uint32_t target = msg.values[1].words[0];
            const Agent* t = target ? FindAgent(target) : nullptr;
            if (target && (!t || t->def != 1 || target == agent))
            {
                *note = "target " + std::to_string(target) + " for " + who + " refused";
                return true;
            }
            a.target = target;
            m_send(conn, kCompanionTarget, {W(agent), W(target)});
            *note = target ? who + " locks onto agent " + std::to_string(target) : who + " releases its target";
            return true;
        }
        default:
            *note = who + " is told to drop what it carries: it carries nothing";
            return true;
    }
}

} // namespace Realm
