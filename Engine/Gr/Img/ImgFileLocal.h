// Internals shared by the image file readers and writers only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Engine/Gr/Img/ImgLocal.h"

// Largest ratio of decoded bytes to file bytes that each run-length coding can reach (with some
// room); a probe refuses dims that would need more.
enum : unsigned
{
    IMG_BMP_RLE_MAX_RATIO = 256, // texels per coded byte
    IMG_TGA_RLE_MAX_RATIO = 128, // texel bytes per coded byte
    IMG_PSD_RLE_MAX_RATIO = 128, // bytes per coded byte
    IMG_ATEX_MAX_RATIO = 1024,   // level bytes per record byte
};

inline uint32_t ImgLoadBe32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline uint16_t ImgLoadBe16(const uint8_t* p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}
inline void ImgStoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
inline void ImgStoreBe16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

// A byte sink over fixed space: writes past the end are dropped and remembered, so an encoder
// can run to the end and the caller learn that its result did not fit.
struct ImgByteSink
{
    uint8_t* pos;
    uint8_t* end;
    bool full = false;

    void Put(uint8_t b)
    {
        if (pos < end)
            *pos++ = b;
        else
            full = true;
    }
    void Put(const uint8_t* source, size_t n)
    {
        if ((size_t)(end - pos) >= n)
        {
            MemCopy(pos, source, n);
            pos += n;
        }
        else
            full = true;
    }
};

// Logs a refusal of file data that no single condition names, and returns `ret`.
#define IMG_FILE_FAIL(text, ret)                                                                   \
    do                                                                                             \
    {                                                                                              \
        ErrCheckFailed(text, __FILE__, __LINE__);                                                  \
        return ret;                                                                                \
    } while (0)

// ImgFmtFindByMasks, also finding the two formats that keep red in the lowest bits (ABGR 8888,
// BGR 888), which files name by their true masks.
unsigned ImgFileFindByMasks(const ImgChannelMasks& masks, bool luminance);
// The true masks of a packed format, red-lowest formats included.
void ImgFileGetMasks(unsigned format, ImgChannelMasks* masks);

// The four-character code of a DXT format as files name it ("DXT1" read as a little-endian word).
uint32_t ImgFileFourCC(unsigned format);
// The DXT format a four-character code names; GR_FORMATS when it names none.
unsigned ImgFileFindFourCC(uint32_t code);

// Header parsers of the readers: `parse` answers false without a log line for data that is not its
// format, and logs every fault it refuses once the signature matched.
template <class Header>
using ImgFileParseProc = bool (*)(const uint8_t* p, size_t bytes, Header* h);

// The probe of a single-level format: its headers' format and dims, one level.
template <class Header>
bool ImgFileProbeOneLevel(ImgFileParseProc<Header> parse, const void* data, size_t bytes,
                          unsigned* format, Coord2u* dims, unsigned* levels)
{
    Header h;
    if (!parse((const uint8_t*)data, bytes, &h))
        return false;
    *format = h.format;
    *dims = h.dims;
    *levels = 1;
    return true;
}

// A reader's first step: parses the headers again and checks (logged) that they describe the image
// the caller allocated from the probe.
template <class Header>
bool ImgFileParseFor(ImgFileParseProc<Header> parse, const uint8_t* p, size_t bytes, unsigned format,
                     Coord2u dims, Header* header)
{
    Header& h = *header;
    VY_CHECK(parse(p, bytes, &h), false);
    VY_CHECK(h.format == format && h.dims.x == dims.x && h.dims.y == dims.y, false);
    return true;
}

// The array's count for a file of `bytes` bytes; false (logged) when it would not fit a TArray.
inline bool ImgFileSetCount(TArray<uint8_t>* array, uint64_t bytes)
{
    VY_CHECK(bytes < 0x7FFFFFFFu, false);
    array->SetCount((unsigned)bytes);
    return true;
}
