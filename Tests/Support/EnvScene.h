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
