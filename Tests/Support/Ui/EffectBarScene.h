// The effect bar's reference scene: the HUD's "Effects" bar of one agent with three skills acting
// on it, handed to the bar in the wrong order (the skill of the latest sort group first, type 8 last),
// so the bar shows them sorted by kind: type 8 first, then the two others by their groups. Icons of
// 64 (the bar's icon size message), the bar in the window's lower left quarter so that its icons
// run from its lower-left corner to the right. The middle one has a timer that has just started.
// The window test draws it through the bar, its skill icons and their skill images (the frame
// system, the graphics core, the OpenGL ES 3 back end); the reference program
// Tools/UiGolden/MakeHudGoldens draws the same quads with raw OpenGL ES from the published rules,
// not from the code under test:
// - a horizontal bar lays its icons out as squares of the icon size from its corner, one after
//   another in sibling order, which is the order of their sort groups;
// - each icon's skill image fills it: the icon inset by a sixteenth, the frames atlas cell of the
//   skill's type (typed frames: type 8 cell 4, types other than 4, 6 and 8 cell 2) over it;
// - a running timer is the image's thin bar: 0.85 of the image's width, centred, its bottom
//   floor(0.04 x height) above the image's bottom, 3 high, a black ground with the fill of the
//   remaining fraction (all of it for a timer that has just started) in the skill type's tint
//   (types other than 4, 6 and 8: 0xFF4E9C49), once the fill's flash has settled.
// The art (skill icons and frames atlas) is the skill bar scene's. Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/Ui/SkillBarScene.h"

#include <cstdint>

namespace effectbarscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF283020;

constexpr float BAR_X = 64, BAR_Y = 96, BAR_WIDTH = 192, BAR_HEIGHT = 64;
constexpr float ICON = 64;
constexpr uint32_t AGENT = 12;

// The skills in the order the bar shows them, by their type: the icon texels of each (the skill
// bar scene's painter, by this index) and its frames cell.
constexpr unsigned ICONS = 3;
constexpr unsigned TYPE_8 = 0, MIDDLE = 1, LAST = 2; // the two others by their sort groups
constexpr unsigned FRAMES_CELL[ICONS] = {4, 2, 2};

// The icon with the timer, its duration long enough that the fill does not move in the seconds
// the test waits for the flash to settle, and the timer's tint.
constexpr unsigned TIMED = MIDDLE;
constexpr float TIMER_SECONDS = 100000;
constexpr uint32_t TIMER_TINT = 0xFF4E9C49;

// The timer's bar inside icon k (window pixels, y up).
constexpr float TimerX0(unsigned k)
{
    return BAR_X + ICON * k + (ICON - 0.85f * ICON) / 2;
}
constexpr float TimerX1(unsigned k)
{
    return TimerX0(k) + 0.85f * ICON;
}
constexpr float TIMER_Y0 = BAR_Y + 2; // floor(64 x 0.04)
constexpr float TIMER_Y1 = TIMER_Y0 + 3;

} // namespace effectbarscene
