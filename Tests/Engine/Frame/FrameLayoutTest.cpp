#include "FrameTestSupport.h"

#include "Tests/Support/TestSupport.h"

#include "Base/Rtl/Log.h"

#include <limits>
#include <vector>

using namespace frtest;

namespace
{

class FrameLayoutTest : public FrameFixture
{
protected:
    static Trace Moves()
    {
        Trace lines;
        for (const std::string& line : s_trace)
            if (line.find(":layout") != std::string::npos ||
                line.find(":moved") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

// Frame data grows upward: y0 is the lower edge on screen, and the names of fields and anchors
// say which field they hold. A frame placed at y = 200 sits 200 units above the screen's lower
// edge; dragging its upper (y1) border up grows it upward while y0 stays put.
TEST_F(FrameLayoutTest, CoordinatesGrowUpwardAndNamesAreByField)
{
    const unsigned frame = CreateAt(0, 1, {100, 200, 400, 300});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {100, 200, 400, 300}));
    // The offset of the (x0, y1) corner from the parent's (x0, y1) corner.
    const Vec2 offset = FrameGetBottomLeftOffset(frame);
    EXPECT_FLOAT_EQ(offset.x, 100);
    EXPECT_FLOAT_EQ(offset.y, 768 - 300);

    // Border 8 is the y1 edge: mouse positions grow upward too (0 at the bottom).
    FrameSizeByBorderBegin(frame, {0.5f, 0.5f});
    FrameSizeByBorder(frame, 8, {0.5f, 0.5f + 50.0f / 768});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {100, 200, 400, 350}));
    EXPECT_TRUE(FrameGetState(frame) & FRAME_STATE_SIZING);
    // Border 10 is the y0 edge: moving the mouse down grows the frame downward.
    FrameSizeByBorderBegin(frame, {0.5f, 0.5f});
    FrameSizeByBorder(frame, 10, {0.5f, 0.5f - 30.0f / 768});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {100, 170, 400, 350}));
    // Border 11 is the x0 edge: 30 units to the left grow it by 30, never below 10 units.
    FrameSizeByBorderBegin(frame, {0.5f, 0.5f});
    FrameSizeByBorder(frame, 11, {0.5f - 30.0f / 1024, 0.5f});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {70, 170, 400, 350}));
    FrameSizeByBorder(frame, 11, {0.9f, 0.5f});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {390, 170, 400, 350}));
    FrameSizeByBorderEnd(frame);
}

TEST_F(FrameLayoutTest, SizingWaitsForAFirstRealStep)
{
    const unsigned frame = CreateAt(0, 1, {100, 200, 400, 300});
    FrameLayoutPass();
    s_trace.clear();
    FrameSizeByBorderBegin(frame, {0.5f, 0.5f});
    FrameSizeByBorder(frame, 9, {0.5f + 2.0f / 1024, 0.5f + 2.0f / 768}); // within 4 units
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {100, 200, 400, 300}));
    FrameSizeByBorder(frame, 9, {0.5f + 5.0f / 1024, 0.5f});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), {100, 200, 405, 300}));
    EXPECT_EQ(s_trace.front(), "1:sizebegin");
}

struct PlacementCase
{
    const char* name;
    uint32_t flags;
    Rect before; // in a 400 x 300 parent
    Rect after;  // once the parent is 600 x 500
};

TEST_F(FrameLayoutTest, PlacementFollowsItsAnchorsWhenTheParentResizes)
{
    const PlacementCase cases[] = {
        {"x0 and y0", FRAME_PLACE_X0 | FRAME_PLACE_Y0, {10, 20, 40, 60}, {10, 20, 40, 60}},
        {"x1 and y1", FRAME_PLACE_X1 | FRAME_PLACE_Y1, {10, 20, 40, 60}, {210, 220, 240, 260}},
        {"stretch", 0x1E, {10, 20, 40, 60}, {10, 20, 240, 260}},
        {"centred", 0, {10, 20, 40, 60}, {110, 120, 140, 160}},
        {"x0 stretch, y centred", FRAME_PLACE_X0 | FRAME_PLACE_X1, {10, 20, 40, 60},
         {10, 120, 240, 160}},
    };
    for (const PlacementCase& c : cases)
    {
        const unsigned parent = CreateAt(0, 1, {0, 0, 400, 300});
        const unsigned child = Create(parent, 2);
        FrameLayoutPass();
        FrameSetRectAnchored(child, {c.before.x0, c.before.y0},
                             {c.before.x1 - c.before.x0, c.before.y1 - c.before.y0}, c.flags);
        FrameLayoutPass();
        EXPECT_TRUE(IRectEq(FrameGetOuterRect(child), c.before)) << c.name;
        FrameSetDims(parent, {600, 500});
        FrameLayoutPass();
        EXPECT_TRUE(IRectEq(FrameGetOuterRect(child), c.after)) << c.name;
        FrameDestroy(parent);
    }
}

TEST_F(FrameLayoutTest, StretchNeverInvertsAndNegativeWidthIsOne)
{
    const unsigned parent = CreateAt(0, 1, {0, 0, 400, 300});
    const unsigned child = Create(parent, 2);
    FrameLayoutPass();
    FrameSetRectAnchored(child, {10, 20}, {30, 40}, 0x1E);
    FrameSetDims(parent, {30, 25});
    FrameLayoutPass();
    const Rect r = FrameGetOuterRect(child);
    EXPECT_TRUE(IRectEq(r, {10, 20, 10, 20}));
    FramePlacement placement;
    const unsigned other = CreateAt(parent, 3, {0, 0, 50, 50});
    FrameSetWidth(other, -5);
    FrameGetPlacement(other, &placement);
    EXPECT_FLOAT_EQ(placement.x2 - placement.x1, 1);
}

// Sizes and positions come from data (forms, marked-up text, servers): one that is not a number,
// infinite or beyond what a frame holds is clamped into a valid rect with a log line, never
// asserted on.
TEST_F(FrameLayoutTest, RectsOutOfRangeAreClampedAndLogged)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float limit = FRAME_COORD_LIMIT;
    struct Case
    {
        Vec2 position, size;
        Rect placed;
    } cases[] = {
        {{10, 20}, {40, inf}, {10, 20, 50, limit}},
        {{10, 20}, {3e6f, 10}, {10, 20, limit, 30}},
        {{nan, 20}, {40, 40}, {0, 20, 0, 60}},
        {{-1e30f, 0}, {10, 10}, {-limit, 0, -limit, 10}},
        {{0, 0}, {nan, nan}, {0, 0, 0, 0}},
    };
    const unsigned frame = CreateAt(0, 1, {0, 0, 10, 10});
    FrameLayoutPass();
    for (const Case& c : cases)
    {
        LogQueue* reader = LogQueueCreate(0);
        FrameSetRect(frame, c.position, c.size);
        FrameLayoutPass();
        const Rect r = FrameGetOuterRect(frame);
        EXPECT_TRUE(IRectEq(r, c.placed))
            << c.position.x << "," << c.position.y << " " << c.size.x << "x" << c.size.y << ": "
            << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
        EXPECT_TRUE(ReadLogUntil(reader, u"is out of range; clamped")) << c.size.x << "x" << c.size.y;
        LogQueueDestroy(reader);
    }
}

struct ScreenCase
{
    const char* name;
    uint32_t styles;
    Rect asked;
    Rect placed;
};

TEST_F(FrameLayoutTest, PopupsStayOnScreenAndModalPopupsAreCentred)
{
    const ScreenCase cases[] = {
        {"plain frame may leave the screen", 0, {1000, 10, 1100, 60}, {1000, 10, 1100, 60}},
        {"popup past x1 shifts back", FRAME_STYLE_POPUP, {1000, 10, 1100, 60},
         {924, 10, 1024, 60}},
        {"popup below y0 shifts up", FRAME_STYLE_POPUP, {10, -30, 60, 20}, {10, 0, 60, 50}},
        {"popup wider than the screen", FRAME_STYLE_POPUP, {10, 10, 2010, 60},
         {0, 10, 1024, 60}},
        {"modal popup centred", FRAME_STYLE_POPUP | FRAME_STYLE_MODAL, {5, 5, 205, 105},
         {412, 334, 612, 434}},
    };
    for (const ScreenCase& c : cases)
    {
        const unsigned frame = CreateAt(0, 1, c.asked, c.styles);
        FrameLayoutPass();
        EXPECT_TRUE(IRectEq(FrameGetOuterRect(frame), c.placed)) << c.name;
        FrameDestroy(frame);
    }
}

TEST_F(FrameLayoutTest, FillParentAndHangingPlacements)
{
    static Rect insets;
    insets = {2, 3, 4, 5};
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t*) {
        if (hdr.msgId == FRAME_MSG_GET_INSETS && FrameGetChildCode(hdr.frameId) == 1)
            *(Rect*)lparam = insets;
        return false;
    };
    const unsigned parent = CreateAt(0, 1, {100, 100, 500, 400});
    const unsigned fill = Create(parent, 2, FRAME_STYLE_FILL_PARENT);
    // Anchored by its y1 edge only, with no height: it hangs down from that edge.
    const unsigned hanging = Create(parent, 3);
    FrameSetDefaultSize(hanging, {0, 50});
    const FramePlacement placement = {FRAME_PLACE_X0 | FRAME_PLACE_Y1, 10, 100, 60, 100};
    FrameSetPlacement(hanging, &placement);
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetClientRect(parent), {102, 103, 496, 395}));
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(fill), {102, 103, 496, 395}));
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(hanging), {112, 245, 162, 295}));
    // Measuring with no answer, form or anchors gives the insets alone.
    const Vec2 measured = FrameMeasureUnbounded(parent);
    EXPECT_FLOAT_EQ(measured.x, 6);
    EXPECT_FLOAT_EQ(measured.y, 8);
}

TEST_F(FrameLayoutTest, LayoutAndMovedMessagesInOrder)
{
    const unsigned frame = CreateAt(0, 1, {10, 10, 110, 60});
    FrameLayoutPass();
    EXPECT_EQ(Moves(), (Trace{"1:layout", "1:moved"}));

    s_trace.clear();
    FrameMoveTo(frame, {20, 30});
    FrameLayoutPass();
    EXPECT_EQ(Moves(), (Trace{"1:moved"}));

    s_trace.clear();
    FrameSetDims(frame, {120, 60});
    FrameLayoutPass();
    EXPECT_EQ(Moves(), (Trace{"1:layout", "1:moved"}));

    s_trace.clear();
    FrameRequestLayout(frame);
    FrameLayoutPass();
    FrameLayoutPass();
    EXPECT_EQ(Moves(), (Trace{"1:layout"}));

    // A frame that destroys itself while laying out is not told it moved.
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
            FrameDestroy(hdr.frameId);
        return false;
    };
    s_trace.clear();
    FrameSetDims(frame, {50, 50});
    FrameLayoutPass();
    EXPECT_EQ(Moves(), (Trace{"1:layout"}));
    EXPECT_FALSE(FrameIsValid(frame));
}

// What a measure keeps lives as long as the pass number: none between passes, each pass its own,
// and a pass run from inside another leaves the outer one a new number.
TEST_F(FrameLayoutTest, EachLayoutPassHasANumberOfItsOwn)
{
    const unsigned frame = CreateAt(0, 1, {10, 10, 110, 60});
    std::vector<uint32_t> seen;
    bool nest = false;
    s_hook = [&](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        if (hdr.msgId != FRAME_MSG_LAYOUT)
            return false;
        seen.push_back(FrameGetLayoutPass());
        if (nest)
        {
            nest = false;
            FrameRequestLayout(hdr.frameId);
            FrameLayoutPass();
            seen.push_back(FrameGetLayoutPass());
        }
        return false;
    };
    EXPECT_EQ(FrameGetLayoutPass(), 0u);
    FrameLayoutPass();
    FrameRequestLayout(frame);
    FrameLayoutPass();
    EXPECT_EQ(FrameGetLayoutPass(), 0u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], 0u);
    EXPECT_NE(seen[1], 0u);
    EXPECT_NE(seen[0], seen[1]);

    seen.clear();
    nest = true;
    FrameRequestLayout(frame);
    FrameLayoutPass();
    // The outer pass's layout, the nested one's, then the outer pass again.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[1], seen[0]);
    EXPECT_NE(seen[2], seen[0]);
    EXPECT_NE(seen[2], seen[1]);
    EXPECT_NE(seen[2], 0u);
    EXPECT_EQ(FrameGetLayoutPass(), 0u);
}

TEST_F(FrameLayoutTest, ChildrenWaitForTheirParentsFirstPass)
{
    const unsigned parent = Create(0, 1);
    const unsigned child = CreateAt(parent, 2, {5, 5, 25, 25});
    // The parent is queued after its child.
    FrameSetRect(parent, {100, 100}, {200, 200});
    FrameLayoutPass();
    EXPECT_EQ(Moves(), (Trace{"1:layout", "1:moved", "2:layout", "2:moved"}));
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(child), {105, 105, 125, 125}));
    // Moving the parent moves the child with it; an offset shifts and clips the children.
    FrameMoveTo(parent, {0, 0});
    FrameSetOffset(parent, {-3.4f, 10.6f});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(child), {2, 16, 22, 36}));
    EXPECT_TRUE(IRectEq(FrameGetRect(child), {0, 0, 200, 200}));
    EXPECT_EQ(FrameGetState(child) & FRAME_STATE_PLACED, FRAME_STATE_PLACED);
}

TEST_F(FrameLayoutTest, AnchorsDockChildrenAlongTheSides)
{
    const unsigned parent = CreateAt(0, 1, {0, 0, 400, 300});
    const unsigned bar = Create(parent, 0);
    FrameSetDefaultSize(bar, {16, 0});
    const unsigned left = Create(parent, 5);
    FrameSetDefaultSize(left, {20, 0});
    FrameAddLayoutAnchor(parent, 0, FRAME_ANCHOR_FIRST | FRAME_ANCHOR_COL_X1,
                         FRAME_ANCHOR_SIBLING_PREVIOUS);
    FrameAddLayoutAnchor(parent, 5, FRAME_ANCHOR_COL_X0, FRAME_ANCHOR_SIBLING_PREVIOUS);
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(bar), {384, 0, 400, 300}));
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(left), {0, 0, 20, 300}));
    // The docked children follow a resize over the full client height.
    FrameSetDims(parent, {500, 200});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(bar), {484, 0, 500, 200}));
    // Unmeasured, the anchors alone give the width of both columns.
    const unsigned box = Create(0, 9);
    FrameSetDefaultSize(Create(box, 0), {16, 0});
    FrameAddLayoutAnchor(box, 0, FRAME_ANCHOR_COL_X1, FRAME_ANCHOR_SIBLING_PREVIOUS);
    EXPECT_FLOAT_EQ(FrameMeasure(box, {0, 100}).x, 16);
}

TEST_F(FrameLayoutTest, PointsMapBetweenClientRectsAndTestHalfOpen)
{
    const unsigned frame = CreateAt(0, 1, {100, 200, 300, 400});
    FrameLayoutPass();
    const Vec2 onRoot = FrameMapPoint(frame, {5, 6}, 0);
    EXPECT_FLOAT_EQ(onRoot.x, 105);
    EXPECT_FLOAT_EQ(onRoot.y, 206);
    EXPECT_ASSERT(FrameMapPoint(frame, {0, 0}, frame), "srcFrameId != dstFrameId");
    EXPECT_EQ(FrameHitTest(frame, {100, 200}), 1u);
    EXPECT_EQ(FrameHitTest(frame, {300, 250}), 0u); // x1 edge
    EXPECT_EQ(FrameHitTest(frame, {150, 400}), 0u); // y1 edge
    float d2 = 0;
    EXPECT_EQ(FrameHitTestNear(frame, {303, 404}, 25, &d2), 1u);
    EXPECT_FLOAT_EQ(d2, 25);
    EXPECT_EQ(FrameHitTestNear(frame, {303, 405}, 25, &d2), 0u);
    const Vec2 pixel = FrameNormalizedToPixel(frame, {0, -1});
    EXPECT_FLOAT_EQ(pixel.x, 100);
    EXPECT_FLOAT_EQ(pixel.y, 0);
}

} // namespace
