// The character delete dialog: deletion is offered only for the typed name as character names
// are normalised; Delete answers with the name and Cancel without, and the dialog closes.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Pregame/UiChDelete.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"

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
