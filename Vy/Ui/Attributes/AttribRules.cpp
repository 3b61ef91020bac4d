// The rules the attribute windows show by, and what they read of the game.
#include "Vy/Ui/Attributes/Attrib.h"

#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>

namespace
{

// Holds the table of game calls the attribute windows read through, and the rules that turn those
// readings into button states, colours, bars and an order of titles. AttribWorldGet gives the
// table wired to the clients unless another has been set in its place. The rules keep no state and
// work from their arguments alone, so they give the same answer whatever table is in use.
constexpr uint32_t MISSION_FLAG_NO_RAISE = 0x40000;

const AttribWorld* s_attribWorldOverride = nullptr;

// Null when the mission id is out of range, so both users below test it before reading the data.
const ConstMissionClientData* ICurrentMission()
{
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

// Filled by position: the entries must stay in the order of AttribWorld's members. The lambdas
// adapt calls that need a range check, the player's id or several readings at once.
const AttribWorld kClients = {
    CharCliAgentGetControlled,
    CharCliAttribHasState,
    CharCliAttribGet,
    CharCliAttribEnum,
    CharCliAttribGetPointsAvail,
    CharCliAttribIncrease,
    CharCliAttribDecrease,
    []
    {
        const ConstMissionClientData* mission = ICurrentMission();
        return AttribPlace{MissionCliGetMap() == MISSION_MAP_OUTPOST, MissionCliHasStateFlag1() != 0,
                           mission && (mission->flags & MISSION_FLAG_NO_RAISE)};
    },
    [](unsigned stat) { return stat < CHAR_STATS ? CharCliGetStat(stat) : 0u; },
    [](unsigned faction) { return CharCliGetFactionValue(faction); },
    []
    {
        const ConstMissionClientData* mission = ICurrentMission();
        return mission ? mission->world : 0u;
    },
    CharCliAgentGetProfession,
    CharCliAgentGetSecondaryProfession,
    CharCliAgentGetName,
    [] { return CharCliPlayerGetName(MissionCliGetPlayerId()); },
    CharCliGetAcctNameData,
    CharCliTitleEnum,
    CharCliTitleFind,
    CharCliTitleTierFind,
    [] { return CharCliPlayerGetTitle(MissionCliGetPlayerId()); },
    MissionCliGetPlayerId,
    [] { return CharCliPlayerGetBadge(MissionCliGetPlayerId()); },
    CharCliTitleGetPointsFormat,
    CharCliTitleGetTierFormat,
    CharCliSendMsg88,
    CharCliSendMsg89,
};

} // namespace

const AttribWorld& AttribWorldGet()
{
    return s_attribWorldOverride ? *s_attribWorldOverride : kClients;
}

// Keeps the pointer, not a copy, so the table must outlive its use; null brings the clients' table
// back.
void AttribSetWorldForTests(const AttribWorld* world)
{
    s_attribWorldOverride = world;
}

uint32_t AttribFirstTab(uint32_t lastTab, bool mobile)
{
    if (lastTab >= ATTRIB_TAB_NONE)
        return mobile ? ATTRIB_TAB_BUILD : ATTRIB_TAB_FACTIONS;
    // The build tab is kept only for mobile; elsewhere a remembered build tab becomes the factions
    // tab.
    if (lastTab == ATTRIB_TAB_BUILD && !mobile)
        return ATTRIB_TAB_FACTIONS;
    return lastTab;
}

AttribBar AttribExperienceBar(uint32_t experience, int64_t start, int64_t end)
{
    // An unusable range, or experience outside it, gives a full bar of 1 in 1, which also avoids a
    // maximum of 0. Otherwise, from 1000 to 3000 with 1500 earned, the bar is 500 of 2000.
    if (end < 0 || end <= start || experience < start || experience > end)
        return {1, 1};
    const uint64_t range = std::min<uint64_t>((uint64_t)(end - start), 0xFFFFFFFFu);
    return {(uint32_t)range, (uint32_t)std::min<uint64_t>(experience - (uint64_t)start, range)};
}

AttribButtonState AttribRankButton(unsigned kind, const CharAttrib& entry, int32_t pointsAvail, const AttribPlace& place)
{
    if (kind == 0)
        return {entry.baseValue != 0, place.outpost || place.stateFlag1, entry.refund};
    const bool affordable = entry.cost >= 0 && pointsAvail >= entry.cost;
    // A cost of -1 hides the raise button; one too dear only disables it. With cost 7 and 5 points
    // left it is shown, disabled and captioned 7. The mission's ban on raising doesn't count in an
    // outpost.
    return {entry.cost != -1, affordable && !(place.noRaiseHere && !place.outpost), entry.cost};
}

AttribRankLook AttribRankButtonLook(unsigned kind, bool enabled, bool underMouse, bool focused, bool pressed)
{
    // Disabled wins over pressed, and pressed over mouse or focus. A raise button pressed under
    // the mouse has state 2, so image 6, with its caption shifted by -1, -3.
    const unsigned state = !enabled ? 3 : pressed ? 2 : (underMouse || focused) ? 1 : 0;
    const uint32_t color = !enabled ? 0xFFA0A0A0 : (underMouse || focused) ? 0xFFFFF5DF : 0xFFF0F0F0;
    float dx = underMouse ? -1.0f : 0.0f, dy = kind ? (pressed ? -3.0f : -2.0f) : -1.0f;
    if (!enabled)
    {
        dx -= 1;
        if (kind)
            dy -= 1;
    }
    return {state + 4 * (kind ? 1u : 0u), color, dx, dy};
}

uint32_t AttribLevelColor(const CharAttrib& entry)
{
    const int32_t level = std::max(0, entry.value);
    if (level < entry.baseValue)
        return ATTRIB_COLOR_BELOW;
    return level > entry.baseValue ? ATTRIB_COLOR_ABOVE : ATTRIB_COLOR_EVEN;
}

bool AttribFactionsShowAll(uint32_t regionWord, uint32_t stat2, uint32_t stat4, uint32_t stat6)
{
    return regionWord == 2 || stat2 || stat4 || stat6;
}

AttribBar AttribTitleBar(const AttribTitleKey& key)
{
    if (key.tenths)
        return {1000, std::min(key.points, 1000u)};
    if (key.lastTier)
        return {1, 1};
    // Measured from the start of the current tier: points 150 between 100 and 300 give 50 of 200.
    // The maximum is at least 1 even when the tier has no width.
    const uint32_t max = key.nextTierPoints > key.tierStart ? key.nextTierPoints - key.tierStart : 1;
    const uint32_t value = key.points > key.tierStart ? key.points - key.tierStart : 0;
    return {max, std::min(value, max)};
}

bool AttribTitleGoesAfter(const AttribTitleKey& a, const AttribTitleKey& b)
{
    // Titles at their last tier come first, whatever else differs.
    if (a.lastTier != b.lastTier)
        return b.lastTier;
    // Then titles without tenths, those with tenths, and last those whose tierMax is 0.
    const unsigned ka = a.tierMax == 0 ? 2 : a.tenths, kb = b.tierMax == 0 ? 2 : b.tenths;
    if (ka != kb)
        return ka > kb;
    if (a.tierMax != b.tierMax)
        return a.tierMax < b.tierMax;
    // Brings both kinds of title to one scale: 250 tenths gives 0.25, as does 50 points into a
    // tier 200 wide. The lesser progress goes after.
    const auto progress = [](const AttribTitleKey& k)
    {
        if (k.tenths)
            return std::min(k.points, 1000u) / 1000.0;
        if (k.lastTier)
            return 1.0;
        const double span = (double)k.nextTierPoints - k.tierStart;
        return span > 0 ? ((double)k.points - k.tierStart) / span : 1.0;
    };
    const double pa = progress(a), pb = progress(b);
    return pa <= pb;
}
