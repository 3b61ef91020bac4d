// The join panel and the redirect dialog.
#include "Vy/Ui/Party/PtJoin.h"

#include "Base/Rtl/Err.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Party/PtRoster.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

namespace
{

// Two frame controls share a base that calls Refresh at creation and again whenever the leader
// message arrives. The join panel hosts a roster view of inviting parties, asks it for the
// selection when needed and hands that party id to the party client's accept or decline call. The
// redirect dialog picks its text and shows or hides its button by leadership. Neither class has
// data members of its own: what they show is worked out afresh from the party client and the
// roster. Children must exist before FollowLeader runs, because Refresh looks them up at once.
constexpr uint32_t JN_BUTTON_STYLES = 0x40300, JN_VIEW_STYLES = 0x20200, JN_TEXT_ACCEPT = 1219,
                   JN_TEXT_DECLINE = 1220, JN_MSG_LEADER = 0x10000122;
// Least button width. Measuring and layout both apply it, so the size asked for matches the size
// used.
constexpr float JN_BUTTON_MIN = 100;

// A control of this file that refreshes itself on every change of the party's leader.
class CPtFollowsLeader : public UiCtlInstance
{
public:
    // The message's parameters are ignored: Refresh reads the current leadership from PtWorldGet
    // itself.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == JN_MSG_LEADER)
            Refresh();
        return false;
    }

protected:
    // Call this last in OnFrameCreate. The registration reports later changes only, so the direct
    // Refresh sets the starting state, and it needs the children in place.
    void FollowLeader()
    {
        FrameRegisterMsg(m_frameId, JN_MSG_LEADER);
        Refresh();
    }
    // Can run many times in any state of the party, so an implementation has to set the whole look
    // and not assume a previous one.
    virtual void Refresh() = 0;
};

class CPtJoin : public CPtFollowsLeader
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        UiCtlBtnCreate(m_frameId, JN_BUTTON_STYLES, PT_JOIN_CHILD_ACCEPT, JN_TEXT_ACCEPT, nullptr);
        UiCtlBtnCreate(m_frameId, JN_BUTTON_STYLES, PT_JOIN_CHILD_DECLINE, JN_TEXT_DECLINE, nullptr);
        // Keeps both buttons off while the roster view is being built; the Refresh inside
        // FollowLeader then settles their real state.
        FrameEnable(Child(PT_JOIN_CHILD_ACCEPT), false);
        FrameEnable(Child(PT_JOIN_CHILD_DECLINE), false);
        // A local passed by address, so the pointer is good only during the FrameCreate call.
        const CtlViewCreate page = {PT_ROSTER_STYLE_INCOMING_ONLY, PtRosterProc, 0};
        FrameCreate(m_frameId, JN_VIEW_STYLES, PT_JOIN_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        FollowLeader();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The view's notifications are dealt with and returned first, so one whose id equals the
        // click id can't be taken for a button.
        if (n.childCode == PT_JOIN_CHILD_VIEW)
        {
            if (n.notifyId == PT_ROSTER_NOTIFY_SELECTION)
                Refresh();
            else if (n.notifyId == PT_ROSTER_NOTIFY_COUNT)
                FrameNotifyParent(m_frameId, PT_JOIN_NOTIFY_HAS_PARTIES, n.wparam, 0);
            return;
        }
        if (n.notifyId != CTLBTN_NOTIFY_CLICK ||
            (n.childCode != PT_JOIN_CHILD_ACCEPT && n.childCode != PT_JOIN_CHILD_DECLINE))
            return;
        // Asked at the moment of the click and not remembered from the last Refresh, so an
        // invitation that has gone meanwhile gives 0 and nothing is sent.
        const uint32_t party = Selected();
        if (!party)
            return;
        const PtWorld& w = PtWorldGet();
        if (n.childCode == PT_JOIN_CHILD_ACCEPT)
            w.acceptInvite(party);
        else
            w.declineInvite(party);
        // Stops a second click from answering the same invitation again while the party client
        // works on the first.
        FrameEnable(Child(PT_JOIN_CHILD_ACCEPT), false);
        FrameEnable(Child(PT_JOIN_CHILD_DECLINE), false);
    }

    // Heights add up, widths take the largest. Buttons of 120 x 30 and 80 x 30 over a view of 150
    // x 200 give 150 x 260. Hidden buttons take no room, so a member gets the view's size alone.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        float h = 0, w = 0;
        for (const uint32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
            if (FrameIsShown(Child(code)))
            {
                const Vec2 b = FrameMeasure(Child(code), {0, 0});
                h += b.y;
                w = std::max(w, std::max(b.x, JN_BUTTON_MIN));
            }
        const Vec2 view = FrameMeasure(Child(PT_JOIN_CHILD_VIEW), {msg->availableWidth, 0});
        msg->result = {std::max(w, view.x), h + view.y};
    }

    // With a client area of 300 x 400 and two buttons of 80 x 30, each is widened to 100 and
    // placed at x 100, decline at y 0 and accept at y 30; the view gets the remaining 340 from y
    // 60 up.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        float bottom = 0; // y counts up: the decline button lowest, accept above it
        for (const uint32_t code : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_ACCEPT})
        {
            const unsigned button = Child(code);
            if (!FrameIsShown(button))
                continue;
            const Vec2 b = FrameMeasure(button, {0, 0});
            // The cap comes after the minimum: in a panel 90 wide the button is 90 wide, and x
            // stays at 0 instead of going negative.
            const float w = std::min(std::max(b.x, JN_BUTTON_MIN), l.clientWidth);
            FrameSetRect(button, {(l.clientWidth - w) / 2, bottom}, {w, b.y});
            bottom += b.y;
        }
        FrameSetRect(Child(PT_JOIN_CHILD_VIEW), {0, bottom}, {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)});
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The selected inviting party, 0 for none.
    uint32_t Selected() const
    {
        const unsigned roster = CtlViewGetPageFrame(Child(PT_JOIN_CHILD_VIEW));
        // Zeroed because nothing fills it when the view has no page yet; the result is then 0, no
        // selection.
        PartySelection s = {};
        if (roster)
            FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, (uintptr_t)&s, 0);
        if (!s.selected)
            return 0;
        // The roster is created with the incoming-only style, so a selected entry has to be an
        // incoming invitation. Its value goes to the party client as a party id.
        ASSERT_TEXT(s.memberType == MEMBER_TYPE_INVITE_IN, "selection.memberType == MEMBER_TYPE_INVITE_IN");
        ASSERT_TEXT(s.value, "selection.partyId");
        return s.value;
    }

    void Refresh() override
    {
        const bool leader = PtWorldGet().leader();
        // Leadership is tested first, so a member's refresh doesn't query the roster.
        const bool enabled = leader && Selected() != 0;
        bool changed = false;
        for (const uint32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
        {
            const unsigned button = Child(code);
            // Compared before FrameShow, which would otherwise hide the difference. A new
            // selection changes only the enabled state and moves nothing, so layout is requested
            // just when visibility flips.
            changed |= FrameIsShown(button) != leader;
            FrameShow(button, leader);
            FrameEnable(button, enabled);
        }
        if (changed)
            FrameRequestLayout(m_frameId);
    }
};

// ---- Redirect dialog ----

constexpr uint32_t RD_BUTTON_STYLES = 0x440000, RD_TEXT_STYLES = 0x24000, RD_TEXT_BUTTON = 1226,
                   RD_TEXT_LEADER = 1224, RD_TEXT_MEMBER = 1225;
// Space between button and text, counted in both measuring and layout, and dropped when the button
// is hidden.
constexpr float RD_GAP = 4;

// Explains the redirect to every member; the leader also gets the button that asks for it.
class CPtRedirect : public CPtFollowsLeader
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned button = UiCtlBtnCreate(m_frameId, RD_BUTTON_STYLES, PT_REDIRECT_CHILD_BUTTON, RD_TEXT_BUTTON, u"BtnRedirect");
        FrameShow(button, false);
        const unsigned text = FrameCreate(m_frameId, RD_TEXT_STYLES, PT_REDIRECT_CHILD_TEXT, CtlTextProc, 0, u"TxtRedirect");
        CtlTextSetCodedText(text, TextEncodeString(RD_TEXT_LEADER));
        // Applied once both named children exist and before FollowLeader, so the text and
        // visibility set by Refresh have the last word.
        FrameApplyForm(m_frameId, u"PtRedirect");
        FollowLeader();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == PT_REDIRECT_CHILD_BUTTON && n.notifyId == CTLBTN_NOTIFY_CLICK)
            PtWorldGet().redirect();
    }

    // The text across the width, the button centred below it.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const unsigned button = FrameGetChild(m_frameId, PT_REDIRECT_CHILD_BUTTON);
        // A hidden button counts as zero height, which also drops the gap below. Text 40 high with
        // a button of 24 gives 68 for the leader and 40 for a member.
        const Vec2 b = FrameIsShown(button) ? FrameMeasure(button, {0, 0}) : Vec2{0, 0};
        const Vec2 t = FrameMeasure(FrameGetChild(m_frameId, PT_REDIRECT_CHILD_TEXT), {msg->availableWidth, 0});
        msg->result = {std::max(t.x, b.x), t.y + (b.y ? b.y + RD_GAP : 0)};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned button = FrameGetChild(m_frameId, PT_REDIRECT_CHILD_BUTTON);
        float bottom = 0; // y counts up
        if (FrameIsShown(button))
        {
            const Vec2 b = FrameMeasure(button, {0, 0});
            // Capped at the client width so the centring can't give a negative x.
            const float w = std::min(b.x, l.clientWidth);
            FrameSetRect(button, {(l.clientWidth - w) / 2, 0}, {w, b.y});
            bottom = b.y + RD_GAP;
        }
        FrameSetRect(FrameGetChild(m_frameId, PT_REDIRECT_CHILD_TEXT), {0, bottom},
                     {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)});
    }

private:
    void Refresh() override
    {
        const unsigned button = FrameGetChild(m_frameId, PT_REDIRECT_CHILD_BUTTON);
        ASSERT_TEXT(button, "redirBtn");
        const bool leader = PtWorldGet().leader();
        CtlTextSetCodedText(FrameGetChild(m_frameId, PT_REDIRECT_CHILD_TEXT),
                            TextEncodeString(leader ? RD_TEXT_LEADER : RD_TEXT_MEMBER));
        FrameShow(button, leader);
        // The dialog shows itself on each refresh, the first one during creation.
        FrameShow(m_frameId, true);
        // Requested without comparing, since the new text may need another height even where the
        // button stays as it was.
        FrameRequestLayout(m_frameId);
    }
};

} // namespace

uintptr_t PtRedirectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtRedirect>(hdr, wparam, lparam);
}

uintptr_t PtJoinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtJoin>(hdr, wparam, lparam);
}
