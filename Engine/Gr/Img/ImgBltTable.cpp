// The converter registrations, in registration order: one row per (destination, source, flags)
// triple. Converter classes are stateless; one object per class serves every row that names it.
#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgCvtDxtLocal.h"
#include "Engine/Gr/Img/ImgRegistry.h"

namespace
{

using Copy32 = CImgCvtCopy<4>;
using Copy24 = CImgCvtCopy<3>;
using Copy16 = CImgCvtCopy<2>;
using Copy8 = CImgCvtCopy<1>;
using DxtCopy8 = CImgCvtDxtCopy<8>;
using DxtCopy16 = CImgCvtDxtCopy<16>;
// The arguments follow the row's order, destination pixel type first. Nothing ties them to the
// formats named in the row, so a swapped pair may still build and would convert the wrong way
// round. These rows all have flags 0.
template <class D, class S>
using Px = CImgCvtPx<D, S>;
// Serves rows whose flags are exactly B. The pixel types need not match the row's formats: both
// XRGB8888 destinations blend with PxArgb8888 on either side and so share one object with the
// ARGB8888 row.
template <class D, class S>
using Blend = CImgCvtBlendPx<D, S>;
// Used with PR alone, where the destination's colour has to survive. The only uncompressed
// destination with such a row is ARGB8888; for DXT1, DXT3 and DXT5 the encoders and block
// converters do this work.
template <class D, class S>
using AlphaOnly = CImgCvtAlphaPx<D, S>;
// The block format comes first although it is the row's source: the row (RGB565, DXT1, 0) names
// Dec<DXT1, PxRgb565>. Rows exist for flags 0 only, so a blend from a block format needs a
// DxtBlend row or a second pass.
template <unsigned F, class D>
using Dec = CImgCvtDxtDecode<F, D>;
// FLAGS is a template argument because Blt receives no flags, so an encoder knows them only from
// its type. It must repeat the flags of its row: a B | PA row naming the encoder for B would be
// found for B | PA and yet run the plain blend.
template <unsigned F, class S, unsigned FLAGS>
using Enc = CImgCvtDxtEncode<F, S, FLAGS>;
// Destination format first, then source, with FLAGS again repeating the row's. A pair without a
// row takes two passes: DXT4 over DXT1 with B decodes through Dec<DXT4, PxArgb8888> and then
// blends through Enc<DXT1, PxArgb8888, B>.
template <unsigned D, unsigned S, unsigned FLAGS>
using DxtBlend = CImgCvtDxtBlend<D, S, FLAGS>;

// Sources without an alpha channel, such as RGB565 or L8, cover the destination completely, so
// their same-format B rows are plain copies. They still need rows of their own, because lookup is
// by the exact flags.
constexpr unsigned B = GR_BLT_BLEND;
// Occurs only with block-format destinations, and together with B except in the ARGB8888 to DXT1
// row. ARGB8888 over ARGB8888 with B | PA has no route, because the second pass would need that
// very row.
constexpr unsigned PA = GR_BLT_PRESERVE_DEST_ALPHA;
// Has rows for the destinations ARGB8888, DXT1, DXT3 and DXT5 only, and is never combined with PA.
// Other sources can still reach these through ARGB8888, as ARGB4444 into DXT5 does in two passes.
constexpr unsigned PR = GR_BLT_PRESERVE_DEST_RGB;

// Short names keep a row on one line. The enumerators are unsigned constants, so the same name
// serves as a row field and as a template argument of Dec, Enc and DxtBlend.
enum : unsigned
{
    // The hub of two-pass blits. A format can be a first-pass source only if it has a flags 0 row
    // into ARGB8888, and a second-pass destination only if it has a row from ARGB8888 with the
    // requested flags. Removing either kind of row cuts every pair that relies on it.
    ARGB8888 = GR_FORMAT_ARGB8888,
    XRGB8888 = GR_FORMAT_XRGB8888,
    ARGB4444 = GR_FORMAT_ARGB4444,
    ARGB1555 = GR_FORMAT_ARGB1555,
    RGB888 = GR_FORMAT_RGB888,
    RGB565 = GR_FORMAT_RGB565,
    RGB555 = GR_FORMAT_RGB555,
    // Can be copied and read into ARGB8888, but no row writes it from another format, so such a
    // blit has no route.
    R32F = GR_FORMAT_R32F,
    AL88 = GR_FORMAT_AL88,
    AL44 = GR_FORMAT_AL44,
    // Plain writes from ARGB8888 use PxL8 and share the L8 converter, while reads and blends use
    // PxAl8.
    AL8 = GR_FORMAT_AL8,
    L8 = GR_FORMAT_L8,
    A8 = GR_FORMAT_A8,
    // The flags 0 copy moves indices unchanged, so colours survive only if both images use the
    // same palette; ImgBltSelect takes palettesEqual for this kind of choice.
    P8 = GR_FORMAT_P8,
    VU88 = GR_FORMAT_VU88,
    DXT1 = GR_FORMAT_DXT1,
    DXT2 = GR_FORMAT_DXT2,
    DXT3 = GR_FORMAT_DXT3,
    DXT4 = GR_FORMAT_DXT4,
    // The only block format encoded straight from ARGB4444, with flags 0 and B; the other block
    // formats take that source through ARGB8888.
    DXT5 = GR_FORMAT_DXT5,
    // Its blocks are 8 bytes, as in DXT1, so its copies use DxtCopy8; the other block formats here
    // copy 16 bytes a block.
    DXTA = GR_FORMAT_DXTA,
    DXTL = GR_FORMAT_DXTL,
    // All its rows have flags 0: it can be copied, encoded and decoded, but not blended into.
    DXTN = GR_FORMAT_DXTN,
    ABGR8888 = GR_FORMAT_ABGR8888,
    // A destination only: no row reads it, so a blit from it has no route. The same holds for
    // UV88, which can be written only from VU88.
    BGR888 = GR_FORMAT_BGR888,
    UV88 = GR_FORMAT_UV88,
};

// The converter is variadic because the preprocessor splits Px<PxL8, PxArgb8888> at its comma;
// __VA_ARGS__ joins the pieces again. The other three arguments follow the field order of
// IImgBltRow.
#define ROW(dest, source, flags, ...) {dest, source, flags, &g_imgHandler<__VA_ARGS__>}

// Each triple stands here once. A direct row is needed only to save a pass or to avoid the loss of
// going through ARGB8888: P8 into RGB565 has none and runs as P8 to ARGB8888, then ARGB8888 to
// RGB565.
const IImgBltRow s_bltTable[] = {
    // Same-format copies.
    ROW(ARGB8888, ARGB8888, 0, Copy32),
    ROW(XRGB8888, XRGB8888, 0, Copy32),
    ROW(R32F, R32F, 0, Copy32),
    ROW(RGB888, RGB888, 0, Copy24),
    ROW(RGB888, RGB888, B, Copy24),
    ROW(ARGB4444, ARGB4444, 0, Copy16),
    ROW(ARGB1555, ARGB1555, 0, Copy16),
    ROW(RGB565, RGB565, 0, Copy16),
    ROW(RGB555, RGB555, 0, Copy16),
    ROW(AL88, AL88, 0, Copy16),
    ROW(VU88, VU88, 0, Copy16),
    ROW(RGB565, RGB565, B, Copy16),
    ROW(RGB555, RGB555, B, Copy16),
    ROW(VU88, VU88, B, Copy16),
    ROW(AL44, AL44, 0, Copy8),
    ROW(AL8, AL8, 0, Copy8),
    ROW(L8, L8, 0, Copy8),
    ROW(A8, A8, 0, Copy8),
    ROW(P8, P8, 0, Copy8),
    ROW(L8, L8, B, Copy8),

    // Into ARGB 8888.
    ROW(ARGB8888, XRGB8888, 0, Px<PxArgb8888, PxXrgb8888>),
    ROW(ARGB8888, ARGB4444, 0, Px<PxArgb8888, PxArgb4444>),
    ROW(ARGB8888, ARGB1555, 0, Px<PxArgb8888, PxArgb1555>),
    ROW(ARGB8888, RGB888, 0, Px<PxArgb8888, PxRgb888>),
    ROW(ARGB8888, RGB565, 0, Px<PxArgb8888, PxRgb565>),
    ROW(ARGB8888, RGB555, 0, Px<PxArgb8888, PxRgb555>),
    ROW(ARGB8888, AL88, 0, Px<PxArgb8888, PxAl88>),
    ROW(ARGB8888, AL44, 0, Px<PxArgb8888, PxAl44>),
    ROW(ARGB8888, AL8, 0, Px<PxArgb8888, PxAl8>),
    ROW(ARGB8888, L8, 0, Px<PxArgb8888, PxL8>),
    ROW(ARGB8888, A8, 0, Px<PxArgb8888, PxA8>),
    ROW(ARGB8888, R32F, 0, Px<PxArgb8888, PxR32f>),
    ROW(ARGB8888, VU88, 0, Px<PxArgb8888, PxVu88>),
    ROW(ARGB8888, P8, 0, Px<PxArgb8888, PxP8>),
    ROW(ARGB8888, ABGR8888, 0, Px<PxArgb8888, PxAbgr8888>),

    // Out of ARGB 8888.
    ROW(XRGB8888, ARGB8888, 0, Px<PxXrgb8888, PxArgb8888>),
    ROW(ARGB4444, ARGB8888, 0, Px<PxArgb4444, PxArgb8888>),
    ROW(ARGB1555, ARGB8888, 0, Px<PxArgb1555, PxArgb8888>),
    ROW(RGB888, ARGB8888, 0, Px<PxRgb888, PxArgb8888>),
    ROW(RGB565, ARGB8888, 0, Px<PxRgb565, PxArgb8888>),
    ROW(RGB555, ARGB8888, 0, Px<PxRgb555, PxArgb8888>),
    ROW(AL88, ARGB8888, 0, Px<PxAl88, PxArgb8888>),
    ROW(AL44, ARGB8888, 0, Px<PxAl44, PxArgb8888>),
    ROW(AL8, ARGB8888, 0, Px<PxL8, PxArgb8888>),
    ROW(L8, ARGB8888, 0, Px<PxL8, PxArgb8888>),
    ROW(A8, ARGB8888, 0, Px<PxA8, PxArgb8888>),
    ROW(P8, ARGB8888, 0, Px<PxP8, PxArgb8888>),
    ROW(VU88, ARGB8888, 0, Px<PxVu88, PxArgb8888>),
    ROW(ABGR8888, ARGB8888, 0, Px<PxAbgr8888, PxArgb8888>),
    ROW(BGR888, ARGB8888, 0, Px<PxBgr888, PxArgb8888>),

    // Direct conversions between other uncompressed formats.
    ROW(RGB888, P8, 0, Px<PxRgb888, PxP8>),
    ROW(ABGR8888, P8, 0, Px<PxAbgr8888, PxP8>),
    ROW(ARGB4444, A8, 0, Px<PxArgb4444, PxA8>),
    ROW(RGB565, L8, 0, Px<PxRgb565, PxL8>),
    ROW(ABGR8888, ARGB4444, 0, Px<PxAbgr8888, PxArgb4444>),
    ROW(BGR888, RGB888, 0, Px<PxBgr888, PxRgb888>),
    ROW(UV88, VU88, 0, Px<PxUv88, PxVu88>),

    // Blending into uncompressed destinations.
    ROW(ARGB8888, ARGB8888, B, Blend<PxArgb8888, PxArgb8888>),
    ROW(XRGB8888, XRGB8888, B, Blend<PxArgb8888, PxArgb8888>),
    ROW(XRGB8888, ARGB8888, B, Blend<PxArgb8888, PxArgb8888>),
    ROW(ARGB4444, ARGB8888, B, Blend<PxArgb4444, PxArgb8888>),
    ROW(ARGB4444, ARGB4444, B, Blend<PxArgb4444, PxArgb4444>),
    ROW(ARGB1555, ARGB8888, B, Blend<PxArgb1555, PxArgb8888>),
    ROW(ARGB1555, ARGB1555, B, Blend<PxArgb1555, PxArgb1555>),
    ROW(RGB888, ARGB8888, B, Blend<PxRgb888, PxArgb8888>),
    ROW(RGB565, ARGB8888, B, Blend<PxRgb565, PxArgb8888>),
    ROW(RGB555, ARGB8888, B, Blend<PxRgb555, PxArgb8888>),
    ROW(AL88, ARGB8888, B, Blend<PxAl88, PxArgb8888>),
    ROW(AL88, AL88, B, Blend<PxAl88, PxAl88>),
    ROW(AL44, ARGB8888, B, Blend<PxAl44, PxArgb8888>),
    ROW(AL44, AL44, B, Blend<PxAl44, PxAl44>),
    ROW(AL8, ARGB8888, B, Blend<PxAl8, PxArgb8888>),
    ROW(L8, ARGB8888, B, Blend<PxL8, PxArgb8888>),
    ROW(AL8, AL8, B, Blend<PxAl8, PxAl8>),
    ROW(A8, ARGB8888, B, Blend<PxA8, PxArgb8888>),
    ROW(A8, A8, B, Blend<PxA8, PxA8>),
    ROW(P8, ARGB8888, B, Blend<PxP8, PxArgb8888>),
    ROW(P8, P8, B, CImgCvtBlendP8),

    // The source's alpha only, into uncompressed destinations.
    ROW(ARGB8888, ARGB8888, PR, AlphaOnly<PxArgb8888, PxArgb8888>),

    // Decoding block formats.
    ROW(ARGB8888, DXT1, 0, Dec<DXT1, PxArgb8888>),
    ROW(ARGB8888, DXT2, 0, Dec<DXT2, PxArgb8888>),
    ROW(ARGB8888, DXT3, 0, Dec<DXT3, PxArgb8888>),
    ROW(ARGB8888, DXT4, 0, Dec<DXT4, PxArgb8888>),
    ROW(ARGB8888, DXT5, 0, Dec<DXT5, PxArgb8888>),
    ROW(ARGB8888, DXTA, 0, Dec<DXTA, PxArgb8888>),
    ROW(ARGB8888, DXTL, 0, Dec<DXTL, PxArgb8888>),
    ROW(ARGB8888, DXTN, 0, Dec<DXTN, PxArgb8888>),
    ROW(ABGR8888, DXT1, 0, Dec<DXT1, PxAbgr8888>),
    ROW(ABGR8888, DXT2, 0, Dec<DXT2, PxAbgr8888>),
    ROW(ABGR8888, DXT3, 0, Dec<DXT3, PxAbgr8888>),
    ROW(ABGR8888, DXT4, 0, Dec<DXT4, PxAbgr8888>),
    ROW(ABGR8888, DXTL, 0, Dec<DXTL, PxAbgr8888>),
    ROW(ABGR8888, DXT5, 0, Dec<DXT5, PxAbgr8888>),
    ROW(ABGR8888, DXTN, 0, Dec<DXT5, PxAbgr8888>), // the DXT5 decoding, red kept in alpha
    ROW(ABGR8888, DXTA, 0, Dec<DXTA, PxArgb8888>), // white: the byte order does not matter
    ROW(BGR888, DXT1, 0, Dec<DXT1, PxBgr888>),
    ROW(BGR888, DXT2, 0, Dec<DXT2, PxBgr888>),
    ROW(RGB565, DXT1, 0, Dec<DXT1, PxRgb565>),
    ROW(RGB565, DXTL, 0, Dec<DXTL, PxRgb565>),
    ROW(L8, DXT1, 0, Dec<DXT1, PxL8>),
    ROW(A8, DXT1, 0, Dec<DXT1, PxA8>),
    ROW(ARGB1555, DXT1, 0, Dec<DXT1, PxArgb1555>),
    ROW(ARGB4444, DXT2, 0, Dec<DXT2, PxArgb4444>),
    ROW(ARGB4444, DXT3, 0, Dec<DXT3, PxArgb4444>),
    ROW(ARGB4444, DXT4, 0, Dec<DXT4, PxArgb4444>),
    ROW(ARGB4444, DXT5, 0, Dec<DXT5, PxArgb4444>),
    ROW(ARGB4444, DXTA, 0, Dec<DXTA, PxArgb4444>),

    // Encoding block formats.
    ROW(DXT1, ARGB8888, 0, Enc<DXT1, PxArgb8888, 0>),
    ROW(DXT2, ARGB8888, 0, Enc<DXT2, PxArgb8888, 0>),
    ROW(DXT3, ARGB8888, 0, Enc<DXT3, PxArgb8888, 0>),
    ROW(DXT4, ARGB8888, 0, Enc<DXT4, PxArgb8888, 0>),
    ROW(DXT5, ARGB8888, 0, Enc<DXT5, PxArgb8888, 0>),
    ROW(DXTA, ARGB8888, 0, Enc<DXTA, PxArgb8888, 0>),
    ROW(DXTL, ARGB8888, 0, Enc<DXTL, PxArgb8888, 0>),
    ROW(DXTN, ARGB8888, 0, Enc<DXTN, PxArgb8888, 0>),
    ROW(DXT5, ARGB4444, 0, Enc<DXT5, PxArgb4444, 0>),
    ROW(DXT1, ARGB8888, PR, Enc<DXT1, PxArgb8888, PR>),
    ROW(DXT3, ARGB8888, PR, Enc<DXT3, PxArgb8888, PR>),
    ROW(DXT5, ARGB8888, PR, Enc<DXT5, PxArgb8888, PR>),
    ROW(DXT1, ARGB8888, PA, Enc<DXT1, PxArgb8888, PA>),
    ROW(DXT1, ARGB8888, B, Enc<DXT1, PxArgb8888, B>),
    ROW(DXT2, ARGB8888, B, Enc<DXT2, PxArgb8888, B>),
    ROW(DXT3, ARGB8888, B, Enc<DXT3, PxArgb8888, B>),
    ROW(DXT4, ARGB8888, B, Enc<DXT4, PxArgb8888, B>),
    ROW(DXT5, ARGB8888, B, Enc<DXT5, PxArgb8888, B>),
    ROW(DXTA, ARGB8888, B, Enc<DXTA, PxArgb8888, B>),
    ROW(DXTL, ARGB8888, B, Enc<DXTL, PxArgb8888, B>),
    ROW(DXT5, ARGB4444, B, Enc<DXT5, PxArgb4444, B>),
    ROW(DXT1, ARGB8888, B | PA, Enc<DXT1, PxArgb8888, B | PA>),
    ROW(DXT2, ARGB8888, B | PA, Enc<DXT2, PxArgb8888, B | PA>),
    ROW(DXT3, ARGB8888, B | PA, Enc<DXT3, PxArgb8888, B | PA>),
    ROW(DXT4, ARGB8888, B | PA, Enc<DXT4, PxArgb8888, B | PA>),
    ROW(DXT5, ARGB8888, B | PA, Enc<DXT5, PxArgb8888, B | PA>),
    ROW(DXTA, ARGB8888, B | PA, Enc<DXTA, PxArgb8888, B | PA>),
    ROW(DXTL, ARGB8888, B | PA, Enc<DXTL, PxArgb8888, B | PA>),

    // Block to block: copies, alpha halves and transcodings.
    ROW(DXT1, DXT1, 0, DxtCopy8),
    ROW(DXTA, DXTA, 0, DxtCopy8),
    ROW(DXTA, DXTA, B, DxtCopy8),
    ROW(DXT2, DXT2, 0, DxtCopy16),
    ROW(DXT3, DXT3, 0, DxtCopy16),
    ROW(DXT4, DXT4, 0, DxtCopy16),
    ROW(DXT5, DXT5, 0, DxtCopy16),
    ROW(DXTL, DXTL, 0, DxtCopy16),
    ROW(DXTN, DXTN, 0, DxtCopy16),
    ROW(DXTL, DXTL, B, DxtCopy16),
    ROW(DXT3, DXT3, PR, CImgCvtDxtAlphaHalf),
    ROW(DXT5, DXT5, PR, CImgCvtDxtAlphaHalf),
    ROW(DXT5, DXTA, PR, CImgCvtDxt5FromDxtaKeepRgb),
    ROW(DXT5, DXTA, 0, CImgCvtDxt5FromDxta),
    ROW(DXT3, DXTA, PR, CImgCvtDxt3FromDxtaKeepRgb),
    ROW(DXT3, DXT1, 0, CImgCvtDxt3FromDxt1),
    ROW(DXT5, DXT1, 0, CImgCvtDxt5FromDxt1),
    ROW(DXT3, DXT5, 0, CImgCvtDxt3FromDxt5),
    ROW(DXT1, DXT3, 0, CImgCvtDxt1FromDxt3),
    ROW(DXT1, DXTL, 0, CImgCvtDxt1FromDxtl),
    ROW(DXT1, DXT1, PR, CImgCvtDxt1KeepRgb),

    // Blending between block formats.
    ROW(DXT1, DXT1, B, DxtBlend<DXT1, DXT1, B>),
    ROW(DXT1, DXT1, B | PA, DxtBlend<DXT1, DXT1, B | PA>),
    ROW(DXT2, DXT2, B, DxtBlend<DXT2, DXT2, B>),
    ROW(DXT2, DXT2, B | PA, DxtBlend<DXT2, DXT2, B | PA>),
    ROW(DXT3, DXT3, B, DxtBlend<DXT3, DXT3, B>),
    ROW(DXT3, DXT3, B | PA, DxtBlend<DXT3, DXT3, B | PA>),
    ROW(DXT4, DXT4, B, DxtBlend<DXT4, DXT4, B>),
    ROW(DXT4, DXT4, B | PA, DxtBlend<DXT4, DXT4, B | PA>),
    ROW(DXT5, DXT5, B, DxtBlend<DXT5, DXT5, B>),
    ROW(DXT5, DXT5, B | PA, DxtBlend<DXT5, DXT5, B | PA>),
    ROW(DXT5, DXT5, B | PR, DxtBlend<DXT5, DXT5, B | PR>),
    ROW(DXT3, DXT2, B, DxtBlend<DXT3, DXT2, B>),
    ROW(DXT3, DXT2, B | PA, DxtBlend<DXT3, DXT2, B | PA>),
    ROW(DXT1, DXT2, B, DxtBlend<DXT1, DXT2, B>),
    ROW(DXT1, DXT3, B, DxtBlend<DXT1, DXT3, B>),
    ROW(DXT1, DXT5, B | PA, DxtBlend<DXT1, DXT5, B | PA>),
};

#undef ROW

} // namespace

// The table has static storage, so the caller must not free it and may keep the pointer. Its order
// is visible outside through ImgBlitterGetTriple, so inserting a row in the middle shifts the
// index of every later triple.
const IImgBltRow* IImgBltTable(unsigned* count)
{
    *count = arrsize(s_bltTable);
    return s_bltTable;
}
