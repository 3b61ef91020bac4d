// The roster's entries: the agent bar they share, the player entry with its heroes, the henchman
// and team-agent entries and the invitation entry.
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtRoster.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/GameView/GmHeroCommander.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmTarget.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Party/PtButtons.h"
#include "Vy/Ui/Party/PtSearchRules.h"

#include "Base/Rtl/Array.h"

#include <algorithm>

namespace
{

// Builds the rows of the party roster out of child frames and keeps them in step with the party
// data read through PtWorldGet and PtSearchWorldGet. A click climbs from a bar's button to its
// entry and from there to the entry's parent as a PartySelection asking for a state; the mark
// changes when the answer comes back down as PT_ENTRY_MSG_SELECTION. Creation reads what already
// exists, and registered messages bring what changes later. Where a row's height may change,
// PtRelayoutUp is called on it. The entries mostly look their children up by code, so a child that
// may be missing or hidden has to be checked before it is used.
constexpr uint32_t BAR_BUTTON_STYLES = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_NO_INDICATOR;
// The bar's health: an agent status frame of the health bar alone, its points written on it, full
// for an agent without character data and grey while the agent has no view.
constexpr uint32_t BAR_HEALTH_STYLES = 0x100 | GM_STATUS_STYLE_SHOW_HEALTH | GM_STATUS_STYLE_VALUES |
                                       GM_STATUS_STYLE_TRACK_VIEW | GM_STATUS_STYLE_FULL_WITHOUT_DATA;
constexpr uint32_t ENTRY_CHILD_STYLES = 0x300, ASSIST_STYLES = 0x20;
constexpr uint32_t TEXT_MEMBER_COUNT = 1221;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8, COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t TEXT_NUMBER = 4;
// A hero entry without a commander button keeps its width free, so that the names of every
// player's heroes line up; a gap separates the button (or the free space) from the agent bar.
constexpr float HERO_NO_BUTTON_WIDTH = 20, HERO_GAP = 2;
// Hero commander panel: closed for an agent (broadcast {agent, 0}); the pet commander panel's
// open and close requests.
constexpr uint32_t MSG_HERO_COMMANDER_CLOSE = 0x1000019C;
constexpr uint32_t MSG_PET_COMMANDER_OPEN = 0x100001B2, MSG_PET_COMMANDER_CLOSE = 0x100001AF;
// What the command panels announce: a hero's panel closed (its close request) or bound to the
// hero, the same for a pet's; the questions whether an agent's panel is open (lparam -> 32-bit)
// and which number a pet's entry shows (lparam -> 32-bit).
constexpr uint32_t MSG_HERO_PANEL_CLOSED = 0x10000186, MSG_HERO_PANEL_QUERY = 0x10000187,
                   MSG_HERO_PANEL_OPENED = 0x10000188;
constexpr uint32_t MSG_PET_NUMBER = 0x100001A9, MSG_PET_PANEL_CLOSED = 0x100001B0, MSG_PET_PANEL_QUERY = 0x100001B1,
                   MSG_PET_PANEL_OPENED = 0x100001B3;

// A commander button child of an entry: its state asked of the panel that answers `query`, and
// the caption "number".
unsigned ICreateCommander(unsigned entry, uint32_t code, uint32_t agent, uint32_t query)
{
    // The state starts at 0, so the button comes up unchecked when no panel answers the broadcast.
    // It has to be asked here because the panel may have opened before this button existed, and
    // that announcement is not repeated. The caption is left to the caller through ISetNumber.
    const unsigned button = FrameCreate(entry, 0, code, PtAgentCommanderBtnProc, 0, nullptr);
    uint32_t state = 0;
    FrameBroadcastMsg(query, agent, (uintptr_t)&state);
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, state != 0, 0);
    return button;
}

// Accepts a button of 0: a hero entry of another player is told its index too but has no commander
// button to number.
void ISetNumber(unsigned button, uint32_t number)
{
    if (button)
        CtlBtnSetCodedText(button, TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, number, 0));
}

// ---- Agent bar ----

class CPtAgentBar : public CtlInstance<CPtAgentBar>
{
public:
    // The parameter is the agent, or 0 for a player's bar. With 0 the bar stays without a name and
    // status until PT_BAR_MSG_PLAYER names the player; with an agent both are set here.
    void OnCreate(uintptr_t createParam)
    {
        m_agent = (uint32_t)createParam;
        m_button = FrameCreate(m_frameId, BAR_BUTTON_STYLES, PT_BAR_CHILD_NAME, UiCtlBtnFrameProc, 0, nullptr);
        m_health = FrameCreate(m_frameId, BAR_HEALTH_STYLES, PT_BAR_CHILD_HEALTH, GmAgentStatusProc, 0, nullptr);
        if (m_agent)
        {
            CtlBtnSetCodedText(m_button, PtNameOr(PtWorldGet().agentName(m_agent)));
            FrameSendMsg(m_health, GM_STATUS_MSG_SET_AGENT, m_agent, 0);
        }
    }

    // The name over the health bar.
    Vec2 Heights(float width) const
    {
        // The result is two heights, not a size: x is the name's, at least 20, and y the health
        // bar's. Measuring and layout both take them from here, so they agree on the split.
        return {std::max(FrameMeasure(m_button, {width, 0}).y, 20.0f), FrameMeasure(m_health, {width, 0}).y};
    }

    // Takes the whole width offered and asks for the sum of the two heights: a name of 20 over a
    // health bar of 14 asks for 34.
    void OnMeasure(FrameMsgMeasure* m)
    {
        const Vec2 h = Heights(m->availableWidth);
        m->result = {m->availableWidth, h.x + h.y};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_BAR_MSG_PLAYER:
                m_player = (uint32_t)wparam;
                CtlBtnSetCodedText(m_button, PtNameOr(PtWorldGet().playerName(m_player)));
                FrameSendMsg(m_health, GM_STATUS_MSG_SET_PLAYER, m_player, 0);
                // Naming the player also ends an absence. The mark must be cleared before Enable,
                // which otherwise would keep the children disabled, and the frame's own enabled
                // state is read again because enable messages that came during the absence had no
                // effect on the children.
                m_absent = false;
                Enable(FrameIsEnabled(m_frameId));
                break;
            case PT_BAR_MSG_ABSENT:
                // The flag outlasts this message: a later FRAME_MSG_ENABLE with a true value still
                // leaves the button and the health bar disabled until PT_BAR_MSG_PLAYER arrives.
                m_absent = true;
                Enable(false);
                break;
            case PT_BAR_MSG_SELECTED:
                // Remembered as the answered state, so that a click can put the checkbox back to
                // it and ask for the opposite.
                m_selected = wparam != 0;
                FrameSendMsg(m_button, CTLBTN_MSG_SET_CHECKED, m_selected, 0);
                break;
            case FRAME_MSG_ENABLE: Enable(wparam != 0); break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const Vec2 h = Heights(l.clientWidth);
                // Heights grow from the bottom edge, so the name goes to the top of the client
                // area. In a height of 34 a name of 20 lies at 14 to 34 and the health bar at 0 to
                // 14. When there is too little room the name has precedence: in a height of 15 it
                // takes all 15 and the health bar gets 0.
                const float name = std::min(h.x, l.clientHeight);
                FrameSetRect(m_button, {0, l.clientHeight - name}, {l.clientWidth, name});
                FrameSetRect(m_health, {0, 0}, {l.clientWidth, l.clientHeight - name});
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                {
                    // The button toggled itself; the roster's answer (87) decides what it shows.
                    FrameSendMsg(m_button, CTLBTN_MSG_SET_CHECKED, m_selected, 0);
                    // The parameter is the state wished for, not the present one: 1 from an
                    // unselected bar, 0 from a selected one. m_selected itself changes only when
                    // PT_BAR_MSG_SELECTED arrives.
                    FrameNotifyParent(m_frameId, PT_BAR_NOTIFY_CLICK, !m_selected, 0);
                }
                break;
            }
            default: break;
        }
        return false;
    }

private:
    // An absent player's bar stays disabled: its name grey, its health bar empty.
    void Enable(bool enabled)
    {
        FrameEnable(m_button, enabled && !m_absent);
        FrameSendMsg(m_health, GM_STATUS_MSG_ENABLE, enabled && !m_absent, 0);
    }

    uint32_t m_agent = 0;
    uint32_t m_player = 0;
    unsigned m_button = 0;
    unsigned m_health = 0;
    // Changed by PT_BAR_MSG_SELECTED alone; a click does not touch it.
    bool m_selected = false;
    bool m_absent = false;
};

// Stacks the shown children of `codes` from the top edge down, the first at full width and the
// rest indented; height < 0 only measures. Answers the height used.
float IStack(unsigned frame, const uint32_t* codes, unsigned count, float width, float height, float indent,
             bool indentFirst = false)
{
    // Measuring and placing run through the same loop, so the measured height is the one later
    // filled. With a height of 100 and children of 30 and 20, the first is placed at y 70, the
    // second at 50, and the answer is 50. A height of 0 counts as placing, which is why callers
    // that only measure pass -1.
    float used = 0;
    for (unsigned at = 0; at < count; ++at)
    {
        const unsigned child = FrameGetChild(frame, codes[at]);
        if (!child || !FrameIsShown(child))
            continue;
        // The indent depends on the position in `codes`, not on what is shown: if the first child
        // is hidden, the second is still indented.
        const float x = at || indentFirst ? indent : 0;
        const float h = FrameMeasure(child, {width - x, 0}).y;
        if (height >= 0)
            FrameSetRect(child, {x, height - used - h}, {width - x, h});
        used += h;
    }
    return used;
}

// Pets and heroes use the same child code for the button, so that the shared template below finds
// either one without knowing which entry it serves.
constexpr uint32_t ENTRY_CHILD_COMMANDER = PT_HERO_CHILD_COMMANDER;

// An entry with one agent bar (henchman, team agent, hero), and on the local player's heroes and
// pets a commander button at its left edge.
template <class T> class CPtAgentEntry : public CtlInstance<T>
{
public:
    void OnMeasure(FrameMsgMeasure* m)
    {
        // Calls that may differ by entry go through T and not through virtual methods. T must
        // supply MemberType and Value, and may hide LeftWidth, OnOther and OnCommander with its
        // own; calling one of these without the cast would pick the version of this template. The
        // cast is valid because T derives from CPtAgentEntry<T>.
        const float left = ((T*)this)->LeftWidth();
        const unsigned bar = FrameGetChild(this->m_frameId, PT_PLAYER_CHILD_BAR);
        const unsigned button = Commander();
        const float buttonHeight = button ? FrameMeasureUnbounded(button).y : 0;
        // The row is as high as the taller of the bar and the button. The bar is measured at the
        // width it will get in the layout, held at 0 when the left column is wider than the row:
        // 15 available less 22 gives 0, not -7.
        m->result = {m->availableWidth,
                     std::max(FrameMeasure(bar, {std::max(m->availableWidth - left, 0.0f), 0}).y, buttonHeight)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        T& self = *(T*)this;
        const unsigned bar = FrameGetChild(this->m_frameId, PT_PLAYER_CHILD_BAR);
        switch (hdr.msgId)
        {
            case PT_ENTRY_MSG_SELECTION:
            {
                // Type and value must both match, since the meaning of the value depends on the
                // type: an agent, a player, a party or a packed hero. A selection of another
                // member is ignored and does not clear this one, so the sender has to send the old
                // member a record with selected 0.
                const PartySelection& s = *(const PartySelection*)wparam;
                if (s.memberType == self.MemberType() && s.value == self.Value())
                    FrameSendMsg(bar, PT_BAR_MSG_SELECTED, s.selected, 0);
                return false;
            }
            case FRAME_MSG_ENABLE:
                FrameSetMouseFlags(this->m_frameId, wparam ? 17 : 0, 17);
                FrameEnable(bar, wparam != 0);
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                if (const unsigned button = Commander())
                {
                    const Vec2 size = FrameMeasureUnbounded(button);
                    // The button keeps its measured size and sits at the top edge: one of 20 in a
                    // row of 34 goes to y 14. The bar beside it takes the full height of the row.
                    FrameSetRect(button, {0, l.clientHeight - size.y}, size);
                }
                const float left = self.LeftWidth();
                FrameSetRect(bar, {left, 0}, {std::max(l.clientWidth - left, 0.0f), l.clientHeight});
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode == PT_PLAYER_CHILD_BAR && n.notifyId == PT_BAR_NOTIFY_CLICK)
                {
                    // Turns the bar's wished state into a record that names the member. The record
                    // lives on this stack frame, so whoever receives the pointer may use it only
                    // until the notification returns.
                    const PartySelection s = {self.MemberType(), (uint32_t)n.wparam, self.Value()};
                    FrameNotifyParent(this->m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&s, 0);
                }
                else if (n.childCode == ENTRY_CHILD_COMMANDER &&
                         (n.notifyId == CTLBTN_NOTIFY_CHECKED || n.notifyId == CTLBTN_NOTIFY_UNCHECKED))
                    self.OnCommander(n.notifyId == CTLBTN_NOTIFY_CHECKED);
                return false;
            }
            // Only messages without a case above reach T::OnOther; an entry that wants to handle
            // layout, enabling, selection or notifications differently cannot do it there.
            default: return self.OnOther(hdr, wparam, lparam, result);
        }
    }

    // The fallback for an entry with no messages of its own, such as the henchman; the same holds
    // for OnCommander below.
    bool OnOther(const FrameMsgHdr&, uintptr_t, uintptr_t, uintptr_t*) { return false; }
    void OnCommander(bool) {}
    // The width left of the agent bar.
    float LeftWidth() const
    {
        // A hidden button takes no width, because Commander answers 0 for it; the bar then moves
        // to the left edge.
        const unsigned button = Commander();
        return button ? FrameMeasureUnbounded(button).x : 0;
    }

protected:
    // The bar gets the same child code as in the player entry. The agent goes in as the creation
    // parameter, from which the bar takes its name and status, so no further message is needed.
    void CreateBar(uint32_t agent)
    {
        FrameCreate(this->m_frameId, ENTRY_CHILD_STYLES, PT_PLAYER_CHILD_BAR, PtAgentBarProc, agent, nullptr);
    }

    // Answers 0 both for a missing and for a hidden button, which is what measuring and layout
    // need. Code that must reach a hidden button, such as CPtTeamAgent::Refresh, asks
    // FrameGetChild instead; using this there would create a second button under the same code.
    unsigned Commander() const
    {
        const unsigned button = FrameGetChild(this->m_frameId, ENTRY_CHILD_COMMANDER);
        return button && FrameIsShown(button) ? button : 0;
    }
};

class CPtHenchman : public CPtAgentEntry<CPtHenchman>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The parameter points to message values of which the second is the member's record. The
        // agent is copied out, so the entry does not depend on the record after its creation. Both
        // pointers must be set.
        const uintptr_t* msg = (const uintptr_t*)createParam;
        ASSERT_TEXT(msg, "msg.createParam");
        ASSERT_TEXT(msg[1], "uiMsg.henchman");
        m_agent = ((const PartyHenchman*)msg[1])->agentId;
        CreateBar(m_agent);
    }
    uint32_t MemberType() const { return MEMBER_TYPE_HENCHMAN; }
    // The plain agent, which is also what a selection of this member type has to carry to match.
    uint32_t Value() const { return m_agent; }

private:
    uint32_t m_agent = 0;
};

// A team agent; one of the local player's pets has a commander button numbered after the
// player's active heroes.
class CPtTeamAgent : public CPtAgentEntry<CPtTeamAgent>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const uintptr_t* msg = (const uintptr_t*)createParam;
        ASSERT_TEXT(msg, "msg.createParam");
        ASSERT_TEXT(msg[1], "uiMsg.teamAgent");
        // The record is read as starting with the agent's 32-bit id; nothing else of it is used.
        m_agent = *(const uint32_t*)msg[1];
        CreateBar(m_agent);
        // Registered for any team agent, since one that is not a pet of the local player now may
        // become one later. The panel messages follow in Refresh, once there is a button to keep
        // up to date.
        FrameRegisterMsg(m_frameId, CHAR_MSG_PET_ADDED);
        Refresh();
    }
    bool OnOther(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const unsigned button = FrameGetChild(m_frameId, ENTRY_CHILD_COMMANDER);
        switch (hdr.msgId)
        {
            case CHAR_MSG_PET_ADDED:
                if (wparam && *(const uint32_t*)wparam == m_agent)
                {
                    // Refresh comes first, so that the button and its number are already in place
                    // when the parent hears of the change.
                    Refresh();
                    FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_CHANGED, m_agent, 0);
                }
                break;
            case MSG_PET_NUMBER:
                // The question goes out as a broadcast and every pet entry may see it, so only the
                // entry of that agent answers. Without a number it leaves the asker's variable as
                // it was.
                if (wparam == m_agent && lparam && m_number)
                    *(uint32_t*)lparam = m_number;
                break;
            case MSG_PET_PANEL_CLOSED:
            case MSG_PET_PANEL_OPENED:
                if (wparam == m_agent)
                    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, hdr.msgId == MSG_PET_PANEL_OPENED, 0);
                break;
            default: break;
        }
        return false;
    }
    // Only asks the panel to open or close. The panel's own announcement then sets the button in
    // OnOther, which also covers a panel opened or closed by other means.
    void OnCommander(bool on) { FrameBroadcastMsg(on ? MSG_PET_COMMANDER_OPEN : MSG_PET_COMMANDER_CLOSE, m_agent, 0); }
    // Team agents are not selected.
    uint32_t MemberType() const { return 0; }
    uint32_t Value() const { return m_agent; }

private:
    void Refresh()
    {
        const PtWorld& w = PtWorldGet();
        // A place of 0 means that the agent has no commander button. Other places count from 1.
        const unsigned place = w.petPlace(m_agent);
        unsigned button = FrameGetChild(m_frameId, ENTRY_CHILD_COMMANDER);
        if (!place)
        {
            if (button)
            {
                // The button is hidden and not destroyed. The entry stays registered for the panel
                // messages, so the checked state is kept up while hidden, and the number 0 stops
                // it from answering MSG_PET_NUMBER.
                FrameShow(button, false);
                PtRelayoutUp(m_frameId);
            }
            m_number = 0;
            return;
        }
        if (!button)
        {
            // Runs once in the entry's life, as later calls find the button even when hidden; the
            // three messages are therefore registered once too.
            button = ICreateCommander(m_frameId, ENTRY_CHILD_COMMANDER, m_agent, MSG_PET_PANEL_QUERY);
            for (const uint32_t id : {MSG_PET_PANEL_CLOSED, MSG_PET_PANEL_OPENED, MSG_PET_NUMBER})
                FrameRegisterMsg(m_frameId, id);
        }
        FrameShow(button, true);
        // Pets are numbered after the heroes: with three active heroes the pet at place 1 shows 4.
        m_number = place + w.activeHeroes();
        ISetNumber(button, m_number);
        PtRelayoutUp(m_frameId);
    }

    uint32_t m_agent = 0;
    uint32_t m_number = 0;
};

// A hero under its owner's entry; the local player's own heroes have a commander button numbered
// by their place.
class CPtHero : public CPtAgentEntry<CPtHero>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const uintptr_t* msg = (const uintptr_t*)createParam;
        ASSERT_TEXT(msg, "msg.createParam");
        ASSERT_TEXT(msg[1], "uiMsg.hero");
        // The hero's agent and owner are copied out; the record is not kept. The owner decides
        // whether there is a commander button and becomes part of the selection value.
        const PartyHero& hero = *(const PartyHero*)msg[1];
        m_agent = hero.agentId;
        m_owner = hero.ownerPlayerId;
        CreateBar(m_agent);
        if (m_owner == PtWorldGet().localPlayer())
        {
            // The button has no caption yet. CPtPlayer::AddHero sends PT_ENTRY_MSG_INDEX directly
            // after creating the entry, and that sets the number.
            ICreateCommander(m_frameId, ENTRY_CHILD_COMMANDER, m_agent, MSG_HERO_PANEL_QUERY);
            FrameRegisterMsg(m_frameId, MSG_HERO_PANEL_OPENED);
            FrameRegisterMsg(m_frameId, MSG_HERO_PANEL_CLOSED);
        }
    }
    bool OnOther(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const unsigned button = FrameGetChild(m_frameId, ENTRY_CHILD_COMMANDER);
        if (hdr.msgId == PT_ENTRY_MSG_INDEX)
        {
            // The index counts from 0 and the caption from 1, so index 0 shows 1. The message
            // comes again when a hero before this one leaves and the numbers close up.
            m_index = (int)wparam;
            ISetNumber(button, m_index + 1);
        }
        else if ((hdr.msgId == MSG_HERO_PANEL_OPENED || hdr.msgId == MSG_HERO_PANEL_CLOSED) &&
                 wparam == m_agent)
            FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, hdr.msgId == MSG_HERO_PANEL_OPENED, 0);
        return false;
    }
    void OnCommander(bool on)
    {
        if (on)
            FrameBroadcastMsg(UI_MSG_OPEN_HERO_COMMANDER, m_agent, 0);
        else
            FrameBroadcastMsg(MSG_HERO_COMMANDER_CLOSE, m_agent, 0);
    }
    uint32_t MemberType() const { return MEMBER_TYPE_HERO; }
    // Packs the owner together with the agent. CPtPlayer unpacks the agent to find the entry and
    // packs the same pair in RemoveHero, so the order of the two arguments must stay the same in
    // both places.
    uint32_t Value() const { return PtPackHero(m_owner, m_agent); }
    // Hides the template's version: with no button it still keeps 20 + 2 = 22 free, where the
    // template would answer 0.
    float LeftWidth() const
    {
        const unsigned button = Commander();
        return (button ? FrameMeasureUnbounded(button).x : HERO_NO_BUTTON_WIDTH) + HERO_GAP;
    }
    int Index() const { return m_index; }

private:
    uint32_t m_agent = 0;
    uint32_t m_owner = 0;
    // -1 until the player entry sends the first index.
    int m_index = -1;
};

// ---- Hero picker ----

// Hero data changed (a hero joined, the pool grew, a hero left) and the lists refilled; two more
// that only refill.
constexpr uint32_t MSG_HERO_JOINED = 0x10000038, MSG_HERO_POOL_ADDED = 0x10000039, MSG_HERO_LEFT = 0x1000003B,
                   MSG_HERO_DATA_A = 0x1000003C, MSG_HERO_DATA_B = 0x1000003D;
constexpr uint32_t PICKER_LIST_STYLES = 0x2300, TEXT_PICK_HERO = 50539;
constexpr uint32_t DROPLIST_MSG_CLEAR = 86, DROPLIST_MSG_POPUP_HEIGHT = 94, DROPLIST_MSG_SELECT = 95,
                   DROPLIST_NOTIFY_CHOSEN = 7;
constexpr float PICKER_POPUP_HEIGHT = 150, PICKER_INDENT = 20;
constexpr uint32_t PT_MAX_ACTIVE_HEROES = 7, PT_LAST_PROFESSION = 10;

// The local player's heroes that are not in the world, by primary profession, to add one to the
// party; shown while the party has room and the player has heroes left to bring.
class CPtHeroPicker : public CtlInstance<CPtHeroPicker>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned list = FrameCreate(m_frameId, PICKER_LIST_STYLES, 0, UiCtlDropListFrameProc, 0, nullptr);
        const float height = PICKER_POPUP_HEIGHT;
        // The height is passed by address, so the variable has to live until the call returns.
        FrameSendMsg(list, DROPLIST_MSG_POPUP_HEIGHT, (uintptr_t)&height, 0);
        Fill();
        UpdateShown();
        for (const uint32_t id : {MSG_HERO_JOINED, MSG_HERO_POOL_ADDED, MSG_HERO_LEFT, MSG_HERO_DATA_A, MSG_HERO_DATA_B})
            FrameRegisterMsg(m_frameId, id);
        PtSubscribeComposition(m_frameId);
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const unsigned list = FrameGetChild(m_frameId, 0);
        const float width = std::max(m->availableWidth - PICKER_INDENT, 0.0f);
        // A hidden list makes the picker 0 high while the picker frame itself stays shown. The two
        // are separate switches: UpdateShown hides the list, and the player entry hides the whole
        // picker while the membership is locked. Neither undoes the other.
        m->result = {m->availableWidth, FrameIsShown(list) ? FrameMeasure(list, {width, 0}).y : 0};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const unsigned list = FrameGetChild(m_frameId, 0);
        switch (hdr.msgId)
        {
            // These three can change both the rows and the counts that decide whether the list
            // shows; the two messages below lead to a refill alone.
            case MSG_HERO_JOINED:
            case MSG_HERO_POOL_ADDED:
            case MSG_HERO_LEFT:
                Fill();
                UpdateShown();
                break;
            case MSG_HERO_DATA_A:
            case MSG_HERO_DATA_B: Fill(); break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                FrameSetRect(list, {PICKER_INDENT, 0}, {std::max(l.clientWidth - PICKER_INDENT, 0.0f), l.clientHeight});
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // The row number is checked against the present count before its value is read.
                // Row 0 is the prompt with value 0, so choosing it adds nobody.
                if (n.childCode == 0 && n.notifyId == DROPLIST_NOTIFY_CHOSEN &&
                    (uint32_t)n.wparam < CtlDropListGetItemCount(list))
                    if (const uint32_t hero = (uint32_t)CtlDropListGetItemValue(list, (uint32_t)n.wparam))
                        PtSearchWorldGet().heroAdd(hero);
                break;
            }
            default:
                // The first value of a composition message is its party, and 0 is the party that
                // UpdateShown counts; changes in other parties leave the picker alone.
                if (PtIsCompositionMsg(hdr.msgId) && wparam && *(const uintptr_t*)wparam == 0)
                    UpdateShown();
                break;
        }
        return false;
    }

private:
    void Fill()
    {
        const unsigned list = FrameGetChild(m_frameId, 0);
        // Emptied first, as otherwise each refill would append the heroes again. The prompt goes
        // in next, with value 0, and is selected, so the closed list shows it and not a hero.
        FrameSendMsg(list, DROPLIST_MSG_CLEAR, 0, 0);
        CtlDropListAddItem(list, TextEncodeString(TEXT_PICK_HERO), 0);
        FrameSendMsg(list, DROPLIST_MSG_SELECT, 0, 0);
        const PtSearchWorld& s = PtSearchWorldGet();
        // One pass over all heroes for each profession from 1 to 10 groups the rows by profession
        // and keeps the order of the data within a group. A hero with a primary profession outside
        // that range gets no row.
        for (uint32_t profession = 1; profession <= PT_LAST_PROFESSION; ++profession)
        {
            // The cursor must start at 0 again for each profession; heroData moves it on and ends
            // the walk with null.
            unsigned cursor = 0;
            while (const CharHeroData* data = s.heroData(&cursor))
            {
                // A hero with an agent is already in the world and cannot be brought again.
                if (data->agent || data->primaryProfession != profession)
                    continue;
                TArray<uint16_t> line;
                PtHeroLine(&line, *data);
                if (data->flags & 1)
                    CtlDropListAddDisabledItem(list, line.Ptr(), data->hero);
                else
                    CtlDropListAddItem(list, line.Ptr(), data->hero);
            }
        }
    }

    void UpdateShown()
    {
        // Compares the heroes in use with what the player could bring, at most seven. With three
        // active heroes a pool of three gives 3 < 3 and hides the list, while a pool of ten gives
        // 3 < 7 and shows it, as long as the party has fewer members than its size.
        const PtWorld& w = PtWorldGet();
        unsigned pool = 0, cursor = 0;
        while (PtSearchWorldGet().heroData(&cursor))
            ++pool;
        const bool shown = PtPartyMemberCount(0) < w.partySize() &&
                           w.activeHeroes() < std::min(pool, (unsigned)PT_MAX_ACTIVE_HEROES);
        const unsigned list = FrameGetChild(m_frameId, 0);
        // Composition messages come often and mostly change nothing here; leaving early spares the
        // parents a new layout.
        if (FrameIsShown(list) == shown)
            return;
        FrameShow(list, shown);
        PtRelayoutUp(m_frameId);
    }
};

// ---- Player entry ----

class CPtPlayer : public CtlInstance<CPtPlayer>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const uintptr_t* msg = (const uintptr_t*)createParam;
        ASSERT_TEXT(msg, "msg.createParam");
        ASSERT_TEXT(msg[1], "uiMsg.member");
        // The values are {party, player record}. Only the party, the player's id and the called
        // target are kept; the record is not used after creation.
        const PartyPlayer& player = *(const PartyPlayer*)msg[1];
        m_party = (uint32_t)msg[0];
        m_player = player.playerId;
        const unsigned assist = FrameCreate(m_frameId, ASSIST_STYLES, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, 0, nullptr);
        FrameShow(assist, false);
        const unsigned bar = FrameCreate(m_frameId, ENTRY_CHILD_STYLES, PT_PLAYER_CHILD_BAR, PtAgentBarProc, 0, nullptr);
        // The order matters: PT_BAR_MSG_PLAYER clears the bar's absence, so the absent message for
        // a player without flag bit 0 has to come after it.
        FrameSendMsg(bar, PT_BAR_MSG_PLAYER, m_player, 0);
        if (!(player.flags & 1))
            FrameSendMsg(bar, PT_BAR_MSG_ABSENT, 0, 0);
        const PtWorld& w = PtWorldGet();
        // Covers a target called before this entry existed; later calls arrive through OnCalled.
        // The button shows for any such call but is highlighted only for the latest caller.
        if (player.marker)
        {
            m_called = player.marker;
            FrameShow(assist, true);
            FrameSendMsg(assist, PT_ASSIST_MSG_SET_HIGHLIGHT, w.latestCaller() == m_player, 0);
        }
        // The party's hero list holds the heroes of all its players, so each entry picks out its
        // own. The pair built for AddHero has the layout of the PT_MSG_HERO_ADDED payload, which
        // lets one method serve both paths.
        for (unsigned at = 0; at < w.heroCount(m_party); ++at)
        {
            const PartyHero* hero = w.hero(m_party, at);
            ASSERT_TEXT(hero, "addMsg.hero");
            if (hero->ownerPlayerId != m_player)
                continue;
            const uintptr_t add[2] = {m_party, (uintptr_t)hero};
            AddHero(add);
        }
        if (m_player == w.localPlayer() && w.map() == MISSION_MAP_OUTPOST && !w.observer())
        {
            // Static because its address is handed to the menu as the parameter of the face, and
            // must stay valid after this method returns.
            static const uintptr_t s_face = 0;
            const UiDropMenuCreate ready = {PtReadyFaceProc, (uintptr_t)&s_face};
            FrameCreate(m_frameId, ENTRY_CHILD_STYLES, PT_PLAYER_CHILD_READY, UiCtlDropMenuFrameProc, (uintptr_t)&ready, nullptr);
        }
        CheckPicker();
        // PARTY_MSG_MEMBERSHIP_LOCK is not in the list: CheckPicker registers it with the picker
        // and drops it again with the picker.
        for (const uint32_t id :
             std::initializer_list<uint32_t>{PT_MSG_HERO_ADDED, PT_MSG_HERO_REMOVED, PT_MSG_PLAYER_PRESENT,
                                             PT_MSG_PLAYER_ABSENT, PARTY_MSG_MARKER, MSG_HERO_POOL_ADDED})
            FrameRegisterMsg(m_frameId, id);
    }

    void OnMeasure(FrameMsgMeasure* m) { m->result = {m->availableWidth, Arrange(m->availableWidth, -1)}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* payload = (const uintptr_t*)wparam;
        const unsigned bar = FrameGetChild(m_frameId, PT_PLAYER_CHILD_BAR);
        switch (hdr.msgId)
        {
            case PT_ENTRY_MSG_SELECTION:
            {
                const PartySelection& s = *(const PartySelection*)wparam;
                if (s.memberType == MEMBER_TYPE_PLAYER && s.value == m_player)
                    FrameSendMsg(bar, PT_BAR_MSG_SELECTED, s.selected, 0);
                else if (s.memberType == MEMBER_TYPE_HERO)
                {
                    uint32_t agent = 0;
                    // The hero entries are children coded by agent, so the agent is unpacked to
                    // find the right one. For another player's hero there is no such child and
                    // nothing is sent.
                    PtUnpackHero(s.value, nullptr, &agent);
                    m_selectedHero = s.selected ? agent : 0;
                    if (const unsigned hero = FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO0 + agent))
                        FrameSendMsg(hero, PT_ENTRY_MSG_SELECTION, wparam, 0);
                }
                break;
            }
            case FRAME_MSG_ENABLE:
                FrameSetMouseFlags(m_frameId, wparam ? 17 : 0, 17);
                FrameEnable(bar, wparam != 0);
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // A click on the bar selects the player; n.wparam is the state the bar wishes for.
                if (n.childCode == PT_PLAYER_CHILD_BAR && n.notifyId == PT_BAR_NOTIFY_CLICK)
                {
                    const PartySelection s = {MEMBER_TYPE_PLAYER, (uint32_t)n.wparam, m_player};
                    FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&s, 0);
                }
                else if (n.childCode >= PT_PLAYER_CHILD_HERO0 && n.notifyId == PT_ENTRY_NOTIFY_SELECT)
                    FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, n.wparam, 0);
                else if (n.childCode == PT_PLAYER_CHILD_ASSIST && n.notifyId == CTLBTN_NOTIFY_CLICK)
                {
                    const PtWorld& w = PtWorldGet();
                    // The target was stored when it was called and the agent may have gone since,
                    // so it is checked at the moment of the click.
                    if (m_called && w.agentValid(m_called))
                        w.selectTarget(m_called);
                }
                else if (n.childCode == PT_PLAYER_CHILD_READY && n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
                    FillReadyMenu();
                else if (n.childCode == PT_PLAYER_CHILD_READY && n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
                    ChooseReady((uint32_t)n.wparam);
                break;
            }
            // The side of the assist button depends on where the entry lies on the screen, so a
            // move without any change of size can switch it.
            case FRAME_MSG_MOVED: PlaceAssist(); break;
            case MSG_HERO_POOL_ADDED: CheckPicker(); break;
            case PARTY_MSG_MEMBERSHIP_LOCK:
                if (const unsigned picker = FrameGetChild(m_frameId, PT_PLAYER_CHILD_PICKER))
                {
                    // A lock of non-zero hides the picker; zero, or no payload, shows it. The list
                    // inside still shows only if UpdateShown allows it.
                    FrameShow(picker, !(payload && payload[0]));
                    PtRelayoutUp(m_frameId);
                }
                break;
            case PARTY_MSG_MARKER:
                if (payload)
                    OnCalled((uint32_t)payload[0], (uint32_t)payload[1], (uint32_t)payload[2]);
                break;
            case PT_MSG_HERO_ADDED:
                // Every player entry receives these messages, for any party, so both the party and
                // the owner have to match before a hero is taken in.
                if (payload && payload[0] == m_party && payload[1] &&
                    ((const PartyHero*)payload[1])->ownerPlayerId == m_player)
                    AddHero(payload);
                break;
            case PT_MSG_HERO_REMOVED:
                // The payload differs from the one for adding: here the second value is the agent
                // itself and the third the owner.
                if (payload && payload[0] == m_party && payload[2] == m_player)
                    RemoveHero((uint32_t)payload[1]);
                break;
            case PT_MSG_PLAYER_PRESENT:
            case PT_MSG_PLAYER_ABSENT:
                if (payload && payload[0] == m_party && payload[1] &&
                    ((const PartyPlayer*)payload[1])->playerId == m_player)
                {
                    // The bar takes the same message for a returning player as at creation: it
                    // reads the name again and ends the absence. For an absent player it ignores
                    // the parameter.
                    FrameSendMsg(bar, hdr.msgId == PT_MSG_PLAYER_PRESENT ? PT_BAR_MSG_PLAYER : PT_BAR_MSG_ABSENT,
                                 m_player, 0);
                    if (hdr.msgId == PT_MSG_PLAYER_ABSENT)
                        FrameShow(FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST), false);
                }
                break;
            default: break;
        }
        return false;
    }

private:
    void AddHero(const uintptr_t* msg)
    {
        const uint32_t agent = ((const PartyHero*)msg[1])->agentId;
        // Takes the first free slot, which is also the hero's index. Because RemoveHero closes
        // gaps, that is the end of the list: with {11, 12, 0, ...} the new hero gets index 2 and
        // the number 3.
        unsigned index = 0;
        while (index < PT_PLAYER_MAX_HEROES && m_heroAgentId[index])
            ++index;
        if (index == PT_PLAYER_MAX_HEROES)
        {
            // The party client sends at most seven heroes for one player; keep the first seven.
            LogMsg(LOG_ERROR, "Party roster: an eighth hero (agent %u) for player %u is not shown", agent, m_player);
            return;
        }
        // An agent of 0 would look like a free slot, and a repeated one would give two children
        // the same code, so that messages and removal could reach only one of them. Both are
        // refused before the slot is written.
        if (!agent || FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO0 + agent))
        {
            LogMsg(LOG_ERROR, "Party roster: hero agent %u listed twice for player %u", agent, m_player);
            return;
        }
        m_heroAgentId[index] = agent;
        // The hero takes over those of this entry's styles that the roster's mask covers, so that
        // it follows the list it stands in.
        const uint32_t styles = (FrameTestStyles(m_frameId, 0xFFFFFFFF) & PT_ROSTER_ENTRY_STYLE_MASK) | ENTRY_CHILD_STYLES;
        const unsigned hero = FrameCreate(m_frameId, styles, PT_PLAYER_CHILD_HERO0 + agent, PtHeroProc, (uintptr_t)msg, nullptr);
        // Sent after creation, since the hero entry needs its button to exist before it can be
        // numbered.
        FrameSendMsg(hero, PT_ENTRY_MSG_INDEX, index, 0);
        PtRelayoutUp(m_frameId);
    }

    void RemoveHero(uint32_t agent)
    {
        unsigned index = 0;
        while (index < PT_PLAYER_MAX_HEROES && m_heroAgentId[index] != agent)
            ++index;
        // The search for agent 0 would stop at a free slot, so 0 is ruled out explicitly. An agent
        // that is not listed is ignored.
        if (index == PT_PLAYER_MAX_HEROES || !agent)
            return;
        // The parent is asked to drop the selection before the entry is destroyed, so that it does
        // not go on holding a member that has no row. m_selectedHero is cleared afterwards in any
        // case.
        if (m_selectedHero == agent)
        {
            const PartySelection s = {MEMBER_TYPE_HERO, 0, PtPackHero(m_player, agent)};
            FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&s, 0);
            m_selectedHero = 0;
        }
        FrameDestroy(FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO0 + agent));
        // Moves the later heroes down one slot and tells each its new index. Removing 12 from {11,
        // 12, 13} moves 13 to slot 1, and its number goes from 3 to 2. The loop stops one short of
        // the end because it reads the next slot; the last slot is cleared after it.
        for (unsigned at = index; at + 1 < PT_PLAYER_MAX_HEROES; ++at)
        {
            m_heroAgentId[at] = m_heroAgentId[at + 1];
            if (m_heroAgentId[at])
                FrameSendMsg(FrameGetChild(m_frameId, PT_PLAYER_CHILD_HERO0 + m_heroAgentId[at]), PT_ENTRY_MSG_INDEX, at, 0);
        }
        m_heroAgentId[PT_PLAYER_MAX_HEROES - 1] = 0;
        PtRelayoutUp(m_frameId);
    }

    // The local player's own entry in an outpost offers the heroes of the pool while there are
    // any (unless the mission takes no heroes).
    void CheckPicker()
    {
        const PtWorld& w = PtWorldGet();
        if (m_player != w.localPlayer() || w.map() != 0 || (w.missionFlags() & PT_MISSION_FLAG_NO_HEROES))
            return;
        unsigned cursor = 0;
        // One step of the walk is enough to know whether the pool holds anything.
        const bool any = PtSearchWorldGet().heroData(&cursor) != nullptr;
        const unsigned picker = FrameGetChild(m_frameId, PT_PLAYER_CHILD_PICKER);
        // The picker and the lock message come and go together, so the handler of that message has
        // a picker to act on. A call that finds nothing changed does nothing, which allows it to
        // run at creation and again whenever the pool grows.
        if (any && !picker)
        {
            FrameCreate(m_frameId, ENTRY_CHILD_STYLES, PT_PLAYER_CHILD_PICKER, PtHeroPickerProc, 0, nullptr);
            FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
            PtRelayoutUp(m_frameId);
        }
        else if (!any && picker)
        {
            FrameDestroy(picker);
            FrameUnregisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
            PtRelayoutUp(m_frameId);
        }
    }

    void FillReadyMenu()
    {
        // Static because the faces receive the addresses of these values and not the values; a
        // local array would be gone by the time the faces are drawn.
        static const uintptr_t s_values[2] = {PT_READY_ENTRY_READY, PT_READY_ENTRY_NOT_READY};
        const unsigned menu = FrameGetChild(m_frameId, PT_PLAYER_CHILD_READY);
        for (const uintptr_t& value : s_values)
        {
            const UiDropMenuEntry entry = {value, nullptr, PtReadyFaceProc, (uintptr_t)&value,
                                           TextEncodeString(value == PT_READY_ENTRY_READY ? PT_TEXT_READY : PT_TEXT_NOT_READY)};
            FrameSendMsg(menu, UI_DROP_MENU_MSG_ADD, (uintptr_t)&entry, 0);
        }
    }

    // Ready asks to be ready unless the player is already; not ready only while the player is.
    static void ChooseReady(uint32_t value)
    {
        const PtWorld& w = PtWorldGet();
        // Choosing the state the player already has matches none of the three branches and sends
        // nothing; the log entry is for values that are neither of the two entries.
        if (value == PT_READY_ENTRY_READY && !w.ready())
            w.setReady(1);
        else if (value == PT_READY_ENTRY_NOT_READY && w.ready())
            w.setReady(0);
        else if (value != PT_READY_ENTRY_READY && value != PT_READY_ENTRY_NOT_READY)
            LogMsg(LOG_ERROR, "Party ready menu: no entry %u", value);
    }

    // A called target: {the player now calling (0 none), the target, the player whose call
    // was cleared (0 none)}.
    void OnCalled(uint32_t caller, uint32_t target, uint32_t cleared)
    {
        const unsigned assist = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST);
        // The cleared player is tested first and ends the handling. With {5, 900, 0} the entry of
        // player 5 stores 900, shows its button and highlights it, while other entries lose their
        // highlight but keep their buttons. With {0, 0, 5} only the entry of player 5 reacts, by
        // forgetting its target and hiding the button.
        if (cleared == m_player)
        {
            m_called = 0;
            FrameShow(assist, false);
            return;
        }
        if (caller == m_player)
        {
            m_called = target;
            if (target)
                FrameShow(assist, true);
            FrameSendMsg(assist, PT_ASSIST_MSG_SET_HIGHLIGHT, 1, 0);
        }
        else if (caller)
            FrameSendMsg(assist, PT_ASSIST_MSG_SET_HIGHLIGHT, 0, 0);
    }

    // The assist button faces the middle of the screen: right of an entry whose centre lies in the
    // left half (or on the middle), left of it otherwise.
    void PlaceAssist()
    {
        const unsigned assist = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST);
        const Rect r = FrameGetOuterRect(m_frameId);
        // An entry from 100 to 300 on a screen 1280 wide has its centre at 200, which is not
        // beyond 640, so the button goes to the right.
        const bool right = (r.x0 + r.x1) / 2 <= FrameGetScreenDims().x / 2;
        uint32_t isRight = 0;
        FrameSendMsg(assist, PT_ASSIST_MSG_GET_RIGHT, 0, (uintptr_t)&isRight);
        // Leaves without a new layout when the button is already on that side, which is the usual
        // case while an entry is being moved. Otherwise the side is stored in the button first,
        // because Arrange asks the button for it.
        if ((isRight != 0) == right)
            return;
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_RIGHT, right, 0);
        FrameRequestLayout(m_frameId);
    }

    // The agent bar across the top, each hero below the one before and the assist button outside
    // the entry beside the bar, on its side; height < 0 only measures.
    float Arrange(float width, float height)
    {
        // Room for the bar, seven heroes and the picker, nine codes in all. Another stacked child
        // needs a larger array.
        uint32_t codes[2 + PT_PLAYER_MAX_HEROES] = {PT_PLAYER_CHILD_BAR};
        unsigned count = 1;
        // The heroes are stacked in slot order, so their numbers run downwards without gaps.
        for (const uint32_t agent : m_heroAgentId)
            if (agent)
                codes[count++] = PT_PLAYER_CHILD_HERO0 + agent;
        codes[count++] = PT_PLAYER_CHILD_PICKER;
        // The ready menu sits at the top left; the rest moves right by its width.
        float left = 0;
        if (const unsigned ready = FrameGetChild(m_frameId, PT_PLAYER_CHILD_READY); ready && FrameIsShown(ready))
        {
            const Vec2 size = FrameMeasureUnbounded(ready);
            left = std::min(size.x, width);
            if (height >= 0)
                FrameSetRect(ready, {0, height - size.y}, {left, size.y});
        }
        // The last argument makes the bar move right with the rest. Without a shown ready menu
        // `left` is 0 and all rows start at the left edge.
        const float used = IStack(m_frameId, codes, count, width, height, left, true);
        const unsigned assist = FrameGetChild(m_frameId, PT_PLAYER_CHILD_ASSIST);
        if (height >= 0 && assist)
        {
            const unsigned bar = FrameGetChild(m_frameId, PT_PLAYER_CHILD_BAR);
            const float barHeight = FrameMeasure(bar, {width, 0}).y;
            const Vec2 size = FrameMeasureUnbounded(assist);
            uint32_t right = 0;
            FrameSendMsg(assist, PT_ASSIST_MSG_GET_RIGHT, 0, (uintptr_t)&right);
            // Centred on the bar and not on the entire entry: with a height of 100, a bar of 30
            // and a button of 16, y is 100 - 15 - 8 = 77. On the right it starts at the entry's
            // width, on the left at minus its own width. Since it lies outside the entry, it adds
            // nothing to the height answered.
            FrameSetRect(assist, {right ? width : -size.x, height - barHeight / 2 - size.y / 2}, size);
        }
        return used;
    }

    uint32_t m_party = 0;
    uint32_t m_player = 0;
    // Filled from the front without gaps, 0 marking the free slots behind; the position is the
    // index from which the commander buttons get their numbers.
    uint32_t m_heroAgentId[PT_PLAYER_MAX_HEROES] = {};
    uint32_t m_selectedHero = 0;
    // The target this player has called, 0 for none; a click on the assist button selects it.
    uint32_t m_called = 0;
};

// ---- Invitation entry ----

constexpr uint32_t TEXT_EMPTY = 1, TEXT_SEPARATOR = 2, TEXT_HERO_LINE = 50540;

// The invitation entry's tooltip, rebuilt while open when its party's composition changes.
class CPartyTip : public CUiTipSource
{
public:
    explicit CPartyTip(uint32_t party) : m_party(party) {}
    // The new object passes to the caller, which asked for it through the UiTipSourceCreate
    // record; the record's value is the party.
    static CUiTipSource* Make(const UiTipSourceCreate* record) { return new CPartyTip(record->value); }
    // The text is built anew at each call into m_text, and the answer points into that array, so
    // it holds only until the next call or the end of this object.
    const uint16_t* GetText() override { return PtPartyTipText(&m_text, m_party); }
    bool OnFrameMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t) override
    {
        return PtIsCompositionMsg(hdr.msgId) && wparam && *(const uintptr_t*)wparam == m_party;
    }
    void GetMsgIds(TArray<uint32_t>* ids) override
    {
        for (const uint32_t msg : {PT_MSG_HENCHMAN_ADDED, PT_MSG_HENCHMAN_REMOVED, PT_MSG_HENCHMEN_CLEARED, PT_MSG_HERO_ADDED,
                                   PT_MSG_HERO_REMOVED, PT_MSG_PLAYER_ADDED, PT_MSG_PLAYER_REMOVED})
            ids->Add(msg);
    }

private:
    uint32_t m_party;
    TArray<uint16_t> m_text;
};

class CPtPartyEntry : public CtlInstance<CPtPartyEntry>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The parameter is the party's id itself and not a pointer. 0, which the hero picker uses
        // for the local player's party, is refused.
        m_party = (uint32_t)createParam;
        ASSERT_TEXT(m_party, "msg.createParam");
        m_kind = FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_ONLY) ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
        // The entry takes the clicks itself: the label only shows the selection.
        const unsigned label =
            FrameCreate(m_frameId, BAR_BUTTON_STYLES, PT_PARTY_ENTRY_CHILD_LABEL, UiCtlBtnFrameProc, 0, u"NameProf");
        FrameSetMouseFlags(label, 0, FRAME_MOUSE_ALL);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
        FrameCreate(m_frameId, 0x88000, PT_PARTY_ENTRY_CHILD_COUNT, CtlTextProc, 0, u"TxtCount");
        Update();
        FrameRegisterMsg(m_frameId, PT_MSG_TARGET_CHANGED);
        PtSubscribeComposition(m_frameId);
        // Done last, once the label and count exist: a target chosen before this entry was created
        // selects it too. Later targets come through PT_MSG_TARGET_CHANGED.
        ApplyTarget(PtWorldGet().target());
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const unsigned label = FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_LABEL);
        m->result = {m->availableWidth, std::max(FrameMeasure(label, {m->availableWidth, 0}).y, 20.0f)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const unsigned label = FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_LABEL);
        switch (hdr.msgId)
        {
            case PT_ENTRY_MSG_SELECTION:
            {
                const PartySelection& s = *(const PartySelection*)wparam;
                // The kind is compared as well as the party, so a selection among the incoming
                // invitations does not mark an outgoing one with the same party.
                if (s.memberType == m_kind && s.value == m_party)
                {
                    m_selected = s.selected != 0;
                    FrameSendMsg(label, CTLBTN_MSG_SET_CHECKED, m_selected, 0);
                    // The count is a text of its own and does not follow the label's checked
                    // state, so its colour is changed separately.
                    FrameSendMsg(FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_COUNT), CTLTEXT_MSG_SET_COLOR,
                                 m_selected ? COLOR_SELECTED : COLOR_PLAIN, 0);
                }
                break;
            }
            case PT_MSG_TARGET_CHANGED: ApplyTarget((uint32_t)wparam); break;
            case FRAME_MSG_ENABLE: FrameEnable(label, wparam != 0); break;
            case FRAME_MSG_LAYOUT:
            {
                // Without its forms (none loaded) the entry places the two itself.
                if (m_formed)
                    break;
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const unsigned count = FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_COUNT);
                // Four units separate the name from the count: in a width of 200 a count of 26
                // takes 30 and leaves 170 for the label. A hidden count takes nothing.
                const float countWidth = FrameIsShown(count) ? FrameMeasureUnbounded(count).x + 4 : 0;
                FrameSetRect(label, {0, 0}, {std::max(l.clientWidth - countWidth, 0.0f), l.clientHeight});
                FrameSetRect(count, {l.clientWidth - countWidth, 0}, {countWidth, l.clientHeight});
                break;
            }
            case FRAME_MSG_MOUSE_DOWN:
            {
                // A click selects the party's leader in the world (a double click also interacts
                // with it) and the entry in the roster.
                const FrameMouseMsg& mouse = *(const FrameMouseMsg*)wparam;
                if (mouse.button != 0)
                    break;
                // The first player is taken as the leader. If the party has none, the selection in
                // the world is left out, but the entry is still selected in the roster.
                if (const PartyPlayer* leader = PtWorldGet().player(m_party, 0))
                {
                    const bool dbl = mouse.flags & FRAME_MOUSE_FLAG_DOUBLE;
                    const UiMsgGameSelect select = {
                        dbl ? UI_SELECT_FLAG_DBL_CLICK | UI_SELECT_FLAG_DUE_TO_CLICK
                            : UI_SELECT_FLAG_DUE_TO_CLICK | UI_SELECT_FLAG_NO_INTERACT,
                        leader->playerId};
                    FrameBroadcastMsg(UI_MSG_SELECT_PLAYER, (uintptr_t)&select, 0);
                }
                // Asks for selected 1 each time, so a second click does not deselect the entry as
                // it does on an agent bar. The record is valid only during the notification.
                const PartySelection s = {m_kind, 1, m_party};
                FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&s, 0);
                break;
            }
            default:
                if (PtIsCompositionMsg(hdr.msgId) && wparam && *(const uintptr_t*)wparam == m_party)
                    Update();
                break;
        }
        return false;
    }

private:
    void Update()
    {
        const PtWorld& w = PtWorldGet();
        const unsigned label = FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_LABEL);
        // With no leader to read, the label keeps the name it had.
        if (const PartyPlayer* leader = w.player(m_party, 0))
            CtlBtnSetCodedText(label, PtNameOr(w.playerName(leader->playerId)));
        const unsigned n = PtPartyMemberCount(m_party);
        const unsigned count = FrameGetChild(m_frameId, PT_PARTY_ENTRY_CHILD_COUNT);
        // A lone player is shown by name only; the number, the wider form and the tooltip all
        // begin at two members.
        FrameShow(count, n >= 2);
        if (n >= 2)
            CtlTextSetCodedText(count, TextEncodeStringArgs(TEXT_MEMBER_COUNT, TEXT_PARAM_NUMBER_FIRST, n, 0));
        // The form leaves the count its room only while it shows.
        const uint32_t form = n >= 2 ? FORM_COUNT : FORM_NO_COUNT;
        // The form is applied only when the other one is needed. m_form starts as FORM_NONE, so
        // the first call applies one in any case. If it is not found, m_formed is false and the
        // layout message places the label and count by hand.
        if (form != m_form)
        {
            m_form = form;
            m_formed = FrameApplyForm(m_frameId, form == FORM_COUNT ? u"PartyEntry" : u"PartyEntry-NoCount") != nullptr;
        }
        // A party of two or more lists its members in the entry's tooltip.
        if (n < 2 && FrameHasTip(m_frameId))
            FrameClearTip(m_frameId);
        else if (n >= 2 && !FrameHasTip(m_frameId))
        {
            const UiTipSourceCreate tip = {CPartyTip::Make, m_party};
            FrameSetTip(m_frameId, 0, UiTipSourceFrameProc, (uintptr_t)&tip, sizeof tip);
        }
        FrameRequestLayout(m_frameId);
    }

    void ApplyTarget(uint32_t agent)
    {
        const PtWorld& w = PtWorldGet();
        const uint32_t player = agent ? w.agentPlayer(agent) : 0;
        // Asks to select the entry when the target is one of the party's players. No target, or
        // one from elsewhere, sends nothing and so leaves the present selection as it is.
        if (player && w.findPlayer(m_party, player))
        {
            const PartySelection s = {m_kind, 1, m_party};
            FrameNotifyParent(m_frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&s, 0);
        }
    }

    enum : uint32_t
    {
        FORM_NONE,
        FORM_NO_COUNT,
        FORM_COUNT,
    };

    uint32_t m_party = 0;
    uint32_t m_kind = MEMBER_TYPE_INVITE_OUT;
    uint32_t m_form = FORM_NONE;
    bool m_formed = false; // the form was found and places the children
    bool m_selected = false;
};

} // namespace

const uint16_t* PtPartyTipText(TArray<uint16_t>* out, uint32_t party)
{
    const PtWorld& w = PtWorldGet();
    // Lists each player followed by that player's heroes, then the henchmen, with separators
    // between lines only. Player A with hero B, player C and henchman D give A, B, C, D and three
    // separators. The text starts as the empty one, so it is valid even when nobody is listed.
    TextEncodeIntoNoArgs(out, TEXT_EMPTY);
    bool first = true;
    const auto add = [&](uint32_t text, uint32_t agent, const uint16_t* name)
    {
        if (!first)
            TextAppendEncodedNoArgs(out, TEXT_SEPARATOR);
        first = false;
        const uint16_t* professions = agent ? w.agentProfessions(agent) : nullptr;
        // `none` has to be declared outside the test below: professions may point into it and is
        // read when the line is encoded.
        TArray<uint16_t> none, line;
        // An agent of 0, missing professions and an empty text are all replaced by the encoded
        // empty text, so the line's first parameter has a value in each case.
        if (!professions || !professions[0])
            professions = TextEncodeIntoNoArgs(&none, TEXT_EMPTY);
        TArray<uint16_t> shownName;
        TextAppendCodedInto(&shownName, PtNameOr(name));
        // The professions go in as the first coded parameter and the name as the second; the final
        // 0 ends the argument list.
        TextEncodeInto(&line, text, TEXT_PARAM_CODED_FIRST, professions, TEXT_PARAM_CODED_FIRST + 1, shownName.Ptr(), 0u);
        TextAppendCodedInto(out, line.Ptr());
    };
    for (unsigned i = 0; i < w.playerCount(party); ++i)
    {
        const PartyPlayer* player = w.player(party, i);
        // A gap in the data is logged and skipped, and the rest of the party is still listed.
        if (!player)
        {
            LogMsg(LOG_ERROR, "Party tooltip: party %u has no player %u", party, i);
            continue;
        }
        add(PT_TEXT_NAME_LINE, w.playerAgent(player->playerId), w.playerName(player->playerId));
        // The heroes are searched once per player to bring them under their owner; a hero whose
        // owner is not among the party's players is not listed.
        for (unsigned h = 0; h < w.heroCount(party); ++h)
            if (const PartyHero* hero = w.hero(party, h); hero && hero->ownerPlayerId == player->playerId)
                add(TEXT_HERO_LINE, hero->agentId, w.agentName(hero->agentId));
    }
    for (unsigned i = 0; i < w.henchmanCount(party); ++i)
    {
        const PartyHenchman* henchman = w.henchman(party, i);
        if (!henchman)
        {
            LogMsg(LOG_ERROR, "Party tooltip: party %u has no henchman %u", party, i);
            continue;
        }
        add(PT_TEXT_NAME_LINE, henchman->agentId, w.agentName(henchman->agentId));
    }
    // Points into the caller's array, so it becomes invalid when that array is changed or
    // destroyed.
    return out->Ptr();
}

// The classes above are local to this unit, so other code creates their frames through these
// procedures, which pass the message on to the class's FrameProc.
uintptr_t PtAgentBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtAgentBar::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtPlayerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtPlayer::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtHeroProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtHero::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtHeroPickerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtHeroPicker::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtHenchmanProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtHenchman::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtTeamAgentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtTeamAgent::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtPartyEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtPartyEntry::FrameProc(hdr, wparam, lparam);
}
