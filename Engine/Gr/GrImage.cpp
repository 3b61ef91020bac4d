// Image entry points: memory, conversion, blits, flips, mips and resampling through ARGB 8888,
// loading by the probe table and saving by the extension table.
#include "Engine/Gr/GrImage.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgFlip.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Engine/Gr/Img/ImgScale.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

// Loads, saves and transforms images held as arrays of mip level pointers. Loading tries the
// codecs in order, checks what the accepting probe reported, then lets that codec's reader fill
// newly allocated memory; saving picks a writer by file extension and encodes into a byte array
// before a file is opened. Mip generation and resampling run in ARGB 8888, so other formats are
// converted into a temporary image and back. The functions share no mutable state, and a loaded
// image belongs to the caller, who releases it with GrImageFree.
struct IGrImageCodec
{
    // Fills in format, size and level count when it accepts the data; the same values are later
    // handed to read.
    ImgProbeProc probe;
    ImgReadProc read;
};

// Gives the DDS probe the signature of the codec table by dropping the kind.
// GrImageLoadCubeFromMemory calls ImgDdsProbe itself because it needs that value.
bool IGrImageDdsProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

// Probe order: the first probe that accepts the data decides.
constexpr IGrImageCodec s_grImageCodecs[] = {
    {ImgAtexProbe, ImgAtexRead}, {IGrImageDdsProbe, ImgDdsRead}, {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},   {ImgPcxProbe, ImgPcxRead},      {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

struct IGrImageWriter
{
    // Stored without the '.', in the form IGrImageExtension returns.
    const char16_t* extension;
    ImgWriteProc write;
};

// Compared in this order.
constexpr IGrImageWriter s_grImageWriters[] = {
    {u"atex", ImgAtexWrite}, {u"attx", ImgAttxWrite}, {u"bmp", ImgBmpWrite},
    {u"dcx", ImgDcxWrite},   {u"dds", ImgDdsWrite},   {u"jpg", ImgJpegWrite},
    {u"pcx", ImgPcxWrite},   {u"psd", ImgPsdWrite},   {u"raw", ImgRawWrite},
    {u"rle", ImgBmpWriteRle}, {u"tga", ImgTgaWrite},
};

// Zero asks for the full chain, and larger counts are cut to it. With a full chain of 9, both 0
// and 12 give 9, while 3 stays 3.
unsigned IGrImageSettleLevels(Coord2u dims, unsigned levels)
{
    const unsigned full = ImgCalcLevelCount(dims);
    return !levels || levels > full ? full : levels;
}

// Halves each side per level and stops at 1, since a long chain outlasts the shorter side: 64x4 at
// level 3 is 8x1, because 4 >> 3 is 0.
Coord2u IGrImageLevelDims(Coord2u dims, unsigned level)
{
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

// Every output is optional. GR_FORMATS lies one past the valid formats, so after a failure the
// caller sees a format that no image can have.
void IGrImageClearOutputs(void*** bits, uint32_t** palette, unsigned* format, Coord2u* dims,
                          unsigned* levels)
{
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
}

// What a probe reported, checked before anything is sized from it: a probe's own bound is the
// first line of defence, this the second, so no single probe's oversight reaches the allocator.
bool IGrImageCheckProbed(size_t bytes, unsigned format, Coord2u dims, unsigned levels)
{
    // The order matters: format and size are known to be in range before the level count and byte
    // size are computed from them.
    VY_CHECK(format < GR_FORMATS, false);
    VY_CHECK(dims.x && dims.y, false);
    VY_CHECK(dims.x <= IMG_MAX_DIMENSION && dims.y <= IMG_MAX_DIMENSION, false);
    VY_CHECK(levels && levels <= ImgCalcLevelCount(dims), false);
    // Bounds the size of level 0 by the input length, so a tiny file cannot claim a huge image.
    // The product is taken in 64 bits so that it does not wrap where size_t is 32 bits.
    VY_CHECK(ImgCalcFormatLevelSize(format, dims, 0) <= (uint64_t)bytes * GR_IMAGE_MAX_EXPANSION, false);
    return true;
}

// The extension of a file name without its '.', or the whole name when it has none.
const char16_t* IGrImageExtension(const char16_t* name)
{
    const char16_t* ext = PathFindExtension(name);
    // Falling back to the whole name lets a caller pass just "tga" as well as ".tga" or
    // "shot.tga"; all three end up as "tga".
    if (!*ext)
        ext = name;
    if (*ext == u'.')
        ++ext;
    return ext;
}

// Returns null when no extension matches, which the save functions report as 0.
ImgWriteProc IGrImageFindWriter(const char16_t* name)
{
    const char16_t* ext = IGrImageExtension(name);
    for (const IGrImageWriter& w : s_grImageWriters)
        if (!StrCmpI(ext, w.extension))
            return w.write;
    return nullptr;
}

// The caller passes the text so that the assertion names its own parameter. A format without a
// palette may come with a null one.
void IGrImageCheckPalette(const uint32_t* palette, unsigned format, const char* text)
{
    ASSERT_TEXT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED), text);
}

} // namespace

void** GrImageAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette)
{
    // The levels and the palette are released together by one GrImageFree on the returned pointer,
    // so the palette must not be freed or used on its own afterwards.
    return ImgMemAlloc(format, dims, levels, palette);
}

void GrImageFree(void* const* image)
{
    MemFree((void*)image);
}

unsigned GrImageCalcLevelCount(Coord2u dims)
{
    return ImgCalcLevelCount(dims);
}

// Source and destination have the same size, and the level count is settled against it, so 0
// converts the full chain. Both images must have storage for all the levels converted.
void GrImageConvert(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                    const void* const* sourceBits, const uint32_t* sourcePalette,
                    unsigned sourceFormat, Coord2u dims, unsigned levels, unsigned bltFlags)
{
    IGrImageCheckPalette(destPalette, destFormat,
                         "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    IGrImageCheckPalette(sourcePalette, sourceFormat,
                         "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    ImgBltLevels(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette,
                 sourceFormat, nullptr, dims, IGrImageSettleLevels(dims, levels), bltFlags, nullptr);
}

void GrImageBlt(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                Coord2u destPos, Coord2u destDims, const void* const* sourceBits,
                const uint32_t* sourcePalette, unsigned sourceFormat, ImgRect sourceRect,
                Coord2u sourceDims, unsigned levels, unsigned bltFlags)
{
    IGrImageCheckPalette(destPalette, destFormat,
                         "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    IGrImageCheckPalette(sourcePalette, sourceFormat,
                         "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    // Compressed destinations can only be written in whole 4x4 blocks. The mask is then 3: an x of
    // 8 passes, while 6 leaves 2 and asserts. For other formats the mask is 0 and any position
    // passes.
    const uint32_t block = (ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED) ? 4 : 1;
    const Coord2u destBlock = {block, block};
    ASSERT_TEXT(!((destPos.x | destDims.x) & (destBlock.x - 1)),
                "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    ASSERT_TEXT(!((destPos.y | destDims.y) & (destBlock.y - 1)),
                "!((destPos.y | destDims.y) & (destBlock.y - 1))");
    // The source rectangle is held to the destination's block size, so that the copied area also
    // covers whole blocks there.
    ASSERT_TEXT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)),
                "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
    ASSERT_TEXT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)),
                "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
    ASSERT_TEXT(MathIsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERT_TEXT(MathIsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERT_TEXT(MathIsPow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERT_TEXT(MathIsPow2(sourceDims.y), "MathIsPow2(sourceDims.y)");

    const unsigned destFull = ImgCalcLevelCount(destDims), sourceFull = ImgCalcLevelCount(sourceDims);
    // Neither image can go beyond its own chain, so the shorter one sets the limit. With chains of
    // 9 and 7, a request of 0 or 8 gives 7 and a request of 3 gives 3.
    unsigned count = destFull < sourceFull ? destFull : sourceFull;
    if (levels && levels <= count)
        count = levels;
    ImgBltRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits,
               sourcePalette, sourceFormat, sourceRect, sourceDims, nullptr, count, bltFlags, nullptr);
}

void GrImageFlip(void* const* bits, unsigned format, Coord2u dims, unsigned levels, unsigned flags)
{
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    // The two flags are independent, and both may be set. The flip works on the caller's own
    // levels.
    ImgFlip(bits, format, dims.x, dims.y, IGrImageSettleLevels(dims, levels),
            (flags & GR_IMAGE_FLIP_X) != 0, (flags & GR_IMAGE_FLIP_Y) != 0);
}

// Fills the levels after levelsProvided, each scaled from the one before it. The bits array must
// already have storage for every requested level, which means the full chain when levelsRequested
// is 0.
void GrImageGenerateMips(void* const* bits, const uint32_t* palette, unsigned format, Coord2u dims,
                         unsigned levelsProvided, unsigned levelsRequested, float sharpness)
{
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(levelsProvided, "levelsProvided");
    levelsRequested = IGrImageSettleLevels(dims, levelsRequested);
    // Nothing is missing, so the existing levels stay as they are.
    if (levelsProvided >= levelsRequested)
        return;

    // An ARGB 8888 image is scaled in place; work differs from bits only when a temporary copy was
    // made, and the test at the end relies on that.
    void** work = (void**)bits;
    if (format != GR_FORMAT_ARGB8888)
    {
        work = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levelsRequested, nullptr);
        ASSERT(work);
        // Only the provided levels hold data to convert; the rest of work is filled by the scaling
        // loop.
        ImgBltLevels(work, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, palette, format, nullptr,
                     dims, levelsProvided, 0, nullptr);
    }
    // Starts at levelsProvided, which is at least 1, so level - 1 is valid and already filled.
    for (unsigned level = levelsProvided; level < levelsRequested; ++level)
        ImgScale((uint32_t*)work[level], IGrImageLevelDims(dims, level),
                 (const uint32_t*)work[level - 1], IGrImageLevelDims(dims, level - 1), sharpness);
    if (work != (void**)bits)
    {
        // Only the new levels are converted back, which spares the provided ones a second lossy
        // encoding. For 256x64 with 2 of 5 levels provided, this starts at 64x16 and writes 3
        // levels.
        const Coord2u first = IGrImageLevelDims(dims, levelsProvided);
        ImgBltLevels(bits + levelsProvided, palette, format, nullptr, work + levelsProvided, nullptr,
                     GR_FORMAT_ARGB8888, nullptr, first, levelsRequested - levelsProvided, 0, nullptr);
        MemFree(work);
    }
}

void GrImageResample(void* destTexels, const uint32_t* destPalette, unsigned destFormat,
                     Coord2u destDims, const void* sourceTexels, const uint32_t* sourcePalette,
                     unsigned sourceFormat, Coord2u sourceDims, float sharpness)
{
    ASSERT_TEXT(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERT_TEXT(destDims.x, "destDims.x");
    ASSERT_TEXT(destDims.y, "destDims.y");
    ASSERT_TEXT(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERT_TEXT(sourceDims.x, "sourceDims.x");
    ASSERT_TEXT(sourceDims.y, "sourceDims.y");

    void** source = nullptr;
    // Used directly when the source is already ARGB 8888; otherwise redirected to the converted
    // copy below.
    const uint32_t* sourceArgb = (const uint32_t*)sourceTexels;
    if (sourceFormat != GR_FORMAT_ARGB8888)
    {
        source = ImgMemAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        ASSERT(source);
        // ImgBltLevels takes arrays of level pointers, so the single image is wrapped in an array
        // of one.
        const void* const sourceLevels[1] = {sourceTexels};
        ImgBltLevels(source, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceLevels, sourcePalette,
                     sourceFormat, nullptr, sourceDims, 1, 0, nullptr);
        sourceArgb = (const uint32_t*)source[0];
    }
    void** dest = nullptr;
    // Scaling writes straight into the caller's memory unless its format needs the temporary
    // image.
    uint32_t* destArgb = (uint32_t*)destTexels;
    if (destFormat != GR_FORMAT_ARGB8888)
    {
        dest = ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        ASSERT(dest);
        destArgb = (uint32_t*)dest[0];
    }
    ImgScale(destArgb, destDims, sourceArgb, sourceDims, sharpness);
    if (dest)
    {
        // Converts the scaled result into the caller's format and memory; until here destTexels
        // has not been written.
        void* const destLevels[1] = {destTexels};
        ImgBltLevels(destLevels, destPalette, destFormat, nullptr, dest, nullptr,
                     GR_FORMAT_ARGB8888, nullptr, destDims, 1, 0, nullptr);
        MemFree(dest);
    }
    MemFree(source);
}

// Returns 1 on success and 0 on failure, with the outputs left cleared in the latter case. A
// palette can only be requested together with bits, since it is released along with the image.
int GrImageLoadFromMemory(size_t bytes, const void* data, void*** bits, uint32_t** palette,
                          unsigned* format, Coord2u* dims, unsigned* levels)
{
    ASSERT_TEXT(bits || !palette, "bits || !palette");
    IGrImageClearOutputs(bits, palette, format, dims, levels);
    if (!data || !bytes)
        return 0;

    const IGrImageCodec* codec = nullptr;
    // Starts out invalid; the values count only once a probe has accepted the data.
    unsigned fileFormat = GR_FORMATS, fileLevels = 0;
    Coord2u fileDims = {0, 0};
    for (const IGrImageCodec& c : s_grImageCodecs)
        if (c.probe(data, bytes, &fileFormat, &fileDims, &fileLevels))
        {
            codec = &c;
            break;
        }
    if (!codec || !IGrImageCheckProbed(bytes, fileFormat, fileDims, fileLevels))
        return 0;

    const bool paletted = (ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED) != 0;
    // A query without bits can usually be answered from the probe alone. The exception is the
    // format of a paletted image: it depends on whether the palette has alpha, so the file has to
    // be decoded first.
    if (!bits && !(format && paletted))
    {
        if (format)
            *format = fileFormat;
        if (dims)
            *dims = fileDims;
        if (levels)
            *levels = fileLevels;
        return 1;
    }

    uint32_t* filePalette = nullptr;
    void** image = ImgMemAlloc(fileFormat, fileDims, 0, paletted ? &filePalette : nullptr);
    if (!image)
        return 0;
    // Outputs have not been written yet at this point, so freeing the image is all the cleanup
    // needed.
    if (!codec->read(data, bytes, fileFormat, fileDims, fileLevels, image, filePalette))
    {
        MemFree(image);
        return 0;
    }

    unsigned outFormat = fileFormat;
    // A caller that takes no palette could not interpret indices, so the image is reported, and
    // delivered if wanted, as ARGB 8888 or RGB 888, depending on the palette's alpha.
    if (paletted && !palette)
    {
        outFormat = ImgPalHasAlpha(filePalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
        if (bits)
        {
            void** expanded = ImgMemAlloc(outFormat, fileDims, 0, nullptr);
            if (!expanded)
            {
                MemFree(image);
                return 0;
            }
            // The old image is freed only after this copy, which still reads both its indices and
            // its palette.
            ImgBltLevels(expanded, nullptr, outFormat, nullptr, image, filePalette, fileFormat,
                         nullptr, fileDims, fileLevels, 0, nullptr);
            MemFree(image);
            image = expanded;
        }
        filePalette = nullptr;
    }
    // Ownership passes to the caller. Without bits, the image was decoded only to find the format
    // and is dropped.
    if (bits)
        *bits = image;
    else
        MemFree(image);
    // Stays null for an image that has no palette.
    if (palette)
        *palette = filePalette;
    if (format)
        *format = outFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return 1;
}

int GrImageLoadFromFile(const char16_t* name, void*** bits, uint32_t** palette, unsigned* format,
                        Coord2u* dims, unsigned* levels)
{
    ASSERT_TEXT(bits || !palette, "bits || !palette");
    HFile file = FileOpen(name, FILE_OPEN_READ, nullptr);
    if (!file)
    {
        // GrImageLoadFromMemory, which normally clears the outputs, is not reached on this path.
        IGrImageClearOutputs(bits, palette, format, dims, levels);
        return 0;
    }
    unsigned bytes = 0;
    void* contents = FileLockData(file, &bytes);
    // An empty file needs no test here, because null data or zero bytes is refused by the callee.
    // The pixels are decoded into their own memory, so the file data can be unlocked right after.
    const int result = GrImageLoadFromMemory(bytes, contents, bits, palette, format, dims, levels);
    FileUnlockData(file, contents);
    HandleClose(file);
    return result;
}

int GrImageLoadCubeFromMemory(size_t bytes, const void* data, void*** bits, unsigned* format,
                              Coord2u* dims, unsigned* levels)
{
    IGrImageClearOutputs(bits, nullptr, format, dims, levels);
    if (!data || !bytes)
        return 0;
    unsigned fileFormat, fileLevels, kind;
    Coord2u fileDims;
    // The kind is read only after the probe has accepted and set it. DDS files that are not cubes
    // are refused.
    if (!ImgDdsProbe(data, bytes, &fileFormat, &fileDims, &fileLevels, &kind) || kind != IMG_DDS_CUBE)
        return 0;
    // The reported size describes one face, so it is checked against one face's share of the
    // bytes.
    if (!IGrImageCheckProbed(bytes / IMG_CUBE_FACES, fileFormat, fileDims, fileLevels))
        return 0;
    if (bits)
    {
        void** cube = ImgMemAllocCube(fileFormat, fileDims, 0);
        if (!cube)
            return 0;
        // The block starts with one pointer per face, each leading to that face's level pointers;
        // one MemFree releases it all.
        if (!ImgDdsReadCube(data, bytes, fileFormat, fileDims, fileLevels, (void* const* const*)cube))
        {
            MemFree(cube);
            return 0;
        }
        *bits = cube;
    }
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return 1;
}

int GrImageSaveToBuffer(TArray<uint8_t>* fileData, const char16_t* name, const void* const* bits,
                        const uint32_t* palette, unsigned format, Coord2u dims, unsigned levels)
{
    ASSERT_TEXT(fileData, "fileData");
    IGrImageCheckPalette(palette, format, "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    levels = IGrImageSettleLevels(dims, levels);
    const ImgWriteProc write = IGrImageFindWriter(name);
    // Returning before the buffer is emptied leaves its contents alone when the extension is
    // unknown.
    if (!write)
        return 0;
    // Earlier contents are discarded, so the buffer ends up holding just this image.
    fileData->SetCount(0);
    fileData->m_chunk = 0x10000;
    return write(bits, palette, format, dims, levels, fileData) ? 1 : 0;
}

int GrImageSaveToFile(const char16_t* name, const void* const* bits, const uint32_t* palette,
                      unsigned format, Coord2u dims, unsigned levels)
{
    IGrImageCheckPalette(palette, format, "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    TArray<uint8_t> fileData(0x10000);
    // Encoding finishes before the file is opened for writing, so an unknown extension or a failed
    // encode leaves an existing file untouched.
    if (!GrImageSaveToBuffer(&fileData, name, bits, palette, format, dims, levels))
        return 0;
    HFile file = FileOpen(name, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    FileWrite(file, fileData.Ptr(), fileData.Count());
    HandleClose(file);
    return 1;
}

int GrImageBloat(size_t bytes, const void* data, TArray<uint8_t>* fileData, ImgAtexBloatState** state)
{
    // The length test comes first so that the comparison does not read past a shorter input. Data
    // without the "ATEX" tag returns 0, with fileData and state unchanged.
    if (bytes < 4 || MemCmp(data, "ATEX", 4))
        return 0;
    return ImgAtexBloat(bytes, data, fileData, state);
}
