// The skill list's menu icons as the kit content writes them: 24 x 24 cells, ten to a row of the
// 256 x 128 art, each a light pictogram on a transparent ground so that the button's face shows
// round it. A value's icon is a pair of cells, the plain one and the lit one after it (the shown
// value of an open menu); cells 6 and 11 are the greyed icons of disabled buttons. Header-only;
// ARGB pixels, rows top first.
#pragma once

#include "Tests/Support/Ui/UiArtPaint.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace uicontent
{

constexpr uint32_t SKILL_MENU_ICONS_ART = 277156;
constexpr unsigned SKILL_MENU_ICON_SIDE = 24;
constexpr unsigned SKILL_MENU_ICON_CELLS = 36;

// Whether (x, y) of a cell lies on the pictogram whose plain image is `first`.
inline bool SkillMenuIconCovers(unsigned first, float x, float y)
{
    const auto box = [&](float x0, float y0, float x1, float y1)
    { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    const auto ring = [&](float cx, float cy, float r, float half)
    { return std::fabs(std::hypot(x - cx, y - cy) - r) <= half; };
    const auto line = [&](float ax, float ay, float bx, float by)
    { return NearSegment(x, y, ax, ay, bx, by, 1.2f); };
    switch (first)
    {
        case 2: // small icons: three rows of three
            for (float cy : {4.0f, 10.0f, 16.0f})
                for (float cx : {4.0f, 10.0f, 16.0f})
                    if (box(cx, cy, cx + 4, cy + 4))
                        return true;
            return false;
        case 4: // large icons: two rows of two
            return (box(4, 4, 11, 11) || box(13, 4, 20, 11) || box(4, 13, 11, 20) ||
                    box(13, 13, 20, 20));
        case 34: // rows: an icon and a line, three times
            for (float cy : {4.0f, 10.0f, 16.0f})
                if (box(4, cy, 8, cy + 4) || box(10, cy + 1, 20, cy + 3))
                    return true;
            return false;
        case 6:  // a disabled two-state button: an empty box
        case 32: // sealed deck off: a card's outline
            return box(6, 4, 18, 20) && !box(8, 6, 16, 18);
        case 7:
            return line(5, 12, 10, 18) || line(10, 18, 19, 6); // a tick
        case 9:
            return line(6, 6, 18, 18) || line(18, 6, 6, 18); // a cross
        case 11: // a disabled rarity button: a diamond's outline
            return std::fabs(std::fabs(x - 12) + std::fabs(y - 12) - 7) <= 1.2f;
        case 12:
            return std::fabs(x - 12) + std::fabs(y - 12) <= 8; // a full diamond
        case 14:
            return std::fabs(x - 12) + std::fabs(y - 12) <= 5; // a smaller one
        case 16:
            return std::hypot(x - 12, y - 12) <= 3; // a dot
        case 18:
            return box(4, 14, 8, 20) || box(10, 9, 14, 20) || box(16, 4, 20, 20); // rising bars
        case 20:
            return (box(5, 4, 19, 20) && !box(7, 6, 17, 18)) || box(9, 4, 11, 20); // a book
        case 22:
            return std::hypot(x - 12, y - 12) <= 7; // an orb
        case 24:
            return std::hypot(x - 12, y - 7) <= 3.5f || box(7, 12, 17, 20); // a figure
        case 26:
            return ring(12, 12, 7.5f, 1.2f) || line(12, 12, 12, 7) ||
                   line(12, 12, 16, 12); // a clock
        case 28:
            return InsidePolygon({{12, 4}, {20, 20}, {4, 20}}, x, y); // a triangle
        case 30:                                                      // an hourglass
            return InsidePolygon({{5, 4}, {19, 4}, {12, 12}}, x, y) ||
                   InsidePolygon({{12, 12}, {19, 20}, {5, 20}}, x, y);
        default:
            return false;
    }
}

// The plain cells of the values' icons (each followed by its lit cell).
inline bool SkillMenuIconIsPlain(unsigned cell)
{
    for (unsigned first :
         {2u, 4u, 7u, 9u, 12u, 14u, 16u, 18u, 20u, 22u, 24u, 26u, 28u, 30u, 32u, 34u})
        if (cell == first)
            return true;
    return false;
}

inline void PaintSkillMenuIcons(std::vector<uint32_t>* px, unsigned width, unsigned height)
{
    std::fill(px->begin(), px->end(), 0u);
    const std::vector<uint32_t> inks = {0xFFB0A890u, 0xFFFFF0C0u, 0xFF707070u};
    const unsigned columns = width / SKILL_MENU_ICON_SIDE;
    for (unsigned cell = 0; cell < SKILL_MENU_ICON_CELLS; ++cell)
    {
        const unsigned x0 = cell % columns * SKILL_MENU_ICON_SIDE,
                       y0 = cell / columns * SKILL_MENU_ICON_SIDE;
        if (y0 + SKILL_MENU_ICON_SIDE > height)
            break;
        const bool grey = cell == 6 || cell == 11;
        const bool plain = !grey && SkillMenuIconIsPlain(cell);
        const bool lit = !grey && !plain && cell > 0 && SkillMenuIconIsPlain(cell - 1);
        if (!grey && !plain && !lit)
            continue;
        const unsigned shape = lit ? cell - 1 : cell;
        const int ink = grey ? 2 : lit ? 1 : 0;
        PaintSampled(px, width, x0, y0, SKILL_MENU_ICON_SIDE, inks,
                     [&](float x, float y) { return SkillMenuIconCovers(shape, x, y) ? ink : -1; });
    }
}

} // namespace uicontent
