// The compass's picture scenes: the compass frame on the window's ground, north up (the view
// locked), the player at the world's origin, with no map under its disc, so that what shows is the
// compass's own face and, in the second scene, the party's marks over it. Shared by the window test
// (Tests/Vy/Ui/Compass/Gles) and the reference program (Tools/UiGolden/MakeCompassGolden), which
// draws them from these values with raw OpenGL ES. Coordinates are screen pixels with y up, one
// frame unit a pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace compassscene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF283848;

// The compass frame: its lower-left corner and its size (its height 1.1 times its width, as its
// measure keeps it).
constexpr float X = 64, Y = 64, FRAME_WIDTH = 256, FRAME_HEIGHT = 282;

} // namespace compassscene
