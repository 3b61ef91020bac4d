// The water on the recording back end: the technique each device and look gets, the reflection
// target's size (none on tiny back buffers), hiding, rebuilds, the chunk payload and noise names,
// the noise animation and the waves.
#include "Engine/Map/Water/MapWater.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <array>
#include <cmath>
#include <string>

namespace
{

constexpr uint32_t kGlesCaps = 0x07B3C1F1;
const uint8_t kSun[3] = {255, 255, 255};

class MapWaterTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        Device(1920, 1080, kGlesCaps);
    }
    void TearDown() override
    {
        MapWaterDestroy(m_water);
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }
    void Device(uint32_t width, uint32_t height, uint32_t caps, uint32_t memory = 0x8000000)
    {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, 25, memory);
    }
    uint32_t Update(const WaterParams& params, float dt = 0.1f)
    {
        uint32_t reflect = 7;
        MapWaterUpdate(m_water, dt, {0, 0, -100}, {0, 0.6f, 0.8f}, kSun, params, &reflect);
        return reflect;
    }

    HGrDevice m_device;
    MapWater* m_water = nullptr;
};

} // namespace

TEST_F(MapWaterTest, TechniqueFollowsTheLookAndTheDevice)
{
    const struct
    {
        uint32_t caps;
        float fresnel, specular, pattern2;
        uint32_t technique;
    } cases[] = {
        {kGlesCaps, 0.5f, 0, 1, 3},          // fresnel asks for 3
        {kGlesCaps, 0.5f, 1, 1, 4},          // and specular for 4
        {kGlesCaps, 0, 0, 1, 2},             // a second pattern asks for 2
        {kGlesCaps, 0, 0, 0, 1},             // fresnel 0 and no second pattern: 1
        {kGlesCaps & ~0x100000u, 0.5f, 1, 1, 0}, // no multitexture: 0
        {kGlesCaps & ~0x8000u, 0.5f, 0, 1, 2},   // no shaders: the next allowed one
        {kGlesCaps & ~0x2000000u, 0.5f, 1, 0, 2},
        {kGlesCaps | 0x200, 0.5f, 1, 1, 4},  // programmable materials
    };
    for (const auto& c : cases)
    {
        MapWaterDestroy(m_water);
        m_water = MapWaterCreateEmpty();
        Device(1920, 1080, c.caps);
        WaterParams params = MapWaterGetDefaultParams();
        params.fresnel = c.fresnel;
        params.specular = c.specular;
        params.pattern2Scale = c.pattern2;
        const uint32_t reflect = Update(params);
        EXPECT_EQ(MapWaterGetTechnique(m_water), c.technique) << std::hex << c.caps << " " << c.fresnel;
        EXPECT_EQ(reflect, c.technique ? 1u : 0u);
    }
}

TEST_F(MapWaterTest, ReflectionTargetSize)
{
    const struct
    {
        uint32_t width, height, quality, w, h;
    } cases[] = {
        {1920, 1080, 1, 1024, 512}, {1920, 1080, 0, 512, 256}, {640, 480, 1, 512, 256}, {800, 100, 1, 512, 64},
        {100, 3, 1, 16, 2},         {2, 2, 1, 2, 2},           {1, 480, 1, 0, 0},       {640, 1, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        uint32_t w = 7, h = 7;
        MapWaterReflectionSize(c.width, c.height, c.quality, &w, &h);
        EXPECT_EQ(w, c.w) << c.width << "x" << c.height << " " << c.quality;
        EXPECT_EQ(h, c.h) << c.width << "x" << c.height << " " << c.quality;
    }

    // High quality needs 64 MB of video memory.
    m_water = MapWaterCreate(0, nullptr, nullptr);
    ASSERT_EQ(MapWaterGetReflectQuality(m_water), 1u);
    Device(1920, 1080, kGlesCaps, 0x3FFFFFF);
    Update(MapWaterGetDefaultParams());
    uint32_t w, h;
    MapWaterGetReflectionSize(m_water, &w, &h);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 256u);
}

TEST_F(MapWaterTest, TinyBackBuffersGetNoReflection)
{
    m_water = MapWaterCreateEmpty();
    Device(1, 1, kGlesCaps);
    EXPECT_EQ(Update(MapWaterGetDefaultParams()), 0u);
    EXPECT_EQ(MapWaterGetTechnique(m_water), 0u);
    m_recorder->TakeDump();
    MapWaterRenderReflection(m_water, 0, nullptr);
    EXPECT_EQ(m_recorder->TakeDump().find("SET_RENDER_TARGET"), std::string::npos);

    // Grown again, the water reflects.
    Device(640, 480, kGlesCaps);
    MapWaterSetReflectQuality(m_water, 1);
    EXPECT_EQ(Update(MapWaterGetDefaultParams()), 1u);
    EXPECT_EQ(MapWaterGetTechnique(m_water), 3u);
}

TEST_F(MapWaterTest, BothAlphasZeroHideTheWater)
{
    m_water = MapWaterCreateEmpty();
    WaterParams params = MapWaterGetDefaultParams();
    params.absorption[3] = 0;
    params.tint[3] = 0;
    EXPECT_EQ(Update(params), 0u);
    EXPECT_FALSE(MapWaterIsEnabled(m_water));
    TArray<HGrModel> models;
    MapWaterCollectModel(m_water, &models);
    EXPECT_EQ(models.Count(), 0u);

    params.tint[3] = 255; // opaque tint: drawn, nothing to reflect
    EXPECT_EQ(Update(params), 0u);
    EXPECT_TRUE(MapWaterIsEnabled(m_water));
    MapWaterCollectModel(m_water, &models);
    EXPECT_EQ(models.Count(), 1u);
}

TEST_F(MapWaterTest, ChangesRebuildTheWater)
{
    m_water = MapWaterCreateEmpty();
    Update(MapWaterGetDefaultParams());
    ASSERT_EQ(MapWaterGetTechnique(m_water), 3u);
    MapWaterSetReflectQuality(m_water, 1);
    EXPECT_EQ(MapWaterGetTechnique(m_water), MAP_WATER_NO_TECHNIQUE);
    Update(MapWaterGetDefaultParams());
    EXPECT_EQ(MapWaterGetTechnique(m_water), 3u);
    MapWaterSetReflectQuality(m_water, 1); // unchanged: kept
    EXPECT_EQ(MapWaterGetTechnique(m_water), 3u);
    MapWaterSetPatternTexture(m_water, u"pattern.blp");
    EXPECT_EQ(MapWaterGetTechnique(m_water), MAP_WATER_NO_TECHNIQUE);
}

TEST_F(MapWaterTest, PayloadAndNoiseNames)
{
    const struct
    {
        std::vector<uint8_t> payload;
        uint32_t quality;
    } cases[] = {
        {{}, 1}, {{1, 0, 0, 0, 1}, 1}, {{1, 0, 0, 0, 0}, 0}, {{2, 0, 0, 0, 1}, 0}, {{1, 0, 0}, 0},
    };
    for (const auto& c : cases)
    {
        MapWater* water = MapWaterCreate((unsigned)c.payload.size(), c.payload.data(), nullptr);
        ASSERT_TRUE(water);
        EXPECT_EQ(MapWaterGetReflectQuality(water), c.quality) << c.payload.size();
        MapWaterDestroy(water);
    }

    std::u16string names;
    for (int i = 0; i < 31; ++i)
        names += u"noise" + std::u16string(1, (char16_t)(u'A' + i)) + std::u16string(1, u'\0');
    names += std::u16string(1, u'\0');
    EXPECT_EQ(MapWaterCreate(0, nullptr, names.c_str()), nullptr); // 31 names: refused

    names.insert(names.size() - 1, std::u16string(u"noiseZ") + std::u16string(1, u'\0'));
    m_water = MapWaterCreate(0, nullptr, names.c_str());
    ASSERT_TRUE(m_water);
    WaterParams params = MapWaterGetDefaultParams();
    params.fresnel = 0;
    params.pattern2Scale = 0;
    Update(params, 0);
    ASSERT_EQ(MapWaterGetTechnique(m_water), 1u);
    // The 32 layers cycle every 3 seconds: 1.5 s shows layer 16.
    for (int i = 0; i < 15; ++i)
        Update(params, 0.1f);
    EXPECT_EQ(MapWaterGetNoiseLayer(m_water), 16u);
}

TEST_F(MapWaterTest, SurfaceRidesThreeWaves)
{
    m_water = MapWaterCreateEmpty();
    WaterParams params = MapWaterGetDefaultParams();
    params.level = 10;
    params.waveAmplitude = 2;
    Update(params, 1.0f);
    const double sum = 0.75 * std::sin(0.28611958) + 0.5 * std::sin(0.93360859) + 0.25 * std::sin(2.3271058);
    EXPECT_NEAR(MapWaterGetSurfaceZ(m_water), 2 * sum * 2 - 10, 1e-5);
    // A phase wraps once it reaches a full turn: after 3 s the fastest wave is at 6.98 - 2 pi.
    Update(params, 2.0f);
    const double fast = 3 * 2.3271058 - 6.2831855;
    const double later = 0.75 * std::sin(3 * 0.28611958) + 0.5 * std::sin(3 * 0.93360859) + 0.25 * std::sin(fast);
    EXPECT_NEAR(MapWaterGetSurfaceZ(m_water), 2 * later * 2 - 10, 1e-4);
}

// Stage 1 reads the reflection where the surface point lies on the screen; stage 3 centres the
// specular spot on the sun's reflection, reaching the spot's rim 2 x reflectScale of the screen
// half-width away; the second pattern transform goes to the stages of each technique.
TEST_F(MapWaterTest, ReflectionHighlightAndSecondPatternTransforms)
{
    // The eye 100 units above the still surface (z 0), looking along +y: view x = X, y = -(Z + 100),
    // depth = Y. The window at unit depth is tan(0.5) wide each way, that over 16 / 9 high.
    const float aspect = 16.0f / 9, a = std::tan(0.5f), b = a / aspect;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 30000, aspect, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -100}, {0, 1, -100}, {0, 0, -1});
    m_water = MapWaterCreateEmpty();
    WaterParams params = MapWaterGetDefaultParams();
    params.waveAmplitude = 0;
    params.specular = 1;
    params.reflectScale = 0.25f;
    params.pattern2Scale = 2;
    const Vec3 sunDir = {0, -0.98f, 0.2f};
    uint32_t reflect = 0;
    MapWaterUpdate(m_water, 0.1f, {0, 0, -100}, sunDir, kSun, params, &reflect);
    ASSERT_EQ(MapWaterGetTechnique(m_water), 4u);

    TArray<HGrModel> models;
    MapWaterCollectModel(m_water, &models);
    ASSERT_EQ(models.Count(), 1u);
    CGrModel* model = IGrModelFromHandle(models[0]);
    const GrMatrix* tex = nullptr;
    ASSERT_GE(IGrModelGetTextureTransforms(model, &tex), 4u);
    // (u / w, v / w) of a view-space point.
    const auto at = [](const GrMatrix& m, float x, float y, float z)
    {
        const float w = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3];
        return std::array<float, 2>{(m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3]) / w,
                                    (m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3]) / w};
    };
    const float depth = 500;
    const struct
    {
        float x, y, u, v;
    } window[] = {{0, 0, 0.5f, 0.5f}, {a, 0, 1, 0.5f}, {-a, -b, 0, 0}, {a, b, 1, 1}};
    for (const auto& c : window)
    {
        const auto uv = at(tex[1], c.x * depth, c.y * depth, depth);
        EXPECT_NEAR(uv[0], c.u, 1e-4) << c.x << " " << c.y;
        EXPECT_NEAR(uv[1], c.v, 1e-4) << c.x << " " << c.y;
    }

    // The sun's reflection: 28072 units from the eye against the sun's direction, mirrored in the
    // surface, in view space.
    const Vec3 sun = {0 - 28072 * sunDir.x, 0 - 28072 * sunDir.y, -(-100 - 28072 * sunDir.z)};
    const float vx = sun.x, vy = -(sun.z + 100), vz = sun.y;
    const auto centre = at(tex[3], vx, vy, vz);
    EXPECT_NEAR(centre[0], 0.5f, 1e-3);
    EXPECT_NEAR(centre[1], 0.5f, 1e-3);
    // Half a screen (2 x 0.25) to the right on the screen: the spot's rim.
    const auto rim = at(tex[3], vx + 0.5f * a * vz, vy, vz);
    EXPECT_NEAR(rim[0], 1.0f, 1e-3);
    EXPECT_NEAR(rim[1], 0.5f, 1e-3);

    // The highlight's colour: the sun's, at full specular strength. Turned away from the sun, the
    // reflection lies behind the eye and the highlight adds nothing.
    const auto specular = [&]
    {
        const TArray<GrShaderConstant>& constants = IGrDeviceFromHandle(m_device)->m_shaderConstants;
        return constants[GrMatConstGetId("waterSpecularColor")];
    };
    EXPECT_EQ(specular().v[0], 1.0f);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -100}, {0, -1, -100}, {0, 0, -1});
    MapWaterUpdate(m_water, 0.1f, {0, 0, -100}, sunDir, kSun, params, &reflect);
    EXPECT_EQ(specular().v[0], 0.0f);
    EXPECT_EQ(specular().v[3], 1.0f);

    // Technique 4: stages 0, 1 and 3 at 0.04 x 2; technique 2: stage 2 alone.
    const GrMatrix* second = nullptr;
    ASSERT_EQ(IGrModelGetPerturbationTransforms(model, &second), 4u);
    for (unsigned stage : {0u, 1u, 3u})
        EXPECT_FLOAT_EQ(second[stage].m[0][0], 0.08f) << stage;
    EXPECT_EQ(second[2].m[0][0], 0.0f);

    params.fresnel = 0;
    MapWaterUpdate(m_water, 0.1f, {0, 0, -100}, sunDir, kSun, params, &reflect);
    ASSERT_EQ(MapWaterGetTechnique(m_water), 2u);
    models.SetCount(0);
    MapWaterCollectModel(m_water, &models);
    model = IGrModelFromHandle(models[0]);
    ASSERT_EQ(IGrModelGetPerturbationTransforms(model, &second), 3u);
    EXPECT_FLOAT_EQ(second[2].m[0][0], 0.08f);
    EXPECT_FLOAT_EQ(second[2].m[1][1], 0.08f);
    EXPECT_EQ(second[0].m[0][0], 0.0f);
    EXPECT_EQ(IGrModelGetTextureTransforms(model, &tex), 3u) << "no highlight stage";
}
