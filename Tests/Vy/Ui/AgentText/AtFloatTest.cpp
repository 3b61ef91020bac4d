// Rising texts on the recording back end under a fixed camera (identity view and projection):
// the rise table's alpha, the lifetime of the two rises, the sideways push of texts that start
// together, and that the labels' layout pass leaves them alone.
#include "Tests/Vy/Ui/AgentText/AtFixture.h"

#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/AgentText/AtFloat.h"

#include "Engine/Gr/GrTransform.h"

#include <gtest/gtest.h>

namespace
{

using namespace uitest;

const AtAgentQueries s_floatQueries = {
    [](uint32_t agent) { return agent == 8; },
    [](uint32_t) { return Vec3{0, 0, 100}; }, // 12 above a head of 0: depth 88, the view's centre
    [](uint32_t) { return 0.0f; },
    [](uint32_t) { return false; },
};

class AtFloatTest : public AtFixture
{
protected:
    AtFloatTest() : AtFixture(&s_floatQueries) {}
    void TearDown() override
    {
        TearDownWith([this] {
            AtFloatClear(m_parent, 8);
        });
    }

    // Rising texts started in one go; their elements in start order. The test ticks them itself
    // (Tick), not the frame loop.
    std::vector<CAtFloat*> Start(unsigned count, uint32_t fast)
    {
        std::vector<CAtFloat*> started;
        const uint16_t* text = Coded(u"-120");
        evtest::IRunInContext([&] {
            for (unsigned i = 0; i < count; ++i)
            {
                const AtFloatCreate record = {8, 0, (const char16_t*)text, 0xFFFF0000, 0, fast};
                AtFloatShow(m_parent, record);
                started.push_back(AtGetFloats().Tail());
                FrameUnregisterMsg(started.back()->m_frameId, FRAME_MSG_RENDER_TICK);
            }
        });
        Step();
        return started;
    }
};

} // namespace

TEST(AtRiseTest, AlphaFadesInAndOutOverTheRise)
{
    const struct
    {
        unsigned row;
        float progress;
        uint32_t alpha;
    } cases[] = {
        {0, 0, 0},       {0, 0.025f, 128}, {0, 0.05f, 255}, {0, 0.3f, 255},
        {0, 0.5f, 255},  {0, 0.75f, 128},  {0, 1, 0},       {1, 0.125f, 128},
        {1, 0.25f, 255}, {1, 0.75f, 255},  {1, 0.875f, 128},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtRiseAlpha(AT_RISE_ROWS[c.row], c.progress), c.alpha) << c.row << " " << c.progress;
}

TEST_F(AtFloatTest, AFastTextLivesOneAndAQuarterSecondsAndASlowOneTwo)
{
    const struct
    {
        uint32_t fast;
        float step;
        unsigned ticksAlive; // the next tick ends it
    } cases[] = {{1, 0.25f, 5}, {0, 0.25f, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fast);
        Start(1, c.fast);
        Step();
        for (unsigned i = 0; i < c.ticksAlive; ++i)
            Tick(c.step);
        EXPECT_EQ(Floats(), 1u);
        EXPECT_FLOAT_EQ(AtGetFloats().Head()->m_offset.y, 35);
        Tick(c.step);
        EXPECT_EQ(Floats(), 0u);
        EXPECT_EQ(FrameGetChild(m_parent, AT_FLOAT_CHILD_BASE + 8), 0u);
    }
}

TEST_F(AtFloatTest, TextsStartingTogetherArePushedToAlternateSidesAndNeverByThePass)
{
    const std::vector<CAtFloat*> f = Start(3, 1);
    Step();
    ASSERT_EQ(f.size(), 3u);
    const float width = f[0]->m_rect.x1 - f[0]->m_rect.x0;
    ASSERT_GT(width, 0);
    EXPECT_FLOAT_EQ(f[0]->m_offset.x, 0);
    // The second overlaps the first and moves right by its width and the gap of 4; the third
    // goes left of the first.
    EXPECT_FLOAT_EQ(f[1]->m_offset.x, width + 4);
    EXPECT_FLOAT_EQ(f[2]->m_offset.x, -width - 4);
    EXPECT_TRUE(f[0]->m_flags & AT_FLAG_HIDDEN); // until its first tick
    Tick(0.01f);
    EXPECT_FALSE(f[0]->m_flags & AT_FLAG_HIDDEN);

    const Rect before = f[1]->m_rect;
    evtest::IRunInContext([] { AtUpdate(); });
    Step();
    EXPECT_EQ(f[1]->m_rect.y0, before.y0);
    EXPECT_EQ(f[1]->m_rect.x0, before.x0);
}
