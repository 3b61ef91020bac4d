// Tooltip, panel and banner skins: backgrounds and margins.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Draws the nine-grid skins behind tooltips, panels and banners and reports the margins their
// content keeps. Each frame procedure switches on the message and hands whatever it doesn't finish
// to FrameDefProc. The tip keeps its fill colour in the frame's own parameter and shares one
// close-box image list, made at class init and released at class shutdown. The panel finds its
// look in a table by the frame's class flags, and the banner is built on the engine's text
// control.
constexpr uint32_t ART_TIP_BORDER = 143005;
constexpr uint32_t ART_TIP_BORDER_FILLED = 284000;
constexpr uint32_t ART_DLG_BOXES = 134733; // the dialog's boxes, shared with the tooltip's close
constexpr uint32_t ART_BANNER = 164469;

constexpr Rect TIP_MARGINS = {7, 9, 7, 9};
// The last margin grows from 9 to 20 because the close box begins 20 units in from the y1 edge;
// content would run under it otherwise.
constexpr Rect TIP_MARGINS_CLOSE = {7, 9, 7, 20};

struct IPanelRow
{
    uint32_t classFlag; // 0: the last row, for no flag
    uint32_t art;
    uint32_t texOp;
    // The paint mask bit of the layer below, 1 << layer: 0x200 goes with 9 and 0x1 with 0. Change
    // the two together, or the art is drawn into a layer other than the one tested.
    uint32_t layerFlag;
    unsigned layer;
    // When false, insets is ignored and FrameDefProc answers the insets message.
    bool margins;
    Rect insets;
};

// The first matching row wins, so a panel with both UI_PANEL_OVERLAY and UI_PANEL_INSET is drawn
// as an overlay. The row with flag 0 matches everything and must stay last, or the rows after it
// could not be reached.
constexpr IPanelRow PANEL_ROWS[] = {
    {UI_PANEL_OVERLAY, 144524, UI_ART_OP, 0x200, 9, false, {}},
    {UI_PANEL_INSET, 156340, 4, 0x1, 0, true, {4, 9, 4, 10}},
    {UI_PANEL_ALT2, 134696, UI_ART_OP, 0x1, 0, true, {6, 4, 6, 4}},
    {UI_PANEL_ALT4, 134697, UI_ART_OP, 0x1, 0, true, {6, 4, 6, 4}},
    {UI_PANEL_ALT10, 191395, UI_ART_OP, 0x1, 0, true, {6, 4, 6, 4}},
    {0, 134698, UI_ART_OP, 0x1, 0, true, {6, 4, 6, 4}},
};

HFrameImageList s_tipCloseImgList;

const IPanelRow& IPanelRowOf(uint32_t classFlags)
{
    for (const IPanelRow& row : PANEL_ROWS)
        if (!row.classFlag || (classFlags & row.classFlag))
            return row;
    // Not reached while the table ends in the row with flag 0.
    return PANEL_ROWS[std::size(PANEL_ROWS) - 1];
}

bool ITipHasClose(const FrameMsgHdr& hdr)
{
    return (hdr.flags & UI_TIP_CLOSE_BOX) != 0;
}

} // namespace

uintptr_t UiCtlTipFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // A second init without a shutdown between would overwrite the handle and leak the
            // list.
            ASSERT_TEXT(!s_tipCloseImgList, "!s_closeImgList");
            // The three 16 x 16 images are 0 at rest, 1 hovered and 2 pressed, as the paint case
            // numbers them.
            s_tipCloseImgList =
                UiImageListCreate(ART_DLG_BOXES, 0, UI_ART_OP, 18, {16, 16}, {128, 16}, 3);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_tipCloseImgList)
                HandleClose(s_tipCloseImgList);
            // An empty handle lets the next class init pass its assertion and makes the paint case
            // skip the close box.
            s_tipCloseImgList = HFrameImageList();
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            const Rect& c = paint.outer;
            const uint32_t color = (uint32_t)*hdr.param;
            // A colour whose top byte is 0 means no fill: 0x00FFFFFF draws just the plain border,
            // 0x80000000 draws the quad and the border made for a filled tip.
            const bool filled = (color >> 24) != 0;
            if ((paint.layers & 0x1) && filled)
                UiAddSolidQuad(hdr.frameId, {c.x0 + 2, c.y0 + 2, c.x1 - 2, c.y1 - 2}, color, 0);
            if (paint.layers & 0x2)
                UiAddNineGrid(hdr.frameId, c, filled ? ART_TIP_BORDER_FILLED : ART_TIP_BORDER,
                              {32, 32}, UI_ART_OP, UI_ART_FLAGS, 1);
            if ((paint.layers & 0x4) && ITipHasClose(hdr) && s_tipCloseImgList)
            {
                const bool hovered = paint.trackElement == FRAME_ELEMENT_CLOSE;
                const bool pressed = paint.clickElement == FRAME_ELEMENT_CLOSE;
                // For an outer corner x1 = 200, y1 = 100 the box runs from 180, 80 to 196, 96, the
                // images' own 16 x 16. Pressed counts only while hovered, so dragging off the box
                // shows image 0 again.
                UiAddImage(hdr.frameId, {c.x1 - 20, c.y1 - 20, c.x1 - 4, c.y1 - 4},
                           s_tipCloseImgList, hovered ? (pressed ? 2 : 1) : 0, 2);
            }
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = ITipHasClose(hdr) ? TIP_MARGINS_CLOSE : TIP_MARGINS;
            return 0;
        case FRAME_MSG_HIT_TEST:
            // The element id must be the one the paint case compares with trackElement and
            // clickElement.
            if (ITipHasClose(hdr))
                UiHitTestBox((FrameMsgHitTest*)wparam, 4, 4, FRAME_ELEMENT_CLOSE);
            return 0;
        case FRAME_MSG_NONCLIENT:
            // Only the close box's layer is cleared, since the fill and the border don't depend on
            // hover or press.
            if (((const FrameNonclientMsg*)wparam)->changed & 0x4)
                FrameClearContentLayers(hdr.frameId, 0x4);
            break;
        case UI_CTL_MSG_SET_COLOR:
        {
            const uint32_t color = *(const uint32_t*)wparam;
            if (color != (uint32_t)*hdr.param)
            {
                *hdr.param = color;
                // All layers go, because the colour decides both the fill and which border art is
                // used. An unchanged colour skips this and costs no repaint.
                FrameClearContent(hdr.frameId);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlPanelFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The dispatch flag is not part of the look, so it is removed before the lookup.
    const IPanelRow& row = IPanelRowOf(hdr.flags & ~CLASS_FLAG_DISPATCHABLE);
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (paint.layers & row.layerFlag)
                UiAddNineGrid(hdr.frameId, paint.outer, row.art, {32, 32}, row.texOp, UI_ART_FLAGS,
                              row.layer, (hdr.flags & UI_PANEL_FAINT) ? 0x80FFFFFF : 0);
            break;
        }
        case FRAME_MSG_GET_INSETS:
            if (!row.margins)
                break;
            *(Rect*)lparam = row.insets;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlBannerFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        // With CtlTextProc as the base procedure the banner is a text control, which is why the
        // create case can send its own frame CTLTEXT messages.
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_SET_COLOR, 0xFFFFFFFF, 0);
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_SET_EFFECTS, 16, 0);
            FrameSetTextStyle(hdr.frameId, 8);
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (paint.layers & 0x4)
                UiAddNineGrid(hdr.frameId, paint.outer, ART_BANNER, {512, 32}, UI_ART_OP,
                              UI_ART_FLAGS, 2);
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {12, 8, 12, 8};
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
