// Render models: what the device draws. An ordered list of parts, each pairing a geoset or a
// dynamic geometry with a material, plus per-part colour, enabled flag and animated shader
// constants; the model's world transforms (through its combiner, GrCombiner.h), its view
// frustum, light zone and layer. Model drawing (GrDrawModels.h) asks each model to queue its
// visible parts into sort groups; back ends fetch a part's transforms by the model's id.
//
// Engine thread only. Geometry, materials, frustum and light zone may change only while the
// model is not queued on a device (between a flush and the next draw); misuse asserts.
#pragma once

#include "Engine/Gr/GrCombiner.h"
#include "Engine/Gr/GrId.h"

#include "Base/Rtl/Handle.h"

class CGrDynamic;
class CGrGeoset;
class CGrMaterial;
class CGrLightZone;
class GrFrustum;

struct GrPartConstant
{
    uint32_t key;
    float value[4];
};
static_assert(sizeof(GrPartConstant) == 20);

struct GrSubmodel
{
    uint32_t modelId;
    uint32_t index;
    uint32_t dynamicId;
    uint32_t geosetId;
    uint32_t sortOrder;
    float depth;
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t textureSetId;
    uint32_t materialFlags;
    uint32_t frustumId;
    uint32_t color;
    CGrLightZone* lightZone;
    GrBound bound;
    uint32_t lightMask;
    TArray<GrPartConstant> constants{12};
    CGrDynamic* dynamic;
    CGrGeoset* geoset;
    CGrGeoset* geosetRef;
    CGrMaterial* material;
    uint32_t enabled;
};

class CGrModel final : public CGrIdObject
{
public:
    CGrModel();
    ~CGrModel() override;

    uint32_t m_cachedCount = 0;
    GrCombiner m_combiner;
    uint32_t m_debugId = 0;
    GrFrustum* m_frustum = nullptr;
    CGrLightZone* m_lightZone = nullptr;
    int32_t m_layer = 0;
    TArray<GrMatrix> m_perturbTransform{4};
    uint32_t m_renderRefCount = 0;
    TArray<GrSubmodel*> m_submodel;
    TArray<GrMatrix> m_textureTransform{4};
};

// geometry: geoset or dynamic geometry handles (key 'grgm'); enabled and colors may be null.
HGrModel GrModelCreate(unsigned count, const HGrGeoset* geometry, const HGrMaterial* material,
                       const uint32_t* enabled, const uint32_t* colors);
// One part merging the geosets (one group each), each placed by its rows; refused (null, logged)
// when the merged geometry needs more vertices than 16-bit indices address.
HGrModel GrModelCreateMerged(unsigned count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                             const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                             const float (*yTextureTransform)[3], uint32_t texCoordFlags);
HGrModel GrModelClone(HGrModel model);
CGrModel* IGrModelCreate(unsigned count, CGrIdObject* const* geometry, CGrMaterial* const* material,
                         const uint32_t* enabled, const uint32_t* colors);
CGrModel* IGrModelFromHandle(HGrModel model);

void GrModelSetTransform(HGrModel model, unsigned index);
// World transforms first .. first + count - 1 from a block of matrices in one call, each checked
// as GrModelSetTransform checks the current world matrix (a bad one becomes identity, logged).
void GrModelSetTransforms(HGrModel model, unsigned first, unsigned count, const GrMatrix* matrices);
void GrModelGetTransform(HGrModel model, unsigned index);
void GrModelSetTextureTransform(HGrModel model, unsigned index);
void GrModelSetPerturbationTransform(HGrModel model, unsigned index);
void GrModelSetColor(HGrModel model, uint32_t argb);
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetPartColor(HGrModel model, unsigned index, uint32_t argb);
void GrModelSetPartsEnabled(HGrModel model, uint32_t enabled);
void GrModelSetPartEnabled(HGrModel model, unsigned index, uint32_t enabled);
void GrModelSetPartConstant(HGrModel model, unsigned index, uint32_t key, const float* values);
void GrModelSetGeometry(HGrModel model, unsigned index, HGrGeoset geometry);
void GrModelSetGeosets(HGrModel model, unsigned count, const HGrGeoset* geometry);
void GrModelSetMaterial(HGrModel model, unsigned index, HGrMaterial material);
void GrModelSetAllMaterials(HGrModel model, HGrMaterial material);
void GrModelSetLayer(HGrModel model, int32_t layer);
void GrModelSetDebugId(HGrModel model, uint32_t id);
void GrModelSetLightZone(unsigned count, const HGrModel* models, HGrLightZone zone);
void GrModelSetCurrentLightZone(unsigned count, const HGrModel* models);
void GrModelUpdateFrustum(HGrModel model);
void GrModelUpdateFrustums(unsigned count, const HGrModel* models);
void GrModelAddCached(unsigned count, const HGrModel* models);
void GrModelReleaseCached(unsigned count, const HGrModel* models);
// Flags bit 0: skip translucent parts. Non-zero when a part's geometry is hit; *maxDist lowered.
int GrModelIntersectRay(HGrModel model, const Vec3* origin, const Vec3* direction, float slope,
                        float* maxDist, uint32_t flags);

// ---- Inside the core -------------------------------------------------------------------------

void IGrModelSetLayer(CGrModel* model, int32_t layer);
void IGrModelResetTransform(CGrModel* model, unsigned index);
// Queues the model on the device and its visible parts into the 17 sort-group lists.
void IGrModelQueue(uint32_t device, CGrModel* model, float* layerTriangles, uint32_t layerMask,
                   uint32_t passFlags, TArray<GrSubmodel*>* groups);
void IGrModelReleaseRenderQueue(uint32_t device);
unsigned IGrModelGetPartTransforms(CGrModel* model, unsigned part, const GrMatrix** first);
const GrMatrix* IGrModelGetWorldTransform(CGrModel* model, unsigned index);
CGrIdObject* IGrModelGetPartGeometry(CGrModel* model, unsigned part);
unsigned IGrModelGetTextureTransforms(CGrModel* model, const GrMatrix** matrices);
unsigned IGrModelGetPerturbationTransforms(CGrModel* model, const GrMatrix** matrices);
unsigned IGrModelGetBoundSpheres(CGrModel* model, const GrSphere** spheres);
uint32_t IGrModelGetDebugId(CGrModel* model);
// Back-end callbacks: slot 19, and the part transforms and texture matrices (slots 40 to 43 and
// the direct 3 x 4 query). The buffers filled are the core's own, valid until the next call.
uint32_t IGrModelGetDebugIdById(uint32_t modelId);
// For each transform W of the part, the third row of projection x view x W of the frustum: the
// projected w (perspective) or depth (orthographic) as a linear function of local coordinates
// (slot 39; four floats per transform).
void DdiFrustumGetDepthRows(uint32_t frustumId, uint32_t modelId, uint32_t part, const float** rows);
// The part's own GrMatrix records.
void DdiModelGetPartTransform(uint32_t modelId, uint32_t part, const GrMatrix** records);
// Each transform of the part as a transposed 4 x 4 with fourth column (0, 0, 0, 1).
void DdiModelGetPartMatrices(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices);
// The twelve floats of each transform.
void DdiModelGetPartMatrices3x4(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices);
// For each index other than -1, the 2 x 2 of perturbation matrix (index & 0xFF) as
// (m00, m10, m01, m11); entries of -1 keep their earlier values.
void DdiModelGetPerturbation(uint32_t modelId, uint32_t count, const int32_t* indices, const float** out);
// For each index other than -1, texture matrix (index & 0xFF) as a row-major 4 x 4 for row-vector
// coordinates: the transposed 3 x 4 when coords3d[i] is set, else the 2-D form.
void DdiModelGetTextureTransforms(uint32_t modelId, uint32_t count, const int32_t* indices,
                                  const uint32_t* coords3d, const float** out);

void GrModelResetForTests();
