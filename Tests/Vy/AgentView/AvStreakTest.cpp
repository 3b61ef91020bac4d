// Streaks: segments emitted at the class's rate along a smooth step between the model's last
// edges, fading out, the 60 s cap on a duration, and the end when the model's edge goes to
// +infinity.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvStreak.h"
#include "Vy/AgentView/AvUtil.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"

namespace
{

class AvStreakTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        m_device =
            GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice()); // the frustum the draws bind to
        ASSERT_TRUE(m_device);
        m_log2 = LogQueueCreate(0);
        mdlfile::Model m = emtest::PlainModel();
        m.skeleton->actionPoints = {emtest::Point(0, 0)}; // the first action point: a fallback edge
        m_model = Make(4800, m);
        for (int i = 0; i < 100 && !ModelIsLoaded(m_model); ++i)
            Update(m_model, 0);
        ASSERT_TRUE(ModelIsLoaded(m_model));
        MoveTo(0);
    }
    void TearDown() override
    {
        AvStreakShutdown();
        AvUtilShutdown();
        HandleClose(m_model);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        LogQueueDestroy(m_log2);
        emtest::EngineModelTest::TearDown();
    }
    void MoveTo(float x)
    {
        ModelMoveTo(m_model, {x, 0, -50});
        Update(m_model, 0);
    }
    bool Frame(float seconds)
    {
        TArray<HGrModel> list;
        return AvStreakUpdateAll(seconds, &list);
    }
    HModel m_model;
    HGrDevice m_device;
    LogQueue* m_log2 = nullptr;
};

} // namespace

TEST_F(AvStreakTest, EmitsTwentyFiveSegmentsInATenthAt256PerSecondAlongTheStep)
{
    Vec3 at;
    ASSERT_TRUE(AvUtilGetActionPoint(m_model, 0, &at));
    EXPECT_EQ(AvStreakCreate(9, m_model, 0.5f, AV_STREAK_FLAG_LIST_ONLY, true), HStreak());
    EXPECT_EQ(AvStreakCreate(9, m_model, 0.5f, AV_STREAK_FLAG_LIST_ONLY, false), HStreak())
        << "no edge points";
    ASSERT_EQ(AvStreakGetLiveCount(), 1u);
    MoveTo(100);
    EXPECT_TRUE(Frame(0.1f));
    unsigned count, emitted;
    const GrVertexColorUv* v = AvStreakGetVerticesForTests(0, &count, &emitted);
    EXPECT_EQ(emitted, 25u); // floor(256 x 0.1)
    ASSERT_EQ(count, 25u * 6);
    // From x = 0 to 100 with the older edges both at 0: x(t) = (h + t/2) x 100,
    // h = 0.75 t^2 - 0.25 t^3; segment 5 ends at t = 0.2: 12.8. The edge runs 5 up and down.
    const GrVertexColorUv* fifth = v + 4 * 6;
    EXPECT_NEAR(fifth[2].x - at.x, 12.8f, 1e-3);
    EXPECT_NEAR(fifth[2].z, at.z - 5, 1e-3); // A, v = 1
    EXPECT_NEAR(fifth[5].z, at.z + 5, 1e-3); // B, v = 0
    EXPECT_EQ(fifth[2].v, 1);
    EXPECT_EQ(fifth[5].v, 0);
    EXPECT_NEAR(fifth[0].u, 0.4f, 1e-6);
    EXPECT_NEAR(fifth[2].u, 0.5f, 1e-6);
    EXPECT_NEAR(v[24 * 6 + 2].x - at.x, 100, 1e-3);
    EXPECT_EQ(v[24 * 6 + 2].color >> 24, 200u) << "the newest edge at the class's full alpha";
    // Each segment starts where the one before ended.
    for (unsigned s = 1; s < 25; ++s)
        EXPECT_EQ(v[s * 6 + 1].x, v[(s - 1) * 6 + 2].x) << s;

    // All 128 by 0.5 s; then it fades out over the class's 1.5 s.
    Frame(0.4f);
    AvStreakGetVerticesForTests(0, &count, &emitted);
    EXPECT_EQ(emitted, 128u);
    EXPECT_TRUE(Frame(0.5f));
    EXPECT_TRUE(Frame(0.5f));
    EXPECT_FALSE(Frame(0.5f));
    EXPECT_EQ(AvStreakGetLiveCount(), 0u);
}

TEST_F(AvStreakTest, ANinetySecondStreakIsCutToSixtyAndLogged)
{
    EXPECT_EQ(AvStreakCreate(9, m_model, 90, AV_STREAK_FLAG_LIST_ONLY, true), HStreak());
    EXPECT_TRUE(ReadLogUntil(m_log2, u"Streak duration 90 cut to 60"));
    Frame(30);
    unsigned count, emitted;
    AvStreakGetVerticesForTests(0, &count, &emitted);
    EXPECT_EQ(emitted, 64u); // 128 / 60 per second for 30 s
    // Nothing for a null model, no duration, or class 0.
    EXPECT_EQ(AvStreakCreate(9, {}, 1, 0, true), HStreak());
    EXPECT_EQ(AvStreakCreate(9, m_model, 0, 0, true), HStreak());
    EXPECT_EQ(AvStreakCreate(0, m_model, 1, 0, true), HStreak());
    EXPECT_EQ(AvStreakGetLiveCount(), 1u);
}

TEST_F(AvStreakTest, AHandleKeepsItAfterItLeavesTheListAndAnEdgeAtInfinityEndsIt)
{
    HStreak held = AvStreakCreate(10, m_model, 0.5f, 0, true);
    ASSERT_TRUE(held);
    Frame(0.1f);
    MoveTo(INFINITY);
    EXPECT_FALSE(Frame(0.1f));
    EXPECT_EQ(AvStreakGetLiveCount(), 0u);
    HandleClose(held);
}
