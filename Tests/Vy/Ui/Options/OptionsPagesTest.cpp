// The options pages driven as a player drives them: each control writes its preference (and the
// running system) at once, the inverted check boxes store the opposite, the gamepad speed keeps
// its stored integer form, the audio defaults, the key binding page's moves, undo and defaults,
// and the customize page's restore and undo.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Sound/Snd.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Options/Options.h"
#include "Vy/Ui/UiStart.h"

#include <cmath>
#include <cstring>

namespace
{

using namespace uitest;

// Pages built by Page() fill x 0 to 600. The customize test puts its container at x 600 to 1200,
// so the two stand side by side without overlapping.
constexpr Rect PAGE_RECT = {0, 0, 600, 900};

// The helpers change things inside evtest::IRunInContext and then call Step(), so a test reads
// preferences and child states after the page has handled the notification. A new helper that acts
// on a control should keep that order. The page under test is a plain frame handle, and controls
// are addressed by their child code on it.
class OptionsPageTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        LangStartup();
        // The language rules ask the mission client whether the player is a game master.
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate()); });
    }

    void TearDown() override
    {
        // Individual tests set the territory and its source, so both are put back here and the
        // next test starts without a territory.
        NetGameClientSetAccountTerritoryForTests(0);
        PrefSetTerritoryProc(nullptr);
        // The property slot is the fixture's one hold on the mission context, so it is destroyed
        // through the slot. The slot is then cleared so that it doesn't keep a pointer to a
        // destroyed context.
        evtest::IRunInContext([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        UiFixture::TearDown();
    }

    // Gives 0 when the page has no child of that code; the tests use this to check that a control
    // was left out.
    unsigned Child(unsigned page, uint32_t code) const { return FrameGetChild(page, code); }

    // What a player's click on a check box does: it toggles and tells the page.
    void Click(unsigned page, uint32_t code)
    {
        const unsigned box = Child(page, code);
        // A failed ASSERT leaves this helper, not the test that called it; the caller carries on
        // with its next line.
        ASSERT_NE(box, 0u) << code;
        evtest::IRunInContext([=] { FrameSendMsg(box, CTLBTN_MSG_CLICK, 0, 0); });
        Step();
    }

    bool Checked(unsigned page, uint32_t code) const
    {
        // The box writes its answer through the pointer. Starting at 0 means an unanswered query
        // reads as unchecked, so a test that depends on the box being there checks Child() as
        // well.
        uint32_t checked = 0;
        FrameSendMsg(Child(page, code), CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }

    // A drop list chosen by the player: the list selects the item and tells the page.
    void Choose(unsigned page, uint32_t code, uint32_t index)
    {
        const unsigned list = Child(page, code);
        ASSERT_NE(list, 0u) << code;
        // Message 95 selects the item and notification 7 then tells the page, in that order, so
        // the list already shows the new item when the page reacts. The index is the item's
        // position in the list, not its value.
        evtest::IRunInContext([=] {
            FrameSendMsg(list, 95, index, 0);
            FrameNotifyParent(list, 7, index, 0);
        });
        Step();
    }

    uint32_t Selection(unsigned page, uint32_t code) const { return CtlDropListGetSelection(Child(page, code)); }

    // A slider moved (8) or released (9) at a position.
    void Slide(unsigned page, uint32_t code, int32_t pos, uint32_t notify)
    {
        const unsigned slider = Child(page, code);
        ASSERT_NE(slider, 0u) << code;
        // The position travels as a pointer-sized number with its sign kept, so the sound tool's
        // -1200 arrives as -1200 once cut back to 32 bits. The slider is set before the page hears
        // of it, as in Choose.
        evtest::IRunInContext([=] {
            FrameSendMsg(slider, 85, (uintptr_t)(intptr_t)pos, 0);
            FrameNotifyParent(slider, notify, (uintptr_t)(intptr_t)pos, 0);
        });
        Step();
    }

    int32_t SliderPos(unsigned page, uint32_t code) const
    {
        int32_t pos = 0;
        // Here message 86 takes the result pointer in its first parameter. The sound tool test
        // sends 86 to a text control with the pointer in the second: message numbers belong to the
        // kind of control.
        FrameSendMsg(Child(page, code), 86, (uintptr_t)&pos, 0);
        return pos;
    }

    unsigned Page(FrameProc proc, uintptr_t param = 0)
    {
        unsigned page = 0;
        // The lambda fills the local handle by reference, so this relies on IRunInContext having
        // finished before the next line. Step() then lets the new page settle before a test looks
        // at it.
        evtest::IRunInContext([&] { page = At(proc, PAGE_RECT, 0, param); });
        Step();
        return page;
    }
};

// Each row takes its flag from 1 to 0 and back to 1 with two clicks, so both directions are
// checked and a row leaves its flag as it found it.
TEST_F(OptionsPageTest, EveryGeneralCheckBoxStartsFromItsFlagAndStoresItsStateDirectOrInverted)
{
    // Child, preference flag, inverted.
    const struct
    {
        uint32_t child;
        unsigned flag;
        // For an inverted row such as {10, 23, true}, flag 23 at 1 shows a clear box; the first
        // click checks the box and stores 0.
        bool inverted;
    } rows[] = {
        {7, 107, false}, {8, 92, false},  {10, 23, true},  {11, 22, false}, {26, 66, false}, {9, 21, true},
        {24, 59, false}, {27, 69, false}, {17, 52, false}, {16, 51, false}, {28, 17, false}, {22, 57, false},
        {23, 58, false}, {25, 60, true},  {13, 50, false}, {14, 85, false}, {15, 86, false}, {18, 87, false},
        {19, 88, false}, {20, 89, false}, {21, 90, false}, {12, 18, false}, {29, 103, false}, {30, 105, false},
    };
    // Child 12 exists for territory 1 only, and the table has a row for it, so the territory must
    // be set before the page is built.
    NetGameClientSetAccountTerritoryForTests(1);
    // All flags are set before the page is made, because the first check reads the state the boxes
    // were created with.
    evtest::IRunInContext([&] {
        for (const auto& r : rows)
            PrefSetFlag(r.flag, 1);
    });
    const unsigned page = Page(DlgOptGeneralProc);
    for (const auto& r : rows)
    {
        ASSERT_NE(Child(page, r.child), 0u) << r.child;
        EXPECT_EQ(Checked(page, r.child), !r.inverted) << r.child;
        // The flag was set: the first click clears it whichever way the box shows it.
        Click(page, r.child);
        EXPECT_EQ(Checked(page, r.child), r.inverted) << r.child;
        EXPECT_EQ(PrefGetFlag(r.flag), 0u) << r.child;
        Click(page, r.child);
        EXPECT_EQ(PrefGetFlag(r.flag), 1u) << r.child;
    }
}

TEST_F(OptionsPageTest, GeneralListsAndSlidersStoreTheirValuesAndTheFilterFollowsTheTerritory)
{
    // Set before the page opens, so that the list's first selection can only match by being read
    // from the preference.
    evtest::IRunInContext([&] { PrefSetValue(40, 2); });
    NetGameClientSetAccountTerritoryForTests(5);
    // With this source installed the preferences see territory 5, which fixes the filter level and
    // disables list 37. It has to be in place before the page is built.
    PrefSetTerritoryProc(NetGameClientGetAccountTerritory);
    const unsigned page = Page(DlgOptGeneralProc);
    EXPECT_EQ(Selection(page, 4), 2u);
    EXPECT_EQ(Selection(page, 37), 2u) << "level 3 of these territories shows as the strictest entry";
    EXPECT_FALSE(FrameIsEnabled(Child(page, 37)));
    EXPECT_EQ(Child(page, 12), 0u) << "the rating box is for territory 1 only";

    Choose(page, 4, 1);
    EXPECT_EQ(PrefGetValue(40), 1u);
    Choose(page, 6, 3);
    EXPECT_EQ(PrefGetValue(44), 3u);
    // The territory's forced level has to go first; with the source removed, the chosen entry 0
    // reads back as level 0.
    PrefSetTerritoryProc(nullptr);
    Choose(page, 37, 0);
    EXPECT_EQ(PrefGetChatFilterLevel(), 0u);

    // Sliders store on release only.
    const struct
    {
        uint32_t child;
        unsigned value;
        int32_t pos;
    } sliders[] = {{38, 7, 42}, {39, 36, 77}, {40, 37, 150}};
    for (const auto& s : sliders)
    {
        // The stored value is read rather than assumed. The positions in the table must differ
        // from it, or a store during the drag would go unnoticed.
        const uint32_t before = PrefGetValue(s.value);
        Slide(page, s.child, s.pos, 8);
        EXPECT_EQ(PrefGetValue(s.value), before) << s.child;
        Slide(page, s.child, s.pos, 9);
        EXPECT_EQ(PrefGetValue(s.value), (uint32_t)s.pos) << s.child;
    }
}

TEST_F(OptionsPageTest, TheLanguageListsOpenOnceEveryNativeNameArrivedEvenEmpty)
{
    // The test's strings hold no language names: each of the eleven decodes arrives empty. The
    // lists must not wait for names that will never come.
    const unsigned page = Page(DlgOptGeneralProc);
    EXPECT_TRUE(FrameIsEnabled(Child(page, 35)));
    EXPECT_TRUE(FrameIsEnabled(Child(page, 36)));
    const unsigned voice = Child(page, 36);
    EXPECT_EQ(CtlDropListGetItemValue(voice, 0), 0xFFFFu) << "first: the voice follows the text";
    const unsigned text = Child(page, 35);
    // Without an item the loop below would pass having checked nothing.
    ASSERT_GT(CtlDropListGetItemCount(text), 0u);
    for (uint32_t i = 0; i < CtlDropListGetItemCount(text); ++i)
        EXPECT_NE(CtlDropListGetItemValue(text, i), 7u) << "language 7 has no interface text";
}

TEST_F(OptionsPageTest, GamepadSpeedIsStoredAsRoundedHundredthsPlusOne)
{
    // The presets are 1.0 each here, so the slider's range is {101, 101}.
    const float preset = UiGamepadGetSettings().cursorSpeeds[1];
    // A preset of 1.0 gives lround(100) + 1 = 101. The added one keeps 0 free to mean that no
    // speed is stored: a speed of 0.00 would be stored as 1. Rounding keeps a product just under a
    // whole number from losing a hundredth.
    const uint32_t stored = (uint32_t)std::lround(preset * 100) + 1;
    {
        evtest::IRunInContext([&] { PrefSetValue(42, 0); });
        const unsigned page = Page(DlgOptGamepadProc);
        EXPECT_EQ(PrefGetValue(42), stored) << "a missing speed becomes the middle preset, written back";
        EXPECT_EQ(SliderPos(page, 5), (int32_t)stored);
        EXPECT_EQ(Selection(page, 4), 0u) << "the first preset of that speed";
        // The first page goes before the second block, whose page must read the new value 900 when
        // it is created.
        FrameDestroy(page);
        Step();
    }
    {
        evtest::IRunInContext([&] { PrefSetValue(42, 900); });
        const unsigned page = Page(DlgOptGamepadProc);
        EXPECT_EQ(SliderPos(page, 5), (int32_t)stored) << "above the maximum shows the maximum";
        Choose(page, 2, 1);
        EXPECT_EQ(PrefGetFlag(93), 1u);
        Click(page, 7);
        EXPECT_EQ(PrefGetFlag(102), 1u);
        // The third preset is 1.0 as well, so the same 101 is expected, not the 900 set above.
        Choose(page, 4, 2);
        EXPECT_EQ(PrefGetValue(42), stored);
    }
}

TEST_F(OptionsPageTest, AudioRestoreTakesTheTypeVolumesFromTheSoundLayerAndTheMasterAt100)
{
    // Set before the page is built, since the box takes its first state from the sound layer.
    SndSetBackgroundPlay(1);
    const unsigned page = Page(DlgOptSoundProc);
    EXPECT_FALSE(Checked(page, 13)) << "playing in the background: the box is clear";
    // A precondition for the next line: the status icon is left out only while the library status
    // is 0.
    ASSERT_EQ(SndGetMusicLibraryStatus(), 0u);
    EXPECT_EQ(Child(page, 22), 0u) << "no adaptive-music library, no status icon";
    // Volumes apply while dragging; master 30 and music 20.
    Slide(page, 2, 30, 8);
    EXPECT_EQ(PrefGetValue(39), 30u);
    Slide(page, 4, 20, 8);
    EXPECT_EQ(PrefGetValue(27), 20u);
    // Position 20 of 100 reaches the sound layer as 0.2; the tolerance allows for the float
    // conversion.
    EXPECT_NEAR(SndGetTypeVolume(3), 0.2f, 0.01f);

    // The focus box is the inverse of the background-play switch and of flag 55.
    Click(page, 13);
    EXPECT_TRUE(Checked(page, 13));
    EXPECT_EQ(PrefGetFlag(55), 0u);
    EXPECT_EQ(SndGetBackgroundPlay(), 0);
    Click(page, 13);
    EXPECT_EQ(PrefGetFlag(55), 1u);
    EXPECT_EQ(SndGetBackgroundPlay(), 1);

    // The steps above left master at 30, music at 20 and flag 55 at 1, so the restore has
    // something to change in each of them.
    Click(page, 21); // restore defaults
    EXPECT_EQ(PrefGetValue(39), 100u);
    // The sound layer's default type volume is 0.8 of full.
    for (unsigned value : {24u, 25u, 26u, 27u, 28u})
        EXPECT_EQ(PrefGetValue(value), 80u) << value;
    // The slider must follow the restored preference too, not just the stored number.
    EXPECT_EQ(SliderPos(page, 4), 80);
    EXPECT_EQ(PrefGetFlag(55), 0u);
    EXPECT_TRUE(Checked(page, 13));
}

// Opens the key page for each test. Child 2 is the command list, 5 the list of keys bound to the
// chosen command, 8 the field that captures a key, 9 assigns, 10 unbinds, 11 restores the defaults
// and 12 undoes. Assigning needs both halves: a selected command and a captured key.
class KeyPageTest : public OptionsPageTest
{
protected:
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        m_page = Page(DlgKeyProc);
    }

    // Selects a command of the list as the player's click does.
    void SelectCommand(uint32_t command)
    {
        const unsigned list = Child(m_page, 2);
        // The row is the command's distance from CONST_KEY_FIRST, so CONST_KEY_FIRST + 2 is row 2.
        // This is right only while the list stands in command order.
        const uint32_t row = command - CONST_KEY_FIRST;
        evtest::IRunInContext([=] {
            FrameSendMsg(list, 102, row, 0);
            FrameNotifyParent(list, 18, row, 0);
        });
        Step();
    }

    void Press(uint32_t key)
    {
        const unsigned field = Child(m_page, 8);
        // The focus is set and settled before the key is sent, so that the key reaches the capture
        // field.
        evtest::IRunInContext([=] { FrameSetFocus(field); });
        Step();
        Key(key);
        Step();
    }

    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(m_page, code)); }

    unsigned m_page = 0;
};

TEST_F(KeyPageTest, AssigningABoundKeyMovesItAndUndoAndDefaultsDisableThemselvesAtTheirTarget)
{
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    // The button checks below take the defaults as the starting point, so the test stops if the
    // map differs. The size is in bytes, four for each key's entry.
    ASSERT_EQ(memcmp(PrefGetKeyMap(), defaults, PREF_KEYS * 4), 0);
    uint32_t key = 0;
    // Looks for the first key whose entry is a command. An entry below CONST_KEY_FIRST is no
    // command, such as the key's own code that an unbound key holds.
    while (key < CONST_KEY_NONE && defaults[key] < CONST_KEY_FIRST)
        ++key;
    ASSERT_LT(key, CONST_KEY_NONE) << "the defaults bind some key";
    const uint32_t from = defaults[key];
    // The target must differ from the present command, or assigning would change nothing and
    // neither restore nor undo would become enabled.
    const uint32_t to = from == CONST_KEY_FIRST ? CONST_KEY_FIRST + 1 : CONST_KEY_FIRST;
    EXPECT_FALSE(Enabled(11)) << "the table is the defaults";
    EXPECT_FALSE(Enabled(12));

    SelectCommand(to);
    EXPECT_FALSE(Enabled(9)) << "no key captured";
    Press(key);
    EXPECT_TRUE(Enabled(9));
    Click(m_page, 9);
    // The map has one entry per key, so writing the new command takes the key away from the old
    // one.
    EXPECT_EQ(PrefGetKeyMap()[key], to);
    EXPECT_FALSE(Enabled(9)) << "the capture is spent";
    EXPECT_TRUE(Enabled(11));
    // The table now differs both from the defaults and from the state that undo returns to.
    EXPECT_TRUE(Enabled(12));

    Click(m_page, 12); // undo
    EXPECT_EQ(PrefGetKeyMap()[key], from);
    EXPECT_FALSE(Enabled(12));
    // In this test the undo target is the default table itself, so one undo disables both buttons.
    EXPECT_FALSE(Enabled(11));

    // Unbind stores the key's own code, which is also what restore-defaults compares with.
    SelectCommand(from);
    const unsigned bound = Child(m_page, 5);
    // Message 88 searches by the fields named in the mask and writes the row it finds into the
    // same structure. The items of this list carry the key code as their value.
    CtlListItem find = {};
    find.fieldMask = CtlListItem::FIELD_VALUE;
    find.value = key;
    FrameSendMsg(bound, 88, (uintptr_t)&find, 0);
    const uint32_t row = find.index;
    ASSERT_NE(row, CTL_LIST_INDEX_NULL);
    // The same pair of messages as in SelectCommand, here on the list of bound keys; the unbind
    // button acts on the row selected in it.
    evtest::IRunInContext([=] {
        FrameSendMsg(bound, 102, row, 0);
        FrameNotifyParent(bound, 18, row, 0);
    });
    Click(m_page, 10);
    // An unbound key maps to itself: key 40, for example, would hold 40, which lies below the
    // commands.
    EXPECT_EQ(PrefGetKeyMap()[key], key);
    EXPECT_TRUE(Enabled(11));
    Click(m_page, 11);
    EXPECT_EQ(memcmp(PrefGetKeyMap(), defaults, PREF_KEYS * 4), 0);
    EXPECT_FALSE(Enabled(11));
}

TEST_F(KeyPageTest, Key116IsNeverCapturedNorAssignableAndKey18ClearsTheField)
{
    // A command is selected first, so that the assign button can stay disabled only for want of a
    // captured key.
    SelectCommand(CONST_KEY_FIRST + 2);
    EXPECT_FALSE(Enabled(9));
    Press(CONST_KEY_NONE);
    char16_t shown[32] = {};
    CtlEditGetText(Child(m_page, 8), shown, 32);
    EXPECT_EQ(shown[0], 0) << (int)shown[0] << (int)shown[1];
    EXPECT_FALSE(Enabled(9));
    const unsigned field = Child(m_page, 8);
    // Goes past the field and hands the page the captured-key notification itself, so the refusal
    // must also be made by the page.
    evtest::IRunInContext([=] { FrameNotifyParent(field, 13, CONST_KEY_NONE, 0); });
    Step();
    EXPECT_FALSE(Enabled(9)) << "even when told so directly";
    // An ordinary key enables the button, which shows that the refusals above came from the key
    // and not from a missing selection.
    Press(40);
    EXPECT_TRUE(Enabled(9));
    // The key's name shows in the field (the test's strings hold no key names: set it here).
    evtest::IRunInContext([=] { CtlEditSetText(field, u"F9"); });
    // Key 18 has two meanings that depend on the text in the field, which is why a name had to be
    // put there first.
    Press(18);
    EXPECT_FALSE(Enabled(9)) << "key 18 in a field that shows a key clears it";
    CtlEditGetText(field, shown, 32);
    EXPECT_EQ(shown[0], 0);
    Press(18);
    EXPECT_TRUE(Enabled(9)) << "in an empty field key 18 is captured";
}

// A game view's answer to the customize page's query: three windows, the second without a check
// box, the third without an outline.
uint32_t s_codes[3] = {11, 12, 13};
// Bit 0 (value 1) leaves out the check box and bit 1 (value 2) leaves out the outline.
uint32_t s_flags[3] = {0, 1, 2};
// The preference index of each window's placement. The test stores placements for 5 and 6 and
// leaves 7 alone.
uint32_t s_prefs[3] = {5, 6, 7};
unsigned s_container = 0;

uintptr_t IQueryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // A query without a result pointer goes on to the default procedure. The answer holds pointers
    // to the static arrays, so they stay valid after the return. Its last number, 900, is the code
    // of the first outline; window i has its outline at 900 + i.
    if (hdr.msgId == OPT_MSG_WINDOW_QUERY && lparam)
    {
        *(OptWindowQuery*)lparam = {s_container, 3, s_codes, s_flags, s_prefs, 900};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(OptionsPageTest, CustomizeRestoreThenUndoBringsBackEveryPlacement)
{
    s_container = At(FrameDefProc, {600, 0, 1200, 900}, 0, 0, 77);
    for (unsigned i = 0; i < 3; ++i)
        FrameCreate(s_container, 0, s_codes[i], FrameDefProc, 0, u"Window");
    FrameRegisterMsg(s_container, OPT_MSG_WINDOW_QUERY);
    // Added on top of the container's own procedure; messages other than the query pass through to
    // the default handling.
    FrameAddClass(s_container, IQueryProc, 0);
    const PrefWindow placed[2] = {{3, 10, 20, 30, 40}, {2, 50, 60, 70, 80}};
    // Two windows get placements of their own before the page opens, which gives restore something
    // to do and undo a state to return to.
    evtest::IRunInContext([&] { PrefSetWindow(5, placed[0]); });
    evtest::IRunInContext([&] { PrefSetWindow(6, placed[1]); });
    Step();

    const unsigned page = Page(DlgCustomizeProc);
    const unsigned list = Child(page, 5);
    ASSERT_NE(list, 0u);
    // The boxes are found under 5, 6 and 7, the numbers in s_prefs, not under the container's
    // codes 11 to 13.
    EXPECT_NE(Child(list, 5), 0u);
    EXPECT_EQ(Child(list, 6), 0u) << "flag bit 0: no check box";
    EXPECT_NE(Child(list, 7), 0u);
    EXPECT_NE(Child(s_container, 900), 0u);
    EXPECT_NE(Child(s_container, 901), 0u);
    EXPECT_EQ(Child(s_container, 902), 0u) << "flag bit 1: no outline";
    EXPECT_TRUE(FrameIsEnabled(Child(page, 0)));
    EXPECT_FALSE(FrameIsEnabled(Child(page, 1)));

    Click(page, 0);
    EXPECT_TRUE(PrefWindowIsDefault(5));
    EXPECT_TRUE(PrefWindowIsDefault(6));
    EXPECT_FALSE(FrameIsEnabled(Child(page, 0)));
    // The records now differ from those the page opened with, so undo is enabled while restore has
    // nothing left to do.
    EXPECT_TRUE(FrameIsEnabled(Child(page, 1)));

    Click(page, 1);
    // Only the first two windows are compared, since the third never had a placement stored.
    for (unsigned i = 0; i < 2; ++i)
    {
        PrefWindow now;
        PrefGetWindow(s_prefs[i], &now);
        EXPECT_TRUE(PrefWindowEqual(now, placed[i])) << i;
    }
    EXPECT_FALSE(FrameIsEnabled(Child(page, 1)));

    // Hiding a window through its box changes its record: undo comes back.
    Click(list, 5);
    EXPECT_FALSE(PrefWindowIsOpen(5));
    EXPECT_TRUE(FrameIsEnabled(Child(page, 1)));
    evtest::IRunInContext([=] { FrameDestroy(page); });
    Step();
    EXPECT_EQ(Child(s_container, 900), 0u) << "the end of customizing ends the outlines";
}

TEST_F(OptionsPageTest, TheWindowHostsItsPagesKeepsTheLastTabAndLeavesKeysAndCustomizeOutBeforeTheGame)
{
    // The last tab outlives the windows, so a tab left by an earlier test would otherwise decide
    // which one opens first.
    OptResetForTests();
    auto open = [&](uint32_t styles) {
        unsigned window = 0;
        // Made without a rect of the test's: the window places itself.
        evtest::IRunInContext([&] { window = FrameCreate(m_parent, styles, 50, DlgOptionsContentProc, 0, nullptr); });
        Step();
        return window;
    };
    // Asks the tab control whether a tab is enabled; the answer comes back through the pointer and
    // reads as off if none is written.
    auto tabOn = [&](unsigned tabs, uint32_t tab) {
        uint32_t on = 0;
        FrameSendMsg(tabs, 90, tab, (uintptr_t)&on);
        return on != 0;
    };
    // A placement stored by an earlier window (flags 12) places the new one.
    evtest::IRunInContext([] { PrefSetWindow(OPT_PREF_WINDOW_PREGAME, {12, 100, 200, 500, 600}); });
    const unsigned pregame = open(0x1000);
    FramePlacement placed = {};
    FrameGetPlacement(pregame, &placed);
    EXPECT_EQ(placed.flags & (FRAME_PLACE_X0 | FRAME_PLACE_Y1), FRAME_PLACE_X0 | FRAME_PLACE_Y1);
    // Of the stored {12, 100, 200, 500, 600}, the second number comes back as x1 and the fourth as
    // x2.
    EXPECT_EQ(placed.x1, 100);
    EXPECT_EQ(placed.x2, 500);
    const unsigned tabs = Child(pregame, OPT_CHILD_TABS);
    ASSERT_NE(tabs, 0u);
    EXPECT_NE(Child(pregame, OPT_CHILD_TITLE), 0u);
    EXPECT_TRUE(tabOn(tabs, OPT_TAB_GENERAL));
    EXPECT_TRUE(tabOn(tabs, OPT_TAB_AUDIO));
    EXPECT_FALSE(tabOn(tabs, OPT_TAB_KEYS));
    EXPECT_FALSE(tabOn(tabs, OPT_TAB_CUSTOMIZE));

    // The player picks the audio tab: the next window opens on it.
    evtest::IRunInContext([=] {
        // Selecting the tab and telling the window are separate messages, as with the drop lists;
        // the window hears of the choice through notification 7.
        FrameSendMsg(tabs, 91, OPT_TAB_AUDIO, 0);
        FrameNotifyParent(tabs, 7, OPT_TAB_AUDIO, 0);
    });
    Step();
    // The tab is remembered when it is chosen, before the window is destroyed.
    EXPECT_EQ(OptLastTabForTests(), (uint32_t)OPT_TAB_AUDIO);
    evtest::IRunInContext([=] { FrameDestroy(pregame); });
    Step();
    const unsigned game = open(0x20);
    // Starts at a number that is no tab, so an unanswered query can't be taken for the first one.
    uint32_t current = ~0u;
    FrameSendMsg(Child(game, OPT_CHILD_TABS), 87, 0, (uintptr_t)&current);
    EXPECT_EQ(current, (uint32_t)OPT_TAB_AUDIO);
    EXPECT_TRUE(tabOn(Child(game, OPT_CHILD_TABS), OPT_TAB_KEYS));
    evtest::IRunInContext([=] { FrameDestroy(game); });
    Step();

    // Opened for customizing: that tab, and it is not remembered.
    const unsigned customize = open(0x2020);
    FrameSendMsg(Child(customize, OPT_CHILD_TABS), 87, 0, (uintptr_t)&current);
    EXPECT_EQ(current, (uint32_t)OPT_TAB_CUSTOMIZE);
    EXPECT_EQ(OptLastTabForTests(), (uint32_t)OPT_TAB_AUDIO);
}

TEST_F(OptionsPageTest, TheSoundToolShowsItsValuesAndTheDerivedDistances)
{
    const unsigned dialog = Page(DlgDevSoundProc);
    // Rows start at 14 and take three codes each, so row 22 starts at 14 + 66 = 80. Within a row,
    // + 1 is the slider and + 2 the text showing its value.
    ASSERT_NE(Child(dialog, 14 + 3 * 22), 0u) << "the last category row, speech";
    auto shown = [&](uint32_t code) {
        TArray<char16_t> text;
        FrameSendMsg(Child(dialog, code), 86, 0, (uintptr_t)&text);
        return std::u16string(text.Count() ? text.Ptr() : u"");
    };
    Slide(dialog, 1, 250, 8);
    // The slider counts hundredths: 250 shows as 2.50.
    EXPECT_EQ(shown(2), u"2.50");
    Slide(dialog, 10, 40, 8); // default distance 40 feet
    Slide(dialog, 4, 50, 8);  // minimum 50 %
    Slide(dialog, 7, 300, 8); // maximum 300 %
    EXPECT_EQ(shown(5), u"50%");
    EXPECT_EQ(shown(11), u"40'");
    // The percentages apply to the default distance of 40 feet: 50 % gives 20.00 and 300 % gives
    // 120.00. They are shown after notification 8, without waiting for a release.
    EXPECT_EQ(shown(12), u"DefMinDist: 20.00'");
    EXPECT_EQ(shown(13), u"DefMaxDist: 120.00'");
    // This slider accepts negative positions, and the text keeps the sign.
    Slide(dialog, 14 + 1, -1200, 8);
    EXPECT_EQ(shown(14 + 2), u"-1200");
}

} // namespace


TEST(OptionsKeyOrder, CommandsSortByNameWithNumbersByValueAndEqualNamesInCommandOrder)
{
    // Natural order: digit runs by value, other characters by code (capitals before small
    // letters); the empty name first.
    const std::u16string names[] = {u"Walk", u"Attack 10", u"Attack 2", u"", u"Walk", u"attack"};
    uint32_t order[6] = {};
    OptSortByText(names, order, 6);
    // The result holds indices into names. The empty name (3) leads; "Attack 2" (2) precedes
    // "Attack 10" (1) because 2 is less than 10, although the character 1 sorts before 2. The two
    // "Walk" entries keep their order 0, 4, and "attack" (5) comes last because small letters have
    // higher codes than capitals.
    EXPECT_EQ(std::vector<uint32_t>(order, order + 6), (std::vector<uint32_t>{3, 2, 1, 0, 4, 5}));
}

TEST(OptionsMusicStatus, EachLibraryStatusHasItsIconAndTooltipAndNoLibraryNone)
{
    const struct
    {
        uint32_t status;
        bool shown;
        // The last row is a status beyond the known ones, which must show no icon, just like
        // status 0.
        uint32_t image, text;
    } rows[] = {{0, false, 0, 0}, {1, true, 1, 481}, {2, true, 3, 482}, {3, true, 0, 483}, {4, false, 0, 0}};
    for (const auto& r : rows)
    {
        // 99 is none of the expected numbers, so a shown status that fails to write its image or
        // text is caught.
        uint32_t image = 99, text = 99;
        EXPECT_EQ(OptMusicStatusIcon(r.status, &image, &text), r.shown) << r.status;
        if (r.shown)
        {
            EXPECT_EQ(image, r.image) << r.status;
            EXPECT_EQ(text, r.text) << r.status;
        }
    }
}
