// The doll backdrop: its ring model and the smoothing of its colour.
#include "Vy/Ui/Hud/GmDollBackdrop.h"

#include "Vy/Ui/UiDraw.h"

#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"

namespace
{

// Builds the textured ring that stands behind the doll and eases its four colour channels towards
// their goals. Creation picks a material, builds the cylinder model with it and returns a record
// that owns the model; GmDollBackdropDestroy releases both. A tint sets goals, and the channels
// move towards them only as GmDollBackdropStep is called with the frame time.
constexpr uint32_t BACKDROP_MATERIAL_FLAGS = 0x20003E0;

HGrTexture ILoad(uint32_t fileId)
{
    char16_t name[UI_ART_NAME_CHARS];
    return GrTextureCreateFromFile(UiArtName(fileId, name), 0);
}

HGrMaterial IEffectMaterial(HGrTexture first, HGrTexture second)
{
    const int32_t passOps[3] = {7, 4, 4};
    const uint32_t stageCounts[3] = {1, 1, 1};
    const uint32_t stageArgs[3] = {9, 0x109, 0x312};
    const HGrTexture textures[3] = {first, second, second};
    const int32_t colorOps[3] = {0, 0xD, 0xD};
    const int32_t alphaOps[3] = {0, 0, 0xD};
    const uint32_t texFlags[3] = {0x600, 0xE00, 0xE00};
    const int32_t texArray[3] = {0, 0, 0};
    const int32_t texTransform[3] = {-1, 0, 1};
    return GrMaterialCreatePasses(3, passOps, stageCounts, 3, stageArgs, textures, colorOps,
                                  alphaOps, texFlags, texArray, texTransform, BACKDROP_MATERIAL_FLAGS, 0);
}

HGrMaterial ILayerMaterial(HGrTexture first, HGrTexture second)
{
    const HGrTexture textures[3] = {first, second, second};
    const int32_t texOps[3] = {0, 4, 4};
    const uint32_t texFlags[3] = {0x600, 0xE1A, 0xE1A};
    const int32_t texArray[3] = {0, 0, 0};
    const int32_t texTransform[3] = {-1, 0, 1};
    return GrMaterialCreate(3, textures, texOps, texFlags, texArray, texTransform, BACKDROP_MATERIAL_FLAGS, 1);
}

} // namespace

void GmDollBackdropSmooth(float smoothTime, float goal, float dt, float* current, float* velocity)
{
    // smoothTime must not be zero. k approximates exp(-x) with a cubic, so a long frame cannot
    // overshoot wildly. From rest at 0 towards 255 with smoothTime 0.25 and dt 0.125, x is 1 and k
    // 0.375: the channel reaches 63.75 with velocity 765. With dt 0 nothing changes.
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float d = *current - goal;
    const float t = (*velocity + omega * d) * dt;
    *current = goal + (d + t) * k;
    *velocity = (*velocity - omega * t) * k;
}

GmDollBackdrop* GmDollBackdropCreate(uint32_t kind)
{
    // sortOrder starts at 1, the value ILayerMaterial passes; only an accepted effect material
    // lowers it to 0.
    GmDollBackdrop* b = new GmDollBackdrop{1.0f, {}, {}, {}, {}, 1.0f, 0, kind, 1};
    const HGrTexture first = ILoad(GM_DOLL_BACKDROP_ART_1);
    const HGrTexture second = ILoad(GM_DOLL_BACKDROP_ART_2);
    HGrMaterial material = {};
    if (kind)
    {
        material = IEffectMaterial(first, second);
        // A refused material is closed and its handle emptied, which is what sends the code into
        // the fallback below.
        if (material && !GrDeviceValidateMaterial(HGrDevice(), material))
        {
            HandleClose(material);
            material = {};
        }
        if (material)
            b->sortOrder = 0;
    }
    if (!material)
        material = ILayerMaterial(first, second);
    // The textures are closed only after both attempts, since the fallback material is made from
    // the same two handles.
    HandleCloseSafe(first);
    HandleCloseSafe(second);
    const Vec2 centre = {0, 0};
    const float span[2] = {GM_DOLL_BACKDROP_HALF_HEIGHT, -GM_DOLL_BACKDROP_HALF_HEIGHT};
    b->model = GrBuildCylinderModel(&centre, GM_DOLL_BACKDROP_RADIUS, span, GM_DOLL_BACKDROP_RINGS,
                                    material);
    HandleCloseSafe(material);
    // Without a model the record is still returned, so users of the backdrop have to expect an
    // empty model handle.
    if (b->model)
    {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(b->model, 0);
    }
    b->smoothTime = 0.25f;
    return b;
}

void GmDollBackdropDestroy(GmDollBackdrop* backdrop)
{
    if (!backdrop)
        return;
    HandleCloseSafe(backdrop->model);
    delete backdrop;
}

void GmDollBackdropStep(GmDollBackdrop* backdrop, float dt)
{
    for (unsigned i = 0; i < 4; ++i)
        GmDollBackdropSmooth(backdrop->smoothTime, backdrop->goals[i], dt, &backdrop->channels[i],
                             &backdrop->velocities[i]);
}

// The bytes keep their 0..255 scale. Without `immediate` the velocities stay as they are, so a new
// goal in mid-movement bends the motion instead of restarting it.
void GmDollBackdropSetTint(GmDollBackdrop* backdrop, const uint8_t tint[4], bool immediate)
{
    for (unsigned i = 0; i < 4; ++i)
    {
        backdrop->goals[i] = tint[i];
        if (immediate)
        {
            backdrop->channels[i] = tint[i];
            backdrop->velocities[i] = 0;
        }
    }
}
