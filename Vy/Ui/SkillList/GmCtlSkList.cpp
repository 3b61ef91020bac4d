// The skill list control: groups of skill entries under one of eight grouping methods, menu
// buttons, the selected skill's card and a text line.
#include "Vy/Ui/SkillList/GmCtlSkList.h"
#include "Vy/Ui/SkillList/SkListLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkListContext.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace sklist
{

// Sorts skill entries into group frames and keeps the card, the menu buttons and the owner in step
// with them. The entries live in the groups, not here: Add and GroupOf work out a skill's group
// from the sort method and user, and the group's code is its child code on the view's page. A new
// sort method therefore means reading the entries back, clearing the page and adding them again,
// which Regroup does. Menu choices are written to preferences and take effect when the
// value-changed message arrives, while group notices pass through OnNotify to the card and the
// parent.
enum : uint32_t
{
    GROUPS_STYLES = 0x20000,
    GROUPS_PAGE_STYLES = CTL_FRAMELIST_STYLE_RESELECT, // 0x8000
    TEXT_STYLES = 0x80100,
    PAGE_MSG_CLEAR = 84,
    PAGE_MSG_DESTROY_ITEM = 86,
    PAGE_MSG_EMPTY = 91,
    PAGE_MSG_SORT_ONE = 95,
    PAGE_MSG_SET_SORT = 98,
    PAGE_MSG_GET_SELECTION = 101,
    PAGE_MSG_SELECT = 102,
    PAGE_NOTIFY_ITEM = 7,
    MENU_NOTIFY_SORT = 9,
    MENU_NOTIFY_VALUE = 10,
    MSG_SEALED_DECK = 0x10000194,
    UI_MSG_AGENT_PROFESSION = 0x1000004E,
    PREF_FLAG_REBUILD = 53,
    PREF_DECK_A = 34,
    PREF_DECK_B = 35,
    PREF_DECK_FLAGS_FIRST = 73,
    PLACE_BUTTON = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_Y1,                 // 152
    PLACE_TEXT = FRAME_MARGIN_X0 | FRAME_MARGIN_Y1,                                            // 20
    PLACE_CARD = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_FILL_X | FRAME_MARGIN_Y0,               // 289
    PLACE_FILL = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y,                                    // 96
};
constexpr float CARD_HEIGHT = 145, CARD_GAP = 3, CARD_MIN_ROOM = 60;

// The sealed-deck choice broadcast: the two deck values, the five deck flags and the choice.
struct ISealedDeckChoice
{
    uint32_t deckA, deckB;
    uint32_t flags[5];
    uint32_t chosen;
};

// Names one group's new state together with the agent, preference type and sort method it holds
// for, so that a list showing something else can ignore it.
struct IGroupState
{
    uint32_t agent, kind, sortMethod, code, state;
};

// The page's answer to PAGE_MSG_GET_SELECTION: whether an item is selected, and its code.
struct ISelection
{
    uint32_t has;
    uint32_t code;
};

// Groups by rising sort code, then by title.
int IGroupAfter(unsigned a, unsigned b)
{
    // Both codes start at 0, so a group that does not answer compares as 0.
    uint32_t sa = 0, sb = 0;
    FrameSendMsg(a, GM_SKGROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sa);
    FrameSendMsg(b, GM_SKGROUP_MSG_GET_SORT_CODE, 0, (uintptr_t)&sb);
    // Returns 1 when a belongs after b: sort codes 5 and 3 give 1, 3 and 5 give 0. Titles are
    // fetched only for equal codes.
    if (sa != sb)
        return sa > sb;
    TArray<char16_t> ta, tb;
    FrameSendMsg(a, GM_SKGROUP_MSG_GET_TITLE, 0, (uintptr_t)&ta);
    FrameSendMsg(b, GM_SKGROUP_MSG_GET_TITLE, 0, (uintptr_t)&tb);
    return StrCmp(ta.Ptr(), tb.Ptr()) > 0;
}

class CGmSkList : public CtlInstance<CGmSkList>
{
public:
    void OnCreate(uintptr_t)
    {
        // The groups are items of a selecting list inside a scrolling view; Page() returns that
        // inner list.
        const CtlViewCreate page = {GROUPS_PAGE_STYLES, CtlFrameListSelectProc, 0};
        if (const unsigned view =
                FrameCreate(m_frameId, GROUPS_STYLES, GM_SKLIST_CHILD_GROUPS, UiCtlViewFrameProc, (uintptr_t)&page, nullptr))
        {
            FrameAddClass(view, UiCtlPanelFrameProc, 0);
            // Set before any entry is added, so the groups are ordered from the first one on.
            FrameSendMsg(Page(), PAGE_MSG_SET_SORT, (uintptr_t)IGroupAfter, 0);
        }
        // The deck button exists only in sealed-deck missions; Layout copes with its absence.
        if (ConstSealedDeckIsDeckMission(GmSkListMission()))
            if (const unsigned deck = FrameCreate(m_frameId, 0, GM_SKLIST_CHILD_SEALED_DECK, GmCtlSkListMenuButtonProc,
                                                  GM_SKMENU_SEALED_DECK, nullptr))
                FrameSendMsg(deck, 83 + GM_SKMENU_SEALED_DECK, PrefGetValue(PREF_DECK_A) ? 1 : 0, 0);
        FrameCreate(m_frameId, 0, GM_SKLIST_CHILD_SORT, GmCtlSkListMenuButtonProc, GM_SKMENU_SORT, nullptr);
        FrameCreate(m_frameId, 0, GM_SKLIST_CHILD_VIEW, GmCtlSkListMenuButtonProc, GM_SKMENU_VIEW, nullptr);
        // With the no-card style the child is never made, so Card() returns 0 and its callers skip
        // the card.
        if (!NoCard())
            FrameCreate(m_frameId, 0, GM_SKLIST_CHILD_CARD, GmCtlSkCardProc, 0, nullptr);
        FrameCreate(m_frameId, TEXT_STYLES, GM_SKLIST_CHILD_TEXT, UiCtlTextFrameProc, 0, nullptr);
        // After the buttons and the page exist, because SetSort and SetView send to them. The
        // methods start out of range, so these first calls are not dropped as unchanged.
        SetSortFromPref(PrefGetValue(GM_SKLIST_PREF_SORT_METHOD));
        SetViewFromPref(PrefGetValue(GM_SKLIST_PREF_VIEW_MODE));
        for (const uint32_t msg : {(uint32_t)CHAR_MSG_ATTRIB_CHANGED, (uint32_t)UI_MSG_AGENT_PROFESSION, PREF_MSG_FLAG_CHANGED,
                                   PREF_MSG_VALUE_CHANGED, (uint32_t)GM_SKILL_LIST_MSG_GROUP_STATE})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            // Layout and notices return false and so are not marked as handled; the list's own
            // messages break out to result 0 and true.
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case GM_SKLIST_MSG_CLEAR: FrameSendMsg(Page(), PAGE_MSG_CLEAR, 0, 0); break;
            case GM_SKLIST_MSG_ADD:
                ASSERT_TEXT(wparam, "entryData");
                Add(*(const GmSkListEntry*)wparam);
                break;
            case GM_SKLIST_MSG_REMOVE:
                ASSERT_TEXT(wparam, "entryData");
                Remove(*(const GmSkListEntry*)wparam);
                break;
            case GM_SKLIST_MSG_IS_EMPTY:
                // The answer is written through lparam, as 1 when the page has no first item.
                // Groups are removed with their last entry, so no groups means no entries.
                ASSERT_TEXT(lparam, "isEmpty");
                *(uint32_t*)lparam = CtlFrameListGetRelatedItem(Page(), CTL_FRAMELIST_FIRST, 0, nullptr) == 0;
                break;
            case GM_SKLIST_MSG_GET_SELECTION:
                ASSERT_TEXT(lparam, "selection");
                *(GmSkListEntry*)lparam = Selection();
                break;
            case GM_SKLIST_MSG_COPY_COUNT:
            {
                // Written before the group is asked, so a skill without a group counts 0 copies.
                ASSERT_TEXT(lparam, "copyCount");
                *(uint32_t*)lparam = 0;
                if (const unsigned group = GroupOf((uint32_t)wparam))
                    FrameSendMsg(group, GM_SKGROUP_MSG_COPY_COUNT, wparam, lparam);
                break;
            }
            case GM_SKLIST_MSG_SELECT: Select((uint32_t)wparam); break;
            case GM_SKLIST_MSG_SET_USER: SetUser((uint32_t)wparam); break;
            case GM_SKLIST_MSG_SET_REBUILD:
                // Only a real change of the flags leads to Rebuild.
                if ((uint32_t)wparam != m_rebuildFlags)
                {
                    m_rebuildFlags = (uint32_t)wparam;
                    Rebuild();
                }
                break;
            case GM_SKLIST_MSG_SET_PREF_TYPE:
                if ((uint32_t)wparam != m_prefType)
                {
                    m_prefType = (uint32_t)wparam;
                    ReadGroupStates();
                }
                break;
            case GM_SKLIST_MSG_SET_TEXT:
                CtlTextSetCodedText(FrameGetChild(m_frameId, GM_SKLIST_CHILD_TEXT), (const uint16_t*)wparam);
                break;
            case PREF_MSG_VALUE_CHANGED:
                // The rarity filter matters only to lists that asked for it in their rebuild
                // flags.
                if (wparam == GM_SKLIST_PREF_FILTER_RARITY && (m_rebuildFlags & GM_SKLIST_REBUILD_RARITY))
                    Rebuild();
                else if (wparam == GM_SKLIST_PREF_SORT_METHOD)
                    SetSortFromPref((uint32_t)lparam);
                else if (wparam == GM_SKLIST_PREF_VIEW_MODE)
                    SetViewFromPref((uint32_t)lparam);
                return false;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == PREF_FLAG_REBUILD && (m_rebuildFlags & GM_SKLIST_REBUILD_PREF_FLAG))
                    Rebuild();
                return false;
            case CHAR_MSG_ATTRIB_CHANGED:
                // Concerns this list only if the change is for its own agent, the agent is set,
                // and the preference flag is on.
                if (wparam && ((const uintptr_t*)wparam)[0] == m_user && m_user && PrefGetFlag(PREF_FLAG_REBUILD))
                    Rebuild();
                return false;
            case UI_MSG_AGENT_PROFESSION:
                // When grouping by profession the user's profession affects where skills belong,
                // so the groups are built again; other methods are left as they are.
                if (wparam && *(const uint32_t*)wparam == m_user && m_sortMethod == GM_SKLIST_SORT_PROFESSION)
                    Regroup();
                return false;
            case GM_SKILL_LIST_MSG_GROUP_STATE:
                if (wparam)
                {
                    const IGroupState& s = *(const IGroupState*)wparam;
                    // A list takes the state only if agent, preference type and sort method all
                    // match its own. Lists that show the same thing thus fold and unfold the same
                    // groups.
                    if (s.agent == m_user && s.kind == m_prefType && s.sortMethod == m_sortMethod)
                        if (const unsigned group = FrameGetChild(Page(), s.code))
                            FrameSendMsg(group, GM_SKGROUP_MSG_SET_EXPANDED, s.state, 0);
                }
                return false;
            default: return false;
        }
        *result = 0;
        return true;
    }

    // Takes all the room offered; Layout divides it among the children.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, msg->availableHeight}; }

private:
    bool NoCard() const { return FrameTestStyles(m_frameId, GM_SKLIST_STYLE_NO_CARD) != 0; }
    // The list that holds the groups, or 0 without a view. Looked up on each call rather than
    // stored.
    unsigned Page() const
    {
        const unsigned view = FrameGetChild(m_frameId, GM_SKLIST_CHILD_GROUPS);
        return view ? CtlViewGetPageFrame(view) : 0;
    }
    unsigned Card() const { return FrameGetChild(m_frameId, GM_SKLIST_CHILD_CARD); }
    // The group a skill belongs in under the current method and user, or 0 if it has none yet.
    // Skill 0 and ids from SKILLS up are refused before the lookup.
    unsigned GroupOf(uint32_t skill) const
    {
        if (!skill || skill >= SKILLS)
            return 0;
        return FrameGetChild(Page(), GmSkListGroupOf(m_sortMethod, skill, m_user).code);
    }

    void SetSortFromPref(uint32_t method)
    {
        // A stored preference may hold any number, while SetSort asserts the range, so a bad value
        // is logged and replaced here first.
        if (method >= GM_SKLIST_SORT_METHODS)
        {
            LogMsg(LOG_ERROR, "Skill list: stored sort method %u is none of the %u; by attribute", method,
                   (unsigned)GM_SKLIST_SORT_METHODS);
            method = GM_SKLIST_SORT_ATTRIBUTE;
        }
        SetSort(method);
    }

    void SetViewFromPref(uint32_t view)
    {
        // Same guard as for the sort method, with large icons as the fallback.
        if (view >= GM_SKLIST_VIEW_MODES)
        {
            LogMsg(LOG_ERROR, "Skill list: stored view mode %u is none of the %u; large icons", view,
                   (unsigned)GM_SKLIST_VIEW_MODES);
            view = GM_SKLIST_VIEW_LARGE;
        }
        SetView(view);
    }

    void SetSort(uint32_t method)
    {
        ASSERT_TEXT(method < GM_SKLIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
        // Stops repeats, which would otherwise rebuild the whole list for nothing.
        if (method == m_sortMethod)
            return;
        // Stored before Regroup, whose calls to Add choose the groups by m_sortMethod.
        m_sortMethod = method;
        FrameSendMsg(FrameGetChild(m_frameId, GM_SKLIST_CHILD_SORT), 83 + GM_SKMENU_SORT, method, 0);
        Regroup();
    }

    void SetView(uint32_t view)
    {
        ASSERT_TEXT(view < GM_SKLIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
        if (view == m_viewMode)
            return;
        m_viewMode = view;
        FrameSendMsg(FrameGetChild(m_frameId, GM_SKLIST_CHILD_VIEW), 83 + GM_SKMENU_VIEW, view, 0);
        // A view mode changes how entries look, not where they belong, so the groups stay; Add
        // gives it to groups made later.
        ToGroups(GM_SKGROUP_MSG_SET_VIEW, view);
    }

    void ToGroups(uint32_t msg, uint32_t value)
    {
        const unsigned page = Page();
        // The next sibling is read from g after the send, so a message passed here must not
        // destroy the group it reaches.
        for (unsigned g = FrameGetRelative(page, FRAME_REL_FIRST_CHILD, 0); g; g = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, g))
            FrameSendMsg(g, msg, value, 0);
    }

    void Add(const GmSkListEntry& entry)
    {
        ASSERT_TEXT(entry.skillId, "entry.skillId");
        // Before OnCreate has set a sort method there is no group to choose, so the entry is
        // ignored.
        if (m_sortMethod >= GM_SKLIST_SORT_METHODS)
            return;
        const unsigned page = Page();
        const GmSkListGroupKey key = GmSkListGroupOf(m_sortMethod, entry.skillId, m_user);
        unsigned group = FrameGetChild(page, key.code);
        if (!group)
        {
            // Asked before the group is created, since afterwards the page is no longer empty.
            const bool wasEmpty = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_FIRST, 0, nullptr) == 0;
            // Passed by address from the stack, so the group procedure has to take what it needs
            // during creation.
            const GmSkListGroupCreate create = {key.sortCode, key.title, GmSkListEntryByName};
            group = CtlFrameListCreateItem(page, NoCard() ? GM_SKLIST_STYLE_NO_CARD : 0, key.code, GmCtlSkListGroupProc,
                                           (uintptr_t)&create);
            ASSERT_TEXT(group, "groupFrameId");
            // User, view mode and expanded state go in before the first entry, so the group
            // already has its settings when the entry arrives.
            FrameSendMsg(group, GM_SKGROUP_MSG_SET_USER, m_user, 0);
            FrameSendMsg(group, GM_SKGROUP_MSG_SET_VIEW, m_viewMode, 0);
            FrameSendMsg(group, GM_SKGROUP_MSG_SET_EXPANDED,
                         SkillListContextGetGroupState(m_user, m_prefType, m_sortMethod, key.code), 0);
            FrameSendMsg(group, GM_SKGROUP_MSG_ADD, (uintptr_t)&entry, 0);
            // The first group of an empty list becomes the selected one, and only after it holds
            // an entry. If skills A and B share a group, A creates and selects it, and B is merely
            // added.
            if (wasEmpty)
                FrameSendMsg(page, PAGE_MSG_SELECT, key.code, 0);
            return;
        }
        FrameSendMsg(group, GM_SKGROUP_MSG_ADD, (uintptr_t)&entry, 0);
    }

    void Remove(const GmSkListEntry& entry)
    {
        // Finds the group by the same rule Add used. That works only while method and user still
        // give the same code, which is why changes to either go through Regroup where they affect
        // grouping.
        const unsigned group = GroupOf(entry.skillId);
        ASSERT_TEXT(group, "groupFrameId");
        FrameSendMsg(group, GM_SKGROUP_MSG_REMOVE, entry.skillId, 0);
        // Starts at 0, so a group that gives no answer is kept.
        uint32_t empty = 0;
        FrameSendMsg(group, GM_SKGROUP_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
        // An emptied group goes too. The page expects the item's code, not its frame id.
        if (empty)
            FrameSendMsg(Page(), PAGE_MSG_DESTROY_ITEM, FrameGetChildCode(group), 0);
    }

    // Asks in two steps: the page names the selected group, and that group fills in the entry. If
    // either has nothing, the entry stays zeroed and its skillId of 0 means no selection.
    GmSkListEntry Selection() const
    {
        GmSkListEntry entry = {};
        ISelection s = {};
        FrameSendMsg(Page(), PAGE_MSG_GET_SELECTION, 0, (uintptr_t)&s);
        if (s.has)
            if (const unsigned group = FrameGetChild(Page(), s.code))
                FrameSendMsg(group, GM_SKGROUP_MSG_GET_SELECTION, 0, (uintptr_t)&entry);
        return entry;
    }

    void ShowOnCard(const GmSkListEntry& entry)
    {
        if (const unsigned card = Card())
        {
            // An empty entry sends skill 0, which clears the card's stat icons and name; flags 0
            // then removes its tag.
            FrameSendMsg(card, GM_SKCARD_MSG_SET_SKILL, entry.skillId, 0);
            FrameSendMsg(card, GM_SKCARD_MSG_SET_FLAGS, entry.flags & 7, 0);
        }
    }

    void Select(uint32_t skill)
    {
        if (const unsigned group = GroupOf(skill))
            FrameSendMsg(group, GM_SKGROUP_MSG_SELECT, skill, 0);
        // The card shows the selection read back from the groups, not the skill asked for, so the
        // two agree even if the skill is in no group.
        if (!NoCard())
            ShowOnCard(Selection());
    }

    // Appends by handing the same array to one group after another. It walks the page instead of
    // using group codes, so it still finds everything after m_sortMethod or m_user has changed.
    void Entries(TArray<GmSkListEntry>* entries) const
    {
        const unsigned page = Page();
        for (unsigned g = FrameGetRelative(page, FRAME_REL_FIRST_CHILD, 0); g; g = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, g))
            FrameSendMsg(g, GM_SKGROUP_MSG_GET_ENTRIES, 0, (uintptr_t)entries);
    }

    void Regroup()
    {
        // Selection and entries have to be read before the page is cleared, as the groups are
        // their only store.
        const GmSkListEntry selected = Selection();
        TArray<GmSkListEntry> entries;
        Entries(&entries);
        FrameSendMsg(Page(), PAGE_MSG_CLEAR, 0, 0);
        for (const GmSkListEntry& e : entries)
            Add(e);
        // Adding to the cleared page has selected its first group, so the earlier skill is
        // selected again afterwards. With none selected before, that first group stays.
        if (selected.skillId)
            Select(selected.skillId);
    }

    // The owners re-add their entries themselves on these events; the list only checks them.
    void Rebuild()
    {
        TArray<GmSkListEntry> entries;
        Entries(&entries);
        for (const GmSkListEntry& e : entries)
            ASSERT_TEXT(e.skillId, "entry.skillId");
    }

    // Gives each existing group the expanded state stored for the current user, preference type
    // and sort method. Needed when one of these changes but the groups stay.
    void ReadGroupStates()
    {
        const unsigned page = Page();
        for (unsigned g = FrameGetRelative(page, FRAME_REL_FIRST_CHILD, 0); g; g = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, g))
            FrameSendMsg(g, GM_SKGROUP_MSG_SET_EXPANDED,
                         SkillListContextGetGroupState(m_user, m_prefType, m_sortMethod, FrameGetChildCode(g)), 0);
    }

    void SetUser(uint32_t user)
    {
        // First, because the grouping and the stored group states below depend on m_user.
        m_user = user;
        Rebuild();
        if (const unsigned card = Card())
            FrameSendMsg(card, GM_SKCARD_MSG_SET_AGENT, user, 0);
        ToGroups(GM_SKGROUP_MSG_SET_USER, user);
        // Under the other methods the groups stay and only learn the new user through the message
        // above.
        if (m_sortMethod == GM_SKLIST_SORT_PROFESSION)
            Regroup();
        // Groups that were kept still show the former user's expanded states, so these are read
        // again.
        ReadGroupStates();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case GM_SKLIST_CHILD_GROUPS:
                // Notices from groups arrive wrapped by the page, with the group's code and the
                // original id inside.
                if (n.notifyId == PAGE_NOTIFY_ITEM && n.wparam)
                    OnGroupNotify(*(const CtlFrameListNotify*)n.wparam);
                break;
            case GM_SKLIST_CHILD_SEALED_DECK:
                if (n.notifyId == MENU_NOTIFY_VALUE)
                {
                    // The five flags are preferences 73 to 77, read now so that receivers get one
                    // consistent set with the choice.
                    ISealedDeckChoice choice = {PrefGetValue(PREF_DECK_A), PrefGetValue(PREF_DECK_B), {}, (uint32_t)n.wparam};
                    for (uint32_t i = 0; i < 5; ++i)
                        choice.flags[i] = PrefGetFlag(PREF_DECK_FLAGS_FIRST + i);
                    FrameBroadcastMsg(MSG_SEALED_DECK, (uintptr_t)&choice, 0);
                }
                break;
            case GM_SKLIST_CHILD_SORT:
                if (n.notifyId == MENU_NOTIFY_SORT)
                    PrefSetValue(GM_SKLIST_PREF_SORT_METHOD, (uint32_t)n.wparam);
                break;
            case GM_SKLIST_CHILD_VIEW:
                if (n.notifyId == MENU_NOTIFY_VALUE)
                    PrefSetValue(GM_SKLIST_PREF_VIEW_MODE, (uint32_t)n.wparam);
                break;
            case GM_SKLIST_CHILD_CARD:
                // The card's drag questions go up with their pointers unchanged, so the parent
                // writes its answer straight into the card's variable.
                if (n.notifyId == GM_SKCARD_NOTIFY_DRAG_SIZE || n.notifyId == GM_SKCARD_NOTIFY_DRAG_ALLOWED)
                    FrameNotifyParent(m_frameId, n.notifyId, n.wparam, n.lparam);
                break;
            default: break;
        }
    }

    void OnGroupNotify(const CtlFrameListNotify& g)
    {
        switch (g.notifyId)
        {
            case GM_SKGROUP_NOTIFY_SELECTION_CLEARED:
            {
                // A cleared selection is reported as an entry with skill 0, so the parent needs
                // only one notice id for both cases.
                const GmSkListEntry none = {};
                ShowOnCard(none);
                FrameNotifyParent(m_frameId, GM_SKLIST_NOTIFY_SELECTION, (uintptr_t)&none, 0);
                break;
            }
            case GM_SKGROUP_NOTIFY_DRAG_SIZE:
                // Same question as the card's, but under the list's own id; lparam is passed on
                // for the answer.
                FrameNotifyParent(m_frameId, GM_SKLIST_NOTIFY_DRAG_SIZE, g.wparam, g.lparam);
                break;
            case GM_SKGROUP_NOTIFY_DRAG_ALLOWED:
                FrameNotifyParent(m_frameId, GM_SKLIST_NOTIFY_DRAG_ALLOWED, g.wparam, g.lparam);
                break;
            case GM_SKGROUP_NOTIFY_TOGGLE:
                // Changes the stored state and leaves the group alone; the group itself is set
                // when GM_SKILL_LIST_MSG_GROUP_STATE arrives.
                SkillListContextToggleGroupState(m_user, m_prefType, m_sortMethod, g.itemCode);
                break;
            // Names the one group whose place may have changed.
            case GM_SKGROUP_NOTIFY_RESORT: FrameSendMsg(Page(), PAGE_MSG_SORT_ONE, g.itemCode, 0); break;
            case GM_SKGROUP_NOTIFY_SELECTION:
                if (g.wparam)
                {
                    // A copy, so the card and the parent get the same entry even if the group
                    // changes its own in between.
                    const GmSkListEntry entry = *(const GmSkListEntry*)g.wparam;
                    ShowOnCard(entry);
                    FrameNotifyParent(m_frameId, GM_SKLIST_NOTIFY_SELECTION, (uintptr_t)&entry, 0);
                }
                break;
            default: break;
        }
    }

    void Layout(const FrameMsgLayout& layout)
    {
        const Rect whole = {0, 0, layout.clientWidth, layout.clientHeight};
        Rect m = whole;
        float tallest = 0;
        // Placed from the right edge inwards, each taking its width off m: view, then sort, then
        // the deck button if there is one.
        for (const uint32_t code : {GM_SKLIST_CHILD_VIEW, GM_SKLIST_CHILD_SORT, GM_SKLIST_CHILD_SEALED_DECK})
            if (const unsigned button = FrameGetChild(m_frameId, code))
            {
                FrameMarginsParams params = {};
                FramePlaceInMargins(button, PLACE_BUTTON, &m, &params);
                // The buttons do not take height from m, so the tallest is remembered and its row
                // is taken off below.
                tallest = std::max(tallest, params.resultHeight);
            }
        FrameMarginsConsume(4, FRAME_MARGIN_Y1, &m);
        // The text gets the width the buttons left, 4 units below the top.
        if (const unsigned text = FrameGetChild(m_frameId, GM_SKLIST_CHILD_TEXT))
            FramePlaceInMargins(text, PLACE_TEXT, &m, nullptr);
        // Back to the full width, less the button row and 2 units, for the card and the groups.
        m = whole;
        FrameMarginsConsume(tallest + 2, FRAME_MARGIN_Y1, &m);
        if (const unsigned card = Card())
        {
            const Rect before = m;
            // Shown before placing, since an earlier, smaller layout may have hidden it.
            FrameShow(card, true);
            FrameMarginsParams box = {FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, CARD_HEIGHT, 0, 0, 0, 0};
            FramePlaceInMargins(card, PLACE_CARD, &m, &box);
            FrameMarginsConsume(CARD_GAP, FRAME_MARGIN_Y0, &m);
            // The card takes 145 and a gap of 3, and is dropped if under 60 would remain for the
            // groups. With buttons 20 high, a height of 240 leaves 218, then 70, and the card
            // stays; 220 leaves 198, then 50, so it is hidden and the groups get all 198.
            if (m.y1 - m.y0 < CARD_MIN_ROOM)
            {
                m = before;
                FrameShow(card, false);
            }
        }
        if (const unsigned view = FrameGetChild(m_frameId, GM_SKLIST_CHILD_GROUPS))
            FramePlaceInMargins(view, PLACE_FILL, &m, nullptr);
    }

    uint32_t m_user = 0;
    // All bits set: until the owner says otherwise, each of the rebuild conditions applies.
    uint32_t m_rebuildFlags = 0xFFFFFFFF;
    uint32_t m_prefType = GM_SKILL_LIST_PREF_TYPES;
    // The count itself is no valid method, which marks "not set yet" and makes the first SetSort
    // take effect; m_viewMode starts the same way.
    uint32_t m_sortMethod = GM_SKLIST_SORT_METHODS;
    uint32_t m_viewMode = GM_SKLIST_VIEW_MODES;
};

} // namespace sklist

uintptr_t GmCtlSkListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return sklist::CGmSkList::FrameProc(hdr, wparam, lparam);
}
