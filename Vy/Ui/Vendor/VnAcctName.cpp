// The account-name page (service 0): the player picks one of the account's character names as the
// account's display name, types it again to confirm, and the request goes out; on success a chat
// line tells the player and the vendor window closes.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Net/Gc/NetGameClient.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace IVnAcctNameFile
{

// Child codes are scoped to their parent frame, so the three groups may reuse the same numbers:
// CHILD_ belongs to the page, ENTRY_CHILD_ to one row of the list, CONFIRM_CHILD_ to the
// confirmation. Within a group each code must stay unique, because every later lookup goes through
// FrameGetChild with it.
enum : uint32_t
{
    CHILD_HELP = 0,
    CHILD_LIST = 1,
    CHILD_EXIT = 2,
    CHILD_SET = 3,
    CHILD_CONFIRM = 4,
    CHILD_MESSAGE_BOX = 5,
    ENTRY_CHILD_SELECTION = 0,
    ENTRY_CHILD_NAME = 1,
    ENTRY_CHILD_IN_USE = 2,
    CONFIRM_CHILD_TEXT = 0,
    CONFIRM_CHILD_EDIT = 1,
    CONFIRM_CHILD_OK = 2,
    CONFIRM_CHILD_CANCEL = 3,
};
// Counts characters without the terminator. Buffers are therefore NAME_CHARS + 1 long and copies
// are given that size, while comparisons and the edit limit use NAME_CHARS itself.
constexpr unsigned NAME_CHARS = 20;
constexpr uint32_t TEXT_HELP = 58767, TEXT_EXIT = 967, TEXT_SET = 58766, TEXT_IN_USE = 63278, TEXT_CONFIRM = 58768,
                   TEXT_CANCEL = 24, TEXT_DONE = 58769;
constexpr uint32_t COLOUR_PLAIN = 0xFFF0F0F0, COLOUR_SELECTED = 0xFFFFEAB8;
constexpr int32_t TEXT_STYLE_IN_USE = 2;
constexpr uint32_t ENTRY_MSG_DESELECT = 84, ENTRY_MSG_SELECT = 85, ENTRY_MSG_NAME = 86;
constexpr uint32_t LIST_MSG_SORT_ALL = 94, LIST_MSG_SORT_HANDLER = 98, LIST_MSG_SELECT = 102;
// Notification numbers overlap between senders: 8 is a cleared selection from the list, a click
// from an entry and a cancel from the confirmation. A handler has to check which child sent the
// notification before it reads the number.
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_CLEARED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t ENTRY_NOTIFY_CLICK = 8, ENTRY_NOTIFY_DOUBLE = 9;
constexpr uint32_t CONFIRM_NOTIFY_OK = 7, CONFIRM_NOTIFY_CANCEL = 8;
constexpr uint32_t EDIT_NOTIFY_CHANGED = 7, EDIT_MSG_MAX = 88;
constexpr uint32_t DIALOG_SKIN = 65;
constexpr unsigned CHAT_CHANNEL = 10;
constexpr float ENTRY_HEIGHT = 32, BUTTON_WIDTH = 100, BUTTON_HEIGHT = 30, CONFIRM_WIDTH = 300, CONFIRM_BUTTON = 120;

// Passed by address as the create parameter of an entry. The name is only borrowed: the entry
// copies it while it is being created, so the caller may keep both on its stack.
struct EntryCreate
{
    bool inUse;
    const char16_t* name;
};

// A name of the list, marked when it is the account's name now.
class CVnAcctNameEntry : public UiCtlInstance
{
public:
    // Returns true for the messages handled here and false for the rest. The result is zeroed
    // first, so it is defined on every path.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case ENTRY_MSG_DESELECT:
            case ENTRY_MSG_SELECT:
            {
                const bool selected = hdr.msgId == ENTRY_MSG_SELECT;
                FrameSendMsg(Child(ENTRY_CHILD_SELECTION), 85, selected, 0);
                FrameSendMsg(Child(ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, selected ? COLOUR_SELECTED : COLOUR_PLAIN, 0);
                return true;
            }
            // The answer goes out through lparam, the address of the caller's pointer. What it
            // receives points into this entry's own buffer and is good only while the entry
            // exists.
            case ENTRY_MSG_NAME:
                ASSERT_TEXT(lparam, "name");
                *(const char16_t**)lparam = m_name;
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const EntryCreate& c = *(const EntryCreate*)createParam;
        StrCopy(m_name, c.name, NAME_CHARS + 1);
        FrameCreate(m_frameId, 0, ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        const unsigned name = FrameCreate(m_frameId, 0x20300, ENTRY_CHILD_NAME, CtlTextProc, 0, u"TxtName");
        FrameSendMsg(name, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
        CtlTextSetText(name, m_name);
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, COLOUR_PLAIN, 0);
        // The tag child exists only on the entry for the current account name, which is why the
        // layout looks it up before placing it.
        if (c.inUse)
        {
            const unsigned tag = FrameCreate(m_frameId, 0x20300 | CTLTEXT_STYLE_RIGHT, ENTRY_CHILD_IN_USE, CtlTextProc,
                                             (uintptr_t)TextEncodeString(TEXT_IN_USE), u"TxtInUse");
            FrameSendMsg(tag, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
            FrameSetTextStyle(tag, TEXT_STYLE_IN_USE);
        }
    }

    // The entry keeps no click state. It tells its parent, and a double click carries its own
    // number so that the page can act on it; the page ignores the single click.
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) ? ENTRY_NOTIFY_DOUBLE : ENTRY_NOTIFY_CLICK, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(ENTRY_CHILD_SELECTION), {1, 1}, {std::max(0.0f, w - 2), std::max(0.0f, h - 2)});
        // Name and tag share one rectangle, the tag being right-aligned in it: at a width of 200
        // both start at 8 and are 184 wide. The max calls keep sizes from going negative in a very
        // narrow entry.
        FrameSetRect(Child(ENTRY_CHILD_NAME), {8, 0}, {std::max(0.0f, w - 16), h});
        if (const unsigned tag = Child(ENTRY_CHILD_IN_USE))
            FrameSetRect(tag, {8, 0}, {std::max(0.0f, w - 16), h});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {msg->availableWidth, ENTRY_HEIGHT}; }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    char16_t m_name[NAME_CHARS + 1] = {};
};

uintptr_t IEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnAcctNameEntry>(hdr, wparam, lparam);
}

// Asks the entry frame for its name by message. The pointer starts as null and an unanswered
// message leaves it so, in which case the result is an empty string; callers never get null.
const char16_t* IEntryName(unsigned entry)
{
    const char16_t* name = nullptr;
    FrameSendMsg(entry, ENTRY_MSG_NAME, 0, (uintptr_t)&name);
    return name ? name : u"";
}

// The list's order: by name over the shorter length, the shorter first when one begins the other.
int IAfter(unsigned a, unsigned b)
{
    const char16_t* x = IEntryName(a);
    const char16_t* y = IEntryName(b);
    // Returns 1 when a belongs after b and otherwise 0, also for equal names. For "Anna" against
    // "Ann" the first 3 characters are equal, so the lengths decide: 4 > 3 gives 1, and the
    // reverse gives 0.
    const unsigned shorter = std::min(StrLen(x), StrLen(y));
    const int order = StrCmp(x, y, shorter);
    return order ? order > 0 : StrLen(x) > StrLen(y);
}

// The confirmation: the name typed again, exactly.
class CVnAcctNameConfirm : public UiCtlInstance
{
public:
    // The create parameter is the name itself, not a structure. It is copied because the page
    // passes a pointer into a list entry's buffer, and later comparisons must not depend on that
    // entry.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        StrCopy(m_name, (const char16_t*)createParam, NAME_CHARS + 1);
        const unsigned text = FrameCreate(m_frameId, 0, CONFIRM_CHILD_TEXT, CtlTextMlProc, 0, u"TxtConfirm");
        CtlTextMlSetCodedText(text, TextEncodeStringArgs(TEXT_CONFIRM, TEXT_PARAM_LITERAL_FIRST, m_name, 0u));
        const unsigned edit = FrameCreate(m_frameId, 0x92E300, CONFIRM_CHILD_EDIT, UiCtlEditFrameProc, 0, u"EditName");
        FrameSendMsg(edit, EDIT_MSG_MAX, NAME_CHARS, 0);
        FrameSetFocus(edit);
        UiCtlBtnCreate(m_frameId, 0x44300, CONFIRM_CHILD_OK, TEXT_SET, u"BtnOk");
        // Nothing has been typed yet, so OK starts disabled; only a change notification from the
        // edit that finds a match enables it.
        FrameEnable(Child(CONFIRM_CHILD_OK), false);
        UiCtlBtnCreate(m_frameId, 0x42300, CONFIRM_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode == CONFIRM_CHILD_EDIT && msg.notifyId == EDIT_NOTIFY_CHANGED)
        {
            // The check runs again on each change, so typing past a match disables OK again. The
            // edit's limit of NAME_CHARS means the text fits this buffer with its terminator.
            char16_t typed[NAME_CHARS + 1] = {};
            CtlEditGetText(Child(CONFIRM_CHILD_EDIT), typed, NAME_CHARS + 1);
            FrameEnable(Child(CONFIRM_CHILD_OK), StrCmp(typed, m_name, NAME_CHARS) == 0);
        }
        else if (msg.childCode == CONFIRM_CHILD_OK && msg.notifyId == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, CONFIRM_NOTIFY_OK, 0, 0);
        else if (msg.childCode == CONFIRM_CHILD_CANCEL && msg.notifyId == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, CONFIRM_NOTIFY_CANCEL, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Vertical positions count up from the bottom edge, so the buttons at 6 are the lowest
        // row. With the measured height for a line of 16, which is 30 + 26 + 80 + 24 = 160, the
        // buttons cover 6 to 36, the edit 58 to 84 and the text 104 to 152.
        const float w = layout.clientWidth, h = layout.clientHeight, line = FrameGetTextHeight(m_frameId);
        FrameSetRect(Child(CONFIRM_CHILD_TEXT), {8, std::max(0.0f, h - 3 * line - 8)}, {std::max(0.0f, w - 16), 3 * line});
        FrameSetRect(Child(CONFIRM_CHILD_EDIT), {8, BUTTON_HEIGHT + 12 + line}, {std::max(0.0f, w - 16), 26});
        FrameSetRect(Child(CONFIRM_CHILD_OK), {8, 6}, {CONFIRM_BUTTON, BUTTON_HEIGHT});
        FrameSetRect(Child(CONFIRM_CHILD_CANCEL), {std::max(0.0f, w - 8 - CONFIRM_BUTTON), 6}, {CONFIRM_BUTTON, BUTTON_HEIGHT});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {CONFIRM_WIDTH, BUTTON_HEIGHT + 26 + 5 * FrameGetTextHeight(m_frameId) + 24};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    char16_t m_name[NAME_CHARS + 1] = {};
};

class CVnAcctName : public CVnPage
{
public:
    // CHILD_MESSAGE_BOX is handed to the base class and not used for a child here; keep it
    // distinct from the page's other codes.
    CVnAcctName() : CVnPage(0, CHILD_MESSAGE_BOX, nullptr) {}

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_EXIT:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Exit();
                break;
            case CHILD_SET:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Confirm();
                break;
            // A change of selection, including its loss, re-evaluates the Set button. An entry's
            // own notification arrives wrapped in a CtlFrameListNotify; a double click is passed
            // to the Set button as a click, so that it reaches Confirm by the same route as the
            // button.
            case CHILD_LIST:
                if (msg.notifyId == LIST_NOTIFY_SELECTED || msg.notifyId == LIST_NOTIFY_CLEARED)
                    UpdateButton();
                else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam &&
                         ((const CtlFrameListNotify*)msg.wparam)->notifyId == ENTRY_NOTIFY_DOUBLE)
                    FrameSendMsg(Child(CHILD_SET), CTLBTN_MSG_CLICK, 0, 0);
                break;
            case CHILD_CONFIRM:
                if (msg.notifyId == CONFIRM_NOTIFY_OK)
                    Request();
                else if (msg.notifyId == CONFIRM_NOTIFY_CANCEL)
                    CloseConfirm();
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // For a client area of 420 by 440 and a line height of 16: the help text is 32 high at
        // 404, Set spans 208 to 308 and Exit 314 to 414, and the list runs from 42 up to 388, one
        // line below the help.
        const float w = layout.clientWidth, h = layout.clientHeight, line = FrameGetTextHeight(m_frameId);
        const float helpH = 2 * line;
        FrameSetRect(Child(CHILD_HELP), {6, std::max(0.0f, h - helpH - 4)}, {std::max(0.0f, w - 12), helpH});
        FrameSetRect(Child(CHILD_EXIT), {std::max(0.0f, w - 6 - BUTTON_WIDTH), 6}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        FrameSetRect(Child(CHILD_SET), {std::max(0.0f, w - 12 - 2 * BUTTON_WIDTH), 6}, {BUTTON_WIDTH, BUTTON_HEIGHT});
        const float bottom = BUTTON_HEIGHT + 12, top = h - helpH - 4 - line;
        FrameSetRect(Child(CHILD_LIST), {6, bottom}, {std::max(0.0f, w - 12), std::max(0.0f, top - bottom)});
        // The confirmation is a child only while it is open. It gets its measured size, centred:
        // 300 by 160 in 420 by 440 lands at 60, 140.
        if (const unsigned confirm = Child(CHILD_CONFIRM))
        {
            const Vec2 size = FrameMeasure(confirm, {w, h});
            FrameSetRect(confirm, {std::max(0.0f, (w - size.x) / 2), std::max(0.0f, (h - size.y) / 2)}, size);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    // The order matters. Fill needs the view, since the list lives inside it, and the Set button
    // should exist before Fill selects an entry, as list notifications lead to UpdateButton. The
    // final UpdateButton also covers a list that stayed empty.
    void OnPageCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x100, CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp");
        CtlTextMlSetCodedText(Child(CHILD_HELP), TextEncodeString(TEXT_HELP));
        // The names scroll in a view on a panel.
        const CtlViewCreate names = {0x18000, CtlFrameListSelectProc, 0};
        const unsigned view = FrameCreate(m_frameId, 0x20000, CHILD_LIST, UiCtlViewFrameProc, (uintptr_t)&names, u"Names");
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        VnButton(m_frameId, CHILD_SET, TEXT_SET, true);
        Fill();
        UpdateButton();
    }

    // A failure keeps the page open: the remembered name is dropped, the button is re-evaluated
    // and the base class gets the error. On success the chat line is built from m_requested before
    // Exit is called.
    void OnPageResult(bool failed, uint32_t error) override
    {
        if (failed)
        {
            m_requested[0] = 0;
            UpdateButton();
            CVnPage::OnPageResult(true, error);
            return;
        }
        CommCliPostCodedMessage(CHAT_CHANNEL, TextEncodeStringArgs(TEXT_DONE, TEXT_PARAM_LITERAL_FIRST, m_requested, 0u));
        Exit();
    }

private:
    // CHILD_LIST is the scrolling view; the list is the page frame inside it. List messages and
    // item calls must go to this frame, not to the view.
    unsigned List() const { return CtlViewGetPageFrame(Child(CHILD_LIST)); }

    const char16_t* AccountName() const
    {
        // Missing data and a missing name both become an empty string, so callers can compare
        // without a null check.
        const CharAcctNameData* data = CharCliGetAcctNameData();
        return data && data->name ? data->name : u"";
    }

    void Add(uint32_t code, const char16_t* name)
    {
        // The test for a non-empty account name means that no entry is marked in use while the
        // account has none.
        const EntryCreate create = {AccountName()[0] && StrCmp(name, AccountName(), NAME_CHARS) == 0, name};
        CtlFrameListCreateItem(List(), 0, code, IEntryProc, (uintptr_t)&create);
    }

    // The login's characters, and the current one when it was not among them; sorted by name.
    void Fill()
    {
        // Stays empty when the player has no character name; the check after the loop then adds
        // nothing for it.
        char16_t current[NAME_CHARS + 1] = {};
        if (const char16_t* own = CharCliPlayerGetCharName(MissionCliGetPlayerId()))
            ChatStripNameSuffix(current, own, NAME_CHARS + 1);
        else
            LogMsg(2, "Account name: the player has no character name");
        bool currentListed = false;
        uint32_t index = 0;
        // The index doubles as the item code. Skipped characters still use up their index, so
        // codes can have gaps but never repeat.
        for (NetCharacter c; NetGameClientGetCharacter(index, &c); ++index)
        {
            if (c.status)
                continue;
            char16_t name[NAME_CHARS + 1] = {};
            StrCopy(name, c.name, NAME_CHARS + 1);
            if (!name[0])
                continue;
            currentListed = currentListed || StrCmp(name, current, NAME_CHARS) == 0;
            Add(index, name);
        }
        // After the loop the index is one past the last character read, so it is a free code: with
        // characters at 0, 1 and 2, the current name is added as 3.
        if (current[0] && !currentListed)
            Add(index, current);
        const unsigned list = List();
        // The comparison has to be installed before the sort is requested, and the first child is
        // looked up only after it. Selection goes by the child's code, because codes follow the
        // login's order and not the sorted one. An empty list selects nothing.
        FrameSendMsg(list, LIST_MSG_SORT_HANDLER, (uintptr_t)IAfter, 0);
        FrameSendMsg(list, LIST_MSG_SORT_ALL, 0, 0);
        if (const unsigned first = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0))
            FrameSendMsg(list, LIST_MSG_SELECT, FrameGetChildCode(first), 0);
    }

    // Null means that nothing is selected. Otherwise the pointer belongs to the selected entry, so
    // copy the name if it must outlast that entry.
    const char16_t* Selected() const
    {
        uint32_t code = 0;
        const unsigned list = List();
        return CtlFrameListGetSelection(list, &code) ? IEntryName(CtlFrameListGetItemFrameId(list, code)) : nullptr;
    }

    // Must be called after anything that changes the selection, the confirmation or the pending
    // state, since the button does not follow them by itself. An open confirmation or a request
    // under way counts as busy.
    void UpdateButton()
    {
        const char16_t* selected = Selected();
        FrameEnable(Child(CHILD_SET), VnAcctNameCanSet(selected, AccountName(), Child(CHILD_CONFIRM) != 0 || Pending()));
    }

    void Confirm()
    {
        // Only one confirmation may exist, as it has a fixed child code. UpdateButton at the end
        // of this method sees the new child and disables Set.
        ASSERT_TEXT(!Child(CHILD_CONFIRM), "!(m_flags & FLAG_TRANSACTION_CONFIRMING)");
        const char16_t* selected = Selected();
        if (!selected)
            return;
        const unsigned dialog = FrameCreate(m_frameId, 0x100, CHILD_CONFIRM, VnAcctNameConfirmProc, (uintptr_t)selected, u"Confirm");
        FrameAddClass(dialog, UiCtlDlgFrameProc, DIALOG_SKIN);
        // The new child has no place until the page's layout runs again and centres it.
        FrameRequestLayout(m_frameId);
        UpdateButton();
    }

    void CloseConfirm()
    {
        if (const unsigned dialog = Child(CHILD_CONFIRM))
            FrameDestroy(dialog);
        // Runs after the destruction so that the lookup of the confirmation finds nothing and Set
        // can be enabled again.
        UpdateButton();
    }

    void Request()
    {
        ASSERT_TEXT(!Pending(), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
        const char16_t* selected = Selected();
        StrCopy(m_requested, selected ? selected : u"", NAME_CHARS + 1);
        if (const unsigned dialog = Child(CHILD_CONFIRM))
            FrameDestroy(dialog);
        // The pending state is set before the request goes out. From then on a change of
        // selection, which calls UpdateButton, still leaves Set disabled while the answer is
        // awaited.
        SetPending();
        FrameEnable(Child(CHILD_SET), false);
        CharCliSendAcctName(0, m_requested);
    }

    // The name being requested: filled by Request, read for the chat line on success and emptied
    // on failure.
    char16_t m_requested[NAME_CHARS + 1] = {};
};

} // namespace IVnAcctNameFile

// Decides whether Set is enabled. A null or empty selection is refused, as is the name the account
// already has; a null account name counts as empty, so any non-empty name may then be set. With
// the account named "Anna", selecting "Ann" is allowed.
bool VnAcctNameCanSet(const char16_t* selected, const char16_t* accountName, bool busy)
{
    // The whole name is compared: a name that begins the account's name is another name.
    return !busy && selected && selected[0] && StrCmp(selected, accountName ? accountName : u"", IVnAcctNameFile::NAME_CHARS) != 0;
}

// The create parameter must be the non-null name to be retyped. The parent frame receives the
// outcome as CONFIRM_NOTIFY_OK or CONFIRM_NOTIFY_CANCEL and has to destroy the dialog itself.
uintptr_t VnAcctNameConfirmProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnAcctNameFile::CVnAcctNameConfirm>(hdr, wparam, lparam);
}

uintptr_t VnAcctNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnAcctNameFile::CVnAcctName>(hdr, wparam, lparam);
}
