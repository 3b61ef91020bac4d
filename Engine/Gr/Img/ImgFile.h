// Image files: the readers and writers of the program's own texture format (ATEX, and ATTX for
// terrain tiles) and of the common formats that serve tools, screenshots and the interface
// (DDS, BMP with RLE8, TGA, PCX and DCX, PSD, raw texel dumps, JPEG written only).
//
// Every format has the same three shapes, so the image entry points can pick a codec by table:
//   probe  (data, bytes, &format, &dims, &levels) -> true when the data is a file of this format
//          that can be read: its format, the dims of level 0 and the levels present;
//   read   (data, bytes, format, dims, levels, levelTable, palette) -> true when every level was
//          filled; levelTable is image memory (ImgMem.h) allocated by the caller from the probe's
//          results, palette the 256-entry palette of a P 8 image or null;
//   write  (levelTable, palette, format, dims, levels, array) -> false for what the format cannot
//          hold; the file is written into the byte array, whose count the caller empties first.
//
// File data is hostile. A probe answers false at once for data that is not its format (without a
// log line: the entry points try every probe in turn); once the signature matched, every fault it
// refuses is logged. A probe also refuses dims that ask for more memory than the file could
// describe at the format's largest compression ratio, so what a caller allocates from a probe is
// bounded by the file size. Readers check the data again as they go and answer false (logged) for
// anything truncated or malformed; they never read outside the data nor write outside the levels
// the dims give. Asserts are kept for misuse by callers (a level count other than 1 for the
// single-level formats, a palette where none belongs).
//
// All functions are reentrant and keep no state, except the JPEG coder's library state, made
// once by the first write. Costs: probes read headers (DCX probes every page header, ATEX walks
// its level records); readers and writers are linear in the image.
#pragma once

#include "Engine/Gr/Img/ImgFmt.h"

template <typename T>
class TArray;

using ImgProbeProc = bool (*)(const void* data, size_t bytes, unsigned* format, Coord2u* dims,
                              unsigned* levels);
using ImgReadProc = bool (*)(const void* data, size_t bytes, unsigned format, Coord2u dims,
                             unsigned levels, void* const* levelTable, uint32_t* palette);
using ImgWriteProc = bool (*)(const void* const* levelTable, const uint32_t* palette,
                              unsigned format, Coord2u dims, unsigned levels,
                              TArray<uint8_t>* array);

// ATEX and ATTX ---------------------------------------------------------------------------------
// The program's own format: DXT1 to DXTN blocks, each level stored with bit-coded sections for
// uniform block halves followed by the raw words. The writer is deterministic: the same image
// always gives the same bytes (the archive compares an expanded texture with the stored one).
// ATTX marks terrain tiles: a 256 x 256 DXT2 or DXT3 first level leaves out the blocks along the
// borders of its four quarters and the reader rebuilds them by mirroring their inner neighbours.
enum : unsigned
{
    IMG_ATEX_TRANSPARENT = 0x01,
    IMG_ATEX_ALPHA_NIBBLE = 0x02,
    IMG_ATEX_ALPHA_BYTE = 0x04,
    IMG_ATEX_SOLID_COLOR = 0x08,
    IMG_ATEX_TERRAIN_BORDERS = 0x10,
    IMG_ATEX_LEVEL_FLAGS = 0x20, // every valid flags word is below this
};

bool ImgAtexProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
bool ImgAtexRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                 void* const* levelTable, uint32_t* palette);
bool ImgAtexWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                  Coord2u dims, unsigned levels, TArray<uint8_t>* array);
bool ImgAttxWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                  Coord2u dims, unsigned levels, TArray<uint8_t>* array);

// Working state of a stepped expansion; the caller only holds the pointer.
struct ImgAtexBloatState
{
    void** bits;
    unsigned format;
    Coord2u dims;
    unsigned levelsProvided;
    unsigned levels;
    unsigned nextGenerate;
    unsigned nextConvert;
    void** work; // ARGB 8888 copy (the image itself when that is its format)
};

// Expands a texture as the archive stores it (its first level; DXTN with its levels) into the
// file with the whole mip chain, written into `array` (emptied by the caller). The result begins
// with the bytes of the stored file. With a state pointer one step runs per call: 1 while work
// remains, then the writer's result with *state set to null. Without one it runs to the end.
// 0 (logged) when the stored file does not decode.
int ImgAtexBloat(size_t bytes, const void* data, TArray<uint8_t>* array, ImgAtexBloatState** state);

// DDS -------------------------------------------------------------------------------------------
enum : unsigned
{
    IMG_DDS_TEXTURE = 0,
    IMG_DDS_VOLUME = 1,
    IMG_DDS_CUBE = 2,
};

bool ImgDdsProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels,
                 unsigned* kind);
bool ImgDdsRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette);
// faceTables[f] is the level table of face f. False (logged) when a face runs past the data.
bool ImgDdsReadCube(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                    void* const* const* faceTables);
bool ImgDdsWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);

// BMP -------------------------------------------------------------------------------------------
// One level. ImgBmpWriteRle stores P 8 images run-length coded when that is smaller.
bool ImgBmpProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
bool ImgBmpRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette);
bool ImgBmpWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);
bool ImgBmpWriteRle(const void* const* levelTable, const uint32_t* palette, unsigned format,
                    Coord2u dims, unsigned levels, TArray<uint8_t>* array);

// TGA -------------------------------------------------------------------------------------------
// One level. The writer codes run-length whenever that is smaller and always adds the footer.
bool ImgTgaProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
bool ImgTgaRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette);
bool ImgTgaWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);

// PCX and DCX -----------------------------------------------------------------------------------
// PCX: one level of RGB 888, L 8 or P 8. DCX: one PCX page per mip level, each half the one
// before; the probe reports at most the full chain of levels.
bool ImgPcxProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
bool ImgPcxRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette);
bool ImgPcxWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);
bool ImgDcxProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
bool ImgDcxRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette);
bool ImgDcxWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);

enum : unsigned
{
    IMG_DCX_MAX_PAGES = 1024,
};

// PSD and raw -----------------------------------------------------------------------------------
// PSD: the merged image only; layers and resources are skipped on reading and written empty.
// Raw: the top level's texels with no header; there is no raw reader.
bool ImgPsdProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels);
bool ImgPsdRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                void* const* levelTable, uint32_t* palette);
bool ImgPsdWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);
bool ImgRawWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                 Coord2u dims, unsigned levels, TArray<uint8_t>* array);

// JPEG ------------------------------------------------------------------------------------------
// XRGB 8888, one level, quality 95; the coded bytes are appended to the array. The coder is
// started by the first write and kept for the process; when it cannot be started every write
// answers false.
// The write-only stream that receives the coded bytes: Write appends them to the array, never
// fails short and answers 0 (success).
struct ImgJpegStream
{
    TArray<uint8_t>* array;
};
int ImgJpegStreamWrite(ImgJpegStream* stream, const void* bytes, uint32_t count, uint32_t* written);

bool ImgJpegWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                  Coord2u dims, unsigned levels, TArray<uint8_t>* array);
void ImgJpegShutdown();
