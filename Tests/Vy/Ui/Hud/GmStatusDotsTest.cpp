// The agent status dots: which dots and mark the agent view's broadcasts show, the strip's
// measure and layout, and the mends for combo messages (other agents, states out of range).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmStatusDots.h"

#include "Vy/AgentView/AvCharData.h"

#include <gtest/gtest.h>

namespace
{

using namespace uitest;

constexpr uint32_t AGENT = 41;

class GmStatusDotsTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_strip = At(GmAgentStatusDotProc, {100, 100, 300, 124}, 0, AGENT);
        ASSERT_NE(m_strip, 0u);
        Step();
    }

    void Broadcast(uint32_t msg, std::vector<uint32_t> words)
    {
        evtest::IRunInContext([=] { FrameBroadcastMsg(msg, (uintptr_t)words.data(), 0); });
        Step();
    }

    Vec2 Measure()
    {
        Vec2 size = {-1, -1};
        evtest::IRunInContext([&] { size = FrameMeasure(m_strip, {200, 24}); });
        Step();
        return size;
    }

    std::vector<unsigned> Shown()
    {
        std::vector<unsigned> shown;
        for (unsigned i = 0; i < GM_STATUS_DOTS_CHILDREN; ++i)
            if (FrameIsShown(FrameGetChild(m_strip, i)))
                shown.push_back(i);
        return shown;
    }

    unsigned m_strip = 0;
};

} // namespace

TEST_F(GmStatusDotsTest, AnAgentWithoutAViewShowsNothingUntilItsFlagsArrive)
{
    EXPECT_EQ(Shown(), (std::vector<unsigned>{}));
    EXPECT_EQ(Measure().x, 0);
    EXPECT_EQ(Measure().y, 16);

    Broadcast(UI_MSG_AGENT_STATUS, {AGENT, 0x80 | 0x8000, 0x8080});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{1, 4}));
    EXPECT_EQ(Measure().x, 32);

    // Changed bits that miss the four dots change nothing, whatever the value says.
    Broadcast(UI_MSG_AGENT_STATUS, {AGENT, 0x2 | 0x800, 0x10});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{1, 4}));
    // Another agent's flags are not the strip's.
    Broadcast(UI_MSG_AGENT_STATUS, {AGENT + 1, 0x2, 0x82});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{1, 4}));
    Broadcast(UI_MSG_AGENT_STATUS, {AGENT, 0x2 | 0x800, 0x8882});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{2, 3}));
}

TEST_F(GmStatusDotsTest, TheComboMarkFollowsOnlyItsAgentAndStatesOutOfRangeHideIt)
{
    Broadcast(UI_MSG_AGENT_STATUS, {AGENT, 0x80, 0x80});
    Broadcast(UI_MSG_AGENT_COMBO_CHANGED, {AGENT, 2});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{0, 1}));
    uint32_t cell = 99;
    evtest::IRunInContext([&] { FrameSendMsg(FrameGetChild(m_strip, 0), 85, 0, (uintptr_t)&cell); });
    Step();
    EXPECT_EQ(cell, 1u); // state 2 shows mark cell 1

    // The mark sits at the right end, the dot to its left, each min(16, height) a side.
    Step();
    const Rect strip = FrameGetClientRect(m_strip);
    const Rect mark = FrameGetOuterRect(FrameGetChild(m_strip, 0));
    const Rect dot = FrameGetOuterRect(FrameGetChild(m_strip, 1));
    EXPECT_FLOAT_EQ(mark.x1, strip.x1);
    EXPECT_FLOAT_EQ(mark.x1 - mark.x0, 16);
    EXPECT_FLOAT_EQ(dot.x1, mark.x0);
    EXPECT_FLOAT_EQ(mark.y0 - strip.y0, 4); // centred in 24

    // Another agent's combo leaves this mark as it is.
    Broadcast(UI_MSG_AGENT_COMBO_CHANGED, {AGENT + 7, 0});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{0, 1}));

    // A state past the last is logged and hides the mark; the process goes on.
    for (uint32_t bad : {4u, 255u, 0xFFFFFFFFu})
    {
        Broadcast(UI_MSG_AGENT_COMBO_CHANGED, {AGENT, 3});
        EXPECT_EQ(Shown(), (std::vector<unsigned>{0, 1}));
        Broadcast(UI_MSG_AGENT_COMBO_CHANGED, {AGENT, bad});
        EXPECT_EQ(Shown(), (std::vector<unsigned>{1})) << bad;
    }
    Broadcast(UI_MSG_AGENT_COMBO_CHANGED, {AGENT, 0});
    EXPECT_EQ(Shown(), (std::vector<unsigned>{1}));

    // A new agent without a view clears the strip.
    evtest::IRunInContext([&] { FrameSendMsg(m_strip, GM_STATUS_DOTS_MSG_SET_AGENT, AGENT + 2, 0); });
    Step();
    EXPECT_EQ(Shown(), (std::vector<unsigned>{}));
}
