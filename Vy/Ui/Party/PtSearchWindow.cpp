// The party search window: the listings, heroes and henchmen on tabs, the own listing's
// description and category, the invite control and the buttons that act on the selection.
#include "Vy/Ui/Party/PtSearch.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/Party/PtSearchRules.h"
#include "Vy/Ui/Party/PtUtil.h"
#include "Vy/Ui/Party/PtWindow.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

namespace
{

// The same number can carry different meanings here because each message is read by the control
// that receives it. 90 sets the hint of the edit, asks the drop list for its selection and is the
// tab state query of the page control. Pair a constant only with the kind of control named in its
// prefix.
enum : uint32_t
{
    SW_BUTTON_STYLES = 0x40100,
    SW_CHECK_STYLES = 0x10100,
    SW_TEXT_STYLES = 0x100,
    SW_PAGE_SELECT = 91,
    SW_PAGE_TAB_OFF = 85,
    SW_PAGE_TAB_ON = 86,
    SW_PAGE_TAB_IS_ON = 90,
    SW_PAGE_FRAME = 88,
    SW_PAGE_NOTIFY_SELECTED = 7,
    SW_PAGE_NOTIFY_PAGE = 8,
    SW_EDIT_MSG_MAX_COUNT = 88,
    SW_EDIT_MSG_HINT = 90,
    SW_DROP_MSG_SELECTION = 90,
    SW_DROP_MSG_SELECT = 95,
    SW_DROP_NOTIFY_CHANGED = 7,
    SW_DESC_MSG_TEXT = 84,
    SW_DESC_MSG_LENGTH = 85,
    SW_DESC_MSG_CATEGORY = 86,
    SW_DESC_MSG_REREAD = 87,
    SW_DESC_NOTIFY_ENTER = 7,
    SW_DESC_NOTIFY_CATEGORY = 8,
    SW_TEXT_HINT = 57316,
    SW_MSG_WINDOW_QUERY = 0x100001AB,

    SW_MSG_WHISPER = 0x10000092,
    SW_MSG_VOTE = 0x1000006E,
};
constexpr uint32_t SW_MSG_PARTY_NOTICE = 0x10000119, SW_MSG_LEADER = 0x10000122;
// The description control has a fixed width, while the button width is only an upper limit that
// the layout applies to what a button measures.
constexpr float SW_DESCRIPTION_WIDTH = 400, SW_BUTTON_WIDTH = 100;

// The children of the window by code, and their captions.
constexpr uint32_t SW_CHILD_LANGUAGE = 10, SW_CHILD_ADVERTISE = 11, SW_CHILD_DESCRIPTION = 12, SW_CHILD_INVITE = 13,
                   SW_CHILD_TABS = 14, SW_CHILD_STATUS = 15;
// Indexed by button code, which is also the child code of the button. The codes of the other
// children start at 10, so OnFrameNotify can recognise a button by its code alone.
constexpr uint32_t kButtonTexts[PT_SEARCH_BUTTONS] = {1219, 57768, 57765, 1220, 40, 1210, 1209, 1211, 39926, 77606};
// Indexed by list code, like the page procedures in OnFrameCreate.
constexpr uint32_t kTabTexts[PT_SEARCH_LISTS] = {52140, 52139, 52138};

uint32_t s_tabWithoutContext = 0; // the remembered tab when no game context exists

// Returns a reference, so one function serves both for reading the remembered tab on creation and
// for writing it in Activate. The value outlives the window, which is how the next one opens on
// the same tab.
uint32_t& IStoredTab()
{
    return GmContextExists() ? GmContextGet()->partySearchTab : s_tabWithoutContext;
}

// ---- Description control ----------------------------------------------------------------------

class CPtSearchDescription : public UiCtlInstance
{
public:
    // Child 0 is the edit and child 1 the drop list; the other methods find them by these codes.
    // Reread comes last because it writes to both.
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned edit = FrameCreate(m_frameId, 0, 0, UiCtlEditFrameProc, 0, nullptr);
        // The count matches the buffers the text is read into, which hold the description and its
        // terminator.
        FrameSendMsg(edit, SW_EDIT_MSG_MAX_COUNT, PT_SEARCH_DESCRIPTION_CHARS + 1, 0);
        FrameSendMsg(edit, SW_EDIT_MSG_HINT, (uintptr_t)TextEncodeString(SW_TEXT_HINT), 0);
        const unsigned drop = FrameCreate(m_frameId, 0, 1, UiCtlDropListFrameProc, 0, nullptr);
        for (unsigned at = 0; at < PT_SEARCH_CATEGORIES; ++at)
        {
            // The items stand in display order and carry the category as their value, because
            // position and category differ: position 2 holds category 0. Category() relies on this
            // value to translate a selection back.
            const uint32_t category = PtSearchCategoryAt(at);
            CtlDropListAddItem(drop, TextEncodeString(PtSearchCategoryText(category)), category);
        }
        // Passing false keeps the text of an existing listing, so a window opened while
        // advertising shows what is being advertised.
        Reread(false);
    }

    // The window talks to this control only by these messages and does not touch the edit or the
    // drop list itself. A handled message returns true with a zero result; the answers go through
    // the pointer in lparam.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case SW_DESC_MSG_TEXT:
                ASSERT_TEXT(lparam, "description");
                // wparam is the capacity of the caller's buffer in characters, terminator
                // included, and lparam is the buffer.
                CtlEditGetText(FrameGetChild(m_frameId, 0), (char16_t*)lparam, (unsigned)wparam);
                break;
            case SW_DESC_MSG_LENGTH:
            {
                ASSERT_TEXT(lparam, "length");
                // The length is found by copying the text out and measuring the copy, so it cannot
                // exceed the description limit.
                char16_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
                CtlEditGetText(FrameGetChild(m_frameId, 0), text, PT_SEARCH_DESCRIPTION_CHARS + 1);
                *(uint32_t*)lparam = StrLen(text);
                break;
            }
            case SW_DESC_MSG_CATEGORY:
                ASSERT_TEXT(lparam, "mode");
                *(uint32_t*)lparam = Category();
                break;
            case SW_DESC_MSG_REREAD: Reread(wparam != 0); break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    // Notifications of the two children are passed up under this control's own ids, so the window
    // sees one control with two events: Enter pressed, and category changed.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == 0 && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotifyParent(m_frameId, SW_DESC_NOTIFY_ENTER, 0, 0);
        else if (n.childCode == 1 && n.notifyId == SW_DROP_NOTIFY_CHANGED)
            FrameNotifyParent(m_frameId, SW_DESC_NOTIFY_CATEGORY, Category(), 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const Vec2 edit = FrameMeasure(FrameGetChild(m_frameId, 0), {0, 0});
        const Vec2 drop = FrameMeasure(FrameGetChild(m_frameId, 1), {0, 0});
        // The height is that of the taller child but at least 20; the width ignores the children.
        msg->result = {SW_DESCRIPTION_WIDTH, std::max({edit.y, drop.y, 20.0f})};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // The drop list gets 150 or half the width, whichever is less, and the edit the rest minus
        // a gap of 4. At a width of 400 that is 150 and 246; at 200 it is 100 and 96. The edit's
        // width is held at zero when nothing is left.
        const float dropWidth = std::min(150.0f, l.clientWidth / 2);
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {std::max(l.clientWidth - dropWidth - 4, 0.0f), l.clientHeight});
        FrameSetRect(FrameGetChild(m_frameId, 1), {l.clientWidth - dropWidth, 0}, {dropWidth, l.clientHeight});
    }

private:
    uint32_t Category() const
    {
        const unsigned drop = FrameGetChild(m_frameId, 1);
        // Starts out of range, so a drop list that has no selection to report ends in the fallback
        // category 1 instead of an arbitrary item.
        uint32_t index = 0xFFFFFFFF;
        FrameSendMsg(drop, SW_DROP_MSG_SELECTION, (uintptr_t)&index, 0);
        return index < PT_SEARCH_CATEGORIES ? (uint32_t)CtlDropListGetItemValue(drop, index) : 1;
    }

    void Select(uint32_t category)
    {
        // The drop list selects by position, so the category is translated first. An unknown
        // category gives -1 and falls back to position 0, which holds category 1.
        const int position = PtSearchCategoryPosition(category);
        FrameSendMsg(FrameGetChild(m_frameId, 1), SW_DROP_MSG_SELECT, position < 0 ? 0 : (uint32_t)position, 0);
    }

    // Brings the two children in line with the own listing. With clear set the text is emptied,
    // but the category of an existing listing is still selected. Without a listing and without
    // clear, whatever the user has typed or chosen stays.
    void Reread(bool clear)
    {
        const PtSearchWorld& s = PtSearchWorldGet();
        const unsigned edit = FrameGetChild(m_frameId, 0);
        // A listing id of 0 means there is none. The entry can also be absent although the id is
        // set, and that case is treated like having no listing.
        const PartySearchEntry* own = s.ownListing() ? s.listing(s.ownListing()) : nullptr;
        if (own)
        {
            char16_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
            if (!clear)
                StrCopy(text, own->text, PT_SEARCH_DESCRIPTION_CHARS + 1);
            CtlEditSetText(edit, text);
            Select(PtListingCategory(*own));
            return;
        }
        uint32_t index = 0xFFFFFFFF;
        FrameSendMsg(FrameGetChild(m_frameId, 1), SW_DROP_MSG_SELECTION, (uintptr_t)&index, 0);
        if (clear)
            CtlEditSetText(edit, u"");
        // Category 1 is chosen only on a clear or when nothing valid is selected, as right after
        // creation, so that a choice made by the user survives a plain reread.
        if (clear || index >= PT_SEARCH_CATEGORIES)
            Select(1);
    }
};

uintptr_t IDescriptionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchDescription>(hdr, wparam, lparam);
}

// ---- Window -----------------------------------------------------------------------------------

class CPtSearch : public UiCtlInstance
{
public:
    // The children come first because Activate and the Update methods send messages to nearly all
    // of them. The tabs must be enabled or disabled before the starting tab is picked, and the
    // pages must exist before the party size is sent to them.
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned status = FrameCreate(m_frameId, SW_TEXT_STYLES, SW_CHILD_STATUS, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(status, TextEncodeString(52135));
        UiCtlBtnCreate(m_frameId, SW_CHECK_STYLES, SW_CHILD_LANGUAGE, 57829, nullptr);
        UiCtlBtnCreate(m_frameId, SW_CHECK_STYLES, SW_CHILD_ADVERTISE, 53637, nullptr);
        FrameCreate(m_frameId, SW_TEXT_STYLES, SW_CHILD_INVITE, PtInviteProc, 0, nullptr);
        FrameCreate(m_frameId, SW_TEXT_STYLES, SW_CHILD_DESCRIPTION, IDescriptionProc, 0, nullptr);
        for (const uint32_t button : {0u, 2u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u})
            UiCtlBtnCreate(m_frameId, SW_BUTTON_STYLES, button, kButtonTexts[button], nullptr);
        const unsigned tabs = FrameCreate(m_frameId, 0, SW_CHILD_TABS, UiCtlPageFrameProc, 0, u"Tabs");
        const bool allowed = PtSearchAllowed();
        // When searching is not allowed, the party page is a default frame that knows none of the
        // list messages. Activate and SendOwnSize therefore check PtSearchAllowed before they send
        // to that page.
        const ::FrameProc procs[PT_SEARCH_LISTS] = {allowed ? PtSearchPartyListProc : FrameDefProc,
                                                    PtSearchHeroListProc, PtSearchHenchmanListProc};
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
        {
            const CtlBtnCreateParam caption = {TextEncodeString(kTabTexts[list])};
            CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, list, procs[list], 0});
        }
        SetTab(PT_SEARCH_LIST_PARTIES, allowed);
        SetTab(PT_SEARCH_LIST_HEROES, HeroesAllowed());
        SetTab(PT_SEARCH_LIST_HENCHMEN, HenchmenAvailable());
        uint32_t start = IStoredTab();
        ASSERT_TEXT(start < PT_SEARCH_LISTS, "partySearchTab < LISTS");
        // The remembered tab may be disabled now, for example heroes on a mission that forbids
        // them, so the start is moved to an enabled one.
        start = PtSearchFirstEnabledTab(start, EnabledTabs());
        FrameSendMsg(tabs, SW_PAGE_SELECT, start, 0);
        // Sets the window's own state for the first tab; later tab changes reach the same method
        // through OnFrameNotify.
        Activate(start);
        SendOwnSize();
        UpdateLanguage();
        PtSubscribeComposition(m_frameId);
        // This list belongs with the switch in OnControlMsg: a new case there needs its message
        // registered here. The composition messages are registered separately by
        // PtSubscribeComposition.
        for (const uint32_t msg : {(uint32_t)PT_MSG_HENCHMAN_AVAILABLE, (uint32_t)PT_MSG_HENCHMAN_GONE,
                                   (uint32_t)PT_MSG_HERO_POOL_ADDED, (uint32_t)PT_MSG_PARTY_RESET, SW_MSG_PARTY_NOTICE,
                                   SW_MSG_LEADER, (uint32_t)PT_MSG_SEARCH_OWN, (uint32_t)PT_MSG_SEARCH_CHANGED,
                                   (uint32_t)PT_MSG_SEARCH_REQUEST_IN, (uint32_t)PT_MSG_SEARCH_REQUEST_GONE,
                                   (uint32_t)PT_MSG_SEARCH_REQUEST_OUT, PREF_MSG_FLAG_CHANGED, (uint32_t)SW_MSG_WINDOW_QUERY})
            FrameRegisterMsg(m_frameId, msg);
        // Paired with the closed message in OnFrameDestroy, so listeners can follow whether the
        // window is open.
        FrameBroadcastMsg(PT_MSG_SEARCH_OPENED, 0, 0);
    }

    void OnFrameDestroy() override { FrameBroadcastMsg(PT_MSG_SEARCH_CLOSED, 0, 0); }

    // Keeps the window in step with the world: each message refreshes only the parts that depend
    // on what changed. Every path returns false, even for a message that was acted on, unlike in
    // the description control.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // For the broadcasts wparam points to an array of words. It may be null, so each case that
        // reads it tests it first.
        const uintptr_t* payload = (const uintptr_t*)wparam;
        if (PtIsCompositionMsg(hdr.msgId))
        {
            // The first word is the party. 0 is the index used throughout for the own party, and
            // changes to other parties do not affect the sizes and rights shown here.
            if (payload && payload[0] == 0)
            {
                SendOwnSize();
                UpdateButtons();
                UpdateInvite();
            }
            return false;
        }
        switch (hdr.msgId)
        {
            case PT_MSG_HENCHMAN_AVAILABLE:
            // Henchmen can appear and vanish while the window is open, so the tab is tested again
            // each time and is left if it was showing and the last one went.
            case PT_MSG_HENCHMAN_GONE: RetestTab(PT_SEARCH_LIST_HENCHMEN, HenchmenAvailable()); break;
            case PT_MSG_HERO_POOL_ADDED: RetestTab(PT_SEARCH_LIST_HEROES, HeroesAllowed()); break;
            case PT_MSG_PARTY_RESET:
                UpdateButtons();
                UpdateInvite();
                break;
            case SW_MSG_PARTY_NOTICE:
                if (payload && (payload[0] == 63 || payload[0] == 73))
                {
                    // The user's click or Enter sets the box before any listing exists. After
                    // these notices it is put back to whether there really is one, and the
                    // description is reread without clearing, so typed text is kept if there is no
                    // listing.
                    SetChecked(SW_CHILD_ADVERTISE, PtSearchWorldGet().ownListing() != 0);
                    FrameSendMsg(Child(SW_CHILD_DESCRIPTION), SW_DESC_MSG_REREAD, 0, 0);
                }
                break;
            case SW_MSG_LEADER:
                // Leadership decides which buttons apply, whether the description row is shown and
                // whether inviting is possible, so all three are redone.
                UpdateButtons();
                UpdateStatus();
                UpdateInvite();
                break;
            case PT_MSG_SEARCH_OWN:
                UpdateButtons();
                UpdateStatus();
                break;
            case PT_MSG_SEARCH_CHANGED:
                if (payload && payload[0])
                {
                    // Here the first word is a pointer to the entry, whereas the request messages
                    // below carry the listing id itself.
                    const uint32_t id = ((const PartySearchEntry*)payload[0])->entryId;
                    // Buttons depend on the selected listing only while the party tab is active;
                    // the status line depends on the own listing whatever tab is shown.
                    if (m_active == PT_SEARCH_LIST_PARTIES && id == m_selection[PT_SEARCH_LIST_PARTIES])
                        UpdateButtons();
                    if (id == PtSearchWorldGet().ownListing())
                        UpdateStatus();
                }
                break;
            case PT_MSG_SEARCH_REQUEST_IN:
            case PT_MSG_SEARCH_REQUEST_GONE:
            case PT_MSG_SEARCH_REQUEST_OUT:
                if (payload && m_active == PT_SEARCH_LIST_PARTIES && payload[0] == m_selection[PT_SEARCH_LIST_PARTIES])
                    UpdateButtons();
                break;
            case PREF_MSG_FLAG_CHANGED:
                // Also covers a change of the preference made outside this window.
                if (payload && payload[0] == PT_SEARCH_PREF_ALL_LANGUAGES)
                    UpdateLanguage();
                break;
            case SW_MSG_WINDOW_QUERY:
                // Answers the query with 1 through the asker's pointer, if one was given.
                if (lparam)
                    *(uint32_t*)lparam = 1;
                break;
            default: return false;
        }
        (void)result;
        return false;
    }

    // Sorts the notifications by child: tabs, description, the two check boxes, then the buttons.
    // Each earlier block returns, so the switch at the end sees only clicks with a code below
    // PT_SEARCH_BUTTONS.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const PtSearchWorld& s = PtSearchWorldGet();
        const uint32_t listing = m_selection[PT_SEARCH_LIST_PARTIES];
        if (n.childCode == SW_CHILD_TABS)
        {
            if (n.notifyId == SW_PAGE_NOTIFY_SELECTED)
                Activate((uint32_t)n.wparam);
            else if (n.notifyId == SW_PAGE_NOTIFY_PAGE && n.wparam)
                OnPageNotify(*(const CtlPageNotify*)n.wparam);
            return;
        }
        if (n.childCode == SW_CHILD_DESCRIPTION)
        {
            if (n.notifyId == SW_DESC_NOTIFY_ENTER)
            {
                // Enter starts advertising without a click on the box, so the box is set by
                // message to match.
                SetChecked(SW_CHILD_ADVERTISE, true);
                Advertise(0);
            }
            else if (n.notifyId == SW_DESC_NOTIFY_CATEGORY)
            {
                uint32_t length = 0;
                FrameSendMsg(Child(SW_CHILD_DESCRIPTION), SW_DESC_MSG_LENGTH, 0, (uintptr_t)&length);
                // A new category is sent at once if there is a listing to update or some text to
                // advertise. Otherwise, merely picking a category before typing would publish an
                // empty listing.
                if (s.ownListing() || length)
                    Advertise(0);
            }
            return;
        }
        if (n.childCode == SW_CHILD_LANGUAGE || n.childCode == SW_CHILD_ADVERTISE)
        {
            if (n.notifyId != CTLBTN_NOTIFY_CHECKED && n.notifyId != CTLBTN_NOTIFY_UNCHECKED)
                return;
            const bool on = n.notifyId == CTLBTN_NOTIFY_CHECKED;
            if (n.childCode == SW_CHILD_LANGUAGE)
            {
                // The preference is stored before the list is told to refilter, so a filter that
                // reads it finds the new value.
                s.setPrefFlag(PT_SEARCH_PREF_ALL_LANGUAGES, on);
                if (const unsigned page = PageFrame(PT_SEARCH_LIST_PARTIES))
                    FrameSendMsg(page, PT_SEARCH_LIST_MSG_REFILTER, 0, 0);
                FrameRequestLayout(m_frameId);
            }
            else if (on)
                Advertise(0);
            else
                s.stop();
            return;
        }
        if (n.notifyId != CTLBTN_NOTIFY_CLICK || n.childCode >= PT_SEARCH_BUTTONS)
            return;
        switch (n.childCode)
        {
            case PT_SEARCH_BTN_ACCEPT:
                // The button masks should offer Accept only with a listing selected, so a missing
                // one is a programming error and not something to report to the user.
                ASSERT_TEXT(m_active == PT_SEARCH_LIST_PARTIES && listing, "searchId");
                s.request(listing);
                break;
            case PT_SEARCH_BTN_ADD_HERO:
                ASSERT_TEXT(m_active == PT_SEARCH_LIST_HEROES && m_selection[m_active], "hero");
                // Heroes are added and removed only in an outpost; on any other map the click does
                // nothing.
                if (PtWorldGet().map() == MISSION_MAP_OUTPOST)
                    s.heroAdd(m_selection[m_active]);
                break;
            case PT_SEARCH_BTN_ADD_HENCHMAN:
                ASSERT_TEXT(m_active == PT_SEARCH_LIST_HENCHMEN && m_selection[m_active], "agentId");
                PtWorldGet().addHenchman(m_selection[m_active]);
                break;
            case PT_SEARCH_BTN_DECLINE:
            // Turning down a request and taking back one's own are the same call on the selected
            // listing.
            case PT_SEARCH_BTN_CANCEL: s.withdraw(listing); break;
            // Returns at once so that nothing here uses the window after it has been closed.
            case PT_SEARCH_BTN_CLOSE: FrameClose(m_frameId); return;
            case PT_SEARCH_BTN_JOIN:
                // With an own listing the request can be sent directly. Without one, the party is
                // advertised first, with the selected listing passed as the target.
                if (s.ownListing())
                    s.request(listing);
                else
                    Advertise(listing);
                break;
            case PT_SEARCH_BTN_REMOVE:
                if (m_active == PT_SEARCH_LIST_HEROES)
                {
                    if (PtWorldGet().map() == MISSION_MAP_OUTPOST)
                        s.heroRemove(m_selection[m_active]);
                }
                else if (m_active == PT_SEARCH_LIST_HENCHMEN)
                    PtWorldGet().removeHenchman(m_selection[m_active]);
                break;
            case PT_SEARCH_BTN_WHISPER:
            case PT_SEARCH_BTN_REPORT:
                // The listing is looked up again by id, as it may have disappeared since it was
                // selected; then nothing is sent.
                if (const PartySearchEntry* e = s.listing(listing))
                {
                    if (n.childCode == PT_SEARCH_BTN_WHISPER)
                        FrameBroadcastMsg(SW_MSG_WHISPER, (uintptr_t)e->name, 0);
                    else
                    {
                        // The record lives on the stack and the name belongs to the entry, so a
                        // receiver must not keep either pointer.
                        const uintptr_t record[2] = {0, (uintptr_t)e->name};
                        FrameBroadcastMsg(SW_MSG_VOTE, (uintptr_t)record, 0);
                    }
                }
                break;
            default: break;
        }
    }

    // Works down from the top edge with the status, description, invite and language rows, then up
    // from the bottom edge with the buttons, and gives the tabs what remains. Hidden children take
    // no room, which is why code that shows or hides one asks for a new layout.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float line = FrameTextStyleGetHeight(0);
        float top = l.clientHeight; // y counts up from the bottom edge
        // Places a frame directly below top. It does not move top, so each caller subtracts the
        // height itself.
        auto row = [&](unsigned frame, float x, float w, float h) { FrameSetRect(frame, {x, top - h}, {w, h}); };
        const unsigned status = Child(SW_CHILD_STATUS);
        const float statusH = FrameMeasure(status, {l.clientWidth, 0}).y;
        row(status, 0, l.clientWidth, statusH);
        top -= statusH + line;
        const unsigned check = Child(SW_CHILD_ADVERTISE), description = Child(SW_CHILD_DESCRIPTION);
        if (FrameIsShown(description))
        {
            const Vec2 c = FrameMeasure(check, {0, 0}), d = FrameMeasure(description, {SW_DESCRIPTION_WIDTH, 0});
            const float h = std::max(c.y, d.y);
            // Centres the check box in the row. With a row height of 20 and a box height of 16 the
            // box starts 18 below top, leaving 2 free above and below it.
            FrameSetRect(check, {0, top - (h + c.y) / 2}, {c.x, c.y});
            FrameSetRect(description, {l.clientWidth - SW_DESCRIPTION_WIDTH, top - (h + d.y) / 2},
                         {SW_DESCRIPTION_WIDTH, d.y});
            top -= h;
        }
        const unsigned invite = Child(SW_CHILD_INVITE);
        if (FrameIsShown(invite))
        {
            const Vec2 i = FrameMeasure(invite, {l.clientWidth, 0});
            // The invite control is at least as wide as the description but never wider than the
            // window: in a client area 300 wide it gets 300.
            row(invite, 0, std::min(std::max(i.x, (float)SW_DESCRIPTION_WIDTH), l.clientWidth), i.y);
            top -= i.y;
        }
        const unsigned language = Child(SW_CHILD_LANGUAGE);
        if (FrameIsShown(language))
        {
            const Vec2 g = FrameMeasure(language, {0, 0});
            row(language, 0, g.x, g.y);
            top -= g.y;
        }
        top -= line;
        // The buttons along the bottom: 8 and 9 from the left, 4 then 6, 2, 1, 5, 7, 3, 0 from the right.
        float buttonsH = 0, left = 0, right = l.clientWidth;
        auto size = [&](uint32_t code)
        {
            const Vec2 m = FrameMeasure(Child(code), {0, 0});
            return Vec2{std::min(m.x, (float)SW_BUTTON_WIDTH), m.y};
        };
        // Hidden buttons are skipped without leaving a gap, so the visible ones close up towards
        // their edge. buttonsH collects the tallest visible button of both groups.
        for (const uint32_t code : {8u, 9u})
            if (FrameIsShown(Child(code)))
            {
                const Vec2 m = size(code);
                FrameSetRect(Child(code), {left, 0}, m);
                left += m.x;
                buttonsH = std::max(buttonsH, m.y);
            }
        for (const uint32_t code : {4u, 6u, 2u, 1u, 5u, 7u, 3u, 0u})
            if (FrameIsShown(Child(code)))
            {
                const Vec2 m = size(code);
                right -= m.x;
                FrameSetRect(Child(code), {right, 0}, m);
                buttonsH = std::max(buttonsH, m.y);
            }
        // In a window too short for all rows the tabs shrink to zero height instead of getting a
        // negative one.
        FrameSetRect(Child(SW_CHILD_TABS), {0, buttonsH}, {l.clientWidth, std::max(top - buttonsH, 0.0f)});
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Returns 0 if the page control reports no frame for the list, so callers test the result
    // before they send to it.
    unsigned PageFrame(uint32_t list) const
    {
        unsigned frame = 0;
        FrameSendMsg(Child(SW_CHILD_TABS), SW_PAGE_FRAME, list, (uintptr_t)&frame);
        return frame;
    }

    void SetChecked(uint32_t code, bool on) { FrameSendMsg(Child(code), CTLBTN_MSG_SET_CHECKED, on, 0); }

    static bool HeroesAllowed()
    {
        unsigned cursor = 0;
        // Heroes need a mission that permits them and at least one hero in the pool. A cursor of 0
        // starts the enumeration, so one call tells whether there is any.
        return !(PtWorldGet().missionFlags() & PT_MISSION_FLAG_NO_HEROES) && PtSearchWorldGet().heroData(&cursor);
    }

    static bool HenchmenAvailable()
    {
        unsigned cursor = 0;
        return PtSearchWorldGet().henchman(&cursor) != 0;
    }

    // Changes the tab and its bit in m_enabled together; list 2, for example, is bit 0x4. Going
    // round this method would let the two disagree and spoil the choice of the next tab.
    void SetTab(uint32_t list, bool on)
    {
        FrameSendMsg(Child(SW_CHILD_TABS), on ? SW_PAGE_TAB_ON : SW_PAGE_TAB_OFF, list, 0);
        m_enabled = on ? m_enabled | (1u << list) : m_enabled & ~(1u << list);
    }

    uint32_t EnabledTabs() const { return m_enabled; }

    // A tab enabled or disabled again; leaving it when it was shown and is now off.
    void RetestTab(uint32_t list, bool on)
    {
        SetTab(list, on);
        if (on || m_active != list)
            return;
        // Only the active tab has to be left when it is turned off. If the search yields the same
        // list again there is nowhere to go, and the page stays.
        const uint32_t next = PtSearchFirstEnabledTab(list, m_enabled);
        if (next == list)
            return;
        FrameSendMsg(Child(SW_CHILD_TABS), SW_PAGE_SELECT, next, 0);
        Activate(next);
    }

    // Makes a list the active one. The selection is fetched from the page and m_active set before
    // the Update calls, because those work from both.
    void Activate(uint32_t list)
    {
        if (list >= PT_SEARCH_LISTS)
            return;
        // Stays 0, meaning nothing selected, when the page is missing or cannot answer.
        uint32_t id = 0;
        if (const unsigned page = PageFrame(list); page && (list != PT_SEARCH_LIST_PARTIES || PtSearchAllowed()))
            FrameSendMsg(page, PT_SEARCH_LIST_MSG_SELECTION, 0, (uintptr_t)&id);
        m_selection[list] = id;
        // Assigns through the returned reference, which remembers the tab for the next window.
        IStoredTab() = list;
        m_active = list;
        UpdateButtons();
        UpdateStatus();
        UpdateInvite();
    }

    void OnPageNotify(const CtlPageNotify& p)
    {
        // The page code comes from the notification and indexes m_selection, hence the check
        // before any use.
        ASSERT_TEXT(p.pageCode < PT_SEARCH_LISTS, "list < arrsize(m_selection)");
        if (p.notifyId == PT_SEARCH_NOTIFY_ACTIVATE)
        {
            uint32_t show = 0, enable = 0;
            Masks(&show, &enable);
            // Activating a row acts as a click on the button that fits it, and only if that button
            // is both shown and enabled. Sending a real click leads through OnFrameNotify, so the
            // action exists in one place.
            const int button = PtSearchActivationButton(p.pageCode, enable & show);
            if (button >= 0)
                FrameSendMsg(Child((uint32_t)button), CTLBTN_MSG_CLICK, 0, 0);
        }
        else if (p.notifyId == PT_SEARCH_NOTIFY_SELECTION && (uint32_t)p.wparam != m_selection[p.pageCode])
        {
            // The selection is recorded for every tab, but the buttons are redone only if it
            // belongs to the active one.
            m_selection[p.pageCode] = (uint32_t)p.wparam;
            if (p.pageCode == m_active)
                UpdateButtons();
        }
    }

    void SendOwnSize()
    {
        // Henchmen are left out, the same count that Masks uses to judge whether two parties fit
        // together.
        m_ownSize = PtPartyMemberCountNoHenchmen(0);
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
            if (const unsigned page = PageFrame(list); page && (list != PT_SEARCH_LIST_PARTIES || PtSearchAllowed()))
                FrameSendMsg(page, PT_SEARCH_LIST_MSG_OWN_SIZE, m_ownSize, 0);
    }

    // Collects the facts about the current selection and leaves the decision on what to show and
    // enable to PtSearchButtonMasks. It changes no state, so OnPageNotify can also use it to ask
    // what is possible.
    void Masks(uint32_t* show, uint32_t* enable) const
    {
        const PtWorld& w = PtWorldGet();
        const PtSearchWorld& s = PtSearchWorldGet();
        PtSearchButtonInput in = {m_active, m_selection[m_active], w.leader()};
        if (m_active == PT_SEARCH_LIST_HEROES && in.selection)
        {
            const CharHeroData* data = s.heroDataFind(in.selection);
            // A hero counts as in the party when its data names an agent; one that is merely in
            // the pool has none.
            in.inParty = data && data->agent;
        }
        else if (m_active == PT_SEARCH_LIST_HENCHMEN && in.selection)
            in.inParty = w.findHenchman(0, in.selection);
        else if (m_active == PT_SEARCH_LIST_PARTIES && in.selection)
        {
            const PartySearchEntry* e = s.listing(in.selection);
            // A listing that has vanished is treated as no selection for the masks, while
            // m_selection keeps its id.
            if (!e)
                in.selection = 0;
            else
            {
                in.ownListing = s.ownListing() == in.selection;
                in.sameDistrict = PtListingDistrict(*e) == s.district();
                in.requests = PtSearchRequests(in.selection);
                // With a party size of 8 and 5 own members, a listing of 3 still fits and one of 4
                // does not. The sum is made in 64 bits so that a huge listed size cannot wrap
                // round and seem to fit.
                in.tooBig = (uint64_t)w.partySize() < (uint64_t)PtPartyMemberCountNoHenchmen(0) + PtListingPartySize(*e);
            }
        }
        PtSearchButtonMasks(in, show, enable);
    }

    void UpdateButtons()
    {
        uint32_t show = 0, enable = 0;
        Masks(&show, &enable);
        for (uint32_t button = 0; button < PT_SEARCH_BUTTONS; ++button)
        {
            const uint32_t bit = PtSearchButtonBit(button);
            // A button without a bit is not governed by the masks and keeps its state.
            if (!bit)
                continue;
            FrameShow(Child(button), (show & bit) != 0);
            FrameEnable(Child(button), (enable & bit) != 0);
        }
        FrameRequestLayout(m_frameId);
    }

    // Sets the status line, the advertise box and the visibility of the description row, all of
    // which follow from leadership and the own listing.
    void UpdateStatus()
    {
        const PtWorld& w = PtWorldGet();
        const PtSearchWorld& s = PtSearchWorldGet();
        const bool leader = w.leader();
        const PartySearchEntry* own = s.ownListing() ? s.listing(s.ownListing()) : nullptr;
        uint32_t args = 0;
        // args reports which parameters the chosen text takes: the listing's name and description,
        // the leader's name, or none. The line must be encoded with just those.
        const uint32_t text = PtSearchStatusText(m_active, leader, own != nullptr, !own || !own->text[0], &args);
        TArray<uint16_t> line;
        // Name and description go in as literal text. One that is not a plain literal is replaced
        // by an empty string instead of being put into the coded line.
        if (args == PT_STATUS_ARGS_LISTING && own)
            TextEncodeInto(&line, text, TEXT_PARAM_LITERAL_FIRST, TextIsPlainLiteral(own->name) ? own->name : u"",
                           TEXT_PARAM_LITERAL_FIRST + 1, TextIsPlainLiteral(own->text) ? own->text : u"", 0u);
        else if (args == PT_STATUS_ARGS_PARTY_LEADER)
        {
            // The first player of the own party is taken as its leader.
            const PartyPlayer* leaderPlayer = w.player(0, 0);
            const uint16_t* name = leaderPlayer ? w.playerName(leaderPlayer->playerId) : nullptr;
            TArray<uint16_t> coded;
            if (name)
                TextAppendCodedInto(&coded, name);
            else
                TextEncodeIntoNoArgs(&coded, 0);
            // coded has been filled in either case, from the name or from text 0, so the parameter
            // has a string to point to even when the leader is unknown.
            TextEncodeInto(&line, text, TEXT_PARAM_CODED_FIRST, coded.Ptr(), 0u);
        }
        else
            TextEncodeIntoNoArgs(&line, text);
        CtlTextSetCodedText(Child(SW_CHILD_STATUS), line.Ptr());
        SetChecked(SW_CHILD_ADVERTISE, own != nullptr);
        const bool advertise = PtSearchAllowed() && leader;
        const unsigned description = Child(SW_CHILD_DESCRIPTION);
        // The text is cleared only when the row goes from hidden to shown; otherwise each status
        // update would wipe what the user is typing. The test has to come before FrameShow, which
        // changes its outcome.
        if (advertise && !FrameIsShown(description))
            FrameSendMsg(description, SW_DESC_MSG_REREAD, 1, 0);
        FrameShow(description, advertise);
        FrameShow(Child(SW_CHILD_ADVERTISE), advertise);
        FrameRequestLayout(m_frameId);
    }

    void UpdateInvite()
    {
        const PtWorld& w = PtWorldGet();
        const bool locked = PtMembershipLocked();
        // Mission type 4 is exempt from the limits. Elsewhere the party, henchmen included, must
        // be below the mission's party size and its players below the player maximum.
        const bool room = w.missionType() == 4 ||
                          (PtPartyMemberCount(0) < PtMissionPartySize() && w.playerCount(0) < PtSearchWorldGet().playerMax());
        const bool may = w.leader() && !locked && room;
        const unsigned invite = Child(SW_CHILD_INVITE);
        uint32_t typing = 0;
        FrameSendMsg(invite, PT_INVITE_MSG_GET_ENABLED, 0, (uintptr_t)&typing);
        // The control is told only when its state really changes, so repeated updates leave it
        // alone.
        if ((typing != 0) != may)
        {
            const uint32_t set[2] = {may, 0};
            FrameSendMsg(invite, PT_INVITE_MSG_SET_ENABLED, (uintptr_t)set, 0);
        }
    }

    void UpdateLanguage()
    {
        const unsigned check = Child(SW_CHILD_LANGUAGE);
        FrameShow(check, PtTerritoryIsTwo());
        SetChecked(SW_CHILD_LANGUAGE, PtSearchWorldGet().prefFlag(PT_SEARCH_PREF_ALL_LANGUAGES));
        FrameRequestLayout(m_frameId);
    }

    // Sends what the description control currently holds. A target of 0 only advertises or updates
    // the own listing; another value is the listing to join.
    void Advertise(uint32_t target)
    {
        char16_t text[PT_SEARCH_DESCRIPTION_CHARS + 1] = {};
        const unsigned description = Child(SW_CHILD_DESCRIPTION);
        FrameSendMsg(description, SW_DESC_MSG_TEXT, PT_SEARCH_DESCRIPTION_CHARS + 1, (uintptr_t)text);
        // Matches the fallback of the description control.
        uint32_t category = 1;
        FrameSendMsg(description, SW_DESC_MSG_CATEGORY, 0, (uintptr_t)&category);
        PtSearchAdvertise(text, category, target);
    }

    // The selected id for each tab, 0 for none. Its meaning depends on the tab: a listing id, a
    // hero id or the agent id of a henchman, so an id must not be used with the calls of another
    // tab.
    uint32_t m_selection[PT_SEARCH_LISTS] = {};
    uint32_t m_active = PT_SEARCH_LIST_PARTIES;
    // The size last sent to the pages.
    uint32_t m_ownSize = 0;
    // One bit for each enabled tab, kept by SetTab.
    uint32_t m_enabled = 0;
};

} // namespace

uintptr_t PtSearchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearch>(hdr, wparam, lparam);
}
