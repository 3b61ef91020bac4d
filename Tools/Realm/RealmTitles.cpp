// The vale's titles. Every player entering gets the tiers (243 {tier, flags, points of the tier,
// its name}) and its points in three titles (246 {title, flags, points, current tier and its
// points, display flags, next tier and its points, least displayable tier, last tier, points
// format, tier format}): a wayfarer on its way to the second tier, a wolf hunter at its first and
// a trader at its last. Showing a title (88 {title}) tells everyone in the vale the player's tier
// (244 {player, tier}); hiding it (89) tells them tier 0. A title the player has no points in is
// noted and ignored.
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kTitleShow = 88,   // client: {title}
    kTitleHide = 89,   // client: {}
    kTitleTier = 243,  // {tier, flags, points, name}
    kPlayerTitle = 244, // {player, tier}
    kTitle = 246,
};
constexpr uint32_t kTitleLastTier = 0xFFFFFFFF, kTitleNone = 0;
constexpr uint32_t kTitleTierFormat = 99542; // "%str1% at %str2% points"

struct ITitleTier
{
    uint32_t tier, points, name;
};
const ITitleTier kTitleTiers[] = {
    {1, 1000, 99531}, {2, 2500, 99532}, {3, 5000, 99533}, {4, 1, 99534},  {5, 5, 99535},
    {6, 10, 99538},   {7, 1000, 99539}, {8, 3000, 99540}, {9, 5000, 99541},
};

struct ITitle
{
    uint32_t title, points, tier, tierPoints, nextTier, nextPoints, leastTier, lastTier;
};
const ITitle kTitles[] = {
    {0, 1200, 1, 1000, 2, 2500, 1, 3},
    {1, 3, 4, 1, 5, 5, 4, 6},
    {2, 5000, 9, 5000, kTitleLastTier, kTitleLastTier, 7, 9},
};

Value ICoded(const std::vector<uint16_t>& words)
{
    return T(std::u16string(words.begin(), words.end()));
}

} // namespace

void PlayInstance::SendTitles(unsigned conn)
{
    for (const ITitleTier& t : kTitleTiers)
        m_send(conn, kTitleTier, {W(t.tier), W(0), W(t.points), ICoded(PlayCodedString(t.name))});
    for (const ITitle& t : kTitles)
        m_send(conn, kTitle, {W(t.title), W(0), W(t.points), W(t.tier), W(t.tierPoints), W(0), W(t.nextTier),
                              W(t.nextPoints), W(t.leastTier), W(t.lastTier), T(u""),
                              ICoded(PlayCodedString(kTitleTierFormat))});
}

bool PlayInstance::OnTitleMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || (msg.id != kTitleShow && msg.id != kTitleHide))
        return false;
    uint32_t tier = kTitleNone;
    if (msg.id == kTitleShow)
    {
        const uint32_t title = !msg.values.empty() && !msg.values[0].words.empty() ? msg.values[0].words[0] : 0;
        const ITitle* shown = nullptr;
        for (const ITitle& t : kTitles)
            if (t.title == title)
                shown = &t;
        if (!shown)
        {
            *note = "title " + std::to_string(title) + " is not the player's; ignored";
            return true;
        }
        tier = shown->tier;
    }
    SendToAll(kPlayerTitle, {W(it->second.playerId), W(tier)});
    *note = tier == kTitleNone ? "the player hides its title" : "the player shows tier " + std::to_string(tier);
    return true;
}

} // namespace Realm
