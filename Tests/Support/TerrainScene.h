// The terrain's reference scene: a hill on a 64 x 64 sample terrain, its baked shade, the light
// colour, the camera and the picture's size. The terrain's frame test draws it through the client
// (bloated terrain data, the update manager, the OpenGL ES 3 back end) and the reference program
// Tools/GlesGolden/MakeTerrainGolden draws it with raw OpenGL ES from these same values; each
// pixel of ground is the light colour blended towards white by the shade:
// colour = white x shade / 255 + light x (1 - shade / 255). Header-only, standard C++ alone.
//
// World axes as the map has them: sample (x, y) lies at (96 x, 6144 - 96 y), row 0 at the
// rectangle's top edge; heights grow downward (smaller z is higher ground).
#pragma once

#include <cmath>
#include <cstdint>

namespace terrainscene
{

constexpr unsigned SAMPLES = 64;
constexpr float SPACING = 96.0f;
constexpr float SIDE = SAMPLES * SPACING; // the map rectangle is (0, 0) to (SIDE, SIDE)

constexpr unsigned WIDTH = 160, HEIGHT = 120;
constexpr uint32_t CLEAR = 0xFF405060; // ARGB

// The camera: west of the map, above it, looking east and down at the hill; up is -z.
constexpr float EYE[3] = {-1500.0f, 3072.0f, -1400.0f};
constexpr float TARGET[3] = {3500.0f, 3072.0f, -300.0f};
constexpr float UP[3] = {0.0f, 0.0f, -1.0f};
constexpr float FOV = 1.2f;        // horizontal, radians
constexpr float FAR = 30000.0f;    // the near plane lies at FAR / 1024
constexpr uint16_t LIGHT = 0x8200; // 5-6-5: a brown the shade blends from

// A hill of 900 units around sample (40, 28) on ground at z = -100.
inline float Height(unsigned x, unsigned y)
{
    const float dx = (float)x - 40.0f, dy = (float)y - 28.0f;
    return -100.0f - 900.0f * std::exp(-(dx * dx + dy * dy) / 120.0f);
}

// Brighter to the east, in waves from north to south.
inline uint8_t Shade(unsigned x, unsigned y)
{
    return (uint8_t)std::lround(20.0 + 2.4 * x + 35.0 * (1.0 + std::sin(0.35 * y)));
}

// The light colour as 8-bit red, green and blue, each field widened by repeating its top bits.
inline void LightRgb(uint8_t rgb[3])
{
    const unsigned r = LIGHT >> 11, g = LIGHT >> 5 & 63, b = LIGHT & 31;
    rgb[0] = (uint8_t)(r << 3 | r >> 2);
    rgb[1] = (uint8_t)(g << 2 | g >> 4);
    rgb[2] = (uint8_t)(b << 3 | b >> 2);
}

} // namespace terrainscene
