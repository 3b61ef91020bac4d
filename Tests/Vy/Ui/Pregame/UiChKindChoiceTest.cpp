// The choice of the character's kind: Next answers the selected card, a card chosen with its
// default action answers at once, a plain selection answers nothing, and Back disables the frame
// and answers 7.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Pregame/UiChKindChoice.h"

#include "Engine/Controls/CtlButton.h"

namespace
{

using namespace uitest;

class UiChKindChoiceTest : public UiFixture
{
protected:
    unsigned Choice()
    {
        const unsigned frame = At(UiCharKindChoiceProc, {0, 0, 1024, 768});
        Step();
        Take();
        return frame;
    }
    static void Click(unsigned frame, uint32_t child)
    {
        FrameSendMsg(FrameGetChild(frame, child), CTLBTN_MSG_CLICK, 0, 0);
    }
    // The card control telling the frame that card `index` is being selected.
    static void CardSelecting(unsigned frame, uint32_t index, bool defaultAction)
    {
        UiCardSelectChange change = {defaultAction ? 1u : 0u, index, 0};
        FrameNotifyParent(FrameGetChild(frame, UI_CH_KIND_CHILD_CARDS), UI_CARD_NOTIFY_SELECTING,
                          (uintptr_t)&change, 0);
    }
};

TEST_F(UiChKindChoiceTest, NextAnswersTheSelectedCard)
{
    for (uint32_t card : {0u, 1u})
    {
        const unsigned frame = Choice();
        if (card)
            FrameSendMsg(FrameGetChild(frame, UI_CH_KIND_CHILD_CARDS), UI_CARD_MSG_SELECT, card, 0);
        Click(frame, UI_CH_KIND_CHILD_NEXT);
        EXPECT_EQ(Take({"n7", "n8"}), (Log{"n8:1:" + std::to_string(card)}));
        FrameDestroy(frame);
        Step();
    }
}

TEST_F(UiChKindChoiceTest, OnlyACardsDefaultActionAnswersAtOnce)
{
    const unsigned frame = Choice();
    CardSelecting(frame, 1, false);
    EXPECT_TRUE(Take({"n7", "n8"}).empty());
    CardSelecting(frame, 1, true);
    EXPECT_EQ(Take({"n7", "n8"}), (Log{"n8:1:1"}));
}

TEST_F(UiChKindChoiceTest, BackDisablesTheFrameAndAnswersSeven)
{
    const unsigned frame = Choice();
    Click(frame, UI_CH_KIND_CHILD_BACK);
    EXPECT_EQ(Take({"n7", "n8"}), (Log{"n7:1:0"}));
    EXPECT_FALSE(FrameIsEnabled(frame));
}

} // namespace
