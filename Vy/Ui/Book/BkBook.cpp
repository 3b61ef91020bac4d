// The page-turning book (book kind 0): two sheets, one resting and one turning over it, each a
// spread of two page halves or of the two contents halves, with a close and a contents button
// hanging off the book. The turn itself is BkTurn's.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Time.h"

namespace IBkBookFile
{

// Shows a book through two full-size sheet frames that trade the roles of resting page and turning
// page. Mouse input, contents jumps and ticks change one BkTurn state; Sheets() then carries it to
// the frames, sending a page when the sheet's page differs or a reload is forced, and the
// placement on each call. Opening and refreshing must take the page count from the shared context
// before they reload the sheets. Requests to close, act, put in or take out go up to the parent as
// notifications, while page jumps stay inside.
constexpr uint32_t CURSOR_ART = 134684; // the book's own pointer
constexpr FrameCursorHotSpot CURSOR_HOT_SPOT = {7, 14};
constexpr uint32_t BUTTON_STYLE_CLOSE = 0x1000000, BUTTON_STYLE_CONTENTS = 0x2000000;
constexpr uint32_t MSG_TICK = 69;
enum : uint32_t
{
    CHILD_SHEET_A = 0,
    CHILD_SHEET_B = 1,
    CHILD_CLOSE = 2,
    CHILD_CONTENTS = 3,
};

class CBkBook : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case BK_MSG_OPEN:
                m_turn.pageCount = (int)BkContextGet()->pageCount;
                BkTurnJump(&m_turn, 0);
                Sheets(true);
                return true;
            case BK_MSG_REFRESH:
                m_turn.pageCount = (int)BkContextGet()->pageCount;
                // With a page count of 5 the valid pages are 0 to 4, so a refresh that shrinks the
                // book below the front page goes back to page 0. Otherwise the reader keeps the
                // place.
                if (m_turn.pageFront >= m_turn.pageCount)
                    BkTurnJump(&m_turn, 0);
                Sheets(true);
                return true;
            case BK_MSG_CHANGED:
                Sheets(true);
                return true;
            // Hands out the address of the live turn state, not a copy; it is valid only while
            // this control exists. BkBookGetTurn() is built on it.
            case BK_BOOK_MSG_TURN:
                *result = (uintptr_t)&m_turn;
                return true;
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        BkArtLoad(0);
        m_turn.sound = BkPlaySound;
        FrameCreate(m_frameId, 0, CHILD_SHEET_A, BkSheetProc, 0, nullptr);
        FrameCreate(m_frameId, 0, CHILD_SHEET_B, BkSheetProc, 0, nullptr);
        FrameSetDepth(FrameGetChild(m_frameId, CHILD_SHEET_B), -1);
        for (const uint32_t code : {(uint32_t)CHILD_CLOSE, (uint32_t)CHILD_CONTENTS})
        {
            const unsigned button = FrameCreate(
                m_frameId, code == CHILD_CLOSE ? BUTTON_STYLE_CLOSE : BUTTON_STYLE_CONTENTS, code,
                BkButtonProc, 0, nullptr);
            FrameSetDepth(button, 1);
        }
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
        // The mouse handlers and the contents jumps only change m_turn; OnFrameTick() is what
        // moves the result on to the sheets, so the book needs this registration.
        FrameRegisterMsg(m_frameId, MSG_TICK);
        char16_t cursor[UI_ART_NAME_CHARS];
        FrameSetCursorArt(m_frameId, UiArtName(CURSOR_ART, cursor), CURSOR_HOT_SPOT);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        // The turn advances first so that the sheets are placed at this tick's position, not the
        // last one's.
        BkTurnTick(&m_turn, tick.step);
        Sheets(false);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {BK_BOOK_WIDTH, BK_BOOK_HEIGHT};
    }

    void OnFrameLayout(const FrameMsgLayout&) override
    {
        for (const uint32_t code : {(uint32_t)CHILD_SHEET_A, (uint32_t)CHILD_SHEET_B})
            FrameSetRect(FrameGetChild(m_frameId, code), {0, 0}, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
        FrameSetRect(FrameGetChild(m_frameId, CHILD_CLOSE), {506, 380},
                     {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT});
        FrameSetRect(FrameGetChild(m_frameId, CHILD_CONTENTS), {-58, 380},
                     {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT});
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            BkTurnPress(&m_turn, mouse.x, mouse.y, TimeGetMs());
    }
    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        // A move is a drag only while the left button is held, read here from the mask of held
        // buttons; press and release test the one button that changed.
        if (mouse.buttonState & FRAME_MOUSE_LEFT)
            BkTurnDrag(&m_turn, mouse.x);
    }
    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            BkTurnRelease(&m_turn, mouse.x, mouse.y, TimeGetMs());
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case CHILD_CLOSE:
                if (n.notifyId == BK_CTL_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
                return;
            case CHILD_CONTENTS:
                if (n.notifyId == BK_CTL_NOTIFY_CLICK)
                    BkTurnGoToFromContents(&m_turn, 0);
                return;
            case CHILD_SHEET_A:
            case CHILD_SHEET_B:
                break;
            default:
                return;
        }
        switch (n.notifyId)
        {
            case BK_SHEET_NOTIFY_ACTION:
                FrameNotifyParent(m_frameId, BK_NOTIFY_ACTION, 0, 0);
                return;
            case BK_SHEET_NOTIFY_PUT_IN:
            case BK_SHEET_NOTIFY_TOC_PUT_IN:
                FrameNotifyParent(m_frameId, BK_NOTIFY_PUT_IN, n.wparam, 0);
                return;
            case BK_SHEET_NOTIFY_TAKE_OUT:
                // The page is the one last sent to the notifying sheet. The switch above lets only
                // child codes 0 and 1 through to here, which keeps the index inside the array.
                FrameNotifyParent(m_frameId, BK_NOTIFY_TAKE_OUT,
                                  (uintptr_t)m_sheetPage[n.childCode], 0);
                return;
            case BK_SHEET_NOTIFY_GO_TO:
                BkTurnGoToFromContents(&m_turn, (int)n.wparam);
                return;
            default:
                return;
        }
    }

    BkTurn m_turn;

private:
    // The sheet already showing a page keeps it; the front sheet lies beneath the turning one.
    void Sheets(bool reload)
    {
        const int want[2] = {m_turn.pageFront, m_turn.turningPage}; // front, turning
        int sheetOf[2] = {-1, -1};
        // Match roles to sheets that already hold the wanted page, the turning role first. If A
        // holds 2 and B holds 3 while the front wants 3 and the turning page is 2, turning keeps A
        // and front keeps B, so neither reloads. One sheet can't serve both roles, and a wanted
        // page of -1 matches nothing.
        for (unsigned role : {1u, 0u})
            for (unsigned s = 0; s < 2; ++s)
                if (sheetOf[role] < 0 && sheetOf[1 - role] != (int)s && want[role] >= 0 &&
                    m_sheetPage[s] == want[role])
                    sheetOf[role] = (int)s;
        // A role without a match takes the sheet the other role doesn't have. When neither
        // matched, front gets sheet A and turning then gets B.
        for (unsigned role : {0u, 1u})
            if (sheetOf[role] < 0)
                sheetOf[role] = sheetOf[1 - role] == 0 ? 1 : 0;
        for (unsigned role : {0u, 1u})
        {
            const unsigned s = (unsigned)sheetOf[role];
            const unsigned sheet = FrameGetChild(m_frameId, s);
            if (!sheet)
                continue;
            const bool front = role == 0;
            FrameSetDepth(sheet, front ? -1 : 0);
            // A reload sends the page even when its number is unchanged, because the facts behind
            // it may differ.
            if (reload || m_sheetPage[s] != want[role])
            {
                m_sheetPage[s] = want[role];
                // The cast through intptr_t keeps the sign, so a role without a page arrives as
                // -1.
                FrameSendMsg(sheet, BK_SHEET_MSG_PAGE, (uintptr_t)(intptr_t)want[role], 0);
            }
            // The state is a local, so the sheet has to use it while the message is being handled
            // and must not keep the pointer.
            const BkSheetState state = {m_turn.position, front, m_turn.direction};
            FrameSendMsg(sheet, BK_SHEET_MSG_PLACE, (uintptr_t)&state, 0);
        }
    }

    int m_sheetPage[2] = {-1, -1};
};

} // namespace IBkBookFile

using namespace IBkBookFile;

uintptr_t BkBookProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkBook>(hdr, wparam, lparam);
}

BkTurn* BkBookGetTurn(unsigned bookFrame)
{
    return bookFrame ? (BkTurn*)FrameSendMsg(bookFrame, BK_BOOK_MSG_TURN, 0, 0) : nullptr;
}
