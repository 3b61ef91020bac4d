// Impostor targets and sheets: the manager, target sets shared by key, rectangles of the render
// target sheets, captures of a model into them, the periodic sheet check and eviction.
#include "Engine/Model/Impostor.h"
#include "Engine/Model/ImpostorLocal.h"

#include "Base/Rtl/Math.h"
#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Lasting.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr float IMP_COS15 = 0.9659258f;
constexpr float IMP_EYE_HEIGHT = 76.0f;
constexpr float IMP_CAMERA_RISE = 129.4f;
// Eye height relative to the model's centre, with up being negative z: -76 - 129.4 = -205.4. It
// must agree with the camera z set in IImpostorTargetSetAcquire, or the projected rectangle will
// not match the view.
constexpr float IMP_PROJECTION_EYE_Z = -205.4f;
constexpr uint32_t IMP_CAPS_RENDER_TO_TEXTURE = 0x200000;
constexpr uint32_t IMP_CAPS_PIXEL_SHADING = 0x8000;
constexpr uint32_t IMP_CAPTURE_FLAGS = 0x36;
constexpr uint32_t IMP_CAPTURE_VARIANT_FLAGS = 0x76;
constexpr uint32_t IMP_TARGET_MTL_FLAGS = 0x40;
constexpr uint32_t IMP_TEXFLAG_TRANSFORM = 0x800;

// Angle i: (cos, sin)(-22.5 - 45 i degrees) x cos 15 degrees.
const float IMP_ANGLE_DIRS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
};

uint32_t IImpCaps()
{
    // Without a device the answer is 0, so each capability test fails and nothing is created.
    return GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS) : 0;
}

uint32_t IImpKeyHash(const MdlGeom* geom, const MdlSkel* skel)
{
    // Only the two pointers are hashed. Sets of one model that differ in octant or variant share a
    // hash and are told apart by ImpSetKey's operator==.
    const void* key[2] = {geom, skel};
    uint32_t hash;
    HashKeyFromBytes(&hash, key, sizeof(key));
    return hash;
}

Vec3 IImpSub(const Vec3& a, const Vec3& b)
{
    Vec3 out;
    return *MathVec3Sub(&out, a, b);
}

float IImpDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 IImpCross(const Vec3& a, const Vec3& b)
{
    Vec3 out;
    return *MathVec3Cross(&out, a, b);
}

Vec3 IImpUnit(const Vec3& v)
{
    Vec3 out;
    return *MathVec3Unit(&out, v);
}

// The picture rectangle: the skeleton's bounds seen from the capture distance, projected onto
// the plane of their farthest corner.
void IImpProjectBounds(ImpostorTargetSet* set)
{
    const MdlCylinder& c = set->skel->cylinders[0];
    const float d = set->skel->visDistance;
    // The eye stands on the x axis at the same horizontal distance, d x cos 15 degrees, as the
    // eight capture cameras, so one rectangle is computed here and used for all angles of the set.
    const Vec3 eye = {d * IMP_COS15, 0, IMP_PROJECTION_EYE_Z};
    const Vec3 target = {0, 0, -IMP_EYE_HEIGHT};
    const Vec3 up = {0, 0, -1};
    const Vec3 f = IImpUnit(IImpSub(target, eye));
    const Vec3 s = IImpUnit(IImpCross(up, f));
    const Vec3 u = IImpUnit(IImpCross(f, s));
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose the x, y and z side: i = 5 gives (radius, -radius, -top).
        // Heights are negated because up is negative z.
        const Vec3 p = {(i & 1) ? c.radius : -c.radius, (i & 2) ? c.radius : -c.radius, (i & 4) ? -c.top : -c.bottom};
        const Vec3 rel = IImpSub(p, eye);
        corners[i] = {IImpDot(s, rel), IImpDot(u, rel), IImpDot(f, rel)};
    }
    float depth = corners[0].z;
    for (const Vec3& v : corners)
        depth = std::max(depth, v.z);
    set->x0 = set->y0 = 1e30f;
    set->x1 = set->y1 = -1e30f;
    for (const Vec3& v : corners)
    {
        // Scales a corner along its ray to the farthest plane: with depth 500, a corner at
        // distance 400 and x = 50 has k = 1.25 and lands at 62.5. A corner level with or behind
        // the eye is taken unscaled, which avoids dividing by zero or mirroring it.
        const float k = v.z > 0 ? depth / v.z : 1.0f;
        set->x0 = std::min(set->x0, v.x * k);
        set->x1 = std::max(set->x1, v.x * k);
        set->y0 = std::min(set->y0, v.y * k);
        set->y1 = std::max(set->y1, v.y * k);
    }
    set->depth = depth;
}

// Step is 1 on allocation and -1 on freeing; cast to unsigned, -1 wraps and so subtracts one. The
// size and noLayered of a set stay as they were when it was created, so both calls touch the same
// counters. A 64 x 32 target counts as another size.
void IImpSetCounters(const ImpostorTarget& t, const ImpostorTargetSet* set, int step)
{
    uint32_t* counters = ImpManager().counters;
    const unsigned size = t.width == 64 && t.height == 64   ? IMP_COUNTER_64
                          : t.width == 32 && t.height == 32 ? IMP_COUNTER_32
                                                            : IMP_COUNTER_OTHER_SIZE;
    counters[size] += (uint32_t)step;
    counters[set->noLayered ? IMP_COUNTER_NO_LAYERED : IMP_COUNTER_OTHER] += (uint32_t)step;
    counters[IMP_COUNTER_TARGETS] += (uint32_t)step;
}

ImpostorTargetSet* IImpSet(uint32_t id)
{
    ImpostorManager& m = ImpManager();
    // A released set stays in the array until its id is reused, so its id still passes.
    ASSERT_TEXT(id < m.sets.Count() && m.sets[id], "targetId < m_targetSetRef.Count()");
    return m.sets[id];
}

void IImpSheetsRetireFull()
{
    ImpostorManager& m = ImpManager();
    for (unsigned i = 0; i < m.freeSheets.Count();)
        if (GrTextureSheetIsFull(m.freeSheets[i]))
        {
            m.fullSheets.Add(m.freeSheets[i]);
            // The index stays where it is after a deletion, because the next sheet has moved into
            // this place.
            m.freeSheets.DeleteOrdered(i);
        }
        else
            ++i;
}

// Needed after rectangles are freed and before the next allocation, since ImpostorTargetAlloc
// searches only freeSheets.
void IImpSheetsReviveFree()
{
    ImpostorManager& m = ImpManager();
    for (unsigned i = 0; i < m.fullSheets.Count();)
        if (!GrTextureSheetIsFull(m.fullSheets[i]))
        {
            m.freeSheets.Add(m.fullSheets[i]);
            m.fullSheets.DeleteOrdered(i);
        }
        else
            ++i;
}

void IImpCreateSheets(unsigned count)
{
    ImpostorManager& m = ImpManager();
    // Without render-to-texture support enabled keeps its value and no sheet is made.
    if (!(IImpCaps() & IMP_CAPS_RENDER_TO_TEXTURE))
        return;
    ASSERT_TEXT(!m.freeSheets.Count() && !m.fullSheets.Count(), "!m_freeSheetCount && !m_fullSheetCount");
    m.enabled = true;
    m.reorganise = true;
    TArray<HGrTexture> textures(16);
    for (unsigned i = 0; i < count; ++i)
    {
        HGrTextureSheet sheet = GrTextureSheetCreate({IMPOSTOR_SHEET_SIZE, IMPOSTOR_SHEET_SIZE});
        m.freeSheets.Add(sheet);
        textures.Add(GrTextureSheetGetTexture(sheet));
    }
    GrDeviceMarkTexturesUsed(HGrDevice(), textures.Count(), textures.Ptr());
    // The texture handles were fetched only for the marking above; the sheets themselves stay open
    // in freeSheets.
    for (HGrTexture t : textures)
        HandleClose(t);
    if (!m.dummyMtl)
    {
        const uint32_t white = 0xFFFFFFFF;
        HGrTexture texture = GrTextureCreateSolidColor(&white);
        const int32_t op = 0;
        const uint32_t texFlags = 0x12;
        m.dummyMtl = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 0);
        HandleClose(texture);
    }
}

// Closes the device handles but keeps the sets and impostor records, so ids and share counts
// remain valid. With the status back at not available, targets can be allocated again later.
void IImpReleaseDeviceObjects(bool keepEnabled)
{
    ImpostorManager& m = ImpManager();
    for (ImpostorTargetSet* set : m.sets)
        if (set)
            for (ImpostorTarget& t : set->targets)
            {
                HandleCloseSafe(t.mtl);
                HandleCloseSafe(t.renderTarget);
                t.mtl = HGrMaterial();
                t.renderTarget = HGrTexture();
                t.status = IMP_STATUS_NOT_AVAILABLE;
            }
    for (Impostor* imp : m.impostors)
        if (imp)
        {
            HandleCloseSafe(imp->quad);
            imp->quad = HGrModel();
            // A borrowed handle, so it is cleared without being closed.
            imp->current = HGrMaterial();
        }
    for (TArray<HGrTextureSheet>* list : {&m.freeSheets, &m.fullSheets})
    {
        for (HGrTextureSheet s : *list)
            HandleClose(s);
        list->Clear();
    }
    for (unsigned c = 0; c < IMP_COUNTERS; ++c)
        if (c != IMP_COUNTER_TARGETS && c != IMP_COUNTER_CAPTURES)
            m.counters[c] = 0;
    if (!keepEnabled)
        m.enabled = false;
    HandleCloseSafe(m.dummyMtl);
    m.dummyMtl = HGrMaterial();
}

void IImpDeviceReset()
{
    ImpostorManager& m = ImpManager();
    if (IImpCaps() & IMP_CAPS_RENDER_TO_TEXTURE)
    {
        // Sheets are made anew only if impostors are enabled and both lists are empty, which is
        // what IImpCreateSheets asserts.
        if (!m.freeSheets.Count() && !m.fullSheets.Count() && m.enabled)
            IImpCreateSheets(IMPOSTOR_SHEETS);
        // A ready target keeps its rectangle and has its picture drawn again. The dummy set has id
        // 0 and is passed over.
        for (ImpostorTargetSet* set : m.sets)
            if (set && set->id)
                for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
                    if (set->targets[a].status == IMP_STATUS_READY)
                    {
                        // ImpostorCapture asserts that the target has no material, so the old one
                        // must go first.
                        HandleCloseSafe(set->targets[a].mtl);
                        set->targets[a].mtl = HGrMaterial();
                        ImpostorCapture(set->id, a, set->variant);
                    }
    }
    else
        IImpReleaseDeviceObjects(false);
}

// Draws the temporary model into the target's rectangle.
void IImpCaptureDraw(CModel* model, ImpostorTargetSet* set, unsigned angle)
{
    ImpostorManager& m = ImpManager();
    ImpostorTarget& t = set->targets[angle];
    // The list is shared by all captures and is emptied here; ModelUpdate then fills it with what
    // has to be drawn.
    m.drawList.SetCount(0);
    HModel handle = IModelCreateHandle(model);
    ModelUpdate(handle, 0, &m.drawList, 0);
    HandleClose(handle);
    ASSERT_TEXT(m.drawList.Count(), "s_modelArray.Count()");
    GrModelUpdateFrustums(m.drawList.Count(), m.drawList.Ptr());
    const HGrDevice device;
    GrDeviceSetRenderTarget(device, t.renderTarget, 1, HGrTexture());
    GrDevicePushState(device);
    const uint32_t black = 0;
    GrDeviceSetFog(device, &black, 0, 0);
    GrDeviceSetDepthRange(device, 0, 1);
    // Mode 1 stays on during the capture and another mode is replaced by 0; the saved mode is put
    // back at the end.
    const unsigned debugMode = GrDeviceGetDebugMode(device);
    if (debugMode != 1)
        GrDeviceSetDebugMode(device, 0);
    // The sheet also holds the pictures of other targets, so the viewport is narrowed to this
    // rectangle before anything is drawn.
    GrDeviceSetViewport(device, {t.u0, t.v0, t.u1, t.v1});
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    const auto draw = [&]
    {
        GrDeviceDrawModels(device, m.drawList.Count(), m.drawList.Ptr(), 0);
        GrDeviceFlush(device);
    };
    // With pixel shading a layered model is drawn twice into the same rectangle with no clear
    // between, the second time with its texture ids raised by 2. A model without layered materials
    // gets just the second pass, and without the capability there is one plain pass.
    if (IImpCaps() & IMP_CAPS_PIXEL_SHADING)
    {
        if (!set->noLayered)
            draw();
        IModelTexIdAdd(model, 2);
        draw();
    }
    else
        draw();
    GrDeviceSetRenderTarget(device, HGrTexture(), 1, HGrTexture());
    GrDeviceSetViewport(device, {0, 0, 1, 1});
    GrDevicePopState(device);
    GrDeviceSetDebugMode(device, debugMode);
    ++m.counters[IMP_COUNTER_CAPTURES];
}

} // namespace

// Sets itself up on the first call: an empty impostor array marks first use, and the dummy added
// then makes the test fail on later calls. The dummy set is not entered in the index, so a key
// lookup cannot return it.
ImpostorManager& ImpManager()
{
    static TLasting<ImpostorManager> s_impostors;
    ImpostorManager& m = *s_impostors;
    if (!m.impostors.Count())
    {
        // Entry 0 of both arrays is a permanent dummy, so that 0 is no id.
        Impostor* dummy = new Impostor;
        dummy->numAngles = MODEL_IMPOSTOR_ANGLES;
        m.impostors.Add(dummy);
        ImpostorTargetSet* set = new ImpostorTargetSet;
        // ImpostorEvict walks the dummy set too and asserts this number.
        set->numAngles = MODEL_IMPOSTOR_ANGLES;
        m.sets.Add(set);
        m.index.Init(LinkOffsetOf(&ImpostorTargetSet::hashLink), 8);
    }
    return m;
}

// ---- Manager ----

void ImpostorStartup()
{
    IImpCreateSheets(IMPOSTOR_SHEETS);
    // Recorded so that the first ImpostorFrameUpdate does not take earlier resets for a new one.
    ImpManager().resetCount = GrDeviceExists() ? GrDeviceGetResetCount(HGrDevice()) : 0;
}

void ImpostorShutdown()
{
    IImpReleaseDeviceObjects(false);
}

int ImpostorIsEnabled()
{
    return ImpManager().enabled ? 1 : 0;
}

uint32_t ImpostorGetCounter(unsigned counter)
{
    ASSERT_TEXT(counter < IMP_COUNTERS, "counter < IMP_COUNTERS");
    return ImpManager().counters[counter];
}

unsigned ImpostorGetFreeSheetCount()
{
    return ImpManager().freeSheets.Count();
}

// Numbers the free sheets first and the full ones after them: with 3 free and 2 full, index 4 is
// the second full sheet and index 5 gives an empty handle. A sheet's index changes when it moves
// between the lists.
HGrTextureSheet ImpostorGetSheet(unsigned index)
{
    ImpostorManager& m = ImpManager();
    if (index < m.freeSheets.Count())
        return m.freeSheets[index];
    index -= m.freeSheets.Count();
    return index < m.fullSheets.Count() ? m.fullSheets[index] : HGrTextureSheet();
}

// The order of h1 and h2 does not matter. A width of 40 with height 80 gives 32 x 32, and 40 with
// 100 gives 64 x 64. Past the small limits, long shapes halve one side: 100 with 40 gives 64 x 32,
// and 20 with 100 gives 32 x 64.
void ImpostorTargetSize(float w, float h1, float h2, uint32_t* width, uint32_t* height)
{
    const float h = std::fabs(h1 - h2);
    if (w <= 45 && h <= 90)
    {
        *width = *height = 32;
        return;
    }
    *width = *height = 64;
    if (w > 2 * h)
        *height = 32;
    else if (h > 4 * w)
        *width = 32;
}

// Finds the set for this key or creates it with a count of 1, and stores its id in the impostor. A
// set already named by imp->target is not released here, so the caller must do that first.
// Creation reserves no rectangle; that is left to ImpostorTargetAlloc.
uint32_t IImpostorTargetSetAcquire(Impostor* imp, MdlGeom* geom, MdlSkel* skel, const Vec3& position, float fx,
                                   float fy, uint32_t variant)
{
    ImpostorManager& m = ImpManager();
    Vec2 facing = {fx, fy};
    const float len = std::sqrt(fx * fx + fy * fy);
    // A zero direction would divide by zero, so it is taken as facing along positive y.
    facing = len > 0 ? Vec2{fx / len, fy / len} : Vec2{0, 1};
    ImpSetKey key;
    key.geom = geom;
    key.skel = skel;
    key.octant = ImpostorOctant(facing.x, facing.y);
    key.variant = variant;
    const uint32_t hash = IImpKeyHash(geom, skel);
    if (ImpostorTargetSet* existing = m.index.Find(hash, key))
    {
        ASSERT_TEXT(existing->count, "existing->count");
        ASSERT_TEXT(existing->skel == skel, "existing->skel == skel");
        // The set keeps the centre and facing of the impostor that created it; later ones in the
        // same octant share its pictures as they are.
        ++existing->count;
        imp->target = existing->id;
        return existing->id;
    }
    uint32_t id;
    // Released ids are used again before the array grows. The old set object is still in its slot
    // and is deleted just below; a new slot holds null, which delete ignores.
    if (m.freeSets.Count())
        id = m.freeSets.Pop();
    else
    {
        id = m.sets.Count();
        m.sets.Add(nullptr);
    }
    delete m.sets[id];
    ImpostorTargetSet* set = m.sets[id] = new ImpostorTargetSet;
    // Plain pointers are stored and no reference is taken here.
    set->geom = geom;
    set->skel = skel;
    set->octant = key.octant;
    set->variant = variant;
    set->hash = hash;
    set->count = 1;
    set->id = id;
    ASSERT_TEXT(imp->numAngles, "numAngles");
    set->numAngles = imp->numAngles;
    set->centre = position;
    set->noLayered = geom->layered.mtlCount == 0;
    set->facing = {facing.x, facing.y, 0};
    // Reads the set's skeleton, so it must follow the assignment of skel.
    IImpProjectBounds(set);
    const MdlCylinder& c = skel->cylinders[0];
    uint32_t width, height;
    ImpostorTargetSize(c.radius, c.top, c.bottom, &width, &height);
    const float d = skel->visDistance;
    for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
    {
        ImpostorTarget& t = set->targets[a];
        t.width = width;
        t.height = height;
        // With the position at the origin and d = 500, angle 0 puts the camera at about (446.2,
        // -184.8, -205.4).
        t.camera = {position.x + d * IMP_ANGLE_DIRS[a][0], position.y + d * IMP_ANGLE_DIRS[a][1],
                    position.z - IMP_EYE_HEIGHT - IMP_CAMERA_RISE};
        t.status = IMP_STATUS_NOT_AVAILABLE;
    }
    m.index.Add(set, hash);
    imp->target = id;
    return id;
}

// Gives up one share. The last one frees the rectangles while the set can still be looked up by
// id, then takes it out of the index so that IImpostorTargetSetAcquire cannot find a set with a
// count of 0. The object itself stays until its id is reused.
void IImpostorTargetSetRelease(uint32_t id)
{
    ImpostorManager& m = ImpManager();
    ImpostorTargetSet* set = IImpSet(id);
    ASSERT_TEXT(set->count, "count");
    if (--set->count)
        return;
    for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        if (set->targets[a].renderTarget)
            ImpostorTargetFree(id, a);
    IImpSheetsReviveFree();
    m.index.Remove(set);
    m.freeSets.Add(id);
}

// Takes the first free sheet with room for the target's size. On success the status is ready
// although nothing has been drawn yet, so ImpostorCapture has to follow. On failure it returns 0
// and leaves the target unchanged.
int ImpostorTargetAlloc(uint32_t targetId, unsigned angle)
{
    ImpostorManager& m = ImpManager();
    ImpostorTargetSet* set = IImpSet(targetId);
    ImpostorTarget& t = set->targets[angle];
    ASSERT_TEXT(t.status == IMP_STATUS_NOT_AVAILABLE, "status == IMP_STATUS_NOT_AVAILABLE");
    for (HGrTextureSheet sheet : m.freeSheets)
    {
        ImgRect rect;
        HGrTexture texture = GrTextureSheetAlloc(sheet, {t.width, t.height}, &rect);
        if (!texture)
            continue;
        // Turns pixels into fractions of the sheet: an x0 at half the sheet's width becomes 0.5.
        const float scale = 1.0f / (float)IMPOSTOR_SHEET_SIZE;
        t.u0 = (float)rect.x0 * scale;
        t.v0 = (float)rect.y0 * scale;
        t.u1 = (float)rect.x1 * scale;
        t.v1 = (float)rect.y1 * scale;
        ASSERT_TEXT(!t.renderTarget, "!renderTarget");
        t.renderTarget = texture;
        t.status = IMP_STATUS_READY;
        IImpSetCounters(t, set, 1);
        // This may have filled a sheet, so the next periodic check has to look at the lists.
        m.reorganise = true;
        return 1;
    }
    return 0;
}

// Frees one angle's rectangle and material. It does not move sheets between the lists, so callers
// follow it with IImpSheetsReviveFree.
void ImpostorTargetFree(uint32_t targetId, unsigned angle)
{
    ImpostorManager& m = ImpManager();
    ImpostorTargetSet* set = IImpSet(targetId);
    ImpostorTarget& t = set->targets[angle];
    ASSERT_TEXT(t.renderTarget, "renderTarget");
    ASSERT_TEXT(m.counters[IMP_COUNTER_TARGETS], "s_perfCounts[IMP_COUNTER_TARGETS]");
    // Quads of this set are switched to the dummy material before the target's own material is
    // closed, so that none is left showing it. This covers each impostor of the set, whatever
    // angle it shows.
    for (Impostor* imp : m.impostors)
        if (imp && imp->target == targetId && imp->quad && imp->current != m.dummyMtl && m.dummyMtl)
        {
            GrModelSetAllMaterials(imp->quad, m.dummyMtl);
            imp->current = m.dummyMtl;
        }
    HandleCloseSafe(t.mtl);
    HandleClose(t.renderTarget);
    t.mtl = HGrMaterial();
    t.renderTarget = HGrTexture();
    t.status = IMP_STATUS_NOT_AVAILABLE;
    t.useCount = 0;
    IImpSetCounters(t, set, -1);
}

// Draws a temporary model, built from the set's geometry and skeleton, into a rectangle already
// allocated, then makes the material that shows it. The target must have no material on entry.
void ImpostorCapture(uint32_t targetId, unsigned angle, uint32_t variant)
{
    ImpostorTargetSet* set = IImpSet(targetId);
    ImpostorTarget& t = set->targets[angle];
    ASSERT_TEXT(t.status != IMP_STATUS_NOT_AVAILABLE, "status");
    CModel* model = new CModel;
    // The set holds plain pointers, so references for the temporary model are taken here, before
    // it is constructed.
    ModelDataAcquire(set->geom);
    ModelDataAcquire(set->skel);
    // Keeps the model alive while IImpCaptureDraw opens and closes a handle to it; the DecRef
    // below gives this reference back.
    model->IncRef();
    ModelConstruct(model, set->skel, set->geom, variant ? IMP_CAPTURE_VARIANT_FLAGS : IMP_CAPTURE_FLAGS, set->centre);
    ModelBuild(model);
    // The model stands at the centre from which the target's camera was computed, not where an
    // impostor is now.
    ModelPlace(model, set->centre, set->facing, {0, 0, -1}, MODEL_FLAG_DIRTY | MODEL_FLAG_AXES);
    IMdlSeqPlayById(model, MODEL_IMPOSTOR_CAPTURE_SEQUENCE, MDL_SEQ_CUT);
    // The caller's projection and view are saved here and come back with the two pops after the
    // draw.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, {set->x0, set->y0, set->x1, set->y1}, set->depth);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, t.camera, {set->centre.x, set->centre.y, set->centre.z - IMP_EYE_HEIGHT},
                      {0, 0, -1});
    IImpCaptureDraw(model, set, angle);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    model->DecRef();
    ASSERT_TEXT(!t.mtl, "!mtl");
    const int32_t op = 7;
    const uint32_t texFlags = IMP_TEXFLAG_TRANSFORM;
    const int32_t texArray = 0, transform = 0;
    t.mtl = GrMaterialCreate(1, &t.renderTarget, &op, &texFlags, &texArray, &transform, IMP_TARGET_MTL_FLAGS, 0);
}

// The two answers are separate: status is that of the target itself, while the result tells
// whether some free sheet has room for a rectangle of its size. An impostor without a set reads
// dummy set 0. The angle is not checked here.
int ImpostorTargetStatus(uint32_t impostorId, unsigned angle, uint32_t* status)
{
    ImpostorManager& m = ImpManager();
    Impostor* imp = ImpRecord(impostorId);
    const ImpostorTarget& t = IImpSet(imp->target)->targets[angle];
    *status = t.status;
    for (HGrTextureSheet sheet : m.freeSheets)
        if (GrTextureSheetCanFit(sheet, {t.width, t.height}))
            return 1;
    return 0;
}

// Returns false and leaves info untouched when the impostor has no set or the angle is out of
// range.
bool ImpostorGetTargetInfo(uint32_t impostorId, unsigned angle, ImpostorTargetInfo* info)
{
    Impostor* imp = ImpRecord(impostorId);
    if (!imp->target || angle >= MODEL_IMPOSTOR_ANGLES)
        return false;
    const ImpostorTargetSet* set = IImpSet(imp->target);
    const ImpostorTarget& t = set->targets[angle];
    *info = {set->id, set->count, set->octant, t.width, t.height, t.status, t.camera, {t.u0, t.v0, t.u1, t.v1},
             t.renderTarget};
    return true;
}

uint32_t ImpostorGetTargetSetId(uint32_t impostorId)
{
    return ImpRecord(impostorId)->target;
}

// ---- Sheet check and eviction ----

void ImpostorFrameUpdate(uint32_t now)
{
    ImpostorManager& m = ImpManager();
    if (GrDeviceExists())
    {
        // Tested on each call, ahead of the period test, so pictures are redrawn without waiting
        // for the next check.
        const uint32_t resets = GrDeviceGetResetCount(HGrDevice());
        if (resets != m.resetCount)
        {
            m.resetCount = resets;
            IImpDeviceReset();
        }
    }
    // The signed difference survives a wrap of the clock: now = 5 with lastCheck = 0xFFFFFFFB
    // gives 10. It also makes a time before the last check wait.
    if ((int32_t)(now - m.lastCheck) <= (int32_t)IMPOSTOR_CHECK_PERIOD)
        return;
    m.lastCheck = now;
    m.counters[IMP_COUNTER_CAPTURES] = 0;
    if (!m.reorganise)
        return;
    IImpSheetsRetireFull();
    IImpSheetsReviveFree();
    bool room = false;
    // 32 x 32 is the smallest size ImpostorTargetSize gives, so eviction starts only when not even
    // that fits.
    for (HGrTextureSheet sheet : m.freeSheets)
        room = room || GrTextureSheetCanFit(sheet, {32, 32});
    if (!room)
        ImpostorEvict(now);
    // Cleared last, because allocations made during eviction set it again and would cause another
    // pass in the next period.
    m.reorganise = false;
}

// Sorts by descending weight with a radix sort, in place as far as the caller can see. Each pass
// is stable, so entries of equal weight keep their order.
void ImpostorSortByWeight(ImpostorEvictEntry* entries, unsigned count)
{
    if (count < 2)
        return;
    // Least significant byte first; a byte that every weight shares is skipped. Keys are the
    // complemented weights, so ascending keys are descending weights.
    uint32_t all = 0xFFFFFFFF, any = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        all &= ~entries[i].weight;
        any |= ~entries[i].weight;
    }
    TArray<ImpostorEvictEntry> scratch(64);
    scratch.SetCount(count);
    ImpostorEvictEntry* from = entries;
    ImpostorEvictEntry* to = scratch.Ptr();
    for (unsigned shift = 0; shift < 32; shift += 8)
    {
        // The exclusive or leaves the bits in which keys differ. Weights 3 and 5 have keys ending
        // in FC and FA, so all ends in F8, any in FE and the difference is 06: only the lowest
        // byte is sorted.
        if (((all ^ any) >> shift & 0xFF) == 0)
            continue;
        unsigned offsets[256] = {};
        for (unsigned i = 0; i < count; ++i)
            ++offsets[(~from[i].weight >> shift) & 0xFF];
        unsigned sum = 0;
        // Turns counts into starting places: 2, 0, 3 becomes 0, 2, 2.
        for (unsigned& o : offsets)
        {
            const unsigned n = o;
            o = sum;
            sum += n;
        }
        for (unsigned i = 0; i < count; ++i)
            to[offsets[(~from[i].weight >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the scratch array and has to be copied
    // back.
    if (from != entries)
        memcpy(entries, from, (size_t)count * sizeof(ImpostorEvictEntry));
}

void ImpostorEvict(uint32_t now)
{
    ImpostorManager& m = ImpManager();
    TArray<ImpostorEvictEntry>& list = m.evictList;
    list.SetCount(0);
    for (ImpostorTargetSet* set : m.sets)
    {
        if (!set)
            continue;
        ASSERT_TEXT(set->numAngles == MODEL_IMPOSTOR_ANGLES, "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
        for (unsigned a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        {
            const ImpostorTarget& t = set->targets[a];
            // Use counts only if it happened at exactly this time and the set still has users;
            // otherwise the weight is 0 and the angle sorts to the end. So now must be on the same
            // clock as lastUse.
            const uint32_t weight = t.lastUse == now && set->count ? t.useCount : 0;
            list.Add({weight, set->id, a});
        }
    }
    ImpostorSortByWeight(list.Ptr(), list.Count());
    // The dummy set's entries carry id 0 and are never taken to hold a target.
    const auto hasTarget = [&m](const ImpostorEvictEntry& e) { return e.setId && m.sets[e.setId]->targets[e.angle].renderTarget; };
    // Only as many angles as there are rectangles can hold one: unused angles past them give
    // theirs up, then the most used angles without one take those of the least used.
    const int k = (int)m.counters[IMP_COUNTER_TARGETS] - 1;
    int i = (int)list.Count() - 1;
    // With 80 entries and 24 rectangles k is 23, so entries 79 down to 24 are visited until one is
    // in use, and those holding a rectangle lose it.
    while (i > k && list[(unsigned)i].weight == 0)
    {
        if (hasTarget(list[(unsigned)i]))
            ImpostorTargetFree(list[(unsigned)i].setId, list[(unsigned)i].angle);
        --i;
    }
    IImpSheetsReviveFree();
    // If i reached k, no angle past the limit is in use and there is nothing to exchange.
    if (i == k || k < 1)
        return;
    for (int e = 0; e < k; ++e)
    {
        const ImpostorEvictEntry& needy = list[(unsigned)e];
        if (!needy.setId || hasTarget(needy))
            continue;
        // i is shared by all needy entries and only moves down, so a victim is considered once as
        // a source of space. If the freed space does not fit the needy size, the next victim is
        // freed as well.
        while (i > k)
        {
            const ImpostorEvictEntry& victim = list[(unsigned)i];
            if (hasTarget(victim))
            {
                ImpostorTargetFree(victim.setId, victim.angle);
                // The victim's sheet may be in the full list, where ImpostorTargetAlloc would not
                // look.
                IImpSheetsReviveFree();
                if (ImpostorTargetAlloc(needy.setId, needy.angle))
                {
                    ImpostorCapture(needy.setId, needy.angle, m.sets[needy.setId]->variant);
                    IImpSheetsRetireFull();
                    break;
                }
            }
            --i;
        }
        // No victims are left above the limit, so the remaining needy angles go without.
        if (i <= k)
            return;
    }
}
