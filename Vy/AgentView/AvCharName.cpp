// The char view's side colours, selection circle style, pick cylinder and query matching.
#include "Vy/AgentView/AvChar.h"

#include "Vy/AgentView/AvEye.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Guild/GuildCli.h"
#include "Engine/Text/Text.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"

namespace
{

// Scales red, green and blue to three quarters with integer division and carries alpha over
// unchanged: 0xFFA0FF00 becomes 0xFF78BF00 (160 to 120, 255 to 191).
uint32_t IThreeQuarters(uint32_t argb)
{
    uint32_t out = argb & 0xFF000000u;
    for (unsigned shift : {0u, 8u, 16u})
        out |= (((argb >> shift) & 0xFFu) * 3 / 4) << shift;
    return out;
}

// The query bit that selects an allegiance (1..6), and the bits that exclude it dead or living.
constexpr uint32_t kSelect[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
// Indexed by allegiance like kSelect. Entry 0 is zero because side 0 stands for no usable
// allegiance. The six bits here add up to 0x1F800 and those of the living table to 0xFC0000, the
// masks AvCharQueryMatches tests first, so a changed bit must be changed there too.
constexpr uint32_t kDeadExclude[7] = {0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
constexpr uint32_t kLivingExclude[7] = {0, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000};

} // namespace

// Picks a base colour, with death ahead of allegiance, then lets the map override it. Anything
// neither dead, hostile nor noncombatant falls through to green.
uint32_t AvCharNameColor(const AvCharColorInput& in)
{
    uint32_t color;
    if (in.dead)
        color = 0xFFA0A0A0u;
    else if (in.allegiance == CHAR_ALLEGIANCE_HOSTILE)
        color = 0xFFFF0000u;
    else if (in.allegiance == CHAR_ALLEGIANCE_NONCOMBATANT)
        color = 0xFFA0FF00u;
    else
        color = 0xFF00FF00u;
    // On map kind 0 a player's colour ignores death and allegiance, since both paths below return.
    if (in.player && in.mapKind == 0)
    {
        if (in.playerSelf)
            return 0xFF40FF40u;
        // GetNameColor fills this count only for players other than the own one; the own player
        // has already returned above, so its zero is never read.
        return in.playerRecordCount < 2 ? 0xFF9BBEFFu : 0xFF6060FFu;
    }
    if (in.mapKind == 1 && (in.missionFlags & 0x40000))
    {
        // A team colour outranks the base colour, and death only dims it, so a dead char still
        // shows its team.
        if (in.teamColor)
            return in.dead ? IThreeQuarters(in.teamArgb) : in.teamArgb;
        // Reached only without a team colour: with several teams a hostile char gets the same grey
        // as a dead one.
        if (in.teamCount > 1 && in.allegiance == CHAR_ALLEGIANCE_HOSTILE)
            return 0xFFA0A0A0u;
    }
    return color;
}

// The name colour's own alpha is dropped and replaced: 0xFFFF0000 gives 0xC0FF0000 highlighted and
// 0x60FF0000 otherwise. Art 0 is chosen only for a hostile char while mission flag 0x40000 is set.
AvSelectStyle AvCharSelectStyle(uint32_t nameColor, bool highlighted, uint32_t missionFlags, uint8_t allegiance)
{
    const uint32_t alpha = highlighted ? 192u : 96u;
    const uint32_t art = (missionFlags & 0x40000) && allegiance == CHAR_ALLEGIANCE_HOSTILE ? 0 : 1;
    return {(nameColor & 0x00FFFFFFu) | (alpha << 24), art};
}

// Decides whether a char answers a query. The penalty, which may be null, is zeroed before the
// first return, so it is written on a mismatch as well.
bool AvCharQueryMatches(const AvCharQueryInput& in, uint32_t query, float* penalty)
{
    if (penalty)
        *penalty = 0;
    if (in.classFlags & 0x10000)
        return false;
    // Allegiances above 6 become 0, which keeps the table lookups in range and turns the side
    // tests off.
    const unsigned side = in.allegiance <= 6 ? in.allegiance : 0;
    // These three cases skip only the view type and side selection. The dead, living and
    // controlled tests further down still apply to them.
    const bool atOnce = ((query & 0x100) && in.player) || ((query & 0x20) && (in.classFlags & 0x10)) ||
                        ((query & 0x4) && (in.charFlags & AV_CHAR_FLAG_BUNDLE));
    // Otherwise the query needs both a bit of the view type and the side's own bit: allegiance 3
    // needs 0x8.
    if (!atOnce && (!(query & in.viewType) || !side || !(query & kSelect[side])))
        return false;
    if (in.charFlags & AV_CHAR_FLAG_DEAD)
    {
        // A dead char can match only if its class carries 0x8, whatever the query asks.
        if (!(in.classFlags & 0x8))
            return false;
        // For example, a dead char of allegiance 2 is refused by query bit 0x1000, a living one by
        // 0x80000.
        if ((query & 0x1F800) && side && (query & kDeadExclude[side]))
            return false;
        if ((in.status & 0x4) && (query & 0x20000))
            return false;
        // This bit marks the dead with a penalty instead of refusing them; the tests below can
        // still refuse.
        if ((query & 0x4000000) && penalty)
            *penalty = 1.0f;
    }
    else if ((query & 0xFC0000) && side && (query & kLivingExclude[side]))
    {
        return false;
    }
    if ((query & 0x2000000) && (in.charFlags & AV_CHAR_FLAG_CONTROLLED))
        return false;
    // The penalty is assigned, not added, so a dead noncombatant with both query bits still gets
    // 1.
    if ((query & 0x8000000) && side == CHAR_ALLEGIANCE_NONCOMBATANT && penalty)
        *penalty = 1.0f;
    return true;
}

// Smaller z is higher. With z 0 and height 10, a dead char is picked between -2 and 0, close to
// the ground, and a living one between -8 and -2, leaving out the top and bottom fifths.
AvCylinder AvCharPickCylinder(const Vec3& position, float radius, float height, bool dead)
{
    if (dead)
        return {position.x, position.y, radius, position.z - 0.2f * height, position.z};
    return {position.x, position.y, radius, position.z - 0.8f * height, position.z - 0.2f * height};
}

uint32_t CAvChar::GetNameColor(bool alternate) const
{
    AvCharColorInput in = {};
    in.dead = IsDead();
    in.allegiance = m_allegiance;
    in.player = m_playerId != 0;
    in.playerSelf = (m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) != 0;
    in.mapKind = AvMapGetKind();
    in.missionFlags = AvMapGetMissionFlags();
    // The same condition under which AvCharNameColor reads the count; the two must change
    // together.
    if (in.player && !in.playerSelf && in.mapKind == 0)
        in.playerRecordCount = CharCliPlayerGetRecord(m_playerId).count;
    if (in.mapKind == 1 && (in.missionFlags & 0x40000))
    {
        // Without m_data the team colour stays 0 and teamArgb is left unset, which is harmless
        // because AvCharNameColor checks teamColor before using it.
        in.teamColor = m_data ? m_data->teamColor : 0;
        if (in.teamColor)
        {
            if (alternate)
                ConstColorGetArgbSecondary(&in.teamArgb, in.teamColor);
            else
                ConstColorGetArgb(&in.teamArgb, in.teamColor);
        }
        in.teamCount = MissionCliTeamGetCount();
    }
    return AvCharNameColor(in);
}

// Returns the client's plain name or a decorated one encoded into m_displayName, which the next
// decorated name overwrites. Null means the client has no name for the agent.
const uint16_t* CAvChar::GetDisplayName()
{
    const uint16_t* name = CharCliAgentGetName(m_agentId);
    if (!name)
        return nullptr;
    if (m_playerId)
    {
        if (CharCliHideOwnGuildTag() && IsControlled())
            return name;
        const uint32_t guild = m_data ? m_data->guild : 0;
        const char16_t* tag = guild ? GuildCliGetGuildTag(guild) : nullptr;
        // The tag goes into the string as a literal parameter, so a missing, empty or non-plain
        // tag leaves the bare name.
        if (!tag || !*tag || !TextIsPlainLiteral(tag))
            return name;
        const unsigned id = AvCharGuildNameString(AvMapGetKind(), guild == GuildCliGetPlayerGuildId(),
                                                  GuildCliGuildInAlliance(guild) != 0, GuildCliGetGuildValueB(guild));
        return TextEncodeInto(&m_displayName, id, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_LITERAL_FIRST + 1, tag, 0);
    }
    // Only non-players get the dead wording, as each path of the player branch returns.
    if (IsDead())
        return TextEncodeInto(&m_displayName, AV_STRING_DEAD_NAME, TEXT_PARAM_CODED_FIRST, name, 0);
    return name;
}

unsigned AvCharGuildNameString(uint32_t mapKind, bool ownGuild, bool allied, uint32_t alliedValue)
{
    if (mapKind != 0)
        return AV_STRING_GUILD_NAME;
    if (ownGuild)
        return AV_STRING_OWN_GUILD_NAME;
    // Being allied is not enough: with a value of 0 or 1 the ordinary guild string is used.
    return allied && alliedValue > 1 ? AV_STRING_ALLIED_GUILD_NAME : AV_STRING_GUILD_NAME;
}

void CAvChar::GetLabels(AvLabel* first, AvLabel* second)
{
    const uint32_t c = GetNameColor(false);
    if (first)
        *first = {GetDisplayName(), 0, c, (c & 0xFFFFFF) | 0xC0000000u, 0};
    // The second label takes the name's colour at three quarters, and its text is null when
    // GetTitle finds no title to show.
    if (second)
        *second = {GetTitle(), 0, IThreeQuarters(c), 0, 0};
}

const uint16_t* CAvChar::GetTitle()
{
    // Titles show in outposts only; a tier the character client never heard of has no text.
    const uint32_t tier = m_playerId ? CharCliPlayerGetTitle(m_playerId) : 0;
    if (!tier || MissionCliGetMap() != 0 || !CharCliTitleTierFind(tier))
        return nullptr;
    const uint32_t* info = CharCliPlayerGetInfo(m_playerId);
    // Missing player info counts as style false rather than suppressing the title.
    const bool style = info && CharCliAppearanceGet(6, info[CHAR_CLASS_WORD_APPEARANCE]) != 0;
    const uint16_t* text = CharCliTitleTierGetText(tier, style, true);
    if (!text)
        return nullptr;
    // The text module's buffer is reused by the next encoding: the label keeps its own copy.
    m_title.SetCount(0);
    return TextAppendCodedInto(&m_title, text);
}

void CAvChar::GetSelectStyle(bool highlighted, AvSelectStyle* style)
{
    *style = AvCharSelectStyle(GetNameColor(false), highlighted, AvMapGetMissionFlags(), m_allegiance);
}

bool CAvChar::HitTest(const Vec3& origin, const Vec3& direction, float* distance)
{
    // A fully transparent char cannot be hit, and distance is then left untouched.
    if (!m_alpha)
        return false;
    return AvRayHitsCylinder(AvCharPickCylinder(m_position, PickRadius(), PickHeight(), IsDead()), origin, direction,
                             distance);
}

bool CAvChar::MatchQuery(uint32_t query, float* penalty)
{
    // Filled by position, so the order must follow the fields of AvCharQueryInput.
    const AvCharQueryInput in = {m_viewType, ClassFlags(), m_charFlags, m_dataVisible.status, m_allegiance,
                                 m_playerId != 0};
    return AvCharQueryMatches(in, query, penalty);
}

// MatchQuery reads this flag: a query with bit 0x2000000 skips the controlled char.
void CAvChar::SetControlled(bool on)
{
    if (on)
        m_charFlags |= AV_CHAR_FLAG_CONTROLLED;
    else
        m_charFlags &= ~AV_CHAR_FLAG_CONTROLLED;
}
