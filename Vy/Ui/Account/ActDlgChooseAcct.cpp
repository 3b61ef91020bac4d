// The game-account choice.
#include "Vy/Ui/Account/ActDlgChooseAcct.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"

#include <algorithm>

namespace
{

// Shows the player's game accounts as a sorted, scrolling list and reports the chosen name to the
// parent. The dialog reads the names from the clients and creates one item for each; an item keeps
// its own copy of the name, shows its selected state and turns mouse presses into notifications.
// Update decides from the selection, the account in use and m_flags whether Log in is enabled.
// Choose, reached by the button or a double click, fetches the name from the selected item and
// sends it up. It also sets a flag that is not cleared again, so a dialog reports one choice at
// most.
constexpr uint32_t CHOOSE_TEXT_EXPLANATION = 88097;
constexpr uint32_t CHOOSE_TEXT_LOGIN = 173;
constexpr uint32_t CHOOSE_TEXT_CANCEL = 24;
constexpr uint32_t CHOOSE_BUTTON_STYLES = 0x40100;
constexpr uint32_t CHOOSE_EXPLANATION_STYLES = 0x100;
constexpr uint32_t CHOOSE_NAME_STYLES = 0x20300;
constexpr uint32_t CHOOSE_LIST_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t CHOOSE_PAGE_STYLES = CTL_FRAMELIST_STYLE_RESELECT | CTL_FRAMELIST_STYLE_SELECT_FIRST;
// Counts the terminator, so an item holds up to 63 characters of a name.
constexpr uint32_t CHOOSE_NAME_CHARS = 64;
constexpr unsigned CHOOSE_URL_HELP = 10;
constexpr uint32_t CHOOSE_FLAG_TRANSACTION_ISSUED = 2;
constexpr uint32_t CHOOSE_COLOR_NAME = 0xfff0f0f0;
constexpr uint32_t CHOOSE_COLOR_SELECTED = 0xffffeab8;
constexpr float CHOOSE_ITEM_HEIGHT = 32;
constexpr float CHOOSE_GAP = 8;
// The ITEM_ values go from an item to the list, the LIST_ values from the list to the dialog. The
// two ranges overlap: 9 from an item is a double click, 9 from the list is a changed selection.
constexpr uint32_t ITEM_NOTIFY_SELECT = 8;
constexpr uint32_t ITEM_NOTIFY_LOGIN = 9;
constexpr uint32_t LIST_NOTIFY_ITEM = 7;
constexpr uint32_t LIST_NOTIFY_SELECTED = 9;

// One name of the list: its text over the selection highlight.
class CActChooseItem : public CtlInstance<CActChooseItem>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const char16_t* name = createParam ? (const char16_t*)createParam : u"";
        // Copies at most 63 characters and then adds the terminator, so m_name.Count() includes
        // it: "abc" gives 4, a name of 70 characters is cut and gives 64, a null name gives 1.
        for (unsigned i = 0; i + 1 < CHOOSE_NAME_CHARS && name[i]; ++i)
            m_name.Add(name[i]);
        m_name.Add(0);
        const unsigned highlight =
            FrameCreate(m_frameId, 0, ACT_CHOOSE_ITEM_SELECTION, GmCtlSelectionProc, 0, nullptr);
        // The lower depth keeps the highlight behind the name, as both fill the whole item.
        FrameSetDepth(highlight, -1);
        const unsigned text = FrameCreate(m_frameId, CHOOSE_NAME_STYLES, ACT_CHOOSE_ITEM_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetText(text, m_name.Ptr());
        FrameSendMsg(text, 89, CHOOSE_NAME_CHARS, 0);
        // Must follow the creation of both children, since Select looks them up by code.
        Select(false);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, CHOOSE_ITEM_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case ACT_CHOOSE_ITEM_MSG_DESELECT:
            case ACT_CHOOSE_ITEM_MSG_SELECT:
                Select(hdr.msgId == ACT_CHOOSE_ITEM_MSG_SELECT);
                break;
            case ACT_CHOOSE_ITEM_MSG_GET_NAME:
                // The copy includes the terminator, so the receiver can use the array as a string
                // directly. A null lparam is skipped.
                if (TArray<char16_t>* out = (TArray<char16_t>*)lparam)
                {
                    out->Clear();
                    out->Append(m_name.Ptr(), m_name.Count());
                }
                break;
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // The item does not select itself on a press; it only reports it, and its look
                // changes when a select or deselect message comes back.
                FrameNotifyParent(m_frameId, (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? ITEM_NOTIFY_LOGIN : ITEM_NOTIFY_SELECT,
                                  0, 0);
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                for (uint32_t code : {ACT_CHOOSE_ITEM_SELECTION, ACT_CHOOSE_ITEM_NAME})
                    FrameSetRect(FrameGetChild(m_frameId, code), {0, 0}, {layout.clientWidth, layout.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    // Changes the text colour and the highlight together, so that the two never disagree.
    void Select(bool on)
    {
        FrameSendMsg(FrameGetChild(m_frameId, ACT_CHOOSE_ITEM_NAME), 88, on ? CHOOSE_COLOR_SELECTED : CHOOSE_COLOR_NAME,
                     0);
        FrameSendMsg(FrameGetChild(m_frameId, ACT_CHOOSE_ITEM_SELECTION), GM_SELECTION_MSG_SELECT, on ? 1 : 0, 0);
    }

    TArray<char16_t> m_name;
};

class CActDlgChooseAcct : public CtlInstance<CActDlgChooseAcct>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned text =
            FrameCreate(m_frameId, CHOOSE_EXPLANATION_STYLES, ACT_CHOOSE_EXPLANATION, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetCodedText(text, TextEncodeString(CHOOSE_TEXT_EXPLANATION));
        UiCtlBtnCreate(m_frameId, CHOOSE_BUTTON_STYLES, ACT_CHOOSE_LOGIN, CHOOSE_TEXT_LOGIN, nullptr);
        UiCtlBtnCreate(m_frameId, CHOOSE_BUTTON_STYLES, ACT_CHOOSE_CANCEL, CHOOSE_TEXT_CANCEL, nullptr);
        // The names scroll in a view.
        const CtlViewCreate page = {CHOOSE_PAGE_STYLES, CtlFrameListSelectProc, 0};
        // The items belong to the page inside the view, not to the view frame, so the page is what
        // the creation calls below need. List() finds the same frame later.
        const unsigned list = CtlViewGetPageFrame(
            FrameCreate(m_frameId, CHOOSE_LIST_STYLES, ACT_CHOOSE_LIST, UiCtlViewFrameProc, (uintptr_t)&page, nullptr));

        TArray<TArray<char16_t>> names;
        if (ActGetClients().getGameAccounts)
            ActGetClients().getGameAccounts(&names);
        // Holds pointers into the arrays of names, which must stay unchanged until the items have
        // copied their text. Entries with no elements are left out, as they lack even a
        // terminator.
        TArray<const char16_t*> sorted;
        for (const TArray<char16_t>& name : names)
            if (name.Count())
                sorted.Add(name.Ptr());
        std::stable_sort(sorted.Ptr(), sorted.Ptr() + sorted.Count(),
                         [](const char16_t* a, const char16_t* b) { return StrCmp(a, b) < 0; });
        // The position after sorting becomes the item's code: from "b", "a" the list gets "a" as 0
        // and "b" as 1. Codes therefore say nothing about the client's order.
        for (unsigned i = 0; i < sorted.Count(); ++i)
            CtlFrameListCreateItem(list, 0, i, ActDlgChooseAcctItemProc, (uintptr_t)sorted[i]);
        if (sorted.Count())
            FrameSendMsg(list, 102, 0, 0);
        FrameApplyForm(m_frameId, u"ActDlgChooseAcct");
        // Comes last because it needs the list, its items and the Log in button; it sets the
        // button's first state.
        Update();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
            Layout(*(const FrameMsgLayout*)wparam);
        return false;
    }

private:
    // The explanation at the top, the buttons side by side at the bottom (Log in on the left),
    // the list between them.
    void Layout(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // The explanation is measured at the full width, because its height depends on where the
        // lines wrap.
        const float text = FrameMeasure(Child(ACT_CHOOSE_EXPLANATION), {w, 0}).y;
        const float button = std::max(FrameMeasureUnbounded(Child(ACT_CHOOSE_LOGIN)).y, 24.0f);
        const float half = std::max((w - CHOOSE_GAP) / 2, 0.0f);
        FrameSetRect(Child(ACT_CHOOSE_EXPLANATION), {0, h - text}, {w, text});
        FrameSetRect(Child(ACT_CHOOSE_LOGIN), {0, 0}, {half, button});
        FrameSetRect(Child(ACT_CHOOSE_CANCEL), {w - half, 0}, {half, button});
        const float listBottom = button + CHOOSE_GAP;
        // Heights count from the bottom. With a client area of 300 by 400, a text height of 60 and
        // a button height of 30, the buttons are 146 wide, the list starts at 38 and is 400 - 60 -
        // 8 - 38 = 294 high. In a height of 80 the result would be -26, so it is held at 0.
        FrameSetRect(Child(ACT_CHOOSE_LIST), {0, listBottom}, {w, std::max(h - text - CHOOSE_GAP - listBottom, 0.0f)});
    }

    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    unsigned List() const { return CtlViewGetPageFrame(Child(ACT_CHOOSE_LIST)); }

    // The selected name; false with none.
    bool Selected(TArray<char16_t>* name) const
    {
        uint32_t code = 0;
        if (!CtlFrameListGetSelection(List(), &code))
            return false;
        // The selection yields only a code; the text comes from the item's frame by message. On
        // either early return the caller's array is left as it was.
        const unsigned item = CtlFrameListGetItemFrameId(List(), code);
        if (!item)
            return false;
        FrameSendMsg(item, ACT_CHOOSE_ITEM_MSG_GET_NAME, 0, (uintptr_t)name);
        return name->Count() > 0;
    }

    void Update()
    {
        TArray<char16_t> name;
        // The flags are tested first, so once a choice was sent the list is not asked and the
        // button stays disabled.
        bool allowed = !(m_flags & (1 | CHOOSE_FLAG_TRANSACTION_ISSUED)) && Selected(&name);
        if (allowed && ActGetClients().getGameAccount)
        {
            const char16_t* current = ActGetClients().getGameAccount();
            // The account in use cannot be chosen again: with "Main" in use, selecting "Main"
            // disables Log in and "Alt" enables it. When none is in use, any selected name will
            // do.
            if (current && current[0])
                allowed = StrCmp(current, name.Ptr()) != 0;
        }
        FrameEnable(Child(ACT_CHOOSE_LOGIN), allowed);
    }

    void Choose()
    {
        ASSERT_TEXT(!(m_flags & CHOOSE_FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
        // Leaves before the flag is set, so a try without a selection does not use up the dialog's
        // one choice.
        if (!Selected(&m_name))
            return;
        m_flags |= CHOOSE_FLAG_TRANSACTION_ISSUED;
        Update();
        // The parent gets a pointer into the member m_name, not into a local, so the text outlives
        // this call. The flag and the button are already settled, so a parent that reacts at once
        // finds no second choice possible.
        FrameNotifyParent(m_frameId, ACT_CHOOSE_NOTIFY_CHOSEN, (uintptr_t)m_name.Ptr(), 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_CHOOSE_EXPLANATION:
                if (n.notifyId == 8 && n.wparam == 1)
                    UiOpenUrlById(CHOOSE_URL_HELP);
                break;
            case ACT_CHOOSE_LIST:
                if (n.notifyId == LIST_NOTIFY_SELECTED)
                    Update();
                else if (n.notifyId == LIST_NOTIFY_ITEM && n.wparam &&
                         ((const CtlFrameListNotify*)n.wparam)->notifyId == ITEM_NOTIFY_LOGIN &&
                         FrameIsEnabled(Child(ACT_CHOOSE_LOGIN)))
                    Choose();
                break;
            case ACT_CHOOSE_LOGIN:
                // The flag is tested before the call because Choose asserts that no choice was
                // sent yet.
                if (n.notifyId == CTLBTN_NOTIFY_CLICK && !(m_flags & CHOOSE_FLAG_TRANSACTION_ISSUED))
                    Choose();
                break;
            case ACT_CHOOSE_CANCEL:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_CHOOSE_NOTIFY_CANCEL, 0, 0);
                break;
            default:
                break;
        }
    }

    uint32_t m_flags = 0;
    TArray<char16_t> m_name;
};

} // namespace

uintptr_t ActDlgChooseAcctProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActDlgChooseAcct::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActDlgChooseAcctItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActChooseItem::FrameProc(hdr, wparam, lparam);
}
