// The window of the client played against the local realm (scripts/run under Xvfb) once the
// realm's account logged in: the values its golden picture is drawn from by the reference program
// Tools/UiGolden/MakeWindowGolden, and the regions the journey test compares. Header-only, without
// GoogleTest.
//
// The window covers the screen. The root frame's three window buttons stand in its top-right
// corner (UiContent.h: bevelled faces with their signs, each cell shown on a square of its own
// size); character selection's stand-in fills the rest with its backdrop and centres its text in
// it, in the body text style, in the font of font row 0 of the client's font table (font set 0,
// size step 0, face 0), whose range files the realm serves.
#pragma once

#include <cstdint>

namespace windowscene
{

constexpr unsigned WIDTH = 1280, HEIGHT = 1024;
// One frame unit is one pixel at this size.
constexpr uint32_t BACKDROP = 0xFF101820;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr const char* TEXT =
    "Orrendel: character selection is not part of this build.";
constexpr unsigned FONT_ROW = 0;
// The art of the window buttons and the cell of each one's normal look, left to right.
constexpr uint32_t BUTTON_ART = 143762;
constexpr unsigned BUTTON_CELLS[3] = {4, 2, 0};

// The text breaks into lines within the window less this many units at either side.
constexpr unsigned TEXT_MARGIN = 16;
// Lines of the frame text layout: the line height plus 2 units apart.
constexpr unsigned LINE_GAP = 2;

} // namespace windowscene
