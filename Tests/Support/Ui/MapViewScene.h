// The map view's reference scene: world 2 of the world map (16 x 12 chunks of 512 map units, the
// bounds (0, 0)-(6144, 4608)) with every tile a flat colour of its own, a rectangle of explored
// cells and the quest marker. The map view's picture test draws it through the view and the
// OpenGL ES 3 back end; the reference program Tools/UiGolden/MakeMapViewGolden draws the same
// tiles as plain quads from these numbers.
// Header-only, standard C++ alone.
//
// Map units: x right, y down. Colours are exact in 5-6-5 bits (the tiles are DXT3 or solid-colour
// textures), and neighbouring tiles differ in at least one channel by 0x40 or more, so a tile
// placed one step off, mirrored or upside down shows as a wrong colour over its whole area.
#pragma once

#include <cstdint>

namespace mapviewscene
{

constexpr unsigned WIDTH = 640, HEIGHT = 480;

// World 2's table row.
constexpr unsigned WORLD = 2;
constexpr unsigned CHUNKS_X = 16, CHUNKS_Y = 12;
constexpr float CHUNK_SIDE = 512;
constexpr float BOUNDS[4] = {0, 0, 6144, 4608}; // x0, y0, x1, y1
constexpr unsigned PARCHMENT_X = 4, PARCHMENT_Y = 3, PARCHMENT_TEXELS = 512;
constexpr unsigned SATELLITE_X = 2, SATELLITE_Y = 2;
// The satellite tiles' side: 16 chunks of 512 units at 8 units a texel over 2 tiles.
constexpr unsigned SATELLITE_SIDE = 512;
// The parchment files the test writes are small: a flat colour needs no more.
constexpr unsigned PARCHMENT_FILE_SIDE = 64;

// 5-6-5 exact channel values.
constexpr uint8_t STEP5[5] = {0x00, 0x42, 0x84, 0xC6, 0xFF};
constexpr uint8_t STEP6[5] = {0x00, 0x41, 0x82, 0xC3, 0xFF};

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

// Chunk (x, y): red steps along x, green along y, blue by the 5 x 5 block.
constexpr uint32_t ChunkColour(unsigned x, unsigned y)
{
    return Rgb(STEP5[x % 5], STEP6[y % 5], STEP5[(x / 5 + 2 * (y / 5) + 1) % 5]);
}

// The painted map, tile (x, y) of 4 x 3: dark, blue fixed, red along x and green along y.
constexpr uint32_t ParchmentColour(unsigned x, unsigned y)
{
    return Rgb(STEP5[x % 4], STEP6[y % 3], 0x42);
}

// The satellite tiles, 2 x 2: light.
constexpr uint32_t SATELLITE_COLOURS[2][2] = {{Rgb(0xFF, 0xFF, 0x84), Rgb(0x84, 0xFF, 0xFF)},
                                              {Rgb(0xFF, 0x82, 0xFF), Rgb(0xC6, 0xC3, 0xC6)}};

// The explored cells (32 map units each) [x0, x1) x [y0, y1), in a grid of the satellite tiles'
// size (4 texels a cell): 256 x 256 cells. The map rectangle (640, 512)-(4160, 2816).
constexpr unsigned GRID_X = SATELLITE_X * SATELLITE_SIDE / 4, GRID_Y = SATELLITE_Y * SATELLITE_SIDE / 4;
constexpr unsigned EXPLORED[4] = {20, 16, 130, 88};
constexpr float CELL = 32;

// The close view: one map unit a pixel round this point (a location's pin), where four chunks
// meet: (2560, 1536) is the corner of chunks 4 and 5 across, 2 and 3 down.
constexpr float CLOSE_CENTRE[2] = {2560 + 100, 1536 - 60};

// The quest marker in the close view: the right half of its texture (the view's first marker),
// a square of 24 map units round its point, upright; its texture's upper half one colour and the
// lower half another, so a marker drawn upside down or from the wrong half differs.
constexpr float MARKER_POINT[2] = {2560 - 150, 1536 + 90};
constexpr float MARKER_SIDE = 24;
constexpr unsigned MARKER_FILE_WIDTH = 64, MARKER_FILE_HEIGHT = 32;
constexpr uint32_t MARKER_UPPER = Rgb(0xFF, 0x00, 0x00), MARKER_LOWER = Rgb(0x00, 0x00, 0xFF);
constexpr uint32_t MARKER_OTHER_HALF = Rgb(0x00, 0xFF, 0x00); // the second marker's half

constexpr uint32_t CLEAR = Rgb(0, 0, 0);

// The map window over the same world, on a screen of SCREEN_WIDTH x SCREEN_HEIGHT pixels (the
// main window's smallest is larger than the view's pictures): its frame, a square of the window's
// own side, WINDOW_SIDE pixels, placed at WINDOW_AT from the screen's lower-left corner, at the
// zoom (pixels a map unit). The area (a mission's
// rectangle on the world map) and its map, whose world units run 96 to a map unit with world y up
// from the map's bottom edge.
constexpr unsigned SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;
constexpr float WINDOW_SIDE = 480, WINDOW_AT[2] = {200, 150};
constexpr float WINDOW_ZOOM = 2;
constexpr float AREA[4] = {2304, 1280, 2816, 1792}; // x0, y0, x1, y1 in map units
constexpr float AREA_MAP_SIDE = 512 * 96;           // world units, both ways
constexpr float PER_UNIT = 96;
// The player (the window follows it) and the active quest's marker, map units. The area map's
// quest marker is the view's second marker: the left half of the marker texture, turning.
constexpr float PLAYER[2] = {2600, 1506};
constexpr float QUEST[2] = {2530, 1560};
// The player's arrow: a quad of 32 x 32 pixels of the window, from 11.5 behind the player to 20.5
// ahead, its picture the arrow file's: ARROW_HEAD in front (the upper half), ARROW_TAIL behind. It
// points along the camera's view in world x and y: the camera untouched by a game looks from
// (1, 1, 1) at the origin.
constexpr uint32_t ARROW_HEAD = Rgb(0xFF, 0xFF, 0xFF), ARROW_TAIL = Rgb(0x84, 0x00, 0x84);
constexpr unsigned ARROW_FILE_SIDE = 64;
constexpr float CAMERA_EYE[3] = {1, 1, 1}, CAMERA_TARGET[3] = {0, 0, 0};
// A location's image stack beside the window, as the world map's tag shows it: mission TAG_MISSION
// of world 2 (kind 7, its key TAG_KEY in the guild location list, which an alliance holds, so the
// faction fill and its emblem are shown) in a frame of TAG_SIZE pixels at TAG_AT from the screen's
// lower-left corner. The other images' art is clear: only the emblem shows, a square of
// TAG_EMBLEM_SIDE pixels at the frame's centre drawn from the owner's emblem file: its picture
// EMBLEM_FILE_SIDE texels square, a flat colour in each quarter (the alpha in its lower half, a
// mask to be doubled), its top level dropped, its alpha doubled, its colour brightened by
// EMBLEM_BRIGHTNESS (256 a unit to each channel, capped at 255), blended by its alpha.
constexpr uint32_t TAG_MISSION = 8, TAG_KEY = 6;
constexpr unsigned TAG_EMBLEM = 3; // the owner's emblem image
constexpr float TAG_AT[2] = {760, 400}, TAG_SIZE[2] = {72, 84}, TAG_EMBLEM_SIDE = 24;
constexpr unsigned EMBLEM_FILE_SIDE = 64;
constexpr uint32_t EMBLEM_QUARTERS[2][2] = {{0x7F400000, 0x7F004000}, {0x3C000040, 0x3C404000}}; // [row][column]
constexpr float EMBLEM_BRIGHTNESS = 0.7f;
// An emblem texel as drawn: its alpha doubled, its colour brightened.
constexpr uint32_t EmblemShown(uint32_t argb)
{
    uint32_t out = (argb >> 24) * 2 << 24;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const float c = (float)(argb >> shift & 0xFF) + EMBLEM_BRIGHTNESS * 256 + 0.5f;
        out |= (c >= 255 ? 255u : (uint32_t)c) << shift;
    }
    return out;
}

// A map point's world position in the area.
constexpr float WorldX(float mapX)
{
    return (mapX - AREA[0]) * PER_UNIT;
}
constexpr float WorldY(float mapY)
{
    return AREA_MAP_SIDE - (mapY - AREA[1]) * PER_UNIT;
}

} // namespace mapviewscene
