// Model placement, the model clock and views, the per-frame update, detail selection and the
// steps of ModelAnimate.
#include "Engine/Model/Impostor.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <algorithm>
#include <cmath>

// Places models in the world, keeps the shared clock and a stack of views, and brings each model's
// matrix, detail, pose and draw-list entries up to date. Placement calls record values and raise
// the dirty flag; the matrix is built on a later update. ModelFrameUpdate advances the clock, then
// ModelUpdate handles one model: IModelUpdate tries the impostor, picks the detail and either
// resubmits an unchanged model or runs ModelAnimate, which reaches linked models through
// IClkUpdateLinks. Detail is measured from the eye of the top view, so ModelSetView has to precede
// the updates that should use it.
uint32_t ModelClock = 0;
Vec3 ModelWind = {0, 0, 0};
// A nesting count moved by ModelSuspendImpostors; nonzero makes IModelUpdate skip the impostor
// test.
int32_t ModelImpostorSuspend = 0;
int32_t ModelFullDetailCount = 0;

namespace
{

constexpr uint32_t MODEL_PURGE_PERIOD = 999999;
// Both limits are squared distances for a model of size 72: 250000 is 500 squared and 1562500 is
// 1250 squared.
constexpr float MODEL_DETAIL_LEVEL2 = 250000.0f;
constexpr float MODEL_DETAIL_LEVEL3 = 1562500.0f;

uint32_t s_purgeClock = 0;

// The stack of views, never handed out empty: an empty array first gets one view with identity
// rotations, so callers can index Count() - 1.
TArray<ModelView>& IClkViews()
{
    static TLasting<TArray<ModelView>> s_modelView(2u);
    TArray<ModelView>& views = *s_modelView;
    if (!views.Count())
    {
        ModelView& v = *views.New();
        v = {};
        v.spherical[0][0] = v.spherical[1][1] = v.spherical[2][2] = 1;
        v.cylindrical[0][0] = v.cylindrical[1][1] = v.cylindrical[2][2] = 1;
    }
    return views;
}

// Compares the squared length with 1, which avoids a square root and accepts lengths from about
// 0.995 to 1.005. A NaN component fails the comparison and counts as invalid.
bool IClkAxisValid(const Vec3& v)
{
    return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f) < 0.01f;
}

uint32_t IClkSecondsToTime(float dt)
{
    const float u = dt * (float)MODEL_TIME_PER_SECOND;
    // Written as a negated test so that NaN yields 0 along with zero and negative times.
    if (!(u > 0))
        return 0;
    // Saturates before the cast, because converting an out-of-range float to an integer is
    // undefined. Fractions are dropped, so a product of 16.7 becomes 16.
    return u >= 4294967295.0f ? 0xFFFFFFFFu : (uint32_t)u;
}

void IClkSetPartsEnabled(HGrModel model, unsigned first, unsigned count, uint32_t enabled)
{
    for (unsigned i = first; i < first + count; ++i)
        GrModelSetPartEnabled(model, i, enabled);
}

} // namespace

const ModelView& ModelTopView()
{
    TArray<ModelView>& views = IClkViews();
    return views[views.Count() - 1];
}

// ---- Placement ----

void ModelPlace(CModel* model, const Vec3& position, const Vec3& forward, const Vec3& up, uint32_t flags)
{
    model->m_position = position;
    model->m_forward = forward;
    model->m_up = up;
    // The axes flag is cleared first, so the caller's flags alone decide whether the matrix uses
    // the stored axes; other flags already set survive.
    model->Flags() = (model->Flags() & ~MODEL_FLAG_AXES) | flags;
    if (model->m_impostor)
        ImpostorMove(model->m_impostor, position, forward.x, forward.y, 0, up);
}

void ModelSetPosition(HModel handle, const Vec3& position, const Vec3& forward)
{
    CModel* model = IModelFromHandle(handle);
    // A bad forward is only logged and is still stored, unlike in ModelSetPositionAndUp, which
    // substitutes defaults.
    if (!IClkAxisValid(forward))
        LogMsg(LOG_ERROR, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward.x, forward.y, forward.z);
    ModelPlace(model, position, forward, {0, 0, -1}, MODEL_FLAG_DIRTY | MODEL_FLAG_AXES);
}

int ModelSetPositionAndUp(HModel handle, const Vec3& position, const Vec3& forward, const Vec3& up)
{
    CModel* model = IModelFromHandle(handle);
    Vec3 f = forward, u = up;
    if (!IClkAxisValid(forward) || !IClkAxisValid(up))
    {
        LogMsg(LOG_ERROR, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward.x,
               forward.y, forward.z, forward.x * forward.x + forward.y * forward.y + forward.z * forward.z, up.x, up.y,
               up.z, up.x * up.x + up.y * up.y + up.z * up.z);
        // One bad axis replaces both, since a good one paired with a default might not be
        // perpendicular to it. This pair gives an unrotated matrix.
        f = {0, 1, 0};
        u = {0, 0, -1};
    }
    ModelPlace(model, position, f, u, MODEL_FLAG_DIRTY | MODEL_FLAG_AXES);
    return 0;
}

// Drops any earlier rotation: without the axes flag ModelWorldMatrix builds only scale and
// translation.
void ModelMoveTo(HModel handle, const Vec3& position)
{
    ModelPlace(IModelFromHandle(handle), position, {0, 1, 0}, {0, 0, -1}, MODEL_FLAG_DIRTY);
}

void ModelSetScale(HModel handle, float scale)
{
    ASSERT_TEXT(scale > 0, "scale>0");
    ASSERT_TEXT(scale < 10000.0f, "scale<10000.0f");
    CModel* model = IModelFromHandle(handle);
    model->m_scale = scale;
    model->Flags() |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel handle)
{
    return IModelFromHandle(handle)->m_scale;
}

// Builds the rows from the cross product of forward and up, with sign changes that make forward
// (0,1,0) and up (0,0,-1) the identity: c is then (-1,0,0) and the rows start 1,0,0, then 0,1,0,
// then 0,0,1. With the same up, forward (1,0,0) gives 0,1,0, then -1,0,0, then 0,0,1, so the
// model's y axis points along forward. The axes must be unit length and perpendicular, or the
// matrix skews or scales.
void ModelMakeWorldRows(const Vec3& p, const Vec3& u, const Vec3& f, float scale, float row0[4], float row1[4],
                        float row2[4])
{
    const Vec3 c = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float r[3][4] = {{-c.x, c.y, -c.z, p.x}, {-f.x, f.y, -f.z, p.y}, {-u.x, u.y, -u.z, p.z}};
    float* rows[3] = {row0, row1, row2};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            rows[i][j] = r[i][j] * scale;
        // The translation stays unscaled, so changing the scale does not move the model's origin.
        rows[i][3] = r[i][3];
    }
}

void ModelWorldMatrix(const CModel* model, GrMatrix* out)
{
    if (model->Flags() & MODEL_FLAG_AXES)
        ModelMakeWorldRows(model->m_position, model->m_up, model->m_forward, model->m_scale, out->m[0], out->m[1],
                           out->m[2]);
    else
    {
        const float s = model->m_scale;
        const float rows[3][4] = {{s, 0, 0, model->m_position.x}, {0, s, 0, model->m_position.y},
                                  {0, 0, s, model->m_position.z}};
        std::copy(&rows[0][0], &rows[0][0] + 12, &out->m[0][0]);
    }
    GrMatrixSetRows(out, out->m[0], out->m[1], out->m[2]);
}

void ModelApplyPlacement(CModel* model)
{
    ModelWorldMatrix(model, &model->m_world);
    IGrTransformSet(GR_TRANSFORM_WORLD, model->m_world);
    if (model->m_grModel && model->m_worldTransforms)
        GrModelSetTransform(model->m_grModel, 0);
    if (model->m_grEffectModel)
        GrModelSetTransform(model->m_grEffectModel, 0);
}

// ---- Clock and views ----

uint32_t ModelGetClock()
{
    return ModelClock;
}

// Sets the material clock too, so that both agree.
void ModelSetClockForTests(uint32_t clock)
{
    ModelClock = clock;
    ModelMtlSetClockForTests(clock);
}

void ModelFrameUpdate(float dtSeconds)
{
    const uint32_t u = IClkSecondsToTime(dtSeconds);
    // Impostors get the clock as it was before this frame's step is added.
    ImpostorFrameUpdate(ModelClock);
    ModelClock += u;
    ModelPreloadUpdate();
    s_purgeClock += u;
    // The count restarts from zero and not from the excess, so one long frame causes a single
    // purge.
    if (s_purgeClock > MODEL_PURGE_PERIOD)
    {
        s_purgeClock = 0;
        ModelPurgeExpired();
    }
    ModelTexUpdate(u);
}

void ModelSetWind(const Vec3& force)
{
    ModelWind = force;
}

Vec3 ModelGetWindForTests()
{
    return ModelWind;
}

// Calls nest and must be balanced. The returned step, 1 or -1, is what was added to the count.
int ModelSuspendImpostors(bool on)
{
    const int step = on ? 1 : -1;
    ModelImpostorSuspend += step;
    return step;
}

void ModelForceFullDetail(bool on)
{
    ModelFullDetailCount += on ? 1 : -1;
}

// Changes only the top view; views below it on the stack keep their values.
void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ)
{
    TArray<ModelView>& views = IClkViews();
    ASSERT_TEXT(views.Count(), "view");
    ModelView& v = views[views.Count() - 1];
    v.eye = {eyeX, eyeY, eyeZ};
    // A vertical direction has no horizontal part to normalize, so only the eye changes and the
    // previous rotations stay.
    if (dirX == 0 && dirY == 0)
        return;
    Vec3 d = {-dirX, -dirY, -dirZ};
    MathVec3NormalizeInPlace(&d);
    Vec2 h = {d.y, -d.x};
    MathVec2NormalizeInPlace(&h);
    // The columns are h, d and their cross product, so the spherical matrix follows the view's
    // tilt, while the cylindrical one uses h alone and turns only about z. Looking along (0,-1,0)
    // gives d (0,1,0) and h (1,0), and both matrices become the identity.
    const float sph[3][4] = {{h.x, d.x, d.z * h.y, 0}, {h.y, d.y, -h.x * d.z, 0}, {0, d.z, h.x * d.y - h.y * d.x, 0}};
    const float cyl[3][4] = {{h.x, -h.y, 0, 0}, {h.y, h.x, 0, 0}, {0, 0, 1, 0}};
    std::copy(&sph[0][0], &sph[0][0] + 12, &v.spherical[0][0]);
    std::copy(&cyl[0][0], &cyl[0][0] + 12, &v.cylindrical[0][0]);
}

void ModelPushView()
{
    TArray<ModelView>& views = IClkViews();
    // Copied to a local so that Add is not given a reference into the array it is growing.
    const ModelView top = views[views.Count() - 1];
    views.Add(top);
    ASSERT_TEXT(views.Count() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelPopView()
{
    TArray<ModelView>& views = IClkViews();
    // The bottom view must stay, so each pop needs an earlier push.
    ASSERT_TEXT(views.Count() > 1, "s_modelView.Count()");
    views.SetCount(views.Count() - 1);
}

// ---- Update ----

void ModelSelectDetail(CModel* model, uint32_t flags)
{
    if (!(model->Flags() & MODEL_FLAG_LOADED) || !model->m_grModel)
        return;
    if (!(flags & MODEL_UPDATE_NO_DETAIL))
    {
        const Vec3& eye = ModelTopView().eye;
        const Vec3 d = {eye.x - model->m_position.x, eye.y - model->m_position.y, eye.z - model->m_position.z};
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const MdlCylinder& c = model->m_skel->cylinders[0];
        const float size = std::max(c.top - c.bottom, 2.0f * c.radius);
        // Larger models keep their detail further out. At size 72 the limits fall at distances 500
        // and 1250; at size 288 they double to 1000 and 2500. A size of zero or less gives 0 and
        // so level 1.
        const float b = size > 0 ? d2 * 72.0f / size : 0.0f;
        // Levels are stored as separate bits 1, 2 and 4, not as 1, 2 and 3.
        uint32_t level = b < MODEL_DETAIL_LEVEL2 ? 1 : b < MODEL_DETAIL_LEVEL3 ? 2 : 4;
        if (ModelFullDetailCount > 0 || (model->Flags() & MODEL_FLAG_FULL_DETAIL))
            level = 1;
        if (level != (model->m_flags2 & MODEL_FLAGS2_DETAIL_MASK))
        {
            model->m_flags2 = (model->m_flags2 & ~MODEL_FLAGS2_DETAIL_MASK) | level;
            const MdlGeom* g = model->m_geom;
            const unsigned count = model->m_partCount;
            // The array holds three runs of count entries, one per level. With 5 parts, level 4
            // starts at entry 10. With fewer entries the level is recorded but the geosets stay as
            // they are.
            if (count && g->grGeosets.Count() >= 3 * count)
            {
                const unsigned index = level == 1 ? 0 : level == 2 ? 1 : 2;
                for (unsigned i = 0; i < count; ++i)
                    if (g->geosets[i].hdr.mark)
                        GrModelSetPartEnabled(model->m_grModel, i, level != 4);
                GrModelSetGeosets(model->m_grModel, count, &g->grGeosets[index * count]);
            }
            // Makes ModelAnimate take its full path, even for a model that is otherwise idle.
            model->Flags() |= MODEL_FLAG_DIRTY;
        }
    }
    const unsigned clouds = model->m_cloudParts;
    if (flags & MODEL_UPDATE_HIDE_CLOUDS)
    {
        if (!(model->m_flags2 & MODEL_FLAGS2_CLOUDS_HIDDEN))
        {
            model->m_flags2 |= MODEL_FLAGS2_CLOUDS_HIDDEN;
            // Cloud parts are numbered directly after the geoset parts, hence the start at
            // m_partCount.
            IClkSetPartsEnabled(model->m_grModel, model->m_partCount, clouds, 0);
        }
    }
    else if (model->m_flags2 & MODEL_FLAGS2_CLOUDS_HIDDEN)
    {
        model->m_flags2 &= ~MODEL_FLAGS2_CLOUDS_HIDDEN;
        IClkSetPartsEnabled(model->m_grModel, model->m_partCount, clouds, 1);
    }
    const unsigned all = model->m_partMaterials.Count();
    if ((flags & MODEL_UPDATE_HIDE_PARTS) || (model->Flags() & MODEL_FLAG_FINISHING))
    {
        if (!(model->m_flags2 & MODEL_FLAGS2_PARTS_HIDDEN))
        {
            model->m_flags2 |= MODEL_FLAGS2_PARTS_HIDDEN;
            IClkSetPartsEnabled(model->m_grModel, 0, all, 0);
        }
    }
    else if (model->m_flags2 & MODEL_FLAGS2_PARTS_HIDDEN)
    {
        model->m_flags2 &= ~MODEL_FLAGS2_PARTS_HIDDEN;
        IClkSetPartsEnabled(model->m_grModel, 0, all, 1);
    }
}

// Adds a model and its links without animating them. Zero alpha leaves out the main graphics model
// but not the effect model. The recursion has no guard against cycles, so links must form a tree.
void IModelCollectDrawn(CModel* model, TArray<HGrModel>* drawList)
{
    if (!drawList)
        return;
    if (model->m_grModel && model->m_curAlpha)
        drawList->Add(model->m_grModel);
    if (model->m_grEffectModel)
        drawList->Add(model->m_grEffectModel);
    for (ModelActionPoint& p : model->m_actionPoints)
        if (p.links)
            for (CModel* link : *p.links)
                if ((p.visible || (link->Flags() & MODEL_FLAG_LINK_ALWAYS)) && !(link->Flags() & MODEL_FLAG_LINK_PLACED))
                    IModelCollectDrawn(link, drawList);
}

uint32_t IModelUpdate(CModel* model, uint32_t u, TArray<HGrModel>* drawList, uint32_t flags)
{
    if ((model->Flags() & MODEL_FLAG_IMPOSTOR) && ImpostorIsEnabled())
    {
        if (ModelImpostorSuspend)
        {
            // Applies the target alpha directly, since the impostor test is being skipped.
            if (model->m_alpha != model->m_curAlpha)
                IModelSetAlpha(model, model->m_alpha, false);
        }
        else if (ModelImpostorTest(model, drawList, flags))
            return model->Flags();
    }
    // Runs before the redraw test because a change of level raises the dirty flag.
    ModelSelectDetail(model, flags);
    if (!(model->Flags() & MODEL_FLAGS_REDRAW))
    {
        IModelCollectDrawn(model, drawList);
        return model->Flags();
    }
    // Without a draw list only the stored matrix is refreshed and no graphics state is changed.
    if (drawList)
        ModelApplyPlacement(model);
    else
        ModelWorldMatrix(model, &model->m_world);
    return ModelAnimate(model, u, drawList, flags);
}

uint32_t ModelUpdate(HModel handle, float dtSeconds, TArray<HGrModel>* drawList, uint32_t flags)
{
    return IModelUpdate(IModelFromHandle(handle), IClkSecondsToTime(dtSeconds), drawList, flags);
}

namespace
{

// The fade-in and the applied alpha.
void IClkFade(CModel* model)
{
    if (!(model->m_flags2 & MODEL_FLAGS2_SHOWN))
    {
        model->Flags() |= MODEL_FLAG_SHOWN;
        // Materials that are ready on the first try show the model at once. Otherwise the pending
        // bit is set and this is retried on each call; the fade starts when they become ready.
        if (ModelMtlsReady(model))
        {
            model->m_fadeStart = ModelClock;
            model->m_flags2 |= MODEL_FLAGS2_SHOWN;
        }
        else
            model->m_flags2 |= MODEL_FLAGS2_FADE_PENDING;
    }
    if ((model->m_flags2 & MODEL_FLAGS2_SHOWN) && (model->m_flags2 & MODEL_FLAGS2_FADE_PENDING))
    {
        // Unsigned subtraction stays correct when the clock wraps around.
        const uint32_t elapsed = ModelClock - model->m_fadeStart;
        uint32_t alpha = model->m_alpha;
        if (elapsed < MODEL_FADE_IN)
            alpha = (uint32_t)((float)model->m_alpha * (float)elapsed / (float)MODEL_FADE_IN);
        else
            model->m_flags2 &= ~MODEL_FLAGS2_FADE_PENDING;
        if (alpha != model->m_curAlpha)
            IModelSetAlpha(model, alpha, false);
    }
    else if (model->m_alpha != model->m_curAlpha && !(model->m_impostor && ImpostorGetFade(model->m_impostor) > 0))
        IModelSetAlpha(model, model->m_alpha, false);
}

void IClkUpdateLinks(CModel* model, uint32_t u, TArray<HGrModel>* drawList, uint32_t flags)
{
    for (ModelActionPoint& p : model->m_actionPoints)
    {
        if (!p.links)
            continue;
        // Runs backwards so that unlinking entry i does not shift the entries still to be visited.
        for (unsigned i = p.links->Count(); i-- > 0;)
        {
            CModel* link = (*p.links)[i];
            if (!p.visible && !(link->Flags() & MODEL_FLAG_LINK_ALWAYS))
                continue;
            if (link->Flags() & MODEL_FLAG_LINK_PLACED)
                continue;
            uint32_t childFlags = flags;
            if ((flags & MODEL_UPDATE_HIDE_CLOUDS) && (link->m_geom->geometryFlags & 0xF2))
                childFlags |= MODEL_UPDATE_NO_DRAW;
            // Scales m_world in place, so it must hold a fresh unscaled matrix on each pass;
            // otherwise a scale of 2 would become 4 on the next. The translation column is left
            // out.
            if (link->m_scale != 1.0f)
            {
                GrMatrix scaled = link->m_world;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        scaled.m[r][c] *= link->m_scale;
                GrMatrixSetRows(&link->m_world, scaled.m[0], scaled.m[1], scaled.m[2]);
            }
            // Detail selection for the link then measures from the parent's position; drawing uses
            // m_world.
            link->m_position = model->m_position;
            IGrTransformSet(GR_TRANSFORM_WORLD, link->m_world);
            if (link->m_grModel && link->m_worldTransforms)
                GrModelSetTransform(link->m_grModel, 0);
            const unsigned before = drawList ? drawList->Count() : 0;
            ModelSelectDetail(link, childFlags);
            const uint32_t result = ModelAnimate(link, u, drawList, childFlags);
            // A one-shot that comes back without the dirty flag has finished both its sequence and
            // its clouds. ModelAnimate returns before adding such a model to the list, which the
            // assert checks.
            if ((link->Flags() & MODEL_FLAG_ONE_SHOT) && !(result & MODEL_FLAG_DIRTY))
            {
                ASSERT_TEXT(!drawList || before == drawList->Count(), "oldQueueCount==grModels->Count()");
                IModelUnlinkAt(model, &p, i);
                continue;
            }
            // Links are animated only from the parent's full path, so the parent must stay dirty
            // while a link still needs redrawing.
            if (result & MODEL_FLAGS_REDRAW)
                model->Flags() |= MODEL_FLAG_DIRTY;
        }
    }
}

} // namespace

uint32_t ModelAnimate(CModel* model, uint32_t u, TArray<HGrModel>* drawList, uint32_t flags)
{
    // A reference, so flags raised by the steps below show up in the tests and in the returned
    // value.
    uint32_t& mflags = model->Flags();
    if (mflags & MODEL_FLAG_LIVE_SOUNDS)
        ModelUpdateSoundPositions(model);
    if (!(mflags & MODEL_FLAG_LOADED) || !(mflags & (MODEL_FLAG_DIRTY | MODEL_FLAG_ANIMATED)))
    {
        if (drawList)
        {
            IGrTransformSet(GR_TRANSFORM_WORLD, model->m_world);
            if (model->m_grModel && model->m_worldTransforms)
                GrModelSetTransform(model->m_grModel, 0);
            IModelCollectDrawn(model, drawList);
        }
        return mflags;
    }
    // Cleared before the work, so a flag raised by a later step asks for another full pass.
    // Without a draw list it stays set for the next drawn update.
    if (drawList)
        mflags &= ~MODEL_FLAG_DIRTY;
    const float w = ModelAdvanceSequences(model, u);
    if ((mflags & MODEL_FLAG_ONE_SHOT) && !(mflags & MODEL_FLAG_DIRTY))
    {
        // The sequence has ended, but live clouds keep the one-shot going; the flag raised below
        // tells IClkUpdateLinks not to unlink it.
        IModelGetCloudLife(model, 1);
        if (!(mflags & MODEL_FLAG_CLOUDS_ALIVE))
            return mflags;
        mflags |= MODEL_FLAG_DIRTY;
    }
    // Sequences have advanced by now, but fading, posing, effects and links wait for an update
    // that draws.
    if (!drawList)
        return mflags;
    IClkFade(model);
    // Nothing is submitted until IClkFade has found the materials ready.
    if (!(flags & MODEL_UPDATE_NO_DRAW) && (model->m_flags2 & MODEL_FLAGS2_SHOWN))
    {
        if (model->m_grModel && model->m_curAlpha)
            drawList->Add(model->m_grModel);
        if (model->m_grEffectModel)
            drawList->Add(model->m_grEffectModel);
    }
    ModelPoseNodes(model, w);
    mflags |= MODEL_FLAG_POSED;
    ModelAnimateColors(model);
    ModelAnimateMaterials(model);
    ModelAnimateVisibility(model);
    if (ModelAnimateClouds(model, u))
        mflags |= MODEL_FLAG_CLOUDS_ALIVE;
    else
        mflags &= ~MODEL_FLAG_CLOUDS_ALIVE;
    ModelStepCloths(model, u, !(flags & MODEL_UPDATE_NO_DETAIL));
    ModelAnimateLightnings(model, u);
    ModelAnimateStreaks(model, u);
    ModelAnimateLights(model);
    IClkUpdateLinks(model, u, drawList, flags);
    return mflags;
}

void ModelResetForTests()
{
    // No model may be alive, since the shared state is about to be reset.
    ASSERT_TEXT(!ModelGetLiveCount(), "!ModelLiveCount");
    ImpostorResetForTests();
    ModelSharedResetForTests();
    ModelTexResetForTests();
    ModelMtlSetClockForTests(0);
    TArray<ModelView>& views = IClkViews();
    views.SetCount(0);
    // Called for its side effect: the emptied stack gets its identity view back.
    IClkViews();
    ModelClock = 0;
    s_purgeClock = 0;
    ModelWind = {0, 0, 0};
    ModelImpostorSuspend = 0;
    ModelFullDetailCount = 0;
}
