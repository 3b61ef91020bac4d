// The notice blurb and its rows.
#include "Vy/Ui/Hud/GmNoticeBlurb.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPlace.h"
#include "Vy/Ui/UiStart.h"

#include "Vy/Char/CharCli.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Collects notices as rows of a list and shows them when the parent queue gives the blurb its
// turn. Add puts a notice in the list; the blurb then shows itself if it is already active, or
// asks to be queued again. Show and FadeOut drive opacity with two timers, whose expiry tells the
// queue to move on. The dismissed flag, sound flag and row count carry state from one notice to
// the next.
constexpr uint32_t LIST_STYLES = 0x4280;
constexpr uint32_t NOTICE_TEXT_STYLES = 0x200, BULLET_STYLES = 0x300;
constexpr uint32_t TEXT_STYLE_HEADING = 8, TEXT_STYLE_LINE = 7;
constexpr uint32_t TEXTML_MSG_TEXT_COLOR = 92;
constexpr uint32_t LIST_MSG_CLEAR = 84, LIST_MSG_EMPTY = 91;
constexpr uint32_t BULLET_PLACE = 148, TEXT_PLACE = 96;
constexpr uint32_t TIP_SKIN_PARAM = 1;

// The lambdas capture nothing, which is what lets them convert to the table's plain function
// pointers.
const GmNoticeWorld REAL_NOTICE_WORLD = {
    [](unsigned* cursor, GmNotice* out) {
        CharTextListEntry entry = {};
        if (!CharCliTextListEnum(cursor, &entry))
            return false;
        *out = {(const uint16_t*)entry.text, entry.value};
        return true;
    },
    [] {
        char16_t name[UI_ART_NAME_CHARS];
        // Nothing here needs the sound after starting it, so its handle is closed at once.
        HandleCloseSafe(UiPlaySound(UiArtName(GM_NOTICE_SOUND, name), false));
    },
};

const GmNoticeWorld* s_noticeWorld = nullptr;

const GmNoticeWorld& INoticeWorld()
{
    // Chosen at each call, so GmNoticeSetWorld also affects blurbs that already exist.
    return s_noticeWorld ? *s_noticeWorld : REAL_NOTICE_WORLD;
}

// A text worth showing: a coded string that is not empty.
bool INoticeHasText(const uint16_t* coded)
{
    // Tests the pointer first, then the first 16-bit unit, so a null text counts as empty.
    return coded && coded[0];
}

class CNoticeRow : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // A shallow copy: flags and pointer are taken, but the text still belongs to whoever
        // supplied the notice.
        const GmNotice notice = *(const GmNotice*)createParam;
        m_heading = (notice.flags & GM_NOTICE_FLAG_HEADING) != 0;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const CtlTextMlCreateParam text = {notice.codedText};
        if (const unsigned child =
                FrameCreate(m_frameId, NOTICE_TEXT_STYLES, GM_NOTICE_ROW_CHILD_TEXT, CtlTextMlProc, (uintptr_t)&text, nullptr))
        {
            FrameSetMouseFlags(child, 0, FRAME_MOUSE_ALL);
            FrameSetTextStyle(child, m_heading ? TEXT_STYLE_HEADING : TEXT_STYLE_LINE);
            if (m_heading)
                FrameSendMsg(child, TEXTML_MSG_TEXT_COLOR, GM_NOTICE_HEADING_COLOR, 0);
        }
        // A heading gets no bullet frame at all. That is how it ignores GM_NOTICE_ROW_MSG_BULLET
        // later, even as the first row of a long list.
        if (!m_heading)
            if (const unsigned bullet = FrameCreate(m_frameId, BULLET_STYLES, GM_NOTICE_ROW_CHILD_BULLET,
                                                    UiCtlBulletFrameProc, 0, nullptr))
                FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, 0, 0);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_NOTICE_ROW_MSG_BULLET)
            return false;
        if (const unsigned bullet = FrameGetChild(m_frameId, GM_NOTICE_ROW_CHILD_BULLET))
        {
            FrameShow(bullet, wparam != 0);
            // A hidden bullet takes no width in OnFrameMeasure, so the row has to be laid out
            // again.
            FrameRequestLayout(m_frameId);
        }
        return true;
    }

    void OnFrameQueryRect(Rect* insets) override { *insets = {0, 2, 0, 2}; }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        Rect margins = {0, 0, l.clientWidth, l.clientHeight};
        FrameMarginsParams params = {};
        const unsigned bullet = FrameGetChild(m_frameId, GM_NOTICE_ROW_CHILD_BULLET);
        // Skips a hidden bullet just as OnFrameMeasure does; the two tests must stay alike for the
        // measured size to fit the layout.
        if (bullet && FrameIsShown(bullet))
            FramePlaceInMargins(bullet, BULLET_PLACE, &margins, &params);
        if (const unsigned text = FrameGetChild(m_frameId, GM_NOTICE_ROW_CHILD_TEXT))
        {
            params = {};
            FramePlaceInMargins(text, TEXT_PLACE, &margins, &params);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        // The bullet beside the text, the text in what is left of the width.
        Vec2 bulletSize = {0, 0};
        const unsigned bullet = FrameGetChild(m_frameId, GM_NOTICE_ROW_CHILD_BULLET);
        if (bullet && FrameIsShown(bullet))
            bulletSize = FrameMeasureUnbounded(bullet);
        Vec2 textSize = {0, 0};
        if (const unsigned text = FrameGetChild(m_frameId, GM_NOTICE_ROW_CHILD_TEXT))
            textSize = FrameMeasure(text, {std::max(m->availableWidth - bulletSize.x, 1.0f), 0});
        m->result = {bulletSize.x + textSize.x, std::max(bulletSize.y, textSize.y)};
    }

private:
    bool m_heading = false;
};

class CNoticeBlurb : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        if (const unsigned list = FrameCreate(m_frameId, LIST_STYLES, GM_NOTICE_CHILD_LIST, CtlFrameListProc, 0, nullptr))
            FrameSetMouseFlags(list, 0, FRAME_MOUSE_ALL);
        FrameAddClass(m_frameId, UiCtlTipFrameProc, TIP_SKIN_PARAM);
        FrameRegisterMsg(m_frameId, GM_NOTICE_MSG_ADD);
        FrameRegisterMsg(m_frameId, GM_NOTICE_MSG_DISMISS);
        unsigned cursor = 0;
        GmNotice notice = {};
        bool any = false;
        // The |= calls Add for each notice; a short-circuit || would stop adding after the first
        // success. Notices that Add refuses do not count, so a list of only empty texts also hides
        // the blurb.
        while (INoticeWorld().enumNotices(&cursor, &notice))
            any |= Add(notice);
        if (!any)
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE, 0, 0);
        // Stays invisible until Show fades it in on activation.
        FrameSetOpacity(m_frameId, 0);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case GM_NOTICE_MSG_ADD:
            {
                if (!wparam)
                    return true;
                const uintptr_t* words = (const uintptr_t*)wparam;
                // A refused notice leaves both the queue and the running timers as they were.
                if (!Add({(const uint16_t*)words[0], (uint32_t)words[1]}))
                    return true;
                // An active blurb restarts its time on screen and plays the sound only if Add
                // began a new list. One that is not active sets the sound flag itself, so it is
                // heard on its next turn even when older rows remain.
                if (Query(UI_QUEUE_NOTIFY_IS_ACTIVE))
                    Show();
                else
                {
                    m_soundDue = true;
                    FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);
                }
                return true;
            }
            case GM_NOTICE_MSG_DISMISS:
                // The rows are not cleared here, so they stay readable during the fade; the next
                // Add clears them.
                m_dismissed = true;
                FadeOut();
                FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
                return true;
            case UI_QUEUE_ITEM_ACTIVATED:
                Show();
                return true;
            case UI_QUEUE_ITEM_DEQUEUED:
                // The sender may pass no place for an answer. LEAVE is not sent on this path,
                // unlike on dismissal and when the show timer ends.
                if (lparam)
                    *(uint32_t*)lparam = 0;
                FadeOut();
                return true;
            default: return false;
        }
    }

    void OnFrameCloseQuery(uintptr_t* veto) override
    {
        // Sets the veto and hides instead, so the blurb can come back for a later notice.
        if (veto)
            *veto = 1;
        HideNow();
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT && (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) && mouse.value)
            HideNow();
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        if (t.timerId == GM_NOTICE_TIMER_SHOW)
        {
            // FadeOut stops the show timer before starting the fade timer, so this branch needs no
            // kill of its own.
            FadeOut();
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_LEAVE, 0, 0);
        }
        else if (t.timerId == GM_NOTICE_TIMER_FADE)
        {
            // Nothing else on this path stops the timer, so it is killed here.
            FrameKillTimer(m_frameId, GM_NOTICE_TIMER_FADE);
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE_ONLY, 0, 0);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (const unsigned list = List())
            FrameSetRect(list, {0, 0}, {l.clientWidth, l.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const unsigned list = List();
        // Width is capped at 500: 640 available measures the list at 500, 320 at 320.
        m->result = list ? FrameMeasure(list, {std::min(m->availableWidth, GM_NOTICE_WIDTH), 0}) : Vec2{0, 0};
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, GM_NOTICE_CHILD_LIST); }

    bool Query(uint32_t notify) const
    {
        // Starts at 0, so a parent that writes no answer counts as a no.
        uint32_t answer = 0;
        FrameNotifyParent(m_frameId, notify, 0, (uintptr_t)&answer);
        return answer != 0;
    }

    // A notice joins the list (or starts a new one); false for a notice without text.
    bool Add(const GmNotice& notice)
    {
        if (!INoticeHasText(notice.codedText))
        {
            LogMsg(LOG_ERROR, "Notice blurb: a notice without text (flags 0x%x) is not shown", notice.flags);
            return false;
        }
        const unsigned list = List();
        if (!list)
            return false;
        if (m_dismissed || (notice.flags & GM_NOTICE_FLAG_BATCH))
        {
            // Used up by the first notice after a dismissal; left set, it would make each later
            // notice wipe the list again.
            m_dismissed = false;
            FrameSendMsg(list, LIST_MSG_CLEAR, 0, 0);
            m_rows = 0;
        }
        // Covers the first notice ever as well as the first after either kind of clear. It must
        // come after the reset above and before the count below.
        if (m_rows == 0)
            m_soundDue = true;
        // Codes keep rising when the list is cleared, so a new list does not reuse the codes of
        // the old one.
        CtlFrameListCreateItem(list, 0, m_nextCode++, GmNoticeRowProc, (uintptr_t)&notice);
        ++m_rows;
        // Later lines come with their bullet; the first shows its own only once it has company.
        uint32_t first = 0;
        // Runs after each addition: with one row the first is told 0 and hides its bullet; when a
        // second joins it is told 1. The first row is asked of the list because its code is not
        // fixed.
        if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &first))
            if (const unsigned row = CtlFrameListGetItemFrameId(list, first))
                FrameSendMsg(row, GM_NOTICE_ROW_MSG_BULLET, m_rows > 1 ? 1 : 0, 0);
        FrameRequestLayout(m_frameId);
        return true;
    }

    void StopTimers()
    {
        FrameKillTimer(m_frameId, GM_NOTICE_TIMER_SHOW);
        FrameKillTimer(m_frameId, GM_NOTICE_TIMER_FADE);
    }

    void Show()
    {
        // A fade timer left from an earlier FadeOut would otherwise hide the blurb soon after it
        // reappeared.
        StopTimers();
        FrameFadeOpacity(m_frameId, 0, 1, GM_NOTICE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // Counted from the start of the fade-in: full opacity comes at 1 second, the fade-out
        // starts at 21 and the queue is told to hide at 22.
        FrameSetTimer(m_frameId, GM_NOTICE_TIMER_SHOW, GM_NOTICE_SHOW_SECONDS);
        if (m_soundDue)
        {
            // Cleared before playing, so showing the same list again is silent until Add or a
            // requeue sets the flag.
            m_soundDue = false;
            INoticeWorld().playSound();
        }
        FrameActivatePopup(m_frameId);
    }

    void FadeOut()
    {
        StopTimers();
        FrameFadeOpacity(m_frameId, 1, 0, GM_NOTICE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // Lasts as long as the fade, so the hide notice goes out when the fade is due to end.
        FrameSetTimer(m_frameId, GM_NOTICE_TIMER_FADE, GM_NOTICE_FADE_SECONDS);
    }

    void HideNow()
    {
        // Without this, a pending timer would still send its own queue notice after the blurb is
        // hidden.
        StopTimers();
        FrameSetOpacity(m_frameId, 0);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE, 0, 0);
    }

    bool m_dismissed = false;
    bool m_soundDue = false;
    // Rows added since the last clear; refused notices are not counted.
    unsigned m_rows = 0;
    uint32_t m_nextCode = 0;
};

} // namespace

void GmNoticeSetWorld(const GmNoticeWorld* world)
{
    // Keeps the pointer, so the table must stay alive until it is replaced.
    s_noticeWorld = world;
}

uintptr_t GmNoticeBlurbProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CNoticeBlurb>(hdr, wparam, lparam);
}

uintptr_t GmNoticeRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CNoticeRow>(hdr, wparam, lparam);
}
