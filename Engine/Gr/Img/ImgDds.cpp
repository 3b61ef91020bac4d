// DDS files: two-dimensional textures and cube maps whose levels lie back to back, copied
// unchanged.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgFileLocal.h"
#include "Engine/Gr/Img/ImgMem.h"

namespace
{

// Bits and sizes that the parser and the writer share. The DDSD bits say which header fields hold
// a value, the DDPF bits how a pixel is described, and the DDSCAPS bits what kind of surface it
// is. DDSCAPS2_CUBE_FACES is six bits, one for each face.
enum : uint32_t
{
    // The 4-byte magic word plus the 124-byte header; the field offsets below count from the magic
    // word.
    DDS_HEADER_BYTES = 128,
    DDSD_CAPS = 0x1,
    DDSD_HEIGHT = 0x2,
    DDSD_WIDTH = 0x4,
    DDSD_PITCH = 0x8,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_MIPMAPCOUNT = 0x20000,
    DDSD_LINEARSIZE = 0x80000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDPF_BUMPDUDV = 0x80000,
    DDSCAPS_COMPLEX = 0x8,
    DDSCAPS_TEXTURE = 0x1000,
    DDSCAPS_MIPMAP = 0x400000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_CUBE_FACES = 0xFC00,
    DDSCAPS2_VOLUME = 0x200000,
};

// Filled by IImgDdsParse and meaningful only when that returns true: format is then below
// GR_FORMATS, and levels is at least 1 but may be lower than the count in the header.
struct IImgDdsHeader
{
    unsigned format;
    Coord2u dims;
    unsigned levels;
    unsigned kind;
    // Counted from the start of the file, magic word included.
    size_t dataOffset;
};

// Bytes of one back-to-back chain of levels, summed in 64 bits so that the comparisons with the
// file size do not depend on the width of size_t.
uint64_t IImgDdsChainBytes(unsigned format, Coord2u dims, unsigned levels)
{
    uint64_t total = 0;
    for (unsigned l = 0; l < levels; ++l)
        total += ImgCalcFormatLevelSize(format, dims, l);
    return total;
}

// Maps the pixel format fields to a format; GR_FORMATS means no match, which IImgDdsParse turns
// into a failure. A four-character code decides alone, and the masks are consulted only without
// one.
unsigned IImgDdsFormat(const uint8_t* p)
{
    const uint32_t pfFlags = ImgLoad32(p + 80), fourCC = ImgLoad32(p + 84);
    const uint32_t bitCount = ImgLoad32(p + 88);
    if (pfFlags & DDPF_FOURCC)
        return ImgFileFindFourCC(fourCC);
    const uint32_t red = ImgLoad32(p + 92), green = ImgLoad32(p + 96), blue = ImgLoad32(p + 100);
    const uint32_t alpha = ImgLoad32(p + 104);
    if (pfFlags & DDPF_BUMPDUDV)
        return bitCount == 16 && red == 0xFF && green == 0xFF00 ? GR_FORMAT_VU88 : GR_FORMATS;
    ImgChannelMasks masks;
    const bool luminance = pfFlags & DDPF_LUMINANCE;
    // A luminance mask sits in the red field, so green and blue are ignored there. For alpha-only
    // pixels the red mask is dropped too, whatever the file holds in it.
    if (!(pfFlags & (DDPF_ALPHA | DDPF_LUMINANCE)))
        masks = {blue, green, red, 0};
    else
        masks = {0, 0, (pfFlags & DDPF_ALPHA) ? 0 : red, 0};
    // The alpha mask counts only when a flag announces it; otherwise it stays 0 and leftover bits
    // in the field cannot spoil the match.
    if (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))
        masks.alpha = alpha;
    unsigned format = ImgFileFindByMasks(masks, luminance);
    // XRGB 8888 and RGB 888 share their masks: the bit count tells them apart.
    if (format == GR_FORMAT_XRGB8888 && bitCount == 24)
        format = GR_FORMAT_RGB888;
    // A bit count of 0 is tolerated and leaves the decision to the masks; any other value has to
    // agree with the format found.
    if (format < GR_FORMATS && bitCount && bitCount != ImgFmtGetBitCount(format))
        return GR_FORMATS;
    return format;
}

// Validates the header and fills *h. Fields of *h may already be written when a later check fails,
// so callers use it only after success.
bool IImgDdsParse(const uint8_t* p, size_t bytes, IImgDdsHeader* h)
{
    if (bytes < DDS_HEADER_BYTES || MemCmp(p, "DDS ", 4) != 0)
        return false;
    const uint32_t size = ImgLoad32(p + 4), flags = ImgLoad32(p + 8);
    VY_CHECK(size == 120 || size >= 124, false);
    const uint32_t required = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    VY_CHECK((flags & required) == required, false);
    const uint32_t mipCount = ImgLoad32(p + 28);
    VY_CHECK(!(flags & DDSD_MIPMAPCOUNT) || mipCount, false);
    VY_CHECK(ImgLoad32(p + 76) == 32, false);
    // The flag and the code go together: both present or both absent.
    VY_CHECK(!(ImgLoad32(p + 80) & DDPF_FOURCC) == !ImgLoad32(p + 84), false);
    const uint32_t caps2 = ImgLoad32(p + 112);
    if (caps2 & DDSCAPS2_CUBEMAP)
    {
        // A cube map must declare all six faces; partial ones are refused.
        VY_CHECK((caps2 & DDSCAPS2_CUBE_FACES) == DDSCAPS2_CUBE_FACES, false);
        h->kind = IMG_DDS_CUBE;
    }
    else
        h->kind = (caps2 & DDSCAPS2_VOLUME) ? IMG_DDS_VOLUME : IMG_DDS_TEXTURE;
    h->format = IImgDdsFormat(p);
    VY_CHECK(h->format < GR_FORMATS, false);
    // The header stores height before width, hence the swapped offsets.
    h->dims = {ImgLoad32(p + 16), ImgLoad32(p + 12)};
    // The dimensions come straight from the file, so they are checked before level counts and
    // sizes are derived from them.
    if (!ImgMemCheckDims(h->format, h->dims, 1))
        return false;
    const unsigned chain = ImgCalcLevelCount(h->dims);
    unsigned levels = (flags & DDSD_MIPMAPCOUNT) ? mipCount : 1;
    // Limits a count from the file to a full chain, which also bounds the number of rounds of the
    // search below.
    if (levels > chain)
        levels = chain;
    // Widened before the addition, so that with a 64-bit size_t a huge header size does not wrap
    // but fails the size test below.
    h->dataOffset = (size_t)size + 4;
    // A file cut short loses its smallest levels instead of being refused. With levels of 64, 16
    // and 4 bytes and 80 bytes of data, three levels need 84 and fail, two need 80 and pass.
    // Reaching 0 means that not even the top level fits.
    for (; levels; --levels)
        if ((uint64_t)bytes >= h->dataOffset + IImgDdsChainBytes(h->format, h->dims, levels))
            break;
    VY_CHECK(levels, false);
    h->levels = levels;
    return true;
}

// The headers again for a reader, checked against the image the caller allocated.
bool IImgDdsParseFor(const uint8_t* p, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                     IImgDdsHeader* h)
{
    if (!ImgFileParseFor(IImgDdsParse, p, bytes, format, dims, h))
        return false;
    // Fewer levels than the file holds may be asked for, never more: this keeps the copies inside
    // the data.
    VY_CHECK(levels >= 1 && levels <= h->levels, false);
    return true;
}

// Copies `levels` levels stored back to back from `source`; returns the end of the last.
const uint8_t* IImgDdsCopyChain(const uint8_t* source, unsigned format, Coord2u dims, unsigned levels,
                                void* const* levelTable)
{
    for (unsigned l = 0; l < levels; ++l)
    {
        const size_t n = ImgCalcFormatLevelSize(format, dims, l);
        MemCopy(levelTable[l], source, n);
        source += n;
    }
    return source;
}

} // namespace

// The outputs are written only on success.
bool ImgDdsProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels,
                 unsigned* kind)
{
    IImgDdsHeader h;
    if (!IImgDdsParse((const uint8_t*)data, bytes, &h))
        return false;
    *format = h.format;
    *dims = h.dims;
    *levels = h.levels;
    *kind = h.kind;
    return true;
}

// Does not look at the kind: for a cube map it copies the chain that is stored first.
bool ImgDdsRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette)
{
    ASSERT(!palette);
    const uint8_t* p = (const uint8_t*)data;
    IImgDdsHeader h;
    if (!IImgDdsParseFor(p, bytes, format, dims, levels, &h))
        return false;
    IImgDdsCopyChain(p + h.dataOffset, format, dims, levels, levelTable);
    return true;
}

bool ImgDdsReadCube(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                    void* const* const* faceTables)
{
    const uint8_t* p = (const uint8_t*)data;
    IImgDdsHeader h;
    if (!IImgDdsParseFor(p, bytes, format, dims, levels, &h))
        return false;
    VY_CHECK(h.kind == IMG_DDS_CUBE, false);
    const uint64_t face = IImgDdsChainBytes(format, dims, levels);
    // Parsing proved only that a single chain fits, so room for all the faces is checked here,
    // before anything is copied.
    VY_CHECK(h.dataOffset + IMG_CUBE_FACES * face <= bytes, false);
    const uint8_t* source = p + h.dataOffset;
    for (unsigned f = 0; f < IMG_CUBE_FACES; ++f)
        source = IImgDdsCopyChain(source, format, dims, levels, faceTables[f]);
    return true;
}

// Writes a plain texture: the cleared header leaves the second caps word 0, which the parser reads
// as IMG_DDS_TEXTURE. Each level is copied as one run, so its memory must have no padding between
// rows.
bool ImgDdsWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    (void)palette;
    const unsigned cls = ImgFmtClassify(format);
    if ((cls & IMG_FMT_PALETTED) || !levels || !dims.x || !dims.y)
        return false;
    if (!ImgFileSetCount(array, DDS_HEADER_BYTES + IImgDdsChainBytes(format, dims, levels)))
        return false;
    uint8_t* p = array->Ptr();
    MemZero(p, DDS_HEADER_BYTES);
    MemCopy(p, "DDS ", 4);
    // With this size the parser finds the data at 124 + 4 = 128, just where the levels are put
    // below.
    ImgStore32(p + 4, 124);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    const unsigned bits = ImgFmtGetBitCount(format);
    if (cls & IMG_FMT_COMPRESSED)
    {
        flags |= DDSD_LINEARSIZE;
        ImgStore32(p + 20, (uint32_t)ImgCalcFormatLevelSize(format, dims, 0));
    }
    else
    {
        flags |= DDSD_PITCH;
        // Bytes in a row without padding: 256 pixels of 32 bits give 1024. The product is taken in
        // 64 bits before the division.
        ImgStore32(p + 20, (uint32_t)((uint64_t)dims.x * bits / 8));
    }
    ImgStore32(p + 12, dims.y);
    ImgStore32(p + 16, dims.x);
    uint32_t caps = DDSCAPS_TEXTURE;
    if (levels > 1)
    {
        // A single level leaves both flag and count unset, since the parser rejects a flagged
        // count of 0.
        flags |= DDSD_MIPMAPCOUNT;
        ImgStore32(p + 28, levels);
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    }
    // Stored only now, after the size and level branches have added their bits.
    ImgStore32(p + 8, flags);
    ImgStore32(p + 108, caps);
    ImgStore32(p + 76, 32);
    if (cls & IMG_FMT_COMPRESSED)
    {
        // The bit count and masks stay 0 here, as the code alone names the format.
        ImgStore32(p + 80, DDPF_FOURCC);
        ImgStore32(p + 84, ImgFileFourCC(format));
    }
    else
    {
        ImgChannelMasks m;
        ImgFileGetMasks(format, &m);
        uint32_t pfFlags;
        if (cls & IMG_FMT_BUMP_UV)
            pfFlags = DDPF_BUMPDUDV;
        else if ((cls & IMG_FMT_ALPHA) && !(cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
            pfFlags = DDPF_ALPHA;
        else
            pfFlags = ((cls & IMG_FMT_COLOR) ? (uint32_t)DDPF_RGB : 0u) |
                      ((cls & IMG_FMT_LUMINANCE) ? (uint32_t)DDPF_LUMINANCE : 0u) |
                      ((cls & IMG_FMT_ALPHA) ? (uint32_t)DDPF_ALPHAPIXELS : 0u);
        ImgStore32(p + 80, pfFlags);
        ImgStore32(p + 88, bits);
        ImgStore32(p + 92, m.red);
        ImgStore32(p + 96, m.green);
        ImgStore32(p + 100, m.blue);
        ImgStore32(p + 104, m.alpha);
    }
    uint8_t* out = p + DDS_HEADER_BYTES;
    for (unsigned l = 0; l < levels; ++l)
    {
        const size_t n = ImgCalcFormatLevelSize(format, dims, l);
        MemCopy(out, levelTable[l], n);
        out += n;
    }
    return true;
}
