// The books' art as the kit content writes it: parchment pages with a darker gutter, the shades
// along a turning page's fold, the page corner, the missing-page picture, the close and contents
// buttons (three faces each, 64 x 36), the page state icons (32 x 32, five rows of three
// states) and the scroll bar's arrows (four 16 x 16 cells: up, down, up pressed, down pressed),
// thumb and track. Header-only; ARGB pixels, rows top first.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace uicontent
{

constexpr uint32_t BOOK_PAGE_ARTS[] = {332762, 329742, 329744, 329746, 329768};
constexpr uint32_t BOOK_SIDE_ART = 329763, BOOK_SLOT_ART = 335309, BOOK_MISSING_ART = 329765;
constexpr uint32_t BOOK_SHADE_ARTS[] = {332766, 332768};
constexpr uint32_t BOOK_CORNER_ART = 332770, BOOK_CLOSE_ART = 329767, BOOK_CONTENTS_ART = 332772,
                   BOOK_ICONS_ART = 329741;
constexpr uint32_t BOOK_BOARD_ART = 332773, BOOK_BOARD_SLOT_ART = 332775;
constexpr uint32_t BOOK_SCROLL_ARROWS_ART = 329770, BOOK_SCROLL_THUMB_ART = 329771, BOOK_SCROLL_TRACK_ART = 329772;

inline bool IsBookArt(uint32_t id)
{
    for (uint32_t a : BOOK_PAGE_ARTS)
        if (a == id)
            return true;
    return id == BOOK_SIDE_ART || id == BOOK_SLOT_ART || id == BOOK_MISSING_ART ||
           id == BOOK_SHADE_ARTS[0] || id == BOOK_SHADE_ARTS[1] || id == BOOK_CORNER_ART ||
           id == BOOK_CLOSE_ART || id == BOOK_CONTENTS_ART || id == BOOK_ICONS_ART ||
           id == BOOK_BOARD_ART || id == BOOK_BOARD_SLOT_ART || id == BOOK_SCROLL_ARROWS_ART ||
           id == BOOK_SCROLL_THUMB_ART || id == BOOK_SCROLL_TRACK_ART;
}

inline uint32_t IBookArgb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

inline void PaintBookArt(std::vector<uint32_t>* px, uint32_t id, unsigned width, unsigned height)
{
    const auto put = [&](unsigned x, unsigned y, uint32_t c) { (*px)[(size_t)y * width + x] = c; };
    const bool page = std::find(std::begin(BOOK_PAGE_ARTS), std::end(BOOK_PAGE_ARTS), id) !=
                      std::end(BOOK_PAGE_ARTS);
    if (page || id == BOOK_SIDE_ART || id == BOOK_SLOT_ART)
    {
        // Parchment: warm, a little darker toward the gutter (the left edge of a right page, the
        // right edge of a left one) and along faint ruled lines.
        const bool left = id == 329742 || id == 329744;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned toGutter = left ? width - 1 - x : x;
                const int shade = toGutter < 24 ? (int)(24 - toGutter) * 2 : 0;
                const int line = y % 24 == 23 ? 10 : 0;
                const int edge = (x < 2 || y < 2 || x + 2 >= width || y + 2 >= height) ? 60 : 0;
                const int d = shade + line + edge;
                put(x, y,
                    IBookArgb(255, std::max(0, 236 - d), std::max(0, 222 - d),
                              std::max(0, 186 - d)));
            }
        return;
    }
    if (id == BOOK_SHADE_ARTS[0] || id == BOOK_SHADE_ARTS[1])
    {
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned t =
                    id == BOOK_SHADE_ARTS[0] ? x : width - 1 - x; // darkest at the fold
                put(x, y, IBookArgb(t * 120 / width, 40, 30, 20));
            }
        return;
    }
    if (id == BOOK_CORNER_ART)
    {
        // The bottom-right corner folded over: a lighter triangle below the diagonal.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                put(x, y,
                    x + (height - 1 - y) >= width - 1 && x >= width / 2 && y >= height / 2
                        ? IBookArgb(255, 200, 182, 140)
                        : 0);
        return;
    }
    if (id == BOOK_BOARD_ART)
    {
        // Cork speckled darker, framed by a wooden rim 8 texels wide.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned h = (x * 7919u + y * 104729u) ^ (x * y * 31u);
                const bool rim = x < 8 || y < 8 || x + 8 >= width || (y + 8 >= height / 2 && y < height / 2);
                const unsigned d = h % 7 == 0 ? 30 : 0;
                put(x, y, rim ? IBookArgb(255, 110, 72, 40) : IBookArgb(255, 196 - d, 150 - d, 96 - d));
            }
        return;
    }
    if (id == BOOK_BOARD_SLOT_ART)
    {
        // A pinned card's outline: a thin dark frame with a pin at the top.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const bool frame = x < 2 || y < 2 || x + 2 >= width || y + 2 >= height;
                const int dx = (int)x - 32, dy = (int)y - 5;
                put(x, y, dx * dx + dy * dy <= 9 ? IBookArgb(255, 200, 40, 40)
                          : frame              ? IBookArgb(200, 70, 50, 30)
                                               : IBookArgb(40, 255, 255, 255));
            }
        return;
    }
    if (id == BOOK_MISSING_ART)
    {
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const bool frame = x < 4 || y < 4 || x + 4 >= 101 || y + 4 >= 103;
                const bool cross = (x + 3 > y && x < y + 3) || (x + y + 3 > 101 && x + y < 104);
                put(x, y,
                    x < 101 && y < 103 ? (frame   ? IBookArgb(255, 120, 100, 70)
                                          : cross ? IBookArgb(255, 170, 150, 110)
                                                  : IBookArgb(255, 220, 205, 165))
                                       : 0);
            }
        return;
    }
    if (id == BOOK_CLOSE_ART || id == BOOK_CONTENTS_ART)
    {
        // Three faces of 64 x 36, rows top first: normal, under the mouse, pressed.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned face = y / 36, fy = y % 36;
                if (face >= 3)
                {
                    put(x, y, 0);
                    continue;
                }
                const bool border = x < 3 || fy < 3 || x + 3 >= width || fy + 3 >= 36;
                const unsigned base = face == 1 ? 150 : face == 2 ? 80 : 115;
                bool mark;
                if (id == BOOK_CLOSE_ART)
                    mark = fy >= 8 && fy < 28 &&
                           (x + 26 - fy >= 22 && x + 26 - fy < 26 ? true
                                                                  : (x + fy >= 42 && x + fy < 46));
                else
                    mark = x >= 20 && x < 44 && fy >= 9 && fy < 27 && (fy - 9) % 6 < 2;
                put(x, y,
                    border ? IBookArgb(255, 60, 40, 20)
                    : mark ? IBookArgb(255, 250, 236, 200)
                           : IBookArgb(255, base, base * 3 / 4, base / 2));
            }
        return;
    }
    if (id == BOOK_SCROLL_ARROWS_ART)
    {
        // A brown button with a light triangle pointing up (cells 0, 2) or down (1, 3); pressed
        // cells darker.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned cell = x / 16, cx = x % 16, cy = y % 16;
                const bool up = cell % 2 == 0, pressed = cell >= 2;
                const unsigned row = up ? cy : 15 - cy; // 0 at the point
                const int across = 2 * (int)cx - 15; // -15..15 from the middle
                const bool mark = row >= 4 && row < 12 && std::abs(across) <= (int)row - 3;
                const bool border = cx == 0 || cy == 0 || cx == 15 || cy == 15;
                const unsigned base = pressed ? 80 : 130;
                put(x, y, border ? IBookArgb(255, 60, 40, 20)
                          : mark ? IBookArgb(255, 250, 236, 200)
                                 : IBookArgb(255, base, base * 3 / 4, base / 2));
            }
        return;
    }
    if (id == BOOK_SCROLL_THUMB_ART || id == BOOK_SCROLL_TRACK_ART)
    {
        // The thumb a dark wooden knob, the track a pale groove with a darker rim.
        const bool thumb = id == BOOK_SCROLL_THUMB_ART;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned rim = thumb ? 2 : 4;
                const bool edge = x < rim || y < rim || x + rim >= width || y + rim >= height;
                put(x, y, thumb ? (edge ? IBookArgb(255, 50, 32, 16) : IBookArgb(255, 120, 80, 44))
                                : (edge ? IBookArgb(255, 150, 124, 88) : IBookArgb(255, 214, 196, 156)));
            }
        return;
    }
    if (id == BOOK_ICONS_ART)
    {
        // Cell c = state + 3 x row: a disc per row colour, lighter under the mouse, dim pressed.
        const uint32_t rowColor[5][3] = {
            {200, 60, 50}, {60, 120, 200}, {220, 180, 60}, {70, 160, 80}, {180, 110, 40}};
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
            {
                const unsigned cell = y / 32 * 8 + x / 32, row = cell / 3, state = cell % 3;
                const int dx = (int)(x % 32) - 16, dy = (int)(y % 32) - 16;
                if (cell >= 15 || dx * dx + dy * dy > 100)
                {
                    put(x, y, 0);
                    continue;
                }
                const uint32_t* c = rowColor[row];
                const unsigned k = state == 1 ? 5 : state == 2 ? 2 : 4;
                put(x, y,
                    IBookArgb(255, std::min(255u, c[0] * k / 4), std::min(255u, c[1] * k / 4),
                              std::min(255u, c[2] * k / 4)));
            }
    }
}

} // namespace uicontent
