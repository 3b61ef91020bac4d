// The mercenary roster: slot heroes, slot count and chatter texts; without a slot nothing can be
// made (the Random button disabled, a click anyway sends nothing); a mercenary made with the
// chosen chatter (stepping down from 0 wraps to 13); a character already a mercenary offers no
// creation; dismissing only after the name is typed again, blanks and case aside.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmMercenary.h"

#include "Vy/Char/CharCli.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Pregame/UiChDelete.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace gwtest;

TEST(GmMercenaryRules, SlotsChattersAndHeroes)
{
    const uint32_t heroes[] = {28, 29, 30, 31, 32, 33, 34, 35, 0, 0};
    for (unsigned slot = 0; slot < 10; ++slot)
        EXPECT_EQ(GmMercenaryHeroId(slot), heroes[slot]) << slot;
    EXPECT_EQ(GmMercenarySlotCount(0, 0, 0), 0u);
    EXPECT_EQ(GmMercenarySlotCount(1, 2, 3), 6u);
    EXPECT_EQ(GmMercenarySlotCount(5, 5, 0), 8u);
    EXPECT_EQ(GmMercenarySlotCount(0xFFFFFFFF, 0xFFFFFFFF, 2), 8u); // no wrap
    const uint32_t texts[] = {93735, 93751, 93767, 93783, 93799, 93815, 93831, 93847, 93863, 93879, 93927, 93943, 93895, 93911};
    for (int32_t chatter = 0; chatter < 14; ++chatter)
        EXPECT_EQ(GmMercenaryChatterText(chatter), texts[chatter]) << chatter;
    EXPECT_EQ(GmMercenaryChatterText(14), 0u);
    EXPECT_EQ(GmMercenaryChatterText(-1), 0u);
    EXPECT_EQ(GmMercenaryChatterStep(0, -1), 13);
    EXPECT_EQ(GmMercenaryChatterStep(13, 1), 0);
    EXPECT_EQ(GmMercenaryChatterStep(4, 1), 5);
}

namespace
{

CharHeroData s_heroes[GM_MERC_SLOTS];
uint32_t s_totals[3];
std::vector<std::string> s_calls;

const GmMercenaryWorld kRosterWorld = {
    [](uint32_t hero) -> const CharHeroData* { return hero >= 28 && hero < 36 ? &s_heroes[hero - 28] : nullptr; },
    [](uint32_t feature) -> uint32_t { return feature >= 119 && feature <= 121 ? s_totals[feature - 119] : 0; },
    []() -> const char16_t* { return u"Aren Vale"; },
    [] { return 0x1234u; },
    [](uint32_t hero, uint32_t chatter) { s_calls.push_back("create " + std::to_string(hero) + " " + std::to_string(chatter)); },
    [](uint32_t hero) { s_calls.push_back("remove " + std::to_string(hero)); },
};

void IMercenary(unsigned slot, const char16_t* name)
{
    CharHeroData& h = s_heroes[slot];
    h = {};
    h.hero = 28 + slot;
    h.mercenary = 0x5678;
    h.compositeFileIds[0] = (3u << 16) | 77;
    memcpy(h.name, name, std::char_traits<char16_t>::length(name) * 2);
}

class GmMercenaryTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        for (CharHeroData& h : s_heroes)
            h = {};
        s_totals[0] = s_totals[1] = s_totals[2] = 0;
        s_calls.clear();
        GmMercenarySetWorldForTests(&kRosterWorld);
    }

    void TearDown() override
    {
        GmMercenarySetWorldForTests(nullptr);
        GameWindowFixture::TearDown();
    }

    unsigned Open()
    {
        const unsigned w = At(GmMercenaryRosterProc, {100, 60, 800, 580}, 0, 0, 61);
        Steps(2);
        return w;
    }

    void Notify(unsigned w, uint32_t child, uint32_t notifyId, uintptr_t wparam = 0)
    {
        Do([=] { FrameNotifyParent(FrameGetChild(w, child), notifyId, wparam, 0); });
    }

    static bool Usable(unsigned w, uint32_t code)
    {
        const unsigned child = FrameGetChild(w, code);
        return child && FrameIsEnabled(child) && FrameIsShown(child);
    }
};

} // namespace

// The chatter spinner is captioned with text 93650, beside its arrows, which keep to a column of
// the skin's thickness (16) at its left.
TEST_F(GmMercenaryTest, TheChatterSpinnerShowsItsCaptionBesideItsArrows)
{
    s_totals[0] = 1;
    const unsigned w = Open();
    const unsigned spinner = FrameGetChild(w, GM_MERC_CHILD_CHATTER);
    ASSERT_TRUE(spinner);
    const unsigned caption = FrameGetChild(spinner, CTL_SCROLL_CHILD_CAPTION);
    ASSERT_TRUE(caption);
    std::u16string coded, expected;
    Do([&] {
        TArray<char16_t> text;
        FrameSendMsg(caption, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        coded.assign(text.Ptr(), text.Count() ? text.Count() - 1 : 0);
        for (const uint16_t* c = TextEncodeString(93650); *c; ++c)
            expected += (char16_t)*c;
    });
    EXPECT_EQ(coded, expected);
    EXPECT_TRUE(FrameIsShown(spinner) && FrameIsShown(caption));
    const Rect s = FrameGetOuterRect(spinner), c = FrameGetOuterRect(caption);
    EXPECT_FLOAT_EQ(c.x0, s.x0 + 16 + 4);
    EXPECT_FLOAT_EQ(c.x1, s.x1);
    EXPECT_FLOAT_EQ(c.y0, s.y0);
    EXPECT_FLOAT_EQ(c.y1, s.y1);
}

TEST_F(GmMercenaryTest, WithoutASlotNothingIsMade)
{
    const unsigned w = Open();
    EXPECT_FALSE(Usable(w, GM_MERC_CHILD_RANDOM));
    EXPECT_FALSE(Usable(w, GM_MERC_CHILD_APPLY));
    Notify(w, GM_MERC_CHILD_RANDOM, 7); // a click that reaches the window anyway
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(GmMercenaryTest, AMercenaryIsMadeWithTheChosenChatter)
{
    s_totals[1] = 2;
    const unsigned w = Open();
    ASSERT_TRUE(Usable(w, GM_MERC_CHILD_RANDOM));
    Notify(w, GM_MERC_CHILD_CHATTER, 7); // one step down from 0
    Press(FrameGetChild(w, GM_MERC_CHILD_RANDOM));
    // The second slot, from the row.
    Notify(w, GM_MERC_CHILD_PICKER, 9, 1);
    Press(FrameGetChild(w, GM_MERC_CHILD_RANDOM));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create 28 13", "create 29 13"}));
    // The slot count chosen wraps to the first slot.
    Notify(w, GM_MERC_CHILD_PICKER, 9, 2);
    Press(FrameGetChild(w, GM_MERC_CHILD_RANDOM));
    EXPECT_EQ(s_calls.back(), "create 28 13");
}

// The slots' icons hold their figures still at zoom preset 0; the preview turns under the mouse,
// with the rotate cursor, at zoom preset 6.
TEST_F(GmMercenaryTest, SlotIconsHoldTheirFiguresStillWhileThePreviewTurns)
{
    s_totals[1] = 2;
    s_dollInputs.clear();
    GmWindowsSetDollProc(IRecordingDollProc);
    const unsigned w = Open();
    GmWindowsSetDollProc(nullptr);
    std::vector<unsigned> icons;
    IModelIcons(FrameGetChild(w, GM_MERC_CHILD_PICKER), &icons);
    ASSERT_FALSE(icons.empty());
    for (const unsigned icon : icons)
        EXPECT_EQ(s_dollInputs[icon], (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(s_dollInputs[FrameGetChild(w, GM_MERC_CHILD_PREVIEW)], (std::vector<uint32_t>{1, 1, 6}));
}

TEST_F(GmMercenaryTest, ACharacterAlreadyAMercenaryIsNotMadeAgain)
{
    s_totals[0] = 3;
    IMercenary(2, u"Aren Vale");
    const unsigned w = Open();
    EXPECT_FALSE(Usable(w, GM_MERC_CHILD_RANDOM));
    Notify(w, GM_MERC_CHILD_RANDOM, 7);
    EXPECT_TRUE(s_calls.empty());
    // Its own slot offers the dismissal.
    Notify(w, GM_MERC_CHILD_PICKER, 9, 2);
    EXPECT_TRUE(Usable(w, GM_MERC_CHILD_APPLY));
}

TEST_F(GmMercenaryTest, DismissingWantsTheNameTypedAgain)
{
    s_totals[2] = 1;
    IMercenary(0, u"Moss Tor");
    const unsigned w = Open();
    ASSERT_TRUE(Usable(w, GM_MERC_CHILD_APPLY));
    Press(FrameGetChild(w, GM_MERC_CHILD_APPLY));
    unsigned dialog = FrameGetChild(w, GM_MERC_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    // Cancel leaves the roster as it was.
    Press(FrameGetChild(dialog, UI_CH_DELETE_CANCEL));
    Steps(2);
    EXPECT_TRUE(s_calls.empty());
    Press(FrameGetChild(w, GM_MERC_CHILD_APPLY));
    dialog = FrameGetChild(w, GM_MERC_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    const unsigned ok = FrameGetChild(dialog, UI_CH_DELETE_DELETE);
    Focus(FrameGetChild(dialog, UI_CH_DELETE_EDIT));
    Type(u"moss");
    EXPECT_FALSE(FrameIsEnabled(ok));
    Type(u"   TOR ");
    ASSERT_TRUE(FrameIsEnabled(ok));
    Press(ok);
    EXPECT_EQ(s_calls, std::vector<std::string>{"remove 28"});
}
