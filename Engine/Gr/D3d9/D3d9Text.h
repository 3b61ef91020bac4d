// The layer's small bitmap-text rasteriser: what a Windows program would draw into a memory bitmap
// with the system's text output, here a fixed 5 x 7 cell font (characters 32 to 126; others show
// as '?') advancing 6 pixels per character, its top 4 pixels below the pen so that a line of
// text sits in a 16-pixel row.
#pragma once

#include <cstdint>

constexpr unsigned D3D9_TEXT_ADVANCE = 6;
constexpr unsigned D3D9_TEXT_ROW_HEIGHT = 16;

// Writes 255 into the 8-bit coverage bitmap (width x height, pitch bytes a row) for every pixel
// the text covers with its pen at (x, y); what falls outside the bitmap is clipped.
void D3d9TextDraw(uint8_t* coverage, unsigned pitch, unsigned width, unsigned height, int x, int y,
                  const char16_t* text);
// The text's width in pixels.
unsigned D3d9TextWidth(const char16_t* text);
