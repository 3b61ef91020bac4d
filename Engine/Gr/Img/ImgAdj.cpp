/*
 * Applies a 3x4 affine matrix to the blue, green and red of an image in place and builds such
 * matrices. ImgAdjApply turns the float matrix into integers once, looks up the format's handler
 * in the registry filled from s_adjTable, and hands it one level after another. Handlers hold no
 * state: pixel formats go through IImgAdjColor or IImgAdjLuminance at 8 bits per channel, while
 * block formats adjust two end points or are decoded and encoded. IImgAdjRegisterAll has to run
 * before a lookup can succeed. The matrix builders compose onto an existing matrix through
 * ImgAdjMatrixConcat, so the order of calls matters.
 */
#include "Engine/Gr/Img/ImgAdj.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgBltLocal.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInit.h"
#include "Engine/Gr/Img/ImgLocal.h"
#include "Engine/Gr/Img/ImgRegistry.h"

#include <cmath>

namespace
{

// The matrix in 16.16 fixed point.
struct IImgAdjFixed
{
    // Rows 0, 1 and 2 give blue, green and red. A weight of 1.0 is stored as 65536 and an offset
    // of 128 as 8388608.
    int32_t m[3][4];
};

inline uint32_t IImgAdjRow(const int32_t* row, int64_t b, int64_t g, int64_t r)
{
    // The channels arrive as 64-bit values because a 32-bit weight times 255 can exceed 32 bits.
    int64_t v = row[0] * b + row[1] * g + row[2] * r + row[3];
    // Clamping before the shift keeps the result in 0 to 255, so a row cannot spill into its
    // neighbour when IImgAdjColor packs them. A sum of 300.0 is 0x12C0000 and comes out as 255.
    v = v < 0 ? 0 : v > 0xFFFFFF ? 0xFFFFFF : v;
    return (uint32_t)(v >> 16);
}

// New (B, G, R) of a colour held as 0x00RRGGBB.
inline uint32_t IImgAdjColor(const IImgAdjFixed& f, uint32_t c)
{
    // Bits 24 to 31 are ignored and come back as zero, so a rule that has alpha must put it back
    // itself.
    const int64_t b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    return IImgAdjRow(f.m[2], b, g, r) << 16 | IImgAdjRow(f.m[1], b, g, r) << 8 | IImgAdjRow(f.m[0], b, g, r);
}

// New luminance of a luminance value.
inline uint32_t IImgAdjLuminance(const IImgAdjFixed& f, uint32_t l)
{
    uint32_t ch[3];
    for (unsigned row = 0; row < 3; ++row)
    {
        // A grey pixel has equal blue, green and red, so the three weights of a row collapse into
        // their sum and one product is enough.
        const int32_t k[4] = {f.m[row][0] + f.m[row][1] + f.m[row][2], 0, 0, f.m[row][3]};
        ch[row] = IImgAdjRow(k, l, 0, 0);
    }
    // The weights add up to 65793 rather than 65536, which makes up for the truncating shift: 255
    // * 65793 is 0xFFFFFF and gives 255 again. Equal channels therefore return unchanged.
    return (14443 * ch[2] + 46649 * ch[1] + 4701 * ch[0]) >> 16;
}

// One handler serves a whole layout. It is called through a const pointer and works in place on
// one tightly packed level, with no row pitch.
class ImgAdjuster
{
public:
    virtual void Adjust(void* bits, Coord2u dims, const IImgAdjFixed& matrix) const = 0;
};

inline size_t IImgAdjPixels(Coord2u dims)
{
    return (size_t)dims.x * dims.y;
}
inline size_t IImgAdjBlocks(Coord2u dims)
{
    // A partly covered block counts in full: 5 x 3 texels take 2 x 1 blocks.
    return (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
}

// Uncompressed pixels through a per-pixel rule.
template <unsigned BYTES, uint32_t (*RULE)(const IImgAdjFixed&, uint32_t)>
class CImgAdjPixels final : public ImgAdjuster
{
public:
    constexpr CImgAdjPixels() = default;
    void Adjust(void* bits, Coord2u dims, const IImgAdjFixed& matrix) const override
    {
        uint8_t* p = (uint8_t*)bits;
        const size_t count = IImgAdjPixels(dims);
        for (size_t i = 0; i < count; ++i, p += BYTES)
        {
            // The copy fills just the low BYTES bytes, so the rest must start at zero. Writing
            // back drops whatever the rule leaves above them, and copying bytes also copes with
            // 3-byte pixels that are not aligned.
            uint32_t v = 0;
            __builtin_memcpy(&v, p, BYTES);
            v = RULE(matrix, v);
            __builtin_memcpy(p, &v, BYTES);
        }
    }
};

uint32_t IImgAdj8888(const IImgAdjFixed& f, uint32_t v)
{
    // XRGB8888 uses this rule too; its top byte is carried through untouched.
    return (v & 0xFF000000u) | IImgAdjColor(f, v);
}
uint32_t IImgAdj4444(const IImgAdjFixed& f, uint32_t v)
{
    // Channels are widened to 8 bits so that the matrix offsets mean the same in every format,
    // then narrowed again. The alpha nibble keeps its place and is not widened.
    const uint32_t c = IImgAdjColor(f, ImgExpand4((v >> 8) & 15) << 16 | ImgExpand4((v >> 4) & 15) << 8 |
                                           ImgExpand4(v & 15));
    return (v & 0xF000) | ImgReduce4((c >> 16) & 0xFF) << 8 | ImgReduce4((c >> 8) & 0xFF) << 4 |
           ImgReduce4(c & 0xFF);
}
uint32_t IImgAdj1555(const IImgAdjFixed& f, uint32_t v)
{
    const uint32_t c = IImgAdjColor(f, ImgExpand5((v >> 10) & 31) << 16 | ImgExpand5((v >> 5) & 31) << 8 |
                                           ImgExpand5(v & 31));
    return (v & 0x8000) | ImgReduce5((c >> 16) & 0xFF) << 10 | ImgReduce5((c >> 8) & 0xFF) << 5 |
           ImgReduce5(c & 0xFF);
}
uint32_t IImgAdj555(const IImgAdjFixed& f, uint32_t v)
{
    // The 1555 rule carries bit 15 over from the source; the mask clears it for the format without
    // alpha.
    return IImgAdj1555(f, v) & 0x7FFF;
}
uint32_t IImgAdj888(const IImgAdjFixed& f, uint32_t v)
{
    return IImgAdjColor(f, v);
}
uint32_t IImgAdj565(const IImgAdjFixed& f, uint32_t v)
{
    return ImgArgbTo565(IImgAdjColor(f, Img565ToArgb(v)));
}
uint32_t IImgAdjAl88(const IImgAdjFixed& f, uint32_t v)
{
    return (v & 0xFF00) | IImgAdjLuminance(f, v & 0xFF);
}
uint32_t IImgAdjAl44(const IImgAdjFixed& f, uint32_t v)
{
    // Luminance is the low nibble and alpha the high one, which stays as it is.
    return (v & 0xF0) | ImgReduce4(IImgAdjLuminance(f, ImgExpand4(v & 15)));
}
uint32_t IImgAdjL8(const IImgAdjFixed& f, uint32_t v)
{
    return IImgAdjLuminance(f, v);
}

// New end points of a colour half. With `keepMode` (DXT1) the three- or four-colour mode of the
// block is kept; otherwise the half is always read as four colours.
void IImgAdjEndpoints(uint8_t* half, const IImgAdjFixed& f, bool keepMode)
{
    const uint32_t c0 = ImgLoad16(half), c1 = ImgLoad16(half + 2);
    uint32_t n0 = ImgArgbTo565(IImgAdjColor(f, Img565ToArgb(c0)));
    uint32_t n1 = ImgArgbTo565(IImgAdjColor(f, Img565ToArgb(c1)));
    uint32_t indices = ImgLoad32(half + 4);
    bool swapped;
    if (keepMode)
    {
        // In DXT1 the order of the end points selects the mode: c0 > c1 means four colours,
        // anything else three colours plus transparent.
        const bool four = c0 > c1;
        // True when the adjusted pair is in the wrong order for the old mode. In three-colour mode
        // an equal pair also counts as swapped, which is harmless because entries 0 and 1 are then
        // the same colour.
        swapped = (n0 < n1) != (c0 <= c1);
        if (swapped)
        {
            const uint32_t t = n0;
            n0 = n1;
            n1 = t;
        }
        if (four && n0 == n1)
            indices = 0; // equal end points would read as three colours
        else if (swapped)
        {
            // Flipping the low bit of each index trades 0 with 1 and 2 with 3, as the two blended
            // colours also change places.
            if (four)
                indices ^= 0x55555555u;
            else
                indices ^= ~((indices & 0xAAAAAAAAu) >> 1) & 0x55555555u; // 0 and 1 trade places
        }
    }
    else
    {
        // The mode does not depend on the order here, but the larger value is still put first,
        // with the indices changed to match.
        swapped = n0 < n1;
        if (swapped)
        {
            const uint32_t t = n0;
            n0 = n1;
            n1 = t;
        }
        if (n0 == n1)
            indices = 0;
        else if (swapped)
            indices ^= 0x55555555u;
    }
    // The first end point goes into the low 16 bits, which are the first two bytes of the half.
    ImgStore32(half, n0 | n1 << 16);
    ImgStore32(half + 4, indices);
}

// Block formats whose colour half (at byte HALF of a block of BLOCK_BYTES) is adjusted through its
// end points; KEEP_MODE as IImgAdjEndpoints takes it.
template <unsigned BLOCK_BYTES, unsigned HALF, bool KEEP_MODE>
class CImgAdjDxtEndpoints final : public ImgAdjuster
{
public:
    constexpr CImgAdjDxtEndpoints() = default;
    void Adjust(void* bits, Coord2u dims, const IImgAdjFixed& matrix) const override
    {
        uint8_t* block = (uint8_t*)bits;
        // Bytes before HALF are not touched, so the alpha half of a 16-byte block stays exactly as
        // it was.
        for (size_t i = IImgAdjBlocks(dims); i > 0; --i, block += BLOCK_BYTES)
            IImgAdjEndpoints(block + HALF, matrix, KEEP_MODE);
    }
};
using CImgAdjDxt1 = CImgAdjDxtEndpoints<8, 0, true>;
using CImgAdjDxt16 = CImgAdjDxtEndpoints<16, 8, false>;

class CImgAdjDxtl final : public ImgAdjuster
{
public:
    constexpr CImgAdjDxtl() = default;
    void Adjust(void* bits, Coord2u dims, const IImgAdjFixed& matrix) const override
    {
        uint8_t* block = (uint8_t*)bits;
        for (size_t i = IImgAdjBlocks(dims); i > 0; --i)
        {
            uint32_t texels[16], words[4];
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE);
            // Alpha passes through the matrix step unchanged; it is only encoded again with the
            // rest of the block.
            for (uint32_t& t : texels)
                t = (t & 0xFF000000u) | IImgAdjColor(matrix, t);
            unsigned count;
            ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE);
            MemCopy(block, words, count * 4);
            // The encoder reports the block size in words, and that size is also the step to the
            // next block.
            block += count * 4;
        }
    }
};

TImgRegistry<ImgFormatKey, ImgAdjuster>& IImgAdjRegistry()
{
    // A function-local static is built on first use, so registration does not depend on the order
    // of static construction.
    static TImgRegistry<ImgFormatKey, ImgAdjuster> s_registry;
    return s_registry;
}

const struct
{
    unsigned format;
    const ImgAdjuster* adjuster;
} s_adjTable[] = {
    {GR_FORMAT_ARGB8888, &g_imgHandler<CImgAdjPixels<4, IImgAdj8888>>},
    {GR_FORMAT_XRGB8888, &g_imgHandler<CImgAdjPixels<4, IImgAdj8888>>},
    {GR_FORMAT_ARGB4444, &g_imgHandler<CImgAdjPixels<2, IImgAdj4444>>},
    {GR_FORMAT_ARGB1555, &g_imgHandler<CImgAdjPixels<2, IImgAdj1555>>},
    {GR_FORMAT_RGB888, &g_imgHandler<CImgAdjPixels<3, IImgAdj888>>},
    {GR_FORMAT_RGB565, &g_imgHandler<CImgAdjPixels<2, IImgAdj565>>},
    {GR_FORMAT_RGB555, &g_imgHandler<CImgAdjPixels<2, IImgAdj555>>},
    {GR_FORMAT_AL88, &g_imgHandler<CImgAdjPixels<2, IImgAdjAl88>>},
    {GR_FORMAT_AL44, &g_imgHandler<CImgAdjPixels<1, IImgAdjAl44>>},
    {GR_FORMAT_AL8, &g_imgHandler<CImgAdjPixels<1, IImgAdjL8>>},
    {GR_FORMAT_L8, &g_imgHandler<CImgAdjPixels<1, IImgAdjL8>>},
    {GR_FORMAT_DXT1, &g_imgHandler<CImgAdjDxt1>},
    {GR_FORMAT_DXT2, &g_imgHandler<CImgAdjDxt16>},
    {GR_FORMAT_DXT3, &g_imgHandler<CImgAdjDxt16>},
    {GR_FORMAT_DXT4, &g_imgHandler<CImgAdjDxt16>},
    {GR_FORMAT_DXT5, &g_imgHandler<CImgAdjDxt16>},
    {GR_FORMAT_DXTL, &g_imgHandler<CImgAdjDxtl>},
};

// The rows are unit vectors at right angles: two span the chroma plane and the third is the grey
// axis. s_post is the transpose and therefore the inverse.
const ImgAdjMatrix s_pre = {{{0.707107f, 0, -0.707107f, 0},
                             {-0.408248f, 0.816497f, -0.408248f, 0},
                             {0.577350f, 0.577350f, 0.577350f, 0}}};
const ImgAdjMatrix s_post = {{{0.707107f, -0.408248f, 0.577350f, 0},
                              {0, 0.816497f, 0.577350f, 0},
                              {-0.707107f, -0.408248f, 0.577350f, 0}}};

} // namespace

void IImgAdjRegisterAll()
{
    TImgRegistry<ImgFormatKey, ImgAdjuster>& registry = IImgAdjRegistry();
    registry.Init(arrsize(s_adjTable));
    for (const auto& row : s_adjTable)
        registry.Add({row.format}, row.format, row.adjuster);
}

void ImgAdjApply(void* const* levelBits, unsigned format, Coord2u dims, unsigned levels,
                 const ImgAdjMatrix* matrix)
{
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    ImgInitialize();
    const ImgAdjuster* adj = IImgAdjRegistry().Find(format, {format});
    ASSERT(adj);
    IImgAdjFixed fixed;
    // The conversion truncates towards zero, and a matrix entry must stay below 32768 in size to
    // fit: 1.5 becomes 98304.
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned col = 0; col < 4; ++col)
            fixed.m[row][col] = (int32_t)(matrix->m[row][col] * 65536.0f);
    for (unsigned level = 0; level < levels; ++level)
    {
        adj->Adjust(levelBits[level], dims, fixed);
        dims.x = dims.x > 1 ? dims.x >> 1 : 1;
        dims.y = dims.y > 1 ? dims.y >> 1 : 1;
    }
}

void ImgAdjMatrixIdentity(ImgAdjMatrix* matrix)
{
    *matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
}

void ImgAdjMatrixConcat(const ImgAdjMatrix* m, ImgAdjMatrix* r)
{
    // The product is built in a local because r is read until the last entry is done; m and r may
    // thus be the same matrix.
    ImgAdjMatrix out;
    for (unsigned i = 0; i < 3; ++i)
    {
        for (unsigned j = 0; j < 4; ++j)
        {
            float v = 0;
            for (unsigned k = 0; k < 3; ++k)
                v += m->m[i][k] * r->m[k][j];
            out.m[i][j] = v;
        }
        // The missing fourth row counts as 0, 0, 0, 1, so m's own offset is added once, to the
        // last column.
        out.m[i][3] += m->m[i][3];
    }
    *r = out;
}

void ImgAdjMatrixBrightnessContrast3(float brightnessBlue, float brightnessGreen, float brightnessRed,
                                     float contrast, ImgAdjMatrix* r)
{
    const float brightness[3] = {brightnessBlue, brightnessGreen, brightnessRed};
    ImgAdjMatrix m = {};
    for (unsigned i = 0; i < 3; ++i)
    {
        m.m[i][i] = contrast;
        // This amounts to 128 + contrast * (old - 128) + 256 * brightness. With contrast 2 and
        // brightness 0 the offset is -128, so 128 stays 128 and 192 becomes 256, clamped later
        // when the matrix is applied.
        m.m[i][3] = 128.0f * (2.0f * brightness[i] + 1.0f - contrast);
    }
    ImgAdjMatrixConcat(&m, r);
}

void ImgAdjMatrixBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* r)
{
    ImgAdjMatrixBrightnessContrast3(brightness, brightness, brightness, contrast, r);
}

void ImgAdjMatrixScale(float scaleBlue, float scaleGreen, float scaleRed, ImgAdjMatrix* r)
{
    const ImgAdjMatrix m = {{{scaleBlue, 0, 0, 0}, {0, scaleGreen, 0, 0}, {0, 0, scaleRed, 0}}};
    ImgAdjMatrixConcat(&m, r);
}

void ImgAdjMatrixHueSaturation(float angle, float chroma, float grey, ImgAdjMatrix* r)
{
    const float c = chroma * std::cos(angle), s = chroma * std::sin(angle);
    const ImgAdjMatrix rot = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, grey, 0}}};
    // Into the chroma and grey axes, turn and scale there, then back; the order must stay. With
    // chroma 0 and grey 1 each channel becomes the average, so 30, 60, 90 gives about 60 three
    // times.
    ImgAdjMatrixConcat(&s_pre, r);
    ImgAdjMatrixConcat(&rot, r);
    ImgAdjMatrixConcat(&s_post, r);
}
