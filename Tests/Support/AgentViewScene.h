// Three agent views on flat ground, seen from straight above, the middle one the target, a ground
// flag and a streak: each view is a flat square plate of one colour standing BOX_HEIGHT above the
// ground at its agent's point, the target carries its selection circle, a ring of RING_ARGB around
// the agent at the view's pick radius, the flag's model is a smaller plate of FLAG_ARGB at the same
// height over the flag's point, and the streak is the ribbon a level edge leaves when its model
// moves along x from STREAK_FROM to STREAK_TO within one frame, every segment at its class's full
// alpha over the ground. The agent-view GLES test draws it through the client (the manager's
// visibility pass and gather, the view's target circle as a map overlay on the ground, the flag's
// ghost, the streak's segments, the OpenGL ES 3 back end); the reference program
// Tools/GlesGolden/MakeAgentViewGolden draws the same plates, the ring and the ribbon's rectangle
// from these values with raw OpenGL ES. Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, so the plates stand at z = -BOX_HEIGHT over
// the ground at z = 0. The picture's x is the world's x, its up the world's y.
#pragma once

#include <cstdint>
#include <initializer_list>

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

// The streak: class STREAK_CLASS (a texture of its own, STREAK_TEXTURE_FILE, with no hue,
// saturation or value change; its alpha STREAK_ALPHA), the texture one colour, the edge level and
// EDGE_HALF to each side of the model's line, STREAK_HEIGHT over the ground.
constexpr unsigned STREAK_CLASS = 6;
constexpr uint32_t STREAK_TEXTURE_FILE = 9192;
constexpr uint8_t STREAK_ALPHA = 192;
constexpr uint32_t STREAK_ARGB = 0xFFE07020;
constexpr float STREAK_FROM[2] = {-90.0f, -100.0f}, STREAK_TO = 60.0f;
constexpr float EDGE_HALF = 6.0f;
constexpr float STREAK_HEIGHT = 20.0f;

// The streak's colour over the ground: its texture's blended by the class's alpha.
inline uint32_t StreakOverGround()
{
    uint32_t out = 0xFF000000u;
    for (unsigned shift : {0u, 8u, 16u})
    {
        const unsigned s = STREAK_ARGB >> shift & 0xFF, g = GROUND_ARGB >> shift & 0xFF;
        out |= (uint32_t)((s * STREAK_ALPHA + g * (255u - STREAK_ALPHA) + 127) / 255) << shift;
    }
    return out;
}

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
