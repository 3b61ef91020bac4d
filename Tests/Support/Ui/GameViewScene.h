// The game view's reference scene: a flat coloured ground and a box seen through the game view's
// camera. The view's window test loads them as a map's models, gives the view this camera and
// reads the window back; the reference program Tools/UiGolden/MakeGameViewGolden draws the same
// boxes with raw OpenGL ES from these values, working the projection out on its own from the
// view's published field of view rule and far plane.
// Header-only, standard C++ alone.
//
// What shows: sky (the clear colour) above the horizon, the green ground below it, a yellow box
// standing on the ground right of the middle and a red marker in the upper left, so that a
// mirrored, flipped or turned picture differs. World axes as the map has them: z grows downward,
// the camera's up is -z. Colours are exact in 5-6-5 bits.
#pragma once

#include <cstdint>

namespace gameviewscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;

// The view's camera: its field of view is the diagonal of a 4:3 screen, fitted vertically; the
// far plane 48000 (the near plane at far / 1024).
constexpr double FOV = 1.3089970; // 75 degrees
constexpr double FAR = 48000;
constexpr float EYE[3] = {0.0f, -600.0f, -300.0f};
constexpr float TARGET[3] = {0.0f, 400.0f, 0.0f};

// Nothing covers the sky: the view clears to black.
constexpr uint32_t CLEAR = 0xFF000000;

struct Box
{
    float lo[3], hi[3];
    uint32_t argb;
};

constexpr Box BOXES[] = {
    {{-20000, -2000, 0}, {20000, 20000, 50}, 0xFF42A242},  // the ground, r 8, g 40, b 8
    {{150, 300, -200}, {350, 500, 0}, 0xFFFFFF00},         // the box on the ground
    {{-750, 1400, -450}, {-550, 1450, -350}, 0xFFFF0000},  // the marker, high on the left
};

} // namespace gameviewscene
