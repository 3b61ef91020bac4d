// The score boxes: their cells by quadrant, the boxes the mission client's messages make, change
// and remove, the pulse on a changed value, the icon indexes and the running clock.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Score/Score.h"

#include "Engine/Controls/CtlText.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<float> s_boxPulses;
uint32_t s_boxClockMs = 0;

uintptr_t IBoxPulseProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_boxPulses.push_back(*(const float*)*(const uintptr_t*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<uint32_t> s_boxClockCodes;

uint32_t IBoxClock(uint32_t code)
{
    s_boxClockCodes.push_back(code);
    return s_boxClockMs;
}

std::u16string IBoxCoded(unsigned n)
{
    return std::u16string(1, (char16_t)(0x100 + n));
}

class ScoreBoxTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_boxPulses.clear();
        s_boxClockMs = 0;
        s_boxClockCodes.clear();
        ScoreSetPulseProc(IBoxPulseProc);
        ScoreBoxSetClockProc(IBoxClock);
    }

    void TearDown() override
    {
        ScoreSetPulseProc(nullptr);
        ScoreBoxSetClockProc(nullptr);
        UiFixture::TearDown();
    }

    static void Set(uint32_t code, const MissionScoreRecord& record)
    {
        const uintptr_t payload[2] = {code, (uintptr_t)&record};
        FrameBroadcastMsg(MISSION_MSG_SCORE, (uintptr_t)payload, 0);
    }

    static void Remove(uint32_t code)
    {
        const uint32_t payload[1] = {code};
        FrameBroadcastMsg(MISSION_MSG_SCORE_REMOVED, (uintptr_t)payload, 0);
    }

    static bool Has(unsigned frame, uint32_t code)
    {
        const unsigned c = FrameGetChild(frame, code);
        return c && !FrameIsDestroying(c);
    }
};

} // namespace

TEST(ScoreBoxCellTest, CellsByQuadrantAndBoxes)
{
    const Vec2 wide = {466, 208}, tall = {308, 316};
    const uint32_t firstRow = 0x7, all = 0x3F, secondOnly = 0x30;
    struct Case
    {
        uint32_t code, quadrant, present;
        Vec2 size, cell;
    };
    const Case cases[] = {
        // Wide, low: the first row along the bottom edge, 1 0 2 from the left, 3 a row above.
        {1, SCORE_QUADRANT_LOW, firstRow, wide, {0, 0}},
        {0, SCORE_QUADRANT_LOW, firstRow, wide, {158, 0}},
        {2, SCORE_QUADRANT_LOW, firstRow, wide, {316, 0}},
        {3, SCORE_QUADRANT_LOW, 0x8, wide, {158, 108}},
        // Top-right corner of a wide layout: the first row along the top edge.
        {0, SCORE_QUADRANT_RIGHT, firstRow, wide, {158, 108}},
        {3, SCORE_QUADRANT_RIGHT, 0x8, wide, {158, 0}},
        // Boxes 4 and 5 alone: two cells centred in the first row.
        {4, SCORE_QUADRANT_LOW, secondOnly, wide, {79, 0}},
        {5, SCORE_QUADRANT_LOW, secondOnly, wide, {237, 0}},
        // With boxes 0 to 2 there too, 4 and 5 move a row inwards, beside box 3's cell.
        {4, SCORE_QUADRANT_LOW, all, wide, {0, 108}},
        {5, SCORE_QUADRANT_LOW, all, wide, {316, 108}},
        {4, 0, all, wide, {0, 0}},
        // Tall: the first column at the right edge when right of the middle, 1 at the top.
        {1, SCORE_QUADRANT_TALL | SCORE_QUADRANT_RIGHT, firstRow, tall, {158, 216}},
        {0, SCORE_QUADRANT_TALL | SCORE_QUADRANT_RIGHT, firstRow, tall, {158, 108}},
        {2, SCORE_QUADRANT_TALL | SCORE_QUADRANT_RIGHT, firstRow, tall, {158, 0}},
        {3, SCORE_QUADRANT_TALL | SCORE_QUADRANT_RIGHT, 0x8, tall, {0, 108}},
        {0, SCORE_QUADRANT_TALL, firstRow, tall, {0, 108}},
        {3, SCORE_QUADRANT_TALL, 0x8, tall, {158, 108}},
        {4, SCORE_QUADRANT_TALL, secondOnly, tall, {0, 162}},
        {5, SCORE_QUADRANT_TALL, all, tall, {158, 0}},
    };
    for (const Case& c : cases)
    {
        const Vec2 cell = ScoreBoxCell(c.code, c.quadrant, c.present, c.size);
        EXPECT_FLOAT_EQ(cell.x, c.cell.x) << "box " << c.code << " quadrant " << c.quadrant;
        EXPECT_FLOAT_EQ(cell.y, c.cell.y) << "box " << c.code << " quadrant " << c.quadrant;
    }
    // No two boxes overlap when all six stand, in any quadrant.
    for (uint32_t quadrant = 0; quadrant < 8; ++quadrant)
        for (uint32_t a = 0; a < SCORE_BOXES; ++a)
            for (uint32_t b = a + 1; b < SCORE_BOXES; ++b)
            {
                const Vec2 size = (quadrant & SCORE_QUADRANT_TALL) ? tall : wide;
                const Vec2 p = ScoreBoxCell(a, quadrant, all, size), q = ScoreBoxCell(b, quadrant, all, size);
                const bool apart = p.x + SCORE_BOX_WIDTH <= q.x || q.x + SCORE_BOX_WIDTH <= p.x ||
                                   p.y + SCORE_BOX_HEIGHT <= q.y || q.y + SCORE_BOX_HEIGHT <= p.y;
                EXPECT_TRUE(apart) << "boxes " << a << " and " << b << " quadrant " << quadrant;
            }
}

TEST(ScoreBoxCellTest, IconIndexesThatShow)
{
    for (uint32_t icon = 0; icon < 24; ++icon)
    {
        const bool shown = icon <= 10 || icon == 14 || icon == 16 || icon == 17;
        EXPECT_EQ(ScoreBoxIconShown(icon), shown) << icon;
    }
}

TEST_F(ScoreBoxTest, MessagesMakeChangeAndRemoveBoxes)
{
    const unsigned container = At(ScoreBoxContainerProc, {0, 0, 466, 208});
    const std::u16string label = IBoxCoded(1), v1 = IBoxCoded(2), v2 = IBoxCoded(3);
    MissionScoreRecord r = {0, 0, label.c_str(), 0xFFFFFFFF, v1.c_str(), 0xFFFF0000, 17, 2};
    Set(2, r);
    Set(6, r); // no cell: not shown
    Steps(2);
    ASSERT_TRUE(Has(container, 2));
    EXPECT_FALSE(Has(container, 6));
    const unsigned box = FrameGetChild(container, 2);
    EXPECT_TRUE(Has(box, SCORE_BOX_CHILD_LABEL));
    EXPECT_TRUE(Has(box, SCORE_BOX_CHILD_VALUE));
    EXPECT_TRUE(Has(box, SCORE_BOX_CHILD_ICON)); // 17: the sheet's last icon
    EXPECT_FALSE(Has(box, SCORE_BOX_CHILD_CLOCK));
    EXPECT_TRUE(s_boxPulses.empty()); // a new box never pulses

    Set(2, r); // the same value: no pulse
    Steps(1);
    EXPECT_TRUE(s_boxPulses.empty());
    r.text2 = v2.c_str();
    r.b = 12; // no icon
    Set(2, r);
    Steps(1);
    EXPECT_EQ(FrameGetChild(container, 2), box);
    EXPECT_EQ(s_boxPulses.size(), 1u);
    EXPECT_TRUE(Has(box, SCORE_BOX_CHILD_PULSE));
    EXPECT_FALSE(Has(box, SCORE_BOX_CHILD_ICON));

    r.text = nullptr;
    r.text2 = nullptr;
    Set(2, r);
    Steps(1);
    EXPECT_FALSE(Has(box, SCORE_BOX_CHILD_LABEL));
    EXPECT_FALSE(Has(box, SCORE_BOX_CHILD_VALUE));
    Remove(2);
    Steps(1);
    EXPECT_FALSE(Has(container, 2));
}

TEST_F(ScoreBoxTest, TheClockFollowsTheMissionClockWhileShown)
{
    const unsigned container = At(ScoreBoxContainerProc, {0, 0, 466, 208});
    const std::u16string v = IBoxCoded(2);
    MissionScoreRecord r = {SCORE_BOX_FLAG_CLOCK, 0, nullptr, 0, v.c_str(), 0xFFFFFFFF, 11, 0};
    Set(3, r);
    Steps(2);
    const unsigned box = FrameGetChild(container, 3);
    ASSERT_TRUE(Has(box, SCORE_BOX_CHILD_CLOCK));
    EXPECT_EQ(s_boxClockCodes.front(), 3u); // the box code names the clock
    const size_t asked = s_boxClockCodes.size();
    Steps(40, 16); // two half-second ticks at least
    EXPECT_GE(s_boxClockCodes.size(), asked + 1);
    r.flags = 0;
    Set(3, r);
    Steps(1);
    EXPECT_FALSE(Has(box, SCORE_BOX_CHILD_CLOCK));
    const size_t stopped = s_boxClockCodes.size();
    Steps(40, 16);
    EXPECT_EQ(s_boxClockCodes.size(), stopped); // no timer without the clock line
}
