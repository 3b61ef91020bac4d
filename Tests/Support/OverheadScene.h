// A targeted character's overhead bar and pointer, seen level from the side: the eye looks along
// +y at the character's top (TOP), an orthographic view of the picture's size. The agent-view GLES
// test draws them through the client (the character view's bar geometry and pointer model, their
// placing over TOP, the OpenGL ES 3 back end) with plain art of its own in the archive; the
// reference program Tools/GlesGolden/MakeOverheadGolden draws what that means from these values
// with raw OpenGL ES: over the sand, the bar half filled in the character's colour and half empty
// (black), 16 above TOP, 27 by 3 enlarged 2.25 times for a marked char, and the pointer, a square
// of 8 enlarged 1.5 times, 29 above TOP (its bob at rest). Header-only, standard C++ alone.
//
// World axes as the map has them: z grows downward, so "above" is a smaller z. The picture's x
// is the world's x (the bar's start, where it fills from, on the left); its up is the world's up.
#pragma once

#include <cstdint>

namespace overheadscene
{

constexpr unsigned WIDTH = 256, HEIGHT = 128;
constexpr float TOP[3] = {1000.0f, 1000.0f, -78.0f};
// The picture shows TOP.x +- HALF_WIDTH across and VIEW_UP +- HALF_HEIGHT above TOP.
constexpr float HALF_WIDTH = 40.0f, HALF_HEIGHT = 20.0f, VIEW_UP = 25.0f;
constexpr float FILL = 0.5f;
constexpr uint32_t SAND_ARGB = 0xFFD8C090;
constexpr uint32_t CHAR_ARGB = 0xFFE02020; // the character's side colour
constexpr uint32_t EMPTY_ARGB = 0xFF000000;

// The overheads' measures (model units).
constexpr float BAR_RISE = 16, BAR_LENGTH = 27, BAR_HEIGHT = 3, MARKED_SCALE = 2.25f;
constexpr float POINTER_RISE = 29, POINTER_SIDE = 8, POINTER_SCALE = 1.5f;

// The plain art the test puts in the archive. The bar's (256 x 128, rows of 32): rows 0 and 1
// (the frames) clear, row 2 (filled) opaque white, row 3 (empty) opaque black.
inline uint32_t BarArt(unsigned x, unsigned y)
{
    (void)x;
    const unsigned row = y / 32;
    return row == 2 ? 0xFFFFFFFFu : row == 3 ? EMPTY_ARGB : 0x00000000u;
}
// The pointer's (64 x 32): its fill (the right half) opaque white, its rim (the left half) clear.
constexpr unsigned POINTER_ART_WIDTH = 64, POINTER_ART_HEIGHT = 32;
inline uint32_t PointerArt(unsigned x, unsigned y)
{
    (void)y;
    return x >= POINTER_ART_WIDTH / 2 ? 0xFFFFFFFFu : 0x00000000u;
}

} // namespace overheadscene
