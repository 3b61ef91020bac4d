// The bloat step: expands a texture as the archive stores it into the file with its whole mip
// chain, one step per call when the caller asks for steps.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgAtexLocal.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgScale.h"

namespace
{

// A side that shifts down to nothing counts as 1, so a 256 by 64 texture is 2 by 1 at level 7.
inline Coord2u IImgAtexLevelDims(Coord2u dims, unsigned level)
{
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

void IImgAtexBloatFree(ImgAtexBloatState* s)
{
    // For ARGB 8888 work is the same table as bits, so freeing both without this test would free
    // one block twice.
    if (s->work && s->work != s->bits)
        MemFree(s->work);
    MemFree(s->bits);
    delete s;
}

// Decodes the stored file into a full-chain image. Null (logged) when it does not decode.
ImgAtexBloatState* IImgAtexBloatCreate(size_t bytes, const void* data)
{
    unsigned format, provided;
    Coord2u dims;
    if (!ImgAtexProbe(data, bytes, &format, &dims, &provided))
    {
        IMG_FILE_FAIL("stored texture does not decode", nullptr);
    }
    void** bits = ImgMemAlloc(format, dims, 0, nullptr);
    if (!bits)
        return nullptr;
    if (!ImgAtexRead(data, bytes, format, dims, provided, bits, nullptr))
    {
        MemFree(bits);
        return nullptr;
    }
    ImgAtexBloatState* s = new ImgAtexBloatState{};
    s->bits = bits;
    s->format = format;
    s->dims = dims;
    s->levelsProvided = provided;
    s->levels = ImgCalcLevelCount(dims);
    // Both cursors start past the stored levels: those stay as decoded, and only generated levels
    // are encoded back.
    s->nextGenerate = provided;
    s->nextConvert = provided;
    return s;
}

// One step of the work; true while more remains before the file can be written.
bool IImgAtexBloatStep(ImgAtexBloatState* s)
{
    if (!s->work)
    {
        if (s->format == GR_FORMAT_ARGB8888)
            s->work = s->bits;
        else
        {
            // Scaling works on ARGB 8888, so the stored levels are decoded into a second chain
            // first.
            s->work = ImgMemAlloc(GR_FORMAT_ARGB8888, s->dims, 0, nullptr);
            ImgBltLevels(s->work, nullptr, GR_FORMAT_ARGB8888, nullptr, s->bits, nullptr, s->format,
                         nullptr, s->dims, s->levelsProvided, 0, nullptr);
        }
        return true;
    }
    if (s->nextGenerate < s->levels)
    {
        // Each level is scaled from the one before it, so this must run in rising order.
        const unsigned c = s->nextGenerate++;
        ImgScale((uint32_t*)s->work[c], IImgAtexLevelDims(s->dims, c), (const uint32_t*)s->work[c - 1],
                 IImgAtexLevelDims(s->dims, c - 1), 1.0f);
        return true;
    }
    // Starts only once every level is generated; an ARGB 8888 texture skips it because scaling
    // already wrote into bits.
    if (s->format != GR_FORMAT_ARGB8888 && s->nextConvert < s->levels)
    {
        const unsigned c = s->nextConvert++;
        ImgBltLevels(s->bits + c, nullptr, s->format, nullptr, s->work + c, nullptr,
                     GR_FORMAT_ARGB8888, nullptr, IImgAtexLevelDims(s->dims, c), 1, 0, nullptr);
        return true;
    }
    return false;
}

} // namespace

// With state, the first call only decodes, and each later call does one step until none is left,
// then writes the file. A result of 1 with *state set means call again; 1 with *state null means
// written; 0 means failure. A non-ARGB 8888 texture with 9 levels, 1 of them stored, takes 19
// calls: 1 decode, 1 unpack, 8 scales, 8 encodes, 1 write.
int ImgAtexBloat(size_t bytes, const void* data, TArray<uint8_t>* array, ImgAtexBloatState** state)
{
    ImgAtexBloatState* s = state ? *state : nullptr;
    if (!s)
    {
        s = IImgAtexBloatCreate(bytes, data);
        if (!s)
        {
            if (state)
                *state = nullptr;
            return 0;
        }
        if (state)
        {
            *state = s;
            return 1;
        }
    }
    if (state)
    {
        if (IImgAtexBloatStep(s))
            return 1;
    }
    else
        while (IImgAtexBloatStep(s))
        {
        }
    const bool ok = ImgAtexWriteFile(s->bits, s->format, s->dims, s->levels, "ATEX", array);
    IImgAtexBloatFree(s);
    if (state)
        *state = nullptr;
    return ok ? 1 : 0;
}
