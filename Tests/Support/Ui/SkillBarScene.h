// The skill bar's reference scene: a bar of eight slots with its framed background, one agent's
// eight hot keys each holding a skill (the fourth an elite one), on a game map (the locked
// background) at the window's bottom. The window test draws it through the bar, its slots and
// their skill images (the frame system, the graphics core, the OpenGL ES 3 back end); the
// reference program Tools/UiGolden/MakeHudGoldens draws the same quads with raw OpenGL ES from
// the bar's grid and background margins and the skill image's published quad and atlas cells.
//
// The art is painted here and read by both: each slot's icon has colours of its own, the frames
// atlas a ring of a colour of each cell's own round a clear middle, and the background a colour
// for each of its nine grid regions. Colours are whole channels (0 or 255) or halves of them.
// Header-only, standard C++ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skillbarscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The bar's frame: lower-left corner and size in window pixels (one frame unit a pixel), wide
// enough for one row of eight 64-pixel cells. Its middle lies in the window's lower half: the
// bottom edge's background.
constexpr float BAR_X = 256, BAR_Y = 120, BAR_WIDTH = 512, BAR_HEIGHT = 64;
constexpr uint32_t BAR_STYLES = 0x8000; // the background; no slot styles
constexpr uint32_t AGENT = 5;
constexpr unsigned ELITE_SLOT = 3;

// The art files.
constexpr uint32_t BACKGROUND_ART = 143021; // the locked bar at the bottom edge, 64 x 64
constexpr uint32_t FRAMES_ART = 265556;     // 256 x 256, 56 x 56 cells, four to a row
constexpr unsigned ICON_SIDE = 64;
constexpr unsigned BACKGROUND_SIDE = 64;
constexpr unsigned FRAMES_SIDE = 256, FRAME_CELL = 56;

inline uint32_t Colour(unsigned k)
{
    static const uint32_t colours[] = {0xFFFF0000, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
                                       0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF800080,
                                       0xFF008080, 0xFFFF8000, 0xFF80FF00, 0xFF0080FF, 0xFFFF0080,
                                       0xFF8000FF, 0xFF00FF80, 0xFFFFFFFF};
    return colours[k % (sizeof(colours) / sizeof(colours[0]))];
}

// The icon of the skill in hot key `slot`: its upper half one colour, its lower half another,
// with a white square in its upper left quarter.
inline std::vector<uint32_t> IconTexels(unsigned slot)
{
    std::vector<uint32_t> t((std::size_t)ICON_SIDE * ICON_SIDE);
    for (unsigned y = 0; y < ICON_SIDE; ++y)
        for (unsigned x = 0; x < ICON_SIDE; ++x)
        {
            uint32_t c = y < ICON_SIDE / 2 ? Colour(slot) : Colour(slot + 9);
            if (x >= 12 && x < 28 && y >= 12 && y < 28)
                c = 0xFFFFFFFF;
            t[(std::size_t)y * ICON_SIDE + x] = c;
        }
    return t;
}

// The ring colour of frames cell `cell`.
inline uint32_t FrameRingColour(unsigned cell)
{
    return Colour(cell + 3);
}

// The frames atlas: a ring six texels wide of a colour of each cell's own round a clear middle.
inline std::vector<uint32_t> FramesTexels()
{
    std::vector<uint32_t> t((std::size_t)FRAMES_SIDE * FRAMES_SIDE, 0);
    for (unsigned y = 0; y < 4 * FRAME_CELL; ++y)
        for (unsigned x = 0; x < 4 * FRAME_CELL; ++x)
        {
            const unsigned cx = x % FRAME_CELL, cy = y % FRAME_CELL;
            const bool ring = cx < 6 || cy < 6 || cx >= FRAME_CELL - 6 || cy >= FRAME_CELL - 6;
            if (ring)
                t[(std::size_t)y * FRAMES_SIDE + x] =
                    FrameRingColour((y / FRAME_CELL) * 4 + x / FRAME_CELL);
        }
    return t;
}

// The background: a colour for each of the nine regions of a 3 x 3 grid of the art.
inline std::vector<uint32_t> BackgroundTexels()
{
    std::vector<uint32_t> t((std::size_t)BACKGROUND_SIDE * BACKGROUND_SIDE);
    const auto third = [](unsigned v) {
        return v * 3 < BACKGROUND_SIDE ? 0u : v * 3 < 2 * BACKGROUND_SIDE ? 1u : 2u;
    };
    for (unsigned y = 0; y < BACKGROUND_SIDE; ++y)
        for (unsigned x = 0; x < BACKGROUND_SIDE; ++x)
            t[(std::size_t)y * BACKGROUND_SIDE + x] = Colour(third(y) * 3 + third(x) + 5);
    return t;
}

} // namespace skillbarscene
