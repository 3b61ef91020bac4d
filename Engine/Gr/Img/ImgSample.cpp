/*
 * Finds the 16-byte DXT5 block holding the texel at uv and evaluates that texel's 3-bit alpha code
 * from the block's two endpoints.
 */
#include "Engine/Gr/Img/ImgSample.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgLocal.h"

unsigned ImgSampleAlpha(const void* bits, unsigned format, Coord2u dims, Vec2 uv)
{
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    const unsigned x = MathFloorU(uv.x * (float)(dims.x - 1));
    const unsigned y = MathFloorU(uv.y * (float)(dims.y - 1));
    const uint8_t* block = (const uint8_t*)bits + 16 * ((y / 4) * ((dims.x + 3) / 4) + x / 4);
    const unsigned a0 = block[0], a1 = block[1];
    const unsigned texel = (y % 4) * 4 + x % 4;
    // The codes start at bit 16, behind the endpoint bytes; texel 5 has bits 31 to 33.
    const unsigned i = (unsigned)((ImgLoad64(block) >> (16 + 3 * texel)) & 7);
    if (i < 2)
        return i ? a1 : a0;
    // Adding 3 rounds to nearest: 255, 0 and code 2 give 1533 / 7 = 219.
    if (a0 > a1)
        return ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    if (i >= 6)
        return i == 6 ? 0 : 255;
    return ((6 - i) * a0 + (i - 1) * a1 + 3) / 5;
}
