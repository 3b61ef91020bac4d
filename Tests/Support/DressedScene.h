// A dressed player character: a chest piece and gloves over the composite's blit textures and a
// cape in a team colour with a finish, seen from the front. The composite's GLES test builds it
// through the client (composite data, the player's components, the blits into the composite
// textures, the engine model, the OpenGL ES 3 back end): every part is a set of upright quads whose
// material samples one composite texture at the middle of its item's rectangle there, so each quad
// shows its item's colour. The reference program Tools/GlesGolden/MakeDressedGolden draws the quads
// in those colours with raw OpenGL ES. The cape's two halves show the cape texture after its colour
// work (the team colour's tint of the base, the finish layer adjusted, unpacked and blended over
// it): the reference program works those colours out on its own from the block data below.
// Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, the figure stands on the ground at z = 0 and
// faces -y. The materials show their textures as they stand (no lighting), and every item colour
// is exact in RGB 565, so the block-compressed composite textures keep it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
    PART_CAPE,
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

// The cape: team colour 3 and a record of shape 0 with finish 5, pattern 0 and emblem 0 (row 0 of
// either table is a picture like any other). The shape's base texture is all CAPE_BASE; its finish
// layer is CAPE_FINISH with alpha 0 on the left half and FINISH_ALPHA on the right half (an alpha
// of 128 or more that unpacks to 255); pattern 0 covers the left half (alpha 255) and leaves the
// right half clear (alpha 0), its colour unused; emblem 0 is an EMBLEM_SIDE square of
// CAPE_EMBLEM at the top, away from the points the cape's quads show.
constexpr uint32_t TEAM_COLOR = 3;
constexpr uint32_t FINISH = 5;
constexpr unsigned CAPE_WIDTH = 256, CAPE_HEIGHT = 128;
constexpr uint32_t CAPE_BASE = 0xFFD65142;   // exact in RGB 565
constexpr uint32_t CAPE_FINISH = 0xFF52B2C6; // exact in RGB 565
constexpr uint8_t FINISH_ALPHA = 200;
constexpr uint32_t CAPE_EMBLEM = 0xFF00FF00;
constexpr unsigned EMBLEM_SIDE = 16;
// The colour adjustments (brightness, contrast, hue, saturation, lightness): team colour 3's dye
// record, the same less 0.25 brightness for the pattern, and finish 5's row.
constexpr float TEAM_ADJUST[5] = {0.0f, 1.0f, 1.05f, 1.18f, 1.08f};
constexpr float PATTERN_ADJUST[5] = {-0.25f, 1.0f, 1.05f, 1.18f, 1.08f};
constexpr float FINISH_ADJUST[5] = {0.15f, 1.0f, 3.8f, 0.8f, 0.5f};

// A DXT5 block all of one colour: both alpha end points the alpha, both colour end points the
// colour in RGB 565, every index 0.
inline std::array<uint8_t, 16> UniformDxt5Block(uint32_t argb)
{
    const unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const uint16_t c = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    const uint8_t a = (uint8_t)(argb >> 24);
    return {a, a, 0, 0, 0, 0, 0, 0, (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)c, (uint8_t)(c >> 8),
            0, 0, 0, 0};
}

enum CapeLayer
{
    CAPE_LAYER_BASE,
    CAPE_LAYER_FINISH,
    CAPE_LAYER_PATTERN,
};

// The DXT5 blocks of a cape layer (rows of blocks from the top).
inline std::vector<uint8_t> CapeBlocks(CapeLayer layer)
{
    std::vector<uint8_t> out;
    for (unsigned by = 0; by < CAPE_HEIGHT / 4; ++by)
        for (unsigned bx = 0; bx < CAPE_WIDTH / 4; ++bx)
        {
            const bool left = bx < CAPE_WIDTH / 8;
            uint32_t argb = CAPE_BASE;
            if (layer == CAPE_LAYER_FINISH)
                argb = left ? CAPE_FINISH & 0x00FFFFFF : (CAPE_FINISH & 0x00FFFFFF) | (uint32_t)FINISH_ALPHA << 24;
            else if (layer == CAPE_LAYER_PATTERN)
                argb = left ? 0xFFFFFFFF : 0x00FFFFFF;
            const std::array<uint8_t, 16> block = UniformDxt5Block(argb);
            out.insert(out.end(), block.begin(), block.end());
        }
    return out;
}

// The DXT5 blocks of the emblem.
inline std::vector<uint8_t> EmblemBlocks()
{
    std::vector<uint8_t> out;
    const std::array<uint8_t, 16> block = UniformDxt5Block(CAPE_EMBLEM);
    for (unsigned i = 0; i < EMBLEM_SIDE * EMBLEM_SIDE / 16; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

// The cape hangs behind the figure, its two halves sampling the cape texture at one point each
// (u, v): the left half where the finish layer is clear, the right half where it covers.
struct CapeQuad
{
    float x0, x1, top, bottom;
    float u, v;
};
constexpr float CAPE_Y = 2.0f;
constexpr CapeQuad CAPE_QUADS[2] = {
    {-14.0f, 0.0f, -62.0f, -20.0f, 0.25f, 0.5f},
    {0.0f, 14.0f, -62.0f, -20.0f, 0.75f, 0.5f},
};

} // namespace dressedscene
