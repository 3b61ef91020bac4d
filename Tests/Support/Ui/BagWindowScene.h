// The bag window's reference scene: the player's backpack of seven empty slots shown by one bag
// window on a window of one clear colour. The window test fills the item client through the
// realm's codec and draws the bag window through the frame system, the graphics core and the
// OpenGL ES 3 back end; the reference program Tools/UiGolden/MakeBagGolden draws the same quads
// with raw OpenGL ES from the window's published grid (slots 39 x 48 on a pitch of 41 x 50, five
// to a row, four units from the left and the top, the window six units wider and taller than
// its rows), its panel and edge colours and the item image's frame cells, worked out on its own.
//
// The art is the item image scene's (ItemImageScene.h): every empty slot shows the frame art's
// cell 0 and the overlay art's cell 0, each cell of its own colour.
// Header-only, standard C++ alone.
#pragma once

#include "Tests/Support/Ui/ItemImageScene.h"

#include <cstdint>

namespace bagwindowscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF305070;

// The bag: the backpack (bag slot 0, no bag item, so no title) of inventory 7.
constexpr uint32_t INVENTORY = 7, BAG_ID = 1, BAG_SLOT = 0;
constexpr unsigned SLOTS = 7, COLUMNS = 5;

// The window's lower-left corner, and its size: five pitches and six units wide, two rows of
// pitches and six units tall.
constexpr float BAG_X = 380, BAG_Y = 300;
constexpr float BAG_WIDTH = COLUMNS * 41 + 6, BAG_HEIGHT = 2 * 50 + 6;

// The slots' grid.
constexpr float SLOT_WIDTH = 39, SLOT_HEIGHT = 48, PITCH_X = 41, PITCH_Y = 50, MARGIN = 4;

// The panel under the slots and its edge, one pixel inside the window on every side (ARGB; both
// exact in 5-6-5 bits, as solid colours are kept). The edge is opaque and the panel translucent:
// the graphics core draws a layer's opaque materials first, so the edge is seen through the panel.
constexpr uint32_t PANEL = 0xC0181410;
constexpr uint32_t EDGE = 0xFF6B5D42;

// A colour laid over another by its alpha (RGB, rounded).
constexpr uint32_t Over(uint32_t top, uint32_t under)
{
    const uint32_t a = top >> 24;
    uint32_t out = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= ((((top >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * (255 - a) + 127) / 255) << shift;
    return out;
}
constexpr uint32_t EDGE_SEEN = Over(PANEL, EDGE);

namespace art = itemimagescene;

} // namespace bagwindowscene
