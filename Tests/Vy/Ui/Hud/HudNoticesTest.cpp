// The store promotion (sales channel, message types, texts, the countdown stopping at 0, a link
// that opens the in-game store) and the character action menu (mask, labels, click then click).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudCharAction.h"
#include "Vy/Ui/Hud/HudPromotion.h"

#include <gtest/gtest.h>

using hudtest::HudWorldScope;

TEST(GmPromotion, ChannelTypesTextsAndCountdown)
{
    HudWorldScope world;
    EXPECT_EQ(GmPromotionChannel(), (uint32_t)GM_PROMOTION_CHANNEL_NONE);
    world.fake.features[70] = 1; // channel 81
    world.fake.features[85] = 2; // channel 96
    EXPECT_EQ(GmPromotionChannel(), 81u);

    struct Row
    {
        GmPromotionMsg msg;
        uint32_t current;
        bool valid;
        uint32_t promotion;
        uint32_t channel, text;
    };
    const Row rows[] = {
        {{0, {3}}, 10, true, 3, 78, 82404},        {{0, {3}}, 10, true, 3, 81, 82405},
        {{0, {3}}, 10, true, 3, 132, 81955},       {{1, {4, 90, 0, 1000}}, 10, true, 4, 78, 82799},
        {{1, {4, 90, 0, 1000}}, 10, true, 4, 81, 81953},
        {{2, {5, 30, 1}}, 10, true, 5, 81, 83571}, // the flag with no current promotion keeps 5
        {{2, {5, 30, 1}}, 7, true, 7, 81, 83571},  {{2, {5, 30, 0}}, 7, true, 5, 78, 82800},
        {{3, {1}}, 10, false, 1, 78, 0},           {{0, {10}}, 10, false, 10, 78, 0},
    };
    for (const Row& r : rows)
    {
        world.fake.promotion = r.current;
        const GmPromotionState s = GmPromotionParse(r.msg);
        EXPECT_EQ(s.valid, r.valid) << r.msg.type << " " << r.msg.data[0];
        if (!r.valid)
            continue;
        EXPECT_EQ(s.promotion, r.promotion) << r.msg.type;
        EXPECT_EQ(GmPromotionTextId(s, r.channel), r.text) << r.msg.type << " channel " << r.channel;
    }

    GmPromotionState countdown = GmPromotionParse({1, {2, 3, 0, 0}});
    EXPECT_TRUE(GmPromotionTick(&countdown, 1));
    EXPECT_TRUE(GmPromotionTick(&countdown, 1));
    EXPECT_FALSE(GmPromotionTick(&countdown, 1.5f)); // reaches 0 and stops re-arming
    EXPECT_EQ(countdown.secondsLeft, 0);
    EXPECT_FALSE(GmPromotionTick(&countdown, 1));
}

TEST(GmCharAction, LabelsByAction)
{
    const uint32_t expect[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
    for (unsigned a = 0; a < CHAR_ACTIONS; ++a)
        EXPECT_EQ(GmCharActionLabel(a), expect[a]) << a;
}

namespace
{

class GmCharActionTest : public uitest::UiFixture
{
};

} // namespace

TEST_F(GmCharActionTest, AMaskOpensItsItemsAndAClickedItemIsReported)
{
    const GmCharActionCreate none = {0xC0, u"Nobody"};
    const unsigned empty = At(GmCharActionProc, {100, 500, 120, 520}, 0, (uintptr_t)&none, 2);
    Steps(2);
    Click(110, 510);
    Steps(2);
    EXPECT_EQ(FrameGetChild(empty, GM_CHAR_ACTION_CHILD_MENU), 0u); // bits above 0x3F open nothing

    const GmCharActionCreate create = {0x15, u"A name longer than twenty characters"};
    const unsigned button = At(GmCharActionProc, {300, 500, 320, 520}, 0, (uintptr_t)&create, 3);
    Steps(2);
    Click(310, 510);
    Steps(2);
    const unsigned menu = FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU);
    ASSERT_NE(menu, 0u); // a press and release without moving leaves it open
    EXPECT_NE(FrameGetChild(menu, 0), 0u);
    EXPECT_EQ(FrameGetChild(menu, 1), 0u);
    EXPECT_NE(FrameGetChild(menu, 2), 0u);
    EXPECT_NE(FrameGetChild(menu, 4), 0u);
    // The menu hangs below the button.
    EXPECT_LE(FrameGetOuterRect(menu).y1, 500.01f);
    Take();
    const Rect item = FrameGetOuterRect(FrameGetChild(menu, 2));
    Click((item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2);
    Steps(2);
    EXPECT_EQ(Take({"n10"}), (uitest::Log{"n10:3:2"}));
    EXPECT_EQ(FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU), 0u);
}
