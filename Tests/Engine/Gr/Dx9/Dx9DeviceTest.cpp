// The device's life on the layer with injected faults: creation with the depth and behaviour
// fallbacks, command 17's results, the lost-device protocol with its posts to the input queue, and
// every buffer and texture drawn again after a reset.
#include "Tests/Engine/Gr/Dx9/Dx9Fixture.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Tests/Engine/Gr/Gles3/GlesSceneBuffer.h"
#include "Tests/Support/Gles/GlesScenes.h"

#include <string>
#include <vector>

namespace
{

constexpr uint32_t CAPS_STENCIL = 0x800000;

// The notices of the input queue (OS_MSG_APP0 / OS_MSG_APP1), in order; other records are dropped.
std::vector<uint32_t> INotices()
{
    std::vector<uint32_t> notices;
    OsMsg msg;
    while (OsInputGetMsg(&msg))
        if (msg.type == OS_MSG_APP0 || msg.type == OS_MSG_APP1)
            notices.push_back(msg.type);
    return notices;
}

// The lines logged since the queue was made, as narrow text.
std::vector<std::string> ILogLines(LogQueue* log)
{
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t* text = LogQueueRead(log, &severity))
    {
        std::string line;
        for (; *text; ++text)
            line += (char)*text;
        lines.push_back(line);
    }
    return lines;
}

bool IHasLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

} // namespace

class Dx9DeviceLifeTest : public Dx9DeviceTest
{
protected:
    void SetUp() override
    {
        Dx9DeviceTest::SetUp();
        INotices();
        GlesSceneBufferSetUp();
    }
    unsigned Apply(uint32_t dirty = GR_DIRTY_ALL)
    {
        CDdiWriter w;
        w.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = dirty;
        return Run(w);
    }
    unsigned Present()
    {
        CDdiWriter w;
        w.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
        return Run(w);
    }
    // Draws the textured scene from the geoset and from the dynaset; each frame is the golden one.
    void ExpectScenesDrawn(const char* when)
    {
        for (bool dynaset : {false, true})
        {
            CDdiWriter w;
            GlesSceneBufferDrawTextured(&w, dynaset);
            ASSERT_EQ(Run(w), DDI_OK) << when;
            GlesPixels pixels;
            ASSERT_TRUE(ReadPixels(&pixels)) << when;
            GlesExpectGolden(pixels, GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
        }
    }
};

TEST_F(Dx9DeviceLifeTest, RefusedD24S8FallsBackToD16WithoutStencil)
{
    struct Case
    {
        uint32_t refused;
        bool stencil;
    };
    for (const Case c : {Case{0, true}, Case{D3DFMT_D24S8, false}})
    {
        D3d9LayerRefuseDepthFormat(c.refused);
        ASSERT_EQ(Open(), DDI_OK);
        uint32_t caps = 0;
        ASSERT_TRUE(GlesFakeMetricSet(GR_METRIC_CAPS, &caps));
        EXPECT_EQ((caps & CAPS_STENCIL) != 0, c.stencil) << c.refused;
        // A stencil clear without a stencil buffer is dropped: the layer would report it.
        EXPECT_EQ(Clear(7, GLES_SCENE_CLEAR), DDI_OK);
        ExpectScenesDrawn("after creation");
        Close();
    }
}

TEST_F(Dx9DeviceLifeTest, FailedCreationKeepsNoDeviceUntilALaterApplyCreatesIt)
{
    // Three behaviours with D24S8, three with D16: every attempt fails.
    D3d9LayerFailNext(D3D9_CALL_CREATE_DEVICE, E_FAIL, 6);
    EXPECT_EQ(Open(), 1u);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_DEVICE), 6u);
    EXPECT_EQ(D3d9LayerLiveObjects(), 0u);
    // Without a device the back-buffer size is not written back as 0 x 0.
    uint32_t width = 0;
    EXPECT_FALSE(GlesFakeMetricSet(GR_METRIC_WIDTH, &width) && width == 0);
    // Pure device and hardware processing refused: the software behaviour with D24S8 is taken.
    D3d9LayerFailNext(D3D9_CALL_CREATE_DEVICE, E_FAIL, 2);
    EXPECT_EQ(Apply(), DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_DEVICE), 9u);
    uint32_t caps = 0;
    ASSERT_TRUE(GlesFakeMetricSet(GR_METRIC_CAPS, &caps));
    EXPECT_NE(caps & CAPS_STENCIL, 0u);
    ExpectScenesDrawn("after a late creation");
}

TEST_F(Dx9DeviceLifeTest, LostDeviceIsResetByApplyAndEveryResourceDrawsAgain)
{
    ASSERT_EQ(Open(), DDI_OK);
    // Every scene: geosets, the dynaset, 2D, cube, mipmapped and render-target textures.
    const auto allScenes = [this](const char* when)
    {
        std::vector<GlesPixels> frames;
        CDdiWriter w;
        GlesSceneBufferWrite(&w, &frames);
        EXPECT_EQ(Run(w), DDI_OK) << when;
        GlesSceneBufferExpect(frames);
    };
    allScenes("before the loss");
    EXPECT_TRUE(INotices().empty());

    // Four tests and resets still find the device not resettable.
    D3d9LayerLoseDevices(4);
    // The entry reports a lost device as success; what is refused shows in what is not done.
    EXPECT_EQ(Present(), DDI_OK);
    GlesPixels pixels;
    EXPECT_FALSE(ReadPixels(&pixels));

    // Not yet resettable: both depth formats fail, the device stays lost and command 17 says 1.
    // A device whose reset failed has no surfaces: a present leaves them alone.
    EXPECT_EQ(Apply(0x80), 1u);
    EXPECT_TRUE(INotices().empty());
    EXPECT_EQ(Present(), DDI_OK);
    // Now the reset succeeds, with its notice; buffers and textures come back.
    EXPECT_EQ(Apply(0x80), DDI_OK);
    EXPECT_EQ(INotices(), std::vector<uint32_t>{OS_MSG_APP1});
    allScenes("after the reset");
}

TEST_F(Dx9DeviceLifeTest, AResetWhileATextureIsTheTargetLetsGoOfItFirst)
{
    ASSERT_EQ(Open(), DDI_OK);
    CDdiWriter w;
    DdiCmdSetRenderTarget* target = w.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target->colorTextureId = 2; // the scenes' render-target texture
    target->depthTextureId = DDI_INVALID_ID;
    ASSERT_EQ(Run(w), DDI_OK);
    // The device still draws into the texture when it is lost and reset: the layer would refuse
    // the reset while that default-pool texture lives.
    D3d9LayerLoseDevices();
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_EQ(Apply(0x80), DDI_OK);
    EXPECT_EQ(INotices(), std::vector<uint32_t>{OS_MSG_APP1});
    ExpectScenesDrawn("after the reset");
}

TEST_F(Dx9DeviceLifeTest, ABeginSceneOnALostDeviceResetsIt)
{
    ASSERT_EQ(Open(), DDI_OK);
    ExpectScenesDrawn("before the loss");
    D3d9LayerLoseDevices();
    EXPECT_EQ(Present(), DDI_OK);
    ExpectScenesDrawn("after the loss");
    EXPECT_EQ(INotices(), std::vector<uint32_t>{OS_MSG_APP1});
}

TEST_F(Dx9DeviceLifeTest, DriverErrorInBufferCreationPostsAResetRequestAtPresent)
{
    ASSERT_EQ(Open(), DDI_OK);
    D3d9LayerFailNext(D3D9_CALL_CREATE_VERTEX_BUFFER, D3DERR_DRIVERINTERNALERROR);
    CDdiWriter w;
    GlesSceneBufferDrawTextured(&w);
    EXPECT_EQ(Run(w), DDI_OK); // the entry reports an invalid target as success
    EXPECT_TRUE(INotices().empty());
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_EQ(INotices(), std::vector<uint32_t>{OS_MSG_APP0});
    // The request is cleared: the next present posts nothing, and the frame draws again.
    EXPECT_EQ(Present(), DDI_OK);
    EXPECT_TRUE(INotices().empty());
    ExpectScenesDrawn("after the request");
}

TEST_F(Dx9DeviceLifeTest, ARenderTargetBeyondVideoMemoryIsRefusedAndTheBackBufferDrawsOn)
{
    ASSERT_EQ(Open(), DDI_OK);
    D3d9LayerSetVideoMemoryLimit(D3d9LayerVideoMemoryUsed());
    CDdiWriter w;
    DdiCmdSetRenderTarget* target = w.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target->colorTextureId = 2; // the scenes' render-target texture
    target->depthTextureId = DDI_INVALID_ID;
    EXPECT_EQ(Run(w), DDI_OUT_OF_VIDEO_MEMORY);
    D3d9LayerSetVideoMemoryLimit(0);
    w.Clear();
    target = w.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target->colorTextureId = DDI_INVALID_ID;
    target->depthTextureId = DDI_INVALID_ID;
    EXPECT_EQ(Run(w), DDI_OK);
    ExpectScenesDrawn("after the refusal");
}

TEST_F(Dx9DeviceLifeTest, AnAntiAliasingLevelTheAdapterLacksCreatesWithoutMultisampling)
{
    D3d9LayerAdapter adapter;
    D3d9LayerDefaultAdapter(&adapter);
    adapter.multiSampleMask = 1u << 2; // two samples: level 1 only
    D3d9LayerSetAdapters(&adapter, 1);
    for (uint32_t level : {2u, 7u})
    {
        LogQueue* log = LogQueueCreate(0);
        GlesFakeSetMetric(GR_METRIC_MULTISAMPLE, level);
        ASSERT_EQ(Open(), DDI_OK) << level;
        EXPECT_TRUE(IHasLine(ILogLines(log), "Direct3D 9: anti-aliasing level " +
                                                 std::to_string(level) +
                                                 " is not offered by the adapter; none used"));
        LogQueueDestroy(log);
        ExpectScenesDrawn("without multisampling");
        Close();
    }
    LogQueue* log = LogQueueCreate(0);
    GlesFakeSetMetric(GR_METRIC_MULTISAMPLE, 1);
    EXPECT_EQ(Open(), DDI_OK);
    EXPECT_FALSE(
        IHasLine(ILogLines(log),
                 "Direct3D 9: anti-aliasing level 1 is not offered by the adapter; none used"));
    LogQueueDestroy(log);
}
