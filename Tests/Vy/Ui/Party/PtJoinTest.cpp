// The join panel over the fake party world: buttons for the leader only, enabled with a selected
// inviting party and disabled after a click; the count notification as invitations come and go.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Party/PtJoin.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtJoinTest : public PtFixture
{
protected:
    std::string Buttons(unsigned join)
    {
        std::string out;
        for (const uint32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
        {
            const unsigned b = FrameGetChild(join, code);
            out += FrameIsShown(b) ? (FrameIsEnabled(b) ? "on " : "off ") : "- ";
        }
        return out;
    }
};
} // namespace

TEST_F(PtJoinTest, LeaderAcceptsOrDeclinesTheSelectedInvitingParty)
{
    s_invitesIn = {5, 6};
    const unsigned join = At(PtJoinProc, {0, 0, 220, 300});
    Step();
    EXPECT_EQ(Buttons(join), "on on ");
    FrameSendMsg(FrameGetChild(join, PT_JOIN_CHILD_ACCEPT), CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"accept 5"}));
    EXPECT_EQ(Buttons(join), "off off ");
    // Still disabled while the list shows parties, until the leadership changes.
    FrameBroadcastMsg(0x10000122, 0, 0);
    Step();
    EXPECT_EQ(Buttons(join), "on on ");
    FrameSendMsg(FrameGetChild(join, PT_JOIN_CHILD_DECLINE), CTLBTN_MSG_CLICK, 0, 0);
    Step();
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"decline 5"}));

    // The last invitation going tells the owner 7 {0}.
    TakeLog();
    Broadcast(PT_MSG_INVITE_REMOVED, 5, 0);
    Broadcast(PT_MSG_INVITE_REMOVED, 6, 0);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"n7:1:0"}));
    EXPECT_EQ(Buttons(join), "off off ");
}

TEST_F(PtJoinTest, OtherPlayersSeeTheListWithoutButtons)
{
    s_leader = false;
    s_invitesIn = {5};
    const unsigned join = At(PtJoinProc, {0, 0, 220, 300});
    Step();
    EXPECT_EQ(Buttons(join), "- - ");
    EXPECT_EQ(Items(CtlViewGetPageFrame(FrameGetChild(join, PT_JOIN_CHILD_VIEW)), PT_ROSTER_LIST_INVITES_IN), 1u);
    s_leader = true;
    FrameBroadcastMsg(0x10000122, 0, 0);
    Step();
    EXPECT_EQ(Buttons(join), "on on ");
}

// The redirect dialog explains itself to every member (text 1224 for the leader, 1225 for the
// others) and gives only the leader the button, which asks for the redirect; a change of leader
// switches both.
TEST_F(PtJoinTest, RedirectDialogGivesTheLeaderTheButton)
{
    auto textIs = [](unsigned dialog, uint32_t id)
    {
        TArray<char16_t> stored;
        FrameSendMsg(FrameGetChild(dialog, PT_REDIRECT_CHILD_TEXT), 84, 0, (uintptr_t)&stored);
        const uint16_t* expected = TextEncodeString(id);
        unsigned n = 0;
        while (expected[n])
            ++n;
        return stored.Count() >= n && std::equal(expected, expected + n, (const uint16_t*)stored.Ptr());
    };
    s_leader = false;
    const unsigned dialog = At(PtRedirectProc, {400, 400, 700, 500});
    Step();
    const unsigned button = FrameGetChild(dialog, PT_REDIRECT_CHILD_BUTTON);
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_FALSE(FrameIsShown(button));
    EXPECT_TRUE(textIs(dialog, 1225));
    EXPECT_FALSE(textIs(dialog, 1224));

    s_leader = true;
    FrameBroadcastMsg(0x10000122, 0, 0);
    Steps(2);
    EXPECT_TRUE(FrameIsShown(button));
    EXPECT_TRUE(textIs(dialog, 1224));
    // The button stands below the text, inside the dialog.
    const Rect b = FrameGetOuterRect(button), t = FrameGetOuterRect(FrameGetChild(dialog, PT_REDIRECT_CHILD_TEXT));
    EXPECT_LE(b.y1, t.y0);
    EXPECT_GE(b.x0, 400.0f);
    ClickOn(button);
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"redirect 0"}));

    s_leader = false;
    FrameBroadcastMsg(0x10000122, 0, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(button));
    EXPECT_TRUE(textIs(dialog, 1225));
}
