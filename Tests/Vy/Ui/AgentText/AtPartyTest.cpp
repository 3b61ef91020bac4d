// Party signs on the recording back end under a fixed camera: a group's leader shows the icon and
// the count, a player alone the name; the sign's size from its parts; it is placed, shown and
// kept off another sign by the avoiding labels' pass; a click on it selects its agent.
#include "Tests/Vy/Ui/AgentText/AtFixture.h"

#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/AgentText/AtParty.h"
#include "Vy/Ui/Controls/GmCtl.h"

#include "Engine/Controls/CtlText.h"

#include "Engine/Gr/GrTransform.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace uitest;

// Players 3 and 4 are agents 103 and 104, both at the view's centre, 100 from the camera.
const AtAgentQueries s_signQueries = {
    [](uint32_t agent) { return agent == 103 || agent == 104; },
    [](uint32_t) { return Vec3{0, 0, 112}; },
    [](uint32_t) { return 0.0f; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](uint32_t player) { return player == 3 || player == 4 ? 100 + player : 0u; },
};
// Player 3's name, the only one the character client would know.
const char16_t* ISignName(uint32_t player)
{
    return player == 3 ? u"Edda Hale" : nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> s_selected; // {select flags, agent}
uintptr_t ISelectRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == AT_UI_MSG_SELECT_AGENT && wparam)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        s_selected.push_back({(uint32_t)words[0], (uint32_t)words[1]});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class AtPartyTest : public AtFixture
{
protected:
    AtPartyTest() : AtFixture(&s_signQueries) {}
    void SetUp() override
    {
        s_selected.clear();
        GmCtlPlayerLabelSetNames(ISignName);
        AtFixture::SetUp();
    }
    void TearDown() override
    {
        GmCtlPlayerLabelSetNames(nullptr);
        TearDownWith([this] {
            for (unsigned frame : m_signs)
                if (FrameIsValid(frame))
                    FrameDestroy(frame);
        });
    }

    unsigned Sign(uint32_t player, uint32_t count, uint32_t colour)
    {
        unsigned frame = 0;
        evtest::IRunInContext([&] {
            const AtPartyCreate record = {player, count, colour};
            frame = FrameCreate(m_parent, 0x100, AT_PARTY_CHILD_BASE + 100 + player, AtPartyProc, (uintptr_t)&record,
                                nullptr);
        });
        Step();
        m_signs.push_back(frame);
        return frame;
    }
    void Pass()
    {
        evtest::IRunInContext([] { AtUpdate(); });
        Step();
    }

    std::u16string ShownText(unsigned frame)
    {
        TArray<char16_t> text;
        evtest::IRunInContext([&] { CtlTextGetDecodedText(frame, &text); });
        Step();
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    uint32_t TextColour(unsigned frame)
    {
        uint32_t colour = 0;
        evtest::IRunInContext([&] { FrameSendMsg(frame, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour); });
        Step();
        return colour;
    }

    std::vector<unsigned> m_signs;
};

} // namespace

TEST_F(AtPartyTest, AGroupsLeaderShowsTheIconAndCountAPlayerAloneTheName)
{
    const unsigned group = Sign(4, 3, AT_PARTY_COLOUR_GROUP);
    const unsigned alone = Sign(3, 1, AT_PARTY_COLOUR_ALONE);
    ASSERT_NE(group, 0u);
    ASSERT_NE(alone, 0u);
    EXPECT_NE(FrameGetChild(group, AT_PARTY_CHILD_ICON), 0u);
    EXPECT_NE(FrameGetChild(group, AT_PARTY_CHILD_TEXT), 0u);
    EXPECT_EQ(FrameGetChild(group, AT_PARTY_CHILD_NAME), 0u);
    EXPECT_EQ(FrameGetChild(alone, AT_PARTY_CHILD_ICON), 0u);
    EXPECT_EQ(FrameGetChild(alone, AT_PARTY_CHILD_TEXT), 0u);
    EXPECT_NE(FrameGetChild(alone, AT_PARTY_CHILD_NAME), 0u);
    EXPECT_EQ(AtAvoidCount(), 2u);
    // Hidden until the pass places them.
    EXPECT_FALSE(FrameIsShown(group));
    EXPECT_FALSE(FrameIsShown(alone));

    // The size: the count's text, then the 16-unit icon and a gap of 1, and 2 round it all.
    const Vec2 count = FrameMeasureUnbounded(FrameGetChild(group, AT_PARTY_CHILD_TEXT));
    const Vec2 sign = FrameMeasureUnbounded(group);
    EXPECT_FLOAT_EQ(sign.x, count.x + 17 + 4);
    EXPECT_FLOAT_EQ(sign.y, std::max(count.y, 16.0f) + 4);
    // The player alone: the player label with the player's name in white.
    const unsigned label = FrameGetChild(alone, AT_PARTY_CHILD_NAME);
    EXPECT_TRUE(FrameHasClass(label, GmCtlPlayerLabelProc));
    EXPECT_EQ(ShownText(label), u"Edda Hale");
    EXPECT_EQ(TextColour(label), AT_PARTY_COLOUR_ALONE);
    const Vec2 name = FrameMeasureUnbounded(label);
    ASSERT_GT(name.x, 0);
    EXPECT_FLOAT_EQ(FrameMeasureUnbounded(alone).x, name.x + 4);

    // The pass shows both and, their agents at one point, stacks the later on the earlier: its
    // bottom on the earlier's top (a label's box is its measure and 3).
    Pass();
    EXPECT_TRUE(FrameIsShown(group));
    EXPECT_TRUE(FrameIsShown(alone));
    EXPECT_FLOAT_EQ(FrameGetClientRect(alone).y0, FrameGetClientRect(group).y0 + sign.y + 3);
}

TEST_F(AtPartyTest, AClickOnASignSelectsItsAgent)
{
    const unsigned sign = Sign(4, 2, AT_PARTY_COLOUR_GROUP);
    Pass();
    const unsigned recorder = At(ISelectRecorder, {0, 0, 1, 1});
    evtest::IRunInContext([&] { FrameRegisterMsg(recorder, AT_UI_MSG_SELECT_AGENT); });
    Step();
    const Rect r = FrameGetClientRect(sign);
    const Vec2 at = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    Move(at.x, at.y);
    Step();
    Down(at.x, at.y);
    Step();
    Up(at.x, at.y);
    Step();
    ASSERT_EQ(s_selected.size(), 1u);
    EXPECT_EQ(s_selected[0].second, 104u);
}
