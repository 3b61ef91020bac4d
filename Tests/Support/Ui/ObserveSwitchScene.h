// The observer party panel's team switch as a picture: two teams and the open-window button on a
// window of one clear colour, the first team on. The window test draws it through the switch (the
// frame system, the graphics core, the OpenGL ES 3 back end); the reference program
// Tools/UiGolden/MakeObserveGolden draws the same plates and images with raw OpenGL ES from the
// switch's published layout and the colour adjustment's published rules, worked out on its own.
// Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace observescene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The switch's lower-left corner and size in window pixels (one frame unit a pixel): one row.
constexpr float SWITCH_X = 448, SWITCH_Y = 372, SWITCH_WIDTH = 128, SWITCH_HEIGHT = 24;
// Buttons are 24 x 24 from the switch's top-left, 1 apart, the open-window button 8 further.
constexpr float BUTTON = 24, GAP = 1, WINDOW_GAP = 8;

// The teams by team token: party 11 in colour 2 (red), party 12 without a colour (the neutral
// row, 7). The first is on.
constexpr uint32_t PARTY_RED = 11, PARTY_NONE = 12;
constexpr unsigned RED_COLOUR = 2, NEUTRAL_COLOUR = 7;
// The colour table's adjustment rows {brightness, contrast, hue, saturation, lightness}.
constexpr float RED_ROW[5] = {0.0f, 1.0f, 0.0f, 1.01f, 1.0f};
constexpr float NEUTRAL_ROW[5] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// A team's plate: a solid texture of this colour adjusted by its row, the brightness lowered by
// 0.3, stretched over the button; the button's frame image over it (1 on, 0 at rest, from the
// 128 x 64 list of 32 x 32 images), both moved one right and one down while on. The open-window
// button shows image 4.
constexpr uint32_t PLATE = 0xFFFF6060;
constexpr float PLATE_BRIGHTNESS = -0.3f;
constexpr uint32_t BUTTONS_ART = 919600;
constexpr unsigned IMAGE_REST = 0, IMAGE_ON = 1, IMAGE_WINDOW = 4;

// Where the pointer rests during the picture: off the switch.
constexpr float POINTER_X = 8, POINTER_Y = 8;

} // namespace observescene
