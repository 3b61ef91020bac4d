// The friends window: window, content, own-status row, groups and entries.
#include "Vy/Ui/GameWindows/GmFriends.h"

#include "Vy/Ui/GameWindows/GmWindowsText.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/GmName.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Hud/HudCharAction.h"

#include <algorithm>

namespace
{

// Builds the friends window as nested frames: the window holds either the content or a login
// prompt, the content's page lists the status row and the groups, and each group lists its header,
// add boxes and entries. The friend client's messages arrive at the content, which passes them
// down to the groups as group messages. The player's choices travel the other way as
// notifications, from entry to group and, for typed names, on to the content, and end in calls to
// the friend client. Which groups are expanded is kept outside the frames and so survives closing
// the window.
constexpr uint32_t FRIENDS_FLAG_ADD_FRIEND = 0x40;
constexpr uint32_t FRIENDS_FLAG_ADD_IGNORE = 0x80;
// Bit n allows the entry action numbered n. Group 0 has 0x6D: bits 0, 2, 3 and 5 for whisper,
// remove, ignore and rename, plus 0x40 for the add-friend box. Group 2 has 0xB2: bits 1, 4 and 5
// for make friend, remove ignored and rename, plus 0x80 for its own box.
constexpr uint32_t FRIENDS_FLAG_ACTIONS = 0x3F;
constexpr uint32_t FRIENDS_COLOR_ONLINE = 0xFFFFEAB8;
constexpr uint32_t FRIENDS_COLOR_OFFLINE = 0xFFA0A0A0;
constexpr uint32_t FRIENDS_COLOR_OTHER = 0xFFF0F0F0;
constexpr uint32_t FRIENDS_COLOR_HOVER = 0xFFFFF5DF;
constexpr uint32_t FRIENDS_CONTENT_STYLES = 0x80;
constexpr uint32_t FRIENDS_VIEW_STYLES = 0x20080;
constexpr uint32_t FRIENDS_EDIT_STYLES = 0x92E000;
constexpr uint32_t FRIENDS_TEXT_STYLES = 0xA0000;
constexpr uint32_t FRIENDS_TEXT_STYLES_WHISPER = 0xA0000;
constexpr uint32_t FRIENDS_TEXT_STYLES_PLAIN = 0xA0002;
constexpr uint32_t FRIENDS_TEXT_EFFECTS = 16;
constexpr int32_t FRIENDS_NAME_TEXT_STYLE = 8; // the player's own name over the groups
constexpr uint32_t TEXT_MSG_EFFECTS = 89;
constexpr uint32_t EDIT_MSG_HINT = 90;
constexpr uint32_t HEADER_MSG_SET_OPEN = 86;
constexpr uint32_t LIST_MSG_SORT_HANDLER = 98;
constexpr uint32_t NOTIFY_CHOSEN = 7;
constexpr uint32_t DROP_LIST_MSG_SELECT = 95;
constexpr unsigned FRIENDS_NAME_CHARS = FRIEND_NAME_CHARS;

// Group table: flags and title.
constexpr uint32_t s_groupFlags[FRIENDS_GROUPS] = {0x6D, 0x2C, 0xB2, 0x0B, 0x0B};
// Status rows: the status of each row, and the row of each status.
constexpr uint32_t s_rowStatus[FRIEND_STATUSES] = {1, 3, 2, 0};
// The inverse of the table above, so the two must change together: status 3 is in row 1, and row 1
// holds status 3.
constexpr uint32_t s_statusRow[FRIEND_STATUSES] = {3, 0, 2, 1};

// One bit per group, all five set at first. Groups read it when they are created and change it
// when their header is clicked.
uint32_t s_openGroups = FRIENDS_OPEN_GROUPS_ALL;
// Counts live friends windows, so that creating a second one trips an assertion.
unsigned s_instanceCount = 0;

bool IRealLoggedIn()
{
    return NetGameClientIsLoggedIn() != 0;
}

const char16_t* IRealPlayerName()
{
    return MissionCliGetPlayerName();
}

int IRealTerritory()
{
    return (int)NetGameClientGetTerritory();
}

constexpr GmWindowsWorld s_realWorld = {IRealLoggedIn, IRealPlayerName, IRealTerritory};
// Null means the real functions are used; see GmWindowsWorldGet.
const GmWindowsWorld* s_world = nullptr;

// The record of a friend id, or null when it has none (the client asserts on unknown ids).
const FriendEntry* IRecordById(uint32_t friendId)
{
    // A plain walk over all records from cursor 0, so the cost grows with the list on every call.
    unsigned cursor = 0;
    while (const FriendEntry* record = FriendIterate(&cursor))
        if (record->friendId == friendId)
            return record;
    return nullptr;
}

unsigned IChild(unsigned frame, uint32_t code)
{
    // Frame 0 stands for no frame, which lets lookups be chained without a test at each step.
    return frame ? FrameGetChild(frame, code) : 0;
}

// The page of the content's view: the frame list of the status row and the groups.
unsigned IContentList(unsigned content)
{
    // Yields 0 when the view is not there, and the callers pass that on as "no group".
    const unsigned view = IChild(content, FRIENDS_CONTENT_CHILD_VIEW);
    return view ? CtlViewGetPageFrame(view) : 0;
}

unsigned IGroupItem(unsigned content, unsigned group)
{
    const unsigned list = IContentList(content);
    // Group g sits under item code 2 + g, so group 3 is item 5. OnNotify in the content turns the
    // codes back into categories.
    return list ? CtlFrameListGetItemFrameId(list, FRIENDS_ITEM_GROUP_FIRST + group) : 0;
}

void ISendGroups(unsigned content, uint32_t msg, uintptr_t wparam, uint32_t onlyFlags)
{
    // A filter of 0 reaches every group. Otherwise one shared bit is enough: both add flags
    // together select groups 0 and 2, the only ones with a box.
    for (unsigned g = 0; g < FRIENDS_GROUPS; ++g)
        if (!onlyFlags || (s_groupFlags[g] & onlyFlags))
            if (const unsigned group = IGroupItem(content, g))
                FrameSendMsg(group, msg, wparam, 0);
}

// ---- Window -----------------------------------------------------------------------------------

void ICreateContentOrReauth(unsigned window, bool loggedIn)
{
    // Exactly one of the two children is created, under its own child code, so the layout can look
    // for either.
    if (loggedIn)
        FrameCreate(window, FRIENDS_CONTENT_STYLES, FRIENDS_CHILD_CONTENT, GmFriendsContentProc, 0, nullptr);
    else
        UiReauthHostCreate(window, FRIENDS_CHILD_REAUTH);
}

class CFriendsWindow : public CtlInstance<CFriendsWindow>
{
public:
    void OnCreate(uintptr_t)
    {
        // The first window takes the count from 0 to 1; a second one finds it at 1 and asserts.
        ASSERT_TEXT(!s_instanceCount++, "!s_instanceCount++");
        ICreateContentOrReauth(m_frameId, GmWindowsWorldGet().loggedIn());
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAME_EVENT);
    }

    void OnDestroy() { ASSERT_TEXT(!--s_instanceCount, "!--s_instanceCount"); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_GAME_EVENT && wparam)
        {
            const GmGameEvent& e = *(const GmGameEvent*)wparam;
            if (e.event == GM_GAME_EVENT_PLAY_ALLOWED)
            {
                // The old child goes first, whichever it was, because the login state may have
                // changed either way. The event's data word then picks the new child.
                FrameDestroyChildren(m_frameId);
                ICreateContentOrReauth(m_frameId, e.data0 != 0);
            }
        }
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            // Only one of these exists at a time; the missing one is skipped and the other fills
            // the client area.
            for (uint32_t code : {FRIENDS_CHILD_CONTENT, FRIENDS_CHILD_REAUTH})
                if (const unsigned child = IChild(m_frameId, code))
                    FrameSetRect(child, {0, 0}, {l.clientWidth, l.clientHeight});
        }
        return false;
    }
};

// ---- Content ----------------------------------------------------------------------------------

class CFriendsContent : public CtlInstance<CFriendsContent>
{
public:
    void OnCreate(uintptr_t)
    {
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, FRIENDS_VIEW_STYLES, FRIENDS_CONTENT_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page,
                    nullptr);
        const unsigned list = IContentList(m_frameId);
        ASSERT_TEXT(list, "friendList");
        // The status row and the groups must exist before the records are walked below, since
        // AddEntry finds a group through its item in this list.
        CtlFrameListCreateItem(list, 0, FRIENDS_ITEM_STATUS_ROW, GmFriendsStatusRowProc, 0);
        for (unsigned g = 0; g < FRIENDS_GROUPS; ++g)
            CtlFrameListCreateItem(list, 0, FRIENDS_ITEM_GROUP_FIRST + g, GmFriendsGroupProc, g);
        // The client's messages only report later changes, so the records already known are added
        // here by hand.
        unsigned cursor = 0;
        while (const FriendEntry* record = FriendIterate(&cursor))
            AddEntry(*record);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAME_EVENT);
        // Needs the add boxes to be there, and closes them at once if a list is already full.
        ApplyLimits();
        for (uint32_t msg : {(uint32_t)FRIEND_MSG_ADDED, (uint32_t)FRIEND_MSG_REFUSED, (uint32_t)FRIEND_MSG_REMOVED,
                             (uint32_t)FRIEND_MSG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // The friend messages carry an array of words. Word 0 is a record pointer for added and
        // changed, and a friend id for removed.
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case FRIEND_MSG_ADDED:
                if (words && words[0])
                    AddEntry(*(const FriendEntry*)words[0]);
                ResetAndLimit();
                break;
            case FRIEND_MSG_REFUSED:
                // With 0 as the parameter the box becomes usable again but its text is not touched
                // by the reset.
                ISendGroups(m_frameId, FRIENDS_GROUP_MSG_RESET_ADD, 0, FRIENDS_FLAG_ADD_FRIEND | FRIENDS_FLAG_ADD_IGNORE);
                ApplyLimits();
                break;
            case FRIEND_MSG_REMOVED:
                // Goes to every group, because an id alone does not tell which one lists the
                // friend. Groups without that entry ignore it.
                if (words)
                    ISendGroups(m_frameId, FRIENDS_GROUP_MSG_REMOVE, words[0], 0);
                ResetAndLimit();
                break;
            case FRIEND_MSG_CHANGED:
                if (words && words[0])
                {
                    const FriendEntry& record = *(const FriendEntry*)words[0];
                    // The record already holds its new state, so the old group is unknown and all
                    // are told to drop the entry. The add that follows builds a fresh one with
                    // current names, colour and status. Without the removal a friend who stays in
                    // the same group would keep the old entry, since a group skips ids it already
                    // lists.
                    ISendGroups(m_frameId, FRIENDS_GROUP_MSG_REMOVE, record.friendId, 0);
                    AddEntry(record);
                }
                ResetAndLimit();
                break;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                if (const unsigned view = IChild(m_frameId, FRIENDS_CONTENT_CHILD_VIEW))
                    FrameSetRect(view, {0, 0}, {l.clientWidth, l.clientHeight});
                break;
            }
            default: break;
        }
        return false;
    }

private:
    void AddEntry(const FriendEntry& record)
    {
        const unsigned group = GmFriendsGroupOf(record);
        // A record with an unlisted category gets no entry at all.
        if (group >= FRIENDS_GROUPS)
            return;
        if (const unsigned item = IGroupItem(m_frameId, group))
            FrameSendMsg(item, FRIENDS_GROUP_MSG_ADD, (uintptr_t)&record, 0);
    }

    // The add boxes emptied and usable again, then held to the limits: a reset after the limits
    // would make a full list's box usable.
    void ResetAndLimit()
    {
        ISendGroups(m_frameId, FRIENDS_GROUP_MSG_RESET_ADD, 1, FRIENDS_FLAG_ADD_FRIEND | FRIENDS_FLAG_ADD_IGNORE);
        ApplyLimits();
    }

    void ApplyLimits()
    {
        // Category 1 covers groups 0 and 1 together, so friends on line and off line count towards
        // the same limit. With 99 friends the box is usable, with 100 it is not.
        ISendGroups(m_frameId, FRIENDS_GROUP_MSG_ENABLE_ADD, FriendGetCategoryCount(1) < FRIENDS_LIMIT_FRIENDS,
                    FRIENDS_FLAG_ADD_FRIEND);
        ISendGroups(m_frameId, FRIENDS_GROUP_MSG_ENABLE_ADD, FriendGetCategoryCount(2) < FRIENDS_LIMIT_IGNORED,
                    FRIENDS_FLAG_ADD_IGNORE);
    }

    // A group's add box asks for a name: an existing record of that friend name changes its
    // category, any other name is added.
    void OnNotify(const FrameNotifyMsg& n)
    {
        // Here the notification comes from the view; what the player did is wrapped inside its
        // parameter.
        if (n.childCode != FRIENDS_CONTENT_CHILD_VIEW || n.notifyId != NOTIFY_CHOSEN || !n.wparam)
            return;
        // The page's list passes its items' notifications on.
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        // The status row has item code 1 and falls out here, as does anything past the last group.
        if (item.itemCode < FRIENDS_ITEM_GROUP_FIRST || item.itemCode >= FRIENDS_ITEM_GROUP_FIRST + FRIENDS_GROUPS ||
            item.notifyId != NOTIFY_CHOSEN || !item.wparam)
            return;
        // The way back from item code to category: items 2 and 3, the two friend groups, give 1;
        // item 4 gives 2, item 5 gives 3 and item 6 gives 4.
        const uint32_t category = item.itemCode <= FRIENDS_ITEM_GROUP_FIRST + 1 ? 1 : item.itemCode - 2;
        const char16_t* name = (const char16_t*)item.wparam;
        // Someone already on a list is moved, so typing an ignored player's name into the friend
        // box makes that record a friend instead of adding a second one. For a new record the
        // typed name serves as both name arguments.
        if (const FriendEntry* record = FriendFindByName(name))
            FriendSetCategory(record->friendId, category);
        else
            FriendAdd(name, name, category);
    }
};

// ---- Own-status row ---------------------------------------------------------------------------

class CFriendsStatusRow : public CtlInstance<CFriendsStatusRow>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned name = FrameCreate(m_frameId, FRIENDS_TEXT_STYLES, FRIENDS_STATUS_CHILD_NAME, CtlTextProc, 0,
                                          u"CharName");
        const char16_t* player = GmWindowsWorldGet().playerName();
        // The player's name may be null, in which case the line stays empty.
        CtlTextSetText(name, player ? player : u"");
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, FRIENDS_COLOR_ONLINE, 0);
        FrameSendMsg(name, TEXT_MSG_EFFECTS, FRIENDS_TEXT_EFFECTS, 0);
        FrameSetTextStyle(name, FRIENDS_NAME_TEXT_STYLE);
        const unsigned label = FrameCreate(m_frameId, FRIENDS_TEXT_STYLES, FRIENDS_STATUS_CHILD_LABEL, CtlTextProc, 0,
                                           u"StatusLabel");
        CtlTextSetCodedText(label, TextEncodeString(GM_TEXT_FRIENDS_STATUS_CAPTION));
        const unsigned list =
            FrameCreate(m_frameId, 0, FRIENDS_STATUS_CHILD_LIST, UiCtlDropListFrameProc, 0, u"StatusList");
        // Each item carries its row number as its value, while its text follows the status in that
        // row. Row 0 therefore shows the text of status 1.
        for (unsigned row = 0; row < FRIEND_STATUSES; ++row)
            CtlDropListAddItem(list, TextEncodeString(GM_TEXT_FRIENDS_STATUS_FIRST + s_rowStatus[row]), row);
        const uint32_t status = FriendGetPlayerStatus();
        // A status outside the table selects no row here instead of reading past the array.
        if (status < FRIEND_STATUSES)
            FrameSendMsg(list, DROP_LIST_MSG_SELECT, s_statusRow[status], 0);
        FrameApplyForm(m_frameId, u"FriendsListStatus");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // The value is a row number, not a status. It is checked against the table size before
            // it is used as an index.
            if (n.childCode == FRIENDS_STATUS_CHILD_LIST && n.notifyId == NOTIFY_CHOSEN && n.wparam < FRIEND_STATUSES)
                FriendSetPlayerStatus(s_rowStatus[n.wparam]);
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // A size that is already in the result stands; otherwise the row takes the available width
        // and a height of 28.
        if (msg->result.x <= 0 || msg->result.y <= 0)
            msg->result = {msg->availableWidth, 28};
    }
};

// ---- Group ------------------------------------------------------------------------------------

class CFriendsGroup : public CtlInstance<CFriendsGroup>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The create parameter is the group number itself, and it indexes the flag table two lines
        // down.
        ASSERT(createParam < FRIENDS_GROUPS);
        m_group = (unsigned)createParam;
        const uint32_t flags = s_groupFlags[m_group];
        const unsigned list = FrameCreate(m_frameId, 0, FRIENDS_GROUP_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        ASSERT_TEXT(list, "groupFrame");
        const unsigned header = CtlFrameListCreateItem(list, 0, FRIENDS_GROUP_ITEM_HEADER, UiCtlGroupHeaderFrameProc,
                                                       (uintptr_t)TextEncodeString(GM_TEXT_FRIENDS_GROUP_FIRST + m_group));
        // The header starts in the remembered state, so a reopened window looks as it was left.
        FrameSendMsg(header, HEADER_MSG_SET_OPEN, IsOpen() ? 1 : 0, 0);
        if (flags & FRIENDS_FLAG_ADD_FRIEND)
            AddBox(list, FRIENDS_GROUP_ITEM_ADD_FRIEND, GM_TEXT_FRIENDS_ADD_FRIEND);
        if (flags & FRIENDS_FLAG_ADD_IGNORE)
            AddBox(list, FRIENDS_GROUP_ITEM_ADD_IGNORE, GM_TEXT_FRIENDS_ADD_IGNORE);
        const unsigned entries = CtlFrameListCreateItem(list, 0, FRIENDS_GROUP_ITEM_ENTRIES, CtlFrameListProc, 0);
        // Set while the list is still empty, so the order applies from the first entry on.
        FrameSendMsg(entries, LIST_MSG_SORT_HANDLER, (uintptr_t)GmFriendsEntryCompare, 0);
        ShowItems();
        // A new group has no entries yet. Groups without an add box are hidden here and come back
        // with their first entry.
        ShowGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRIENDS_GROUP_MSG_ADD:
                if (wparam)
                {
                    const FriendEntry& record = *(const FriendEntry*)wparam;
                    const unsigned entries = Item(FRIENDS_GROUP_ITEM_ENTRIES);
                    ASSERT_TEXT(entries, "listFrame");
                    // The friend id is the item code, so a second add of the same friend finds the
                    // first entry and creates nothing.
                    if (!CtlFrameListGetItemFrameId(entries, record.friendId))
                        CtlFrameListCreateItem(entries, 0, record.friendId, GmFriendsEntryProc, (uintptr_t)&record);
                    ShowGroup();
                }
                break;
            case FRIENDS_GROUP_MSG_ENABLE_ADD:
                // A group has one of these boxes at most. The lookup gives 0 for the missing one,
                // which is skipped.
                for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORE})
                    if (const unsigned box = Item(code))
                        FrameEnable(box, wparam != 0);
                ShowItems();
                ShowGroup();
                break;
            case FRIENDS_GROUP_MSG_REMOVE:
            {
                const unsigned entries = Item(FRIENDS_GROUP_ITEM_ENTRIES);
                // Removals are sent to all groups, so an id that is not listed here is normal.
                if (entries && CtlFrameListGetItemFrameId(entries, (uint32_t)wparam))
                {
                    FrameSendMsg(entries, 86, wparam, 0);
                    ShowGroup();
                }
                break;
            }
            case FRIENDS_GROUP_MSG_RESET_ADD:
                for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORE})
                    if (const unsigned box = Item(code))
                    {
                        // This enables the box whatever the limits are, so the sender has to apply
                        // the limits afterwards.
                        FrameEnable(box, true);
                        if (wparam)
                        {
                            CtlEditSetText(box, u"");
                            // An emptied box gives up the keyboard focus, but a focus held by any
                            // other frame is left alone.
                            if (FrameGetFocus() == box)
                                FrameSetFocus(0);
                        }
                    }
                ShowItems();
                ShowGroup();
                break;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                if (const unsigned list = IChild(m_frameId, FRIENDS_GROUP_CHILD_LIST))
                    FrameSetRect(list, {0, 0}, {l.clientWidth, l.clientHeight});
                break;
            }
            default: break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        if (const unsigned list = IChild(m_frameId, FRIENDS_GROUP_CHILD_LIST))
            msg->result = FrameMeasure(list, {msg->availableWidth, msg->availableHeight});
    }

private:
    // With the word at 0x1D, binary 11101, group 1 is closed and the other four are open.
    bool IsOpen() const { return (s_openGroups >> m_group) & 1; }

    unsigned Item(uint32_t code) const
    {
        const unsigned list = IChild(m_frameId, FRIENDS_GROUP_CHILD_LIST);
        return list ? CtlFrameListGetItemFrameId(list, code) : 0;
    }

    void AddBox(unsigned list, uint32_t code, uint32_t prompt)
    {
        const unsigned box = CtlFrameListCreateItem(list, FRIENDS_EDIT_STYLES, code, UiCtlEditFrameProc, 0);
        FrameSendMsg(box, EDIT_MSG_HINT, (uintptr_t)TextEncodeString(prompt), 0);
        // The limit matches the buffer OnAddBox reads into: the name's characters plus the
        // terminator.
        FrameSendMsg(box, 88, FRIENDS_NAME_CHARS + 1, 0);
    }

    // Every item but the header shows while it is enabled and the group is open: a disabled add
    // box is hidden.
    void ShowItems()
    {
        const unsigned list = IChild(m_frameId, FRIENDS_GROUP_CHILD_LIST);
        if (!list)
            return;
        // The entries list is not disabled by this class, so in practice it follows the open state
        // alone, while a box also needs to be enabled.
        for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORE, FRIENDS_GROUP_ITEM_ENTRIES})
            if (const unsigned item = CtlFrameListGetItemFrameId(list, code))
                CtlFrameListShowItem(list, code, FrameIsEnabled(item) && IsOpen());
    }

    // The group shows while it has entries or a usable add box.
    void ShowGroup()
    {
        bool show = false;
        if (const unsigned entries = Item(FRIENDS_GROUP_ITEM_ENTRIES))
        {
            // Starts as empty, so a list that leaves the answer unwritten does not keep the group
            // visible.
            uint32_t empty = 1;
            FrameSendMsg(entries, 91, 0, (uintptr_t)&empty);
            show = !empty;
        }
        // Asks for enabled, not for shown: a collapsed group hides its box, yet its header must
        // stay so that it can be opened again.
        for (uint32_t code : {FRIENDS_GROUP_ITEM_ADD_FRIEND, FRIENDS_GROUP_ITEM_ADD_IGNORE})
            if (const unsigned box = Item(code))
                show |= FrameIsEnabled(box);
        // The parent list is only told about a real change. The group's child code is its item
        // code in that list.
        if (FrameIsShown(m_frameId) != show)
        {
            const unsigned parent = FrameGetParent(m_frameId);
            CtlFrameListShowItem(parent, FrameGetChildCode(m_frameId), show);
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The outer notification only says that an item of the list reported something. What
        // happened is in the item's own notification code, read below.
        if (n.childCode != FRIENDS_GROUP_CHILD_LIST || n.notifyId != NOTIFY_CHOSEN || !n.wparam)
            return;
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        switch (item.itemCode)
        {
            case FRIENDS_GROUP_ITEM_ADD_FRIEND:
            case FRIENDS_GROUP_ITEM_ADD_IGNORE: OnAddBox(item); break;
            case FRIENDS_GROUP_ITEM_ENTRIES:
                // Entries are wrapped once more: the inner list reports the entry's notification,
                // with the friend id as item code and the action number as parameter. That number
                // is not tested against zero, since 0 is the whisper action.
                if (item.notifyId == NOTIFY_CHOSEN && item.wparam)
                {
                    const CtlFrameListNotify& entry = *(const CtlFrameListNotify*)item.wparam;
                    if (entry.notifyId == NOTIFY_CHOSEN)
                        OnAction(entry.itemCode, (unsigned)entry.wparam);
                }
                break;
            case FRIENDS_GROUP_ITEM_HEADER:
                if (item.notifyId == NOTIFY_CHOSEN)
                {
                    if (item.wparam)
                        s_openGroups |= 1u << m_group;
                    else
                        s_openGroups &= ~(1u << m_group);
                    // Opening or closing only affects the items. Whether the group itself shows
                    // does not depend on it.
                    ShowItems();
                }
                break;
            default: break;
        }
    }

    void OnAddBox(const CtlFrameListNotify& item)
    {
        const unsigned box = item.itemFrame;
        switch (item.notifyId)
        {
            case CTL_EDIT_NOTIFY_ENTER:
            {
                char16_t name[FRIENDS_NAME_CHARS + 1] = {};
                CtlEditGetText(box, name, FRIENDS_NAME_CHARS + 1);
                // Enter in an empty box does nothing, and the box stays usable.
                if (!name[0])
                    break;
                // A name of fewer than two letters is no name: the box keeps it for mending.
                if (GmNameNormalize(name) != 0 || !name[0])
                {
                    LogMsg(LOG_DEBUG, "Friends: \"%s\" is too short to be a name", name);
                    break;
                }
                // The name is a local buffer, so whoever handles the notification must be done
                // with the pointer when it returns.
                FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, (uintptr_t)name, 0);
                // The handlers run by the notification may have destroyed the box, so it is
                // checked before it is touched. It then stays disabled until the content sends a
                // reset after an added, refused, removed or changed message, which prevents a
                // second request in the meantime.
                if (FrameIsValid(box))
                {
                    FrameEnable(box, false);
                    FrameClearContent(box);
                }
                break;
            }
            case CTL_EDIT_NOTIFY_ESCAPE:
                CtlEditSetText(box, u"");
                if (FrameGetFocus() == box)
                    FrameSetFocus(0);
                break;
            case CTL_EDIT_NOTIFY_TAB:
                // Tab leaves the box but keeps its text, unlike Escape.
                if (FrameGetFocus() == box)
                    FrameSetFocus(0);
                break;
            default: break;
        }
    }

    void OnAction(uint32_t friendId, unsigned action)
    {
        // Entries keep no record pointer, so the id is resolved at the moment of use.
        const FriendEntry* record = IRecordById(friendId);
        if (!record)
        {
            // The record went between the menu and the choice.
            LogMsg(LOG_ERROR, "Friends: no record %u for action %u", friendId, action);
            return;
        }
        switch (action)
        {
            case FRIENDS_ACTION_WHISPER:
                // A whisper goes to the character name, not to the friend name the entry is listed
                // under.
                FrameBroadcastMsg(UI_MSG_WHISPER_REQUEST, (uintptr_t)record->characterName, 0);
                break;
            case FRIENDS_ACTION_MAKE_FRIEND: FriendSetCategory(friendId, 1); break;
            case FRIENDS_ACTION_REMOVE:
            // The two remove actions differ in the menu only; both delete the record.
            case FRIENDS_ACTION_REMOVE_IGNORED: FriendRemove(friendId); break;
            case FRIENDS_ACTION_IGNORE: FriendSetCategory(friendId, 2); break;
            case FRIENDS_ACTION_RENAME:
                // One rename dialog per group: choosing rename again replaces the open one, as
                // both would use the same child code.
                if (const unsigned old = IChild(m_frameId, FRIENDS_GROUP_CHILD_RENAME))
                    FrameDestroy(old);
                // The dialog copies what it needs from the record while it is created.
                FrameCreate(m_frameId, 0x30, FRIENDS_GROUP_CHILD_RENAME, GmFriendRenameDlgProc, (uintptr_t)record,
                            nullptr);
                break;
            default: break;
        }
    }

    unsigned m_group = 0;
};

// ---- Entry ------------------------------------------------------------------------------------

class CFriendsEntry : public CtlInstance<CFriendsEntry>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const FriendEntry& record = *(const FriendEntry*)createParam;
        // Everything is worked out once from the record, which is not kept. A change reaches the
        // screen by the content removing this entry and adding a new one.
        m_group = GmFriendsGroupOf(record);
        const uint32_t flags = m_group < FRIENDS_GROUPS ? s_groupFlags[m_group] : 0;
        m_color = m_group == 0 ? FRIENDS_COLOR_ONLINE : m_group == 1 ? FRIENDS_COLOR_OFFLINE : FRIENDS_COLOR_OTHER;
        m_whisper = (flags & 1) != 0;

        char16_t friendName[FRIEND_NAME_CHARS + 1] = {};
        char16_t characterName[FRIEND_NAME_CHARS + 1] = {};
        StrCopy(friendName, record.friendName, FRIEND_NAME_CHARS + 1);
        StrCopy(characterName, record.characterName, FRIEND_NAME_CHARS + 1);
        // The character name is added for groups 0, 3 and 4, and only when it is known and differs
        // from the friend name. Off-line and ignored entries show the friend name alone.
        const bool twoNames = m_group != 1 && m_group != 2 && characterName[0] && StrCmp(characterName, friendName);

        // The action bits are cut from the group flags, so the menu never sees the add-box bits.
        const GmCharActionCreate action = {flags & FRIENDS_FLAG_ACTIONS, friendName};
        const unsigned button =
            FrameCreate(m_frameId, 0, FRIENDS_ENTRY_CHILD_ACTION, GmCharActionProc, (uintptr_t)&action, nullptr);
        ASSERT_TEXT(button, "actionButton");
        const unsigned name =
            FrameCreate(m_frameId, m_whisper ? FRIENDS_TEXT_STYLES_WHISPER : FRIENDS_TEXT_STYLES_PLAIN,
                        FRIENDS_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        ASSERT_TEXT(name, "nameText");
        // The record's value is taken as a map number in the same groups that may show two names;
        // 0 means no map to show.
        const uint32_t map = m_group != 1 && m_group != 2 ? record.value : 0;
        if (map >= MISSIONS)
            LogMsg(LOG_ERROR, "Friends: a friend is in map %u, past the table", map);
        // A number past the table is logged above and then treated like no map, so the entry still
        // appears with its names.
        const ConstMissionClientData* mapData = map && map < MISSIONS ? ConstMissionGetClientData(map) : nullptr;
        if (mapData)
        {
            // The names, then the map's name through the separator.
            TArray<uint16_t> names;
            TextAppendCodedInto(&names, twoNames ? TextEncodeStringArgs(GM_TEXT_FRIENDS_TWO_NAMES, TEXT_PARAM_LITERAL_FIRST,
                                                                        friendName, TEXT_PARAM_LITERAL_FIRST + 1,
                                                                        characterName, 0)
                                                 : TextEncodeStringArgs(GM_TEXT_PERSON_NAME, TEXT_PARAM_LITERAL_FIRST,
                                                                        friendName, 0));
            TArray<uint16_t> mapName;
            TextAppendCodedInto(&mapName, TextEncodeString(mapData->name));
            CtlTextSetCodedText(name, TextEncodeStringArgs(GM_TEXT_FRIENDS_MAP, TEXT_PARAM_CODED_FIRST, names.Ptr(),
                                                           TEXT_PARAM_CODED_FIRST + 1, mapName.Ptr(), 0));
        }
        else if (twoNames)
            CtlTextSetCodedText(name, TextEncodeStringArgs(GM_TEXT_FRIENDS_TWO_NAMES, TEXT_PARAM_LITERAL_FIRST,
                                                           friendName, TEXT_PARAM_LITERAL_FIRST + 1, characterName, 0));
        else
            CtlTextSetText(name, friendName);
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, m_color, 0);
        FrameSendMsg(name, TEXT_MSG_EFFECTS, FRIENDS_TEXT_EFFECTS, 0);
        // Only these two statuses get a label of their own. The others are told by group and
        // colour, and Layout copes with the missing child.
        if (record.status == 2 || record.status == 3)
        {
            const unsigned status =
                FrameCreate(m_frameId, FRIENDS_TEXT_STYLES, FRIENDS_ENTRY_CHILD_STATUS, CtlTextProc, 0, nullptr);
            CtlTextSetCodedText(status, TextEncodeString(GM_TEXT_FRIENDS_STATUS_FIRST + record.status));
            FrameSendMsg(status, CTLTEXT_MSG_SET_COLOR, FRIENDS_COLOR_OTHER, 0);
        }
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        const unsigned button = IChild(m_frameId, FRIENDS_ENTRY_CHILD_ACTION);
        const float h = button ? FrameMeasureUnbounded(button).y : 0;
        // As high as the action button, but never below 20, so that the text has room even without
        // one.
        msg->result = {msg->availableWidth, std::max(h, 20.0f)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            // The one message this handler answers itself: it writes the result and returns true,
            // even when there is no rectangle to fill. The rest go on with false.
            case 21:
                if (wparam)
                    *(Rect*)wparam = {0, 1, 0, 1};
                *result = 1;
                return true;
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // A double click with button 0 is sent as if whisper had been chosen in the menu.
                // Groups 1 and 2 lack that action bit, so there it does nothing.
                if (m.button == 0 && (m.flags & FRAME_MOUSE_FLAG_DOUBLE) && m_whisper)
                    FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, FRIENDS_ACTION_WHISPER, 0);
                break;
            }
            case FRAME_MSG_MOUSE_HOVER:
            {
                const unsigned name = IChild(m_frameId, FRIENDS_ENTRY_CHILD_NAME);
                // The parameter is non-zero when hovering starts and zero when it ends, which
                // brings back the colour chosen at creation.
                if (name && FrameIsEnabled(name))
                    FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, wparam ? FRIENDS_COLOR_HOVER : m_color, 0);
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // The chosen action goes up under the common code; the entries list adds the
                // friend id on the way to the group's OnNotify.
                if (n.childCode == FRIENDS_ENTRY_CHILD_ACTION && n.notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                    FrameNotifyParent(m_frameId, NOTIFY_CHOSEN, n.wparam, 0);
                break;
            }
            case FRAME_MSG_LAYOUT: Layout(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

private:
    // The button takes the left, the status the right and the name whatever remains. At a width of
    // 200 with a button of 24 and a status of 50, the name runs from 24 to 150. In a narrow entry
    // the button is served first, then the status, and widths are held at 0 rather than going
    // negative.
    void Layout(const FrameMsgLayout& l)
    {
        const unsigned button = IChild(m_frameId, FRIENDS_ENTRY_CHILD_ACTION);
        const unsigned name = IChild(m_frameId, FRIENDS_ENTRY_CHILD_NAME);
        const unsigned status = IChild(m_frameId, FRIENDS_ENTRY_CHILD_STATUS);
        const float left = button ? std::min(FrameMeasureUnbounded(button).x, l.clientWidth) : 0;
        if (button)
            FrameSetRect(button, {0, 0}, {left, l.clientHeight});
        float right = l.clientWidth;
        if (status)
        {
            const float w = std::min(FrameMeasureUnbounded(status).x, std::max(right - left, 0.0f));
            right -= w;
            FrameSetRect(status, {right, 0}, {w, l.clientHeight});
        }
        if (name)
            FrameSetRect(name, {left, 0}, {std::max(right - left, 0.0f), l.clientHeight});
    }

    unsigned m_group = 0;
    // The resting colour, needed again after each hover.
    uint32_t m_color = FRIENDS_COLOR_OTHER;
    bool m_whisper = false;
};

} // namespace

const GmWindowsWorld& GmWindowsWorldGet()
{
    return s_world ? *s_world : s_realWorld;
}

void GmWindowsWorldSetForTests(const GmWindowsWorld* world)
{
    // The pointer is kept, not a copy, so the given table must live until another one or null is
    // set.
    s_world = world;
}

unsigned GmFriendsGroupOf(const FriendEntry& record)
{
    switch (record.category)
    {
        // Category 1 is split by status: 0 and 4 count as off line and give group 1, anything else
        // gives group 0. For categories 2 to 4 the group number equals the category.
        case 1: return record.status == 0 || record.status == 4 ? 1 : 0;
        case 2:
        case 3:
        case 4: return record.category;
        // One past the last group, so callers have to check the result before using it as an
        // index.
        default: return FRIENDS_GROUPS;
    }
}

uint32_t GmFriendsGroupFlags(unsigned group)
{
    return group < FRIENDS_GROUPS ? s_groupFlags[group] : 0;
}

uint32_t GmFriendsGetOpenGroups()
{
    return s_openGroups;
}

void GmFriendsResetForTests()
{
    // Restores the open groups only; a world set for tests stays in place.
    s_openGroups = FRIENDS_OPEN_GROUPS_ALL;
}

uintptr_t GmFriendsWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFriendsWindow::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmFriendsContentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFriendsContent::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmFriendsStatusRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFriendsStatusRow::FrameProc(hdr, wparam, lparam);
}

// The create parameter is the group number, 0 to 4.
uintptr_t GmFriendsGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFriendsGroup::FrameProc(hdr, wparam, lparam);
}

// The create parameter is a FriendEntry pointer that is read during creation only.
uintptr_t GmFriendsEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFriendsEntry::FrameProc(hdr, wparam, lparam);
}

int GmFriendsEntryCompare(unsigned frameA, unsigned frameB)
{
    // An entry's child code is its friend id, so the order follows the records as they are at the
    // time of sorting. Each comparison walks the record list twice.
    const FriendEntry* a = IRecordById(FrameGetChildCode(frameA));
    const FriendEntry* b = IRecordById(FrameGetChildCode(frameB));
    // If either record is gone there is nothing to compare, and the pair is reported as in order.
    if (!a || !b)
        return 0;
    char16_t nameA[FRIEND_NAME_CHARS + 1] = {}, nameB[FRIEND_NAME_CHARS + 1] = {};
    StrCopy(nameA, a->friendName, FRIEND_NAME_CHARS + 1);
    StrCopy(nameB, b->friendName, FRIEND_NAME_CHARS + 1);
    // Gives 1 only when the first belongs after the second, and 0 for both smaller and equal.
    // Letter case is ignored: "bob" against "Anna" gives 1, the reverse gives 0.
    return StrCmpI(nameA, nameB) > 0 ? 1 : 0;
}
