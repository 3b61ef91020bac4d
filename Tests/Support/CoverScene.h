// The props and ground cover reference scene: a thousand boxes standing in a grid on flat ground
// (z = 0, no terrain) inside a meadow of grass cards, seen from above and behind. The zones' and
// props' GLES test draws it through the client (props chunk, model file, zones payload,
// population, clusters, the OpenGL ES 3 back end); the reference program
// Tools/GlesGolden/MakeCoverGolden draws it with raw OpenGL ES from these values and the rules the
// cards follow, written out here. Header-only, standard C++ alone.
//
// The boxes are unlit: every face shows the box texture's colour. The cards are the ground cover's
// default card (no model file for the grass: an upright 32 x 32 quad, x from -16 to 16, z from 0
// up to -32, in a plain white texture), unlit and opaque: every cluster lies within 1,440 units of
// the eye, where its distance alpha is 255. World axes as the map has them; smaller z is higher.
#pragma once

#include <cmath>
#include <cstdint>

namespace coverscene
{

constexpr unsigned WIDTH = 160, HEIGHT = 120;
constexpr uint32_t CLEAR = 0xFF203040;   // ARGB
constexpr uint32_t BOX_ARGB = 0xFFE08020; // the box texture: one colour
constexpr uint32_t CARD_ARGB = 0xFFFFFFFF;

constexpr float MAP_SIDE = 6144.0f; // the map rectangle is (0, 0) to (MAP_SIDE, MAP_SIDE)

// The camera; up is -z.
constexpr float EYE[3] = {3072.0f, 2000.0f, -1200.0f};
constexpr float TARGET[3] = {3072.0f, 2600.0f, 0.0f};
constexpr float UP[3] = {0.0f, 0.0f, -1.0f};
constexpr float FOV = 1.0f;     // horizontal, radians
constexpr float FAR = 20000.0f; // the near plane lies at FAR / 1024

// The boxes: COLUMNS x ROWS, centred on the grid points, BOX_SIDE wide and BOX_HEIGHT tall, standing
// on the ground (from z = 0 up to z = -BOX_HEIGHT).
constexpr unsigned COLUMNS = 40, ROWS = 25;
constexpr float GRID_X0 = 2000.0f, GRID_DX = 54.0f, GRID_Y0 = 2150.0f, GRID_DY = 36.0f;
constexpr float BOX_SIDE = 16.0f, BOX_HEIGHT = 24.0f;
inline void BoxCentre(unsigned i, float* x, float* y)
{
    *x = GRID_X0 + GRID_DX * (float)(i % COLUMNS);
    *y = GRID_Y0 + GRID_DY * (float)(i / COLUMNS);
}

// The meadow: one zone, a box polygon whose edges lie inside 192-unit coverage cells, with one
// level-0 layer (radius 4) of pattern 4 and density 1: every cell of 96 units whose coverage cell
// meets the zone offers its five spots, each at (spot x 96 + cell origin + 34.4); a spot in a
// coverage cell the zone covers only in part is kept when its disc of radius 4 lies inside the
// zone. The single file has flag 0x1 (no water test).
constexpr float ZONE[4] = {1930.0f, 1550.0f, 4210.0f, 3060.0f}; // x0, y0, x1, y1
constexpr uint32_t ZONE_SEED = 5;
constexpr float CARD_RADIUS = 4.0f;
constexpr float CELL = 96.0f, COVER_CELL = 192.0f;
constexpr float SPOTS[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

// The population's generator, seeded per cell (x, y) of level 0 with
// (((x << 4 ^ y) << 8) << 12) ^ ZONE_SEED; per spot it draws three floats: the density test, the
// file choice and the heading (x 2 pi). 48271 x mod 2^31 - 1 in Schrage's form with its own
// correction (2^31 added when the result passes 2^31 - 1), a zero state or seed becoming
// 123459876.
struct Generator
{
    uint32_t state;
    explicit Generator(uint32_t seed) : state(seed ? seed : 123459876u) {}
    float Next()
    {
        const uint32_t x = state;
        uint32_t y = x * 48271u - (x / 44488u) * 0x7FFFFFFFu;
        if (y > 0x7FFFFFFFu)
            y += 0x80000000u;
        if (!y)
            y = 123459876u;
        state = y;
        const float value = (float)y * (1.0f / 2147483648.0f);
        return value < 1.0f ? value : 0.99999994f;
    }
};

// A card at p with heading h: forward f = (cos h, sin h, 0) (h computed in float: the drawn
// float times 6.2831855), up u = (0, 0, -1), c = f x u; the merged model's rows are
// (-c.x, c.y, -c.z, p.x), (-f.x, f.y, -f.z, p.y), (-u.x, u.y, -u.z, p.z), so a card vertex
// (X, 0, Z) lands at (sin h X + p.x, -cos h X + p.y, Z + p.z); p.z is 0.
// Every cell meeting the zone lies inside the level-0 window (48 x 48 cells around the eye's).
constexpr float CARD_HALF = 16.0f, CARD_HEIGHT = 32.0f;

} // namespace coverscene
