// The loading screen's reference scene: three boxes of a map seen from its mission camera. The
// loading screen's window test loads them as the map's models, starts a travel within that map
// and reads the window back; the reference program Tools/UiGolden/MakeLoadingGolden draws the
// same boxes with raw OpenGL ES from these values, with the camera worked out on its own from the
// loading screen's published field of view and far plane.
// Header-only, standard C++ alone.
//
// What shows: a wall across the whole view, the ground below the horizon and a red marker square
// in the upper left, so that a mirrored, flipped or turned picture differs in the marker and the
// horizon. World axes as the map has them: z grows downward (smaller z is higher), the camera's
// up is -z, and screen right is up x forward. Colours are exact in 5-6-5 bits, as solid-colour
// materials hold them.
#pragma once

#include <cstdint>

namespace loadingscene
{

// A screen whose sides are no powers of two: the picture is resampled to 1024 x 512 and stretched
// back over the whole screen.
constexpr unsigned WIDTH = 1280, HEIGHT = 960;

// The loading screen's camera: vertical field of view and far plane (the near plane at far / 1024).
constexpr double FOV = 1.308997;
constexpr double FAR = 48000;

// The map's mission camera: looking north (+y) and a little down.
constexpr float EYE[3] = {0.0f, 0.0f, -500.0f};
constexpr float TARGET[3] = {0.0f, 1000.0f, -200.0f};

struct Box
{
    float lo[3], hi[3];
    uint32_t argb;
};

constexpr Box BOXES[] = {
    {{-8000, 3000, -8000}, {8000, 3200, 200}, 0xFF3161A5}, // the wall, r 6, g 24, b 20 of 5-6-5
    {{-8000, -1000, 0}, {8000, 3000, 200}, 0xFF42A242},    // the ground, r 8, g 40, b 8
    // The marker, left of the view's middle and above it.
    {{-950, 1200, -850}, {-550, 1250, -450}, 0xFFFF0000},
};

} // namespace loadingscene
