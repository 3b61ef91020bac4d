// The games the vale offers to watch: a request for the observe table (143) is answered with one
// observable game (413 {key, mission (u16), minutes (u16), type, event, team kind (bytes), teams
// {colour, flags, cape record (five bytes, u16, byte), name}}) for each of three games, then the
// end of the table (414). A request to observe (142 {key}) names one of them or is refused; on the
// realm's game server a request for a listed game is a travel to the watched match (RealmTravel.h),
// so an instance hears only the requests of a connection the server does not move.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmTravel.h"

#include <iterator>
#include <string>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kObserveRequest = 142,
    kObserveListRequest = 143,
    kObserveGame = 413,
    kObserveEnd = 414,
};

struct ITeam
{
    uint32_t colour;
    const char16_t* name;
};
struct IGame
{
    uint32_t key, mission, minutes, type, event;
    std::vector<ITeam> teams;
};

// A skirmish between two guilds, an event's match and a game of a type with no category of its
// own (listed under "other").
const IGame s_games[] = {
    {0x101, 75, 12, 2, 0, {{1, u"Wardens of the Vale"}, {2, u"Ashen Blades"}}},
    {0x102, 10, 3, 0, 3, {{3, u"Stone Hounds"}, {5, u"River Kin"}}},
    {0x103, 20, 41, 6, 0, {{4, u"Lone Lanterns"}}},
};

std::vector<Value> IGameValues(const IGame& g)
{
    std::vector<Value> v = {W(g.key),
                            W(g.mission),
                            W(g.minutes),
                            W(g.type),
                            W(g.event),
                            W((uint32_t)g.teams.size()),
                            W((uint32_t)g.teams.size())};
    for (const ITeam& t : g.teams)
    {
        v.push_back(W(t.colour));
        v.push_back(W(0)); // no cape
        for (unsigned at = 0; at < 7; ++at)
            v.push_back(W(0));
        v.push_back(T(t.name));
    }
    return v;
}

} // namespace

bool ObserveOffered(uint32_t gameKey)
{
    for (const IGame& g : s_games)
        if (g.key == gameKey)
            return true;
    return false;
}

bool PlayInstance::OnObserveMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id == kObserveListRequest)
    {
        for (const IGame& g : s_games)
            if (m_players.count(conn))
                m_send(conn, kObserveGame, IGameValues(g));
        if (m_players.count(conn))
            m_send(conn, kObserveEnd, {});
        *note = "observe: the table of " + std::to_string(std::size(s_games)) + " games sent";
        return true;
    }
    if (msg.id != kObserveRequest)
        return false;
    const uint32_t key =
        msg.values.empty() || msg.values[0].words.empty() ? 0 : msg.values[0].words[0];
    if (ObserveOffered(key))
    {
        *note = "observe: game " + std::to_string(key) + " requested";
        return true;
    }
    *note = "observe: game " + std::to_string(key) + " is not offered; refused";
    return true;
}

} // namespace Realm
