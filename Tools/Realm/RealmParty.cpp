// The vale's party: every player in the instance belongs to one party, led by the player who has
// been there longest. A newcomer gets the party built (466, a 459 per player, 467) and made its own
// (434 {party, leader}); the others get the newcomer (459). A player who leaves or is removed by
// the leader (169 {player}) goes from everyone's roster (464); a removed player gets a party of its
// own. The leader adds a character of the vale as henchman (159 {agent}: 447 to every member) and
// removes it (168 {agent}: 448).
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{

namespace
{

constexpr uint16_t kPartyOwn = 434, kPartyHenchmanAdded = 447, kPartyHenchmanRemoved = 448,
                   kPartyPlayerAdded = 459, kPartyPlayerRemoved = 464, kPartyBuildBegin = 466, kPartyBuildEnd = 467;
constexpr uint16_t kAddHenchman = 159, kRemoveHenchman = 168, kKickPlayer = 169, kLeaveParty = 162;
constexpr uint32_t kValeParty = 1;
constexpr uint32_t kPresent = 1;
constexpr uint32_t kSoloPartyBase = 1000; // a removed player's own party: this + its player id

} // namespace

std::vector<unsigned> PlayInstance::PartyMembers() const
{
    std::vector<std::pair<uint32_t, unsigned>> members; // {player id, connection}
    for (const auto& [conn, player] : m_players)
        if (player.entered && !player.alone)
            members.push_back({player.playerId, conn});
    std::sort(members.begin(), members.end());
    std::vector<unsigned> conns;
    for (const auto& member : members)
        conns.push_back(member.second);
    return conns;
}

void PlayInstance::PartySendAll(uint16_t id, const std::vector<Value>& values)
{
    for (const unsigned conn : PartyMembers())
        if (m_players.count(conn))
            m_send(conn, id, values);
}

void PlayInstance::PartyBuild(unsigned conn, uint32_t party, const std::vector<unsigned>& members)
{
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    send(kPartyBuildBegin, {W(party)});
    for (const unsigned member : members)
        if (m_players.count(member))
            send(kPartyPlayerAdded, {W(party), W(m_players.at(member).playerId), W(kPresent)});
    if (party == kValeParty)
        for (const auto& [agent, name] : m_henchmen)
            send(kPartyHenchmanAdded, {W(party), W(agent), T(name), W(0), W(0)});
    send(kPartyBuildEnd, {W(party)});
    send(kPartyOwn, {W(party), W(!members.empty() && members.front() == conn ? 1 : 0)});
}

void PlayInstance::PartyEnter(unsigned conn)
{
    const std::vector<unsigned> members = PartyMembers();
    for (const unsigned member : members)
        if (member != conn && m_players.count(member))
            m_send(member, kPartyPlayerAdded, {W(kValeParty), W(m_players.at(conn).playerId), W(kPresent)});
    PartyBuild(conn, kValeParty, members);
}

void PlayInstance::PartyLeave(uint32_t playerId, bool led)
{
    PartySendAll(kPartyPlayerRemoved, {W(kValeParty), W(playerId)});
    // The one who has been there longest leads next.
    const std::vector<unsigned> members = PartyMembers();
    if (led && !members.empty() && m_players.count(members.front()))
        m_send(members.front(), kPartyOwn, {W(kValeParty), W(1)});
}

bool PlayInstance::OnPartyMessage(unsigned conn, const Message& msg, std::string* note)
{
    const std::vector<unsigned> members = PartyMembers();
    const bool leads = !members.empty() && members.front() == conn;
    const Player& player = m_players.at(conn);
    switch (msg.id)
    {
        case kAddHenchman:
        {
            const uint32_t agent = msg.values[0].words[0];
            const Agent* a = FindAgent(agent);
            if (!leads || !a || a->conn || a->def != 1 || a->team != kPlayTeamPlayers || m_henchmen.count(agent))
            {
                *note = "add henchman " + std::to_string(agent) + ": refused";
                return true;
            }
            m_henchmen[agent] = agent == kPlayVendorAgent ? u"Vendor" : u"Walker";
            PartySendAll(kPartyHenchmanAdded, {W(kValeParty), W(agent), T(m_henchmen[agent]), W(0), W(0)});
            *note = "agent " + std::to_string(agent) + " joins the party as henchman";
            return true;
        }
        case kRemoveHenchman:
        {
            const uint32_t agent = msg.values[0].words[0];
            if (!leads || !m_henchmen.erase(agent))
            {
                *note = "remove henchman " + std::to_string(agent) + ": refused";
                return true;
            }
            PartySendAll(kPartyHenchmanRemoved, {W(kValeParty), W(agent)});
            *note = "henchman " + std::to_string(agent) + " leaves the party";
            return true;
        }
        case kKickPlayer:
        case kLeaveParty:
        {
            const uint32_t target = msg.id == kKickPlayer ? msg.values[0].words[0] : player.playerId;
            const auto it = std::find_if(m_players.begin(), m_players.end(),
                                         [&](const auto& p) { return p.second.playerId == target && !p.second.alone; });
            if ((msg.id == kKickPlayer && (!leads || target == player.playerId)) || it == m_players.end() ||
                members.size() < 2)
            {
                *note = "party: removing player " + std::to_string(target) + " refused";
                return true;
            }
            const unsigned gone = it->first;
            m_players[gone].alone = true;
            PartyLeave(target, gone == members.front());
            PartyBuild(gone, kSoloPartyBase + target, {gone});
            *note = "player " + std::to_string(target) + " leaves the party";
            return true;
        }
        default: return false;
    }
}

} // namespace Realm
