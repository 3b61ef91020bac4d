// The engine model: what maps, props, agents, composites and interface previews hold when they
// show anything that comes from a model file. A model (HModel, access key 'mdl ') is made from a
// model file (or from a skeleton alone, for composites), shares the file's geometry and skeleton
// records with every other model of that file, and keeps only its own state: placement, playing
// sequences, render model, effect handles, sounds, links to other models, materials and colour.
//
// Shared records: every model takes one instance reference on its geometry and skeleton record
// (MdlRecord.h). A record whose last reference goes is kept for 1000 ms of the context clock on a
// list of unused records, so that a model destroyed and made again at once finds it loaded; the
// purge runs from ModelFrameUpdate, ModelFlushUnused frees the list at once, and so does the
// destruction of the last live model unless ModelSetKeepUnused(true) was called.
//
// Time: model time is an unsigned 32-bit count of 10-microsecond units (100000 a second) that
// wraps after about 11.9 hours. ModelClock advances with ModelFrameUpdate; every comparison of
// two model times is by wrap-safe difference, so nothing misbehaves across the wrap.
//
// Update: the owner places a model (ModelSetPosition...), advances and poses it once a frame
// with ModelUpdate, which appends its render models (and those of its visible links) to a draw
// list. Linked models follow an attach point of their parent; one-shot links are removed by the
// parent once their animation and clouds have ended.
//
// Failure: a model file that cannot be loaded or drawn still yields a model, with a placeholder
// render model (a white four-sided prism of radius 36 and height 72) and ModelIsLoaded false;
// links with flag 1 to it are refused and point queries return nothing. Bad handles and missing
// output pointers are assertions.
//
// Threads: the context that creates, updates and draws models, one at a time; nothing locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlSeqId.h"

struct MdlSeqInfo;
struct MdlSeqKey;

constexpr unsigned MODEL_NUM_TEX_IDS = 4;
constexpr unsigned MODEL_VIEW_ABUSE = 10;
constexpr uint32_t MODEL_TIME_PER_SECOND = 100000;

// Creation flags (the low bits of the model's flags word).
enum : uint32_t
{
    MODEL_FLAG_NO_FILE_BLITS = 0x1,    // the file's blit textures are not loaded
    MODEL_FLAG_COMPOSITE = 0x2,        // built from a skeleton alone; never an impostor
    MODEL_FLAG_NO_SOUNDS = 0x4,
    MODEL_FLAG_IMPORTANT_SOUNDS = 0x8, // sequence sounds with sound flags 0x2801
    MODEL_FLAG_FULL_DETAIL = 0x10,
    MODEL_FLAG_SHOWN = 0x20,           // no fade-in; textures load at once
    MODEL_FLAG_MTL_VARIANT = 0x40,
    MODEL_FLAG_MTL_LOAD = 0x80,
    MODEL_FLAG_MTL_100 = 0x100,
    MODEL_FLAG_EFFECT_MODEL = 0x400,   // the debug display model follows the parts
    MODEL_FLAG_EFFECT_TRANSFORM = 0x800,
    MODEL_FLAG_COLOR_OVERRIDE = 0x1000,
    MODEL_FLAG_LINK_ALPHA = 0x2000,
    MODEL_FLAG_LINK_SEQUENCE = 0x4000,
    MODEL_FLAG_LINK_PLACED = 0x8000,
    MODEL_FLAG_BLENDING = 0x10000,
    MODEL_FLAG_AXES = 0x20000,
    MODEL_FLAG_ANIMATED = 0x40000,
    MODEL_FLAG_ONE_SHOT = 0x80000,
    MODEL_FLAG_FINISHING = 0x100000,
    MODEL_FLAG_LINK_ALWAYS = 0x200000,
    MODEL_FLAG_LIVE_SOUNDS = 0x400000,
    MODEL_FLAG_LINKED = 0x800000,
    MODEL_FLAG_LOADED = 0x1000000,
    MODEL_FLAG_POSED = 0x2000000,
    MODEL_FLAG_DIRTY = 0x4000000,
    MODEL_FLAG_IMPOSTOR = 0x8000000,
    MODEL_FLAG_CLOUDS_ALIVE = 0x10000000,
    MODEL_FLAG_COLORS_DIRTY = 0x20000000,
    MODEL_FLAG_COLOR_TRACKS = 0x40000000,
    MODEL_FLAG_MTL_ANIMATION = 0x80000000,
};

// Link flags of ModelLink.
enum : uint32_t
{
    MODEL_LINK_ONE_SHOT = 0x1,
    MODEL_LINK_OWN_ALPHA = 0x2,  // clear: the link follows the parent's alpha
    MODEL_LINK_ALWAYS = 0x4,     // drawn while its attach point is hidden
    MODEL_LINK_PLACED = 0x8,     // only placed at the point; its owner updates it
    MODEL_LINK_OWN_SEQUENCE = 0x10,
};

// Update flags of ModelUpdate.
enum : uint32_t
{
    MODEL_UPDATE_KEEP_IMPOSTOR_ALPHA = 0x1,
    MODEL_UPDATE_NO_DETAIL = 0x2,
    MODEL_UPDATE_HIDE_CLOUDS = 0x4,
    MODEL_UPDATE_NO_DRAW = 0x8,
    MODEL_UPDATE_HIDE_PARTS = 0x10,
};

// ---- Creation --------------------------------------------------------------------------------

HModel ModelCreate(const char16_t* fileName, const Vec3& position);
// blitTextures: six handles (null entries allowed) or null; each is duplicated into its slot.
HModel ModelCreateFromFile(const char16_t* fileName, const Vec3& position, uint32_t flags,
                           const HGrTexture* blitTextures);
HModel ModelCreateFromSkeleton(const char16_t* skelFileName, const Vec3& position, uint32_t flags,
                               const HGrTexture* blitTextures);
// Rebuilds a composite from the geometry of several files (combined with MdlCombine.h).
// partFlags (may be null): for each file its header flags word, 0 for a file left out or while
// a file is not drawable.
void ModelSetGeometryFiles(HModel model, unsigned geomCount, const char16_t* const* geomFileNames,
                           uint32_t* partFlags = nullptr);
void ModelSetGeometryFileIds(HModel model, unsigned count, const uint32_t* fileIds, uint32_t* partFlags = nullptr);

// ---- Links, textures, materials, colours -----------------------------------------------------

void ModelLink(HModel model, uint32_t key, HModel link, uint32_t linkFlags);
void ModelUnlink(HModel model, uint32_t key, HModel link);
bool ModelIsLoaded(HModel model);
bool ModelIsPosed(HModel model);
// Duplicates of the model's blit texture and of the file's second texture of the slot (nulls
// when empty); either output may be null.
void ModelGetTexture(HModel model, unsigned blitTexId, HGrTexture* tex, HGrTexture* geomTex);
void ModelSetTexture(HModel model, unsigned blitTexId, HGrTexture tex);
void ModelResetBlitTexture(HModel model, unsigned blitTexId);
void ModelAddTexId(HModel model, unsigned id);
void ModelRemoveTexId(HModel model, unsigned id);
// param 0-3, four floats: 0 the override colour, 3 the tint.
void ModelSetParam(HModel model, unsigned param, const float* value);
void ModelSetDebugDisplay(HModel model, uint32_t kind);
// The parts of the debug display model, 0 without one.
unsigned ModelGetDebugPartCount(HModel model);
// 0 normal, 1 mip-level view, 2 part-count colours; 0 for another mode.
int ModelSetMaterialMode(HModel model, uint32_t mode);
void ModelSetLayer(HModel model, int32_t layer);
void ModelSetAlpha(HModel model, uint32_t alpha);
// 0: the skeleton's own distance; +infinity: no impostor.
void ModelSetImpostorDistance(HModel model, float dist);

// ---- Queries ---------------------------------------------------------------------------------

void ModelGetFileName(HModel model, unsigned chars, char16_t* buffer);
uint32_t ModelGetDataFlags(HModel model);
// The flags word of the model's file (0x10 follow, 0x20 face, 0x100 tilts along its facing); 0
// until it is loaded.
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetSkelClass(HModel model);
uint32_t ModelGetLinkKey(HModel model);
float ModelGetFileScale(HModel model);
void ModelGetCylinder(HModel model, unsigned index, float* radius, float* top, float* bottom);
void ModelGetPointKeys(HModel model, TArray<uint32_t>* keys);
void ModelCollectPoints(HModel model, uint32_t key, TArray<Vec3>* positions, TArray<Vec3>* directions);
// Only which = 2: the one point with key 0x64B0B3FA and the skeleton's radius.
bool ModelGetBoundingSphere(HModel model, unsigned which, Vec3* center, float* radius);
// rotation: a quaternion (x, y, z, w).
void ModelGetCamera(HModel model, uint32_t cameraKey, Vec3* position, float* rotation, float* fov);
void ModelGetSequenceSoundFiles(HModel model, unsigned sequence, TArray<const char16_t*>* files);
// Appends the sound files the model's keyed sound list gives the key, in list order (the list is
// sorted by key; nothing until the skeleton is loaded).
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const char16_t*>* files);
// Plays a sequence by id (flags as MdlSeq.h: 2 at once without a cross-fade).
void ModelPlaySequenceById(HModel model, MdlSeqId id, uint32_t flags);
// The sequences of the model's skeleton, as MdlSeq.h answers them for its state (nothing until the
// skeleton is loaded). The triggers of a sequence are its keys {code, time in seconds}, in file
// order.
void ModelPlaySequence(HModel model, uint32_t index, uint32_t flags);
// Blends a sequence over the current one, which keeps playing: its weight ramps up over rampIn
// seconds to at most ratio, holds, and falls over the last rampOut seconds of blendTime. Nothing
// while another such blend runs or before the skeleton is loaded. Requires 0 < ratio <= 1 and
// rampIn + rampOut <= blendTime.
void ModelPlayBlendSequence(HModel model, uint32_t index, float blendTime, float rampIn, float rampOut, float ratio);
// A further sequence played over the current one at a weight (a layer; nothing when the model
// lacks the id), its end, and its weight; false when it does not play.
void ModelPlaySequenceByIdEx(HModel model, uint32_t id, float weight, uint32_t flags);
void ModelStopSequenceById(HModel model, uint32_t id);
void ModelSetSequenceWeightById(HModel model, uint32_t id, float weight);
bool ModelGetSequenceWeightById(HModel model, uint32_t id, float* weight);
void ModelGetSequenceRange(HModel model, uint32_t id, uint32_t* count, uint32_t* firstIndex);
void ModelGetSequenceInfo(HModel model, uint32_t index, MdlSeqInfo* info);
const MdlSeqKey* ModelGetSequenceTriggers(HModel model, uint32_t index, uint32_t* count);
void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids);
uint32_t ModelGetFlags(HModel model);

// ---- Placement, update, views (model time) ---------------------------------------------------

void ModelSetPosition(HModel model, const Vec3& position, const Vec3& forward);
int ModelSetPositionAndUp(HModel model, const Vec3& position, const Vec3& forward, const Vec3& up);
void ModelMoveTo(HModel model, const Vec3& position);
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// The three rows of a model's world matrix, scaled.
void ModelMakeWorldRows(const Vec3& position, const Vec3& up, const Vec3& forward, float scale,
                        float row0[4], float row1[4], float row2[4]);
// Advances by dt (truncated to model time), poses, and appends the render models to drawList
// (a TArray of HGrModel, or null); answers the model's flags word.
uint32_t ModelUpdate(HModel model, float dtSeconds, TArray<HGrModel>* drawList, uint32_t flags);
void ModelFrameUpdate(float dtSeconds);
uint32_t ModelGetClock();
void ModelSetWind(const Vec3& force);
int ModelSuspendImpostors(bool on);
void ModelForceFullDetail(bool on);
void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ);
void ModelPushView();
void ModelPopView();

// ---- Sounds and clouds -----------------------------------------------------------------------

void ModelSetSoundParam(HModel model, uint32_t key, int32_t value);
// A keyed animation value, stored in the model and every model linked to it (and theirs); a model
// linked later does not take it. Get answers false for a key never set.
void ModelAnimSetVar(HModel model, uint32_t key, int32_t value);
bool ModelAnimGetVar(HModel model, uint32_t key, int32_t* value);
float ModelGetCloudLife(HModel model, int finish);

// ---- Shared data -----------------------------------------------------------------------------

void ModelFlushUnused();
void ModelSetKeepUnused(bool keep);
unsigned ModelGetLiveCount();
// Records on the unused list (tests and diagnostics).
unsigned ModelGetUnusedCount();

// Tests: every process-wide state of the engine model back to its start (no model may live).
void ModelResetForTests();
// Tests: the clock set to a value (to run it across the wrap), for models and material sets.
void ModelSetClockForTests(uint32_t clock);
// Tests: the force last given to ModelSetWind.
Vec3 ModelGetWindForTests();

// Tests: a model's material sets (null without) and the process-wide idle sets.
struct ModelMtlInfo
{
    const void* opaque;
    uint32_t opaqueRefs;
    int32_t opaqueKey;
    const void* translucent;
    unsigned idleSets;
    uint32_t mode;
};
void ModelGetMtlInfoForTests(HModel model, ModelMtlInfo* info);
// Tests: the active texture ids (four bytes, largest first) and the model's applied alpha.
uint32_t ModelGetTexIdsForTests(HModel model);
uint32_t ModelGetAppliedAlphaForTests(HModel model);
// Tests: the id and play flags of the sequence the model plays; false when it plays none.
bool ModelGetCurrentSequenceForTests(HModel model, uint32_t* id, uint32_t* flags);
