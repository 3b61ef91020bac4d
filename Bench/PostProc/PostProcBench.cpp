// Post-processing and the environment's frame. PostProcFrame: frames per second of a 640 x 480
// scene (400 textured boxes standing on a ground that fills the lower part of the view) drawn through the graphics core and the OpenGL ES 3 back end on
// llvmpipe (a pbuffer), with every effect the device takes on (bloom, motion blur, colour,
// overlay) against the same scene drawn directly; the ratio is on / off. EnvFrame: the CPU side
// of one frame of the environment blend, the water update and the post-processing update, with
// the effects on (water technique 4, bloom, tint and motion fading) against off (water hidden,
// nothing animating); frames per second, the reciprocal of microseconds per frame.
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Services/PostProc/PostProc.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/PropScope.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <vector>

namespace
{

constexpr uint32_t BENCH_WIDTH = 640, BENCH_HEIGHT = 480;

struct IScene
{
    InteractivePropScope scope;
    HGrDevice device;
    std::vector<HGrModel> boxes;

    IScene()
    {
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
        device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        if (!device)
            return;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, BENCH_WIDTH);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, BENCH_HEIGHT);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 200, 4.0f / 3, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -30, 10}, {0, 40, 0}, {0, 0, 1});
        const uint32_t color = 0xFFC08040;
        const HGrTexture texture = GrTextureCreateSolidColor(&color);
        const int32_t op = GR_TEXOP_LOAD;
        const HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        const Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
        const HGrGeoset box = GrBuildBox(&lo, &hi);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
            {
                HGrModel model = GrModelCreate(1, &box, &material, nullptr, nullptr);
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                GrTransformTranslate(GR_TRANSFORM_WORLD, {(float)(x - 10) * 4, (float)y * 4, 0});
                GrModelSetTransform(model, 0);
                GrModelUpdateFrustum(model);
                boxes.push_back(model);
            }
        // The ground: one box flattened under the rows.
        HGrModel ground = GrModelCreate(1, &box, &material, nullptr, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleVector(GR_TRANSFORM_WORLD, {400, 400, 0.5f});
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, -3});
        GrModelSetTransform(ground, 0);
        GrModelUpdateFrustum(ground);
        boxes.push_back(ground);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        HandleClose(box);
        HandleClose(material);
        HandleClose(texture);
    }
    ~IScene()
    {
        PostProcShutdown();
        for (HGrModel& m : boxes)
            HandleClose(m);
        if (device)
            HandleClose(device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
    }
    void Frame()
    {
        TArray<HGrModel> models;
        for (HGrModel m : boxes)
            models.Add(m);
        const uint32_t clear = 0xFF202830;
        PostProcUpdate(1.0f / 60);
        PostProcRenderFrame(&models, nullptr, 1, &clear);
        GrDevicePresent(device);
        glFinish();
    }
};

void IEffectsOn()
{
    PostProcSetEnabled(0x7F);
    PostProcSetBloom(0.8f, 0);
    PostProcSetTintBase(0.2f, 0xFF80A0C0, 0.7f);
    PostProcFadeIn(0.01f);
    PostProcSetMotionBlurTarget(0.4f, 1.1f);
}

void IEffectsOff()
{
    PostProcResetEffects();
    PostProcSetBloom(0, 0);
}

void PostProcFrame(benchmark::State& state)
{
    IScene scene;
    if (!scene.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    // A frame of each first: shaders compiled and surfaces made before the clock runs.
    IEffectsOn();
    scene.Frame();
    IEffectsOff();
    scene.Frame();
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS,
        [&]
        {
            IEffectsOn();
            scene.Frame();
        },
        [&]
        {
            IEffectsOff();
            scene.Frame();
        });
}
BENCHMARK(PostProcFrame)->UseManualTime()->MinTime(3.0);

void EnvFrame(benchmark::State& state)
{
    IScene scene; // the water reads the device's metrics
    if (!scene.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    Environment* env = EnvCreate({0, 0, 6144, 6144});
    MapWater* waterOn = MapWaterCreateEmpty();
    MapWater* waterOff = MapWaterCreateEmpty();
    WaterParams on = MapWaterGetDefaultParams();
    on.specular = 1;
    WaterParams off = MapWaterGetDefaultParams();
    off.absorption[3] = off.tint[3] = 0;
    const uint8_t sun[3] = {255, 240, 220};
    float t = 0;
    uint32_t reflect = 0;
    const auto frame = [&](MapWater* water, const WaterParams& params)
    {
        t += 1.0f / 60;
        const Vec3 focus = {3000 + 50 * t, 3000, 0};
        EnvUpdate(env, 1.0f / 60, focus, {0, 1, 0});
        MapWaterUpdate(water, 1.0f / 60, {focus.x, focus.y, -200}, {0, 0.6f, 0.8f}, sun, params, &reflect);
        PostProcUpdate(1.0f / 60);
        benchmark::DoNotOptimize(reflect);
    };
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS,
        [&]
        {
            IEffectsOn();
            frame(waterOn, on);
        },
        [&]
        {
            IEffectsOff();
            frame(waterOff, off);
        });
    MapWaterDestroy(waterOn);
    MapWaterDestroy(waterOff);
    EnvDestroy(env);
    PostProcShutdown();
}
BENCHMARK(EnvFrame)->UseManualTime();

} // namespace
