// The tabard designer's picture test: the page of a guild's leader in the window, the guild's own
// tabard as the design, shared by the test (Tests/Vy/Ui/Guild/Gles) and the reference program
// that draws the golden picture from these values with raw OpenGL ES (Tools/UiGolden).
// Coordinates are screen pixels with y up, one frame unit a pixel.
// Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace tabardscene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The page: a little larger than its forms' default size (566 x 520, what it measures): the 14
// units more height go to the doll and the pattern picker.
constexpr float PAGE_X = 40, PAGE_Y = 60, PAGE_W = 566, PAGE_H = 534;

// The guild (stage 40: it has a tabard) and the player's rank in it (leader).
constexpr uint32_t GUILD = 4;
constexpr uint32_t GUILD_STAGE = 40;
constexpr uint32_t RANK = 5;
// The guild's tabard: background {3, 8}, pattern {9, 12} and emblem {15, 15} colours (colour id *
// 16 + brightness), pattern type 2 variant 5, emblem 7, the kept word 0.
constexpr uint32_t TABARD[7] = {3 * 16 + 8, 9 * 16 + 12, 15 * 16 + 15, 2, 5, 7, 0};
// The tabard's price, below a platinum piece (the player carries no gold: the accept button is
// disabled).
constexpr uint32_t PRICE = 500;

// The check marks are small beside the picture tests' allowance: the test probes the centres of
// the ones that tell the current colour slot, where the reference program draws them (screen
// pixels, y up): the three slot buttons (background, emblem, pattern; the emblem slot is current).
// A mark is image 0 of the check art unchecked and image 2 checked (the art's cells are solid).
constexpr uint32_t CHECK_ART = 134699;
constexpr float SLOT_MARK_X[3] = {277, 389, 501}, SLOT_MARK_Y = 536;
// The swatches are 42 units square; the selected one (the emblem colour's id 15, the last of the
// second row, 558 to 600 across and 412 to 454 up) fills its cell with the highlighted frame (2
// of 32 texels wide) at its edge, under the moving selection band (10 / 77 of the side wide, drawn
// lighter than the frame), its neighbour (14) is drawn at 0.85 of its cell and leaves the
// cell's edge clear. The probes sit on the left edge of each, half way up.
constexpr float SWATCH_EDGE_Y = 433, SELECTED_EDGE_X = 559, NEIGHBOUR_EDGE_X = 517;
constexpr uint32_t SWATCH_HIGHLIGHT = 0xFFFFEAB8;

// The emblems' pictures the scene's archive holds: 128 x 128, grey and opaque inside a centred
// square, clear outside, so that the entries' second level (64 x 64) is exact: the square of
// emblem i there reaches EmblemHalfSide(i) texels either side of the middle. The entries tint them
// with the lightest guild colour {15, 15}.
constexpr unsigned EMBLEM_FILE_SIDE = 128;
constexpr uint32_t EMBLEM_FILE_COLOR = 0x78707070;
constexpr unsigned EmblemHalfSide(unsigned emblem)
{
    return 8 + 4 * (emblem % 4);
}
constexpr uint32_t EmblemFileTexel(unsigned emblem, unsigned x, unsigned y)
{
    const unsigned h = EmblemHalfSide(emblem), x64 = x / 2, y64 = y / 2;
    return x64 >= 32 - h && x64 < 32 + h && y64 >= 32 - h && y64 < 32 + h ? EMBLEM_FILE_COLOR : 0u;
}

} // namespace tabardscene
