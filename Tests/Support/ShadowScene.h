// A character's silhouette shadow on flat ground, seen from straight above: a box standing on the
// ground at the world point AT, its square footprint turned 45 degrees (corners on the axes), lit
// from -x at the light's lowest elevation (40 degrees, what a map without a light record gives).
// The agent-view GLES test renders the box's shadow through the client (the shadow's silhouette
// render, the copy into its texture, the map overlay over the ground, the OpenGL ES 3 back end);
// the reference program Tools/GlesGolden/MakeShadowGolden draws the shadow the geometry means
// (the hull of the footprint and of the top face cast along the light) from these values with
// raw OpenGL ES. Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, so the box stands on z = 0 with its top at
// z = -HEIGHT. The picture's x is the world's x, its up the world's y; without a light colour the
// shadow takes all the light away, so it is black.
#pragma once

#include <cmath>
#include <cstdint>

namespace shadowscene
{

constexpr unsigned WIDTH = 256, HEIGHT = 256;
constexpr float AT[3] = {3072.0f, 3072.0f, 0.0f};
constexpr float HALF_VIEW = 100.0f; // the picture shows AT +- HALF_VIEW in x and y
constexpr float BOX_HALF = 20.0f;   // half the side of the box's square footprint
constexpr float BOX_HEIGHT = 60.0f;
constexpr double LIGHT_ELEVATION = 0.6981317; // radians
constexpr uint32_t GROUND_ARGB = 0xFF80A060;
constexpr uint32_t SHADOW_ARGB = 0xFF000000;

// The footprint's corners relative to AT, counter-clockwise from +x.
inline void Footprint(float corners[4][2])
{
    const float r = BOX_HALF * std::sqrt(2.0f);
    const float c[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned k = 0; k < 2; ++k)
            corners[i][k] = c[i][k];
}

// How far along +x the light casts a point at the top of the box.
inline double CastLength()
{
    return BOX_HEIGHT * std::cos(LIGHT_ELEVATION) / std::sin(LIGHT_ELEVATION);
}

} // namespace shadowscene
