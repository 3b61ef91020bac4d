// The minion roster: the team agents of a party that the main roster leaves out (the minion
// classes), in two lists under collapsible headers; and the "PartyMinions" window that shows the
// own party's minions in a scrolling view.
#include "Vy/Ui/Party/PtMinionRoster.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtRoster.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{

// Sorts a party's flagged team agents into two frame lists with headers, and hosts such a roster
// in a window that fits its height to the content. The roster fills itself from the party client
// at creation and then follows the added and removed messages. Adding, removing and folding all
// end in Changed, which sets a dirty mark and requests layout up through the ancestors. The window
// resizes at creation, on composition messages and on a content-size report that comes with a
// change. The roster holds one selection, which Select alone replaces and reports to the parent.
constexpr uint32_t CLASS_MINION = 0x100, CLASS_SPIRIT = 0x4000, CLASS_COMPACT_SHOWN = 0x400;
constexpr uint32_t MINION_LIST_STYLES = 0x300, MINION_ITEM_STYLES = 0x300;
constexpr uint32_t TEXT_MINIONS = 88052, TEXT_SPIRITS = 94075;
// Shifts the placed parts up but isn't counted in the height used, so measuring is unaffected by
// it.
constexpr float STACK_LIFT = 5;
constexpr float WINDOW_MIN_WIDTH = 200, WINDOW_MIN_HEIGHT = 50;
constexpr uint32_t WINDOW_VIEW_STYLES = 0x20380;

class CPtMinionRoster : public CtlInstance<CPtMinionRoster>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        m_party = (uint32_t)createParam;
        // Such a roster gets no children and no registrations. The lookups elsewhere then return
        // 0, and Arrange answers a height of 0.
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_ONLY))
            return;
        for (const auto& [header, list, text] : {std::tuple{PT_MINION_HEADER_MINIONS, PT_MINION_LIST_MINIONS, TEXT_MINIONS},
                                                 std::tuple{PT_MINION_HEADER_SPIRITS, PT_MINION_LIST_SPIRITS, TEXT_SPIRITS}})
        {
            const unsigned frame = FrameCreate(m_frameId, 0, header, UiCtlGroupHeaderFrameProc,
                                               (uintptr_t)TextEncodeString(text), nullptr);
            FrameSendMsg(frame, 86, 1, 0); // expanded
            // Hidden until Add lists the first agent under it; Remove hides it again with the last
            // one.
            FrameShow(frame, false);
            FrameCreate(m_frameId, MINION_LIST_STYLES, list, CtlFrameListProc, 0, nullptr);
        }
        const PtWorld& w = PtWorldGet();
        // Positions are asked for in rising order until the party client answers null. The agents
        // already present pass through the same Add as later arrivals, so the same filters apply.
        for (unsigned at = 0; const uint32_t* agent = w.teamAgent(m_party, at); ++at)
            Add(*agent);
        FrameRegisterMsg(m_frameId, PT_MSG_TEAM_AGENT_ADDED);
        FrameRegisterMsg(m_frameId, PT_MSG_TEAM_AGENT_REMOVED);
    }

    // Takes the full width offered; the height of -1 makes Arrange add up heights without placing
    // anything.
    void OnMeasure(FrameMsgMeasure* m) { m->result = {m->availableWidth, Arrange(m->availableWidth, -1)}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* payload = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case PT_MINION_MSG_SELECTION:
                ASSERT_TEXT(wparam, "selection");
                *(PartySelection*)wparam = m_selection;
                return false;
            case PT_MINION_MSG_DIRTY:
                // Asking for the mark also clears it, even with a null wparam, which then serves
                // as a plain reset.
                if (wparam)
                    *(uint32_t*)wparam = m_dirty;
                m_dirty = 0;
                return false;
            case FRAME_MSG_ENABLE: Enable(wparam != 0); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case PT_MSG_TEAM_AGENT_ADDED:
                // Here payload[1] is a pointer to the agent id, hence the null test before it is
                // read.
                if (payload && (uint32_t)payload[0] == m_party && payload[1])
                    Add(*(const uint32_t*)payload[1]);
                return false;
            case PT_MSG_TEAM_AGENT_REMOVED:
                // Here payload[1] is the agent id itself, unlike in the added message.
                if (payload && (uint32_t)payload[0] == m_party)
                    Remove((uint32_t)payload[1]);
                return false;
            default: return false;
        }
    }

private:
    // The spirit flag is tested first, so flags 0x4100 give the second list. Flags of 0 give the
    // first list, which leaves Remove a place to start when the agent's class is no longer known.
    static uint32_t ListOf(uint32_t classFlags)
    {
        return (classFlags & CLASS_SPIRIT) ? (uint32_t)PT_MINION_LIST_SPIRITS : (uint32_t)PT_MINION_LIST_MINIONS;
    }
    static uint32_t HeaderOf(uint32_t list)
    {
        return list == PT_MINION_LIST_SPIRITS ? (uint32_t)PT_MINION_HEADER_SPIRITS : (uint32_t)PT_MINION_HEADER_MINIONS;
    }

    // Lists an agent if it passes the filters. In a compact roster flags 0x100 are turned away
    // while 0x500 pass, as that needs the 0x400 bit as well. An agent that is turned away changes
    // nothing and sets no dirty mark.
    void Add(uint32_t agent)
    {
        if (!agent)
            return;
        const uint32_t flags = PtWorldGet().agentClassFlags(agent);
        if (!(flags & (CLASS_MINION | CLASS_SPIRIT)))
            return;
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_COMPACT) && !(flags & CLASS_COMPACT_SHOWN))
            return;
        const uint32_t code = ListOf(flags);
        const unsigned list = FrameGetChild(m_frameId, code);
        if (!list)
            return;
        if (CtlFrameListGetItemFrameId(list, agent))
        {
            // The party client adds an agent once; a repeat changes nothing.
            LogMsg(LOG_ERROR, "Party minions: agent %u listed twice", agent);
            return;
        }
        // The same layout as the added message: the party, then a pointer to the agent id. Both
        // the array and the id are locals, so the pointers are good only while the item is being
        // created.
        const uintptr_t msg[2] = {m_party, (uintptr_t)&agent};
        // The entry takes over those of the roster's own styles that the entry mask lets through,
        // so both share one look.
        const uint32_t styles = (FrameTestStyles(m_frameId, 0xFFFFFFFF) & PT_ROSTER_ENTRY_STYLE_MASK) | MINION_ITEM_STYLES;
        const unsigned item = CtlFrameListCreateItem(list, styles, agent, PtTeamAgentProc, (uintptr_t)msg);
        // Enable reaches only the items present when it runs, so a later one has to pick up the
        // roster's state here.
        FrameEnable(item, FrameIsEnabled(m_frameId));
        FrameShow(FrameGetChild(m_frameId, HeaderOf(code)), true);
        Changed();
    }

    void Remove(uint32_t agent)
    {
        // The agent's class says its list; one whose flags changed meanwhile is looked for in both.
        const uint32_t first = ListOf(PtWorldGet().agentClassFlags(agent));
        const uint32_t second = first == PT_MINION_LIST_MINIONS ? (uint32_t)PT_MINION_LIST_SPIRITS : (uint32_t)PT_MINION_LIST_MINIONS;
        for (const uint32_t code : {first, second})
        {
            const unsigned list = FrameGetChild(m_frameId, code);
            if (!list || !CtlFrameListGetItemFrameId(list, agent))
                continue;
            // Clears the stored selection and tells the parent before the entry is taken out, so
            // the roster doesn't go on offering an agent it no longer lists.
            if (m_selection.selected && m_selection.value == agent)
                Select({m_selection.memberType, 0, agent});
            FrameSendMsg(list, 86, agent, 0);
            // Has to follow the removal: tested earlier, the last entry would still be found and
            // its header would stay.
            if (!FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0))
                FrameShow(FrameGetChild(m_frameId, HeaderOf(code)), false);
            Changed();
            return;
        }
    }

    void Changed()
    {
        // Set before the relayout, so that a request for the mark set off by it already finds the
        // change.
        m_dirty = 1;
        PtRelayoutUp(m_frameId);
    }

    // An entry's selection is taken when it selects or names the stored selection.
    void Select(const PartySelection& selection)
    {
        const bool current = m_selection.selected && m_selection.memberType == selection.memberType &&
                             m_selection.value == selection.value;
        // When B is selected and A then reports that it is no longer selected, A isn't the stored
        // entry, so its report is dropped and B stays.
        if (!selection.selected && !current)
            return;
        m_selection = selection.selected ? selection : PartySelection{};
        // The parent gets a pointer to the member, not a copy, and its content changes with the
        // next Select. After a deselection the pointer is still valid and leads to a zeroed
        // selection.
        FrameNotifyParent(m_frameId, PT_MINION_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == PT_MINION_HEADER_MINIONS || n.childCode == PT_MINION_HEADER_SPIRITS)
        {
            if (n.notifyId != 7)
                return;
            const uint32_t code = n.childCode == PT_MINION_HEADER_MINIONS ? (uint32_t)PT_MINION_LIST_MINIONS : (uint32_t)PT_MINION_LIST_SPIRITS;
            // PtStackTop skips hidden children, so folding a list moves the section below it up.
            FrameShow(FrameGetChild(m_frameId, code), n.wparam != 0);
            Changed();
            return;
        }
        if (n.notifyId != 7 || (n.childCode != PT_MINION_LIST_MINIONS && n.childCode != PT_MINION_LIST_SPIRITS))
            return;
        // Two layers: the list's own notification wraps the one sent by the entry, so the entry's
        // id and its selection are read from this inner record.
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        if (item.notifyId == PT_ENTRY_NOTIFY_SELECT && item.wparam)
            Select(*(const PartySelection*)item.wparam);
    }

    // Carries the state down to the entries. The lists are tested for because an incoming-only
    // roster has none.
    void Enable(bool enable)
    {
        FrameSetMouseFlags(m_frameId, enable ? 17 : 0, 17);
        for (const uint32_t code : {PT_MINION_LIST_MINIONS, PT_MINION_LIST_SPIRITS})
            if (const unsigned list = FrameGetChild(m_frameId, code))
                PtEnableItems(list, enable);
    }

    // Header, list, header, list from the top edge down at full width, each lifted a little from
    // its stacked place; height < 0 only measures. Answers the height used.
    float Arrange(float width, float height)
    {
        // Headers of 20 over lists of 60 and 40 use 140. Placed in a height of 140, the first
        // header gets y 140 - 0 - 20 + 5 = 125. Hidden parts add nothing.
        float used = 0;
        for (const uint32_t code : {PT_MINION_HEADER_MINIONS, PT_MINION_LIST_MINIONS, PT_MINION_HEADER_SPIRITS,
                                    PT_MINION_LIST_SPIRITS})
            PtStackTop(FrameGetChild(m_frameId, code), width, height, &used, 0, STACK_LIFT);
        return used;
    }

    // Set once at creation; messages about other parties are filtered against it.
    uint32_t m_party = 0;
    // 1 from Changed until someone asks with PT_MINION_MSG_DIRTY.
    uint32_t m_dirty = 0;
    // All zero while nothing is selected.
    PartySelection m_selection = {};
};

// Returns the first child found under the codes 0 to 2, or 0. The window creates its view with
// code 0, so that one is found first.
unsigned IMinionWindowContent(unsigned frame)
{
    for (const uint32_t code : {0u, 1u, 2u})
        if (const unsigned child = FrameGetChild(frame, code))
            return child;
    return 0;
}

// At least 200 x 50; with a width, measured at it.
void IMinionWindowResize(unsigned frame)
{
    FrameSetDefaultSize(frame, {(uint16_t)WINDOW_MIN_WIDTH, (uint16_t)WINDOW_MIN_HEIGHT});
    Vec2 at = {}, now = {}, parent = {};
    uint32_t flags = 0;
    FrameGetMetrics(frame, &at, &now, &parent, &flags);
    // A window without a width yet keeps the default size set above, as there is nothing to
    // measure the content at.
    if (now.x <= 0)
        return;
    // Measuring the frame comes back to the window's own measure case, which asks the content.
    const Vec2 size = FrameMeasure(frame, {now.x, 0});
    const Vec2 wanted = {std::max(size.x, WINDOW_MIN_WIDTH), std::max(std::round(size.y), WINDOW_MIN_HEIGHT)};
    // As y counts up, a new height has to move the origin. At y 300 and 100 high the top is 400; a
    // measured height of 73.4 rounds to 73, so the window goes to y 327.
    const float top = at.y + now.y; // the window keeps its top edge
    FrameSetRect(frame, {at.x, top - wanted.y}, wanted);
}

} // namespace

uintptr_t PtMinionRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtMinionRoster::FrameProc(hdr, wparam, lparam);
}

// Keeps no state of its own: the content is looked up by child code for each message that needs
// it.
uintptr_t PtMinionWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const CtlViewCreate page = {0, PtMinionRosterProc, 0};
            FrameCreate(hdr.frameId, WINDOW_VIEW_STYLES, 0, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
            PtSubscribeComposition(hdr.frameId);
            // Comes after the view is created, since the size is measured from it.
            IMinionWindowResize(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_CLOSE: FrameNotifyParent(hdr.frameId, PT_MINION_WINDOW_NOTIFY_CLOSE, wparam, 0); return 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            const unsigned content = IMinionWindowContent(hdr.frameId);
            // The result is left untouched in this case.
            if (!content)
            {
                LogMsg(LOG_ERROR, "Party minions: the window has no content");
                return 0;
            }
            m.result = FrameMeasure(content, {m.availableWidth, 0});
            return 0;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            FrameSetRect(IMinionWindowContent(hdr.frameId), {0, 0}, {l.clientWidth, l.clientHeight});
            return 0;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.childCode == 0 && n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE)
            {
                // Starts at 0, so an unanswered request counts as no change and the window keeps
                // its size.
                uint32_t dirty = 0;
                FrameSendMsg(IMinionWindowContent(hdr.frameId), PT_MINION_MSG_DIRTY, (uintptr_t)&dirty, 0);
                if (dirty)
                    IMinionWindowResize(hdr.frameId);
            }
            return 0;
        }
        default: break;
    }
    // Tested outside the switch because a function, not a constant, recognises these ids. A change
    // of composition resizes without asking for the dirty mark.
    if (PtIsCompositionMsg(hdr.msgId))
        IMinionWindowResize(hdr.frameId);
    (void)lparam;
    return 0;
}
