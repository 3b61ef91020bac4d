// PSD files (the merged image only) and raw texel dumps.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgFileLocal.h"
#include "Engine/Gr/Img/ImgMem.h"

namespace
{

enum : unsigned
{
    PSD_HEADER = 26,
    PSD_MODE_GREY = 1,
    PSD_MODE_INDEXED = 2,
    PSD_MODE_RGB = 3,
    PSD_COMP_RAW = 0,
    PSD_COMP_RLE = 1,
    PSD_PALETTE_BYTES = 0x300,
    PSD_MAX_CHANNELS_USED = 4,
};

struct IImgPsdHeader
{
    unsigned format;
    Coord2u dims;
    unsigned channels;     // in the file
    unsigned channelsUsed; // the texel's bytes
    uint32_t colorModeLength;
    unsigned compression;
    size_t imageOffset; // after the compression word
};

// Byte of the texel that channel c fills, for a texel of n bytes.
inline unsigned IImgPsdChannelByte(unsigned c, unsigned n)
{
    // File channels come red, green, blue, alpha and texels lie blue first: channels 0, 1, 2, 3
    // fill bytes 2, 1, 0, 3.
    return n == 1 ? 0 : c < 3 ? 2 - c : c;
}

// Reads the fixed header, steps over the three sections and locates the merged image. It also
// checks that enough bytes follow for the planes in use, so the raw path of ImgPsdRead copies
// without further tests.
bool IImgPsdParse(const uint8_t* p, size_t bytes, IImgPsdHeader* h)
{
    if (bytes < PSD_HEADER || MemCmp(p, "8BPS", 4) != 0)
        return false;
    VY_CHECK(ImgLoadBe16(p + 4) == 1, false);
    VY_CHECK(ImgLoadBe16(p + 22) == 8, false);
    const unsigned channels = ImgLoadBe16(p + 12), mode = ImgLoadBe16(p + 24);
    switch (mode)
    {
    case PSD_MODE_GREY:
        h->format = GR_FORMAT_L8;
        h->channelsUsed = 1; // further channels are not part of an L 8 texel
        break;
    case PSD_MODE_INDEXED:
        VY_CHECK(channels == 1, false);
        h->format = GR_FORMAT_P8;
        h->channelsUsed = 1;
        break;
    case PSD_MODE_RGB:
        VY_CHECK(channels >= 3, false);
        // More than four channels are accepted, but only the first four are read.
        h->format = channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
        h->channelsUsed = channels == 3 ? 3u : (unsigned)PSD_MAX_CHANNELS_USED;
        break;
    default: IMG_FILE_FAIL("unknown PSD colour mode", false);
    }
    VY_CHECK(channels >= 1, false);
    h->channels = channels;
    // The file stores the height before the width.
    h->dims = {ImgLoadBe32(p + 18), ImgLoadBe32(p + 14)};
    if (!ImgMemCheckDims(h->format, h->dims, 1))
        return false;

    // The sections, each led by its length, then the compression word.
    uint64_t offset = PSD_HEADER;
    // Only the first section's length is kept, for the palette; the contents are skipped. Three
    // 32-bit lengths cannot wrap the 64-bit offset, so the test against bytes holds for each.
    for (unsigned section = 0; section < 3; ++section)
    {
        VY_CHECK(offset + 4 <= bytes, false);
        const uint32_t length = ImgLoadBe32(p + offset);
        if (section == 0)
            h->colorModeLength = length;
        offset += 4 + (uint64_t)length;
        VY_CHECK(offset < bytes, false);
    }
    VY_CHECK(offset + 2 <= bytes, false);
    h->compression = ImgLoadBe16(p + offset);
    VY_CHECK(h->compression == PSD_COMP_RAW || h->compression == PSD_COMP_RLE, false);
    h->imageOffset = (size_t)offset + 2;

    const uint64_t plane = (uint64_t)h->dims.x * h->dims.y;
    const uint64_t rest = bytes - h->imageOffset;
    if (h->compression == PSD_COMP_RAW)
        VY_CHECK(plane * h->channelsUsed <= rest, false);
    else
    {
        // The row byte counts cover every channel of the file, used or not: 4 channels of 50 rows
        // take 400 bytes. The second test limits the decoded size to a fixed multiple of the bytes
        // left, which refuses oversized dimensions before decoding.
        VY_CHECK((uint64_t)h->channels * h->dims.y * 2 <= rest, false);
        VY_CHECK(plane * h->channelsUsed <= rest * IMG_PSD_RLE_MAX_RATIO, false);
    }
    return true;
}

// Decodes one PackBits row of exactly `width` bytes into every `stride`-th byte of `out`.
bool IImgPsdDecodeRow(uint8_t* out, unsigned stride, uint32_t width, const uint8_t* source,
                      const uint8_t* rowTerm)
{
    uint32_t x = 0;
    while (source < rowTerm)
    {
        const unsigned e = *source++;
        // A code e below 128 is followed by e + 1 literal bytes, one above 128 by a single byte
        // repeated 257 - e times: 2 means three literals, 254 three copies. Both cases test the
        // bytes left in the row's data and the room left in the row before they write.
        if (e < 128)
        {
            const uint32_t n = e + 1;
            VY_CHECK(rowTerm - source >= (ptrdiff_t)n && n <= width - x, false);
            for (uint32_t i = 0; i < n; ++i)
                out[(size_t)(x + i) * stride] = source[i];
            source += n;
            x += n;
        }
        else if (e == 128 && source == rowTerm)
        {
            // Some writers end every row with 0x80 as padding: as the row's last code byte it
            // has no byte to repeat and stands for nothing.
        }
        else
        {
            const uint32_t n = 257 - e;
            VY_CHECK(source < rowTerm && n <= width - x, false);
            const uint8_t v = *source++;
            for (uint32_t i = 0; i < n; ++i)
                out[(size_t)(x + i) * stride] = v;
            x += n;
        }
    }
    // Running out of codes early is a failure too.
    VY_CHECK(x == width, false);
    return true;
}

} // namespace

bool ImgPsdProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    return ImgFileProbeOneLevel(IImgPsdParse, data, bytes, format, dims, levels);
}

// Parses again for the caller's format and size, then writes each channel into its own byte of
// every texel. Rows are packed without padding, so a raw plane of a one-byte format is a single
// copy.
bool ImgPsdRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette)
{
    ASSERT(levels == 1);
    const uint8_t* p = (const uint8_t*)data;
    IImgPsdHeader h;
    if (!ImgFileParseFor(IImgPsdParse, p, bytes, format, dims, &h))
        return false;
    if (palette)
    {
        // The test hangs on the pointer and not on the format: pass a palette only for an indexed
        // file, as anything but 768 bytes of colour mode data fails.
        VY_CHECK(h.colorModeLength == PSD_PALETTE_BYTES, false);
        const uint8_t* planes = p + PSD_HEADER + 4;
        // The palette is planar: 256 reds, 256 greens, 256 blues. It carries no alpha, so entries
        // are made opaque.
        for (unsigned i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | (uint32_t)planes[i] << 16 | (uint32_t)planes[256 + i] << 8 |
                         planes[512 + i];
    }
    const unsigned n = h.channelsUsed;
    uint8_t* bits = (uint8_t*)levelTable[0];
    const size_t plane = (size_t)dims.x * dims.y;
    const uint8_t* source = p + h.imageOffset;
    if (h.compression == PSD_COMP_RAW)
    {
        for (unsigned c = 0; c < n; ++c, source += plane)
        {
            uint8_t* out = bits + IImgPsdChannelByte(c, n);
            if (n == 1)
                MemCopy(out, source, plane);
            else
                for (size_t i = 0; i < plane; ++i)
                    out[i * n] = source[i];
        }
        return true;
    }

    const uint8_t* counts = source;
    const uint8_t* end = p + bytes;
    // Steps over the counts of all channels, the unused ones too, since row data starts after the
    // whole table.
    source += (size_t)h.channels * dims.y * 2;
    for (unsigned c = 0; c < n; ++c)
        for (uint32_t y = 0; y < dims.y; ++y)
        {
            // Counts are ordered channel by channel: with 50 rows, row 10 of channel 2 is count
            // 110, at byte 220.
            const unsigned rowBytes = ImgLoadBe16(counts + ((size_t)c * dims.y + y) * 2);
            VY_CHECK(end - source >= (ptrdiff_t)rowBytes, false);
            const uint8_t* rowTerm = source + rowBytes;
            uint8_t* out = bits + (size_t)y * dims.x * n + IImgPsdChannelByte(c, n);
            if (!IImgPsdDecodeRow(out, n, dims.x, source, rowTerm))
                return false;
            source = rowTerm;
        }
    return true;
}

bool ImgPsdWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    unsigned n, mode;
    switch (format)
    {
    case GR_FORMAT_ARGB8888: n = 4, mode = PSD_MODE_RGB; break;
    case GR_FORMAT_RGB888: n = 3, mode = PSD_MODE_RGB; break;
    case GR_FORMAT_L8: n = 1, mode = PSD_MODE_GREY; break;
    case GR_FORMAT_P8: n = 1, mode = PSD_MODE_INDEXED; break;
    default: return false;
    }
    if (levels != 1 || (format == GR_FORMAT_P8 && !palette))
        return false;
    const unsigned colorModeLength = format == GR_FORMAT_P8 ? (unsigned)PSD_PALETTE_BYTES : 0u;
    const uint64_t plane = (uint64_t)dims.x * dims.y;
    // 40 is the 26-byte header, three 4-byte section lengths and the 2-byte compression word; 64 x
    // 32 in RGB 888 gives 40 + 6144.
    if (!ImgFileSetCount(array, 40 + plane * n + colorModeLength))
        return false;
    uint8_t* p = array->Ptr();
    MemCopy(p, "8BPS", 4);
    ImgStoreBe16(p + 4, 1);
    MemZero(p + 6, 6);
    ImgStoreBe16(p + 12, n);
    ImgStoreBe32(p + 14, dims.y);
    ImgStoreBe32(p + 18, dims.x);
    ImgStoreBe16(p + 22, 8);
    ImgStoreBe16(p + 24, mode);
    ImgStoreBe32(p + 26, colorModeLength);
    uint8_t* q = p + 30;
    if (colorModeLength)
    {
        for (unsigned i = 0; i < 256; ++i)
        {
            q[i] = (uint8_t)(palette[i] >> 16);
            q[256 + i] = (uint8_t)(palette[i] >> 8);
            q[512 + i] = (uint8_t)palette[i];
        }
        q += PSD_PALETTE_BYTES;
    }
    // Two empty sections, whose lengths the parser still expects.
    ImgStoreBe32(q, 0);
    ImgStoreBe32(q + 4, 0);
    ImgStoreBe16(q + 8, PSD_COMP_RAW);
    q += 10;
    const uint8_t* source = (const uint8_t*)levelTable[0];
    // The reverse of the raw path in ImgPsdRead: each pass gathers one channel of all texels into
    // a plane, red first for colour.
    for (unsigned c = 0; c < n; ++c, q += plane)
    {
        const uint8_t* in = source + IImgPsdChannelByte(c, n);
        if (n == 1)
            MemCopy(q, in, (size_t)plane);
        else
            for (size_t i = 0; i < plane; ++i)
                q[i] = in[i * n];
    }
    return true;
}

bool ImgRawWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    (void)palette;
    // A raw dump has nowhere to put a palette, so paletted formats are refused.
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return false;
    // Multiplying before the division by 8 keeps the size exact for texels under a byte: 4 x 4 at
    // 4 bits is 8 bytes.
    const uint64_t bytes = (uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8;
    if (!ImgFileSetCount(array, bytes))
        return false;
    MemCopy(array->Ptr(), levelTable[0], (size_t)bytes);
    return true;
}
