// A dressed player character: a chest piece and gloves over the composite's blit textures, seen
// from the front. The composite's GLES test builds it through the client (composite data, the
// player's components, the blits into the composite textures, the engine model, the OpenGL ES 3
// back end): every part is a set of upright quads whose material samples one composite texture at
// the middle of its item's rectangle there, so each quad shows its item's colour. The reference
// program Tools/GlesGolden/MakeDressedGolden draws the quads in those colours with raw OpenGL ES.
// Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, the figure stands on the ground at z = 0 and
// faces -y. The materials show their textures as they stand (no lighting), and every item colour
// is exact in RGB 565, so the block-compressed composite textures keep it.
#pragma once

#include <cstdint>

namespace dressedscene
{

constexpr unsigned WIDTH = 120, HEIGHT = 160;
constexpr uint32_t CLEAR = 0xFF203040; // ARGB

// The camera, in front of the figure at about half its height; up is -z.
constexpr float EYE[3] = {0.0f, -300.0f, -40.0f};
constexpr float TARGET[3] = {0.0f, 0.0f, -40.0f};
constexpr float UP[3] = {0.0f, 0.0f, -1.0f};
constexpr float FOV = 0.3f;    // horizontal, radians
constexpr float FAR = 3000.0f; // the near plane lies at FAR / 1024

// A player of height 0 stands at the middle of its profession's range: the range runs from
// 1.05 - 0.08 to 1.05 + 0.08 over the 16 heights -8..7, so height 0 is 8 steps of 0.16 / 15 up.
constexpr float SCALE = 0.97f + 8 * 0.16f / 15;

// Item colours (ARGB): the chest's texture 0 (on blit texture 1) and texture 2 (on blit texture 0),
// the gloves' texture 0 (on blit texture 1).
constexpr uint32_t CHEST_UPPER = 0xFFFF0000;
constexpr uint32_t CHEST_LOWER = 0xFF0000FF;
constexpr uint32_t GLOVES = 0xFFFFFF00;

enum Part : unsigned
{
    PART_CHEST,
    PART_GLOVES,
};

// An upright quad in the plane y = 0 before the model's scale: x from x0 to x1, z from top (the
// smaller z) to bottom; the part that carries it, the blit texture its material samples and the
// colour it shows.
struct Quad
{
    float x0, x1, top, bottom;
    Part part;
    unsigned blit;
    uint32_t argb;
};

// The torso (chest, upper texture), two legs (chest, lower texture) and two hands (gloves).
constexpr Quad QUADS[5] = {
    {-8.0f, 8.0f, -64.0f, -40.0f, PART_CHEST, 1, CHEST_UPPER},
    {-8.0f, -1.0f, -40.0f, 0.0f, PART_CHEST, 0, CHEST_LOWER},
    {1.0f, 8.0f, -40.0f, 0.0f, PART_CHEST, 0, CHEST_LOWER},
    {-13.0f, -9.0f, -46.0f, -36.0f, PART_GLOVES, 1, GLOVES},
    {9.0f, 13.0f, -46.0f, -36.0f, PART_GLOVES, 1, GLOVES},
};

} // namespace dressedscene
