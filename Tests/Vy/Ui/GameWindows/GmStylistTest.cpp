// The stylist: the index rule, the word of a look (each slot only inside its width, the sex
// turned over), the hair-colour icons' style swap and the cost; the window opening on the
// character's look with nothing to pay, a change of sex that enables Apply and pays with the full
// feature, the question that alone sends the new word, the information box without uses, and the
// random look drawn from the generator and bounded by the ranges; option icons clipped by their row.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmIconRow.h"
#include "Vy/Ui/GameWindows/GmStylist.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gwtest;

namespace
{

uint32_t IWord(uint32_t profession, uint32_t sex, uint32_t style, uint32_t color, uint32_t face, uint32_t skin, uint32_t height)
{
    return CharCliAppearanceMake(GM_LOOK_PROFESSION, profession) | CharCliAppearanceMake(GM_LOOK_SEX, sex) |
           CharCliAppearanceMake(GM_LOOK_HAIR_STYLE, style) | CharCliAppearanceMake(GM_LOOK_HAIR_COLOR, color) |
           CharCliAppearanceMake(GM_LOOK_FACE, face) | CharCliAppearanceMake(GM_LOOK_SKIN, skin) |
           CharCliAppearanceMake(GM_LOOK_HEIGHT, height);
}

} // namespace

TEST(GmStylistRules, IndexRuleWrapsOnePastAndStopsBeyond)
{
    struct Case
    {
        int32_t index, last, expected;
    };
    const Case cases[] = {{0, 5, 0}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {40, 5, 5}, {-1, 5, -1}, {0, -1, 0}, {3, -1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GmStylistBound(c.index, c.last), c.expected) << c.index << " of " << c.last;
}

TEST(GmStylistRules, AWordTakesEachChoiceInsideItsSlot)
{
    const uint32_t word = IWord(3, 0, 5, 4, 2, 1, 0) | CharCliAppearanceMake(4, 2);
    // Every choice inside its width replaces its slot; the other bits (slot 4) stay.
    EXPECT_EQ(GmStylistMake(word, {63, 31, 30, 29, 15}, false), IWord(3, 0, 63, 31, 29, 30, 7) | CharCliAppearanceMake(4, 2));
    // Out of width (or not chosen): the slot keeps its value.
    EXPECT_EQ(GmStylistMake(word, {64, 32, -1, 32, 16}, false), word);
    // Size index 8 is height 0, index 0 is height -8 (8 in four bits).
    EXPECT_EQ(GmStylistMake(word, {-1, -1, -1, -1, 8}, false), word);
    EXPECT_EQ(GmStylistMake(word, {-1, -1, -1, -1, 0}, false), IWord(3, 0, 5, 4, 2, 1, 8) | CharCliAppearanceMake(4, 2));
    EXPECT_EQ(GmStylistSizeOf(IWord(0, 0, 0, 0, 0, 0, 8)), 0);
    EXPECT_EQ(GmStylistSizeOf(IWord(0, 0, 0, 0, 0, 0, 7)), 15);
    // The sex turns over both ways.
    EXPECT_EQ(GmStylistMake(word, {-1, -1, -1, -1, -1}, true), word | CharCliAppearanceMake(GM_LOOK_SEX, 1));
    EXPECT_EQ(GmStylistMake(word | CharCliAppearanceMake(GM_LOOK_SEX, 1), {-1, -1, -1, -1, -1}, true), word);
}

TEST(GmStylistRules, ColourIconsSwapStylesThatHideTheHair)
{
    struct Case
    {
        uint32_t profession, sex, style, expected;
    };
    const Case cases[] = {
        {4, 0, 19, 15}, {3, 0, 0, 3}, {1, 1, 20, 10}, {9, 0, 3, 2}, // rows of the table
        {4, 1, 19, 19}, {3, 1, 0, 0}, {2, 0, 5, 5},                  // no row: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmStylistColorIconWord(IWord(c.profession, c.sex, c.style, 6, 1, 2, 0)),
                  IWord(c.profession, c.sex, c.expected, 6, 1, 2, 0))
            << c.profession << "/" << c.sex << "/" << c.style;
}

TEST(GmStylistRules, TheCostFollowsTheSexChangeAndTheUsesLeft)
{
    struct Case
    {
        bool changeSex;
        uint32_t lookUses, fullUses;
        uint32_t feature, text;
    };
    const Case cases[] = {
        {false, 2, 1, GM_STYLIST_FEATURE_LOOK, GM_STYLIST_TEXT_COST_LOOK},
        {true, 2, 1, GM_STYLIST_FEATURE_FULL, GM_STYLIST_TEXT_COST_FULL},
        {false, 0, 1, GM_STYLIST_FEATURE_FULL, GM_STYLIST_TEXT_COST_FULL},
        {false, 0, 0, GM_STYLIST_FEATURE_FULL, GM_STYLIST_TEXT_COST_LOOK}, // nothing to pay with: the plain text
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GmStylistFeatureFor(c.changeSex, c.lookUses), c.feature);
        EXPECT_EQ(GmStylistCostText(c.changeSex, c.lookUses, c.fullUses), c.text);
    }
}

namespace
{

uint32_t s_word;
uint32_t s_lookUses, s_fullUses;
bool s_gameMaster;
std::vector<uint32_t> s_draws;
size_t s_drawAt;
std::vector<uint32_t> s_restyles;

const GmStylistWorld kStylistWorld = {
    [] { return s_word; },
    [](uint32_t feature) { return feature == GM_STYLIST_FEATURE_LOOK ? s_lookUses : feature == GM_STYLIST_FEATURE_FULL ? s_fullUses : 0u; },
    [] { return s_gameMaster; },
    [] { return s_drawAt < s_draws.size() ? s_draws[s_drawAt++] : 0u; },
    [](uint32_t word) { s_restyles.push_back(word); },
};

class GmStylistTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_word = IWord(1, 0, 0, 0, 0, 0, 0);
        s_lookUses = 2;
        s_fullUses = 1;
        s_gameMaster = false;
        s_draws.clear();
        s_drawAt = 0;
        s_restyles.clear();
        GmStylistSetWorldForTests(&kStylistWorld);
    }

    void TearDown() override
    {
        GmStylistSetWorldForTests(nullptr);
        GameWindowFixture::TearDown();
    }

    unsigned Open()
    {
        const unsigned w = At(GmStylistWindowProc, {100, 60, 740, 752}, 0, 0, 60);
        Steps(2);
        return w;
    }

    static bool Usable(unsigned window, uint32_t code)
    {
        const unsigned child = FrameGetChild(window, code);
        return child && FrameIsEnabled(child);
    }

    static bool Shown(unsigned window, uint32_t code)
    {
        const unsigned child = FrameGetChild(window, code);
        return child && FrameIsShown(child);
    }

    void Answer(unsigned window, uint32_t notifyId)
    {
        Do([window, notifyId] { FrameNotifyParent(FrameGetChild(window, GM_STYLIST_CHILD_BOX), notifyId, 0, 0); });
    }
};

} // namespace

TEST_F(GmStylistTest, OnlyTheConfirmedChangeOfSexIsSent)
{
    const unsigned w = Open();
    // The character's own look: nothing to pay.
    EXPECT_FALSE(Shown(w, GM_STYLIST_CHILD_COST));
    EXPECT_FALSE(Usable(w, GM_STYLIST_CHILD_APPLY));
    // A change of sex alone is a change, paid with the full feature.
    Press(FrameGetChild(w, GM_STYLIST_CHILD_GENDER));
    EXPECT_TRUE(Shown(w, GM_STYLIST_CHILD_COST));
    ASSERT_TRUE(Usable(w, GM_STYLIST_CHILD_APPLY));
    Press(FrameGetChild(w, GM_STYLIST_CHILD_APPLY));
    ASSERT_TRUE(FrameGetChild(w, GM_STYLIST_CHILD_BOX));
    EXPECT_TRUE(s_restyles.empty()) << "nothing goes before the question is answered";
    // Index 0 of every choice lies in any range: the word is the old one of the other sex.
    Answer(w, 12);
    EXPECT_EQ(s_restyles, std::vector<uint32_t>{s_word | CharCliAppearanceMake(GM_LOOK_SEX, 1)});
    EXPECT_FALSE(FrameIsValid(w) && !FrameIsDestroying(w));
}

TEST_F(GmStylistTest, ALabelWhoseTextArrivesIsNoClickOnApply)
{
    const unsigned w = Open();
    Press(FrameGetChild(w, GM_STYLIST_CHILD_GENDER));
    ASSERT_TRUE(Usable(w, GM_STYLIST_CHILD_APPLY));
    // Every plain text child tells the window its decoded text, as the text system does once the
    // string arrives (the labels' texts arrive while the window is open, the question's too).
    Do([w] {
        for (unsigned c = FrameGetRelative(w, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(w, FRAME_REL_NEXT_SIBLING, c))
            if (FrameHasClass(c, CtlTextProc))
                FrameNotifyParent(c, FRAME_NOTIFY_EX, 0, 0);
    });
    EXPECT_FALSE(FrameGetChild(w, GM_STYLIST_CHILD_BOX)) << "no question without a press on Apply";
    EXPECT_TRUE(s_restyles.empty());
}

TEST_F(GmStylistTest, WithoutUsesAnInformationBoxAndNothingSent)
{
    s_lookUses = s_fullUses = 0;
    const unsigned w = Open();
    Press(FrameGetChild(w, GM_STYLIST_CHILD_GENDER));
    Press(FrameGetChild(w, GM_STYLIST_CHILD_APPLY));
    const unsigned box = FrameGetChild(w, GM_STYLIST_CHILD_BOX);
    ASSERT_TRUE(box);
    Answer(w, 12); // an information box has no question to confirm
    Steps(2);
    EXPECT_TRUE(s_restyles.empty());
    // A game master may restyle without uses.
    s_gameMaster = true;
    Press(FrameGetChild(w, GM_STYLIST_CHILD_APPLY));
    Answer(w, 12);
    EXPECT_EQ(s_restyles.size(), 1u);
}

TEST_F(GmStylistTest, ARandomLookIsDrawnThenBoundedByTheRanges)
{
    uint32_t faces = 0, colors = 0, styles = 0, skins = 0;
    for (unsigned chapter = 0; chapter < 3; ++chapter)
    {
        faces += ConstCharGetAppearanceCount(GM_LOOK_FACE, chapter, 1, 0);
        colors += ConstCharGetAppearanceCount(GM_LOOK_HAIR_COLOR, chapter, 1, 0);
        styles += ConstCharGetAppearanceCount(GM_LOOK_HAIR_STYLE, chapter, 1, 0);
        skins += ConstCharGetAppearanceCount(GM_LOOK_SKIN, chapter, 1, 0);
    }
    ASSERT_GT(faces * colors * styles * skins, 0u);
    // Drawn in the order face, colour, style, skin: one less than each total stays as drawn
    // unless past the picker's own range.
    s_draws = {faces - 1 + 5 * faces, colors - 1, styles - 1, skins - 1};
    const unsigned w = Open();
    Press(FrameGetChild(w, GM_STYLIST_CHILD_RANDOM));
    ASSERT_EQ(s_drawAt, 4u);
    ASSERT_TRUE(Usable(w, GM_STYLIST_CHILD_APPLY));
    Press(FrameGetChild(w, GM_STYLIST_CHILD_APPLY));
    Answer(w, 12);
    ASSERT_EQ(s_restyles.size(), 1u);
    const auto bound = [](uint32_t drawn, int32_t total) { return GmStylistBound((int32_t)drawn, total - 1); };
    const int32_t faceLast = (int32_t)faces - 1;
    EXPECT_EQ((int32_t)CharCliAppearanceGet(GM_LOOK_FACE, s_restyles[0]), bound(faces - 1, faceLast + 1));
    EXPECT_EQ((int32_t)CharCliAppearanceGet(GM_LOOK_HAIR_COLOR, s_restyles[0]),
              bound(colors - 1, (int32_t)ConstCharGetHairColorChoiceTotal(1)));
    EXPECT_EQ((int32_t)CharCliAppearanceGet(GM_LOOK_HAIR_STYLE, s_restyles[0]),
              bound(styles - 1, (int32_t)ConstCharGetSecondStyleChoiceTotal(1, 0)));
    EXPECT_EQ((int32_t)CharCliAppearanceGet(GM_LOOK_SKIN, s_restyles[0]), bound(skins - 1, (int32_t)ConstCharGetSkinColorChoiceTotal(1)));
    EXPECT_EQ(CharCliAppearanceGet(GM_LOOK_SEX, s_restyles[0]), 0u);
}

// The option icons hold their figures still at the doll's plain framing (no rotation, no cursor,
// no zoom preset); the preview turns under the mouse, with the rotate cursor, at zoom preset 3.
// Each ring turns to its panel's colour (not at once): the selected icon's, the others', grey.
TEST_F(GmStylistTest, OptionIconsHoldTheirFiguresStillWhileThePreviewTurns)
{
    s_dollInputs.clear();
    s_dollRings.clear();
    GmWindowsSetDollProc(IRecordingDollProc);
    const unsigned w = Open();
    GmWindowsSetDollProc(nullptr);
    for (const uint32_t picker : {GM_STYLIST_CHILD_STYLES, GM_STYLIST_CHILD_COLORS, GM_STYLIST_CHILD_FACES, GM_STYLIST_CHILD_SKINS})
    {
        SCOPED_TRACE(picker);
        std::vector<unsigned> icons;
        IModelIcons(FrameGetChild(w, picker), &icons);
        ASSERT_FALSE(icons.empty());
        for (const unsigned icon : icons)
        {
            EXPECT_EQ(s_dollInputs[icon], (std::vector<uint32_t>{0, 0, 14}));
            // The character's look is index 0 of every row.
            const uint32_t ring = icon == icons[0] ? 0xFFF0D050 : 0xFF100060;
            EXPECT_EQ(s_dollRings[icon], (std::vector<uint32_t>{ring, 0}));
        }
    }
    EXPECT_EQ(s_dollInputs[FrameGetChild(w, GM_STYLIST_CHILD_PREVIEW)], (std::vector<uint32_t>{1, 1, 3}));
    EXPECT_EQ(s_dollRings[FrameGetChild(w, GM_STYLIST_CHILD_PREVIEW)], (std::vector<uint32_t>{0xFF808080, 0}));
}

// A row of more option icons than it is wide: the icons past the row's edge are clipped by its
// view, so that what they draw (the panel square, the doll's ring and figure) stays in the row
// instead of spilling out of its window over the world.
namespace
{

CGmIconRow s_hostRow;

uintptr_t IRowHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_hostRow.Create(hdr.frameId, u"NoSuchForm", 0);
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

TEST_F(GmStylistTest, OptionIconsPastTheRowAreClippedByIt)
{
    s_hostRow = CGmIconRow();
    const unsigned host = At(IRowHostProc, {100, 100, 300, 204});
    const unsigned list = FrameGetChild(host, 0);
    ASSERT_TRUE(list);
    Do([host, list] {
        FrameSetRect(list, {0, 0}, {200, 104});
        s_hostRow.SetCount(host, 5);
    });
    Steps(2);
    const Rect row = FrameGetClientRect(list);
    ASSERT_NEAR(row.x1 - row.x0, 200, 1);
    unsigned past = 0;
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const unsigned icon = s_hostRow.Icon(host, i);
        ASSERT_TRUE(icon);
        const Rect shown = FrameGetRect(icon);
        if (FrameGetClientRect(icon).x1 > row.x1)
            ++past;
        EXPECT_GE(shown.x0, row.x0);
        EXPECT_LE(shown.x1, row.x1);
    }
    EXPECT_EQ(past, 3u) << "icons 2, 3 and 4 are laid out past the row's 200 points";
}

// An option icon is framed by its art over the model: the plain frame on the icon's edge, the
// selected one reaching 4 past it on every side, under the plain one's layer.
TEST_F(GmStylistTest, TheSelectedIconTakesTheWiderFrame)
{
    s_hostRow = CGmIconRow();
    const unsigned host = At(IRowHostProc, {100, 100, 400, 184});
    Do([host] {
        FrameSetRect(FrameGetChild(host, 0), {0, 0}, {300, GM_ICON_SIZE});
        s_hostRow.SetCount(host, 2);
    });
    Steps(2);
    const auto frameArt = [this](unsigned icon)
    {
        std::vector<std::string> lines;
        for (const std::string& line : Redraw(icon))
            if (line.rfind("nine:", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    const unsigned first = s_hostRow.Icon(host, 0), second = s_hostRow.Icon(host, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(frameArt(first), std::vector<std::string>{"nine:144524:0@9:0,0,84,84"});
    Do([host] { s_hostRow.Select(host, 0); });
    EXPECT_EQ(frameArt(first), std::vector<std::string>{"nine:257163:0@8:-4,-4,88,88"});
    EXPECT_EQ(frameArt(second), std::vector<std::string>{"nine:144524:0@9:0,0,84,84"});
    Do([host] { s_hostRow.Select(host, 1); });
    EXPECT_EQ(frameArt(first), std::vector<std::string>{"nine:144524:0@9:0,0,84,84"});
    EXPECT_EQ(frameArt(second), std::vector<std::string>{"nine:257163:0@8:-4,-4,88,88"});
}

// The window opens each option row scrolled to its current choice: a choice past the row's width
// comes into view whole, the first stays at the left; the row's bar lies under its icons.
TEST_F(GmStylistTest, EachRowOpensScrolledToItsChoice)
{
    uint32_t faces = 0;
    for (unsigned chapter = 0; chapter < 3; ++chapter)
        faces += ConstCharGetAppearanceCount(GM_LOOK_FACE, chapter, 1, 0);
    struct Case
    {
        uint32_t picker, count, chosen;
    };
    const uint32_t styles = ConstCharGetSecondStyleChoiceTotal(1, 0), colors = ConstCharGetHairColorChoiceTotal(1);
    const uint32_t skins = ConstCharGetSkinColorChoiceTotal(1);
    const Case cases[] = {
        {GM_STYLIST_CHILD_STYLES, styles, styles - 1},
        {GM_STYLIST_CHILD_COLORS, colors, 0},
        {GM_STYLIST_CHILD_FACES, faces, faces - 1},
        {GM_STYLIST_CHILD_SKINS, skins, skins / 2},
    };
    for (const Case& c : cases)
        ASSERT_GT(c.count, 5u) << "more icons than the row's 376 units show";
    s_word = IWord(1, 0, styles - 1, 0, faces - 1, skins / 2, 0);
    const uitest::KitForms forms; // the rows 376 wide
    const unsigned w = Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picker);
        const unsigned view = FrameGetChild(FrameGetChild(w, c.picker), 0);
        ASSERT_TRUE(view);
        const unsigned page = CtlViewGetPageFrame(view);
        ASSERT_TRUE(page);
        const unsigned icon = CtlFrameListGetItemFrameId(page, c.chosen);
        ASSERT_TRUE(icon);
        const Rect shown = FrameGetRect(icon), clip = FrameGetRect(FrameGetParent(page));
        EXPECT_NEAR(shown.x1 - shown.x0, GM_ICON_SIZE, 0.5) << "the chosen icon is in view whole";
        EXPECT_GE(shown.x0, clip.x0 - 0.5);
        EXPECT_LE(shown.x1, clip.x1 + 0.5);
        // The view's position is the chosen icon's left edge, no further than the bar's last
        // position (its range 0 to the icons' width, inclusive, less the view's width).
        const float pos = std::min(GM_ICON_SIZE * (float)c.chosen, GM_ICON_SIZE * (float)c.count + 1 - (clip.x1 - clip.x0));
        EXPECT_NEAR(shown.x0, clip.x0 + GM_ICON_SIZE * (float)c.chosen - pos, 0.5);
        // The bar under the icons.
        const unsigned bar = FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL);
        ASSERT_TRUE(bar);
        EXPECT_LE(FrameGetOuterRect(bar).y1, clip.y0 + 0.5);
    }
    // Gone before its forms.
    Do([w] { FrameDestroy(w); });
    Steps(1);
}
