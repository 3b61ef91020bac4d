// Bullet, page and text skins.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

constexpr uint32_t ART_BULLET = 108147;
constexpr uint32_t ART_TAB_CHECKED = 134721;
constexpr uint32_t ART_TAB = 134722;
constexpr uint32_t ART_PAGE_BODY = 134720;
constexpr int32_t TEXT_LABEL_STYLE = 8;
// The tab row is never lower than the tab art's least height.
constexpr float TAB_ROW_LEAST_HEIGHT = 26;

// One list shared by every bullet frame. It is made at class init and closed at class shutdown;
// outside that span the handle is empty, so each use tests it first.
HFrameImageList s_bulletImageList;

// The tab row's height: the least height, or the tallest tab's text line with its own margins
// above and below, so no caption is cut whatever the font.
float ITabRowHeight(unsigned pageFrame)
{
    float height = TAB_ROW_LEAST_HEIGHT;
    for (unsigned c = FrameGetRelative(pageFrame, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(pageFrame, FRAME_REL_NEXT_SIBLING, c))
    {
        // The sign bit of the child code tells tabs from pages: 0x80000001 reads as negative and
        // is measured, 1 is skipped. The continue still runs the loop's sibling step.
        if ((int32_t)FrameGetChildCode(c) >= 0)
            continue; // a page, not a tab
        const Rect margins = FrameQueryRect(c);
        // With margins of 2 and 14, a text line of 10 gives 26 and leaves the least height
        // standing, while a line of 15 raises the row to 31.
        height = std::max(height, FrameGetTextHeight(c) + margins.y0 + margins.y1);
    }
    return height;
}

} // namespace

// Skins the engine's image list control as a two-state bullet. The class messages own the shared
// list; the instance messages hand it to the control and switch the state. Cases that break also
// go through FrameDefProc, those that return do not.
uintptr_t UiCtlBulletFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlImageListProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // A second init without a shutdown between would overwrite the handle and lose the
            // first list.
            ASSERT_TEXT(!s_bulletImageList, "!s_bulletImageList");
            s_bulletImageList =
                UiImageListCreate(ART_BULLET, 2, UI_ART_OP, 18, {13, 13}, {32, 16}, 2);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_bulletImageList)
                HandleClose(s_bulletImageList);
            // The handle is emptied after closing, so a later class init passes its assertion and
            // no bullet picks up a closed list.
            s_bulletImageList = HFrameImageList();
            return 0;
        case FRAME_MSG_CREATED:
            if (s_bulletImageList)
            {
                const CtlImageListRec image = {s_bulletImageList, 0};
                FrameSendMsg(hdr.frameId, 87, (uintptr_t)&image, 0);
            }
            break;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 2, 0};
            break;
        // The size is fixed whatever space is offered, so a bullet never grows with the text
        // beside it.
        case FRAME_MSG_MEASURE:
            ((FrameMsgMeasure*)wparam)->result = {10, 10};
            return 0;
        case UI_BULLET_MSG_SET_STATE:
            // The state is inverted on its way to the control: nonzero (selected) sends 0, zero
            // sends 1.
            if (s_bulletImageList)
                FrameSendMsg(hdr.frameId, 86, wparam ? 0 : 1, 0);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Builds a list item from a bullet and a text child. A press only notifies the parent; the look
// changes when the selected or deselected message arrives, so the parent decides which item is
// selected. Either child may be absent: each use looks it up again and skips it when there is
// none.
uintptr_t UiCtlBulletItemFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The bullet at the x0 edge, centred on the line; the text in what is left after a gap.
    constexpr uint32_t BULLET_PLACE = FRAME_MARGIN_X0 | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_X;
    constexpr uint32_t TEXT_PLACE = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const unsigned bullet =
                FrameCreate(hdr.frameId, 0, UI_BULLET_ITEM_CHILD_BULLET, UiCtlBulletFrameProc, 0, nullptr);
            // wparam points to the item's creation parameter, whose value is passed on as the text
            // control's own.
            const unsigned text = FrameCreate(hdr.frameId, 0, UI_BULLET_ITEM_CHILD_TEXT, CtlTextProc,
                                              *(const uintptr_t*)wparam, nullptr);
            // Presses on the bullet and the text are the item's.
            for (const unsigned child : {bullet, text})
                if (child)
                    FrameSetMouseFlags(child, 0, FRAME_MOUSE_ALL);
            // The item starts in the deselected look, with the same state and colour that the
            // deselected message sets.
            if (bullet)
                FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, 0, 0);
            if (text)
                FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, UI_BULLET_ITEM_COLOR, 0);
            return 0;
        }
        case UI_BULLET_ITEM_MSG_DESELECTED:
        case UI_BULLET_ITEM_MSG_SELECTED:
        {
            const bool selected = hdr.msgId == UI_BULLET_ITEM_MSG_SELECTED;
            if (const unsigned bullet = FrameGetChild(hdr.frameId, UI_BULLET_ITEM_CHILD_BULLET))
                FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, selected ? 1 : 0, 0);
            if (const unsigned text = FrameGetChild(hdr.frameId, UI_BULLET_ITEM_CHILD_TEXT))
                FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR,
                             selected ? UI_BULLET_ITEM_COLOR_SELECTED : UI_BULLET_ITEM_COLOR, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (((const FrameMouseMsg*)wparam)->button == 0)
            {
                FrameNotifyParent(hdr.frameId, UI_BULLET_ITEM_NOTIFY_SELECT, 0, 0);
                // The parent's answer to the select notice may destroy this item, so the frame is
                // checked again before the second notice. Buttons other than 0 send nothing but
                // are still consumed.
                if (FrameIsValid(hdr.frameId))
                    FrameNotifyParent(hdr.frameId, UI_BULLET_ITEM_NOTIFY_PRESS, wparam, 0);
            }
            return 0;
        case FRAME_MSG_LAYOUT:
        {
            // The rect holds the space still free. The bullet and then the gap are taken from its
            // x0 side, and the text fills the rest; without a bullet there is no gap and the text
            // gets the full width.
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            Rect margins = {0, 0, l.clientWidth, l.clientHeight};
            if (const unsigned bullet = FrameGetChild(hdr.frameId, UI_BULLET_ITEM_CHILD_BULLET))
            {
                FramePlaceInMargins(bullet, BULLET_PLACE, &margins, nullptr);
                FrameMarginsConsume(UI_BULLET_ITEM_GAP, FRAME_MARGIN_X0, &margins);
            }
            if (const unsigned text = FrameGetChild(hdr.frameId, UI_BULLET_ITEM_CHILD_TEXT))
                FramePlaceInMargins(text, TEXT_PLACE, &margins, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            // Must mirror the layout case: same placement flags, same gap, same order. Otherwise
            // the text would be measured at a width it is not given.
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            Rect margins = {0, 0, m.availableWidth, m.availableHeight};
            Vec2 size = {0, 0};
            if (const unsigned bullet = FrameGetChild(hdr.frameId, UI_BULLET_ITEM_CHILD_BULLET))
            {
                FrameMeasureInMargins(bullet, BULLET_PLACE, &margins, &size, nullptr);
                FrameShrinkMargins(UI_BULLET_ITEM_GAP, FRAME_MARGIN_X0, &margins, &size);
            }
            if (const unsigned text = FrameGetChild(hdr.frameId, UI_BULLET_ITEM_CHILD_TEXT))
            {
                const Vec2 t = FrameMeasure(text, {margins.x1 - margins.x0, margins.y1 - margins.y0});
                // Widths add up and the taller child sets the height: a bullet and gap of {16, 10}
                // with a text of {80, 14} give {96, 14}.
                size = {size.x + t.x, std::max(size.y, t.y)};
            }
            m.result = size;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlPageFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlPage;
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        // Zero wparam gets this skin's body and tab procedures and the tab row height, worked out
        // afresh on each request from the tabs then present. Nonzero gets default metrics, and a
        // null lparam is left alone.
        case 92:
            if (lparam)
                *(CtlPageMetrics*)lparam =
                    wparam ? CtlPageMetrics{}
                           : CtlPageMetrics{UiCtlPageBodyFrameProc, UiCtlPageTabFrameProc, 8, 0, -2,
                                            ITabRowHeight(hdr.frameId), 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Draws a page's tab. The value from CtlGetMsg86 picks both the art and the insets, so the two
// change together.
uintptr_t UiCtlPageTabFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (paint.layers & 0x1)
                UiAddNineGrid(hdr.frameId, paint.outer,
                              CtlGetMsg86(hdr.frameId) ? ART_TAB_CHECKED : ART_TAB, {32, 32},
                              UI_ART_OP, UI_ART_FLAGS, 0);
            break;
        }
        case FRAME_MSG_ELEMENT:
            // The tab's art is its face.
            if (((const FrameElementMsg*)wparam)->element == 0)
                return 0;
            break;
        // Both insets add up to 16 in y (4 + 12 and 2 + 14), so checking a tab shifts its caption
        // by 2 without changing the height it needs.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = CtlGetMsg86(hdr.frameId) ? Rect{16, 4, 16, 12} : Rect{16, 2, 16, 14};
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
            UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, 0x40,
                          FrameIsEnabled(hdr.frameId) ? 0xFFFFFFFF : UI_COLOR_TEXT_DISABLED,
                          FRAME_CONTENT_TEXT_LAYER);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlPageBodyFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // Only the layer with bit 0x1 carries the art; a repaint of other layers adds no
            // second grid and goes on to the default handling.
            if (paint.layers & 0x1)
                UiAddNineGrid(hdr.frameId, paint.outer, ART_PAGE_BODY, {32, 32}, UI_ART_OP,
                              UI_ART_FLAGS, 0);
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {8, 8, 8, 12};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlTextFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSetTextStyle(hdr.frameId, TEXT_LABEL_STYLE);
            break;
        case FRAME_MSG_GET_INSETS:
        {
            // With the pad style, half a text line is kept free at each y edge: a line of 20 gives
            // 10 and 10. The pad follows the font because it is computed on each request.
            const float pad =
                (hdr.styles & UI_TEXT_STYLE_PAD) ? FrameGetTextHeight(hdr.frameId) * 0.5f : 0;
            *(Rect*)lparam = {0, pad, 0, pad};
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
