// Colour conversions between RGB and HSL (components 0..1 in 32-bit floats), the average and the
// subtractive mix of 3-byte colours. Pure functions; any thread.
#pragma once

#include "Base/Rtl/Types.h"

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
// One channel of ColorHslToRgb, clamped to 0..1.
float ColorHueToChannel(float p, float q, float t);
// count >= 1 colours of 3 bytes; each byte of out is the average rounded up.
void ColorAverage(unsigned count, const uint8_t* colors, uint8_t* out);
// count >= 1 colours of 3 bytes mixed as pigments: each channel is 255 minus the average of what
// the colours absorb (255 - channel), rounded down.
void ColorMixSubtractive(unsigned count, const uint8_t* colors, uint8_t* out);
