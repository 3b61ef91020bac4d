// The environment's pictures through the OpenGL ES 3 back end on Mesa (a pbuffer), against
// golden pictures drawn by the reference program Tools/GlesGolden/MakeEnvGoldens from the same
// scene description (scripts/make-env-goldens), never by the code under test.
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Environment/EnvImport.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/EnvChunkWriter.h"
#include "Tests/Support/EnvScene.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t GR_MATERIAL_NO_CULLING = 0x80;

// An uncoded 32-bit TGA with its top row first.
std::vector<uint8_t> Tga32(unsigned width, unsigned height, uint32_t (*texel)(unsigned, unsigned))
{
    std::vector<uint8_t> f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (uint8_t)width, (uint8_t)(width >> 8),
                              (uint8_t)height, (uint8_t)(height >> 8), 32, 0x28};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (unsigned shift : {0u, 8u, 16u, 24u})
                f.push_back((uint8_t)(texel(x, y) >> shift));
    return f;
}

class EnvGlesTest : public GrGlesCoreTest
{
protected:
    void TearDown() override
    {
        if (m_env)
            EnvDestroy(m_env);
        for (HGrModel m : m_models)
            HandleClose(m);
        HandleCloseSafe(m_device);
        GrGlesCoreTest::TearDown();
    }
    // A one-colour quad, drawn from both sides.
    void AddQuad(const float corners[4][3], uint32_t argb)
    {
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, corners, 6, indices, 0);
        const HGrMaterial material = GrMaterialCreateSolidColorEx(&argb, GR_MATERIAL_NO_CULLING, 0);
        const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelUpdateFrustum(model);
        HandleClose(geoset);
        HandleClose(material);
        m_models.push_back(model);
    }
    RgbImage Read(unsigned width, unsigned height)
    {
        std::vector<uint32_t> pixels(width * height);
        EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, width, height, pixels.data()), 1);
        RgbImage image;
        image.width = width;
        image.height = height;
        for (uint32_t p : pixels)
            for (int shift : {16, 8, 0})
                image.rgb.push_back((uint8_t)(p >> shift));
        return image;
    }
    void CheckGolden(const RgbImage& image, const char* name)
    {
        const std::string path = std::string(VY_ENV_GOLDEN_DIR) + "/" + name;
        EXPECT_TRUE(ImageMatchesGolden(image, path, name));
    }

    HGrDevice m_device;
    Environment* m_env = nullptr;
    std::vector<HGrModel> m_models;
};

} // namespace

// The default global record's fog, sent by the environment, over a floor running into the
// distance and a post at half fog.
TEST_F(EnvGlesTest, FogColourByDistance)
{
    using namespace envscene;
    m_device = OpenDevice(WIDTH, HEIGHT);
    ASSERT_TRUE(m_device);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    const Vec3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {UP[0], UP[1], UP[2]});
    m_env = EnvCreate({-32768, -32768, 32768, 32768});
    EnvUpdate(m_env, 0.033f, eye, {0, 1, 0});
    for (const Quad& q : QUADS)
        AddQuad(q.corners, q.argb);

    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
    GrDeviceDrawModels(m_device, (unsigned)m_models.size(), m_models.data(), 0);
    const RgbImage image = Read(WIDTH, HEIGHT);
    GrDevicePresent(m_device);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // By hand first: the post, 10,000 units away, halfway into the fog.
    const uint8_t* post = &image.rgb[3 * ((HEIGHT / 2 + 2) * WIDTH + WIDTH / 2)];
    EXPECT_NEAR(post[0], (0xE0 + 0x60) / 2, 3);
    EXPECT_NEAR(post[1], (0x20 + 0x80) / 2, 3);
    EXPECT_NEAR(post[2], (0x20 + 0x80) / 2, 3);
    CheckGolden(image, "EnvFog.png");
}

// One sky layer's ramp and clouds on the dome, both read from files in the test's folder in the
// background: the frames are presented until both textures are in, then the sky is drawn in the
// global record's haze. Tolerance: every channel within 2 of the golden, at most 0.5 % of the
// pixels beyond (the dome's seams and the haze's interpolation).
TEST_F(EnvGlesTest, SkyDomeWithOneCloudLayerInTheHaze)
{
    using namespace skyscene;
    TempDir dir;
    WriteFileBytes(dir.File("ramp.tga"), Tga32(RAMP_WIDTH, RAMP_HEIGHT, RampTexel));
    WriteFileBytes(dir.File("cloud.tga"), Tga32(CLOUD_WIDTH, CLOUD_HEIGHT, CloudTexel));
    const std::u16string ramp = ProgramPathOf(dir.File("ramp.tga")), cloud = ProgramPathOf(dir.File("cloud.tga"));

    m_device = OpenDevice(WIDTH, HEIGHT);
    ASSERT_TRUE(m_device);
    envchunk::Chunk c;
    c.sky[0].ramp = 0;
    c.sky[0].cloud = 1;
    c.sky[0].hazeDistance = HAZE_DISTANCE;
    c.fog[0].bgr = {(uint8_t)FOG_COLOR, (uint8_t)(FOG_COLOR >> 8), (uint8_t)(FOG_COLOR >> 16)};
    c.fog[0].start = FOG_START;
    c.fog[0].end = FOG_END;
    const envchunk::Bytes bytes = envchunk::Write(c);
    m_env = EnvDataImport((unsigned)bytes.size(), bytes.data(), envchunk::Names({ramp, cloud}).c_str());
    ASSERT_TRUE(m_env);
    EnvInit(m_env, {-32768, -32768, 32768, 32768});
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    const Vec3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {UP[0], UP[1], UP[2]});
    EnvUpdate(m_env, 0.033f, eye, {0, 1, 0});

    // The same names share the sky's loads; they are in once both are ready.
    const HGrTexture loads[2] = {GrTextureCreateFromFile(ramp.c_str(), 0), GrTextureCreateFromFile(cloud.c_str(), 0)};
    const bool loaded = WaitUntil([&] {
        GrDevicePresent(m_device);
        return IGrTextureIsReady(IGrTextureFromHandle(loads[0])) && IGrTextureIsReady(IGrTextureFromHandle(loads[1]));
    });
    for (HGrTexture t : loads)
        HandleClose(t);
    ASSERT_TRUE(loaded);

    TArray<HGrModel> sky;
    EnvRender(m_env, eye, &sky);
    ASSERT_GE(sky.Count(), 1u);
    GrModelUpdateFrustums(sky.Count(), sky.Ptr());
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
    GrDeviceDrawModels(m_device, sky.Count(), sky.Ptr(), 0);
    const RgbImage image = Read(WIDTH, HEIGHT);
    GrDevicePresent(m_device);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    CheckGolden(image, "EnvSky.png");
}
