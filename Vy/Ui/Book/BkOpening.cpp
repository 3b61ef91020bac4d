// The opening book (book kind 1): a model of the book on the left and, beside it, either the page
// slot view (while the book holds no page: the slot a loose page is put in through, with the
// pages it may be) or the page view (the highest page the book holds, with its take-out button).
// Putting a page in or taking it out closes the view with the model's opening sequence and opens
// it again on the other view once the server's change has arrived.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Items/GmItemDrag.h"
#include "Vy/Ui/Hud/GmItemImage.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlModel.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/UiDraw.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace IBkOpeningFile
{

// Runs the opening book as a small state machine. CBkOpeningBook owns the state: the page it
// expects to show, the dropped page item and the spring position. Its two views sit inside hosts
// that the spring narrows and widens. Show messages go straight down to the views, while clicks
// and questions climb as notifications from slot to slot view to host to book. A put-in or
// take-out starts the closing, sends the request and records the expected page; the tick then
// holds the view shut until the context's page mask agrees, and only then swaps views.
constexpr uint32_t MODEL_FILE = 329762, OPEN_SEQUENCE = 0x30502BC2, OPEN_SEQUENCE_FLAGS = 4;
constexpr uint32_t TEXT_TAKE_OUT = 69950, TEXT_NO_PAGE = 72194, TEXT_NAME = 71972,
                   TEXT_DROPPED = 77603;
constexpr float WIDTH = 512, HEIGHT = 490, SLOT_SIZE = BK_SLOT_SIZE;
constexpr uint32_t BUTTON_STYLE_CLOSE = 0x1000000, MODEL_STYLES = 0x140, MSG_TICK = 69;
constexpr unsigned ART_PAGE = 0, ART_SIDE = 1, ART_SLOT = 2;

enum : uint32_t
{
    // Child codes need to be unique only under one parent, so the numbering restarts for the book
    // (OPEN_), the page view (PAGE_) and the slot view (SLOTS_).
    OPEN_CLOSE = 0,
    OPEN_MODEL = 1,
    OPEN_SLOTS = 2,
    OPEN_PAGE = 3,
    PAGE_TAKE_OUT = 0,
    PAGE_STRIP = 1,
    PAGE_BODY = 2,
    PAGE_TITLE = 4,
    SLOTS_TEXT = 0,
    SLOTS_STRIP = 1,
    SLOTS_SLOT = 2,
    SLOTS_NAME = 4,
    SLOTS_DROPPED = 5,
    SLOTS_ROWS = 3,
};
enum : uint32_t
{
    // Values overlap between senders: 7 is a put-in from the slot view but a finished drag from
    // the slot, and 10 is a question or a take-out. Receivers therefore test the child code first.
    MSG_ENABLE = 87,          // page view: wparam enabled
    NOTIFY_PAGE_PUT_IN = 7,   // slot view: wparam page (7 or 8)
    NOTIFY_PAGE_GO_TO = 8,    //
    NOTIFY_SLOT_DROPPED = 7,  // page slot: its drag dropped
    NOTIFY_SLOT_ASK = 8,      // page slot: lparam -> uint32_t, the dropped item
    NOTIFY_ASK_DROPPED = 10,  // slot view: lparam -> uint32_t, the dropped item
    NOTIFY_FORGET = 11,       // slot view: the dropped item went
    NOTIFY_TAKE_OUT = 10,     // page view
};

// The end is exclusive. The range is sent by address, so it lives at namespace scope instead of on
// a caller's stack.
const BkTocRange ALL_PAGES = {1, 10, 1}; // pages 1 to 9

void IPageBackground(unsigned frame)
{
    BkArtDraw(frame, ART_PAGE, {0, 0, BK_HALF_WIDTH, BK_BOOK_HEIGHT}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT},
              0);
}

// A hidden or missing frame measures zero, which lets the layouts close up around texts that
// aren't shown.
Vec2 IMeasure(unsigned frame, float width)
{
    return frame && FrameIsShown(frame) ? FrameMeasure(frame, {width, 0}) : Vec2{0, 0};
}

// ---- The page view ------------------------------------------------------------------------------

class CBkOpenPage : public CBkHalf
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // Disables the button alone, so the page's text isn't disabled while a change is pending.
        // Every other message has to reach CBkHalf, which handles the show message.
        if (hdr.msgId != MSG_ENABLE)
            return CBkHalf::OnControlMsg(hdr, wparam, lparam, result);
        *result = 0;
        FrameEnable(Child(PAGE_TAKE_OUT), wparam != 0);
        return true;
    }

    void CreateChildren() override
    {
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, PAGE_TAKE_OUT, TEXT_TAKE_OUT, nullptr);
        BkStripCreate(m_frameId, PAGE_STRIP);
        BkScrollBodyCreate(m_frameId, PAGE_BODY);
        BkTextCreate(m_frameId, PAGE_TITLE, BK_STYLE_TITLE, CTLTEXT_STYLE_CENTER, nullptr);
    }

    void OnFramePaint(const FrameMsgContent&) override { IPageBackground(m_frameId); }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The page number isn't sent, because the book already holds it in m_shownPage.
        if (n.childCode == PAGE_TAKE_OUT && n.notifyId == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, NOTIFY_TAKE_OUT, 0, 0);
    }

    // Margins 8, 20, 20, 24: the title and the header strip at the top, the button at the bottom,
    // the body between.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        // Heights count upwards from the bottom edge, so `top` shrinks and `bottom` grows until
        // the body takes what lies between. The text width is 256 - 20 - 8 = 228; a button 100
        // wide starts at 8 + (228 - 100) / 2 = 72.
        const float x0 = 8, w = BK_HALF_WIDTH - 20 - x0, e = FrameGetTextHeight(m_frameId);
        float top = BK_BOOK_HEIGHT - 24, bottom = 20;
        const unsigned title = Child(PAGE_TITLE);
        const float th = IMeasure(title, w).y;
        FrameSetRect(title, {x0, top - th}, {w, th});
        top = BkStripPlace(Child(PAGE_STRIP), x0, w, top - th) - e / 2;
        const unsigned button = Child(PAGE_TAKE_OUT);
        const Vec2 bs = FrameMeasureUnbounded(button);
        FrameSetRect(button, {x0 + (w - bs.x) / 2, bottom}, bs);
        bottom += bs.y + e / 2;
        // A tall title can use up all the room; the clamp keeps the body's height from going
        // negative.
        FrameSetRect(Child(PAGE_BODY), {x0, bottom}, {w, std::max(0.0f, top - bottom)});
    }

private:
    // Page 0, or a page without info, hides both texts and leaves the background with its strip
    // and button.
    void Show(uintptr_t what) override
    {
        BkPageInfo info = {};
        const bool page = what != 0 && BkUtilGetPageInfo((unsigned)what, &info);
        const unsigned body = Child(PAGE_BODY), title = Child(PAGE_TITLE);
        // The text scrolls back to the top only when the page differs from the last one, so a
        // refresh keeps the reader's place. m_page must therefore be updated after this call.
        if (page && info.body)
            BkScrollBodySet(body, info.body, (unsigned)what != m_page);
        m_page = page ? (unsigned)what : 0;
        const uint16_t* titleText = page ? BkUtilGetPageTitle(info) : nullptr;
        if (titleText)
            CtlTextSetCodedText(title, titleText);
        FrameShow(body, page && info.body);
        FrameShow(title, titleText != nullptr);
        Relayout();
    }

    unsigned m_page = 0;
};

// ---- The page slot ------------------------------------------------------------------------------

// The page slot: the selected page's picture, greyed while the page is neither in the book nor
// offered by a dropped page item; the dropped item can be dragged back out of it.
class CBkPageSlot : public CBkSlot
{
public:
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        BkArtDraw(m_frameId, ART_SLOT, paint.client, {BK_SLOT_SIZE, BK_SLOT_SIZE}, 0);
        BkArtDrawSlotPicture(m_frameId, m_def, paint.client, 1, m_greyed);
    }

    void DragEnded(const FrameDragMsg& msg) override
    {
        // The base call comes first, to remove the drag picture and cursor. A refused drop has
        // zero acceptance, and the item then stays in the slot.
        CBkSlot::DragEnded(msg);
        if (msg.acceptance)
            FrameNotifyParent(m_frameId, NOTIFY_SLOT_DROPPED, 0, 0);
    }

private:
    // Asks up the chain: the slot view passes the pointer on and the book writes m_dropped through
    // it. The answer must arrive before the call returns, since it lands in a local; with no
    // answer the result is BK_NO_ITEM.
    uint32_t Dropped() const
    {
        uint32_t dropped = BK_NO_ITEM;
        FrameNotifyParent(m_frameId, NOTIFY_SLOT_ASK, 0, (uintptr_t)&dropped);
        return dropped;
    }

    // A page whose definition has no picture leaves the slot empty.
    void Page(unsigned page) override
    {
        // Both structures start zeroed, so the contents page or an unknown page counts as not
        // owned and draws no picture.
        BkPageInfo info = {};
        m_def = {};
        if (page != BK_PAGE_TOC && BkUtilGetPageInfo(page, &info))
            m_def = info.def;
        m_greyed = !info.owned && Dropped() == BK_NO_ITEM;
        FrameSetOpacity(m_frameId, m_greyed ? 0.5f : 1.0f);
        FrameClearContent(m_frameId);
    }

    // What can be dragged is the dropped item, not a page the book already holds.
    bool MayDrag() const override { return Dropped() != BK_NO_ITEM; }

    void StartDrag() override
    {
        // Asked again, because the item may have been removed between the press and the move that
        // starts the drag.
        const uint32_t item = Dropped();
        if (item == BK_NO_ITEM)
            return;
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, BK_DRAG_ITEM, &item, sizeof(item));
        // Set only if a picture really opened, so that CloseDragImage doesn't destroy a drag frame
        // that isn't this slot's.
        m_dragImage = GmItemDragImageOpen(item, GM_ITEM_STACK_NONE) != 0;
    }

    BkPageDef m_def = {};
    bool m_greyed = false;
};

// BkSlotProc is needed instead of the plain procedure, as it is what passes the end of a drag to
// DragEnded.
uintptr_t IPageSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return BkSlotProc<CBkPageSlot>(hdr, wparam, lparam);
}

// ---- The page slot view -------------------------------------------------------------------------

class CBkSlotView : public CBkHalf
{
public:
    void CreateChildren() override
    {
        BkBodyCreate(m_frameId, SLOTS_TEXT);
        BkStripCreate(m_frameId, SLOTS_STRIP);
        FrameCreate(m_frameId, 0, SLOTS_SLOT, IPageSlotProc, 0, nullptr);
        BkRowsCreate(m_frameId, SLOTS_ROWS);
        BkTextCreate(m_frameId, SLOTS_NAME, BK_STYLE_NAME, CTLTEXT_STYLE_CENTER,
                     TextEncodeString(TEXT_NAME));
        BkBodyCreate(m_frameId, SLOTS_DROPPED);
        CtlTextMlSetCodedText(Child(SLOTS_TEXT), TextEncodeString(TEXT_NO_PAGE));
        CtlTextMlSetCodedText(Child(SLOTS_DROPPED), TextEncodeString(TEXT_DROPPED));
        // Stays hidden until Show finds a dropped item; meanwhile IMeasure gives it no height.
        FrameShow(Child(SLOTS_DROPPED), false);
    }

    void OnFramePaint(const FrameMsgContent&) override { IPageBackground(m_frameId); }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        uint32_t notifyId = 0;
        uintptr_t page = 0;
        // A row's notification id goes up unchanged, so put-in and go-to reach the book as 7 and 8
        // with the page in wparam.
        if (BkRowsNotify(n, SLOTS_ROWS, &notifyId, &page))
            FrameNotifyParent(m_frameId, notifyId, page, 0);
        else if (n.childCode == SLOTS_SLOT && n.notifyId == NOTIFY_SLOT_ASK && n.lparam)
            FrameNotifyParent(m_frameId, NOTIFY_ASK_DROPPED, 0, n.lparam);
        else if (n.childCode == SLOTS_SLOT && n.notifyId == NOTIFY_SLOT_DROPPED)
            FrameNotifyParent(m_frameId, NOTIFY_FORGET, 0, 0);
    }

    // From the top: the name, the header strip, half a line, the slot centred, half a line; then, 20 in from the
    // left and 10 from the right with 32 kept free at the bottom: the text, the dropped text and
    // the rows.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        // `y` is the bottom edge of the last piece placed and moves down the page. The slot is
        // centred at (256 - 64) / 2 = 96, and the texts are 256 - 10 - 20 = 226 wide.
        const float e = FrameGetTextHeight(m_frameId);
        float y = BK_BOOK_HEIGHT - 24;
        const unsigned name = Child(SLOTS_NAME);
        const float nh = IMeasure(name, BK_HALF_WIDTH).y;
        y -= nh;
        FrameSetRect(name, {0, y}, {BK_HALF_WIDTH, nh});
        y = BkStripPlace(Child(SLOTS_STRIP), 0, BK_HALF_WIDTH, y) - e / 2 - SLOT_SIZE;
        FrameSetRect(Child(SLOTS_SLOT), {(BK_HALF_WIDTH - SLOT_SIZE) / 2, y}, {SLOT_SIZE, SLOT_SIZE});
        const float x0 = 20, w = BK_HALF_WIDTH - 10 - x0;
        for (const uint32_t code : {(uint32_t)SLOTS_TEXT, (uint32_t)SLOTS_DROPPED})
        {
            const unsigned text = Child(code);
            const float th = IMeasure(text, w).y;
            // With y at 200, a text height of 16 and a text 40 high, the next bottom edge is 200 -
            // 8 - 40 = 152. A hidden text still costs the half line.
            y -= e / 2 + th;
            FrameSetRect(text, {x0, std::max(y, 32.0f)}, {w, th});
        }
        y -= e / 2;
        // The rows get what is left above the 32 margin: from y = 112 that is 80, and nothing once
        // y falls below 32.
        FrameSetRect(Child(SLOTS_ROWS), {x0, 32}, {w, std::max(0.0f, y - 32)});
    }

private:
    // The pages of the range a dropped page item offers (all of them when nobody answers); the
    // slot shows the last of them, or the range's first page.
    void Show(uintptr_t what) override
    {
        if (!what)
            return;
        const BkTocRange range = *(const BkTocRange*)what;
        const unsigned rows = Child(SLOTS_ROWS);
        BkRowsClear(rows);
        // Starts at 0, unlike the slot's own question, so that silence (0, offer every page) can
        // be told from an answer of no item (BK_NO_ITEM, offer none).
        uint32_t dropped = 0;
        FrameNotifyParent(m_frameId, NOTIFY_ASK_DROPPED, 0, (uintptr_t)&dropped);
        if (range.first >= range.end)
        {
            LogMsg(LOG_ERROR, "Book: an empty page range %u..%u for the page slot", range.first,
                   range.end);
            return;
        }
        // pageCount includes the contents page, so a book with a count of 6 offers at most pages 1
        // to 5.
        const unsigned end = std::min(range.end, BkContextGet()->pageCount);
        unsigned selected = range.first;
        // For a dropped item of page 4, only page 4 gets a row and becomes the selection. With no
        // item there are no rows and the slot shows the first page, greyed if the book lacks it.
        for (unsigned page = range.first; page < end; ++page)
            if (dropped == 0 ||
                (dropped != BK_NO_ITEM && BkUtilGetPageFromItem(dropped) == (int)page))
            {
                BkRowsAdd(rows, page);
                selected = page;
            }
        FrameSendMsg(Child(SLOTS_SLOT), BK_SLOT_MSG_PAGE, selected, 0);
        const unsigned text = Child(SLOTS_TEXT);
        BkPageInfo info = {};
        if (dropped == BK_NO_ITEM)
            CtlTextMlSetCodedText(text, TextEncodeString(TEXT_NO_PAGE));
        else if (BkUtilGetPageInfo(selected, &info) && info.fourth)
            CtlTextMlSetCodedText(text, info.fourth);
        FrameShow(Child(SLOTS_DROPPED), dropped != BK_NO_ITEM);
        if (const uint16_t* bookName = BkUtilGetBookName())
            CtlTextSetCodedText(Child(SLOTS_NAME), bookName);
        // The texts just set or hidden change the heights that the layout stacks, so it has to run
        // again.
        Relayout();
    }
};

// ---- The opening book ---------------------------------------------------------------------------

class CBkOpeningBook : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case BK_MSG_OPEN:
                // A mask with bits 0, 1 and 4 set gives page 5. With an empty mask, ShowContent
                // below resets the page to 0.
                if (const uint32_t mask = BkContextGet()->pageMask)
                    m_shownPage = BkHighestPage(mask);
                ShowViews();
                ShowContent();
                return true;
            // Updates the content but doesn't swap views; the tick does that once the view has
            // closed.
            case BK_MSG_REFRESH:
                ShowContent();
                return true;
            case BK_MSG_CHANGED:
                ShowAllPages();
                return true;
            // The book registers for this itself because the window's change message carries no
            // item. Forgetting the item withdraws the pages it offered.
            case ITEM_MSG_REMOVE:
            {
                const uint32_t* w = (const uint32_t*)wparam;
                if (w && w[1] == m_dropped)
                {
                    m_dropped = BK_NO_ITEM;
                    ShowAllPages();
                }
                return true;
            }
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        // The art indices used by the paint methods refer to this set, so it is loaded before
        // anything is drawn.
        BkArtLoad(1);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        const unsigned close =
            FrameCreate(m_frameId, BUTTON_STYLE_CLOSE, OPEN_CLOSE, BkButtonProc, 0, nullptr);
        FrameSetDepth(close, 2);
        const unsigned model =
            FrameCreate(m_frameId, MODEL_STYLES, OPEN_MODEL, Ctl3dModelProc, 0, nullptr);
        FrameSetDepth(model, 3);
        Ctl3dModelSetEye(model, {0, 39.5f, 0});
        const Ctl3dModelLight light = {{255, 255, 255}, 0.75f, {1, -1, -1}, {255, 255, 255}, 0.1f};
        Ctl3dModelSetLight(model, light);
        char16_t name[UI_ART_NAME_CHARS];
        Ctl3dModelSetModel(model, UiArtName(MODEL_FILE, name));
        for (const uint32_t host : {(uint32_t)OPEN_SLOTS, (uint32_t)OPEN_PAGE})
        {
            // Each host holds its view under code 0, where Inner looks for it. Both start hidden
            // until the open message picks one.
            const unsigned frame = FrameCreate(m_frameId, 0, host, BkHostProc, 0, nullptr);
            FrameCreate(frame, 0, 0, host == OPEN_SLOTS ? ISlotViewProc : IOpenPageProc, 0, nullptr);
            FrameShow(frame, false);
        }
        FrameRegisterMsg(m_frameId, MSG_TICK);
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);
        FrameSetOpacity(m_frameId, 0);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        // A step of 0.1 adds 0.2, so the book is fully opaque after 0.5 of elapsed time.
        m_fade = std::min(1.0f, m_fade + tick.step / 0.5f);
        FrameSetOpacity(m_frameId, m_fade);
        // Compares the expected state with the context. After page 4 is put in, m_shownPage is 4
        // while the mask is still 0, so the view stays shut until the mask is filled.
        const bool match = (m_shownPage != 0) == (BkContextGet()->pageMask != 0);
        // True for the single tick that begins the reopening. The view is nearly closed then,
        // which hides the swap, and the controls that Restart disabled come back.
        if (BkOpeningTick(&m_opening, tick.step, match))
        {
            ShowViews();
            FrameSendMsg(Inner(OPEN_PAGE), MSG_ENABLE, 1, 0);
            FrameEnable(Inner(OPEN_SLOTS), true);
        }
        Place();
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {WIDTH, HEIGHT}; }

    // Everything is placed by the book's measured size, whatever the window gives it.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        FrameSetRect(Child(OPEN_MODEL), {0, 0}, {WIDTH / 2, HEIGHT});
        Place();
    }

    void OnFramePaint(const FrameMsgContent&) override
    {
        // At position 1 the side art is 512 / 4 = 128 wide and 490 - 40 = 450 high, its full size.
        // Below 0.775 it isn't drawn.
        if (m_place.sideShown)
            BkArtDraw(m_frameId, ART_SIDE,
                      {m_place.sideX, 20, m_place.sideX + m_place.sideWidth, 20 + m_place.sideHeight},
                      {128, 450}, 1);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == OPEN_CLOSE)
        {
            if (n.notifyId == BK_CTL_NOTIFY_CLICK)
                FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
            return;
        }
        if (n.childCode == OPEN_SLOTS)
        {
            switch (n.notifyId)
            {
                case NOTIFY_PAGE_PUT_IN:
                case NOTIFY_PAGE_GO_TO:
                {
                    // A put-in and a go-to are treated alike. The page view is filled while still
                    // hidden, so its content is ready when the tick swaps it in.
                    const unsigned page = (unsigned)n.wparam;
                    Restart();
                    FrameNotifyParent(m_frameId, BK_NOTIFY_PUT_IN, page, 0);
                    m_shownPage = page;
                    if (page)
                        FrameSendMsg(Inner(OPEN_PAGE), BK_HALF_MSG_SHOW, page, 0);
                    else
                        ShowAllPages();
                    return;
                }
                case NOTIFY_ASK_DROPPED:
                    if (n.lparam)
                        *(uint32_t*)n.lparam = m_dropped;
                    return;
                case NOTIFY_FORGET:
                    m_dropped = BK_NO_ITEM;
                    return;
                default:
                    return;
            }
        }
        if (n.childCode == OPEN_PAGE && n.notifyId == NOTIFY_TAKE_OUT)
        {
            Restart();
            // Sent before m_shownPage is cleared, because the request names that page. Setting it
            // to 0 afterwards makes the tick wait for an empty mask.
            FrameNotifyParent(m_frameId, BK_NOTIFY_TAKE_OUT, m_shownPage, 0);
            m_dropped = BK_NO_ITEM;
            m_shownPage = 0;
            ShowAllPages();
        }
    }

    int32_t DropCode(uint32_t item) const { return BkOpeningDropCode(item, m_dropped); }

    void Drop(uint32_t item)
    {
        // Dropping the same item again changes nothing, and an item that belongs to no page is
        // ignored. Another page item replaces the earlier one; only its id is kept and no request
        // is sent.
        if (item == m_dropped || BkUtilGetPageFromItem(item) <= 0)
            return;
        m_dropped = item;
        ShowAllPages();
    }

private:
    static uintptr_t ISlotViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        return UiCtlInstance::FrameProc<CBkSlotView>(hdr, wparam, lparam);
    }
    static uintptr_t IOpenPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        return UiCtlInstance::FrameProc<CBkOpenPage>(hdr, wparam, lparam);
    }

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    unsigned Inner(uint32_t host) const { return FrameGetChild(Child(host), 0); }

    // Goes by the context's mask, not by m_shownPage, so it shows what the book really holds.
    // Calling it with the view open would make the change visible.
    void ShowViews()
    {
        const bool page = BkContextGet()->pageMask != 0;
        FrameShow(Child(OPEN_PAGE), page);
        FrameShow(Child(OPEN_SLOTS), !page);
    }

    // The slot view asks for the dropped item while handling this message, so m_dropped must be up
    // to date before the call.
    void ShowAllPages()
    {
        FrameSendMsg(Inner(OPEN_SLOTS), BK_HALF_MSG_SHOW, (uintptr_t)&ALL_PAGES, 0);
    }

    void ShowContent()
    {
        // The page view needs both a page in the book and an expected page. After a take-out the
        // expected page is 0, so a refresh with the old mask doesn't bring the page back.
        if (BkContextGet()->pageMask != 0 && m_shownPage != 0)
            FrameSendMsg(Inner(OPEN_PAGE), BK_HALF_MSG_SHOW, m_shownPage, 0);
        else
        {
            m_shownPage = 0;
            ShowAllPages();
        }
    }

    // Both views are disabled along with the closing, so no second request can be clicked while
    // the first is pending.
    void Restart()
    {
        Ctl3dModelPlaySequence(Child(OPEN_MODEL), OPEN_SEQUENCE, OPEN_SEQUENCE_FLAGS);
        BkOpeningRestart(&m_opening);
        FrameSendMsg(Inner(OPEN_PAGE), MSG_ENABLE, 0, 0);
        FrameEnable(Inner(OPEN_SLOTS), false);
    }

    void Place()
    {
        // At position 0.375 the host is 192 wide and the inner view is shifted left by 192; the
        // two add up to 384 throughout. The inner view keeps its full size, so its text isn't
        // wrapped anew on each tick.
        m_place = BkOpeningGeometry(m_opening.position, WIDTH, HEIGHT);
        for (const uint32_t host : {(uint32_t)OPEN_SLOTS, (uint32_t)OPEN_PAGE})
        {
            FrameSetRect(Child(host), {m_place.viewX, m_place.viewY},
                         {m_place.viewWidth, m_place.viewHeight});
            FrameSetRect(Inner(host), {-m_place.contentShift, 0}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT});
        }
        FrameSetRect(Child(OPEN_CLOSE), {m_place.closeX, m_place.closeY},
                     {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT});
        FrameClearContent(m_frameId);
    }

    BkOpening m_opening;
    BkOpeningPlace m_place = {};
    // The page item waiting in the slot. This is the single copy; the slot and its view ask for it
    // each time.
    uint32_t m_dropped = BK_NO_ITEM;
    // The page expected after the last request, which may run ahead of the context; 0 stands for
    // the slot view.
    unsigned m_shownPage = 0;
    float m_fade = 0;
};

} // namespace IBkOpeningFile

using namespace IBkOpeningFile;

// BkDropProc catches the drag and drop messages for DropCode and Drop, and hands the rest to the
// ordinary frame procedure.
uintptr_t BkOpeningProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return BkDropProc<CBkOpeningBook>(hdr, wparam, lparam);
}
