// Unpackers split an alpha channel that carries two masks, one in each half of the alpha range,
// into a full-range alpha, in place. Variant 1 takes the lower half (alpha a < 128 becomes 2a,
// else 255), variant 0 the upper half (a >= 128 becomes 2(a - 128), else 0). Registered for
// ARGB 8888 (every texel) and DXT5 (every alpha half; colour halves untouched).
//
// Reentrant; any thread.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

class ImgUnpacker
{
public:
    // Converts one level in place.
    virtual void Unpack(void* texels, Coord2u dims) const = 0;
};

// Runs the unpacker of (format, variant) over levels 0 .. levels - 1 (dims halve per level, at
// least 1). A format or variant without one stops with the assertion "unpack".
void ImgUnpack(void* const* levelTable, unsigned format, Coord2u dims, unsigned levels, unsigned variant);
const ImgUnpacker* ImgUnpackerFind(unsigned format, unsigned variant);

