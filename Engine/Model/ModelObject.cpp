// The engine model object and its handle interface: destruction, links to attach points, alpha,
// textures and parameters forwarded to the material state, and the queries.
#include "Engine/Model/Impostor.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlFile.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Implements the calls made on a model handle and the lifetime of the object behind it. A handle
// is turned into a CModel, and the work is then done here or passed on to the material and
// sequence code. Links hang other models on action points found by key; the parent holds a
// reference to each link and can pass its alpha, sequence and detail flag down. Alpha is kept as a
// target and a current value, and the current one decides between the opaque and translucent
// material sets. Destruction gives back what was built from the geometry and skeleton before it
// releases those two.
ModelActionPoint* IObjFindPoint(CModel* model, uint32_t key)
{
    for (ModelActionPoint& p : model->m_actionPoints)
        if (p.key == key)
            return &p;
    return nullptr;
}

// Gives back the references that IModelLink took. An array can be present but empty, since
// unlinking the last model does not delete it.
void IObjDropLinkArray(ModelActionPoint* point)
{
    if (!point->links)
        return;
    for (CModel* link : *point->links)
    {
        // The flag is cleared first because DecRef may destroy the link. A link that someone else
        // still holds can then be linked again.
        link->Flags() &= ~MODEL_FLAG_LINKED;
        link->DecRef();
    }
    delete point->links;
    point->links = nullptr;
}

float IObjFloat(uint32_t w)
{
    float f;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f, not
    // 1065353216.0f.
    memcpy(&f, &w, 4);
    return f;
}

} // namespace

// ---- Object ----

CModel::CModel() = default;

// Order matters here. Releasing a material set needs the geometry, and ModelUnbuild still runs on
// a model that has its data, so geometry and skeletons go last. The null tests let a model that
// was only partly set up be destroyed as well.
CModel::~CModel()
{
    if (m_iOpaqueMtls)
        ModelMtlSetRelease(m_geom, m_iOpaqueMtls);
    if (m_iTranslucentMtls)
        ModelMtlSetRelease(m_geom, m_iTranslucentMtls);
    m_iOpaqueMtls = m_iTranslucentMtls = nullptr;
    for (HGrLight l : m_iLights)
        HandleClose(l);
    m_iLights.Clear();
    for (HGrTexture& t : m_blitTexs)
    {
        HandleCloseSafe(t);
        t = HGrTexture();
    }
    for (TArray<ModelSound>* list : {&m_sounds, &m_soundSources})
    {
        for (ModelSound& s : *list)
            HandleCloseSafe(s.sound);
        list->Clear();
    }
    // Counts down with the test before the decrement, so the unsigned index stops after 0 without
    // wrapping into the body.
    for (unsigned i = m_actionPoints.Count(); i-- > 0;)
        IObjDropLinkArray(&m_actionPoints[i]);
    ModelUnbuild(this);
    if (m_impostor)
        ImpostorRelease(m_impostor);
    if (m_geom)
        ModelDataRelease(m_geom, false);
    if (m_skel)
        ModelDataRelease(m_skel, false);
    if (m_skelParent)
        ModelDataRelease(m_skelParent, false);
    m_geom = nullptr;
    m_skel = m_skelParent = nullptr;
    ModelDestroyedOne();
}

// The name is the text shown if the handle is null. The cast does not check the object's type, so
// the handle must be one that belongs to a model.
CModel* IModelFromHandle(HModel model, const char* name)
{
    ASSERT_TEXT(model, name);
    return static_cast<CModel*>(HandleGetObject(model));
}

HModel IModelCreateHandle(CModel* model)
{
    return HandleCreate<HModel>(model);
}

// ---- Links ----

void IModelBindClouds(CModel* model, CModel* link, bool bind)
{
    if (!model->m_geom->clouds.Count() || !link->m_iClouds.Count())
        return;
    // Emitters are given the main parts alone, numbered 0 to m_partCount - 1. Cloud and cloth
    // parts come after these and are left out.
    TArray<unsigned> parts(32);
    for (unsigned i = 0; i < model->m_partCount; ++i)
        parts.Add(i);
    const MdlGeom* g = link->m_geom;
    for (unsigned e = 0; e < g->emitters.Count(); ++e)
    {
        // Only emitters shaped by a model need the parent. The second test covers an emitter that
        // has no entry in the table mapping emitters to clouds.
        if (g->emitters[e].words[5] != GR_CLOUD_SHAPE_MODEL || e >= g->emitterCloud.Count())
            continue;
        const unsigned cloud = g->emitterCloud[e];
        if (cloud >= link->m_iClouds.Count())
            continue;
        // Unbinding makes the same call with a null model and a part count of 0, so binding and
        // unbinding reach exactly the same emitters.
        GrCloudSetEmitterModel(link->m_iClouds[cloud].cloud, g->emitterIndexInCloud[e],
                               bind ? model->m_grModel : HGrModel(), bind ? parts.Count() : 0, parts.Ptr());
    }
}

void IModelLink(CModel* model, uint32_t key, CModel* link, uint32_t linkFlags)
{
    // A model can hang on one point at a time. This is tested before anything is changed, so a
    // refused link leaves both models as they were.
    if (link->Flags() & MODEL_FLAG_LINKED)
    {
        LogMsg(LOG_ERROR, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    ModelActionPoint* point = IObjFindPoint(model, key);
    // A key the model does not have is ignored without a message.
    if (!point)
        return;
    // A one-shot link must be able to end: one that is not built is refused before it is added.
    if ((linkFlags & MODEL_LINK_ONE_SHOT) && !(link->Flags() & MODEL_FLAG_LOADED))
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(link->m_skel->name, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "Model %S: invalid model file cannot be linked", display);
        return;
    }
    if (!point->links)
        point->links = new TArray<CModel*>(64);
    point->links->Add(link);
    uint32_t mode = MDL_SEQ_CUT;
    link->Flags() |= MODEL_FLAG_LINKED;
    if (linkFlags & MODEL_LINK_ONE_SHOT)
    {
        link->Flags() |= MODEL_FLAG_ONE_SHOT;
        mode = MDL_SEQ_CUT | 0x4;
    }
    ++model->m_linkCount;
    // This reference keeps the link alive while it is attached. IModelUnlinkAt or the parent's
    // destructor gives it back.
    link->IncRef();
    if (linkFlags & MODEL_LINK_ALWAYS)
        link->Flags() |= MODEL_FLAG_LINK_ALWAYS;
    // Unless the link keeps its own alpha, it takes the parent's target now. The flag makes later
    // calls to IModelSetAlpha on the parent reach it as well.
    if (!(linkFlags & MODEL_LINK_OWN_ALPHA))
    {
        link->Flags() |= MODEL_FLAG_LINK_ALPHA;
        IModelSetAlpha(link, model->m_alpha, true);
    }
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE))
    {
        link->Flags() |= MODEL_FLAG_LINK_SEQUENCE;
        // The link starts on the parent's current sequence, matched by id and not by index. If the
        // parent plays nothing, nothing is started.
        if (model->cur)
            IMdlSeqPlayById(link, model->cur->id, mode);
    }
    if (linkFlags & MODEL_LINK_PLACED)
        link->Flags() |= MODEL_FLAG_LINK_PLACED;
    IModelBindClouds(model, link, true);
    model->Flags() |= MODEL_FLAG_DIRTY;
    // Full detail is copied from the parent as it stands at the time of linking.
    if (model->Flags() & MODEL_FLAG_FULL_DETAIL)
        link->Flags() |= MODEL_FLAG_FULL_DETAIL;
}

// Detaches one link by moving the last one into its place: removing index 0 from A, B, C leaves C,
// B. The order is not kept, and a caller that goes on looping must look at the same index again.
void IModelUnlinkAt(CModel* model, ModelActionPoint* point, unsigned index)
{
    TArray<CModel*>& links = *point->links;
    CModel* link = links[index];
    // The link's emitters must let go of the parent's render model while both models are certain
    // to exist.
    IModelBindClouds(model, link, false);
    links[index] = links[links.Count() - 1];
    links.SetCount(links.Count() - 1);
    // Clears five flag bits in one step and leaves the rest of the word as it was.
    link->Flags() &= 0xFF771FFFu;
    link->Flags() |= MODEL_FLAG_DIRTY;
    --model->m_linkCount;
    // Comes last, since it may destroy the link.
    link->DecRef();
}

void ModelLink(HModel handle, uint32_t key, HModel linkHandle, uint32_t linkFlags)
{
    CModel* model = IModelFromHandle(handle);
    CModel* link = IModelFromHandle(linkHandle, "iLink");
    IModelLink(model, key, link, linkFlags);
}

void ModelUnlink(HModel handle, uint32_t key, HModel linkHandle)
{
    CModel* model = IModelFromHandle(handle);
    CModel* link = IModelFromHandle(linkHandle, "iLink");
    ModelActionPoint* point = IObjFindPoint(model, key);
    if (!point || !point->links)
        return;
    // The search stops at the first match and must return at once, because IModelUnlinkAt has just
    // reordered the array. A model that is not linked at this point is left alone.
    for (unsigned i = 0; i < point->links->Count(); ++i)
        if ((*point->links)[i] == link)
        {
            IModelUnlinkAt(model, point, i);
            return;
        }
}

// ---- Alpha and materials ----

ModelMtlSet* IModelMtlsInUse(CModel* model)
{
    // The translucent set needs a current alpha below 255, no colour override, and a set that
    // exists. In all other cases the opaque set is used, which may be null.
    if (model->m_curAlpha < 255 && !(model->Flags() & MODEL_FLAG_COLOR_OVERRIDE) && model->m_iTranslucentMtls)
        return model->m_iTranslucentMtls;
    return model->m_iOpaqueMtls;
}

void IModelApplyMaterials(CModel* model)
{
    if (!(model->Flags() & MODEL_FLAG_LOADED) || !model->m_grModel)
        return;
    ModelMtlSet* set = IModelMtlsInUse(model);
    if (!set)
        return;
    for (unsigned part = 0; part < model->m_partMaterials.Count(); ++part)
    {
        const int32_t m = model->m_partMaterials[part];
        // A negative index means the part has no material and gets the error material. Any other
        // index must be valid in the chosen set, as it is used directly.
        HGrMaterial mtl = m >= 0 ? set->mtls[(unsigned)m] : ModelDefaultMaterial(MODEL_MTL_ERROR);
        ASSERT_TEXT(mtl, "mtls[mtlIndex]");
        GrModelSetMaterial(model->m_grModel, part, mtl);
    }
}

// Stores either the target alpha or the current one, then passes the same value down to links that
// follow their parent's alpha, and through them to their own links.
void IModelSetAlpha(CModel* model, uint32_t alpha, bool target)
{
    // Only the low byte counts, so 256 becomes 0.
    alpha &= 0xFF;
    if (target)
    {
        // An unchanged target ends the call here, so the links are not visited either.
        if (model->m_alpha == alpha)
            return;
        model->m_alpha = alpha;
    }
    else
    {
        const uint32_t old = model->m_curAlpha;
        model->m_curAlpha = alpha;
        // The choice of set depends on whether alpha is exactly 255. Going from 255 to 254 swaps
        // the materials, while 200 to 100 needs no new assignment.
        if ((old == 255) != (alpha == 255))
            IModelApplyMaterials(model);
    }
    model->Flags() |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_DIRTY;
    for (ModelActionPoint& p : model->m_actionPoints)
        if (p.links)
            for (CModel* link : *p.links)
                if (link->Flags() & MODEL_FLAG_LINK_ALPHA)
                    IModelSetAlpha(link, alpha, target);
}

void ModelSetAlpha(HModel handle, uint32_t alpha)
{
    CModel* model = IModelFromHandle(handle);
    // An unloaded model ignores the request and the value is not kept. Both sides are compared as
    // bytes, matching the mask in IModelSetAlpha.
    if ((model->Flags() & MODEL_FLAG_LOADED) && (alpha & 0xFF) != model->m_alpha)
        IModelSetAlpha(model, alpha, true);
}

// ---- Simple operations ----

bool ModelIsLoaded(HModel handle)
{
    return (IModelFromHandle(handle)->Flags() & MODEL_FLAG_LOADED) != 0;
}

bool ModelIsPosed(HModel handle)
{
    return (IModelFromHandle(handle)->Flags() & MODEL_FLAG_POSED) != 0;
}

uint32_t ModelGetFlags(HModel handle)
{
    return IModelFromHandle(handle)->Flags();
}

// Either output may be null if it is not wanted. The handles returned are duplicates that the
// caller has to close; an empty slot gives a null handle.
void ModelGetTexture(HModel handle, unsigned blitTexId, HGrTexture* tex, HGrTexture* geomTex)
{
    CModel* model = IModelFromHandle(handle);
    ASSERT_TEXT(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    if (tex)
        *tex = model->m_blitTexs[blitTexId] ? HandleDuplicate(model->m_blitTexs[blitTexId]) : HGrTexture();
    if (geomTex)
    {
        // This is the second file texture, held on the geometry extension. It is not the one the
        // model shows in the slot.
        const HGrTexture second = model->m_geom->ext ? model->m_geom->ext->fileBlits2[blitTexId] : HGrTexture();
        *geomTex = second ? HandleDuplicate(second) : HGrTexture();
    }
}

void ModelSetTexture(HModel handle, unsigned blitTexId, HGrTexture tex)
{
    IModelSetBlitTexture(IModelFromHandle(handle), blitTexId, tex);
}

// Copies the file's pixels over the texture already in the slot. The handle stays the same, so no
// material set has to be acquired again, unlike ModelSetTexture with a null texture. Nothing
// happens unless both textures exist.
void ModelResetBlitTexture(HModel handle, unsigned blitTexId)
{
    CModel* model = IModelFromHandle(handle);
    ASSERT_TEXT(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    const HGrTexture source = model->m_geom->ext ? model->m_geom->ext->fileBlits[blitTexId] : HGrTexture();
    if (model->m_blitTexs[blitTexId] && source)
        GrTextureBlt(model->m_blitTexs[blitTexId], {0, 0}, source, 0);
}

void ModelAddTexId(HModel handle, unsigned id)
{
    IModelTexIdAdd(IModelFromHandle(handle), id);
}

void ModelRemoveTexId(HModel handle, unsigned id)
{
    IModelTexIdRemove(IModelFromHandle(handle), id);
}

void ModelSetParam(HModel handle, unsigned param, const float* value)
{
    IModelSetParam(IModelFromHandle(handle), param, value);
}

void ModelSetDebugDisplay(HModel handle, uint32_t kind)
{
    IModelSetDebugDisplay(IModelFromHandle(handle), kind);
}

int ModelSetMaterialMode(HModel handle, uint32_t mode)
{
    return IModelSetMtlMode(IModelFromHandle(handle), mode);
}

void ModelSetLayer(HModel handle, int32_t layer)
{
    CModel* model = IModelFromHandle(handle);
    GrModelSetLayer(model->m_grModel, layer);
    // The effect model is optional and has to follow the main one, or the two would end up on
    // different layers.
    if (model->m_grEffectModel)
        GrModelSetLayer(model->m_grEffectModel, layer);
}

void ModelSetImpostorDistance(HModel handle, float dist)
{
    CModel* model = IModelFromHandle(handle);
    if (!(model->m_skel->skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !(model->Flags() & MODEL_FLAG_LOADED))
        return;
    // Zero asks for the distance stored with the skeleton.
    if (dist == 0)
        dist = model->m_skel->visDistance;
    // Squares the distance but keeps its sign, so 20 gives 400 and -20 gives -400. Infinity stays
    // infinite.
    model->m_impostorDistSq = dist * std::fabs(dist);
    // An infinite distance turns the impostor off. Any other distance turns it on only if the
    // model has one.
    if (dist == std::numeric_limits<float>::infinity())
    {
        model->Flags() &= ~MODEL_FLAG_IMPOSTOR;
        model->Flags() |= MODEL_FLAG_DIRTY;
    }
    else if (model->m_impostor)
        model->Flags() |= MODEL_FLAG_IMPOSTOR;
}

void ModelGetFileName(HModel handle, unsigned chars, char16_t* buffer)
{
    CModel* model = IModelFromHandle(handle);
    ASSERT_TEXT(buffer, "filename");
    // The name comes from the skeleton's file, and chars is passed on as the size of the buffer.
    StrCopy(buffer, model->m_skel->name, chars);
}

uint32_t ModelGetDataFlags(HModel handle)
{
    return IModelFromHandle(handle)->m_geom->geometryFlags;
}

uint32_t ModelGetFileFlags(HModel handle)
{
    const CModel* model = IModelFromHandle(handle);
    // Unlike ModelGetDataFlags, this accepts a model without geometry and returns 0 for it.
    return model->m_geom ? model->m_geom->fileFlags : 0;
}

uint32_t ModelGetSkelClass(HModel handle)
{
    return IModelFromHandle(handle)->m_skel->signature;
}

uint32_t ModelGetLinkKey(HModel handle)
{
    return IModelFromHandle(handle)->m_skel->attachId;
}

float ModelGetFileScale(HModel handle)
{
    const float scale = IModelFromHandle(handle)->m_skel->linkScale;
    // A stored scale of 0 means none was given, so callers get 1 and can multiply without a test.
    return scale != 0 ? scale : 1.0f;
}

void ModelGetCylinder(HModel handle, unsigned index, float* radius, float* top, float* bottom)
{
    CModel* model = IModelFromHandle(handle);
    ASSERT_TEXT(index < 3, "index < 3");
    const MdlCylinder& c = model->m_skel->cylinders[index];
    *radius = c.radius;
    *top = c.top;
    *bottom = c.bottom;
}

// Appends to the array without clearing it. A key shared by several points appears once for each
// of them.
void ModelGetPointKeys(HModel handle, TArray<uint32_t>* keys)
{
    for (const ModelActionPoint& p : IModelFromHandle(handle)->m_actionPoints)
        keys->Add(p.key);
}

// Appends every point with the key, so several results are possible. Directions may be null; when
// given, they stay in step with the positions added here.
void ModelCollectPoints(HModel handle, uint32_t key, TArray<Vec3>* positions, TArray<Vec3>* directions)
{
    CModel* model = IModelFromHandle(handle);
    if (!(model->Flags() & MODEL_FLAG_LOADED))
        return;
    const bool posed = (model->Flags() & MODEL_FLAG_POSED) != 0;
    for (const ModelActionPoint& p : model->m_actionPoints)
    {
        if (p.key != key)
            continue;
        // Point positions are used only once the model is posed. Before that the model's own
        // position and forward direction stand in for them.
        positions->Add(posed ? p.position : model->m_position);
        if (directions)
            directions->Add(posed ? p.direction : model->m_forward);
    }
}

// Answers only for sphere 2, and only when exactly one point carries the bounding sphere key. The
// centre is that point and the radius comes from the first cylinder. On false, the outputs are not
// written.
bool ModelGetBoundingSphere(HModel handle, unsigned which, Vec3* center, float* radius)
{
    ASSERT_TEXT(radius, "radius");
    CModel* model = IModelFromHandle(handle);
    if (which != 2)
        return false;
    TArray<Vec3> points(4);
    ModelCollectPoints(handle, MODEL_KEY_BOUNDING_SPHERE, &points, nullptr);
    if (points.Count() != 1)
        return false;
    *center = points[0];
    *radius = model->m_skel->cylinders[0].radius;
    return true;
}

void ModelGetCamera(HModel handle, uint32_t cameraKey, Vec3* position, float* rotation, float* fov)
{
    CModel* model = IModelFromHandle(handle);
    *position = {0, 0, 0};
    // Defaults for a camera key that is not found. The quaternion is in x, y, z, w order and turns
    // -90 degrees about x, as sin(-45) is -0.7071 and cos(-45) is 0.7071.
    rotation[0] = -0.70710677f;
    rotation[1] = rotation[2] = 0;
    rotation[3] = 0.70710677f;
    *fov = 1.0f;
    MdlSkel* skel = model->m_skel;
    // Cameras are read from the file at the first request and kept on the skeleton, so later calls
    // find them already there.
    if (!skel->cameras.Count() && !skel->camerasLoaded)
    {
        HFile file = MdlLoadOpenFile(skel->name, FILE_OPEN_READ);
        unsigned bytes = 0;
        const void* data = file ? FileLockData(file, &bytes) : nullptr;
        const unsigned type = data ? RiffGetType(data, bytes) : 0;
        if (type == MDL_CONTAINER_MODEL || type == MDL_CONTAINER_MODEL_UI)
        {
            HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
            MdlLoadCameras(skel, riff);
            // The riff was opened on the locked file data without a copy, so it is closed before
            // that data is unlocked.
            HandleClose(riff);
        }
        else
        {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            FileGetDisplayName(skel->name, display, FILE_DISPLAY_NAME_CHARS);
            LogMsg(LOG_ERROR, "Model: invalid model file '%S'", display);
        }
        // Set after a failure too. A file that cannot be read is then tried and logged once, not
        // on every call.
        skel->camerasLoaded = true;
        if (file)
        {
            // The file can be open without its data being locked, so the two are undone
            // separately, with the lock first.
            if (data)
                FileUnlockData(file, data);
            HandleClose(file);
        }
    }
    // The loop does not stop at a match, so if two cameras share a key the later one decides.
    for (const MdlCamera& cam : skel->cameras)
    {
        if (cam.words[0] != cameraKey)
            continue;
        // Called with zero elapsed time before curTime is read, so the sequence state is brought
        // up to date without moving the clock on. The time is then cut to a whole number for the
        // key lookup.
        ModelAdvanceSequences(model, 0);
        // The camera's fixed values go in first: words 1 to 3 are the position, 4 to 7 the
        // rotation and 8 the fov. Each track below replaces its own value only if it has both
        // times and keys.
        const uint32_t t = (uint32_t)model->curTime;
        *position = {IObjFloat(cam.words[1]), IObjFloat(cam.words[2]), IObjFloat(cam.words[3])};
        for (int i = 0; i < 4; ++i)
            rotation[i] = IObjFloat(cam.words[4 + i]);
        *fov = IObjFloat(cam.words[8]);
        if (cam.posTimes.Count() && cam.positions.Count())
            *position = ModelKeyValue(cam.posTimes, cam.positions, t, [](const Vec3& a, const Vec3& b, float f) {
                // Straight-line blend between two keys: from 2 to 6 at 0.25 gives 3.
                return Vec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
            });
        if (cam.rotTimes.Count() && cam.rotations.Count())
        {
            const MdlQuat q = ModelKeyValue(cam.rotTimes, cam.rotations, t, [](const MdlQuat& a, const MdlQuat& b, float f) {
                MdlQuat r;
                // Rotations go through the quaternion blend, because mixing the four numbers
                // separately would not keep unit length.
                ModelQuatBlend(a, b, f, &r);
                return r;
            });
            rotation[0] = q.x;
            rotation[1] = q.y;
            rotation[2] = q.z;
            rotation[3] = q.w;
        }
        if (cam.scalarTimes.Count() && cam.scalars.Count())
            *fov = ModelKeyValue(cam.scalarTimes, cam.scalars, t, [](float a, float b, float f) { return a + (b - a) * f; });
    }
}

void ModelGetSequenceSoundFiles(HModel handle, unsigned sequence, TArray<const char16_t*>* files)
{
    ASSERT_TEXT(files, "files");
    const MdlSkel* skel = IModelFromHandle(handle)->m_skel;
    // Events and their sequence numbers are parallel arrays, so the loop ends with the shorter
    // one. Events whose path index is outside the sound table are passed over.
    for (unsigned i = 0; i < skel->events.Count() && i < skel->eventSequences.Count(); ++i)
        if (skel->eventSequences[i] == sequence && skel->events[i].pathIndex < skel->soundPaths.Count())
            files->Add(skel->soundPaths.Get(skel->events[i].pathIndex));
}

void ModelGetSoundFiles(HModel handle, uint32_t key, TArray<const char16_t*>* files)
{
    ASSERT_TEXT(files, "files");
    const MdlSkel* skel = IModelFromHandle(handle)->m_skel;
    if (!skel)
        return;
    const TArray<MdlKeyedSound>& list = skel->keyedSounds;
    // Finds the first entry with the key by halving, which needs the list sorted by key. For keys
    // 2, 5, 5, 9 and key 5, lo ends at 1.
    unsigned lo = 0, hi = list.Count();
    while (lo < hi)
    {
        const unsigned mid = lo + (hi - lo) / 2;
        if (list[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Equal keys lie next to each other, so this collects them all: entries 1 and 2 in that
    // example. A missing key adds nothing.
    for (; lo < list.Count() && list[lo].key == key; ++lo)
        files->Add(skel->soundPaths.Get(list[lo].pathIndex));
}

void ModelPlaySequenceById(HModel handle, MdlSeqId id, uint32_t flags)
{
    IMdlSeqPlayById(IModelFromHandle(handle), (uint32_t)id, flags);
}

void ModelPlaySequenceByIdEx(HModel handle, uint32_t id, float weight, uint32_t flags)
{
    ModelAddSequenceLayer(IModelFromHandle(handle), id, weight, flags);
}

void ModelPlayBlendSequence(HModel handle, uint32_t index, float blendTime, float rampIn, float rampOut, float ratio)
{
    ModelBlendSequence(IModelFromHandle(handle), index, 0, blendTime, rampIn, rampOut, ratio);
}

void ModelStopSequenceById(HModel handle, uint32_t id)
{
    ModelRemoveSequenceLayer(IModelFromHandle(handle), id);
}

void ModelSetSequenceWeightById(HModel handle, uint32_t id, float weight)
{
    // Several layers may play the same id, and each of them gets the new weight. If none does, the
    // call has no effect.
    for (MdlSeqLayer& layer : IModelFromHandle(handle)->layers)
        if (layer.sequence->id == id)
            layer.weight = weight;
}

// Returns the weight of the first layer with the id. When false comes back, the output has not
// been written.
bool ModelGetSequenceWeightById(HModel handle, uint32_t id, float* weight)
{
    for (const MdlSeqLayer& layer : IModelFromHandle(handle)->layers)
        if (layer.sequence->id == id)
        {
            *weight = layer.weight;
            return true;
        }
    return false;
}

void ModelPlaySequence(HModel handle, uint32_t index, uint32_t flags)
{
    // The cast picks the overload that works on the sequence state in place of this handle
    // version. The range, info and id queries below do the same.
    ModelPlaySequence(static_cast<MdlSeqState*>(IModelFromHandle(handle)), index, flags);
}

void ModelGetSequenceRange(HModel handle, uint32_t id, uint32_t* count, uint32_t* firstIndex)
{
    ModelGetSequenceRange(static_cast<const MdlSeqState*>(IModelFromHandle(handle)), id, count, firstIndex);
}

void ModelGetSequenceInfo(HModel handle, uint32_t index, MdlSeqInfo* info)
{
    ModelGetSequenceInfo(static_cast<const MdlSeqState*>(IModelFromHandle(handle)), index, info);
}

const MdlSeqKey* ModelGetSequenceTriggers(HModel handle, uint32_t index, uint32_t* count)
{
    // The pointer and the count come straight from the sequence state. The caller gets a view of
    // the keys and must not free it.
    return ModelGetSequenceKeys(static_cast<const MdlSeqState*>(IModelFromHandle(handle)), index, count);
}

void ModelGetSequenceIds(HModel handle, TArray<uint32_t>* ids)
{
    ModelGetSequenceIds(static_cast<const MdlSeqState*>(IModelFromHandle(handle)), ids);
}
