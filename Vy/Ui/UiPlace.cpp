// The placement container: items kept against the screen edge nearest to the container.
#include "Vy/Ui/UiPlace.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"

#include <cmath>

namespace
{

// Added to whatever styles the caller gives an item.
constexpr uint32_t PLACE_ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT;

// One axis: 1 the low edge, 2 the high edge, 0 centred.
unsigned IAxisAlign(float pos, float size, float parent, bool noCentre)
{
    // Distances are absolute, so a container pushed 10 beyond an edge counts as 10 away from it.
    const float low = std::fabs(pos);
    const float high = std::fabs(pos + size - parent);
    const float nearer = low <= high ? low : high;
    // The centre wins only when strictly nearer than both edges. With size 100 in a parent of 800,
    // position 350 is centred (0 against 350), position 10 takes the low edge (10 against 690 and
    // 340), and position 175 ties at 175 and goes to the edge.
    if (!noCentre && std::fabs(pos + size / 2 - parent / 2) < nearer)
        return 0;
    // At equal distances the low edge wins.
    return low <= high ? 1 : 2;
}

float IAxisPos(uint32_t align, uint32_t lowBit, uint32_t highBit, float size, float child)
{
    // The low edge wins if both bits are set. A child of 50 in a size of 200 lands at 0, 150 or,
    // with neither bit, 75.
    if (align & lowBit)
        return 0;
    if (align & highBit)
        return size - child;
    return (size - child) / 2;
}

} // namespace

uint32_t UiPlaceAlignFromRect(const Vec2& position, const Vec2& size, const Vec2& parentSize,
                              bool noCentre)
{
    // The axes are judged separately and a centred axis sets no bit, so 0 means centred both ways.
    uint32_t align = 0;
    switch (IAxisAlign(position.x, size.x, parentSize.x, noCentre))
    {
        case 1:
            align |= UI_PLACE_ALIGN_X0;
            break;
        case 2:
            align |= UI_PLACE_ALIGN_X1;
            break;
        default:
            break;
    }
    switch (IAxisAlign(position.y, size.y, parentSize.y, noCentre))
    {
        case 1:
            align |= UI_PLACE_ALIGN_Y0;
            break;
        case 2:
            align |= UI_PLACE_ALIGN_Y1;
            break;
        default:
            break;
    }
    return align;
}

uintptr_t UiPlacementContainerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            break;
        case FRAME_MSG_MOVED:
        {
            const FrameMsgMoved& moved = *(const FrameMsgMoved*)wparam;
            const uint32_t align =
                UiPlaceAlignFromRect({moved.x, moved.y}, {moved.width, moved.height},
                                     {moved.parentWidth, moved.parentHeight}, false);
            // The frame's parameter holds the current alignment. Items move only when it changes,
            // so dragging the container within the same zone costs no new layout.
            if (align != *hdr.param)
            {
                *hdr.param = align;
                FrameRequestLayout(hdr.frameId);
            }
            break;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            const uint32_t align = (uint32_t)*hdr.param;
            const Vec2 size = {layout.clientWidth, layout.clientHeight};
            for (unsigned child = FrameGetRelative(hdr.frameId, FRAME_REL_FIRST_CHILD, 0); child;
                 child = FrameGetRelative(hdr.frameId, FRAME_REL_NEXT_SIBLING, child))
            {
                // Each child is measured against the whole client area and placed without regard
                // to its siblings, so items of the same size share one place.
                const Vec2 wanted = FrameMeasure(child, size);
                const Vec2 pos = {
                    IAxisPos(align, UI_PLACE_ALIGN_X0, UI_PLACE_ALIGN_X1, size.x, wanted.x),
                    IAxisPos(align, UI_PLACE_ALIGN_Y0, UI_PLACE_ALIGN_Y1, size.y, wanted.y)};
                FrameSetRect(child, pos, wanted);
                // Setting a child's rectangle can run other frame code, which may destroy this
                // container; the walk and the default handling must then not touch it.
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* measure = (FrameMsgMeasure*)wparam;
            // Takes all the space offered, whatever the items need, which leaves them room to move
            // between the edges.
            measure->result = {measure->availableWidth, measure->availableHeight};
            return 0;
        }
        case UI_PLACE_MSG_ADD_ITEM:
        {
            const UiPlaceItem& item = *(const UiPlaceItem*)wparam;
            // The new frame's id is the answer to the message and reaches the caller through
            // UiPlacementContainerAddItem.
            return FrameCreate(hdr.frameId, item.styles | PLACE_ITEM_STYLES, item.childCode,
                               item.proc, item.createParam, nullptr);
        }
        case UI_PLACE_MSG_REMOVE_ITEM:
        {
            // wparam is the child code given when the item was added, not a frame id. A code with
            // no item asserts, here and in UI_PLACE_MSG_GET_ITEM.
            const unsigned item = FrameGetChild(hdr.frameId, (uint32_t)wparam);
            ASSERT_TEXT(item, "itemFrame");
            FrameDestroy(item);
            return 0;
        }
        case UI_PLACE_MSG_GET_ITEM:
        {
            const unsigned item = FrameGetChild(hdr.frameId, (uint32_t)wparam);
            ASSERT_TEXT(item, "itemFrame");
            return item;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned UiPlacementContainerAddItem(unsigned containerId, uint32_t styles, uint32_t childCode,
                                     FrameProc proc, uintptr_t createParam)
{
    // The item lives on this stack frame, which is enough because the message is answered before
    // FrameSendMsg returns.
    const UiPlaceItem item = {styles, childCode, proc, createParam};
    return (unsigned)FrameSendMsg(containerId, UI_PLACE_MSG_ADD_ITEM, (uintptr_t)&item, 0);
}

unsigned UiPlacementContainerGetItem(unsigned containerId, uint32_t childCode)
{
    // The item must exist: an unknown code asserts in the container instead of returning 0.
    return (unsigned)FrameSendMsg(containerId, UI_PLACE_MSG_GET_ITEM, childCode, 0);
}
