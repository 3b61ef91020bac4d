// The download dialog in the offscreen window backend: focus movement, Enter and Space, mouse
// presses, the hover timer, text drawing, and the error window's wait.
#include <gtest/gtest.h>

#include "Base/Os/Window/OsWindow.h"
#include "Vy/Download/DnDlg.h"
#include "Vy/Download/DnError.h"

#include <vector>

namespace
{

// Drives dialogs through the offscreen window backend with no real display: tests post synthetic
// key and mouse messages, pump them through, then read back control states, recorded command ids
// or raw pixels. Time moves only when a test advances the backend's clock, so the hover delay can
// be checked to the millisecond. Posting alone changes nothing a test can see; a pump has to
// follow before any expectation. The error window runs its own wait, so its input is queued before
// it opens.
struct Recorder : DnDlg
{
    std::vector<uint32_t> commands;
    void OnCommand(uint32_t id) override { commands.push_back(id); }
};

// A control that takes the focus without being a button.
struct Focusable : DnCtl
{
    // The fixed id 9 is what the default-button test expects FocusedId to return.
    explicit Focusable(const DnRect& r) : DnCtl(9, r, DN_STATE_FOCUSABLE) {}
};

OsMsg Key(uint32_t type, uint32_t code)
{
    OsMsg m = {};
    m.type = type;
    m.code = code;
    return m;
}

// The left button is set for moves as well as presses, so one helper serves both kinds of message.
OsMsg Mouse(uint32_t type, int32_t x, int32_t y)
{
    OsMsg m = {};
    m.type = type;
    m.x = x;
    m.y = y;
    m.code = OS_BUTTON_LEFT;
    return m;
}

class DownloadDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { OsWindowOffscreenBegin(1920, 1080, 96); }
    // A test's dialogs are locals of its body, so they are destroyed before the backend ends here.
    void TearDown() override { OsWindowOffscreenEnd(); }

    // Hands every posted event to the dialog.
    static void Pump()
    {
        // A fixed count, so the loop ends even if handling a message keeps producing new ones.
        for (int i = 0; i < 64; ++i)
            OsWindowPumpMessage(0);
    }
    // Both halves of the keystroke are delivered before this returns, so a command sent on release
    // is already recorded.
    static void Press(DnDlg* dlg, uint32_t key)
    {
        OsWindowOffscreenPost(dlg, Key(OS_MSG_KEY_DOWN, key));
        OsWindowOffscreenPost(dlg, Key(OS_MSG_KEY_UP, key));
        Pump();
    }
    // Returns 0 when nothing has the focus, so a control meant to be found this way needs a
    // nonzero id.
    static uint32_t FocusedId(DnDlg* dlg)
    {
        DnCtl* ctl = DnDlgFindByState(dlg, DN_STATE_FOCUSED);
        return ctl ? ctl->m_id : 0;
    }
    static uint32_t HighlightedId(DnDlg* dlg)
    {
        DnCtl* ctl = DnDlgFindByState(dlg, DN_STATE_HIGHLIGHTED);
        return ctl ? ctl->m_id : 0;
    }
};

TEST_F(DownloadDialogTest, TabShiftTabAndArrowsMoveTheFocusRoundTheList)
{
    Recorder dlg;
    DnDlgCreate(&dlg, "Focus", 300, 200, DN_DLG_CLOSE_BOX);
    DnDlgAddControls(&dlg, {
        new DnCtlText(0, {0, 0, 300, 20}, 0xFF000000, 0, "title"),
        new DnCtlButton(1, {10, 30, 90, 54}, 0xFFD4D0C8, 0xFF000000, 0, "One"),
        new DnCtlTextButton(2, {10, 60, 200, 80}, 0xFF464646, 0xFFE0E0E0, 0, 0, "> Two"),
        new DnCtlButton(3, {10, 90, 90, 114}, 0xFFD4D0C8, 0xFF000000, DN_STATE_DEFAULT, "Three"),
    });
    EXPECT_EQ(FocusedId(&dlg), 1u); // the first focusable control
    EXPECT_EQ(HighlightedId(&dlg), 1u);

    // Each row starts from the focus the row before left, so the order matters. From control 1 the
    // focus goes 2, 3, 1, then back 3, 2, 1, 3, and on to 1, 2; Escape leaves it on 2, which the
    // Enter and Space checks below rely on.
    const struct
    {
        bool shift;
        uint32_t key;
        uint32_t focused;
    } steps[] = {
        {false, OS_KEY_TAB, 2},   {false, OS_KEY_TAB, 3},   {false, OS_KEY_TAB, 1}, // the last wraps to the first
        {true, OS_KEY_TAB, 3},                                                       // the first wraps to the last
        {true, OS_KEY_TAB, 2},    {false, OS_KEY_LEFT, 1},  {false, OS_KEY_UP, 3},
        {false, OS_KEY_DOWN, 1},  {false, OS_KEY_RIGHT, 2}, {false, OS_KEY_ESCAPE, 2},
    };
    for (const auto& step : steps)
    {
        if (step.shift)
            OsWindowOffscreenPost(&dlg, Key(OS_MSG_KEY_DOWN, OS_KEY_SHIFT));
        Press(&dlg, step.key);
        if (step.shift)
            OsWindowOffscreenPost(&dlg, Key(OS_MSG_KEY_UP, OS_KEY_SHIFT));
        // Delivers the Shift release, which was posted after Press had pumped; otherwise Shift
        // would still be down during the checks.
        Pump();
        EXPECT_EQ(FocusedId(&dlg), step.focused) << "key " << step.key << (step.shift ? " with Shift" : "");
        // A focused button is highlighted itself; only one control is.
        EXPECT_EQ(HighlightedId(&dlg), step.focused);
    }
    EXPECT_TRUE(dlg.commands.empty());

    // Enter and Space press the focused button; its command comes on release.
    Press(&dlg, OS_KEY_ENTER);
    Press(&dlg, OS_KEY_SPACE);
    // Button 3 is the default, yet Enter goes to 2: a focused button takes precedence.
    EXPECT_EQ(dlg.commands, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(DnDlgFindByState(&dlg, DN_STATE_PRESSED), nullptr);
}

TEST_F(DownloadDialogTest, EnterPressesTheDefaultButtonWhenNoButtonHasTheFocusButSpaceDoesNot)
{
    Recorder dlg;
    DnDlgCreate(&dlg, "Default", 300, 200, 0);
    DnDlgAddControls(&dlg, {
        new Focusable({0, 0, 100, 20}),
        new DnCtlButton(4, {10, 90, 90, 114}, 0xFFD4D0C8, 0xFF000000, DN_STATE_DEFAULT, "OK"),
    });
    EXPECT_EQ(FocusedId(&dlg), 9u);
    EXPECT_EQ(HighlightedId(&dlg), 4u);
    // Space goes first, while the list is still empty, so a command from it could not be mistaken
    // for Enter's.
    Press(&dlg, OS_KEY_SPACE);
    EXPECT_TRUE(dlg.commands.empty());
    Press(&dlg, OS_KEY_ENTER);
    EXPECT_EQ(dlg.commands, (std::vector<uint32_t>{4}));
}

TEST_F(DownloadDialogTest, AButtonReleasedOutsideItselfSendsNothing)
{
    Recorder dlg;
    DnDlgCreate(&dlg, "Mouse", 300, 200, 0);
    DnDlgAddControls(&dlg, {
        new DnCtlText(7, {0, 0, 300, 20}, 0xFF000000, 0, "a text with an id"),
        new DnCtlButton(1, {10, 30, 90, 54}, 0xFFD4D0C8, 0xFF000000, 0, "One"),
    });
    // (20, 40) lies inside the button's 10..90 by 30..54; the release at (150, 150) lies outside
    // it.
    OsWindowOffscreenPost(&dlg, Mouse(OS_MSG_BUTTON_DOWN, 20, 40));
    Pump();
    EXPECT_EQ(DnDlgFindByState(&dlg, DN_STATE_PRESSED)->m_id, 1u);
    OsWindowOffscreenPost(&dlg, Mouse(OS_MSG_BUTTON_UP, 150, 150));
    Pump();
    EXPECT_TRUE(dlg.commands.empty());
    EXPECT_EQ(DnDlgFindByState(&dlg, DN_STATE_PRESSED), nullptr);

    // Released over it: its command. A click on a text sends nothing, whatever its id.
    for (const OsMsg& m : {Mouse(OS_MSG_BUTTON_DOWN, 20, 40), Mouse(OS_MSG_BUTTON_UP, 89, 53),
                           Mouse(OS_MSG_BUTTON_DOWN, 5, 5), Mouse(OS_MSG_BUTTON_UP, 5, 5)})
        OsWindowOffscreenPost(&dlg, m);
    // (89, 53) is one short of the button's right and bottom edges, so the last pixel inside still
    // counts as a hit.
    Pump();
    EXPECT_EQ(dlg.commands, (std::vector<uint32_t>{1}));
}

// Pixels of a rectangle that differ from the dialog's face colour.
unsigned Ink(DnDlg* dlg, unsigned left, unsigned top, unsigned right, unsigned bottom)
{
    unsigned width, height, ink = 0;
    const uint8_t* p = OsWindowGetPixels(dlg, &width, &height);
    // The right and bottom edges are excluded. Rows are packed at three bytes a pixel, so in an
    // image 300 wide the pixel (30, 70) starts at byte (70 * 300 + 30) * 3 = 63090. Only its first
    // byte is compared, so a colour that shares 0xF0 there would not count as ink.
    for (unsigned y = top; y < bottom; ++y)
        for (unsigned x = left; x < right; ++x)
            ink += p[(y * width + x) * 3] != 0xF0;
    return ink;
}

TEST_F(DownloadDialogTest, Resting500MsOnALinkGivesItTheFocusAndHoveringUnderlinesIt)
{
    Recorder dlg;
    DnDlgCreate(&dlg, "Hover", 300, 200, 0);
    DnDlgAddControls(&dlg, {
        new DnCtlButton(1, {10, 30, 90, 54}, 0xFFD4D0C8, 0xFF000000, 0, "One"),
        new DnCtlTextButton(2, {10, 60, 200, 80}, 0xFF464646, 0xFF202020, 0, 0, "> Two"),
    });
    dlg.RepaintIfDirty();
    const unsigned plain = Ink(&dlg, 10, 60, 200, 80);
    // Without any ink in the baseline, the comparisons below would prove nothing about the text.
    ASSERT_GT(plain, 0u);

    OsWindowOffscreenPost(&dlg, Mouse(OS_MSG_MOUSE_MOVE, 30, 70));
    Pump();
    EXPECT_EQ(DnDlgFindByState(&dlg, DN_STATE_HOVERED)->m_id, 2u);
    EXPECT_GT(Ink(&dlg, 10, 60, 200, 80), plain); // the underline
    EXPECT_EQ(FocusedId(&dlg), 1u);
    // 499 ms and then 1 ms more pin the delay at exactly 500 ms.
    OsWindowOffscreenAdvance(499);
    Pump();
    EXPECT_EQ(FocusedId(&dlg), 1u);
    OsWindowOffscreenAdvance(1);
    Pump();
    EXPECT_EQ(FocusedId(&dlg), 2u);

    // Leaving it ends the hover; a key stops a pending timer.
    OsWindowOffscreenPost(&dlg, Mouse(OS_MSG_MOUSE_MOVE, 250, 150));
    Pump();
    EXPECT_EQ(DnDlgFindByState(&dlg, DN_STATE_HOVERED), nullptr);
    // The link has the focus now, yet the count equals the unfocused baseline: Ink counts pixels
    // that differ from the face, whatever their colour, so only the underline changes it.
    EXPECT_EQ(Ink(&dlg, 10, 60, 200, 80), plain);
    // The link is the last of two focusable controls, so Tab wraps to One.
    Press(&dlg, OS_KEY_TAB);
    EXPECT_EQ(FocusedId(&dlg), 1u);
    // Not pumped on its own: Press delivers the move first and the Space after it, so the timer
    // has started when the key arrives.
    OsWindowOffscreenPost(&dlg, Mouse(OS_MSG_MOUSE_MOVE, 30, 70));
    Press(&dlg, OS_KEY_SPACE); // pressing One: the hover timer stops
    // Past the 500 ms delay, so a timer still running would have moved the focus to the link.
    OsWindowOffscreenAdvance(600);
    Pump();
    EXPECT_EQ(FocusedId(&dlg), 1u);
}

// The rows of a rectangle that hold ink, as runs [first, last].
std::vector<std::pair<unsigned, unsigned>> InkRows(DnDlg* dlg, unsigned left, unsigned top, unsigned right,
                                                   unsigned bottom)
{
    std::vector<std::pair<unsigned, unsigned>> runs;
    for (unsigned y = top; y < bottom; ++y)
    {
        if (!Ink(dlg, left, y, right, y + 1))
            continue;
        // A row directly below the last run extends it; a gap starts a new one. Inked rows 12, 13,
        // 14 and 20 give [12, 14] and [20, 20].
        if (!runs.empty() && runs.back().second + 1 == y)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    return runs;
}

TEST_F(DownloadDialogTest, SeveralLinesStartALineApartAndAnEmptyLineLeavesAGap)
{
    Recorder dlg;
    DnDlgCreate(&dlg, "Lines", 400, 200, 0);
    DnDlgAddControls(&dlg, {new DnCtlText(0, {10, 10, 390, 190}, 0xFF000000, DN_TEXT_LINES,
                                          "Heading\n\nThe body of the message, long enough to need a second line in "
                                          "a box of this width.")});
    dlg.RepaintIfDirty();
    const unsigned lineHeight = OsWindowGetLineHeight(&dlg, dlg.m_fonts[0]);
    // The bounds below are multiples of this height and would collapse if it were 0. With 16, the
    // heading starts above row 26, the body between rows 42 and 57, and its second line at 58 or
    // lower.
    ASSERT_GT(lineHeight, 10u);
    const auto runs = InkRows(&dlg, 10, 10, 390, 190);
    // Stops the test here on a mismatch, since the lines below index all three runs.
    ASSERT_EQ(runs.size(), 3u); // heading, two body lines
    EXPECT_LT(runs[0].first, 10 + lineHeight);
    // The body begins two lines below the heading: the empty line between them.
    EXPECT_GE(runs[1].first, 10 + 2 * lineHeight);
    EXPECT_LT(runs[1].first, 10 + 3 * lineHeight);
    EXPECT_GE(runs[2].first, 10 + 3 * lineHeight);

    // Single-line text stops at the line break.
    Recorder single;
    // The same box without DN_TEXT_LINES, so the flag alone decides whether text after the break
    // is drawn.
    DnDlgCreate(&single, "Line", 400, 200, 0);
    DnDlgAddControls(&single, {new DnCtlText(0, {10, 10, 390, 190}, 0xFF000000, 0, "Heading\n\nBody")});
    single.RepaintIfDirty();
    EXPECT_EQ(InkRows(&single, 10, 10, 390, 190).size(), 1u);
}

TEST_F(DownloadDialogTest, TheErrorWindowWaitsForOkTheEnterKeyOrTheCloseBox)
{
    // The clicks must land on the window's OK button, so they depend on its layout. The close box
    // row also sends a harmless mouse move first.
    const struct
    {
        const char* name;
        std::vector<OsMsg> events;
        bool closeBox;
    } cases[] = {
        {"OK clicked", {Mouse(OS_MSG_BUTTON_DOWN, 428, 336), Mouse(OS_MSG_BUTTON_UP, 428, 336)}, false},
        {"Enter", {Key(OS_MSG_KEY_DOWN, OS_KEY_ENTER), Key(OS_MSG_KEY_UP, OS_KEY_ENTER)}, false},
        {"close box", {Mouse(OS_MSG_MOUSE_MOVE, 10, 10)}, true},
    };
    for (const auto& k : cases)
    {
        // Posted to no particular window, because none exists yet: DownloadShowError returns only
        // once its window is answered, so nothing could be posted after the call.
        for (const OsMsg& m : k.events)
            OsWindowOffscreenPost(nullptr, m);
        if (k.closeBox)
            OsWindowOffscreenCloseBox(nullptr);
        DownloadShowError("Unable To Connect\n\nThe test's message.");
        EXPECT_EQ(OsWindowGetCurrent(), 0u) << k.name; // the window has gone
    }
}

} // namespace
