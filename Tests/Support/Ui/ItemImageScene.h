// The item image control's reference scene: one control on a window of one clear colour, holding
// PvP item 4 (item flags 0x10: the green tint) drawn with the substitute picture, its glyph badge,
// the label of key 51 and a stack of 250. The window test draws it through the control (the frame
// system, the graphics core, the OpenGL ES 3 back end); the reference program
// Tools/UiGolden/MakeItemImageGolden draws the same quads with raw OpenGL ES from the control's
// published sizes, atlas cells and layers, worked out on its own.
//
// The art is painted here and read by both: every picture is opaque colour over clear texels, so
// that what lies under it shows round it, and every atlas cell has a colour of its own, so that a
// quad drawn from the wrong cell shows another colour. Colours are whole channels (0 or 255) or
// halves of them, exact in every texture format the art can be loaded in.
// Header-only, standard C++ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace itemimagescene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The control's frame: its lower-left corner and size in window pixels (one frame unit a pixel).
// The height makes the quads' unit (height x 10/9) 256 pixels.
constexpr float FRAME_X = 400, FRAME_Y = 260;
constexpr float FRAME_WIDTH = 240, FRAME_HEIGHT = 230.4f;
constexpr double UNIT = 256;

// What the control shows.
constexpr uint32_t PVP_ITEM = 4;
constexpr uint32_t PVP_ITEM_FLAGS = 0x10;
constexpr uint32_t TINT = 0xFF00FF00; // the background tint of item flags 0x10
constexpr uint32_t KEY = 51;          // key label cell 2
constexpr unsigned KEY_CELL = 2;
constexpr uint32_t STACK = 250;
constexpr unsigned DIGITS[3] = {2, 5, 0};
constexpr uint32_t FLAGS = 0x20 | 0x40 | 0x200; // stack count, badge glyph, substitute picture
constexpr uint32_t TINT_PREF = 88;

// The art files and their sizes.
struct Art
{
    uint32_t file;
    unsigned width, height;         // texels
    unsigned cellWidth, cellHeight; // the atlas cells (the whole art for a single picture)
};
constexpr Art FRAME_ART = {108152, 128, 128, 52, 64};
constexpr Art GLYPH_ART = {107278, 128, 64, 20, 20};
constexpr Art KEY_ART = {143031, 128, 128, 24, 24};
constexpr Art SUBSTITUTE_ART = {197730, 64, 64, 64, 64};
constexpr Art OVERLAY_ART = {108154, 128, 128, 52, 64};

// A colour of its own for each cell of an atlas: whole and half channels in turn.
inline uint32_t CellColour(unsigned salt, unsigned cell)
{
    static const uint32_t colours[] = {0xFFFF0000, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
                                       0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF800080,
                                       0xFF008080, 0xFFFF8000, 0xFF80FF00, 0xFF0080FF, 0xFFFF0080,
                                       0xFF8000FF, 0xFF00FF80, 0xFFFFFFFF};
    constexpr unsigned n = sizeof(colours) / sizeof(colours[0]);
    return colours[(cell + salt * 5) % n];
}

// The art's texels, ARGB, the top row first.
inline std::vector<uint32_t> ArtTexels(const Art& art)
{
    std::vector<uint32_t> texels((std::size_t)art.width * art.height, 0);
    const unsigned columns = art.width / art.cellWidth;
    for (unsigned y = 0; y < art.height; ++y)
        for (unsigned x = 0; x < art.width; ++x)
        {
            const unsigned cx = x % art.cellWidth, cy = y % art.cellHeight;
            const unsigned cell = (y / art.cellHeight) * columns + x / art.cellWidth;
            uint32_t& t = texels[(std::size_t)y * art.width + x];
            if (x / art.cellWidth >= columns)
                continue; // past the last whole column: clear
            if (art.file == FRAME_ART.file)
            {
                // The background: cell 0 white over its upper half and grey below (the tint shows
                // on both), the other cells their own colours.
                t = cell == 0 ? (cy < art.cellHeight / 2 ? 0xFFFFFFFF : 0xFF808080)
                              : CellColour(0, cell);
            }
            else if (art.file == OVERLAY_ART.file)
            {
                // A border four texels wide round a clear middle.
                const bool border =
                    cx < 4 || cy < 4 || cx >= art.cellWidth - 4 || cy >= art.cellHeight - 4;
                t = border ? CellColour(1, cell) : 0;
            }
            else if (art.file == SUBSTITUTE_ART.file)
            {
                // A square of four colours in the middle of a clear picture.
                if (cx >= 16 && cx < 48 && cy >= 16 && cy < 48)
                    t = cy < 32 ? (cx < 32 ? 0xFFFF0000 : 0xFFFFFF00)
                                : (cx < 32 ? 0xFF0000FF : 0xFFFFFFFF);
            }
            else
            {
                // Glyph, digit and key cells: a block of the cell's colour, its lower part half
                // as bright, inside a clear margin of three texels.
                const unsigned m = 3;
                if (cx >= m && cy >= m && cx < art.cellWidth - m && cy < art.cellHeight - m)
                {
                    const uint32_t c = CellColour(art.file == KEY_ART.file ? 2 : 3, cell);
                    t = cy < art.cellHeight / 2 ? c : 0xFF000000 | ((c >> 1) & 0x7F7F7F);
                }
            }
        }
    return texels;
}

} // namespace itemimagescene
