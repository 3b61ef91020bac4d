// Post-processing on the recording back end: which effects a device supports, the surfaces'
// sizes, the frame values of the springs, the binding rule, the direct path's bloom quad and
// frames on small back buffers.
#include "Engine/Services/PostProc/PostProc.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrModel.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <string>

namespace
{

// Only 0x104000 decides whether anything can be enabled at all. The other two bits each unlock
// more of the requested mask: without 0x40000 a request for 0x7F comes back as 0x1D, and without
// 0x400000 as 0x3F.
constexpr uint32_t kAllCaps = 0x104000 | 0x40000 | 0x400000;
// A metric number, used where the other calls pass a GR_METRIC_ name; it is not an amount of
// memory.
constexpr uint32_t kVideoMemory = 25;

// Matches plain substrings and moves on by one character, so a name is also counted inside a
// longer word, and overlapping matches count separately: "aa" occurs twice in "aaa".
unsigned ICount(const std::string& text, const std::string& what)
{
    unsigned n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The post-processing state outlives a single test, so it is reset on both sides of each one. In
// TearDown the reset comes before the device is closed, while the device that its surfaces were
// made on still exists.
class PostProcTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        PostProcResetForTests();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        Device(640, 480, kAllCaps, 0x8000000);
        // Set here and not in Device(), so tests that change the size or capabilities later keep
        // this level.
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_MATERIAL_LEVEL, 1);
    }
    void TearDown() override
    {
        PostProcResetForTests();
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }
    // Creates nothing: it overwrites the windowed mode's metrics on the existing device. The tests
    // follow it with PostProcSetEnabled or PostProcEnsureSurfaces, which is where the new values
    // take effect.
    void Device(uint32_t width, uint32_t height, uint32_t caps, uint32_t memory)
    {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, kVideoMemory, memory);
    }
    // One frame of an empty scene; the dump of what reached the back end.
    std::string Frame(TArray<HGrModel>* models = nullptr)
    {
        TArray<HGrModel> none;
        // Throws away whatever was recorded earlier, so that the returned dump holds this frame
        // alone.
        m_recorder->TakeDump();
        const uint32_t clear = 0;
        PostProcRenderFrame(models ? models : &none, nullptr, 1, &clear);
        return m_recorder->TakeDump();
    }

    HGrDevice m_device;
};

} // namespace

TEST_F(PostProcTest, EnablesWhatTheDeviceSupports)
{
    const struct
    {
        uint32_t caps, memory, requested, enabled;
    } cases[] = {
        {kAllCaps, 0x8000000, 0x7F, 0x7F},
        {kAllCaps & ~0x40000u, 0x8000000, 0x7F, 0x1D},    // no HD bloom, FXAA or ambient occlusion
        {kAllCaps & ~0x400000u, 0x8000000, 0x7F, 0x3F},   // no ambient occlusion
        {kAllCaps, 33554431, 0x7F, 0},                     // too little video memory
        {kAllCaps | 0x200, 0x8000000, 0x7F, 0},            // the bits must be exactly 0x104000
        {kAllCaps, 0x8000000, 0x11, 0x11},
    };
    for (const auto& c : cases)
    {
        // Without the reset, surfaces and the enabled mask from the previous row would carry over
        // into this one.
        PostProcResetForTests();
        Device(640, 480, c.caps, c.memory);
        PostProcSetEnabled(c.requested);
        EXPECT_EQ(PostProcGetEnabled(), c.enabled) << std::hex << c.caps << " " << c.memory;
        // Initialisation succeeds even when the device supports nothing; the scene surface, by
        // contrast, exists only if at least one effect was enabled.
        EXPECT_EQ(PostProcIsInitialised(), 1u);
        EXPECT_EQ((bool)PostProcGetSurface(POST_SURFACE_SCENE), c.enabled != 0);
    }
}

TEST_F(PostProcTest, SurfacesFollowTheBackBuffer)
{
    // Neither side divides by four, so the table shows that sizes round down: 767 / 2 gives 383,
    // 1022 / 4 gives 255 and 767 / 4 gives 191.
    Device(1022, 767, kAllCaps, 0x8000000);
    PostProcSetEnabled(0x7F);
    const struct
    {
        uint32_t number, width, height;
    } cases[] = {
        {POST_SURFACE_HALF_A, 511, 383}, {POST_SURFACE_HALF_B, 511, 383}, {POST_SURFACE_QUARTER_A, 255, 191},
        {POST_SURFACE_QUARTER_B, 255, 191}, {POST_SURFACE_SCENE, 1022, 767}, {POST_SURFACE_DEPTH, 1022, 767},
    };
    for (const auto& c : cases)
    {
        uint32_t w = 0, h = 0;
        PostProcGetSurfaceDims(c.number, &w, &h);
        EXPECT_EQ(w, c.width) << c.number;
        EXPECT_EQ(h, c.height) << c.number;
        EXPECT_TRUE(PostProcGetSurface(c.number)) << c.number;
    }
    // The back buffer has a number like the others but no surface handle behind it.
    EXPECT_FALSE(PostProcGetSurface(POST_SURFACE_BACK_BUFFER));

    // A new size re-makes them; an unchanged one after a reset only verifies.
    Device(800, 600, kAllCaps, 0x8000000);
    // Device() only changed the metrics; this call has to notice the new size itself. The quarter
    // surface then becomes 800 / 4 by 600 / 4.
    ASSERT_EQ(PostProcEnsureSurfaces(), 1);
    uint32_t w, h;
    PostProcGetSurfaceDims(POST_SURFACE_QUARTER_A, &w, &h);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 150u);
    GrDeviceReset(HGrDevice());
    // Drops what the reset itself recorded, so that a RESET counted below could only come from
    // PostProcEnsureSurfaces.
    m_recorder->TakeDump();
    ASSERT_EQ(PostProcEnsureSurfaces(), 1);
    const std::string dump = m_recorder->TakeDump();
    EXPECT_EQ(ICount(dump, "RESET"), 0u) << dump;
    EXPECT_EQ(ICount(dump, "SET_RENDER_TARGET"), 5u) << dump; // four surfaces, then the back buffer
}

TEST_F(PostProcTest, ConsecutivePassesIntoOneTargetBindOnce)
{
    PostProcSetEnabled(0x1D);
    m_recorder->TakeDump();
    // Both passes name the same two surfaces in the same order and so draw into one target; only
    // the first has to bind it.
    PostProcPassBlur1(POST_SURFACE_QUARTER_A, POST_SURFACE_QUARTER_B, 1.0f);
    PostProcPassBlur2(POST_SURFACE_QUARTER_A, POST_SURFACE_QUARTER_B, 1.0f);
    std::string dump = m_recorder->TakeDump();
    EXPECT_EQ(ICount(dump, "SET_RENDER_TARGET"), 1u) << dump;
    // Swapping the surfaces changes the target, which costs one bind. PostProcEndTargets adds the
    // second by going back to the back buffer, recorded as -1 for both colour and depth.
    PostProcPassBlur1(POST_SURFACE_QUARTER_B, POST_SURFACE_QUARTER_A, 1.0f);
    PostProcEndTargets();
    dump = m_recorder->TakeDump();
    EXPECT_EQ(ICount(dump, "SET_RENDER_TARGET"), 2u) << dump;
    EXPECT_NE(dump.find("color=-1 depth=-1 useDepthBuffer=1"), std::string::npos) << dump;
}

TEST_F(PostProcTest, IdleFrameValuesAreTheBaseValues)
{
    PostProcSetEnabled(0x7F);
    PostProcSetBloom(0.5f, 0);
    PostProcSetTintBase(0.25f, 0xFF336699, 0.5f);
    PostProcSetBloomTarget(3.0f); // no master fade: no effect
    PostProcUpdate(0.1f);
    PostProcFrameValues v = PostProcGetFrameValues();
    EXPECT_FLOAT_EQ(v.bloom, 0.5f);
    EXPECT_FLOAT_EQ(v.color[0], 0.25f);
    EXPECT_FLOAT_EQ(v.color[1], 0.5f);
    // The tint is given as 0xAARRGGBB and comes out red first, scaled to 0..1: 0x33 is 51 / 255 =
    // 0.2 and 0x99 is 153 / 255 = 0.6.
    EXPECT_FLOAT_EQ(v.tintColor[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(v.tintColor[2], 0x99 / 255.0f);
    EXPECT_EQ(v.activeFades, 0u);
    // 0x04 and 0x08 are missing although 0x7F enabled them: an enabled effect is not necessarily
    // reported for a frame.
    EXPECT_EQ(v.effects, 0x01u | 0x02 | 0x10 | 0x20 | 0x40);

    // Effect bits at their thresholds.
    const struct
    {
        float bloom, tint, saturation;
        uint32_t bits;
    } cases[] = {
        {0.001f, 0, 1, 0}, {0.002f, 0, 1, 0x03}, {0, 0, 0.979f, 0x10}, {0, 0, 0.98f, 0}, {0, 0.002f, 1, 0x10},
    };
    // Bloom switches its two bits together, off at 0.001 and on at 0.002. Bit 0x10 has two
    // independent causes, a tint of 0.002 or a saturation below 0.98.
    for (const auto& c : cases)
    {
        PostProcSetBloom(c.bloom, 0);
        PostProcSetTintBase(c.tint, 0xFFFFFFFF, c.saturation);
        PostProcUpdate(0.1f);
        // The mask leaves out 0x20 and 0x40, which the idle frame above reports as well and which
        // these rows do not test.
        EXPECT_EQ(PostProcGetFrameValues().effects & 0x1F, c.bits) << c.bloom << " " << c.saturation;
    }
}

TEST_F(PostProcTest, FadesMoveTowardTheirTargetsUnderTheMasterFade)
{
    PostProcSetEnabled(0x7F);
    PostProcSetBloom(0.5f, 0);
    PostProcFadeIn(0.5f);
    PostProcSetBloomTarget(2.0f);
    PostProcSetMotionBlurTarget(0.75f, 1.5f);
    // A tenth of the half-second fade, so master and bloom must lie strictly between their start
    // and their target.
    PostProcUpdate(0.05f);
    PostProcFrameValues v = PostProcGetFrameValues();
    EXPECT_GT(v.master, 0.0f);
    EXPECT_LT(v.master, 1.0f);
    EXPECT_GT(v.bloom, 0.5f);
    EXPECT_LT(v.bloom, 2.0f);
    EXPECT_EQ(v.activeFades, 5u);
    // Ten seconds in all, twenty times the fade, which lets the springs settle to within 1e-3 of
    // their targets.
    for (int i = 0; i < 100; ++i)
        PostProcUpdate(0.1f);
    v = PostProcGetFrameValues();
    EXPECT_NEAR(v.master, 1.0f, 1e-3);
    EXPECT_NEAR(v.bloom, 2.0f, 1e-3);
    EXPECT_NEAR(v.motion[0], 0.75f, 1e-3);
    EXPECT_NEAR(v.motion[1], 1.5f, 1e-3);
    EXPECT_TRUE(v.effects & POST_EFFECT_MOTION_BLUR);

    // Faded out at once, the next update is idle: base values, no fade active.
    PostProcFadeOut(0);
    PostProcUpdate(0.1f);
    v = PostProcGetFrameValues();
    EXPECT_EQ(v.activeFades, 0u);
    // Bloom returns to its base of 0.5, which the target of 2.0 never overwrote. Motion blur was
    // given no base and returns to 0.
    EXPECT_FLOAT_EQ(v.bloom, 0.5f);
    EXPECT_FLOAT_EQ(v.motion[0], 0.0f);
}

TEST_F(PostProcTest, DirectPathAppendsTheBloomQuad)
{
    const struct
    {
        int smooth;
        // The quad's colour for a bloom of 1.0, the same in all four channels: 0xbf is 191 of 255,
        // about 0.75, and 0x9f is 159, about 0.62.
        const char* color;
    } cases[] = {{0, "color=0xbfbfbfbf"}, {1, "color=0x9f9f9f9f"}};
    for (const auto& c : cases)
    {
        PostProcSetBloom(1.0f, c.smooth); // nothing enabled: every frame is direct
        PostProcUpdate(0.1f);
        // Starts empty in each round, so the one model counted afterwards is the quad that the
        // render call appended to the caller's array.
        TArray<HGrModel> models;
        const std::string dump = Frame(&models);
        ASSERT_EQ(models.Count(), 1u);
        EXPECT_NE(dump.find(c.color), std::string::npos) << dump;
        // The direct path draws straight into the target already bound.
        EXPECT_EQ(ICount(dump, "SET_RENDER_TARGET"), 0u);
    }
}

TEST_F(PostProcTest, SmallBackBuffersDrawEveryEffect)
{
    // The count grows with the back buffer. Zero is an ordinary answer for a small or empty one
    // and means that the halving chain is not run.
    EXPECT_EQ(PostProcBloomLevels(1022, 767), 2);
    EXPECT_EQ(PostProcBloomLevels(1920, 1080), 3);
    EXPECT_EQ(PostProcBloomLevels(200, 100), 0);
    EXPECT_EQ(PostProcBloomLevels(0, 0), 0);

    const struct
    {
        uint32_t width, height;
        unsigned viewports; // the halving chain sets and restores a viewport per level
    } cases[] = {{640, 480, 6}, {160, 120, 0}, {3, 2, 0}, {1, 1, 0}};
    // In whole numbers 2 / 4 and 1 / 2 are 0, so the last two rows cover back buffers whose
    // quarter or half surfaces would vanish by plain division. The effects must still draw there
    // and the frame must still bind the back buffer.
    for (const auto& c : cases)
    {
        PostProcResetForTests();
        Device(c.width, c.height, kAllCaps, 0x8000000);
        PostProcSetEnabled(0x7F);
        PostProcSetBloom(1.0f, 0);
        PostProcSetTintBase(0.5f, 0xFF808080, 0.5f);
        PostProcUpdate(0.1f);
        const std::string dump = Frame();
        EXPECT_GT(ICount(dump, "DRAW_GEOSET"), 5u) << c.width;
        EXPECT_EQ(ICount(dump, "SET_VIEWPORT"), c.viewports) << c.width << "\n" << dump;
        EXPECT_NE(dump.rfind("color=-1 depth=-1 useDepthBuffer=1"), std::string::npos) << c.width;
    }
}
