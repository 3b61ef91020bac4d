// The book window and the feed that opens it.
#include "Vy/Ui/Book/Book.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

namespace IBkMainFile
{

// Turns item messages into a book window, and that window's notifications into item requests. The
// feed sits in the game view, finds or creates the window under BK_WINDOW_CODE and sends it an
// item and a sound. The window fills the shared BkContext and hosts one child, code 0, whose
// procedure depends on the book's kind. Later item messages refresh that child or close the
// window, and the child's clicks and drops come back through OnFrameNotify. The context must exist
// before Open runs, so its lifetime is tied to the window frame's create and destroy.
constexpr uint32_t MSG_PREF_FLAG = 0x10000141;
constexpr uint32_t KEY_CLOSE = OS_KEY_ESCAPE;
constexpr uint32_t BOOK_STYLES = 0x200, BOARD_STYLES = 0x20, WINDOW_STYLES = 0x20;
constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

BkSoundProc s_soundForTests = nullptr;

// A test procedure, when set, replaces playback entirely. Otherwise the returned handle is closed
// at once, since nothing here follows or stops the sound.
void ISound(uint32_t fileId)
{
    if (s_soundForTests)
        return s_soundForTests(fileId);
    char16_t name[UI_ART_NAME_CHARS];
    HandleCloseSafe(UiPlaySound(UiArtName(fileId, name), false));
}

class CBkMain : public UiCtlInstance
{
public:
    // The item messages carry a pointer to 32-bit words in wparam, so each case that reads words
    // checks the pointer first.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uint32_t* w = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case BK_MSG_OPEN:
                if (w)
                    Open(w[0], true, w[1]);
                return true;
            case ITEM_MSG_ADD:
                SendBook(BK_MSG_CHANGED);
                return true;
            case ITEM_MSG_REMOVE:
                // Word 1 is the removed item. Losing the open book itself closes the window; any
                // other removal may be a loose page, so the child is told to look again.
                if (w && BkContextGet()->item == w[1])
                    Close();
                else
                    SendBook(BK_MSG_CHANGED);
                return true;
            case ITEM_MSG_BOOK_CLOSE:
                if (w && w[0])
                    ISound(w[0]);
                Close();
                return true;
            case ITEM_MSG_CHANGED:
                // Toggle is false here: with true, a change to the book on show would close it
                // instead of refreshing it.
                if (w && w[0] == BkContextGet()->item)
                    Open(w[0], false, 0);
                return true;
            case MSG_PREF_FLAG:
                // Escape closes the book unless the preference leaves it to the gamepad.
                if (wparam == UI_DLG_PREF_GAMEPAD_CLOSE_ONLY)
                    UiCtlDlgUpdateCloseKeysFor(m_frameId, true, true);
                return true;
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        if (BkContextExists())
        {
            LogMsg(LOG_ERROR, "Book: a second book window replaces the first one's book");
            BkContextDestroy();
        }
        BkContextCreate();
        for (uint32_t msg :
             {(uint32_t)ITEM_MSG_ADD, (uint32_t)ITEM_MSG_REMOVE, (uint32_t)ITEM_MSG_BOOK_CLOSE,
              (uint32_t)ITEM_MSG_CHANGED, MSG_PREF_FLAG})
            FrameRegisterMsg(m_frameId, msg);
        UiCtlDlgUpdateCloseKeysFor(m_frameId, true, true);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    }

    void OnFrameDestroy() override
    {
        // Mirrors OnFrameCreate: the art and the context are shared by the book's frames, so they
        // go with the window rather than with the child, which Open may replace.
        BkArtFree();
        BkContextDestroy();
    }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        if (key.key == KEY_CLOSE)
            Close();
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (const unsigned book = FrameGetChild(m_frameId, 0))
            FrameSetRect(book, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The window has no size of its own. Before Open has made the child it measures zero,
        // which is why the feed sends the open message before it measures.
        const unsigned book = FrameGetChild(m_frameId, 0);
        msg->result = book ? FrameMeasureUnbounded(book) : Vec2{0, 0};
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != 0)
            return;
        const BkContext* context = BkContextGet();
        const unsigned page = (unsigned)n.wparam;
        switch (n.notifyId)
        {
            case BK_NOTIFY_CLOSE:
                Close();
                return;
            case BK_NOTIFY_ACTION:
                ItemCliSendBookItem(context->item);
                return;
            case BK_NOTIFY_TAKE_OUT:
                // Pages count from 1 and the book's slots from 0, so page 3 is requested as slot
                // 2.
                if (PageOk(page))
                    ItemCliRequestMoveItem(context->item, page - 1, -1, NO_SLOT);
                return;
            case BK_NOTIFY_PUT_IN:
                if (!PageOk(page))
                    return;
                // An answer of 0 means there is no loose item for this page, and no request goes
                // out.
                if (const uint32_t loose = BkUtilGetLoosePageItem(page))
                    ItemCliRequestBookInsert(context->item, loose, page - 1);
                return;
            default:
                return;
        }
    }

private:
    // The contents page has no slot, and pageCount includes it: with a count of 10, pages 1 to 9
    // pass and page 10 is logged and refused.
    static bool PageOk(unsigned page)
    {
        const BkContext* context = BkContextGet();
        if (page == BK_PAGE_TOC || page >= context->pageCount || page > BK_PAGES_MAX)
        {
            LogMsg(LOG_ERROR, "Book: a request for page %u of %u", page, context->pageCount);
            return false;
        }
        return true;
    }

    void SendBook(uint32_t msg)
    {
        if (const unsigned book = FrameGetChild(m_frameId, 0))
            FrameSendMsg(book, msg, 0, 0);
    }

    void Close() { FrameDestroy(m_frameId); }

    // With `toggle`, asking for the item already on show closes the window; without it the same
    // item is read again and refreshed.
    void Open(uint32_t item, bool toggle, uint32_t sound)
    {
        BkContext* context = BkContextGet();
        // Read before BkContextFill, because both the toggle test and the failure branch need to
        // know what was on show until now.
        const bool shown = context->book != BK_NO_BOOK;
        if (toggle && shown && item == context->item)
            return Close();
        if (sound)
            ISound(sound);
        // If the fill fails, a window that showed nothing yet is closed, while one with a book
        // stays open.
        if (!BkContextFill(item))
        {
            if (!shown)
                Close();
            return;
        }
        // The global qualifier is needed: inside this class the plain name finds the FrameProc
        // template of UiCtlInstance.
        const ::FrameProc proc = BkKindProc(context->kind);
        const bool refresh = !toggle;
        unsigned book = FrameGetChild(m_frameId, 0);
        // A frame's procedure is given at creation, so a book of another kind needs a new child;
        // the same kind reuses the old one.
        if (book && (m_bookKind != context->kind))
        {
            FrameDestroy(book);
            book = 0;
        }
        if (!book)
        {
            m_bookKind = context->kind;
            book = FrameCreate(m_frameId, BOOK_STYLES | (context->kind == 2 ? BOARD_STYLES : 0), 0,
                               proc, 0, u"BookFrame");
            // A new child gets the open message even on a refresh, as it has no earlier state to
            // refresh.
            FrameSendMsg(book, BK_MSG_OPEN, 0, 0);
        }
        else
            FrameSendMsg(book, refresh ? BK_MSG_REFRESH : BK_MSG_OPEN, 0, 0);
    }

    uint32_t m_bookKind = BK_KINDS;
};

class CBkFeed : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != ITEM_MSG_BOOK_OPEN)
            return false;
        const uint32_t* w = (const uint32_t*)wparam;
        const unsigned view = FrameGetParent(m_frameId);
        if (!w || !view)
            return true;
        unsigned window = FrameGetChild(view, BK_WINDOW_CODE);
        const bool created = !window;
        if (created)
            window = FrameCreate(view, WINDOW_STYLES, BK_WINDOW_CODE, BkMainProc, 0, u"Book");
        if (!window)
            return true;
        // Passes on the item and the sound. The window treats this as a toggle, so a second
        // message for the same item closes it.
        const uint32_t words[2] = {w[0], w[1]};
        FrameSendMsg(window, BK_MSG_OPEN, (uintptr_t)words, 0);
        // Opening can destroy the window when the book can't be filled, hence the validity check.
        // An existing window keeps its place. In a 1024 by 768 view, a 512 by 490 book lands at
        // 256, 139.
        if (created && FrameIsValid(window))
        {
            // The book sits in the middle of the game view.
            const Rect r = FrameGetRect(view);
            const Vec2 size = FrameMeasureUnbounded(window);
            FrameSetRect(window, {(r.x1 - r.x0 - size.x) / 2, (r.y1 - r.y0 - size.y) / 2}, size);
        }
        return true;
    }

    void OnFrameCreate(uintptr_t) override { FrameRegisterMsg(m_frameId, ITEM_MSG_BOOK_OPEN); }
};

} // namespace IBkMainFile

using namespace IBkMainFile;

uintptr_t BkMainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkMain>(hdr, wparam, lparam);
}

uintptr_t BkFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkFeed>(hdr, wparam, lparam);
}

::FrameProc BkKindProc(uint32_t kind)
{
    // Kind 0 and any unlisted kind fall back to the ordinary book.
    switch (kind)
    {
        case 1: return BkOpeningProc;
        case 2: return BkBoardProc;
        case 3: return BkSingleProc;
        default: return BkBookProc;
    }
}

// Passing null brings back real playback.
void BkSetSoundProcForTests(BkSoundProc proc)
{
    s_soundForTests = proc;
}

void BkPlaySound(uint32_t fileId)
{
    ISound(fileId);
}
