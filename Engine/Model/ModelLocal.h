// Internals of the engine model (Model.h): the model object, the per-file state the engine model
// keeps beside a geometry record, and the steps one file of the module calls in another.
#pragma once

#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlRecord.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Engine/Gr/GrMatrix.h"

struct ModelMtlSet;

// ---- The model object ------------------------------------------------------------------------

// Bits of m_flags2.
enum : uint32_t
{
    MODEL_FLAGS2_DETAIL_MASK = 0x7, // the level of detail: 1, 2 or 4
    MODEL_FLAGS2_CLOTH_REDUCED = 0x8,
    MODEL_FLAGS2_FADE_PENDING = 0x10,
    MODEL_FLAGS2_SHOWN = 0x20,
    MODEL_FLAGS2_CLOUDS_HIDDEN = 0x40,
    MODEL_FLAGS2_PARTS_HIDDEN = 0x80,
};

// Update and build flags that are not creation flags.
constexpr uint32_t MODEL_FLAGS_AT_CREATION = MODEL_FLAG_DIRTY | MODEL_FLAG_AXES;
constexpr uint32_t MODEL_FLAGS_REDRAW = 0xFC000000; // any of these makes an update pose again
constexpr uint32_t MODEL_KEY_BOUNDING_SPHERE = 0x64B0B3FA;
constexpr uint32_t MODEL_IMPOSTOR_CAPTURE_SEQUENCE = 0x8985FC36;
constexpr uint32_t MODEL_SPAWN_PERMANENT = 0x7FFFFFFF;
constexpr float MODEL_PLACEHOLDER_RADIUS = 36.0f;
constexpr float MODEL_PLACEHOLDER_HEIGHT = 72.0f;
constexpr uint32_t MODEL_FADE_IN = 40000; // 0.4 s
constexpr uint32_t MODEL_CLOUD_STEP = 500;

class CModel;

struct ModelActionPoint
{
    Vec3 position;
    Vec3 direction;
    int32_t visible;
    uint32_t key;
    TArray<CModel*>* links; // made on the first link, growth chunk 64
};

struct ModelSound
{
    HSound sound;
    Vec3 local;
};

// A keyed value of a model: its sound parameters and its animation values.
struct ModelSoundParam
{
    uint32_t key;
    int32_t value;
};

struct ModelCloud
{
    int32_t active;
    HGrCloud cloud;
};

// A streak system's graphics streak and the posed ends of its two action points.
struct ModelStreak
{
    HGrStreak streak;
    uint32_t colorTrack; // 1-based colour track, 0 none
    Vec3 ends[2];
    Vec3 previous[2];
    bool started;
};

class CModel final : public CRefObject, public MdlSeqState
{
public:
    CModel();
    ~CModel() override;

    uint32_t& Flags() { return modelFlags; }
    uint32_t Flags() const { return modelFlags; }

    MdlGeom* m_geom = nullptr;
    MdlSkel* m_skel = nullptr;
    MdlSkel* m_skelParent = nullptr; // the loaded skeleton a composite's private copy came from
    Vec3 m_position = {0, 0, 0};
    Vec3 m_forward = {0, 1, 0};
    Vec3 m_up = {0, 0, -1};
    float m_scale = 1.0f;
    HGrModel m_grModel;
    HGrModel m_grEffectModel;
    uint32_t m_impostor = 0; // impostor id, 0 none
    float m_impostorDistSq = 0;
    uint32_t m_fadeStart = 0;
    int32_t m_linkCount = 0;
    TArray<ModelCloud> m_iClouds{8};
    TArray<HGrCloth> m_iCloths{8};
    TArray<HGrLight> m_iLights{8};
    TArray<HGrLightning> m_iLightnings{8};
    TArray<ModelStreak> m_iStreaks{8};
    uint32_t m_cloudTime = 0;
    ModelMtlSet* m_iOpaqueMtls = nullptr;
    ModelMtlSet* m_iTranslucentMtls = nullptr;
    TArray<ModelActionPoint> m_actionPoints{8};
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS];
    uint8_t m_texIds[MODEL_NUM_TEX_IDS] = {};
    uint32_t m_mtlMode = 0;
    uint32_t m_overrideBeforeFlat = 0; // the colour override bit when material mode 2 began
    uint32_t m_debugKind = 0;
    uint32_t m_visMask = 0xFFFFFFFF;
    uint32_t m_alpha = 255;
    uint32_t m_curAlpha = 255;
    uint32_t m_flags2 = 0;
    TArray<ModelSound> m_sounds{16};
    TArray<ModelSoundParam> m_soundParams{32};
    TArray<ModelSoundParam> m_animVars{4}; // keyed animation values, by key
    TArray<ModelSound> m_soundSources{16};
    float m_params[4][4] = {};

    // Posing: per skeleton transform its parent (-1 the root) and its world transform index in
    // the render model (-1 none), the matrices of the last pose (joint frames and part
    // matrices), and the number of world transforms the render model takes.
    TArray<int32_t> m_nodeParent{32};
    TArray<int32_t> m_nodeMatrix{32};
    TArray<int32_t> m_pointNode{8}; // per action point its transform
    TArray<GrMatrix> m_jointMatrices{32};
    TArray<GrMatrix> m_partMatrices{32};
    GrMatrix m_world = {}; // the placement, or the attach point's frame of a link
    bool m_combined = false; // the skeleton was rewritten by a combination (pop counts)
    unsigned m_worldTransforms = 0;
    unsigned m_partCount = 0; // geoset parts of the render model
    // Per render part its material index (-1: the error material), in part order: geosets,
    // clouds, cloths, lightnings, streaks.
    TArray<int32_t> m_partMaterials{32};
    unsigned m_cloudParts = 0, m_clothParts = 0, m_lightningParts = 0, m_streakParts = 0;
};

// The object of a handle ('mdl '); asserts the handle.
CModel* IModelFromHandle(HModel model, const char* name = "iModel");
HModel IModelCreateHandle(CModel* model);

// ---- Per-file state beside a geometry record -------------------------------------------------

struct ModelGeomExt
{
    ModelGeomExt();
    ~ModelGeomExt();

    TList<ModelMtlSet> mtls; // material sets: new ones appended, released ones moved to the front
    TArray<HGrTexture> baseTexs{16};
    HGrTexture fileBlits[MODEL_NUM_TEX_BLITIDS];
    HGrTexture fileBlits2[MODEL_NUM_TEX_BLITIDS];
    TArray<HGrTexture> mipViewTexs{16};
    // Texture transform per layered shader and per binary UV animation (-1 none).
    bool bound = false;
    TArray<int32_t> shaderTransforms{16};
    TArray<int32_t> uvTransforms{16};
    // Debug display caches (ModelDebug.cpp).
    int32_t collisionCount = 0; // -1: tried, none
    TArray<HGrGeoset> collisionGeosets{8};
    TArray<uint32_t> collisionColors{8};
    bool pathsTried = false;
    HGrGeoset pathGeosets[2];
    HGrGeoset flatPathGeosets[3];
    bool partGeosetsTried = false;
    TArray<HGrGeoset> normalGeosets{8};
    TArray<HGrGeoset> weightGeosets{8};
};

// The geometry's state, made on first use.
ModelGeomExt* ModelGeomGetExt(MdlGeom* geom);
// Frees what the engine model keeps for a geometry (its material sets must all be idle).
void ModelGeomFreeExt(MdlGeom* geom);

// ---- Shared records (ModelShared.cpp) --------------------------------------------------------

void ModelDataAcquire(MdlRecord* record);
void ModelDataRelease(MdlRecord* record, bool destroyNow);
void ModelPurgeExpired();
// A private copy of a loaded skeleton for a composite, and its restore from that skeleton.
MdlSkel* ModelSkelMakeChild(MdlSkel* skel);
void ModelSkelRestore(MdlSkel* child, const MdlSkel* parent);
void ModelConstruct(CModel* model, MdlSkel* skel, MdlGeom* geom, uint32_t flags, const Vec3& position);
void ModelBuild(CModel* model);
// Tears down what the build made (render models, effects, lights, sounds, material sets).
void ModelUnbuild(CModel* model);
void ModelSharedResetForTests();
// The destructor's last step: the live count down (the unused data flushed at 0).
void ModelDestroyedOne();
// The debug display model again after a build (ModelDebug.cpp).
int ModelRebuildEffectModel(CModel* model);
int IModelSetDebugDisplay(CModel* model, uint32_t kind);

// ---- Objects (ModelObject.cpp) ---------------------------------------------------------------

void IModelLink(CModel* model, uint32_t key, CModel* link, uint32_t linkFlags);
// Unlinks the entry at `index` of a point's links.
void IModelUnlinkAt(CModel* model, ModelActionPoint* point, unsigned index);
void IModelBindClouds(CModel* model, CModel* link, bool bind);
// target: the wanted alpha (m_alpha) or the applied one (m_curAlpha).
void IModelSetAlpha(CModel* model, uint32_t alpha, bool target);
// Applies the set in use (translucent below 255 without the colour override) to the parts.
void IModelApplyMaterials(CModel* model);
ModelMtlSet* IModelMtlsInUse(CModel* model);
void IModelDestroyLinks(CModel* model);

// ---- Placement, clock and animation (ModelClock.cpp, ModelAnim.cpp) --------------------------

struct ModelView
{
    Vec3 eye;
    float spherical[3][4];
    float cylindrical[3][4];
};

extern uint32_t ModelClock;
extern Vec3 ModelWind;
extern int32_t ModelImpostorSuspend;
extern int32_t ModelFullDetailCount;
const ModelView& ModelTopView();

void ModelPlace(CModel* model, const Vec3& position, const Vec3& forward, const Vec3& up, uint32_t flags);
// The world matrix of the model's placement (axes, position and scale).
void ModelWorldMatrix(const CModel* model, GrMatrix* out);
void ModelApplyPlacement(CModel* model);
uint32_t IModelUpdate(CModel* model, uint32_t u, TArray<HGrModel>* drawList, uint32_t flags);
uint32_t ModelAnimate(CModel* model, uint32_t u, TArray<HGrModel>* drawList, uint32_t flags);
void ModelSelectDetail(CModel* model, uint32_t flags);
void IModelCollectDrawn(CModel* model, TArray<HGrModel>* drawList);

// The parents and matrix indices of the skeleton's transforms (composites keep pop counts).
void ModelPrepareNodes(CModel* model);
// Sequences: the result is the weight of the blended sequence.
uint32_t ModelAdvanceSequence(CModel* model, uint32_t* flags, int32_t* time, const MdlSequence* seq, uint32_t u,
                              bool fireEvents);
float ModelAdvanceSequences(CModel* model, uint32_t u);
// Index and fraction of the keys around t (keyCount >= 2).
void ModelKeyFind(const uint32_t* keyTimes, unsigned keyCount, uint32_t t, unsigned* index, float* fraction);
// The value of a key list at t by `lerp` between its two keys (a single key holds everywhere).
template <typename T, typename LERP>
T ModelKeyValue(const TArray<uint32_t>& times, const TArray<T>& values, uint32_t t, LERP lerp)
{
    const unsigned n = times.Count() < values.Count() ? times.Count() : values.Count();
    if (n == 1)
        return values[0];
    unsigned index;
    float f;
    ModelKeyFind(times.Ptr(), n, t, &index, &f);
    return lerp(values[index], values[index + 1], f);
}
unsigned ModelKeyFindStep(const uint32_t* keyTimes, unsigned keyCount, uint32_t t);
void ModelQuatBlend(const MdlQuat& q0, const MdlQuat& q1, float f, MdlQuat* out);
void ModelQuatToRows(const MdlQuat& q, const Vec3& t, float rows[3][4]);
void ModelPoseNodes(CModel* model, float w);
// The skeleton whose tracks a sequence plays (the model's or a borrowed one).
const MdlSkel* ModelSeqSkeleton(const CModel* model, const MdlSequence* seq);

// ---- Effects (ModelEffects.cpp) --------------------------------------------------------------

void ModelPoseTextures(CModel* model, float w);
void ModelAnimateColors(CModel* model);
void ModelAnimateMaterials(CModel* model);
void ModelAnimateVisibility(CModel* model);
bool ModelAnimateClouds(CModel* model, uint32_t u);
void ModelStepCloths(CModel* model, uint32_t u, bool allowSwitch);
void ModelAnimateLightnings(CModel* model, uint32_t u);
void ModelAnimateStreaks(CModel* model, uint32_t u);
void ModelAnimateLights(CModel* model);
void ModelFireSoundEvents(CModel* model, const MdlSequence* seq, uint32_t from, uint32_t to);
void ModelFireSpawnEvents(CModel* model, const MdlSequence* seq, uint32_t from, uint32_t to);
void ModelUpdateSoundPositions(CModel* model);
// The longest remaining life of the clouds of the model and its links; finish hides their parts.
float IModelGetCloudLife(CModel* model, int finish);
// Starts a sound at a model-space position (through the model's world matrix).
HSound ModelPlaySoundAt(CModel* model, const char16_t* name, uint32_t flags, const Vec3& local, float param);
// The name of a file a model file lists, made relative to the model file's folder unless the
// model file is an archive name or the name is absolute.
void ModelResolveListedName(const MdlRecord* model, const char16_t* name, char16_t* out, unsigned outChars);
// 1 to draw the impostor instead of the model.
int ModelImpostorTest(CModel* model, TArray<HGrModel>* drawList, uint32_t flags);
// Value tracks: linear between the keys around t, the first value before the first key and the
// last after the last.
uint32_t ModelEvalColor(const MdlValueTrack& track, uint32_t t, float alphaFactor);
float ModelEvalScalar(const MdlValueTrack& track, uint32_t t);
// t for a free-running track: ModelClock modulo the track's length.
uint32_t ModelTrackLoopTime(const MdlValueTrack& track);
void ModelBuildClouds(CModel* model);
void ModelBuildCloths(CModel* model);
void ModelBuildLightnings(CModel* model);
void ModelBuildStreaks(CModel* model);
// Render parts of the geometry's clouds, cloths, lightnings and streaks, in that order.
void ModelCollectEffectParts(CModel* model, TArray<HGrGeoset>* geometry, TArray<int32_t>* materials);
