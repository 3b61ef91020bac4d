// TGA files: colour-mapped, true-colour and grey images, raw or run-length coded, with the
// version-2 footer.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgFileLocal.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace
{

// Sizes are in bytes. TGA_TYPE_RLE is a bit on top of the base type, so a coded true-colour file
// has type 10.
enum : unsigned
{
    TGA_HEADER = 18,
    TGA_FOOTER = 26,
    TGA_TYPE_MAPPED = 1,
    TGA_TYPE_TRUE = 2,
    TGA_TYPE_GREY = 3,
    TGA_TYPE_RLE = 8,
    TGA_DESC_RIGHT_TO_LEFT = 0x10,
    TGA_DESC_TOP_TO_BOTTOM = 0x20,
    TGA_PACKET_RUN = 0x80,
    TGA_PACKET_MAX = 128,
};

const char s_tgaSignature[18] = "TRUEVISION-XFILE."; // with its zero byte

struct IImgTgaHeader
{
    unsigned format;
    Coord2u dims;
    unsigned descriptor;
    bool coded;
    size_t mapOffset; // the colour map, when there is one
    unsigned mapFirst, mapLength, mapBits;
    size_t dataOffset;
    // End of the space pixel data may use: the footer, extension area or developer area, whichever
    // starts first, or else the end of the file.
    size_t termOffset;
};

// Checks the header against the file size and works out where the parts lie: header, id, colour
// map, pixels, optional areas, footer. It fills h as it goes, so after a false return h is partly
// set and must not be used.
bool IImgTgaParse(const uint8_t* p, size_t bytes, IImgTgaHeader* h)
{
    if (bytes < TGA_HEADER)
        return false;
    // The low three bits are the base type; the run-length bit next to them goes into h->coded
    // further down.
    const unsigned idLength = p[0], mapType = p[1], type = p[2] & 7, depth = p[16];
    // The header has no signature: a probe that fails here is silent, since every other format
    // reaches it last.
    const bool hasMap = mapType & 1;
    if (type == TGA_TYPE_MAPPED)
    {
        if (!hasMap || depth != 8)
            return false;
    }
    else if (type == TGA_TYPE_TRUE)
    {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return false;
    }
    else if (type != TGA_TYPE_GREY || depth != 8)
        return false;
    // The alpha bit count later separates A8 from L8 and ARGB1555 from RGB555, so an impossible
    // count is refused here.
    const unsigned alphaBits = p[17] & 15;
    if (alphaBits > depth || alphaBits > 8)
        return false;
    if ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1)
        return false;

    h->mapFirst = ImgLoad16(p + 3);
    h->mapLength = ImgLoad16(p + 5);
    h->mapBits = p[7];
    size_t mapBytes = 0;
    if (hasMap)
    {
        // Entry i goes to palette[mapFirst + i], so the range has to end within 256 entries: first
        // 16 with length 240 just fits.
        VY_CHECK(h->mapLength >= 1 && h->mapFirst + h->mapLength <= 256, false);
        VY_CHECK(h->mapBits == 15 || h->mapBits == 16 || h->mapBits == 24 || h->mapBits == 32, false);
        mapBytes = (size_t)h->mapLength * ((h->mapBits + 7) / 8);
    }
    h->dims = {ImgLoad16(p + 12), ImgLoad16(p + 14)};
    VY_CHECK(h->dims.x && h->dims.y, false);
    h->coded = p[2] & TGA_TYPE_RLE;
    // Both sides can reach 65535, which at 4 bytes per texel is about 17 GB, so the product needs
    // 64 bits.
    const uint64_t pixelBytes = (uint64_t)h->dims.x * h->dims.y * ((depth + 7) / 8);
    // The length of a coded stream is not known from the header, so for coded files just the parts
    // before the pixels are required at this point.
    const uint64_t required = TGA_HEADER + idLength + mapBytes + (h->coded ? 0 : pixelBytes);
    VY_CHECK(bytes >= required, false);

    h->termOffset = bytes;
    // The footer is recognised by its last 18 bytes; the 8 bytes before them are the offsets of
    // the extension and developer areas.
    if (bytes > TGA_FOOTER && MemCmp(p + bytes - sizeof(s_tgaSignature), s_tgaSignature,
                                     sizeof(s_tgaSignature)) == 0)
    {
        VY_CHECK(bytes >= required + TGA_FOOTER, false);
        const uint32_t ext = ImgLoad32(p + bytes - TGA_FOOTER);
        const uint32_t dev = ImgLoad32(p + bytes - TGA_FOOTER + 4);
        VY_CHECK(ext <= bytes && dev <= bytes, false);
        // An offset of 0 means the area is absent. Any other offset must lie behind the header,
        // map and raw pixels, or the area would overlap them.
        VY_CHECK((!ext || ext >= required) && (!dev || dev >= required), false);
        h->termOffset = bytes - TGA_FOOTER;
        if (ext && ext < h->termOffset)
            h->termOffset = ext;
        if (dev && dev < h->termOffset)
            h->termOffset = dev;
    }

    // With depth 8 and no mapped type, the alpha bit count alone decides between A8 and L8, for
    // true-colour and grey files alike.
    if (type == TGA_TYPE_MAPPED)
        h->format = GR_FORMAT_P8;
    else if (depth == 8)
        h->format = alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    else if (type != TGA_TYPE_TRUE)
        return false;
    else if (depth == 15)
        h->format = GR_FORMAT_RGB555;
    else if (depth == 16)
        h->format = alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
    else if (depth == 24)
        h->format = GR_FORMAT_RGB888;
    else
        h->format = GR_FORMAT_ARGB8888;
    h->descriptor = p[17];
    h->mapOffset = TGA_HEADER + idLength;
    h->dataOffset = h->mapOffset + mapBytes;
    if (h->coded)
    {
        VY_CHECK(h->dataOffset <= h->termOffset, false);
        // Ties the claimed dims to the coded bytes present, so a tiny file cannot announce a huge
        // image. The check before it keeps the unsigned subtraction from wrapping.
        VY_CHECK(pixelBytes <= (uint64_t)(h->termOffset - h->dataOffset) * IMG_TGA_RLE_MAX_RATIO, false);
    }
    return ImgMemCheckDims(h->format, h->dims, 1);
}

// Sets all 256 ARGB entries; those the file's map does not cover stay opaque black. The caller
// must have checked that first + length is at most 256.
void IImgTgaReadColorMap(uint32_t* palette, const uint8_t* map, unsigned first, unsigned length,
                         unsigned bits)
{
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u;
    const unsigned entryBytes = (bits + 7) / 8;
    for (unsigned i = 0; i < length; ++i, map += entryBytes)
    {
        uint32_t c;
        if (bits == 15 || bits == 16)
        {
            const uint32_t v = ImgLoad16(map);
            c = EQ_UP(8, 5, (v >> 10) & 31) << 16 | EQ_UP(8, 5, (v >> 5) & 31) << 8 |
                EQ_UP(8, 5, v & 31);
            // 15-bit entries are opaque, while 16-bit ones take alpha from the top bit: 0xFC00
            // becomes opaque red and 0x7C00 transparent red.
            c |= (bits == 15 || (v & 0x8000)) ? 0xFF000000u : 0;
        }
        else if (bits == 24)
            c = 0xFF000000u | (uint32_t)map[2] << 16 | (uint32_t)map[1] << 8 | map[0];
        else
            c = ImgLoad32(map);
        palette[first + i] = c;
    }
}

// Codes the texels as run-length packets, bottom row first, packets running across rows.
// Returns the bytes written, or the whole space when the coded form does not fit.
size_t IImgTgaEncodeRle(uint8_t* out, uint8_t* outEnd, const uint8_t* source, unsigned bpp,
                        Coord2u dims)
{
    ImgByteSink sink = {out, outEnd};
    const uint64_t total = (uint64_t)dims.x * dims.y;
    // Maps position i in file order, bottom row first, to memory, where the top row is first. In a
    // 4 x 3 image i = 5 is memory row 1, column 1.
    auto texel = [&](uint64_t i) {
        const uint64_t row = dims.y - 1 - i / dims.x;
        return source + (row * dims.x + i % dims.x) * bpp;
    };
    // The count byte of the raw packet still open in the output, or null when the next single
    // texel has to start a new one.
    uint8_t* rawCount = nullptr;
    for (uint64_t i = 0; i < total && !sink.full;)
    {
        const uint8_t* t = texel(i);
        unsigned more = 0;
        // A packet head stores its count minus 1 in seven bits, so at most 127 repeats are added:
        // 300 equal texels become runs of 128, 128 and 44.
        while (more < TGA_PACKET_MAX - 1 && i + more + 1 < total &&
               MemCmp(texel(i + more + 1), t, bpp) == 0)
            ++more;
        if (more)
        {
            sink.Put((uint8_t)(TGA_PACKET_RUN | more));
            sink.Put(t, bpp);
            // The run now lies behind the open raw packet, so that packet can't be extended any
            // more.
            rawCount = nullptr;
            i += more + 1;
            continue;
        }
        // The count byte already written is raised in place until it reads 127, which means 128
        // texels. One-byte texels A A B C come out as 0x81 A 0x01 B C.
        if (rawCount && *rawCount < TGA_PACKET_MAX - 1)
            ++*rawCount;
        else
        {
            // The address is taken before Put moves the position. Without room it stays null, so
            // no later increment writes past the end.
            rawCount = sink.pos < sink.end ? sink.pos : nullptr;
            sink.Put(0);
        }
        sink.Put(t, bpp);
        ++i;
    }
    // Reporting the whole space makes the caller's "coded < pixelBytes" test fail, which selects
    // raw rows.
    return sink.full ? (size_t)(outEnd - out) : (size_t)(sink.pos - out);
}

// Writes `count` copies of one texel.
void IImgTgaFill(uint8_t* out, const uint8_t* texel, unsigned bpp, uint32_t count)
{
    // Sizes 1, 2 and 4 store whole texels; the default case serves the 3-byte texels of RGB888.
    switch (bpp)
    {
    case 1: MemSet(out, *texel, count); return;
    case 2:
    {
        const uint16_t v = ImgLoad16(texel);
        for (uint32_t i = 0; i < count; ++i)
            ImgStore16(out + 2 * i, v);
        return;
    }
    case 4:
    {
        const uint32_t v = ImgLoad32(texel);
        for (uint32_t i = 0; i < count; ++i)
            ImgStore32(out + 4 * i, v);
        return;
    }
    default:
        for (uint32_t i = 0; i < count; ++i, out += 3)
        {
            out[0] = texel[0];
            out[1] = texel[1];
            out[2] = texel[2];
        }
    }
}

} // namespace

bool ImgTgaProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    // Hands over the same parser that ImgTgaRead runs, so probing and reading apply the same
    // header checks.
    return ImgFileProbeOneLevel(IImgTgaParse, data, bytes, format, dims, levels);
}

// Decodes into levelTable[0], with the top row first and texels left to right whatever the file's
// orientation. A null palette skips the colour map. A coded file that breaks off midway returns
// false with some rows already written.
bool ImgTgaRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette)
{
    ASSERT(levels == 1);
    const uint8_t* p = (const uint8_t*)data;
    IImgTgaHeader h;
    // Not ImgFileParseFor: sharing it moves the run-length loop below onto other registers and
    // costs it about a tenth of its speed.
    VY_CHECK(IImgTgaParse(p, bytes, &h), false);
    // All copies below are sized by the caller's format and dims, so a file that parses to
    // anything else is refused before a texel is written.
    VY_CHECK(h.format == format && h.dims.x == dims.x && h.dims.y == dims.y, false);
    if (palette)
    {
        if (h.mapBits)
            IImgTgaReadColorMap(palette, p + h.mapOffset, h.mapFirst, h.mapLength, h.mapBits);
        else
            for (unsigned i = 0; i < 256; ++i)
                palette[i] = 0xFF000000u;
    }

    const unsigned bpp = ImgFmtGetBitCount(format) / 8;
    const size_t bytesPerScanLine = (size_t)dims.x * bpp;
    uint8_t* bits = (uint8_t*)levelTable[0];
    const bool topDown = h.descriptor & TGA_DESC_TOP_TO_BOTTOM;
    // File row k goes to memory row k (top-down files) or height - 1 - k.
    auto memRow = [&](uint32_t fileRow) {
        return bits + (size_t)(topDown ? fileRow : dims.y - 1 - fileRow) * bytesPerScanLine;
    };

    const uint8_t* source = p + h.dataOffset;
    const uint8_t* term = p + h.termOffset;
    if (!h.coded)
    {
        // Measured again with the texel size in memory, because the parser used the depth stated
        // in the file.
        VY_CHECK(h.dataOffset + (uint64_t)dims.y * bytesPerScanLine <= h.termOffset, false);
        for (uint32_t y = 0; y < dims.y; ++y, source += bytesPerScanLine)
            MemCopy(memRow(y), source, bytesPerScanLine);
    }
    else
    {
        // The position in file order; it carries over from packet to packet, since packets may
        // cross row ends.
        uint32_t y = 0, x = 0;
        uint8_t* row = memRow(0);
        while (y < dims.y)
        {
            // The smallest packet is a head byte and one texel, which is 4 bytes for RGB888.
            VY_CHECK(term - source >= 1 + (ptrdiff_t)bpp, false);
            const unsigned head = *source++;
            // The low seven bits hold the count minus 1: 0x83 is a run of 4 texels, 0x03 is 4 raw
            // texels.
            uint32_t count = (head & 0x7F) + 1u;
            const bool run = head & TGA_PACKET_RUN;
            if (!run)
                VY_CHECK((size_t)(term - source) >= (size_t)count * bpp, false);
            const uint8_t* value = source;
            // Steps over the whole payload at once, one texel for a run or count texels for a raw
            // packet; value keeps its start for the copying.
            source += run ? bpp : (size_t)count * bpp;
            // A packet that goes on past the last row is cut there and its surplus texels are
            // dropped.
            while (count && y < dims.y)
            {
                // The part of the packet that fits in this row: at x = 7 of 10, a count of 5 gives
                // 3 texels here and 2 in the next row.
                const uint32_t k = count < dims.x - x ? count : dims.x - x;
                uint8_t* out = row + (size_t)x * bpp;
                if (!run)
                {
                    MemCopy(out, value, (size_t)k * bpp);
                    value += (size_t)k * bpp;
                }
                else
                    IImgTgaFill(out, value, bpp, k);
                count -= k;
                x += k;
                if (x == dims.x)
                {
                    x = 0;
                    // The row pointer is fetched just for rows inside the image; for y = dims.y
                    // the bottom-up index would wrap below zero.
                    if (++y < dims.y)
                        row = memRow(y);
                }
            }
        }
    }
    // Mirrors the finished rows in place. The two ends move towards each other, so the middle
    // texel of an odd width stays put and a width of 1 changes nothing.
    if (h.descriptor & TGA_DESC_RIGHT_TO_LEFT)
        for (uint32_t y = 0; y < dims.y; ++y)
        {
            uint8_t* row = bits + (size_t)y * bytesPerScanLine;
            for (uint32_t a = 0, b = dims.x - 1; a < b; ++a, --b)
                for (unsigned c = 0; c < bpp; ++c)
                {
                    const uint8_t t = row[(size_t)a * bpp + c];
                    row[(size_t)a * bpp + c] = row[(size_t)b * bpp + c];
                    row[(size_t)b * bpp + c] = t;
                }
        }
    return true;
}

// Lays out header, optional 256-entry map, pixels with the bottom row first, and footer.
// Run-length coding is tried directly in the output and kept if it is smaller than the raw pixels.
bool ImgTgaWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    unsigned type, depth, descriptor = 0;
    // The descriptor holds the alpha bit count and leaves both orientation bits clear, which means
    // bottom row first, left to right. A8 and L8 files differ in this value alone.
    switch (format)
    {
    case GR_FORMAT_ARGB8888: type = TGA_TYPE_TRUE, depth = 32, descriptor = 8; break;
    case GR_FORMAT_ARGB1555: type = TGA_TYPE_TRUE, depth = 16, descriptor = 1; break;
    case GR_FORMAT_RGB888: type = TGA_TYPE_TRUE, depth = 24; break;
    case GR_FORMAT_RGB555: type = TGA_TYPE_TRUE, depth = 16; break;
    case GR_FORMAT_L8: type = TGA_TYPE_GREY, depth = 8; break;
    case GR_FORMAT_A8: type = TGA_TYPE_GREY, depth = 8, descriptor = 8; break;
    case GR_FORMAT_P8: type = TGA_TYPE_MAPPED, depth = 8, descriptor = 8; break;
    default: return false;
    }
    // The header stores each side in 16 bits.
    if (levels != 1 || !dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF)
        return false;
    if (format == GR_FORMAT_P8 && !palette)
        return false;
    const bool mapAlpha = format == GR_FORMAT_P8 && ImgPalHasAlpha(palette);
    // The map carries alpha only when the palette uses it: 1024 bytes at 32 bits, 768 at 24.
    const unsigned mapBits = format != GR_FORMAT_P8 ? 0 : mapAlpha ? 32 : 24;
    const unsigned mapBytes = mapBits * 256 / 8;
    const unsigned bpp = depth / 8;
    const uint64_t pixelBytes = (uint64_t)dims.x * dims.y * bpp;
    // Reserves the raw size, the largest outcome, so p and the pointers derived from it stay valid
    // until the final Trim.
    if (!ImgFileSetCount(array, TGA_HEADER + mapBytes + pixelBytes + TGA_FOOTER))
        return false;
    uint8_t* p = array->Ptr();
    MemZero(p, TGA_HEADER);
    p[1] = mapBits ? 1 : 0;
    p[2] = (uint8_t)type;
    if (mapBits)
    {
        ImgStore16(p + 5, 256);
        p[7] = (uint8_t)mapBits;
        uint8_t* map = p + TGA_HEADER;
        for (unsigned i = 0; i < 256; ++i)
        {
            const uint32_t c = palette[i];
            *map++ = (uint8_t)c;
            *map++ = (uint8_t)(c >> 8);
            *map++ = (uint8_t)(c >> 16);
            if (mapAlpha)
                *map++ = (uint8_t)(c >> 24);
        }
    }
    ImgStore16(p + 12, (uint16_t)dims.x);
    ImgStore16(p + 14, (uint16_t)dims.y);
    p[16] = (uint8_t)depth;
    p[17] = (uint8_t)descriptor;

    const uint8_t* source = (const uint8_t*)levelTable[0];
    uint8_t* pixels = p + TGA_HEADER + mapBytes;
    const size_t coded = IImgTgaEncodeRle(pixels, pixels + pixelBytes, source, bpp, dims);
    size_t used;
    if (coded < pixelBytes)
    {
        p[2] |= TGA_TYPE_RLE;
        used = coded;
    }
    else
    {
        const size_t rowBytes = (size_t)dims.x * bpp;
        // Also overwrites whatever the abandoned coding attempt left in the pixel space.
        for (uint32_t y = 0; y < dims.y; ++y)
            MemCopy(pixels + rowBytes * y, source + rowBytes * (dims.y - 1 - y), rowBytes);
        used = pixelBytes;
    }
    uint8_t* footer = pixels + used;
    // Two zero offsets say that the file has no extension or developer area.
    MemZero(footer, 8);
    MemCopy(footer + 8, s_tgaSignature, sizeof(s_tgaSignature));
    array->Trim((unsigned)(TGA_HEADER + mapBytes + used + TGA_FOOTER));
    return true;
}
