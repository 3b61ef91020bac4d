/*
 * Answers questions about pixel formats from constant tables indexed by the format value, and
 * converts single packed pixels. s_flags gives the class, s_info the sizes and channel widths;
 * masks and conversion both work from the widths by stacking channels up from bit 0, with a few
 * layouts handled apart. A conversion widens each channel to 8 bits, adapts luminance to colour or
 * back, and narrows the result into the target's widths. The functions keep no state between
 * calls.
 */
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace
{

struct ImgFmtInfo
{
    uint8_t bitCount;
    uint8_t alphaBits;
    // A zero width means the channel is absent: its mask is 0 and it converts as 255.
    uint8_t widths[4]; // blue, green, red, alpha (reversed formats: red, green, blue, alpha)
};

// One entry per GrFormat value, in that order, like the two tables below; 0x0B2 for ARGB 8888 is
// packed colour, colour, alpha and graded alpha.
const unsigned s_flags[GR_FORMATS] = {
    0x0B2, 0x012, 0x0B2, 0x072, 0x012, 0x012, 0x012, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104, 0x0A2, 0x078,
    0x400, 0x071, 0x0B1, 0x0B1, 0x0B1, 0x0B1, 0x0A1, 0x011, 0x201, 0x100, 0x8B2, 0x812, 0x400,
};

const ImgFmtInfo s_info[GR_FORMATS] = {
    {32, 8, {8, 8, 8, 8}}, // ARGB 8888
    {32, 8, {8, 8, 8, 0}}, // XRGB 8888
    {16, 4, {4, 4, 4, 4}}, // ARGB 4444
    {16, 1, {5, 5, 5, 1}}, // ARGB 1555
    {24, 0, {8, 8, 8, 0}}, // RGB 888
    {16, 0, {5, 6, 5, 0}}, // RGB 565
    {16, 0, {5, 5, 5, 0}}, // RGB 555
    {32, 0, {0, 0, 32, 0}}, // R 32F
    {16, 8, {0, 0, 8, 8}}, // AL 88
    {8, 4, {0, 0, 4, 4}},  // AL 44
    {8, 8, {0, 0, 8, 8}},  // AL 8 (one byte for both; masks are a fixed row)
    {8, 0, {0, 0, 8, 0}},  // L 8
    {8, 8, {0, 0, 0, 8}},  // A 8
    {8, 1, {0, 0, 0, 0}},  // P 8
    {16, 0, {0, 8, 8, 0}}, // VU 88 (masks are a fixed row)
    {4, 1, {0, 0, 0, 0}},  // DXT1
    {8, 4, {0, 0, 0, 0}},  // DXT2
    {8, 4, {0, 0, 0, 0}},  // DXT3
    {8, 4, {0, 0, 0, 0}},  // DXT4
    {8, 4, {0, 0, 0, 0}},  // DXT5
    {4, 4, {0, 0, 0, 0}},  // DXTA
    {8, 0, {0, 0, 0, 0}},  // DXTL
    {8, 0, {0, 0, 0, 0}},  // DXTN
    {32, 0, {0, 0, 24, 8}}, // INTZ
    {32, 8, {8, 8, 8, 8}}, // ABGR 8888
    {24, 0, {8, 8, 8, 0}}, // BGR 888
    {16, 0, {8, 8, 0, 0}}, // UV 88
};

const char16_t* const s_names[GR_FORMATS] = {
    u"ARGB 8888", u"XRGB 8888", u"ARGB 4444", u"ARGB 1555", u"RGB 888", u"RGB 565", u"RGB 555",
    u"R 32F",     u"AL 88",     u"AL 44",     u"AL 8",      u"L 8",     u"A 8",     u"P 8",
    u"VU 88",     u"DXT1",      u"DXT2",      u"DXT3",      u"DXT4",    u"DXT5",    u"DXTA",
    u"DXTL",      u"DXTN",      u"INTZ",      u"ABGR 8888", u"BGR 888", u"UV 88",
};

constexpr unsigned IMG_FMT_PACKED = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;

uint32_t IImgFmtMask(unsigned width, unsigned shift)
{
    // The 64-bit shift allows width 32, as in R 32F, where a 32-bit one would be undefined. Width
    // 6 at shift 5 gives 0x7E0.
    return width ? (uint32_t)(((1ull << width) - 1) << shift) : 0;
}

// 8-bit channel from a field of `width` bits.
uint32_t IImgFmtExpand(uint32_t field, unsigned width)
{
    switch (width)
    {
        // A missing channel reads as full, so a pixel without alpha becomes opaque.
        case 0: return 255;
        case 1: return field ? 255 : 0;
        case 4: return g_expand4Table[field];
        case 5: return g_expand5Table[field];
        case 6: return g_expand6Table[field];
        default: return field & 0xFF;
    }
}

uint32_t IImgFmtReduce(uint32_t channel, unsigned width)
{
    switch (width)
    {
        case 0: return 0;
        // The top bit decides: 127 gives 0, 128 gives 1.
        case 1: return channel >> 7;
        case 4: return g_reduce4Table[channel];
        case 5: return g_reduce5Table[channel];
        case 6: return g_reduce6Table[channel];
        default: return channel;
    }
}

} // namespace

const uint32_t* const g_expand4Table = g_imgPrecTable + IMG_PREC_UP_8_4;
const uint32_t* const g_expand5Table = g_imgPrecTable + IMG_PREC_UP_8_5;
const uint32_t* const g_expand6Table = g_imgPrecTable + IMG_PREC_UP_8_6;
const uint32_t* const g_reduce4Table = g_imgPrecTable + IMG_PREC_DN_4_8;
const uint32_t* const g_reduce5Table = g_imgPrecTable + IMG_PREC_DN_5_8;
const uint32_t* const g_reduce6Table = g_imgPrecTable + IMG_PREC_DN_6_8;

const uint32_t g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

unsigned ImgFmtClassify(unsigned format)
{
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

unsigned ImgFmtGetBitCount(unsigned format)
{
    ASSERT(format < GR_FORMATS);
    return s_info[format].bitCount;
}

unsigned ImgFmtGetAlphaBits(unsigned format)
{
    ASSERT(format < GR_FORMATS);
    return s_info[format].alphaBits;
}

Coord2u ImgFmtGetBlockSize(unsigned format)
{
    ASSERT(format < GR_FORMATS);
    return (s_flags[format] & IMG_FMT_COMPRESSED) ? Coord2u{DXT_BLOCK_CX, DXT_BLOCK_CY}
                                                  : Coord2u{1, 1};
}

const char16_t* ImgFmtGetName(unsigned format)
{
    ASSERT(format < GR_FORMATS);
    return s_names[format];
}

ImgChannelMasks* ImgFmtGetMasks(unsigned format, ImgChannelMasks* masks)
{
    ASSERT(format < GR_FORMATS);
    // Luminance and alpha are the same byte here; stacking the widths would put alpha at 0xFF00,
    // outside the 8-bit pixel.
    if (format == GR_FORMAT_AL8)
    {
        *masks = {0, 0, 0xFF, 0xFF};
        return masks;
    }
    // Stacked widths would put green below red, the reverse of this layout.
    if (format == GR_FORMAT_VU88)
    {
        *masks = {0, 0xFF00, 0xFF, 0};
        return masks;
    }
    // The reversed formats take their widths red first but report the normal positions, so they
    // give exactly the masks of ARGB 8888 and RGB 888.
    const uint8_t* w = s_info[format].widths;
    masks->blue = IImgFmtMask(w[0], 0);
    // Each shift is the sum of the widths below it: RGB 565 gives 0x1F, 0x7E0 and 0xF800.
    masks->green = IImgFmtMask(w[1], w[0]);
    masks->red = IImgFmtMask(w[2], w[0] + w[1]);
    masks->alpha = IImgFmtMask(w[3], w[0] + w[1] + w[2]);
    return masks;
}

unsigned ImgFmtFindByMasks(const ImgChannelMasks& masks, bool luminance)
{
    const unsigned want = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (unsigned format = 0; format < GR_FORMATS; ++format)
    {
        if (!(s_flags[format] & want))
            continue;
        ImgChannelMasks m;
        ImgFmtGetMasks(format, &m);
        // ARGB 8888 and RGB 888 come earlier than the reversed formats with the same masks, so the
        // reversed ones are never returned.
        if (m == masks)
            return format;
    }
    return GR_FORMATS;
}

uint32_t ImgFmtConvertColor(unsigned destFormat, unsigned sourceFormat, uint32_t value)
{
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Expand to ARGB 8888, channel by channel from bit 0.
    uint32_t ch[4]; // blue, green, red, alpha
    const uint8_t* sw = s_info[sourceFormat].widths;
    unsigned shift = 0;
    for (unsigned i = 0; i < 4; ++i)
    {
        const uint32_t field = sw[i] ? (value >> shift) & (uint32_t)((1ull << sw[i]) - 1) : 0;
        ch[i] = IImgFmtExpand(field, sw[i]);
        shift += sw[i];
    }
    // The loop above took alpha from bits 8 to 15, outside the pixel, so all four are set from the
    // single byte.
    if (sourceFormat == GR_FORMAT_AL8)
        ch[0] = ch[1] = ch[2] = ch[3] = value & 0xFF;

    const bool sourceLum = s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE;
    const bool destLum = s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE;
    // Luminance formats keep their value in the red slot, while blue and green came out as 255
    // from their zero widths. The other direction takes the plain mean of the three, so pure red
    // (255, 0, 0) becomes 85.
    if (sourceLum && !destLum)
        ch[0] = ch[1] = ch[2];
    else if (!sourceLum && destLum)
        ch[0] = ch[1] = ch[2] = (ch[0] + ch[1] + ch[2]) / 3;

    // These are one byte of luminance; going on would let AL 8 place alpha above bit 7. The source
    // alpha is dropped.
    if (destFormat == GR_FORMAT_AL8 || destFormat == GR_FORMAT_L8)
        return ch[2];
    const uint8_t* dw = s_info[destFormat].widths;
    uint32_t result = 0;
    shift = 0;
    // For ARGB 0xFFFF0000 to RGB 565, red 255 reduces to 31 and lands at bit 11, giving 0xF800.
    for (unsigned i = 0; i < 4; ++i)
    {
        result |= IImgFmtReduce(ch[i], dw[i]) << shift;
        shift += dw[i];
    }
    return result;
}
