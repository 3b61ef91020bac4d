// A character that has walked over sand, seen from behind and above: it stands at STAND, a box of
// its own colour, having stepped along +x from the first step of STEPS, each step leaving a
// footprint; over it stand its overhead bar, half full in its colour, and the target pointer (the
// measures and art of OverheadScene.h). The agent-view GLES test draws it through the client (the
// footprints cut along the ground's grid into their chunk and drawn with the footprint material,
// the overheads placed over the character's top facing the eye, the OpenGL ES 3 back end); the
// reference program Tools/GlesGolden/MakeWalkGolden draws what that means from these values with
// raw OpenGL ES: each footprint a rectangle of 14 along the walk by 7 across, centred on its step,
// one unit over the ground, darkening the sand to twice the print art's grey times the sand.
// Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, so the box stands on z = 0 with its top at
// z = -CHAR_HEIGHT. The eye looks along +y and down; its up is the world's up.
#pragma once

#include "Tests/Support/OverheadScene.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace walkscene
{

using overheadscene::SAND_ARGB;
using overheadscene::CHAR_ARGB;

constexpr unsigned WIDTH = 320, HEIGHT = 240;
constexpr float EYE[3] = {990.0f, 820.0f, -260.0f};
constexpr float TARGET[3] = {990.0f, 1000.0f, -25.0f};
constexpr float UP[3] = {0.0f, 0.0f, -1.0f};
constexpr float FOV = 0.55f;    // horizontal, radians
constexpr float FAR = 3000.0f; // the near plane lies at FAR / 1024

// The steps: foot points on the ground (x, y) and the foot (0 or 1); the walk faces +x.
struct Step
{
    float x, y;
    unsigned foot;
};
constexpr unsigned STEP_COUNT = 6;
// 15 apart along the walk, 4 to each side of its line; they cross the ground's 96-unit grid
// line x = 960 and its diagonals, so their prints are cut into pieces.
constexpr Step STEPS[STEP_COUNT] = {
    {940, 1004, 0}, {955, 996, 1}, {970, 1004, 0}, {985, 996, 1}, {1000, 1004, 0}, {1015, 996, 1},
};
// A footprint's half length along the walk and half width across it, at the model's scale 1.
constexpr float PRINT_HALF_LENGTH = 7.0f, PRINT_HALF_WIDTH = 3.5f;
constexpr float PRINT_RISE = 1.0f; // over the ground

// The print art: a 4 x 2 atlas, each row one grey (ARGB, opaque); a footprint on sand takes the
// second row. PRINT_ROW0_GREY shows a print drawn from the wrong row.
constexpr unsigned PRINT_ART_WIDTH = 64, PRINT_ART_HEIGHT = 32;
constexpr unsigned PRINT_ROW0_GREY = 0xC0, PRINT_ROW1_GREY = 0x40;
inline uint32_t PrintArt(unsigned x, unsigned y)
{
    (void)x;
    const unsigned g = y < PRINT_ART_HEIGHT / 2 ? PRINT_ROW0_GREY : PRINT_ROW1_GREY;
    return 0xFF000000u | g << 16 | g << 8 | g;
}
// A print over the sand: the material multiplies what lies under it by twice the art.
inline uint32_t PrintOverSand()
{
    uint32_t out = 0xFF000000u;
    for (unsigned shift : {0u, 8u, 16u})
    {
        const unsigned s = SAND_ARGB >> shift & 0xFF;
        const unsigned v = (unsigned)std::lround(2.0 * s * PRINT_ROW1_GREY / 255.0);
        out |= (v > 255 ? 255u : v) << shift;
    }
    return out;
}

// The character: a box of CHAR_HALF about STAND across and along, CHAR_HEIGHT high.
constexpr float STAND[2] = {1030.0f, 1000.0f};
constexpr float CHAR_HALF = 6.0f, CHAR_HEIGHT = 40.0f;
constexpr uint32_t BODY_ARGB = 0xFF3050C0;
// The character view's picture: a foe's, its overheads in a foe's name colour, and the view
// standing VIEW_LIFT over the ground it stands on (its box and overheads that much higher).
constexpr uint32_t FOE_ARGB = 0xFFFF0000;
constexpr float VIEW_LIFT = 1.0f;

} // namespace walkscene
