// The mission selection window: the random entry first and selected, a confirm that draws the
// mission and the foe from the context's generator (never mission 0), a chosen entry and foe row,
// the foe panel's name line following the selection, a double click that confirms at once,
// offers that cannot be chosen from, and how the window stacks its parts.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmSelectMission.h"

#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Const/ConstMission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace gwtest;

namespace
{

class GmSelectMissionTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        for (const uint32_t m : {5u, 9u, 12u})
            m_offer.missions.Add(m);
        m_offer.foes.Add({101, 2001, 3001});
        m_offer.foes.Add({102, 2002, 3002});
        m_offer.foes.Add({103, 2003, 3003});
        ctltest::s_onNotify = [this](const FrameNotifyMsg& n)
        {
            if (n.notifyId == GM_SELECT_MISSION_NOTIFY_CHOSEN && n.wparam)
                m_chosen.push_back(*(const GmSelectMissionChoice*)n.wparam);
        };
    }

    unsigned Open()
    {
        m_create = {&m_offer};
        const unsigned window = At(GmSelectMissionProc, {100, 100, 700, 800}, 0, (uintptr_t)&m_create);
        Steps(3);
        return window;
    }

    static unsigned List(unsigned window)
    {
        return CtlViewGetPageFrame(FrameGetChild(window, GM_SELECT_MISSION_CHILD_LIST));
    }

    static bool Open(unsigned frame) { return FrameIsValid(frame) && !FrameIsDestroying(frame); }

    // The string id of a text control's coded text.
    static uint32_t TextId(unsigned text)
    {
        TArray<uint16_t> given;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&given);
        std::vector<uint16_t> words(given.Ptr(), given.Ptr() + given.Count());
        words.push_back(0);
        const uint16_t* w = words.data();
        return CodedReadSegment(w).id;
    }

    GmSelectMissionOffer m_offer;
    GmSelectMissionCreate m_create = {};
    std::vector<GmSelectMissionChoice> m_chosen;
};

} // namespace

TEST_F(GmSelectMissionTest, TheRandomEntryDrawsAnOfferedMissionAndFoe)
{
    for (const uint32_t seed : {7u, 1234u, 99991u})
    {
        const unsigned window = Open();
        uint32_t code = 77;
        ASSERT_TRUE(CtlFrameListGetSelection(List(window), &code));
        EXPECT_EQ(code, GM_SELECT_MISSION_RANDOM);
        // The window draws the mission first, then the foe (drop-down row 0).
        uint32_t a = 0, b = 0;
        Do(
            [&]
            {
                RandomSeed(seed, seed + 1);
                a = RandomUnsigned();
                b = RandomUnsigned();
                RandomSeed(seed, seed + 1);
            });
        ClickOn(FrameGetChild(window, GM_SELECT_MISSION_CHILD_CONFIRM));
        ASSERT_EQ(m_chosen.size(), 1u) << seed;
        EXPECT_EQ(m_chosen[0].mission, m_offer.missions[a % 3]);
        EXPECT_EQ(m_chosen[0].foeValue, m_offer.foes[b % 3].value);
        EXPECT_FALSE(Open(window));
        m_chosen.clear();
    }
}

TEST_F(GmSelectMissionTest, AChosenEntryAndFoeRowAreSentAsChosen)
{
    const unsigned window = Open();
    const unsigned foes = FrameGetChild(window, GM_SELECT_MISSION_CHILD_FOES);
    const unsigned nameLine = FrameGetChild(foes, GM_FOE_CHILD_MISSION);
    EXPECT_EQ(TextId(nameLine), 841u);
    ClickOn(CtlFrameListGetItemFrameId(List(window), 9));
    Steps(2);
    EXPECT_EQ(TextId(nameLine), ConstMissionGetClientData(9)->name);
    // Row 2 is the second foe option.
    Do([foes] { FrameSendMsg(FrameGetChild(foes, GM_FOE_CHILD_DROP), 95, 2, 0); });
    ClickOn(FrameGetChild(window, GM_SELECT_MISSION_CHILD_CONFIRM));
    ASSERT_EQ(m_chosen.size(), 1u);
    EXPECT_EQ(m_chosen[0].mission, 9u);
    EXPECT_EQ(m_chosen[0].foeValue, 102u);
    m_chosen.clear();

    // A double click selects the entry and confirms at once.
    const unsigned second = Open();
    float x = 0, y = 0;
    Center(CtlFrameListGetItemFrameId(List(second), 12), &x, &y);
    Click(x, y);
    Steps(2);
    Click(x, y, true);
    Steps(2);
    ASSERT_EQ(m_chosen.size(), 1u);
    EXPECT_EQ(m_chosen[0].mission, 12u);
    EXPECT_FALSE(Open(second));
    // Cancel sends nothing.
    m_chosen.clear();
    const unsigned third = Open();
    ClickOn(FrameGetChild(third, GM_SELECT_MISSION_CHILD_CANCEL));
    EXPECT_TRUE(m_chosen.empty());
    EXPECT_FALSE(Open(third));
}

TEST_F(GmSelectMissionTest, OffersThatCannotBeChosenFromClose)
{
    struct Case
    {
        std::vector<uint32_t> missions;
        unsigned foes;
        bool opens;
        unsigned entries; // with the random one
    };
    const Case cases[] = {
        {{}, 3, false, 0},
        {{5}, 0, false, 0},
        {{MISSIONS, 0, 4000}, 3, false, 0}, // past the table, and 0 is the random entry's code
        {{5, MISSIONS, 12}, 3, true, 3},
    };
    for (const Case& c : cases)
    {
        m_offer.missions.Clear();
        for (const uint32_t m : c.missions)
            m_offer.missions.Add(m);
        m_offer.foes.Clear();
        for (uint32_t f = 0; f < c.foes; ++f)
            m_offer.foes.Add({101 + f, 2001 + f, 3001 + f});
        const unsigned window = Open();
        ASSERT_EQ(Open(window), c.opens);
        if (c.opens)
        {
            EXPECT_EQ(Children(List(window)).size(), c.entries);
        }
        if (Open(window))
            Do([window] { FrameDestroy(window); });
    }
}

// The foe panel from its top: the mission's name, the label and the drop-down on one row, and the
// foe's description a half line further in than the drop-down and a half line below it, to a half
// line from the right edge.
TEST_F(GmSelectMissionTest, TheFoesDescriptionStandsUnderTheDropDown)
{
    const unsigned window = Open();
    const unsigned foes = FrameGetChild(window, GM_SELECT_MISSION_CHILD_FOES);
    ASSERT_TRUE(foes);
    float g = 0;
    Do([&g, foes] { g = std::ceil(FrameGetTextHeight(foes) / 2); });
    const Rect panel = FrameGetClientRect(foes);
    const Rect drop = FrameGetOuterRect(FrameGetChild(foes, GM_FOE_CHILD_DROP));
    const Rect label = FrameGetOuterRect(FrameGetChild(foes, GM_FOE_CHILD_LABEL));
    const Rect description = FrameGetOuterRect(FrameGetChild(foes, GM_FOE_CHILD_DESCRIPTION));
    EXPECT_NEAR(drop.x0, label.x1 + g, 0.01f);
    EXPECT_NEAR(description.x0, drop.x0 + g, 0.01f);
    EXPECT_NEAR(description.x1, panel.x1 - g, 0.01f);
    EXPECT_NEAR(description.y1, drop.y0 - g, 0.01f);
}

// The window from its bottom: Cancel and then Confirm at the right edge, at least 100 wide each;
// the foe panel across the whole width on the button row at its 160; the list over the rest, its
// entries above the foe panel (the random one at the top), none reaching past the window's sides.
TEST_F(GmSelectMissionTest, TheButtonsFoesAndListStackUpFromTheBottomRight)
{
    const unsigned window = Open();
    const Rect client = FrameGetClientRect(window);
    const Rect cancel = FrameGetOuterRect(FrameGetChild(window, GM_SELECT_MISSION_CHILD_CANCEL));
    const Rect confirm = FrameGetOuterRect(FrameGetChild(window, GM_SELECT_MISSION_CHILD_CONFIRM));
    const Rect foes = FrameGetOuterRect(FrameGetChild(window, GM_SELECT_MISSION_CHILD_FOES));
    const Rect list = FrameGetOuterRect(FrameGetChild(window, GM_SELECT_MISSION_CHILD_LIST));
    EXPECT_NEAR(cancel.x1, client.x1, 0.01f);
    EXPECT_NEAR(confirm.x1, cancel.x0, 0.01f);
    EXPECT_GE(cancel.x1 - cancel.x0, 100.0f);
    EXPECT_GE(confirm.x1 - confirm.x0, 100.0f);
    EXPECT_NEAR(cancel.y0, client.y0, 0.01f);
    EXPECT_NEAR(confirm.y0, client.y0, 0.01f);
    const float row = std::max(cancel.y1, confirm.y1);
    EXPECT_NEAR(foes.x0, client.x0, 0.01f);
    EXPECT_NEAR(foes.x1, client.x1, 0.01f);
    EXPECT_NEAR(foes.y0, row, 0.01f);
    EXPECT_NEAR(foes.y1 - foes.y0, 160.0f, 0.01f);
    EXPECT_NEAR(list.x0, client.x0, 0.01f);
    EXPECT_NEAR(list.x1, client.x1, 0.01f);
    EXPECT_NEAR(list.y0, foes.y1, 0.01f);
    EXPECT_NEAR(list.y1, client.y1, 0.01f);
    float top = client.y1;
    for (const uint32_t code : {GM_SELECT_MISSION_RANDOM, 5u})
    {
        SCOPED_TRACE(code);
        const Rect entry = FrameGetOuterRect(CtlFrameListGetItemFrameId(List(window), code));
        EXPECT_LE(entry.y1, top + 0.01f);
        EXPECT_GE(entry.y0, foes.y1 - 0.01f);
        EXPECT_GE(entry.x0, client.x0 - 0.01f);
        EXPECT_LE(entry.x1, client.x1 + 0.01f);
        top = entry.y0;
    }
}
