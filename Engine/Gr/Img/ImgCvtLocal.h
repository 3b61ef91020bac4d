// Converter internals shared by the converter files and the registration table: pixel codecs
// of the uncompressed formats and the converter templates built on them.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgPal.h"

// What a pixel codec may need besides the pixel: the palette of its side, and for a P 8
// destination the inverse palette.
struct IImgPxCtx
{
    // Read by PxP8::Load, so it must be set whenever a paletted image is loaded, including a
    // destination that is blended over.
    const uint32_t* palette;
    // Indexed by a 565 colour, with one further slot, IMG_PAL_INVERSE_TRANSPARENT, for transparent
    // pixels. Contexts made for a source leave it null.
    const uint8_t* inverse;
};

// Pixel codecs: Load gives the pixel as ARGB 8888, Store writes an ARGB 8888 pixel in the
// format. Codecs without a registered direction leave it out.
struct PxArgb8888
{
    static constexpr unsigned BYTES = 4;
    // CImgCvtPx tests this to decide whether to copy the source palette and whether the wide row
    // loops may be used.
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return ImgLoad32(p); }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { ImgStore32(p, c); }
};

struct PxXrgb8888
{
    static constexpr unsigned BYTES = 4;
    static constexpr bool PALETTED = false;
    // The spare byte may hold anything, so it is overwritten with full alpha and cannot make a
    // pixel look transparent.
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return ImgLoad32(p) | 0xFF000000u; }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { ImgStore32(p, c); } // alpha byte kept
};

struct PxArgb4444
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        const uint32_t v = ImgLoad16(p);
        // From the top bits down the nibbles are alpha, red, green and blue; each is widened to 8
        // bits before it is shifted into place.
        return ImgExpand4(v >> 12) << 24 | ImgExpand4((v >> 8) & 15) << 16 |
               ImgExpand4((v >> 4) & 15) << 8 | ImgExpand4(v & 15);
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        ImgStore16(p, (uint16_t)(ImgReduce4(c >> 24) << 12 | ImgReduce4((c >> 16) & 0xFF) << 8 |
                                 ImgReduce4((c >> 8) & 0xFF) << 4 | ImgReduce4(c & 0xFF)));
    }
};

struct PxArgb1555
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        const uint32_t v = ImgLoad16(p);
        // One alpha bit becomes either 0 or 255, with nothing in between.
        return (v & 0x8000 ? 0xFF000000u : 0) | ImgExpand5((v >> 10) & 31) << 16 |
               ImgExpand5((v >> 5) & 31) << 8 | ImgExpand5(v & 31);
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        // Alpha is cut at 128, not dithered: 127 clears the bit and 128 sets it.
        ImgStore16(p, (uint16_t)((c >> 24 >= 128 ? 0x8000 : 0) | ImgReduce5((c >> 16) & 0xFF) << 10 |
                                 ImgReduce5((c >> 8) & 0xFF) << 5 | ImgReduce5(c & 0xFF)));
    }
};

struct PxRgb888
{
    static constexpr unsigned BYTES = 3;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        // In memory the order is blue, green, red. The bytes are read one by one, so no fourth
        // byte past the pixel is touched.
        return 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        p[0] = (uint8_t)c;
        p[1] = (uint8_t)(c >> 8);
        p[2] = (uint8_t)(c >> 16);
    }
};

struct PxRgb565
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return Img565ToArgb(ImgLoad16(p)); }
    // Alpha is dropped, and a later Load cannot bring it back.
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { ImgStore16(p, (uint16_t)ImgArgbTo565(c)); }
};

struct PxRgb555
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        const uint32_t v = ImgLoad16(p);
        // The top bit is ignored on loading and written as 0 by Store, which sets this format
        // apart from PxArgb1555.
        return 0xFF000000u | ImgExpand5((v >> 10) & 31) << 16 | ImgExpand5((v >> 5) & 31) << 8 |
               ImgExpand5(v & 31);
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        ImgStore16(p, (uint16_t)(ImgReduce5((c >> 16) & 0xFF) << 10 | ImgReduce5((c >> 8) & 0xFF) << 5 |
                                 ImgReduce5(c & 0xFF)));
    }
};

struct PxR32f
{
    static constexpr unsigned BYTES = 4;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        float v;
        // The bytes are copied because a byte pointer need not be aligned for a float, and reading
        // through a cast pointer would break the aliasing rules.
        __builtin_memcpy(&v, p, 4);
        // Values are expected in [0, 1]; a negative value (or not a number) reads as 0.
        const float scaled = 255.0f * v;
        // 1.0 gives 255. The comparison is false for a value that is not a number, which therefore
        // takes the 0 branch. The mask keeps values above 1 from spilling into other channels: 2.0
        // scales to 510 and reads as 254.
        const uint32_t g = scaled >= 0 ? MathFloorU(scaled) & 0xFF : 0;
        // The multiplication repeats the grey level in red, green and blue: 0x40 becomes 0x404040.
        return 0xFF000000u | g * 0x010101u;
    }
};

struct PxAl88
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        // The first byte is luminance and the second alpha, so the bytes 0x40, 0x80 load as
        // 0x80404040.
        return (uint32_t)p[1] << 24 | p[0] * 0x010101u;
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        // Colour is reduced to one luminance value, so a coloured pixel comes back grey.
        p[0] = (uint8_t)ImgLuminance(c);
        p[1] = (uint8_t)(c >> 24);
    }
};

struct PxAl44
{
    static constexpr unsigned BYTES = 1;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        // Alpha is the high nibble and luminance the low one.
        return ImgExpand4(p[0] >> 4) << 24 | ImgExpand4(p[0] & 15) * 0x010101u;
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        p[0] = (uint8_t)(ImgReduce4(c >> 24) << 4 | ImgReduce4(ImgLuminance(c)));
    }
};

struct PxAl8
{
    static constexpr unsigned BYTES = 1;
    static constexpr bool PALETTED = false;
    // One byte serves as alpha and as all three colours: 0x40 loads as 0x40404040.
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return p[0] * 0x01010101u; }
    // The single byte takes the luminance; the alpha of the stored pixel is lost.
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { p[0] = (uint8_t)ImgLuminance(c); }
};

struct PxL8
{
    static constexpr unsigned BYTES = 1;
    static constexpr bool PALETTED = false;
    // Same grey as PxAl8, but opaque whatever the level.
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return 0xFF000000u | p[0] * 0x010101u; }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { p[0] = (uint8_t)ImgLuminance(c); }
};

struct PxA8
{
    static constexpr unsigned BYTES = 1;
    static constexpr bool PALETTED = false;
    // Colour loads as white, so converting an alpha image to a colour format gives white pixels
    // with varying alpha.
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return (uint32_t)p[0] << 24 | 0xFFFFFFu; }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { p[0] = (uint8_t)(c >> 24); }
};

struct PxP8
{
    static constexpr unsigned BYTES = 1;
    static constexpr bool PALETTED = true;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx& ctx) { return ctx.palette[p[0]]; }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx& ctx)
    {
        // From alpha 128 up the colour is looked up by its 565 form; below that the colour is
        // ignored and the transparent slot supplies the index. The inverse palette must therefore
        // be present for any P 8 destination.
        p[0] = c >> 24 >= 128 ? ctx.inverse[ImgArgbTo565(c)] : ctx.inverse[IMG_PAL_INVERSE_TRANSPARENT];
    }
};

struct PxVu88
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&)
    {
        // The components are signed bytes. Flipping the top bit moves -128..127 to 0..255, so 0
        // loads as 0x80. The first byte becomes red, the second green, and blue is fixed at 255.
        return 0xFF0000FFu | (uint32_t)(p[0] ^ 0x80) << 16 | (uint32_t)(p[1] ^ 0x80) << 8;
    }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        // Subtracting 128 undoes the bias applied by Load: red 0x80 is stored as 0, and red 0 as
        // 0x80, which is -128. Blue and alpha are not stored.
        p[0] = (uint8_t)((c >> 16) - 128);
        p[1] = (uint8_t)((c >> 8) - 128);
    }
};

struct PxUv88
{
    static constexpr unsigned BYTES = 2;
    static constexpr bool PALETTED = false;
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        // Same bias as PxVu88 with the bytes the other way round: green first, then red. Without a
        // Load the format can be a destination only, and not one that is blended over.
        p[0] = (uint8_t)((c >> 8) - 128);
        p[1] = (uint8_t)((c >> 16) - 128);
    }
};

inline uint32_t ImgSwapRB(uint32_t c)
{
    // Alpha and green stay in place while the outer colours trade positions: 0x11223344 becomes
    // 0x11443322. Applying it twice restores the value, so Load and Store can share it.
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
}

struct PxAbgr8888
{
    static constexpr unsigned BYTES = 4;
    static constexpr bool PALETTED = false;
    static uint32_t Load(const uint8_t* p, const IImgPxCtx&) { return ImgSwapRB(ImgLoad32(p)); }
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&) { ImgStore32(p, ImgSwapRB(c)); }
};

struct PxBgr888
{
    static constexpr unsigned BYTES = 3;
    static constexpr bool PALETTED = false;
    static void Store(uint8_t* p, uint32_t c, const IImgPxCtx&)
    {
        // In memory the order is red, green, blue, the reverse of PxRgb888.
        p[0] = (uint8_t)(c >> 16);
        p[1] = (uint8_t)(c >> 8);
        p[2] = (uint8_t)c;
    }
};

// Copies `rows` rows of `row` bytes: one block copy when the rows are contiguous.
inline void ImgCopyRows(uint8_t* dest, uint32_t destStride, const uint8_t* source, uint32_t sourceStride,
                        size_t row, uint32_t rows)
{
    if (!row || !rows)
        return;
    // Both strides must equal the row length. If either image has padding, rows are copied singly,
    // so that destination padding is not overwritten and source padding is not taken for pixels.
    if (destStride == row && sourceStride == row)
    {
        MemCopy(dest, source, row * rows);
        return;
    }
    for (uint32_t y = 0; y < rows; ++y, dest += destStride, source += sourceStride)
        MemCopy(dest, source, row);
}

// Same-format copy of BYTES-byte pixels.
template <unsigned BYTES>
class CImgCvtCopy final : public ImgBlitter
{
public:
    constexpr CImgCvtCopy() = default;
    void Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride, const uint8_t* source,
             const uint32_t*, uint32_t sourceStride, Coord2u size) const override
    {
        // The width is widened before the multiplication, so the byte count of a row cannot wrap
        // at 32 bits.
        ImgCopyRows(dest, destStride, source, sourceStride, (size_t)size.x * BYTES, size.y);
    }
};

// The widest vectors the converters' row loops may use: the processor's, or less under
// ImgCvtSetWidthForTests (0: the portable loops).
unsigned ImgCvtVectorBits();

// One row of a pixel-by-pixel conversion; the two images never overlap. (A 64-bit index, whose
// byte offsets cannot wrap, lets the compiler make whole-vector steps.)
#define IMG_CVT_ROW_BODY(FROM, TO)                                                                 \
    for (size_t x = FROM; x < TO; ++x)                                                             \
        D::Store(dest + x * D::BYTES, S::Load(source + x * S::BYTES, sctx), dctx);

// Pixels to convert one by one before the source lies on a whole vector of `bytes`, so that no
// vector load spans two cache lines (none for pixels of 3 bytes, which never line up).
template <class S> inline size_t IImgCvtHead(const uint8_t* source, size_t count, size_t bytes)
{
    if constexpr (S::BYTES == 3)
        return 0;
    // The vector size must be a power of two for the masks to work. With 32-byte vectors and a
    // source 8 bytes past a boundary, (32 - 8) & 31 = 24 bytes, or 6 pixels of 4 bytes; on a
    // boundary the outer mask turns 32 into 0.
    const size_t head = ((bytes - ((uintptr_t)source & (bytes - 1))) & (bytes - 1)) / S::BYTES;
    // A short row may end before the boundary, so the head never exceeds the pixels there are.
    return head < count ? head : count;
}

// The portable loop, used for paletted formats, for narrower vector widths and on other
// processors. The restrict qualifiers promise the compiler separate buffers, so converting an
// image onto itself is not allowed.
template <class D, class S>
void IImgCvtRow(uint8_t* __restrict dest, const uint8_t* __restrict source, uint32_t count, const IImgPxCtx& sctx,
                const IImgPxCtx& dctx)
{
    IMG_CVT_ROW_BODY(0, count)
}
#if defined(__x86_64__)
// The target attribute lets the compiler emit AVX2 and BMI2 instructions here, so this may be
// called only once ImgCvtVectorBits has reported at least 256; elsewhere it could stop on an
// illegal instruction.
template <class D, class S>
__attribute__((target("avx2,bmi2"))) void IImgCvtRow256(uint8_t* __restrict dest, const uint8_t* __restrict source,
                                                        uint32_t count, const IImgPxCtx& sctx, const IImgPxCtx& dctx)
{
    const size_t head = IImgCvtHead<S>(source, count, 32);
    // The first loop brings the source to a vector boundary and the second does the rest. Together
    // they visit each pixel once, and the second is empty when the head takes the whole row.
    IMG_CVT_ROW_BODY(0, head)
    IMG_CVT_ROW_BODY(head, count)
}
// Needs a reported width of 512, for the same reason as the 256-bit version. Its loads line up on
// 64 bytes.
template <class D, class S>
__attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi2"))) void IImgCvtRow512(uint8_t* __restrict dest,
                                                                                  const uint8_t* __restrict source,
                                                                                  uint32_t count,
                                                                                  const IImgPxCtx& sctx,
                                                                                  const IImgPxCtx& dctx)
{
    const size_t head = IImgCvtHead<S>(source, count, 64);
    IMG_CVT_ROW_BODY(0, head)
    IMG_CVT_ROW_BODY(head, count)
}
#endif
#undef IMG_CVT_ROW_BODY

// Pixel-by-pixel conversion through ARGB 8888.
template <class D, class S>
class CImgCvtPx final : public ImgBlitter
{
public:
    constexpr CImgCvtPx() = default;
    void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destStride,
             const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourceStride,
             Coord2u size) const override
    {
        const IImgPxCtx dctx{destPalette, destInverse};
        IImgPxCtx sctx{sourcePalette, nullptr};
        uint32_t local[IMG_PAL_ENTRIES];
        if constexpr (S::PALETTED)
        {
            // A full table of IMG_PAL_ENTRIES entries is read, however few of them the pixels use,
            // so the caller must supply one of that size. The row loop then reads this copy, which
            // writes to the destination cannot alter.
            MemCopy(local, sourcePalette, sizeof(local));
            sctx.palette = local;
        }
        using RowFn = void (*)(uint8_t*, const uint8_t*, uint32_t, const IImgPxCtx&, const IImgPxCtx&);
        // One row function is chosen for the whole image, so the width test is not repeated for
        // each row.
        RowFn row = IImgCvtRow<D, S>;
#if defined(__x86_64__)
        // Formats without a palette: the same loop built for wider vectors, which the compiler
        // turns into whole-vector steps.
        if constexpr (!S::PALETTED && !D::PALETTED)
        {
            const unsigned width = ImgCvtVectorBits();
            // Widths of 512 and above take the first, 256 up to 511 the second, and anything less,
            // including 0, keeps the portable loop.
            row = width >= 512 ? IImgCvtRow512<D, S> : width >= 256 ? IImgCvtRow256<D, S> : row;
        }
#endif
        for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
            row(dest, source, size.x, sctx, dctx);
    }
};

// The source drawn over the destination (ImgBlend), written back in the destination's format.
template <class D, class S>
class CImgCvtBlendPx final : public ImgBlitter
{
public:
    constexpr CImgCvtBlendPx() = default;
    void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destStride,
             const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourceStride,
             Coord2u size) const override
    {
        // The destination is both read and written, so for P 8 this context needs the palette for
        // Load and the inverse palette for Store.
        const IImgPxCtx dctx{destPalette, destInverse};
        const IImgPxCtx sctx{sourcePalette, nullptr};
        for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
            for (uint32_t x = 0; x < size.x; ++x)
            {
                uint8_t* d = dest + x * D::BYTES;
                // The destination pixel is loaded before it is overwritten, so D must be a codec
                // that has both directions.
                D::Store(d, ImgBlend(S::Load(source + x * S::BYTES, sctx), D::Load(d, dctx)), dctx);
            }
    }
};

// The source's alpha into the destination, whose colour stays (GR_BLT_PRESERVE_DEST_RGB).
template <class D, class S>
class CImgCvtAlphaPx final : public ImgBlitter
{
public:
    constexpr CImgCvtAlphaPx() = default;
    void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destStride,
             const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourceStride,
             Coord2u size) const override
    {
        const IImgPxCtx dctx{destPalette, destInverse};
        const IImgPxCtx sctx{sourcePalette, nullptr};
        for (uint32_t y = 0; y < size.y; ++y, dest += destStride, source += sourceStride)
            for (uint32_t x = 0; x < size.x; ++x)
            {
                uint8_t* d = dest + x * D::BYTES;
                // A source format without alpha loads as opaque, so it sets the destination's
                // alpha to full.
                const uint32_t alpha = S::Load(source + x * S::BYTES, sctx) & 0xFF000000u;
                // Source 0x80112233 over destination 0x10ABCDEF stores 0x80ABCDEF.
                D::Store(d, (D::Load(d, dctx) & 0x00FFFFFFu) | alpha, dctx);
            }
    }
};

// Between ARGB 8888 and XRGB 8888: whole words, streamed to memory in large images.
template <>
void CImgCvtPx<PxXrgb8888, PxArgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                            const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                            Coord2u size) const;
// A specialisation must be declared before its first use; without this a file could instantiate
// the general template instead and conflict with the separate definition.
template <>
void CImgCvtPx<PxArgb8888, PxXrgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                            const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                            Coord2u size) const;

// ARGB 8888 to RGB 565, the conversion the renderer and the file writers use most.
template <>
void CImgCvtPx<PxRgb565, PxArgb8888>::Blt(uint8_t* dest, const uint32_t*, const uint8_t*, uint32_t destStride,
                                          const uint8_t* source, const uint32_t*, uint32_t sourceStride,
                                          Coord2u size) const;

// P 8 over P 8: the source entry where its alpha is at least 128, else the destination entry;
// no arithmetic.
class CImgCvtBlendP8 final : public ImgBlitter
{
public:
    constexpr CImgCvtBlendP8() = default;
    // Needs both palettes and the inverse one: the source palette supplies alpha and colour, the
    // destination palette the pixels that are kept, and the inverse palette the index that is
    // written.
    void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destStride,
             const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourceStride,
             Coord2u size) const override;
};
