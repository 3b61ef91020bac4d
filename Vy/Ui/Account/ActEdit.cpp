// The account editing window and its pages.
#include "Vy/Ui/Account/ActEdit.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Account/ActLocal.h"
#include "Vy/Ui/Account/ActPageArt.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiInterfaceState.h"

#include <cstring>
#include <initializer_list>

namespace
{

// Runs the account editing window as a state machine driven by two tables: s_editRows says which
// children a state shows, s_editPages gives its title and form. User actions change the state or
// its next state in m_state, and ShowState then brings the children into line. A request goes
// through Send, which takes the input from a CActEditWeb page, locks the rows and records the
// awaited reply in m_waitCode; OnNetEvent matches the reply, ends the wait and shows the outcome.
// Network calls, web addresses and error boxes go through s_editNet, which the windows share and
// ActEditSetNet can replace.
constexpr float EDIT_FADE_SECONDS = 0.25f;
constexpr uint32_t EDIT_FADE_DESTROY = 1;
constexpr uint32_t EDIT_FADE_FROM_SOURCE = 4;
constexpr unsigned EDIT_URL_ACCOUNT = 17;
constexpr unsigned EDIT_URL_PUBLISHER_HELP = 34;
constexpr uint32_t EDIT_PROVIDER_OTHER = 2;
constexpr uint32_t EDIT_EVENT_NAME = 16;
constexpr uint32_t EDIT_EVENT_RESET = 18;
constexpr uint32_t EDIT_EVENT_PASSWORD = 19;
constexpr uint32_t EDIT_RESET_TO_WEB = 84;
constexpr uint32_t EDIT_MSG_STATE = 95; // lparam -> int32_t[2] {state, next}; wparam 1: set the state
constexpr uint32_t EDIT_LINK_NOTIFY = 8;

// Row flags. The border lies under the type page's explanation and buttons.
constexpr uint32_t ROW_FOCUS = 1;
constexpr uint32_t ROW_NEEDS_BACK = 2;
constexpr uint32_t ROW_NEEDS_NEXT = 4;
constexpr uint32_t ROW_PAGE_ART = 8; // stands on the page art (its third pair)

// Builds a row's visibility mask with one bit per state: States({2, 3, 11}) is 4 + 8 + 2048 =
// 2060. The mask has 32 bits, so a state must lie between 0 and 31.
constexpr uint32_t States(std::initializer_list<int> states)
{
    uint32_t mask = 0;
    for (int s : states)
        mask |= 1u << s;
    return mask;
}
// Both ends are included: StateRange(2, 4) sets bits 2, 3 and 4, which is 28.
constexpr uint32_t StateRange(int first, int last)
{
    uint32_t mask = 0;
    for (int s = first; s <= last; ++s)
        mask |= 1u << s;
    return mask;
}
constexpr uint32_t ALL_STATES = StateRange(0, ACT_EDIT_STATES - 1);
constexpr uint32_t TYPE_PAGES = States({15, 17, 18, 19, 20, 21, 22});
// TYPE_PAGES without state 21, which shows the explanation text but neither the password nor the
// address button.
constexpr uint32_t CHANGE_BUTTON_PAGES = States({15, 17, 18, 19, 20, 22});

enum class RowKind : uint8_t
{
    None,
    Page,
    Panel,
    Button,
    Text,
};

// Describes one child of the window. The row's index in s_editRows is the child's frame code, so a
// row cannot move without changing the code it answers to.
struct EditRow
{
    const char16_t* name;
    RowKind kind;
    // Bit n set means the child is shown in state n. ROW_NEEDS_BACK can still hide it there.
    uint32_t mask;
    int32_t depth;
    uint32_t flags;
    // 0 leaves a text empty at creation; the top bar text is filled by ShowState instead.
    uint32_t text;     // a button's caption, a text's text
    ActEditPage page;  // a page's kind
};

// Empty rows keep the later indexes in place; their mask is 0, so ShowState never tries to create
// them. Masks work together across rows: the PasswordReset page stands in states 13 and 14, but
// BtnReset belongs to 13 alone and BtnNext takes over in 14.
const EditRow s_editRows[ACT_EDIT_ROWS] = {
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"AccountEditWeb", RowKind::Page, StateRange(4, 10), 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"BottomBar", RowKind::Panel, ALL_STATES, -1, 0, 0, ACT_EDIT_PAGE_WEB},
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"BtnCancel", RowKind::Button, StateRange(13, 22), 1, 0, 24, ACT_EDIT_PAGE_WEB},
    {u"BtnChange", RowKind::Button, States({2, 3, 11}), 1, ROW_NEEDS_NEXT, 33, ACT_EDIT_PAGE_WEB},
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"BtnNext", RowKind::Button, States({14, 15, 17, 18, 19, 20, 21, 22}), 1, ROW_NEEDS_NEXT, 28,
     ACT_EDIT_PAGE_WEB},
    {u"BtnPrev", RowKind::Button, StateRange(2, 10), 1, ROW_NEEDS_BACK, 27, ACT_EDIT_PAGE_WEB},
    {u"BtnReset", RowKind::Button, States({13}), 1, ROW_NEEDS_NEXT, 31, ACT_EDIT_PAGE_WEB},
    {u"TopBarText", RowKind::Text, ALL_STATES, 1, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"Email", RowKind::Page, States({11}), 1, ROW_FOCUS, 0, ACT_EDIT_PAGE_NAME},
    {u"Password", RowKind::Page, States({3}), 1, ROW_FOCUS, 0, ACT_EDIT_PAGE_PASSWORD},
    {u"PasswordReset", RowKind::Page, States({13, 14}), 0, ROW_FOCUS, 0, ACT_EDIT_PAGE_RESET},
    {u"TypeExplainText", RowKind::Text, TYPE_PAGES, -1, ROW_PAGE_ART, 136, ACT_EDIT_PAGE_WEB},
    {u"TypeAccountNameBtn", RowKind::Button, States({15, 17}), 0, 0, 137, ACT_EDIT_PAGE_WEB},
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"TypePasswordBtn", RowKind::Button, CHANGE_BUTTON_PAGES, 0, 0, 140, ACT_EDIT_PAGE_WEB},
    {u"TypeAddressBtn", RowKind::Button, CHANGE_BUTTON_PAGES, 0, 0, 138, ACT_EDIT_PAGE_WEB},
    {u"Border", RowKind::Panel, StateRange(15, 22), -2, 0, 0, ACT_EDIT_PAGE_WEB},
    {u"PlayTavoExplain", RowKind::Text, TYPE_PAGES, 1, 0, 41047, ACT_EDIT_PAGE_WEB},
    {nullptr, RowKind::None, 0, 0, 0, 0, ACT_EDIT_PAGE_WEB},
};

struct EditStatePage
{
    uint32_t title;
    const char16_t* form; // applied over "ActEdit-Base"; null: none
};

// Indexed by state. Title 0 empties the top bar.
const EditStatePage s_editPages[ACT_EDIT_STATES] = {
    {0, nullptr},   {0, nullptr},   {147, nullptr}, {146, nullptr}, {80, nullptr},
    {148, nullptr}, {80, nullptr},  {80, nullptr},  {80, nullptr},  {80, nullptr},
    {80, nullptr},  {148, nullptr}, {0, nullptr},   {339, nullptr}, {339, nullptr},
    {149, u"ActEdit-TypeDefault"},  {47370, nullptr},               {149, u"ActEdit-TypeDefault"},
    {151, u"ActEdit-TypeTavoCoin"}, {150, u"ActEdit-TypeTavoCoin"}, {152, u"ActEdit-TypeTavoCoin"},
    {149, u"ActEdit-TypePlatformNative"},                           {153, u"ActEdit-TypePlayTavo"},
    {0, nullptr},   {0, nullptr},
};

// The page a complete input leads to: it only enables the request's button.
int32_t IEditInputNext(int32_t state)
{
    switch (state)
    {
        case ACT_EDIT_CHANGE_PASSWORD:
            return ACT_EDIT_WEB_FIRST;
        case ACT_EDIT_CHANGE_NAME:
            return ACT_EDIT_WEB_NAME;
        case ACT_EDIT_RESET:
            return ACT_EDIT_RESET_WEB;
        default:
            return UiInterfaceState::NONE;
    }
}

uint32_t IEditLoginProvider()
{
    return NetGameClientGetLoginKind();
}

// Filled by position, so the order must follow the members of ActEditNet.
const ActEditNet s_editClients = {IEditLoginProvider,
                                  NetGameClientGetAccountType,
                                  NetGameClientAccountChangeName,
                                  NetGameClientAccountChangePass,
                                  NetGameClientAccountResetPass,
                                  NetGameClientCancel,
                                  UiOpenUrlById,
                                  UiErrorCreateDialog};
// Shared by the windows and read at each call, so a replacement also affects a window that is
// already open.
const ActEditNet* s_editNet = &s_editClients;

// The name at `at` characters into an event's record, bounded by the record.
void IEditEventName(const FrameMsgNetEvent& event, unsigned at, char16_t* name, unsigned chars)
{
    name[0] = 0;
    const unsigned offset = 4 + at * 2;
    if (!event.data || event.bytes < offset + chars * 2)
        return;
    memcpy(name, (const uint8_t*)event.data + offset, chars * 2);
    name[chars - 1] = 0;
}

// ---- The pages ----------------------------------------------------------------------------------

enum : uint32_t
{
    PAGE_TITLE = 0,
    PAGE_DONE = 1,
    PAGE_FIRST_LABEL = 2,
    PAGE_FIRST = 3,
    PAGE_SECOND_LABEL = 4,
    PAGE_SECOND = 5,
};

// An input field of a page: its caption, frame name, length and whether the typing is hidden. The
// length serves both as the value sent to the edit control and as the buffer size when the text is
// read back.
struct PageField
{
    uint32_t label;
    const char16_t* name;
    unsigned chars;
    bool masked;
};

struct PageFields
{
    PageField fields[2];
    unsigned count;
};

// Indexed by the ActEditPage value, so the order of the rows matters. A page without fields is a
// web page and gets the Done button.
const PageFields s_pageFields[] = {
    {{}, 0},
    {{{312, u"EditName", ACT_ACCOUNT_CHARS, false}, {172, u"EditPassword", ACT_EDIT_INPUT_CHARS, true}}, 2},
    {{{172, u"EditOld", ACT_EDIT_INPUT_CHARS, true}, {146, u"EditNew", ACT_EDIT_INPUT_CHARS, true}}, 2},
    {{{171, u"EditAccount", ACT_ACCOUNT_CHARS, false}, {}}, 1},
};

// One class serves the web page and the three input pages; m_page picks the fields. It holds no
// typed text itself: the window asks for it with ACT_EDIT_PAGE_MSG_INPUT, and the page reports
// only whether its fields are filled.
class CActEditWeb : public CtlInstance<CActEditWeb>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The value indexes s_pageFields later, so one outside the table falls back to the web
        // page.
        m_page = createParam < sizeof(s_pageFields) / sizeof(s_pageFields[0]) ? (ActEditPage)createParam
                                                                              : ACT_EDIT_PAGE_WEB;
        const unsigned title = FrameCreate(m_frameId, 0, PAGE_TITLE, UiCtlTextFrameProc, 0, u"TxtTitle");
        CtlTextSetCodedText(title, TextEncodeString(97913));
        const PageFields& fields = s_pageFields[m_page];
        if (!fields.count)
            UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, PAGE_DONE, 28, u"BtnDone");
        for (unsigned f = 0; f < fields.count; ++f)
        {
            const PageField& field = fields.fields[f];
            // Labels and fields alternate in the child codes: field 0 uses 2 and 3, field 1 uses 4
            // and 5. OnMessage and Complete find the fields by the same arithmetic.
            const unsigned label = FrameCreate(m_frameId, 0, PAGE_FIRST_LABEL + 2 * f, UiCtlTextFrameProc, 0,
                                               f ? u"TxtSecond" : u"TxtFirst");
            CtlTextSetCodedText(label, TextEncodeString(field.label));
            const unsigned edit = FrameCreate(m_frameId, field.masked ? CTL_EDIT_STYLE_PASSWORD : 0,
                                              PAGE_FIRST + 2 * f, UiCtlEditFrameProc, 0, field.name);
            FrameSendMsg(edit, 88, field.chars, 0);
        }
        FrameApplyForm(m_frameId, u"ActEditWeb");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        if (hdr.msgId == ACT_EDIT_PAGE_MSG_INPUT && lparam)
        {
            ActEditInput* input = (ActEditInput*)lparam;
            // Send passes an uninitialised structure and relies on this. It also leaves the second
            // text empty on a page with one field.
            MemZeroBytes(input, sizeof(*input));
            const PageFields& fields = s_pageFields[m_page];
            char16_t* targets[2] = {input->first, input->second};
            for (unsigned f = 0; f < fields.count; ++f)
                CtlEditGetText(FrameGetChild(m_frameId, PAGE_FIRST + 2 * f), targets[f], fields.fields[f].chars);
            return true;
        }
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.childCode == PAGE_DONE && n.notifyId == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, ACT_EDIT_PAGE_NOTIFY_DONE, 0, 0);
        else if ((n.childCode == PAGE_FIRST || n.childCode == PAGE_SECOND) && n.notifyId == FRAME_NOTIFY_EX)
            FrameNotifyParent(m_frameId, Complete() ? ACT_EDIT_PAGE_NOTIFY_COMPLETE : ACT_EDIT_PAGE_NOTIFY_INCOMPLETE,
                              0, 0);
        return false;
    }

private:
    // True when each field holds at least one character; what was typed is not judged. A page
    // without fields is never complete.
    bool Complete() const
    {
        const PageFields& fields = s_pageFields[m_page];
        for (unsigned f = 0; f < fields.count; ++f)
        {
            // Two characters, one and the terminator, are enough to tell an empty field from a
            // filled one and avoid copying a whole password.
            char16_t first[2] = {};
            CtlEditGetText(FrameGetChild(m_frameId, PAGE_FIRST + 2 * f), first, 2);
            if (!first[0])
                return false;
        }
        return fields.count != 0;
    }

    ActEditPage m_page = ACT_EDIT_PAGE_WEB;
};

// ---- The window ---------------------------------------------------------------------------------

class CActEdit : public CtlInstance<CActEdit>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        const bool reset = FrameTestStyles(m_frameId, ACT_EDIT_STYLE_RESET) != 0;
        // A password reset does not ask for the login provider or account type; zeros stand in,
        // and ActEditStartState does not look at them.
        const int32_t start = ActEditStartState(reset, reset ? 0 : s_editNet->loginProvider(),
                                                reset ? 0 : s_editNet->accountType());
        m_state.SetState(start);
        ShowState();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_NET_EVENT:
                OnNetEvent(*(const FrameMsgNetEvent*)wparam);
                break;
            case EDIT_MSG_STATE:
                if (wparam && lparam)
                {
                    m_state.SetState(*(const int32_t*)lparam);
                    ShowState();
                }
                else if (lparam)
                {
                    ((int32_t*)lparam)[0] = m_state.GetState();
                    ((int32_t*)lparam)[1] = m_state.GetNext();
                }
                return true;
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Creates the child for a row and returns its frame, or 0 for an empty row. ShowState calls it
    // only when the child does not exist yet, so page art, captions and depth are set once.
    unsigned CreateRow(uint32_t code, const EditRow& row)
    {
        unsigned child = 0;
        switch (row.kind)
        {
            case RowKind::Page:
                child = FrameCreate(m_frameId, 0, code, ActEditWebProc, row.page, row.name);
                if (row.page == ACT_EDIT_PAGE_WEB)
                    FrameAddClass(child, ActPageArtClassProc, 0);
                break;
            case RowKind::Panel:
                child = FrameCreate(m_frameId, 0, code, UiCtlPanelFrameProc, 0, row.name);
                // Clears the mouse flags, since the panels are only background and take no input
                // of their own.
                FrameSetMouseFlags(child, 0, 0);
                break;
            case RowKind::Button:
                child = UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, code, row.text, row.name);
                break;
            case RowKind::Text:
                child = FrameCreate(m_frameId, 0, code, UiCtlTextFrameProc, 0, row.name);
                if (row.text)
                    CtlTextSetCodedText(child, TextEncodeString(row.text));
                if (row.flags & ROW_PAGE_ART)
                    FrameAddClass(child, ActPageArtClassProc, ACT_PAGE_ART_DEEP);
                break;
            case RowKind::None:
                return 0;
        }
        FrameSetDepth(child, row.depth);
        return child;
    }

    // Brings the children into line with m_state and may be called repeatedly. It shows, creates
    // or hides each row, sets the title and applies the forms. The state must lie within
    // s_editPages, because it is used as an index without a check. Call it after each change to
    // the state or its next state, or the buttons keep their old look.
    void ShowState()
    {
        const int32_t state = m_state.GetState();
        const bool hasNext = m_state.GetNext() != UiInterfaceState::NONE;
        const bool hasBack = m_state.GetBack() != UiInterfaceState::NONE;
        for (uint32_t code = 0; code < ACT_EDIT_ROWS; ++code)
        {
            const EditRow& row = s_editRows[code];
            unsigned child = Child(code);
            // BtnPrev, for example, has states 2 to 10 in its mask but appears there only when
            // there is a state to go back to.
            const bool visible = ActEditRowVisible(code, state) && (!(row.flags & ROW_NEEDS_BACK) || hasBack);
            if (!visible)
            {
                if (child)
                    FrameShow(child, false);
                continue;
            }
            if (!child && !(child = CreateRow(code, row)))
                continue;
            FrameShow(child, true);
            if (row.flags & ROW_NEEDS_NEXT)
                FrameEnable(child, hasNext);
            // Focus moves only when it is outside the page. Typing the first character into the
            // second field can make the input complete and lead back here; without this test the
            // cursor would jump to the first field in the middle of typing.
            if ((row.flags & ROW_FOCUS) && !FrameIsAncestor(child, FrameGetFocus()) && FrameGetFocus() != child)
                FrameSetFocus(FrameGetChild(child, PAGE_FIRST) ? FrameGetChild(child, PAGE_FIRST) : child);
        }
        // Must follow the loop, which creates this text in whatever state is shown first.
        CtlTextSetCodedText(Child(ACT_EDIT_CHILD_TOP_BAR_TEXT),
                            s_editPages[state].title ? TextEncodeString(s_editPages[state].title) : nullptr);
        // Forms are applied after the children exist. The state's own form comes second so that it
        // can override the base placement.
        FrameApplyForm(m_frameId, u"ActEdit-Base");
        if (s_editPages[state].form)
            FrameApplyForm(m_frameId, s_editPages[state].form);
    }

    // Locks the rows while a request runs and unlocks them afterwards. Wait, result and error
    // boxes are separate children and are not touched.
    void EnableRows(bool enable)
    {
        for (uint32_t code = 0; code < ACT_EDIT_ROWS; ++code)
            if (const unsigned child = Child(code))
                FrameEnable(child, enable);
        // The loop has just enabled everything, including buttons that need a next state;
        // ShowState disables those again when there is none.
        if (enable)
            ShowState();
    }

    // Disables the window first so that it takes no more clicks during the quarter-second fade.
    // The parent is notified right after the fade is started.
    void Close()
    {
        FrameEnable(m_frameId, false);
        FrameFadeOpacity(m_frameId, 1, 0, EDIT_FADE_SECONDS, EDIT_FADE_DESTROY | EDIT_FADE_FROM_SOURCE);
        FrameNotifyParent(m_frameId, ACT_EDIT_NOTIFY_CLOSED, 0, 0);
    }

    void ChooseNext(int32_t next)
    {
        m_state.SetNext(next);
        ShowState();
    }

    // Follows the chosen next state, or opens the account web address when that state lies between
    // ACT_EDIT_ADDRESS and ACT_EDIT_CHANGE_NAME. In the web case the state and the choice stay as
    // they are, so Next can be pressed again. The test relies on the numeric order of the states:
    // one added between the two bounds would lead to the web as well.
    void NextOrWeb()
    {
        const int32_t next = m_state.GetNext();
        if (next == UiInterfaceState::NONE)
            return;
        if (next >= ACT_EDIT_ADDRESS && next <= ACT_EDIT_CHANGE_NAME)
        {
            s_editNet->openUrl(EDIT_URL_ACCOUNT);
            return;
        }
        m_state.GoNext();
        ShowState();
    }

    // Records where a type button leads; the window moves on only when Next is pressed, which the
    // choice enables. The target depends on the account's type page: on ACT_EDIT_TYPE_KIND_9 both
    // password and address give 7, while on ACT_EDIT_TYPE_LINKED password gives 9 and address 8.
    void OnTypeButton(uint32_t code)
    {
        const int32_t state = m_state.GetState();
        int32_t next = UiInterfaceState::NONE;
        if (code == ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME)
            next = state == ACT_EDIT_TYPE_DEFAULT_NAME ? ACT_EDIT_WEB_NAME : ACT_EDIT_CHANGE_NAME;
        else if (code == ACT_EDIT_CHILD_TYPE_PASSWORD)
        {
            switch (state)
            {
                case ACT_EDIT_TYPE_KIND_10: next = 4; break;
                case ACT_EDIT_TYPE_KIND_9: next = 7; break;
                case ACT_EDIT_TYPE_KIND_4: next = 6; break;
                case ACT_EDIT_TYPE_LINKED: next = 9; break;
                default: next = ACT_EDIT_CHANGE_PASSWORD; break;
            }
        }
        else
        {
            switch (state)
            {
                case ACT_EDIT_TYPE_KIND_10: next = 4; break;
                case ACT_EDIT_TYPE_KIND_9: next = 7; break;
                case ACT_EDIT_TYPE_KIND_4: next = 6; break;
                case ACT_EDIT_TYPE_LINKED: next = 8; break;
                case ACT_EDIT_TYPE_KIND_8: next = 10; break;
                default: next = ACT_EDIT_ADDRESS; break;
            }
        }
        ChooseNext(next);
    }

    // The request of the current page, with the page's input; the buffer is wiped once sent.
    void Send(uint32_t inputRow, uint32_t waitCode)
    {
        // A page that was never shown has no frame, and then nothing is sent or locked.
        const unsigned page = Child(inputRow);
        if (!page)
            return;
        ActEditInput input;
        FrameSendMsg(page, ACT_EDIT_PAGE_MSG_INPUT, 0, (uintptr_t)&input);
        EnableRows(false);
        FrameCreate(m_frameId, 0, waitCode, DlgNetCancel, 0, nullptr);
        // Registration and m_waitCode both come before the request, so OnNetEvent can recognise
        // the reply however soon it arrives.
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        m_waitCode = waitCode;
        if (waitCode == ACT_EDIT_CHILD_WAIT_PASSWORD)
            s_editNet->changePassword(input.first, input.second);
        else if (waitCode == ACT_EDIT_CHILD_WAIT_NAME)
            s_editNet->changeName(input.first, input.second);
        else
            s_editNet->resetPassword(input.first);
        MemZeroBytes(&input, sizeof(input));
    }

    void OnChange()
    {
        const int32_t state = m_state.GetState();
        if (state == ACT_EDIT_CHANGE_PASSWORD)
            Send(ACT_EDIT_CHILD_PASSWORD, ACT_EDIT_CHILD_WAIT_PASSWORD);
        else if (state == ACT_EDIT_CHANGE_NAME)
            Send(ACT_EDIT_CHILD_EMAIL, ACT_EDIT_CHILD_WAIT_NAME);
    }

    // Ends the running request. Only the event belonging to m_waitCode is taken; with no request
    // running, expected stays 0 and the event is ignored. The wait is removed, m_waitCode cleared
    // and the registration dropped before the result is looked at, so the window is ready for
    // another request whatever follows.
    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        uint32_t expected = 0;
        if (m_waitCode == ACT_EDIT_CHILD_WAIT_NAME)
            expected = EDIT_EVENT_NAME;
        else if (m_waitCode == ACT_EDIT_CHILD_WAIT_RESET)
            expected = EDIT_EVENT_RESET;
        else if (m_waitCode == ACT_EDIT_CHILD_WAIT_PASSWORD)
            expected = EDIT_EVENT_PASSWORD;
        if (!expected || event.code != expected)
            return;
        if (const unsigned wait = Child(m_waitCode))
            FrameDestroy(wait);
        m_waitCode = 0;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        const uint32_t result = ActEventResult(event);
        if (result == ACT_REPLY_OK)
            ShowResult(event);
        else if (event.code == EDIT_EVENT_RESET && result == EDIT_RESET_TO_WEB)
        {
            // The reset continues on the web: the state moves to ACT_EDIT_RESET_WEB and NextOrWeb
            // acts as if Next had been pressed. ShowState runs first because NextOrWeb returns
            // without redrawing when it opens a web address.
            m_state.SetState(ACT_EDIT_RESET_WEB);
            m_state.SetNext(ACT_EDIT_WEB_LAST);
            ShowState();
            NextOrWeb();
        }
        else if (result != ACT_REPLY_CANCELLED)
        {
            UiErrorRecord record = {};
            record.code = result;
            s_editNet->errorBox(m_frameId, ACT_EDIT_CHILD_ERROR, event.code, record);
        }
        // Looks for the box itself instead of the result code. If an error box exists, its closing
        // unlocks the rows in OnNotify; otherwise no such notification will come, so they are
        // unlocked here.
        if (!Child(ACT_EDIT_CHILD_ERROR))
            EnableRows(true);
    }

    // Shows the message for a successful request; closing it closes the whole window through
    // OnNotify. A name change carries the old name first and the new one ACT_ACCOUNT_CHARS
    // characters later, a reset carries one name, and a password change uses a fixed text.
    void ShowResult(const FrameMsgNetEvent& event)
    {
        const uint16_t* text = nullptr;
        if (event.code == EDIT_EVENT_NAME)
        {
            char16_t oldName[ACT_ACCOUNT_CHARS], newName[ACT_ACCOUNT_CHARS];
            IEditEventName(event, 0, oldName, ACT_ACCOUNT_CHARS);
            IEditEventName(event, ACT_ACCOUNT_CHARS, newName, ACT_ACCOUNT_CHARS);
            text = TextEncodeStringArgs(314, TEXT_PARAM_LITERAL_FIRST, oldName, TEXT_PARAM_LITERAL_FIRST + 1,
                                        newName, 0);
        }
        else if (event.code == EDIT_EVENT_RESET)
        {
            char16_t name[ACT_ACCOUNT_CHARS];
            IEditEventName(event, 0, name, ACT_ACCOUNT_CHARS);
            text = TextEncodeStringArgs(341, TEXT_PARAM_LITERAL_FIRST, name, 0);
        }
        else
            text = TextEncodeString(323);
        UiMessageBoxCreate(m_frameId, ACT_EDIT_CHILD_RESULT, text, 0, true);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        const bool click = n.notifyId == CTLBTN_NOTIFY_CLICK;
        switch (n.childCode)
        {
            case ACT_EDIT_CHILD_CANCEL:
                if (click)
                    Close();
                break;
            case ACT_EDIT_CHILD_WEB:
                if (n.notifyId == ACT_EDIT_PAGE_NOTIFY_DONE)
                    Close();
                break;
            case ACT_EDIT_CHILD_NEXT:
                if (click)
                    NextOrWeb();
                break;
            case ACT_EDIT_CHILD_PREV:
                if (click && m_state.GetBack() != UiInterfaceState::NONE)
                {
                    m_state.GoBack();
                    ShowState();
                }
                break;
            case ACT_EDIT_CHILD_CHANGE:
                // Only one request may run, because m_waitCode can name just one awaited reply.
                if (click && !m_waitCode)
                    OnChange();
                break;
            case ACT_EDIT_CHILD_RESET:
                if (click && !m_waitCode)
                    Send(ACT_EDIT_CHILD_PASSWORD_RESET, ACT_EDIT_CHILD_WAIT_RESET);
                break;
            case ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME:
            case ACT_EDIT_CHILD_TYPE_PASSWORD:
            case ACT_EDIT_CHILD_TYPE_ADDRESS:
                if (click)
                    OnTypeButton(n.childCode);
                break;
            case ACT_EDIT_CHILD_PLAY_EXPLAIN:
                if (n.notifyId == EDIT_LINK_NOTIFY && n.wparam == 1)
                    s_editNet->openUrl(EDIT_URL_PUBLISHER_HELP);
                break;
            case ACT_EDIT_CHILD_EMAIL:
            case ACT_EDIT_CHILD_PASSWORD:
            case ACT_EDIT_CHILD_PASSWORD_RESET:
                if (n.notifyId == ACT_EDIT_PAGE_NOTIFY_COMPLETE || n.notifyId == ACT_EDIT_PAGE_NOTIFY_INCOMPLETE)
                {
                    const int32_t next = n.notifyId == ACT_EDIT_PAGE_NOTIFY_COMPLETE
                                             ? IEditInputNext(m_state.GetState())
                                             : UiInterfaceState::NONE;
                    // The page reports after each edit, so equal values are dropped to avoid
                    // rebuilding the whole window at every keystroke.
                    if (next != m_state.GetNext())
                        ChooseNext(next);
                }
                break;
            case ACT_EDIT_CHILD_RESULT:
                if (n.notifyId == FRAME_NOTIFY_EX)
                    Close();
                break;
            case ACT_EDIT_CHILD_ERROR:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    if (const unsigned box = Child(ACT_EDIT_CHILD_ERROR))
                        if (!FrameIsDestroying(box))
                            FrameDestroy(box);
                    // Set before EnableRows, whose ShowState reads it. The request's button
                    // therefore stays disabled until the page reports a complete input again.
                    m_state.SetNext(UiInterfaceState::NONE);
                    EnableRows(true);
                }
                break;
            default:
                // The lower bound keeps child code 0 from matching an m_waitCode of 0, which means
                // that nothing is running.
                if (n.childCode >= ACT_EDIT_CHILD_WAIT_FIRST && n.childCode == m_waitCode &&
                    n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    // Disabled so that cancelling is asked for once. m_waitCode stays set: the
                    // wait ends only when the reply arrives in OnNetEvent.
                    FrameEnable(Child(m_waitCode), false);
                    s_editNet->cancel(n.childCode - ACT_EDIT_CHILD_WAIT_FIRST);
                }
                break;
        }
    }

    UiInterfaceState m_state{ACT_EDIT_STATES};
    // Child code of the network wait, or 0 when no request is running. It also decides which event
    // counts as the reply.
    uint32_t m_waitCode = 0;
};

// Reads the state (which = 0) or the next state (which = 1) by message. Both start as NONE, so a
// frame that does not answer gives NONE.
int32_t IEditLinks(unsigned frameId, unsigned which)
{
    int32_t links[2] = {UiInterfaceState::NONE, UiInterfaceState::NONE};
    FrameSendMsg(frameId, EDIT_MSG_STATE, 0, (uintptr_t)links);
    return links[which];
}

} // namespace

// Picks the first page. A reset wins over everything, then login provider 2, and only then the
// account type. Types 4 and 13 share a page, as do 10 and 12; a type not listed, such as 5, gets
// ACT_EDIT_TYPE_DEFAULT.
int32_t ActEditStartState(bool reset, uint32_t loginProvider, uint32_t accountType)
{
    if (reset)
        return ACT_EDIT_RESET;
    if (loginProvider == EDIT_PROVIDER_OTHER)
        return ACT_EDIT_TYPE_PROVIDER;
    switch (accountType)
    {
        case 4:
        case 13:
            return ACT_EDIT_TYPE_KIND_4;
        case 8:
            return ACT_EDIT_TYPE_KIND_8;
        case 9:
            return ACT_EDIT_TYPE_KIND_9;
        case 10:
        case 12:
            return ACT_EDIT_TYPE_KIND_10;
        default:
            return ACT_EDIT_TYPE_DEFAULT;
    }
}

bool ActEditRowVisible(uint32_t code, int32_t state)
{
    // The range tests come first because they guard both the table index and the shift. For row
    // 13, whose mask is 2048, state 11 gives true and state 12 false.
    return code < ACT_EDIT_ROWS && state >= 0 && (unsigned)state < ACT_EDIT_STATES &&
           (s_editRows[code].mask & (1u << state)) != 0;
}

void ActEditSetNet(const ActEditNet* net)
{
    // Keeps the pointer without copying the table, so the caller's table must outlive its use.
    // Null brings back the built-in one.
    s_editNet = net ? net : &s_editClients;
}

uintptr_t ActEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActEdit::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActEditWebProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActEditWeb::FrameProc(hdr, wparam, lparam);
}

int32_t ActEditGetStateForTests(unsigned frameId)
{
    return IEditLinks(frameId, 0);
}

int32_t ActEditGetNextForTests(unsigned frameId)
{
    return IEditLinks(frameId, 1);
}

// Jumps straight to a state and redraws. The value is not checked on the way, so it must be a
// valid index of s_editPages.
void ActEditSetStateForTests(unsigned frameId, int32_t state)
{
    FrameSendMsg(frameId, EDIT_MSG_STATE, 1, (uintptr_t)&state);
}
