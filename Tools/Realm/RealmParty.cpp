// The vale's party: where players cannot invite (the vale played as a game map, the mission a
// party entered together, the watched match) every player in the instance belongs to one party,
// led by the player who has been in it longest. A newcomer gets the party built (466, a 459 per
// player, 467) and made its own (434 {party, leader}); the others get the newcomer (459). In an
// outpost (a PvP character's vale) a party is formed by invitation: a newcomer gets a party of
// its own, built and made its own in the same way, and nobody else hears of it. A player who
// leaves or is removed by the leader (169 {player}) goes from everyone's roster (464), its heroes
// with it (451), its pet from the party's team agents (RealmHeroes.cpp); a removed player gets a
// party of its own. The leader adds a character of the vale as henchman (159 {agent}:
// 447 to every member) and removes it (168 {agent}: 448).
//
// Invitations: a party's leader invites a player of another party by player id (160) or by name
// (161). The inviting party's members get the invited party built (466 .. 467, not made their own)
// and listed as invited (452), the invited party's members the inviting one and the invitation
// (453). The inviter withdraws it (157: 454 and 455), the invited leader declines it (158: 457 and
// 456) or accepts it (156: 454 and 455, then the two are one party). The realm keeps one party of
// many, the vale's: an invitation between it and a player's own party takes that player into the
// vale's party, after its members (every member gets it, 459 and its heroes, and it gets the
// party built and made its own). Between two parties of one player it forms the vale's party while
// that has no members: the inviter first, leading, then the invited player; otherwise it is
// refused.
//
// A vote about another player of the vale (192 {name, reason}) is noted; one about nobody here,
// the voter itself or a reason past the last is refused.
//
// The leader sets the party's mode (155 {value}: 446 to every member); a player says it is ready
// or not (175 {flag}: 461 or 460 {party, player} to every member).
//
// Entering: the leader's enter (165) in the outpost takes the whole party to the vale's mission,
// which the game server carries out as a travel of every member (RealmWorld.cpp). The leader's
// start (154), or its question to the vendor, offers the missions to choose from with two foe
// options (471); the mission chosen (166 {mission, value, value}) is entered as 165 enters, one
// not offered is refused (483 {43}).
//
// Party tags: a player's link (177 {player, leader}) names the leader of its party, and the
// leader's link value (176 {leader, value}) makes the leader's record name it, so that other
// players' clients sign a group over its leader (and a removed player's party over it). They go to
// a newcomer before any agent, and the newcomer's to the others before its agent.
//
// The party search: a party's leader advertises (170 {category, description, target}) and every
// player in the instance gets the listing (478; 479 {id} tells the poster it is its own); a target
// that exists is asked at once. Asking (172), withdrawing (173), a new category (174: 482) and
// ending the listing (171, or leaving the instance: 480) reach both sides of a request (476, 477)
// or everyone. Newcomers get every listing on entering. Requests are only passed on: parties are
// not merged.
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <iterator>

namespace Realm
{

namespace
{

constexpr uint16_t kPartyOwn = 434, kPartyHenchmanAdded = 447, kPartyHenchmanRemoved = 448,
                   kPartyPlayerAdded = 459, kPartyPlayerRemoved = 464, kPartyBuildBegin = 466, kPartyBuildEnd = 467;
constexpr uint16_t kAddHenchman = 159, kRemoveHenchman = 168, kKickPlayer = 169, kLeaveParty = 162;
constexpr uint16_t kAcceptInvite = 156, kCancelInvite = 157, kDeclineInvite = 158, kInvitePlayer = 160,
                   kInviteByName = 161;
constexpr uint16_t kPartyOutgoingAdded = 452, kPartyIncomingAdded = 453, kPartyOutgoingGone = 454,
                   kPartyIncomingGone = 455, kPartyIncomingDeclined = 456, kPartyOutgoingDeclined = 457;
constexpr uint16_t kPartyJoinCode = 483;
constexpr uint16_t kVote = 192; // {name, reason}
constexpr uint32_t kVoteReasons = 6;
constexpr uint16_t kSetOption = 155, kSetReady = 175, kPartyOption = 446, kPartyReadyCleared = 460, kPartyReadySet = 461;
constexpr uint32_t kJoinRefused = 43;
constexpr uint32_t kValeParty = 1;
constexpr uint32_t kPresent = 1;
constexpr uint16_t kLinkValue = 176, kPlayerLink = 177;
constexpr uint32_t kTagValue = 1;
constexpr uint32_t kSoloPartyBase = 1000; // a removed player's own party: this + its player id
constexpr uint16_t kSearchAdvertise = 170, kSearchStop = 171, kSearchRequest = 172, kSearchWithdraw = 173,
                   kSearchCategory = 174;
constexpr uint16_t kSearchRequestOn = 476, kSearchRequestOff = 477, kSearchListing = 478, kSearchOwn = 479,
                   kSearchRemoved = 480, kSearchValues = 482;
constexpr uint32_t kSearchCategories = 5, kSearchDistrict = 1, kSearchLevel = 20;
// The leader's start in the outpost (154) is answered with the missions and foes to choose from
// (471 {missions, foe options}).
constexpr uint16_t kPartyStart = 154, kPartyMissionOffer = 471;
struct FoeOption
{
    uint32_t value, name, description; // the name and description: string ids of the content's texts
};
constexpr FoeOption kFoeOptions[] = {{1, 99600, 99601}, {2, 99602, 99603}};

} // namespace

std::vector<unsigned> PlayInstance::PartyMembers() const
{
    std::vector<std::pair<uint64_t, unsigned>> members; // {joined, connection}
    for (const auto& [conn, player] : m_players)
        if (player.entered && !player.alone)
            members.push_back({player.partyOrder, conn});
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

void PlayInstance::PartyBuild(unsigned conn, uint32_t party, const std::vector<unsigned>& members, bool own)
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
    for (const unsigned member : members)
        for (const std::vector<Value>& hero : PartyHeroes(member))
        {
            std::vector<Value> entry = hero;
            entry[0] = W(party);
            send(kPartyHeroAdded, entry);
        }
    if (party == kValeParty)
        for (const auto& [agent, name] : m_henchmen)
            send(kPartyHenchmanAdded, {W(party), W(agent), T(name), W(0), W(0)});
    send(kPartyBuildEnd, {W(party)});
    if (own)
        send(kPartyOwn, {W(party), W(!members.empty() && members.front() == conn ? 1 : 0)});
}

void PlayInstance::PartySendTags(unsigned newcomer,
                                 const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    std::vector<std::pair<uint64_t, uint32_t>> joined; // the vale's party: {joined, player id}
    std::vector<uint32_t> vale, alone; // player ids, the vale's party's in its order
    for (const auto& [conn, player] : m_players)
        if (player.entered || conn == newcomer)
        {
            if (player.alone)
                alone.push_back(player.playerId);
            else
                joined.push_back({player.partyOrder, player.playerId});
        }
    std::sort(joined.begin(), joined.end());
    for (const auto& member : joined)
        vale.push_back(member.second);
    // A leader links to itself first: a link must name a player the client's table holds.
    const auto lead = [&](uint32_t leader, const std::vector<uint32_t>& members)
    {
        send(kPlayerLink, {W(leader), W(leader)});
        for (const uint32_t member : members)
            if (member != leader)
                send(kPlayerLink, {W(member), W(leader)});
        send(kLinkValue, {W(leader), W(kTagValue)});
    };
    if (!vale.empty())
        lead(vale.front(), vale);
    for (const uint32_t id : alone)
        lead(id, {});
}

uint32_t PlayInstance::PartyOf(unsigned conn) const
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || !it->second.entered)
        return 0;
    return it->second.alone ? kSoloPartyBase + it->second.playerId : kValeParty;
}

std::vector<unsigned> PlayInstance::PartyConnsOf(uint32_t party) const
{
    if (party == kValeParty)
        return PartyMembers();
    for (const auto& [conn, player] : m_players)
        if (player.entered && player.alone && kSoloPartyBase + player.playerId == party)
            return {conn};
    return {};
}

unsigned PlayInstance::PartyLeaderOf(uint32_t party) const
{
    const std::vector<unsigned> members = PartyConnsOf(party);
    return members.empty() ? 0 : members.front();
}

void PlayInstance::PartySendTo(uint32_t party, uint16_t id, const std::vector<Value>& values)
{
    for (const unsigned conn : PartyConnsOf(party))
        if (m_players.count(conn))
            m_send(conn, id, values);
}

// The vale's party's other members hear of the player and its heroes; the player gets the party.
void PlayInstance::PartyJoinVale(unsigned conn, const std::vector<unsigned>& members)
{
    for (const unsigned member : members)
        if (member != conn && m_players.count(member))
        {
            m_send(member, kPartyPlayerAdded, {W(kValeParty), W(m_players.at(conn).playerId), W(kPresent)});
            for (const std::vector<Value>& hero : PartyHeroes(conn))
                if (m_players.count(member))
                    m_send(member, kPartyHeroAdded, hero);
        }
    PartyBuild(conn, kValeParty, members);
}

void PlayInstance::PartyRejoin(unsigned conn)
{
    Player& player = m_players.at(conn);
    player.alone = false;
    player.partyOrder = m_nextPartyOrder++; // after the members: the party's leader keeps the lead
    PartyJoinVale(conn, PartyMembers());
    PetsJoinParty(conn);
}

void PlayInstance::InviteEnd(uint32_t from, uint32_t to, uint16_t outgoingGone, uint16_t incomingGone)
{
    if (!m_invites.erase({from, to}))
        return;
    PartySendTo(from, outgoingGone, {W(to)});
    PartySendTo(to, incomingGone, {W(from)});
}

void PlayInstance::InvitesPrune()
{
    const std::set<std::pair<uint32_t, uint32_t>> invites = m_invites;
    for (const auto& [from, to] : invites)
        if (PartyConnsOf(from).empty() || PartyConnsOf(to).empty())
            InviteEnd(from, to, kPartyOutgoingGone, kPartyIncomingGone);
}

void PlayInstance::PartyEnter(unsigned conn)
{
    if (m_players.at(conn).alone)
    {
        PartyBuild(conn, PartyOf(conn), {conn});
        PetsLeaveParty(conn); // its pet is its own team's agent
    }
    else
        PartyJoinVale(conn, PartyMembers());
    for (const auto& [id, listing] : m_listings)
        m_send(conn, kSearchListing, SearchListingValues(id));
}

std::vector<Value> PlayInstance::SearchListingValues(uint32_t id) const
{
    const Listing& l = m_listings.at(id);
    const auto it = m_players.find(l.conn);
    const std::u16string name = it == m_players.end() ? u"" : it->second.character.name;
    const uint32_t size = it == m_players.end() || it->second.alone ? 1 : (uint32_t)PartyMembers().size();
    return {W(id), W(kSearchDistrict), W(0), W(size), W(0), W(l.category), W(0), T(l.text), T(name.substr(0, 19)),
            W(1), W(0), W(kSearchLevel), W(id)};
}

void PlayInstance::SearchEnd(unsigned conn)
{
    for (auto it = m_listings.begin(); it != m_listings.end(); ++it)
        if (it->second.conn == conn)
        {
            const uint32_t id = it->first;
            m_listings.erase(it);
            for (auto r = m_requests.begin(); r != m_requests.end();)
                r = r->first == id || r->second == id ? m_requests.erase(r) : std::next(r);
            SendToAll(kSearchRemoved, {W(id)});
            return;
        }
}

uint32_t PlayInstance::SearchOwn(unsigned conn) const
{
    for (const auto& [id, listing] : m_listings)
        if (listing.conn == conn)
            return id;
    return 0;
}

// A request between two listings: both sides are told.
void PlayInstance::SearchAsk(uint32_t from, uint32_t to, bool on)
{
    if (on ? !m_requests.insert({from, to}).second : !m_requests.erase({from, to}))
        return;
    for (const uint32_t side : {from, to})
        if (m_players.count(m_listings.at(side).conn))
            m_send(m_listings.at(side).conn, on ? kSearchRequestOn : kSearchRequestOff, {W(from), W(to)});
}

void PlayInstance::PartyLeave(uint32_t playerId, bool led)
{
    PartySendAll(kPartyPlayerRemoved, {W(kValeParty), W(playerId)});
    // The one who has been there longest leads next.
    const std::vector<unsigned> members = PartyMembers();
    if (led && !members.empty() && m_players.count(members.front()))
        m_send(members.front(), kPartyOwn, {W(kValeParty), W(1)});
}

bool PlayInstance::LeadsOutpostParty(unsigned conn) const
{
    const auto it = m_players.find(conn);
    const bool outpost =
        it != m_players.end() && it->second.character.pvp && !m_content.observers && !m_content.gameMap;
    return outpost && PartyLeaderOf(PartyOf(conn)) == conn;
}

std::vector<unsigned> PlayInstance::PartyEntering(unsigned conn, std::string* note, uint32_t chosen)
{
    const std::vector<uint32_t> offered = MissionsOffered(conn);
    const bool known = chosen == kPlayNoMission || std::find(offered.begin(), offered.end(), chosen) != offered.end();
    if (!LeadsOutpostParty(conn) || !known)
    {
        if (m_players.count(conn))
            m_send(conn, kPartyJoinCode, {W(kJoinRefused)});
        *note = std::string("party: entering the mission refused (") +
                (!known ? "a mission not offered" : "not the leader of a party in an outpost") + ")";
        return {};
    }
    const uint32_t party = PartyOf(conn);
    const std::vector<unsigned> members = PartyConnsOf(party);
    *note = "party " + std::to_string(party) + " enters the mission" +
            (chosen == kPlayNoMission ? std::string() : " " + std::to_string(chosen) + " it chose") + ": " +
            std::to_string(members.size()) + " players";
    return members;
}

std::vector<uint32_t> PlayInstance::MissionsOffered(unsigned conn) const
{
    return {MissionOf(conn)};
}

void PlayInstance::OfferMissions(unsigned conn)
{
    std::vector<uint8_t> missions;
    for (const uint32_t mission : MissionsOffered(conn))
        missions.insert(missions.end(), {(uint8_t)mission, (uint8_t)(mission >> 8)});
    std::vector<Value> values = {B(missions), W(std::size(kFoeOptions))};
    for (const FoeOption& foe : kFoeOptions)
        values.insert(values.end(), {W(foe.value), W(foe.name), W(foe.description)});
    m_send(conn, kPartyMissionOffer, values);
}

bool PlayInstance::OnPartyMessage(unsigned conn, const Message& msg, std::string* note)
{
    const std::vector<unsigned> members = PartyMembers();
    const bool leads = !members.empty() && members.front() == conn;
    const Player& player = m_players.at(conn);
    switch (msg.id)
    {
        case kPartyStart:
            if (!LeadsOutpostParty(conn))
            {
                m_send(conn, kPartyJoinCode, {W(kJoinRefused)});
                *note = "party: a start refused (not the leader of a party in an outpost)";
                return true;
            }
            OfferMissions(conn);
            *note = "party: the leader is offered its missions";
            return true;
        case kAddHenchman:
        {
            const uint32_t agent = msg.values[0].words[0];
            const Agent* a = FindAgent(agent);
            if (!leads || !a || a->conn || a->owner || a->def != 1 || a->team != kPlayTeamPlayers || m_henchmen.count(agent))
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
        case kInvitePlayer:
        case kInviteByName:
        {
            const uint32_t from = PartyOf(conn);
            const auto named = [&](const Player& p)
            {
                return msg.id == kInvitePlayer ? p.playerId == msg.values[0].words[0]
                                               : p.character.name == msg.values[0].text;
            };
            const auto it = std::find_if(m_players.begin(), m_players.end(),
                                         [&](const auto& p) { return p.second.entered && named(p.second); });
            const uint32_t to = it == m_players.end() ? 0 : PartyOf(it->first);
            if (PartyLeaderOf(from) != conn || !to || to == from || m_invites.count({from, to}))
            {
                *note = "party: invitation refused";
                return true;
            }
            m_invites.insert({from, to});
            const std::vector<unsigned> inviters = PartyConnsOf(from), invited = PartyConnsOf(to);
            for (const unsigned member : inviters)
            {
                PartyBuild(member, to, invited, false);
                if (m_players.count(member))
                    m_send(member, kPartyOutgoingAdded, {W(to)});
            }
            for (const unsigned member : invited)
            {
                PartyBuild(member, from, inviters, false);
                if (m_players.count(member))
                    m_send(member, kPartyIncomingAdded, {W(from)});
            }
            *note = "party " + std::to_string(from) + " invites party " + std::to_string(to);
            return true;
        }
        case kCancelInvite:
        case kDeclineInvite:
        case kAcceptInvite:
        {
            const uint32_t own = PartyOf(conn), other = msg.values[0].words[0];
            const uint32_t from = msg.id == kCancelInvite ? own : other, to = msg.id == kCancelInvite ? other : own;
            if (PartyLeaderOf(own) != conn || !m_invites.count({from, to}))
            {
                *note = "party: answer to an invitation refused";
                return true;
            }
            if (msg.id == kDeclineInvite)
            {
                InviteEnd(from, to, kPartyOutgoingDeclined, kPartyIncomingDeclined);
                *note = "party " + std::to_string(to) + " declines party " + std::to_string(from);
                return true;
            }
            if (msg.id == kCancelInvite)
            {
                InviteEnd(from, to, kPartyOutgoingGone, kPartyIncomingGone);
                *note = "party " + std::to_string(from) + " withdraws its invitation of party " + std::to_string(to);
                return true;
            }
            // Two parties of one player form the vale's party, the inviter leading, while it has
            // no members; otherwise the player of its own joins the vale's.
            const bool forming = from != kValeParty && to != kValeParty;
            if (forming && !PartyMembers().empty())
            {
                *note = "party: the vale's party is formed already; two parties of one player are not joined";
                return true;
            }
            std::vector<unsigned> joiners;
            if (forming)
                joiners = {PartyLeaderOf(from), PartyLeaderOf(to)};
            else
                joiners = {PartyLeaderOf(from == kValeParty ? to : from)};
            InviteEnd(from, to, kPartyOutgoingGone, kPartyIncomingGone);
            // The joiners' own parties end: their other invitations with them.
            for (const unsigned joiner : joiners)
            {
                const uint32_t gone = PartyOf(joiner);
                for (const auto& invite : std::set<std::pair<uint32_t, uint32_t>>(m_invites))
                    if (invite.first == gone || invite.second == gone)
                        InviteEnd(invite.first, invite.second, kPartyOutgoingGone, kPartyIncomingGone);
            }
            for (const unsigned joiner : joiners)
                if (m_players.count(joiner))
                    PartyRejoin(joiner);
            const auto id = [&](unsigned c) { return std::to_string(m_players.count(c) ? m_players.at(c).playerId : 0); };
            *note = forming ? "players " + id(joiners[0]) + " and " + id(joiners[1]) + " form the party"
                            : "player " + id(joiners[0]) + " joins the party";
            return true;
        }
        case kVote:
        {
            const std::u16string& name = msg.values[0].text;
            const uint32_t reason = msg.values[1].words[0];
            const auto it = std::find_if(m_players.begin(), m_players.end(), [&](const auto& p)
                                         { return p.second.entered && p.first != conn && p.second.character.name == name; });
            if (it == m_players.end() || reason >= kVoteReasons)
            {
                *note = "vote: refused (no other player of that name here, or no such reason)";
                return true;
            }
            *note = "player " + std::to_string(player.playerId) + " votes about player " +
                    std::to_string(it->second.playerId) + " for reason " + std::to_string(reason);
            return true;
        }
        case kSetOption:
        {
            const uint32_t party = PartyOf(conn), value = msg.values[0].words[0] ? 1 : 0;
            if (PartyLeaderOf(party) != conn)
            {
                *note = "party mode: refused, not the leader";
                return true;
            }
            PartySendTo(party, kPartyOption, {W(value)});
            *note = "the party's mode is now " + std::to_string(value);
            return true;
        }
        case kSetReady:
        {
            const uint32_t party = PartyOf(conn);
            const bool ready = msg.values[0].words[0] != 0;
            PartySendTo(party, ready ? kPartyReadySet : kPartyReadyCleared, {W(party), W(player.playerId)});
            *note = std::string("player ") + std::to_string(player.playerId) + (ready ? " is ready" : " is not ready");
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
            // Its heroes leave the party with it.
            for (const std::vector<Value>& hero : PartyHeroes(gone))
                PartySendAll(kPartyHeroRemoved, {W(kValeParty), W(0), hero[2]});
            PartyLeave(target, gone == members.front());
            PartyBuild(gone, kSoloPartyBase + target, {gone});
            PetsLeaveParty(gone); // its pet leaves with it, as its heroes do
            *note = "player " + std::to_string(target) + " leaves the party";
            return true;
        }
        case kSearchAdvertise:
        {
            const uint32_t category = msg.values[0].words[0], target = msg.values[2].words[0];
            const bool solo = player.alone;
            if ((!leads && !solo) || category >= kSearchCategories)
            {
                *note = "party search: advertising refused";
                return true;
            }
            uint32_t id = SearchOwn(conn);
            if (!id)
                id = m_nextListing++;
            m_listings[id] = {conn, category, msg.values[1].text.substr(0, 31)};
            SendToAll(kSearchListing, SearchListingValues(id));
            m_send(conn, kSearchOwn, {W(id)});
            if (target != id && m_listings.count(target))
                SearchAsk(id, target, true);
            *note = "party search: listing " + std::to_string(id) + " in category " + std::to_string(category);
            return true;
        }
        case kSearchStop:
            SearchEnd(conn);
            *note = "party search: listing ended";
            return true;
        case kSearchRequest:
        case kSearchWithdraw:
        {
            const uint32_t own = SearchOwn(conn), other = msg.values[0].words[0];
            if (!own || own == other || !m_listings.count(other))
            {
                *note = "party search: request refused";
                return true;
            }
            if (msg.id == kSearchRequest)
                SearchAsk(own, other, true);
            else
            {
                SearchAsk(own, other, false);
                SearchAsk(other, own, false);
            }
            *note = "party search: request " + std::to_string(own) + " - " + std::to_string(other);
            return true;
        }
        case kSearchCategory:
        {
            const uint32_t own = SearchOwn(conn), category = msg.values[0].words[0];
            if (!own || category >= kSearchCategories)
            {
                *note = "party search: category refused";
                return true;
            }
            m_listings[own].category = category;
            SendToAll(kSearchValues, {W(own), W(category), W(0)});
            *note = "party search: listing " + std::to_string(own) + " now in category " + std::to_string(category);
            return true;
        }
        default: return false;
    }
}

} // namespace Realm
