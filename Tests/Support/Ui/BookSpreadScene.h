// The book spread's reference scene: a page-turning book (book 9 of the constant table: kind 0,
// no flags, nine page definitions, the first without a picture) opened by the game view's book
// feed in the middle of a window of one clear colour and turned at once to page 1, which is
// missing from the book (its page mask holds page 2 alone) while no loose page of it is carried.
// The window test draws it through the book window (the frame system, the kit's controls, the
// graphics core, the OpenGL ES 3 back end); the reference program Tools/UiGolden/MakeBookGolden
// draws the same art with raw OpenGL ES from the book's published layout, worked out on its own.
// The second scene turns a page: the book on a later missing page, its next page (missing too)
// held at the right half and dragged to a fold in the middle of the right half.
// No font is registered: the texts draw nothing. Coordinates are window pixels, y up, one frame
// unit a pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace bookspreadscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF283848;

// The player's inventory, its backpack and the book item in it.
constexpr uint32_t INVENTORY = 7, BACKPACK_ID = 1, BOOK_ITEM = 200, BOOK = 9;
constexpr uint32_t PAGE_MASK = 0x2; // page 2 in the book, page 1 missing
constexpr unsigned PAGE = 1;

// The book: 512 x 450 in the middle of the window.
constexpr float BOOK_WIDTH = 512, BOOK_HEIGHT = 450, HALF_WIDTH = 256;
constexpr float BOOK_X = (WIDTH - BOOK_WIDTH) / 2, BOOK_Y = (HEIGHT - BOOK_HEIGHT) / 2;

// The art (the kit's book art, 256 x 512 pages shown by their top 450 rows): the left page
// without a picture, the right page, the missing-page picture (101 x 103 of 128 x 128), the
// page corner (64 x 64), the close and contents buttons (64 x 36 cells of 64 x 128), the header
// strip under a page's top line (the kit's header band, a nine-grid of 128 x 32).
// The turn: the book on page TURN_FROM (missing, as TURN_FROM + 1 is), the right half pressed at
// (PRESS_X, PRESS_Y) of the book and dragged to FOLD, where the spring has settled. The shades
// along the fold are 128 x 512 each.
constexpr unsigned TURN_FROM = 3;
constexpr float PRESS_X = 400, PRESS_Y = 200, FOLD = 300;
constexpr uint32_t SHADE_BEFORE_ART = 332766, SHADE_AFTER_ART = 332768;

constexpr uint32_t LEFT_ART = 329744, RIGHT_ART = 329746, MISSING_ART = 329765, CORNER_ART = 332770,
                   CLOSE_ART = 329767, CONTENTS_ART = 332772, STRIP_ART = 134732;

} // namespace bookspreadscene
