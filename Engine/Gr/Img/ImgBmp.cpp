// BMP files: uncoded rows of 8, 16, 24 and 32 bits, bit fields, and RLE8 coded 8-bit images.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgFileLocal.h"
#include "Engine/Gr/Img/ImgMem.h"

namespace
{

enum : unsigned
{
    // These sizes fix the offsets used below: the info header ends at 14 + 40 = 54, where either
    // the three 32-bit masks or the colour table begins.
    BMP_FILE_HEADER = 14,
    BMP_INFO_HEADER = 40,
    BMP_RGB = 0,
    BMP_RLE8 = 1,
    BMP_BITFIELDS = 3,
    BMP_MASK_BYTES = 12,
    BMP_TABLE_BYTES = 1024,
    RGB_ALIGNMENT = 4,
    BMP_OFFSET_COMPRESSED = BMP_FILE_HEADER + BMP_INFO_HEADER + BMP_TABLE_BYTES, // 1,078
};

// What the parser hands to the reader. It is filled only after the layout checks pass, so the
// reader can index the file with these values without testing them again.
struct IImgBmpHeader
{
    unsigned format;
    Coord2u dims;
    // Bits per texel in the file, which may exceed those of format: a 32-bit uncoded file is read
    // as RGB888.
    unsigned bitCount;
    unsigned compression;
    uint32_t offsetBits;
    uint32_t headersEnd; // end of the info header and masks: the colour table starts here
    uint64_t stride;
};

// Parses and checks the headers. `logged` is false while the data is not a BMP at all.
bool IImgBmpParse(const uint8_t* p, size_t bytes, IImgBmpHeader* h)
{
    // The fixed fields read below end at byte 30. Failing here stays silent, since the data may
    // simply be another file type.
    if (bytes < 30 || ImgLoad16(p) != 0x4D42)
        return false;
    const uint32_t biSize = ImgLoad32(p + 14);
    // At least 16 bytes are needed to include the bit count at offset 28, which also refuses the
    // old 12-byte header. The 64-bit sum keeps a huge biSize from wrapping past the test.
    VY_CHECK(biSize >= 16 && (uint64_t)BMP_FILE_HEADER + biSize <= bytes, false);
    // The stored size must match exactly, so trailing bytes are refused. Together with the check
    // above it also keeps 14 + biSize within 32 bits in the sums that follow.
    VY_CHECK(ImgLoad32(p + 2) == bytes, false);
    VY_CHECK(ImgLoad16(p + 6) == 0 && ImgLoad16(p + 8) == 0, false);
    const uint32_t offsetBits = ImgLoad32(p + 10);
    VY_CHECK(offsetBits >= BMP_FILE_HEADER + biSize && offsetBits <= bytes, false);
    VY_CHECK(ImgLoad16(p + 26) == 1, false);
    const unsigned bitCount = ImgLoad16(p + 28);
    VY_CHECK(bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32, false);
    // Signed in the file; top-down images (negative height) are not read.
    const int32_t width = (int32_t)ImgLoad32(p + 18), height = (int32_t)ImgLoad32(p + 22);
    VY_CHECK(width > 0 && height > 0 && width <= (int32_t)IMG_MAX_DIMENSION &&
                 height <= (int32_t)IMG_MAX_DIMENSION,
             false);

    unsigned compression = BMP_RGB;
    uint32_t sizeImage = 0, clrUsed = 0;
    // Shorter headers lack these fields and keep the defaults: uncoded, with no stated image size
    // or colour count.
    if (biSize >= BMP_INFO_HEADER)
    {
        compression = ImgLoad32(p + 30);
        VY_CHECK(compression == BMP_RGB || (compression == BMP_RLE8 && bitCount == 8) ||
                     compression == BMP_BITFIELDS,
                 false);
        sizeImage = ImgLoad32(p + 34);
        clrUsed = ImgLoad32(p + 46);
    }

    uint32_t headersEnd = BMP_FILE_HEADER + biSize;
    unsigned format;
    if (compression == BMP_BITFIELDS)
    {
        VY_CHECK(bytes >= 66, false);
        // The file stores red, green, blue from offset 54, while ImgChannelMasks is initialised
        // here as blue, green, red, alpha. The alpha mask at 66 is read only if the header is long
        // enough to contain it.
        ImgChannelMasks masks = {ImgLoad32(p + 62), ImgLoad32(p + 58), ImgLoad32(p + 54), 0};
        if (biSize >= 56)
            masks.alpha = ImgLoad32(p + 66);
        // With the 40-byte header the masks follow it, which moves the colour table to 54 + 12 =
        // 66. The offset must then be checked again, or the table size computed from it could wrap
        // below zero.
        if (biSize == BMP_INFO_HEADER)
            headersEnd += BMP_MASK_BYTES;
        VY_CHECK(offsetBits >= headersEnd, false);
        // An 8-bit file marked as bit fields but with a colour count and no masks is taken as
        // paletted.
        if (bitCount == 8 && clrUsed && !masks.blue && !masks.green && !masks.red && !masks.alpha)
            format = GR_FORMAT_P8;
        else
        {
            format = ImgFileFindByMasks(masks, false);
            // The format may not be wider than the file's texel, because the reader copies the
            // format's bytes out of each one.
            VY_CHECK(format < GR_FORMATS && ImgFmtGetBitCount(format) <= bitCount, false);
        }
    }
    else
        format = bitCount == 8    ? GR_FORMAT_P8
                 : bitCount == 16 ? GR_FORMAT_RGB555
                                  : GR_FORMAT_RGB888;

    if (format == GR_FORMAT_P8)
    {
        VY_CHECK(biSize >= BMP_INFO_HEADER, false);
        // Checks the stated colour count against the gap before the pixels. A count of 0 passes,
        // and the reader sizes the table from the gap itself.
        VY_CHECK(offsetBits - headersEnd >= 4 * (uint64_t)clrUsed, false);
    }
    VY_CHECK((uint64_t)offsetBits + sizeImage <= bytes, false);

    // Rows are padded to 4 bytes: 5 texels of 24 bits take 15 bytes, and (15 + 3) & ~3 gives 16.
    h->stride = ((uint64_t)bitCount * (uint32_t)width / 8 + 3) & ~(uint64_t)3;
    const uint64_t data = bytes - offsetBits;
    // Coded data has no fixed size per row, so the dimensions are held to a maximum ratio of
    // texels to data bytes. This keeps a tiny file from claiming a huge image.
    if (compression == BMP_RLE8)
        VY_CHECK((uint64_t)width * (uint32_t)height <= data * IMG_BMP_RLE_MAX_RATIO, false);
    else
    {
        // Uncoded files may leave the image size at 0. If it is given, it must hold all rows, and
        // the bytes really present must hold them in either case.
        if (sizeImage)
            VY_CHECK((uint64_t)height * h->stride <= sizeImage, false);
        VY_CHECK((uint64_t)height * h->stride <= data, false);
    }

    h->format = format;
    h->dims = {(uint32_t)width, (uint32_t)height};
    h->bitCount = bitCount;
    h->compression = compression;
    h->offsetBits = offsetBits;
    h->headersEnd = headersEnd;
    return ImgMemCheckDims(format, h->dims, 1);
}

// The RLE8 position: x from the left, y from the bottom row.
struct IImgBmpCursor
{
    // While decoding goes on, x < dims.x and y < dims.y. A finished image has y == dims.y, and
    // nothing may be written from that position.
    uint32_t x, y;
    bool active; // the current row was started by an end-of-line code (row 0 by the start)
};

// Moves the position by n texels, row by row. True when the image is complete.
bool IImgBmpAdvance(IImgBmpCursor* c, uint64_t n, Coord2u dims)
{
    // Treats the image as one line of texels. With 4 x 2 texels, one step from x = 3, y = 0 gives
    // position 4, hence x = 0, y = 1 and an inactive row.
    const uint64_t pos = (uint64_t)c->y * dims.x + c->x + n;
    if (pos >= (uint64_t)dims.x * dims.y)
    {
        c->y = dims.y;
        c->x = 0;
        return true;
    }
    const uint32_t y = (uint32_t)(pos / dims.x);
    if (y != c->y)
        c->active = false;
    c->y = y;
    c->x = (uint32_t)(pos % dims.x);
    return false;
}

// Writes `n` texels of `value` (or of `literal` when given) from the position; the position
// moves only while the current row is active. True when the image is complete.
bool IImgBmpPut(IImgBmpCursor* c, uint8_t* bits, Coord2u dims, unsigned n, uint8_t value,
                const uint8_t* literal)
{
    // Texels beyond the row's end are dropped rather than wrapped: the step that enters the next
    // row clears active, and drawing waits for an end of line or a delta.
    for (unsigned i = 0; i < n && c->active; ++i)
    {
        // Row 0 of the file is the bottom one, so it lands in the last row of the top-down level.
        bits[(size_t)(dims.y - 1 - c->y) * dims.x + c->x] = literal ? literal[i] : value;
        if (IImgBmpAdvance(c, 1, dims))
            return true;
    }
    return false;
}

// Fills n texels with `value`, moving the position. True when the image is complete.
bool IImgBmpFill(IImgBmpCursor* c, uint8_t* bits, Coord2u dims, uint64_t n, uint8_t value)
{
    // Unlike IImgBmpPut this ignores active and crosses rows, one MemSet per row. The caller must
    // start inside the image and stop once true is returned.
    while (n)
    {
        const uint32_t inRow = dims.x - c->x;
        const uint32_t k = n < inRow ? (uint32_t)n : inRow;
        MemSet(bits + (size_t)(dims.y - 1 - c->y) * dims.x + c->x, value, k);
        n -= k;
        if (IImgBmpAdvance(c, k, dims))
            return true;
    }
    return false;
}

// Decodes RLE8 data into a top-down P 8 level. False (logged) when the data ends first.
bool IImgBmpDecodeRle8(uint8_t* bits, const uint8_t* data, const uint8_t* dataEnd, Coord2u dims)
{
    IImgBmpCursor c = {0, 0, true};
    const uint8_t* p = data;
    while (dataEnd - p >= 2)
    {
        const unsigned n = p[0], v = p[1];
        p += 2;
        if (n)
        {
            // A nonzero first byte is a run length; zero introduces the codes handled in the
            // switch.
            if (IImgBmpPut(&c, bits, dims, n, (uint8_t)v, nullptr))
                return true;
            continue;
        }
        switch (v)
        {
        case 0: // end of line
            // A run that exactly filled its row has already moved to x = 0 of the next one and
            // left it inactive, so this code only activates that row. If the row was active and
            // empty, it is filled with 0xFF, which is how two codes in succession leave a blank
            // row.
            if (c.x || c.active)
            {
                if (IImgBmpFill(&c, bits, dims, dims.x - c.x, 0xFF))
                    return true;
            }
            c.active = true;
            break;
        case 1: // end of bitmap
            // The count covers the whole image and so always reaches its end from any position;
            // the fill stops there by itself.
            IImgBmpFill(&c, bits, dims, (uint64_t)dims.x * dims.y, 0xFF);
            return true;
        case 2: // delta
        {
            VY_CHECK(dataEnd - p >= 2, false);
            // Right and up steps become one linear distance: with 10 texels a row, a delta of 2
            // and 1 skips 12. Skipped texels become index 0, not the 0xFF used after an early end
            // of line.
            const uint64_t skip = p[0] + (uint64_t)p[1] * dims.x;
            p += 2;
            if (IImgBmpFill(&c, bits, dims, skip, 0))
                return true;
            // A delta places the position: drawing goes on where it lands.
            c.active = true;
            break;
        }
        default: // absolute group, padded to a whole byte pair
        {
            const size_t padded = v + (v & 1);
            // Only the literals themselves are required. A last group may lack its padding byte,
            // so the advance below is limited to the data that is left.
            VY_CHECK((size_t)(dataEnd - p) >= v, false);
            if (IImgBmpPut(&c, bits, dims, v, 0, p))
                return true;
            p += (size_t)(dataEnd - p) < padded ? (size_t)(dataEnd - p) : padded;
            break;
        }
        }
    }
    IMG_FILE_FAIL("RLE8 data ends before the image is complete", false);
}

// Emits a group of literal texels: one or two as runs of 1, more as an absolute group.
void IImgBmpEmitGroup(ImgByteSink* out, const uint8_t* group, unsigned n)
{
    // Counts 0, 1 and 2 after a zero byte mean end of line, end of bitmap and delta, so short
    // groups cannot be absolute. Texels 7, 9 become the bytes 1, 7, 1, 9; an empty group writes
    // nothing.
    if (n < 3)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            out->Put(1);
            out->Put(group[i]);
        }
        return;
    }
    out->Put(0);
    out->Put((uint8_t)n);
    out->Put(group, n);
    if (n & 1)
        out->Put(0);
}

// Codes a top-down P 8 level as RLE8, bottom row first. Returns the bytes written, or the whole
// space when the coded form does not fit.
size_t IImgBmpEncodeRle8(uint8_t* out, uint8_t* outEnd, const uint8_t* source, Coord2u dims)
{
    ImgByteSink sink = {out, outEnd};
    for (uint32_t y = dims.y; y-- > 0 && !sink.full;)
    {
        const uint8_t* row = source + (size_t)y * dims.x;
        uint32_t group = 0, groupStart = 0;
        for (uint32_t x = 0; x < dims.x;)
        {
            uint32_t run = 1;
            // Runs stay within a row and within 255, the largest count a byte can hold.
            while (x + run < dims.x && run < 255 && row[x + run] == row[x])
                ++run;
            // Shorter repeats join the literal group one texel at a time. The pending group is
            // written before the run to keep the texels in order.
            if (run >= 4)
            {
                IImgBmpEmitGroup(&sink, row + groupStart, group);
                group = 0;
                sink.Put((uint8_t)run);
                sink.Put(row[x]);
                x += run;
                continue;
            }
            if (!group)
                groupStart = x;
            ++group;
            ++x;
            // Flushing at the row's end leaves no group open when the next row starts. The limit
            // of 254 fits the count byte and is even, so a full group needs no padding.
            if (x == dims.x || group == 254)
            {
                IImgBmpEmitGroup(&sink, row + groupStart, group);
                group = 0;
            }
        }
        sink.Put(0);
        // The image's top row is coded last and closes with the end of bitmap code, the others
        // with an end of line.
        sink.Put(y ? 0 : 1);
    }
    return sink.full ? (size_t)(outEnd - out) : (size_t)(sink.pos - out);
}

bool IImgBmpWriteFile(const void* const* levelTable, const uint32_t* palette, unsigned format,
                      Coord2u dims, unsigned levels, TArray<uint8_t>* array, bool rle)
{
    const unsigned cls = ImgFmtClassify(format);
    if (levels != 1 || !(cls & (IMG_FMT_PACKED_COLOR | IMG_FMT_PALETTED)) ||
        ((cls & IMG_FMT_PACKED_COLOR) && (cls & IMG_FMT_ALPHA)))
        return false;
    if (!dims.x || !dims.y || dims.x > IMG_MAX_DIMENSION || dims.y > IMG_MAX_DIMENSION)
        return false;
    const bool paletted = format == GR_FORMAT_P8;
    if (paletted && !palette)
        return false;
    // RGB888 and RGB555 are what the parser assumes for uncoded 24-bit and 16-bit files, so only
    // other packed formats need masks.
    const bool masks = (cls & IMG_FMT_PACKED_COLOR) && format != GR_FORMAT_RGB888 &&
                       format != GR_FORMAT_RGB555;
    const unsigned bits = ImgFmtGetBitCount(format);
    const unsigned header = BMP_FILE_HEADER + BMP_INFO_HEADER + (masks ? (unsigned)BMP_MASK_BYTES : 0u) +
                            (paletted ? (unsigned)BMP_TABLE_BYTES : 0u);
    // Uncoded pixels start on a multiple of 4: headers of 54, 66 and 1,078 bytes give 56, 68 and
    // 1,080.
    const unsigned offset = (header + 3) & ~3u;
    const uint64_t stride = ((uint64_t)dims.x * bits / 8 + 3) & ~(uint64_t)3;
    if (!ImgFileSetCount(array, offset + stride * dims.y))
        return false;
    uint8_t* p = array->Ptr();
    // Clears the reserved fields, which the parser requires to be 0, and the header fields not set
    // below.
    MemZero(p, offset);
    ImgStore16(p, 0x4D42);
    ImgStore32(p + 14, BMP_INFO_HEADER);
    ImgStore32(p + 18, dims.x);
    ImgStore32(p + 22, dims.y);
    ImgStore16(p + 26, 1);
    ImgStore16(p + 28, (uint16_t)bits);
    if (masks)
    {
        ImgChannelMasks m;
        ImgFileGetMasks(format, &m);
        ImgStore32(p + 54, m.red);
        ImgStore32(p + 58, m.green);
        ImgStore32(p + 62, m.blue);
    }
    if (paletted)
    {
        ImgStore32(p + 46, 256);
        ImgStore32(p + 50, 256);
        for (unsigned i = 0; i < 256; ++i)
            ImgStore32(p + 54 + 4 * i, palette[i] & 0x00FFFFFFu);
    }

    const uint8_t* source = (const uint8_t*)levelTable[0];
    unsigned dataOffset = offset, compression = masks ? BMP_BITFIELDS : BMP_RGB;
    bool coded = false;
    if (rle && bits == 8)
    {
        ASSERT_TEXT(header == BMP_OFFSET_COMPRESSED, "offset == imageOffsetCompressed");
        uint8_t* space = p + BMP_OFFSET_COMPRESSED;
        uint8_t* spaceEnd = array->Ptr() + array->Count();
        const size_t n = IImgBmpEncodeRle8(space, spaceEnd, source, dims);
        // Coding is tried in place, in the room reserved for the uncoded form. It is kept only if
        // it ends before that room does; a full sink returns the whole space, fails this test and
        // leads to the uncoded rows below.
        if (space + n < spaceEnd)
        {
            array->Trim((unsigned)(BMP_OFFSET_COMPRESSED + n));
            dataOffset = BMP_OFFSET_COMPRESSED;
            compression = BMP_RLE8;
            coded = true;
        }
    }
    if (!coded)
    {
        const size_t rowBytes = (size_t)dims.x * bits / 8;
        for (uint32_t y = 0; y < dims.y; ++y)
        {
            uint8_t* row = p + offset + stride * y;
            MemCopy(row, source + rowBytes * (dims.y - 1 - y), rowBytes);
            MemZero(row + rowBytes, (size_t)(stride - rowBytes));
        }
    }
    // These fields depend on the final size, so they are written after any Trim, through a pointer
    // fetched again.
    p = array->Ptr();
    ImgStore32(p + 2, array->Count());
    ImgStore32(p + 10, dataOffset);
    ImgStore32(p + 30, compression);
    ImgStore32(p + 34, array->Count() - dataOffset);
    return true;
}

} // namespace

bool ImgBmpProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    return ImgFileProbeOneLevel(IImgBmpParse, data, bytes, format, dims, levels);
}

bool ImgBmpRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette)
{
    ASSERT(levels == 1);
    const uint8_t* p = (const uint8_t*)data;
    IImgBmpHeader h;
    if (!ImgFileParseFor(IImgBmpParse, p, bytes, format, dims, &h))
        return false;
    if (palette)
    {
        // Entries come from the gap between headers and pixels: (1,080 - 54) / 4 = 256 for files
        // written here. Missing entries become opaque black, extra ones are ignored, and the
        // file's top byte is replaced by full alpha.
        const uint32_t entries = (h.offsetBits - h.headersEnd) / 4;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = i < entries ? 0xFF000000u | (ImgLoad32(p + h.headersEnd + 4 * i) & 0xFFFFFFu)
                                     : 0xFF000000u;
    }
    uint8_t* bits = (uint8_t*)levelTable[0];
    const unsigned destBpp = ImgFmtGetBitCount(format) / 8;
    if (h.compression == BMP_RLE8)
    {
        ASSERT_TEXT(destBpp == 1, "destBpp == 1");
        return IImgBmpDecodeRle8(bits, p + h.offsetBits, p + bytes, dims);
    }
    const unsigned sourceBpp = h.bitCount / 8;
    const uint8_t* row = p + h.offsetBits;
    for (uint32_t y = 0; y < dims.y; ++y, row += h.stride)
    {
        uint8_t* dest = bits + (size_t)(dims.y - 1 - y) * dims.x * destBpp;
        // Equal sizes copy the row whole, leaving out its padding. Otherwise only the first
        // destBpp bytes of each texel are kept, such as 3 of 4 for RGB888 in a 32-bit file.
        if (sourceBpp == destBpp)
            MemCopy(dest, row, (size_t)dims.x * destBpp);
        else
            for (uint32_t x = 0; x < dims.x; ++x)
                MemCopy(dest + (size_t)x * destBpp, row + (size_t)x * sourceBpp, destBpp);
    }
    return true;
}

bool ImgBmpWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    return IImgBmpWriteFile(levelTable, palette, format, dims, levels, array, false);
}

// Asks for coding but does not guarantee it: levels that are not 8 bits, or that do not shrink,
// are written uncoded and still return true.
bool ImgBmpWriteRle(const void* const* levelTable, const uint32_t* palette, unsigned format,
                    Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    return IImgBmpWriteFile(levelTable, palette, format, dims, levels, array, true);
}
