// The placement container keeps its items against the screen edge nearest to it, and the frame
// queue shows one item per registry by priority, then by its place in line.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiPlace.h"

#include "Engine/Frame/FrameInput.h"

#include <gtest/gtest.h>

using namespace frtest;

namespace
{

// ---- Alignment --------------------------------------------------------------------------------

TEST(UiPlaceAlignFromRect, PicksTheNearerEdgeOrTheCentrePerAxis)
{
    struct Case
    {
        Vec2 position, size;
        bool noCentre;
        uint32_t align;
    };
    const Vec2 parent = {1000, 800};
    const Case cases[] = {
        // Exactly in the middle: centred both ways.
        {{450, 350}, {100, 100}, false, 0},
        {{450, 350}, {100, 100}, true, UI_PLACE_ALIGN_X0 | UI_PLACE_ALIGN_Y0}, // ties: x0, y0
        // Near the x0 edge and the y1 edge.
        {{10, 680}, {100, 100}, false, UI_PLACE_ALIGN_X0 | UI_PLACE_ALIGN_Y1},
        // Near the x1 edge, the middle vertically.
        {{880, 350}, {100, 100}, false, UI_PLACE_ALIGN_X1},
        // A quarter of the way in: the edge is nearer than the centre.
        {{240, 190}, {20, 20}, false, UI_PLACE_ALIGN_X0 | UI_PLACE_ALIGN_Y0},
        // Just past the middle: the centre is nearer still.
        {{510, 410}, {20, 20}, false, 0},
        {{510, 410}, {20, 20}, true, UI_PLACE_ALIGN_X1 | UI_PLACE_ALIGN_Y1},
        // A rect as wide as the parent is on both edges: x0 wins the tie.
        {{0, 0}, {1000, 100}, true, UI_PLACE_ALIGN_X0 | UI_PLACE_ALIGN_Y0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiPlaceAlignFromRect(c.position, c.size, parent, c.noCentre), c.align)
            << c.position.x << "," << c.position.y << " no centre " << c.noCentre;
}

// ---- Placement container ----------------------------------------------------------------------

class UiPlaceTest : public FrameFixture
{
protected:
    // A container at the position with items of 40 x 30 (placed by their own placement).
    unsigned Container(const Vec2& position, const Vec2& size)
    {
        const unsigned id = FrameCreate(0, 0, 50, UiPlacementContainerProc, 0, nullptr);
        FrameSetRect(id, position, size);
        FrameLayoutPass();
        return id;
    }
    static unsigned Item(unsigned container, uint32_t code)
    {
        const unsigned item = UiPlacementContainerAddItem(container, 0, code, IFixedSizeProc, 0);
        return item;
    }
    static uintptr_t IFixedSizeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (hdr.msgId == FRAME_MSG_MEASURE)
        {
            ((FrameMsgMeasure*)wparam)->result = {40, 30};
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    static Rect InContainer(unsigned container, unsigned item)
    {
        const Rect c = FrameGetClientRect(container);
        const Rect r = FrameGetOuterRect(item);
        return {r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0};
    }
};

TEST_F(UiPlaceTest, ItemsKeepToTheNearestEdgesAndFlipWhenTheContainerCrossesTheMiddle)
{
    // In the x1 / y1 corner of the 1024 x 768 screen.
    const unsigned c = Container({800, 600}, {200, 150});
    const unsigned item = Item(c, 1);
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(InContainer(c, item), {160, 120, 200, 150}));
    EXPECT_EQ(UiPlacementContainerGetItem(c, 1), item);
    // Across the middle to the x0 / y0 corner: the item goes to the other edges.
    FrameSetRect(c, {20, 10}, {200, 150});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(InContainer(c, item), {0, 0, 40, 30}));
    // Exactly in the middle: centred both ways.
    FrameSetRect(c, {412, 309}, {200, 150});
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(InContainer(c, item), {80, 60, 120, 90}));
    FrameSendMsg(c, UI_PLACE_MSG_REMOVE_ITEM, 1, 0);
    EXPECT_FALSE(FrameIsValid(item));
}

TEST_F(UiPlaceTest, TheContainerTakesNoMouseAndMeasuresAsOffered)
{
    const unsigned c = Container({0, 0}, {100, 100});
    const Vec2 size = FrameMeasure(c, {300, 200});
    EXPECT_EQ(size.x, 300);
    EXPECT_EQ(size.y, 200);
    uint32_t element = 0;
    EXPECT_NE(FrameFindAtPoint({50, 50}, FRAME_MOUSE_LEFT, &element), c);
}

} // namespace
