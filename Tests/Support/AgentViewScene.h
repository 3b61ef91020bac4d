// Three agent views on flat ground, seen from straight above, the middle one the target, and a
// ground flag: each view is a flat square plate of one colour standing BOX_HEIGHT above the ground
// at its agent's point, the target carries its selection circle, a ring of RING_ARGB around the
// agent at the view's pick radius, and the flag's model is a smaller plate of FLAG_ARGB at the
// same height over the flag's point. The agent-view GLES test draws it through the client (the
// manager's visibility pass and gather, the view's target circle as a map overlay on the ground,
// the flag's ghost, the OpenGL ES 3 back end); the reference program
// Tools/GlesGolden/MakeAgentViewGolden draws the same plates and the ring from these values with
// raw OpenGL ES. Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, so the plates stand at z = -BOX_HEIGHT over
// the ground at z = 0. The picture's x is the world's x, its up the world's y.
#pragma once

#include <cstdint>

namespace avscene
{

constexpr unsigned WIDTH = 256, HEIGHT = 256;
constexpr float CENTRE[2] = {3072.0f, 3072.0f};
constexpr float HALF_VIEW = 128.0f; // the picture shows CENTRE +- HALF_VIEW in x and y
constexpr float BOX_HALF = 12.0f;   // half the side of a view's plate
constexpr float BOX_HEIGHT = 40.0f;
constexpr uint32_t GROUND_ARGB = 0xFF80A060;

struct View
{
    uint32_t agent;
    float x, y; // from CENTRE
    uint32_t argb;
};
constexpr View VIEWS[3] = {
    {11, -70.0f, 40.0f, 0xFFC03030},
    {12, 0.0f, -30.0f, 0xFF3050C0},
    {13, 70.0f, 40.0f, 0xFFE0E0E0},
};
constexpr unsigned TARGET = 1; // the view whose circle shows

// Ground flag 0, its point from CENTRE and its plate's half side.
constexpr float FLAG[2] = {0.0f, 85.0f};
constexpr float FLAG_HALF = 8.0f;
constexpr uint32_t FLAG_ARGB = 0xFF20B0B0;

// The target circle: the view's pick radius; its texture is an opaque white ring between
// RING_INNER and RING_OUTER of the circle's radius (transparent elsewhere), tinted RING_ARGB.
constexpr float PICK_RADIUS = 40.0f;
constexpr float RING_INNER = 0.75f, RING_OUTER = 0.95f;
constexpr unsigned RING_TEXELS = 128;
constexpr uint32_t RING_ARGB = 0xFFFFD020;

// The ring texture's texel (ARGB), texel centres over [-1, 1] on both axes.
inline uint32_t RingTexel(unsigned x, unsigned y)
{
    const float u = ((float)x + 0.5f) * 2.0f / (float)RING_TEXELS - 1.0f;
    const float v = ((float)y + 0.5f) * 2.0f / (float)RING_TEXELS - 1.0f;
    const float r2 = u * u + v * v;
    return r2 >= RING_INNER * RING_INNER && r2 <= RING_OUTER * RING_OUTER ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

} // namespace avscene
