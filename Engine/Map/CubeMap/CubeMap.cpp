// Cube maps: samples read from the component's records, nearest-sample lookup.
#include "Engine/Map/CubeMap/CubeMap.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Services/MsChunk.h"

namespace
{

constexpr unsigned CUBEMAP_SAMPLES_TAG = 0;
constexpr unsigned CUBEMAP_END_TAG = 255;
// The image size, three coordinates and the flags, at four bytes each.
constexpr unsigned CUBEMAP_SAMPLE_HEAD_BYTES = 20;
constexpr uint32_t CUBEMAP_FALLBACK_ARGB = 0xff808080;
constexpr uint32_t CUBEMAP_BROKEN_ARGB = 0xffffffff;

// Moves the cursor past both fields, so the sample records are read from where it stops.
bool ICubeHeader(const uint8_t** p, const uint8_t* end)
{
    uint32_t signature, version;
    return MsReadU32(p, end, &signature) && MsReadU32(p, end, &version) && signature == CUBEMAP_SIGNATURE &&
           version == CUBEMAP_VERSION;
}

// What a cube texture can be made of: faces of power-of-two sides of at least 4, some levels, no
// palette. The image reader takes more than that.
bool ICubeUsable(unsigned format, Coord2u dims, unsigned levels)
{
    // The range test on the format stands before ImgFmtClassify, which is thus not called with a
    // value outside the format list.
    return levels && dims.x >= 4 && dims.y >= 4 && MathIsPow2(dims.x) && MathIsPow2(dims.y) && format < GR_FORMATS &&
           !(ImgFmtClassify(format) & IMG_FMT_PALETTED);
}

// Gives a sample a stand-alone texture even when its image is bad, so one broken image does not
// cost the map its other samples. The decoded bits pass to the texture on creation; when the
// decoder accepted an image that ICubeUsable rejects, they are freed here.
HGrTextureCube ICubeTexture(const uint8_t* image, uint32_t bytes)
{
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    if (GrImageLoadCubeFromMemory(bytes, image, &bits, &format, &dims, &levels))
    {
        if (ICubeUsable(format, dims, levels))
            return GrTextureCubeCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        GrImageFree(bits);
    }
    LogMsg(LOG_ERROR, "Failed to load cubeMap sample cube texture data.");
    return GrTextureCubeCreateSolidColor(&CUBEMAP_BROKEN_ARGB, 0);
}

// A sample joins the set only after its texture is made, so when a later one is cut short,
// CubeMapCreate can close all the earlier textures by destroying the set.
bool ICubeSamples(CubeMapSet* set, const uint8_t** p, const uint8_t* end)
{
    uint16_t count;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, CUBEMAP_SAMPLES_TAG, nullptr) || !MsReadU16(p, end, &count))
        return false;
    set->samples.Reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        uint32_t bytes;
        CubeMapSample sample = {};
        // One test covers the whole head, which is why the results of the five reads below are not
        // looked at.
        if (!MsFits(*p, end, CUBEMAP_SAMPLE_HEAD_BYTES))
            return false;
        MsReadU32(p, end, &bytes);
        MsReadF32(p, end, &sample.x);
        MsReadF32(p, end, &sample.y);
        MsReadF32(p, end, &sample.z);
        MsReadU32(p, end, &sample.flags);
        // The size comes from the payload and must fit what is left before the image reader is
        // given it.
        if (!MsFits(*p, end, bytes))
            return false;
        sample.texture = ICubeTexture(*p, bytes);
        *p += bytes;
        set->samples.Add(sample);
    }
    return true;
}

} // namespace

CubeMapSet* CubeMapCreateEmpty()
{
    return new CubeMapSet;
}

CubeMapSet* CubeMapCreate(unsigned bytes, const void* data)
{
    CubeMapSet* set = CubeMapCreateEmpty();
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    // The steps run from left to right on one cursor, so their order is the payload's order. Bytes
    // after the end tag are not examined.
    if (data && ICubeHeader(&p, end) && ICubeSamples(set, &p, end) &&
        MsChunkReadTag(MAP_STAGE_STRIP, &p, end, CUBEMAP_END_TAG, nullptr))
        return set;
    CubeMapDestroy(set);
    return nullptr;
}

void CubeMapDestroy(CubeMapSet* set)
{
    if (!set)
        return;
    for (CubeMapSample& sample : set->samples)
        HandleCloseSafe(sample.texture);
    HandleCloseSafe(set->fallback);
    delete set;
}

// Needs a non-null set, and may change it: the grey cube is made on the first call without samples
// and then kept until CubeMapDestroy. The set goes on owning the returned handle.
HGrTextureCube CubeMapFindNearest(CubeMapSet* set, const Vec3& point)
{
    if (!set->samples.Count())
    {
        if (!set->fallback)
            set->fallback = GrTextureCubeCreateSolidColor(&CUBEMAP_FALLBACK_ARGB, 0);
        return set->fallback;
    }
    const CubeMapSample* best = nullptr;
    float bestDistance = 0;
    for (const CubeMapSample& sample : set->samples)
    {
        const float dx = sample.x - point.x, dy = sample.y - point.y, dz = sample.z - point.z;
        // Squared distances order the samples as true distances would, without a square root:
        // offsets (3, 4, 0) give 25 and beat (0, 0, 6) with 36.
        const float d = dx * dx + dy * dy + dz * dz;
        if (!best || d < bestDistance)
        {
            best = &sample;
            bestDistance = d;
        }
    }
    return best->texture;
}

// Unlike CubeMapFindNearest, this hands out a handle of its own, which the caller has to close.
HGrTextureCube CubeMapGetGlobal(CubeMapSet* set, uint32_t which)
{
    if (!set || which != 1 || !set->samples.Count() || !(set->samples[0].flags & CUBEMAP_FLAG_GLOBAL))
        return HGrTextureCube();
    return HandleDuplicate(set->samples[0].texture);
}
