// What the skill list's controls share inside the folder.
#pragma once

#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Base/Rtl/MathTypes.h"

// Starts a drag of a skill from a frame: a drag frame of `size` holding the skill's image (with
// the entry's dimmed and desaturated states when `entryFlags` is given), its lower-left corner
// half the size from the mouse, and the drag {skill, agent, 8}.
void SkListStartDrag(unsigned source, uint32_t skill, uint32_t agent, uint32_t button, const Vec2& size,
                     const uint32_t* entryFlags);
uint32_t GmSkListMission(); // the current mission, through the list's world
