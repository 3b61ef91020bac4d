// The alliance page: the guilds of the player's alliance by kind (leader, member guilds,
// invited guilds) with their tabards, faction points and dates, the leader's tabard, the
// alliance invitations the guild received, and the buttons to remove, leave, cancel and travel.
#include "Vy/Ui/Guild/GuildCategory.h"
#include "Vy/Ui/Guild/GuildTransaction.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTabard.h"

#include <cstring>

using namespace guildui;

namespace
{

// A kind is the entry's relation value, and the same number serves as the category's item code in
// the page's list, its create parameter, its index into s_kindText and its sort key. Kind 0 has no
// category, which is why the loops over kinds start at 1.
constexpr uint32_t KINDS = 4;
constexpr uint32_t KIND_INVITED = 1;
constexpr uint32_t KIND_LEADER = 3;
constexpr uint32_t s_kindText[KINDS] = {GUILD_EMPTY_TEXT, 506, 505, 504};
// Indexed by button child code for Cancel, Remove and Leave. The two travel buttons read slots 5
// and 7 by number.
constexpr uint32_t s_buttonText[GUILD_ALLIANCE_BUTTONS] = {0, 0, 0, 507, 565, 512, 509, 508};
// Sent by a clicked row to the page, which owns the selection.
constexpr uint32_t MSG_SELECT = 0x4000;     // page message: wparam guild id, lparam 1 activate
constexpr uint32_t ENTRY_MSG_SELECTED = 85; // wparam selected
// Categories also use number 86, for adding an entry. The two don't clash because rows and
// categories are different frames.
constexpr uint32_t ENTRY_MSG_REFILL = 86;

// Rows sit several frames below the page and reach it through this id. It is set when the page is
// created and 0 while there is none, in which case clicks on rows are dropped.
unsigned s_page = 0; // the one alliance page

// Shows a guild's tabard in the view, or hides the view when the guild has no emblem. The emblem
// must hold at least sizeof(CompositeTabard) bytes, since that many are copied. The request points
// at locals, so it is valid only during the send.
void ISetTabard(unsigned view, uint32_t guildId)
{
    const uint32_t* emblem = GuildCliGetGuildEmblem(guildId);
    if (emblem)
    {
        CompositeTabard tabard = {};
        memcpy(&tabard, emblem, sizeof(tabard));
        const UiTabardRequest request = {0, &tabard};
        FrameSendMsg(view, UI_TABARD_MSG_SET, (uintptr_t)&request, 0);
    }
    Show(view, emblem != nullptr);
}

// ---- Entry ------------------------------------------------------------------------------------

class CGuildAllianceMember : public CtlInstance<CGuildAllianceMember>
{
public:
    // The parameter points at the alliance entry. It is read here and not kept; later messages go
    // by m_guildId. The children must exist before Fill, which looks them up by code to set their
    // texts.
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        Selection(m_frameId, GUILD_ALLY_CHILD_SELECTION, u"Selection");
        FrameCreate(m_frameId, 0, GUILD_ALLY_CHILD_TABARD, UiTabardProc, 0, u"Tabard");
        FrameSetTextStyle(Text(m_frameId, GUILD_ALLY_CHILD_FACTION, 0x80000, u"TxtFaction"), TEXT_STYLE_SMALL);
        const unsigned title = Text(m_frameId, GUILD_ALLY_CHILD_TITLE, 0x80000, u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_NAME);
        SetColor(title, COLOR_PLAIN);
        FrameSetTextStyle(Text(m_frameId, GUILD_ALLY_CHILD_JOIN_DATE, 0x80000, u"TxtJoinDate"), TEXT_STYLE_SMALL);
        FrameApplyForm(m_frameId, u"GuildAllianceMember");
        Fill(*(const GuildCliAllianceEntry*)createParam);
        // Guild details can arrive after the row was made, so the row listens for them and fetches
        // the faction points and tabard again.
        FrameRegisterMsg(m_frameId, GUILD_MSG_FULL_INFO);
        FrameRegisterMsg(m_frameId, GUILD_MSG_SHORT_INFO);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            // The category sends this to each of its rows, with 0 for those that are not selected,
            // so the same case both sets and clears the highlight.
            case ENTRY_MSG_SELECTED:
                SetColor(Child(m_frameId, GUILD_ALLY_CHILD_TITLE), wparam ? COLOR_TITLE : COLOR_PLAIN);
                FrameSendMsg(Child(m_frameId, GUILD_ALLY_CHILD_SELECTION), GM_SELECTION_MSG_SELECT, wparam != 0, 0);
                break;
            case FRAME_MSG_MOUSE_HOVER:
                FrameSendMsg(Child(m_frameId, GUILD_ALLY_CHILD_SELECTION), GM_SELECTION_MSG_HIGHLIGHT, wparam, 0);
                break;
            case ENTRY_MSG_REFILL:
                if (wparam)
                    Fill(*(const GuildCliAllianceEntry*)wparam);
                break;
            case GUILD_MSG_FULL_INFO:
            case GUILD_MSG_SHORT_INFO:
                // The first word is the guild id; news about other guilds is ignored.
                if (words && words[0] == m_guildId)
                    Refresh();
                break;
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // The row does not mark itself selected. The page does that through the
                // categories, so that a selection in one category clears the one in another. A
                // double click also asks for activation.
                if (m.button == 0 && s_page)
                    FrameSendMsg(s_page, MSG_SELECT, m_guildId,
                                 (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? 1 : 0);
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // The tabard is half as wide as the row is high, up to 24. A row 300 wide and 40
                // high gives a tabard 20 wide, texts from x = 24 and 276 left for them: 165.6 for
                // the title and 110.4 for the faction points.
                const float tw = std::min(l.clientHeight / 2, 24.0f);
                Place(Child(m_frameId, GUILD_ALLY_CHILD_SELECTION), {0, 0}, {l.clientWidth, l.clientHeight});
                Place(Child(m_frameId, GUILD_ALLY_CHILD_TABARD), {0, 0}, {tw, l.clientHeight});
                const float x = tw + 4, w = std::max(l.clientWidth - x, 0.0f);
                PlaceTop(Child(m_frameId, GUILD_ALLY_CHILD_TITLE), l.clientHeight, x, 0, w * 0.6f, LINE);
                PlaceTop(Child(m_frameId, GUILD_ALLY_CHILD_FACTION), l.clientHeight, x + w * 0.6f, 0, w * 0.4f, LINE);
                PlaceTop(Child(m_frameId, GUILD_ALLY_CHILD_JOIN_DATE), l.clientHeight, x, LINE, w, LINE);
                break;
            }
            default:
                break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, ALLY_ROW}; }

private:
    // Used both for a new row and to refill an existing one. The guild id is stored first because
    // Refresh reads it.
    void Fill(const GuildCliAllianceEntry& e)
    {
        m_guildId = e.guildId;
        Refresh();
        const unsigned date = Child(m_frameId, GUILD_ALLY_CHILD_JOIN_DATE);
        // A zero value means there is no date: the text is left alone and its frame hidden below.
        if (e.value)
        {
            TArray<uint16_t> text;
            TextAppendCodedInto(&text, ConstTimeFormatDate(GuildPackedDateToFileTime(e.value), 0));
            // The formatted date is itself coded text, so it goes in as a coded argument. Invited
            // guilds get a different sentence around it from guilds already in the alliance.
            SetCoded(date, TextEncodeStringArgs(e.relation == KIND_INVITED ? 31678 : 566,
                                                TEXT_PARAM_CODED_FIRST, text.Ptr(), 0));
        }
        Show(date, e.value != 0);
        char16_t name[GUILD_NAME_CHARS], tag[GUILD_TAG_CHARS];
        GuildLiteral(name, GuildCliGetGuildName(m_guildId));
        GuildLiteral(tag, GuildCliGetGuildTag(m_guildId));
        SetCoded(Child(m_frameId, GUILD_ALLY_CHILD_TITLE), TextEncodeStringArgs(510, TEXT_PARAM_LITERAL_FIRST, name,
                                                           TEXT_PARAM_LITERAL_FIRST + 1, tag, 0));
    }

    // Updates the parts that depend on guild details. Only the points are displayed; the faction
    // is fetched because the call returns both.
    void Refresh()
    {
        uint32_t faction = 0, points = 0;
        GuildCliGetGuildFaction(m_guildId, &faction, &points);
        SetCoded(Child(m_frameId, GUILD_ALLY_CHILD_FACTION),
                 TextEncodeStringArgs(34456, TEXT_PARAM_NUMBER_FIRST, points, 0));
        ISetTabard(Child(m_frameId, GUILD_ALLY_CHILD_TABARD), m_guildId);
    }

    // The guild this row stands for, used to match incoming details and to name the guild in a
    // click.
    uint32_t m_guildId = 0;
};

// Sort test for rows: 1 when A's name comes after B's, otherwise 0. A row's child code is its
// guild id, which is how the names are found. If either name is unknown the result is 0.
int IGuildNameCompare(unsigned frameA, unsigned frameB)
{
    const char16_t* a = GuildCliGetGuildName(FrameGetChildCode(frameA));
    const char16_t* b = GuildCliGetGuildName(FrameGetChildCode(frameB));
    if (!a || !b)
        return 0;
    char16_t na[GUILD_NAME_CHARS + 1] = {}, nb[GUILD_NAME_CHARS + 1] = {};
    StrCopy(na, a, GUILD_NAME_CHARS + 1);
    StrCopy(nb, b, GUILD_NAME_CHARS + 1);
    return StrCmp(na, nb) > 0 ? 1 : 0;
}

// ---- Category ---------------------------------------------------------------------------------

class CGuildAllianceCategory : public TGuildCategory<CGuildAllianceCategory>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The kind indexes s_kindText on the next line, so it must be below KINDS.
        ASSERT_TEXT(createParam < KINDS, "msg.createParam");
        CreateCategory({(uint32_t)createParam, s_kindText[createParam], IGuildNameCompare,
                        &GuildContext::allianceCollapsed, ALLY_ROW, CtlFrameListProc});
        UpdateExtras();
        // Only the invited category has the hint and invite field that UpdateExtras maintains, so
        // only it needs to hear about changes to rank, faction and status.
        if (m_code == KIND_INVITED)
            for (uint32_t msg :
                 {GUILD_MSG_ALLIANCE_ADDED, GUILD_MSG_RANK, GUILD_MSG_FACTION, GUILD_MSG_STATUS})
                FrameRegisterMsg(m_frameId, msg);
        RestoreOpen();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // Messages 86 to 91 are the page's private protocol with its categories: add, ask if
            // empty, remove, refill and select. Answers are written through lparam, which may be
            // null, and the page reads them as soon as the send returns.
            case 86:
                if (wparam)
                {
                    const GuildCliAllianceEntry& e = *(const GuildCliAllianceEntry*)wparam;
                    // The entry pointer is passed on as the row's create parameter. The header
                    // shows the count, so it changes only when a row was really added.
                    if (AddEntry(e.guildId, CGuildAllianceMember::FrameProc, wparam))
                        UpdateHeader();
                }
                break;
            case 87:
                if (lparam)
                    *(uint32_t*)lparam = m_count == 0;
                break;
            case 88:
            {
                const bool removed = RemoveEntry((uint32_t)wparam);
                if (removed)
                    UpdateHeader();
                if (lparam)
                    *(uint32_t*)lparam = removed;
                break;
            }
            // Refills the row if this category holds the guild and reports whether it does. The
            // page relies on both effects in AddEntry.
            case 90:
            {
                const GuildCliAllianceEntry* e = (const GuildCliAllianceEntry*)wparam;
                const unsigned entry = e ? Entry(e->guildId) : 0;
                if (entry)
                    FrameSendMsg(entry, ENTRY_MSG_REFILL, wparam, 0);
                if (lparam)
                    *(uint32_t*)lparam = entry != 0;
                break;
            }
            case 91: // wparam guild id: the selected one
                // Every row is told, not just the matching one, so that the previously selected
                // row loses its highlight.
                ForEachEntry([wparam](unsigned e)
                             { FrameSendMsg(e, ENTRY_MSG_SELECTED, FrameGetChildCode(e) == wparam, 0); });
                break;
            case GUILD_MSG_ALLIANCE_ADDED:
            {
                const uintptr_t* words = (const uintptr_t*)wparam;
                const GuildCliAllianceEntry* e =
                    words ? (const GuildCliAllianceEntry*)words[0] : nullptr;
                // The hint depends on the player's own guild, so entries of other guilds don't
                // matter here.
                if (e && e->guildId == GuildCliGetPlayerGuildId())
                    UpdateExtras();
                break;
            }
            case GUILD_MSG_RANK:
            case GUILD_MSG_FACTION:
            case GUILD_MSG_STATUS:
                UpdateExtras();
                break;
            default:
                // Messages not handled above go to the shared category code; those handled above
                // do not reach it.
                CategoryFrameMsg(hdr, wparam);
                break;
        }
        return false;
    }

private:
    void UpdateHeader()
    {
        const uint16_t* name = PlainName();
        // The count appears only from two entries up: three guilds give the name with 3, a single
        // one gives the plain name.
        SetHeaderName(m_count > 1 ? TextEncodeStringArgs(33692, TEXT_PARAM_CODED_FIRST, name,
                                                         TEXT_PARAM_NUMBER_FIRST, m_count, 0)
                                  : name);
    }

    // Sets the hint and whether a guild can be invited. The tests run in order: not the alliance
    // leader, guild stage below the tabard stage, no faction, and finally the normal prompt. The
    // invite field is enabled in exactly that last case, so keep the two conditions in step.
    void UpdateExtras()
    {
        if (m_code != KIND_INVITED)
            return;
        const uint32_t own = GuildCliGetPlayerGuildId();
        // Starts as no faction, so that if the call writes nothing the invite field stays
        // disabled.
        uint32_t faction = GUILD_FACTION_NONE, points = 0;
        GuildCliGetGuildFaction(own, &faction, &points);
        const bool leader = GuildCliIsAllianceLeader() != 0;
        const uint32_t stage = GuildCliGetGuildStage(own);
        const uint32_t hint = !leader                         ? 33164
                              : stage < GUILD_STAGE_TABARD    ? 33165
                              : faction >= GUILD_FACTION_NONE ? 33162
                                                              : 514;
        SetExtras(hint, leader && stage >= GUILD_STAGE_TABARD && faction < GUILD_FACTION_NONE,
                  INVITE_EDIT_GUILD);
    }
};

// The reverse of the name sort's direction: 1 when A's kind is lower, which puts the leader (3)
// first, then member guilds (2), then invited guilds (1).
int IKindCompare(unsigned frameA, unsigned frameB)
{
    return FrameGetChildCode(frameA) < FrameGetChildCode(frameB) ? 1 : 0;
}

// ---- Page -------------------------------------------------------------------------------------

class CGuildAlliance : public CtlInstance<CGuildAlliance>
{
public:
    void OnCreate(uintptr_t)
    {
        s_page = m_frameId;
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_LIST, UiCtlViewFrameProc, (uintptr_t)&page,
                    nullptr);
        // The handler has to be in place before the first category is created, because AddEntry
        // asks the list to sort each new one.
        FrameSendMsg(List(), LIST_MSG_SORT_HANDLER, (uintptr_t)IKindCompare, 0);
        FrameCreate(m_frameId, 0x6000, GUILD_ALLIANCE_CHILD_TABARD, UiTabardProc, 0, u"Tabard");
        for (uint32_t b :
             {GUILD_ALLIANCE_BTN_CANCEL, GUILD_ALLIANCE_BTN_REMOVE, GUILD_ALLIANCE_BTN_LEAVE})
            UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, b, s_buttonText[b], nullptr);
        // Whether the travel buttons exist is decided once, here. Later code looks them up by code
        // and skips a missing one, and UpdateButtons passes on whether the alternative one exists.
        if (UseAltTravel())
            UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_ALLIANCE_BTN_TRAVEL_ALT,
                           s_buttonText[5], nullptr);
        if (TravelAllowed())
            UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_ALLIANCE_BTN_TRAVEL,
                           s_buttonText[7], nullptr);
        for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e;
             e = GuildCliAllianceNext(e))
            AddEntry(*e);
        // Gives an alliance leader an invited category even when no guild is invited, since the
        // invite field lives in it.
        SetLeaderMode();
        UpdateInvites();
        UpdateTabard();
        UpdateButtons();
        for (uint32_t msg :
             {GUILD_MSG_ALLIANCE_ADDED, GUILD_MSG_ALLIANCE_REMOVED, GUILD_MSG_ALLIANCE_CLEARED,
              GUILD_MSG_RANK, GUILD_MSG_FULL_INFO, GUILD_MSG_SHORT_INFO, GUILD_MSG_INVITE_ADDED,
              GUILD_MSG_INVITE_REMOVED, GUILD_MSG_RESULT})
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnDestroy()
    {
        // Cleared only if it still names this page, so that a page created before this one went
        // away keeps receiving clicks.
        if (s_page == m_frameId)
            s_page = 0;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case MSG_SELECT:
                // Select comes first because it updates the buttons for the new guild, and
                // Activate then goes by their shown and enabled states.
                Select((uint32_t)wparam);
                if (lparam)
                    Activate();
                break;
            case GUILD_MSG_ALLIANCE_ADDED:
                if (words && words[0])
                {
                    const GuildCliAllianceEntry& e = *(const GuildCliAllianceEntry*)words[0];
                    AddEntry(e);
                    // The player's own entry can change whether the player leads the alliance, and
                    // with it whether the invited category must stay.
                    if (e.guildId == GuildCliGetPlayerGuildId())
                        SetLeaderMode();
                    if (e.relation == KIND_LEADER)
                        UpdateTabard();
                    UpdateButtons();
                }
                break;
            case GUILD_MSG_ALLIANCE_REMOVED:
                if (words)
                    RemoveEntry((uint32_t)words[0]);
                break;
            case GUILD_MSG_ALLIANCE_CLEARED:
                Select(0); // no entry shows selected
                break;
            case GUILD_MSG_RANK:
                SetLeaderMode();
                UpdateButtons();
                break;
            case GUILD_MSG_FULL_INFO:
            case GUILD_MSG_SHORT_INFO:
                if (words && words[0] == GuildCliGetAllianceGuildId())
                    UpdateTabard();
                break;
            case GUILD_MSG_INVITE_ADDED:
            case GUILD_MSG_INVITE_REMOVED:
                UpdateInvites();
                break;
            case GUILD_MSG_RESULT:
                // Only the answer to this page's own request counts. Clearing the id lets Ask and
                // Start work again, and the buttons are updated to match.
                if (words && m_transaction && words[0] == m_transaction)
                {
                    m_transaction = 0;
                    UpdateButtons();
                }
                break;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

private:
    // The list is the page frame inside the scrolling view, not the child itself. It is 0 when the
    // view is missing.
    unsigned List() const
    {
        const unsigned view = Child(m_frameId, GUILD_ALLIANCE_CHILD_LIST);
        return view ? CtlViewGetPageFrame(view) : 0;
    }
    unsigned Category(uint32_t kind) const
    {
        return List() ? CtlFrameListGetItemFrameId(List(), kind) : 0;
    }

    // Adds a guild, refreshes it or moves it. If an invited guild (1) becomes a member (2),
    // category 1 reports it held, the row is removed there, and a new one is made in category 2.
    // If the kind is unchanged, message 90 has already refilled the row and nothing more is done.
    void AddEntry(const GuildCliAllianceEntry& e)
    {
        // Relations outside 1 to 3 have no category and are ignored.
        if (e.relation >= KINDS || !e.relation)
            return;
        // An entry whose kind changed leaves its old category first.
        for (uint32_t kind = 1; kind < KINDS; ++kind)
        {
            uint32_t held = 0;
            if (const unsigned c = Category(kind))
                FrameSendMsg(c, 90, (uintptr_t)&e, (uintptr_t)&held);
            if (held && kind == e.relation)
                return;
            if (held)
                RemoveEntry(e.guildId);
        }
        unsigned c = Category(e.relation);
        if (!c)
        {
            c = CtlFrameListCreateItem(List(), 0, e.relation, CGuildAllianceCategory::FrameProc,
                                       e.relation);
            // A new category is sorted into its place by kind; an existing one is already there.
            FrameSendMsg(List(), LIST_MSG_SORT_ONE, e.relation, 0);
        }
        FrameSendMsg(c, 86, (uintptr_t)&e, 0);
    }

    // Asks the categories in turn and stops at the first that held the guild, since AddEntry keeps
    // a guild in one category at a time. A removed guild also stops being the selected one.
    void RemoveEntry(uint32_t guildId)
    {
        for (uint32_t kind = 1; kind < KINDS; ++kind)
        {
            const unsigned c = Category(kind);
            uint32_t removed = 0, empty = 0;
            if (c)
                FrameSendMsg(c, 88, guildId, (uintptr_t)&removed);
            if (!removed)
                continue;
            if (guildId == m_selected)
            {
                m_selected = 0;
                UpdateButtons();
            }
            FrameSendMsg(c, 87, 0, (uintptr_t)&empty);
            // An empty category goes, except the invited one while the player leads the alliance,
            // because it holds the invite field.
            if (empty && !(kind == KIND_INVITED && m_leaderMode))
                FrameSendMsg(List(), LIST_MSG_DESTROY, kind, 0);
            return;
        }
    }

    // Creates the invited category for a leader, and for anyone else removes it if empty. If it
    // still lists guilds it stays, and RemoveEntry destroys it with the last of them, as
    // m_leaderMode is then false. While observing, the player never counts as leader.
    void SetLeaderMode()
    {
        m_leaderMode = !Observing() && GuildCliIsAllianceLeader();
        if (m_leaderMode && !Category(KIND_INVITED))
        {
            CtlFrameListCreateItem(List(), 0, KIND_INVITED, CGuildAllianceCategory::FrameProc,
                                   KIND_INVITED);
            FrameSendMsg(List(), LIST_MSG_SORT_ONE, KIND_INVITED, 0);
        }
        else if (!m_leaderMode && Category(KIND_INVITED))
        {
            uint32_t empty = 0;
            FrameSendMsg(Category(KIND_INVITED), 87, 0, (uintptr_t)&empty);
            if (empty)
                FrameSendMsg(List(), LIST_MSG_DESTROY, KIND_INVITED, 0);
        }
    }

    // The invitation list exists only while there are invitations, so its presence serves as the
    // state. Each change also switches the page's form to the matching variant.
    void UpdateInvites()
    {
        const bool want = GuildCliGetInviteCount(GUILD_INVITE_KIND_ALLIANCE) != 0;
        const unsigned list = Child(m_frameId, GUILD_ALLIANCE_CHILD_INVITES);
        if (want && !list)
        {
            FrameCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_INVITES, GuildInvitationListProc,
                        GUILD_INVITE_KIND_ALLIANCE, u"InviteList");
            FrameApplyForm(m_frameId, u"GuildAlliance-IncomingInvites");
        }
        else if (!want && list)
        {
            FrameDestroy(list);
            FrameApplyForm(m_frameId, u"GuildAlliance");
        }
        FrameRequestLayout(m_frameId);
    }

    void UpdateTabard()
    {
        ISetTabard(Child(m_frameId, GUILD_ALLIANCE_CHILD_TABARD), GuildCliGetAllianceGuildId());
    }

    // The one place that sets a new selection; 0 clears it. All categories are told, because the
    // old and new rows may be in different ones.
    void Select(uint32_t guildId)
    {
        m_selected = guildId;
        for (uint32_t kind = 1; kind < KINDS; ++kind)
            if (const unsigned c = Category(kind))
                FrameSendMsg(c, 91, guildId, 0);
        UpdateButtons();
    }

    // Presses the first travel button that is shown, the alternative one before the other. If that
    // button is disabled nothing happens, and the second is not tried.
    void Activate()
    {
        for (uint32_t b : {GUILD_ALLIANCE_BTN_TRAVEL_ALT, GUILD_ALLIANCE_BTN_TRAVEL})
        {
            const unsigned button = Child(m_frameId, b);
            if (button && FrameIsShown(button))
            {
                if (FrameIsEnabled(button))
                    FrameSendMsg(button, BTN_MSG_PRESS, 0, 0);
                return;
            }
        }
    }

    void UpdateButtons()
    {
        const uint32_t own = GuildCliGetPlayerGuildId();
        // The rules live in GuildAllianceButtonStates; this only gathers their input. With nothing
        // selected, the relation and stage are passed as 0.
        const GuildAllianceButtons b = GuildAllianceButtonStates(
            {GuildCliIsAllianceLeader() != 0, m_transaction != 0, m_selected,
             m_selected && m_selected == own,
             m_selected ? GuildCliGetAllianceRelation(m_selected) : 0,
             m_selected ? GuildCliGetGuildStage(m_selected) : 0, PlayerRank(),
             Child(m_frameId, GUILD_ALLIANCE_BTN_TRAVEL_ALT) != 0});
        for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code < GUILD_ALLIANCE_BUTTONS; ++code)
            if (const unsigned button = Child(m_frameId, code))
            {
                Show(button, b.shown[code]);
                Enable(button, b.enabled[code]);
            }
        // Layout skips hidden buttons, so a change in what is shown moves the others.
        FrameRequestLayout(m_frameId);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GUILD_ALLIANCE_CHILD_CONFIRM)
        {
            // The dialog's answer does not say what was asked; m_confirming holds the transaction
            // type that Ask stored.
            if (n.notifyId == DLG_NOTIFY_YES)
                Start(m_confirming);
            m_confirming = 0;
            return;
        }
        if (n.notifyId != NOTIFY_PRESSED)
            return;
        char16_t name[GUILD_NAME_CHARS];
        GuildLiteral(name, GuildCliGetGuildName(m_selected));
        switch (n.childCode)
        {
            case GUILD_ALLIANCE_BTN_REMOVE:
                Ask(GUILD_TRANS_REMOVE_ALLIANCE_GUILD,
                    TextEncodeStringArgs(612, TEXT_PARAM_LITERAL_FIRST, name, 0));
                break;
            case GUILD_ALLIANCE_BTN_LEAVE:
                Ask(GUILD_TRANS_LEAVE_ALLIANCE, TextEncodeString(597));
                break;
            case GUILD_ALLIANCE_BTN_CANCEL:
                Ask(GUILD_TRANS_CANCEL_ALLIANCE_INVITE,
                    TextEncodeStringArgs(1850, TEXT_PARAM_LITERAL_FIRST, name, 0));
                break;
            // Travels without naming a guild, so the selection plays no part.
            case GUILD_ALLIANCE_BTN_TRAVEL_ALT:
                FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL, 0, 0);
                break;
            case GUILD_ALLIANCE_BTN_TRAVEL:
                // Travel to a hall needs the entry's guid; without a selection or a guid nothing
                // is sent.
                if (const uint8_t* guid =
                        m_selected ? GuildCliGetAllianceEntryGuid(m_selected) : nullptr)
                    FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL_HALL, (uintptr_t)guid, 0);
                break;
            default:
                break;
        }
    }

    // Opens the confirmation for an action on the selected guild. It does nothing without a
    // selection or while a request is pending.
    void Ask(unsigned type, const uint16_t* text)
    {
        if (!m_selected || m_transaction)
            return;
        m_confirming = type;
        Confirm(m_frameId, GUILD_ALLIANCE_CHILD_CONFIRM, text);
    }

    void Start(unsigned type)
    {
        // Checked again because things can change while the dialog is open: if the guild leaves
        // the list, RemoveEntry clears m_selected.
        if (!m_selected || m_transaction || !type)
            return;
        const char16_t* name = GuildCliGetGuildName(m_selected);
        GuildOperand operand;
        uint32_t id = 0;
        // Each request names its target differently: removing takes the guild id, leaving takes an
        // empty operand and the alliance guild's name, and cancelling an invitation takes the
        // guild's name.
        switch (type)
        {
            case GUILD_TRANS_REMOVE_ALLIANCE_GUILD:
                operand.value = m_selected;
                id = GuildTransactionStart(type, operand, name);
                break;
            case GUILD_TRANS_LEAVE_ALLIANCE:
                id = GuildTransactionStart(type, {},
                                           GuildCliGetGuildName(GuildCliGetAllianceGuildId()));
                break;
            default:
                operand.name = name;
                id = GuildTransactionStart(type, operand, name);
                break;
        }
        if (!FrameIsValid(m_frameId))
            return;
        m_transaction = id;
        UpdateButtons();
    }

    // Buttons are placed from the right edge leftwards, each 90 to 150 wide with a gap of 4. At
    // width 500, buttons measuring 80 and 200 become 90 and 150 wide and start at x = 410 and x =
    // 256.
    void Layout(const FrameMsgLayout& l)
    {
        float x = l.clientWidth, buttonsH = 0;
        for (uint32_t code :
             {GUILD_ALLIANCE_BTN_TRAVEL, GUILD_ALLIANCE_BTN_TRAVEL_ALT, GUILD_ALLIANCE_BTN_LEAVE,
              GUILD_ALLIANCE_BTN_REMOVE, GUILD_ALLIANCE_BTN_CANCEL})
        {
            const unsigned b = Child(m_frameId, code);
            if (!b || !FrameIsShown(b))
                continue;
            const Vec2 size = FrameMeasureUnbounded(b);
            const float w = std::min(std::max(size.x, 90.0f), 150.0f);
            x -= w;
            buttonsH = std::max(buttonsH, size.y);
            Place(b, {x, 0}, {w, size.y});
            x -= 4;
        }
        // The list takes the height above the buttons less a gap of 6, and invitations take up to
        // 120 or half of that. At height 400 with buttons 24 high, 370 is left: the list gets 246
        // and the invitations run from 250 to 370.
        float listH = std::max(l.clientHeight - buttonsH - 6, 0.0f);
        if (const unsigned invites = Child(m_frameId, GUILD_ALLIANCE_CHILD_INVITES))
        {
            const float h = std::min(120.0f, listH / 2);
            listH -= h + 4;
            PlaceTop(invites, l.clientHeight, 0, listH + 4, l.clientWidth, h);
        }
        if (const unsigned tabard = Child(m_frameId, GUILD_ALLIANCE_CHILD_TABARD))
        {
            // Twice as high as wide: at most 64 by 128, or 50 by 100 on a page 200 wide.
            const float w = std::min(64.0f, l.clientWidth / 4);
            PlaceTop(tabard, l.clientHeight, l.clientWidth - w, 0, w, 2 * w);
        }
        if (const unsigned list = Child(m_frameId, GUILD_ALLIANCE_CHILD_LIST))
            PlaceTop(list, l.clientHeight, 0, 0, l.clientWidth, listH);
    }

    // Guild id of the selected row, 0 for none.
    uint32_t m_selected = 0;
    // Id of the request awaiting its result, 0 when none is. While it is set, no other can be
    // asked for or started.
    uint32_t m_transaction = 0;
    // Transaction type the open confirmation is about, 0 when there is none; Start ignores 0.
    unsigned m_confirming = 0;
    bool m_leaderMode = false;
};

} // namespace

uintptr_t GuildAllianceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildAlliance::FrameProc(hdr, wparam, lparam);
}
