// The single-line edit: typed, pasted and cut input by styles into text, caret and
// notifications; the maximum count, passwords, the hint, word moves, the clipboard, the
// on-screen keyboard and the drawing of text, caret, selection and marks.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlEdit.h"

#include "Base/Os/Os.h"

#include <cmath>

namespace
{

using namespace ctltest;

// Edits are 200 x 32 at (100, 100): the text area inside the 4-unit insets is 192 x 24, and
// every character is 6 wide.
class CtlEditTest : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        s_logTextMsgs = {93};
    }
    void TearDown() override
    {
        CtlEditSetKeyboardEnabled(false);
        CtlInputFixture::TearDown();
    }

    unsigned Edit(uint32_t styles = 0, uint32_t maxCount = 0)
    {
        const unsigned edit = Make(CtlEditProc, styles, {100, 100, 300, 132});
        Skin(edit);
        if (maxCount)
            CtlSendMsg88(edit, maxCount);
        FrameSetFocus(edit);
        Step();
        Take();
        return edit;
    }

    // Characters as the OS hands them over while a key is held.
    void TypeText(const std::u16string& text)
    {
        KeyDown((OS_KEY_F1 + 11));
        for (char16_t ch : text)
            Char(ch);
        KeyUp((OS_KEY_F1 + 11));
        Step();
    }

    static std::string Text(unsigned edit)
    {
        char16_t buffer[128];
        CtlEditGetText(edit, buffer, 128);
        return INarrow(buffer, 128);
    }

    // The caret's index as drawn (element 1 over one unit each side of 6 x index).
    int Caret(unsigned edit)
    {
        Take();
        FrameClearContent(edit);
        Step();
        for (const std::string& line : Take({"e1@"}))
        {
            const size_t a = line.find(':', line.find("e1@")) + 1;
            const float x0 = std::stof(line.substr(a));
            const float x1 = std::stof(line.substr(line.find(',', line.find(',', a) + 1) + 1));
            return (int)std::lround((x0 + x1) / 2 / 6);
        }
        return -1;
    }

    // The text drawn (message 93) at the last repaint.
    std::string Drawn(unsigned edit)
    {
        Take();
        FrameClearContent(edit);
        Step();
        const Log lines = Take({"t93"});
        if (lines.empty())
            return "<none>";
        const std::string& line = lines.back();
        const size_t a = line.find(":t93:") + 5;
        return line.substr(a, line.find(":f", a) - a);
    }

    // The clipboard's text.
    static std::string Clipboard()
    {
        TArray<char16_t> clip;
        return INarrow(OsClipboardGetText(64, &clip), 64);
    }

    static size_t Changes()
    {
        size_t n = 0;
        for (const std::string& line : Take({"n"}))
            n += line.rfind("n7:", 0) == 0;
        return n;
    }
};

TEST_F(CtlEditTest, StylesFilterTypedCharacters)
{
    struct Case
    {
        const char* what;
        uint32_t styles;
        uint32_t maxCount;
        std::u16string typed;
        const char* text;
        size_t changes; // accepted characters notify 7
    } cases[] = {
        {"plain", 0, 0, u"hi there", "hi there", 8},
        {"a count of 4 keeps 3 characters", 0, 4, u"abcde", "abc", 3},
        {"numeric refuses letters", CTL_EDIT_STYLE_NUMERIC, 0, u"a1b2", "12", 2},
        {"multi-word: a tab between words is a blank, a second blank is refused",
         CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, 0, u"ab\tcd  e", "ab cd e", 7},
        {"multi-word: no blank at the start, none read back at the end",
         CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, 0, u" ab ", "ab", 3},
        {"capitalise: after a blank upper, inside a word lower", CTL_EDIT_STYLE_CAPITALIZE, 0,
         u"hello wORLD", "Hello World", 11},
        {"upper case", CTL_EDIT_STYLE_UPPER, 0, u"abC", "ABC", 3},
        {"no white space", CTL_EDIT_STYLE_NO_WHITESPACE, 0, u"a b\tc", "abc", 3},
        {"control characters become blanks", 0, 0,
         u"a\x01"
         u"b",
         "a b", 3},
    };
    for (const Case& c : cases)
    {
        const unsigned edit = Edit(c.styles, c.maxCount);
        TypeText(c.typed);
        EXPECT_EQ(Text(edit), c.text) << c.what;
        EXPECT_EQ(Changes(), c.changes) << c.what;
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, TypingReplacesTheSelectionWithinTheMaximum)
{
    const unsigned edit = Edit(0, 4);
    TypeText(u"abc");
    Key(OS_KEY_LEFT, {OS_KEY_SHIFT});
    EXPECT_EQ(Caret(edit), -1); // a selection hides the caret
    TypeText(u"XY");
    EXPECT_EQ(Text(edit), "abX");
    EXPECT_EQ(Caret(edit), 3);
    // Backspace at 0 changes nothing but still tells of a change.
    Key(OS_KEY_HOME);
    Take();
    Key(OS_KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), "abX");
    EXPECT_EQ(Changes(), 1u);
    Key(OS_KEY_DELETE);
    EXPECT_EQ(Text(edit), "bX");
    // A lower maximum cuts the text.
    CtlSendMsg88(edit, 2);
    EXPECT_EQ(Text(edit), "b");
    EXPECT_ASSERT(CtlSendMsg88(edit, 0), "charCount >= 1");
}

TEST_F(CtlEditTest, PasteFiltersAndFitsAndCutTakesTheSelection)
{
    OsClipboardSetText(u"a1b2c3d4");
    const unsigned numeric = Edit(CTL_EDIT_STYLE_NUMERIC, 4);
    Key('V', {OS_KEY_CTRL});
    EXPECT_EQ(Text(numeric), "1"); // the room of 3 takes "a1b", of which 1 passes
    EXPECT_EQ(Changes(), 1u);
    FrameDestroy(numeric);

    const unsigned edit = Edit();
    TypeText(u"one two");
    Key(OS_KEY_LEFT, {OS_KEY_CTRL, OS_KEY_SHIFT}); // selects "two"
    Key('X', {OS_KEY_CTRL});
    EXPECT_EQ(Text(edit), "one ");
    EXPECT_EQ(Clipboard(), "two");
    Key(OS_KEY_HOME);
    Key('V', {OS_KEY_CTRL});
    EXPECT_EQ(Text(edit), "twoone ");
    Key('A', {OS_KEY_CTRL});
    Key('C', {OS_KEY_CTRL});
    EXPECT_EQ(Clipboard(), "twoone ");

    const unsigned noPaste = Edit(CTL_EDIT_STYLE_NO_PASTE);
    Key('V', {OS_KEY_CTRL});
    EXPECT_EQ(Text(noPaste), "");
}

TEST_F(CtlEditTest, APasswordShowsAsterisksAndGivesNothingAway)
{
    OsClipboardSetText(u"clip");
    const unsigned edit = Edit(CTL_EDIT_STYLE_PASSWORD);
    TypeText(u"secret");
    EXPECT_EQ(Drawn(edit), "******");
    Key('A', {OS_KEY_CTRL});
    Key('C', {OS_KEY_CTRL});
    Key('X', {OS_KEY_CTRL});
    EXPECT_EQ(Text(edit), "secret");
    EXPECT_EQ(Clipboard(), "clip");
}

TEST_F(CtlEditTest, AnEmptyEditShowsItsHint)
{
    const unsigned edit = Make(CtlEditProc, 0, {100, 100, 300, 132});
    Skin(edit);
    CtlSendMsg90(edit, (uintptr_t)Coded(u"Name"));
    Step();
    EXPECT_EQ(Drawn(edit), "Name");
    // Without the focus the caret is at 0 and nothing is selected (the caret layer is drawn
    // only while focused, but the caret element is asked for).
    EXPECT_EQ(Caret(edit), 0);
    EXPECT_EQ(Take({"e13"}), Log{});
    FrameSetFocus(edit);
    Step();
    Take();
    FrameClearContent(edit);
    Step();
    const Log drawn = Take({"e1@", "e13"});
    EXPECT_EQ(drawn, (Log{"1:e13@8:0,0,24,24", "1:e1@7:23,0,25,24"}));
    // Ctrl+C copies the hint; typing replaces it.
    Key('C', {OS_KEY_CTRL});
    EXPECT_EQ(Clipboard(), "Name");
    Click(200, 116);
    TypeText(u"x");
    EXPECT_EQ(Drawn(edit), "x");
}

TEST_F(CtlEditTest, CtrlArrowsJumpBetweenWordStarts)
{
    const unsigned edit = Edit();
    TypeText(u"one two three");
    struct Case
    {
        uint32_t key;
        int caret;
    } cases[] = {
        {OS_KEY_LEFT, 8},  // from the end (inside "three") to its start
        {OS_KEY_LEFT, 4},  //
        {OS_KEY_RIGHT, 8}, // past "two" and the blank
        {OS_KEY_RIGHT, 13},
    };
    for (const Case& c : cases)
    {
        Key(c.key, {OS_KEY_CTRL});
        EXPECT_EQ(Caret(edit), c.caret);
    }
    // From the blank before a word, Ctrl+Left goes to the previous word's start.
    Key(OS_KEY_HOME);
    for (int i = 0; i < 7; ++i)
        Key(OS_KEY_RIGHT); // the blank after "two"
    Key(OS_KEY_LEFT, {OS_KEY_CTRL});
    EXPECT_EQ(Caret(edit), 4);
    Key(OS_KEY_RIGHT);
    Key(OS_KEY_LEFT, {OS_KEY_CTRL}); // inside "two"
    EXPECT_EQ(Caret(edit), 4);
}

TEST_F(CtlEditTest, KeysAndFocusTellTheParent)
{
    const unsigned other = Make(CtlEditProc, 0, {100, 200, 300, 232}, 0, 2);
    const unsigned edit = Edit();
    TypeText(u"abc");
    Take();
    for (uint32_t key :
         {(uint32_t)OS_KEY_ENTER, (uint32_t)OS_KEY_NUMPAD_ENTER, (uint32_t)OS_KEY_ESCAPE})
        Key(key);
    FrameSetFocus(other);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n10:1:0", "n10:1:0", "n11:1:0", "n9:1:0", "n8:2:0"}));
    // Focus selects everything; losing it collapses the selection.
    FrameSetFocus(edit);
    Step();
    TypeText(u"z");
    EXPECT_EQ(Text(edit), "z");
}

TEST_F(CtlEditTest, ThePressPutsTheCaretAtTheNearestBoundaryAndADoubleClickTakesTheWord)
{
    const unsigned edit = Edit();
    TypeText(u"abc defg");
    Click(104 + 6 * 2 + 2, 116); // nearer the boundary after "ab"
    EXPECT_EQ(Caret(edit), 2);
    Click(104 + 6 * 2 + 4, 116); // nearer the one after "abc"
    EXPECT_EQ(Caret(edit), 3);
    Click(104 + 150, 116); // right of the text: its end
    EXPECT_EQ(Caret(edit), 8);
    Click(104 + 6 * 5, 116, true);
    Key('C', {OS_KEY_CTRL});
    EXPECT_EQ(Clipboard(), "defg");
}

TEST_F(CtlEditTest, MarksAndTheSelectionAreDrawnOverTheirCharacters)
{
    const unsigned edit = Edit();
    TypeText(u"abcdef");
    const uint32_t marks[] = {0, 1, 1, 2, 3, 0};
    CtlSendMsg87Pair(edit, marks, 6);
    Key(OS_KEY_HOME);
    Key(OS_KEY_RIGHT, {OS_KEY_SHIFT});
    Take();
    FrameClearContent(edit);
    Step();
    // Mark 1 is element 3, mark 2 element 4; a mark of 3 would be a clause's element: not drawn.
    EXPECT_EQ(Take({"e3@", "e4@", "e5@", "e13@"}),
              (Log{"1:e13@8:0,0,6,24", "1:e3@4:6,0,18,24", "1:e4@4:18,0,24,24"}));
}

TEST_F(CtlEditTest, ALongTextScrollsInStepsOf80AndKeepsItsEndAtTheRightEdge)
{
    const unsigned edit = Edit();
    TypeText(std::u16string(40, u'x')); // 240 wide in a 192-wide area, caret at the end
    Take();
    FrameClearContent(edit);
    Step();
    // Scrolled by 80 until the caret (240) is in view: -80 gives 160; the end at 240 - 80 is
    // short of the right edge (192), so the offset becomes 192 - 240 = -48.
    EXPECT_EQ(Take({"t93"}), Log{"1:t93:" + std::string(40, 'x') + ":f20:-48,0,192,24"});
    Key(OS_KEY_HOME);
    Take();
    FrameClearContent(edit);
    Step();
    EXPECT_EQ(Take({"t93"}), Log{"1:t93:" + std::string(40, 'x') + ":f20:0,0,240,24"});
}

TEST_F(CtlEditTest, TheOnScreenKeyboardOpensAfterLayoutWhenEnabled)
{
    CtlEditSetKeyboardEnabled(true);
    CtlKeyboardHook* hook = Keyboard();
    const unsigned edit = Edit();
    // The edit's rect in pixels from the top of the 960-pixel screen.
    EXPECT_EQ(hook->calls, Log{"show:100,828,300,860"});
    const unsigned other = Make(CtlEditProc, 0, {100, 200, 300, 232}, 0, 2);
    FrameSetFocus(other);
    Step();
    EXPECT_EQ(hook->calls, (Log{"show:100,828,300,860", "hide", "show:100,728,300,760"}));
    (void)edit;
}

} // namespace
