// The environment's pictures through the OpenGL ES 3 back end on Mesa (a pbuffer), against
// golden pictures drawn by the reference program Tools/GlesGolden/MakeEnvGoldens from the same
// scene description (scripts/make-env-goldens), never by the code under test.
#include "Engine/Map/Environment/Env.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/EnvScene.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Png.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t GR_MATERIAL_NO_CULLING = 0x80;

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
