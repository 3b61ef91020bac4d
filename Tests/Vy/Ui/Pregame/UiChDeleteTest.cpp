// The character delete dialog: deletion is offered only for the typed name as character names
// are normalised; its measure; Delete answers with the name and Cancel without, and the dialog
// closes.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Pregame/UiChDelete.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"

#include <algorithm>

namespace
{

using namespace uitest;

class UiChDeleteTest : public UiFixture
{
protected:
    unsigned Dialog() { return At(UiChDeleteProc, {100, 100, 500, 300}, 0, (uintptr_t)u"Mira Stone"); }
    void Type(unsigned dialog, const char16_t* text)
    {
        const unsigned edit = FrameGetChild(dialog, UI_CH_DELETE_EDIT);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, FRAME_NOTIFY_EX, 0, 0);
    }
};

TEST_F(UiChDeleteTest, OnlyTheTypedNameOffersDeletion)
{
    const struct
    {
        const char16_t* typed;
        bool offered;
    } cases[] = {
        {u"", false},          {u"Mira", false},          {u"Mira Ston", false}, {u"Mira Stone", true},
        {u"mira stone", true}, {u"  MIRA   stone ", true}, {u"Mira Stones", false},
    };
    const unsigned dialog = Dialog();
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, UI_CH_DELETE_DELETE)));
    for (const auto& c : cases)
    {
        Type(dialog, c.typed);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(dialog, UI_CH_DELETE_DELETE)), c.offered);
    }
}

// Its measure: the question and the field within 300, the buttons within 120; as wide as the wider
// of question and field but at least 240; as high as question, field and the taller button with a
// line of 20 between each.
TEST_F(UiChDeleteTest, ItMeasuresItsQuestionFieldAndButtons)
{
    const unsigned dialog = Dialog();
    const auto size = [&](uint32_t child, float width)
    { return FrameMeasure(FrameGetChild(dialog, child), {width, 100000}); };
    const Vec2 text = size(UI_CH_DELETE_TEXT, 300), edit = size(UI_CH_DELETE_EDIT, 300);
    const Vec2 remove = size(UI_CH_DELETE_DELETE, 120), cancel = size(UI_CH_DELETE_CANCEL, 120);
    const Vec2 measured = FrameMeasureUnbounded(dialog);
    EXPECT_FLOAT_EQ(measured.x, std::max({text.x, edit.x, 240.0f}));
    EXPECT_FLOAT_EQ(measured.y, text.y + 20 + edit.y + 20 + std::max(remove.y, cancel.y));
}

TEST_F(UiChDeleteTest, DeleteAnswersWithTheNameAndCancelWithoutAndBothClose)
{
    for (uint32_t button : {UI_CH_DELETE_DELETE, UI_CH_DELETE_CANCEL})
    {
        const unsigned dialog = Dialog();
        Type(dialog, u"mira stone");
        Take();
        FrameSendMsg(FrameGetChild(dialog, button), CTLBTN_MSG_CLICK, 0, 0);
        const Log notes = Take({"n7", "n8"});
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind(button == UI_CH_DELETE_DELETE ? "n7:" : "n8:", 0), 0u) << notes[0];
        EXPECT_TRUE(!FrameIsValid(dialog) || FrameIsDestroying(dialog));
        Step();
    }
}

} // namespace
