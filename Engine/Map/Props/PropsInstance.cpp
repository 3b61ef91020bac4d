// One prop: placement, its model made on first sight, animation and occlusion fading.
#include "Engine/Map/Props/Props.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc/PostProc.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Time-step factors of successive props, so that equal neighbours do not animate in step.
constexpr float PROPS_ANIM_FACTORS[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
// Has to match the length of the table above, as both the modulo and the wrap in PropsAnimate rely
// on it.
constexpr unsigned PROPS_ANIM_FACTOR_COUNT = 7;

// Null selects IPropsModelBounds. Bounds are read once per model file, so a later change does not
// affect files already read.
PropsBoundsProc s_boundsSource = nullptr;

void IPropsModelBounds(HModel model, float* radius, float* top, float* bottom)
{
    ModelGetCylinder(model, 0, radius, top, bottom);
}

// Props of the same file share one PropModelData, so bounds read for one serve the others. The map
// owns it through a unique_ptr, which keeps the returned pointer valid while the map grows.
PropModelData* IPropsGetModelData(Props* props, const char16_t* fileName)
{
    auto found = props->modelData.find(fileName);
    if (found != props->modelData.end())
        return found->second.get();
    auto data = std::make_unique<PropModelData>();
    data->fileName = fileName;
    // Taken before the move below, which leaves `data` empty.
    PropModelData* result = data.get();
    props->modelData.emplace(data->fileName, std::move(data));
    return result;
}

// The slot whose texture colour work applies to: 2, else 1; false when both are empty.
bool IPropsColorSlot(HModel model, unsigned* slot, HGrTexture* texture, uint32_t* fromSlot2)
{
    // On true the caller receives a texture handle that it has to close.
    ModelGetTexture(model, 2, texture, nullptr);
    if (*texture)
    {
        *slot = 2;
        *fromSlot2 = 1;
        return true;
    }
    ModelGetTexture(model, 1, texture, nullptr);
    if (*texture)
    {
        *slot = 1;
        *fromSlot2 = 0;
        return true;
    }
    return false;
}

// Mode 5 works through the material mode and gets debug display 0 from PropsVisEffect. Undoing the
// material mode is left to PropsApplyVisMode, which knows the old mode.
void IPropsApplyEffect(Prop* prop, unsigned visMode)
{
    ASSERT_TEXT(prop->model, "prop->model");
    if (visMode == 5)
        ModelSetMaterialMode(prop->model, 2);
    ModelSetDebugDisplay(prop->model, PropsVisEffect(visMode, prop->flags));
}

} // namespace

void PropsSetBoundsSource(PropsBoundsProc proc)
{
    s_boundsSource = proc;
}

// Modes 0 to 2 depend on the prop's flags, and mode 2 needs both flags clear: a prop with only
// PROP_FLAG_NO_COLLISION gets 1 in mode 1 but 0 in mode 2. Modes 3 and 4 ignore the flags, and
// other modes give 0.
uint32_t PropsVisEffect(unsigned visMode, uint32_t flags)
{
    switch (visMode)
    {
    case 0:
        return flags & PROP_FLAG_NO_COLLISION ? 0 : 2;
    case 1:
        return flags & PROP_FLAG_NO_VIS_EFFECT ? 0 : 1;
    case 2:
        return flags & (PROP_FLAG_NO_COLLISION | PROP_FLAG_NO_VIS_EFFECT) ? 0 : 3;
    case 3:
        return 9;
    case 4:
        return 10;
    default:
        return 0;
    }
}

// Creates a prop from a bloated record without its model, which PropsBindModel makes later. The
// name index at offset 0 is already resolved by the caller, who also puts the prop into propArray.
Prop* PropsAddProp(Props* props, uint32_t index, const char16_t* fileName, const uint8_t* record)
{
    ASSERT_TEXT(props, "props");
    Prop* prop = new Prop;
    prop->index = index;
    std::memcpy(&prop->position, record + 2, 12);
    std::memcpy(&prop->up, record + 14, 12);
    std::memcpy(&prop->forward, record + 26, 12);
    std::memcpy(&prop->scale, record + 38, 4);
    float radius = 0;
    std::memcpy(&radius, record + 42, 4);
    prop->flags = record[46];
    prop->modelData = IPropsGetModelData(props, fileName);
    // A stored radius of 0 means unknown. If another prop of the file has been bound, its bounds
    // serve: model radius 30 at scale 2 gives 60.
    if (radius == 0)
        radius = prop->modelData->radius * prop->scale;
    if (!(radius > 0))
        radius = PROPS_UNBOUND_RADIUS;
    if (prop->flags & PROP_FLAG_ALWAYS_VISIBLE)
        props->alwaysVisible.Add(prop);
    else
        PartitionUpdateCircle(&props->partition, prop, {prop->position.x, prop->position.y}, radius);
    return prop;
}

// Makes the prop's model, called from both animate passes when a listed prop has none. State held
// on the prop, such as sequence, colour work and scale, is applied here because there was no model
// to take it before.
void PropsBindModel(Props* props, Prop* prop)
{
    ASSERT_TEXT(prop->modelData, "prop->modelData");
    HGrTexture textures[PROPS_BLIT_SLOTS] = {};
    if (!prop->textureName.empty())
        textures[3] = GrTextureCreateFromFile(prop->textureName.c_str(), 0);
    if (prop->flags & PROP_FLAG_CUBE_MAP)
    {
        // Cube and flat textures share one handle table and access key.
        const HGrTextureCube cube = MapCubeMapFindNearest(prop->position);
        // Duplicated so that this function owns a reference to close at the end, as it does for
        // the texture loaded from a file.
        if (cube)
            textures[4] = HGrTexture(HandleDuplicate(cube.rec));
    }
    if (prop->flags & PROP_FLAG_SCENE_SURFACE)
    {
        const HGrTexture surface = PostProcGetSurface(POST_SURFACE_SCENE);
        if (surface)
            textures[5] = HandleDuplicate(surface);
    }
    // The shift moves the variant bit three places up into the model's creation flags, so the
    // value of PROP_FLAG_MODEL_VARIANT is tied to that flag.
    prop->model = ModelCreateFromFile(prop->modelData->fileName.c_str(), prop->position,
                                      (prop->flags & PROP_FLAG_MODEL_VARIANT) << 3, textures);
    ModelPlaySequenceById(prop->model, MdlSeqId{prop->sequenceId}, prop->sequenceFlags);
    // Index 0 means none in both fields. A callback takes precedence, and the colour adjustment is
    // then not applied.
    if (prop->textureCallback)
        PropsApplyTextureCallback(props, prop);
    else if (prop->colorAdjust)
        PropsApplyColorAdjust(props, prop);
    if (prop->flags & (PROP_FLAG_ALWAYS_VISIBLE | PROP_FLAG_HAS_ID))
        ModelSetImpostorDistance(prop->model, std::numeric_limits<float>::infinity());
    // The new model has missed earlier changes of the display mode, so the current one is applied
    // now.
    IPropsApplyEffect(prop, props->visMode);
    // Drops the references created or duplicated above; slots left empty are skipped.
    for (HGrTexture& t : textures)
        if (t)
            HandleClose(t);

    PropModelData* data = prop->modelData;
    // The first bound prop of a file reads the bounds for its other props too. The no-fade flag is
    // shared the same way.
    if (!(data->flags & PROP_MODEL_BOUNDS_READ))
    {
        data->flags |= PROP_MODEL_BOUNDS_READ;
        (s_boundsSource ? s_boundsSource : IPropsModelBounds)(prop->model, &data->radius, &data->top,
                                                              &data->bottom);
        if (ModelGetDataFlags(prop->model) & 0x40)
            data->flags |= PROP_MODEL_NO_FADE;
    }
    ModelSetPositionAndUp(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    PartitionUpdateCircle(&props->partition, prop, {prop->position.x, prop->position.y}, data->radius * prop->scale);
    ModelSetLayer(prop->model, 3);
}

// Applies the prop's five stored parameters to the texture in slot 2, or else slot 1. Needs a
// bound model; without a texture in either slot it does nothing.
void PropsApplyColorAdjust(Props* props, Prop* prop)
{
    ASSERT_TEXT(prop->model, "prop->model");
    unsigned slot = 0;
    uint32_t fromSlot2 = 0;
    HGrTexture texture;
    if (!IPropsColorSlot(prop->model, &slot, &texture, &fromSlot2))
        return;
    ModelResetBlitTexture(prop->model, slot);
    ASSERT_TEXT(prop->colorAdjust < props->colorAdjusts.Count(), "index < m_count");
    const float* p = props->colorAdjusts[prop->colorAdjust].params;
    GrTextureAdjust(texture, p[0], p[1], p[2], p[3], p[4]);
    HandleClose(texture);
}

// Hands the texture to the registered callback together with its user value and 1 if it came from
// slot 2, else 0. The handle is closed right after the call, so a callback that wants to keep it
// needs its own duplicate.
void PropsApplyTextureCallback(Props* props, Prop* prop)
{
    ASSERT_TEXT(prop->model, "prop->model");
    unsigned slot = 0;
    uint32_t fromSlot2 = 0;
    HGrTexture texture;
    if (!IPropsColorSlot(prop->model, &slot, &texture, &fromSlot2))
        return;
    ModelResetBlitTexture(prop->model, slot);
    ASSERT_TEXT(prop->textureCallback < props->textureCallbacks.Count(), "index < m_count");
    const PropTextureCallback& entry = props->textureCallbacks[prop->textureCallback];
    if (entry.callback)
        entry.callback(texture, entry.userValue, fromSlot2);
    HandleClose(texture);
}

// The old mode is undone before the new one is applied. In the reverse order, a change from 5 to 5
// would end with material mode 0 instead of 2.
void PropsApplyVisMode(Prop* prop, unsigned newMode, unsigned oldMode)
{
    ASSERT_TEXT(prop, "prop");
    ASSERT_TEXT(prop->model, "prop->model");
    if (oldMode == 5)
        ModelSetMaterialMode(prop->model, 0);
    IPropsApplyEffect(prop, newMode);
}

// Advances the props of firstList, binding models on first sight, and gathers what they draw.
// Props with PROP_FLAG_SCENE_SURFACE are also listed in `other` when it is given.
void PropsAnimate(Props* props, float dt, uint32_t frameId, TArray<HGrModel>* models, TArray<HGrModel>* other)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(models, "models");
    // A prop whose drawStamp equals this value was handled by the latest call.
    ++props->drawStamp;
    props->grModels.SetCount(0);
    // The starting factor moves on with the frame number. Frame 9 starts at index 2, so the first
    // prop gets 1.01 and the second 1.05; in frame 10 the first gets 1.05. Over seven frames a
    // fixed place in the list meets each factor once, so no prop there runs ahead for good.
    unsigned k = frameId % PROPS_ANIM_FACTOR_COUNT;
    for (Prop* prop : props->firstList)
    {
        if (!prop->model)
            PropsBindModel(props, prop);
        // grIndex and grCount mark the prop's part of grModels. The array is emptied at the next
        // call, so the range holds only until then.
        prop->grIndex = props->grModels.Count();
        // A prop already advanced this frame gets no more time, but the update still has to run to
        // collect its draw models.
        const float elapsed = prop->lastFrame == frameId ? 0 : dt * PROPS_ANIM_FACTORS[k];
        ModelUpdate(prop->model, elapsed, &props->grModels, 0);
        k = k + 1 == PROPS_ANIM_FACTOR_COUNT ? 0 : k + 1;
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frameId;
        prop->drawStamp = props->drawStamp;
        // Has to come after grCount is set, because the occlusion test goes through the prop's
        // draw models.
        PropsUpdateOpacity(props, dt, prop);
        models->Append(props->grModels.Ptr() + prop->grIndex, prop->grCount);
        if (other && (prop->flags & PROP_FLAG_SCENE_SURFACE))
            other->Append(props->grModels.Ptr() + prop->grIndex, prop->grCount);
    }
}

// Advances the props of secondList, without factors or fading, and appends straight to `models`.
// It shares lastFrame with PropsAnimate, so whichever pass meets a prop first in a frame spends
// the time.
void PropsAnimateSecond(Props* props, float dt, uint32_t frameId, TArray<HGrModel>* models)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(models, "models");
    for (Prop* prop : props->secondList)
    {
        if (!prop->model)
            PropsBindModel(props, prop);
        ModelUpdate(prop->model, prop->lastFrame == frameId ? 0 : dt, models, MODEL_UPDATE_NO_DETAIL);
        prop->lastFrame = frameId;
    }
}

// Fades out a prop that stands between the eye and its target, and brings it back once the view is
// clear. Short delays in both directions keep the opacity from flickering.
void PropsUpdateOpacity(Props* props, float dt, Prop* prop)
{
    bool occluding = false;
    const PropModelData* data = prop->modelData;
    if (!props->occlusionFadeOff && !(data->flags & PROP_MODEL_NO_FADE) && data->top > PROPS_FADE_MIN_TOP)
    {
        // PropsSetView keeps a unit direction (the last one when the eye sits on the target).
        const Vec3& u = props->viewDir;
        const float lengthSq = u.x * u.x + u.y * u.y + u.z * u.z;
        ASSERT_TEXT(lengthSq >= 0.8f && lengthSq <= 1.2f, "Props::UpdateOpacity");
        const Circle circle = {prop->position.x, prop->position.y, data->radius};
        float t0 = 0, t1 = 0;
        // A cheap test in the plane comes first: the draw models are tried against the ray only if
        // the line of sight crosses the prop's circle.
        if (MathSegmentCircle2d(circle, {props->eye.x, props->eye.y}, {props->eyeToTarget.x, props->eyeToTarget.y},
                                &t0, &t1))
        {
            for (uint32_t i = 0; i < prop->grCount && !occluding; ++i)
            {
                // Passed by address, so it is set anew for each draw model. The loop ends at the
                // first hit.
                float dist = props->viewDistance;
                occluding = GrModelIntersectRay(props->grModels[prop->grIndex + i], &props->eye, &u, 0, &dist, 0) != 0;
            }
        }
    }

    const float before = prop->opacity;
    if (occluding)
    {
        // While the prop occludes, the timer runs down first and the opacity falls only from the
        // update after it reaches 0. fmax clamps to exactly 0, which makes the equality test
        // reliable.
        if (prop->fadeTimer == 0)
            prop->opacity = std::fmax(prop->opacity - PROPS_FADE_OUT_RATE * dt, PROPS_FADE_FLOOR);
        else
            prop->fadeTimer = std::fmax(prop->fadeTimer - dt, 0.0f);
    }
    else if (prop->fadeTimer < PROPS_FADE_RETURN_WAIT)
        prop->fadeTimer = std::fmin(prop->fadeTimer + dt, PROPS_FADE_RETURN_WAIT);
    else
    {
        // Reached once the view has been clear until the timer filled up. At full opacity the
        // timer is set to PROPS_FADE_DELAY, the time the next occlusion has to last before fading
        // starts again.
        prop->opacity += PROPS_FADE_IN_RATE * dt;
        if (prop->opacity >= 1.0f)
        {
            prop->opacity = 1.0f;
            prop->fadeTimer = PROPS_FADE_DELAY;
        }
    }
    // The model is touched only when the opacity changed. Opacity 0.2 becomes alpha 51.
    if (prop->opacity != before && prop->model)
        ModelSetAlpha(prop->model, MathRoundU(prop->opacity * 255));
}
