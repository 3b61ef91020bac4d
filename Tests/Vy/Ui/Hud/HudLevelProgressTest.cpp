// The experience bar: its values inside and outside the range, its thickness, the hint preference
// after a level-up and a click that targets the player and reports with the call key held; the
// match intro's order, delays and circle.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudLevelProgress.h"

#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

#include <cmath>

using hudtest::HudWorldScope;

TEST(GmLevelProgress, ValuesAndThickness)
{
    struct Row
    {
        uint64_t x, start, end;
        uint32_t value, range;
    };
    const Row rows[] = {{150, 100, 300, 50, 200}, {100, 100, 300, 0, 200}, {300, 100, 300, 200, 200},
                        {99, 100, 300, 1, 1},     {301, 100, 300, 1, 1}};
    for (const Row& r : rows)
    {
        uint32_t value = 0, range = 0;
        GmLevelProgressValues(r.x, r.start, r.end, &value, &range);
        EXPECT_EQ(value, r.value) << r.x;
        EXPECT_EQ(range, r.range) << r.x;
    }
    EXPECT_FLOAT_EQ(GmLevelProgressThickness(400, 100), 32);
    EXPECT_FLOAT_EQ(GmLevelProgressThickness(40, 100), 4);
    EXPECT_FLOAT_EQ(GmLevelProgressThickness(400, 20), 20);
}

TEST(GmMatchArrange, RankedFirstOnACircleAfterTheirDelays)
{
    const std::vector<GmMatchCard> two = GmMatchArrange({{5, -1}, {6, 3}});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].token, 6u); // the ranked team first, at the top
    EXPECT_FLOAT_EQ(two[0].delay, 2);
    EXPECT_FLOAT_EQ(two[1].delay, 2);
    EXPECT_NEAR(two[0].x, 0, 1e-4);
    EXPECT_NEAR(two[0].y, 100, 1e-4);
    EXPECT_NEAR(two[1].y, -100, 1e-3);

    const std::vector<GmMatchCard> five = GmMatchArrange({{1, -1}, {2, 4}, {3, 1}, {4, 2}, {5, 9}});
    ASSERT_EQ(five.size(), 5u);
    std::vector<uint32_t> order;
    for (const GmMatchCard& c : five)
        order.push_back(c.token);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 2, 5, 1}));
    for (size_t i = 0; i < five.size(); ++i)
    {
        EXPECT_NEAR(five[i].delay, 2 + 0.2f * i, 1e-5) << i;
        EXPECT_NEAR(std::hypot(five[i].x, five[i].y), 240, 1e-3) << i;
    }
    // Clockwise from the top: the second card stands right of the centre.
    EXPECT_GT(five[1].x, 0);
}

namespace
{

class GmLevelProgressTest : public uitest::UiFixture
{
protected:
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmLevelProgressTest, ALevelUpBringsTheHintBackAndAClickTargetsThePlayer)
{
    m_world.fake.stats[0] = 150;
    m_world.fake.stats[9] = 3;
    m_world.fake.rangeStart = 100;
    m_world.fake.rangeEnd = 300;
    const unsigned bar = At(GmLevelProgressProc, {200, 20, 1000, 40}, 0, 0, GM_LEVEL_CHILD_CODE);
    ASSERT_NE(bar, 0u);
    Steps(2);
    EXPECT_EQ(FrameGetChild(bar, GM_LEVEL_CHILD_HINT), 0u);
    uint32_t value = 0;
    FrameSendMsg(FrameGetChild(bar, GM_LEVEL_CHILD_BAR), 84, 0, (uintptr_t)&value);
    EXPECT_EQ(value, 50u);
    evtest::IRunInContext([] { FrameBroadcastMsg(CHAR_MSG_STAT_CHANGED, 9, 0); });
    Step();
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"pref 49 on"}));
    evtest::IRunInContext([] { FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, 49, 1); });
    Steps(2);
    EXPECT_NE(FrameGetChild(bar, GM_LEVEL_CHILD_HINT), 0u);

    m_world.fake.calls.clear();
    m_world.fake.callKey = true;
    Click(600, 30);
    Steps(2);
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"target 7", "35 2 7"}));
}
