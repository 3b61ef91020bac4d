/*
 * Builds models from parts that each pair a geometry with a material, and feeds the visible parts
 * to drawing. A combiner in each model holds the transforms and is rebuilt whenever a part's
 * geometry changes. Queueing refreshes the combiner, culls each part against the model's frustum
 * and sorts the survivors into groups by sort order. The groups and the per-device queues hold
 * plain pointers, so a queued model must neither die nor change its geometry, material, light zone
 * or frustum until its queue is released. The Ddi functions then hand out matrices by model id in
 * buffers that later calls reuse.
 */
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelMeasure.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// One row per device, holding an entry for each IGrModelQueue call, so a model queued twice
// appears twice. The pointers own no reference; m_renderRefCount counts the entries instead.
std::vector<std::vector<CGrModel*>>& RenderQueues()
{
    static std::vector<std::vector<CGrModel*>> rows;
    return rows;
}

// Gives back the references a part owns, one for each non-null pointer. geoset and geosetRef
// usually name the same object but each owns its own reference, so both are released. Clearing the
// pointers lets the part be filled again; the cached ids stay as they were.
void ReleasePart(GrSubmodel* part)
{
    if (part->material)
        part->material->DecRef();
    if (part->dynamic)
        part->dynamic->DecRef();
    if (part->geoset)
        part->geoset->DecRef();
    if (part->geosetRef)
        part->geosetRef->DecRef();
    part->material = nullptr;
    part->dynamic = nullptr;
    part->geoset = part->geosetRef = nullptr;
}

// Fills either the geoset or the dynamic side and clears the other, so a part has one kind of
// geometry. Old pointers are overwritten without a release; call ReleasePart first on a part
// already in use.
void AttachGeometry(GrSubmodel* part, CGrIdObject* geometry)
{
    if (geometry->m_type == DDI_ID_GEOSET)
    {
        CGrGeoset* geoset = static_cast<CGrGeoset*>(geometry);
        // Two references, for the two pointers set below. ReleasePart drops both, so a single one
        // here would free the geoset too early.
        geoset->IncRef();
        geoset->IncRef();
        part->geoset = part->geosetRef = geoset;
        part->geosetId = geoset->m_id;
        part->dynamic = nullptr;
        part->dynamicId = DDI_INVALID_ID;
    }
    else
    {
        CGrDynamic* dynamic = static_cast<CGrDynamic*>(geometry);
        dynamic->IncRef();
        part->dynamic = dynamic;
        part->dynamicId = dynamic->m_id;
        part->geoset = part->geosetRef = nullptr;
        part->geosetId = DDI_INVALID_ID;
    }
}

// Takes a reference and copies the material's shader, texture set, flags and sort order into the
// part, where queueing and ray tests read them. The previous material is not released; that is
// left to the caller.
void AttachMaterial(GrSubmodel* part, CGrMaterial* material)
{
    material->IncRef();
    part->material = material;
    IGrMaterialGetInfo(material, &part->shaderId, &part->shaderFlags, &part->textureSetId,
                       &part->materialFlags, &part->sortOrder);
}

// Makes room for the highest texture transform the material refers to. The arrays belong to the
// model and are shared by its parts, so they only grow: a part needing 1 after one needing 3
// leaves the count at 3.
void GrowTransforms(CGrModel* model, CGrMaterial* material, uint32_t shaderFlags)
{
    const unsigned count = IGrMaterialGetTexTransformRange(material);
    if (model->m_textureTransform.Count() < count)
        model->m_textureTransform.SetCountZero(count);
    if ((shaderFlags & DDI_SHADER_BUMP_ENV) && model->m_perturbTransform.Count() < count)
        model->m_perturbTransform.SetCountZero(count);
}

// Accepts geosets and dynamic geometry alike through their common base; AttachGeometry tells them
// apart by m_type.
CGrIdObject* GeometryFrom(HGrGeoset handle)
{
    CGrIdObject* result = static_cast<CGrIdObject*>(HandleGetObject(handle.rec, FourCC("grgm")));
    ASSERT(result);
    return result;
}

// Swaps a part's geometry while keeping its material attached.
void ReplaceGeometry(GrSubmodel* part, CGrIdObject* geometry)
{
    // The material is taken out while the part is released, so ReleasePart sees null and leaves
    // its reference alone. Otherwise the count could reach zero and the material be destroyed
    // before it is put back.
    CGrMaterial* material = part->material;
    part->material = nullptr;
    ReleasePart(part);
    part->material = material;
    AttachGeometry(part, geometry);
}

// Needed after any change of a part's geometry, since the combiner is derived from the whole part
// list. Transforms that should outlive it must be saved before and restored after.
void Rebuild(CGrModel* model)
{
    GrCombinerBuild(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr());
}

void Update(CGrModel* model)
{
    GrCombinerUpdate(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr(),
                     model->m_debugId);
}

// Expects a model carrying one reference for the caller and gives that reference up once the
// handle exists. The pointer must not be used afterwards.
HGrModel Handle(CGrModel* model)
{
    ASSERT(PropIsInteractive());
    HGrModel handle = HandleCreate<HGrModel>(model);
    model->DecRef();
    return handle;
}

// Copies the current transform of the given kind, so later changes to the current one do not reach
// the model. The array is grown to hold the index: setting index 3 in an array of two makes the
// count 4.
void SetMatrix(TArray<GrMatrix>* array, unsigned index, unsigned transform)
{
    if (array->Count() <= index)
        array->SetCountZero(index + 1);
    (*array)[index] = *IGrTransformGetCurrent(transform);
}

} // namespace

CGrModel::CGrModel() : CGrIdObject(DDI_ID_MODEL) {}

CGrModel::~CGrModel()
{
    // The render queue keeps the bare pointer and follows it again when it is released, so a model
    // destroyed here would leave a dangling entry.
    if (m_renderRefCount)
    {
        LogMsg(LOG_ERROR, "Model 0x%x closed while queued for render.\n", m_debugId);
        ASSERT_FAIL("Model closed while in render queue");
    }
    // Every GrModelAddCached must have been matched by a GrModelReleaseCached before the last
    // reference goes.
    if (m_cachedCount)
    {
        LogMsg(LOG_ERROR, "Model 0x%x closed while cached.\n", m_debugId);
        ASSERT_FAIL("Model closed while cached");
    }
    for (int i = (int)m_submodel.Count() - 1; i >= 0; --i)
    {
        ReleasePart(m_submodel[i]);
        delete m_submodel[i];
    }
    if (m_frustum)
        IGrTransformReleaseFrustum(m_frustum);
    if (m_lightZone)
        IGrLightZoneRelease(m_lightZone);
}

// Returns a model with one reference owned by the caller. geometry and material need count entries
// each. A null enabled array switches every part on, and a null colors array makes every part
// opaque white.
CGrModel* IGrModelCreate(unsigned count, CGrIdObject* const* geometry, CGrMaterial* const* material,
                         const uint32_t* enabled, const uint32_t* colors)
{
    ASSERT_TEXT(geometry, "geoset");
    ASSERT_TEXT(material, "material");
    CGrModel* model = new CGrModel;
    for (unsigned i = 0; i < count; ++i)
    {
        GrSubmodel* part = new GrSubmodel{};
        part->modelId = model->m_id;
        part->index = i;
        AttachGeometry(part, geometry[i]);
        AttachMaterial(part, material[i]);
        part->enabled = enabled ? enabled[i] : 1;
        part->color = colors ? colors[i] : 0xFFFFFFFF;
        // No frustum belongs to a part until IGrModelQueue writes the one it was culled with.
        part->frustumId = DDI_INVALID_ID;
        model->m_submodel.Add(part);
        // Must follow AttachMaterial, which fills in the shader flags read here.
        GrowTransforms(model, material[i], part->shaderFlags);
    }
    Rebuild(model);
    model->IncRef();
    return model;
}

// Resolves all handles to pointers before creating anything, then wraps the finished model in a
// handle.
HGrModel GrModelCreate(unsigned count, const HGrGeoset* geometry, const HGrMaterial* material,
                       const uint32_t* enabled, const uint32_t* colors)
{
    ASSERT_TEXT(geometry, "geoset");
    ASSERT_TEXT(material, "material");
    std::vector<CGrIdObject*> objects;
    std::vector<CGrMaterial*> materials;
    for (unsigned i = 0; i < count; ++i)
    {
        objects.push_back(GeometryFrom(geometry[i]));
        materials.push_back(IGrMaterialFromHandle(material[i]));
    }
    return Handle(IGrModelCreate(count, objects.data(), materials.data(), enabled, colors));
}

// Bakes several geosets, each with its own world and texture transform, into one geoset drawn with
// one material. It sizes the result first, appends the sources in order, adjusts texture
// coordinate sets, and makes a one-part model. texCoordFlags holds four bits per set, with set 0
// in the lowest. An empty handle comes back when the vertices do not fit or the geoset cannot be
// created.
HGrModel GrModelCreateMerged(unsigned count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                             const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                             const float (*yTextureTransform)[3], uint32_t texCoordFlags)
{
    ASSERT_TEXT(geosets, "geoset");
    ASSERT_TEXT(xWorldTransform && yWorldTransform && zWorldTransform, "xWorldTransform");
    ASSERT_TEXT(xTextureTransform && yTextureTransform, "xTextureTransform");
    CGrMaterial* materialPtr = IGrMaterialFromHandle(material);
    std::vector<CGrGeoset*> list;
    uint64_t vertexCount = 0, indexCount = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        CGrGeoset* geoset = IGrGeosetFromHandle(geosets[i]);
        // Each source gets a single world matrix, so it may not consist of several separately
        // moved groups.
        ASSERT_TEXT(IGrGeosetGetGroupCount(geoset) <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        list.push_back(geoset);
        vertexCount += geoset->m_data->vertexCount;
        indexCount += IGrGeosetGetIndexCount(geoset);
    }
    // Indices 0 to 0xFFFF reach exactly 65536 vertices; one more is refused. The sums are 64-bit
    // so that they cannot wrap below the limit, and the test comes before the buffers are
    // allocated.
    if (vertexCount > 0x10000)
    {
        LogMsg(LOG_ERROR, "Merged model refused: %u vertices exceed 16-bit indices.",
               (unsigned)std::min<uint64_t>(vertexCount, 0xFFFFFFFF));
        return HGrModel();
    }
    // The vertex needs as many coordinate sets as the material reads or the flags touch, whichever
    // is more. Flags of 0x200 have bit 9 as the highest, and 9 / 4 + 1 gives three sets.
    unsigned sets = IGrMaterialGetTexArrayRange(materialPtr);
    if (texCoordFlags)
        sets = std::max(sets, MathHighBitPos(texCoordFlags) / 4 + 1);
    GrFvf fvf;
    unsigned stride;
    GrFvfMake(1, sets, 1, &fvf, &stride);
    // The minimum sizes keep both requests above zero bytes when there is nothing to merge.
    uint8_t* vertices = (uint8_t*)ALLOCZERO(std::max<size_t>(1, (size_t)vertexCount * stride));
    uint16_t* indices = (uint16_t*)ALLOCZERO(std::max<size_t>(2, (size_t)indexCount * 2));
    unsigned vertexOffset = 0, indexOffset = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        GrMatrix world, tex;
        GrMatrixSetRows(&world, xWorldTransform[i], yWorldTransform[i], zWorldTransform[i]);
        GrMatrixSet2d(&tex, xTextureTransform[i], yTextureTransform[i]);
        // IGrGeosetAppend moves vertexOffset on, so the first vertex of this source is remembered
        // for the coordinate changes below.
        const unsigned start = vertexOffset;
        IGrGeosetAppend(list[i], vertices, &vertexOffset, fvf, indices, &indexOffset, &world, &tex);
        // Runs after the append because it overwrites coordinates just written. Field 1 gives the
        // set one value for the whole source, the x and y of its world translation; field 2 clears
        // the set; other values leave it alone. Flags of 0x21 thus fill set 0 and clear set 1.
        for (unsigned k = 0; k < 8; ++k)
        {
            const uint32_t field = (texCoordFlags >> (4 * k)) & 0xF;
            uint8_t* appended = vertices + (size_t)start * stride;
            if (field == 1)
            {
                const float uv[2] = {world.m[0][3], world.m[1][3]};
                IGrGeosetFillTexCoords(list[i], appended, fvf, stride, uv, k);
            }
            else if (field == 2)
                IGrGeosetClearTexCoords(list[i], appended, fvf, stride, k);
        }
    }
    ASSERT_TEXT(vertexOffset == vertexCount, "vertexOffset == vertexCount");
    ASSERT_TEXT(indexOffset == indexCount, "indexOffset == indexCount");
    // The transfer flags pass both buffers to the geoset, which is why they are not freed here.
    CGrGeoset* merged = IGrGeosetCreate((unsigned)vertexCount, fvf, vertices, (unsigned)indexCount,
                                        indices, GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
    if (!merged)
        return HGrModel();
    CGrIdObject* geometry = merged;
    CGrModel* model = IGrModelCreate(1, &geometry, &materialPtr, nullptr, nullptr);
    // The part took its own references in AttachGeometry, so the one from creation is dropped;
    // keeping it would hold the geoset for ever.
    merged->DecRef();
    return Handle(model);
}

// The copy shares geometry, materials, frustum and light zone by reference, but has its own
// transforms, colours and constants. It gets its own model id, and the layer, the debug id and the
// queued and cached counts are not carried over.
HGrModel GrModelClone(HGrModel source)
{
    CGrModel* src = IGrModelFromHandle(source);
    CGrModel* model = new CGrModel;
    for (GrSubmodel* from : src->m_submodel)
    {
        GrSubmodel* part = new GrSubmodel{};
        part->modelId = model->m_id;
        part->index = from->index;
        part->dynamicId = from->dynamicId;
        part->geosetId = from->geosetId;
        part->sortOrder = from->sortOrder;
        part->depth = from->depth;
        part->shaderId = from->shaderId;
        part->shaderFlags = from->shaderFlags;
        part->textureSetId = from->textureSetId;
        part->materialFlags = from->materialFlags;
        part->frustumId = from->frustumId;
        part->color = from->color;
        part->lightZone = from->lightZone;
        part->bound = from->bound;
        part->lightMask = from->lightMask;
        part->dynamic = from->dynamic;
        part->geoset = from->geoset;
        part->geosetRef = from->geosetRef;
        part->material = from->material;
        part->enabled = from->enabled;
        // The constants are copied by value, so changing one in the clone does not affect the
        // source.
        part->constants.SetCount(from->constants.Count());
        if (from->constants.Count())
            memcpy(part->constants.Ptr(), from->constants.Ptr(), from->constants.Bytes());
        // The pointers above were copied bare. Each needs a reference of its own, geoset and
        // geosetRef separately, because ReleasePart will release each in both models.
        if (part->material)
            part->material->IncRef();
        if (part->dynamic)
            part->dynamic->IncRef();
        if (part->geoset)
            part->geoset->IncRef();
        if (part->geosetRef)
            part->geosetRef->IncRef();
        model->m_submodel.Add(part);
    }
    GrCombinerCopy(&model->m_combiner, src->m_combiner);
    model->m_textureTransform.SetCount(src->m_textureTransform.Count());
    if (src->m_textureTransform.Count())
        memcpy(model->m_textureTransform.Ptr(), src->m_textureTransform.Ptr(), src->m_textureTransform.Bytes());
    model->m_perturbTransform.SetCount(src->m_perturbTransform.Count());
    if (src->m_perturbTransform.Count())
        memcpy(model->m_perturbTransform.Ptr(), src->m_perturbTransform.Ptr(), src->m_perturbTransform.Bytes());
    // Shared, not duplicated: the clone takes a reference because its destructor releases one.
    if (src->m_frustum)
    {
        src->m_frustum->IncRef();
        model->m_frustum = src->m_frustum;
    }
    if (src->m_lightZone)
    {
        IGrLightZoneAddRef(src->m_lightZone);
        model->m_lightZone = src->m_lightZone;
    }
    // This is the reference that Handle gives up.
    model->IncRef();
    return Handle(model);
}

CGrModel* IGrModelFromHandle(HGrModel model)
{
    return static_cast<CGrModel*>(GrIdObjectFromHandle(model, DDI_ID_MODEL));
}

void GrModelSetTransform(HGrModel model, unsigned index)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    GrCombinerSetTransform(&ptr->m_combiner, index, ptr->m_debugId);
}

void GrModelSetTransforms(HGrModel model, unsigned first, unsigned count, const GrMatrix* matrices)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    GrCombinerSetTransforms(&ptr->m_combiner, first, count, matrices, ptr->m_debugId);
}

// Makes the stored matrix the current world transform. The index is the caller's numbering, which
// GrCombinerGetSlot turns into a position in the combined array.
void GrModelGetTransform(HGrModel model, unsigned index)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    IGrTransformSet(GR_TRANSFORM_WORLD,
                    ptr->m_combiner.m_combinedTransform[GrCombinerGetSlot(&ptr->m_combiner, index)]);
}

// Writes straight into the combined array, so the dirty flag has to be raised by hand; without it
// the ray test and IGrModelGetPartTransforms would skip their update.
void IGrModelResetTransform(CGrModel* model, unsigned index)
{
    GrMatrixSetIdentity(&model->m_combiner.m_combinedTransform[GrCombinerGetSlot(&model->m_combiner, index)]);
    model->m_combiner.m_combinedDirty = 1;
}

void GrModelSetTextureTransform(HGrModel model, unsigned index)
{
    SetMatrix(&IGrModelFromHandle(model)->m_textureTransform, index, GR_TRANSFORM_TEXTURE);
}

void GrModelSetPerturbationTransform(HGrModel model, unsigned index)
{
    SetMatrix(&IGrModelFromHandle(model)->m_perturbTransform, index, GR_TRANSFORM_PERTURB);
}

void GrModelSetColor(HGrModel model, uint32_t argb)
{
    for (GrSubmodel* part : IGrModelFromHandle(model)->m_submodel)
        part->color = argb;
}

// Replaces the top byte and keeps the colour: 0xFF112233 with alpha 0x80 becomes 0x80112233.
void GrModelSetAlpha(HGrModel model, uint8_t alpha)
{
    for (GrSubmodel* part : IGrModelFromHandle(model)->m_submodel)
        part->color = (part->color & 0x00FFFFFF) | ((uint32_t)alpha << 24);
}

void GrModelSetPartColor(HGrModel model, unsigned index, uint32_t argb)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()");
    ptr->m_submodel[index]->color = argb;
}

void GrModelSetPartsEnabled(HGrModel model, uint32_t enabled)
{
    for (GrSubmodel* part : IGrModelFromHandle(model)->m_submodel)
        part->enabled = enabled;
}

void GrModelSetPartEnabled(HGrModel model, unsigned index, uint32_t enabled)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()");
    ptr->m_submodel[index]->enabled = enabled;
}

// Keeps each part's constants sorted by key with no duplicates: an existing key is overwritten, a
// new one inserted in its place. values must point to four floats.
void GrModelSetPartConstant(HGrModel model, unsigned index, uint32_t key, const float* values)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()");
    TArray<GrPartConstant>& constants = ptr->m_submodel[index]->constants;
    // Finds the first entry whose key is not below the wanted one. With keys 2, 5, 9, looking for
    // 5 ends at position 1 and replaces it, while looking for 6 ends at 2 and inserts before the
    // 9. A key above them all ends at the count and is appended.
    unsigned lo = 0, hi = constants.Count();
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        if (constants[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    GrPartConstant entry = {key, {values[0], values[1], values[2], values[3]}};
    if (lo < constants.Count() && constants[lo].key == key)
        constants[lo] = entry;
    else
        constants.Insert(lo, entry);
}

// Replaces the geometry of the first count parts; later parts and all materials stay. The model
// must not be queued, because the render groups point at these very parts.
void GrModelSetGeosets(HGrModel model, unsigned count, const HGrGeoset* geometry)
{
    ASSERT_TEXT(count, "count");
    ASSERT_TEXT(geometry, "geoset");
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_TEXT(count <= ptr->m_submodel.Count(), "count <= m_submodel.Count()");
    ASSERT_TEXT(ptr->m_renderRefCount == 0, "m_renderRefCount == 0");
    TArray<GrMatrix> saved;
    // Rebuild derives the combiner anew, so the transforms are saved before any part changes and
    // put back once the new layout exists.
    GrCombinerSave(&ptr->m_combiner, &saved);
    for (unsigned i = 0; i < count; ++i)
        ReplaceGeometry(ptr->m_submodel[i], GeometryFrom(geometry[i]));
    Rebuild(ptr);
    GrCombinerRestore(&ptr->m_combiner, saved);
    // Comes last, so the id is invalidated only when parts and combiner agree again.
    GrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetGeometry(HGrModel model, unsigned index, HGrGeoset geometry)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()");
    ASSERT_TEXT(ptr->m_renderRefCount == 0, "m_renderRefCount == 0");
    // Resolved before anything is altered, so a bad handle asserts with the model still whole.
    CGrIdObject* geometryPtr = GeometryFrom(geometry);
    TArray<GrMatrix> saved;
    GrCombinerSave(&ptr->m_combiner, &saved);
    ReplaceGeometry(ptr->m_submodel[index], geometryPtr);
    Rebuild(ptr);
    GrCombinerRestore(&ptr->m_combiner, saved);
    GrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

// Geometry is unchanged, so the combiner is not rebuilt. Both transform arrays are grown to the
// material's range, whether or not its shader uses bump mapping.
void GrModelSetMaterial(HGrModel model, unsigned index, HGrMaterial material)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_TEXT(index < ptr->m_submodel.Count(), "index < m_submodel.Count()");
    ASSERT_TEXT(ptr->m_renderRefCount == 0, "m_renderRefCount == 0");
    CGrMaterial* materialPtr = IGrMaterialFromHandle(material);
    GrSubmodel* part = ptr->m_submodel[index];
    CGrMaterial* old = part->material;
    // The new material is attached before the old one is released. When both are the same object
    // its count goes up and then down and never touches zero.
    AttachMaterial(part, materialPtr);
    old->DecRef();
    const unsigned count = IGrMaterialGetTexTransformRange(materialPtr);
    if (ptr->m_textureTransform.Count() < count)
        ptr->m_textureTransform.SetCountZero(count);
    if (ptr->m_perturbTransform.Count() < count)
        ptr->m_perturbTransform.SetCountZero(count);
    GrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

// Goes through GrModelSetMaterial for each part, so the same assertions apply and the model id is
// invalidated once per part.
void GrModelSetAllMaterials(HGrModel model, HGrMaterial material)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    for (int i = (int)ptr->m_submodel.Count() - 1; i >= 0; --i)
        GrModelSetMaterial(model, (unsigned)i, material);
}

void IGrModelSetLayer(CGrModel* model, int32_t layer)
{
    model->m_layer = layer;
}

void GrModelSetLayer(HGrModel model, int32_t layer)
{
    IGrModelSetLayer(IGrModelFromHandle(model), layer);
}

void GrModelSetDebugId(HGrModel model, uint32_t id)
{
    IGrModelFromHandle(model)->m_debugId = id;
}

namespace
{

// A null zone unbinds the model. The model must not be queued, since its queued parts hold the old
// zone's pointer without a reference.
void BindZone(CGrModel* model, CGrLightZone* zone)
{
    ASSERT_TEXT(model->m_renderRefCount == 0, "m_renderRefCount == 0");
    // The new zone is referenced before the old one is released, so binding the same zone again
    // cannot destroy it in between.
    if (zone)
        IGrLightZoneAddRef(zone);
    if (model->m_lightZone)
        IGrLightZoneRelease(model->m_lightZone);
    model->m_lightZone = zone;
}

// Works like BindZone but needs a frustum: null is not accepted. Queueing asserts that one has
// been bound.
void BindFrustum(CGrModel* model, GrFrustum* frustum)
{
    ASSERT_TEXT(model->m_renderRefCount == 0, "m_renderRefCount == 0");
    frustum->IncRef();
    if (model->m_frustum)
        IGrTransformReleaseFrustum(model->m_frustum);
    model->m_frustum = frustum;
}

} // namespace

// An empty zone handle removes the light zone from all the listed models.
void GrModelSetLightZone(unsigned count, const HGrModel* models, HGrLightZone zone)
{
    CGrLightZone* zonePtr = zone ? IGrLightZoneFromHandle(zone) : nullptr;
    for (unsigned i = 0; i < count; ++i)
        BindZone(IGrModelFromHandle(models[i]), zonePtr);
}

void GrModelSetCurrentLightZone(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
        BindZone(IGrModelFromHandle(models[i]), IGrLightZoneGetCurrent());
}

void GrModelUpdateFrustum(HGrModel model)
{
    BindFrustum(IGrModelFromHandle(model), IGrTransformGetFrustum());
}

// Fetches the frustum once, so all the listed models share the same object, each with its own
// reference.
void GrModelUpdateFrustums(unsigned count, const HGrModel* models)
{
    GrFrustum* frustum = IGrTransformGetFrustum();
    for (unsigned i = 0; i < count; ++i)
        BindFrustum(IGrModelFromHandle(models[i]), frustum);
}

// Counts uses by a cache and takes no reference; the destructor only checks that the count is back
// at zero. A model listed twice is counted twice.
void GrModelAddCached(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelReleaseCached(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
    {
        CGrModel* ptr = IGrModelFromHandle(models[i]);
        ASSERT_TEXT(ptr->m_cachedCount, "m_cachedCount");
        --ptr->m_cachedCount;
    }
}

// Tests the enabled parts that have a geoset; dynamic geometry is passed over. A part's bounding
// sphere is tried first, and only on a hit are its triangles traced. Slope 0 is a plain ray, any
// other value a ray that widens with distance. Flag 1 leaves out translucent parts.
int GrModelIntersectRay(HGrModel model, const Vec3* origin, const Vec3* direction, float slope,
                        float* maxDist, uint32_t flags)
{
    CGrModel* ptr = IGrModelFromHandle(model);
    // Holds the squared length, hence the root in the message. The tolerance of 0.02 admits
    // lengths of roughly 0.99 to 1.01.
    const float length = direction->x * direction->x + direction->y * direction->y +
                         direction->z * direction->z;
    if (std::fabs(length - 1) > 0.02f)
    {
        LogMsg(LOG_ERROR, "(%g, %g, %g) magnitude %g", direction->x, direction->y, direction->z,
               std::sqrt(length));
        ASSERT_FAIL("Invalid unit vector");
    }
    // The spheres and matrices used below are only current after an update.
    if (ptr->m_combiner.m_combinedDirty)
        Update(ptr);
    int result = 0;
    for (int i = (int)ptr->m_submodel.Count() - 1; i >= 0; --i)
    {
        GrSubmodel* part = ptr->m_submodel[i];
        if (!part->enabled || !part->geoset)
            continue;
        if ((flags & 1) && (part->shaderFlags & DDI_SHADER_TRANSLUCENT))
            continue;
        const GrSphere sphere = {part->bound.m_center, part->bound.m_sphereRadius};
        if (slope == 0)
        {
            // A miss is reported as +infinity, which is not below any limit, and the negated
            // comparison rejects NaN as well. maxDist is handed on to each trace, so a limit
            // lowered by one part also narrows this test for the next.
            if (!(GrBoundRayDistance(sphere, *origin, *direction) < *maxDist))
                continue;
        }
        else if (!GrBoundNearRay(sphere, *origin, *direction, slope))
            continue;
        uint32_t first, count;
        GrCombinerGetPartRange(&ptr->m_combiner, (unsigned)i, &first, &count);
        result |= IGrGeosetTraceCone(part->geoset, ptr->m_combiner.m_combinedTransform.Ptr() + first,
                                     origin, direction, slope, maxDist);
    }
    return result;
}

// Registers the model with the device, then adds its visible parts to the group of their sort
// order. groups needs 17 entries and layerTriangles nine. Each call must be balanced by
// IGrModelReleaseRenderQueue for that device, even when no part is drawn.
void IGrModelQueue(uint32_t device, CGrModel* model, float* layerTriangles, uint32_t layerMask,
                   uint32_t passFlags, TArray<GrSubmodel*>* groups)
{
    // Counted and stored before any early return, so the release finds one entry for every
    // increment.
    ++model->m_renderRefCount;
    auto& rows = RenderQueues();
    if (rows.size() <= device)
        rows.resize(device + 1);
    rows[device].push_back(model);
    // Only the low five bits of the layer choose the mask bit, so layer 33 shares bit 1 with layer
    // 1.
    if (!(layerMask & (1u << (model->m_layer & 31))))
        return;
    // Refreshes the combiner whatever the dirty flag says, since the part bounds are about to be
    // culled.
    Update(model);
    ASSERT_TEXT(model->m_frustum, "m_frustum");
    uint32_t frustumId;
    const Plane* planes;
    float frustumDepth;
    unsigned occluderCount;
    const Plane* occluders;
    IGrFrustumGetCullData(model->m_frustum, &frustumId, &planes, &frustumDepth, &occluderCount, &occluders);
    const CGrDevice* dev = IGrDeviceFromId(device);
    // A mode outside the table falls back to the metrics of mode 0.
    const uint32_t level =
        dev->m_mode < GR_MODES ? dev->m_metrics[dev->m_mode][GR_METRIC_MATERIAL_LEVEL] : dev->m_metrics[0][GR_METRIC_MATERIAL_LEVEL];
    unsigned queued = 0;
    for (GrSubmodel* part : model->m_submodel)
    {
        if (!part->enabled || !IGrMaterialIsReady(part->material))
            continue;
        float depth;
        if (!GrBoundCull(part->bound, planes, frustumDepth, occluderCount, occluders, &depth))
            continue;
        // Written as a negation so that NaN becomes 0 too, not just negative depths.
        if (!(depth >= 0))
            depth = 0;
        // Sort order 16 has a pass to itself: with flag 2 only those parts are taken, without it
        // they are left out.
        if ((passFlags & 2) ? part->sortOrder != 16 : part->sortOrder == 16)
            continue;
        // Flag 4 keeps orders 1 to 3 and flag 8 keeps the others, which include the stencil groups
        // 12 to 14. With flag 4 a part of order 2 is queued and one of order 11 is not.
        const bool opaque = part->sortOrder >= 1 && part->sortOrder <= 3;
        if (((passFlags & 4) && !opaque) || ((passFlags & 8) && opaque))
            continue;
        unsigned triangles, vertices;
        if (part->dynamic)
        {
            const unsigned indices = part->dynamic->GetIndexCount();
            vertices = part->dynamic->GetVertexCount();
            // Geometry without indices uses its vertices directly: 36 indices make 12 triangles,
            // and 9 vertices without indices make 3.
            triangles = (indices ? indices : vertices) / 3;
        }
        else
        {
            triangles = IGrGeosetGetIndexCount(part->geoset) / 3;
            vertices = IGrGeosetGetVertexCount(part->geoset);
        }
        if (!triangles)
            continue;
        ASSERT_TEXT(vertices, "vertexCount");
        // Depth, frustum id and zone are stored in the part itself and the group receives only a
        // pointer. Queueing the same model again therefore overwrites what the earlier entry sees.
        part->depth = depth;
        part->frustumId = frustumId;
        part->lightZone = model->m_lightZone;
        ASSERT_TEXT(part->sortOrder < 17, "submodel->sortOrder < GR_SORTS");
        groups[part->sortOrder].Add(part);
        IGrMaterialMarkTexturesUsed(part->material, device, level, depth);
        // Layers below 0 are counted under 0 and those above 8 under 8, which keeps the index
        // within nine entries.
        layerTriangles[std::clamp(model->m_layer, 0, 8)] += (float)triangles;
        IGrPerfAdd(GR_COUNTER_TRIANGLES, triangles);
        IGrPerfAdd(GR_COUNTER_VERTICES, vertices);
        ++queued;
    }
    IGrPerfAdd(GR_COUNTER_SUBMODELS, model->m_submodel.Count());
    IGrPerfAdd(GR_COUNTER_SUBMODELS_DRAWN, queued);
    IGrPerfAdd(GR_COUNTER_MODEL_MATRICES,
                   model->m_textureTransform.Count() + model->m_combiner.m_worldToCombined.Count());
}

// Ends what IGrModelQueue began by lowering the count once per entry, so a model queued twice
// drops by two. The models must still exist here. A device that never queued anything has no row
// and is ignored.
void IGrModelReleaseRenderQueue(uint32_t device)
{
    auto& rows = RenderQueues();
    if (rows.size() <= device)
        return;
    for (CGrModel* model : rows[device])
    {
        ASSERT_TEXT(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    rows[device].clear();
}

// Returns the number of matrices and points first at them inside the combiner. The memory belongs
// to the model, so the pointer should not be kept across changes to it.
unsigned IGrModelGetPartTransforms(CGrModel* model, unsigned part, const GrMatrix** first)
{
    ASSERT_TEXT(part < model->m_submodel.Count(), "submodel < m_submodel.Count()");
    if (model->m_combiner.m_combinedDirty)
        Update(model);
    uint32_t start, count;
    GrCombinerGetPartRange(&model->m_combiner, part, &start, &count);
    *first = model->m_combiner.m_combinedTransform.Ptr() + start;
    return count;
}

// Unlike IGrModelGetPartTransforms, this reads the stored matrix without bringing a dirty combiner
// up to date.
const GrMatrix* IGrModelGetWorldTransform(CGrModel* model, unsigned index)
{
    return &model->m_combiner.m_combinedTransform[GrCombinerGetSlot(&model->m_combiner, index)];
}

// AttachGeometry sets only one of the two pointers, so whichever is present is the part's
// geometry.
CGrIdObject* IGrModelGetPartGeometry(CGrModel* model, unsigned part)
{
    GrSubmodel* p = model->m_submodel[part];
    return p->dynamic ? static_cast<CGrIdObject*>(p->dynamic) : p->geoset;
}

// The pointer leads into the model's own array and may become stale when a later material or
// transform makes that array grow.
unsigned IGrModelGetTextureTransforms(CGrModel* model, const GrMatrix** matrices)
{
    *matrices = model->m_textureTransform.Ptr();
    return model->m_textureTransform.Count();
}

unsigned IGrModelGetPerturbationTransforms(CGrModel* model, const GrMatrix** matrices)
{
    *matrices = model->m_perturbTransform.Ptr();
    return model->m_perturbTransform.Count();
}

unsigned IGrModelGetBoundSpheres(CGrModel* model, const GrSphere** spheres)
{
    // Models with entries in m_dynasetToBound are updated on every call, because the dirty flag
    // alone is not relied on for them.
    if (model->m_combiner.m_combinedDirty || model->m_combiner.m_dynasetToBound.Count())
        Update(model);
    *spheres = model->m_combiner.m_combinedTransformedBound.Ptr();
    return model->m_combiner.m_combinedTransformedBound.Count();
}

uint32_t IGrModelGetDebugId(CGrModel* model)
{
    return model->m_debugId;
}

uint32_t IGrModelGetDebugIdById(uint32_t modelId)
{
    return static_cast<CGrModel*>(GrIdObjectFromId(DDI_ID_MODEL, modelId))->m_debugId;
}

namespace
{

// The id must belong to a live model, as callers use the result without a null check.
CGrModel* ModelById(uint32_t modelId)
{
    return static_cast<CGrModel*>(GrIdObjectFromId(DDI_ID_MODEL, modelId));
}

// Shared by the two part matrix functions and only ever enlarged. A result stays good until the
// next call of either, which may overwrite or move it, so calls must not overlap.
std::vector<float>& Buffer(size_t floats)
{
    static std::vector<float> buffer;
    if (buffer.size() < floats)
        buffer.resize(floats);
    return buffer;
}

} // namespace

// Gives four floats per transform of the part; their dot product with a point (x, y, z, 1) is the
// third coordinate of the projected point. The rows stay valid until the next call.
void DdiFrustumGetDepthRows(uint32_t frustumId, uint32_t modelId, uint32_t part, const float** rows)
{
    const GrFrustum* frustum = static_cast<const GrFrustum*>(GrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    const GrMatrix* first;
    const uint32_t count = IGrModelGetPartTransforms(ModelById(modelId), part, &first);
    // The third row of projection x view, then times each transform.
    const float* p = frustum->m_projection.m[2];
    const GrMatrix& v = frustum->m_view;
    // The unstored fourth row is (0, 0, 0, 1), so the projection's last element is added to column
    // 3 only. With p = (0, 0, 2, -1) and a view that merely moves z by 5, pv is (0, 0, 2, 2 * 5 -
    // 1 = 9). The loop below repeats the same step with each world matrix.
    float pv[4];
    for (int j = 0; j < 4; ++j)
        pv[j] = p[0] * v.m[0][j] + p[1] * v.m[1][j] + p[2] * v.m[2][j] + (j == 3 ? p[3] : 0.0f);
    static std::vector<float> buffer;
    if (buffer.size() < (size_t)count * 4)
        buffer.resize((size_t)count * 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GrMatrix& w = first[i];
        float* r = buffer.data() + 4 * i;
        for (int j = 0; j < 4; ++j)
            r[j] = pv[0] * w.m[0][j] + pv[1] * w.m[1][j] + pv[2] * w.m[2][j] + (j == 3 ? pv[3] : 0.0f);
    }
    *rows = buffer.data();
}

void DdiModelGetPartTransform(uint32_t modelId, uint32_t part, const GrMatrix** records)
{
    IGrModelGetPartTransforms(ModelById(modelId), part, records);
}

// Writes 4x4 matrices transposed from the stored 3x4 form, which puts the translation in elements
// 12 to 14.
void DdiModelGetPartMatrices(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices)
{
    const GrMatrix* first;
    *count = IGrModelGetPartTransforms(ModelById(modelId), part, &first);
    std::vector<float>& out = Buffer((size_t)*count * 16);
    for (uint32_t i = 0; i < *count; ++i)
    {
        float* m = out.data() + 16 * i;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] = first[i].m[c][r];
        // The constant column is written for every matrix, since the buffer is reused and may hold
        // 3x4 data from DdiModelGetPartMatrices3x4.
        m[3] = m[7] = m[11] = 0;
        m[15] = 1;
    }
    *matrices = out.data();
}

void DdiModelGetPartMatrices3x4(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices)
{
    const GrMatrix* first;
    *count = IGrModelGetPartTransforms(ModelById(modelId), part, &first);
    std::vector<float>& out = Buffer((size_t)*count * 12);
    // Copies the twelve floats of each record in their stored row order and drops the flags word,
    // so records 52 bytes apart end up 48 bytes apart.
    for (uint32_t i = 0; i < *count; ++i)
        memcpy(out.data() + 12 * i, first[i].m, 48);
    *matrices = out.data();
}

// Returns the 2x2 part of each selected perturbation matrix, column by column. An index of -1
// leaves its four floats untouched, so the caller must not read them.
void DdiModelGetPerturbation(uint32_t modelId, uint32_t count, const int32_t* indices, const float** out)
{
    const CGrModel* model = ModelById(modelId);
    static std::vector<float> buffer;
    if (buffer.size() < (size_t)count * 4)
        buffer.resize((size_t)count * 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] == -1)
            continue;
        // Only the low byte selects the matrix: 0x102 means entry 2.
        const uint32_t j = (uint32_t)indices[i] & 0xFF;
        ASSERT_TEXT(j < model->m_perturbTransform.Count(), "index < transformCount");
        const GrMatrix& m = model->m_perturbTransform[j];
        float* b = buffer.data() + 4 * i;
        b[0] = m.m[0][0];
        b[1] = m.m[1][0];
        b[2] = m.m[0][1];
        b[3] = m.m[1][1];
    }
    *out = buffer.data();
}

// Returns one 4x4 matrix per index, transposed as in DdiModelGetPartMatrices. coords3d chooses
// between the full transform and the 2-D form. Entries with index -1 are skipped and keep whatever
// the buffer held.
void DdiModelGetTextureTransforms(uint32_t modelId, uint32_t count, const int32_t* indices,
                                  const uint32_t* coords3d, const float** out)
{
    const CGrModel* model = ModelById(modelId);
    static std::vector<float> buffer;
    if (buffer.size() < (size_t)count * 16)
        buffer.resize((size_t)count * 16);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] == -1)
            continue;
        const uint32_t j = (uint32_t)indices[i] & 0xFF;
        ASSERT_TEXT(j < model->m_textureTransform.Count(), "index < transformCount");
        const GrMatrix& m = model->m_textureTransform[j];
        float* b = buffer.data() + 16 * i;
        if (coords3d[i])
        {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    b[4 * r + c] = m.m[c][r];
            b[3] = b[7] = b[11] = 0;
            b[15] = 1;
        }
        else
        {
            // A 2-D coordinate is taken as (u, v, 1), so the translation belongs in the third row,
            // not the fourth. The new u is u * m00 + v * m01 + 1 * m03; an unscaled matrix with
            // translation 0.25 turns 0.5 into 0.75.
            const float rows[16] = {m.m[0][0], m.m[1][0], 0, 0, m.m[0][1], m.m[1][1], 0, 0,
                                    m.m[0][3], m.m[1][3], 1, 0, 0, 0, 0, 1};
            memcpy(b, rows, sizeof rows);
        }
    }
    *out = buffer.data();
}

void GrModelResetForTests()
{
    RenderQueues().clear();
    GrCombinerResetForTests();
}

// Finds how far the models' bounding spheres extend from centre in the xy plane, and their range
// in z. A sphere at (3, 4, 10) with radius 2, seen from (0, 0), gives a reach of 5 + 2 = 7 and a
// range of 8 to 12. Without any sphere all three results are 0.
void GrModelsMeasure(unsigned count, const HGrModel* models, const Vec2& centre, float* reach, float zRange[2])
{
    float outReach = 0, zMin = 0, zMax = 0;
    bool any = false;
    for (unsigned i = 0; i < count; ++i)
    {
        const GrSphere* spheres;
        const unsigned n = IGrModelGetBoundSpheres(IGrModelFromHandle(models[i]), &spheres);
        for (unsigned k = 0; k < n; ++k)
        {
            const GrSphere& s = spheres[k];
            const float dx = s.center.x - centre.x, dy = s.center.y - centre.y;
            const float r = std::sqrt(dx * dx + dy * dy) + s.radius;
            const float lo = s.center.z - s.radius, hi = s.center.z + s.radius;
            // The first sphere sets the values outright. Comparing it with the initial zeros would
            // pull zMin down to 0 for models lying wholly above it.
            outReach = any ? std::max(outReach, r) : r;
            zMin = any ? std::min(zMin, lo) : lo;
            zMax = any ? std::max(zMax, hi) : hi;
            any = true;
        }
    }
    *reach = outReach;
    zRange[0] = zMin;
    zRange[1] = zMax;
}
