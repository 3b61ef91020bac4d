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
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Party/PtButtons.h"
#include "Vy/Ui/Party/PtJoin.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtObserve.h"
#include "Vy/Ui/Party/PtRoster.h"

#include <algorithm>
#include <vector>

namespace
{

// Flags for the dialog skin, one set per form of the window: a game map, a map where the party
// window is available, and neither. CPtFrame stores its choice in m_dlgFlags, and the third value
// also selects the small fixed size later on.
constexpr uint32_t DLG_FLAGS_GAME = 0x5B, DLG_FLAGS_OUTPOST = 0x58, DLG_FLAGS_UNAVAILABLE = 0x40;
constexpr uint32_t CONTENT_STYLES = 0x380, ITEM_STYLES = 0x300, PARTY_WINDOW_STYLES = 0x20, HEADER_STYLES = 0x2300;
// The game map's content: a scrolling view whose page, the roster, has no styles of its own (the
// roster hands its styles on to its entries).
constexpr uint32_t ROSTER_VIEW_STYLES = 0x20380, ROSTER_PAGE_STYLES = 0;
// The member panel's view of the roster.
constexpr uint32_t MEMBERS_VIEW_STYLES = 0x20300, MEMBERS_PAGE_STYLES = 0x300;
// Text ids, encoded with TextEncodeString or, where the text takes parameters,
// TextEncodeStringArgs. TEXT_TITLE_COUNTS takes two numbers, the member count first and the party
// size second.
constexpr uint32_t TEXT_TITLE_COUNTS = 52068, TEXT_TITLE = 1207;
// The four questions of AskAboutTarget. Each takes the target's name as its single coded
// parameter, so a replacement text must accept the same parameter.
constexpr uint32_t TEXT_ASK_INVITE_PLAYER = 79597, TEXT_ASK_INVITE_AGENT = 79598;
constexpr uint32_t TEXT_ASK_REMOVE_PLAYER = 79599, TEXT_ASK_REMOVE_AGENT = 79600;
constexpr uint32_t TEXT_INVITE = 68602, TEXT_CANCEL = 24, TEXT_REMOVE = 1209, TEXT_ENTER = 31437;
// A message number has its meaning from the control that receives it, so EDIT_MSG_HINT and
// DIALOG_MSG_NO_TEXT can both be 90 without a clash.
constexpr uint32_t EDIT_MSG_MAX_COUNT = 88, EDIT_MSG_HINT = 90, INVITE_BUTTON_STYLES = 0x40100;
// The formation panel's message boxes: two buttons (confirm, cancel), confirmed by notification 12.
constexpr uint32_t DIALOG_STYLES = 0x94000, DIALOG_MSG_YES_TEXT = 92, DIALOG_MSG_NO_TEXT = 90, DIALOG_NOTIFY_YES = 12;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26, TEXT_ASK_SMALL_PARTY = 1223;
constexpr float DIALOG_WIDTH = 300, DIALOG_HEIGHT = 120;
constexpr int32_t DIALOG_DEPTH = 1; // over the panel's other children
// Two separate reasons for a disabled enter button. PENDING waits for an answer and is cleared by
// a lock change, a notice, an entry answer or the start's answer. BLOCKED outlives those and is
// cleared by PT_FORMATION_MSG_BLOCK_ENTER with 0 or by EnterAt.
constexpr uint32_t STATE_BLOCKED = 0x1, STATE_PENDING = 0x2;
constexpr uint32_t TINT_ALPHA = 190u << 24, PT_WINDOW_KEY_ACTION = 191;
constexpr float WINDOW_WIDTH = 200, SMALL_WIDTH = 150, SMALL_HEIGHT = 50, GAP = 2, COMPACT_BUTTON = 48;

// ---- Invite control ----

class CPtInvite : public CtlInstance<CPtInvite>
{
public:
    // The control is a button beside an edit box. It can invite a typed name or a target proposed
    // through PT_INVITE_MSG_TARGET; a change to either ends in Refresh, and a press of the button
    // ends in Invite.
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, INVITE_BUTTON_STYLES, PT_INVITE_CHILD_BUTTON, PtInviteButtonProc, 0, nullptr);
        const unsigned edit = FrameCreate(m_frameId, CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, PT_INVITE_CHILD_EDIT, UiCtlEditFrameProc,
                                          0, u"InviteName");
        FrameSendMsg(edit, EDIT_MSG_MAX_COUNT, PT_INVITE_NAME_CHARS, 0);
        // Comes last because Refresh reads the edit box and sets the button, so both children have
        // to exist.
        Refresh();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        // The button gets its natural width and the edit box is measured in what is left. With 200
        // available, a button of 60 x 24 leaves 140 for the edit box; if that is 20 high, the
        // result is 200 x 24.
        const Vec2 button = FrameMeasureUnbounded(FrameGetChild(m_frameId, PT_INVITE_CHILD_BUTTON));
        const Vec2 edit = FrameMeasure(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), {m->availableWidth - button.x, 0});
        m->result = {m->availableWidth, std::max(button.y, edit.y)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // The answer goes out through lparam, while the other messages of this control carry
            // their data in wparam.
            case PT_INVITE_MSG_GET_ENABLED:
                if (lparam)
                    *(uint32_t*)lparam = m_editEnabled;
                break;
            case PT_INVITE_MSG_SET_ENABLED:
            {
                // Two words: whether typing is allowed, and whether to clear the typed name on the
                // change. Sending the state that already holds does nothing, even when the second
                // word is set.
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
                // An unknown kind counts as no target. This keeps m_target at 0 whenever m_kind is
                // 0, so Refresh and Invite need to test m_kind alone.
                m_kind = target && (target[0] == PT_INVITE_KIND_AGENT || target[0] == PT_INVITE_KIND_PLAYER) ? target[0] : 0;
                m_target = m_kind ? target[1] : 0;
                // Lifts the throttle, so a newly proposed target can be invited at once, however
                // recent the last invitation was.
                m_lastInvite = 0;
                Refresh();
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                // The button at its own size in the top-left corner, its width taken off the left;
                // the edit box across the rest at its own height, against the top (y counts up).
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // In a client area of 200 x 30 with a button of 60 x 24 and an edit box 20 high,
                // the button goes to (0, 6) and the edit box to (60, 10) with size 140 x 20. Both
                // tops then lie at 30.
                const unsigned button = FrameGetChild(m_frameId, PT_INVITE_CHILD_BUTTON);
                const Vec2 size = FrameMeasureUnbounded(button);
                const float w = std::min(size.x, l.clientWidth), h = std::min(size.y, l.clientHeight);
                FrameSetRect(button, {0, l.clientHeight - h}, {w, h});
                const unsigned edit = FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT);
                const float editHeight = std::min(FrameMeasure(edit, {l.clientWidth - w, 0}).y, l.clientHeight);
                FrameSetRect(edit, {w, l.clientHeight - editHeight}, {l.clientWidth - w, editHeight});
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == PT_INVITE_CHILD_BUTTON && n.notifyId == PT_INVITE_BUTTON_NOTIFY_CLICK)
                    Invite();
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Refresh();
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
                {
                    // Enter sends the button a click message instead of calling Invite here;
                    // Invite runs from the button's click notification, the same way as for a
                    // mouse press.
                    FrameSendMsg(FrameGetChild(m_frameId, PT_INVITE_CHILD_BUTTON), PT_INVITE_BUTTON_MSG_CLICK, 0, 0);
                    FrameSetFocus(0);
                }
                else if (n.childCode == PT_INVITE_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                {
                    // Escape gives the typed name up.
                    CtlEditSetText(FrameGetChild(m_frameId, PT_INVITE_CHILD_EDIT), u"");
                    // Called directly, so that the button's state does not depend on the edit box
                    // reporting a change made by the program.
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
        // Forces a terminator into the last slot, so StrLen below stays within the buffer even if
        // the name filled it. The loop then cuts blanks from the end: "Ann  " becomes "Ann", and a
        // name of blanks alone becomes empty and counts as nothing typed.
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
        // Both name reads may return null, which is why they pass through PtNameOr. Without a
        // target there is no prompt and null is sent.
        const uint16_t* prompt = m_kind == PT_INVITE_KIND_AGENT    ? PtNameOr(w.agentName(m_target))
                                 : m_kind == PT_INVITE_KIND_PLAYER ? PtNameOr(w.playerName(m_target))
                                                                   : nullptr;
        FrameSendMsg(edit, EDIT_MSG_HINT, (uintptr_t)prompt, 0);
        FrameEnable(edit, m_editEnabled);
        // An edit box disabled while it has the focus would go on holding the keyboard, so the
        // focus is given up.
        if (!m_editEnabled && FrameGetFocus() == edit)
            FrameSetFocus(0);
    }

    void Invite()
    {
        const PtWorld& w = PtWorldGet();
        const uint32_t now = w.clockMs();
        // Unsigned subtraction keeps the throttle right when the millisecond clock wraps: a last
        // invitation at 0xFFFFFFF0 and a present time of 0x10 give 0x20, that is 32 ms.
        if (m_lastInvite && now - m_lastInvite < PT_INVITE_THROTTLE_MS)
            return;
        // 0 means that no invitation was made, so a clock reading of 0 is stored as 1. The time is
        // noted before the name and target are looked at, so a press that finds nothing to invite
        // starts the wait as well.
        m_lastInvite = now ? now : 1;
        char16_t name[PT_INVITE_NAME_CHARS];
        TypedName(name);
        // A typed name wins over the proposed target; the target is used when the edit box is
        // empty.
        if (name[0])
            w.inviteByName(name);
        else if (m_kind == PT_INVITE_KIND_AGENT)
            w.addHenchman(m_target);
        else if (m_kind == PT_INVITE_KIND_PLAYER)
            w.invitePlayer(m_target);
    }

    // 0, PT_INVITE_KIND_AGENT or PT_INVITE_KIND_PLAYER. It decides whether m_target is read as an
    // agent id or as a player id.
    uint32_t m_kind = 0;
    uint32_t m_target = 0;
    // Clock time of the last press that passed the throttle; 0 lets the next one through at once.
    uint32_t m_lastInvite = 0;
    bool m_editEnabled = true;
};

// ---- Member panel ----

// The own party's roster in a scrolling view over the invite control. The invite control proposes
// the current target and shows to the leader of an unlocked party with room for more; the panel
// tells its parent each new roster selection (7) and when the roster's lists changed (8).
class CPtMembers : public CtlInstance<CPtMembers>
{
public:
    void OnCreate(uintptr_t)
    {
        const CtlViewCreate page = {MEMBERS_PAGE_STYLES, PtRosterProc, 0};
        FrameCreate(m_frameId, MEMBERS_VIEW_STYLES, PT_MEMBERS_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        FrameCreate(m_frameId, ITEM_STYLES, PT_MEMBERS_CHILD_INVITE, PtInviteProc, 0, nullptr);
        // Composition messages come through this one subscription. The four registered below also
        // change whether an invitation is possible, but are handled by their own cases in
        // OnMessage.
        PtSubscribeComposition(m_frameId);
        for (const uint32_t msg : {(uint32_t)PT_MSG_TARGET_CHANGED, (uint32_t)PARTY_MSG_LEADER,
                                   (uint32_t)PARTY_MSG_MEMBERSHIP_LOCK, (uint32_t)PARTY_MSG_OWN_PARTY})
            FrameRegisterMsg(m_frameId, msg);
        // Has to follow the creation of the invite control, because SetInviteTarget returns early
        // without it. Without this call, a target chosen before the panel opened would not be
        // proposed until the target changed.
        SetInviteTarget(PtWorldGet().target());
    }

    // Measuring and layout go through the same Arrange, so the height the panel asks for follows
    // the same rules as the one it lays out. A change to the layout belongs there.
    void OnMeasure(FrameMsgMeasure* m) { m->result = {m->availableWidth, Arrange(m->availableWidth, -1)}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_MEMBERS_MSG_VIEW:
                if (wparam)
                    *(uint32_t*)wparam = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_VIEW);
                return false;
            case PT_MSG_TARGET_CHANGED: SetInviteTarget((uint32_t)wparam); return false;
            case PARTY_MSG_LEADER:
            case PARTY_MSG_MEMBERSHIP_LOCK:
            case PARTY_MSG_OWN_PARTY: RefreshInvite(); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            default: break;
        }
        // The first word of the payload is the party index, and 0 is the own party. Changes in
        // other parties, such as one that is inviting ours, do not touch this panel.
        if (PtIsCompositionMsg(hdr.msgId) && wparam && *(const uintptr_t*)wparam == 0)
        {
            // A target that just joined or left is proposed again (or no longer).
            if (ConcernsTarget(hdr.msgId, (const uintptr_t*)wparam))
                SetInviteTarget(PtWorldGet().target());
            else
                RefreshInvite();
            // A member more or less changes the roster's height, so the frames above have to be
            // laid out again even if the invite control stayed as it was.
            PtRelayoutUp(m_frameId);
        }
        return false;
    }

private:
    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode != PT_MEMBERS_CHILD_VIEW)
            return;
        if (n.notifyId == PT_ROSTER_NOTIFY_SELECTION && n.wparam)
            FrameNotifyParent(m_frameId, PT_MEMBERS_NOTIFY_SELECTION, n.wparam, 0);
        else if (n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE)
        {
            // The view reports a new content size for other reasons than a changed list. The
            // roster is therefore asked for its dirty flag, and the parent hears about the change
            // when that is set, which spares the window needless resizing.
            uint32_t dirty = 0;
            FrameSendMsg(CtlViewGetPageFrame(n.childId), PT_ROSTER_MSG_DIRTY, (uintptr_t)&dirty, 0);
            if (dirty)
                FrameNotifyParent(m_frameId, PT_MEMBERS_NOTIFY_CHANGED, 0, 0);
        }
    }

    // The invite control shows to the leader of an unlocked party with room for more (any size in
    // missions of type 4); never in a compact panel.
    void RefreshInvite()
    {
        const PtWorld& w = PtWorldGet();
        const unsigned invite = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_INVITE);
        if (!invite)
            return;
        // Two limits apply outside missions of type 4: all members against the party size, and
        // players alone against maxPlayers. With a party size of 8 and maxPlayers 4, a party of 6
        // with 4 players is refused although two places are free.
        const bool room = w.missionType() == 4 ||
                          (PtPartyMemberCount(0) < PtMissionPartySize() && w.playerCount(0) < w.maxPlayers());
        const bool shown =
            !FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) && w.leader() && !PtMembershipLocked() && room;
        // Read before FrameShow, as the old state is needed twice: to refresh the control just
        // before it appears, so its prompt and button are current, and to tell the parent only
        // about a real change.
        const bool before = FrameIsShown(invite);
        if (shown && !before)
            FrameSendMsg(invite, PT_INVITE_MSG_REFRESH, 0, 0);
        FrameShow(invite, shown);
        PtRelayoutUp(m_frameId);
        // The window sizes itself again when the invite control came or went.
        if (shown != before)
            FrameNotifyParent(m_frameId, PT_MEMBERS_NOTIFY_CHANGED, 0, 0);
    }

    // The invite control proposes the current target when it may be invited: a player by player
    // id, any other character by agent id.
    void SetInviteTarget(uint32_t agent)
    {
        const unsigned invite = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_INVITE);
        if (!invite)
            return;
        uint32_t player = 0;
        // Stays {0, 0} when nothing can be invited, which withdraws an earlier proposal. Agent 57
        // of player 12 gives the player kind with 12; agent 57 of an invitable character gives the
        // agent kind with 57.
        uint32_t target[2] = {0, 0};
        if (agent && PtCanInviteAgent(agent, &player))
        {
            target[0] = player ? PT_INVITE_KIND_PLAYER : PT_INVITE_KIND_AGENT;
            target[1] = player ? player : agent;
        }
        // The array lives on the stack. The invite control copies both words into its fields while
        // it handles the message, so nothing keeps the pointer.
        FrameSendMsg(invite, PT_INVITE_MSG_TARGET, (uintptr_t)target, 0);
        RefreshInvite();
    }

    // Whether an own party's composition message names the current target's agent or player.
    static bool ConcernsTarget(uint32_t msg, const uintptr_t* payload)
    {
        const PtWorld& w = PtWorldGet();
        const uint32_t target = w.target();
        if (!target || !payload || payload[0] != 0)
            return false;
        switch (msg)
        {
            case PT_MSG_HENCHMAN_ADDED:
            case PT_MSG_HERO_ADDED: return payload[1] && *(const uint32_t*)payload[1] == target; // the entry's agent id
            // Removal messages carry the id itself in the second word, where the added ones carry
            // a pointer to the entry. Mixing up the two groups would read an id as an address.
            case PT_MSG_HENCHMAN_REMOVED:
            case PT_MSG_HERO_REMOVED: return payload[1] == target;
            case PT_MSG_PLAYER_ADDED:
                // Players are compared by player id, henchmen and heroes by agent id. agentPlayer
                // answers 0 for an agent that is no player's, and testing for that first keeps
                // such a target from matching an entry with id 0.
                return payload[1] && w.agentPlayer(target) && ((const PartyPlayer*)payload[1])->playerId == w.agentPlayer(target);
            case PT_MSG_PLAYER_REMOVED: return w.agentPlayer(target) && payload[1] == w.agentPlayer(target);
            default: return false;
        }
    }

    // The invite control along the bottom at its measured height, the roster's view filling the
    // rest 2 above it; height < 0 only measures.
    float Arrange(float width, float height)
    {
        float bottom = 0;
        // A hidden invite control takes no room, and the view then starts at 0. With a panel 300
        // high and the control 24 high, bottom is 26 and the view gets the remaining 274.
        if (const unsigned invite = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_INVITE); invite && FrameIsShown(invite))
        {
            const float h = FrameMeasure(invite, {width, 0}).y;
            if (height >= 0)
                FrameSetRect(invite, {0, 0}, {width, h});
            bottom = h + GAP;
        }
        const unsigned view = FrameGetChild(m_frameId, PT_MEMBERS_CHILD_VIEW);
        if (!view)
            return bottom;
        if (height >= 0)
            FrameSetRect(view, {0, bottom}, {width, std::max(height - bottom, 0.0f)});
        // Asks for the roster page's full height instead of the scrolling view's, so the window
        // can grow until the whole roster fits without scrolling.
        return bottom + FrameMeasureUnbounded(CtlViewGetPageFrame(view)).y;
    }
};

// ---- Formation panel ----

class CPtFormation : public CtlInstance<CPtFormation>
{
public:
    // Which children exist depends on the map: the enter button where the mission can be entered,
    // the search button where the search is usable, the others where the party window is
    // available. The remaining methods therefore look children up by code each time and accept 0.
    void OnCreate(uintptr_t)
    {
        if (PtMissionCanEnter())
        {
            UiCtlBtnCreate(m_frameId, ItemStyles() | UI_BTN_STYLE_FRAMED, PT_FORMATION_CHILD_ENTER, TEXT_ENTER, nullptr);
            RefreshEnter();
            // These messages concern the enter button's requests and are registered along with it,
            // so a panel without the button does not react to entry answers or events.
            for (const uint32_t msg : std::initializer_list<uint32_t>{PARTY_MSG_LOCKED, PARTY_MSG_NOTICE, PARTY_MSG_MEMBERSHIP_LOCK,
                                                                      PARTY_MSG_JOIN_ANSWER, PARTY_MSG_LIST_INFO, PT_MSG_ENTER_EVENT})
                FrameRegisterMsg(m_frameId, msg);
        }
        if (PtWorldGet().searchUsable())
        {
            FrameCreate(m_frameId, ItemStyles(), PT_FORMATION_CHILD_SEARCH, PtActionButtonProc, PT_ACTION_SEARCH, nullptr);
            // Registered here as well as above because either button may exist without the other,
            // and both hide when the membership is locked.
            FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
            RefreshSearch();
        }
        if (!PtPartyWindowAvailable())
            return;
        // The compact style is handed on because CPtMembers tests it on its own frame to keep the
        // invite control hidden.
        const uint32_t memberStyles = FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) ? ITEM_STYLES | PT_WINDOW_STYLE_COMPACT : ITEM_STYLES;
        const unsigned members = FrameCreate(m_frameId, memberStyles, PT_FORMATION_CHILD_MEMBERS, PtMembersProc, 0, nullptr);
        FrameAddClass(members, UiCtlTipFrameProc, PT_TIP_CLASS_FLAGS);
        FrameCreate(m_frameId, ItemStyles(), PT_FORMATION_CHILD_REMOVE, PtActionButtonProc, PT_ACTION_REMOVE, nullptr);
        FrameCreate(m_frameId, ItemStyles(), PT_FORMATION_CHILD_LEAVE, PtActionButtonProc, PT_ACTION_LEAVE, nullptr);
        if (!FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
        {
            // Hidden with its header band until a party invites ours (its notification 7); shown
            // at once when some already have.
            const unsigned join = FrameCreate(m_frameId, ITEM_STYLES, PT_FORMATION_CHILD_JOIN, PtJoinProc, 0, nullptr);
            FrameAddClass(join, UiCtlTipFrameProc, PT_TIP_CLASS_FLAGS);
            const unsigned header =
                FrameCreate(m_frameId, HEADER_STYLES, PT_FORMATION_CHILD_JOIN_HEADER, UiCtlHeaderBandFrameProc, 0, nullptr);
            TArray<uint32_t> inviting;
            PtWorldGet().invites(true, &inviting);
            FrameShow(join, inviting.Count() != 0);
            FrameShow(header, inviting.Count() != 0);
        }
        // Creates the party-mode panel if the character may choose the mode. The messages
        // registered below for the leader, the party window and the option call it again.
        RefreshMode();
        PtSubscribeComposition(m_frameId);
        FrameRegisterMsg(m_frameId, PARTY_MSG_LEADER);
        FrameRegisterMsg(m_frameId, PARTY_MSG_OWN_PARTY);
        FrameRegisterMsg(m_frameId, CHAR_MSG_PARTY_WINDOW);
        FrameRegisterMsg(m_frameId, PARTY_MSG_OPTION);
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
                // The roster lies several levels down, so outside callers send a pair {message,
                // wparam} here and lparam passes through unchanged. Without a member panel the
                // message is dropped.
                if (const unsigned roster = Roster(); roster && wparam)
                {
                    const uintptr_t* fwd = (const uintptr_t*)wparam;
                    FrameSendMsg(roster, (uint32_t)fwd[0], fwd[1], lparam);
                }
                return false;
            case PT_FORMATION_MSG_LIST_HEIGHT:
                if (wparam)
                {
                    // The member panel's natural height, not the height it has been given; 0 when
                    // there is no member panel.
                    const unsigned members = FrameGetChild(m_frameId, PT_FORMATION_CHILD_MEMBERS);
                    *(float*)wparam = members ? FrameMeasureUnbounded(members).y : 0;
                }
                return false;
            case PT_FORMATION_MSG_ENTER_AT:
                if (wparam)
                    EnterAt((const uint32_t*)wparam);
                return false;
            case PT_FORMATION_MSG_BLOCK_ENTER:
                SetState(STATE_BLOCKED, wparam != 0);
                RefreshEnter();
                return false;
            case CHAR_MSG_PARTY_WINDOW:
            case PARTY_MSG_OPTION: RefreshMode(); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case PARTY_MSG_MEMBERSHIP_LOCK:
                // A change of the membership lock counts as the answer to a pending request. Enter
                // and search both depend on the lock for being shown, so both are refreshed.
                SetState(STATE_PENDING, false);
                RefreshEnter();
                RefreshSearch();
                return false;
            case PARTY_MSG_LOCKED: OnLocked(wparam && ((const uintptr_t*)wparam)[0]); return false;
            case PARTY_MSG_NOTICE:
                // The party client refused the request.
                SetState(STATE_PENDING, false);
                // A refusal also drops an event that waits for the lock; kept, it would be entered
                // at some later, unrelated lock.
                m_pendingEvent = 0;
                RefreshEnter();
                return false;
            case PARTY_MSG_LIST_INFO:
                // The start's answer: the enter button stays held until the game view releases it.
                SetState(STATE_PENDING, false);
                SetState(STATE_BLOCKED, true);
                RefreshEnter();
                FrameNotifyParent(m_frameId, PT_FORMATION_NOTIFY_STARTED, wparam, 0);
                return false;
            case PARTY_MSG_JOIN_ANSWER: OnJoinAnswer((const uintptr_t*)wparam); return false;
            case PT_MSG_ENTER_EVENT:
                if (wparam)
                    OnEnterEvent(*(const uint32_t*)wparam);
                return false;
            default: break;
        }
        // Membership and leadership decide whether the enter button shows. The party-mode panel
        // depends on the leader as well, but not on who else is in the party, so it is refreshed
        // for the leader message alone.
        if (PtIsCompositionMsg(hdr.msgId) || hdr.msgId == PARTY_MSG_LEADER || hdr.msgId == PARTY_MSG_OWN_PARTY)
        {
            RefreshEnter();
            if (hdr.msgId == PARTY_MSG_LEADER)
                RefreshMode();
        }
        return false;
    }

private:
    // Settles caption, visibility and enabling from the current state in one place. It can be
    // called at any time and does nothing when the panel has no enter button.
    void RefreshEnter()
    {
        const unsigned enter = FrameGetChild(m_frameId, PT_FORMATION_CHILD_ENTER);
        if (!enter)
            return;
        const bool shown = PtWorldGet().leader() && !PtMembershipLocked();
        if (shown)
        {
            const PtWorld& w = PtWorldGet();
            const uint32_t caption = PtEnterCaption(w.missionFlags(), w.missionType(), PtIsMatchTypeOutpost());
            // The caption is encoded again only when its id differs from the last one set. While
            // the button is hidden it is not kept up to date; the next refresh that shows the
            // button catches up first.
            if (caption != m_caption)
            {
                m_caption = caption;
                CtlBtnSetCodedText(enter, TextEncodeString(caption));
            }
        }
        if (shown != FrameIsShown(enter))
        {
            // Relayout is asked for only on a real change, since this runs for each composition
            // message and the buttons above move when the enter button comes or goes.
            FrameShow(enter, shown);
            PtRelayoutUp(m_frameId);
        }
        FrameEnable(enter, !(m_state & (STATE_BLOCKED | STATE_PENDING)));
    }

    // Changes the state word and nothing else. Callers follow it with RefreshEnter, otherwise the
    // button keeps its old enabling.
    void SetState(uint32_t bit, bool on) { m_state = on ? m_state | bit : m_state & ~bit; }

    // The party-mode panel exists while the character may choose the mode; only a leader of an
    // unlocked party may press it.
    void RefreshMode()
    {
        const PtWorld& w = PtWorldGet();
        unsigned mode = FrameGetChild(m_frameId, PT_FORMATION_CHILD_MODE);
        if (!w.modeChoice())
        {
            if (mode)
            {
                // Destroyed rather than hidden: Arrange reserves room for the mode panel whenever
                // the child exists, without testing whether it is shown.
                FrameDestroy(mode);
                PtRelayoutUp(m_frameId);
            }
            return;
        }
        if (!mode)
        {
            const uint32_t styles = FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) ? 0x1300u : 0x300u;
            mode = FrameCreate(m_frameId, styles, PT_FORMATION_CHILD_MODE, PtModePanelProc, 0, nullptr);
        }
        FrameEnable(mode, w.leader() && !PtMembershipLocked());
        // Sent to a panel that already existed as well as to a new one, so its display follows a
        // mode changed elsewhere.
        FrameSendMsg(mode, PT_MODE_MSG_REFRESH, 0, 0);
        PtRelayoutUp(m_frameId);
    }

    // The party was locked or unlocked: an event kept while it was unlocked is entered now; a lock
    // without one shows the leader the party battle window.
    void OnLocked(bool locked)
    {
        const uint32_t event = m_pendingEvent;
        // Cleared before the request goes out, so a stored event is used up once and a later lock
        // message cannot enter it again.
        m_pendingEvent = 0;
        if (event)
            PtWorldGet().enterEvent(event);
        else if (locked)
            FrameBroadcastMsg(PT_MSG_BATTLE_WINDOW, 1, 0);
    }

    // An event of the mission status is entered at once while the party is locked; otherwise it
    // waits for the lock.
    void OnEnterEvent(uint32_t event)
    {
        const PtWorld& w = PtWorldGet();
        if (w.locked())
        {
            w.enterEvent(event);
            FrameBroadcastMsg(PT_MSG_BATTLE_WINDOW, 0, 0);
            return;
        }
        // One event is kept at a time, and a newer one replaces it. OnLocked takes it up; a notice
        // from the party client discards it.
        m_pendingEvent = event;
        RefreshEnter();
    }

    // The server answered an entry request ({code, kind, coded text}); a leader reads why, except
    // for answers of kind 8, which others show.
    void OnJoinAnswer(const uintptr_t* answer)
    {
        // The button is released before the checks below, so it comes back for each answer,
        // including those that open no dialog.
        SetState(STATE_PENDING, false);
        RefreshEnter();
        if (!answer || answer[1] == PARTY_REASON_NONE || !PtWorldGet().leader())
            return;
        const uint16_t* text = (const uint16_t*)answer[2];
        // A coded text ends with a zero unit, so a zero first unit is an empty text. That case is
        // logged instead of opening an empty box.
        if (!text || !text[0])
        {
            LogMsg(LOG_ERROR, "Party formation: an entry answer (code %u) without a text", (unsigned)answer[0]);
            return;
        }
        ShowDialog(PT_FORMATION_CHILD_ANSWER, text);
    }

    // A message box with the game dialog skin: its confirmation (notification 12) sends the entry
    // request, with argument 0 for an answer's dialog and 1 for the small party's question.
    void ShowDialog(uint32_t code, const uint16_t* text)
    {
        // One box per child code: a second answer replaces the first instead of piling up. Answer
        // and question have different codes, so one of each can be open.
        if (const unsigned old = FrameGetChild(m_frameId, code))
            FrameDestroy(old);
        const DlgMsgCreateParam message = {text};
        const unsigned box = FrameCreate(m_frameId, DIALOG_STYLES, code, UiCtlDlgMsgProc, (uintptr_t)&message, nullptr);
        if (!box)
            return;
        FrameAddClass(box, UiCtlDlgFrameProc, UI_DLG_TITLE);
        FrameSetDepth(box, DIALOG_DEPTH);
        FrameSendMsg(box, DIALOG_MSG_YES_TEXT, (uintptr_t)TextEncodeString(TEXT_YES), 0);
        FrameSendMsg(box, DIALOG_MSG_NO_TEXT, (uintptr_t)TextEncodeString(TEXT_NO), 0);
        const Rect r = FrameGetOuterRect(m_frameId);
        // The outer rectangle is used for its size alone, as the box is placed relative to the
        // panel. A panel of 200 x 400 gives x = 100 - 150 = -50 and y = 200 - 60 = 140, so the box
        // reaches 50 past the panel on either side.
        FrameSetRect(box, {(r.x1 - r.x0) / 2 - DIALOG_WIDTH / 2, (r.y1 - r.y0) / 2 - DIALOG_HEIGHT / 2},
                     {DIALOG_WIDTH, DIALOG_HEIGHT});
    }

    // The enter button: a mission that asks before a small party enters shows its question
    // first.
    void OnEnterClicked()
    {
        const PtWorld& w = PtWorldGet();
        const uint32_t flags = w.missionFlags();
        const unsigned members = PtPartyMemberCount(0);
        // The comparison is strict: with a confirmSize of 4, three members bring up the question
        // and four enter directly. A mission without a party window does not ask.
        if ((flags & PT_MISSION_FLAG_CONFIRM_SMALL) && !(flags & PT_MISSION_FLAG_NO_PARTY_WINDOW) &&
            members < w.confirmSize())
        {
            // The mission's name is encoded into a buffer of its own first, because the question
            // takes it as a coded parameter. The two numbers after it are the party size and the
            // present member count.
            TArray<uint16_t> name;
            TextEncodeIntoNoArgs(&name, w.missionName());
            ShowDialog(PT_FORMATION_CHILD_CONFIRM,
                       TextEncodeStringArgs(TEXT_ASK_SMALL_PARTY, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_NUMBER_FIRST,
                                            PtMissionPartySize(), TEXT_PARAM_NUMBER_FIRST + 1, members, 0));
            return;
        }
        EntryRequest(1);
    }

    // The entry request: in a match-type outpost the party's lock (or unlock); where the mission
    // is entered, the mission (or, while the party waits, the second entry); where it is started,
    // the start (or the second entry). A sent request keeps the button disabled until answered;
    // the start holds it.
    void EntryRequest(uint32_t argument)
    {
        // The branches are tried in order and the first that fits decides: the match outpost's
        // lock, then the second entry while waiting, then entering, then starting. The argument
        // matters to the plain entry alone.
        const PtWorld& w = PtWorldGet();
        bool sent = false;
        uint32_t bit = STATE_PENDING;
        if (PtIsMatchTypeOutpost())
            sent = (PtEnterRequestFor(true, w.locked()) == PT_ENTER_UNLOCK ? w.requestUnlock() : w.requestLock()) != 0;
        else if (w.entryMode())
            sent = w.altEnter() != 0;
        else if (!(w.missionFlags() & PT_MISSION_FLAG_START))
            sent = w.enter(argument) != 0;
        else
        {
            // The start uses the blocking bit, so a lock change or a notice that clears the
            // pending bit does not release the button.
            bit = STATE_BLOCKED;
            sent = w.requestStart() != 0;
        }
        // A request that was not sent gets no answer, and setting the bit for it would leave the
        // button disabled with nothing to release it.
        if (sent)
            SetState(bit, true);
        RefreshEnter();
    }

    // The party search's button shows while the party is not locked for a match.
    void RefreshSearch()
    {
        const unsigned search = FrameGetChild(m_frameId, PT_FORMATION_CHILD_SEARCH);
        const bool shown = !PtMembershipLocked();
        if (search && shown != FrameIsShown(search))
        {
            FrameShow(search, shown);
            PtRelayoutUp(m_frameId);
        }
    }

    // A mission chosen elsewhere (the mission selection window) is entered with its argument.
    void EnterAt(const uint32_t* request)
    {
        // Valid missions lie below PARTY_MISSION_NONE; that value and anything above it is logged
        // and not sent.
        if (request[0] >= PARTY_MISSION_NONE)
        {
            LogMsg(LOG_ERROR, "Party formation: no mission %u to enter", request[0]);
            return;
        }
        // Choosing a mission replaces an earlier hold on the button by a pending request, so the
        // next answer, notice or lock change releases it.
        SetState(STATE_PENDING, true);
        SetState(STATE_BLOCKED, false);
        PtWorldGet().enterAt(request[0], request[1]);
        RefreshEnter();
    }

    // The own party's roster, the page of the member panel's view.
    unsigned Roster() const
    {
        const unsigned members = FrameGetChild(m_frameId, PT_FORMATION_CHILD_MEMBERS);
        // Each level may be missing, for example where the party window is unavailable; the result
        // is then 0, which callers must test for.
        const unsigned view = members ? FrameGetChild(members, PT_MEMBERS_CHILD_VIEW) : 0;
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    // The children's styles: the action buttons of a compact panel are squares.
    uint32_t ItemStyles() const
    {
        return FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) ? ITEM_STYLES | PT_ACTION_STYLE_SQUARE : ITEM_STYLES;
    }

    // The join panel's visibility is itself the record of whether parties invite ours. The
    // placement answer and Arrange both rely on it, so it has to be shown or hidden before either
    // is asked.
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
                    const unsigned header = FrameGetChild(m_frameId, PT_FORMATION_CHILD_JOIN_HEADER);
                    FrameShow(join, n.wparam != 0);
                    FrameShow(header, n.wparam != 0);
                    PtRelayoutUp(m_frameId);
                    Vec2 size = {};
                    FrameGetMetrics(m_frameId, nullptr, &size, nullptr, nullptr);
                    // The parent gets the height that the join panel and its header need at the
                    // panel's present width, rounded because a notification carries integers; 0
                    // says that they went away.
                    const float height =
                        n.wparam ? FrameMeasure(join, {size.x, 0}).y + FrameMeasure(header, {size.x, 0}).y : 0;
                    FrameNotifyParent(m_frameId, PT_FORMATION_NOTIFY_JOIN, (uintptr_t)MathRoundF(height), 0);
                }
                break;
            case PT_FORMATION_CHILD_MEMBERS:
                // The roster's selection goes straight on to the remove button, which holds it;
                // this panel keeps no copy.
                if (n.notifyId == PT_MEMBERS_NOTIFY_SELECTION && n.wparam)
                    FrameSendMsg(FrameGetChild(m_frameId, PT_FORMATION_CHILD_REMOVE), PT_ACTION_MSG_SELECTION, n.wparam, 0);
                else if (n.notifyId == PT_MEMBERS_NOTIFY_CHANGED)
                    FrameNotifyParent(m_frameId, PT_FORMATION_NOTIFY_SIZE, 0, 0);
                break;
            case PT_FORMATION_CHILD_ENTER:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    OnEnterClicked();
                break;
            case PT_FORMATION_CHILD_ANSWER:
            case PT_FORMATION_CHILD_CONFIRM:
                // Yes goes to EntryRequest and not back through OnEnterClicked, which would ask
                // the small party's question again. The question's box sends the same argument 1
                // as an entry without a question.
                if (n.notifyId == DIALOG_NOTIFY_YES)
                    EntryRequest(n.childCode == PT_FORMATION_CHILD_CONFIRM ? 1 : 0);
                break;
            case PT_FORMATION_CHILD_REMOVE:
            case PT_FORMATION_CHILD_LEAVE:
                // A button came or went: the window sizes itself again.
                if (n.notifyId == PT_ACTION_NOTIFY_SHOWN)
                {
                    PtRelayoutUp(m_frameId);
                    FrameNotifyParent(m_frameId, PT_FORMATION_NOTIFY_SIZE, 0, 0);
                }
                break;
            default: break;
        }
    }

    // The join panel, when shown, lies along the bottom edge; the buttons stack upward above it,
    // centred; the invite control sits above them and the roster fills the rest. height < 0 only
    // measures.
    float Arrange(float width, float height)
    {
        float bottom = 0, top = 0;
        const float s = HalfLine();
        if (const unsigned mode = FrameGetChild(m_frameId, PT_FORMATION_CHILD_MODE))
        {
            // The mode panel hangs from the top edge, half a line below it. With a height of 400,
            // s = 8 and a panel 20 high, y is 372 and top becomes 28, which is taken off the
            // roster's share at the end.
            const Vec2 size = FrameMeasureUnbounded(mode);
            const float x = FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) ? (width - size.x) / 2 : 0;
            if (height >= 0)
                FrameSetRect(mode, {x, height - s - size.y}, size);
            top = s + size.y;
        }
        if (JoinShown())
        {
            // Half a line up from the bottom edge at its measured size, half a line more, and its
            // header band across the panel right above that.
            const unsigned join = FrameGetChild(m_frameId, PT_FORMATION_CHILD_JOIN);
            // Continuing with s = 8, a join panel 60 high covers 8 to 68 and bottom becomes 76. A
            // header 20 high covers 76 to 96, and the buttons start at 96.
            const Vec2 size = FrameMeasure(join, {width, 0});
            const float w = std::min(size.x, width);
            if (height >= 0)
                FrameSetRect(join, {0, s}, {w, size.y});
            bottom += size.y + 2 * s;
            if (const unsigned header = FrameGetChild(m_frameId, PT_FORMATION_CHILD_JOIN_HEADER))
            {
                const float h = FrameMeasure(header, {width, 0}).y;
                if (height >= 0)
                    FrameSetRect(header, {0, bottom}, {width, h});
                bottom += h;
            }
        }
        if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
            bottom += ArrangeCompactButtons(width, height, bottom, s);
        else
            for (const uint32_t code :
                 {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_LEAVE, PT_FORMATION_CHILD_REMOVE})
            {
                // The list runs from the lowest button to the highest, as y counts up: search at
                // the bottom and remove on top. Hidden buttons leave no gap.
                const unsigned button = FrameGetChild(m_frameId, code);
                if (!button || !FrameIsShown(button))
                    continue;
                const Vec2 size = FrameMeasureUnbounded(button);
                // A button is at least 100 wide but no wider than the panel: a natural width of 70
                // becomes 100, and 130 in a panel of 120 becomes 120.
                const float w = std::min(std::max(size.x, 100.0f), width);
                if (height >= 0)
                    FrameSetRect(button, {(width - w) / 2, bottom}, {w, size.y});
                bottom += size.y + GAP;
            }
        const unsigned members = FrameGetChild(m_frameId, PT_FORMATION_CHILD_MEMBERS);
        const float membersHeight = members ? FrameMeasure(members, {width, 0}).y : 0;
        if (members && height >= 0)
            FrameSetRect(members, {0, bottom}, {width, std::max(height - bottom - top, 0.0f)});
        // Adds the member panel's natural height, not the height just given to it, so measuring
        // does not depend on how much room the panel has now.
        return bottom + membersHeight + top;
    }

    // A compact panel's buttons: one row of 48 x 48 squares in a strip 48 + 2s high along the
    // bottom, centred as a group in the order search, leave, remove, enter, s / 2 apart; the
    // enter button keeps its place while hidden. The strip's height.
    float ArrangeCompactButtons(float width, float height, float bottom, float s)
    {
        std::vector<unsigned> row;
        for (const uint32_t code :
             {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_LEAVE, PT_FORMATION_CHILD_REMOVE, PT_FORMATION_CHILD_ENTER})
            if (const unsigned button = FrameGetChild(m_frameId, code); button && (FrameIsShown(button) || code == PT_FORMATION_CHILD_ENTER))
                row.push_back(button);
        if (height >= 0 && !row.empty())
        {
            const float total = row.size() * COMPACT_BUTTON + (row.size() - 1) * s / 2;
            float x = (width - total) / 2;
            for (const unsigned button : row)
            {
                FrameSetRect(button, {x, bottom + s}, {COMPACT_BUTTON, COMPACT_BUTTON});
                x += COMPACT_BUTTON + s / 2;
            }
        }
        // The strip's height is returned even when there is no button, so a compact panel keeps
        // its place for the row.
        return COMPACT_BUTTON + 2 * s;
    }

    // Half the line height of the panel's text style.
    float HalfLine() const
    {
        const float line = FrameGetTextHeight(m_frameId);
        // A frame without a text height yet falls back to the small gap, so spacing does not
        // collapse to zero.
        return line > 0 ? line / 2 : GAP;
    }

    uint32_t m_state = 0;        // STATE_BLOCKED, STATE_PENDING
    uint32_t m_pendingEvent = 0; // an event to enter once the party is locked
    // Text id last given to the enter button. It starts as the one the button is created with, so
    // the first refresh sets a text only if the mission calls for another.
    uint32_t m_caption = TEXT_ENTER;
};

// ---- Party window ----

class CPtFrame : public CtlInstance<CPtFrame>
{
public:
    // The window has one content child, chosen once here: the observer panel before all else, the
    // roster's view in a game map, the formation panel otherwise. Other methods find out the
    // window's form by looking for that child's code.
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
        // Tint and Title both look for the content child and Tint also for the dialog skin, so
        // they have to follow the creation of both.
        Tint();
        Title();
        FrameRegisterMsg(m_frameId, PT_MSG_TINT);
        PtSubscribeComposition(m_frameId);
        if (compact || m_dlgFlags == DLG_FLAGS_UNAVAILABLE)
        {
            // A small box, as high as it measures at its width.
            FrameSetDefaultSize(m_frameId, {(uint16_t)SMALL_WIDTH, (uint16_t)SMALL_HEIGHT});
            FrameSetDims(m_frameId, {SMALL_WIDTH, FrameMeasure(m_frameId, {SMALL_WIDTH, 0}).y});
        }
        else
            Resize();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        // Builds on what m->result already holds: the content's height is added and the width
        // grows to the wider of the two. A result of 160 x 30 and content of 200 x 250 give 200 x
        // 280.
        const unsigned content = Content();
        ASSERT_TEXT(content, "childFrame");
        const Vec2 size = FrameMeasure(content, {m->availableWidth, 0});
        m->result = {std::max(m->result.x, size.x), m->result.y + size.y};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        // 0 while observing and in a game map. Messages meant for the formation panel are then
        // dropped, except the placement and minion ones, which have an answer or a receiver of
        // their own in those forms.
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
                    // In a game map the roster is the page of a direct child and is reached at
                    // once. In the formation it is deeper, so the message is wrapped as the pair
                    // that PT_FORMATION_MSG_TO_ROSTER unpacks.
                    const uintptr_t fwd[2] = {PT_ROSTER_MSG_MINIONS, wparam};
                    FrameSendMsg(formation, PT_FORMATION_MSG_TO_ROSTER, (uintptr_t)fwd, 0);
                }
                return false;
            case PT_WINDOW_MSG_MISSION_CHOSEN:
                if (formation)
                {
                    // Order matters: EnterAt reads the mission from the first word and its
                    // argument from the second.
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
                // The window does not destroy itself; closing is left to the parent that gets this
                // notification.
                FrameNotifyParent(m_frameId, PT_WINDOW_NOTIFY_CLOSE, wparam, 0);
                return true;
            case PT_WINDOW_MSG_TARGET: AskAboutTarget(); return false;
            case PT_MSG_TINT:
                // A random team colour, 1 to 8.
                if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
                    return false;
                if (FrameHasClass(m_frameId, UiCtlDlgFrameProc))
                    SetTint((PtWorldGet().random() & 7) + 1);
                else
                    LogMsg(LOG_ERROR, "Party window: no dialog skin to tint");
                return false;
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
                else if (n.childCode == PT_WINDOW_CHILD_FORMATION && n.notifyId == PT_FORMATION_NOTIFY_STARTED)
                    FrameNotifyParent(m_frameId, PT_WINDOW_NOTIFY_STARTED, n.wparam, 0);
                else if ((n.childCode == PT_WINDOW_CHILD_FORMATION && (n.notifyId == 8 || n.notifyId == 9)) ||
                    (n.childCode == PT_WINDOW_CHILD_OBSERVE && n.notifyId == PT_OBSERVE_NOTIFY_CHANGED))
                    Resize();
                else if (n.childCode == PT_WINDOW_CHILD_OBSERVE && n.notifyId == PT_OBSERVE_NOTIFY_TEAM)
                {
                    // The observed team is kept as the observer panel's user data, not in a field.
                    // It has to be stored before Tint and Title run, because both read it from
                    // there.
                    FrameSetUserData(FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE), n.wparam);
                    Tint();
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
            // The title shows the own party's counts, so it is encoded again for the own party
            // only. The size is checked for other parties too.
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

    // The observed team's colour while observing, the own party's team colour in a game map;
    // compact windows and those without the dialog skin have none.
    void Tint()
    {
        if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT) || !FrameHasClass(m_frameId, UiCtlDlgFrameProc))
            return;
        const PtWorld& w = PtWorldGet();
        uint32_t party = 0;
        if (const unsigned observe = FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE))
            party = (uint32_t)FrameGetUserData(observe);
        else if (w.map() == MISSION_MAP_GAME)
        {
            party = w.ownParty();
            if (!party)
            {
                LogMsg(LOG_ERROR, "Party window: a game map without the own party");
                return;
            }
        }
        else
            return;
        SetTint(w.teamColor(party));
    }

    void SetTint(uint32_t colour)
    {
        // Colour 0 sends plain 0. Any other has its top byte replaced by the fixed alpha 190,
        // whatever ConstColorGetArgb put there: 0xFF204060 becomes 0xBE204060.
        uint32_t argb = 0;
        if (colour)
        {
            ConstColorGetArgb(&argb, colour);
            argb = (argb & 0xFFFFFF) | TINT_ALPHA;
        }
        FrameSendMsg(m_frameId, UI_CTL_MSG_SET_COLOR, (uintptr_t)&argb, 0);
    }

    void Title()
    {
        if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
            return;
        if (PtWorldGet().map() == MISSION_MAP_GAME)
        {
            // The hot key of the party window's key action.
            unsigned index = 0;
            uint32_t key = 0;
            // Asked once with the index at 0, so a single key is shown even if the action has
            // several. When the action has no key the text is left as it was.
            if (FrameEnumRemappedKeys(PT_WINDOW_KEY_ACTION, &index, &key))
                FrameSetHotkeyText(m_frameId, ConstKeyGetName(key));
        }
        if (const unsigned observe = FrameGetChild(m_frameId, PT_WINDOW_CHILD_OBSERVE))
            FrameSetTitle(m_frameId, PtTeamDisplayName((uint32_t)FrameGetUserData(observe)));
        else
            FrameSetTitle(m_frameId, PtFrameTitle(FrameGetChild(m_frameId, PT_WINDOW_CHILD_FORMATION) != 0));
    }

    Vec2 Preferred() const
    {
        // Both small forms have a fixed preferred size; the others are 200 wide and as high as
        // they measure at that width.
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
        if (FrameTestStyles(m_frameId, PT_WINDOW_STYLE_COMPACT))
        {
            // The compact wrapper sizes it.
            FrameNotifyParent(m_frameId, PT_WINDOW_NOTIFY_COMPACT_SIZE, 0, 0);
            return;
        }
        const Vec2 size = Preferred();
        FrameSetDefaultSize(m_frameId, {(uint16_t)MathRoundF(size.x), (uint16_t)MathRoundF(size.y)});
        Vec2 now = {};
        FrameGetMetrics(m_frameId, nullptr, &now, nullptr, nullptr);
        // No width means that the window has not been placed yet. The default size set above is
        // then enough, and setting dimensions would get ahead of the placement.
        if (now.x <= 0)
            return;
        // A window 300 wide that measures 300 x 220 there, with a preferred size of 200 x 260,
        // becomes 300 x 260. A width the window already has is thus not cut back to the preferred
        // one.
        const Vec2 measured = FrameMeasure(m_frameId, {now.x, 0});
        FrameSetDims(m_frameId, {std::max(measured.x, size.x), std::max(measured.y, size.y)});
    }

    void AskAboutTarget()
    {
        const PtWorld& w = PtWorldGet();
        if (w.map() == MISSION_MAP_GAME || !PtPartyWindowAvailable())
            return;
        const uint32_t target = w.target();
        // Without a target that could be asked about, the same command toggles the party search
        // instead. That covers no target at all, a missing formation panel and, below, a character
        // that is neither a player nor invitable.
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
        // Type and id go together: a player is known by player id, any other character by agent
        // id. For a target already in the party the pair forms a PartySelection as the roster
        // would give it.
        const bool member = player ? w.findPlayer(0, player) : w.findHenchman(0, target);
        const uint32_t type = player ? MEMBER_TYPE_PLAYER : MEMBER_TYPE_HENCHMAN;
        const uint32_t id = player ? player : target;
        const uint16_t* name = PtNameOr(player ? w.playerName(player) : w.agentName(target));
        PtConfirm ask = {};
        if (member)
        {
            if (!PtSelectionActionable({type, 1, id}))
                return;
            // The last three words are the action {kind, member type, id}, in the order in which
            // Confirmed reads them. They name the target by id, so the answer still concerns the
            // same one if the player's target changes while the question is open.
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
        // The party may have changed while the question was open, so the conditions are checked
        // again here. A request that no longer fits is dropped without a message.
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

// ---- Compact wrapper and its side panel ----

// Over the compact party window: the party-mode buttons while the character may choose the mode
// and the join panel is hidden, and the join panel while parties invite ours. Tells its parent
// whether it has anything to show (notification 7).
class CPtSide : public CtlInstance<CPtSide>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameAddClass(m_frameId, UiCtlTipFrameProc, PT_TIP_CLASS_FLAGS);
        if (!PtPartyWindowAvailable())
        {
            // The parent is told explicitly that there is nothing to show; the messages that would
            // report it later are not registered in this case.
            FrameNotifyParent(m_frameId, PT_SIDE_NOTIFY_CONTENT, 0, 0);
            return;
        }
        const unsigned join = FrameCreate(m_frameId, ITEM_STYLES, PT_SIDE_CHILD_JOIN, PtJoinProc, 0, nullptr);
        TArray<uint32_t> inviting;
        PtWorldGet().invites(true, &inviting);
        FrameShow(join, inviting.Count() != 0);
        for (const uint32_t msg : std::initializer_list<uint32_t>{CHAR_MSG_PARTY_WINDOW, PARTY_MSG_OPTION, PARTY_MSG_LEADER})
            FrameRegisterMsg(m_frameId, msg);
        // Follows the join panel's first FrameShow, because RefreshMode reads whether that panel
        // is shown. It also sends the parent the first word on whether there is content.
        RefreshMode();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        float height = 0;
        for (const uint32_t code : {PT_SIDE_CHILD_MODE, PT_SIDE_CHILD_JOIN})
            if (const unsigned child = FrameGetChild(m_frameId, code); child && FrameIsShown(child))
                height = std::max(height, FrameMeasure(child, {m->availableWidth, 0}).y);
        m->result = {m->availableWidth, height};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case CHAR_MSG_PARTY_WINDOW:
            case PARTY_MSG_OPTION:
            case PARTY_MSG_LEADER: RefreshMode(); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                for (const uint32_t code : {PT_SIDE_CHILD_MODE, PT_SIDE_CHILD_JOIN})
                    if (const unsigned child = FrameGetChild(m_frameId, code))
                        FrameSetRect(child, {0, 0}, {l.clientWidth, l.clientHeight});
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == PT_SIDE_CHILD_JOIN && n.notifyId == PT_JOIN_NOTIFY_HAS_PARTIES)
                {
                    // The join panel has to change first: RefreshMode reads its visibility to
                    // decide whether the mode buttons exist.
                    FrameShow(FrameGetChild(m_frameId, PT_SIDE_CHILD_JOIN), n.wparam != 0);
                    RefreshMode();
                }
                return false;
            }
            default: return false;
        }
    }

private:
    void RefreshMode()
    {
        const PtWorld& w = PtWorldGet();
        const unsigned join = FrameGetChild(m_frameId, PT_SIDE_CHILD_JOIN);
        const bool joinShown = join && FrameIsShown(join);
        unsigned mode = FrameGetChild(m_frameId, PT_SIDE_CHILD_MODE);
        if (w.modeChoice() && !joinShown)
        {
            if (!mode)
                mode = FrameCreate(m_frameId, 0x1300, PT_SIDE_CHILD_MODE, PtModePanelProc, 0, nullptr);
            FrameEnable(mode, w.leader() && !PtMembershipLocked());
            FrameSendMsg(mode, PT_MODE_MSG_REFRESH, 0, 0);
        }
        else if (mode)
        {
            FrameDestroy(mode);
            // Zeroed so that the notification below does not count the destroyed panel as content.
            mode = 0;
        }
        PtRelayoutUp(m_frameId);
        FrameNotifyParent(m_frameId, PT_SIDE_NOTIFY_CONTENT, mode || joinShown, 0);
    }
};

// The mobile HUD's party window: the compact party window along the bottom at the height the game
// view gives (PtCompactSetWidth; 0: its own), the side panel above it while it has something.
class CPtCompact : public CtlInstance<CPtCompact>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, ITEM_STYLES | PT_WINDOW_STYLE_COMPACT, PT_COMPACT_CHILD_PARTY, PtFrameProc, 0, nullptr);
        const unsigned side = FrameCreate(m_frameId, ITEM_STYLES, PT_COMPACT_CHILD_SIDE, PtSideProc, 0, nullptr);
        // The side panel notifies this frame from within its own creation. What it said was kept
        // in m_sideContent and is applied here, now that its frame id is known.
        FrameShow(side, m_sideContent);
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const unsigned party = FrameGetChild(m_frameId, PT_COMPACT_CHILD_PARTY);
        const Vec2 preferred = FrameMeasureUnbounded(party);
        const float width = std::min(m->availableWidth, preferred.x);
        m->result = {width, PartyHeight(width) + SideHeight(width)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const unsigned party = FrameGetChild(m_frameId, PT_COMPACT_CHILD_PARTY);
        // Window messages are passed on by range, so this wrapper can be addressed like the party
        // window itself. A new PT_WINDOW_MSG value has to lie between these two to reach the party
        // window.
        if (hdr.msgId >= PT_WINDOW_MSG_TARGET && hdr.msgId <= PT_WINDOW_MSG_BLOCK_ENTER)
        {
            if (party)
                FrameSendMsg(party, hdr.msgId, wparam, lparam);
            return false;
        }
        switch (hdr.msgId)
        {
            case PT_COMPACT_MSG_HEIGHT:
                if (wparam && *(const float*)wparam != m_height)
                {
                    // A negative height is taken as 0, which returns the party window to its own
                    // measured height.
                    m_height = std::max(*(const float*)wparam, 0.0f);
                    PtRelayoutUp(m_frameId);
                }
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // The party window starts at the bottom edge and the side panel directly above it,
                // as y counts up. Heights of 120 and 40 give 0 to 120 and 120 to 160.
                const float h = PartyHeight(l.clientWidth);
                FrameSetRect(party, {0, 0}, {l.clientWidth, h});
                if (const unsigned side = FrameGetChild(m_frameId, PT_COMPACT_CHILD_SIDE); side && FrameIsShown(side))
                    FrameSetRect(side, {0, h}, {l.clientWidth, SideHeight(l.clientWidth)});
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == PT_COMPACT_CHILD_SIDE && n.notifyId == PT_SIDE_NOTIFY_CONTENT)
                {
                    m_sideContent = n.wparam != 0;
                    if (const unsigned side = FrameGetChild(m_frameId, PT_COMPACT_CHILD_SIDE))
                        FrameShow(side, m_sideContent);
                    PtRelayoutUp(m_frameId);
                }
                else if (n.childCode == PT_COMPACT_CHILD_PARTY && n.notifyId == PT_WINDOW_NOTIFY_COMPACT_SIZE)
                    PtRelayoutUp(m_frameId);
                else if (n.childCode == PT_COMPACT_CHILD_PARTY && n.notifyId >= FRAME_NOTIFY_EX)
                    FrameNotifyParent(m_frameId, n.notifyId, n.wparam, n.lparam); // the game view's
                return false;
            }
            default: return false;
        }
    }

private:
    float PartyHeight(float width) const
    {
        // A height given by the game view replaces measuring altogether, even if the content would
        // need more or less.
        if (m_height > 0)
            return m_height;
        const unsigned party = FrameGetChild(m_frameId, PT_COMPACT_CHILD_PARTY);
        return party ? FrameMeasure(party, {width, 0}).y : 0;
    }

    float SideHeight(float width) const
    {
        const unsigned side = FrameGetChild(m_frameId, PT_COMPACT_CHILD_SIDE);
        return side && FrameIsShown(side) ? FrameMeasure(side, {width, 0}).y : 0;
    }

    float m_height = 0;
    bool m_sideContent = false; // the side panel's last word, which may come before it is stored
};

} // namespace

// The classes are local to their unnamed namespace; these procedures are how frames are created
// from them, both by the classes above and from elsewhere.
uintptr_t PtSideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtSide::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtCompactProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtCompact::FrameProc(hdr, wparam, lparam);
}

void PtCompactSetWidth(unsigned frame, float height)
{
    // Sets the height of the compact party window, not a width. The address of the parameter is
    // enough because CPtCompact reads the value while it handles the message.
    FrameSendMsg(frame, PT_COMPACT_MSG_HEIGHT, (uintptr_t)&height, 0);
}

uintptr_t PtInviteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtInvite::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtMembersProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtMembers::FrameProc(hdr, wparam, lparam);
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
    // The counts appear only with a formation panel in a map where the party window is available,
    // for example 5 members and a party size of 8; a game map gets the plain title.
    if (PtPartyWindowAvailable() && formation)
        return TextEncodeStringArgs(TEXT_TITLE_COUNTS, TEXT_PARAM_NUMBER_FIRST, PtPartyMemberCount(0),
                                    TEXT_PARAM_NUMBER_FIRST + 1, PtMissionPartySize(), 0);
    return TextEncodeString(TEXT_TITLE);
}
