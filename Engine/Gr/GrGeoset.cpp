// Geoset creation, validation, index replacement, merging support and the back-end callbacks.
#include "Engine/Gr/GrGeoset.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cstring>

// Builds and replaces reference-counted records of vertices, 16-bit indices and vertex groups.
// Creation checks a record, wraps it in a geoset holding one reference, then trades the creation
// reference for a handle; a refused record passes through as null. A wrapped record is not edited
// here: an index change fills and checks a fresh copy, then swaps the geoset's pointer. Groups are
// stored as vertex counts, so code that walks them relies on each group's vertices forming one
// run, in group order.
CGrGeoset::CGrGeoset() : CGrIdObject(DDI_ID_GEOSET) {}

CGrGeoset::~CGrGeoset()
{
    if (m_data)
        m_data->DecRef();
}

namespace
{

// Takes over the caller's buffer or copies from it. A null source ends in the copying branch even
// when adoption is asked for, so it goes only with a count of 0.
template <typename T>
void IGrTakeArray(TArray<T>* array, const T* source, unsigned count, bool adopt)
{
    if (adopt && source)
    {
        ASSERT_TEXT(MemSize(source) / sizeof(T) >= count, "m_alloc >= m_count");
        array->Adopt((T*)source, count);
    }
    else
    {
        array->SetCount(count);
        if (count)
            memcpy(array->Ptr(), source, (size_t)count * sizeof(T));
    }
}

// The first index not below usedVertexCount, or -1.
int64_t IGrFindBadIndex(const TArray<uint16_t>& indices, unsigned usedVertexCount)
{
    // With 4 used vertices the list 0, 3, 4 gives 2, the position of the bad entry and not its
    // value.
    for (unsigned i = 0; i < indices.Count(); ++i)
        if (indices[i] >= usedVertexCount)
            return i;
    return -1;
}

// Returns a record nobody references yet, or null after logging. Transferred buffers are adopted
// before the checks, so the caller has given them up even when the geometry is refused.
GrGeosetData* IGrGeosetBuild(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                             unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                             const uint32_t* groupTransformCount, unsigned groupTransformsCount,
                             const uint32_t* groupTransforms, unsigned flags)
{
    ASSERT_TEXT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP),
                "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    ASSERT_TEXT(vertexFvf & GR_FVF_POSITION, "vertexFvf & GR_FVF_POSITION");
    GrGeosetData* geo = new GrGeosetData;
    geo->vertexFvf = vertexFvf;
    geo->vertexCount = vertexCount;
    geo->usedVertexCount = vertexCount;
    geo->stride = GrFvfGetStride(vertexFvf);
    IGrTakeArray(&geo->vertices, (const uint8_t*)vertices, vertexCount * geo->stride,
                 (flags & GR_GEOSET_TRANSFER_VERTICES) != 0);
    IGrTakeArray(&geo->indices, indices, indexCount, (flags & GR_GEOSET_TRANSFER_INDICES) != 0);

    geo->groupCount = std::max(groupCount, 1u);
    geo->groupVertexCount.SetCountZero(geo->groupCount);
    if (vertexCount && (vertexFvf & GR_FVF_GROUP))
    {
        for (unsigned v = 0; v < vertexCount; ++v)
        {
            uint32_t group;
            // The group word follows the 12 bytes of position: with stride 36, vertex 2 has it at
            // byte 84. It is checked before it indexes the counts.
            memcpy(&group, geo->vertices.Ptr() + (size_t)v * geo->stride + 12, 4);
            if (group >= geo->groupCount)
            {
                LogMsg(LOG_ERROR, "Geoset refused: vertex %u is in group %u of %u.\n", v, group,
                       geo->groupCount);
                delete geo;
                return nullptr;
            }
            ++geo->groupVertexCount[group];
        }
    }
    else
    {
        ASSERT_TEXT(geo->groupCount == 1, "groupCount == 1");
        geo->groupVertexCount[0] = vertexCount;
    }
    const int64_t bad = IGrFindBadIndex(geo->indices, geo->usedVertexCount);
    if (bad >= 0)
    {
        LogMsg(LOG_ERROR, "Geoset refused: index %u is %u, beyond %u vertices.\n", (unsigned)bad,
               geo->indices[(unsigned)bad], geo->usedVertexCount);
        delete geo;
        return nullptr;
    }

    geo->groupTransformCount.SetCount(geo->groupCount);
    for (unsigned group = 0; group < geo->groupCount; ++group)
    {
        geo->groupTransformCount[group] = groupTransformCount ? groupTransformCount[group] : 1;
        ASSERT_TEXT(geo->groupTransformCount[group], "geo->groupTransformCount[group]");
    }
    // The list has an entry for each group even when the caller names fewer, and the copy below
    // reads that many: with 4 groups and groupTransformsCount 2, groupTransforms must still hold 4
    // entries.
    const unsigned listCount = std::max(geo->groupCount, groupTransformsCount);
    geo->groupTransforms.SetCountZero(listCount);
    if (groupTransforms)
        memcpy(geo->groupTransforms.Ptr(), groupTransforms, (size_t)listCount * 4);
    uint32_t largest = 0;
    for (uint32_t t : geo->groupTransforms)
        largest = std::max(largest, t);
    // Transforms are numbered from 0, so the count is one past the largest number named: 0, 2, 1
    // gives 3, and an all-zero list gives 1.
    geo->transformCount = largest + 1;
    return geo;
}

// Puts one reference on the record for m_data and one on the geoset for the caller. Null passes
// through, so a refused build needs no check between the steps.
CGrGeoset* IGrGeosetWrap(GrGeosetData* data)
{
    if (!data)
        return nullptr;
    CGrGeoset* geoset = new CGrGeoset;
    data->IncRef();
    geoset->m_data = data;
    geoset->IncRef();
    return geoset;
}

HGrGeoset IGrGeosetHandle(CGrGeoset* geoset)
{
    if (!geoset)
        return HGrGeoset();
    ASSERT(PropIsInteractive());
    HGrGeoset handle = HandleCreate<HGrGeoset>(geoset);
    // The creation reference is dropped only after the handle exists, because dropping it first
    // would take the object's count to zero.
    geoset->DecRef();
    return handle;
}

CGrGeoset* IGrGeosetById(unsigned id)
{
    return (CGrGeoset*)GrIdObjectFromId(DDI_ID_GEOSET, id);
}

} // namespace

CGrGeoset* IGrGeosetCreate(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                           unsigned indexCount, const uint16_t* indices, unsigned flags)
{
    return IGrGeosetWrap(IGrGeosetBuild(vertexCount, vertexFvf, vertices, indexCount, indices, 1,
                                        nullptr, 0, nullptr, flags));
}

HGrGeoset GrGeosetCreate(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, unsigned flags)
{
    return IGrGeosetHandle(
        IGrGeosetCreate(vertexCount, vertexFvf, vertices, indexCount, indices, flags));
}

HGrGeoset GrGeosetCreateGroups(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                               unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                               const uint32_t* groupTransformCount, unsigned groupTransformsCount,
                               const uint32_t* groupTransforms, unsigned flags)
{
    return IGrGeosetHandle(IGrGeosetWrap(
        IGrGeosetBuild(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                       groupTransformCount, groupTransformsCount, groupTransforms, flags)));
}

namespace
{

// Makes a deep copy that shares no storage with the source and has no references yet. Both callers
// then replace the index list and check it before the copy reaches a geoset.
GrGeosetData* IGrGeosetCopyData(const GrGeosetData& src)
{
    GrGeosetData* dst = new GrGeosetData;
    ASSERT_TEXT(dst != &src, "dst != &src");
    ASSERT_TEXT(dst->m_refCount.load() == 0, "dst->GetRefCount() == 0");
    dst->indices.SetCount(src.indices.Count());
    if (src.indices.Count())
        memcpy(dst->indices.Ptr(), src.indices.Ptr(), src.indices.Bytes());
    dst->groupCount = src.groupCount;
    dst->usedVertexCount = src.usedVertexCount;
    dst->vertices.SetCount(src.vertices.Count());
    if (src.vertices.Count())
        memcpy(dst->vertices.Ptr(), src.vertices.Ptr(), src.vertices.Bytes());
    dst->groupVertexCount.SetCount(src.groupVertexCount.Count());
    memcpy(dst->groupVertexCount.Ptr(), src.groupVertexCount.Ptr(), src.groupVertexCount.Bytes());
    dst->groupTransformCount.SetCount(src.groupTransformCount.Count());
    memcpy(dst->groupTransformCount.Ptr(), src.groupTransformCount.Ptr(),
           src.groupTransformCount.Bytes());
    dst->groupTransforms.SetCount(src.groupTransforms.Count());
    memcpy(dst->groupTransforms.Ptr(), src.groupTransforms.Ptr(), src.groupTransforms.Bytes());
    dst->vertexFvf = src.vertexFvf;
    dst->vertexCount = src.vertexCount;
    dst->stride = src.stride;
    dst->transformCount = src.transformCount;
    return dst;
}

} // namespace

CGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset)
{
    CGrGeoset* ptr = (CGrGeoset*)GrIdObjectFromHandle(geoset, DDI_ID_GEOSET);
    ASSERT_TEXT(ptr, "ptr");
    return ptr;
}

HGrGeoset GrGeosetCreateCopy(HGrGeoset source, unsigned indexCount, const uint16_t* indices,
                             unsigned flags)
{
    CGrGeoset* sourcePtr = (CGrGeoset*)GrIdObjectFromHandle(source, DDI_ID_GEOSET);
    ASSERT(sourcePtr);
    GrGeosetData* data = IGrGeosetCopyData(*sourcePtr->m_data);
    IGrTakeArray(&data->indices, indices, indexCount, (flags & GR_GEOSET_TRANSFER_INDICES) != 0);
    const int64_t bad = IGrFindBadIndex(data->indices, data->usedVertexCount);
    if (bad >= 0)
    {
        LogMsg(LOG_ERROR, "Geoset refused: index %u is %u, beyond %u vertices.\n", (unsigned)bad,
               data->indices[(unsigned)bad], data->usedVertexCount);
        delete data;
        return HGrGeoset();
    }
    return IGrGeosetHandle(IGrGeosetWrap(data));
}

// Prepares a whole replacement record and swaps it in only once it has passed, so a failure leaves
// the geoset as it was. A transferred index buffer is consumed either way.
int GrGeosetSetIndices(HGrGeoset geoset, unsigned indexCount, const uint16_t* indices,
                       unsigned usedVertexCount, unsigned flags)
{
    CGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    GrGeosetData* old = ptr->m_data;
    if (usedVertexCount > old->vertexCount)
    {
        LogMsg(LOG_ERROR, "Geoset indices refused: %u used vertices of %u.\n", usedVertexCount,
               old->vertexCount);
        // No array has adopted the buffer at this point, so it must be freed here; after
        // IGrTakeArray the record owns it and deleting the record is enough.
        if (flags & GR_GEOSET_TRANSFER_INDICES)
            MemFree((void*)indices);
        return 0;
    }
    GrGeosetData* data = IGrGeosetCopyData(*old);
    IGrTakeArray(&data->indices, indices, indexCount, (flags & GR_GEOSET_TRANSFER_INDICES) != 0);
    const int64_t bad = IGrFindBadIndex(data->indices, usedVertexCount);
    if (bad >= 0)
    {
        LogMsg(LOG_ERROR, "Geoset indices refused: index %u is %u, beyond %u vertices.\n",
               (unsigned)bad, data->indices[(unsigned)bad], usedVertexCount);
        delete data;
        return 0;
    }
    data->usedVertexCount = usedVertexCount;
    // Groups whose run starts at or below the used count are in use (a run starting exactly at
    // the count is counted too).
    unsigned groups = 0;
    // With groups of 4, 4 and 4 vertices and 4 used, the sum goes 0, 4, 8 and stops at two groups.
    // The full count list is walked, not the current groupCount, so a later call with more used
    // vertices can bring groups back.
    uint32_t sum = 0;
    while (groups < data->groupVertexCount.Count() && sum <= usedVertexCount)
        sum += data->groupVertexCount[groups++];
    data->groupCount = std::max(groups, 1u);
    // The new record gets its reference before it is published and the old one loses its own
    // afterwards, so m_data points at a live record throughout.
    data->IncRef();
    ptr->m_data = data;
    old->DecRef();
    GrIdInvalidate(DDI_ID_GEOSET, ptr->m_id);
    return 1;
}

unsigned IGrGeosetGetGroupCount(const CGrGeoset* geoset)
{
    return geoset->m_data->groupCount;
}

unsigned IGrGeosetGetIndexCount(const CGrGeoset* geoset)
{
    return geoset->m_data->indices.Count();
}

unsigned IGrGeosetGetVertexCount(const CGrGeoset* geoset)
{
    return geoset->m_data->usedVertexCount;
}

unsigned IGrGeosetGetTransformCount(const CGrGeoset* geoset)
{
    return geoset->m_data->transformCount;
}

uint32_t IGrObjectGetId(const CGrIdObject* object)
{
    return object->m_id;
}

// Both pointers lead into the current record and are borrowed: a later GrGeosetSetIndices replaces
// that record and may free it.
void IGrGeosetGetGroupTransforms(const CGrGeoset* geoset, const uint32_t** groupTransformCount,
                                 const uint32_t** groupTransforms)
{
    *groupTransformCount = geoset->m_data->groupTransformCount.Ptr();
    *groupTransforms = geoset->m_data->groupTransforms.Ptr();
}

// bounds needs groupCount entries. A running offset finds each group's first vertex: with counts 3
// and 5, group 1 starts at vertex 3. Whole runs are measured, even where the used vertex count
// ends inside one.
void IGrGeosetComputeGroupBounds(const CGrGeoset* geoset, GrBound* bounds)
{
    const GrGeosetData* geo = geoset->m_data;
    size_t offset = 0;
    for (unsigned group = 0; group < geo->groupCount; ++group)
    {
        const unsigned count = geo->groupVertexCount[group];
        GrBoundFromPoints(&bounds[group], count, geo->vertices.Ptr() + offset * geo->stride,
                          geo->stride);
        offset += count;
    }
}

// Converts all stored vertices, not just the used ones, so the destination needs room for
// vertexCount more vertices and for the whole index list. Without matrices the positions are
// converted unplaced; texMatrix may be null only when destFvf has no texture sets.
void IGrGeosetAppend(const CGrGeoset* geoset, void* destVertices, unsigned* vertexOffset,
                     GrFvf destFvf, uint16_t* destIndices, unsigned* indexOffset,
                     const GrMatrix* matrices, const GrMatrix* texMatrix)
{
    const GrGeosetData* geo = geoset->m_data;
    ConvertFvf(destVertices, *vertexOffset, destFvf, geo->vertices.Ptr(), geo->vertexFvf,
               geo->vertexCount, matrices, matrices != nullptr);
    if (GR_FVF_TEXCOORD_COUNT(destFvf))
    {
        ASSERT(texMatrix);
        GrFvfTransformTexCoords(destVertices, *vertexOffset, destFvf, 0, geo->vertexCount,
                                texMatrix);
    }
    // Stored indices count from this geoset's first vertex: index 2 at offset 100 becomes 102.
    // Both offsets move only after the loop, which needs the old values.
    for (unsigned k = 0; k < geo->indices.Count(); ++k)
        destIndices[*indexOffset + k] = (uint16_t)(*vertexOffset + geo->indices[k]);
    *vertexOffset += geo->vertexCount;
    *indexOffset += geo->indices.Count();
}

namespace
{

void IGrGeosetWriteTexCoords(const CGrGeoset* geoset, void* vertices, GrFvf fvf, unsigned stride,
                             const float* uv, unsigned texCoord, bool mean)
{
    const GrGeosetData* geo = geoset->m_data;
    if (texCoord < GR_FVF_TEXCOORD_COUNT(geo->vertexFvf))
        return;
    const unsigned texCount = GR_FVF_TEXCOORD_COUNT(fvf);
    ASSERT_TEXT(texCoord < texCount, "texCoord < texCount");
    // Texture sets of 8 bytes each close the vertex: with stride 40 and 2 sets, set 1 lies at 40 -
    // 16 + 8 = 32.
    const unsigned offset = stride - 8 * texCount + 8 * texCoord;
    float pair[2] = {0, 0};
    uint8_t* bytes = (uint8_t*)vertices;
    if (uv)
    {
        pair[0] = uv[0];
        pair[1] = uv[1];
    }
    else if (mean && geo->vertexCount)
    {
        // Positions are read back from the destination, so the mean is of placed positions if the
        // append placed them. The vertexCount test above avoids a division by zero.
        for (unsigned v = 0; v < geo->vertexCount; ++v)
        {
            float position[3];
            memcpy(position, bytes + (size_t)v * stride, 12);
            pair[0] += position[0];
            pair[1] += position[1];
        }
        pair[0] /= (float)geo->vertexCount;
        pair[1] /= (float)geo->vertexCount;
    }
    for (unsigned v = 0; v < geo->vertexCount; ++v)
        memcpy(bytes + (size_t)v * stride + offset, pair, 8);
}

} // namespace

void IGrGeosetFillTexCoords(const CGrGeoset* geoset, void* vertices, GrFvf fvf, unsigned stride,
                            const float* uv, unsigned texCoord)
{
    IGrGeosetWriteTexCoords(geoset, vertices, fvf, stride, uv, texCoord, true);
}

void IGrGeosetClearTexCoords(const CGrGeoset* geoset, void* vertices, GrFvf fvf, unsigned stride,
                             unsigned texCoord)
{
    IGrGeosetWriteTexCoords(geoset, vertices, fvf, stride, nullptr, texCoord, false);
}

// The index pointer reaches into the geoset's current record without adding a reference, so it is
// good only as long as that record lives.
void DdiGeosetGetCounts(unsigned id, unsigned* indexCount, const uint16_t** indices,
                        unsigned* usedVertexCount)
{
    const GrGeosetData* geo = IGrGeosetById(id)->m_data;
    *indexCount = geo->indices.Count();
    *indices = geo->indices.Ptr();
    *usedVertexCount = geo->usedVertexCount;
}

// Reports the full vertex count, where DdiGeosetGetCounts reports the used one; index values stay
// below the smaller of the two.
void DdiGeosetGetData(unsigned id, unsigned* vertexCount, const void** vertices, GrFvf* vertexFvf)
{
    const GrGeosetData* geo = IGrGeosetById(id)->m_data;
    *vertexCount = geo->vertexCount;
    *vertices = geo->vertices.Ptr();
    *vertexFvf = geo->vertexFvf;
}
