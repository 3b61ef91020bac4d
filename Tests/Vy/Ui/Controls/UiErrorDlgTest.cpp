// The error dialogs and the reconnect prompt: which dialog an error code opens and how each
// answers its parent, the coded texts of error records, the countdown that holds the reconnect
// prompt's Yes back for three seconds.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Dialog/UiReconnect.h"

#include "Engine/Text/Text.h"

namespace
{

using namespace uitest;

class UiErrorDlgTest : public UiFixture
{
protected:
    // A frame being destroyed can still have a valid id, so both checks are needed; with them a
    // test can ask right after an answer, before any Step.
    bool Open(unsigned id) { return FrameIsValid(id) && !FrameIsDestroying(id); }
};

TEST(UiErrorDlg, EachCodeOpensItsKindOfDialog)
{
    // Codes 7, 227 and 0 share the plain message box, while 14, 104 and 58 each lead to a kind of
    // their own.
    const struct
    {
        uint32_t code;
        UiErrorDialogKind kind;
    } cases[] = {{14, UI_ERROR_DIALOG_REAUTH},   {104, UI_ERROR_DIALOG_QUESTION}, {58, UI_ERROR_DIALOG_RESTART},
                 {7, UI_ERROR_DIALOG_MESSAGE_BOX}, {227, UI_ERROR_DIALOG_MESSAGE_BOX}, {0, UI_ERROR_DIALOG_MESSAGE_BOX}};
    for (const auto& c : cases)
        EXPECT_EQ(UiErrorGetDialogKind(c.code), c.kind) << c.code;
}

TEST_F(UiErrorDlgTest, DialogsTurnTheirButtonsIntoTheParentsAnswers)
{
    // The game dialog inside each host answers 8 (button 2), 11 (button 5) or 7 (a link or, from
    // the password dialog, done); the host tells its parent 7 (acknowledged or cancelled) or 8.
    const struct
    {
        const char* what;
        uint32_t code;
        uint32_t dialogAnswer;
        // An entry reads notification id, child code, value: n8:16:0 is notification 8 from child
        // 16 with value 0.
        Log parentHears;
    } cases[] = {
        {"message box OK", 7, 11, {"n7:16:0"}},
        {"question OK", 104, 11, {"n8:16:0"}},
        {"question Cancel", 104, 8, {"n7:16:0"}},
        {"restart prompt Cancel", 58, 8, {"n7:16:0"}},
        {"password host: re-authenticated", 14, 7, {"n8:16:0"}},
        {"password host: cancelled", 14, 8, {"n7:16:0"}},
    };
    for (const auto& c : cases)
    {
        const unsigned box = UiErrorShow(m_parent, 16, Coded(u"It failed"), c.code);
        ASSERT_TRUE(Open(box)) << c.what;
        const unsigned dialog = FrameGetChild(box, 0);
        ASSERT_NE(dialog, 0u) << c.what;
        // Drops whatever was logged while the box opened, so that the next Take holds the answer
        // alone.
        Take();
        // Answers in the dialog's name instead of clicking, so the case does not depend on where
        // the buttons lie.
        FrameNotifyParent(dialog, c.dialogAnswer, 0, 0);
        EXPECT_EQ(Take({"n"}), c.parentHears) << c.what;
        EXPECT_FALSE(Open(box)) << c.what;
        Step();
    }
}

TEST_F(UiErrorDlgTest, ErrorRecordsGiveValidCodedTexts)
{
    const char16_t* name = u"Some Name";
    const char16_t* address = u"10.0.0.7:6112";
    // Control characters from the server are shown as '?', never handed to the text system.
    const char16_t* controlName = u"Bad\x01\x02Name\x7F";
    const char16_t* controlAddress = u"10.0.\x05.7";
    // The record starts with the error code and a detail number. Code 175 with detail 1050 is
    // shown as 1751050, that is 175 * 10000 + 1050; the rows whose detail is 0 show the code
    // alone.
    const struct
    {
        const char* what;
        uint32_t context;
        UiErrorRecord record;
        uint32_t shown;
    } cases[] = {
        {"generic with an address", 22, {3, 0, 0, 0, 0, nullptr, address, 0, {}}, 3},
        {"named", 16, {22, 0, 0, 0, 0, name, nullptr, 0, {}}, 22},
        {"territory with an address", 14, {8, 0, 0, 0, 0, nullptr, address, 3, {}}, 8},
        {"territory without", 35, {8, 0, 0, 0, 0, nullptr, nullptr, -2, {}}, 8},
        {"suspension with hours", 14, {45, 0, 120, 4, 0, nullptr, nullptr, 0, {}}, 45},
        {"login diagnostics", 14, {5, 0, 0, 0, 0, nullptr, nullptr, 0, {1, 2, 3, 0xFFFF}}, 5},
        {"store detail", 55, {175, 1050, 0, 0, 0, nullptr, nullptr, 0, {}}, 1751050},
        {"control characters in a name", 18, {21, 0, 0, 0, 0, controlName, nullptr, 0, {}}, 21},
        {"control characters in an address with diagnostics", 14, {5, 0, 0, 0, 0, controlName, controlAddress, 0,
                                                                  {1, 2, 3, 4}}, 5},
    };
    for (const auto& c : cases)
    {
        uint32_t shown = 0;
        const uint16_t* text = UiErrorGetText(c.context, c.record, &shown);
        EXPECT_TRUE(TextValidateCoded(text)) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
    }
    char16_t safe[8];
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // b is one. The size 8 counts the terminator, so seven characters fit and the copy ends at e.
    UiErrorMakeSafeText(safe, u"a\x01" u"b\tcdefghij", 8);
    EXPECT_EQ(std::u16string(safe), u"a?b?cde");
}

TEST(UiCountdown, CountsWholeSecondsWithTwoDigits)
{
    UiCountdown countdown;
    // The count starts below zero and climbs to it, and Parts shows what is left as a positive
    // time. From -3 the first half second completes no whole second, so Advance gives false; the
    // next half reaches -2, gives true and shows 00:02.
    countdown.Start(-3);
    std::vector<std::string> shown;
    auto show = [&] {
        char16_t minutes[8], seconds[8];
        countdown.Parts(minutes, seconds);
        shown.push_back(INarrow(std::u16string(minutes)) + ":" + INarrow(std::u16string(seconds)));
    };
    show();
    EXPECT_FALSE(countdown.Advance(0.5f));
    EXPECT_TRUE(countdown.Advance(0.5f));
    show();
    EXPECT_TRUE(countdown.Advance(1.0f));
    show();
    EXPECT_EQ(countdown.Whole(), -1);
    EXPECT_TRUE(countdown.Advance(1.0f));
    EXPECT_EQ(countdown.Whole(), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"00:03", "00:02", "00:01"}));
    UiCountdown longer;
    // 125 seconds are 2 * 60 + 5, so the minutes are split off and both parts are padded to two
    // digits.
    longer.Start(-125);
    char16_t minutes[8], seconds[8];
    longer.Parts(minutes, seconds);
    EXPECT_EQ(std::u16string(minutes) + u":" + seconds, u"02:05");
}

TEST_F(UiErrorDlgTest, TheReconnectPromptHoldsYesBackForThreeSeconds)
{
    const UiReconnectParam withCountdown = {1, Coded(u"Return to your game?")};
    const unsigned prompt = At(UiReconnectProc, {100, 100, 500, 300}, 0, (uintptr_t)&withCountdown, 9);
    ASSERT_TRUE(Open(prompt));
    const unsigned yes = FrameGetChild(prompt, UI_RECONNECT_CHILD_YES);
    EXPECT_FALSE(FrameIsEnabled(yes));
    EXPECT_NE(FrameGetChild(prompt, UI_RECONNECT_CHILD_TIMER), 0u);
    // 29 steps of 100 ms make 2.9 seconds, just short of the three; the two steps after them make
    // 3.1, so the test does not rest on the exact boundary.
    Steps(29, 100);
    EXPECT_FALSE(FrameIsEnabled(yes));
    Steps(2, 100);
    EXPECT_TRUE(FrameIsEnabled(yes));
    Step();
    EXPECT_EQ(FrameGetChild(prompt, UI_RECONNECT_CHILD_TIMER), 0u);

    const UiReconnectParam at_once = {0, Coded(u"Return to your game?")};
    const unsigned plain = At(UiReconnectProc, {100, 100, 500, 300}, 0, (uintptr_t)&at_once, 10);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(plain, UI_RECONNECT_CHILD_YES)));
    EXPECT_EQ(FrameGetChild(plain, UI_RECONNECT_CHILD_TIMER), 0u);
    Take();
    // The ids run the other way from the error question: here Yes gives 7 and No gives 8. The
    // prompt passes on the second answer even straight after the first.
    FrameNotifyParent(FrameGetChild(plain, UI_RECONNECT_CHILD_NO), 7, 0, 0);
    FrameNotifyParent(FrameGetChild(plain, UI_RECONNECT_CHILD_YES), 7, 0, 0);
    EXPECT_EQ(Take({"n"}), (Log{"n8:10:0", "n7:10:0"}));
}

} // namespace

// A message box takes the size it asks for in the middle of its parent: the fatal box over the
// whole screen as much as a box over a window. Without a placement it filled its host and drew
// at the lower left corner.
TEST_F(UiErrorDlgTest, BoxesStandAtTheirOwnSizeInTheMiddleOfTheirParent)
{
    // Both boxes are made while the table is initialised, so one Step and one layout pass place
    // them both before the loop measures them.
    const struct
    {
        const char* what;
        unsigned parent;
        unsigned box;
    } cases[] = {
        {"fatal box on the screen", 0, UiErrorCreateFatal(0, 10, Coded(u"It failed for good"))},
        {"message box over a window", m_parent, UiMessageBoxCreate(m_parent, 16, Coded(u"It failed"), 0, false)},
    };
    Step();
    evtest::IRunInContext([] { FrameLayoutPass(); });
    for (const auto& c : cases)
    {
        const unsigned dialog = FrameGetChild(c.box, 0);
        ASSERT_NE(dialog, 0u) << c.what;
        const Vec2 wanted = FrameMeasureUnbounded(dialog);
        const Rect parent = FrameGetClientRect(c.parent), placed = FrameGetOuterRect(dialog);
        // A box that wanted its parent's whole width could not be told from one that merely fills
        // it, so the wanted width must be smaller.
        EXPECT_LT(wanted.x, parent.x1 - parent.x0) << c.what;
        EXPECT_NEAR(placed.x1 - placed.x0, wanted.x, 1.0f) << c.what;
        EXPECT_NEAR(placed.y1 - placed.y0, wanted.y, 1.0f) << c.what;
        // The sum of two opposite edges is twice the centre, so a tolerance of 2 lets the centre
        // be off by 1. In a parent from 0 to 1000, a box from 300 to 700 gives 1000 on both sides.
        EXPECT_NEAR(placed.x0 + placed.x1, parent.x0 + parent.x1, 2.0f) << c.what;
        EXPECT_NEAR(placed.y0 + placed.y1, parent.y0 + parent.y1, 2.0f) << c.what;
    }
}
