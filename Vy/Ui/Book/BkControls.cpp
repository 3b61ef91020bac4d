// The books' small controls: the close and contents buttons, the page state icon, the shade
// along a turning page's fold, and the scroll bar of the book's scrolling views; and the rules
// they draw by.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Items/GmItemDrag.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace IBkControlsFile
{

// Supplies the small frames that the book views use as children, with the helpers that build and
// fill scrolling text and row lists. The button and the icon share a press base, which turns mouse
// events into redraws and a click notification to the parent. The scroll bar and view procedures
// answer a few messages themselves and leave the rest to the engine's controls named as their
// bases. The bar's arrow images are shared by all bars and exist from class init to class
// shutdown.
constexpr uint32_t CLOSE_ART = 329767, CONTENTS_ART = 332772, ICON_ART = 329741;
constexpr uint32_t BUTTON_STYLE_CLOSE = 0x1000000;
constexpr unsigned ICON_CELLS = 15;
constexpr uint32_t SCROLL_ARROW_ART = 329770, SCROLL_THUMB_ART = 329771, SCROLL_TRACK_ART = 329772;
constexpr float SCROLL_SIDE = 16, SCROLL_TRACK_ART_SIDE = 64;
constexpr uint32_t SCROLL_ARROW_TEX_FLAGS = 18;
constexpr uint32_t SCROLL_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;

// The scroll bar's arrows: four 16-by-16 cells, made with the first bar and closed with the last.
HFrameImageList s_btnImage;

// A press-and-release control: pressed, hovered, clicked.
class CBkPress : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
    }
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !FrameIsEnabled(m_frameId))
            return;
        m_pressed = true;
        FrameClearContent(m_frameId);
    }
    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        // A release counts only after a press this control accepted, so one that began elsewhere
        // or while disabled does nothing.
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !m_pressed)
            return;
        m_pressed = false;
        FrameClearContent(m_frameId);
        // The pressed face is dropped on any such release, but a click is sent only if mouse.value
        // is 1 and the control is still enabled.
        if (mouse.value == 1 && FrameIsEnabled(m_frameId))
            FrameNotifyParent(m_frameId, BK_CTL_NOTIFY_CLICK, 0, 0);
    }
    void OnFrameMouseHover(bool entered) override
    {
        m_hover = entered;
        FrameClearContent(m_frameId);
    }
    // The enabled state chooses the drawn face, so a change needs a repaint.
    void OnFrameEnable(bool) override { FrameClearContent(m_frameId); }

protected:
    bool m_pressed = false, m_hover = false;
};

class CBkButton : public CBkPress
{
public:
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT};
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // Disabled and pressed share face 2 and win over hover. The faces are stacked downwards in
        // the texture, so face 2 starts two button heights from its top.
        const unsigned cell = !FrameIsEnabled(m_frameId) || m_pressed ? 2 : m_hover ? 1 : 0;
        const uint32_t art =
            FrameTestStyles(m_frameId, BUTTON_STYLE_CLOSE) ? CLOSE_ART : CONTENTS_ART;
        BkArtDrawFile(m_frameId, art, {64, 128}, {0, cell * BK_BUTTON_HEIGHT}, {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT},
                      paint.client, 4);
    }
};

class CBkIcon : public CBkPress
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_ICON_MSG_STATE && hdr.msgId != BK_ICON_MSG_ROW)
            return false;
        (hdr.msgId == BK_ICON_MSG_STATE ? m_state : m_row) = (uint32_t)wparam;
        FrameClearContent(m_frameId);
        return true;
    }
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {BK_ICON_SIZE, BK_ICON_SIZE};
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const unsigned cell =
            BkIconCell(m_state, m_row, !FrameIsEnabled(m_frameId) || m_pressed, m_hover);
        // ICON_CELLS is BkIconCell()'s answer for "draw nothing".
        if (cell >= ICON_CELLS)
            return;
        // The picture overhangs the frame by 5 units on the low sides and 6 on the high ones: a
        // client 21 units wide is drawn 32 wide, the width of a cell.
        const Rect r = {paint.client.x0 - 5, paint.client.y0 - 5, paint.client.x1 + 6,
                        paint.client.y1 + 6};
        // Cells lie eight to a row, so cell 10 is taken from x 64, y 32.
        UiAddArt(m_frameId, r, ICON_ART, {256, 64},
                 {(float)(cell % 8 * 32), (float)(cell / 8 * 32)}, {32, 32}, UI_ART_OP,
                 UI_ART_FLAGS, 1);
    }

private:
    // With no row set, a new icon draws nothing until a BK_ICON_MSG_ROW arrives.
    uint32_t m_state = BK_ICON_STATE_FOLLOW, m_row = BK_ICON_ROW_NONE;
};

class CBkShade : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_SHADE_MSG_MIRROR)
            return false;
        // Repaint only when the side really changes, so the message may be repeated at little
        // cost.
        if (m_mirrored != (wparam != 0))
        {
            m_mirrored = wparam != 0;
            FrameClearContent(m_frameId);
        }
        return true;
    }
    void OnFrameCreate(uintptr_t createParam) override
    {
        // The create parameter is a row index into BK_ART and must be a valid one, since painting
        // looks up the art's size with it.
        m_file = (unsigned)createParam;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const BkArtRow& row = BK_ART[m_file];
        BkArtDraw(m_frameId, m_file, paint.client, {(float)row.width, (float)row.height}, 4,
                  m_mirrored);
    }

private:
    unsigned m_file = 8;
    bool m_mirrored = false;
};

// The book's scroll bar over the engine's: a 16-unit thumb, the track as a nine-grid of 16-unit
// corners, and arrows that show their pressed face.
bool IScrollElement(const FrameMsgHdr& hdr, const FrameElementMsg& e)
{
    HGrModel* model = (HGrModel*)e.data;
    switch (e.element)
    {
        case CTL_SCROLL_ELEMENT_MAX_ARROW:
        case CTL_SCROLL_ELEMENT_MIN_ARROW:
        {
            // Returning true without drawing still marks the element as handled, so the base
            // control doesn't draw its own arrow instead.
            if (!s_btnImage)
                return true;
            const bool pressed = CtlGetMsg85(hdr.frameId) == e.element;
            // Cells 0 and 1 are the min and max arrows at rest, 2 and 3 the same two pressed.
            const unsigned cell = e.element == CTL_SCROLL_ELEMENT_MAX_ARROW ? (pressed ? 3 : 1) : (pressed ? 2 : 0);
            UiAddImage(hdr.frameId, e.rect, s_btnImage, cell, e.layer, model);
            return true;
        }
        case 3:
            UiAddNineGridRect(hdr.frameId, e.rect, {SCROLL_SIDE, SCROLL_SIDE, SCROLL_SIDE, SCROLL_SIDE},
                              SCROLL_TRACK_ART, {SCROLL_TRACK_ART_SIDE, SCROLL_TRACK_ART_SIDE}, UI_ART_OP,
                              UI_ART_FLAGS, e.layer, 0, model);
            return true;
        case 4:
            UiAddArt(hdr.frameId, e.rect, SCROLL_THUMB_ART, {SCROLL_SIDE, SCROLL_SIDE}, {0, 0},
                     {SCROLL_SIDE, SCROLL_SIDE}, UI_ART_OP, UI_ART_FLAGS, e.layer, 0, model);
            return true;
        default:
            return false;
    }
}

unsigned IRowsList(unsigned rows)
{
    // A rows view of 0 gives list 0, which turns the BkRows helpers that use it into no-ops.
    return rows ? CtlViewGetPageFrame(rows) : 0;
}

} // namespace IBkControlsFile

using namespace IBkControlsFile;

BkTocRange BkTocLeftRange(unsigned n)
{
    // Clamping both ends to n keeps the range in order: n = 6 gives 1 to 6, n = 25 gives 1 to 10,
    // and n = 0 gives an empty 0 to 0.
    return {std::min(n, 1u), std::min(n, 10u), 0};
}

BkTocRange BkTocRightRange(unsigned n)
{
    // Carries on where the left half ends: n = 14 gives 10 to 14, while n = 6 gives 6 to 6, an
    // empty half. Pages from 19 on have no row in either half.
    return {std::min(n, 10u), std::min(n, 19u), 1};
}

unsigned BkIconCell(uint32_t state, uint32_t row, bool pressedOrDisabled, bool hover)
{
    // Only the follow state takes its column from the mouse; another state is used as the column
    // directly.
    if (state == BK_ICON_STATE_FOLLOW)
        state = pressedOrDisabled ? 2 : hover ? 1 : 0;
    // Each row has three cells, so row 2 in state 1 is cell 7. The row test comes before the
    // multiplication, and the minimum holds any larger sum at ICON_CELLS.
    return row >= BK_ICON_ROW_NONE ? ICON_CELLS : std::min<unsigned>(state + 3 * row, ICON_CELLS);
}

unsigned BkBackgroundArt(uint32_t kind, unsigned half, bool variant)
{
    // Kind 1 has one background for both halves. For other kinds the variant matters only when the
    // half is not 1.
    if (kind == 1)
        return 0;
    return half == 1 ? 6 : variant ? 4 : 3;
}

uintptr_t BkScrollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        // Naming the base here is what lets FrameDefProc() pass the messages not answered below to
        // the engine's scroll bar.
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlScroll;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_btnImage, "!s_btnImage");
            s_btnImage = UiImageListCreate(SCROLL_ARROW_ART, 0, UI_ART_OP, SCROLL_ARROW_TEX_FLAGS, {16, 16}, {64, 16}, 4);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_btnImage)
                HandleClose(s_btnImage);
            // The handle is emptied after closing so that the assert in a later class init holds.
            s_btnImage = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
            if (wparam && IScrollElement(hdr, *(const FrameElementMsg*)wparam))
                return 0;
            break;
        case 84:
            if (wparam)
                *(CtlScrollMetrics*)wparam = {SCROLL_SIDE, SCROLL_SIDE};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t BkViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlViewFrameProc;
            return 0;
        // The view asks which procedure its scroll bar should use; this answer puts the book's bar
        // in place of the standard one.
        case CTL_VIEW_MSG_SCROLL_PROC:
            if (lparam)
                *(FrameProc*)lparam = BkScrollProc;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned BkScrollBodyCreate(unsigned parent, uint32_t code)
{
    // Both create records are locals, and page points at body, so they serve only while
    // FrameCreate() runs.
    const CtlTextMlCreateParam body = {nullptr};
    const CtlViewCreate page = {0, CtlTextMlProc, (uintptr_t)&body};
    const unsigned view = FrameCreate(parent, SCROLL_VIEW_STYLES, code, BkViewProc, (uintptr_t)&page, nullptr);
    // The style and mouse flags belong to the text frame inside the view, not to the view itself.
    if (const unsigned text = view ? CtlViewGetPageFrame(view) : 0)
    {
        FrameSetTextStyle(text, BK_STYLE_BODY);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    }
    return view;
}

void BkScrollBodySet(unsigned view, const uint16_t* text, bool toTop)
{
    if (const unsigned page = view ? CtlViewGetPageFrame(view) : 0)
        CtlTextMlSetCodedText(page, text);
    if (toTop)
        CtlViewSetScrollBar3Pos(view, 0);
}

unsigned BkRowsCreate(unsigned parent, uint32_t code)
{
    const CtlViewCreate page = {0, CtlFrameListProc, 0};
    // The list's own layout stacks the rows from the top at their measured heights.
    return FrameCreate(parent, SCROLL_VIEW_STYLES, code, BkViewProc, (uintptr_t)&page, nullptr);
}

void BkRowsClear(unsigned rows)
{
    // The message goes to the list inside the view; it is unrelated to the 84 that BkScrollProc()
    // answers with the bar's metrics.
    if (const unsigned list = IRowsList(rows))
        FrameSendMsg(list, 84, 0, 0);
}

void BkRowsAdd(unsigned rows, unsigned page)
{
    // The page number serves both as the item's code, by which BkRowsGet() finds the row again,
    // and as the row's create parameter.
    if (const unsigned list = IRowsList(rows))
        CtlFrameListCreateItem(list, 0, page, BkTocRowProc, page);
}

unsigned BkRowsGet(unsigned rows, unsigned page)
{
    const unsigned list = IRowsList(rows);
    return list ? CtlFrameListGetItemFrameId(list, page) : 0;
}

bool BkRowsNotify(const FrameNotifyMsg& n, uint32_t code, uint32_t* notifyId, uintptr_t* page)
{
    // Row notifications arrive wrapped: the view's own notification has id 7 and its wparam points
    // to the list's record, which holds the row's id and page. The two outputs are written only
    // when the result is true.
    if (n.childCode != code || n.notifyId != 7 || !n.wparam)
        return false;
    const CtlFrameListNotify& row = *(const CtlFrameListNotify*)n.wparam;
    if (row.notifyId != BK_TOC_NOTIFY_PUT_IN && row.notifyId != BK_TOC_NOTIFY_GO_TO)
        return false;
    *notifyId = row.notifyId;
    *page = row.wparam;
    return true;
}

uintptr_t BkButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkButton>(hdr, wparam, lparam);
}

uintptr_t BkIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkIcon>(hdr, wparam, lparam);
}

uintptr_t BkShadeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkShade>(hdr, wparam, lparam);
}

uintptr_t BkSlotDragMove(const FrameMsgHdr& hdr, uintptr_t wparam)
{
    // Any nonzero acceptance shows the accepting cursor, which fits the drop codes, where 0 means
    // refused.
    GmItemDragCursorSet(hdr.frameId, ((const FrameDragMsg*)wparam)->acceptance != 0);
    return 0;
}
