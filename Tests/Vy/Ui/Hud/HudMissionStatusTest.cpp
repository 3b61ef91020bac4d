// The mission status: the rows' timers on a fake clock (the shown second changes only when the
// rounded second does, button 0 flashes from 30 s on, a countdown stops at 0), the score box
// rule, the cancel button of the entered party's leader, and a third row that is not made while
// two stand (the two stay).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"
#include "Tests/Support/Ui/UiContent.h"

#include "Vy/Ui/Hud/HudMissionStatus.h"

#include "Engine/Controls/CtlText.h"

#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Mission/MissionCliTourn.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/UiPlace.h"

#include <gtest/gtest.h>

using hudtest::HudWorldScope;

TEST(GmStatusRowTimer, TheShownSecondAndTheFlashFollowTheRoundedSecond)
{
    GmStatusRowTimer t;
    t.Start(TIMER_TYPE_COUNTDOWN, 32, GM_STATUS_ROW_BUTTON_0);
    bool flash = false;
    EXPECT_TRUE(t.Update(true, 0, 0, &flash));
    EXPECT_EQ(t.shown, 32u);
    unsigned changes = 0;
    float flashFrom = -1;
    for (unsigned tick = 1; tick <= 200; ++tick)
    {
        if (t.Update(false, 0.25f, 0, &flash))
            ++changes;
        if (flash && (t.flags & GM_STATUS_ROW_FLASH) && flashFrom < 0)
            flashFrom = (float)t.seconds;
    }
    EXPECT_EQ(changes, 32u); // 31 down to 0, once each
    EXPECT_EQ(t.shown, 0u);
    EXPECT_EQ(t.seconds, 0.0);
    // 30.25 rounds to 30 but is more than 30 s: the flash waits for 29.25 (the next shown second).
    EXPECT_FLOAT_EQ(flashFrom, 29.25f);

    // At 31 s the flash clears again when a new countdown starts above 30.
    t.Start(TIMER_TYPE_COUNTDOWN, 31, GM_STATUS_ROW_BUTTON_0 | GM_STATUS_ROW_FLASH);
    EXPECT_TRUE(t.Update(true, 0, 0, &flash));
    EXPECT_TRUE(flash);
    EXPECT_FALSE(t.flags & GM_STATUS_ROW_FLASH);

    // Without button 0 a countdown never flashes; count-up adds, the game clock reads the mission.
    t.Start(TIMER_TYPE_COUNTDOWN, 5, 0);
    t.Update(false, 4.9f, 0, &flash);
    EXPECT_FALSE(t.flags & GM_STATUS_ROW_FLASH);
    t.Start(TIMER_TYPE_COUNTUP, 0, 0);
    t.Update(false, 1.6f, 0, &flash);
    EXPECT_EQ(t.shown, 2u);
    t.Start(TIMER_TYPE_GAME_CLOCK, 0, 0);
    t.Update(false, 0.25f, 125.4f, &flash);
    EXPECT_EQ(t.shown, 125u);
}

namespace
{

class GmMissionStatusTest : public uitest::UiFixture
{
protected:
    unsigned MakeStatus()
    {
        const unsigned status = At(GmMissionStatusProc, {300, 600, 900, 900});
        Step();
        return status;
    }

    void Send(uint32_t msg, uintptr_t wparam)
    {
        evtest::IRunInContext([msg, wparam] { FrameBroadcastMsg(msg, wparam, 0); });
        Steps(2);
    }

    void PartyNotice(const uint16_t* text, uintptr_t flag, uintptr_t seconds)
    {
        const uintptr_t payload[3] = {(uintptr_t)text, flag, seconds};
        Send(PARTY_MSG_TEXT_NOTICE, (uintptr_t)payload);
    }

    void TournNotice(const uint16_t* text, uint32_t kind, uint32_t seconds)
    {
        const MissionTournNotice n = {text, kind, 9, seconds};
        Send(MISSION_MSG_TOURN_NOTICE, (uintptr_t)&n);
    }

    void Clock(const char16_t* caption)
    {
        const MissionClockRecord r = {1, 0, caption};
        Send(MISSION_MSG_CLOCK, (uintptr_t)&r);
    }
    void Clock(const uint16_t* coded) { Clock((const char16_t*)coded); }

    static std::u16string RowText(unsigned row)
    {
        const unsigned text = FrameGetChild(row, GM_STATUS_ROW_CHILD_TEXT);
        if (!text)
            return u"";
        TArray<char16_t> shown; // the coded words it shows
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&shown);
        return shown.Count() ? std::u16string(shown.Ptr()) : std::u16string();
    }

    static bool Has(unsigned status, uint32_t code)
    {
        const unsigned c = FrameGetChild(status, code);
        return c && !FrameIsDestroying(c);
    }

    HudWorldScope m_world;
};

} // namespace

TEST_F(GmMissionStatusTest, TheScoreBoxHidesWhileARedirectOrWaitRowStands)
{
    const unsigned status = MakeStatus();
    const unsigned score = FrameGetChild(status, GM_STATUS_CHILD_SCORE);
    ASSERT_NE(score, 0u);
    EXPECT_TRUE(FrameIsShown(score));
    Clock(Coded(u"Match"));
    EXPECT_TRUE(Has(status, GM_STATUS_CHILD_CLOCK));
    EXPECT_TRUE(FrameIsShown(score)); // the clock row does not hide it
    PartyNotice(Coded(u"Entering"), 0, 0);
    EXPECT_TRUE(Has(status, GM_STATUS_CHILD_REDIRECT));
    EXPECT_FALSE(FrameIsShown(score));
    const uint16_t empty[] = {0};
    PartyNotice(empty, 0, 0);
    EXPECT_FALSE(Has(status, GM_STATUS_CHILD_REDIRECT));
    EXPECT_TRUE(FrameIsShown(score));
    // A tournament row with bit 0x1: button 0 and the tint; with seconds a countdown.
    TournNotice(Coded(u"Round 2"), 0x1, 45);
    const unsigned wait = FrameGetChild(status, GM_STATUS_CHILD_PARTY_WAIT);
    ASSERT_NE(wait, 0u);
    EXPECT_NE(FrameGetChild(wait, 0), 0u);
    EXPECT_EQ(FrameGetChild(wait, 1), 0u);
    EXPECT_NE(FrameGetChild(wait, GM_STATUS_ROW_CHILD_TIMER), 0u);
    EXPECT_FALSE(FrameIsShown(score));
}

TEST_F(GmMissionStatusTest, AThirdRowIsNotMadeAndTheTwoShownStay)
{
    const unsigned status = MakeStatus();
    Clock(u"Match");
    PartyNotice(Coded(u"Entering"), 0, 30);
    ASSERT_TRUE(Has(status, GM_STATUS_CHILD_CLOCK));
    ASSERT_TRUE(Has(status, GM_STATUS_CHILD_REDIRECT));
    const unsigned redirect = FrameGetChild(status, GM_STATUS_CHILD_REDIRECT);
    TournNotice(Coded(u"Round 3"), 0, 0);
    EXPECT_FALSE(Has(status, GM_STATUS_CHILD_PARTY_WAIT));
    EXPECT_EQ(FrameGetChild(status, GM_STATUS_CHILD_REDIRECT), redirect);
    EXPECT_TRUE(Has(status, GM_STATUS_CHILD_CLOCK));
    // A row replacing one of the two is still made.
    PartyNotice(Coded(u"Again"), 1, 0);
    EXPECT_TRUE(Has(status, GM_STATUS_CHILD_REDIRECT));
    EXPECT_NE(FrameGetChild(FrameGetChild(status, GM_STATUS_CHILD_REDIRECT), 1), 0u);
    // Once one goes, the tournament row comes.
    Send(MISSION_MSG_CLOCK_REMOVED, 0);
    TournNotice(Coded(u"Round 3"), 0, 0);
    EXPECT_TRUE(Has(status, GM_STATUS_CHILD_PARTY_WAIT));
}

TEST_F(GmMissionStatusTest, OnlyTheEnteredPartysLeaderGetsTheClocksCancelButtonInAnOutpost)
{
    struct Row
    {
        uint32_t mapKind;
        bool entered, leader;
        bool button;
    };
    const Row rows[] = {
        {0, true, true, true}, {0, true, false, false}, {0, false, true, false}, {1, true, true, false}};
    const unsigned status = MakeStatus();
    for (const Row& r : rows)
    {
        m_world.fake.mapKind = r.mapKind;
        m_world.fake.partyEntered = r.entered;
        m_world.fake.partyLeader = r.leader;
        Clock(u"Match");
        const unsigned clock = FrameGetChild(status, GM_STATUS_CHILD_CLOCK);
        ASSERT_NE(clock, 0u);
        EXPECT_EQ(FrameGetChild(clock, 1) != 0, r.button) << r.mapKind << r.entered << r.leader;
    }
    // The button cancels the entry.
    const unsigned clock = FrameGetChild(status, GM_STATUS_CHILD_CLOCK);
    m_world.fake.mapKind = 0;
    m_world.fake.partyLeader = true;
    Clock(u"Match");
    const unsigned button = FrameGetChild(FrameGetChild(status, GM_STATUS_CHILD_CLOCK), 1);
    ASSERT_NE(button, 0u);
    (void)clock;
    const Rect b = FrameGetOuterRect(button);
    Click((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    Steps(2);
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"cancel entry"}));
}

// The clock's caption is the row's description as the server coded it; words that fail the
// coded-text check (here a run of plain characters) are logged and the row stands without a
// description instead of ending the client.
TEST_F(GmMissionStatusTest, TheClockCaptionIsShownAsCodedAndABadOneIsLeftOut)
{
    const unsigned status = MakeStatus();
    const uint16_t* caption = Coded(u"Time in the vale");
    Clock(caption);
    ASSERT_TRUE(Has(status, GM_STATUS_CHILD_CLOCK));
    EXPECT_EQ(RowText(FrameGetChild(status, GM_STATUS_CHILD_CLOCK)), std::u16string((const char16_t*)caption));

    Clock(u"Match");
    ASSERT_TRUE(Has(status, GM_STATUS_CHILD_CLOCK));
    const unsigned row = FrameGetChild(status, GM_STATUS_CHILD_CLOCK);
    EXPECT_EQ(FrameGetChild(row, GM_STATUS_ROW_CHILD_TEXT), 0u);
    EXPECT_NE(FrameGetChild(row, GM_STATUS_ROW_CHILD_TIMER), 0u);
}

namespace
{

// A HUD element's place by the content's game view form on the fixture's screen: the form counts y
// up from the bottom of its 1024 x 768 and anchors these elements to the top (B), so each keeps
// its distance from the screen's top edge.
Rect IFormPlace(const std::u16string& name)
{
    const std::u16string form = uicontent::GameViewFormText(), key = u"\r\n" + name + u" = ";
    const size_t at = form.find(key);
    EXPECT_NE(at, std::u16string::npos) << "no form row";
    float v[4] = {};
    size_t i = at + key.size();
    for (float& f : v)
    {
        while (i < form.size() && (form[i] < u'0' || form[i] > u'9'))
            ++i;
        for (; i < form.size() && form[i] >= u'0' && form[i] <= u'9'; ++i)
            f = f * 10 + (float)(form[i] - u'0');
    }
    const float lift = 960 - 768;
    return {v[0], v[1] + lift, v[0] + v[2], v[1] + v[3] + lift};
}

} // namespace

// In the HUD the status stands in a placement container at the form's place, which centres it
// there. With the score box and the game clock's row above it, all of it must stay inside that
// place: below the blurbs and notices (the news of the map on entry) over it.
TEST_F(GmMissionStatusTest, TheScoreBoxAndTheClockRowStayInsideTheFormsPlaceBelowTheNotices)
{
    const Rect place = IFormPlace(u"MissionStatus");
    const unsigned container = At(UiPlacementContainerProc, place);
    const unsigned status = UiPlacementContainerAddItem(container, 0, 0, GmMissionStatusProc, 0);
    ASSERT_TRUE(status);
    Step();
    const std::u16string label = u"\x101", value = u"\x102";
    const MissionScoreRecord score = {0, 0, label.c_str(), 0xFFFFFFFF, value.c_str(), 0xFFFF0000, 17, 2};
    for (uint32_t code : {0u, 1u})
    {
        const uintptr_t payload[2] = {code, (uintptr_t)&score};
        Send(MISSION_MSG_SCORE, (uintptr_t)payload);
    }
    Clock(Coded(u"Time in the vale"));
    Steps(3);
    ASSERT_TRUE(Has(status, GM_STATUS_CHILD_CLOCK));
    ASSERT_TRUE(FrameIsShown(FrameGetChild(status, GM_STATUS_CHILD_SCORE)));
    for (const unsigned frame : {FrameGetChild(status, GM_STATUS_CHILD_CLOCK), FrameGetChild(status, GM_STATUS_CHILD_SCORE)})
    {
        const Rect r = FrameGetOuterRect(frame);
        EXPECT_GE(r.y0, place.y0);
        EXPECT_LE(r.y1, place.y1);
        for (const char16_t* above : {u"Blurb", u"NotifyText"})
            EXPECT_LE(r.y1, IFormPlace(above).y0) << (const char*)std::string(above, above + 4).c_str();
    }
}
