// The vale's automated tournaments: every player hears the tournament table in one batch (367, 369
// per tournament, 368) a second after it entered, and the party's battles again after it (the
// client lists the tournament battle once it knows the tournament): the Vale Cup, in its rounds over three instances, which the
// battle guide offers as a tournament battle, and the Wardens' Ladder, still taking
// registrations. After the table the player hears the registration of its party in the Ladder's
// second instance (373 {tournament, instance, category 0, party name}; in category 0 it starts no
// tournament notice): the window marks that tournament and opens its parties on that instance. A
// party list asked for (150 {tournament, instance, version}) is answered with its parties (376
// each) and the list's end (377 {tournament, instance, version}); a list of an instance or a
// tournament the realm does not run is refused. The vendor's "Which tournaments run in the vale?"
// opens the tournament window on its list (131 {vendor, kind 1}).
#include "Tools/Realm/RealmPlay.h"

#include <string>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kTournBegin = 367,
    kTournEnd = 368,
    kTournStore = 369,
    kRegistration = 373,
    kParty = 376,
    kPartyListEnd = 377,
    kAskParties = 150,
    kTournWindowByAgent = 131, // {agent, kind 1, 0}: the tournament window on the agent's behalf
};
constexpr uint32_t kShowTournaments = 1;
constexpr uint32_t kTournamentsDelayMs = 1000;

constexpr uint64_t kFileTimeToUnix = 11644473600ull;
constexpr uint32_t kListVersion = 1;
constexpr uint32_t kNoDescription = 100298;
// The player's registration: its party in the Ladder's second instance.
constexpr uint32_t kRegisteredTourn = 8, kRegisteredInstance = 2, kRegisteredCategory = 0;
constexpr const char16_t* kRegisteredParty = u"Vale Wardens";

// Name and description texts of the realm's own content (ContentTournText.cpp).
struct ITourn
{
    uint32_t id, type, nameText, description;
    int32_t startOffset, endOffset, nextOffset; // seconds from now
    uint32_t rounds, roundKind, round;
    uint32_t entry[2]; // the entry line's range, smallest first: "Parties of 2 to 8 players"
    uint32_t extraCount, ticketCount, ticketType;
    uint32_t instances, period;
};
constexpr ITourn s_tourns[] = {
    {5, 0, 99700, 99702, -3600, 7200, 600, 4, 1, 2, {2, 8}, 3, 1, 0, 3, 2},
    {8, 1, 99701, kNoDescription, 86400, 172800, 86400, 0, 0, 0, {4, 16}, 0, 2, 0, 2, 1},
};

struct IParty
{
    const char16_t* name;
    const char16_t* tag;
    int32_t opponent;
    uint8_t wins, losses, draws, byes;
    uint16_t rating, points;
    uint32_t active, status;
};
// The Cup's first instance: two pairs playing, a party waiting without a match and one knocked
// out; the second instance one pair.
const IParty s_cupFirst[] = {
    {u"Ironhold Lancers", u"IRON", 1, 2, 0, 0, 0, 42, 1510, 1, 1},
    {u"Mistral Company", u"MIST", 0, 1, 1, 0, 0, 7, 1460, 1, 1},
    {u"Ashen Vanguard", u"", 3, 1, 1, 0, 1, 19, 1490, 1, 2},
    {u"The Quiet Oaks", u"OAK", 2, 1, 1, 0, 0, 3, 1440, 1, 2},
    {u"Stormwardens", u"SW", -1, 2, 0, 0, 0, 55, 1530, 1, 7},
    {u"Fenmoor Rangers", u"FEN", -1, 0, 2, 0, 0, 0, 1380, 0, 5},
};
const IParty s_cupSecond[] = {
    {u"Brackwater Guard", u"BW", 1, 1, 0, 0, 0, 12, 1470, 1, 1},
    {u"Highcrag Rovers", u"", 0, 0, 1, 0, 0, 9, 1450, 1, 1},
};
const IParty s_ladderSecond[] = {
    {u"Vale Wardens", u"VW", -1, 0, 0, 0, 0, 0, 1500, 1, 3},
    {u"Copperfield Few", u"", -1, 0, 0, 0, 0, 0, 1500, 1, 3},
};

struct IPartyList
{
    uint32_t tournament, instance;
    const IParty* parties;
    uint32_t count;
};
const IPartyList s_lists[] = {
    {5, 1, s_cupFirst, std::size(s_cupFirst)},
    {5, 2, s_cupSecond, std::size(s_cupSecond)},
    {8, 2, s_ladderSecond, std::size(s_ladderSecond)},
};

const ITourn* IFind(uint32_t id)
{
    for (const ITourn& t : s_tourns)
        if (t.id == id)
            return &t;
    return nullptr;
}

} // namespace

void PlayInstance::TournamentsEnter(unsigned conn, uint64_t serverTime)
{
    m_tournamentsDue[conn] = {m_clock + kTournamentsDelayMs, serverTime};
}

void PlayInstance::TournamentsTick()
{
    for (auto due = m_tournamentsDue.begin(); due != m_tournamentsDue.end();)
    {
        if ((int32_t)(m_clock - due->second.at) < 0)
        {
            ++due;
            continue;
        }
        const unsigned conn = due->first;
        const uint64_t serverTime = due->second.serverTime + (uint64_t)kTournamentsDelayMs * 10000;
        due = m_tournamentsDue.erase(due);
        if (m_players.count(conn))
            SendTournaments(conn, serverTime);
        // The battles after the table: the client lists a tournament battle only once it knows
        // the tournament.
        if (m_players.count(conn))
            SendBattles(conn);
    }
}

void PlayInstance::SendTournaments(unsigned conn, uint64_t serverTime)
{
    const uint32_t now = (uint32_t)(serverTime / 10000000 - kFileTimeToUnix);
    m_send(conn, kTournBegin, {});
    for (const ITourn& t : s_tourns)
    {
        if (!m_players.count(conn))
            return;
        m_send(conn, kTournStore,
               {W(t.id), W(t.type), W(t.nameText), W(t.description), W(now), W(now + (uint32_t)t.startOffset),
                W(now + (uint32_t)t.endOffset), W(now + (uint32_t)t.nextOffset), W(0), W(0), W(t.rounds),
                W(t.roundKind), W(t.round), W(t.entry[0]), W(t.entry[1]), W(t.extraCount), W(t.ticketCount),
                W(t.ticketType), W(t.instances), W(0), W(0), W(0), W(t.period)});
    }
    if (m_players.count(conn))
        m_send(conn, kTournEnd, {});
    if (m_players.count(conn))
        m_send(conn, kRegistration,
               {W(kRegisteredTourn), W(kRegisteredInstance), W(kRegisteredCategory), T(kRegisteredParty)});
}

void PlayInstance::ShowTournaments(unsigned conn)
{
    m_send(conn, kTournWindowByAgent, {W(kPlayVendorAgent), W(kShowTournaments), W(0)});
}

bool PlayInstance::OnTournamentMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kAskParties)
        return false;
    const uint32_t tournament = msg.values[0].words[0], instance = msg.values[1].words[0];
    const ITourn* t = IFind(tournament);
    if (!t || instance < 1 || instance > t->instances)
    {
        *note = "tournaments: the parties of tournament " + std::to_string(tournament) + " instance " +
                std::to_string(instance) + ", which it does not run; refused";
        return true;
    }
    uint32_t sent = 0;
    for (const IPartyList& list : s_lists)
    {
        if (list.tournament != tournament || list.instance != instance)
            continue;
        for (uint32_t i = 0; i < list.count && m_players.count(conn); ++i)
        {
            const IParty& p = list.parties[i];
            m_send(conn, kParty,
                   {W(i + 1), T(p.name), T(p.tag), W(p.opponent < 0 ? 0xffffu : (uint32_t)p.opponent), W(p.wins),
                    W(p.losses), W(p.draws), W(p.byes), W(p.points), W(p.rating), W(p.wins), W(p.losses), W(p.draws),
                    W(p.byes), W(p.points), W(p.rating), W(0), W(p.active), W(0), W(p.status)});
            ++sent;
        }
    }
    if (m_players.count(conn))
        m_send(conn, kPartyListEnd, {W(tournament), W(instance), W(kListVersion)});
    *note = "tournaments: " + std::to_string(sent) + " parties of tournament " + std::to_string(tournament) +
            " instance " + std::to_string(instance);
    return true;
}

} // namespace Realm
