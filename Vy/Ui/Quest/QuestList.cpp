// The quest list of the log: groups of entries under collapsible headings, sorted, with one
// selected entry across all groups.
#include "Vy/Ui/Quest/QuestLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{

// The list is three nested layers of frames: CQuestList owns a frame list of CQuestGroup items,
// and each group owns a header and a frame list of CQuestEntry items. Requests go down by child
// code, first the group code and then the entry code of a tag, and notifications come back up with
// codes turned into tags. The frame lists sort through IGroupAfter and IEntryAfter, which ask the
// frames for decoded text, so an item is sorted again once its text has decoded. Entries keep a
// tag and read name and flags from the QuestSource when needed.
enum : uint32_t
{
    LIST_STYLES = 0x380,
    ENTRIES_STYLES = 0x300,
    HEADER_STYLES = 0x300,
    NAME_STYLES = 0x100,
    ITEM_GAMEPAD_FLAGS = 48,
    // The frame lists' messages and notifications.
    FL_NOTIFY_ITEM = 7,
    FL_NOTIFY_DESELECTED = 8,
    FL_NOTIFY_SELECTED = 9,
    FL_MSG_DESTROY_ITEM = 86,
    FL_MSG_EMPTY = 91,
    FL_MSG_SORT_ONE = 95,
    FL_MSG_SET_SORT = 98,
    FL_MSG_CLEAR_SELECTION = 100,
    FL_MSG_GET_SELECTION = 101,
    FL_MSG_SELECT = 102,
    // The group header's.
    HEADER_MSG_GET_NAME = 85,
    HEADER_MSG_SET_OPEN = 86,
    HEADER_NOTIFY_TOGGLE = 7,
    HEADER_NOTIFY_NAME = 8,
    TEXTML_MSG_GET_DECODED = 87,
    // The groups' messages and notifications.
    GROUP_MSG_CLEAR = 84,
    GROUP_MSG_SELECT_FIRST = 85,
    GROUP_MSG_ADD = 86,
    GROUP_MSG_IS_EMPTY = 87,
    GROUP_MSG_HEADING = 88,
    GROUP_MSG_SELECTED = 89,
    GROUP_MSG_SORT_CODE = 90,
    GROUP_MSG_REMOVE = 91,
    GROUP_MSG_SELECT = 92,
    GROUP_NOTIFY_SELECT_ME = 8,
    GROUP_NOTIFY_DESELECTED = 9,
    GROUP_NOTIFY_SELECTED = 10,
    GROUP_NOTIFY_HEADING = 11,
    // The entries'.
    ENTRY_MSG_DESELECT = 84,
    // Groups and entries are both items of a CtlFrameListSelectProc list and answer the same two
    // numbers: 84 clears (GROUP_MSG_CLEAR, ENTRY_MSG_DESELECT) and 85 selects
    // (GROUP_MSG_SELECT_FIRST, ENTRY_MSG_SELECT). Their SELECT_ME notifications share 8 in the
    // same way, so change these values in pairs.
    ENTRY_MSG_SELECT = 85,
    ENTRY_MSG_IS_GUIDE = 86,
    ENTRY_MSG_NAME = 87,
    ENTRY_MSG_TAG = 88,
    ENTRY_MSG_REFRESH = 89,
    ENTRY_NOTIFY_SELECT_ME = 8,
    ENTRY_NOTIFY_NAME = 9,
};
// The pad applies on both sides and counts twice in a width or height; the indent applies on the
// left and counts once.
constexpr float ENTRY_PAD = 3, GROUP_INDENT = 10;

// Passed by pointer from the stack of CQuestList::Add, so a group must copy what it needs while it
// is being created.
struct IGroupCreate
{
    const uint16_t* heading;
    uint32_t sortCode;
};

// The frame list fills this through lparam, so the field order is part of its message. The
// separate has is needed because code 0 is a real entry code, the mission's.
struct ISelection
{
    uint32_t has;
    uint32_t code;
};

// Whether each group heading was last left expanded, for the life of the program.
std::map<std::u16string, bool>& IExpanded()
{
    // The key is the coded heading, not the decoded text, so the state can be looked up before
    // anything has decoded.
    static std::map<std::u16string, bool> s_expanded;
    return s_expanded;
}

std::u16string IWords(const uint16_t* coded)
{
    std::u16string out;
    for (; coded && *coded; ++coded)
        out += (char16_t)*coded;
    return out;
}

// A list of 0 gives has = 0, the same as a list with nothing selected.
ISelection ISelectionOf(unsigned list)
{
    ISelection s = {};
    if (list)
        FrameSendMsg(list, FL_MSG_GET_SELECTION, 0, (uintptr_t)&s);
    return s;
}

// Text got through lparam as a TArray, as a string.
std::u16string IAskText(unsigned frame, uint32_t msg)
{
    TArray<char16_t> text;
    if (frame)
        FrameSendMsg(frame, msg, 0, (uintptr_t)&text);
    std::u16string out(text.Ptr(), text.Ptr() + text.Count());
    // The array may count its terminating zero, which a std::u16string would keep as a character;
    // it is cut off here.
    while (!out.empty() && !out.back())
        out.pop_back();
    return out;
}

// A frame that does not answer leaves the value at 0. Unlike IAskText, this does not test for
// frame 0.
uint32_t IAskWord(unsigned frame, uint32_t msg)
{
    uint32_t value = 0;
    FrameSendMsg(frame, msg, 0, (uintptr_t)&value);
    return value;
}

// Groups: by sort code, then by heading.
int IGroupAfter(unsigned a, unsigned b)
{
    const uint32_t sa = IAskWord(a, GROUP_MSG_SORT_CODE), sb = IAskWord(b, GROUP_MSG_SORT_CODE);
    if (sa != sb)
        return sa > sb;
    // Headings are compared as decoded text, so an order made before decoding is provisional;
    // GROUP_NOTIFY_HEADING has the group sorted again.
    return StrCmp(IAskText(a, GROUP_MSG_HEADING).c_str(), IAskText(b, GROUP_MSG_HEADING).c_str()) > 0;
}

// Entries: guides first, then by name.
int IEntryAfter(unsigned a, unsigned b)
{
    const uint32_t ga = IAskWord(a, ENTRY_MSG_IS_GUIDE), gb = IAskWord(b, ENTRY_MSG_IS_GUIDE);
    // With the flags different, a goes after b just when b is the guide: ga 0 and gb 1 give true,
    // ga 1 and gb 0 give false.
    if (ga != gb)
        return gb && !ga;
    return StrCmp(IAskText(a, ENTRY_MSG_NAME).c_str(), IAskText(b, ENTRY_MSG_NAME).c_str()) > 0;
}

// ---- Entry ------------------------------------------------------------------------------------

class CQuestEntry : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        // The tag is copied because createParam points to memory of whoever sent
        // QUEST_LIST_MSG_ADD, handed on through the group.
        m_tag = *(const QuestTag*)createParam;
        ASSERT_TEXT(m_tag.questType == QUEST_TYPE_CHALLENGE || m_tag.questType == QUEST_TYPE_MISSION,
                    "QUEST_TYPE_CHALLENGE == questTag.questType");
        const unsigned selection =
            FrameCreate(m_frameId, 0, QUEST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(selection, -1);
        const unsigned name = FrameCreate(m_frameId, NAME_STYLES, QUEST_ENTRY_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        // Both children give up their mouse flags; clicks and hovering are handled by the entry
        // itself, over its full area.
        FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(selection, 0, 0xFFFFFFFF);
        FrameGamepadSetFlags(m_frameId, ITEM_GAMEPAD_FLAGS, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        // The mission entry has no quest id that a located quest could match, so it does not
        // listen.
        if (m_tag.questType == QUEST_TYPE_CHALLENGE)
            FrameRegisterMsg(m_frameId, CHAR_MSG_QUEST_LOCATED);
        SetColor(false);
        Refresh();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case CHAR_MSG_QUEST_LOCATED:
                // Every quest entry listens to this broadcast, so the id picks out the one
                // concerned. The message is not claimed as handled, even after a refresh.
                if (wparam && ((const CharChallengeMsg*)wparam)->id == m_tag.id)
                    Refresh();
                return false;
            case ENTRY_MSG_DESELECT:
            case ENTRY_MSG_SELECT:
            {
                const bool on = hdr.msgId == ENTRY_MSG_SELECT;
                FrameSendMsg(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION), GM_SELECTION_MSG_SELECT, on, 0);
                SetColor(on);
                break;
            }
            case ENTRY_MSG_IS_GUIDE:
                ASSERT_TEXT(lparam, "isGuide");
                *(uint32_t*)lparam = IsGuide();
                break;
            case ENTRY_MSG_NAME:
            {
                ASSERT_TEXT(lparam, "decodedName");
                TArray<char16_t>* out = (TArray<char16_t>*)lparam;
                // This is the decoded text that IEntryAfter sorts by.
                CtlTextMlGetDecodedText(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME), out);
                break;
            }
            case ENTRY_MSG_TAG:
                ASSERT_TEXT(lparam, "questTag");
                *(QuestTag*)lparam = m_tag;
                break;
            case ENTRY_MSG_REFRESH: Refresh(); break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameScale(uintptr_t) override { Refresh(); }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        // A click does not change the entry's look here. It is reported to the parent list, and
        // highlight and colour change when ENTRY_MSG_SELECT arrives.
        if (m.button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_SELECT_ME, 0, 0);
    }

    void OnFrameMouseHover(bool entered) override
    {
        FrameSendMsg(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION), GM_SELECTION_MSG_HIGHLIGHT, entered, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == QUEST_ENTRY_CHILD_NAME && n.notifyId == TEXTML_NOTIFY_DECODED && n.wparam == 0)
        {
            // Decoding can change the name's height, and so the height of everything around it.
            // Six levels up from an entry pass its list, the group, the list of groups and the
            // CQuestList, and reach two frames beyond.
            QuestRelayoutUp(m_frameId, 6);
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_NAME, 0, 0);
        }
    }

    // The name wraps within the width less both pads: at 200 available it is measured at 194, and
    // a name 16 high makes the entry 200 by 22.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float width = std::max(msg->availableWidth - 2 * ENTRY_PAD, 0.0f);
        const Vec2 name = FrameMeasure(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME), {width, 0});
        msg->result = {msg->availableWidth, name.y + 2 * ENTRY_PAD};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION), {0, 0}, {l.clientWidth, l.clientHeight});
        FrameSetRect(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME), {ENTRY_PAD, ENTRY_PAD},
                     {std::max(l.clientWidth - 2 * ENTRY_PAD, 0.0f), std::max(l.clientHeight - 2 * ENTRY_PAD, 0.0f)});
    }

private:
    uint32_t IsGuide() const
    {
        // A mission entry, or a quest the source no longer knows, counts as no guide, so sorting
        // does not ask for the info of a missing quest.
        if (m_tag.questType != QUEST_TYPE_CHALLENGE || !QuestGetSource().questExists(m_tag.id))
            return 0;
        CharChallengeInfo info = {};
        QuestGetSource().questInfo(m_tag.id, &info);
        return (info.flags & QUEST_FLAG_GUIDE) ? 1 : 0;
    }

    const uint16_t* CodedName() const
    {
        if (m_tag.questType == QUEST_TYPE_MISSION)
            return TextEncodeString(QUEST_TEXT_MISSION_ENTRY);
        // A quest that has gone while its entry still exists shows an empty text.
        if (!QuestGetSource().questExists(m_tag.id))
            return TextEncodeString(QUEST_TEXT_EMPTY);
        CharChallengeInfo info = {};
        QuestGetSource().questInfo(m_tag.id, &info);
        // The name is checked before it is nested as a parameter in the wrapped form, so a
        // malformed one cannot spoil the surrounding text.
        const uint16_t* name = QuestCoded((const char16_t*)info.name);
        if (info.flags & QUEST_FLAG_NAME_WRAPPED)
            return TextEncodeStringArgs(QUEST_TEXT_NAME_WRAPPED, TEXT_PARAM_CODED_FIRST, name, 0u);
        return name;
    }

    void Refresh()
    {
        const uint16_t* coded = CodedName();
        ASSERT_TEXT(coded, "codedName");
        // The text decodes later; TEXTML_NOTIFY_DECODED then starts the new layout and the sorting
        // by the new name.
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME), coded);
    }

    void SetColor(bool selected)
    {
        FrameSendMsg(FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME), TEXTML_MSG_SET_COLOR,
                     selected ? QUEST_COLOR_HEADING : QUEST_COLOR_TEXT, 0);
    }

    QuestTag m_tag = {QUEST_TYPE_NONE, 0xFFFFFFFF};
};

uintptr_t IQuestEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestEntry>(hdr, wparam, lparam);
}

// ---- Group ------------------------------------------------------------------------------------

class CQuestGroup : public QuestFocusOwner
{
public:
    unsigned FirstFocusFrame() const override
    {
        const unsigned list = List();
        // A collapsed group's entries are hidden and so cannot take the focus. An expanded group
        // without entries falls back to its heading as well.
        if (const unsigned entry = FrameIsShown(list) ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, nullptr) : 0)
            return entry;
        return FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER);
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const IGroupCreate& create = *(const IGroupCreate*)createParam;
        // The group's own copy outlives the create record and serves as the key into IExpanded.
        m_heading = IWords(create.heading);
        m_sortCode = create.sortCode;
        // The header takes 16-bit words ending in zero, so the heading is rebuilt in that form for
        // the duration of the create call.
        std::vector<uint16_t> heading(m_heading.begin(), m_heading.end());
        heading.push_back(0);
        FrameCreate(m_frameId, HEADER_STYLES, QUEST_GROUP_CHILD_HEADER, UiCtlGroupHeaderFrameProc,
                    (uintptr_t)heading.data(), nullptr);
        const unsigned list =
            FrameCreate(m_frameId, ENTRIES_STYLES, QUEST_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr);
        // The order is set while the list is still empty, before GROUP_MSG_ADD can bring the first
        // entry.
        FrameSendMsg(list, FL_MSG_SET_SORT, (uintptr_t)IEntryAfter, 0);
        // try_emplace keeps an existing value: a heading collapsed earlier comes back collapsed, a
        // new one starts expanded.
        const auto found = IExpanded().try_emplace(m_heading, true).first;
        SetExpanded(found->second);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned list = List();
        switch (hdr.msgId)
        {
            case GROUP_MSG_CLEAR: FrameSendMsg(list, FL_MSG_CLEAR_SELECTION, 0, 0); break;
            case GROUP_MSG_SELECT_FIRST:
                // An existing selection is kept. GROUP_MSG_SELECT picks its entry before it
                // reports the group, and jumping to the first entry here would undo that choice.
                if (!ISelectionOf(list).has)
                {
                    uint32_t code = 0;
                    // The returned frame is tested and not the code, as code 0 is the mission
                    // entry.
                    if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code))
                        FrameSendMsg(list, FL_MSG_SELECT, code, 0);
                }
                break;
            case GROUP_MSG_ADD:
            {
                const QuestTag& tag = *(const QuestTag*)wparam;
                const uint32_t code = QuestEntryCode(tag);
                // Adding a tag that is already listed does nothing; the entry there is neither
                // replaced nor refreshed.
                if (!FrameGetChild(list, code))
                    CtlFrameListCreateItem(list, 0, code, IQuestEntryProc, wparam);
                break;
            }
            case GROUP_MSG_IS_EMPTY:
            {
                ASSERT_TEXT(lparam, "isEmpty");
                // Starts at 1, so a list that gives no answer counts as empty.
                uint32_t empty = 1;
                FrameSendMsg(list, FL_MSG_EMPTY, 0, (uintptr_t)&empty);
                *(uint32_t*)lparam = empty;
                break;
            }
            case GROUP_MSG_HEADING:
                ASSERT_TEXT(lparam, "decodedNameText");
                // The caller's lparam goes straight on to the header, which fills the caller's
                // array with the decoded heading.
                FrameSendMsg(FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER), HEADER_MSG_GET_NAME, 0, lparam);
                break;
            case GROUP_MSG_SELECTED:
            {
                ASSERT_TEXT(lparam, "questTag");
                const ISelection s = ISelectionOf(list);
                *(QuestTag*)lparam = s.has ? QuestTagOfEntryCode(s.code) : QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFF};
                break;
            }
            case GROUP_MSG_SORT_CODE:
                ASSERT_TEXT(lparam, "sortCode");
                *(uint32_t*)lparam = m_sortCode;
                break;
            case GROUP_MSG_REMOVE:
            {
                const uint32_t code = QuestEntryCode(*(const QuestTag*)wparam);
                // CQuestList::Remove asks each group in turn, so not having the entry is the
                // normal case.
                if (FrameGetChild(list, code))
                    FrameSendMsg(list, FL_MSG_DESTROY_ITEM, code, 0);
                break;
            }
            case GROUP_MSG_SELECT:
            {
                const uint32_t code = QuestEntryCode(*(const QuestTag*)wparam);
                if (FrameGetChild(list, code))
                    FrameSendMsg(list, FL_MSG_SELECT, code, 0);
                // Selecting the entry sends notifications upwards, and a handler may have
                // destroyed this group meanwhile, so the frame is checked before it is used again.
                if (FrameIsValid(m_frameId))
                    FrameNotifyParent(m_frameId, GROUP_NOTIFY_SELECT_ME, 0, 0);
                break;
            }
            case QUEST_MSG_FIRST_FOCUS: *result = FirstFocusFrame(); return true;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == QUEST_GROUP_CHILD_HEADER)
        {
            if (n.notifyId == HEADER_NOTIFY_TOGGLE)
            {
                SetExpanded(n.wparam != 0);
                // Remembered under the heading, so that a group destroyed when empty and created
                // again later opens as it was left.
                IExpanded()[m_heading] = n.wparam != 0;
            }
            else if (n.notifyId == HEADER_NOTIFY_NAME && n.wparam == 0)
            {
                // Four levels up from a group reach the same topmost frame as six from an entry.
                QuestRelayoutUp(m_frameId, 4);
                FrameNotifyParent(m_frameId, GROUP_NOTIFY_HEADING, 0, 0);
            }
            return;
        }
        if (n.childCode != QUEST_GROUP_CHILD_ENTRIES)
            return;
        // Kept in a local because a handler of the notifications below may destroy this group; its
        // members must not be read after that without a check.
        const unsigned self = m_frameId;
        switch (n.notifyId)
        {
            case FL_NOTIFY_DESELECTED:
            {
                const QuestTag tag = QuestTagOfEntryCode((uint32_t)n.wparam);
                FrameNotifyParent(self, GROUP_NOTIFY_DESELECTED, (uintptr_t)&tag, 0);
                break;
            }
            case FL_NOTIFY_SELECTED:
            {
                const QuestTag tag = QuestTagOfEntryCode((uint32_t)n.wparam);
                // The group is reported first so that the outer list can make it the selected one
                // before the parent hears of the entry: QUEST_LIST_MSG_GET_SELECTED finds the
                // entry through the selected group.
                FrameNotifyParent(self, GROUP_NOTIFY_SELECT_ME, 0, 0);
                // The order of the tests matters: List() reads a member, so it may be called just
                // when the frame is known to exist. If the entry itself has gone, its selection is
                // not reported.
                if (FrameIsValid(self) && !FrameIsDestroying(self) && FrameGetChild(List(), (uint32_t)n.wparam))
                    FrameNotifyParent(self, GROUP_NOTIFY_SELECTED, (uintptr_t)&tag, 0);
                break;
            }
            case FL_NOTIFY_ITEM:
            {
                const CtlFrameListNotify* item = (const CtlFrameListNotify*)n.wparam;
                // An entry's decoded name affects its own place, so that one item is sorted again
                // and not the whole list.
                if (item && item->notifyId == ENTRY_NOTIFY_NAME)
                    FrameSendMsg(List(), FL_MSG_SORT_ONE, item->itemCode, 0);
                break;
            }
            default: break;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // A hidden list adds nothing. At 300 available the entries are measured at 290; with a
        // heading 20 high and entries 60 high the group is 300 by 80.
        const Vec2 header = {msg->availableWidth, HeaderHeight()};
        Vec2 entries = {0, 0};
        const unsigned list = List();
        if (FrameIsShown(list))
            entries = FrameMeasure(list, {std::max(msg->availableWidth - GROUP_INDENT, 0.0f), 0});
        msg->result = {std::max(header.x, entries.x + GROUP_INDENT), header.y + entries.y};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned header = FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER);
        const float h = std::min(HeaderHeight(), l.clientHeight);
        // With a height of 80 and a heading of 20, the heading takes y 60 to 80 and the entries 0
        // to 60. If the space is too small, the heading is served first and the entries get what
        // is left, down to 0.
        FrameSetRect(header, {0, l.clientHeight - h}, {l.clientWidth, h});
        const unsigned list = List();
        if (FrameIsShown(list))
            FrameSetRect(list, {GROUP_INDENT, 0},
                         {std::max(l.clientWidth - GROUP_INDENT, 0.0f), std::max(l.clientHeight - h, 0.0f)});
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, QUEST_GROUP_CHILD_ENTRIES); }

    // The heading's height: a line of text at least, before its text has decoded too.
    float HeaderHeight() const
    {
        const float measured = FrameMeasureUnbounded(FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER)).y;
        return std::max(measured, FrameGetTextHeight(m_frameId) + 2 * ENTRY_PAD);
    }

    // Header, visibility and layout have to change together. The parent is laid out too, since the
    // groups after this one move when its height changes.
    void SetExpanded(bool expanded)
    {
        FrameSendMsg(FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER), HEADER_MSG_SET_OPEN, expanded, 0);
        FrameShow(List(), expanded);
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    std::u16string m_heading;
    uint32_t m_sortCode = 0;
};

uintptr_t IQuestGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestGroup>(hdr, wparam, lparam);
}

// ---- List -------------------------------------------------------------------------------------

class CQuestList : public QuestFocusOwner
{
public:
    // Gives a group's frame, not an entry; asking QuestFirstFocusFrame about that group leads on
    // to its entry or heading. It is 0 while the list is empty.
    unsigned FirstFocusFrame() const override
    {
        return CtlFrameListGetRelatedItem(Groups(), CTL_FRAMELIST_FIRST, 0, nullptr);
    }

    void OnFrameCreate(uintptr_t) override
    {
        // The list of groups is child 0, which Groups() and the test in OnFrameNotify rely on.
        const unsigned groups = FrameCreate(m_frameId, LIST_STYLES, 0, CtlFrameListSelectProc, 0, nullptr);
        FrameSendMsg(groups, FL_MSG_SET_SORT, (uintptr_t)IGroupAfter, 0);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case QUEST_LIST_MSG_ADD: Add(*(const QuestTag*)wparam); break;
            case QUEST_LIST_MSG_GET_SELECTED:
            {
                ASSERT_TEXT(lparam, "questTag");
                // Set to none first, so the caller gets a valid tag when nothing is selected or
                // the selected group no longer exists. Otherwise the group writes its answer over
                // it.
                QuestTag* out = (QuestTag*)lparam;
                *out = {QUEST_TYPE_NONE, 0xFFFFFFFF};
                const ISelection s = ISelectionOf(Groups());
                if (s.has)
                    if (const unsigned group = FrameGetChild(Groups(), s.code))
                        FrameSendMsg(group, GROUP_MSG_SELECTED, 0, lparam);
                break;
            }
            case QUEST_LIST_MSG_REMOVE: Remove(*(const QuestTag*)wparam); break;
            case QUEST_LIST_MSG_SELECT: Select(*(const QuestTag*)wparam); break;
            case QUEST_MSG_FIRST_FOCUS: *result = FirstFocusFrame(); return true;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != 0 || n.notifyId != FL_NOTIFY_ITEM || !n.wparam)
            return;
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        switch (item.notifyId)
        {
            case GROUP_NOTIFY_DESELECTED:
                // item.wparam points to a tag on the stack of CQuestGroup::OnFrameNotify. It is
                // good for the duration of this call, so a receiver has to copy it.
                FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_DESELECTED, item.wparam, 0);
                break;
            case GROUP_NOTIFY_SELECTED: FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_SELECTED, item.wparam, 0); break;
            // Sorts the one group whose heading has just decoded into its place.
            case GROUP_NOTIFY_HEADING: FrameSendMsg(Groups(), FL_MSG_SORT_ONE, item.itemCode, 0); break;
            default: break;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = FrameMeasure(Groups(), {msg->availableWidth, msg->availableHeight});
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(Groups(), {0, 0}, {l.clientWidth, l.clientHeight});
    }

private:
    unsigned Groups() const { return FrameGetChild(m_frameId, 0); }

    // The group of a tag (its heading and order from the quest or the mission).
    QuestGroupKey KeyOf(const QuestTag& tag, TArray<uint16_t>* heading) const
    {
        const QuestSource& source = QuestGetSource();
        CharChallengeInfo info = {};
        // The quest must exist: Add and Select check that before they call. For the mission the
        // info stays zero, and QuestGroupOf ignores it.
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            source.questInfo(tag.id, &info);
        const QuestGroupKey key = QuestGroupOf(tag, info.flags, (const char16_t*)info.text2);
        // Select needs just the code and passes null, which saves encoding a heading.
        if (!heading)
            return key;
        // The sort code also decides the heading's form: 0 names the current mission, 1 is a fixed
        // text, and 2 and 3 wrap the category name in two different texts.
        switch (key.sortCode)
        {
            case 0:
            {
                const uint32_t name = source.missionNameText();
                TextEncodeInto(heading, QUEST_TEXT_GROUP_MISSION, TEXT_PARAM_CODED_FIRST,
                               TextEncodeString(name ? name : (uint32_t)QUEST_TEXT_EMPTY), 0u);
                break;
            }
            case 1: TextEncodeIntoNoArgs(heading, QUEST_TEXT_GROUP1); break;
            case 2:
            case 3:
                TextEncodeInto(heading, key.sortCode == 2 ? QUEST_TEXT_GROUP_CATEGORY_ALT : QUEST_TEXT_GROUP_CATEGORY,
                               TEXT_PARAM_CODED_FIRST, QuestCoded((const char16_t*)info.text2), 0u);
                break;
            default: ASSERT_TEXT(false, "No valid case for switch variable 'sortCode'");
        }
        return key;
    }

    void Add(const QuestTag& tag)
    {
        if (tag.questType == QUEST_TYPE_CHALLENGE)
        {
            // The bound is 0xFFFFFFFF - 0x80000000 = 0x7FFFFFFF, the one QuestEntryCode asserts.
            // The largest id listed, 0x7FFFFFFE, gets code 0xFFFFFFFE and stays below the end
            // code.
            if (tag.id >= QUEST_ITEM_CODE_CHALLENGE_TERM - QUEST_ITEM_CODE_CHALLENGE_FIRST)
            {
                LogMsg(LOG_ERROR, "Quest log: quest %u is beyond the entry codes; not listed", tag.id);
                return;
            }
            if (!QuestGetSource().questExists(tag.id))
            {
                LogMsg(LOG_ERROR, "Quest log: quest %u is not known; not listed", tag.id);
                return;
            }
        }
        TArray<uint16_t> heading;
        const QuestGroupKey key = KeyOf(tag, &heading);
        unsigned group = FrameGetChild(Groups(), key.code);
        // Groups are created with their first entry, and the heading is used just then; an
        // existing group keeps the one it has.
        if (!group)
        {
            const IGroupCreate create = {heading.Ptr(), key.sortCode};
            group = CtlFrameListCreateItem(Groups(), 0, key.code, IQuestGroupProc, (uintptr_t)&create);
        }
        if (group)
            FrameSendMsg(group, GROUP_MSG_ADD, (uintptr_t)&tag, 0);
    }

    void Remove(const QuestTag& tag)
    {
        // The codes are gathered first because destroying a group during the walk would break the
        // chain of siblings being followed.
        std::vector<uint32_t> codes;
        for (unsigned group = FrameGetRelative(Groups(), FRAME_REL_FIRST_CHILD, 0); group;
             group = FrameGetRelative(Groups(), FRAME_REL_NEXT_SIBLING, group))
            if (!FrameIsDestroying(group))
                codes.push_back(FrameGetChildCode(group));
        for (const uint32_t code : codes)
        {
            // Looked up again by code, as the notifications of an earlier removal may have
            // destroyed this group.
            const unsigned group = FrameGetChild(Groups(), code);
            if (!group)
                continue;
            // Asking each group, instead of working out the tag's group, lets a quest be removed
            // after the source has forgotten it.
            FrameSendMsg(group, GROUP_MSG_REMOVE, (uintptr_t)&tag, 0);
            // A group that has lost its last entry goes too, so no bare heading stays behind.
            if (IAskWord(group, GROUP_MSG_IS_EMPTY) && FrameIsValid(m_frameId))
                FrameSendMsg(Groups(), FL_MSG_DESTROY_ITEM, code, 0);
        }
    }

    void Select(const QuestTag& tag)
    {
        if (tag.questType == QUEST_TYPE_NONE)
        {
            FrameSendMsg(Groups(), FL_MSG_CLEAR_SELECTION, 0, 0);
            return;
        }
        // An unknown quest leaves the present selection alone.
        if (tag.questType == QUEST_TYPE_CHALLENGE && !QuestGetSource().questExists(tag.id))
            return;
        const unsigned group = FrameGetChild(Groups(), KeyOf(tag, nullptr).code);
        // The tag must have been added before, and its group code must still come out the same
        // from the quest's flags and category.
        ASSERT_TEXT(group, "groupFrame");
        FrameSendMsg(group, GROUP_MSG_SELECT, (uintptr_t)&tag, 0);
    }
};

} // namespace

// The mission takes code 0 and quests start at 0x80000000, so quest 0 and the mission cannot
// collide: quest 5 becomes 0x80000005.
uint32_t QuestEntryCode(const QuestTag& tag)
{
    if (tag.questType == QUEST_TYPE_MISSION)
        return 0;
    ASSERT_TEXT(tag.questType == QUEST_TYPE_CHALLENGE, "No valid case for switch variable 'questTag.questType'");
    ASSERT_TEXT(tag.id < QUEST_ITEM_CODE_CHALLENGE_TERM - QUEST_ITEM_CODE_CHALLENGE_FIRST,
                "questTag.challengeCode < (ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST)");
    return QUEST_ITEM_CODE_CHALLENGE_FIRST + tag.id;
}

// Undoes QuestEntryCode for quests: 0x80000005 gives quest 5. The mission comes back with id
// 0xFFFFFFFF whatever id went in, which matters when tags are compared, since both fields count.
QuestTag QuestTagOfEntryCode(uint32_t code)
{
    if (code < QUEST_ITEM_CODE_CHALLENGE_FIRST)
        return {QUEST_TYPE_MISSION, 0xFFFFFFFF};
    return {QUEST_TYPE_CHALLENGE, code - QUEST_ITEM_CODE_CHALLENGE_FIRST};
}

// Null, empty or malformed text becomes the coded empty text, so callers can nest the result
// without tests of their own. Valid text is returned as the same pointer, not a copy.
const uint16_t* QuestCoded(const char16_t* coded)
{
    if (!coded || !*coded || !TextValidateCoded((const uint16_t*)coded))
        return TextEncodeString(QUEST_TEXT_EMPTY);
    return (const uint16_t*)coded;
}

// The frame itself is level 0, so levels = 4 touches up to five frames; it stops early at the top
// of the tree.
void QuestRelayoutUp(unsigned frame, unsigned levels)
{
    for (unsigned level = 0; frame && level <= levels; ++level, frame = FrameGetParent(frame))
        FrameRequestLayout(frame);
}

// Frame 0, or a frame that does not answer, gives the none tag.
QuestTag QuestAskTag(unsigned frame, uint32_t msg)
{
    QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFF};
    if (frame)
        FrameSendMsg(frame, msg, 0, (uintptr_t)&tag);
    return tag;
}

void QuestListResetForTests()
{
    // Groups that already exist keep their state; the default applies to groups created
    // afterwards.
    IExpanded().clear();
}

uintptr_t QuestListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CQuestList>(hdr, wparam, lparam);
}

unsigned QuestFirstFocusFrame(unsigned frameId)
{
    if (!FrameIsValid(frameId))
        return 0;
    // The class is checked before sending, because a frame of another class may give this message
    // number a different meaning.
    for (const FrameProc proc : {QuestLogProc, QuestListProc, IQuestGroupProc})
        if (FrameHasClass(frameId, proc))
            return (unsigned)FrameSendMsg(frameId, QUEST_MSG_FIRST_FOCUS, 0, 0);
    return 0;
}
