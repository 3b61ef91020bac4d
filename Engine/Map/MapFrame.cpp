// The map's per-frame update and its render passes.
#include "Engine/Map/MapFrame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/MapVisDebug.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Sound/MapSounds.h"
#include "Engine/Sound/Snd.h"

#include <cmath>

namespace
{

// Drives a map through each frame: MapUpdate advances the components and stores the camera, then
// the render calls gather models from them for that stored camera. An update must therefore come
// before rendering. The reflection and extra-view passes share the record's renderModels list,
// which has to be empty when they start and is emptied again when they end. The extra view borrows
// the whole sequence for another camera and then updates once more with the saved one. The
// remaining code scales the path image into a texture laid over the terrain.
constexpr unsigned MAP_OCCLUDER_POINTS_GROWTH = 21;
// Equals 15 << 11, the value MapScaleMask reaches for full coverage, so the same-size copy and the
// scaled path agree.
constexpr uint16_t MAP_MASK_FULL = 0x7800;

void IDefaultFrameRender(unsigned count, const HGrModel* models, bool clear, uint32_t clearColor)
{
    if (clear)
        GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clearColor);
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
}

// Never null: registering null brings the default back, so MapRenderView can call it unchecked.
MapFrameRenderProc s_frameRender = IDefaultFrameRender;

bool ISameVec(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Hands the occluders near the stored eye to the graphics core.
void ISetOccluders(MapData* map)
{
    if (!map->occluders)
    {
        // Clears the set explicitly, or occluders handed over earlier would stay in force.
        GrTransformSetOccluders(0, nullptr);
        return;
    }
    TArray<Vec3> points(MAP_OCCLUDER_POINTS_GROWTH);
    unsigned count = 0;
    MapOccludersGather(map->occluders, map->cameraEye, &points, &count);
    // The gathered points form one flat array with OCCLUDER_CORNERS points per occluder; count is
    // in occluders, not points.
    GrTransformSetOccluders(count, (const Vec3(*)[OCCLUDER_CORNERS])points.Ptr());
}

void IUpdateFrustums(TArray<HGrModel>* models, unsigned first)
{
    // Touches just the models from index first onward, so those handled under another view keep
    // their result. A null list is accepted, which MapRenderScene needs when its second list is
    // absent.
    if (models && models->Count() > first)
        GrModelUpdateFrustums(models->Count() - first, models->Ptr() + first);
}

// The sky pass: the environment's models seen from the camera moved over the origin.
void ISkyPass(MapData* map, const Vec3& from, const Vec3& to, const Vec3& up, TArray<HGrModel>* models,
              bool withWater)
{
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, up);
    // Marks where the models of this pass begin. The frustum and light zone calls below apply to
    // that tail alone.
    const unsigned first = models->Count();
    MapEnvApi().render(map->environment, map->cameraEye, models);
    if (withWater)
        MapWaterApi().collectModel(map->water, models);
    // Has to run while the shifted view is still on the transform stack.
    IUpdateFrustums(models, first);
    MapEnvApi().selectLightZone(map->environment, 2);
    if (models->Count() > first)
        GrModelSetCurrentLightZone(models->Count() - first, models->Ptr() + first);
    // Goes back to zone 0 after zone 2 was selected for the models of this pass.
    MapEnvApi().selectLightZone(map->environment, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

bool IWaterInView(const MapData* map)
{
    return (map->renderFlags & MAP_RENDER_WATER_IN_VIEW) != 0;
}

unsigned ICeilPow2(unsigned v)
{
    // Values 0 and 1 give 1, an exact power stays as it is, and 100 gives 128.
    unsigned p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

} // namespace

void MapRegisterFrameRender(MapFrameRenderProc render)
{
    s_frameRender = render ? render : IDefaultFrameRender;
}

void MapUpdate(float elapsed, const Vec3& eye, const Vec3& target, const Vec3& up, Vec3* viewDirection)
{
    MapData* map = IMapRequire();
    ++map->frameCount;
    if (map->sound)
        MapSoundsUpdate(map->sound, target);

    const Vec3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    *viewDirection = length > 0 ? Vec3{d.x / length, d.y / length, d.z / length} : Vec3{0, 0, 0};

    const MapEnvServices& env = MapEnvApi();
    env.update(map->environment, map->water, elapsed, target, *viewDirection);
    const float waterZ = MapWaterApi().getSurfaceZ(map->water);
    MapShoreApi().update(map->shore, elapsed, waterZ, eye);

    uint32_t changed = 0, waterSeen = 0;
    MapVisUpdate(eye.x, eye.y, eye.z, -env.getWaterLevel(map->environment), &changed, &waterSeen);
    // Kept as a bit in the record because the scene and reflection passes read it later to decide
    // on the shore, the water and the clear.
    map->renderFlags = waterSeen ? map->renderFlags | MAP_RENDER_WATER_IN_VIEW
                                 : map->renderFlags & ~MAP_RENDER_WATER_IN_VIEW;
    const bool first = !(map->updateFlags & MAP_UPDATE_FIRST_DONE);
    // Follows MapVisUpdate so that its result does not limit the first update. MapRenderView
    // clears the first-done bit to get the same effect after a camera jump.
    if (first)
        MapVisSetAllVisible();
    if (!(map->updateFlags & MAP_UPDATE_DEVICE_RESET))
    {
        if (GrDeviceExists())
            GrDeviceReset(HGrDevice());
        // Set even if there was no device to reset, so this step is taken once per map.
        map->updateFlags |= MAP_UPDATE_DEVICE_RESET;
    }

    const EnvLightGroup* light = env.getLight(map->environment, 0);
    const Vec3 sun = env.getSunDirection(map->environment);
    MapTerrainApi().setLighting(map->terrain, light, sun);
    MapShoreApi().setLight(map->shore, light, sun);

    MapTerrainApi().update(map->terrain, eye, target, first || !changed);
    MapPropsApi().setView(map->props, eye, target, env.getDrawDistance(map->environment));
    MapZonesApi().setView(map->zones, eye, target);

    Vec3 listener = eye;
    if (!map->listenerAtEye)
    {
        // Puts the listener on the line from target to eye, MAP_LISTENER_DISTANCE from the target
        // but never behind the eye. With an eye four times that far away, back is 0.25 and the
        // listener sits a quarter of the way out. A short or zero length takes the first branch,
        // which yields the eye itself.
        const float back = length <= MAP_LISTENER_DISTANCE ? 1.0f : MAP_LISTENER_DISTANCE / length;
        listener = {target.x - d.x * back, target.y - d.y * back, target.z - d.z * back};
    }
    SndSetListener(&listener, viewDirection);
    SndUpdate();

    // Compared exactly and before the copy, so the smallest camera change marks the overlays
    // dirty. The stored camera is what the render passes use.
    if (!ISameVec(eye, map->cameraEye) || !ISameVec(target, map->cameraTarget) || !ISameVec(up, map->cameraUp))
    {
        MapOverlaysApi().setDirty(map);
        map->cameraEye = eye;
        map->cameraTarget = target;
        map->cameraUp = up;
    }
    map->updateFlags |= MAP_UPDATE_FIRST_DONE;
    if (IMapPrefDebugView() == 1)
        MapVisDebugDraw();
}

void MapRenderScene(float elapsed, TArray<HGrModel>* models, TArray<HGrModel>* other, bool* clear,
                    uint32_t* clearColor)
{
    ASSERT_TEXT(models, "models");
    ASSERT_TEXT(!clear || clearColor, "!clear || clearColor");
    MapData* map = IMapRequire();
    const float wind = MapEnvApi().getWindFactor(map->environment);
    MapPropsApi().update(map->props, 0, elapsed, map->frameCount, models, other);
    MapZonesApi().update(map->zones, 0, elapsed, wind, map->frameCount, models);
    if (map->renderFlags & MAP_RENDER_OVERLAYS)
        MapOverlaysApi().collect(map, elapsed, models);
    MapTerrainApi().collectModels(map->terrain, 0, models);
    if (IWaterInView(map))
        MapShoreApi().getModels(map->shore, models);
    const bool debugView = IMapPrefDebugView() == 1;
    if (debugView)
        MapVisDebugCollectLines(models);
    MapPathApi().collectDebugModels(map->path, models);
    if (map->occluders)
        MapOccludersCollectModels(map->occluders, models);

    ISetOccluders(map);
    // Done before the sky pass, while the normal view is current. The sky models are appended
    // afterwards and get their frustums inside ISkyPass, under its own view.
    IUpdateFrustums(models, 0);
    IUpdateFrustums(other, 0);

    const Vec3& eye = map->cameraEye;
    const Vec3& target = map->cameraTarget;
    // Only x and y are moved to the origin; z is kept. An eye at (5000, 2000, -300) looking at
    // (5010, 2000, -310) becomes (0, 0, -300) looking at (10, 0, -310).
    ISkyPass(map, {0, 0, eye.z}, {target.x - eye.x, target.y - eye.y, target.z}, map->cameraUp, models,
             IWaterInView(map));
    if (debugView)
        MapVisDebugCollectQuad(models);
    if (clear)
    {
        *clear = IWaterInView(map);
        // The color is written only when a clear is wanted, with its top byte forced to 0xFF.
        // Otherwise the caller's value stays untouched.
        if (*clear)
            *clearColor = MapEnvApi().getFogColor(map->environment) | 0xFF000000u;
    }
}

void MapRenderReflection(float elapsed, unsigned extraCount, const HGrModel* extra)
{
    MapData* map = IMapRequire();
    const MapEnvServices& env = MapEnvApi();
    if (!IWaterInView(map) || !env.getWaterFlag(map->environment))
        return;
    const uint32_t mask = env.getWaterReflectFlags(map->environment);
    const float z = MapWaterApi().getSurfaceZ(map->water);
    const Vec3& eye = map->cameraEye;
    const Vec3& target = map->cameraTarget;
    // Mirrors the height about the water surface: with the surface at z = 10, an eye at z = -90
    // moves to 2 * 10 + 90 = 110.
    const Vec3 mirroredEye = {eye.x, eye.y, 2 * z - eye.z};
    const Vec3 mirroredTarget = {target.x, target.y, 2 * z - target.z};
    // The vector (0, 0, -1) is up in these axes, where z grows downward. The mirrored views use it
    // in place of the stored camera up.
    const Vec3 down = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, mirroredEye, mirroredTarget, down);
    MapModelsApi().setView(mirroredEye, mirroredTarget);
    TArray<HGrModel>& models = map->renderModels;
    ASSERT_TEXT(!models.Count(), "!map->renderModels.Count()");

    // Level 0 reflects the sky pass alone, and level 1 adds the terrain if mask bit 2 is set.
    // Level 2 also adds the extra models for bit 0, and props and zones for bit 1. Level 3 takes
    // all of these whatever the mask says.
    const int level = IMapPrefReflections();
    if (level >= 2)
    {
        if ((mask & 1) || level == 3)
            models.Append(extra, extraCount);
        if ((mask & 2) || level == 3)
        {
            MapPropsApi().update(map->props, 1, elapsed, map->frameCount, &models, nullptr);
            MapZonesApi().update(map->zones, 1, elapsed, env.getWindFactor(map->environment), map->frameCount,
                                 &models);
        }
    }
    if ((level >= 1 && (mask & 4)) || level == 3)
        MapTerrainApi().collectModels(map->terrain, 1, &models);

    ISetOccluders(map);
    IUpdateFrustums(&models, 0);
    // Water is left out here, since this picture is made for the water itself.
    ISkyPass(map, {0, 0, 2 * z - eye.z}, {target.x - eye.x, target.y - eye.y, 2 * z - target.z}, down, &models, false);
    MapWaterApi().renderReflection(map->water, &models);
    // Empties the shared list, as MapRenderView fills it again right after this call.
    models.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapRenderView(const Vec3& eye, const Vec3& target, const Vec3& up, HGrTexture renderTarget)
{
    MapData* map = IMapRequire();
    const Vec3 savedEye = map->cameraEye, savedTarget = map->cameraTarget, savedUp = map->cameraUp;
    Vec3 direction;
    // Makes the next MapUpdate treat this camera as a first view, with everything set visible.
    map->updateFlags &= ~MAP_UPDATE_FIRST_DONE;
    MapUpdate(0, eye, target, up, &direction);
    ASSERT_TEXT(!map->renderModels.Count(), "!map->renderModels.Count()");
    const MapModelServices& models = MapModelsApi();
    models.forceAnimUpdate(true);
    models.forceFullTextures(true);
    // Must precede the scene pass: both use renderModels, and the reflection needs it empty.
    MapRenderReflection(0, 0, nullptr);
    // The reflection pass may have left the mirrored camera set as the model view, so the real one
    // is set again.
    models.setView(eye, target);
    const uint32_t savedFlags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    bool clear = false;
    uint32_t clearColor = 0;
    MapRenderScene(0, &map->renderModels, nullptr, &clear, &clearColor);
    models.forceAnimUpdate(false);
    models.forceFullTextures(false);
    if (renderTarget)
    {
        GrDeviceSetRenderTarget(HGrDevice(), renderTarget, 1, HGrTexture());
        // A texture target is cleared regardless of the clear flag; without water in view the
        // color is still the initial 0.
        GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clearColor);
        GrDeviceDrawModels(HGrDevice(), map->renderModels.Count(), map->renderModels.Ptr(), 0);
        GrDeviceFlush(HGrDevice());
        GrDeviceSetRenderTarget(HGrDevice(), HGrTexture(), 1, HGrTexture());
    }
    else
        s_frameRender(map->renderModels.Count(), map->renderModels.Ptr(), clear, clearColor);
    map->renderFlags = savedFlags;
    // The jump back to the saved camera is a first view again, so the bit is cleared before the
    // closing update. The flags are restored first, because that update works on the water bit.
    map->updateFlags &= ~MAP_UPDATE_FIRST_DONE;
    map->renderModels.SetCount(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, &direction);
}

void MapScaleMask(Coord2u src, const uint8_t* source, Coord2u dst, uint16_t* dest)
{
    // Every destination pixel's window is then no larger than a source cell, so it overlaps at
    // most two cells along each axis.
    ASSERT_TEXT(dst.x >= src.x && dst.y >= src.y, "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERT_TEXT(MathIsPow2(dst.x) && MathIsPow2(dst.y), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    if (dst.x == src.x && dst.y == src.y)
    {
        for (unsigned i = 0; i < src.x * src.y; ++i)
            dest[i] = source[i] ? MAP_MASK_FULL : 0;
        return;
    }
    // Also the size of each pixel's window in the scaled units, so sum / area is the covered
    // fraction, from 0 to 1.
    const uint64_t area = (uint64_t)src.x * src.y;
    for (unsigned py = 0; py < dst.y; ++py)
    {
        // The pixel's window in units of 1 / dst of a cell: [p src, p src + src).
        const uint64_t y0 = (uint64_t)py * src.y, y1 = y0 + src.y;
        for (unsigned px = 0; px < dst.x; ++px)
        {
            const uint64_t x0 = (uint64_t)px * src.x, x1 = x0 + src.x;
            uint64_t sum = 0;
            // Visits just the cells that overlap the window. Scaling 3 cells to 4 pixels, pixel 1
            // spans [3, 6) and cells are 4 wide, so cell 0 contributes 1 and cell 1 contributes 2.
            for (uint64_t cy = y0 / dst.y; cy < src.y && cy * dst.y < y1; ++cy)
            {
                const uint64_t a = cy * dst.y > y0 ? cy * dst.y : y0;
                const uint64_t b = (cy + 1) * dst.y < y1 ? (cy + 1) * dst.y : y1;
                for (uint64_t cx = x0 / dst.x; cx < src.x && cx * dst.x < x1; ++cx)
                {
                    const uint64_t c = cx * dst.x > x0 ? cx * dst.x : x0;
                    const uint64_t e = (cx + 1) * dst.x < x1 ? (cx + 1) * dst.x : x1;
                    sum += (uint64_t)(source[cy * src.x + cx] ? 1 : 0) * (b - a) * (e - c);
                }
            }
            const uint64_t s = 256 * sum;
            // Rounds the fraction to 256ths, then to 0 through 15. One third covered gives 85,
            // then (85 * 15 + 128) >> 8 = 5, stored as 0x2800; full coverage gives 15.
            const uint64_t level = (((s + area / 2) / area) * 15 + 128) >> 8;
            dest[py * dst.x + px] = (uint16_t)((level < 15 ? level : 15) << 11);
        }
    }
}

void MapTogglePathOverlay()
{
    MapData* map = IMapRequire();
    if (map->pathOverlay)
    {
        map->pathOverlay = 0;
        MapTerrainApi().showOverlay(map->terrain, false);
        return;
    }
    unsigned width = 0, height = 0;
    TArray<uint8_t> bytes(64);
    // Without a usable image the function returns with the overlay still off. The product is taken
    // in 64 bits so that large dimensions cannot wrap and pass the size check.
    if (!MapPathApi().getImage(map->path, &width, &height, &bytes) || !width || !height ||
        bytes.Count() < (uint64_t)width * height)
        return;
    const unsigned pw = ICeilPow2(width), ph = ICeilPow2(height);
    // Both sides become powers of two and the width is raised to at least the height: 100 by 300
    // gives 512 by 512, while 300 by 100 gives 512 by 128.
    const Coord2u dims = {pw > ph ? pw : ph, ph};
    void** bits = GrImageAlloc(GR_FORMAT_RGB565, dims, 1, nullptr);
    ASSERT_TEXT(bits, "bits");
    MapScaleMask({width, height}, bytes.Ptr(), dims, (uint16_t*)bits[0]);
    // The pixel buffer passes to the texture, so it is not freed here.
    const HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB565, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    MapTerrainApi().setOverlayTexture(map->terrain, texture);
    MapTerrainApi().showOverlay(map->terrain, true);
    HandleClose(texture);
    // Set last, so the flag reads as on only after the overlay has been shown.
    map->pathOverlay = 1;
}
