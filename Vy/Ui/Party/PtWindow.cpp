// The party window, the formation panel and the invite control.
#include "Vy/Ui/Party/PtWindow.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Party/PtJoin.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtObserve.h"
#include "Vy/Ui/Party/PtRoster.h"

#include <algorithm>

namespace
{

constexpr uint32_t DLG_FLAGS_GAME = 0x5B, DLG_FLAGS_OUTPOST = 0x58, DLG_FLAGS_UNAVAILABLE = 0x40;
constexpr uint32_t CONTENT_STYLES = 0x380, ITEM_STYLES = 0x300, PARTY_WINDOW_STYLES = 0x20;
// The game map's content: a scrolling view whose page, the roster, has no styles of its own (the
// roster hands its styles on to its entries).
constexpr uint32_t ROSTER_VIEW_STYLES = 0x20380, ROSTER_PAGE_STYLES = 0;
constexpr uint32_t TEXT_TITLE_COUNTS = 52068, TEXT_TITLE = 1207;
constexpr uint32_t TEXT_ASK_INVITE_PLAYER = 79597, TEXT_ASK_INVITE_AGENT = 79598;
constexpr uint32_t TEXT_ASK_REMOVE_PLAYER = 79599, TEXT_ASK_REMOVE_AGENT = 79600;
constexpr uint32_t TEXT_INVITE = 68602, TEXT_CANCEL = 24, TEXT_REMOVE = 1209, TEXT_LEAVE = 1212;
constexpr uint32_t TEXT_ENTER = 31437, TEXT_SEARCH = 57810;
constexpr uint32_t EDIT_MSG_MAX_COUNT = 88, EDIT_MSG_HINT = 90;
constexpr float WINDOW_WIDTH = 200, SMALL_WIDTH = 150, SMALL_HEIGHT = 50, GAP = 2;

// ---- Invite control ----

class CPtInvite : public CtlInstance<CPtInvite>
{
public:
    void OnCreate(uintptr_t)
    {
        UiCtlBtnCreate(m_frameId, 0, PT_INVITE_CHILD_BUTTON, TEXT_INVITE, nullptr);
        const unsigned edit = FrameCreate(m_frameId, CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, PT_INVITE_CHILD_EDIT, UiCtlEditFrameProc,
                                          0, u"InviteName");
        FrameSendMsg(edit, EDIT_MSG_MAX_COUNT, PT_INVITE_NAME_CHARS, 0);
        Refresh();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const Vec2 button = FrameMeasureUnbounded(FrameGetChild(m_frameId, PT_INVITE_CHILD_BUTTON));
        const Vec2 edit = FrameMeasure(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), {m->availableWidth - button.x, 0});
        m->result = {m->availableWidth, std::max(button.y, edit.y)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_INVITE_MSG_GET_ENABLED:
                if (lparam)
                    *(uint32_t*)lparam = m_editEnabled;
                break;
            case PT_INVITE_MSG_SET_ENABLED:
            {
                const uint32_t* set = (const uint32_t*)wparam;
                if (set && (set[0] != 0) != m_editEnabled)
                {
                    if (set[1])
                        CtlEditSetText(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), u"");
                    m_editEnabled = set[0] != 0;
                    Refresh();
                }
                break;
            }
            case PT_INVITE_MSG_REFRESH: Refresh(); break;
            case PT_INVITE_MSG_TARGET:
            {
                const uint32_t* target = (const uint32_t*)wparam;
                m_kind = target && (target[0] == PT_INVITE_KIND_AGENT || target[0] == PT_INVITE_KIND_PLAYER) ? target[0] : 0;
                m_target = m_kind ? target[1] : 0;
                m_lastInvite = 0;
                Refresh();
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const unsigned button = FrameGetChild(m_frameId, PT_INVITE_CHILD_BUTTON);
                const float w = std::min(FrameMeasureUnbounded(button).x, l.clientWidth);
                FrameSetRect(button, {0, 0}, {w, l.clientHeight});
                FrameSetRect(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), {w, 0}, {l.clientWidth - w, l.clientHeight});
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == PT_INVITE_CHILD_BUTTON && n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Invite();
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Refresh();
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
                {
                    Invite();
                    FrameSetFocus(0);
                }
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                {
                    // Escape gives the typed name up.
                    CtlEditSetText(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), u"");
                    Refresh();
                    FrameSetFocus(0);
                }
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_TAB)
                    FrameSetFocus(0);
                break;
            }
            default: break;
        }
        return false;
    }

private:
    // The typed name without trailing blanks, cut to the request's 19 characters.
    void TypedName(char16_t name[PT_INVITE_NAME_CHARS]) const
    {
        CtlEditGetText(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), name, PT_INVITE_NAME_CHARS);
        name[PT_INVITE_NAME_CHARS - 1] = 0;
        for (unsigned n = StrLen(name); n && name[n - 1] == u' '; --n)
            name[n - 1] = 0;
    }

    // The button is enabled by a typed name (while typing is allowed) or a proposed target; the
    // edit prompts with the target's name.
    void Refresh()
    {
        char16_t name[PT_INVITE_NAME_CHARS];
        TypedName(name);
        FrameEnable(FrameGetChild(m_frameId, PT_INVITE_CHILD_BUTTON), (m_editEnabled && name[0]) || m_kind);
        const unsigned edit = FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT);
        const PtWorld& w = PtWorldGet();
        const uint16_t* prompt = m_kind == PT_INVITE_KIND_AGENT    ? PtNameOr(w.agentName(m_target))
                                 : m_kind == PT_INVITE_KIND_PLAYER ? PtNameOr(w.playerName(m_target))
                                                                   : nullptr;
        FrameSendMsg(edit, EDIT_MSG_HINT, (uintptr_t)prompt, 0);
        FrameEnable(edit, m_editEnabled);
        if (!m_editEnabled && FrameGetFocus() == edit)
            FrameSetFocus(0);
    }

    void Invite()
    {
        const PtWorld& w = PtWorldGet();
        const uint32_t now = w.clockMs();
        if (m_lastInvite && now - m_lastInvite < PT_INVITE_THROTTLE_MS)
            return;
        m_lastInvite = now ? now : 1;
        char16_t name[PT_INVITE_NAME_CHARS];
        TypedName(name);
        if (name[0])
            w.inviteByName(name);
        else if (m_kind == PT_INVITE_KIND_AGENT)
            w.addHenchman(m_target);
        else if (m_kind == PT_INVITE_KIND_PLAYER)
            w.invitePlayer(m_target);
    }

    uint32_t m_kind = 0;
    uint32_t m_target = 0;
    uint32_t m_lastInvite = 0;
    bool m_editEnabled = true;
};

// ---- Formation panel ----

class CPtFormation : public CtlInstance<CPtFormation>
{
public:
    void OnCreate(uintptr_t)
    {
        if (PtMissionCanEnter())
        {
            UiCtlBtnCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_ENTER, TEXT_ENTER, nullptr);
            RefreshEnter();
            FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
            FrameRegisterMsg(m_frameId, PARTY_MSG_JOIN_ANSWER);
        }
        if (PtWorldGet().searchUsable())
        {
            UiCtlBtnCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_SEARCH, TEXT_SEARCH, nullptr);
            FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
            RefreshSearch();
        }
        if (!PtPartyWindowAvailable())
            return;
        FrameCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_ROSTER, PtRosterProc, 0, nullptr);
        FrameCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_INVITE, PtInviteProc, 0, nullptr);
        UiCtlBtnCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_REMOVE, TEXT_REMOVE, nullptr);
        UiCtlBtnCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_LEAVE, TEXT_LEAVE, nullptr);
        if (!FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
        {
            // Hidden until a party invites ours (its notification 7); shown at once when some
            // already have.
            const unsigned join = FrameCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_JOIN, PtJoinProc, 0, nullptr);
            TArray<uint32_t> inviting;
            PtWorldGet().invites(true, &inviting);
            FrameShow(join, inviting.Count() != 0);
        }
        PtSubscribeComposition(m_frameId);
        FrameRegisterMsg(m_frameId, PARTY_MSG_LEADER);
        FrameRegisterMsg(m_frameId, PARTY_MSG_OWN_PARTY);
        FrameRegisterMsg(m_frameId, PT_MSG_TARGET_CHANGED);
        SetInviteTarget(PtWorldGet().target());
        RefreshButtons();
    }

    void OnMeasure(FrameMsgMeasure* m) { m->result = {m->availableWidth, Arrange(m->availableWidth, -1)}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_FORMATION_MSG_PLACEMENT:
                ASSERT_TEXT(wparam, "placement");
                if (wparam)
                    *(uint32_t*)wparam = !PtPartyWindowAvailable() ? PT_PLACEMENT_UNAVAILABLE
                                         : JoinShown()         ? PT_PLACEMENT_JOIN
                                                               : PT_PLACEMENT_FORMATION;
                return false;
            case PT_FORMATION_MSG_TO_ROSTER:
                if (const unsigned roster = FrameGetChild(m_frameId, PT_FORMATION_CHILD_ROSTER); roster && wparam)
                {
                    const uintptr_t* fwd = (const uintptr_t*)wparam;
                    FrameSendMsg(roster, (uint32_t)fwd[0], fwd[1], lparam);
                }
                return false;
            case PT_FORMATION_MSG_LIST_HEIGHT:
                if (wparam)
                    *(float*)wparam = ListHeight();
                return false;
            case PT_FORMATION_MSG_ENTER_AT:
                if (wparam)
                    EnterAt((const uint32_t*)wparam);
                return false;
            case PT_FORMATION_MSG_BLOCK_ENTER:
                m_blocked = wparam != 0;
                RefreshEnter();
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case PT_MSG_TARGET_CHANGED: SetInviteTarget((uint32_t)wparam); return false;
            case PARTY_MSG_MEMBERSHIP_LOCK:
            case PARTY_MSG_JOIN_ANSWER:
                m_pending = false;
                RefreshEnter();
                RefreshSearch();
                return false;
            default: break;
        }
        if (PtIsCompositionMsg(hdr.msgId) || hdr.msgId == PARTY_MSG_LEADER || hdr.msgId == PARTY_MSG_OWN_PARTY)
        {
            RefreshButtons();
            RefreshEnter();
        }
        return false;
    }

private:
    void RefreshEnter()
    {
        const unsigned enter = FrameGetChild(m_frameId, PT_FORMATION_CHILD_ENTER);
        if (!enter)
            return;
        const bool shown = PtWorldGet().leader() && !PartyCliContextGetOrNull();
        if (shown)
        {
            const PtWorld& w = PtWorldGet();
            const uint32_t caption = PtEnterCaption(w.missionFlags(), w.missionType(), PtIsMatchTypeOutpost());
            if (caption != m_caption)
            {
                m_caption = caption;
                CtlBtnSetCodedText(enter, TextEncodeString(caption));
            }
        }
        if (shown != FrameIsShown(enter))
        {
            FrameShow(enter, shown);
            PtRelayoutUp(m_frameId);
        }
        FrameEnable(enter, !m_pending && !m_blocked);
    }

    // The party search's button shows while the party is not locked for a match.
    void RefreshSearch()
    {
        const unsigned search = FrameGetChild(m_frameId, PT_FORMATION_CHILD_SEARCH);
        const bool shown = !PartyCliContextGetOrNull();
        if (search && shown != FrameIsShown(search))
        {
            FrameShow(search, shown);
            PtRelayoutUp(m_frameId);
        }
    }

    // The enter button's request: in a match-type outpost the party's lock, elsewhere the current
    // mission.
    static bool Enter()
    {
        const PtWorld& w = PtWorldGet();
        switch (PtEnterRequestFor(PtIsMatchTypeOutpost(), w.locked()))
        {
            case PT_ENTER_LOCK: return w.requestLock() != 0;
            case PT_ENTER_UNLOCK: return w.requestUnlock() != 0;
            default: return w.enter() != 0;
        }
    }

    // A mission chosen elsewhere (the mission selection window) is entered with its argument.
    void EnterAt(const uint32_t* request)
    {
        if (request[0] >= PARTY_MISSION_NONE)
        {
            LogMsg(LOG_ERROR, "Party formation: no mission %u to enter", request[0]);
            return;
        }
        m_pending = true;
        m_blocked = false;
        PtWorldGet().enterAt(request[0], request[1]);
        RefreshEnter();
    }

    // The members' part: the roster and the invite control below it, measured without width.
    float ListHeight() const
    {
        float height = 0;
        if (const unsigned roster = FrameGetChild(m_frameId, PT_FORMATION_CHILD_ROSTER))
            height += FrameMeasureUnbounded(roster).y;
        if (const unsigned invite = FrameGetChild(m_frameId, PT_FORMATION_CHILD_INVITE); invite && FrameIsShown(invite))
            height += FrameMeasureUnbounded(invite).y + GAP;
        return height;
    }

    static bool PartyCliContextGetOrNull()
    {
        return PartyCliContextGet() && PartyCliIsMembershipLocked();
    }

    void RefreshButtons()
    {
        const PtWorld& w = PtWorldGet();
        const bool locked = PartyCliContextGetOrNull();
        const unsigned remove = FrameGetChild(m_frameId, PT_FORMATION_CHILD_REMOVE);
        const unsigned leave = FrameGetChild(m_frameId, PT_FORMATION_CHILD_LEAVE);
        const unsigned invite = FrameGetChild(m_frameId, PT_FORMATION_CHILD_INVITE);
        if (remove)
        {
            FrameShow(remove, !locked);
            FrameEnable(remove, PtSelectionActionable(m_selection));
        }
        if (leave)
            FrameShow(leave, !locked && w.playerCount(0) + w.heroCount(0) + w.henchmanCount(0) >= 2);
        if (invite)
        {
            const bool room = PtPartyMemberCount(0) < PtMissionPartySize() || w.missionType() == 4;
            const bool shown = w.leader() && !locked && room;
            if (shown && !FrameIsShown(invite))
                FrameSendMsg(invite, PT_INVITE_MSG_REFRESH, 0, 0);
            FrameShow(invite, shown);
        }
        PtRelayoutUp(m_frameId);
    }

    // The invite control proposes the current target when it may be invited: a player by player
    // id, any other character by agent id.
    void SetInviteTarget(uint32_t agent)
    {
        const unsigned invite = FrameGetChild(m_frameId, PT_FORMATION_CHILD_INVITE);
        if (!invite)
            return;
        uint32_t player = 0;
        uint32_t target[2] = {0, 0};
        if (agent && PtCanInviteAgent(agent, &player))
        {
            target[0] = player ? PT_INVITE_KIND_PLAYER : PT_INVITE_KIND_AGENT;
            target[1] = player ? player : agent;
        }
        FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
        RefreshButtons();
    }

    bool JoinShown() const
    {
        const unsigned join = FrameGetChild(m_frameId, PT_FORMATION_CHILD_JOIN);
        return join && FrameIsShown(join);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case PT_FORMATION_CHILD_JOIN:
                if (n.notifyId == PT_JOIN_NOTIFY_HAS_PARTIES)
                {
                    const unsigned join = FrameGetChild(m_frameId, PT_FORMATION_CHILD_JOIN);
                    FrameShow(join, n.wparam != 0);
                    PtRelayoutUp(m_frameId);
                    Vec2 size = {};
                    FrameGetMetrics(m_frameId, nullptr, &size, nullptr, nullptr);
                    const float height = n.wparam ? FrameMeasure(join, {size.x, 0}).y : 0;
                    FrameNotifyParent(m_frameId, PT_FORMATION_NOTIFY_JOIN, (uintptr_t)MathRoundF(height), 0);
                }
                break;
            case PT_FORMATION_CHILD_ROSTER:
                if (n.notifyId == PT_ROSTER_NOTIFY_SELECTION && n.wparam)
                {
                    m_selection = *(const PartySelection*)n.wparam;
                    RefreshButtons();
                }
                else if (n.notifyId == PT_ROSTER_NOTIFY_COUNT)
                    FrameNotifyParent(m_frameId, 9, 0, 0);
                break;
            case PT_FORMATION_CHILD_ENTER:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK && Enter())
                {
                    m_pending = true;
                    RefreshEnter();
                }
                break;
            case PT_FORMATION_CHILD_REMOVE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK && PtSelectionActionable(m_selection))
                {
                    PtSelectionRemove(m_selection);
                    m_selection = {};
                    RefreshButtons();
                }
                break;
            case PT_FORMATION_CHILD_LEAVE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    PtWorldGet().leave();
                break;
            case PT_FORMATION_CHILD_SEARCH:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameBroadcastMsg(PT_MSG_SEARCH_TOGGLE, 0, 0);
                break;
            default: break;
        }
    }

    // The join panel, when shown, lies along the bottom edge; the buttons stack upward above it,
    // centred; the invite control sits above them and the roster fills the rest. height < 0 only
    // measures.
    float Arrange(float width, float height)
    {
        float bottom = 0;
        if (JoinShown())
        {
            const unsigned join = FrameGetChild(m_frameId, PT_FORMATION_CHILD_JOIN);
            const float h = FrameMeasure(join, {width, 0}).y;
            if (height >= 0)
                FrameSetRect(join, {0, GAP}, {width, h});
            bottom += h + 2 * GAP;
        }
        for (const uint32_t code :
             {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_LEAVE, PT_FORMATION_CHILD_REMOVE})
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            if (!button || !FrameIsShown(button))
                continue;
            const Vec2 size = FrameMeasureUnbounded(button);
            const float w = std::min(std::max(size.x, 100.0f), width);
            if (height >= 0)
                FrameSetRect(button, {(width - w) / 2, bottom}, {w, size.y});
            bottom += size.y + GAP;
        }
        if (const unsigned invite = FrameGetChild(m_frameId, PT_FORMATION_CHILD_INVITE); invite && FrameIsShown(invite))
        {
            const float h = FrameMeasure(invite, {width, 0}).y;
            if (height >= 0)
                FrameSetRect(invite, {0, bottom}, {width, h});
            bottom += h + GAP;
        }
        const unsigned roster = FrameGetChild(m_frameId, PT_FORMATION_CHILD_ROSTER);
        const float rosterHeight = roster ? FrameMeasure(roster, {width, 0}).y : 0;
        if (roster && height >= 0)
            FrameSetRect(roster, {0, bottom}, {width, std::max(height - bottom, 0.0f)});
        return bottom + rosterHeight;
    }

    PartySelection m_selection = {};
    bool m_pending = false; // an entry request waits for the server
    bool m_blocked = false; // an outside window holds the enter button
    uint32_t m_caption = TEXT_ENTER;
};

// ---- Party window ----

class CPtFrame : public CtlInstance<CPtFrame>
{
public:
    void OnCreate(uintptr_t)
    {
        const PtWorld& w = PtWorldGet();
        const bool compact = FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) != 0;
        const bool game = w.map() == MISSION_MAP_GAME;
        m_dlgFlags = game ? DLG_FLAGS_GAME : PtPartyWindowAvailable() ? DLG_FLAGS_OUTPOST : DLG_FLAGS_UNAVAILABLE;
        if (!compact)
            FrameAddClass(m_frameId, UiCtlDlgFrameProc, m_dlgFlags);
        const uint32_t styles = CONTENT_STYLES | (compact ? (uint32_t)PT_WINDOW_STYLE_COMPACT : 0u);
        if (w.observer())
            FrameCreate(m_frameId, styles, PT_WINDOW_CHILD_OBSERVE, PtObserveProc, 0, nullptr);
        else if (game)
        {
            const CtlViewCreate page = {ROSTER_PAGE_STYLES, PtRosterProc, 0};
            FrameCreate(m_frameId, ROSTER_VIEW_STYLES | (styles & PT_WINDOW_STYLE_COMPACT), PT_WINDOW_CHILD_ROSTER,
                        UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        }
        else
            FrameCreate(m_frameId, styles, PT_WINDOW_CHILD_FORMATION, PtFormationProc, 0, nullptr);
        Title();
        PtSubscribeComposition(m_frameId);
        Resize();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const unsigned content = Content();
        ASSERT_TEXT(content, "childFrame");
        const Vec2 size = FrameMeasure(content, {m->availableWidth, 0});
        m->result = {std::max(m->result.x, size.x), m->result.y + size.y};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const unsigned formation = FrameGetChild(m_frameId, PT_WINDOW_CHILD_FORMATION);
        switch (hdr.msgId)
        {
            case PT_WINDOW_MSG_PLACEMENT:
                ASSERT_TEXT(wparam, "placement");
                if (!wparam)
                    return false;
                if (formation)
                    FrameSendMsg(formation, PT_FORMATION_MSG_PLACEMENT, wparam, 0);
                else
                    *(uint32_t*)wparam = FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE) ? PT_PLACEMENT_OBSERVER : PT_PLACEMENT_NONE;
                return false;
            case PT_WINDOW_MSG_MINIONS:
                if (const unsigned view = FrameGetChild(m_frameId, PT_WINDOW_CHILD_ROSTER))
                    FrameSendMsg(CtlViewGetPageFrame(view), PT_ROSTER_MSG_MINIONS, wparam, 0);
                else if (formation)
                {
                    const uintptr_t fwd[2] = {PT_ROSTER_MSG_MINIONS, wparam};
                    FrameSendMsg(formation, PT_FORMATION_MSG_TO_ROSTER, (uintptr_t)fwd, 0);
                }
                return false;
            case PT_WINDOW_MSG_MISSION_CHOSEN:
                if (formation)
                {
                    const uint32_t request[2] = {(uint32_t)wparam, (uint32_t)lparam};
                    FrameSendMsg(formation, PT_FORMATION_MSG_ENTER_AT, (uintptr_t)request, 0);
                }
                return false;
            case PT_WINDOW_MSG_OBSERVE_TEAM:
                if (const unsigned observe = FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE); observe && wparam)
                    FrameSendMsg(observe, PT_OBSERVE_MSG_SHOW, wparam, 0);
                return false;
            case PT_WINDOW_MSG_BLOCK_ENTER:
                if (formation)
                    FrameSendMsg(formation, PT_FORMATION_MSG_BLOCK_ENTER, wparam, 0);
                return false;
            case FRAME_MSG_CLOSE:
                FrameNotifyParent(m_frameId, PT_WINDOW_NOTIFY_CLOSE, wparam, 0);
                return true;
            case PT_WINDOW_MSG_TARGET: AskAboutTarget(); return false;
            case PT_WINDOW_MSG_CONFIRMED:
                if (wparam)
                    Confirmed((const uint32_t*)wparam);
                return false;
            case PT_WINDOW_MSG_SIZE:
                if (wparam)
                    *(Vec2*)wparam = Preferred();
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                FrameSetRect(Content(), {0, 0}, {l.clientWidth, l.clientHeight});
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == PT_WINDOW_CHILD_ROSTER && n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE)
                {
                    // The roster's dirty flag says whether its lists changed.
                    uint32_t dirty = 0;
                    FrameSendMsg(CtlViewGetPageFrame(FrameGetChild(m_frameId, PT_WINDOW_CHILD_ROSTER)), PT_ROSTER_MSG_DIRTY,
                                 (uintptr_t)&dirty, 0);
                    if (dirty)
                        Resize();
                }
                else if ((n.childCode == PT_WINDOW_CHILD_FORMATION && (n.notifyId == 8 || n.notifyId == 9)) ||
                    (n.childCode == PT_WINDOW_CHILD_OBSERVE && n.notifyId == PT_OBSERVE_NOTIFY_CHANGED))
                    Resize();
                else if (n.childCode == PT_WINDOW_CHILD_OBSERVE && n.notifyId == PT_OBSERVE_NOTIFY_TEAM)
                {
                    FrameSetUserData(FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE), n.wparam);
                    Title();
                    Resize();
                }
                else if (n.childCode == PT_WINDOW_CHILD_OBSERVE && n.notifyId == PT_OBSERVE_NOTIFY_WINDOW)
                    FrameNotifyParent(m_frameId, PT_WINDOW_NOTIFY_OBSERVE, n.wparam, 0);
                return false;
            }
            default: break;
        }
        if (PtIsCompositionMsg(hdr.msgId))
        {
            if (wparam && *(const uintptr_t*)wparam == 0)
                Title();
            Resize();
        }
        return false;
    }

private:
    unsigned Content() const
    {
        for (const uint32_t code : {PT_WINDOW_CHILD_ROSTER, PT_WINDOW_CHILD_FORMATION, PT_WINDOW_CHILD_OBSERVE})
            if (const unsigned child = FrameGetChild(m_frameId, code))
                return child;
        return 0;
    }

    void Title()
    {
        if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
            return;
        if (const unsigned observe = FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE))
            FrameSetTitle(m_frameId, PtTeamDisplayName((uint32_t)FrameGetUserData(observe)));
        else
            FrameSetTitle(m_frameId, PtFrameTitle(FrameGetChild(m_frameId, PT_WINDOW_CHILD_FORMATION) != 0));
    }

    Vec2 Preferred() const
    {
        if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) || m_dlgFlags == DLG_FLAGS_UNAVAILABLE)
            return {SMALL_WIDTH, SMALL_HEIGHT};
        return {WINDOW_WIDTH, FrameMeasure(m_frameId, {WINDOW_WIDTH, 0}).y};
    }

    // The preferred size becomes the window's default size, so that wherever its form or its
    // stored placement puts it, it is at least that large; a window that has a width already takes,
    // per axis, the larger of what it measures at that width and the preferred size. The window's
    // place stays its placement's: a form anchored at its top edge grows it downward.
    void Resize()
    {
        const Vec2 size = Preferred();
        FrameSetDefaultSize(m_frameId, {(uint16_t)MathRoundF(size.x), (uint16_t)MathRoundF(size.y)});
        Vec2 now = {};
        FrameGetMetrics(m_frameId, nullptr, &now, nullptr, nullptr);
        if (now.x <= 0)
            return;
        const Vec2 measured = FrameMeasure(m_frameId, {now.x, 0});
        FrameSetDims(m_frameId, {std::max(measured.x, size.x), std::max(measured.y, size.y)});
    }

    void AskAboutTarget()
    {
        const PtWorld& w = PtWorldGet();
        if (w.map() == MISSION_MAP_GAME || !PtPartyWindowAvailable())
            return;
        const uint32_t target = w.target();
        if (!target || !FrameGetChild(m_frameId, PT_WINDOW_CHILD_FORMATION))
        {
            FrameBroadcastMsg(PT_MSG_SEARCH_TOGGLE, 0, 0);
            return;
        }
        const uint32_t player = w.agentPlayer(target);
        if (!player && !w.agentInvitable(target))
        {
            FrameBroadcastMsg(PT_MSG_SEARCH_TOGGLE, 0, 0);
            return;
        }
        const bool member = player ? w.findPlayer(0, player) : w.findHenchman(0, target);
        const uint32_t type = player ? MEMBER_TYPE_PLAYER : MEMBER_TYPE_HENCHMAN;
        const uint32_t id = player ? player : target;
        const uint16_t* name = PtNameOr(player ? w.playerName(player) : w.agentName(target));
        PtConfirm ask = {};
        if (member)
        {
            if (!PtSelectionActionable({type, 1, id}))
                return;
            ask = {TextEncodeStringArgs(player ? TEXT_ASK_REMOVE_PLAYER : TEXT_ASK_REMOVE_AGENT, TEXT_PARAM_CODED_FIRST, name, 0),
                   TextEncodeString(TEXT_REMOVE), TextEncodeString(TEXT_CANCEL), {PT_CONFIRM_REMOVE, type, id}};
        }
        else
        {
            if (!PtCanInviteAgent(target, nullptr))
                return;
            // A player is invited by player id, any other character joins by agent id.
            ask = {TextEncodeStringArgs(player ? TEXT_ASK_INVITE_PLAYER : TEXT_ASK_INVITE_AGENT, TEXT_PARAM_CODED_FIRST, name, 0),
                   TextEncodeString(TEXT_INVITE), TextEncodeString(TEXT_CANCEL), {PT_CONFIRM_INVITE, type, id}};
        }
        FrameNotifyParent(m_frameId, PT_WINDOW_NOTIFY_CONFIRM, (uintptr_t)&ask, 0);
    }

    void Confirmed(const uint32_t* action)
    {
        const PtWorld& w = PtWorldGet();
        const uint32_t kind = action[0], type = action[1], id = action[2];
        if (!id)
            return;
        if (kind == PT_CONFIRM_INVITE)
        {
            if (type == MEMBER_TYPE_PLAYER)
            {
                if (!w.findPlayer(0, id) && !w.invitedOut(id))
                    w.invitePlayer(id);
            }
            else if (type == MEMBER_TYPE_HENCHMAN && w.agentInvitable(id) && !w.findHenchman(0, id))
                w.addHenchman(id);
        }
        else if (kind == PT_CONFIRM_REMOVE)
        {
            const PartySelection selection = {type, 1, id};
            if (PtSelectionActionable(selection))
                PtSelectionRemove(selection);
        }
    }

    uint32_t m_dlgFlags = 0;
};

} // namespace

uintptr_t PtInviteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtInvite::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtFormationProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtFormation::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtFrame::FrameProc(hdr, wparam, lparam);
}

const uint16_t* PtFrameTitle(bool formation)
{
    if (PtPartyWindowAvailable() && formation)
        return TextEncodeStringArgs(TEXT_TITLE_COUNTS, TEXT_PARAM_NUMBER_FIRST, PtPartyMemberCount(0),
                                    TEXT_PARAM_NUMBER_FIRST + 1, PtMissionPartySize(), 0);
    return TextEncodeString(TEXT_TITLE);
}
