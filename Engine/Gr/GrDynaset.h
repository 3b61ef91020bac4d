// Dynamic geometry: geometry rewritten from frame to frame. Back ends keep no lasting buffer for
// it; each draw of a part that uses it (DDI_CMD_DRAW_DYNAMIC) asks the object for its format and
// counts and has it write its vertices and indices into the back end's streaming buffer.
// CGrDynamic is the base of every kind (one or more transform groups, a bound shared by all
// groups); the dynaset (HGrDynaset) is the general kind: a vertex and an index array that the
// caller rewrites between lock and unlock.
//
// Dynasets are written on the interactive thread and read by the back end through the callbacks
// inside a flush; locks are flags that catch nested use by the writer, not thread locks. Arrays
// keep their capacity between frames. Misuse asserts.
#pragma once

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"

class CGrDynamic : public CGrIdObject
{
public:
    // One group using transform `transformIndex`; the bound starts empty.
    explicit CGrDynamic(uint32_t transformIndex);
    // groupCount groups as for geosets (null counts: one each; null list: zeros); the bound
    // starts as the zero box at the origin.
    CGrDynamic(unsigned groupCount, const uint32_t* groupTransformCount,
               unsigned groupTransformsCount, const uint32_t* groupTransforms);

    virtual uint32_t Query() { return 0; }
    virtual GrFvf GetVertexFvf() = 0;
    virtual void OutputVertices(unsigned vertexCount, void* dest, GrFvf destFvf,
                                unsigned indexCount, uint16_t* destIndices,
                                const GrMatrix* matrices, const GrMatrix* viewMatrix,
                                int* transformed, unsigned flags) = 0;
    // 0: drawn as a plain triangle list of the vertices.
    virtual unsigned GetIndexCount() { return 0; }
    virtual unsigned GetVertexCount() = 0;

    GrBound m_bound = {};
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_groupTransforms;
    uint32_t m_transformCount = 1;
    uint32_t m_groupCount = 1;
};

// A box beyond 1,000,000 in any coordinate empties the bound.
void IGrDynamicSetBound(CGrDynamic* dynamic, const Vec3* boxMin, const Vec3* boxMax);
void IGrDynamicResetBound(CGrDynamic* dynamic);
// The object's bound for each of its groups.
void IGrDynamicGetGroupBounds(const CGrDynamic* dynamic, GrBound* out);
void IGrDynamicGetGroupTransforms(const CGrDynamic* dynamic, const uint32_t** groupTransformCount,
                                  const uint32_t** groupTransforms);
// dst[i] = matrices[matrixIndex[i]] applied to src[i].
void IGrTransformPointsByIndex(Vec3* dst, const Vec3* src, const uint32_t* matrixIndex,
                               const GrMatrix* matrices, unsigned count);
// The dynamic geometry behind a geometry handle (key 'grgm'); logs and asserts on a geoset.
CGrDynamic* IGrDynamicFromHandle(HandleRec* handle);

// ---- Dynasets (interactive thread) -----------------------------------------------------------

HGrDynaset GrDynasetCreate(GrFvf vertexFvf, unsigned transformIndex);
// vertexCount * stride writable bytes; earlier contents survive up to the old size.
void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned vertexCount);
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3* boxMin, const Vec3* boxMax);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// A copy of the indices; 0 frees the list.
void GrDynasetSetIndices(HGrDynaset dynaset, unsigned indexCount, const uint16_t* indices);

// ---- Back-end callbacks (slots 10 to 13) -----------------------------------------------------

GrFvf DdiDynamicGetFvf(unsigned id);
unsigned DdiDynamicGetIndexCount(unsigned id);
unsigned DdiDynamicGetVertexCount(unsigned id);
void DdiDynamicFill(unsigned vertexCount, void* dest, GrFvf destFvf, unsigned indexCount,
                    uint16_t* destIndices, unsigned dynamicId, unsigned frustumId,
                    const GrMatrix* matrices, int* transformed, unsigned flags);
