// The help guide's topic history: the missions the player entered (at most 5, with their map
// kind) and the skills the player met (at most 18), newest first, so that the help guide can offer
// pages on them. It lives with the game interface's context (registered in Main); the game view
// records missions, the skill bar, the effect bar and the damage monitor record skills. A change
// is broadcast (HELP_GUIDE_MSG_MISSIONS, HELP_GUIDE_MSG_SKILLS); recording what is already newest
// changes nothing and broadcasts nothing.
//
// Interface thread only. Recording without a context, or a mission or skill id past its table,
// asserts: callers check ids that come from the server.
#pragma once

#include "Base/Rtl/Types.h"

#include <vector>

constexpr unsigned HELP_GUIDE_MISSIONS = 5;
constexpr unsigned HELP_GUIDE_SKILLS = 18;
constexpr uint32_t HELP_GUIDE_MSG_MISSIONS = 0x10000199;
constexpr uint32_t HELP_GUIDE_MSG_SKILLS = 0x1000019A;

struct HelpGuideMission
{
    uint32_t mission;
    uint32_t mapKind;
};

void HelpGuideCreate();
void HelpGuideDestroy();
void HelpGuideClear();
bool HelpGuideExists();
void HelpGuideAddMission(uint32_t mission, uint32_t mapKind);
void HelpGuideAddSkill(uint32_t skill);
// Newest first; empty without a context.
std::vector<HelpGuideMission> HelpGuideGetMissions();
std::vector<uint32_t> HelpGuideGetSkills();
