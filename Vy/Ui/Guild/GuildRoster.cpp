// The roster page: the guild's tabard and its members in one collapsible category per rank,
// each member a line with an action menu, the name and the on-line state.
#include "Vy/Ui/Guild/GuildCategory.h"
#include "Vy/Ui/Guild/GuildTransaction.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTabard.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"

#include <cstring>

using namespace guildui;

namespace
{

constexpr uint32_t TIMER_REFRESH = 0;
// The timer is set in OnCreate and set again on each tick, so the offline times on the rows move
// on about once a minute.
constexpr float REFRESH_SECONDS = 60;
constexpr uint32_t NAME_STYLES = 0x80000;
// The member action's question: the first icon, the button pair, modal and popup.
constexpr uint32_t MEMBER_QUESTION_STYLES = 0x294030;
// Takes the category's name as a coded argument, then the on-line count and the total, in that
// order.
constexpr uint32_t TEXT_HEADER_COUNTS = 35880;
constexpr uint32_t TEXT_HEADER_TOTAL = 33692;
// The member categories' selection (one member of the roster at most): the category clears it or
// selects its first member, and tells the member list what its entries' list selected.
enum : uint32_t
{
    // Message numbers belong to the receiver: 84 sent to a category clears its selection, while 84
    // sent to the member list files a member. Check which frame a number is sent to before reusing
    // or changing it.
    CATEGORY_MSG_CLEAR_SELECTION = 84,
    CATEGORY_MSG_SELECT_FIRST = 92, // lparam -> the member's key (0 when it has none)
    CATEGORY_NOTIFY_NONE_SELECTED = 8,
    CATEGORY_NOTIFY_SELECTED = 10, // wparam the member's key
    // The member list's.
    MEMBERS_MSG_CLEAR_SELECTION = 89,
    MEMBERS_MSG_GET_SELECTION = 91, // lparam -> const GuildCliMember*
    MEMBERS_NOTIFY_SELECTION = 8,   // wparam the selected member's record, or null
};

// Category order (user value) and header text by rank.
constexpr uint32_t s_categoryOrder[GUILD_RANKS] = {5, 3, 4, 2, 1, 0};
// Indexed by rank, as is the order table above; both must keep GUILD_RANKS entries in step when a
// rank is added.
constexpr uint32_t s_categoryText[GUILD_RANKS] = {
    GUILD_EMPTY_TEXT, 35881, 36692, 36696, 36699, 36697};

// The list sits inside a scroll view as its page, so it has to be fetched through the view. Gives
// 0 while there is no view, which callers take as "no list".
unsigned IListOf(unsigned view)
{
    return view ? CtlViewGetPageFrame(view) : 0;
}

// ---- Member entry -----------------------------------------------------------------------------

constexpr float MENU_BUTTON_WIDTH = 32, MENU_BUTTON_HEIGHT = 16;

// The member entry's tooltip: one text line a child, built when shown, every 30 seconds and at
// once when the guild client reports its member changed (the 30 seconds then start again).
constexpr uint32_t TIP_TIMER = 0;
constexpr float TIP_REFRESH_SECONDS = 30, TIP_MARGIN = 2;

// Keeps only the member's key and looks the record up again for each refresh, so a member who
// leaves while the tip is open is noticed. Refresh fills and shows the lines; OnMeasure and Layout
// then walk the same shown lines through ForShown, which keeps the measured height and the placed
// lines in agreement.
class CGuildMemberTip : public CtlInstance<CGuildMemberTip>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The parameter points at the key that CGuildMember::UpdateTip handed over with the tip;
        // it is not the key itself.
        ASSERT_TEXT(createParam, "msg.createParam");
        m_key = *(const uint32_t*)createParam;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameAddClass(m_frameId, UiCtlTipFrameProc, 0);
        // One child exists for each possible line from the start, its child code being the index
        // into the array GuildMemberTipLines fills. Refresh only sets texts and shows or hides
        // them.
        for (uint32_t code = 0; code < GUILD_MEMBER_TIP_LINES; ++code)
        {
            const unsigned line = Text(m_frameId, code, 0, nullptr);
            FrameSetMouseFlags(line, 0, FRAME_MOUSE_ALL);
        }
        FrameRegisterMsg(m_frameId, GUILD_MSG_MEMBER_UPDATED);
        // This first call also starts the timer, so it must follow the creation of the lines it
        // fills.
        Refresh();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_TIMER:
                if (((const FrameMsgTimer*)wparam)->timerId == TIP_TIMER)
                    Refresh();
                break;
            case GUILD_MSG_MEMBER_UPDATED:
                if (OwnMember(wparam))
                    Refresh();
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        float width = 0, height = TIP_MARGIN;
        ForShown(
            [&](unsigned line, float gap)
            {
                const Vec2 size = FrameMeasure(line, {msg->availableWidth > 0 ? msg->availableWidth : 400, 0});
                width = std::max(width, size.x);
                height += gap + size.y;
            });
        msg->result = {width + 2 * TIP_MARGIN, height + TIP_MARGIN};
    }

private:
    // Matches by name: the message's first word is read as a string and compared with the name in
    // the record the key finds now. No payload, a vanished record or a null name all count as
    // another member.
    bool OwnMember(uintptr_t wparam) const
    {
        if (!wparam)
            return false;
        const GuildCliMember* m = GuildCliGetRosterMember(m_key);
        const char16_t* name = (const char16_t*)((const uintptr_t*)wparam)[0];
        return m && name && !StrCmp(name, m->name);
    }

    // When the member is gone the line arrays come back empty, so every line is hidden and the tip
    // stays up without text. The timer is set again in that case too.
    void Refresh()
    {
        TArray<uint16_t> lines[GUILD_MEMBER_TIP_LINES];
        if (!GuildMemberTipLines(m_key, TimeGetMs(), lines))
            LogMsg(LOG_DEBUG, "Guild: the tooltip's member %u is gone", m_key);
        for (uint32_t code = 0; code < GUILD_MEMBER_TIP_LINES; ++code)
        {
            const unsigned line = Child(m_frameId, code);
            // An empty array is the sign for "no such line"; there is no separate flag.
            const bool shown = lines[code].Count() != 0;
            if (shown)
                SetCoded(line, lines[code].Ptr());
            Show(line, shown);
        }
        // Showing or hiding a line moves those below it, so the places have to be worked out anew.
        FrameRequestLayout(m_frameId);
        FrameSetTimer(m_frameId, TIP_TIMER, TIP_REFRESH_SECONDS);
    }

    // The shown lines top-down with the space before each: a full line after the member name.
    template <class F> void ForShown(F f)
    {
        float gap = 0;
        for (uint32_t code = 0; code < GUILD_MEMBER_TIP_LINES; ++code)
        {
            const unsigned line = Child(m_frameId, code);
            if (!line || !FrameIsShown(line))
            {
                if (code == 1)
                    gap = 0;
                continue;
            }
            f(line, gap);
            gap = code == 1 ? LINE : 0;
        }
    }

    void Layout(const FrameMsgLayout& l)
    {
        float y = TIP_MARGIN;
        // A client width of 144 leaves 140 for the text; below 4 the width is held at 0 instead of
        // going negative.
        const float width = std::max(l.clientWidth - 2 * TIP_MARGIN, 0.0f);
        ForShown(
            [&](unsigned line, float gap)
            {
                y += gap;
                const float h = Height(line, width);
                PlaceTop(line, l.clientHeight, TIP_MARGIN, y, width, h);
                y += h;
            });
    }

    uint32_t m_key = 0;
};

// One image list for all member menu buttons. GuildMemberMenuButtonProc creates it when the class
// is set up and closes it when the class shuts down, so single buttons must not close it.
HFrameImageList s_memberMenuImageList;

// One row of a category, driven by its parent: message 86 asks for the status the row holds, 87
// gives it a changed record, 88 lets it renew its offline time. The row keeps the key and the
// state it last showed, not the record, which it looks up at each use and which may be gone by
// then.
class CGuildMember : public CtlInstance<CGuildMember>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GuildCliMember& m = *(const GuildCliMember*)createParam;
        m_key = m.memberId;
        // A guest's row gets no state child. RefreshState returns early without one, so a guest's
        // name keeps its default colour.
        m_guest = m.rank == GUILD_RANK_GUEST;
        const unsigned name = Text(m_frameId, GUILD_MEMBER_CHILD_NAME, NAME_STYLES, nullptr);
        if (!m_guest)
            SetColor(name, COLOR_TITLE);
        if (!m_guest)
            SetColor(Text(m_frameId, GUILD_MEMBER_CHILD_STATE, NAME_STYLES, nullptr), COLOR_TITLE);
        const UiDropMenuCreate menu = {GuildMemberMenuButtonProc, 0};
        FrameCreate(m_frameId, 0, GUILD_MEMBER_CHILD_MENU, UiCtlDropMenuFrameProc, (uintptr_t)&menu,
                    nullptr);
        // Take writes to the name, the state and the menu, so it has to come after all three are
        // created.
        Take(m);
        // The player's own rank decides whether the menu is enabled, so a change of rank matters
        // to each row even when its member stays the same.
        FrameRegisterMsg(m_frameId, GUILD_MSG_RANK);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // Answers with the row's own copy, not the client's record. The category relies on
            // this to learn what the member counted as before an update.
            case 86:
                if (lparam)
                    *(uint32_t*)lparam = m_status;
                break;
            case 87:
                if (wparam)
                    Take(*(const GuildCliMember*)wparam);
                break;
            case 88:
                // Not forced: the row is touched only if its status or the shown time has changed.
                RefreshState((uint32_t)wparam, false);
                break;
            case GUILD_MSG_RANK:
                UpdateEnabled();
                break;
            case FRAME_MSG_MOVED:
            {
                // The tip opens to a side chosen from the row's centre and the screen width, so it
                // is chosen again when the row moves. A row from x 100 to 300 is judged by 200.
                const Rect r = FrameGetRect(m_frameId);
                const GuildTipSide side = GuildMemberTipSide((r.x0 + r.x1) / 2, FrameGetScreenDims().x);
                FrameSetTipPosition(m_frameId, side.anchor, side.align, nullptr);
                break;
            }
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& mouse = *(const FrameMouseMsg*)wparam;
                // A double click with button 0 is a shortcut for the menu's whisper item and, like
                // it, does nothing while the status is 0.
                if (mouse.button == 0 && (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) && m_status)
                    Whisper();
                break;
            }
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

    // The category is created with the same MEMBER_ROW as its row height; both have to change
    // together.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, MEMBER_ROW}; }

private:
    // Null once the member has left the guild client's roster; callers must check before using it.
    const GuildCliMember* Record() const { return GuildCliGetRosterMember(m_key); }

    // Compares display names through a bounded copy. While the player's name is unknown no row
    // counts as the player's own.
    bool Own(const GuildCliMember& m) const
    {
        const char16_t* player = GuildCliGetPlayerName();
        char16_t name[GUILD_PLAYER_NAME_CHARS + 1] = {};
        StrCopy(name, m.displayName, GUILD_PLAYER_NAME_CHARS + 1);
        return player && !StrCmp(name, player);
    }

    void Take(const GuildCliMember& m)
    {
        // The key goes first because UpdateEnabled and RefreshState find the record through it.
        // The refresh is forced, since the stored status and time may belong to the earlier
        // record.
        m_key = m.memberId;
        char16_t name[GUILD_PLAYER_NAME_CHARS + 1] = {};
        StrCopy(name, m.displayName, GUILD_PLAYER_NAME_CHARS + 1);
        CtlTextSetText(Child(m_frameId, GUILD_MEMBER_CHILD_NAME), name);
        UpdateEnabled();
        RefreshState(TimeGetMs(), true);
        UpdateTip(m);
    }

    void UpdateTip(const GuildCliMember& m)
    {
        // The tip gets the key, not the record's address, so it never depends on a record that may
        // vanish before the tip is shown.
        const uint32_t key = m.memberId;
        FrameSetTip(m_frameId, 0, GuildMemberTipProc, (uintptr_t)&key, sizeof key);
    }

    // Depends on both ranks, the member's on-line state and whether the row is the player's own,
    // so it runs when the row takes a record and when a rank message arrives.
    void UpdateEnabled()
    {
        const GuildCliMember* m = Record();
        if (!m)
            return;
        const unsigned menu = Child(m_frameId, GUILD_MEMBER_CHILD_MENU);
        Enable(menu,
               GuildMemberEntryEnabled(PlayerRank(), m->rank, GuildMemberIsOnline(*m), Own(*m)));
        // The button shows the menu's state.
        if (const unsigned button = menu ? FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON) : 0)
            FrameClearContent(button);
    }

    // Rewrites the state text only when it would read differently. For an offline member, going
    // from 5 to 6 minutes redraws, while a second tick still at 5 minutes returns early. For an
    // on-line member a new time is stored but causes no redraw, as the time is not shown.
    void RefreshState(uint32_t now, bool force)
    {
        const GuildCliMember* m = Record();
        const unsigned state = Child(m_frameId, GUILD_MEMBER_CHILD_STATE);
        if (!m)
            return;
        // Compared before the next line overwrites the old status. The status is stored before the
        // test for a state child, so guests' rows also answer message 86 correctly.
        bool changed = force || m_status != m->valueC;
        m_status = m->valueC;
        if (!state)
            return;
        // With valueA at 0 no time is worked out and the count stays 0, which below selects the
        // plain offline text instead of an elapsed time of zero.
        TimeSplit split = {TIME_UNIT_MINUTE, 0};
        if (m->valueA)
            TimeSplitSeconds(GuildMemberOfflineSeconds(*m, now), &split);
        // Unit and count are both compared: 1 of one unit and 1 of the next larger unit have the
        // same count but read differently.
        if (force || split.unit != m_split.unit || split.count != m_split.count)
        {
            m_split = split;
            changed |= !m_status;
        }
        if (!changed)
            return;
        uint32_t color = COLOR_TITLE;
        if (m_status)
            SetTextId(state, GuildMemberStatusText(m_status));
        else
        {
            color = COLOR_OFFLINE;
            if (!m_split.count)
                SetTextId(state, GuildMemberStatusText(0));
            else
                SetCoded(state, ConstTimeFormatElapsedDesc({m_split.unit, m_split.count}));
        }
        // The name takes the colour of the state, so the whole row dims when the member goes
        // offline.
        SetColor(state, color);
        SetColor(Child(m_frameId, GUILD_MEMBER_CHILD_NAME), color);
    }

    void Whisper()
    {
        if (const GuildCliMember* m = Record())
        {
            // The broadcast carries the address of this local buffer; a receiver that needs the
            // name later must copy it.
            char16_t name[GUILD_PLAYER_NAME_CHARS + 1] = {};
            StrCopy(name, m->displayName, GUILD_PLAYER_NAME_CHARS + 1);
            FrameBroadcastMsg(GUILD_UI_MSG_WHISPER, (uintptr_t)name, 0);
        }
    }

    // Built afresh from the current records at each call, once to fill the opened menu and once
    // more to check the choice, so the second list can differ from what the player saw. Empty when
    // the member is gone.
    std::vector<GuildMenuItem> Items() const
    {
        const GuildCliMember* m = Record();
        if (!m)
            return {};
        // True when the alliance has an entry other than the player's own guild. It is looked up
        // only for the alliance leader: with own guild 7, entries 7 and 9 give true and 7 alone
        // gives false.
        bool others = false;
        const uint32_t own = GuildCliGetPlayerGuildId();
        if (GuildCliIsAllianceLeader())
            for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e;
                 e = GuildCliAllianceNext(e))
                others |= e->guildId != own;
        return GuildMemberMenu({PlayerRank(), m->rank, GuildMemberIsOnline(*m), Own(*m), others,
                                GuildCliGetSeniorMemberCount()});
    }

    // Gives the item's label or, with confirmation set, its question. Disbanding and leaving
    // concern the guild and name it; other actions name the row's member, with an empty name if
    // the record is gone.
    const uint16_t* ItemText(const GuildMenuItem& item, bool confirmation) const
    {
        const uint32_t text = confirmation ? item.confirm : item.text;
        if (item.code == GUILD_TRANS_DISBAND || item.code == GUILD_TRANS_LEAVE_GUILD)
        {
            // Just these two texts are given the guild's name as an argument; the others are
            // encoded as they are.
            if (text != 1852 && text != 641)
                return TextEncodeString(text);
            char16_t guild[GUILD_NAME_CHARS];
            GuildLiteral(guild, GuildCliGetGuildName(GuildCliGetPlayerGuildId()));
            return TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, guild, 0);
        }
        char16_t name[GUILD_PLAYER_NAME_CHARS + 1] = {};
        if (const GuildCliMember* m = Record())
            GuildLiteral(name, m->displayName);
        return TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, name, 0);
    }

    // Runs an action in three steps: the opened menu is filled, a choice puts up a question, and
    // the answer starts the transaction. m_pending carries the action from the second step to the
    // third.
    void OnNotify(const FrameNotifyMsg& n)
    {
        const unsigned menu = Child(m_frameId, GUILD_MEMBER_CHILD_MENU);
        if (n.childCode == GUILD_MEMBER_CHILD_MENU && n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
        {
            // 4 stands for "no group yet", so no divider comes before the first item; no real
            // group may use that value. Groups 0, 0, 1 give one divider, ahead of the third item.
            unsigned group = 4;
            for (const GuildMenuItem& item : Items())
            {
                if (group != 4 && group != item.group)
                    FrameSendMsg(menu, UI_DROP_MENU_MSG_ADD_DIVIDER, 0, 0);
                group = item.group;
                const UiDropMenuEntry entry = {item.code, nullptr, nullptr, 0,
                                               ItemText(item, false)};
                FrameSendMsg(menu,
                             item.enabled ? UI_DROP_MENU_MSG_ADD : UI_DROP_MENU_MSG_ADD_DISABLED,
                             (uintptr_t)&entry, 0);
            }
        }
        else if (n.childCode == GUILD_MEMBER_CHILD_MENU && n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
        {
            // Whispering needs no question. The status is tested again because the member may have
            // gone offline while the menu was open.
            if (n.wparam == GUILD_MENU_WHISPER)
            {
                if (m_status)
                    Whisper();
                return;
            }
            // The choice is checked against a fresh list, so an item that has since become
            // disabled does nothing. An item without a confirmation text does not start anything
            // here either.
            for (const GuildMenuItem& item : Items())
                if (item.code == n.wparam && item.enabled && item.confirm)
                {
                    m_pending = item.code;
                    Confirm(m_frameId, GUILD_MEMBER_CHILD_CONFIRM, ItemText(item, true), MEMBER_QUESTION_STYLES);
                }
        }
        else if (n.childCode == GUILD_MEMBER_CHILD_CONFIRM)
        {
            // A "no" forgets the action, and other notifications leave it waiting. It is also
            // cleared before the transaction starts, so a second "yes" finds 0 and does nothing.
            const uint32_t action = m_pending;
            if (n.notifyId == DLG_NOTIFY_NO)
                m_pending = 0;
            if (n.notifyId != DLG_NOTIFY_YES || !action)
                return;
            m_pending = 0;
            // These act on the player's own guild and need no member, so they go through even if
            // the row's record is gone.
            if (action == GUILD_TRANS_DISBAND || action == GUILD_TRANS_LEAVE_GUILD)
            {
                GuildTransactionStart(action, {}, GuildCliGetGuildName(GuildCliGetPlayerGuildId()));
                return;
            }
            // Looked up again, because the member may have left while the question was on screen.
            const GuildCliMember* m = Record();
            if (!m)
            {
                LogMsg(LOG_ERROR, "Guild: member %u went before the confirmation", m_key);
                return;
            }
            // The transaction gets the record's name, not the display name that the question and
            // the whisper use.
            char16_t name[GUILD_PLAYER_NAME_CHARS + 1] = {};
            StrCopy(name, m->name, GUILD_PLAYER_NAME_CHARS + 1);
            GuildOperand operand;
            operand.name = name;
            GuildTransactionStart(action, operand, name);
        }
    }

    // Menu at the left, state at the right, the name in what remains. At width 300 the menu takes
    // 32, the state starts at 200 with width 100, and the name runs from 34 for 158, leaving 8
    // before the state. A guest's row has no state, so its name gets 266.
    void Layout(const FrameMsgLayout& l)
    {
        const float w = l.clientWidth;
        const float menuW = std::min(32.0f, w);
        if (const unsigned menu = Child(m_frameId, GUILD_MEMBER_CHILD_MENU))
            Place(menu, {0, 2}, {menuW, std::min(16.0f, l.clientHeight)});
        float right = w;
        if (const unsigned state = Child(m_frameId, GUILD_MEMBER_CHILD_STATE))
        {
            // A narrow row shrinks the state, and the name is held at 0: at width 80 the state
            // gets 46 and the name nothing.
            const float sw = std::min(100.0f, std::max(w - menuW - 2, 0.0f));
            right = w - sw;
            Place(state, {right, 0}, {sw, l.clientHeight});
            right -= 8;
        }
        if (const unsigned name = Child(m_frameId, GUILD_MEMBER_CHILD_NAME))
            Place(name, {menuW + 2, 0}, {std::max(right - menuW - 2, 0.0f), l.clientHeight});
    }

    uint32_t m_key = 0;
    // The valueC last taken from the record; 0 is offline.
    uint32_t m_status = 0;
    // The action awaiting its answer, 0 when no question is open.
    uint32_t m_pending = 0;
    bool m_guest = false;
    // The elapsed time as last worked out, kept so that RefreshState can tell whether the text
    // would change.
    TimeSplit m_split = {TIME_UNIT_MINUTE, 0};
};

// An entry's child code is its member's key, which leads back to the record. Gives 1 when the
// first belongs after the second and 0 otherwise, also when either record is gone.
int IMemberCompare(unsigned frameA, unsigned frameB)
{
    const GuildCliMember* a = GuildCliGetRosterMember(FrameGetChildCode(frameA));
    const GuildCliMember* b = GuildCliGetRosterMember(FrameGetChildCode(frameB));
    return a && b && GuildMemberAfter(*a, *b, TimeGetMs()) ? 1 : 0;
}

// ---- Category ---------------------------------------------------------------------------------

class CGuildMemberCategory : public TGuildCategory<CGuildMemberCategory>
{
public:
    // A category holds the members of one rank. The base template keeps the entries, their total
    // and the header; this class adds the on-line count, the header text and the hint with its
    // invite edit. The member list drives it by messages, and answers go back through lparam.
    void OnCreate(uintptr_t createParam)
    {
        // The parameter is the rank itself, not a pointer, and indexes the text table below, so it
        // must be in range.
        ASSERT_TEXT(createParam < GUILD_RANKS, "msg.createParam");
        CreateCategory({(uint32_t)createParam, s_categoryText[createParam], IMemberCompare,
                        &GuildContext::memberCollapsed, MEMBER_ROW, CtlFrameListSelectProc});
        UpdateHeader();
        UpdateExtras();
        // Only these two ranks have a hint and invite edit, and those depend on the player's rank
        // and the guild's stage; the others need not listen.
        if (m_code == GUILD_RANK_GUEST || m_code == GUILD_RANK_INVITED)
        {
            FrameRegisterMsg(m_frameId, GUILD_MSG_RANK);
            FrameRegisterMsg(m_frameId, GUILD_MSG_STATUS);
        }
        RestoreOpen();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // Asks whether the category is empty, which the list needs before it drops one. The
            // same number sent to an entry asks for its status.
            case 86:
                if (lparam)
                    *(uint32_t*)lparam = m_count == 0;
                break;
            // Both add a member, but 88 leaves the header alone, so that many can be added and the
            // header written once by message 89.
            case 87:
            case 88:
                if (wparam)
                    Add(*(const GuildCliMember*)wparam, hdr.msgId == 87);
                break;
            case 89:
                UpdateHeader();
                break;
            // The answer tells the list whether the member was here, so it can stop looking
            // through the other ranks.
            case 90:
            {
                const bool removed = Remove((uint32_t)wparam);
                if (lparam)
                    *(uint32_t*)lparam = removed;
                break;
            }
            // Answers 0 when the member has no entry here, which tells the list to file it anew.
            case 91:
            {
                const bool updated = wparam && Update(*(const GuildCliMember*)wparam);
                if (lparam)
                    *(uint32_t*)lparam = updated;
                break;
            }
            case 93:
                // All entries get the time the list read once, so their offline times agree.
                ForEachEntry([wparam](unsigned e) { FrameSendMsg(e, 88, wparam, 0); });
                break;
            case CATEGORY_MSG_CLEAR_SELECTION:
                FrameSendMsg(Entries(), LIST_MSG_CLEAR_SELECTION, 0, 0);
                break;
            case CATEGORY_MSG_SELECT_FIRST:
            {
                // An empty category has no first child; nothing is then selected and the answer is
                // 0.
                const unsigned first = FrameGetRelative(Entries(), FRAME_REL_FIRST_CHILD, 0);
                const uint32_t key = first ? FrameGetChildCode(first) : 0;
                if (first)
                    FrameSendMsg(Entries(), LIST_MSG_SELECT, key, 0);
                if (lparam)
                    *(uint32_t*)lparam = key;
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                // The entries' selection, passed up: 8 when none is selected, 10 with the
                // selected member's key.
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // The entries' 9 goes up as 10. These two are not passed to the base's handler,
                // while any other notification is.
                if (n.childCode == GUILD_CATEGORY_CHILD_ENTRIES && n.notifyId == 8)
                    FrameNotifyParent(m_frameId, CATEGORY_NOTIFY_NONE_SELECTED, 0, 0);
                else if (n.childCode == GUILD_CATEGORY_CHILD_ENTRIES && n.notifyId == 9)
                    FrameNotifyParent(m_frameId, CATEGORY_NOTIFY_SELECTED, n.wparam, 0);
                else
                    CategoryFrameMsg(hdr, wparam);
                break;
            }
            case GUILD_MSG_RANK:
            case GUILD_MSG_STATUS:
                UpdateExtras();
                break;
            default:
                CategoryFrameMsg(hdr, wparam);
                break;
        }
        return false;
    }

private:
    // Only the name is shown for an empty category and for the leader's. Guests show a total
    // alone, as their rows have no on-line state; the rest show both counts, so 12 members with 3
    // on-line pass 3 and then 12. Call it after any change to either count.
    void UpdateHeader()
    {
        const uint16_t* name = PlainName();
        const uint16_t* text = name;
        if (m_count && m_code != GUILD_RANK_LEADER)
            text = m_code == GUILD_RANK_GUEST
                       ? TextEncodeStringArgs(TEXT_HEADER_TOTAL, TEXT_PARAM_CODED_FIRST, name,
                                              TEXT_PARAM_NUMBER_FIRST, m_count, 0)
                       : TextEncodeStringArgs(TEXT_HEADER_COUNTS, TEXT_PARAM_CODED_FIRST, name,
                                              TEXT_PARAM_NUMBER_FIRST, m_online,
                                              TEXT_PARAM_NUMBER_FIRST + 1, m_count, 0);
        SetHeaderName(text);
    }

    // The hint and the invite edit of the guest and invited categories.
    void UpdateExtras()
    {
        // Guests can be invited by ranks above member. For invitations to the guild the player
        // must be at least an officer and the guild at stage GUILD_STAGE_HALL or later, and the
        // hint tells which of the two is lacking, the rank being tested first.
        if (m_code != GUILD_RANK_GUEST && m_code != GUILD_RANK_INVITED)
            return;
        const uint32_t rank = PlayerRank();
        const uint32_t stage = GuildCliGetGuildStage(GuildCliGetPlayerGuildId());
        if (m_code == GUILD_RANK_GUEST)
            SetExtras(rank < GUILD_RANK_OFFICER ? 36693 : 516, rank > GUILD_RANK_MEMBER,
                      INVITE_EDIT_GUEST);
        else
            SetExtras(rank <= GUILD_RANK_MEMBER  ? 36694
                      : stage < GUILD_STAGE_HALL ? 36695
                                                 : 515,
                      rank >= GUILD_RANK_OFFICER && stage > GUILD_STAGE_HALL - 1,
                      INVITE_EDIT_MEMBER);
    }

    // The on-line count goes up only when AddEntry made an entry, so a refused one cannot push it
    // past the total.
    void Add(const GuildCliMember& m, bool header)
    {
        if (!AddEntry(m.memberId, CGuildMember::FrameProc, (uintptr_t)&m))
            return;
        m_online += m.valueC != 0;
        if (header)
            UpdateHeader();
    }

    bool Remove(uint32_t key)
    {
        const unsigned entry = Entry(key);
        if (!entry)
            return false;
        // The status has to be read from the entry before it is removed; afterwards there is
        // nothing to ask.
        uint32_t status = 0;
        FrameSendMsg(entry, 86, 0, (uintptr_t)&status);
        RemoveEntry(key);
        if (status)
        {
            // The count is unsigned: going below 0 would wrap it to a huge number in the header.
            ASSERT_TEXT(m_online, "m_countOnline");
            --m_online;
        }
        UpdateHeader();
        return true;
    }

    // False when the member has no entry here, with nothing changed.
    bool Update(const GuildCliMember& m)
    {
        const unsigned entry = Entry(m.memberId);
        if (!entry)
            return false;
        // Read before message 87 replaces it, since the record passed in already has the new
        // state.
        uint32_t before = 0;
        FrameSendMsg(entry, 86, 0, (uintptr_t)&before);
        FrameSendMsg(entry, 87, (uintptr_t)&m, 0);
        // The new state can change the member's place, so this one entry is sorted again.
        FrameSendMsg(Entries(), LIST_MSG_SORT_ONE, m.memberId, 0);
        // Takes the old state out and puts the new one in: 3 on-line and a member going offline
        // gives 3 - 1 + 0 = 2.
        m_online = m_online - (before != 0) + (m.valueC != 0);
        ASSERT_TEXT(m_online <= m_count, "m_countOnline <= m_countTotal");
        UpdateHeader();
        return true;
    }

    // Entries whose status is not 0; at most m_count.
    uint32_t m_online = 0;
};

// Category frames have their rank as child code. A lower order value comes first, so rank 5 with
// value 0 leads and rank 0 with value 5 ends the list. A code past the ranks compares as equal.
int ICategoryCompare(unsigned frameA, unsigned frameB)
{
    const uint32_t a = FrameGetChildCode(frameA), b = FrameGetChildCode(frameB);
    return a < GUILD_RANKS && b < GUILD_RANKS && s_categoryOrder[a] > s_categoryOrder[b] ? 1 : 0;
}

// ---- Member list ------------------------------------------------------------------------------

class CGuildMemberList : public CtlInstance<CGuildMemberList>
{
public:
    // The list makes a category when a member needs it and drops it when it empties. It receives
    // the page's messages by number, finds the category of the member's rank and passes the work
    // on; it also sees to it that one category at most holds a selection.
    void OnCreate(uintptr_t)
    {
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, 0x20000, 0, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        // Set before any category exists, since CreateCategory sorts each new one with it.
        if (const unsigned list = List())
            FrameSendMsg(list, LIST_MSG_SORT_HANDLER, (uintptr_t)ICategoryCompare, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        // A record only for messages 84, 85 and 88; for the others wparam is a key, a flag or a
        // message structure, so m must not be used there.
        const GuildCliMember* m = (const GuildCliMember*)wparam;
        switch (hdr.msgId)
        {
            // 84 adds one member and updates its header. 85 is for filling the list, to be
            // followed by a single 86 that writes all the headers.
            case 84:
            case 85:
                if (m)
                    File(*m, hdr.msgId == 84);
                break;
            case 86:
                ForEach([](unsigned c) { FrameSendMsg(c, 89, 0, 0); });
                break;
            case 87:
                Remove((uint32_t)wparam);
                break;
            case 88:
                if (m)
                {
                    // Stays 0 both when the rank has no category yet and when its category lacks
                    // the member. A member promoted from rank 2 to 3 is not held by 3, so it is
                    // removed from 2 and filed under 3.
                    uint32_t held = 0;
                    if (const unsigned c = Category(m->rank))
                        FrameSendMsg(c, 91, wparam, (uintptr_t)&held);
                    if (!held)
                    {
                        Remove(m->memberId);
                        File(*m, true);
                    }
                }
                break;
            case 90:
                // Must be set before the loop, because DropIfEmpty keeps these two categories as
                // long as it is true.
                m_officer = wparam != 0;
                // Officers see the guest and invited categories even when empty, as those carry
                // the invite edits. When the player is no officer, the empty ones go and those
                // with members stay.
                for (uint32_t rank : {GUILD_RANK_GUEST, GUILD_RANK_INVITED})
                    if (m_officer && !Category(rank))
                        CreateCategory(rank);
                    else if (!m_officer)
                        DropIfEmpty(rank);
                break;
            case 92:
            {
                // Read once, so that every row reckons with the same moment.
                const uint32_t now = TimeGetMs();
                ForEach([now](unsigned c) { FrameSendMsg(c, 93, now, 0); });
                break;
            }
            case MEMBERS_MSG_CLEAR_SELECTION:
                // The page asked for this itself, so it is not notified.
                ClearSelection(false);
                break;
            case MEMBERS_MSG_GET_SELECTION:
                if (lparam)
                    *(const GuildCliMember**)lparam = m_selected ? GuildCliGetRosterMember(m_selectedKey) : nullptr;
                break;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode != 0 || n.notifyId != LIST_NOTIFY_ITEM || !n.wparam)
                    break;
                // The list wraps a category's notification: itemCode is the category's rank and
                // the inner wparam the member's key.
                const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
                if (item.notifyId == CATEGORY_NOTIFY_SELECTED)
                    Select(item.itemCode, (uint32_t)item.wparam);
                else if (item.notifyId == CATEGORY_NOTIFY_NONE_SELECTED && m_selected &&
                         item.itemCode == m_selectedCategory)
                    ClearSelection(true);
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                if (const unsigned view = Child(m_frameId, 0))
                    Place(view, {0, 0}, {l.clientWidth, l.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    unsigned List() const { return IListOf(Child(m_frameId, 0)); }
    unsigned Category(uint32_t rank) const
    {
        return List() ? CtlFrameListGetItemFrameId(List(), rank) : 0;
    }

    // Visits the existing categories by rank, not in the order shown.
    template <typename Fn> void ForEach(Fn fn)
    {
        const unsigned list = List();
        for (uint32_t rank = 0; list && rank < GUILD_RANKS; ++rank)
            if (const unsigned c = CtlFrameListGetItemFrameId(list, rank))
                fn(c);
    }

    unsigned CreateCategory(uint32_t rank)
    {
        const unsigned list = List();
        if (!list)
            return 0;
        // The rank serves as the item code, by which Category finds the frame, and as the create
        // parameter.
        const unsigned c =
            CtlFrameListCreateItem(list, 0, rank, CGuildMemberCategory::FrameProc, rank);
        FrameSendMsg(list, LIST_MSG_SORT_ONE, rank, 0);
        return c;
    }

    // Creates the rank's category on first use. A rank past the end is logged and left out, as it
    // would index past the tables by rank.
    void File(const GuildCliMember& m, bool header)
    {
        if (m.rank >= GUILD_RANKS)
        {
            LogMsg(LOG_ERROR, "Guild: member %u has rank %u, past the ranks; not listed", m.memberId, m.rank);
            return;
        }
        unsigned c = Category(m.rank);
        if (!c)
            c = CreateCategory(m.rank);
        if (c)
            FrameSendMsg(c, header ? 87 : 88, (uintptr_t)&m, 0);
    }

    // Does nothing for a category that does not exist or still has members, so it may be called
    // after any removal.
    void DropIfEmpty(uint32_t rank)
    {
        if (m_officer && (rank == GUILD_RANK_GUEST || rank == GUILD_RANK_INVITED))
            return;
        const unsigned c = Category(rank);
        uint32_t empty = 0;
        if (c)
            FrameSendMsg(c, 86, 0, (uintptr_t)&empty);
        if (c && empty)
            FrameSendMsg(List(), LIST_MSG_DESTROY, rank, 0);
    }

    // Goes through all ranks by key alone, because the record may already carry a new rank or be
    // gone. Stops at the first category that had the member.
    void Remove(uint32_t key)
    {
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank)
        {
            const unsigned c = Category(rank);
            uint32_t removed = 0;
            if (c)
                FrameSendMsg(c, 90, key, (uintptr_t)&removed);
            if (removed)
            {
                DropIfEmpty(rank);
                return;
            }
        }
    }

    // One member selected in the whole list: a selection in another category clears the one
    // before; the page hears of each change.
    void Select(uint32_t category, uint32_t key)
    {
        const bool had = m_selected;
        const uint32_t before = m_selectedCategory;
        // The new selection is stored before the old category is cleared. If that category then
        // reports that none is selected, its code no longer matches m_selectedCategory and the
        // report is ignored.
        m_selected = true;
        m_selectedCategory = category;
        m_selectedKey = key;
        if (had && before != category)
            if (const unsigned c = Category(before))
                FrameSendMsg(c, CATEGORY_MSG_CLEAR_SELECTION, 0, 0);
        FrameNotifyParent(m_frameId, MEMBERS_NOTIFY_SELECTION, (uintptr_t)GuildCliGetRosterMember(key), 0);
    }

    void ClearSelection(bool notify)
    {
        if (!m_selected)
            return;
        // Reset first, so that a report caused by the clearing finds nothing selected and does not
        // come back here.
        m_selected = false;
        if (const unsigned c = Category(m_selectedCategory))
            FrameSendMsg(c, CATEGORY_MSG_CLEAR_SELECTION, 0, 0);
        if (notify)
            FrameNotifyParent(m_frameId, MEMBERS_NOTIFY_SELECTION, 0, 0);
    }

    bool m_officer = false;
    bool m_selected = false;
    // This and the key mean something only while m_selected is true.
    uint32_t m_selectedCategory = 0;
    uint32_t m_selectedKey = 0;
};

// ---- Roster page ------------------------------------------------------------------------------

class CGuildRoster : public CtlInstance<CGuildRoster>
{
public:
    // The page links the guild client's messages to the member list and shows the tabard. It fills
    // the list once here and from then on passes single changes, so the children have to exist
    // before the messages are registered.
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, 0, GUILD_ROSTER_CHILD_MEMBERS, CGuildMemberList::FrameProc, 0,
                    u"Members");
        FrameCreate(m_frameId, 0x6000, GUILD_ROSTER_CHILD_TABARD, UiTabardProc, 0, u"Tabard");
        FrameApplyForm(m_frameId, u"GuildRoster");
        const unsigned list = Members();
        unsigned cursor = 0;
        // Filled with 85, which leaves the headers alone, then 86 writes each header once instead
        // of once a member.
        while (const GuildCliMember* m = GuildCliMemberIterate(&cursor))
            FrameSendMsg(list, 85, (uintptr_t)m, 0);
        FrameSendMsg(list, 86, 0, 0);
        // Comes after the members, so only guest and invited categories still missing are created,
        // and for a non-officer only empty ones are dropped.
        FrameSendMsg(list, 90, OfficerMode(), 0);
        UpdateTabard();
        for (uint32_t msg : {GUILD_MSG_MEMBER_ADDED, GUILD_MSG_MEMBER_REMOVED,
                             GUILD_MSG_MEMBER_UPDATED, GUILD_MSG_RANK, GUILD_MSG_FULL_INFO})
            FrameRegisterMsg(m_frameId, msg);
        FrameSetTimer(m_frameId, TIMER_REFRESH, REFRESH_SECONDS);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case FRAME_MSG_TIMER:
                FrameSendMsg(Members(), 92, 0, 0);
                FrameSetTimer(m_frameId, TIMER_REFRESH, REFRESH_SECONDS);
                break;
            // The first word is the member's record for added and updated, but the key for
            // removed, so the three cannot share a handler.
            case GUILD_MSG_MEMBER_ADDED:
                if (words && words[0])
                    FrameSendMsg(Members(), 84, words[0], 0);
                break;
            case GUILD_MSG_MEMBER_REMOVED:
                if (words)
                    FrameSendMsg(Members(), 87, words[0], 0);
                break;
            case GUILD_MSG_MEMBER_UPDATED:
                if (words && words[0])
                    FrameSendMsg(Members(), 88, words[0], 0);
                break;
            case GUILD_MSG_RANK:
                FrameSendMsg(Members(), 90, OfficerMode(), 0);
                break;
            case GUILD_MSG_FULL_INFO:
                // Other guilds' information is ignored; only the player's own tabard is shown
                // here.
                if (words && words[0] == GuildCliGetPlayerGuildId())
                    UpdateTabard();
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const unsigned tabard = Child(m_frameId, GUILD_ROSTER_CHILD_TABARD);
                // Stays 0 with the tabard hidden, which gives the members the full width.
                float left = 0;
                if (tabard && FrameIsShown(tabard))
                {
                    // At width 600 the column is 72: the tabard gets 64 by at most 128 and the
                    // members start at 72 with 528. Below 216 the column shrinks to a third, so
                    // 150 gives 50 and a tabard 42 wide.
                    left = std::min(72.0f, l.clientWidth / 3);
                    PlaceTop(tabard, l.clientHeight, 0, 0, left - 8,
                             std::min(l.clientHeight, 2 * (left - 8)));
                }
                if (const unsigned members = Members())
                    Place(members, {left, 0},
                                 {std::max(l.clientWidth - left, 0.0f), l.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    unsigned Members() const { return Child(m_frameId, GUILD_ROSTER_CHILD_MEMBERS); }
    // An observer never counts as an officer, whatever the rank.
    static uintptr_t OfficerMode() { return !Observing() && PlayerRank() >= GUILD_RANK_OFFICER; }

    // Without an emblem the tabard is hidden rather than drawn empty. The layout is requested each
    // time, since the members' width depends on whether it is shown.
    void UpdateTabard()
    {
        const unsigned view = Child(m_frameId, GUILD_ROSTER_CHILD_TABARD);
        const uint32_t* emblem = GuildCliGetGuildEmblem(GuildCliGetPlayerGuildId());
        if (emblem)
        {
            // Zeroed first, so fields beyond the copied emblem words are defined; the assertion
            // below keeps the copy within the structure.
            CompositeTabard tabard = {};
            static_assert(sizeof(tabard) >= sizeof(uint32_t) * GUILD_EMBLEM_WORDS);
            memcpy(&tabard, emblem, sizeof(uint32_t) * GUILD_EMBLEM_WORDS);
            const UiTabardRequest request = {0, &tabard};
            FrameSendMsg(view, UI_TABARD_MSG_SET, (uintptr_t)&request, 0);
        }
        Show(view, emblem != nullptr);
        FrameRequestLayout(m_frameId);
    }
};

} // namespace

uintptr_t GuildRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildRoster::FrameProc(hdr, wparam, lparam);
}

// Derives the row's menu button from the drop menu's button by naming that as its base, and
// replaces its look and size. Messages not handled here go on through FrameDefProc.
uintptr_t GuildMemberMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlDropMenuButtonProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // The list belongs to the class, so it must be created only once between set-up and
            // shutdown.
            ASSERT_TEXT(!s_memberMenuImageList, "!s_backgroundImageList");
            s_memberMenuImageList = UiImageListCreate(
                GUILD_MEMBER_MENU_ART, 0, UI_ART_OP, 18,
                {(unsigned)MENU_BUTTON_WIDTH, (unsigned)MENU_BUTTON_HEIGHT}, {64, 32}, 3);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_memberMenuImageList, "s_backgroundImageList");
            HandleClose(s_memberMenuImageList);
            // Cleared so that setting the class up again passes the assertion above.
            s_memberMenuImageList = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            // The face (elements 1 and 2) is the one image; no value, no highlight.
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Image 0 is the enabled face, 2 the disabled one. UpdateEnabled disables the menu,
            // not this button, so the whole parent chain is asked. Other elements draw nothing, as
            // the base is not called.
            if (e.element == 1 || e.element == 2)
                UiAddImage(hdr.frameId, e.rect, s_memberMenuImageList,
                           FrameIsEnabledInTree(hdr.frameId) ? 0 : 2, e.layer);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            ((FrameMsgMeasure*)wparam)->result = {MENU_BUTTON_WIDTH, MENU_BUTTON_HEIGHT};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Each line has a fixed index and stays empty when it does not apply, which the tip takes as
// hidden. False means that the member is gone and all lines are empty.
bool GuildMemberTipLines(uint32_t memberKey, uint32_t nowMs, TArray<uint16_t> (&lines)[GUILD_MEMBER_TIP_LINES])
{
    // Cleared before any return, so no text from an earlier call is left in a line that is
    // skipped.
    for (TArray<uint16_t>& line : lines)
        line.Clear();
    const GuildCliMember* m = GuildCliGetRosterMember(memberKey);
    if (!m)
        return false;
    char16_t display[GUILD_PLAYER_NAME_CHARS + 1], name[GUILD_PLAYER_NAME_CHARS + 1],
        third[GUILD_PLAYER_NAME_CHARS + 1], text[GUILD_TEXT_CHARS + 1];
    GuildLiteral(display, m->displayName);
    GuildLiteral(name, m->name);
    GuildLiteral(third, m->secondName);
    GuildLiteral(text, m->text);
    TextAppendCodedInto(&lines[0], TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, display, 0));
    // The name gets its own line only where it differs from the display name; otherwise the tip
    // would show it twice.
    if (StrCmp(name, display))
        TextAppendCodedInto(&lines[1], TextEncodeStringArgs(559, TEXT_PARAM_LITERAL_FIRST, name, 0));
    // The date is encoded on its own first, because it goes into the line as a coded argument.
    TArray<uint16_t> date;
    TextAppendCodedInto(&date, ConstTimeFormatDate(GuildPackedDateToFileTime(m->valueB), 0));
    TextAppendCodedInto(&lines[2], TextEncodeStringArgs(m->rank <= GUILD_RANK_INVITED ? 553 : 554,
                                                        TEXT_PARAM_CODED_FIRST, date.Ptr(), 0));
    TextAppendCodedInto(&lines[3], TextEncodeStringArgs(555, TEXT_PARAM_LITERAL_FIRST, third, 0));
    // Ranks below member end here with at most four lines, without the member's text and state.
    if (m->rank < GUILD_RANK_MEMBER)
        return true;
    if (text[0])
        TextAppendCodedInto(&lines[4], TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0));
    TArray<uint16_t> state;
    TextAppendCodedInto(&state, TextEncodeString(GuildMemberStatusText(m->valueC)));
    // With valueA at 0 there is no time to reckon from, so the state stands alone; otherwise the
    // elapsed time is added as a second coded argument.
    if (m->valueA)
    {
        TArray<uint16_t> elapsed;
        TextAppendCodedInto(&elapsed, ConstTimeFormatElapsed(GuildMemberOfflineSeconds(*m, nowMs)));
        TextAppendCodedInto(&lines[5], TextEncodeStringArgs(38395, TEXT_PARAM_CODED_FIRST, state.Ptr(),
                                                            TEXT_PARAM_CODED_FIRST + 1, elapsed.Ptr(), 0));
    }
    else
        TextAppendCodedInto(&lines[5], TextEncodeStringArgs(557, TEXT_PARAM_CODED_FIRST, state.Ptr(), 0));
    return true;
}

// Each row hands this procedure to FrameSetTip together with its key, which the tip reads when it
// is created.
uintptr_t GuildMemberTipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildMemberTip::FrameProc(hdr, wparam, lparam);
}
