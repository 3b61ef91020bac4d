// Colour adjustment: an affine colour transform (brightness, contrast, per-channel scale, hue
// rotation about the grey axis, saturation) applied in place to every level of an image, in the
// image's own format. Block formats are adjusted on their two end-point colours (DXTL blocks are
// decoded and encoded again). Per-pixel arithmetic is 16.16 fixed point; the float matrix is
// converted once per call. Any thread; an image belongs to one caller at a time.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

// Rows give the new blue, green and red; columns weigh the old blue, green and red, then add an
// offset in 8-bit units.
struct ImgAdjMatrix
{
    float m[3][4];
};

// Applies the matrix to levels 0 .. levels - 1 (dims halve per level, at least 1). The format
// must have colour or luminance, must not be P 8 and must have an adjuster (all uncompressed
// colour and luminance formats but R 32F, INTZ and the red-lowest ones; DXT1 to DXT5 and DXTL).
void ImgAdjApply(void* const* levelBits, unsigned format, Coord2u dims, unsigned levels,
                 const ImgAdjMatrix* matrix);

void ImgAdjMatrixIdentity(ImgAdjMatrix* matrix);
// r becomes m after r: the result applies r first, then m.
void ImgAdjMatrixConcat(const ImgAdjMatrix* m, ImgAdjMatrix* r);
// Contrast about 128 and brightness (1 adds 256) per channel, composed onto r.
void ImgAdjMatrixBrightnessContrast3(float brightnessBlue, float brightnessGreen, float brightnessRed,
                                     float contrast, ImgAdjMatrix* r);
void ImgAdjMatrixBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* r);
void ImgAdjMatrixScale(float scaleBlue, float scaleGreen, float scaleRed, ImgAdjMatrix* r);
// Rotates the chroma plane by `angle` radians, scales it by `chroma` and the grey axis by
// `grey`, composed onto r.
void ImgAdjMatrixHueSaturation(float angle, float chroma, float grey, ImgAdjMatrix* r);
