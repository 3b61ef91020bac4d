// Internals shared by the files of the image module only.
#pragma once

#include "Base/Rtl/Cpu.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

// Pixels are handled as little-endian words throughout the module.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the image code assumes a little-endian host");

// Hot loops are compiled twice, for the x86-64-v3 instruction set (IMG_TARGET_V3) and for the
// base set, and each entry point keeps in a function-local static the variant the processor
// runs, picked by IImgCpuHasV3 on the first call from the processor features of Base/Rtl/Cpu.h
// (a portable build takes the base set). Clones resolved by the loader would run before a
// sanitizer's runtime is ready, and clang cannot call them from other files.
#define IMG_TARGET_V3 __attribute__((target("arch=x86-64-v3")))
inline bool IImgCpuHasV3()
{
    return CpuHas(CPU_X86V3);
}

// Unaligned loads and stores of little-endian words; the compiler turns each into one move.
inline uint32_t ImgLoad32(const void* p)
{
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline void ImgStore32(void* p, uint32_t v)
{
    __builtin_memcpy(p, &v, 4);
}
inline uint64_t ImgLoad64(const void* p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
}
inline void ImgStore64(void* p, uint64_t v)
{
    __builtin_memcpy(p, &v, 8);
}
inline uint16_t ImgLoad16(const void* p)
{
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
}
inline void ImgStore16(void* p, uint16_t v)
{
    __builtin_memcpy(p, &v, 2);
}

// Channel reductions by arithmetic; the same values as g_reduce<n>Table.
inline uint32_t ImgReduce4(uint32_t v)
{
    return (15 * v + 143) >> 8;
}
inline uint32_t ImgReduce5(uint32_t v)
{
    return (31 * v + 159) >> 8;
}
inline uint32_t ImgReduce6(uint32_t v)
{
    return (63 * v + 191) >> 8;
}
inline uint32_t ImgExpand4(uint32_t v)
{
    return v * 17;
}
inline uint32_t ImgExpand5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
inline uint32_t ImgExpand6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}

// RGB 565 code of an ARGB 8888 colour.
inline uint32_t ImgArgbTo565(uint32_t c)
{
    return ImgReduce5((c >> 16) & 0xFF) << 11 | ImgReduce6((c >> 8) & 0xFF) << 5 |
           ImgReduce5(c & 0xFF);
}
// Opaque ARGB 8888 colour of an RGB 565 code.
inline uint32_t Img565ToArgb(uint32_t c)
{
    return 0xFF000000u | ImgExpand5((c >> 11) & 31) << 16 | ImgExpand6((c >> 5) & 63) << 8 |
           ImgExpand5(c & 31);
}

// Luminance of an ARGB 8888 colour; a grey (v, v, v) gives v.
inline uint32_t ImgLuminance(uint32_t c)
{
    return (14443 * ((c >> 16) & 0xFF) + 46649 * ((c >> 8) & 0xFF) + 4701 * (c & 0xFF)) >> 16;
}

// The blend table: rows 0-7 hold (v * a + 8) / 15, rows 8-15 the complement v - row[15 - a].
extern const uint8_t (&g_alphaBlendTable)[16][256];
void ImgBlendSelfCheck();

// Blends ARGB 8888 `source` over `dest`: colour weighted by the source alpha quantised to 4 bits,
// alpha the larger of the two.
inline uint32_t ImgBlendWeight(uint32_t alpha)
{
    return (alpha * 15 + 128) / 255;
}
inline uint32_t ImgBlendColor(uint32_t source, uint32_t dest, uint32_t a)
{
    const uint8_t* s = g_alphaBlendTable[a];
    const uint8_t* d = g_alphaBlendTable[15 - a];
    return (uint32_t)(s[(source >> 16) & 0xFF] + d[(dest >> 16) & 0xFF]) << 16 |
           (uint32_t)(s[(source >> 8) & 0xFF] + d[(dest >> 8) & 0xFF]) << 8 |
           (uint32_t)(s[source & 0xFF] + d[dest & 0xFF]);
}
inline uint32_t ImgBlend(uint32_t source, uint32_t dest)
{
    const uint32_t as = source >> 24, ad = dest >> 24;
    return (as > ad ? as : ad) << 24 | ImgBlendColor(source, dest, ImgBlendWeight(as));
}

// Row pitch of a level: bytes from one row of blocks to the next.
inline uint32_t ImgCalcPitch(unsigned format, uint32_t width)
{
    const Coord2u block = ImgFmtGetBlockSize(format);
    return (width + block.x - 1) / block.x * block.x * block.y * ImgFmtGetBitCount(format) / 8;
}
