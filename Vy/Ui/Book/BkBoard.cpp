// The page board (book kind 2): a titled window whose every page is a slot in a grid of three to
// a row, greyed while the page is not in the board; a loose page dropped on the board goes in and
// a page in it may be dragged out. The single sheet (book kind 3): the text of page 1 on a sheet.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Hud/GmTipItem.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"

#include "Base/Rtl/Str.h"

#include <algorithm>

namespace IBkBoardFile
{

constexpr uint32_t BOARD_TEXTURE = 332773, SLOT_TEXTURE = 332775;
constexpr float BOARD_SIZE = 256, SLOT_SIZE = BK_SLOT_SIZE;
constexpr unsigned BOARD_COLUMNS = 3;
constexpr float SHEET_WIDTH = 400, SHEET_HEIGHT = 500;
constexpr unsigned ART_SHEET = 7;
constexpr uint32_t BUTTON_STYLE_CLOSE = 0x1000000;
constexpr uint32_t TIP_ITEM_FLAGS = 255;

enum : uint32_t
{
    BOARD_LIST = 1,
    SHEET_CLOSE = 0,
    SHEET_SHEET = 1,
    SHEET_BODY = 0,
};

// ---- The page board -----------------------------------------------------------------------------

// A dragged page's picture: the page definition it shows is its user data (the slot's, which
// closes the picture before it goes).
uintptr_t IDragPictureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT && wparam)
        if (const BkPageDef* def = (const BkPageDef*)FrameGetUserData(hdr.frameId))
            BkArtDrawSlotPicture(hdr.frameId, *def, ((const FrameMsgContent*)wparam)->client, 1, false);
    return FrameDefProc(hdr, wparam, lparam);
}

class CBkBoardSlot : public CBkSlot
{
public:
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        BkArtDrawFile(m_frameId, SLOT_TEXTURE, {BK_SLOT_SIZE, BK_SLOT_SIZE}, {0, 0},
                      {BK_SLOT_SIZE, BK_SLOT_SIZE}, paint.client, 0);
        BkArtDrawSlotPicture(m_frameId, m_info.def, paint.client, 1, !m_info.owned);
    }

private:
    void Page(unsigned page) override
    {
        if (page == BK_PAGE_TOC || !BkUtilGetPageInfo(page, &m_info))
            m_info = {};
        FrameSetOpacity(m_frameId, m_info.owned ? 1.0f : 0.5f);
        Tip();
        FrameClearContent(m_frameId);
    }

    // A page in the board names itself; a missing one for which the player carries a loose page
    // shows that item's tooltip; otherwise there is none.
    void Tip()
    {
        if (m_info.owned && m_info.title)
            FrameSetTip(m_frameId, 0, UiTipTextFrameProc, (uintptr_t)m_info.title, StrBytes((const char16_t*)m_info.title));
        else if (!m_info.owned && m_info.looseItem)
        {
            const GmTipItemCreate record = {m_info.looseItem, TIP_ITEM_FLAGS};
            FrameSetTip(m_frameId, 0, GmTipItemProc, (uintptr_t)&record, sizeof(record));
        }
        else
            FrameClearTip(m_frameId);
    }

    // Only a page in the board whose definition lets it be taken out.
    bool MayDrag() const override
    {
        return m_info.owned && m_info.hasDef && (m_info.def.flags & BK_PAGE_FLAG_TAKE_OUT);
    }

    // The page's picture follows the pointer, held at its middle.
    void StartDrag() override
    {
        const uint32_t pair[2] = {BkContextGet()->item, m_info.page - 1};
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, BK_DRAG_BOOK_PAGE, pair, sizeof(pair));
        if (FrameGetChild(0, FRAME_CHILD_DRAG))
            return; // another's picture still follows the pointer
        if (const unsigned image = FrameCreateDragFrame(0, IDragPictureProc, 0, {SLOT_SIZE, SLOT_SIZE},
                                                        {SLOT_SIZE / 2, SLOT_SIZE / 2}))
        {
            FrameSetUserData(image, (uintptr_t)&m_info.def);
            FrameClearContent(image);
            m_dragImage = true;
        }
    }

    BkPageInfo m_info = {};
};

} // namespace IBkBoardFile

uintptr_t BkBoardSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return BkSlotProc<IBkBoardFile::CBkBoardSlot>(hdr, wparam, lparam);
}

namespace IBkBoardFile
{

class CBkBoard : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case BK_MSG_OPEN:
                if (const uint16_t* name = BkUtilGetBookName())
                    FrameSetTitle(m_frameId, name);
                Rebuild();
                return true;
            case BK_MSG_REFRESH:
            case BK_MSG_CHANGED:
                Rebuild();
                return true;
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        BkArtLoad(2);
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, UI_DLG_TITLE | UI_DLG_CLOSE);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameCreate(m_frameId, 0, BOARD_LIST, BkHostProc, 0, nullptr);
    }

    // The board never closes by itself: it asks the book window to close.
    void OnFrameCloseQuery(uintptr_t* veto) override
    {
        if (veto)
            *veto = 1;
        FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {BOARD_SIZE, BOARD_SIZE}; }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        BkArtDrawFile(m_frameId, BOARD_TEXTURE, {BOARD_SIZE, 2 * BOARD_SIZE}, {0, 0},
                      {BOARD_SIZE, BOARD_SIZE}, paint.client, 0);
    }

    // Three slots to a row, left to right and row by row from the top, the grid centred.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned slots = BkContextGet()->pageCount - 1;
        const unsigned rows = (slots + BOARD_COLUMNS - 1) / BOARD_COLUMNS;
        const Vec2 size = {BOARD_COLUMNS * SLOT_SIZE, rows * SLOT_SIZE};
        const unsigned list = FrameGetChild(m_frameId, BOARD_LIST);
        FrameSetRect(list, {(l.clientWidth - size.x) / 2, (l.clientHeight - size.y) / 2}, size);
        for (unsigned at = 0; at < slots; ++at)
            FrameSetRect(FrameGetChild(list, at + 1),
                         {(float)(at % BOARD_COLUMNS) * SLOT_SIZE,
                          size.y - (float)(at / BOARD_COLUMNS + 1) * SLOT_SIZE},
                         {SLOT_SIZE, SLOT_SIZE});
    }

    int32_t DropCode(uint32_t item) const { return BkBoardDropCode(item); }

    void Drop(uint32_t item)
    {
        const int page = BkUtilGetPageFromItem(item);
        if (page > 0)
            FrameNotifyParent(m_frameId, BK_NOTIFY_PUT_IN, (uintptr_t)page, 0);
    }

private:
    // One slot per page 1..n-1 (child code = page).
    void Rebuild()
    {
        const unsigned list = FrameGetChild(m_frameId, BOARD_LIST);
        FrameEnable(list, true);
        FrameDestroyChildren(list);
        const unsigned pages = BkContextGet()->pageCount;
        for (unsigned page = 1; page < pages; ++page)
        {
            const unsigned slot = FrameCreate(list, 0, page, BkBoardSlotProc, 0, nullptr);
            FrameSendMsg(slot, BK_SLOT_MSG_PAGE, page, 0);
        }
        FrameRequestLayout(m_frameId);
    }
};

// ---- The single sheet ---------------------------------------------------------------------------

// The sheet: its art with page 1's body 80 units from the top and bottom and 30 from the sides.
class CBkSheetPage : public CBkHalf
{
public:
    void CreateChildren() override { BkScrollBodyCreate(m_frameId, SHEET_BODY); }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        BkArtDraw(m_frameId, ART_SHEET, paint.client, {SHEET_WIDTH, SHEET_HEIGHT}, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(Child(SHEET_BODY), {30, 80},
                     {std::max(0.0f, l.clientWidth - 60), std::max(0.0f, l.clientHeight - 160)});
    }

private:
    void Show(uintptr_t what) override
    {
        BkPageInfo info = {};
        const bool body = BkUtilGetPageInfo((unsigned)what, &info) && info.body;
        if (body)
            BkScrollBodySet(Child(SHEET_BODY), info.body, true);
        FrameShow(Child(SHEET_BODY), body);
        Relayout();
    }
};

uintptr_t ISheetPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkSheetPage>(hdr, wparam, lparam);
}

class CBkSingle : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_MSG_OPEN && hdr.msgId != BK_MSG_REFRESH)
            return hdr.msgId == BK_MSG_CHANGED;
        if (BkContextGet()->pageCount > 1)
            FrameSendMsg(FrameGetChild(m_frameId, SHEET_SHEET), BK_HALF_MSG_SHOW, 1, 0);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        BkArtLoad(3);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const unsigned close =
            FrameCreate(m_frameId, BUTTON_STYLE_CLOSE, SHEET_CLOSE, BkButtonProc, 0, nullptr);
        FrameSetDepth(close, 1);
        FrameCreate(m_frameId, 0, SHEET_SHEET, ISheetPageProc, 0, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {SHEET_WIDTH, SHEET_HEIGHT}; }

    void OnFrameLayout(const FrameMsgLayout&) override
    {
        FrameSetRect(FrameGetChild(m_frameId, SHEET_CLOSE), {391, 450},
                     {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT});
        FrameSetRect(FrameGetChild(m_frameId, SHEET_SHEET), {0, 0}, {SHEET_WIDTH, SHEET_HEIGHT});
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == SHEET_CLOSE && n.notifyId == BK_CTL_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
    }
};

} // namespace IBkBoardFile

using namespace IBkBoardFile;

uintptr_t BkBoardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return BkDropProc<CBkBoard>(hdr, wparam, lparam);
}

uintptr_t BkSingleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkSingle>(hdr, wparam, lparam);
}
