// The tabard designer's emblem picker on the interface's clock: a skinned view scrolling sideways
// over a frame list of every emblem in two rows, kept scrolled to the chosen emblem once the view
// has laid its list out; a click chooses an emblem and tells the designer.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Const/ConstSmall.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Guild/VnGuildTabard.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class VnGuildEmblemPicker : public uitest::UiFixture
{
protected:
    // The emblem the picker writes into a design.
    static uint32_t Written(unsigned picker)
    {
        uint32_t design[GUILD_TABARD_WORDS] = {};
        FrameSendMsg(picker, VN_TABARD_MSG_WRITE, 0, (uintptr_t)design);
        return design[5];
    }
};

} // namespace

TEST_F(VnGuildEmblemPicker, AViewOverTwoRowsScrollsToTheChosenEmblemAndAClickChoosesAnother)
{
    const unsigned count = ConstGuildGetValidEmblemCount();
    ASSERT_EQ(count, 172u);
    constexpr float SIDE = 64, BAR = 16;
    // A guild's tabard with emblem 9, in a picker 400 wide: two rows and the bar below.
    const uint32_t tabard[GUILD_TABARD_WORDS] = {0, 0, 0, 0, 0, 9, 0};
    const Rect at = {100, 100, 500, 100 + 2 * SIDE + BAR + 4};
    const unsigned picker = At(VnGuildTabardEmblemProc, at, 0, (uintptr_t)tabard);
    ASSERT_NE(picker, 0u);
    const unsigned view = FrameGetChild(picker, VN_TABARD_EMBLEM_VIEW);
    ASSERT_NE(view, 0u);
    EXPECT_TRUE(FrameHasClass(view, UiCtlViewFrameProc));
    EXPECT_TRUE(FrameTestStyles(view, CTL_VIEW_STYLE_ALIGN_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM));
    const unsigned list = CtlViewGetPageFrame(view);
    ASSERT_NE(list, 0u);
    for (uint32_t emblem : {0u, 85u, 86u, 171u})
        EXPECT_NE(CtlFrameListGetItemFrameId(list, emblem), 0u) << emblem;
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, count), 0u);
    EXPECT_EQ(Written(picker), 9u);

    // The timer waits for the view's first layout, then brings the chosen emblem's column to the
    // view's left edge.
    Steps(12);
    const auto rect = [&](uint32_t emblem) { return FrameGetOuterRect(CtlFrameListGetItemFrameId(list, emblem)); };
    const Rect v = FrameGetOuterRect(view);
    EXPECT_EQ(rect(9).x0, v.x0);
    // Emblems 0-85 in the top row, 86-171 under them; the bar along the view's bottom.
    EXPECT_EQ(rect(9).y1, v.y1);
    EXPECT_EQ(rect(9 + count / 2).x0, rect(9).x0);
    EXPECT_EQ(rect(9 + count / 2).y1, rect(9).y0);
    EXPECT_EQ(rect(10).x0, rect(9).x0 + SIDE);
    EXPECT_EQ(rect(85).x0, rect(9).x0 + (85 - 9) * SIDE);
    EXPECT_EQ(rect(171).x0, rect(85).x0);
    const unsigned bar = FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_EQ(FrameGetOuterRect(bar).y0, v.y0);
    EXPECT_EQ(FrameGetOuterRect(bar).y1, v.y0 + BAR);
    EXPECT_GE(rect(9 + count / 2).y0, v.y0 + BAR);

    // A click on the next emblem chooses it and tells the designer; the view stays.
    Take();
    const Rect next = rect(10);
    Down((next.x0 + next.x1) / 2, (next.y0 + next.y1) / 2);
    Up((next.x0 + next.x1) / 2, (next.y0 + next.y1) / 2);
    Steps(2);
    EXPECT_EQ(Written(picker), 10u);
    EXPECT_EQ(Take({"n7"}), (ctltest::Log{"n7:1:0"}));
    EXPECT_EQ(rect(9).x0, v.x0);

    // Another design's emblem in the second row: its column comes to the left edge.
    const uint32_t other[GUILD_TABARD_WORDS] = {0, 0, 0, 0, 0, count / 2 + 40, 0};
    FrameSendMsg(picker, VN_TABARD_MSG_SET, (uintptr_t)other, 0);
    Steps(2);
    EXPECT_EQ(Written(picker), count / 2 + 40);
    EXPECT_EQ(rect(count / 2 + 40).x0, v.x0);
    EXPECT_EQ(rect(40).x0, v.x0);
    // Near the end the view stops at the last columns.
    const uint32_t last[GUILD_TABARD_WORDS] = {0, 0, 0, 0, 0, count - 1, 0};
    FrameSendMsg(picker, VN_TABARD_MSG_SET, (uintptr_t)last, 0);
    Steps(2);
    EXPECT_LE(rect(count - 1).x1, v.x1 + 1);
    EXPECT_GT(rect(count - 1).x1, v.x1 - SIDE);
    // A random emblem is another one, and shown.
    FrameSendMsg(picker, VN_TABARD_MSG_RANDOM, 0, 0);
    Steps(2);
    const uint32_t random = Written(picker);
    EXPECT_NE(random, count - 1);
    EXPECT_GE(rect(random).x0, v.x0 - 0.5f);
    EXPECT_LE(rect(random).x1, v.x1 + 0.5f);
    FrameDestroy(picker);
}
