// PCX files (version 5, run-length coded, 8 bits per plane, one or three planes) and DCX files,
// which hold a mip chain as one PCX page per level.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgFileLocal.h"
#include "Engine/Gr/Img/ImgMem.h"

namespace
{

// PCX_FOOTER is one signature byte plus 256 RGB triples: 1 + 768. A coded byte of PCX_RUN or more
// has its two top bits set and carries a count in the low six, hence PCX_RUN_MAX.
enum : unsigned
{
    PCX_HEADER = 128,
    PCX_FOOTER = 769,
    SIGNATURE2 = 12,
    PCX_RUN = 0xC0,
    PCX_RUN_MAX = 63,
    DCX_MAGIC = 0x3ADE68B1,
};

struct IImgPcxHeader
{
    unsigned format;
    Coord2u dims;
    unsigned planes;
    // Offset just past the run-coded data; for P 8 it excludes the palette footer, otherwise it is
    // the file size.
    size_t codedEnd;
};

bool IImgPcxParse(const uint8_t* p, size_t bytes, IImgPcxHeader* h)
{
    if (bytes < PCX_HEADER || p[0] != 10 || p[1] < 5 || p[2] != 1 || p[3] != 8)
        return false;
    const unsigned xmin = ImgLoad16(p + 4), ymin = ImgLoad16(p + 6);
    const unsigned xmax = ImgLoad16(p + 8), ymax = ImgLoad16(p + 10);
    VY_CHECK(xmin <= xmax && ymin <= ymax && p[64] == 0, false);
    const unsigned planes = p[65], paletteInfo = ImgLoad16(p + 68);
    VY_CHECK(planes == 1 || planes == 3, false);
    // The line length in the file must equal the width, so lines with a padding byte are refused
    // and the reader can use dims.x as the coded line length.
    VY_CHECK(ImgLoad16(p + 66) == xmax - xmin + 1, false);
    VY_CHECK(paletteInfo == 1 || paletteInfo == 2, false);
    h->codedEnd = bytes;
    if (planes == 3)
        h->format = GR_FORMAT_RGB888;
    else if (paletteInfo == 2)
        h->format = GR_FORMAT_L8;
    else
    {
        // A 256-colour file must end in its palette footer.
        VY_CHECK(bytes >= PCX_HEADER + PCX_FOOTER && p[bytes - PCX_FOOTER] == SIGNATURE2, false);
        h->format = GR_FORMAT_P8;
        h->codedEnd = bytes - PCX_FOOTER;
    }
    h->planes = planes;
    h->dims = {xmax - xmin + 1, ymax - ymin + 1};
    // Each plane line needs at least one byte per full run of 63.
    const uint64_t coded = h->codedEnd - PCX_HEADER;
    // For 640 x 480 in one plane that is 11 * 480 = 5280 bytes; a header claiming far more pixels
    // than the data can code fails here, before a pixel is read.
    VY_CHECK((uint64_t)planes * h->dims.y * ((h->dims.x + PCX_RUN_MAX - 1) / PCX_RUN_MAX) <= coded,
             false);
    return ImgMemCheckDims(h->format, h->dims, 1);
}

// Decodes one page into levelTable[0], rows packed without padding. The header is parsed again and
// must match the caller's format and size, because the writes are bounded by dims alone. A failure
// midway leaves the level partly written and the palette untouched.
bool IImgPcxReadPage(const uint8_t* p, size_t bytes, unsigned format, Coord2u dims,
                     void* const* levelTable, uint32_t* palette)
{
    IImgPcxHeader h;
    // Not ImgFileParseFor: sharing it reshuffles the registers of the decoding loop below and
    // moves its speed by a tenth either way, depending on the format.
    VY_CHECK(IImgPcxParse(p, bytes, &h), false);
    VY_CHECK(h.format == format && h.dims.x == dims.x && h.dims.y == dims.y, false);
    const uint8_t* source = p + PCX_HEADER;
    const uint8_t* end = p + h.codedEnd;
    uint8_t* bits = (uint8_t*)levelTable[0];
    const unsigned n = h.planes;
    for (uint32_t y = 0; y < dims.y; ++y)
    {
        uint8_t* row = bits + (size_t)y * dims.x * n;
        // Each row is stored plane by plane, red first, while the texel holds blue in its lowest
        // byte: with three planes, plane 0 goes to byte 2 and plane 2 to byte 0.
        for (unsigned j = 0; j < n; ++j)
        {
            // The run state starts afresh on every plane line: a run is cut at the line's end.
            uint8_t* out = row + (n - 1 - j);
            for (uint32_t x = 0; x < dims.x;)
            {
                VY_CHECK(source < end, false);
                unsigned b = *source++;
                uint32_t count = 1;
                // C5 10 stands for five bytes of 0x10. A count of zero writes nothing but still
                // uses up two source bytes, so the loop ends at the latest when the data does.
                if (b >= PCX_RUN)
                {
                    count = b & 0x3F;
                    VY_CHECK(source < end, false);
                    b = *source++;
                }
                // With 4 pixels left, a run of 10 writes 4 and the other 6 are dropped.
                if (count > dims.x - x)
                    count = dims.x - x;
                if (n == 1)
                    MemSet(out + x, (int)b, count);
                else
                    for (uint32_t i = 0; i < count; ++i)
                        out[(size_t)(x + i) * n] = (uint8_t)b;
                x += count;
            }
        }
    }
    if (palette && format == GR_FORMAT_P8)
    {
        const uint8_t* footer = p + bytes - PCX_FOOTER + 1;
        for (unsigned i = 0; i < 256; ++i, footer += 3)
            palette[i] = 0xFF000000u | (uint32_t)footer[0] << 16 | (uint32_t)footer[1] << 8 | footer[2];
    }
    return true;
}

// Codes one plane line: runs of equal bytes up to 63, never across the line's end.
void IImgPcxEncodeLine(ImgByteSink* out, const uint8_t* in, unsigned stride, uint32_t width)
{
    for (uint32_t x = 0; x < width;)
    {
        const uint8_t b = in[(size_t)x * stride];
        uint32_t run = 1;
        while (x + run < width && run < PCX_RUN_MAX && in[(size_t)(x + run) * stride] == b)
            ++run;
        // A lone byte below 0xC0 goes out bare. One of 0xC0 or more needs a count even when
        // single, or the reader would take it for a run: C8 becomes C1 C8. The worst case is
        // therefore two bytes per pixel and plane, which ImgPcxWrite relies on for its buffer
        // size.
        if (run > 1 || b >= PCX_RUN)
            out->Put((uint8_t)(PCX_RUN | run));
        out->Put(b);
        x += run;
    }
}

} // namespace

bool ImgPcxProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    return ImgFileProbeOneLevel(IImgPcxParse, data, bytes, format, dims, levels);
}

bool ImgPcxRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette)
{
    ASSERT(levels == 1);
    return IImgPcxReadPage((const uint8_t*)data, bytes, format, dims, levelTable, palette);
}

bool ImgPcxWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    if (levels != 1 || (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
        return false;
    // The line length field has 16 bits and holds the width itself, so 65535 is the limit; the
    // height is stored less one, so 65536 still fits.
    if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0x10000 || (format == GR_FORMAT_P8 && !palette))
        return false;
    const unsigned n = format == GR_FORMAT_RGB888 ? 3 : 1;
    const unsigned footer = n == 1 ? (unsigned)PCX_FOOTER : 0u;
    // Room for the encoder's worst case, cut to the bytes used by Trim at the end.
    if (!ImgFileSetCount(array, (uint64_t)dims.x * dims.y * n * 2 + PCX_HEADER + footer))
        return false;
    uint8_t* p = array->Ptr();
    MemZero(p, PCX_HEADER);
    p[0] = 10;
    p[1] = 5;
    p[2] = 1;
    p[3] = 8;
    ImgStore16(p + 8, (uint16_t)(dims.x - 1));
    ImgStore16(p + 10, (uint16_t)(dims.y - 1));
    ImgStore16(p + 12, 72);
    ImgStore16(p + 14, 72);
    p[65] = (uint8_t)n;
    ImgStore16(p + 66, (uint16_t)dims.x);
    // L 8 and P 8 both have one plane; this word is what lets the parser tell them apart.
    ImgStore16(p + 68, format == GR_FORMAT_L8 ? 2 : 1);

    ImgByteSink sink = {p + PCX_HEADER, p + array->Count()};
    const uint8_t* bits = (const uint8_t*)levelTable[0];
    for (uint32_t y = 0; y < dims.y; ++y)
        for (unsigned j = 0; j < n; ++j)
            IImgPcxEncodeLine(&sink, bits + (size_t)y * dims.x * n + (n - 1 - j), n, dims.x);
    ASSERT(!sink.full);
    if (footer)
    {
        uint8_t* f = sink.pos;
        MemZero(f, PCX_FOOTER);
        f[0] = SIGNATURE2;
        for (unsigned i = 0; i < 256; ++i)
        {
            // L 8 gets a grey ramp: entry 200 is C8C8C8.
            const uint32_t c = format == GR_FORMAT_P8 ? palette[i] : i * 0x010101u;
            f[1 + 3 * i] = (uint8_t)(c >> 16);
            f[2 + 3 * i] = (uint8_t)(c >> 8);
            f[3 + 3 * i] = (uint8_t)c;
        }
        // Header bytes 16 to 63 repeat footer entries 240 to 255, so the footer must be filled
        // first.
        MemCopy(p + 16, f + 1 + 3 * 240, 48);
        sink.pos += PCX_FOOTER;
    }
    array->Trim((unsigned)(sink.pos - p));
    return true;
}

// Walks the offset table up to its zero terminator, or to IMG_DCX_MAX_PAGES entries when there is
// none, then parses every page; one bad page fails the whole file. A page reaches to the next
// offset, the last one to the end of the file.
bool ImgDcxProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    const uint8_t* p = (const uint8_t*)data;
    if (bytes < 12 || ImgLoad32(p) != DCX_MAGIC)
        return false;
    VY_CHECK(ImgLoad32(p + 4) != 0, false);
    unsigned pages = 0;
    uint32_t offsets[IMG_DCX_MAX_PAGES];
    while (pages < IMG_DCX_MAX_PAGES)
    {
        VY_CHECK(4 + 4 * (uint64_t)pages + 4 <= bytes, false);
        const uint32_t offset = ImgLoad32(p + 4 + 4 * pages);
        if (!offset)
            break;
        VY_CHECK(!pages || offset > offsets[pages - 1], false);
        offsets[pages++] = offset;
    }
    IImgPcxHeader first = {};
    Coord2u expect = {};
    unsigned usable = 0;
    for (unsigned k = 0; k < pages; ++k)
    {
        const uint64_t start = offsets[k];
        const uint64_t end = k + 1 < pages ? offsets[k + 1] : bytes;
        VY_CHECK(start >= 4 * (uint64_t)pages + 4 && start < end && end <= bytes, false);
        IImgPcxHeader h;
        VY_CHECK(IImgPcxParse(p + start, (size_t)(end - start), &h), false);
        if (!k)
        {
            first = h;
            expect = h.dims;
        }
        // Every page must share the first one's format and halve its predecessor's size, never
        // below 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        VY_CHECK(h.format == first.format && h.dims.x == expect.x && h.dims.y == expect.y, false);
        expect = {expect.x > 1 ? expect.x >> 1 : 1, expect.y > 1 ? expect.y >> 1 : 1};
        ++usable;
    }
    VY_CHECK(usable, false);
    // Pages past the full chain (repeated 1 x 1 pages) have no level to go to.
    const unsigned chain = ImgCalcLevelCount(first.dims);
    *format = first.format;
    *dims = first.dims;
    *levels = usable < chain ? usable : chain;
    return true;
}

// Probing again validates the offsets that the loop then reads without tests. The caller may ask
// for fewer levels than the file holds. Each page read overwrites the palette, so for P 8 the
// entries of the last level read remain.
bool ImgDcxRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette)
{
    const uint8_t* p = (const uint8_t*)data;
    unsigned probedFormat, probedLevels;
    Coord2u probedDims;
    VY_CHECK(ImgDcxProbe(data, bytes, &probedFormat, &probedDims, &probedLevels), false);
    VY_CHECK(probedFormat == format && probedDims.x == dims.x && probedDims.y == dims.y, false);
    VY_CHECK(levels >= 1 && levels <= probedLevels, false);
    for (unsigned k = 0; k < levels; ++k)
    {
        const uint32_t start = ImgLoad32(p + 4 + 4 * k);
        // After the last offset of a full table this reads past the table, so the value is ignored
        // once k + 1 reaches IMG_DCX_MAX_PAGES.
        const uint32_t next = ImgLoad32(p + 8 + 4 * k);
        const size_t end = next && k + 1 < IMG_DCX_MAX_PAGES ? next : bytes;
        if (!IImgPcxReadPage(p + start, end - start, format, dims, levelTable + k, palette))
            return false;
        dims = {dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1};
    }
    return true;
}

bool ImgDcxWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    if (levels < 1 || levels > IMG_DCX_MAX_PAGES)
        return false;
    // Three levels need 4 + 12 + 4 = 20 bytes, the last four being the zero terminator that
    // SetCountZero supplies; a full table has none.
    const unsigned header = 4 + 4 * levels + (levels < IMG_DCX_MAX_PAGES ? 4 : 0);
    array->SetCountZero(header);
    ImgStore32(array->Ptr(), DCX_MAGIC);
    TArray<uint8_t> page(256);
    for (unsigned k = 0; k < levels; ++k)
    {
        // The page starts at the array's current end, so its offset is stored before Append. Ptr()
        // is fetched anew each time, as growing the array may move its storage.
        ImgStore32(array->Ptr() + 4 + 4 * k, array->Count());
        page.SetCount(0);
        if (!ImgPcxWrite(levelTable + k, palette, format, dims, 1, &page))
            return false;
        if ((uint64_t)array->Count() + page.Count() >= 0x7FFFFFFFu)
            return false;
        array->Append(page.Ptr(), page.Count());
        dims = {dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1};
    }
    return true;
}
