// The matrix card: the grid's headings and requested cells, the keypad's digits into the code
// field (at most 31), Clear, Submit and Cancel, and the keypad shuffled on every layout.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Account/ActTestSupport.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Ui/Account/ActMatrixCard.h"

#include <set>

namespace
{

using namespace uitest;

class ActMatrixCardTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_code.clear();
        s_onNotify = [](const FrameNotifyMsg& n)
        {
            if (n.notifyId == ACT_MATRIX_NOTIFY_CODE)
                s_code = (const char16_t*)n.wparam;
        };
    }
    void TearDown() override
    {
        s_onNotify = nullptr;
        UiFixture::TearDown();
    }

    static inline std::u16string s_code;
};

// Card cells 0 (A1), 40 (E5) and 80 (I9) are requested in that order: their grid cells 11, 55 and
// 99; the first row holds the column letters and the first column the row digits.
TEST_F(ActMatrixCardTest, TheGridMarksTheHeadingsAndTheRequestedCells)
{
    EXPECT_EQ(ActMatrixGridCell(0), 11u);
    EXPECT_EQ(ActMatrixGridCell(40), 55u);
    EXPECT_EQ(ActMatrixGridCell(80), 99u);
    EXPECT_EQ(ActMatrixGridCell(9), 21u);
    const uint32_t cells[3] = {0, 40, 80};
    const unsigned card = At(ActMatrixCardProc, {100, 100, 700, 500}, 0, (uintptr_t)cells);
    const unsigned grid = FrameGetChild(card, ACT_MATRIX_GRID);
    for (uint32_t i = 0; i < ACT_MATRIX_GRID_CELLS; ++i)
    {
        const bool heading = (i > 0 && i < 10) || (i % 10 == 0 && i > 0);
        const bool requested = i == 11 || i == 55 || i == 99;
        const uint32_t want = heading ? ACT_MATRIX_CELL_HEADING : requested ? ACT_MATRIX_CELL_REQUESTED : ACT_MATRIX_CELL_PLAIN;
        EXPECT_EQ(ActMatrixCellType(FrameGetChild(grid, i)), want) << i;
    }
    EXPECT_ASSERT(ActMatrixGridCell(81), "row < MATRIX_ROW_COUNT");
}

// Digits go into the field up to 31 characters; Submit hands the code over and clears the field;
// Clear empties it; Cancel tells the host.
TEST_F(ActMatrixCardTest, TheKeypadFillsTheCodeThatSubmitHandsOver)
{
    const uint32_t cells[3] = {1, 2, 3};
    const unsigned card = At(ActMatrixCardProc, {100, 100, 700, 500}, 0, (uintptr_t)cells);
    const unsigned keypad = FrameGetChild(card, ACT_MATRIX_KEYPAD);
    const unsigned code = FrameGetChild(card, ACT_MATRIX_CODE);
    const unsigned submit = FrameGetChild(card, ACT_MATRIX_SUBMIT);
    EXPECT_FALSE(FrameIsEnabled(submit));
    for (uint32_t digit : {7u, 0u, 3u})
        FrameSendMsg(FrameGetChild(keypad, digit), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(acttest::EditText(code), u"703");
    EXPECT_TRUE(FrameIsEnabled(submit));
    FrameSendMsg(FrameGetChild(keypad, ACT_MATRIX_KEY_CLEAR), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(acttest::EditText(code), u"");
    EXPECT_FALSE(FrameIsEnabled(submit));

    for (int i = 0; i < 40; ++i)
        FrameSendMsg(FrameGetChild(keypad, 5), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(acttest::EditText(code), std::u16string(31, u'5'));
    FrameSendMsg(submit, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_code, std::u16string(31, u'5'));
    EXPECT_EQ(acttest::EditText(code), u"");
    EXPECT_FALSE(FrameIsEnabled(submit));
    Take();
    FrameSendMsg(FrameGetChild(card, ACT_MATRIX_CANCEL), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(Take({"n7"}).size(), 1u);
}

// Every layout places the ten digits anew: a few layouts give more than one order.
TEST_F(ActMatrixCardTest, TheKeypadIsShuffledOnEveryLayout)
{
    const uint32_t cells[3] = {1, 2, 3};
    const unsigned keypad = FrameGetChild(At(ActMatrixCardProc, {100, 100, 700, 500}, 0, (uintptr_t)cells),
                                          ACT_MATRIX_KEYPAD);
    std::set<std::vector<float>> orders;
    for (int i = 0; i < 6; ++i)
    {
        FrameRequestLayout(keypad);
        Step();
        std::vector<float> order;
        std::set<std::pair<float, float>> places;
        for (uint32_t digit = 0; digit < 10; ++digit)
        {
            const Rect r = FrameGetOuterRect(FrameGetChild(keypad, digit));
            order.push_back(r.x0);
            order.push_back(r.y0);
            places.insert({r.x0, r.y0});
        }
        EXPECT_EQ(places.size(), 10u); // no two digits on one place
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u);
}

} // namespace
