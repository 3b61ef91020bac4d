// The frames the book kinds are made of: the sheet (a spread), its page and contents halves, and
// the small controls (close and contents buttons, page state icon, shade). Book module only.
#pragma once

#include "Vy/Ui/Book/Book.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

constexpr float BK_BUTTON_WIDTH = 64, BK_BUTTON_HEIGHT = 36;
constexpr float BK_ICON_SIZE = 22;
constexpr float BK_HALF_WIDTH = 256;
constexpr float BK_CORNER_OVERHANG = 4; // the left page corner reaches past the page's left edge
constexpr float BK_STRIP_HEIGHT = 20;
constexpr int32_t BK_STYLE_BODY = 12, BK_STYLE_TITLE = 13, BK_STYLE_NAME = 14;
constexpr uint32_t BK_DRAG_ITEM = 5;      // an item dragged from the inventory
constexpr uint32_t BK_DRAG_BOOK_PAGE = 1; // a page dragged out of a board: {book item, page - 1}
constexpr uint32_t BK_NO_ITEM = 0xFFFFFFFF;

enum : uint32_t
{
    BK_BOOK_MSG_TURN = 87,   // book frame: answers its BkTurn*
    BK_SHEET_MSG_PLACE = 84, // wparam -> BkSheetState
    BK_SHEET_MSG_PAGE = 85,  // wparam page index, -1 none
    BK_HALF_MSG_SHOW = 86,   // page half: wparam page; contents half: wparam -> BkTocRange
    BK_SHADE_MSG_MIRROR = 84,
    BK_ICON_MSG_STATE = 95,
    BK_ICON_MSG_ROW = 96,
};
// Notifications of the controls, the halves and the sheets.
enum : uint32_t
{
    BK_CTL_NOTIFY_CLICK = 7,
    BK_HALF_NOTIFY_PUT_IN = 7, // right half and contents row icon: wparam page
    BK_HALF_NOTIFY_ACTION = 8, // left half
    BK_HALF_NOTIFY_TAKE_OUT = 9,
    BK_TOC_NOTIFY_PUT_IN = 7, // wparam page
    BK_TOC_NOTIFY_GO_TO = 8,  // wparam page
    BK_SHEET_NOTIFY_ACTION = 7,
    BK_SHEET_NOTIFY_PUT_IN = 10,
    BK_SHEET_NOTIFY_TAKE_OUT = 11,
    BK_SHEET_NOTIFY_TOC_PUT_IN = 13,
    BK_SHEET_NOTIFY_GO_TO = 14,
};
constexpr uint32_t BK_ICON_STATE_FOLLOW = 3;
constexpr uint32_t BK_ICON_ROW_NONE = 5;

struct BkSheetState
{
    float position;
    bool front;
    uint32_t direction;
};

struct BkTocRange
{
    unsigned first, end; // page indices, end exclusive
    unsigned half;       // 0 left, 1 right
};

// The contents halves' ranges for a book of `pageCount` pages (pages 1..9 left, 10..18 right).
BkTocRange BkTocLeftRange(unsigned pageCount);
BkTocRange BkTocRightRange(unsigned pageCount);
// The cell of the page state icon (past 14: nothing drawn); `pressedOrDisabled` and `hover` are
// the button's state, used when `state` is BK_ICON_STATE_FOLLOW.
unsigned BkIconCell(uint32_t state, uint32_t row, bool pressedOrDisabled, bool hover);
// The art file of a page background: half 0 left, 1 right.
unsigned BkBackgroundArt(uint32_t kind, unsigned half, bool variant);

uintptr_t BkSheetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkShadeProc(const FrameMsgHdr& hdr, uintptr_t wparam,
                      uintptr_t lparam); // create param: art file
uintptr_t BkPageLeftProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkPageRightProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkTocProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A page board's slot (page index: message BK_SLOT_MSG_PAGE).
uintptr_t BkBoardSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkTocRowProc(const FrameMsgHdr& hdr, uintptr_t wparam,
                       uintptr_t lparam); // create param: page
// Holds one half and passes its notifications up.
uintptr_t BkHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The header strip (the game skin's header band, child `code`) under a half's name or title, and
// its place across the text's width with its top at `top`; answers the top of what follows.
unsigned BkStripCreate(unsigned parent, uint32_t code);
float BkStripPlace(unsigned strip, float x0, float width, float top);
// A static text of a text style, and the marked-up body text of a page (style 12).
unsigned BkTextCreate(unsigned parent, uint32_t code, int32_t style, uint32_t styles,
                      const uint16_t* text);
unsigned BkBodyCreate(unsigned parent, uint32_t code);
// The book's scroll bar (a class over the engine's) and the scrolling view that takes it; a body
// in such a view (child `code`), and its text (scrolled back to the top when asked).
uintptr_t BkScrollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
unsigned BkScrollBodyCreate(unsigned parent, uint32_t code);
void BkScrollBodySet(unsigned view, const uint16_t* text, bool toTop);
// The contents rows of a half (child `code`): a frame list of rows (item code = page) in the
// book's scrolling view; a row's put-in or go-to notification comes to the half through the list.
unsigned BkRowsCreate(unsigned parent, uint32_t code);
void BkRowsClear(unsigned rows);
void BkRowsAdd(unsigned rows, unsigned page);
unsigned BkRowsGet(unsigned rows, unsigned page); // 0: the page has no row
bool BkRowsNotify(const FrameNotifyMsg& n, uint32_t code, uint32_t* notifyId, uintptr_t* page);

constexpr float BK_SMALL_PICTURE = 64; // the side of a small picture, as slots show every picture
// A page's picture: full size (240 by 330 of a 256 by 512 texture) or small (64 by 64), from the
// archive or, for a page whose picture is a UI texture, from the UI texture loader; a page without
// a picture draws nothing.
void BkArtDrawPicture(unsigned frameId, const BkPageDef& def, const Rect& rect, unsigned layer);
// A picture's texture, which the caller closes: the archive file's, or the UI texture loader's;
// greyed, a modifiable copy with its colours mostly taken out and dimmed.
HGrTexture BkArtPictureTexture(uint32_t fileId, bool uiTexture, bool greyed);
// A slot's picture: the whole texture 64 by 64, whatever the page's own size; greyed, its colours
// are mostly taken out and dimmed.
void BkArtDrawSlotPicture(unsigned frameId, const BkPageDef& def, const Rect& rect, unsigned layer, bool greyed);

// What every half shares: message 86 names what it shows, and the mouse is its own.
class CBkHalf : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_HALF_MSG_SHOW)
            return false;
        Show(wparam);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        CreateChildren();
    }

protected:
    virtual void CreateChildren() = 0;
    virtual void Show(uintptr_t what) = 0;

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Relayout()
    {
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
    }
};


// A 64-by-64 page slot of the opening book and the board: message 84 names its page; a left press
// the slot allows arms a drag, which starts once the pointer has moved 3 units.
constexpr float BK_SLOT_SIZE = 64;
constexpr uint32_t BK_SLOT_MSG_PAGE = 84;
class CBkSlot : public UiCtlInstance
{
public:
    ~CBkSlot() override { CloseDragImage(); }

    // The slot's drag ended: its picture goes and the pointer is the default one again.
    virtual void DragEnded(const FrameDragMsg&)
    {
        CloseDragImage();
        FrameClearCursor(m_frameId);
    }
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_SLOT_MSG_PAGE)
            return false;
        Page((unsigned)wparam);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {BK_SLOT_SIZE, BK_SLOT_SIZE}; }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !MayDrag())
            return;
        m_armed = true;
        m_press = {mouse.x, mouse.y};
    }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        if (!m_armed || dx * dx + dy * dy < 9)
            return;
        m_armed = false;
        StartDrag();
    }

    void OnFrameMouseUp(const FrameMouseMsg&) override { m_armed = false; }

protected:
    virtual void Page(unsigned page) = 0;
    virtual bool MayDrag() const = 0;
    // Opens the drag's picture (noting it in m_dragImage) and starts the drag.
    virtual void StartDrag() = 0;

    void CloseDragImage()
    {
        if (m_dragImage)
            FrameDestroyDragFrame();
        m_dragImage = false;
    }

    bool m_dragImage = false; // the drag frame is this slot's

private:
    Vec2 m_press = {};
    bool m_armed = false;
};

// The procedure of a slot class T: the pointer tells whether the target under a drag of the slot
// would take it, and the drag's end reaches T.
uintptr_t BkSlotDragMove(const FrameMsgHdr& hdr, uintptr_t wparam);
template <typename T> uintptr_t BkSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_DRAG_MOVE && wparam)
        BkSlotDragMove(hdr, wparam);
    else if (hdr.msgId == FRAME_MSG_DRAG_END && wparam && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<T>(hdr)->DragEnded(*(const FrameDragMsg*)wparam);
    return UiCtlInstance::FrameProc<T>(hdr, wparam, lparam);
}

// The procedure of a book kind that takes drops of items: T answers DropCode (the drop effect of
// an item dragged over it, 0 refused) and takes Drop (also sent as BK_MSG_DROP).
template <typename T> uintptr_t BkDropProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if ((hdr.msgId == FRAME_MSG_DRAG_OVER || hdr.msgId == FRAME_MSG_DROP) && wparam && hdr.param &&
        *hdr.param)
    {
        const FrameDragMsg& msg = *(const FrameDragMsg*)wparam;
        const uint32_t item = msg.kind == BK_DRAG_ITEM && msg.data ? *(const uint32_t*)msg.data : 0;
        T* object = UiCtlInstance::Ptr<T>(hdr);
        if (hdr.msgId == FRAME_MSG_DROP)
        {
            if (item)
                object->Drop(item);
        }
        else if (msg.acceptance)
            *(int32_t*)msg.acceptance = item ? object->DropCode(item) : 0;
        return 0;
    }
    if (hdr.msgId == BK_MSG_DROP && hdr.param && *hdr.param)
    {
        UiCtlInstance::Ptr<T>(hdr)->Drop((uint32_t)wparam);
        return 0;
    }
    return UiCtlInstance::FrameProc<T>(hdr, wparam, lparam);
}
