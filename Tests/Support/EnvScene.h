// The environment's fog scene, shared by its picture test and the reference program that draws
// its golden picture (Tools/GlesGolden/MakeEnvGoldens): a camera at the origin looking along +y
// over a flat floor that runs from 5,000 to 15,000 units away, with a red post standing on it
// 10,000 units away, in the fog of an environment's default global record (colour R, G, B = 0x60,
// 0x80, 0x80, linear from 5,000 to 15,000 units of view depth). World z grows downwards. Every
// face is one flat quad of one colour, so the picture is the fog ramp over the floor, the post
// at half fog and the clear colour above the horizon.
#pragma once

#include <cstdint>

namespace envscene
{

constexpr unsigned WIDTH = 160, HEIGHT = 120;
constexpr uint32_t CLEAR = 0xFF405060; // ARGB
constexpr float FOV = 1.0f;            // horizontal
constexpr float FAR = 30000.0f;
constexpr float EYE[3] = {0, 0, 0}, TARGET[3] = {0, 1, 0}, UP[3] = {0, 0, -1};

constexpr uint32_t FOG_COLOR = 0xFF608080; // ARGB
constexpr float FOG_START = 5000.0f, FOG_END = 15000.0f;

struct Quad
{
    float corners[4][3]; // in order around the face
    uint32_t argb;
};

// The floor's top and its near edge, then the post's front.
constexpr Quad QUADS[] = {
    {{{-20000, 5000, 300}, {20000, 5000, 300}, {20000, 15000, 300}, {-20000, 15000, 300}}, 0xFF30A030},
    {{{-20000, 5000, 400}, {20000, 5000, 400}, {20000, 5000, 300}, {-20000, 5000, 300}}, 0xFF208020},
    {{{-1500, 10000, 300}, {1500, 10000, 300}, {1500, 10000, -2000}, {-1500, 10000, -2000}}, 0xFFE02020},
};
constexpr unsigned QUAD_COUNT = sizeof(QUADS) / sizeof(QUADS[0]);

} // namespace envscene

// The water's reflection scene, shared the same way: the camera 100 units above still water (the
// default look at high reflection quality, seen on a device without programmable materials:
// technique 3), looking level
// along +y at a red wall standing in the water 5,000 units away before a blue backdrop 20,000
// units away. The reflection pass looks from the eye mirrored in the surface with the same up.
// Waves and the wave texture's scale are 0, so the perturbation is read at its origin alone.
namespace waterscene
{

constexpr unsigned WIDTH = 160, HEIGHT = 120;
constexpr unsigned REFLECTION_WIDTH = 128, REFLECTION_HEIGHT = 64; // high quality at 160 x 120
constexpr uint32_t CLEAR = 0xFF000000;
constexpr float FOV = 1.0f; // horizontal
constexpr float FAR = 30000.0f;
constexpr float EYE[3] = {0, 0, -100}, TARGET[3] = {0, 1, -100}, UP[3] = {0, 0, -1};
constexpr float MIRRORED_EYE[3] = {0, 0, 100}, MIRRORED_TARGET[3] = {0, 1, 100};

// The default look: disc radius, absorption R, G, B, A and fresnel.
constexpr float SIZE = 28072.0f;
constexpr uint8_t ABSORPTION[4] = {0x80, 0xB0, 0xD0, 0xC0};
constexpr float FRESNEL = 0.5f;

constexpr envscene::Quad QUADS[] = {
    {{{-100000, 20000, 0}, {100000, 20000, 0}, {100000, 20000, -100000}, {-100000, 20000, -100000}}, 0xFF6080C0},
    {{{-100000, 5000, 0}, {100000, 5000, 0}, {100000, 5000, -800}, {-100000, 5000, -800}}, 0xFFC04020},
};
constexpr unsigned QUAD_COUNT = sizeof(QUADS) / sizeof(QUADS[0]);

} // namespace waterscene

// The sky scene, shared the same way: the camera at the origin looking along +y and 19 degrees up
// at the sky dome (radius 33,941, 11 rings of 24 vertices, grey k per ring) of one sky layer with
// a ramp and a cloud texture, both small 32-bit TGA files. Haze distance 0.25 (byte 64) and no
// offset: the fog factor is 16 k, so the wall near the horizon takes the fog colour and the roof is
// clear (the haze shows only while the environment's fog is on: linear from 5,000 to 15,000). The
// scrolls are still. Below the horizon is the clear colour.
namespace skyscene
{

constexpr unsigned WIDTH = 160, HEIGHT = 120;
constexpr uint32_t CLEAR = 0xFF000000;
constexpr float FOV = 1.2f; // horizontal
constexpr float FAR = 100000.0f;
constexpr float EYE[3] = {0, 0, 0}, TARGET[3] = {0, 1, -0.35f}, UP[3] = {0, 0, -1};
constexpr float DOME_RADIUS = 33941.0f;
constexpr uint8_t HAZE_DISTANCE = 64; // / 256
constexpr uint32_t FOG_COLOR = 0xFF608080; // ARGB
constexpr uint32_t FOG_START = 5000, FOG_END = 15000;

// The ramp: 4 x 32, row j (v = (j + 0.5) / 32, top row first) from deep blue at the zenith (v 0)
// to pale at the horizon (v 1), opaque.
constexpr unsigned RAMP_WIDTH = 4, RAMP_HEIGHT = 32;
inline uint32_t RampTexel(unsigned x, unsigned y)
{
    (void)x;
    const uint32_t r = 0x20 + (0xC0 - 0x20) * y / 31, g = 0x40 + (0xD0 - 0x40) * y / 31, b = 0xA0 + (0xF0 - 0xA0) * y / 31;
    return 0xFF000000u | r << 16 | g << 8 | b;
}
// The clouds: 32 x 4, warm white whose alpha runs in four steps round the dome: 0, 64, 128, 192
// over bands of 8 columns.
constexpr unsigned CLOUD_WIDTH = 32, CLOUD_HEIGHT = 4;
inline uint32_t CloudTexel(unsigned x, unsigned y)
{
    (void)y;
    const uint32_t a = (x / 8) * 64;
    return a << 24 | 0xFFF0E0u;
}

} // namespace skyscene
