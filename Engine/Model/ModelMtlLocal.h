// Internals of model materials: material sets (one list of graphics materials for every material
// of a geometry under one key), their builders, and the material state of a model.
//
// A set is keyed by its effect key (-1 mip view, -2 flat, 1 translucent, 2 capture, otherwise the
// normal build under that key, 0 no effect), the six blit textures of the requesting model (by
// handle value) and the material flags from the model's flags. Sets are shared per geometry and
// counted; a released set stays idle for ten seconds of model time (1,000,000 units) before it is
// destroyed.
#pragma once

#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelTex.h"

constexpr int32_t MODEL_EFFECT_KEY_MIP_VIEW = -1;
constexpr int32_t MODEL_EFFECT_KEY_FLAT = -2;
constexpr int32_t MODEL_EFFECT_KEY_TRANSLUCENT = 1;
constexpr int32_t MODEL_EFFECT_KEY_CAPTURE = 2;
constexpr uint32_t MODEL_MTL_IDLE_LIFE = 999999; // an idle set older than this goes

// Material flags of a set's key.
enum : uint32_t
{
    MODEL_MTLSET_BACKGROUND = 0x2,
    MODEL_MTLSET_100 = 0x800,
    MODEL_MTLSET_80 = 0x100,
    MODEL_MTLSET_40 = 0x1000,
};

struct ModelMtlSet
{
    TLink setLink;
    TLink idleLink;
    int32_t effectKey = 0;
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS];
    uint32_t mtlFlags = 0;
    uint32_t outFlags = 0;
    TArray<HGrMaterial> mtls{16};
    TArray<uint32_t> rangeStart{16}, rangeEnd{16};
    TArray<const ModelBinaryEntry*> entries{16};
    const ModelEffects* effects = nullptr;
    TArray<uint32_t> animConsts{64};
    uint32_t refCount = 0;
    uint32_t releaseTime = 0;
};

// ---- Sets (ModelMtlSet.cpp) ------------------------------------------------------------------

uint32_t ModelMtlSetFlags(uint32_t modelFlags);
void ModelMtlSetAcquire(MdlGeom* geom, int32_t effectKey, const HGrTexture* blitTexs, unsigned transformBase,
                        ModelMtlSet** setSlot, uint32_t* modelFlags);
void ModelMtlSetRelease(MdlGeom* geom, ModelMtlSet* set);
void ModelMtlSetDestroy(ModelMtlSet* set);
void ModelTexUpdate(uint32_t dt);
void ModelMtlSetsFreeIdle();
unsigned ModelMtlSetsIdleCount();
int ModelMtlsReady(CModel* model);
uint32_t ModelMtlClock();
void ModelMtlSetClockForTests(uint32_t clock);

// The table a geometry uses (1 with file flag 0x40).
ModelEffectTable* ModelGeomEffectTable(const MdlGeom* geom);

// ---- Builders (ModelMtlBuild.cpp) ------------------------------------------------------------

struct ModelLayerList
{
    unsigned count = 0;
    HGrTexture textures[MODEL_MAX_MTL_SHADERS];
    int32_t ops[MODEL_MAX_MTL_SHADERS];
    uint32_t flags[MODEL_MAX_MTL_SHADERS];
    int32_t texArray[MODEL_MAX_MTL_SHADERS];
    int32_t transforms[MODEL_MAX_MTL_SHADERS];
};

HGrMaterial ModelMtlBuildLayered(MdlGeom* geom, unsigned material, int32_t effectKey, const HGrTexture* blitTexs,
                                 unsigned transformBase, uint32_t setFlags, uint32_t* outFlags);
HGrMaterial ModelMtlBuildTranslucent(MdlGeom* geom, unsigned material, const HGrTexture* blitTexs,
                                     unsigned transformBase, uint32_t setFlags, uint32_t* outFlags);
HGrMaterial ModelMtlBuildCapture(MdlGeom* geom, unsigned material, const HGrTexture* blitTexs, uint32_t setFlags);
HGrMaterial ModelMtlBuildMipView(MdlGeom* geom, unsigned material);
HGrMaterial ModelMtlBuildBinary(MdlGeom* geom, unsigned binary, const HGrTexture* blitTexs, uint32_t setFlags,
                                int32_t effectKey, const ModelEffectTable* table, const ModelBinaryEntry** entry);
HGrMaterial ModelMtlBuildBinaryMipView(MdlGeom* geom, unsigned binary);
// Appends an effect's layers (at most 16 in all); false when the table lacks the key.
bool ModelEffectAddLayers(const ModelEffectTable* table, int32_t effectKey, ModelLayerList* list,
                          unsigned transformBase, uint32_t* outFlags);
HGrMaterial ModelMtlCreate(const ModelLayerList& list, uint32_t materialFlags, uint32_t sortOrder);
uint32_t ModelMtlTranslucentSort(uint32_t sortOrder, int32_t firstOp);
// The layers of a layered material with their textures chosen by the rule of blit slots.
void ModelMtlLayers(MdlGeom* geom, unsigned material, const HGrTexture* blitTexs, ModelLayerList* list);
// The texture of a stage: missing past the path table, the blit texture of its slot, else the
// geometry's base texture of the path.
HGrTexture ModelMtlStageTexture(MdlGeom* geom, uint32_t pathWord, uint32_t blit, const HGrTexture* blitTexs);

// ---- Model material state (ModelMtlState.cpp) ------------------------------------------------

void ModelTexResolve(MdlGeom* geom, uint32_t loadFlag, HGrTexture* blitTexs, uint32_t modelFlags);
int32_t IModelTexIdKey(const CModel* model);
void IModelSetBlitTexture(CModel* model, unsigned blitTexId, HGrTexture texture);
void IModelTexIdAdd(CModel* model, unsigned id);
void IModelTexIdRemove(CModel* model, unsigned id);
void IModelSetParam(CModel* model, unsigned index, const float* value);
int IModelSetMtlMode(CModel* model, uint32_t mode);
int IModelApplyMtlMode(CModel* model, uint32_t mode);
void ModelMtlApplyConstants(CModel* model, ModelMtlSet* set);
void ModelApplyColorParam(CModel* model);
// Main parts and third-kind parts: the parts colours go on (the geosets of the geometry).
unsigned ModelMainPartCount(const CModel* model);
// The material index a geoset part draws with.
unsigned ModelPartMaterial(const MdlGeom* geom, unsigned part);
