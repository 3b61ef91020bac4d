// The skill list of the window picture test: a list of the skill window kind in the large-icon
// grid, its skills, the recharge clock and the adrenaline fill two of them show, shared by the test
// (Tests/Vy/Ui/SkillList/Gles) and the reference program that draws the golden picture from these
// values with raw OpenGL ES (Tools/UiGolden). Coordinates are screen pixels with y up, one frame
// unit a pixel. The icons and the frames atlas are the skill bar scene's (SkillBarScene.h).
// Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace skilllistscene
{

constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The list's rect.
constexpr float LIST_X = 100, LIST_Y = 120, LIST_W = 600, LIST_H = 520;

// Skills: SKILLS of one attribute, sorted by attribute (one group). Skill RECHARGING has its clock
// at half its time (a total so long that the clock stands still while the picture is taken);
// skill CHARGING has half the adrenaline it needs.
constexpr unsigned SKILLS = 6;
constexpr unsigned RECHARGING = 1, CHARGING = 3;
constexpr float RECHARGE_TOTAL = 1.0e7f;
constexpr uint32_t ADRENALINE_VALUE = 1, ADRENALINE_NEEDED = 2;

} // namespace skilllistscene
