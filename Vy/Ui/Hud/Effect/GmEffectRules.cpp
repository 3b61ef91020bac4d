// The effect bar's rules: sort groups, tooltip placement, the mission status and the status
// icons' texts, the instances of a skill icon, and the game's world.
#include "Vy/Ui/Hud/Effect/GmEffect.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/HelpGuide.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

uint32_t GmEffectSkillTypeGroup(uint32_t skillType)
{
    static const uint32_t s_groups[][2] = {{8, 4},  {4, 5},   {22, 6},  {5, 7}, {10, 8},
                                           {3, 9},  {19, 10}, {12, 11}, {6, 12}};
    for (const auto& row : s_groups)
        if (row[0] == skillType)
            return row[1];
    return skillType >= 1 && skillType <= 29 ? 13 : GM_EFFECT_GROUP_UNSORTED;
}

void GmEffectGetTipPlacement(uint32_t positionFlags, uint32_t* tipFlags, uint32_t* tipValue)
{
    const bool tall = positionFlags & GM_EFFECT_POS_TALL;
    const bool right = positionFlags & GM_EFFECT_POS_RIGHT;
    const bool lower = positionFlags & GM_EFFECT_POS_LOWER;
    // The tooltip opens towards the middle of the screen: beside a tall bar, above or below a
    // wide one.
    *tipFlags = (right ? 2u : 4u) | (lower ? 8u : 1u);
    if (tall)
        *tipValue = (right ? 4u : 2u) | (lower ? 8u : 1u);
    else
        *tipValue = (right ? 2u : 4u) | (lower ? 1u : 8u);
}

GmEffectMissionStatus GmEffectGetMissionStatus(const GmEffectWorld& world)
{
    GmEffectMissionStatus status = {};
    GmEffectMission mission = {};
    if (!world.mission(&mission) || (mission.kind != 5 && mission.kind != 6))
        return status;
    status.canBeCompleted = true;
    switch (mission.type)
    {
        case 0: status.complete = world.completionAlt(mission.id) == 3; break;
        case 2:
        case 4:
        case 5:
        case 6:
            status.usesMedals = true;
            status.complete = world.completion(mission.id) == 3;
            break;
        default: break; // no completion rule: never complete
    }
    return status;
}

bool GmEffectIsMissionDone(const GmEffectWorld& world, uint32_t remaining)
{
    GmEffectMission mission = {};
    if (world.mission(&mission) && (mission.flags & GM_EFFECT_MISSION_COUNTED) && remaining)
        return false;
    const GmEffectMissionStatus status = GmEffectGetMissionStatus(world);
    return !status.canBeCompleted || status.complete;
}

const uint16_t* GmEffectMissionTipText(const GmEffectWorld& world)
{
    GmEffectMission mission = {};
    if (world.mission(&mission) && (mission.flags & GM_EFFECT_MISSION_COUNTED))
    {
        uint32_t done = 0, remaining = 0;
        world.progress(&done, &remaining);
        return TextEncodeStringArgs(remaining ? GM_EFFECT_TEXT_MISSION_COUNTED : GM_EFFECT_TEXT_MISSION_COUNTED_DONE,
                                    1, (unsigned)done, 0);
    }
    const GmEffectMissionStatus status = GmEffectGetMissionStatus(world);
    if (!status.canBeCompleted)
        return TextEncodeString(GM_EFFECT_TEXT_MISSION_NONE);
    if (status.complete)
        return TextEncodeString(GM_EFFECT_TEXT_MISSION_COMPLETE);
    return TextEncodeString(status.usesMedals ? GM_EFFECT_TEXT_MISSION_MEDALS : GM_EFFECT_TEXT_MISSION_OPEN);
}

namespace
{

const uint16_t* INameOr(const GmEffectWorld& world, uint32_t agent)
{
    const uint16_t* name = world.agentName(agent);
    return name && TextValidateCoded(name) ? name : TextEncodeString(0);
}

} // namespace

const uint16_t* GmEffectCounterTipText(const GmEffectWorld& world, uint32_t agent)
{
    const uint32_t value = world.counter(agent);
    if (agent == world.controlled())
        return TextEncodeStringArgs(GM_EFFECT_TEXT_COUNTER_OWN, 1, (unsigned)value, 0);
    return TextEncodeStringArgs(GM_EFFECT_TEXT_COUNTER_OTHER, 1, (unsigned)value, 10, INameOr(world, agent), 0);
}

const uint16_t* GmEffectMoraleTipText(const GmEffectWorld& world, uint32_t agent)
{
    const bool up = world.morale(agent) > 100; // unsigned, as the client stores it
    if (agent == world.controlled())
        return TextEncodeString(up ? GM_EFFECT_TEXT_MORALE_OWN_UP : GM_EFFECT_TEXT_MORALE_OWN_DOWN);
    return TextEncodeStringArgs(up ? GM_EFFECT_TEXT_MORALE_OTHER_UP : GM_EFFECT_TEXT_MORALE_OTHER_DOWN, 10,
                                INameOr(world, agent), 0);
}

std::u16string GmEffectMoraleText(uint32_t morale)
{
    // In 64 bits: a morale from the server near 2^31 must not overflow the difference.
    char text[24];
    snprintf(text, sizeof text, "%+lld%%", (long long)morale - 100);
    return std::u16string(text, text + strlen(text));
}

void GmEffectInstances::Add(uint32_t buffId, uint32_t source, uint32_t level)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), level,
                                     [](const Entry& e, uint32_t l) { return e.level < l; });
    m_entries.insert(at, {buffId, source, level});
}

bool GmEffectInstances::Remove(uint32_t buffId)
{
    for (size_t i = m_entries.size(); i--;)
        if (m_entries[i].buffId == buffId)
        {
            m_entries.erase(m_entries.begin() + (ptrdiff_t)i);
            return true;
        }
    return false;
}

bool GmEffectInstances::SetLevel(uint32_t buffId, uint32_t level)
{
    for (Entry& e : m_entries)
        if (e.buffId == buffId)
        {
            e.level = level;
            return true;
        }
    return false;
}

uint32_t GmEffectInstances::TopLevel() const
{
    if (m_entries.empty())
        return 0;
    const uint32_t level = m_entries.back().level;
    return level >= 100 ? level - 100 : level;
}

// ---- The game's world -------------------------------------------------------------------------

namespace
{

bool ISkillType(uint32_t skill, uint32_t* type)
{
    if (skill >= SKILLS)
        return false;
    *type = ConstSkillGetData(skill)->type;
    return true;
}

bool IMission(GmEffectMission* out)
{
    const uint32_t mission = MissionCliGetMission();
    if (mission >= MISSIONS)
        return false;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    if (!row)
        return false;
    *out = {mission, row->world, row->mapType, row->flags};
    return true;
}

void IProgress(uint32_t* done, uint32_t* remaining)
{
    *done = CharCliEffectGetMapCounter();
    *remaining = CharCliEffectGetMapShown();
}

void IHelpGuideAddSkill(uint32_t skill)
{
    if (HelpGuideExists() && skill < SKILLS)
        HelpGuideAddSkill(skill);
}

const GmEffectWorld GAME_WORLD = {
    CharCliBuffEnumTargets,
    CharCliBuffEnumSources,
    CharCliEffectGetAgentValue,
    CharCliAgentGetMorale,
    CharCliAgentGetControlled,
    CharCliAgentGetName,
    AvValidate,
    IProgress,
    CharCliMissionGetCompletion,
    CharCliMissionGetCompletionAlt,
    CharCliSendMsg35,
    CharCliBuffSendMsg34,
    CharCliBuffSendMsg33,
    CharCliBuffSendMsg41,
    AvSelectSetTarget,
    ISkillType,
    IMission,
    IHelpGuideAddSkill,
    [](unsigned pref) { return PrefGetFlag(pref) != 0; },
    GmChatIsCallKeyDown,
    TimeGetMs,
};

const GmEffectWorld* s_world = &GAME_WORLD;

} // namespace

const GmEffectWorld& GmEffectWorldGet()
{
    return *s_world;
}

void GmEffectWorldSetForTests(const GmEffectWorld* world)
{
    s_world = world ? world : &GAME_WORLD;
}
