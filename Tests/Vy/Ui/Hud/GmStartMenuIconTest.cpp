// The start-menu icon: its cells by item and state, the drag threshold, what it tells its parent
// when the dragging preference goes off or it is clicked, and its drag picture.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmStartMenuIcon.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlModel.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Handle.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace uitest;

} // namespace

TEST(GmStartMenuIconCells, EachItemsIconHasFourStatesAndItems13And14ShareOne)
{
    struct Row
    {
        unsigned item;
        bool hot, pressed;
        unsigned cell;
    };
    const Row rows[] = {
        {0, false, false, 8}, {0, true, false, 9},  {0, false, true, 10}, {0, true, true, 11},
        {1, false, false, 0}, {6, false, false, 68}, {13, false, false, 52}, {14, true, false, 53},
        {16, true, true, 43},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GmStartMenuIconCell(r.item, r.hot, r.pressed), r.cell) << r.item;
    EXPECT_EQ(GmStartMenuIconFirstCell(13), GmStartMenuIconFirstCell(14));
    EXPECT_DEATH(GmStartMenuIconFirstCell(GM_START_MENU_ICON_ITEMS), "m_item < START_MENU_ITEMS");
}

TEST(GmStartMenuIconDrag, ADragStartsAtEightUnitsFromThePress)
{
    EXPECT_FALSE(GmStartMenuIconStartsDrag({10, 10}, {17, 10}));
    EXPECT_TRUE(GmStartMenuIconStartsDrag({10, 10}, {18, 10}));
    EXPECT_FALSE(GmStartMenuIconStartsDrag({10, 10}, {15, 15})); // 50
    EXPECT_TRUE(GmStartMenuIconStartsDrag({10, 10}, {10, 2}));
}

class GmStartMenuIconTest : public UiFixture
{
};

TEST_F(GmStartMenuIconTest, TurningDraggingOffAsksEveryShortcutToGo)
{
    evtest::IRunInContext([] { PrefSetFlag(GM_START_MENU_ICON_PREF_DRAGGING, 1); });
    Step();
    const unsigned a = At(GmStartMenuIconProc, {10, 10, 34, 34}, 0, 3, 1);
    const unsigned b = At(GmStartMenuIconProc, {40, 10, 64, 34}, 0, 14, 2);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    Vec2 size = {0, 0};
    evtest::IRunInContext([&] { size = FrameMeasure(a, {100, 100}); });
    Step();
    EXPECT_EQ(size.x, 24);
    EXPECT_EQ(size.y, 24);
    s_log.clear();
    evtest::IRunInContext([] { PrefSetFlag(GM_START_MENU_ICON_PREF_DRAGGING, 0); });
    Steps(2);
    EXPECT_EQ(s_log, (std::vector<std::string>{"n10:1:0", "n10:2:0"}));
}

// A click is the button's: the parent hears 7 (a shortcut's click runs its item). The item's label
// is the icon's tooltip unless its style says none.
TEST_F(GmStartMenuIconTest, AClickTellsTheParentAsAButtonDoes)
{
    const unsigned icon = At(GmStartMenuIconProc, {10, 10, 34, 34}, 0, 3, 1);
    ASSERT_NE(icon, 0u);
    const unsigned quiet = At(GmStartMenuIconProc, {40, 10, 64, 34}, GM_START_MENU_ICON_STYLE_NO_TIP, 3, 2);
    ASSERT_NE(quiet, 0u);
    EXPECT_TRUE(FrameHasTip(icon));
    EXPECT_FALSE(FrameHasTip(quiet));
    Move(20, 20);
    Step();
    s_log.clear();
    Click(20, 20);
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "n7:1:0"), 1) << ::testing::PrintToString(s_log);
}

// Message 95 gives the picture of the item's normal cell at seven eighths of the size asked; a
// drag of the icon carries that picture under the pointer until it is dropped.
TEST_F(GmStartMenuIconTest, ADraggedIconCarriesItsPictureUnderThePointer)
{
    evtest::IRunInContext([] { PrefSetFlag(GM_START_MENU_ICON_PREF_DRAGGING, 1); });
    Step();
    const unsigned icon = At(GmStartMenuIconProc, {10, 10, 34, 34}, 0, 3, 1);
    ASSERT_NE(icon, 0u);
    GmStartMenuIconModel picture = {{24, 24}, {}};
    const Vec2 offset = {12, 12};
    evtest::IRunInContext([&] {
        FrameSendMsg(icon, GM_START_MENU_ICON_MSG_MAKE_MODEL, (uintptr_t)&offset, (uintptr_t)&picture);
    });
    Step();
    EXPECT_TRUE(picture.model);
    EXPECT_FLOAT_EQ(picture.size.x, 21);
    EXPECT_FLOAT_EQ(picture.size.y, 21);
    evtest::IRunInContext([&] { HandleCloseSafe(picture.model); });

    Move(20, 20);
    Step();
    Down(20, 20);
    Step();
    Move(25, 20); // 5 units: no drag yet
    Step();
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    Move(200, 200);
    Steps(2);
    const unsigned dragged = FrameGetChild(0, FRAME_CHILD_DRAG);
    ASSERT_NE(dragged, 0u);
    EXPECT_TRUE(FrameHasClass(dragged, CtlDragModelProc));
    const Rect r = FrameGetOuterRect(dragged); // held at its centre
    EXPECT_NEAR((r.x0 + r.x1) / 2, 200, 1);
    EXPECT_NEAR((r.y0 + r.y1) / 2, 200, 1);
    Up(200, 200);
    Steps(2);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), 0u);
    EXPECT_EQ(CtlGetMsg87(icon), 0u) << "the icon is not left pressed";
}
