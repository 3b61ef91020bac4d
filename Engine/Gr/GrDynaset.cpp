// The dynamic-geometry base, dynasets and the dynamic callbacks.
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFrustum.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cstring>

// Holds geometry that callers rewrite and serves it to the back end. CGrDynamic records the
// matrices its transform groups use and one bound shared by every group; CGrDynaset adds the
// vertex and index arrays. A writer locks, fills and unlocks through the handle functions, and
// unlocking the vertices also sets the bound. The back end works by id: it queries format and
// counts, then has DdiDynamicFill copy the data out. Neither may change between the queries and
// the fill, since OutputVertices asserts that they match.
CGrDynamic::CGrDynamic(uint32_t transformIndex) : CGrIdObject(DDI_ID_DYNAMIC)
{
    m_groupTransformCount.Add(1);
    m_groupTransforms.Add(transformIndex);
    m_transformCount = transformIndex + 1;
}

CGrDynamic::CGrDynamic(unsigned groupCount, const uint32_t* groupTransformCount,
                       unsigned groupTransformsCount, const uint32_t* groupTransforms)
    : CGrIdObject(DDI_ID_DYNAMIC)
{
    m_groupCount = std::max(groupCount, 1u);
    GrBoundFromBox(&m_bound, Vec3{0, 0, 0}, Vec3{0, 0, 0});
    m_groupTransformCount.SetCount(m_groupCount);
    for (unsigned group = 0; group < m_groupCount; ++group)
    {
        m_groupTransformCount[group] = groupTransformCount ? groupTransformCount[group] : 1;
        ASSERT_TEXT(m_groupTransformCount[group], "m_groupTransformCount[group]");
    }
    const unsigned listCount = std::max(m_groupCount, groupTransformsCount);
    m_groupTransforms.SetCountZero(listCount);
    if (groupTransforms)
        memcpy(m_groupTransforms.Ptr(), groupTransforms, (size_t)listCount * 4);
    uint32_t largest = 0;
    for (uint32_t t : m_groupTransforms)
        largest = std::max(largest, t);
    // Indices count from 0, so the largest plus 1 is the number of matrices the object needs: a
    // list of {0, 3, 1} gives 4.
    m_transformCount = largest + 1;
}

void IGrDynamicSetBound(CGrDynamic* dynamic, const Vec3* boxMin, const Vec3* boxMax)
{
    constexpr float LIMIT = 1000000.0f;
    // The comparisons are strict: a coordinate of exactly 1,000,000 is kept, while 1,000,001 on a
    // single axis clears the whole bound.
    if (boxMin->x < -LIMIT || boxMax->x > LIMIT || boxMin->y < -LIMIT || boxMax->y > LIMIT ||
        boxMin->z < -LIMIT || boxMax->z > LIMIT)
        GrBoundClear(&dynamic->m_bound);
    else
        GrBoundFromBox(&dynamic->m_bound, *boxMin, *boxMax);
}

void IGrDynamicResetBound(CGrDynamic* dynamic)
{
    GrBoundClear(&dynamic->m_bound);
}

void IGrDynamicGetGroupBounds(const CGrDynamic* dynamic, GrBound* out)
{
    // out needs room for m_groupCount entries.
    for (unsigned group = 0; group < dynamic->m_groupCount; ++group)
        out[group] = dynamic->m_bound;
}

void IGrDynamicGetGroupTransforms(const CGrDynamic* dynamic, const uint32_t** groupTransformCount,
                                  const uint32_t** groupTransforms)
{
    *groupTransformCount = dynamic->m_groupTransformCount.Ptr();
    *groupTransforms = dynamic->m_groupTransforms.Ptr();
}

void IGrTransformPointsByIndex(Vec3* dst, const Vec3* src, const uint32_t* matrixIndex,
                               const GrMatrix* matrices, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        const GrMatrix& m = matrices[matrixIndex[i]];
        // Copying the point first lets dst and src be the same array.
        const Vec3 p = src[i];
        dst[i] = {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                  m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                  m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
    }
}

CGrDynamic* IGrDynamicFromHandle(HandleRec* handle)
{
    return (CGrDynamic*)GrIdObjectFromHandle(handle, FourCC("grgm"), DDI_ID_DYNAMIC);
}

namespace
{

// Vertices are kept as raw bytes in one format fixed at creation; the stride derived from it turns
// vertex counts into byte sizes.
class CGrDynaset final : public CGrDynamic
{
public:
    explicit CGrDynaset(GrFvf fvf, uint32_t transformIndex)
        : CGrDynamic(transformIndex), m_vertexFvf(fvf), m_stride(GrFvfGetStride(fvf))
    {
    }

    GrFvf GetVertexFvf() override { return m_vertexFvf; }
    void OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                        uint16_t* destIndices, const GrMatrix*, const GrMatrix*, int* transformed,
                        unsigned) override
    {
        // The bytes are copied without conversion, so the destination must use the stored layout.
        ASSERT_TEXT(destFvf == m_vertexFvf, "vertexFvf == m_vertexFvf");
        ASSERT_TEXT(indexCount == m_index.Count(), "indexCount == m_index.Count()");
        ASSERT_TEXT(vertexCount == m_vertexCount, "vertexCount == m_vertexCount");
        // The vertices go out as stored, which the 0 in *transformed reports; neither matrix
        // argument is used.
        if (m_vertexCount)
            memcpy(dest, m_vertices.Ptr(), (size_t)m_vertexCount * m_stride);
        *transformed = 0;
        if (indexCount)
            memcpy(destIndices, m_index.Ptr(), (size_t)indexCount * 2);
    }
    unsigned GetIndexCount() override { return m_index.Count(); }
    unsigned GetVertexCount() override { return m_vertexCount; }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index{128};
    TArray<uint8_t> m_vertices{256};
    // Kept apart from m_vertices, whose count is in bytes: 4 vertices of 24 bytes give 4 here and
    // 96 there.
    uint32_t m_vertexCount = 0;
    GrFvf m_vertexFvf;
    uint32_t m_stride;
};

CGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset)
{
    // The lookup establishes only that the object is a dynamic, so the handle must have come from
    // GrDynasetCreate.
    return static_cast<CGrDynaset*>(IGrDynamicFromHandle(dynaset.rec));
}

CGrDynamic* IGrDynamicById(unsigned id)
{
    return static_cast<CGrDynamic*>(GrIdObjectFromId(DDI_ID_DYNAMIC, id));
}

} // namespace

HGrDynaset GrDynasetCreate(GrFvf vertexFvf, unsigned transformIndex)
{
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrDynaset>(new CGrDynaset(vertexFvf, transformIndex));
}

// The new count takes effect here, not at the unlock, so the back end must not read the dynaset
// while it is locked. Use the pointer only up to the unlock: a later lock may resize the array and
// move its storage.
void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned vertexCount)
{
    CGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_TEXT(!ptr->m_verticesLocked, "!m_verticesLocked");
    ptr->m_verticesLocked = 1;
    ptr->m_vertexCount = vertexCount;
    ptr->m_vertices.SetCount(vertexCount * ptr->m_stride);
    return ptr->m_vertices.Ptr();
}

void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3* boxMin, const Vec3* boxMax)
{
    CGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_TEXT(ptr->m_verticesLocked, "m_verticesLocked");
    ptr->m_verticesLocked = 0;
    // The box is taken from the caller as given; the vertices are not scanned, so it has to
    // enclose them.
    IGrDynamicSetBound(ptr, boxMin, boxMax);
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned indexCount)
{
    CGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_TEXT(!ptr->m_indicesLocked, "!m_indicesLocked");
    ptr->m_indicesLocked = 1;
    ptr->m_index.SetCount(indexCount);
    return ptr->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset)
{
    CGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    ASSERT_TEXT(ptr->m_indicesLocked, "m_indicesLocked");
    ptr->m_indicesLocked = 0;
}

void GrDynasetSetIndices(HGrDynaset dynaset, unsigned indexCount, const uint16_t* indices)
{
    CGrDynaset* ptr = IGrDynasetFromHandle(dynaset);
    // Returning early lets indices be null when the count is 0.
    if (!indexCount)
    {
        ptr->m_index.Clear();
        return;
    }
    ptr->m_index.SetCount(indexCount);
    memcpy(ptr->m_index.Ptr(), indices, (size_t)indexCount * 2);
}

GrFvf DdiDynamicGetFvf(unsigned id)
{
    return IGrDynamicById(id)->GetVertexFvf();
}

unsigned DdiDynamicGetIndexCount(unsigned id)
{
    return IGrDynamicById(id)->GetIndexCount();
}

unsigned DdiDynamicGetVertexCount(unsigned id)
{
    return IGrDynamicById(id)->GetVertexCount();
}

void DdiDynamicFill(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                    uint16_t* destIndices, unsigned dynamicId, unsigned frustumId,
                    const GrMatrix* matrices, int* transformed, unsigned flags)
{
    // The matrices come from the caller but the view comes from the frustum, so both ids must
    // still be registered when the back end calls.
    CGrDynamic* dynamic = IGrDynamicById(dynamicId);
    const GrFrustum* frustum = (const GrFrustum*)GrIdObjectFromId(DDI_ID_FRUSTUM, frustumId);
    dynamic->OutputVertices(vertexCount, dest, destFvf, indexCount, destIndices, matrices,
                            IGrFrustumGetView(frustum), transformed, flags);
}
