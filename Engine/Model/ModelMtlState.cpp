// Model material state: texture resolution, blit textures, active texture ids (the effect key),
// material modes, parameters and the colours and constants they put on the render model.
#include "Engine/Model/ModelMtlLocal.h"

#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include <cstring>

namespace
{

// Gives a model its textures and material sets, and keeps the render model in step with them.
// ModelTexResolve fills empty blit slots from the geometry's files, and those slots together with
// an effect key are what a material set is acquired from. The key is packed from the active
// texture ids, or is a fixed one for material modes 1 and 2. Once a set has changed,
// IModelApplyMaterials assigns its materials to the parts, so the acquire has to come first. Modes
// and parameters given before the model is loaded are stored, while texture id changes are ignored
// until then.
constexpr uint32_t MODEL_TEXREF_CUBE = 0x80;
constexpr uint32_t MODEL_TEXREF_PATH = 0x7F;
constexpr uint32_t MODEL_BLIT_SECOND = 0x20;
constexpr uint32_t MODEL_FLAGS2_TEXFLAG_20 = 0x8;

// One stage of a material: its file texture for an empty blit slot, or its base texture.
void IMstResolveStage(MdlGeom* geom, ModelGeomExt* ext, uint32_t pathWord, uint32_t blit, bool layered, uint32_t flags2,
                   uint32_t loadFlag, HGrTexture* blitTexs, uint32_t modelFlags)
{
    // The low seven bits are the path index and bit 0x80 marks a cube texture, so 0x83 means path
    // 3 loaded as a cube. A path past the end of the table leaves the stage without a texture.
    const uint32_t path = pathWord & MODEL_TEXREF_PATH;
    if (path >= geom->texturePaths.Count())
        return;
    const uint32_t slot = blit & 0x1F;
    const uint32_t extra = layered && (flags2 & MODEL_FLAGS2_TEXFLAG_20) ? 0x20 : 0;
    // A slot number inside the blit table means a replaceable texture. Any higher value of the
    // five bits means a plain base texture, handled at the end.
    if (slot < MODEL_NUM_TEX_BLITIDS)
    {
        // A texture already in the slot wins, whether it was set on the model or filled by an
        // earlier stage.
        if (blitTexs[slot])
            return;
        // The flag blocks the load, not the use: a file texture already cached on the geometry is
        // still instanced below.
        if (!ext->fileBlits[slot] && !(modelFlags & MODEL_FLAG_NO_FILE_BLITS))
        {
            const int cube = (pathWord & MODEL_TEXREF_CUBE) != 0;
            const uint32_t texFlags = (cube ? 0 : 0x40) | (loadFlag ? 0x80 : 0) | extra;
            ext->fileBlits[slot] = ModelTexLoad(geom->name, geom->texturePaths.Get(path), cube, texFlags);
            // The second texture is the next path in the table. It is tried only while the first
            // is being loaded, so a cached first texture skips this step too.
            if ((blit & MODEL_BLIT_SECOND) && !ext->fileBlits2[slot] && path + 1 < geom->texturePaths.Count())
                ext->fileBlits2[slot] = ModelTexLoad(geom->name, geom->texturePaths.Get(path + 1), 0, 0);
        }
        // The loaded file texture stays on the geometry extension, and the slot receives an
        // instance of it rather than the cached handle itself.
        if (ext->fileBlits[slot])
            blitTexs[slot] = GrTextureCreateInstance(ext->fileBlits[slot]);
        return;
    }
    // Base textures are cached by path, so the first stage to name a path decides the load flags
    // for later ones.
    if (!ext->baseTexs[path])
        ext->baseTexs[path] = ModelTexLoad(geom->name, geom->texturePaths.Get(path), 0, extra);
}

void IMstApplySets(CModel* model)
{
    IModelApplyMaterials(model);
}

void IMstSetPartColors(CModel* model, uint32_t argb)
{
    const unsigned main = model->m_partCount;
    for (unsigned part = 0; part < main; ++part)
        GrModelSetPartColor(model->m_grModel, part, argb);
    // Part indices run main parts, cloud parts, cloth parts. With 3 main and 2 cloud parts the
    // cloths start at 5, and the cloud parts in between keep their colours.
    const unsigned cloths = main + model->m_cloudParts;
    for (unsigned i = 0; i < model->m_clothParts; ++i)
        GrModelSetPartColor(model->m_grModel, cloths + i, argb);
}

void IMstEffectTransform(CModel* model)
{
    const MdlGeom* g = model->m_geom;
    if (!(model->Flags() & MODEL_FLAG_EFFECT_TRANSFORM) ||
        (g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM))
        return;
    // The transform goes in the slot after the animated texture transforms, or one further when an
    // identity transform is reserved there. With 3 animations that is index 3 or 4.
    unsigned index = model->m_skel->texAnims.Count();
    if (g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
        ++index;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
    GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1});
    GrModelSetTextureTransform(model->m_grModel, index);
}

// Both tests are needed: callers go on to replace the opaque set, which can be absent even when
// the loaded flag is set.
bool IMstLoaded(const CModel* model)
{
    return (model->Flags() & MODEL_FLAG_LOADED) && model->m_iOpaqueMtls;
}

} // namespace

void ModelTexResolve(MdlGeom* geom, uint32_t loadFlag, HGrTexture* blitTexs, uint32_t modelFlags)
{
    ModelGeomExt* ext = ModelGeomGetExt(geom);
    // The cache is indexed directly by path in IMstResolveStage, so it must cover the whole path
    // table before any stage is resolved.
    if (ext->baseTexs.Count() < geom->texturePaths.Count())
        ext->baseTexs.SetCountZero(geom->texturePaths.Count());
    const MdlLayeredMtls& l = geom->layered;
    for (unsigned m = 0; m < l.mtlCount; ++m)
    {
        const uint32_t* rec = l.Mtl(m);
        const unsigned first = rec[MDL_LAYERED_FIRST_SHADER], count = rec[MDL_LAYERED_SHADER_COUNT];
        // The range is tested by subtraction so that first + count cannot wrap. With 10 shaders,
        // first 8 and count 3 the material is skipped, as 3 is more than the 2 left.
        if (count >= MODEL_MAX_MTL_SHADERS || first > l.shaderCount || count > l.shaderCount - first)
            continue;
        for (unsigned s = first; s < first + count; ++s)
            IMstResolveStage(geom, ext, l.Row(MDL_ROW_TEXTURE_REF)[s], l.Row(MDL_ROW_BLIT)[s], true,
                          rec[MDL_LAYERED_FLAGS2], loadFlag, blitTexs, modelFlags);
    }
    for (const MdlBinaryTexture& t : geom->binary.textures)
        IMstResolveStage(geom, ext, t.textureRef, t.blit, false, 0, loadFlag, blitTexs, modelFlags);
}

// Packs the four ids with the first in the low byte: ids 7, 3, 0, 0 give 0x00000307. The ids are
// kept in descending order, so the same group gives the same key whatever order it was added in.
// The casts keep the shift by 24 out of signed arithmetic.
int32_t IModelTexIdKey(const CModel* model)
{
    return (int32_t)((uint32_t)model->m_texIds[0] | (uint32_t)model->m_texIds[1] << 8 |
                     (uint32_t)model->m_texIds[2] << 16 | (uint32_t)model->m_texIds[3] << 24);
}

void IModelSetBlitTexture(CModel* model, unsigned blitTexId, HGrTexture texture)
{
    ASSERT_TEXT(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    MdlGeom* g = model->m_geom;
    if (model->m_iOpaqueMtls)
        ModelMtlSetRelease(g, model->m_iOpaqueMtls);
    if (model->m_iTranslucentMtls)
        ModelMtlSetRelease(g, model->m_iTranslucentMtls);
    // Must be read before the pointers are cleared, as it decides whether the sets are acquired
    // again.
    const bool built = model->m_iOpaqueMtls != nullptr;
    model->m_iOpaqueMtls = model->m_iTranslucentMtls = nullptr;
    HandleCloseSafe(model->m_blitTexs[blitTexId]);
    // The model holds its own duplicate, so the caller keeps its handle. A null texture leaves the
    // slot empty, which lets ModelTexResolve put the file texture back.
    model->m_blitTexs[blitTexId] = texture ? HandleDuplicate(texture) : HGrTexture();
    if (!built)
        return;
    uint32_t& flags = model->Flags();
    ModelTexResolve(g, flags & MODEL_FLAG_MTL_LOAD, model->m_blitTexs, flags);
    const unsigned base = model->m_skel->texAnims.Count();
    ModelMtlSetAcquire(g, IModelTexIdKey(model), model->m_blitTexs, base, &model->m_iOpaqueMtls, &flags);
    // The translucent acquire gets a throwaway flags word, so the model's flags reflect the opaque
    // set alone.
    uint32_t scratch = 0;
    ModelMtlSetAcquire(g, MODEL_EFFECT_KEY_TRANSLUCENT, model->m_blitTexs, base, &model->m_iTranslucentMtls, &scratch);
    IMstApplySets(model);
}

void IModelTexIdAdd(CModel* model, unsigned id)
{
    ASSERT_TEXT(id <= 255, "id<=255");
    if (!IMstLoaded(model))
        return;
    uint8_t* ids = model->m_texIds;
    unsigned at = 0;
    // Finds the place that keeps the ids descending. Id 0 marks a free entry, so adding 0 either
    // meets a free entry or runs off the end, and changes nothing.
    while (at < MODEL_NUM_TEX_IDS && ids[at] > id)
        ++at;
    if (at == MODEL_NUM_TEX_IDS || ids[at] == id)
        return;
    // Adding 5 to 7, 3, 0, 0 gives 7, 5, 3, 0. When the list is full the smallest id drops off the
    // end, and an id smaller than all of them was already turned away above.
    memmove(ids + at + 1, ids + at, MODEL_NUM_TEX_IDS - at - 1);
    ids[at] = (uint8_t)id;
    uint32_t& flags = model->Flags();
    ModelMtlSetAcquire(model->m_geom, IModelTexIdKey(model), model->m_blitTexs, model->m_skel->texAnims.Count(),
                       &model->m_iOpaqueMtls, &flags);
    // Constants belong to the effects of a set, so a newly acquired set has to put its own on the
    // parts.
    ModelMtlApplyConstants(model, model->m_iOpaqueMtls);
    if (flags & MODEL_FLAG_COLOR_OVERRIDE)
        ModelApplyColorParam(model);
    IMstEffectTransform(model);
    IMstApplySets(model);
}

void IModelTexIdRemove(CModel* model, unsigned id)
{
    ASSERT_TEXT(id <= 255, "id<=255");
    if (!IMstLoaded(model))
        return;
    uint8_t* ids = model->m_texIds;
    unsigned at = 0;
    while (at < MODEL_NUM_TEX_IDS && ids[at] != id)
        ++at;
    // Zero is the free marker and not a real id, so it cannot be removed.
    if (at == MODEL_NUM_TEX_IDS || !id)
        return;
    // Closes the gap and frees the last entry: removing 5 from 7, 5, 3, 0 gives 7, 3, 0, 0.
    memmove(ids + at, ids + at + 1, MODEL_NUM_TEX_IDS - at - 1);
    ids[MODEL_NUM_TEX_IDS - 1] = 0;
    ModelMtlSetAcquire(model->m_geom, IModelTexIdKey(model), model->m_blitTexs, model->m_skel->texAnims.Count(),
                       &model->m_iOpaqueMtls, &model->Flags());
    ModelMtlApplyConstants(model, model->m_iOpaqueMtls);
    IMstApplySets(model);
}

// Acquires the opaque set for a mode: the texture id key for 0, a fixed key for 1 and 2. Returns 0
// for an unknown mode. An unloaded model just remembers the mode and still returns 1.
int IModelApplyMtlMode(CModel* model, uint32_t mode)
{
    if (mode > 2)
        return 0;
    if (!IMstLoaded(model))
    {
        model->m_mtlMode = mode;
        return 1;
    }
    const int32_t key = mode == 0 ? IModelTexIdKey(model) : mode == 1 ? MODEL_EFFECT_KEY_MIP_VIEW : MODEL_EFFECT_KEY_FLAT;
    uint32_t& flags = model->Flags();
    ModelMtlSetAcquire(model->m_geom, key, model->m_blitTexs, model->m_skel->texAnims.Count(), &model->m_iOpaqueMtls,
                       &flags);
    if (mode == 2)
    {
        // Colours the model by its part count, capped at 15, in steps of 51: white at 0, green at
        // 5, yellow at 10 and red at 15. For example, 7 parts give red 102, green 255, blue 0.
        const unsigned n = std::min(model->m_partMaterials.Count(), 15u);
        uint32_t r, g, b;
        if (n <= 5)
        {
            r = b = 255 - 51 * n;
            g = 255;
        }
        else if (n <= 10)
        {
            r = 51 * (n - 5);
            g = 255;
            b = 0;
        }
        else
        {
            r = 255;
            g = 255 - 51 * (n - 10);
            b = 0;
        }
        IMstSetPartColors(model, 0xFF000000 | r << 16 | g << 8 | b);
        // Set before the materials are applied, because IModelMtlsInUse then picks the opaque set
        // even on a faded model.
        flags |= MODEL_FLAG_COLOR_OVERRIDE;
    }
    model->m_mtlMode = mode;
    IMstApplySets(model);
    return 1;
}

int IModelSetMtlMode(CModel* model, uint32_t mode)
{
    if (mode > 2)
        return 0;
    uint32_t& flags = model->Flags();
    const uint32_t before = model->m_mtlMode;
    // Saved only on entry from another mode. Setting mode 2 twice would otherwise save the
    // override that mode 2 itself turned on.
    if (mode == 2 && before != 2)
        model->m_overrideBeforeFlat = flags & MODEL_FLAG_COLOR_OVERRIDE;
    if (mode == 2)
        flags &= ~MODEL_FLAG_COLOR_OVERRIDE;
    else if (before == 2)
    {
        // Leaving the part-count colours: the override is what it was before them, and the
        // parts take their own colours again.
        flags = (flags & ~MODEL_FLAG_COLOR_OVERRIDE) | model->m_overrideBeforeFlat;
        flags |= MODEL_FLAG_COLORS_DIRTY | MODEL_FLAG_DIRTY;
    }
    const int result = IModelApplyMtlMode(model, mode);
    // Covers the unloaded model too, where IModelApplyMtlMode returns before it sets the flag.
    if (model->m_mtlMode == 2)
        flags |= MODEL_FLAG_COLOR_OVERRIDE;
    return result;
}

void IModelSetParam(CModel* model, unsigned index, const float* value)
{
    ASSERT_TEXT(index < 4, "No valid case for switch variable 'param'");
    // The value is stored even on an unloaded model. The caller must supply as many floats as one
    // parameter row holds.
    memcpy(model->m_params[index], value, sizeof(model->m_params[index]));
    if (!(model->Flags() & MODEL_FLAG_LOADED))
        return;
    // Parameter 0 recolours the parts at once while the override is on, and 3 marks the colours
    // for an update. The others are only stored.
    if (index == 0 && (model->Flags() & MODEL_FLAG_COLOR_OVERRIDE))
        ModelApplyColorParam(model);
    else if (index == 3)
        model->Flags() |= MODEL_FLAG_COLORS_DIRTY;
}

void ModelMtlApplyConstants(CModel* model, ModelMtlSet* set)
{
    ASSERT_TEXT(set && model->m_iOpaqueMtls, "iMtls&&m_iOpaqueMtls");
    const ModelEffects* effects = set->effects;
    if (!effects)
        return;
    for (unsigned part = 0; part < model->m_partMaterials.Count(); ++part)
    {
        const int32_t m = model->m_partMaterials[part];
        // Parts with no material, or whose material has no entry in this set, keep the constants
        // they had.
        if (m < 0 || (unsigned)m >= set->entries.Count() || !set->entries[(unsigned)m])
            continue;
        const ModelBinaryEntry* entry = set->entries[(unsigned)m];
        for (unsigned p = 0; p < entry->paramCount; ++p)
        {
            const ModelEffectParam& param = effects->params[entry->firstParam + p];
            if (param.kind != MODEL_EFFECT_PARAM_CONST)
                continue;
            const uint32_t id = GrMatConstGetId(effects->ConstName(param.nameIndex));
            // Values lie in one flat array in groups of four floats, so valueIndex 2 starts at
            // float 8.
            GrModelSetPartConstant(model->m_grModel, part, id, &effects->constValues[param.valueIndex * 4]);
        }
    }
}

void ModelApplyColorParam(CModel* model)
{
    const float* p = model->m_params[0];
    // Components are expected in 0 to 1 and are cut to whole numbers: 1, 0.5, 0 gives 0xFFFF7F00.
    // Alpha is fixed at 255.
    const uint32_t argb = 0xFF000000 | (uint32_t)(p[0] * 255.0f) << 16 | (uint32_t)(p[1] * 255.0f) << 8 |
                          (uint32_t)(p[2] * 255.0f);
    IMstSetPartColors(model, argb);
}

unsigned ModelMainPartCount(const CModel* model)
{
    return model->m_partCount;
}

unsigned ModelPartMaterial(const MdlGeom* geom, unsigned part)
{
    return geom->geosets[part].hdr.mtlIndex;
}

void ModelGetMtlInfoForTests(HModel handle, ModelMtlInfo* info)
{
    CModel* model = IModelFromHandle(handle);
    info->opaque = model->m_iOpaqueMtls;
    info->opaqueRefs = model->m_iOpaqueMtls ? model->m_iOpaqueMtls->refCount : 0;
    info->opaqueKey = model->m_iOpaqueMtls ? model->m_iOpaqueMtls->effectKey : 0;
    info->translucent = model->m_iTranslucentMtls;
    info->idleSets = ModelMtlSetsIdleCount();
    info->mode = model->m_mtlMode;
}

uint32_t ModelGetTexIdsForTests(HModel handle)
{
    return (uint32_t)IModelTexIdKey(IModelFromHandle(handle));
}

// Reports the alpha now in effect, not the target that ModelSetAlpha stores.
uint32_t ModelGetAppliedAlphaForTests(HModel handle)
{
    return IModelFromHandle(handle)->m_curAlpha;
}

bool ModelGetCurrentSequenceForTests(HModel handle, uint32_t* id, uint32_t* flags)
{
    const CModel* model = IModelFromHandle(handle);
    // With no current sequence the outputs are left untouched.
    if (!model->cur)
        return false;
    *id = model->cur->id;
    *flags = model->curFlags;
    return true;
}
