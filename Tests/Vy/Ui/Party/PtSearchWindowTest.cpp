// The party search window over the fake worlds: the tab it opens on, what the leader and the
// other players see, the buttons by selection and what advertising and joining send.
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Vy/Ui/Party/PtSearch.h"
#include "Vy/Ui/Party/PtWindow.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtSearchWindowTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        ctltest::s_onNotify = nullptr;
        ISearchReset();
        s_own.players = {{1, 0, 1}};
    }
    void TearDown() override
    {
        PtSearchWorldSetForTests(nullptr);
        PtFixture::TearDown();
    }

    unsigned Open()
    {
        const unsigned window = At(PtSearchProc, {0, 0, 900, 600});
        Step();
        ITakeRequests();
        return window;
    }

    static uint32_t Tab(unsigned window)
    {
        uint32_t page = 99;
        FrameSendMsg(FrameGetChild(window, 14), 87, 0, (uintptr_t)&page);
        return page;
    }

    // The shown buttons, a "-" after the disabled ones.
    static std::string Buttons(unsigned window)
    {
        std::string out;
        for (uint32_t b : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u})
        {
            const unsigned frame = FrameGetChild(window, b);
            if (FrameIsShown(frame))
                out += (out.empty() ? "" : " ") + std::to_string(b) + (FrameIsEnabled(frame) ? "" : "-");
        }
        return out;
    }

    static unsigned Page(unsigned window, uint32_t list)
    {
        unsigned frame = 0;
        FrameSendMsg(FrameGetChild(window, 14), 88, list, (uintptr_t)&frame);
        return frame;
    }

    void Press(unsigned window, uint32_t button)
    {
        FrameSendMsg(FrameGetChild(window, button), CTLBTN_MSG_CLICK, 0, 0);
        Step();
    }

    void Type(unsigned window, const char16_t* text)
    {
        CtlEditSetText(FrameGetChild(FrameGetChild(window, 12), 0), text);
        Step();
    }
};
} // namespace

// Where party search is not allowed the parties tab is off and the window opens on heroes, or
// on henchmen without heroes; with every tab off it still opens, on the stored tab.
TEST_F(PtSearchWindowTest, OpensOnTheFirstEnabledTab)
{
    struct Case
    {
        uint32_t type;
        bool heroes, henchmen;
        uint32_t tab;
    };
    const Case cases[] = {{0, true, true, 0}, {4, true, true, 1}, {4, false, true, 2}, {4, false, false, 2}};
    for (const Case& c : cases)
    {
        s_type = c.type;
        s_pool.clear();
        if (c.heroes)
            s_pool.push_back({5, 0, 20, 1});
        s_hirelings.clear();
        if (c.henchmen)
            s_hirelings.push_back(40);
        const unsigned window = Open();
        EXPECT_EQ(Tab(window), c.tab) << c.type << c.heroes << c.henchmen;
        FrameDestroy(window);
        Step();
    }
}

// The leader sees the advertise row; another player neither it nor the henchman buttons.
// Selecting the own listing shows only the private-message button, disabled for the leader; a
// listing that asked ours shows accept and decline, accept disabled when the merged party is too
// big (henchmen not counted); with both requests only 8 and 9 stay.
TEST_F(PtSearchWindowTest, ButtonsFollowLeadershipAndTheSelectedListing)
{
    s_own.henchmen = {{40, {}, 0, 0}, {41, {}, 0, 0}, {42, {}, 0, 0}};
    s_listings[3] = IListing(3, 1, 1, 0, 2);
    s_listings[4] = IListing(4, 1, 2, 0, 7);
    s_ownListing = 3;
    const unsigned window = Open();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, 12)));
    // The invite control takes typed names while the player may invite: leading, with room.
    const auto typing = [](unsigned w)
    {
        uint32_t enabled = 7;
        FrameSendMsg(FrameGetChild(w, 13), PT_INVITE_MSG_GET_ENABLED, 0, (uintptr_t)&enabled);
        return enabled;
    };
    EXPECT_EQ(typing(window), 1u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(FrameGetChild(window, 13), PT_INVITE_CHILD_EDIT)));
    const unsigned list = Page(window, PT_SEARCH_LIST_PARTIES);
    const auto rowOf = [&](uint32_t id)
    {
        const unsigned categories = CtlViewGetPageFrame(FrameGetChild(list, PT_SEARCH_LIST_CHILD_VIEW));
        return CtlFrameListGetItemFrameId(FrameGetChild(CtlFrameListGetItemFrameId(categories, 1), PT_SEARCH_CAT_CHILD_LIST), id);
    };
    ClickOn(rowOf(3));
    EXPECT_EQ(Buttons(window), "8-");
    ClickOn(rowOf(4));
    EXPECT_EQ(Buttons(window), "5 8 9");
    s_requestFrom.insert(4);
    FrameBroadcastMsg(PT_MSG_SEARCH_REQUEST_IN, (uintptr_t)std::vector<uintptr_t>{4}.data(), 0);
    Step();
    EXPECT_EQ(Buttons(window), "0 3 8 9");
    s_own.players.push_back({2, 0, 1});
    const PartyPlayer p2 = {2, 0, 1};
    FrameBroadcastMsg(PT_MSG_PLAYER_ADDED, (uintptr_t)std::vector<uintptr_t>{0, (uintptr_t)&p2}.data(), 0);
    Step();
    EXPECT_EQ(Buttons(window), "0- 3 8 9");
    s_requestTo.insert(4);
    FrameBroadcastMsg(PT_MSG_SEARCH_REQUEST_OUT, (uintptr_t)std::vector<uintptr_t>{4}.data(), 0);
    Step();
    EXPECT_EQ(Buttons(window), "8 9");
    FrameDestroy(window);
    Step();

    s_leader = false;
    s_hirelings = {40};
    const unsigned other = Open();
    EXPECT_EQ(typing(other), 0u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(FrameGetChild(other, 13), PT_INVITE_CHILD_EDIT)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(other, 12)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(other, 11)));
    ClickOn(FrameGetChild(FrameGetChild(other, 14), ~PT_SEARCH_LIST_HENCHMEN));
    EXPECT_EQ(Tab(other), (uint32_t)PT_SEARCH_LIST_HENCHMEN);
    EXPECT_EQ(Buttons(other), "");
}

// Ask to join without an own listing advertises the party with the typed description and the
// chosen category, naming the listing as target; with an own listing it asks to join; a change
// of category alone sends only the category.
TEST_F(PtSearchWindowTest, JoiningAndAdvertisingSendTheRightRequests)
{
    s_listings[4] = IListing(4, 2, 1);
    const unsigned window = Open();
    const unsigned list = Page(window, PT_SEARCH_LIST_PARTIES);
    uint32_t selected = 0;
    FrameSendMsg(list, PT_SEARCH_LIST_MSG_SELECTION, 0, (uintptr_t)&selected);
    EXPECT_EQ(selected, 4u);
    Type(window, u"Vanquish");
    Press(window, PT_SEARCH_BTN_JOIN);
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"advertise 1 'Vanquish' 4"}));

    s_listings[9] = IListing(9, 1, 5, 0, 1, u"Vanquish");
    s_ownListing = 9;
    Press(window, PT_SEARCH_BTN_JOIN);
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"search-request 4"}));

    s_listings[9].valueE = 3;
    FrameSendMsg(FrameGetChild(window, 11), CTLBTN_MSG_SET_CHECKED, 0, 0);
    FrameSendMsg(FrameGetChild(window, 11), CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"search-category 1"}));
    FrameSendMsg(FrameGetChild(window, 11), CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"search-stop 0"}));
}

// Losing the last henchman while the henchmen tab is shown moves the window to the parties tab.
TEST_F(PtSearchWindowTest, LosingTheLastHenchmanLeavesItsTab)
{
    s_hirelings = {40};
    const unsigned window = Open();
    ClickOn(FrameGetChild(FrameGetChild(window, 14), ~PT_SEARCH_LIST_HENCHMEN));
    EXPECT_EQ(Tab(window), (uint32_t)PT_SEARCH_LIST_HENCHMEN);
    s_hirelings.clear();
    FrameBroadcastMsg(PT_MSG_HENCHMAN_GONE, (uintptr_t)std::vector<uintptr_t>{40}.data(), 0);
    Step();
    EXPECT_EQ(Tab(window), (uint32_t)PT_SEARCH_LIST_PARTIES);
    EXPECT_EQ(ErrorLines(), 0u);
}
