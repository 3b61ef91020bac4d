// The observer party panel: the team switch over the selected team's roster.
#include "Vy/Ui/Party/PtObserve.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtRoster.h"
#include "Vy/Ui/Party/PtUtil.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr uint32_t OBSERVE_SWITCH_STYLES = 0x300, OBSERVE_VIEW_STYLES = 0x20300,
                   OBSERVE_PAGE_STYLES = 0x300;
constexpr uint32_t OBSERVE_TEAM_BUTTON_STYLES = 0x10A0000, OBSERVE_WINDOW_BUTTON_STYLES = 0x2000000;
constexpr uint32_t OBSERVE_NEUTRAL_TEAM_COLOUR = 7;
constexpr uint32_t OBSERVE_WINDOW_BUTTON_FILL = 0xFF505050, OBSERVE_FRAME_ON = 0xFFFFEAB8,
                   OBSERVE_FRAME_OFF = 0xFF202020, OBSERVE_FRAME_HOVER = 0xFFA0A0A0;
constexpr uint32_t OBSERVE_BUTTON_NOTIFY_PRESSED = 8, OBSERVE_BUTTON_LAYER = 4;
constexpr uint32_t OBSERVE_TIP_STYLES = 0x9, OBSERVE_TEXT_OPEN_WINDOW = 1234;

// The switch's walk: each child's top-left (x, row) for a width, and the size it measures. The
// last child is the open-window button. Laying out, the gap before that button is the wide one;
// measuring, the gap after it.
struct IObserveSwitchWalk
{
    std::vector<std::pair<float, unsigned>> places;
    Vec2 size;
};

IObserveSwitchWalk IObserveWalk(unsigned children, float width, bool measure)
{
    IObserveSwitchWalk walk;
    float x = 0, widest = 0;
    unsigned row = 0;
    for (unsigned at = 0; at < children; ++at)
    {
        walk.places.push_back({x, row});
        const bool wide = measure ? at + 1 == children : at + 2 == children;
        x += PT_OBSERVE_BUTTON + (wide ? PT_OBSERVE_WINDOW_GAP : PT_OBSERVE_GAP);
        widest = std::max(widest, x + PT_OBSERVE_BUTTON);
        if (x > width - PT_OBSERVE_BUTTON && at + 1 < children)
        {
            x = 0;
            ++row;
        }
    }
    const unsigned rows = walk.places.empty() ? 1 : walk.places.back().second + 1;
    walk.size = {widest, PT_OBSERVE_BUTTON + PT_OBSERVE_ROW * (float)(rows - 1)};
    return walk;
}

// ---- Team button ------------------------------------------------------------------------------

class CPtObserveButton : public CtlInstance<CPtObserveButton>
{
public:
    void OnMeasure(FrameMsgMeasure* m) { m->result = {PT_OBSERVE_BUTTON, PT_OBSERVE_BUTTON}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_OBSERVE_BUTTON_MSG_ON:
                m_on = wparam != 0;
                FrameClearContent(m_frameId);
                return false;
            case FRAME_MSG_PAINT:
                Paint(*(const FrameMsgContent*)wparam);
                return false;
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                    FrameNotifyParent(m_frameId, OBSERVE_BUTTON_NOTIFY_PRESSED, 0, 0);
                return false;
            case FRAME_MSG_MOUSE_HOVER:
                m_hover = wparam != 0;
                FrameClearContent(m_frameId);
                return false;
            default:
                return false;
        }
    }

private:
    // The team's colour (the window button's grey) inside a frame that lights up while on.
    void Paint(const FrameMsgContent& paint)
    {
        uint32_t fill = OBSERVE_WINDOW_BUTTON_FILL;
        if (const uint32_t party = FrameGetChildCode(m_frameId))
        {
            const uint32_t colour = PtWorldGet().teamColor(party - 1);
            ConstColorGetArgb(&fill, colour ? colour : OBSERVE_NEUTRAL_TEAM_COLOUR);
        }
        const Rect r = paint.client;
        UiAddSolidQuad(m_frameId, r,
                       m_on      ? OBSERVE_FRAME_ON
                       : m_hover ? OBSERVE_FRAME_HOVER
                                 : OBSERVE_FRAME_OFF,
                       OBSERVE_BUTTON_LAYER);
        const float inset = m_on ? 3.0f : 2.0f;
        UiAddSolidQuad(m_frameId, {r.x0 + inset, r.y0 + inset, r.x1 - inset, r.y1 - inset}, fill,
                       OBSERVE_BUTTON_LAYER);
    }

    bool m_on = false;
    bool m_hover = false;
};

// ---- Team switch ------------------------------------------------------------------------------

class CPtObserveSwitch : public CtlInstance<CPtObserveSwitch>
{
public:
    void OnCreate(uintptr_t)
    {
        const PtWorld& w = PtWorldGet();
        TArray<uint32_t> tokens;
        w.teamTokens(&tokens);
        for (const uint32_t token : tokens)
        {
            const uint32_t party = w.teamParty(token);
            if (!party || FrameGetChild(m_frameId, party + 1))
            {
                LogMsg(LOG_ERROR, "Party observer: team token %u names no new party", token);
                continue;
            }
            const unsigned button = FrameCreate(m_frameId, OBSERVE_TEAM_BUTTON_STYLES, party + 1,
                                                PtObserveButtonProc, 0, nullptr);
            UiTipSetText(button, OBSERVE_TIP_STYLES, PtTeamDisplayName(party));
            m_order.push_back(party + 1);
            if (!m_selected)
                Select(party);
        }
        const unsigned window =
            FrameCreate(m_frameId, OBSERVE_WINDOW_BUTTON_STYLES, PT_OBSERVE_SWITCH_CHILD_WINDOW,
                        PtObserveButtonProc, 0, nullptr);
        UiTipSetText(window, OBSERVE_TIP_STYLES, TextEncodeString(OBSERVE_TEXT_OPEN_WINDOW));
        m_order.push_back(PT_OBSERVE_SWITCH_CHILD_WINDOW);
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        m->result = IObserveWalk((unsigned)m_order.size(), m->availableWidth, true).size;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_OBSERVE_SWITCH_MSG_SELECTED:
                ASSERT_TEXT(wparam, "partyId");
                *(uint32_t*)wparam = m_selected;
                return false;
            case PT_OBSERVE_SWITCH_MSG_SELECT:
                if (wparam)
                    Select(((const PtObserveRequest*)wparam)->party);
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const IObserveSwitchWalk walk =
                    IObserveWalk((unsigned)m_order.size(), l.clientWidth, false);
                for (size_t at = 0; at < m_order.size(); ++at)
                {
                    const auto [x, row] = walk.places[at];
                    FrameSetRect(
                        FrameGetChild(m_frameId, m_order[at]),
                        {x, l.clientHeight - PT_OBSERVE_BUTTON - PT_OBSERVE_ROW * (float)row},
                        {PT_OBSERVE_BUTTON, PT_OBSERVE_BUTTON});
                }
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.notifyId != OBSERVE_BUTTON_NOTIFY_PRESSED)
                    return false;
                if (n.childCode == PT_OBSERVE_SWITCH_CHILD_WINDOW)
                    RequestWindow();
                else
                {
                    Select(n.childCode - 1);
                    FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_TEAM, n.childCode - 1, 0);
                }
                return false;
            }
            default:
                return false;
        }
    }

private:
    void Select(uint32_t party)
    {
        const unsigned button = FrameGetChild(m_frameId, party + 1);
        if (!party || !button || party == m_selected)
            return;
        if (const unsigned old = m_selected ? FrameGetChild(m_frameId, m_selected + 1) : 0)
        {
            FrameSendMsg(old, PT_OBSERVE_BUTTON_MSG_ON, 0, 0);
            FrameSetDepth(old, 0);
        }
        FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_ON, 1, 0);
        FrameSetDepth(button, 1);
        m_selected = party;
    }

    void RequestWindow()
    {
        const Rect r = FrameGetOuterRect(FrameGetChild(m_frameId, PT_OBSERVE_SWITCH_CHILD_WINDOW));
        const PtObserveRequest request = {r.x0, r.y1, r.x1, r.y0, m_selected};
        FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_WINDOW, (uintptr_t)&request, 0);
    }

    uint32_t m_selected = 0;
    std::vector<uint32_t> m_order; // child codes in creation order
};

// ---- Panel ------------------------------------------------------------------------------------

class CPtObserve : public CtlInstance<CPtObserve>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, OBSERVE_SWITCH_STYLES, PT_OBSERVE_CHILD_SWITCH, PtObserveSwitchProc,
                    0, nullptr);
        ShowTeam();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const Vec2 bar =
            FrameMeasure(FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH), {m->availableWidth, 0});
        const unsigned view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW);
        const float roster = view ? FrameMeasure(view, {m->availableWidth, 0}).y : 0;
        m->result = {m->availableWidth, bar.y + PT_OBSERVE_PANEL_GAP + roster};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_OBSERVE_MSG_LIST_HEIGHT:
                if (wparam)
                {
                    const unsigned view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW);
                    *(float*)wparam = view ? FrameMeasure(view, {0, 0}).y : 0;
                }
                return false;
            case PT_OBSERVE_MSG_SHOW:
                if (wparam)
                {
                    FrameSendMsg(FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH),
                                 PT_OBSERVE_SWITCH_MSG_SELECT, wparam, 0);
                    ShowTeam();
                }
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const unsigned bar = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH);
                const float h = FrameMeasure(bar, {l.clientWidth, 0}).y;
                FrameSetRect(bar, {0, l.clientHeight - h}, {l.clientWidth, h});
                FrameSetRect(
                    FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW), {0, 0},
                    {l.clientWidth, std::max(l.clientHeight - h - PT_OBSERVE_PANEL_GAP, 0.0f)});
                return false;
            }
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                return false;
            default:
                return false;
        }
    }

private:
    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == PT_OBSERVE_CHILD_SWITCH)
        {
            if (n.notifyId == PT_OBSERVE_NOTIFY_TEAM)
                ShowTeam();
            else if (n.notifyId == PT_OBSERVE_NOTIFY_WINDOW)
                FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_WINDOW, n.wparam, 0);
            return;
        }
        if (n.childCode != PT_OBSERVE_CHILD_VIEW || n.notifyId != CTL_VIEW_NOTIFY_CONTENT_SIZE)
            return;
        const unsigned view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW);
        uint32_t dirty = 0;
        FrameSendMsg(CtlViewGetPageFrame(view), PT_ROSTER_MSG_DIRTY, (uintptr_t)&dirty, 0);
        if (dirty)
            FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_CHANGED, 0, 0);
    }

    // A new roster view for the switch's team.
    void ShowTeam()
    {
        uint32_t party = 0;
        FrameSendMsg(FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH),
                     PT_OBSERVE_SWITCH_MSG_SELECTED, (uintptr_t)&party, 0);
        if (!party)
        {
            LogMsg(LOG_ERROR, "Party observer: the match has no team to show");
            return;
        }
        if (const unsigned old = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW))
            FrameDestroy(old);
        const CtlViewCreate page = {OBSERVE_PAGE_STYLES, PtRosterProc, party};
        FrameCreate(m_frameId, OBSERVE_VIEW_STYLES, PT_OBSERVE_CHILD_VIEW, UiCtlViewFrameProc,
                    (uintptr_t)&page, nullptr);
        FrameRequestLayout(m_frameId);
        FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_TEAM, party, 0);
    }
};

} // namespace

Vec2 PtObserveSwitchMeasure(unsigned teams, float width)
{
    return IObserveWalk(teams + 1, width, true).size;
}

uintptr_t PtObserveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObserve::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtObserveSwitchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObserveSwitch::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtObserveButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObserveButton::FrameProc(hdr, wparam, lparam);
}
