// The HUD widgets' joins to the game view: the check of skills usable in the current mission and
// the skill descriptions of the skill tooltip.
#include "Vy/Main/MainLocal.h"

#include "Vy/Ui/GameView/GmSkill.h"
#include "Vy/Ui/Hud/GmHudHooks.h"

namespace
{

const uint16_t* IDescribeSkill(unsigned skill, uint32_t powerType, uint32_t agent, uint32_t level)
{
    switch (powerType)
    {
        case 0: return GmSkGetDescriptionAt(skill, GmSkGetAttributeRank(skill, agent));
        case 1: return GmSkGetDescriptionRange(skill);
        default: return GmSkGetDescriptionAt(skill, level);
    }
}

bool IUsableHere(unsigned skill)
{
    return GmSkIsUsableHere(skill);
}

} // namespace

void MainRegisterHud()
{
    GmSkSetUsableHereProc(IUsableHere);
    GmTipSkillSetDescribeProc(IDescribeSkill);
}
