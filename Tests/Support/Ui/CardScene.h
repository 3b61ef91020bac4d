// The card selector's reference scene: one card, faded in and settled, alone on a path of three
// places inside a selector that fills the window. The window test draws it through the client
// (the selector, the graphics core, the OpenGL ES 3 back end); the reference program
// Tools/UiGolden/MakeCardGolden draws the same card with raw OpenGL ES from these values and the
// card geometry's published sizes, working out the camera and the card's place on its own.
// Header-only, standard C++ alone.
//
// What shows: the clear colour; the card body's front, the card picture (one colour) plus the
// body's radial glow (added, channels clamped at 255) over the body's texture coordinates; the
// face, one colour, over the inner rect (0.875 of the card's size). The card is not selected (no
// border) and the pointer is not over it (scale 1).
#pragma once

#include <cstdint>

namespace cardscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The selector's creation parameters: card width, height, path depth offset, path depth,
// caption divisor, places.
constexpr float CARD_WIDTH = 0.6f, CARD_HEIGHT = 0.8f;
constexpr float DEPTH_OFFSET = 0.25f, DEPTH = 0.5f;
constexpr float CAPTION_DIVISOR = 1;
constexpr unsigned PLACES = 3;

// The card picture (archive file 164307 in the test's archive, 64 x 64, one colour) and the
// face's colour, both exact in 5-6-5 bits.
constexpr uint32_t CARD_ART = 164307;
constexpr uint32_t CARD_COLOR = 0xFF4A2008; // r 9, g 8, b 1 of 5-6-5
constexpr uint32_t FACE_COLOR = 0xFF10B6CE; // r 2, g 45, b 25

} // namespace cardscene
