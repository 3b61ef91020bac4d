// The compass map's texture without frames: a window of texels round the player, 4500 world
// units each way at 96 units a texel, kept in a 128 x 128 texel DXT1 buffer addressed modulo its
// size, so that a move refills only the strips of blocks newly exposed; and the conversion of a
// world-map picture that is not stored as DXT1 (the quick encoder: the map is small and shown
// turning under the rose, so the conversion favours speed). Blocks are 8 bytes (two words), rows
// of blocks in order.
//
// Texel rectangles are in texels of the map: x grows with world x, y as world y falls (texel y =
// (map y1 - world y) / 96); every edge is a multiple of 4.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

#include <functional>
#include <vector>

constexpr unsigned COMPASS_MAP_SIZE = 128; // texels a side of the buffer
constexpr float COMPASS_MAP_TEXEL_UNITS = 96;

struct CompassTexelRect
{
    int32_t x0, y0, x1, y1;
};

// The window needed round a world centre of a map with the world rectangle (x0 left, y0 bottom,
// x1 right, y1 top): 4500 units each way, the low edges rounded down and the high ones up to
// multiples of 32 texels.
CompassTexelRect CompassMapNeeded(Vec2 centre, const Rect& mapWorld);
// Moves the window to the one needed (all 0: no window yet): nothing when it lies inside the
// current one; else the parts of the new window outside the old one go to `fills` (the rows above
// and below the old window across the new one's width, then the columns left and right of it
// between those rows) and the window changes. True when it changed.
bool CompassMapScroll(CompassTexelRect* window, const CompassTexelRect& needed, std::vector<CompassTexelRect>* fills);
// Writes every block of a texel rectangle into the buffer (COMPASS_MAP_SIZE squared texels, 2
// words a block) at its place modulo the buffer's size; `block` gives the block of the map's
// texel (x, y) (its top-left texel).
void CompassMapFill(uint32_t* bits, const CompassTexelRect& rect, const std::function<void(int32_t x, int32_t y, uint32_t out[2])>& block);

// ARGB texels, rows top first.
void CompassMapToDxt1(const uint32_t* argb, unsigned width, unsigned height, std::vector<uint32_t>* blocks);
