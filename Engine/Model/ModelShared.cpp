// The engine model's shared records (instance references and the unused list), private skeleton
// copies for composites, construction, the build of a model's render model and effects, the
// creation entry points and the composite rebuild.
#include "Engine/Model/Impostor.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Sound/Snd.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// A released record waits this long, in milliseconds, before ModelPurgeExpired may destroy it, so
// a model created again shortly afterwards can take it back through ModelDataAcquire.
constexpr uint32_t MODEL_UNUSED_KEEP_MS = 1000;
constexpr uint32_t MODEL_SOUND_SOURCE_FLAGS = 0x811;

// State shared by the models of the process. A record belongs on the unused list just while its
// reference count is zero: ModelDataRelease puts it there and ModelDataAcquire takes it off again.
// The live count goes up in ModelConstruct and down in ModelDestroyedOne, and its return to zero
// triggers the flush unless keepUnused is set.
struct IShrStateRec
{
    TList<MdlRecord> unused{LinkOffsetOf(&MdlRecord::userLink)};
    unsigned liveCount = 0;
    bool keepUnused = false;
};

IShrStateRec& IShrState()
{
    static TLasting<IShrStateRec> s_shared;
    return *s_shared;
}

// Final destruction of a record that nobody references. A skeleton first gives back the skeletons
// in its kin slots. They go through ModelDataRelease without immediate destruction, so a kin whose
// count reaches zero joins the unused list, and a caller looping over that list must expect it to
// grow while it destroys.
void IShrDestroy(MdlRecord* record)
{
    record->userLink.Unlink();
    if (record->kind == MDL_RECORD_SKELETON)
    {
        MdlSkel* skel = static_cast<MdlSkel*>(record);
        for (MdlSkel*& kin : skel->kin)
            if (MdlSkel* k = kin)
            {
                // The slot is emptied before the release, so the record no longer points at a
                // skeleton it has given up.
                kin = nullptr;
                ModelDataRelease(k, false);
            }
    }
    MdlRecordDestroy(record);
}

// ---- Copies of skeleton records ----

template <typename T>
void IShrCopy(TArray<T>* dst, const TArray<T>& src)
{
    // The bytes are copied raw, so an element type that owns memory must not come through here, or
    // two records would end up freeing the same block. Such types are copied member by member in
    // the functions below.
    static_assert(std::is_trivially_copyable_v<T>);
    dst->SetCount(src.Count());
    // An empty source may have no storage at all, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (src.Count())
        memcpy(dst->Ptr(), src.Ptr(), src.Bytes());
}

void IShrCopyNames(MdlNames* dst, const MdlNames& src)
{
    IShrCopy(&dst->text, src.text);
    IShrCopy(&dst->offsets, src.offsets);
}

// A value track owns two arrays, its times and its values, so IShrCopy cannot take the whole list.
// The outer array is sized first and each track is then filled in place.
void IShrCopyValueTracks(TArray<MdlValueTrack>* dst, const TArray<MdlValueTrack>& src)
{
    dst->SetCount(src.Count());
    for (unsigned i = 0; i < src.Count(); ++i)
    {
        (*dst)[i].id = src[i].id;
        IShrCopy(&(*dst)[i].times, src[i].times);
        IShrCopy(&(*dst)[i].values, src[i].values);
    }
}

// Every field of the skeleton; borrowed records become private copies as well.
void IShrCopySkeleton(MdlSkel* d, const MdlSkel* s)
{
    // A field added to MdlSkel has to be added to this list too, or composites will lose it on
    // creation and at each ModelSkelRestore. The reference count is deliberately no part of the
    // copy: ModelSkelMakeChild sets it for a new child, and a restored child keeps its owner.
    d->modelSig = s->modelSig;
    d->visSig = s->visSig;
    d->skeletonFlags = s->skeletonFlags;
    d->sections = s->sections;
    d->headerWord0 = s->headerWord0;
    d->headerWord4 = s->headerWord4;
    d->signature = s->signature;
    d->visDistance = s->visDistance;
    d->attachId = s->attachId;
    d->linkScale = s->linkScale;
    d->chunkFlags = s->chunkFlags;
    d->texAnimWord = s->texAnimWord;
    memcpy(d->cylinders, s->cylinders, sizeof(d->cylinders));
    IShrCopy(&d->actionPoints, s->actionPoints);
    IShrCopy(&d->tracks, s->tracks);
    // From here on, lists whose elements hold arrays of their own are sized first and copied
    // element by element, while flat lists go through IShrCopy in one block.
    d->trackKeys.SetCount(s->trackKeys.Count());
    for (unsigned i = 0; i < s->trackKeys.Count(); ++i)
    {
        const MdlTrackKeys& a = s->trackKeys[i];
        MdlTrackKeys& b = d->trackKeys[i];
        IShrCopy(&b.posTimes, a.posTimes);
        IShrCopy(&b.positions, a.positions);
        IShrCopy(&b.rotTimes, a.rotTimes);
        IShrCopy(&b.rotations, a.rotations);
        IShrCopy(&b.scaleTimes, a.scaleTimes);
        IShrCopy(&b.scales, a.scales);
    }
    d->visTracks.SetCount(s->visTracks.Count());
    for (unsigned i = 0; i < s->visTracks.Count(); ++i)
    {
        d->visTracks[i].gate = s->visTracks[i].gate;
        d->visTracks[i].start = s->visTracks[i].start;
        IShrCopy(&d->visTracks[i].toggles, s->visTracks[i].toggles);
    }
    IShrCopy(&d->seqKeys, s->seqKeys);
    IShrCopy(&d->sequences, s->sequences);
    d->deformers.SetCount(s->deformers.Count());
    for (unsigned i = 0; i < s->deformers.Count(); ++i)
    {
        d->deformers[i].word0 = s->deformers[i].word0;
        d->deformers[i].sequence = s->deformers[i].sequence;
        d->deformers[i].variant = s->deformers[i].variant;
        IShrCopy(&d->deformers[i].transforms, s->deformers[i].transforms);
    }
    IShrCopy(&d->eventSequences, s->eventSequences);
    IShrCopy(&d->events, s->events);
    IShrCopy(&d->keyedSounds, s->keyedSounds);
    d->texAnims.SetCount(s->texAnims.Count());
    for (unsigned i = 0; i < s->texAnims.Count(); ++i)
    {
        const MdlTexAnim& a = s->texAnims[i];
        MdlTexAnim& b = d->texAnims[i];
        memcpy(b.base, a.base, sizeof(b.base));
        b.flags = a.flags;
        b.id = a.id;
        IShrCopy(&b.transTimes, a.transTimes);
        IShrCopy(&b.translations, a.translations);
        IShrCopy(&b.scaleTimes, a.scaleTimes);
        IShrCopy(&b.scales, a.scales);
    }
    IShrCopyValueTracks(&d->colorTracks, s->colorTracks);
    IShrCopyValueTracks(&d->cloudScaleTracks, s->cloudScaleTracks);
    IShrCopyValueTracks(&d->scalarTracks, s->scalarTracks);
    IShrCopyValueTracks(&d->byteTracks, s->byteTracks);
    IShrCopyValueTracks(&d->vectorTracks, s->vectorTracks);
    IShrCopy(&d->attached, s->attached);
    IShrCopyNames(&d->soundPaths, s->soundPaths);
    IShrCopyNames(&d->borrowedNames, s->borrowedNames);
    IShrCopyNames(&d->attachedNames, s->attachedNames);
    d->cameras.SetCount(s->cameras.Count());
    for (unsigned i = 0; i < s->cameras.Count(); ++i)
    {
        const MdlCamera& a = s->cameras[i];
        MdlCamera& b = d->cameras[i];
        memcpy(b.words, a.words, sizeof(b.words));
        IShrCopy(&b.posTimes, a.posTimes);
        IShrCopy(&b.positions, a.positions);
        IShrCopy(&b.rotTimes, a.rotTimes);
        IShrCopy(&b.rotations, a.rotations);
        IShrCopy(&b.scalarTimes, a.scalarTimes);
        IShrCopy(&b.scalars, a.scalars);
    }
    d->camerasLoaded = s->camerasLoaded;
    // Slots start as null and keep their index, so a kin absent in the source is absent at the
    // same place in the copy. ModelSetGeometryFiles relies on this when it refuses to draw with a
    // null kin. The copy recurses through ModelSkelMakeChild, down to skeletons without kin, and
    // the child owns one reference to each copied kin.
    d->kin.SetCountZero(s->kin.Count());
    for (unsigned i = 0; i < s->kin.Count(); ++i)
        if (s->kin[i])
            d->kin[i] = ModelSkelMakeChild(s->kin[i]);
}

// ---- Build steps ----

HGrModel IShrPlaceholder()
{
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateSolidColor(&white);
    const Vec2 center = {0, 0};
    const float zRange[2] = {-MODEL_PLACEHOLDER_HEIGHT, 0};
    HGrModel model = GrBuildCylinderModel(&center, MODEL_PLACEHOLDER_RADIUS, zRange, 4, material);
    HandleClose(material);
    return model;
}

// Tells whether a real render model can be built: at least one geoset or effect system and a valid
// skeleton. Lights or streak emitters alone do not count, since they add nothing to this sum.
bool IShrDrawable(const CModel* model)
{
    const MdlGeom* g = model->m_geom;
    const unsigned parts = g->geosets.Count() + g->clouds.Count() + g->cloths.Count() +
                           g->lightningSystems.Count() + g->streakSystems.Count();
    return parts && model->m_skel->IsValid();
}

// Texture transform of each layered shader and binary UV animation: the 0-based index of the
// skeleton's texture animation of the shader's id, or a reserved transform (identity at n, the
// projection after it, n the number of texture animations).
void IShrBindGeometry(CModel* model)
{
    MdlGeom* g = model->m_geom;
    ModelGeomExt* ext = ModelGeomGetExt(g);
    // The bindings live with the geometry, which several models can share, so the first model
    // built does the work and later ones reuse it. They are computed against that model's
    // skeleton.
    if (ext->bound)
        return;
    ext->bound = true;
    const MdlSkel* skel = model->m_skel;
    const int32_t n = (int32_t)skel->texAnims.Count();
    const int32_t identity = n;
    // The reserved transforms follow the skeleton's own without a gap. With 3 texture animations
    // and both flags set, identity is 3 and projection is 4; with just the projection flag,
    // projection is 3. ModelBuild must upload them in this same order.
    const int32_t projection = n + ((g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
    // Linear search by id. An id the skeleton does not have gives -1, the same value as a shader
    // without any transform.
    const auto find = [skel](uint32_t id) -> int32_t
    {
        for (unsigned i = 0; i < skel->texAnims.Count(); ++i)
            if (skel->texAnims[i].id == id)
                return (int32_t)i;
        return -1;
    };
    const MdlLayeredMtls& l = g->layered;
    ext->shaderTransforms.SetCount(l.shaderCount);
    for (unsigned s = 0; s < l.shaderCount; ++s)
    {
        const uint32_t hash = l.Row(MDL_ROW_TRANSFORM)[s];
        const int32_t texArray = (int32_t)l.Row(MDL_ROW_TEXTURE_ARRAY)[s];
        // The order of these tests matters: an animation id wins over the reserved transforms, and
        // a negative texture array picks the projection before the identity is considered. If the
        // flag for the wanted reserve is missing, the shader ends up with -1.
        if (hash)
            ext->shaderTransforms[s] = find(hash);
        else if (texArray < 0 && (g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM))
            ext->shaderTransforms[s] = projection;
        else if (g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
            ext->shaderTransforms[s] = identity;
        else
            ext->shaderTransforms[s] = -1;
    }
    const MdlBinaryMtls& b = g->binary;
    ext->uvTransforms.SetCount(b.uvAnims.Count());
    for (unsigned i = 0; i < b.uvAnims.Count(); ++i)
    {
        const MdlUvAnim& uv = b.uvAnims[i];
        if (uv.texAnimId)
            ext->uvTransforms[i] = find(uv.texAnimId);
        else
            ext->uvTransforms[i] = (uv.flags & 1) ? projection : identity;
    }
}

// Kind 1 becomes a directional light and other kinds become point lights. A point light whose far
// range is 0 keeps the range GrLightCreate gave it. The handles belong to m_iLights until
// ModelUnbuild closes them.
void IShrMakeLights(CModel* model)
{
    for (const MdlLight& l : model->m_geom->lights)
    {
        const uint32_t type = l.kind == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_POINT;
        HGrLight light = GrLightCreate(type, l.rgb, l.intensity);
        if (type == GR_LIGHT_POINT && l.farRange != 0)
            GrLightSetRange(light, l.nearRange, l.farRange);
        model->m_iLights.Add(light);
    }
}

void IShrStartSoundSources(CModel* model)
{
    const MdlSkel* skel = model->m_skel;
    if (model->Flags() & MODEL_FLAG_NO_SOUNDS)
        return;
    // The two arrays run in parallel, so the loop stops at the shorter one.
    for (unsigned i = 0; i < skel->events.Count() && i < skel->eventSequences.Count(); ++i)
    {
        // An event that names an existing sequence is left to that sequence. With 4 sequences, an
        // event for sequence 3 is skipped here, while one for 4 or 0xFFFFFFFF belongs to none and
        // starts with the model.
        if (skel->eventSequences[i] < skel->sequences.Count())
            continue;
        const MdlSoundEvent& e = skel->events[i];
        if (e.pathIndex >= skel->soundPaths.Count())
            continue;
        char16_t name[MAX_PATH];
        ModelResolveListedName(model->m_skel, skel->soundPaths.Get(e.pathIndex), name, MAX_PATH);
        const Vec3 local = {(float)e.x, (float)e.y, (float)e.z};
        HSound sound = ModelPlaySoundAt(model, name, MODEL_SOUND_SOURCE_FLAGS, local, e.param);
        if (!sound)
            continue;
        // Parameters set on the model earlier are applied again, since this sound is new and a
        // rebuild closes the old sources but keeps m_soundParams.
        for (const ModelSoundParam& p : model->m_soundParams)
            SndHandleSetKeyValue(sound, p.key, p.value);
        model->m_soundSources.Add({sound, local});
        model->Flags() |= MODEL_FLAG_LIVE_SOUNDS;
    }
}

// Looks at the last attached entry alone. It must carry the permanent key, a zero in a, and an
// index in b that the name list has; otherwise nothing is spawned. The named model goes through
// the complete creation path and may therefore spawn one of its own.
void IShrSpawnPermanent(CModel* model)
{
    const MdlSkel* skel = model->m_skel;
    if (!skel->attached.Count())
        return;
    const MdlAttached& last = skel->attached[skel->attached.Count() - 1];
    if (last.key != MODEL_SPAWN_PERMANENT || last.a != 0 || last.b >= skel->attachedNames.Count())
        return;
    char16_t name[MAX_PATH];
    ModelResolveListedName(skel, skel->attachedNames.Get(last.b), name, MAX_PATH);
    HModel spawned = ModelCreate(name, {0, 0, 0});
    CModel* link = IModelFromHandle(spawned);
    // The spawned model is attached at the point named by its own skeleton. The local handle is
    // closed after the linking and not before, so the model is still held while the link is made.
    IModelLink(model, link->m_skel->attachId, link, 0);
    HandleClose(spawned);
}

// The world transforms a render model takes: the largest transform any part names, plus one.
unsigned IShrWorldTransformCount(HGrModel model)
{
    // Read from the finished render model, so it has to be fetched anew whenever m_grModel is
    // replaced, the placeholder included.
    return IGrModelFromHandle(model)->m_combiner.m_worldToCombined.Count();
}

// Common end of the creation paths. The caller must already hold one reference to each record for
// the model, because none is added here. blitTextures may be null; otherwise it has
// MODEL_NUM_TEX_BLITIDS entries, and empty ones are passed over.
HModel IShrCreate(MdlSkel* skel, MdlGeom* geom, uint32_t flags, const Vec3& position, const HGrTexture* blitTextures)
{
    CModel* model = new CModel;
    ModelConstruct(model, skel, geom, flags, position);
    // The handles are duplicated so the caller keeps its own. This has to come before ModelBuild,
    // which hands m_blitTexs to the texture and material steps.
    if (blitTextures)
        for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTextures[i])
                model->m_blitTexs[i] = HandleDuplicate(blitTextures[i]);
    ModelBuild(model);
    return IModelCreateHandle(model);
}

} // namespace

// ---- Shared records ----

void ModelDataAcquire(MdlRecord* record)
{
    // A record waiting on the unused list has to leave it before it gains a reference, or a purge
    // would destroy it while in use.
    record->userLink.Unlink();
    MdlRecordAddRef(record);
}

// Drops one reference and does nothing more while others remain. At zero the record is either
// destroyed at once or parked on the unused list with a due time. Pass destroyNow to skip the
// waiting period.
void ModelDataRelease(MdlRecord* record, bool destroyNow)
{
    MdlRecordRelease(record);
    if (record->refs)
        return;
    if (destroyNow)
    {
        ASSERT_TEXT(!record->userLink.IsLinked(), "!s_unused.IsLinked(data)");
        IShrDestroy(record);
        return;
    }
    // Every record gets the same delay, so records linked in the order of their release are also
    // in the order of their due times, which ModelPurgeExpired depends on.
    record->releaseTime = TimeGetMs() + MODEL_UNUSED_KEEP_MS;
    IShrState().unused.Link(record, LIST_LINK_BEFORE);
}

void ModelPurgeExpired()
{
    IShrStateRec& s = IShrState();
    const uint32_t now = TimeGetMs();
    while (MdlRecord* head = s.unused.Head())
    {
        // The signed difference keeps the comparison right when the millisecond counter wraps. A
        // record released at 5000 is due at 6000: at 6000 the difference is 0 and it stays, at
        // 6001 it goes. The first record not yet due ends the loop, because those behind it are
        // due no earlier.
        if ((int32_t)(now - head->releaseTime) <= 0)
            break;
        // Kin released by this call get a fresh due time, so they stay for another full period and
        // do not keep this loop running.
        IShrDestroy(head);
    }
}

void ModelFlushUnused()
{
    // Preloading is shut down first, so that records it gives up can still be caught by the loop
    // below.
    ModelPreloadShutdown();
    IShrStateRec& s = IShrState();
    // The head is read again on each pass because destroying a skeleton can append its kin. The
    // loop ends when those are gone too, whatever their due times.
    while (MdlRecord* head = s.unused.Head())
        IShrDestroy(head);
    // This also empties the effect tables. Default textures and materials come back by themselves
    // on the next request, but the tables need ModelEffectsInitialize again.
    ModelTexDestroy();
}

void ModelSetKeepUnused(bool keep)
{
    IShrState().keepUnused = keep;
}

unsigned ModelGetLiveCount()
{
    return IShrState().liveCount;
}

// Walks the list and counts, so the cost grows with the number of parked records.
unsigned ModelGetUnusedCount()
{
    unsigned n = 0;
    for (MdlRecord* r = IShrState().unused.Head(); r; r = IShrState().unused.Next(r))
        ++n;
    return n;
}

void ModelSharedResetForTests()
{
    IShrStateRec& s = IShrState();
    while (MdlRecord* head = s.unused.Head())
        IShrDestroy(head);
    // The count is simply overwritten, so no model may be alive at this point, or its later
    // ModelDestroyedOne would find the count at zero and assert.
    s.liveCount = 0;
    s.keepUnused = false;
}

// ---- Per-file state ----

ModelGeomExt::ModelGeomExt() : mtls(LinkOffsetOf(&ModelMtlSet::setLink)) {}

// Frees what was derived from one geometry for drawing. Material sets go first, then the textures
// and geosets held directly. Slots may be empty, so the handles are closed with HandleCloseSafe.
ModelGeomExt::~ModelGeomExt()
{
    while (ModelMtlSet* set = mtls.Head())
    {
        // The sets end with their geometry, so the count is forced to zero instead of waiting for
        // releases. Each pass must remove the head from the list, or the loop would not end.
        set->refCount = 0;
        ModelMtlSetDestroy(set);
        delete set;
    }
    for (TArray<HGrTexture>* list : {&baseTexs, &mipViewTexs})
        for (HGrTexture t : *list)
            HandleCloseSafe(t);
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
    {
        HandleCloseSafe(fileBlits[i]);
        HandleCloseSafe(fileBlits2[i]);
    }
    for (TArray<HGrGeoset>* list : {&collisionGeosets, &normalGeosets, &weightGeosets})
        for (HGrGeoset g : *list)
            HandleCloseSafe(g);
    for (HGrGeoset g : pathGeosets)
        HandleCloseSafe(g);
    for (HGrGeoset g : flatPathGeosets)
        HandleCloseSafe(g);
}

// Created on first request, so the result is not null and callers need no check. The geometry owns
// it until ModelGeomFreeExt.
ModelGeomExt* ModelGeomGetExt(MdlGeom* geom)
{
    if (!geom->ext)
        geom->ext = new ModelGeomExt;
    return geom->ext;
}

void ModelGeomFreeExt(MdlGeom* geom)
{
    delete geom->ext;
    // Clearing the pointer lets a later ModelGeomGetExt create a new extension.
    geom->ext = nullptr;
}

// ---- Child skeletons ----

MdlSkel* ModelSkelMakeChild(MdlSkel* skel)
{
    MdlSkel* child = MdlSkeletonRecordCreate(skel->name);
    IShrCopySkeleton(child, skel);
    child->refs = 1;
    return child;
}

// Puts a changed child back to the state of its parent while the record keeps its address, so
// pointers to the skeleton itself survive. Pointers into its contents, such as a current sequence,
// do not, and must be dropped beforehand.
void ModelSkelRestore(MdlSkel* child, const MdlSkel* parent)
{
    ASSERT_TEXT(parent, "m_parent");
    // The kin have to be released before the copy below, which resets the kin slots and would lose
    // the references.
    for (MdlSkel*& kin : child->kin)
        if (MdlSkel* k = kin)
        {
            kin = nullptr;
            ModelDataRelease(k, false);
        }
    MdlRecordFreeContents(child);
    IShrCopySkeleton(child, parent);
}

// ---- Construction and build ----

namespace
{

// The model's points, one per point of its skeleton, unplaced and without links.
void IShrResetPoints(CModel* model)
{
    const MdlSkel* skel = model->m_skel;
    model->m_actionPoints.SetCount(skel->actionPoints.Count());
    const float inf = std::numeric_limits<float>::infinity();
    // The key is word 0 of the skeleton's point. ModelSetGeometryFiles matches old and new points
    // by it after a rebuild.
    for (unsigned i = 0; i < skel->actionPoints.Count(); ++i)
        model->m_actionPoints[i] = {{inf, inf, inf}, {0, 0, 0}, 1, skel->actionPoints[i].words[0], nullptr};
}

} // namespace

// Sets up the state of a model without creating render objects; ModelBuild must follow. The model
// takes over the caller's references to both records. It starts fully opaque and, when the
// skeleton has sequences, stands at the start of the first one.
void ModelConstruct(CModel* model, MdlSkel* skel, MdlGeom* geom, uint32_t flags, const Vec3& position)
{
    ASSERT_TEXT(!model->m_geom, "!m_geom");
    ASSERT_TEXT(skel && geom, "skel && geom");
    model->m_position = position;
    model->m_forward = {0, 1, 0};
    model->m_up = {0, 0, -1};
    model->m_scale = 1.0f;
    model->m_visMask = 0xFFFFFFFF;
    model->m_alpha = model->m_curAlpha = 255;
    model->Flags() = flags | MODEL_FLAGS_AT_CREATION;
    ++IShrState().liveCount;
    model->m_geom = geom;
    model->m_skel = skel;
    // The sequence player sees the model through its MdlSeqState base and reads this field, so it
    // must name the same skeleton as m_skel.
    model->skel = skel;
    // Lets the player reach the linked models without knowing CModel. Points without links are
    // passed over, and each visit gets the key of the point the link hangs on.
    model->links = [](MdlSeqState* state, void (*visit)(MdlSeqState*, uint32_t, void*), void* context)
    {
        CModel* self = static_cast<CModel*>(state);
        for (ModelActionPoint& p : self->m_actionPoints)
            if (p.links)
                for (CModel* link : *p.links)
                    visit(link, p.key, context);
    };
    IShrResetPoints(model);
    if (skel->sequences.Count())
    {
        model->cur = &skel->sequences[0];
        model->curTime = (int32_t)skel->sequences[0].start;
    }
    // Composites get no impostor, because their geometry is not settled yet and can be replaced
    // later by ModelSetGeometryFiles.
    if (!(flags & MODEL_FLAG_COMPOSITE) && (skel->skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
    {
        model->m_impostor = ImpostorCreate(geom, skel, position, model->m_forward, model->m_up,
                                           MODEL_IMPOSTOR_ANGLES, MODEL_FLAG_MTL_VARIANT & flags);
        model->Flags() |= MODEL_FLAG_IMPOSTOR;
        // Kept squared so that distances can be compared without a square root; a visibility
        // distance of 30 is stored as 900. Infinity in the other branch means no distance goes
        // beyond the limit.
        model->m_impostorDistSq = skel->visDistance * skel->visDistance;
    }
    else
        model->m_impostorDistSq = std::numeric_limits<float>::infinity();
    const float tint[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    // ModelBuild turns this row into the starting colour of the parts. 0.4, 0.4 and 0.5 become
    // 102, 102 and 127, which with full alpha gives 0xFF66667F.
    memcpy(model->m_params[3], tint, sizeof(tint));
}

// Turns the model's records into render objects: bindings and nodes, then geosets and effect
// parts, then textures and materials, then the render model with its transforms, lights, sounds
// and spawned model. Without drawable content, or when a part is missing, it leaves a placeholder
// and clears the loaded flag. A model that was built before must pass through ModelUnbuild first.
void ModelBuild(CModel* model)
{
    ASSERT_TEXT(!model->m_grModel, "!m_grModel");
    MdlGeom* g = model->m_geom;
    MdlSkel* skel = model->m_skel;
    uint32_t& flags = model->Flags();
    if (!IShrDrawable(model))
    {
        flags &= ~MODEL_FLAG_LOADED;
        model->m_grModel = IShrPlaceholder();
        model->m_worldTransforms = IShrWorldTransformCount(model->m_grModel);
        return;
    }
    flags |= MODEL_FLAG_LOADED;
    if ((skel->skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) || (g->geometryFlags & MODEL_GEOMETRY_FLAG_SIMULATED) ||
        g->lights.Count() || g->lightAnims.Count() || g->cloths.Count() || g->streakEmitters.Count() ||
        skel->texAnims.Count())
        flags |= MODEL_FLAG_ANIMATED;
    if (skel->colorTracks.Count())
        flags |= MODEL_FLAG_COLOR_TRACKS | MODEL_FLAG_ANIMATED;
    if (g->binary.mtlCount)
        flags |= MODEL_FLAG_MTL_ANIMATION | MODEL_FLAG_ANIMATED;
    IShrBindGeometry(model);
    MdlGeometryPrepare(g);
    ModelPrepareNodes(model);

    // Geosets first, then the effects.
    TArray<HGrGeoset> geometry(32);
    TArray<int32_t> materials(32);
    model->m_partCount = g->geosets.Count();
    for (unsigned i = 0; i < g->geosets.Count(); ++i)
    {
        // If no graphics geosets were made, an empty handle takes the place. Part numbers and
        // materials stay aligned, and the completeness check below then rejects the model.
        geometry.Add(g->grGeosets.Count() ? g->grGeosets[i] : HGrGeoset());
        materials.Add((int32_t)g->geosets[i].hdr.mtlIndex);
    }
    ModelBuildClouds(model);
    ModelBuildCloths(model);
    ModelBuildLightnings(model);
    ModelBuildStreaks(model);
    // Effect parts are appended behind the geosets, so indices below m_partCount are geosets and
    // the rest are effects. The two lists must grow together, because entry i of one describes
    // entry i of the other.
    ModelCollectEffectParts(model, &geometry, &materials);

    const unsigned transformBase = skel->texAnims.Count();
    ModelTexResolve(g, flags & MODEL_FLAG_MTL_LOAD, model->m_blitTexs, flags);
    ModelMtlSetAcquire(g, IModelTexIdKey(model), model->m_blitTexs, transformBase, &model->m_iOpaqueMtls, &flags);
    // The translucent set reports its flags into a throwaway word, so that it cannot change the
    // flags of the model.
    uint32_t scratch = 0;
    ModelMtlSetAcquire(g, MODEL_EFFECT_KEY_TRANSLUCENT, model->m_blitTexs, transformBase, &model->m_iTranslucentMtls,
                       &scratch);

    // Geometry the graphics core refused (bad data) leaves the model a placeholder.
    const unsigned mtlTotal = g->layered.mtlCount + g->binary.mtlCount;
    bool complete = geometry.Count() != 0;
    for (HGrGeoset part : geometry)
        complete = complete && part;
    if (!complete)
    {
        LogMsg(LOG_ERROR, "Model: parts of '%S' could not be made", skel->name);
        // By now effects and material sets exist, so they are released before the placeholder
        // takes over. ModelUnbuild copes with a render model that was not created yet.
        ModelUnbuild(model);
        flags &= ~MODEL_FLAG_LOADED;
        model->m_grModel = IShrPlaceholder();
        model->m_worldTransforms = IShrWorldTransformCount(model->m_grModel);
        return;
    }
    TArray<HGrMaterial> partMtls(32);
    TArray<uint32_t> colors(32);
    const uint32_t tint = (uint32_t)(model->m_params[3][0] * 255) << 16 | (uint32_t)(model->m_params[3][1] * 255) << 8 |
                          (uint32_t)(model->m_params[3][2] * 255) | model->m_curAlpha << 24;
    model->m_partMaterials.SetCount(0);
    for (unsigned i = 0; i < geometry.Count(); ++i)
    {
        // Indices run over the layered materials and then the binary ones. With 3 layered and 2
        // binary, 0 to 4 are valid, and 5 or a negative value becomes -1 and draws with the error
        // material.
        const int32_t m = materials[i] >= 0 && (unsigned)materials[i] < mtlTotal ? materials[i] : -1;
        model->m_partMaterials.Add(m);
        partMtls.Add(m >= 0 ? model->m_iOpaqueMtls->mtls[(unsigned)m] : ModelDefaultMaterial(MODEL_MTL_ERROR));
        colors.Add(tint);
    }
    model->m_grModel = GrModelCreate(geometry.Count(), geometry.Ptr(), partMtls.Ptr(), nullptr, colors.Ptr());
    model->m_worldTransforms = IShrWorldTransformCount(model->m_grModel);
    if (model->m_curAlpha != 255)
        IModelApplyMaterials(model);
    model->m_flags2 = (model->m_flags2 & ~MODEL_FLAGS2_DETAIL_MASK) | 1;
    if (flags & MODEL_FLAG_SHOWN)
        model->m_flags2 |= MODEL_FLAGS2_SHOWN;
    // The top four bits tell whether the geometry record has a name and the file id fills the
    // rest: id 0x1234 gives 0xF0001234 with a name and 0xE0001234 without.
    const uint32_t fileId = ExtractArchiveFileId(skel->name, nullptr);
    GrModelSetDebugId(model->m_grModel, fileId | (g->name ? 0xF0000000u : 0xE0000000u));

    // Reserved texture transforms after the skeleton's own.
    unsigned n = transformBase;
    if (g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
    {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(model->m_grModel, n++);
    }
    if (g->geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)
    {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Translation and scaling do not commute, so swapping these two calls would give a
        // different projection.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1});
        GrModelSetTextureTransform(model->m_grModel, n);
    }
    IShrMakeLights(model);
    IShrStartSoundSources(model);
    ModelRebuildEffectModel(model);
    // A newly constructed model has no links, so this matters when a model that still has some is
    // built again and its clouds have been replaced.
    for (ModelActionPoint& p : model->m_actionPoints)
        if (p.links)
            for (CModel* link : *p.links)
                IModelBindClouds(model, link, true);
    IShrSpawnPermanent(model);
}

// Releases what ModelBuild created and leaves the records, parameters and supplied textures alone,
// so the model can be built again. Lists are cleared and handles reset, which lets the next
// ModelBuild pass its assertion and makes a second call harmless.
void ModelUnbuild(CModel* model)
{
    if (model->m_iOpaqueMtls)
        ModelMtlSetRelease(model->m_geom, model->m_iOpaqueMtls);
    if (model->m_iTranslucentMtls)
        ModelMtlSetRelease(model->m_geom, model->m_iTranslucentMtls);
    model->m_iOpaqueMtls = model->m_iTranslucentMtls = nullptr;
    for (HGrLight l : model->m_iLights)
        HandleClose(l);
    model->m_iLights.Clear();
    for (TArray<ModelSound>* list : {&model->m_sounds, &model->m_soundSources})
    {
        for (ModelSound& s : *list)
            HandleCloseSafe(s.sound);
        list->Clear();
    }
    for (HGrCloth c : model->m_iCloths)
        HandleClose(c);
    model->m_iCloths.Clear();
    for (unsigned i = model->m_iClouds.Count(); i-- > 0;)
        HandleClose(model->m_iClouds[i].cloud);
    model->m_iClouds.Clear();
    for (HGrLightning l : model->m_iLightnings)
        HandleClose(l);
    model->m_iLightnings.Clear();
    for (ModelStreak& s : model->m_iStreaks)
        HandleClose(s.streak);
    model->m_iStreaks.Clear();
    HandleCloseSafe(model->m_grModel);
    HandleCloseSafe(model->m_grEffectModel);
    model->m_grModel = HGrModel();
    model->m_grEffectModel = HGrModel();
}

// ---- Creation ----

HModel ModelCreate(const char16_t* fileName, const Vec3& position)
{
    ASSERT_TEXT(fileName, "fileName");
    return ModelCreateFromFile(fileName, position, 0, nullptr);
}

HModel ModelCreateFromFile(const char16_t* fileName, const Vec3& position, uint32_t flags,
                           const HGrTexture* blitTextures)
{
    ASSERT_TEXT(fileName, "fileName");
    MdlGeom* geom = nullptr;
    MdlSkel* skel = nullptr;
    MdlLoadModelFile(fileName, &geom, &skel, nullptr);
    // One reference to each record is taken for the model. If the record was parked on the unused
    // list, this also takes it off.
    ModelDataAcquire(geom);
    ModelDataAcquire(skel);
    return IShrCreate(skel, geom, flags, position, blitTextures);
}

HModel ModelCreateFromSkeleton(const char16_t* skelFileName, const Vec3& position, uint32_t flags,
                               const HGrTexture* blitTextures)
{
    ASSERT_TEXT(skelFileName, "skelFileName");
    MdlSkel* loaded = nullptr;
    MdlLoadModelFile(skelFileName, nullptr, &loaded, nullptr);
    ModelDataAcquire(loaded);
    // Combining geometry works on the model's skeleton, so a composite gets a private copy. The
    // loaded record stays as it is and serves as the source to restore from.
    MdlSkel* child = ModelSkelMakeChild(loaded);
    MdlGeom* geom = MdlGeometryRecordCreate(skelFileName);
    // No geometry file is loaded here; ModelSetGeometryFiles fills this record later. The model
    // gets the single reference.
    geom->refs = 1;
    HModel handle = IShrCreate(child, geom, flags | MODEL_FLAG_COMPOSITE, position, blitTextures);
    // The reference taken on the loaded skeleton passes to the model here, which needs the parent
    // alive for ModelSkelRestore.
    IModelFromHandle(handle)->m_skelParent = loaded;
    return handle;
}

// Rebuilds a composite from a new set of geometry files: save links and sequence ids, tear down,
// restore the skeleton, combine, build, and put the saved state back. partFlags, when given, must
// have room for geomCount words. A model without a parent skeleton is left alone, and partFlags
// stay untouched then.
void ModelSetGeometryFiles(HModel handle, unsigned geomCount, const char16_t* const* geomFileNames,
                           uint32_t* partFlags)
{
    ASSERT_TEXT(geomCount, "geomCount");
    ASSERT_TEXT(geomFileNames, "geomFileNames");
    CModel* model = IModelFromHandle(handle);
    ASSERT_TEXT((model->m_skel->skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !model->m_skel->IsValid() ||
                    model->m_skelParent,
                "(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !m_skel->IsValid()");
    if (!model->m_skelParent)
        return;
    // Remember the points' links by key and take the extra sequences out.
    TArray<ModelActionPoint> oldPoints = static_cast<TArray<ModelActionPoint>&&>(model->m_actionPoints);
    TArray<uint32_t> layerIds(8);
    for (const MdlSeqLayer& l : model->layers)
        layerIds.Add(l.sequence->id);
    model->layers.Clear();
    // Sequences are remembered by id because the pointers lead into the skeleton whose contents
    // are about to be freed. A separate flag records whether there was one, since 0 alone could be
    // a real id.
    const uint32_t curId = model->cur ? model->cur->id : 0;
    const bool hadCur = model->cur != nullptr;
    model->cur = model->prev = nullptr;
    ModelUnbuild(model);

    // The previous combination changed this skeleton, so combining starts again from the unchanged
    // parent.
    ModelSkelRestore(model->m_skel, model->m_skelParent);
    model->m_combined = false;
    MdlRecordFreeContents(model->m_geom);
    model->m_flags2 &= MODEL_FLAGS2_DETAIL_MASK & 1;
    if (model->m_flags2 & MODEL_FLAGS2_FADE_PENDING)
        model->Flags() &= ~MODEL_FLAG_SHOWN;
    if (model->Flags() & MODEL_FLAG_NO_FILE_BLITS)
        model->m_geom->geometryFlags |= MODEL_GEOMETRY_FLAG_BLIT_ONLY;

    TArray<MdlGeom*> files(8);
    bool drawable = true;
    for (unsigned i = 0; i < geomCount; ++i)
    {
        MdlGeom* file = nullptr;
        MdlLoadModelFile(geomFileNames[i], &file, nullptr, nullptr);
        ModelDataAcquire(file);
        files.Add(file);
        // It is all or nothing: one file without content, or below one null or invalid kin, and no
        // part is combined. The geometry then stays empty and ModelBuild falls back to the
        // placeholder.
        drawable = drawable && file->HasContent();
    }
    for (MdlSkel* kin : model->m_skel->kin)
        drawable = drawable && kin && kin->IsValid();
    if (drawable)
    {
        TArray<uint32_t> results(8);
        results.SetCountZero(geomCount);
        ModelCombineGeometry(model->m_geom, geomCount, files.Ptr(), model->m_skel, model->m_blitTexs, results.Ptr());
        // The skeleton now names parents by pop counts and carries its points per transform.
        model->m_combined = true;
        if (partFlags)
            memcpy(partFlags, results.Ptr(), geomCount * sizeof(uint32_t));
    }
    else if (partFlags)
        memset(partFlags, 0, geomCount * sizeof(uint32_t));
    // The combined record stands on its own now. Files that nobody else uses are parked on the
    // unused list, not destroyed at once.
    for (MdlGeom* file : files)
        ModelDataRelease(file, false);

    ModelBuild(model);
    GrModelSetLayer(model->m_grModel, 1);
    if (model->m_grEffectModel)
        GrModelSetLayer(model->m_grEffectModel, 1);
    // The combined skeleton's points; those whose key existed take over the old record, the
    // others start fresh.
    IShrResetPoints(model);
    for (ModelActionPoint& p : model->m_actionPoints)
        for (ModelActionPoint& old : oldPoints)
            if (old.key == p.key && old.links)
            {
                // The link list changes owner, so the old pointer is cleared; otherwise the
                // cleanup below would unlink and delete a list that the new point uses.
                p.position = old.position;
                p.direction = old.direction;
                p.links = old.links;
                old.links = nullptr;
                break;
            }
    for (ModelActionPoint& old : oldPoints)
        if (old.links)
        {
            // Points that vanished with the new geometry lose their links. They are removed from
            // the end, and the loop relies on each call shortening the list, which is deleted once
            // empty.
            while (old.links->Count())
                IModelUnlinkAt(model, &old, old.links->Count() - 1);
            delete old.links;
        }
    model->skel = model->m_skel;
    // Playback resumes by id with a cut, as the sequence now lives at a different address. Layers
    // are added again the same way.
    if (hadCur && model->m_skel->IsValid())
        IMdlSeqPlayById(model, curId, MDL_SEQ_CUT);
    for (uint32_t id : layerIds)
        ModelAddSequenceLayer(model, id, 1.0f, 0);
    model->m_visMask = 0xFFFFFFFF;
    model->Flags() |= MODEL_FLAG_DIRTY | (model->m_curAlpha != 255 ? (uint32_t)MODEL_FLAG_COLORS_DIRTY : 0u);
}

void ModelSetGeometryFileIds(HModel handle, unsigned count, const uint32_t* fileIds, uint32_t* partFlags)
{
    TArray<char16_t> names(64);
    // Each archive name gets a slot of 8 characters, so name 2 begins at character 16. The buffer
    // gets its full size before pointers into it are taken, since growing it later could move
    // them.
    names.SetCount(count * 8);
    TArray<const char16_t*> list(8);
    for (unsigned i = 0; i < count; ++i)
    {
        FileMakeArchivePath(fileIds[i], names.Ptr() + 8 * i);
        list.Add(names.Ptr() + 8 * i);
    }
    ModelSetGeometryFiles(handle, count, list.Ptr(), partFlags);
}

// To be called once for each destroyed model, as the counterpart of the increment in
// ModelConstruct. When the last model goes, parked records and default resources go as well,
// unless ModelSetKeepUnused asked to keep them.
void ModelDestroyedOne()
{
    IShrStateRec& s = IShrState();
    ASSERT_TEXT(s.liveCount, "ModelLiveCount");
    if (--s.liveCount == 0 && !s.keepUnused)
        ModelFlushUnused();
}
