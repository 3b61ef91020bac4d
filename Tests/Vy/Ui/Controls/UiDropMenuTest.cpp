// The drop menu's protocol: the owner fills the list when told it opened, a chosen entry closes
// it and reaches the owner after the list is gone, disabled entries cannot be chosen, a press on
// the button of an open menu closes it without opening it again, and disabling closes it.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCtlGame.h"

#include "Engine/Controls/CtlList.h"

namespace
{

using namespace uitest;

constexpr uint32_t MENU_CODE = 7;

class UiDropMenuTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_onNotify = [this](const FrameNotifyMsg& n)
        {
            if (n.childCode != MENU_CODE)
                return;
            if (n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
                Fill();
            else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
                m_listAtChoice = FrameGetChild(m_menu, UI_DROP_MENU_CHILD_LIST);
        };
        const UiDropMenuCreate create = {UiCtlDropMenuButtonProc, 0};
        m_menu = At(UiCtlDropMenuFrameProc, {100, 500, 124, 524}, 0, (uintptr_t)&create,
                    MENU_CODE);
        Step();
        Take();
    }

    // The owner's entries: 11, 22 (disabled), a divider, 33.
    void Fill()
    {
        for (uint32_t value : {11u, 22u, 33u})
        {
            const UiDropMenuEntry entry = {value, nullptr, nullptr, 0,
                                           Coded(u"Entry " + std::u16string(1, u'0' + value / 11))};
            if (value == 33)
                FrameSendMsg(m_menu, UI_DROP_MENU_MSG_ADD_DIVIDER, 0, 0);
            FrameSendMsg(m_menu,
                         value == 22 ? UI_DROP_MENU_MSG_ADD_DISABLED : UI_DROP_MENU_MSG_ADD,
                         (uintptr_t)&entry, 0);
        }
    }

    unsigned List() const { return FrameGetChild(m_menu, UI_DROP_MENU_CHILD_LIST); }

    // The entry of the open list with the value.
    unsigned Entry(uintptr_t value) const
    {
        for (unsigned item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            if (FrameGetUserData(item) == value && FrameHasClass(item, UiCtlDropMenuEntryFrameProc))
                return item;
        return 0;
    }

    void ClickFrame(unsigned frameId)
    {
        const Rect r = FrameGetOuterRect(frameId);
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    }

    unsigned Button() const
    {
        unsigned button = 0;
        FrameSendMsg(m_menu, UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
        return button;
    }

    unsigned m_menu = 0;
    unsigned m_listAtChoice = 1;
};

TEST_F(UiDropMenuTest, OpeningAsksTheOwnerAndChoosingTellsItTheValueAfterTheListWent)
{
    EXPECT_EQ(Button(), FrameGetChild(m_menu, UI_DROP_MENU_CHILD_BUTTON));
    Click(112, 512);
    EXPECT_EQ(Take({"n"}), Log{"n7:7:0"});
    ASSERT_TRUE(List());
    EXPECT_TRUE(Entry(11) && Entry(22) && Entry(33));
    // The list hangs below the menu.
    EXPECT_LE(FrameGetOuterRect(List()).y1, 500);
    EXPECT_GE(FrameGetOuterRect(List()).x0, 100);
    ClickFrame(Entry(33));
    EXPECT_EQ(Take({"n"}), Log{"n8:7:33"});
    EXPECT_EQ(m_listAtChoice, 0u);
    EXPECT_FALSE(List());
}

TEST_F(UiDropMenuTest, ADisabledEntryCannotBeChosen)
{
    Click(112, 512);
    Take();
    ClickFrame(Entry(22));
    EXPECT_EQ(Take({"n"}), Log{});
    EXPECT_TRUE(List());
}

TEST_F(UiDropMenuTest, ThePressThatClosesTheMenuDoesNotOpenItAgain)
{
    Click(112, 512);
    ASSERT_TRUE(List());
    Take();
    Click(112, 512);
    EXPECT_FALSE(List());
    EXPECT_EQ(Take({"n"}), Log{});
    Steps(2);
    // A later press opens it again.
    Click(112, 512);
    EXPECT_TRUE(List());
    EXPECT_EQ(Take({"n"}), Log{"n7:7:0"});
}

TEST_F(UiDropMenuTest, RefreshingAsksTheOwnerAgainAndDisablingCloses)
{
    Click(112, 512);
    Take();
    const unsigned list = List();
    FrameSendMsg(m_menu, UI_DROP_MENU_MSG_REFRESH, 0, 0);
    EXPECT_EQ(Take({"n"}), Log{"n7:7:0"});
    EXPECT_EQ(List(), list);
    EXPECT_TRUE(Entry(11));
    FrameEnable(m_menu, false);
    EXPECT_FALSE(List());
    EXPECT_FALSE(FrameIsEnabled(Button()));
}

} // namespace
