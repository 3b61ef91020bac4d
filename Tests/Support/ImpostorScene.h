// The impostor capture's reference scene: a box whose six faces each show one flat colour, its
// bounding cylinder and capture distance, and where it stands. The impostor capture test draws it
// through the client (model file, impostor target set, sheet, OpenGL ES 3 back end) into the
// rectangles of a 256 x 256 sheet; the reference program Tools/GlesGolden/MakeImpostorGolden draws
// the same triangles with raw OpenGL ES from these values and the capture camera and frustum
// worked out on its own. Header-only, standard C++ alone.
//
// World axes as the models have them: z grows downward (the box stands on z = 0 and its top is at
// z = -HEIGHT). The model faces +y, so its model space is the world's moved to CENTRE.
#pragma once

#include <cstdint>

namespace impostorscene
{

// The box: half width HALF in x and y, from z = 0 up to z = -HEIGHT; turned any way about the
// vertical it stays well inside the bounding cylinder's square, so that neither the sides of the
// capture frustum nor its far plane (through the bounds' farthest corner) cut it.
constexpr float HALF = 32.0f;
constexpr float HEIGHT = 100.0f;
// The skeleton's bounding cylinder (radius, top, bottom as the model file gives them: heights
// above the ground, drawn at z = -top and z = -bottom) and the capture distance.
constexpr float RADIUS = 50.0f, TOP = 120.0f, BOTTOM = 0.0f;
constexpr float VIS_DISTANCE = 500.0f;
constexpr float CENTRE[3] = {300.0f, -200.0f, 0.0f};

// Bounds of half width 50 and height 120 take 64 x 64 targets; the golden picture puts the eight
// angles' pictures side by side, angle 0 on the left, each with the sheet's up at the top.
constexpr unsigned CELL = 64;
constexpr unsigned ANGLES = 8;
constexpr unsigned WIDTH = CELL * ANGLES, HEIGHT_PX = CELL;
constexpr uint32_t CLEAR = 0xFF000000; // ARGB: the capture clears to black

// The faces: four corners each (model space), one colour each (ARGB). Order: -x, +x, -y, +y,
// top (z = -HEIGHT), bottom (z = 0).
constexpr unsigned FACES = 6;
constexpr float CORNERS[FACES][4][3] = {
    {{-HALF, -HALF, 0}, {-HALF, HALF, 0}, {-HALF, HALF, -HEIGHT}, {-HALF, -HALF, -HEIGHT}},
    {{HALF, -HALF, 0}, {HALF, -HALF, -HEIGHT}, {HALF, HALF, -HEIGHT}, {HALF, HALF, 0}},
    {{-HALF, -HALF, 0}, {-HALF, -HALF, -HEIGHT}, {HALF, -HALF, -HEIGHT}, {HALF, -HALF, 0}},
    {{-HALF, HALF, 0}, {HALF, HALF, 0}, {HALF, HALF, -HEIGHT}, {-HALF, HALF, -HEIGHT}},
    {{-HALF, -HALF, -HEIGHT}, {-HALF, HALF, -HEIGHT}, {HALF, HALF, -HEIGHT}, {HALF, -HALF, -HEIGHT}},
    {{-HALF, -HALF, 0}, {HALF, -HALF, 0}, {HALF, HALF, 0}, {-HALF, HALF, 0}},
};
constexpr uint32_t COLORS[FACES] = {0xFFE03020, 0xFF20C040, 0xFF3050E0, 0xFFE0D020, 0xFFD040D0, 0xFF30D0D0};

// The faces' colours come from a 4 x 4 texture: face k's texel is (k % 4, k / 4), and every
// corner of the face samples that texel's centre. The other texels are white.
constexpr unsigned TEXTURE = 4;
inline uint32_t Texel(unsigned x, unsigned y)
{
    const unsigned k = y * TEXTURE + x;
    return k < FACES ? COLORS[k] : 0xFFFFFFFF;
}
inline void FaceTexCoord(unsigned face, float* u, float* v)
{
    *u = ((float)(face % TEXTURE) + 0.5f) / (float)TEXTURE;
    *v = ((float)(face / TEXTURE) + 0.5f) / (float)TEXTURE;
}

} // namespace impostorscene
