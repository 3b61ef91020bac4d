// The compass: a stroke one member draws (its knots, at most 16 a message) goes to the other
// members of the party, who replay it; a single knot reaches them as a ping.
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kCompassDraw = 43,     // client: {stroke id, knots}, each knot y << 16 | x (16 bits each)
    kCompassDrawOut = 145, // server: {player id (16 bits), stroke id, knots}
};
constexpr size_t kMaxKnots = 16;

} // namespace

bool PlayInstance::OnCompassMessage(unsigned conn, const Message& msg, std::string* note)
{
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
    for (const unsigned member : PartyMembers())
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
