// Impostor instances: the quad of one model, its fade between model and quad, its tilt, and the
// target it shows for the angle the viewer is at.
#include "Engine/Model/Impostor.h"
#include "Engine/Model/ImpostorLocal.h"
#include "Engine/Model/ModelLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/GrBuild.h"

#include <algorithm>
#include <cmath>

namespace
{

// Gives each impostor record a quad and moves it between model and picture. Creation acquires a
// target set for the facing octant and then builds the quad from that set's bounds. Each update
// picks the target for the viewer's octant, advances the fade, and requests a capture or binds the
// target's material; the transform and alpha calls then place the quad and share the opacity
// between it and the model. The records, the target sets and the list of released ids live in the
// one manager that ImpManager returns.
constexpr float IMP_QUAD_COS15 = 0.9659258f;
constexpr float IMP_UV_INSET = 0.006f;
constexpr int32_t IMP_QUAD_LAYER = 3;
constexpr uint32_t IMP_QUAD_DEBUG_ID = 0xC0000000;

// A quaternion of length zero is left as it is, which avoids a division by zero.
void IImqNormalise4(float* q)
{
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0)
        for (int i = 0; i < 4; ++i)
            q[i] /= len;
}

// Splits the up vector a into a part across the facing f (c) and a part along it (d), and turns
// each into a rotation about y. Squaring with the sign kept makes small tilts smaller still: a =
// (0, 0.6, 0.8) with f = (0, 1) gives d = 0.6, d2 = 0.36 and the second quaternion (0, -0.94, 0,
// 0.34). The fixed -1 component keeps the length at 1 or more before normalising.
void IImqSetTilt(Impostor* imp, const Vec3& a, const Vec2& f)
{
    const float c = a.x * f.y - f.x * a.y;
    const float d = a.x * f.x + a.y * f.y;
    const float c2 = c * std::fabs(c), d2 = d * std::fabs(d);
    if (a.z > 0)
    {
        const float q1[4] = {0, -1, 0, c2}, q2[4] = {0, -1, 0, d2};
        std::copy(q1, q1 + 4, imp->tilt[0]);
        std::copy(q2, q2 + 4, imp->tilt[1]);
    }
    else
    {
        const float q1[4] = {0, c2, 0, -1}, q2[4] = {0, d2, 0, -1};
        std::copy(q1, q1 + 4, imp->tilt[0]);
        std::copy(q2, q2 + 4, imp->tilt[1]);
    }
    IImqNormalise4(imp->tilt[0]);
    IImqNormalise4(imp->tilt[1]);
}

// Without a horizontal part the direction falls back to (0, 1), so callers get a unit vector even
// when the viewer is straight above.
Vec2 IImqFacing(float x, float y)
{
    const float len = std::sqrt(x * x + y * y);
    return len > 0 ? Vec2{x / len, y / len} : Vec2{0, 1};
}

// Needs imp->target to be set, since the size comes from that set. The texture coordinates span 0
// to 1; ImpostorUpdate maps them onto the target's rectangle with a texture transform.
void IImqCreateQuad(Impostor* imp)
{
    ImpostorManager& m = ImpManager();
    const ImpostorTargetSet* set = m.sets[imp->target];
    const float d = set->skel->visDistance;
    const MdlCylinder& c = set->skel->cylinders[0];
    // Scales the set's bounds from its depth to the visible distance; a depth of 0 or less leaves
    // them unscaled.
    const float s = set->depth > 0 ? d * IMP_QUAD_COS15 / set->depth : 1.0f;
    const float mid = (-c.bottom - c.top) / 2;
    const float e = (set->y1 * s - set->y0 * s) / 2;
    const float x0 = set->x0 * s, x1 = set->x1 * s;
    const float vertices[4][5] = {
        {x0, 0, mid - e, 1, 1}, {x1, 0, mid - e, 0, 1}, {x0, 0, mid + e, 1, 0}, {x1, 0, mid + e, 0, 0}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
    HGrMaterial material = m.dummyMtl;
    bool own = false;
    if (!material)
    {
        const uint32_t white = 0xFFFFFFFF;
        material = GrMaterialCreateSolidColor(&white);
        own = true;
    }
    imp->quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    imp->current = m.dummyMtl;
    HandleClose(geoset);
    // Only the white stand-by material made above is closed; the dummy material belongs to the
    // manager.
    if (own)
        HandleClose(material);
    GrModelSetLayer(imp->quad, IMP_QUAD_LAYER);
    GrModelSetDebugId(imp->quad, ExtractArchiveFileId(set->skel->name, nullptr) | IMP_QUAD_DEBUG_ID);
}

} // namespace

// Id 0, an id past the array and a released record all trip the assertion.
Impostor* ImpRecord(uint32_t id)
{
    ImpostorManager& m = ImpManager();
    ASSERT_TEXT(id && id < m.impostors.Count() && m.impostors[id] && m.impostors[id]->inUse,
                "impostorId < m_impostors.Count()");
    return m.impostors[id];
}

// Octants run from 0 just above the negative x axis, through positive y to 3, then 4 to 7 back
// through negative y. So (-0.9, 0.1) is 0, (0.1, 0.9) is 2 and (0.9, -0.1) is 4. A y of exactly 0
// counts as negative, and equal magnitudes take the second half of the tests.
unsigned ImpostorOctant(float x, float y)
{
    if (std::fabs(x) > std::fabs(y))
    {
        if (y > 0)
            return x >= 0 ? 3 : 0;
        return x < 0 ? 7 : 4;
    }
    if (y > 0)
        return x < 0 ? 1 : 2;
    return x < 0 ? 6 : 5;
}

uint32_t ImpostorCreate(MdlGeom* geom, MdlSkel* skel, const Vec3& position, const Vec3& facing, const Vec3& up,
                        unsigned angles, uint32_t variant)
{
    ImpostorManager& m = ImpManager();
    const Vec2 f = IImqFacing(facing.x, facing.y);
    uint32_t id;
    if (m.freeImpostors.Count())
        id = m.freeImpostors.Pop();
    else
    {
        id = m.impostors.Count();
        m.impostors.Add(new Impostor);
    }
    // Index 0 means no impostor, so the array must already hold an entry there before the first
    // record is added.
    ASSERT_TEXT(id, "impostorId");
    Impostor* imp = m.impostors[id];
    *imp = Impostor();
    imp->id = id;
    imp->inUse = true;
    imp->numAngles = angles;
    imp->position = position;
    IImqSetTilt(imp, up, f);
    // Must come before IImqCreateQuad, which reads the set through imp->target.
    IImpostorTargetSetAcquire(imp, geom, skel, position, f.x, f.y, variant);
    IImqCreateQuad(imp);
    return id;
}

// The record stays allocated and its id goes to the free list. With inUse cleared, a second
// release trips the assertion in ImpRecord instead of listing the id twice.
int ImpostorRelease(uint32_t id)
{
    if (!id)
        return 0;
    ImpostorManager& m = ImpManager();
    Impostor* imp = ImpRecord(id);
    if (imp->target)
        IImpostorTargetSetRelease(imp->target);
    imp->target = 0;
    HandleCloseSafe(imp->quad);
    imp->quad = HGrModel();
    ASSERT_TEXT(imp->id == id, "m_impostors[impostorId]->index == impostorId");
    imp->inUse = false;
    m.freeImpostors.Add(id);
    return 1;
}

void ImpostorMove(uint32_t id, const Vec3& position, float facingX, float facingY, uint32_t, const Vec3& up)
{
    if (!id)
        return;
    ImpostorManager& m = ImpManager();
    Impostor* imp = ImpRecord(id);
    imp->position = position;
    const Vec2 f = IImqFacing(facingX, facingY);
    ImpostorTargetSet* set = m.sets[imp->target];
    // Within the same octant only the position changes; the target set and the tilt stay.
    if (ImpostorOctant(f.x, f.y) == set->octant)
        return;
    // The key is copied out first, so the acquire does not depend on what the release leaves in
    // the set.
    MdlGeom* geom = set->geom;
    MdlSkel* skel = set->skel;
    const uint32_t variant = set->variant;
    IImpostorTargetSetRelease(imp->target);
    IImpostorTargetSetAcquire(imp, geom, skel, position, f.x, f.y, variant);
    IImqSetTilt(imp, up, f);
    // Clearing the bound material makes the next ImpostorUpdate set the new target's material and
    // texture transform.
    imp->current = HGrMaterial();
}

int ImpostorUpdate(uint32_t id, const Vec3& viewer, float thresholdSq, uint32_t now, uint32_t flags, int* seen)
{
    ImpostorManager& m = ImpManager();
    Impostor* imp = ImpRecord(id);
    const Vec3 d = {imp->position.x - viewer.x, imp->position.y - viewer.y, imp->position.z - viewer.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const Vec2 h = IImqFacing(d.x, d.y);
    const unsigned angle = ImpostorOctant(h.x, h.y);
    uint32_t status = 0;
    const int fits = ImpostorTargetStatus(id, angle, &status);
    // A distance equal to the threshold already counts as far.
    const bool far = !(d2 < thresholdSq);
    const bool wanted = far && (status == IMP_STATUS_READY || fits);
    // A negative fade means no update has run yet: the impostor starts fully on one side instead
    // of fading in. The clamp below keeps it from becoming negative again.
    if (imp->fade < 0)
    {
        imp->fade = wanted ? IMPOSTOR_FADE_FULL : 0;
        imp->lastUpdate = now;
    }
    if (!(flags & IMPOSTOR_UPDATE_FROZEN))
    {
        // The signed difference survives a wrap of the clock: now 5 and lastUpdate 0xFFFFFFFB give
        // 10. The sum is made in 64 bits so that it can't overflow before the clamp; fade 100000
        // with delta 60000 ends at 150000 when wanted, at 40000 when not.
        const int32_t delta = (int32_t)(now - imp->lastUpdate);
        const int64_t fade = (int64_t)imp->fade + (wanted ? delta : -(int64_t)delta);
        imp->fade = (int32_t)std::clamp<int64_t>(fade, 0, IMPOSTOR_FADE_FULL);
        imp->lastUpdate = now;
    }
    // Returns with *seen untouched, though the fade above has already moved on.
    if ((flags & IMPOSTOR_UPDATE_NO_REQUEST) && !far)
        return 0;
    ImpostorTargetSet* set = m.sets[imp->target];
    ImpostorTarget& t = set->targets[angle];
    if (!(flags & IMPOSTOR_UPDATE_FROZEN) && (far || imp->fade != 0))
    {
        // The first user at a new time resets the statistics, so count and highest fade cover one
        // time value only, across the impostors sharing the set.
        if (t.lastUse != now)
        {
            t.useCount = 0;
            t.maxFade = 0;
            t.lastUse = now;
        }
        ++t.useCount;
        t.maxFade = std::max(t.maxFade, imp->fade);
    }
    *seen = 1;
    if (t.status == IMP_STATUS_NOT_AVAILABLE && !fits)
        return 0;
    if (!imp->quad)
        IImqCreateQuad(imp);
    // Capture runs only once a rectangle was allocated. t refers to the set's own entry, so a
    // material made here is seen by the next test.
    if (t.status == IMP_STATUS_NOT_AVAILABLE && ImpostorTargetAlloc(imp->target, angle))
        ImpostorCapture(imp->target, angle, set->variant);
    if (!t.mtl)
        return 0;
    if (imp->current != t.mtl)
    {
        GrModelSetMaterial(imp->quad, 0, t.mtl);
        imp->current = t.mtl;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Maps the quad's 0 to 1 onto the rectangle, shrunk by the inset on each side and with v
        // flipped. A rectangle from (0, 0) to (0.5, 0.25) gives offset (0.006, 0.994) and scale
        // (0.488, -0.238).
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {t.u0 + IMP_UV_INSET, 1 - (t.v0 + IMP_UV_INSET), 0});
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {(t.u1 - IMP_UV_INSET) - (t.u0 + IMP_UV_INSET),
                                                      -((t.v1 - IMP_UV_INSET) - (t.v0 + IMP_UV_INSET)), 1});
        GrModelSetTextureTransform(imp->quad, 0);
    }
    return 1;
}

// The fourth column of axes is ignored; the translation comes from the impostor's position.
void ImpostorSetTransform(uint32_t id, const float axes[3][4], const Vec2& viewDir, float scale)
{
    Impostor* imp = ImpRecord(id);
    GrMatrix world;
    const float p[3] = {imp->position.x, imp->position.y, imp->position.z};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            world.m[r][c] = axes[r][c];
        world.m[r][3] = p[r];
    }
    // Weight of the first tilt: with a unit view direction, (0, 1) uses only the first and (1, 0)
    // only the second.
    const float t = viewDir.y * viewDir.y;
    float first[4] = {imp->tilt[0][0], imp->tilt[0][1], imp->tilt[0][2], imp->tilt[0][3]};
    // With x and z at 0, negating y reverses the rotation, so the tilt follows the side it is seen
    // from.
    if (viewDir.y > 0)
        first[1] = -first[1];
    const float* second = imp->tilt[1];
    const float dot = first[0] * second[0] + first[1] * second[1] + first[2] * second[2] + first[3] * second[3];
    // q and -q are the same rotation; matching the signs keeps the blend from cancelling towards
    // zero.
    const float s = dot < 0 ? -1.0f : 1.0f;
    MdlQuat r = {(1 - t) * second[0] + s * t * first[0], (1 - t) * second[1] + s * t * first[1],
                 (1 - t) * second[2] + s * t * first[2], (1 - t) * second[3] + s * t * first[3]};
    const float mag = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    float k;
    if (mag >= 0.9f && mag <= 1.1f)
    {
        // Two Newton steps from 1 towards 1 / sqrt(mag), close enough only near unit length: mag
        // 0.9 gives 1.05407 against 1.05409.
        const float a = 3 - mag;
        k = (12 - a * a * mag) * a / 16;
    }
    else
        k = mag > 0 ? 1 / std::sqrt(mag) : 0;
    r = {r.x * k, r.y * k, r.z * k, r.w * k};
    float rot[3][4];
    ModelQuatToRows(r, {0, 0, 0}, rot);
    GrMatrix out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = (world.m[i][0] * rot[0][j] + world.m[i][1] * rot[1][j] + world.m[i][2] * rot[2][j]) *
                          (scale != 1.0f ? scale : 1.0f);
        out.m[i][3] = world.m[i][3];
    }
    GrMatrixSetRows(&out, out.m[0], out.m[1], out.m[2]);
    if (!imp->quad)
        IImqCreateQuad(imp);
    IGrTransformSet(GR_TRANSFORM_WORLD, out);
    GrModelSetTransform(imp->quad, 0);
}

// The two alphas add up to the whole alpha passed in: 255 at fade 75000 gives the quad 127 and the
// model 128. The part colour is set only when the quad's byte changes.
int ImpostorSetAlpha(uint32_t id, float alpha, float* modelAlpha)
{
    Impostor* imp = ImpRecord(id);
    const uint32_t quadAlpha = (uint8_t)(uint32_t)(alpha * (float)imp->fade / (float)IMPOSTOR_FADE_FULL);
    *modelAlpha = (float)(uint8_t)(uint32_t)(alpha - (float)quadAlpha);
    if (quadAlpha != imp->alpha)
    {
        imp->alpha = quadAlpha;
        if (imp->quad)
            GrModelSetPartColor(imp->quad, 0, quadAlpha << 24 | 0xFFFFFF);
    }
    return imp->fade == IMPOSTOR_FADE_FULL;
}

int32_t ImpostorGetFade(uint32_t id)
{
    return ImpRecord(id)->fade;
}

HGrModel ImpostorGetModel(uint32_t id)
{
    return ImpRecord(id)->quad;
}

void ImpostorGetTilt(uint32_t id, float first[4], float second[4])
{
    const Impostor* imp = ImpRecord(id);
    std::copy(imp->tilt[0], imp->tilt[0] + 4, first);
    std::copy(imp->tilt[1], imp->tilt[1] + 4, second);
}

void ImpostorResetForTests()
{
    ImpostorManager& m = ImpManager();
    ImpostorShutdown();
    for (Impostor*& imp : m.impostors)
    {
        if (imp)
            HandleCloseSafe(imp->quad);
        delete imp;
        imp = nullptr;
    }
    m.impostors.Clear();
    // The index is emptied before the sets it links are deleted below.
    while (ImpostorTargetSet* set = m.index.Head())
        m.index.Remove(set);
    for (ImpostorTargetSet*& set : m.sets)
    {
        delete set;
        set = nullptr;
    }
    m.sets.Clear();
    m.index.Destroy();
    m.freeImpostors.Clear();
    m.freeSets.Clear();
    for (uint32_t& c : m.counters)
        c = 0;
    m.lastCheck = 0;
    m.reorganise = false;
    m.enabled = false;
    ImpManager();
}
