// The automated tournament window: its two pages, the instance choice and the party list refresh.
#include "Vy/Ui/AutoTourn/AtnLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>

namespace atn
{

// Runs the tournament window: one frame with a list page and a party view that share the same
// client area, of which SetPage shows one. The pages report button presses and choices as
// notifications, and OnNotify turns these into page changes or messages sent back down. The shown
// page, the tournament and the instance are kept here and decide what a timer tick or a registered
// message refreshes. ShowParties has to give the view its tournament before its instance and sort,
// and both before a rebuild. The free functions at the top serve the pages as well.
float PlaceButtons(unsigned left, unsigned right, float width, float height)
{
    // x walks left from the right edge. With width 500, a right button measuring 90 is widened to
    // 120 and put at 380, and a left one measuring 150 goes to 230. Hidden buttons take no room,
    // so the left one moves to the edge when the right one is hidden.
    float x = width, tallest = 0;
    for (const unsigned button : {right, left})
    {
        if (!button || !FrameIsShown(button))
            continue;
        const Vec2 size = FrameMeasure(button, {width, height});
        const float w = std::max(size.x, BUTTON_MIN_WIDTH);
        x -= w;
        FrameSetRect(button, {std::max(x, 0.0f), 0}, {w, size.y});
        tallest = std::max(tallest, size.y);
    }
    return tallest;
}

unsigned FramedView(unsigned parent, uint32_t code, FrameProc pageProc)
{
    // The creation data lives on this stack frame, so it is readable only while FrameCreate runs.
    const CtlViewCreate page = {0, pageProc, 0};
    return FrameCreate(parent, VIEW_STYLES, code, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
}

bool Tournament(uint32_t id, AtnTourn* out)
{
    // Id 0 is refused before the source is asked, and *out then keeps what the caller put there.
    if (id && AtnSourceGet().tournament(id, out))
        return true;
    LogMsg(LOG_DEBUG, "Tournament window: tournament %u is gone", id);
    return false;
}

} // namespace atn

using namespace atn;

namespace
{

constexpr uint32_t TIMER_REFRESH = 0;
constexpr uint32_t TEXT_UNTITLED = 63120;

// The party view holds its own copy of the tournament and instance, so both are changed together,
// in ShowParties.
class CAtnMain : public CtlInstance<CAtnMain>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        FrameCreate(m_frameId, 0, ATN_CHILD_LIST_PAGE, ListPageProc, 0, nullptr);
        FrameCreate(m_frameId, 0, ATN_CHILD_PARTY_VIEW, PartyViewProc, 0, nullptr);
        const uint32_t* agent = (const uint32_t*)createParam;
        // createParam may be null or name an agent that is no longer valid; either way, and also
        // for an agent without a name, the title falls back to TEXT_UNTITLED.
        const uint16_t* name = agent && AgentIsValid(*agent) ? CharCliAgentGetName(*agent) : nullptr;
        FrameSetTitle(m_frameId, name ? name : TextEncodeString(TEXT_UNTITLED));
        for (const uint32_t msg : {0x10000116u, 0x10000160u, 0x10000161u, (uint32_t)ATN_MSG_IS_SHOWN})
            FrameRegisterMsg(m_frameId, msg);
        FrameBroadcastMsg(ATN_MSG_WINDOW_OPEN, 1, 0);
        // Comes last because it shows, hides and messages both pages, which must exist by then.
        ShowList();
    }

    void OnDestroy() { FrameBroadcastMsg(ATN_MSG_WINDOW_OPEN, 0, 0); }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // Only the list page is measured, even while the party view is shown, so the window's size
        // does not follow the page. An empty measure leaves the result as it came.
        const Vec2 list = FrameMeasure(Page(ATN_CHILD_LIST_PAGE), {msg->availableWidth, msg->availableHeight});
        if (list.x > 0 || list.y > 0)
            msg->result = list;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // The hidden page is laid out too, so SetPage only has to switch visibility.
                for (const uint32_t code : {ATN_CHILD_PARTY_VIEW, ATN_CHILD_LIST_PAGE})
                    FrameSetRect(Page(code), {0, 0}, {l.clientWidth, l.clientHeight});
                return false;
            }
            case FRAME_MSG_TIMER:
                if (((const FrameMsgTimer*)wparam)->timerId == TIMER_REFRESH)
                {
                    if (m_page == ATN_PAGE_PARTIES)
                        Request();
                    RestartTimer();
                }
                return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case ATN_MSG_SHOW_PARTIES:
                if (wparam)
                {
                    ShowParties(*(const uint32_t*)wparam, 0);
                    // ShowParties falls back to the list for a tournament that is gone, hence the
                    // test. Hiding Back also makes the view ask to close, not to go back, if its
                    // tournament disappears later.
                    if (m_page == ATN_PAGE_PARTIES)
                        FrameSendMsg(Page(ATN_CHILD_PARTY_VIEW), VIEW_MSG_BACK_SHOWN, 0, 0);
                }
                *result = 0;
                return true;
            case ATN_MSG_IS_SHOWN:
                if (lparam)
                    *(uint32_t*)lparam = 1;
                return false;
            case 0x10000116:
                if (m_page == ATN_PAGE_LIST)
                    FrameSendMsg(Page(ATN_CHILD_LIST_PAGE), LIST_MSG_MARKS, 0, 0);
                return false;
            case 0x10000160:
                RefreshPage();
                if (m_page == ATN_PAGE_PARTIES)
                    FrameSendMsg(Page(ATN_CHILD_PARTY_VIEW), VIEW_MSG_REBUILD, 0, 0);
                RestartTimer();
                return false;
            case 0x10000161:
            {
                const uint32_t* payload = (const uint32_t*)wparam;
                // News about another tournament or instance is dropped and does not put off the
                // next refresh.
                if (!payload || payload[0] != m_tournId || payload[1] != m_instanceId)
                    return false;
                if (m_page == ATN_PAGE_PARTIES)
                    FrameSendMsg(Page(ATN_CHILD_PARTY_VIEW), VIEW_MSG_REBUILD, 0, 0);
                RestartTimer();
                return false;
            }
            default: return false;
        }
    }

private:
    unsigned Page(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void RestartTimer()
    {
        // Killing the timer first leaves one timer that runs its full period from now, so a
        // refresh that has just happened delays the next request.
        FrameKillTimer(m_frameId, TIMER_REFRESH);
        FrameSetTimer(m_frameId, TIMER_REFRESH, ATN_REFRESH_SECONDS);
    }

    void Request()
    {
        if (!m_tournId || !m_instanceId)
        {
            LogMsg(LOG_ERROR, "Tournament window: a party list asked for without tournament or instance");
            return;
        }
        AtnSourceGet().requestParties(m_tournId, m_instanceId);
    }

    void SetPage(uint32_t page)
    {
        m_page = page;
        FrameShow(Page(ATN_CHILD_PARTY_VIEW), page == ATN_PAGE_PARTIES);
        FrameShow(Page(ATN_CHILD_LIST_PAGE), page == ATN_PAGE_LIST);
    }

    void ShowList()
    {
        // The tournament and instance are kept while the list is shown, so handlers test m_page
        // before they act on them.
        SetPage(ATN_PAGE_LIST);
        RestartTimer();
        RefreshPage();
        RestartTimer();
    }

    // The party view of tournament t on instance i (0: the window chooses). A tournament that
    // is gone leaves the window on the list.
    void ShowParties(uint32_t t, uint32_t i)
    {
        AtnTourn tourn = {};
        if (!Tournament(t, &tourn))
        {
            ShowList();
            return;
        }
        const unsigned view = Page(ATN_CHILD_PARTY_VIEW);
        m_tournId = t;
        // Goes first: the view fills its instance list from the tournament, and passes its
        // tournament on together with the instance.
        FrameSendMsg(view, VIEW_MSG_TOURNAMENT, t, 0);
        if (!i)
        {
            const uint32_t remembered = AtnContextExists() ? AtnContextGetInstance(t) : 0;
            i = AtnChooseInstance(remembered, tourn.instanceCount, AtnSourceGet().joinedInstance(t));
        }
        // Also reached when the user picks an instance, so that choice is the one remembered for
        // the tournament.
        if (AtnContextExists())
            AtnContextSetInstance(t, i);
        m_instanceId = i;
        FrameSendMsg(view, VIEW_MSG_INSTANCE, i, 0);
        FrameSendMsg(view, VIEW_MSG_SORT, PrefGetValue(ATN_PREF_PARTY_SORT), 0);
        SetPage(ATN_PAGE_PARTIES);
        Request();
        RestartTimer();
        FrameSendMsg(view, VIEW_MSG_REFRESH, 0, 0);
        // Builds the rows from what the source holds at this moment; a later 0x10000161 for the
        // same ids builds them again.
        FrameSendMsg(view, VIEW_MSG_REBUILD, 0, 0);
        RestartTimer();
    }

    void RefreshPage()
    {
        if (m_page == ATN_PAGE_PARTIES)
            FrameSendMsg(Page(ATN_CHILD_PARTY_VIEW), VIEW_MSG_REFRESH, 0, 0);
        else if (m_page == ATN_PAGE_LIST)
        {
            FrameSendMsg(Page(ATN_CHILD_LIST_PAGE), LIST_MSG_REFRESH, 0, 0);
            FrameSendMsg(Page(ATN_CHILD_LIST_PAGE), LIST_MSG_MARKS, 0, 0);
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The child has to be told apart first because the ids overlap: 7 means back from the
        // party view but close from the list page.
        if (n.childCode == ATN_CHILD_PARTY_VIEW)
        {
            switch (n.notifyId)
            {
                case VIEW_NOTIFY_BACK: ShowList(); break;
                case VIEW_NOTIFY_CLOSE: FrameClose(m_frameId); break;
                case VIEW_NOTIFY_INSTANCE: ShowParties(m_tournId, (uint32_t)n.wparam); break;
                case VIEW_NOTIFY_SORT:
                    FrameSendMsg(Page(ATN_CHILD_PARTY_VIEW), VIEW_MSG_SORT, n.wparam, 0);
                    // The view only stores and passes on a new sort, so the rows keep their old
                    // order until this rebuild.
                    if (m_page == ATN_PAGE_PARTIES)
                        FrameSendMsg(Page(ATN_CHILD_PARTY_VIEW), VIEW_MSG_REBUILD, 0, 0);
                    RestartTimer();
                    break;
                default: break;
            }
        }
        else if (n.childCode == ATN_CHILD_LIST_PAGE)
        {
            if (n.notifyId == LIST_NOTIFY_CLOSE)
                FrameClose(m_frameId);
            else if (n.notifyId == LIST_NOTIFY_VIEW)
                ShowParties((uint32_t)n.wparam, 0);
        }
    }

    uint32_t m_instanceId = 0;
    uint32_t m_tournId = 0;
    uint32_t m_page = ATN_PAGE_NONE;
};

} // namespace

uintptr_t AtnMainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAtnMain::FrameProc(hdr, wparam, lparam);
}
