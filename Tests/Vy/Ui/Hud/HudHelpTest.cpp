// The unlock blurb's and the hint's timings on the fixture clock, an unlock of an unknown type,
// the hint's text and icon by platform, and the input guide's rows by page and modifier.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudHint.h"
#include "Vy/Ui/Hud/HudNotify.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/HudUnlock.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Hud/GmHudHooks.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Prop.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <algorithm>

using hudtest::HudWorldScope;

// Table tests call the timing, choosing and guide functions directly; the GmHudHelpTest cases then
// build blurb and hint frames in the UI fixture and move its clock on in 16 ms steps. The results
// are read back from a frame's opacity, validity, children and notifications, and from the calls
// the fake world records. Some cases steer the frames through static state (s_onNotify, the skill
// describer, the mission slot), so a case that sets one of these clears it again at its end.
TEST(GmUnlockTiming, AtLeastSixSecondsOfReading)
{
    // The time is 1 s plus 0.075 s per unit of length, but at least 6 s: 60 gives 5.5 and is
    // raised to 6, 200 gives 1 + 15 = 16.
    EXPECT_FLOAT_EQ(GmUnlockDisplaySeconds(0), 6);
    EXPECT_FLOAT_EQ(GmUnlockDisplaySeconds(60), 6);    // 1 + 4.5
    EXPECT_FLOAT_EQ(GmUnlockDisplaySeconds(200), 16);  // shown for 17 with its extra second
    uint32_t title = 0, chat = 0;
    EXPECT_TRUE(GmUnlockTexts(GM_UNLOCK_SKILL, &title, &chat));
    EXPECT_EQ(title, 1156u);
    EXPECT_EQ(chat, 1159u);
    EXPECT_FALSE(GmUnlockTexts(4, &title, &chat));
}

TEST(GmHintChoose, DeckAndGamepadReplaceOnlyWithWhatTheyHave)
{
    // The strings end in 0, so empty holds just its terminator and stands for a variant that is
    // present but has no text.
    const uint16_t plain[] = {0x10A, 0}, deck[] = {0x10B, 0}, pad[] = {0x10C, 0}, empty[] = {0};
    struct Row
    {
        const uint16_t* textDeck;
        const uint16_t* textPad;
        uint32_t iconDeck, iconPad;
        bool isDeck, isPad;
        const uint16_t* text;
        uint32_t icon;
    };
    // The gamepad's variant wins over the deck's when both apply. An empty or null text and an
    // icon of 0 count as absent, so the choice falls back. Text and icon are chosen separately:
    // the last row keeps the deck's text but takes the gamepad's icon 3.
    const Row rows[] = {
        {deck, pad, 2, 3, false, false, plain, 1}, {deck, pad, 2, 3, true, false, deck, 2},
        {deck, pad, 2, 3, true, true, pad, 3},     {empty, nullptr, 0, 0, true, true, plain, 1},
        {deck, empty, 0, 3, true, true, deck, 3},
    };
    for (const Row& r : rows)
    {
        const GmHintCreate hint = {1, plain, r.textDeck, r.textPad, 1, r.iconDeck, r.iconPad, 0, 9};
        const uint16_t* text = nullptr;
        uint32_t icon = 0;
        GmHintChoose(hint, r.isDeck, r.isPad, &text, &icon);
        // This compares addresses, not characters: the chooser has to hand back the very pointer
        // stored in the hint.
        EXPECT_EQ(text, r.text) << r.isDeck << r.isPad;
        EXPECT_EQ(icon, r.icon) << r.isDeck << r.isPad;
    }
}

TEST(GmInputGuide, RowsByPageAndModifier)
{
    struct Row
    {
        uint32_t page, modifier;
        std::vector<uint32_t> buttons; // rows 0..6, 0 = empty
        std::vector<uint32_t> texts;
    };
    const Row rows[] = {
        {1, 0, {4, 14, 16, 0, 0, 0, 0}, {79579, 79590, 79591}},
        {1, 1, {15, 13, 14, 16, 12, 0, 0}, {79580, 79580, 79581, 79582, 79584}},
        {0, 2, {15, 13, 14, 16, 12, 0, 0}, {79585, 79586, 79587, 79588, 79589}},
        {0, 0, {14, 16, 0, 0, 0, 0, 0}, {79590, 79591}},
        {2, 0, {8, 0, 0, 0, 0, 0, 0}, {79583}},
        {2, 1, {0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Row& r : rows)
    {
        std::vector<uint32_t> buttons, texts;
        for (unsigned i = 0; i < GM_INPUT_GUIDE_ROWS; ++i)
        {
            const GmInputGuideEntry* e = GmInputGuideSelect(r.page, i, r.modifier);
            // A missing row is recorded as 0 to keep its place, so a gap or a shifted row shows in
            // buttons. The texts are collected without gaps, which is why their expected lists are
            // shorter than seven.
            buttons.push_back(e ? e->button : 0);
            if (e)
                texts.push_back(e->text);
        }
        EXPECT_EQ(buttons, r.buttons) << r.page << " " << r.modifier;
        EXPECT_EQ(texts, r.texts) << r.page << " " << r.modifier;
    }
}

namespace
{

class GmHudHelpTest : public uitest::UiFixture
{
protected:
    // Rounds to the nearest whole step: 6.7 s is 418.75 steps, so 419 are run, or 6.704 s.
    void Run(float seconds) { Steps((unsigned)(seconds * 1000 / 16 + 0.5f)); }

    HudWorldScope m_world;
};

} // namespace

TEST_F(GmHudHelpTest, AnItemUnlockWithoutDescriptionShowsSevenSecondsAndPostsItsLine)
{
    // Answers the blurb's ready question with yes by writing 1 through lparam. Without this answer
    // the blurb stays hidden until it is sent GM_HUD_MSG_START, as the next test shows.
    uitest::s_onNotify = [](const FrameNotifyMsg& n) {
        if (n.notifyId == GM_HUD_NOTIFY_READY)
            *(uint32_t*)n.lparam = 1;
    };
    // Word 0 is the id, word 1 the coded name, word 2 the description and word 3 the icon file.
    // With no description the reading time is the 6 s minimum, and the extra second makes 7.
    const uintptr_t data[4] = {0, (uintptr_t)Coded(u"Lantern"), 0, 0};
    const GmUnlock unlock = {GM_UNLOCK_ITEM, data};
    const unsigned blurb = At(GmUnlockBlurbProc, {400, 400, 800, 500}, 0, (uintptr_t)&unlock, 4);
    ASSERT_NE(blurb, 0u);
    Step();
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"chat 10"}));
    // Empties the log so that the checks below see only what is notified from here on.
    Take();
    Run(6.7f);
    EXPECT_TRUE(Take({"n8"}).empty());
    // The first Step and the 419 steps reach about 6.72 s, just short of 7; these 38 more reach
    // about 7.33 s, so the notification has to fall between the two checks.
    Run(0.6f);
    EXPECT_EQ(Take({"n8"}), (uitest::Log{"n8:4:0"}));
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(blurb));
    uitest::s_onNotify = nullptr;
}

// No ready hook is set here, so the blurb exists but stays transparent, and its chat line is not
// posted either.
TEST_F(GmHudHelpTest, AHeldBackBlurbWaitsAndAnUnknownTypeShowsNothing)
{
    const uintptr_t data[4] = {0, (uintptr_t)Coded(u"Lantern"), (uintptr_t)Coded(u"A lamp."), 0};
    const GmUnlock unlock = {GM_UNLOCK_ITEM, data};
    const unsigned blurb = At(GmUnlockBlurbProc, {400, 400, 800, 500}, 0, (uintptr_t)&unlock, 4);
    Run(2);
    EXPECT_TRUE(FrameIsValid(blurb));
    EXPECT_EQ(FrameGetOpacity(blurb), 0);
    EXPECT_TRUE(m_world.fake.calls.empty());
    evtest::IRunInContext([&] { FrameSendMsg(blurb, GM_HUD_MSG_START, 0, 0); });
    Run(1.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 1);

    // The data is valid and only the type is unknown, so it must be the type that makes the frame
    // go away.
    const GmUnlock unknown = {7, data};
    const unsigned odd = At(GmUnlockBlurbProc, {400, 400, 800, 500}, 0, (uintptr_t)&unknown, 5);
    Steps(3);
    EXPECT_FALSE(FrameIsValid(odd));
}

// A map unlock shows the map's picture (child 3), an item its icon file in place 0 (the skill
// image, child 2, asks the mission client's features, which this fixture has not).
TEST_F(GmHudHelpTest, EachUnlockShowsTheIconOfItsKind)
{
    struct Case
    {
        uint32_t type;
        uintptr_t id;
        uint32_t icon;
    };
    const Case cases[] = {{GM_UNLOCK_MAP, 10, GM_UNLOCK_CHILD_ICON_MAP},
                          {GM_UNLOCK_ITEM, 0, GM_UNLOCK_CHILD_ICON_ITEM},
                          {GM_UNLOCK_HERO, 1, GM_UNLOCK_CHILD_ICON_HERO}};
    // The blurbs of earlier cases are still standing, so each new one needs a child code of its
    // own.
    uint32_t code = 10;
    for (const Case& c : cases)
    {
        const uintptr_t data[4] = {c.id, (uintptr_t)Coded(u"Lantern"), 0, c.type == GM_UNLOCK_HERO ? 0u : 9001u};
        const GmUnlock unlock = {c.type, data};
        const unsigned blurb = At(GmUnlockBlurbProc, {400, 400, 800, 500}, 0, (uintptr_t)&unlock, code++);
        Step();
        ASSERT_TRUE(FrameIsValid(blurb)) << c.type;
        EXPECT_TRUE(FrameHasClass(blurb, UiCtlTipFrameProc)) << "on the tooltip panel";
        // Goes through the child codes from the item's to the map's and wants a child only at the
        // code the case names, so a second icon beside the right one fails too.
        for (uint32_t icon = GM_UNLOCK_CHILD_ICON_ITEM; icon <= GM_UNLOCK_CHILD_ICON_MAP; ++icon)
            EXPECT_EQ(FrameGetChild(blurb, icon) != 0, icon == c.icon) << c.type << " icon " << icon;
        // A hero stands as a character doll on its backdrop (a hero of no model: an empty doll).
        if (c.type == GM_UNLOCK_HERO)
        {
            const unsigned doll = FrameGetChild(blurb, GM_UNLOCK_CHILD_ICON_HERO);
            EXPECT_TRUE(FrameHasClass(doll, GmDollProc));
            EXPECT_TRUE(FrameTestStyles(doll, DOLL_STYLE_BACKGROUND));
        }
    }
    // A map is given nothing but its id here. Code that read a name or icon word for a map would
    // run past the end of this array.
    const uintptr_t map[1] = {10};
    const GmUnlock unlock = {GM_UNLOCK_MAP, map};
    const unsigned blurb = At(GmUnlockBlurbProc, {400, 400, 800, 500}, 0, (uintptr_t)&unlock, code);
    EXPECT_EQ(FrameGetRelative(FrameGetChild(blurb, GM_UNLOCK_CHILD_ICON_MAP), FRAME_REL_FIRST_CHILD, 0) != 0, true)
        << "the map's picture";
}

TEST_F(GmHudHelpTest, AHintWithoutTimeWaitsForItsTextThenFlashesItsSlot)
{
    std::vector<uintptr_t> flashed;
    // A lambda used as a plain frame procedure cannot capture, so it reaches the local vector
    // through this static pointer.
    static std::vector<uintptr_t>* s_flashed = nullptr;
    s_flashed = &flashed;
    uitest::s_onNotify = [](const FrameNotifyMsg& n) {
        if (n.notifyId == GM_HUD_NOTIFY_READY)
            *(uint32_t*)n.lparam = 1;
    };
    const unsigned listener = At([](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam) -> uintptr_t {
        if (hdr.msgId == UI_MSG_HINT_HIGHLIGHT && s_flashed)
            s_flashed->push_back(wparam);
        return FrameDefProc(hdr, wparam, lparam);
    }, {0, 0, 1, 1}, 0, 0, 7);
    // The listener has to be registered before the hint is made, or it would miss the highlight
    // message, whose wparam is the hint's target (9 below).
    evtest::IRunInContext([&] { FrameRegisterMsg(listener, UI_MSG_HINT_HIGHLIGHT); });
    Step();
    // 20 characters: 1 + 1.5 s of reading, shown for 3.5 s.
    const GmHintCreate hint = {1, Coded(std::u16string(20, u'h')), nullptr, nullptr, 0, 0, 0, 0, 9};
    const unsigned frame = At(GmHintProc, {100, 600, 400, 700}, 0, (uintptr_t)&hint, 6);
    ASSERT_NE(frame, 0u);
    Steps(2);
    EXPECT_EQ(flashed, (std::vector<uintptr_t>{9}));
    // About 3.23 s after creation the hint is still fully opaque, being due to stand for 3.5 s;
    // the next 1.6 s cover the rest and its fade.
    Run(3.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(frame), 1);
    Run(1.6f);
    EXPECT_FALSE(FrameIsValid(frame));
    // The vector dies with this test body while the listener frame may still get messages, so the
    // pointer is cleared first.
    s_flashed = nullptr;
    uitest::s_onNotify = nullptr;
}

// A hint's icon file stands as an image fitted into 96 x 96 beside its text; a hint at a hot key
// shows the skill there instead (64 x 64), and a hint without either gives the text the width.
TEST_F(GmHudHelpTest, AHintsIconFileStandsBesideItsText)
{
    struct Case
    {
        uint32_t icon, target;
        bool image;
        float textInset; // the text's distance from the hint's left or right edge
    };
    // The insets are the picture's width plus a gap of 4: 96 + 4 = 100 for the icon file and 64 +
    // 4 = 68 for the skill. The last case has both an icon file and a hot key target, and the
    // target wins.
    const Case cases[] = {{9001, GM_HINT_TARGET_DEFAULT, true, 100}, {0, GM_HINT_TARGET_DEFAULT, false, 0},
                          {9001, 9, false, 68}};
    uint32_t code = 20;
    for (const Case& c : cases)
    {
        const GmHintCreate hint = {1, Coded(u"Read the map."), nullptr, nullptr, c.icon, 0, 0, 2000, c.target};
        const unsigned frame = At(GmHintProc, {100, 500, 500, 700}, 0, (uintptr_t)&hint, code++);
        Steps(2);
        ASSERT_TRUE(FrameIsValid(frame));
        const unsigned image = FrameGetChild(frame, GM_HINT_CHILD_ICON);
        EXPECT_EQ(image != 0, c.image) << c.icon << " " << c.target;
        if (image)
        {
            EXPECT_TRUE(FrameHasClass(image, CtlImgProc));
            EXPECT_TRUE(FrameTestStyles(image, CTLIMG_STYLE_FIT));
            const Rect r = FrameGetOuterRect(image);
            EXPECT_FLOAT_EQ(r.x1 - r.x0, 96);
            EXPECT_FLOAT_EQ(r.y1 - r.y0, 96);
        }
        const Rect hintRect = FrameGetClientRect(frame), text = FrameGetOuterRect(FrameGetChild(frame, 0));
        // Taking the larger of the two side gaps lets the picture stand on either side of the
        // text; for an inset of 0 it also shows that neither side is indented.
        EXPECT_FLOAT_EQ(std::max(text.x0 - hintRect.x0, hintRect.x1 - text.x1), c.textInset) << c.icon << " " << c.target;
    }
}

// A skill's unlock describes the skill over its whole level range, as the skill tooltip's
// describer (the game view's) gives it.
TEST_F(GmHudHelpTest, ASkillUnlockDescribesTheSkillOverItsWholeRange)
{
    static const uint16_t* s_text = nullptr;
    // The power starts at 99 so that the 1 expected below can only come from a call to the
    // describer.
    static uint32_t s_skill = 0, s_power = 99;
    s_text = Coded(u"Over every rank.");
    GmTipSkillSetDescribeProc([](unsigned skill, uint32_t power, uint32_t, uint32_t) {
        s_skill = skill;
        s_power = power;
        return s_text;
    });
    // The skill's image asks the mission client.
    ConstStartup();
    // The mission context has to be in its slot before the blurb is made, because the skill's
    // image asks for it.
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    const uintptr_t data[1] = {1};
    const GmUnlock unlock = {GM_UNLOCK_SKILL, data};
    const unsigned blurb = At(GmUnlockBlurbProc, {400, 400, 800, 500}, 0, (uintptr_t)&unlock, 30);
    Steps(2);
    ASSERT_TRUE(FrameIsValid(blurb));
    EXPECT_EQ(s_skill, 1u);
    EXPECT_EQ(s_power, 1u);
    TArray<char16_t> stored;
    FrameSendMsg(FrameGetChild(blurb, GM_UNLOCK_CHILD_TEXT), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&stored);
    // The text control holds the describer's coded text.
    std::u16string shown, given;
    // Zero words such as the terminator are dropped, so that only the coded words are compared.
    for (const char16_t c : stored)
        if (c)
            shown += c;
    for (const uint16_t* w = s_text; *w; ++w)
        given += (char16_t)*w;
    EXPECT_EQ(shown, given);
    GmTipSkillSetDescribeProc(nullptr);
    // The blurb goes before the mission context its image asks, and the slot is cleared last so
    // that it does not keep a pointer to the destroyed context.
    FrameDestroy(blurb);
    MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
    PropSetSlot(PROP_SLOT_MISSION, nullptr);
}
