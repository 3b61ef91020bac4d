// Pixel formats: the 27 layouts every image, texture level and conversion names, and the queries
// every image routine asks of a format (class bits, bits per pixel, block size, alpha precision,
// channel masks, display name) plus the conversion of one packed colour between two formats.
//
// Every query is a read of constant data and may be called from any thread. A format value of
// GR_FORMATS or more is a programming error (assertion); ImgFmtFindByMasks reports "no format"
// by returning GR_FORMATS.
#pragma once

#include "Base/Rtl/Types.h"

// The numbering is fixed: files, tables and other subsystems store these values.
enum GrFormat : unsigned
{
    GR_FORMAT_ARGB8888 = 0,
    GR_FORMAT_XRGB8888 = 1,
    GR_FORMAT_ARGB4444 = 2,
    GR_FORMAT_ARGB1555 = 3,
    GR_FORMAT_RGB888 = 4,
    GR_FORMAT_RGB565 = 5,
    GR_FORMAT_RGB555 = 6,
    GR_FORMAT_R32F = 7,
    GR_FORMAT_AL88 = 8,
    GR_FORMAT_AL44 = 9,
    GR_FORMAT_AL8 = 10,
    GR_FORMAT_L8 = 11,
    GR_FORMAT_A8 = 12,
    GR_FORMAT_P8 = 13,
    GR_FORMAT_VU88 = 14,
    GR_FORMAT_DXT1 = 15,
    GR_FORMAT_DXT2 = 16,
    GR_FORMAT_DXT3 = 17,
    GR_FORMAT_DXT4 = 18,
    GR_FORMAT_DXT5 = 19,
    GR_FORMAT_DXTA = 20,
    GR_FORMAT_DXTL = 21,
    GR_FORMAT_DXTN = 22,
    GR_FORMAT_INTZ = 23,
    GR_FORMAT_ABGR8888 = 24,
    GR_FORMAT_BGR888 = 25,
    GR_FORMAT_UV88 = 26,
    GR_FORMATS = 27, // also "no format"
};

// Class bits (ImgFmtClassify).
enum : unsigned
{
    IMG_FMT_COMPRESSED = 0x001,       // 4x4 blocks
    IMG_FMT_PACKED_COLOR = 0x002,     // packed colour channels
    IMG_FMT_PACKED_LUMINANCE = 0x004, // packed luminance (and alpha)
    IMG_FMT_PALETTED = 0x008,         // P 8 only
    IMG_FMT_COLOR = 0x010,
    IMG_FMT_ALPHA = 0x020,
    IMG_FMT_ALPHA_1BIT = 0x040,
    IMG_FMT_ALPHA_GRADED = 0x080,
    IMG_FMT_LUMINANCE = 0x100,
    IMG_FMT_SPLIT_COLOR = 0x200, // DXTN: red in the alpha half
    IMG_FMT_BUMP_UV = 0x400,
    IMG_FMT_RGB_REVERSED = 0x800, // red in the lowest bits
};

enum : unsigned
{
    DXT_BLOCK_CX = 4,
    DXT_BLOCK_CY = 4,
};

// Dimensions, positions and block sizes.
struct Coord2u
{
    uint32_t x, y;
};

// A rectangle; x1 and y1 are exclusive.
struct ImgRect
{
    uint32_t x0, y0, x1, y1;
};

// Channel masks in the order blue, green, red, alpha (as a DDS header lists them).
struct ImgChannelMasks
{
    uint32_t blue, green, red, alpha;

    bool operator==(const ImgChannelMasks&) const = default;
};

unsigned ImgFmtClassify(unsigned format);
unsigned ImgFmtGetBitCount(unsigned format); // per pixel; block formats: per pixel of a block
unsigned ImgFmtGetAlphaBits(unsigned format); // declared precision (XRGB 8888 reports 8)
Coord2u ImgFmtGetBlockSize(unsigned format);  // {4, 4} for block formats, else {1, 1}
const char16_t* ImgFmtGetName(unsigned format);

// Masks of a packed format. The two red-lowest formats report the masks of ARGB 8888 and RGB 888.
ImgChannelMasks* ImgFmtGetMasks(unsigned format, ImgChannelMasks* masks);
// First packed format (in value order) whose masks equal `masks`, among the luminance formats
// when `luminance` is set, else among the colour formats; GR_FORMATS when none matches.
unsigned ImgFmtFindByMasks(const ImgChannelMasks& masks, bool luminance);
// Re-codes one pixel (right-aligned in 32 bits) between two packed formats.
uint32_t ImgFmtConvertColor(unsigned destFormat, unsigned sourceFormat, uint32_t value);

// Channel tables: bit replication up, (m * v + m + 128) >> 8 down (m = 2^n - 1). They share the
// storage of the precision table (ImgPrec.h).
extern const uint32_t* const g_expand4Table; // 16 entries
extern const uint32_t* const g_expand5Table; // 32 entries
extern const uint32_t* const g_expand6Table; // 64 entries
extern const uint32_t* const g_reduce4Table; // 256 entries
extern const uint32_t* const g_reduce5Table; // 256 entries
extern const uint32_t* const g_reduce6Table; // 256 entries
// The ARGB 8888 word with alpha n * 17 and zero colour.
extern const uint32_t g_alphaExpandTable[16];
