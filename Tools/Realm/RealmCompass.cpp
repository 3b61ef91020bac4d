// The compass: a stroke one member draws (its knots, at most 16 a message) goes to the other
// members of the party, who replay it; a single knot reaches them as a ping. The command flags a
// member places go to the whole party as their positions: the party flag (27) as the map target
// (103), a hero's flag (26) as that hero's point to move to (102); a point that is not finite
// takes the flag away.
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kCompassDraw = 43,     // client: {stroke id, knots}, each knot y << 16 | x (16 bits each)
    kCompassDrawOut = 145, // server: {player id (16 bits), stroke id, knots}
    kHeroFlag = 26,        // client: {hero agent, {x, y}, plane}
    kPartyFlag = 27,       // client: {{x, y}, plane}
    kHeroFlagOut = 102,    // server: {hero agent, {x, y}, plane (16 bits)}
    kPartyFlagOut = 103,   // server: {{x, y}, plane (16 bits)}
};
constexpr size_t kMaxKnots = 16;

} // namespace

bool PlayInstance::OnCompassMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id == kHeroFlag || msg.id == kPartyFlag)
    {
        const bool hero = msg.id == kHeroFlag;
        const size_t at = hero ? 1 : 0;
        if (msg.values.size() < at + 2 || msg.values[at].words.size() < 2 || msg.values[at + 1].words.empty() ||
            (hero && msg.values[0].words.empty()))
        {
            *note = "a command flag without its point; ignored";
            return true;
        }
        const std::vector<uint32_t>& xy = msg.values[at].words;
        const uint32_t plane = msg.values[at + 1].words[0] & 0xFFFF;
        // The sender's party: a player of a party of its own sees only its own flags.
        for (const unsigned member : PartyConnsOf(PartyOf(conn)))
            if (m_players.count(member))
            {
                if (hero)
                    m_send(member, kHeroFlagOut, {W(msg.values[0].words[0]), WS({xy[0], xy[1]}), W(plane)});
                else
                    m_send(member, kPartyFlagOut, {WS({xy[0], xy[1]}), W(plane)});
            }
        *note = hero ? "a hero's flag placed, echoed to the party" : "the party flag placed, echoed to the party";
        return true;
    }
    if (msg.id != kCompassDraw)
        return false;
    const Player& player = m_players.at(conn);
    const uint32_t stroke = msg.values[0].words.empty() ? 0 : msg.values[0].words[0];
    const std::vector<uint8_t>& bytes = msg.values[1].bytes;
    std::vector<uint32_t> knots;
    for (size_t at = 0; at + 4 <= bytes.size() && knots.size() < kMaxKnots; at += 4)
        knots.push_back((uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
                        (uint32_t)bytes[at + 3] << 24);
    unsigned sent = 0;
    for (const unsigned member : PartyConnsOf(PartyOf(conn)))
        if (member != conn && m_players.count(member))
        {
            m_send(member, kCompassDrawOut, {W(player.playerId), W(stroke), BW(knots)});
            ++sent;
        }
    *note = "player " + std::to_string(player.playerId) + " draws " + std::to_string(knots.size()) + " knots of stroke " +
            std::to_string(stroke) + " on the compass, echoed to " + std::to_string(sent) + " members";
    return true;
}

} // namespace Realm
