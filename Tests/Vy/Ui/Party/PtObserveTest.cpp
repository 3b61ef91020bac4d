// The observer party panel over the fake party world (team token 100 + n plays party n): the team
// switch's rows of 24-unit buttons with the open-window button 8 units on, the first team shown
// at first, a team picked (again) shown in a new roster, the open-window request with the
// selected team, and a token of no party passed over.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/Ctl.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Party/PtObserve.h"
#include "Vy/Ui/Party/PtWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pttest;

namespace
{

class PtObserveTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        s_observer = true;
        s_map = MISSION_MAP_GAME;
        ctltest::s_onNotify = [this](const FrameNotifyMsg& n)
        {
            if (n.notifyId == PT_OBSERVE_NOTIFY_TEAM)
                m_notes.push_back("team " + std::to_string(n.wparam));
            else if (n.notifyId == PT_OBSERVE_NOTIFY_WINDOW && n.wparam)
                m_notes.push_back("window " +
                                  std::to_string(((const PtObserveRequest*)n.wparam)->party));
        };
    }

    unsigned Panel(std::vector<uint32_t> teams, float width)
    {
        s_teams = std::move(teams);
        const unsigned panel = At(PtObserveProc, {0, 0, width, 400});
        Step();
        Step();
        return panel;
    }

    static unsigned Switch(unsigned panel) { return FrameGetChild(panel, PT_OBSERVE_CHILD_SWITCH); }

    // The child's top-left corner inside the switch (y down from the switch's top).
    static std::string Place(unsigned bar, uint32_t code)
    {
        const Rect outer = FrameGetOuterRect(bar);
        const Rect r = FrameGetOuterRect(FrameGetChild(bar, code));
        return std::to_string((int)(r.x0 - outer.x0)) + "," +
               std::to_string((int)(outer.y1 - r.y1));
    }

    static uint32_t Shown(unsigned panel)
    {
        uint32_t party = 0;
        FrameSendMsg(CtlViewGetPageFrame(FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW)),
                     PT_ROSTER_MSG_PARTY, (uintptr_t)&party, 0);
        return party;
    }

    std::vector<std::string> m_notes;
};

} // namespace

TEST_F(PtObserveTest, SixTeamsInAHundredUnitsWrapAfterFour)
{
    const unsigned panel = Panel({1, 2, 3, 4, 5, 6}, 100);
    const unsigned bar = Switch(panel);
    const std::vector<std::string> want = {"0,0", "25,0", "50,0", "75,0", "0,25", "25,25"};
    for (uint32_t party = 1; party <= 6; ++party)
        EXPECT_EQ(Place(bar, party + 1), want[party - 1]) << "team " << party;
    EXPECT_EQ(Place(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW), "57,25");
    EXPECT_EQ(PtObserveSwitchMeasure(6, 100).y, 49.0f);
}

TEST_F(PtObserveTest, MeasuredSizes)
{
    const struct
    {
        unsigned teams;
        float width, w, h;
    } cases[] = {
        // Measuring, the wide gap follows the open-window button, and the width is the farthest
        // running position plus a button: one team 0 and 25, the window's end 25 + 24 + 8.
        {1, 200, 81, 24},
        {2, 200, 106, 24},
        {6, 100, 124, 49}, // four in the first row, two and the window in the second
    };
    for (const auto& c : cases)
    {
        const Vec2 size = PtObserveSwitchMeasure(c.teams, c.width);
        EXPECT_EQ(size.x, c.w) << c.teams << " teams";
        EXPECT_EQ(size.y, c.h) << c.teams << " teams";
    }
}

TEST_F(PtObserveTest, OneTeamShowsItsButtonAndTheWindowButtonEightUnitsOn)
{
    const unsigned panel = Panel({4}, 200);
    const unsigned bar = Switch(panel);
    EXPECT_EQ(Place(bar, 5), "0,0");
    EXPECT_EQ(Place(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW), "32,0");
    EXPECT_EQ(Shown(panel), 4u);
    EXPECT_EQ(m_notes, (std::vector<std::string>{"team 4"}));
}

TEST_F(PtObserveTest, PickingATeamShowsItsRosterAgainEvenWhenSelected)
{
    const unsigned panel = Panel({1, 2}, 200);
    m_notes.clear();
    const unsigned bar = Switch(panel);
    FrameNotifyParent(FrameGetChild(bar, 3), 8, 0, 0);
    Step();
    EXPECT_EQ(Shown(panel), 2u);
    const unsigned view = FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW);
    FrameNotifyParent(FrameGetChild(bar, 3), 8, 0, 0);
    Step();
    EXPECT_EQ(Shown(panel), 2u);
    EXPECT_NE(FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW), view);
    uint32_t selected = 0;
    FrameSendMsg(bar, PT_OBSERVE_SWITCH_MSG_SELECTED, (uintptr_t)&selected, 0);
    EXPECT_EQ(selected, 2u);

    FrameNotifyParent(FrameGetChild(bar, PT_OBSERVE_SWITCH_CHILD_WINDOW), 8, 0, 0);
    Step();
    EXPECT_EQ(m_notes, (std::vector<std::string>{"team 2", "team 2", "window 2"}));

    // Another window's request shows its team here too.
    const PtObserveRequest request = {0, 0, 0, 0, 1};
    FrameSendMsg(panel, PT_OBSERVE_MSG_SHOW, (uintptr_t)&request, 0);
    Step();
    EXPECT_EQ(Shown(panel), 1u);
}

TEST_F(PtObserveTest, ATokenOfNoPartyIsPassedOver)
{
    const unsigned panel = Panel({0, 3}, 200); // token 100 plays no party
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_FALSE(FrameGetChild(Switch(panel), 1));
    EXPECT_EQ(Shown(panel), 3u);
}

TEST_F(PtObserveTest, AnObserversPartyWindowHoldsThePanelOfTheShownTeam)
{
    s_teams = {5, 6};
    const unsigned window = At(PtFrameProc, {0, 0, 200, 400});
    Step();
    const unsigned panel = FrameGetChild(window, PT_WINDOW_CHILD_OBSERVE);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(FrameGetChild(window, PT_WINDOW_CHILD_ROSTER));
    EXPECT_EQ(FrameGetUserData(panel), 5u);
    FrameNotifyParent(FrameGetChild(Switch(panel), 7), 8, 0, 0);
    Step();
    EXPECT_EQ(FrameGetUserData(panel), 6u);
    // The game view's request for a team (a spawned window's) goes to the panel.
    const PtObserveRequest request = {0, 0, 0, 0, 5};
    FrameSendMsg(window, PT_WINDOW_MSG_OBSERVE_TEAM, (uintptr_t)&request, 0);
    Step();
    EXPECT_EQ(FrameGetUserData(panel), 5u);
    uint32_t placement = 9;
    FrameSendMsg(window, PT_WINDOW_MSG_PLACEMENT, (uintptr_t)&placement, 0);
    EXPECT_EQ(placement, (uint32_t)PT_PLACEMENT_OBSERVER);
}
