// Vertex formats: strides, the conversion entry, the generic path and the registry.
#include "Engine/Gr/GrFvfLocal.h"
#include "Engine/Gr/GrPerf.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Summed field sizes of each nibble: bits 0-3, bits 4-6, and one nibble of texture sets.
constexpr uint8_t s_strideT0[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
// Each of these three fields takes 12 bytes, so an entry is 12 times the number of bits set in its
// index. Bit 7 of a format is masked off before the lookup, hence 8 entries.
constexpr uint8_t s_strideT1[8] = {0, 12, 12, 24, 12, 24, 24, 36};
constexpr uint8_t s_strideT2[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};

// For GR_FVF_COLOR_UV (0x109) the four lookups give s_strideT0[9] = 16, s_strideT1[0] = 0,
// s_strideT2[1] = 8 and s_strideT2[0] = 0, together 24 bytes.
constexpr unsigned IGrFvfTableStride(GrFvf fvf)
{
    return s_strideT0[fvf & 15] + s_strideT1[(fvf >> 4) & 7] + s_strideT2[(fvf >> 8) & 15] +
           s_strideT2[(fvf >> 12) & 15];
}

// The tables agree with the field sizes for every format of the low 16 bits.
constexpr bool IGrFvfTablesAgree()
{
    for (uint32_t fvf = 0; fvf < 0x10000; ++fvf)
        if (IGrFvfTableStride(fvf) != GrFvfStrideOf(fvf))
            return false;
    return true;
}
// ConvertFvf and the generic path step by the tables while the fast paths step by GrFvfStrideOf,
// so the two must agree. A wrong table entry stops the build here.
static_assert(IGrFvfTablesAgree());

GrFvfConverterHash& IGrFvfConverterHash()
{
    static GrFvfConverterHash s_hash(LinkOffsetOf(&CGrFvfConverter::m_link), 8);
    // Filling the registry inside a static's initialiser makes the language run it once and hold
    // other threads until it is done, so no caller searches a half-filled table.
    static const bool s_filled = [] {
        s_hash.SetGrowLimit(1024);
        IGrFvfRegisterConverters(&s_hash);
        return true;
    }();
    (void)s_filled;
    return s_hash;
}

const CGrFvfConverter* IGrFvfFind(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform)
{
    // Triples can share a hash, so the full key goes along: 0x1 from 0x3 and 0x5 from 0x1, both
    // without transform, hash to 7. transform must be exactly 0 or 1 to equal a registered key.
    const GrFvfKey key = {destFvf, sourceFvf, transform};
    return IGrFvfConverterHash().Find(GrFvfHashKey(destFvf, sourceFvf, transform), key);
}

void IGrFvfGeneric(uint8_t* dest, GrFvf destFvf, const uint8_t* source, GrFvf sourceFvf,
                   unsigned count, const GrMatrix* matrices, bool transform)
{
    const unsigned destStride = GrFvfGetStride(destFvf);
    const unsigned sourceStride = GrFvfGetStride(sourceFvf);
    const GrFvfRuntimeFormats formats = {destFvf, sourceFvf, transform};
    GrFvfColumns columns = {}; // read only when transforming
    for (unsigned i = 0; i < count; ++i)
    {
        // The columns are rebuilt for every vertex, even when neighbours share a group. Without
        // transform, matrices is not read and may be null.
        if (transform)
            IGrFvfColumns(&columns, matrices[IGrFvfGroupIndex(source, sourceFvf)]);
        IGrFvfConvertVertex(dest, source, formats, &columns);
        dest += destStride;
        source += sourceStride;
    }
}

} // namespace

CGrFvfConverter::CGrFvfConverter(GrFvf destFvf, GrFvf sourceFvf, uint32_t transform)
    : GrFvfKey{destFvf, sourceFvf, transform},
      m_hashKey(GrFvfHashKey(destFvf, sourceFvf, transform))
{
    // ConvertFvf turns the transform on before its lookup when the group is dropped, so it would
    // never find a converter registered without transform for such a pair.
    ASSERT_TEXT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP),
                "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
}

unsigned GrFvfGetStride(GrFvf fvf)
{
    return IGrFvfTableStride(fvf);
}

void ConvertFvf(void* dest, unsigned destIndex, GrFvf destFvf, const void* source, GrFvf sourceFvf,
                unsigned count, const GrMatrix* matrices, int transform)
{
    const unsigned stride = GrFvfGetStride(destFvf);
    uint8_t* d = (uint8_t*)dest + (size_t)destIndex * stride;
    uint8_t* destTerm = d + (size_t)count * stride;

    if (!transform)
    {
        if (destFvf == sourceFvf)
        {
            if (count)
                MemCopy(d, source, (size_t)count * stride);
            return;
        }
        // The output has no place for the group index, so its matrix must be applied now. For
        // example, 0x7 to 0x5 with transform 0 becomes transform 1 and takes that fast path;
        // matrices must then be valid.
        if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP))
            transform = 1;
    }
    else
        ASSERT_TEXT(!transform || !(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");

    if (const CGrFvfConverter* converter = IGrFvfFind(destFvf, sourceFvf, transform ? 1 : 0))
    {
        converter->Convert(d, destTerm, (const uint8_t*)source, count, matrices);
        return;
    }
    // No fast path for this pair: the generic path gives the same result, more slowly.
    IGrTrace(__FILE__, __LINE__, "ConvertFvf(): No fast path for conversion from 0x%x to 0x%x transform %s",
             sourceFvf, destFvf, transform ? "true" : "false");
    if (!count)
        return;
    IGrFvfGeneric(d, destFvf, (const uint8_t*)source, sourceFvf, count, matrices, transform != 0);
}

void DdiConvertFvf(void* dest, GrFvf destFvf, const void* source, GrFvf sourceFvf, unsigned count,
                   const GrMatrix* matrices)
{
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, 0);
}

// The transform argument is taken as given: dropping a group does not switch it on here. To
// compare with ConvertFvf in that case, pass transform 1.
void GrFvfConvertGeneric(void* dest, GrFvf destFvf, const void* source, GrFvf sourceFvf,
                         unsigned count, const GrMatrix* matrices, int transform)
{
    IGrFvfGeneric((uint8_t*)dest, destFvf, (const uint8_t*)source, sourceFvf, count, matrices,
                  transform != 0);
}

bool GrFvfHasFastPath(GrFvf destFvf, GrFvf sourceFvf, int transform)
{
    // ConvertFvf's switch to transform 1 is not applied here: 0x5 from 0x7 with transform 0 yields
    // false, although ConvertFvf runs a fast path for those arguments.
    return IGrFvfFind(destFvf, sourceFvf, transform ? 1 : 0) != nullptr;
}

void GrFvfMake(int hasNormal, unsigned texCoordCount, unsigned groupCount, GrFvf* fvf,
               unsigned* stride)
{
    GrFvf result = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount);
    if (hasNormal)
        result |= GR_FVF_NORMAL;
    // A single group needs no index, since an ungrouped source uses matrices[0]. With a normal, 2
    // sets and 3 groups the format is 0x307 and the stride 12 + 4 + 12 + 16 = 44.
    if (groupCount > 1)
        result |= GR_FVF_GROUP;
    *fvf = result;
    *stride = GrFvfGetStride(result);
}

void GrFvfTransformTexCoords(void* vertices, unsigned firstVertex, GrFvf fvf, unsigned texCoord,
                             unsigned count, const GrMatrix* m)
{
    const GrFvf destFvf = fvf;
    ASSERT_TEXT(texCoord < GR_FVF_TEXCOORD_COUNT(destFvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const unsigned stride = GrFvfGetStride(fvf);
    // All fields before the texture sets lie in bits 0 to 6, so two lookups give the start of set
    // 0. For 0x307 and set 1 the offset is 28 + 0 + 8 = 36.
    const unsigned offset = s_strideT0[fvf & 15] + s_strideT1[(fvf >> 4) & 7] + 8 * texCoord;
    uint8_t* vertex = (uint8_t*)vertices + (size_t)firstVertex * stride + offset;
    const float(&a)[3][4] = m->m;

    if (m->flags == 0)
    {
        if (a[0][3] == 0.0f && a[1][3] == 0.0f)
            return;
        for (unsigned i = 0; i < count; ++i, vertex += stride)
        {
            float uv[2];
            std::memcpy(uv, vertex, 8);
            uv[0] += a[0][3];
            uv[1] += a[1][3];
            std::memcpy(vertex, uv, 8);
        }
        return;
    }
    const bool scaleOnly = m->flags == GR_MATRIX_SCALE;
    for (unsigned i = 0; i < count; ++i, vertex += stride)
    {
        float uv[2];
        std::memcpy(uv, vertex, 8);
        // Both rows need the original pair, so results go to a separate array. A quarter turn with
        // rows (0, -1) and (1, 0) takes (1, 0) to (0, 1); overwriting uv[0] first would give (0,
        // 0).
        float r[2];
        if (scaleOnly)
        {
            r[0] = a[0][0] * uv[0] + a[0][3];
            r[1] = a[1][1] * uv[1] + a[1][3];
        }
        else
        {
            r[0] = a[0][0] * uv[0] + a[0][1] * uv[1] + a[0][3];
            r[1] = a[1][0] * uv[0] + a[1][1] * uv[1] + a[1][3];
        }
        std::memcpy(vertex, r, 8);
    }
}

void DdiFvfPlaneDistances(float* out, const void* vertices, GrFvf fvf, unsigned count,
                          const float* planes)
{
    const unsigned stride = GrFvfGetStride(fvf);
    const uint8_t* vertex = (const uint8_t*)vertices;
    const bool grouped = (fvf & GR_FVF_GROUP) != 0;
    const unsigned groupOffset = (fvf & GR_FVF_POSITION) ? 12 : 0;
    for (unsigned i = 0; i < count; ++i, vertex += stride)
    {
        float p[3];
        std::memcpy(p, vertex, 12);
        uint32_t index = 0;
        // The whole 32-bit word is the index here, whereas the converters use its first byte, so
        // the upper bytes must be zero for both to pick the same group.
        if (grouped)
            std::memcpy(&index, vertex + groupOffset, 4);
        const float* plane = planes + (size_t)index * 4;
        // The fourth plane value is added: plane (0, 0, 1, -5) and position (1, 2, 3) give 3 - 5 =
        // -2.
        out[i] = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    }
}
