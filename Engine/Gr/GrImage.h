// Image entry points of the graphics core: the one image interface for the rest of the program
// (interface, map, downloads, the texture loaders). Image memory, conversion, rectangle blits,
// flips, mip generation and resampling through ARGB 8888, loading files from memory or disk by
// probing the known formats in a fixed order, and saving by the file name's extension.
//
// Images are level tables in the layout of ImgMem.h (one block, freed with GrImageFree); a cube
// image is the six-face block of ImgMemAllocCube. A level count of 0 where one is asked for, or
// one above the full chain of the dims, means the full chain.
//
// Loading: probes run in this order and the first that accepts decides: ATEX/ATTX, DDS, BMP,
// DCX, PCX, PSD, TGA. A DDS cube map or volume loads as its first face or slice. A load that asks
// only for format, dims or levels probes without decoding, except that the format of a paletted
// file is found by decoding it. Decoded images always have room for the full chain, so callers
// generate the missing levels in place and the texture loaders adopt the block unchanged. A P 8
// image loaded without a palette output comes back as ARGB 8888 when any palette entry has alpha
// below 255, else RGB 888. Dims a probe reports are checked again before anything is allocated:
// zero sides, level counts beyond the full chain and images larger than the file could describe
// (GR_IMAGE_MAX_EXPANSION) are logged and refused.
//
// Saving: the extension (the whole name when it has none, one leading '.' skipped) is compared,
// ignoring ASCII case, with "atex", "attx", "bmp", "dcx", "dds", "jpg", "pcx", "psd", "raw",
// "rle" (BMP, RLE8-coded when smaller) and "tga"; any other gives 0.
//
// No state of its own; reentrant. Results of 0 are failures (no data, no probe accepted, not a
// DDS cube map, unknown extension, a writer refused, a file that does not open); the outputs of a
// failed load hold null, GR_FORMATS, 0 x 0 and 0. Wrong arguments are assertions.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

#include <cstddef>

template <typename T>
class TArray;
struct ImgAtexBloatState;

// Largest ratio of level-0 bytes to file bytes any reader can produce (the ATEX record coding's).
constexpr unsigned GR_IMAGE_MAX_EXPANSION = 1024;

// Flip flags.
enum : unsigned
{
    GR_IMAGE_FLIP_X = 0x1,
    GR_IMAGE_FLIP_Y = 0x2,
};

void** GrImageAlloc(unsigned format, Coord2u dims, unsigned levels, uint32_t** palette);
void GrImageFree(void* const* image);
unsigned GrImageCalcLevelCount(Coord2u dims);

void GrImageConvert(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                    const void* const* sourceBits, const uint32_t* sourcePalette,
                    unsigned sourceFormat, Coord2u dims, unsigned levels, unsigned bltFlags);
// Positions, rectangles and dims are aligned to the destination's block (4 for DXT) and all dims
// are powers of two (assertions). Levels: the shorter of the two full chains unless a non-zero
// count not above it is given.
void GrImageBlt(void* const* destBits, const uint32_t* destPalette, unsigned destFormat,
                Coord2u destPos, Coord2u destDims, const void* const* sourceBits,
                const uint32_t* sourcePalette, unsigned sourceFormat, ImgRect sourceRect,
                Coord2u sourceDims, unsigned levels, unsigned bltFlags);
void GrImageFlip(void* const* bits, unsigned format, Coord2u dims, unsigned levels, unsigned flags);
// Fills levels levelsProvided .. levelsRequested - 1 (the image must have room for them) with the
// scaler of ImgScale.h, through an ARGB 8888 copy for other formats; lower levels stay untouched.
void GrImageGenerateMips(void* const* bits, const uint32_t* palette, unsigned format, Coord2u dims,
                         unsigned levelsProvided, unsigned levelsRequested, float sharpness);
// One level each way; the texel pointers are level addresses and the destination is the caller's.
void GrImageResample(void* destTexels, const uint32_t* destPalette, unsigned destFormat,
                     Coord2u destDims, const void* sourceTexels, const uint32_t* sourcePalette,
                     unsigned sourceFormat, Coord2u sourceDims, float sharpness);

// Every output may be null; a palette only together with the bits. 1 when decoded or probed.
int GrImageLoadFromMemory(size_t bytes, const void* data, void*** bits, uint32_t** palette,
                          unsigned* format, Coord2u* dims, unsigned* levels);
// The same on a file's whole contents (an archive name too); waits for the read.
int GrImageLoadFromFile(const char16_t* name, void*** bits, uint32_t** palette, unsigned* format,
                        Coord2u* dims, unsigned* levels);
// 1 only for a DDS cube map; the bits are a six-face block.
int GrImageLoadCubeFromMemory(size_t bytes, const void* data, void*** bits, unsigned* format,
                              Coord2u* dims, unsigned* levels);

// The array is emptied (its storage kept) and receives the file; it then grows 64 KiB at a time.
int GrImageSaveToBuffer(TArray<uint8_t>* fileData, const char16_t* name, const void* const* bits,
                        const uint32_t* palette, unsigned format, Coord2u dims, unsigned levels);
int GrImageSaveToFile(const char16_t* name, const void* const* bits, const uint32_t* palette,
                      unsigned format, Coord2u dims, unsigned levels);

// The stepped expansion of ImgAtexBloat for an ATEX file; 0 for anything else (ATTX included).
int GrImageBloat(size_t bytes, const void* data, TArray<uint8_t>* fileData, ImgAtexBloatState** state);
