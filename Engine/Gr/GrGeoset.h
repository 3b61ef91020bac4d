// Geosets: the static geometry of the graphics core. One immutable vertex array in a GrFvf
// format and one list of 16-bit triangle indices, optionally split into vertex groups for
// skinning (each group blended from one or more transforms). Back ends read a geoset by its
// DDI_ID_GEOSET id through two callbacks and keep their own buffer copy per device.
//
// Geometry comes from model files, so creation validates what the traces and the back ends rely
// on: every group word below the group count and every index below the used vertex count. A bad
// geoset is logged and refused (a null handle), as is an index list with an index out of range.
// Other misuse (no position, groups without a group field, a zero transform count) asserts.
//
// Queries trace a ray, a cylinder or a cone along a unit direction from a point and report the
// nearest contact, or collect the touched triangles; they place the geometry by the world
// transform (stack 2) or by per-group matrices, reject the whole geoset with one AND of per-vertex
// outcodes and each triangle with the AND of three before any exact test. They share scratch
// arrays: interactive thread only, one at a time. The callbacks run on the flushing thread and
// read only immutable records (a new index list lives in a new record).
#pragma once

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"

enum : unsigned
{
    GR_GEOSET_TRANSFER_INDICES = 1,  // adopt the caller's index buffer (from MemAlloc)
    GR_GEOSET_TRANSFER_VERTICES = 2, // adopt the caller's vertex buffer (from MemAlloc)
};

// The shared record of a geoset; replaced whole when the index list changes.
struct GrGeosetData : CRefObject
{
    TArray<uint16_t> indices;
    uint32_t groupCount = 1;
    uint32_t usedVertexCount = 0;
    TArray<uint8_t> vertices;
    TArray<uint32_t> groupVertexCount;
    TArray<uint32_t> groupTransformCount;
    TArray<uint32_t> groupTransforms;
    GrFvf vertexFvf = 0;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t transformCount = 1;
};

class CGrGeoset final : public CGrIdObject
{
public:
    CGrGeoset();
    ~CGrGeoset() override;

    GrGeosetData* m_data = nullptr; // one reference held
};

// ---- Creation (interactive thread; null when the geometry is refused) -----------------------

HGrGeoset GrGeosetCreate(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, unsigned flags);
// groupTransformCount may be null (one transform each), groupTransforms null (all 0); the
// transform list has max(groupCount, groupTransformsCount) entries.
HGrGeoset GrGeosetCreateGroups(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                               unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                               const uint32_t* groupTransformCount, unsigned groupTransformsCount,
                               const uint32_t* groupTransforms, unsigned flags);
// A new geoset with the source's vertices and groups and the given indices (only
// GR_GEOSET_TRANSFER_INDICES of flags counts).
HGrGeoset GrGeosetCreateCopy(HGrGeoset source, unsigned indexCount, const uint16_t* indices,
                             unsigned flags);
// GrGeosetCreate without a handle: the object with one reference, or null.
CGrGeoset* IGrGeosetCreate(unsigned vertexCount, GrFvf vertexFvf, const void* vertices,
                           unsigned indexCount, const uint16_t* indices, unsigned flags);

// Replaces the index list and the used vertex count, recounts the groups in use and has every
// device rebuild its copy. Returns 0 (logged, geoset unchanged) when an index is not below
// usedVertexCount or usedVertexCount exceeds the vertices.
int GrGeosetSetIndices(HGrGeoset geoset, unsigned indexCount, const uint16_t* indices,
                       unsigned usedVertexCount, unsigned flags);

// ---- Queries (origin and unit direction in world space) --------------------------------------
// Non-zero when *dist was lowered; *dist is never raised.

int GrGeosetTraceCone(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float slope,
                      float* dist);
int GrGeosetTraceCylinder(HGrGeoset geoset, const Vec3* origin, const Vec3* direction,
                          float radius, float* dist);
// Appends the three untransformed positions of every triangle the ray (radius 0) or cylinder
// touches at any distance.
void GrGeosetCollectTriangles(HGrGeoset geoset, const Vec3* origin, const Vec3* direction,
                              float radius, TArray<Vec3>* out);
// As GrGeosetTraceCone with group g placed by groupMatrices[g].
int IGrGeosetTraceCone(CGrGeoset* geoset, const GrMatrix* groupMatrices, const Vec3* origin,
                       const Vec3* direction, float slope, float* dist);

// ---- Object-level access ---------------------------------------------------------------------

CGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset); // asserts "ptr"
unsigned IGrGeosetGetGroupCount(const CGrGeoset* geoset);
unsigned IGrGeosetGetIndexCount(const CGrGeoset* geoset);
unsigned IGrGeosetGetVertexCount(const CGrGeoset* geoset); // used vertices
unsigned IGrGeosetGetTransformCount(const CGrGeoset* geoset);
uint32_t IGrObjectGetId(const CGrIdObject* object);
void IGrGeosetGetGroupTransforms(const CGrGeoset* geoset, const uint32_t** groupTransformCount,
                                 const uint32_t** groupTransforms);
// One bound per group, from the positions of its vertex run.
void IGrGeosetComputeGroupBounds(const CGrGeoset* geoset, GrBound* bounds);
// Appends the geoset's vertices (converted to destFvf, placed by matrices when given; texture
// set 0 through texMatrix) and its indices offset by *vertexOffset (16-bit, wrapping); advances
// both offsets.
void IGrGeosetAppend(const CGrGeoset* geoset, void* destVertices, unsigned* vertexOffset,
                     GrFvf destFvf, uint16_t* destIndices, unsigned* indexOffset,
                     const GrMatrix* matrices, const GrMatrix* texMatrix);
// After an append, the geoset's vertices at `vertices` (stride apart): texture set texCoord
// becomes uv (null: the mean x and y of their positions), or (0, 0); nothing when the geoset's
// own format has the set.
void IGrGeosetFillTexCoords(const CGrGeoset* geoset, void* vertices, GrFvf fvf, unsigned stride,
                            const float* uv, unsigned texCoord);
void IGrGeosetClearTexCoords(const CGrGeoset* geoset, void* vertices, GrFvf fvf, unsigned stride,
                             unsigned texCoord);

// ---- Back-end callbacks (slots 16 and 17) ----------------------------------------------------

void DdiGeosetGetCounts(unsigned id, unsigned* indexCount, const uint16_t** indices,
                        unsigned* usedVertexCount);
void DdiGeosetGetData(unsigned id, unsigned* vertexCount, const void** vertices, GrFvf* vertexFvf);
