// Internals of the DXT block encoder, shared by its files only.
//
// The encoder works on GCC vector types: 16 texels fill two vectors of eight 32-bit lanes (or one
// of sixteen 16-bit lanes). Its entry points are built for two instruction sets (IMG_TARGET_V3 and
// the base set, ImgLocal.h) and every helper is forced inline so that it is compiled for the
// caller's. All arithmetic that
// chooses between candidates is on whole numbers, exact in single precision, so both builds give
// the same blocks.
#pragma once

#include "Base/Rtl/Types.h"

typedef float IImgVf __attribute__((vector_size(32)));
typedef int32_t IImgVi __attribute__((vector_size(32)));
typedef uint32_t IImgVu __attribute__((vector_size(32)));
typedef int16_t IImgVs __attribute__((vector_size(32)));
typedef float IImgVf4 __attribute__((vector_size(16)));
typedef int32_t IImgVi4 __attribute__((vector_size(16)));
typedef int16_t IImgVs8 __attribute__((vector_size(16)));

// Helpers are always inlined, so none of them is called across the two instruction sets'
// conventions. Those called straight from an entry point hand their 32-byte results out through
// pointers all the same: clang refuses a by-value vector return in a default-set function.
#pragma GCC diagnostic ignored "-Wpsabi"
#define IMG_DXT_INLINE inline __attribute__((always_inline))

IMG_DXT_INLINE uint32_t IImgDxtOr(const IImgVi& v)
{
    IImgVi4 s = __builtin_shufflevector(v, v, 0, 1, 2, 3) | __builtin_shufflevector(v, v, 4, 5, 6, 7);
    s |= __builtin_shufflevector(s, s, 2, 3, 0, 1);
    s |= __builtin_shufflevector(s, s, 1, 0, 3, 2);
    return (uint32_t)s[0];
}

// Bit i set for every lane i of a mask.
IMG_DXT_INLINE uint32_t IImgDxtBits(const IImgVi& mask)
{
    const IImgVi bit = {1, 2, 4, 8, 16, 32, 64, 128};
    return IImgDxtOr(mask & bit);
}

// The colour half of a tile: texels whose alpha is below `threshold` are transparent (index 3 of
// a three-colour block). With `threeOpaque` an opaque tile may also use three-colour mode (DXT1
// only; the 16-byte formats are always read as four colours by the hardware).
void IImgDxtEncodeColor(uint32_t out[2], const uint32_t texels[16], uint32_t threshold, bool threeOpaque);
