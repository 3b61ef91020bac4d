// The vendor's stylist and mercenary services. On entry the player gets the account features
// that pay for a restyle (101: three uses, 102: one with a change of sex) and the mercenary slots
// (119: two slots), and the hero records of the eight mercenary heroes (28-35), filled for the
// mercenaries made in this realm's run. The vendor's options open the stylist (event kind 3) and
// the roster (kind 4); a restyle (85) is charged to its feature and the new look is shown to
// everyone; a mercenary made (86 with a chatter) or dismissed (86 with 0, after 31) is kept and
// its hero enabled or disabled.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmGameMsgs.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kHeroLeave = 31,     // {hero}
    kRestyle = 85,       // {appearance word}
    kMercenarySet = 86,  // {hero, chatter + 1 (0: dismiss)}
    // Server to client.
    kAccountFeature = 15, // {feature, total, used}
    kHeroRecord = 116,    // the hero pool's record, with its mercenary look and name
    kHeroDisable = 118,   // {hero}
    kHeroEnable = 119,    // {hero}
    kAgentKindEvent = 131, // {agent, kind, value}: kind 3 the stylist, 4 the mercenary roster
};

constexpr uint32_t kFeatureLook = 101, kFeatureFull = 102, kFeatureSlots = 119;
constexpr uint32_t kLookUses = 3, kFullUses = 1, kSlots = 2;
constexpr uint32_t kFirstMercenaryHero = 28, kMercenaryHeroes = 8;
constexpr uint32_t kKindStylist = 3, kKindRoster = 4;
constexpr uint32_t kSexBit = 1u << 0; // the appearance word's sex slot

} // namespace

void PlayInstance::SendStyleServices(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return;
    const Player& p = it->second;
    m_send(conn, kAccountFeature, {W(kFeatureLook), W(kLookUses), W(p.style.lookUsed)});
    m_send(conn, kAccountFeature, {W(kFeatureFull), W(kFullUses), W(p.style.fullUsed)});
    m_send(conn, kAccountFeature, {W(kFeatureSlots), W(kSlots), W(0)});
    for (uint32_t hero = kFirstMercenaryHero; hero < kFirstMercenaryHero + kMercenaryHeroes; ++hero)
    {
        const auto made = m_mercenaries.find(hero);
        const Mercenary none;
        const Mercenary& m = made != m_mercenaries.end() ? made->second : none;
        std::vector<Value> record = {W(hero), W(20), W(1), W(0), W(0), W(0), W(0), W(m.appearance ? 0 : 1), W(m.appearance)};
        for (unsigned at = 0; at < 5; ++at)
            record.push_back(W(at < m.outfit.size() ? m.outfit[at].first : 0));
        for (unsigned at = 0; at < 5; ++at)
            record.push_back(W(at < m.outfit.size() ? m.outfit[at].second : 0));
        record.push_back(T(m.name));
        m_send(conn, kHeroRecord, record);
    }
}

void PlayInstance::OpenStyleService(unsigned conn, bool roster)
{
    if (m_players.count(conn))
        m_send(conn, kAgentKindEvent, {W(kPlayVendorAgent), W(roster ? kKindRoster : kKindStylist), W(0)});
}

bool PlayInstance::OnStyleMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return false;
    Player& p = it->second;
    const std::vector<Value>& v = msg.values;
    switch (msg.id)
    {
        case kRestyle:
        {
            const uint32_t word = v[0].words[0];
            const bool sexChanged = ((word ^ p.character.appearance) & kSexBit) != 0;
            const bool full = sexChanged || p.style.lookUsed >= kLookUses;
            if (full ? p.style.fullUsed >= kFullUses : p.style.lookUsed >= kLookUses)
            {
                *note = "a restyle refused: no uses left";
                return true;
            }
            (full ? p.style.fullUsed : p.style.lookUsed) += 1;
            p.character.appearance = word;
            m_send(conn, kAccountFeature, {W(full ? kFeatureFull : kFeatureLook), W(full ? kFullUses : kLookUses),
                                           W(full ? p.style.fullUsed : p.style.lookUsed)});
            SendToAll(kAgentEventValue, {W(kEventComposite), W(p.agent), W(word)});
            *note = "player " + std::to_string(p.playerId) + " is restyled" + (full ? " (a full restyle)" : "");
            return true;
        }
        case kHeroLeave:
            // A hero of the player's that is out goes back (RealmHeroes.cpp); a mercenary's hero
            // leaves the party first, its fate coming with 86.
            HeroRemove(conn, v[0].words[0], note);
            return true;
        case kMercenarySet:
        {
            const uint32_t hero = v[0].words[0], chatter = v[1].words[0];
            if (hero < kFirstMercenaryHero || hero >= kFirstMercenaryHero + kMercenaryHeroes)
            {
                *note = "a mercenary refused: hero " + std::to_string(hero) + " is not a mercenary slot";
                return true;
            }
            if (!chatter)
            {
                m_mercenaries.erase(hero);
                m_send(conn, kHeroDisable, {W(hero)});
                *note = "the mercenary of hero " + std::to_string(hero) + " is dismissed";
                return true;
            }
            m_mercenaries[hero] = {p.character.appearance, p.character.name, p.character.outfit, chatter - 1};
            m_send(conn, kHeroEnable, {W(hero)});
            *note = "player " + std::to_string(p.playerId) + " becomes the mercenary of hero " + std::to_string(hero) +
                    " with chatter " + std::to_string(chatter - 1);
            return true;
        }
        default: return false;
    }
}

} // namespace Realm
