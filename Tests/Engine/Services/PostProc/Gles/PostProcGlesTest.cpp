// Post-processing through the OpenGL ES 3 back end on Mesa (a pbuffer of the surfaceless
// platform), on a small back buffer: every combination of enabled effects, each with bloom,
// colour, motion blur and (for half of them) distortion animating, draws a frame without a GL
// error or a logged error; and bloom lifts the dark pixels around a bright quad that the same
// frame without bloom leaves black.
#include "Engine/Services/PostProc/PostProc.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gr/GrGlesCore.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 96;
// The device's capabilities with HD bloom, FXAA and ambient occlusion added.
constexpr uint32_t kMoreCaps = 0x40000 | 0x400000;

class PostProcGlesTest : public GrGlesCoreTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        PostProcResetForTests();
        m_device = OpenDevice(kWidth, kHeight);
        ASSERT_TRUE(m_device);
        const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps | kMoreCaps);

        // A white quad over the middle of the screen, drawn in screen space.
        const uint32_t white = 0xFFFFFFFF;
        const HGrTexture texture = GrTextureCreateSolidColor(&white);
        const int32_t op = GR_TEXOP_LOAD;
        const HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        const Rect quad = {0.375f, 0.375f, 0.625f, 0.625f};
        m_quad = GrBuildRectModel(&quad, 0.5f, 0, material);
        HandleClose(texture);
        HandleClose(material);
        const Rect unit = {0, 0, 1, 1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelUpdateFrustum(m_quad);
        GrModelSetTransform(m_quad, 0);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override
    {
        LogQueueDestroy(m_log);
        PostProcResetForTests();
        HandleCloseSafe(m_quad);
        HandleCloseSafe(m_device);
        GrGlesCoreTest::TearDown();
    }

    // One frame of the quad; the picture read back as 0xAARRGGBB, top row first.
    std::vector<uint32_t> Frame()
    {
        TArray<HGrModel> models;
        models.Add(m_quad);
        const uint32_t black = 0xFF000000;
        PostProcRenderFrame(&models, nullptr, 1, &black);
        std::vector<uint32_t> pixels(kWidth * kHeight);
        EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
        GrDevicePresent(m_device);
        return pixels;
    }

    // The errors logged since the last call.
    std::string Errors()
    {
        std::string out;
        int severity = 0;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            if (severity == LOG_ERROR)
                for (const char16_t* c = line; *c; ++c)
                    out += (char)*c;
        return out;
    }

    HGrDevice m_device;
    HGrModel m_quad;
    LogQueue* m_log = nullptr;
};

unsigned ILuminance(uint32_t argb)
{
    return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
}

} // namespace

TEST_F(PostProcGlesTest, EveryCombinationDrawsWithoutAnError)
{
    // The pass models and surfaces are kept from one combination to the next, as in a session
    // whose options change.
    for (uint32_t mask = 0; mask < 0x80; ++mask)
    {
        PostProcResetEffects();
        PostProcSetEnabled(mask);
        PostProcSetBloom(1.0f, 0);
        PostProcSetTintBase(0.3f, 0xFF4080C0, 0.5f);
        PostProcFadeIn(0.05f);
        PostProcSetMotionBlurTarget(0.5f, 1.2f);
        if (mask & 1)
            PostProcSetDistortionTarget(0.01f, 4, 1);
        PostProcUpdate(0.1f);
        const std::vector<uint32_t> pixels = Frame();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << std::hex << mask;
        EXPECT_EQ(Errors(), "") << std::hex << mask;
        // The quad stays the brightest part of the frame.
        EXPECT_GT(ILuminance(pixels[kWidth * (kHeight / 2) + kWidth / 2]), 60u) << std::hex << mask;
    }
    // The smooth bloom has a composite of its own.
    PostProcResetForTests();
    PostProcSetEnabled(0x7F);
    PostProcSetBloom(1.0f, 1);
    PostProcUpdate(0.1f);
    Frame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(Errors(), "");
}

TEST_F(PostProcGlesTest, BloomLightsTheQuadsSurroundings)
{
    // Just outside the quad's right edge, and far off in a corner.
    const unsigned nearX = kWidth * 5 / 8 + 2, y = kHeight / 2;
    for (uint32_t enabled : {0x01u, 0x03u})
    {
        PostProcResetForTests();
        PostProcSetEnabled(enabled);
        PostProcSetBloom(0, 0);
        PostProcUpdate(0.1f);
        const std::vector<uint32_t> plain = Frame();
        PostProcSetBloom(2.0f, 0);
        PostProcUpdate(0.1f);
        const std::vector<uint32_t> bloomed = Frame();
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        EXPECT_LE(ILuminance(plain[y * kWidth + nearX]), 6u) << enabled;
        EXPECT_GT(ILuminance(bloomed[y * kWidth + nearX]), ILuminance(plain[y * kWidth + nearX]) + 30) << enabled;
        EXPECT_LE(ILuminance(bloomed[1 * kWidth + 1]), 6u) << enabled; // bloom stays near the light
        unsigned long sumPlain = 0, sumBloomed = 0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            sumPlain += ILuminance(plain[i]);
            sumBloomed += ILuminance(bloomed[i]);
        }
        EXPECT_GT(sumBloomed, sumPlain) << enabled;
    }
}
