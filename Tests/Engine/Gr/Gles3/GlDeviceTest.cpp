// The device over EGL on a pbuffer: opening, clearing and reading back through the command
// stream, the answers of the commands the back end leaves out, and a surface that cannot be made.
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/TestSupport.h"

#include <GLES3/gl3.h>
#include <string>

namespace
{

// The RGBA bytes a clear of this ARGB colour leaves.
std::vector<uint8_t> Rgba(uint32_t argb)
{
    return {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)};
}

std::vector<uint8_t> PixelAt(const GlesPixels& pixels, uint32_t x, uint32_t y)
{
    const uint8_t* p = pixels.bytes.data() + y * pixels.pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool LogHas(LogQueue* log, const std::u16string& text)
{
    int severity = 0;
    bool found = false;
    while (const char16_t* line = LogQueueRead(log, &severity))
        found = found || std::u16string(line).find(text) != std::u16string::npos;
    return found;
}

EGLSurface IFailingSurface(EGLDisplay, EGLConfig, uintptr_t, int, int) { return EGL_NO_SURFACE; }

} // namespace

TEST_F(GlesDeviceTest, ClearReadsBackTopRowFirstAsAbgr)
{
    ASSERT_EQ(Open(), DDI_OK);
    ASSERT_EQ(Clear(1, 0xFF204060), DDI_OK);
    // The lower half (GL's origin is the bottom left) cleared in another colour.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth, kHeight / 2);
    ASSERT_EQ(Clear(1, 0x80C0A010), DDI_OK);
    glDisable(GL_SCISSOR_TEST);

    GlesPixels pixels;
    unsigned result = 99;
    ASSERT_TRUE(ReadPixels(&pixels, &result));
    EXPECT_EQ(result, DDI_OK);
    EXPECT_EQ(pixels.width, kWidth);
    EXPECT_EQ(pixels.height, kHeight);
    EXPECT_EQ(pixels.pitch, kWidth * 4);
    EXPECT_EQ(pixels.format, (uint32_t)GR_FORMAT_ABGR8888);
    ASSERT_EQ(pixels.bytes.size(), (size_t)kWidth * kHeight * 4);
    for (uint32_t y : {0u, kHeight / 2 - 1})
        for (uint32_t x : {0u, kWidth - 1})
            EXPECT_EQ(PixelAt(pixels, x, y), Rgba(0xFF204060)) << x << "," << y;
    for (uint32_t y : {kHeight / 2, kHeight - 1})
        for (uint32_t x : {0u, kWidth - 1})
        {
            // The surface may have no alpha channel: compare colour only.
            std::vector<uint8_t> got = PixelAt(pixels, x, y), want = Rgba(0x80C0A010);
            got.pop_back(), want.pop_back();
            EXPECT_EQ(got, want) << x << "," << y;
        }
}

TEST_F(GlesDeviceTest, DeviceCommandsAnswerAsTheTableSays)
{
    ASSERT_EQ(Open(), DDI_OK);
    struct Case
    {
        uint32_t type;
        unsigned result;
    };
    // Left out by this back end (logged), or with no handler on any back end.
    const Case cases[] = {{3, DDI_NOT_IMPLEMENTED}, {6, DDI_NOT_IMPLEMENTED}, {7, DDI_NOT_IMPLEMENTED},
                          {11, DDI_NOT_IMPLEMENTED}, {19, DDI_NOT_IMPLEMENTED}, {31, DDI_NOT_IMPLEMENTED},
                          {14, DDI_OK}, {30, DDI_OK}};
    for (const Case& c : cases)
    {
        LogQueue* log = LogQueueCreate(0);
        CDdiWriter writer;
        writer.Add<DdiCmd>(c.type, 24);
        EXPECT_EQ(Run(writer), c.result) << c.type;
        if (c.result == DDI_NOT_IMPLEMENTED)
        {
            EXPECT_TRUE(LogHas(log, Widen(("GlES DDI command not implemented: " + std::to_string(c.type)).c_str())))
                << c.type;
        }
        LogQueueDestroy(log);
    }

    CDdiWriter writer;
    uint32_t caps = 0;
    writer.Add<DdiCmdAdapterIdentifier>(DDI_CMD_ADAPTER_IDENTIFIER)->flags = &caps;
    EXPECT_EQ(GlDdiExecute(1, writer.Bytes(), writer.Data()), DDI_OK);
    EXPECT_EQ(caps, 0x07B3C1F1u);
    writer.Clear();
    writer.Add<DdiCmdDisplayMode>(DDI_CMD_DISPLAY_MODE);
    EXPECT_EQ(Run(writer), DDI_NO_MODE);

    // Presenting with and without the swap leaves the device drawing.
    writer.Clear();
    writer.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
    writer.Add<DdiCmdPresent>(DDI_CMD_PRESENT)->resetNotified = 1;
    EXPECT_EQ(Run(writer), DDI_OK);
    EXPECT_EQ(Clear(1, 0xFF000000), DDI_OK);
}

TEST_F(GlesDeviceTest, AdapterOtherThanZeroHasNoDevice)
{
    EXPECT_EQ(Open(nullptr, 1), DDI_NO_DEVICE);
}

// An apply-changes whose surface cannot be made answers DDI_NO_DEVICE with the EGL error logged,
// and the frame commands after it fail cleanly instead of drawing into nothing.
TEST_F(GlesDeviceTest, SurfaceFailureAnswersNoDeviceAndLaterCommandsFailCleanly)
{
    GlSurfaceSeam failing = *GlSurfaceSeamPbuffer();
    failing.createSurface = IFailingSurface;
    LogQueue* log = LogQueueCreate(0);
    EXPECT_EQ(Open(&failing), DDI_NO_DEVICE);
    EXPECT_TRUE(LogHas(log, u"GlES surface creation failed, EGL error 0x"));
    LogQueueDestroy(log);

    EXPECT_EQ(Clear(3, 0xFFFFFFFF), DDI_NO_DEVICE);
    GlesPixels pixels;
    unsigned result = 0;
    EXPECT_FALSE(ReadPixels(&pixels, &result));
    EXPECT_EQ(result, DDI_NO_DEVICE);
    CDdiWriter writer;
    writer.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
    EXPECT_EQ(Run(writer), DDI_NO_DEVICE);
    writer.Clear();
    DdiCmdSetViewport* viewport = writer.Add<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    viewport->x1 = viewport->y1 = 1.0f;
    viewport->applyNow = 1;
    EXPECT_EQ(Run(writer), DDI_NO_DEVICE);
    Close();
}

TEST_F(GlesDeviceTest, ViewportRoundsFromTheLowerLeftAndDepthClearsTurnWritesOn)
{
    ASSERT_EQ(Open(), DDI_OK);
    struct Case
    {
        float x0, y0, x1, y1;
        GLint want[4];
    };
    const Case cases[] = {
        {0, 0, 1, 1, {0, 0, 64, 48}},
        {0, 0, 1, 0.5f, {0, 0, 64, 24}},   // the lower half
        {0.5f, 0.5f, 1, 1, {32, 24, 32, 24}},
        {0.1f, 0.1f, 0.9f, 0.9f, {6, 5, 52, 38}}, // 6.4, 4.8, 57.6, 43.2 rounded to the nearest
    };
    for (const Case& c : cases)
    {
        CDdiWriter writer;
        DdiCmdSetViewport* viewport = writer.Add<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
        viewport->x0 = c.x0, viewport->y0 = c.y0, viewport->x1 = c.x1, viewport->y1 = c.y1;
        viewport->applyNow = 1;
        ASSERT_EQ(Run(writer), DDI_OK);
        GLint got[4] = {};
        glGetIntegerv(GL_VIEWPORT, got);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.want[i]) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1 << " [" << i << "]";
    }

    glDepthMask(GL_FALSE);
    ASSERT_EQ(Clear(2, 0), DDI_OK);
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_TRUE(writes);

    // Re-creating the surface (command 13) leaves a device that clears and reads back.
    CDdiWriter writer;
    writer.AddEmpty(DDI_CMD_RESET);
    EXPECT_EQ(Run(writer), DDI_OK);
    ASSERT_EQ(Clear(1, 0xFF00FF00), DDI_OK);
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    EXPECT_EQ(pixels.bytes[1], 0xFF);
}
