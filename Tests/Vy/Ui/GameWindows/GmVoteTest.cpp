// The vote dialog: the reason it shows and sends from preference 29 (a refused leech vote and a
// preference beyond the six reasons send the reason shown), a click that stores its reason, the
// cancel that sends nothing, and a dialog opened without a name or with an empty one.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmVote.h"

#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Pref/Pref.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

std::vector<std::string> s_votes;

class GmVoteTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_votes.clear();
        GmVoteSetSendForTests([](const char16_t* name, uint32_t reason)
                              { s_votes.push_back(INarrow16(name) + " " + std::to_string(reason)); });
    }
    uint32_t Pref()
    {
        uint32_t value = 0;
        Do([&value] { value = PrefGetValue(GM_VOTE_PREF_REASON); });
        return value;
    }

    void TearDown() override
    {
        GmVoteSetSendForTests(nullptr);
        GameWindowFixture::TearDown();
    }
};

} // namespace

TEST_F(GmVoteTest, ExactlyOneVoteOfTheReasonShown)
{
    struct Case
    {
        uintptr_t allowLeech;
        uint32_t pref;
        int clickChild; // -1: none
        uint32_t pressed;
        const char* sent; // null: nothing
        uint32_t prefAfter;
    };
    const Case cases[] = {
        {0, 3, -1, GM_VOTE_CHILD_VOTE, "Moss Tor 2", 3}, // leech refused: the reason shown
        {1, 3, -1, GM_VOTE_CHILD_VOTE, "Moss Tor 3", 3},
        {1, 9, -1, GM_VOTE_CHILD_VOTE, "Moss Tor 2", 9}, // no reason chosen: the one shown
        {1, 0, 4, GM_VOTE_CHILD_VOTE, "Moss Tor 5", 5},  // child 4 is reason 5
        {1, 0, 1, GM_VOTE_CHILD_CANCEL, nullptr, 1},     // cancel keeps the click's reason
    };
    for (const Case& c : cases)
    {
        Do([&c] { PrefSetValue(GM_VOTE_PREF_REASON, c.pref); });
        const GmVoteCreate create = {c.allowLeech, u"Moss Tor"};
        const unsigned dlg = At(GmVoteProc, {200, 100, 700, 700}, 0, (uintptr_t)&create, 50);
        Steps(2);
        if (c.clickChild >= 0)
        {
            ClickOn(FrameGetChild(dlg, (uint32_t)c.clickChild));
            EXPECT_EQ(Pref(), c.prefAfter);
        }
        ClickOn(FrameGetChild(dlg, c.pressed));
        EXPECT_EQ(s_votes, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.pref;
        EXPECT_FALSE(FrameIsValid(dlg) && !FrameIsDestroying(dlg));
        EXPECT_EQ(Pref(), c.prefAfter);
        s_votes.clear();
    }
    // Without a name, or with an empty one, there is nobody to vote about: the dialog closes
    // without a button to send a vote.
    const GmVoteCreate unnamed[] = {{1, nullptr}, {1, u""}};
    for (const GmVoteCreate& create : unnamed)
    {
        const unsigned dlg = At(GmVoteProc, {200, 100, 700, 700}, 0, (uintptr_t)&create, 51);
        EXPECT_EQ(FrameGetChild(dlg, GM_VOTE_CHILD_VOTE), 0u);
        Steps(2);
        EXPECT_FALSE(FrameIsValid(dlg) && !FrameIsDestroying(dlg));
    }
    EXPECT_TRUE(s_votes.empty());
}

// The dialog's picture (image 1 of the vote art) at its left, the column of title, reasons and
// description 2 x pad right of it (pad: half the text line), the width at least 450 + pad + the
// picture's 56; a refused leech reason carries a tip that says why, the other reasons none.
TEST_F(GmVoteTest, ThePictureStandsLeftOfTheColumnAndARefusedReasonExplainsItself)
{
    const GmVoteCreate create = {0, u"Moss Tor"};
    const unsigned dlg = At(GmVoteProc, {200, 100, 900, 800}, 0, (uintptr_t)&create, 52);
    Steps(2);
    const unsigned picture = FrameGetChild(dlg, GM_VOTE_CHILD_IMAGE);
    ASSERT_NE(picture, 0u);
    uint32_t index = 99;
    FrameSendMsg(picture, 85, 0, (uintptr_t)&index);
    EXPECT_EQ(index, 1u);
    const float pad = FrameGetTextHeight(dlg) * 0.5f;
    const Rect box = FrameGetOuterRect(dlg), image = FrameGetOuterRect(picture);
    EXPECT_FLOAT_EQ(image.x0, box.x0);
    EXPECT_FLOAT_EQ(image.x1 - image.x0, 56);
    EXPECT_FLOAT_EQ(image.y1, box.y1);
    for (const uint32_t child : {(uint32_t)GM_VOTE_CHILD_TITLE, 0u, 5u, (uint32_t)GM_VOTE_CHILD_DESCRIPTION})
        EXPECT_FLOAT_EQ(FrameGetOuterRect(FrameGetChild(dlg, child)).x0, box.x0 + 56 + 2 * pad) << child;
    EXPECT_GE(FrameMeasureUnbounded(dlg).x, 450 + pad + 56);
    for (uint32_t reason = 0; reason < GM_VOTE_REASONS; ++reason)
        EXPECT_EQ(FrameHasTip(FrameGetChild(dlg, GmVoteReasonChild(reason))), reason == GM_VOTE_LEECH) << reason;
}
