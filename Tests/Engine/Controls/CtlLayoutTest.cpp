// The layout builder: placement codes, rows and columns of frames that measure to fixed sizes,
// spacing, limits, hidden children, spacers and the misuse it asserts.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Engine/Controls/CtlLayout.h"

#include "Tests/Support/TestSupport.h"

namespace
{

using frtest::IRectEq;
using Ui::CLayout;

// A child measures to the size in its user value (width * 10000 + height) and counts measures.
unsigned s_measures = 0;

uintptr_t ISizedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ++s_measures;
        const uintptr_t size = FrameGetUserData(hdr.frameId);
        ((FrameMsgMeasure*)wparam)->result = {(float)(size / 10000), (float)(size % 10000)};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlLayoutTest : public frtest::FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        s_measures = 0;
        m_window = CreateAt(0, 1, {0, 0, 1000, 800});
        m_layout.SetFrame(m_window);
    }
    void TearDown() override
    {
        m_layout.Reset();
        FrameFixture::TearDown();
    }

    unsigned Child(uint32_t code, unsigned width, unsigned height)
    {
        const unsigned id = FrameCreate(m_window, 0, code, ISizedProc, 0, nullptr);
        FrameSetUserData(id, width * 10000 + height);
        return id;
    }
    // The child's rect in the window after arranging inside the rect.
    Rect Placed(uint32_t code) { return FrameGetOuterRect(FrameGetChild(m_window, code)); }
    void Arrange(const Rect& rect = {0, 0, 1000, 800})
    {
        m_layout.Arrange(rect);
        FrameLayoutPass();
    }

    unsigned m_window = 0;
    CLayout m_layout;
};

TEST(CtlLayoutPlacementFlags, CodesGiveAnchorsAndConsumeBits)
{
    struct Case
    {
        unsigned h, v, consume;
        uint32_t flags;
    } cases[] = {{0, 0, 1, 0x194}, {1, 1, 0, 0x002}, {3, 2, 1, 0x1A1}, {3, 3, 1, 0x1E0},
                 {1, 0, 1, 0x112}, {2, 1, 1, 0x08A}, {0, 3, 0, 0x044}};
    for (const Case& c : cases)
        EXPECT_EQ(CtlLayoutPlacementFlags(c.h, c.v, c.consume), c.flags)
            << c.h << " " << c.v << " " << c.consume;
    EXPECT_ASSERT(CtlLayoutPlacementFlags(4, 0, 0), "No valid case for switch variable 'hPlace'");
}

TEST_F(CtlLayoutTest, AColumnStacksFromTheTopWithSpacing)
{
    Child(1, 100, 30);
    Child(2, 200, 40);
    Child(3, 50, 20);
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddFrame(1, 0, 0, 1)->SetSpacing({5, 6, 7, 8});
    m_layout.AddFrame(2, 2, 0, 1);
    m_layout.AddFrame(3, 1, 2, 1); // centred across, from the bottom
    m_layout.EndGroup();
    // Widths: the widest child with its spacing; heights: the sum of what each takes.
    const Vec2 size = m_layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(size.x, 200);
    EXPECT_FLOAT_EQ(size.y, 30 + 14 + 40 + 20);
    Arrange();
    // The group takes its measured size at the top left of the window.
    EXPECT_TRUE(IRectEq(Placed(1), {5, 800 - 8 - 30, 105, 792}));
    EXPECT_TRUE(IRectEq(Placed(2), {0, 800 - 44 - 40, 200, 800 - 44}));
    EXPECT_TRUE(IRectEq(Placed(3), {75, 800 - 104, 125, 800 - 84}));
}

TEST_F(CtlLayoutTest, ARowLinesUpAndACentredChildConsumesNothing)
{
    Child(1, 100, 30);
    Child(2, 60, 50);
    Child(3, 40, 10);
    m_layout.BeginRow(3, 3, 0);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.AddFrame(2, 1, 0, 1); // centred: placed in the same space as the next
    m_layout.AddFrame(3, 2, 2, 1);
    m_layout.EndGroup();
    Arrange({10, 20, 510, 220});
    EXPECT_TRUE(IRectEq(Placed(1), {10, 190, 110, 220}));
    EXPECT_TRUE(IRectEq(Placed(2), {280, 170, 340, 220}));
    EXPECT_TRUE(IRectEq(Placed(3), {470, 20, 510, 30}));
}

TEST_F(CtlLayoutTest, LimitsAndHiddenChildren)
{
    // Exact dims on both axes: the size with its spacing, the frame is never measured.
    Child(1, 100, 30);
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddFrame(1, 0, 0, 1)->SetDims({70, 20}, CLayout::DIMS_TYPE_EXACT);
    m_layout.EndGroup();
    CLayout::SizeNode* node = m_layout.m_nodes[1];
    node->SetSpacing({1, 2, 3, 4});
    const Vec2 exact = m_layout.Measure({500, 500});
    EXPECT_FLOAT_EQ(exact.x, 74);
    EXPECT_FLOAT_EQ(exact.y, 26);
    EXPECT_EQ(s_measures, 0u);
    Arrange();
    EXPECT_TRUE(IRectEq(Placed(1), {1, 800 - 4 - 20, 71, 796}));

    // Maxima cap, minima raise.
    m_layout.Reset();
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddFrame(1, 0, 0, 1)->SetDims({60, 0}, CLayout::DIMS_TYPE_MAX);
    m_layout.AddFrame(1, 0, 0, 1)->SetDims({0, 45}, CLayout::DIMS_TYPE_MIN);
    m_layout.EndGroup();
    const Vec2 limited = m_layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(limited.x, 100);
    EXPECT_FLOAT_EQ(limited.y, 30 + 45);

    // A hidden child takes no space unless it keeps it; a code without a frame takes none.
    m_layout.Reset();
    Child(2, 50, 10);
    Child(3, 50, 10);
    FrameShow(FrameGetChild(m_window, 2), false);
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddFrame(2, 0, 0, 1);
    m_layout.AddFrame(9, 0, 0, 1);
    m_layout.AddFrame(3, 0, 0, 1);
    m_layout.EndGroup();
    EXPECT_FLOAT_EQ(m_layout.Measure({0, 0}).y, 10);
    Arrange();
    EXPECT_TRUE(IRectEq(Placed(3), {0, 790, 50, 800}));
    m_layout.m_nodes[1]->SetKeepSpace(true);
    EXPECT_FLOAT_EQ(m_layout.Measure({0, 0}).y, 20);
    Arrange();
    EXPECT_TRUE(IRectEq(Placed(3), {0, 780, 50, 790}));
}

TEST_F(CtlLayoutTest, FillingAndUsingUpTheSpace)
{
    // A column whose consuming children use up the whole height reports the limit's height.
    Child(1, 100, 60);
    Child(2, 100, 60);
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.AddFrame(2, 0, 0, 1);
    m_layout.EndGroup();
    EXPECT_FLOAT_EQ(m_layout.Measure({500, 120}).y, 120);
    EXPECT_FLOAT_EQ(m_layout.Measure({500, 130}).y, 120);

    // (3, 3, 1) fills both ways and, inside a row, consumes only across.
    m_layout.Reset();
    Child(3, 10, 10);
    m_layout.BeginRow(3, 3, 0);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.AddFrame(3, 3, 3, 1);
    m_layout.EndGroup();
    Arrange({0, 0, 400, 300});
    EXPECT_TRUE(IRectEq(Placed(1), {0, 240, 100, 300}));
    EXPECT_TRUE(IRectEq(Placed(3), {100, 0, 400, 300}));

    // A spacer takes its length off the edges it names along its group's direction only.
    m_layout.Reset();
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddSpacer(25, 0, 0);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.EndGroup();
    Arrange({0, 0, 400, 300});
    EXPECT_TRUE(IRectEq(Placed(1), {0, 215, 100, 275}));
    EXPECT_FLOAT_EQ(m_layout.Measure({0, 0}).y, 85);

    // An empty list measures nothing and places nothing.
    m_layout.Reset();
    EXPECT_FLOAT_EQ(m_layout.Measure({0, 0}).x, 0);
    m_layout.Arrange({0, 0, 10, 10});
}

TEST_F(CtlLayoutTest, MisuseAsserts)
{
    EXPECT_ASSERT(m_layout.AddFrame(1, 0, 0, 1), "m_nodes.Count() != 0");
    EXPECT_ASSERT(m_layout.EndGroup(), "m_nodes.Count()");
    EXPECT_ASSERT(m_layout.AddSpacer(3, 3, 0), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    m_layout.BeginRow(0, 0, 1);
    EXPECT_ASSERT(m_layout.AddFrame(1, 0, 0, 1)->SetDims({1, 1}, 3),
                  "No valid case for switch variable 'dimsType'");
    // A row child without a horizontal bit.
    Child(1, 10, 10);
    m_layout.AddFrame(1, 0, 0, 1)->m_marginFlags = CTL_LAYOUT_TOP | CTL_LAYOUT_CONSUME_V;
    m_layout.EndGroup();
    EXPECT_ASSERT(m_layout.Measure({0, 0}), "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
    CLayout unbound;
    EXPECT_ASSERT(unbound.Arrange({0, 0, 1, 1}), "m_frameId");
}

} // namespace
