// The target frame's picture scene: the HUD's "Target" showing a hostile monster, its name over its
// health bar on the tinted tooltip box with the clear button at the right, placed straight on the
// window's ground (no game view). Shared by the window test (Tests/Vy/Ui/Hud/Gles) and the
// reference program (Tools/UiGolden/MakeHudGoldens), which draws it from these values with raw
// OpenGL ES. Coordinates are screen pixels with y up, one frame unit a pixel. Header-only,
// standard C++ alone.
#pragma once

#include "Tests/Support/Ui/SceneBox.h"

#include <cstdint>

namespace targetframescene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF182028;

// The target frame's rect; the pointer rests at POINTER, away from everything.
constexpr uiscene::Box FRAME = {40, 640, 360, 701};
constexpr float POINTER_X = 900, POINTER_Y = 100;

// The target: its name (one literal string, in the block font of 5 x 24 advancing 6), its name
// colour and its health record's fraction (of a full cap), not dead, no view flags.
constexpr uint32_t AGENT = 77;
constexpr const char16_t* NAME = u"Grub";
constexpr uint32_t NAME_COLOUR = 0xFFC83C28;
constexpr float HEALTH = 0.6f;

// The art the frame draws (the content writer's, Tests/Support/Ui/UiContent.h): the tooltip box's
// filled border (32 x 32, hollow), the stat bar's health fill (64 x 16, end caps of 5 and 4 texels)
// and its border (16 x 16, hollow), the clear button's faces (four 16 x 16 cells of a 64 x 16 art).
constexpr uint32_t TIP_FILLED_ART = 284000;
constexpr uint32_t HEALTH_FILL_ART = 205431;
constexpr uint32_t BAR_BORDER_ART = 205438;
constexpr uint32_t CLEAR_ART = 150520;

} // namespace targetframescene
