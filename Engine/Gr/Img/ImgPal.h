// Palettes of P 8 images: 256 ARGB 8888 entries. The inverse palette maps a colour back to an
// entry: byte c (0 to 65535) is the entry chosen for the opaque colour whose RGB 565 code is c,
// byte IMG_PAL_INVERSE_TRANSPARENT the entry for a transparent pixel. Converters into P 8 look a
// pixel up at its RGB 565 code when its alpha is at least 128, else at the transparent byte.
//
// Reentrant; any thread. Building an inverse palette costs a pass over all 65,536 codes.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    IMG_PAL_ENTRIES = 256,
    IMG_PAL_INVERSE_TRANSPARENT = 65536,
    IMG_PAL_INVERSE_BYTES = 65537,
};

// True when any entry's alpha is not 255.
bool ImgPalHasAlpha(const uint32_t* palette);
// A new inverse palette (free with ImgPalFreeInverse). Never fails; a palette without any entry
// of alpha 128 or more maps every colour to its nearest entry regardless of alpha.
uint8_t* ImgPalCreateInverse(const uint32_t* palette);
void ImgPalFreeInverse(uint8_t* inverse);
