// The account creation window and its e-mail page.
#include "Vy/Ui/Account/ActCreate.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/Gm.h"
#include "Net/Gm/GmName.h"
#include "Vy/Ui/Account/ActLocal.h"
#include "Vy/Ui/Account/ActPageArt.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiInterfaceState.h"

namespace
{

constexpr float CREATE_FADE_SECONDS = 0.25f;
constexpr uint32_t CREATE_FADE_DESTROY = 1;
constexpr uint32_t CREATE_FADE_FROM_SOURCE = 4;
constexpr uint32_t CREATE_EVENT_ANSWER = 13;
constexpr uint32_t CREATE_ERROR_SOURCE = 13;
constexpr uint32_t CREATE_CANCEL_KIND = 0;
constexpr uint32_t CREATE_TEXT_MADE = 298;
constexpr uint32_t CREATE_BUTTON_STYLES = 0x44000;
constexpr uint32_t CREATE_MARK_STYLES = 0x300;
// Used only for the number shown in the error text. The test itself is GmPasswordIsLongEnough, and
// the two must agree.
constexpr unsigned CREATE_PASSWORD_MIN = 7;

// The marks' image list: archive art 157942, four 32 x 32 images in 64 x 64, shared by every page.
constexpr uint32_t MARK_ART = 157942;
constexpr unsigned MARK_IMAGES = 4;
// Made when the page's class is set up and closed when it is shut down, both in ActCrEmailProc.
// Pages only borrow it.
HFrameImageList s_marks;

// Row flags.
constexpr uint32_t CREATE_ROW_FOCUS = 1;
constexpr uint32_t CREATE_ROW_ENABLE = 2; // enabled exactly while the page has a next link

enum class CreateRowKind : uint8_t
{
    None,
    Bar,
    Page,
    Button,
    Text,
};

// One child of the window. Its index in s_createRows is also its child code, so the row carries
// none.
struct CreateRowDef
{
    const char16_t* name;
    CreateRowKind kind;
    // Bit n is set when the row shows in state n.
    uint32_t mask;
    int32_t depth;
    uint32_t flags;
    uint32_t text; // a button's caption
};

// One bit per state: three states, for example, would give (1 << 3) - 1 = 7, bits 0 to 2.
constexpr uint32_t CREATE_ALL_STATES = (1u << ACT_CREATE_STATES) - 1;
constexpr uint32_t CREATE_EMAIL_STATE = 1u << ACT_CREATE_STATE_EMAIL;

// Position is meaning here, so the empty entries must stay to keep later rows at their codes.
// Their mask of 0 matches no state, and ShowState never builds them.
const CreateRowDef s_createRows[ACT_CREATE_ROWS] = {
    {u"BottomBar", CreateRowKind::Bar, CREATE_ALL_STATES, -1, 0, 0},
    {},
    {},
    {},
    // The page takes the focus; its own enabling does not follow the link it sets (it would stay
    // disabled before the player could type the first character).
    {u"Email", CreateRowKind::Page, CREATE_EMAIL_STATE, 0, CREATE_ROW_FOCUS, 0},
    {},
    {},
    {u"BtnCreate", CreateRowKind::Button, CREATE_EMAIL_STATE, 1, CREATE_ROW_ENABLE, 447},
    {},
    {},
    {},
    {},
    {u"BtnPrev", CreateRowKind::Button, CREATE_EMAIL_STATE | (1u << ACT_CREATE_STATE_DONE), 1, 0, 27},
    {u"TopBarText", CreateRowKind::Text, CREATE_ALL_STATES, 1, 0, 0},
};

// Indexed by state; 0 means the bar shows no title.
const uint32_t s_createTitles[ACT_CREATE_STATES] = {0, 0, 76, 0, 0, 0, 0};

// ---- The e-mail page ----------------------------------------------------------------------------

struct CreatePageText
{
    uint32_t code;
    const char16_t* name;
    uint32_t text;
};

const CreatePageText s_pageTexts[] = {
    {ACT_CR_EMAIL_EXPLAIN, u"EmailExplain", 31429},
    {ACT_CR_EMAIL_POLICY, u"EmailPolicyText", 54},
    {ACT_CR_EMAIL_AGE, u"EmailAgeText", 79267},
    {ACT_CR_EMAIL_LABEL, u"EmailText", 55},
    {ACT_CR_EMAIL_VERIFY_LABEL, u"EmailVerifyText", 56},
    {ACT_CR_PASSWORD_LABEL, u"PasswordText", 172},
    {ACT_CR_PASSWORD_VERIFY_LABEL, u"PasswordVerifyText", 57},
};

struct CreatePageEdit
{
    uint32_t code;
    const char16_t* name;
    // The limit given to the edit. The buffers the text is read into are sized by the same
    // constants, so the two stay in step.
    unsigned chars;
    bool masked;
};

const CreatePageEdit s_pageEdits[ACT_CREATE_RULES] = {
    {ACT_CR_EMAIL_EDIT, u"EmailEdit", ACT_CREATE_EMAIL_CHARS, false},
    {ACT_CR_EMAIL_VERIFY_EDIT, u"EmailVerifyEdit", ACT_CREATE_EMAIL_CHARS, false},
    {ACT_CR_PASSWORD_EDIT, u"PasswordEdit", ACT_CREATE_PASSWORD_CHARS, true},
    {ACT_CR_PASSWORD_VERIFY_EDIT, u"PasswordVerifyEdit", ACT_CREATE_PASSWORD_CHARS, true},
};

// In the order of the bits of ActCreateRules: e-mail, its repeat, password, its repeat.
const char16_t* const s_markNames[ACT_CREATE_RULES] = {u"ErrorEmailImg", u"ErrorEmailVerifyImg", u"ErrorPasswordImg",
                                                       u"ErrorPasswordVerifyImg"};
const char16_t* const s_ruleNames[ACT_CREATE_RULES] = {u"ErrorEmail", u"ErrorEmailVerify", u"ErrorPassword",
                                                       u"ErrorPasswordVerify"};

// The form itself. Each edit's change runs Check, which sets the marks and tells the window
// whether the input may be sent; the window fetches the text only at that point, with
// ACT_CREATE_PAGE_MSG_INPUT.
class CActCrEmail : public CtlInstance<CActCrEmail>
{
public:
    void OnCreate(uintptr_t)
    {
        for (const CreatePageText& t : s_pageTexts)
        {
            const unsigned child = FrameCreate(m_frameId, 0, t.code, UiCtlTextFrameProc, 0, t.name);
            CtlTextSetCodedText(child, TextEncodeString(t.text));
        }
        for (const CreatePageEdit& e : s_pageEdits)
        {
            const unsigned edit = FrameCreate(m_frameId, e.masked ? CTL_EDIT_STYLE_PASSWORD : 0, e.code,
                                              UiCtlEditFrameProc, 0, e.name);
            FrameSendMsg(edit, 88, e.chars, 0);
        }
        const unsigned border = FrameCreate(m_frameId, 0, ACT_CR_BORDER, UiCtlPanelFrameProc, 0, u"Border");
        FrameSetDepth(border, -1);
        FrameSetMouseFlags(border, 0, 0);
        for (unsigned k = 0; k < ACT_CREATE_RULES; ++k)
        {
            // Without the image list the page is built without marks, and Check skips the missing
            // ones.
            if (s_marks)
            {
                // Lives only for this turn of the loop and is passed by address, so it serves
                // during the FrameCreate call and no longer.
                const CtlImageListRec image = {s_marks, ACT_CR_MARK_FAILED};
                FrameCreate(m_frameId, CREATE_MARK_STYLES, ACT_CR_MARK_FIRST + k, CtlImageListProc,
                            (uintptr_t)&image, s_markNames[k]);
            }
            // Rule 0 gets text 52, rule 1 text 129, rule 2 text 297 with the minimum length put
            // in, and rule 3 text 53.
            const uint16_t* text = k == 2 ? TextEncodeStringArgs(297, TEXT_PARAM_NUMBER_FIRST, CREATE_PASSWORD_MIN, 0)
                                          : TextEncodeString(k == 0 ? 52 : k == 1 ? 129 : 53);
            // A text button and not a plain text, because pressing an error moves the focus to its
            // field.
            FrameCreate(m_frameId, CTLTEXTBTN_STYLE_ON_PRESS, ACT_CR_ERROR_FIRST + k, CtlTextBtn, (uintptr_t)text,
                        s_ruleNames[k]);
        }
        FrameApplyForm(m_frameId, u"ActCrEmail");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        if (hdr.msgId == ACT_CREATE_PAGE_MSG_INPUT && lparam)
        {
            ActCreateInput* input = (ActCreateInput*)lparam;
            // Zeroed first, so the caller's whole record has known contents whatever the edits
            // hold. The repeat fields are not handed over: Check has already compared them.
            MemZeroBytes(input, sizeof(*input));
            CtlEditGetText(Child(ACT_CR_EMAIL_EDIT), input->email, ACT_CREATE_EMAIL_CHARS);
            CtlEditGetText(Child(ACT_CR_PASSWORD_EDIT), input->password, ACT_CREATE_PASSWORD_CHARS);
            return true;
        }
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        // A changed field is checked at once. The same notice from an error text focuses its field
        // instead; ActCreateRuleField is given rules counted from 1, so the third error text asks
        // for rule 3.
        if (n.notifyId == FRAME_NOTIFY_EX && IsField(n.childCode))
            Check();
        else if (n.notifyId == FRAME_NOTIFY_EX && n.childCode >= ACT_CR_ERROR_FIRST &&
                 n.childCode < ACT_CR_ERROR_FIRST + ACT_CREATE_RULES)
            FrameSetFocus(Child(ActCreateRuleField(n.childCode - ACT_CR_ERROR_FIRST + 1)));
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    static bool IsField(uint32_t code)
    {
        for (const CreatePageEdit& e : s_pageEdits)
            if (e.code == code)
                return true;
        return false;
    }

    // Reads the four fields anew on each change, so no copy of the input is kept in the page. If
    // the e-mail and password pass but neither repeat matches, held is 1 + 4 = 5: marks 0 and 2
    // show held, 1 and 3 failed, and the window hears invalid.
    void Check()
    {
        // first takes the main fields and second their repeats.
        ActCreateInput first;
        ActCreateInput second;
        CtlEditGetText(Child(ACT_CR_EMAIL_EDIT), first.email, ACT_CREATE_EMAIL_CHARS);
        CtlEditGetText(Child(ACT_CR_EMAIL_VERIFY_EDIT), second.email, ACT_CREATE_EMAIL_CHARS);
        CtlEditGetText(Child(ACT_CR_PASSWORD_EDIT), first.password, ACT_CREATE_PASSWORD_CHARS);
        CtlEditGetText(Child(ACT_CR_PASSWORD_VERIFY_EDIT), second.password, ACT_CREATE_PASSWORD_CHARS);
        const unsigned held = ActCreateRules(first.email, second.email, first.password, second.password);
        // Wiped straight after the comparison, so the passwords do not stay behind on the stack.
        MemZeroBytes(&first, sizeof(first));
        MemZeroBytes(&second, sizeof(second));
        for (unsigned k = 0; k < ACT_CREATE_RULES; ++k)
            if (const unsigned mark = Child(ACT_CR_MARK_FIRST + k))
                FrameSendMsg(mark, 86, (held >> k) & 1 ? ACT_CR_MARK_HELD : ACT_CR_MARK_FAILED, 0);
        // With four rules this is 15; the input is valid only when every bit is held.
        const unsigned all = (1u << ACT_CREATE_RULES) - 1;
        FrameNotifyParent(m_frameId, held == all ? ACT_CREATE_PAGE_NOTIFY_VALID : ACT_CREATE_PAGE_NOTIFY_INVALID, 0,
                          0);
    }
};

// ---- The window ---------------------------------------------------------------------------------

const ActCreateNet s_createClients = {NetGameClientAccountCreate, NetGameClientCancel, NetGameClientLogout,
                                      UiErrorCreateDialog};
// The window makes its network calls and opens its error box through this table. ActCreateSetNet
// can swap it and never leaves it null.
const ActCreateNet* s_createNet = &s_createClients;

// Runs the account creation from form to answer. m_state picks the visible rows, and its next link
// exists only while the page reports valid input. Send locks the rows and waits; the answer event
// then either leads to the result box and Close, or unlocks the form for another try.
class CActCreate : public CtlInstance<CActCreate>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        m_territory = createParam ? *(const int32_t*)createParam : 0;
        // Both a missing parameter and -1 end up as territory 0.
        if (m_territory == -1)
            m_territory = 0;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // Without this registration the answer to Send would not reach OnMessage.
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        // Must come before ShowState, which chooses and builds the rows from the state.
        m_state.SetState(ACT_CREATE_STATE_EMAIL);
        ShowState();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_NET_EVENT)
            OnNetEvent(*(const FrameMsgNetEvent*)wparam);
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Builds one child by its kind and returns its frame, or 0 for an empty row, which ShowState
    // then passes over.
    unsigned MakeRow(uint32_t code, const CreateRowDef& row)
    {
        unsigned child = 0;
        switch (row.kind)
        {
            case CreateRowKind::Bar:
                child = FrameCreate(m_frameId, 0, code, UiCtlPanelFrameProc, 0, row.name);
                FrameSetMouseFlags(child, 0, 0);
                break;
            case CreateRowKind::Page:
                child = FrameCreate(m_frameId, 0, code, ActCrEmailProc, 0, row.name);
                FrameAddClass(child, ActPageArtClassProc, ACT_PAGE_ART_DARK);
                break;
            case CreateRowKind::Button:
                child = UiCtlBtnCreate(m_frameId, CREATE_BUTTON_STYLES, code, row.text, row.name);
                break;
            case CreateRowKind::Text:
                child = FrameCreate(m_frameId, 0, code, UiCtlTextFrameProc, 0, row.name);
                break;
            case CreateRowKind::None:
                return 0;
        }
        FrameSetDepth(child, row.depth);
        return child;
    }

    // Brings the children in line with m_state: rows outside the state are hidden but kept,
    // missing ones are built on first need, and the create button follows the next link. It can be
    // run again at any time and is, whenever the link changes.
    void ShowState()
    {
        const int32_t state = m_state.GetState();
        const bool hasNext = m_state.GetNext() != UiInterfaceState::NONE;
        for (uint32_t code = 0; code < ACT_CREATE_ROWS; ++code)
        {
            const CreateRowDef& row = s_createRows[code];
            unsigned child = Child(code);
            if (!(row.mask & (1u << state)))
            {
                if (child)
                    FrameShow(child, false);
                continue;
            }
            if (!child && !(child = MakeRow(code, row)))
                continue;
            FrameShow(child, true);
            // The focus moves only if it is outside the page. This function also runs while the
            // player types, and without the test each change of validity would pull the focus back
            // to the first field.
            if ((row.flags & CREATE_ROW_FOCUS) && FrameGetFocus() != child && !FrameIsAncestor(child, FrameGetFocus()))
            {
                const unsigned first = FrameGetChild(child, ACT_CR_EMAIL_EDIT);
                FrameSetFocus(first ? first : child);
            }
            if (row.flags & CREATE_ROW_ENABLE)
                FrameEnable(child, hasNext);
        }
        const uint32_t title = s_createTitles[state];
        // The title row belongs to all states, so the loop above has already built it; null clears
        // the text.
        CtlTextSetCodedText(Child(ACT_CREATE_CHILD_TOP_BAR_TEXT), title ? TextEncodeString(title) : nullptr);
        FrameApplyForm(m_frameId, u"ActCreate-Base");
    }

    void EnableRows(bool enable)
    {
        for (uint32_t code = 0; code < ACT_CREATE_ROWS; ++code)
            if (const unsigned child = Child(code))
                FrameEnable(child, enable);
        // The loop has just enabled the create button along with the rest; ShowState sets it back
        // to what the next link allows.
        if (enable)
            ShowState();
    }

    void Close()
    {
        // A second request during the fade would otherwise notify the parent and log out twice.
        if (m_closing)
            return;
        m_closing = true;
        FrameEnable(m_frameId, false);
        // The window stays alive until the fade ends, which then destroys it; the parent is told
        // and the logout made right away.
        FrameFadeOpacity(m_frameId, 1, 0, CREATE_FADE_SECONDS, CREATE_FADE_DESTROY | CREATE_FADE_FROM_SOURCE);
        FrameNotifyParent(m_frameId, ACT_CREATE_NOTIFY_CLOSED, 0, 0);
        s_createNet->logout();
    }

    void Send()
    {
        const unsigned page = Child(ACT_CREATE_CHILD_EMAIL);
        // Refuses without a page, while an answer is due, or when the last check found the input
        // invalid.
        if (!page || m_waiting || m_state.GetNext() == UiInterfaceState::NONE)
            return;
        ActCreateInput input;
        FrameSendMsg(page, ACT_CREATE_PAGE_MSG_INPUT, 0, (uintptr_t)&input);
        // Done before the wait box is created, so the box itself is not disabled.
        EnableRows(false);
        FrameCreate(m_frameId, 0, ACT_CREATE_CHILD_WAIT, DlgNetCancel, 0, nullptr);
        // Set before the request goes out, because OnNetEvent ignores any answer that finds it
        // false.
        m_waiting = true;
        s_createNet->create(input.email, input.password);
        // The password is wiped here as soon as the call returns, so create must have taken what
        // it needs by then.
        MemZeroBytes(&input, sizeof(input));
    }

    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        // An answer that this window is not waiting for is dropped.
        if (event.code != CREATE_EVENT_ANSWER || !m_waiting)
            return;
        m_waiting = false;
        if (const unsigned wait = Child(ACT_CREATE_CHILD_WAIT))
            FrameDestroy(wait);
        const uint32_t result = ActEventResult(event);
        if (result == ACT_REPLY_OK)
        {
            // The rows stay disabled on success: all that remains is to dismiss this box, which
            // leads to Close.
            UiMessageBoxCreate(m_frameId, ACT_CREATE_CHILD_RESULT, TextEncodeString(CREATE_TEXT_MADE), 0, true);
            return;
        }
        // A cancelled request is no error, so no box is shown for it.
        if (result != ACT_REPLY_CANCELLED)
        {
            UiErrorRecord record = {};
            record.code = result;
            record.territory = m_territory;
            s_createNet->errorBox(m_frameId, ACT_CREATE_CHILD_ERROR, CREATE_ERROR_SOURCE, record);
        }
        // With an error box up, the rows stay locked until its notice arrives in OnNotify. After a
        // cancel, or if no box came to be, they are unlocked here, since no such notice would
        // follow.
        if (!Child(ACT_CREATE_CHILD_ERROR))
            EnableRows(true);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        const bool click = n.notifyId == CTLBTN_NOTIFY_CLICK;
        switch (n.childCode)
        {
            case ACT_CREATE_CHILD_EMAIL:
                if (n.notifyId == ACT_CREATE_PAGE_NOTIFY_VALID || n.notifyId == ACT_CREATE_PAGE_NOTIFY_INVALID)
                {
                    const int32_t next = n.notifyId == ACT_CREATE_PAGE_NOTIFY_VALID ? ACT_CREATE_STATE_DONE
                                                                                     : UiInterfaceState::NONE;
                    // The page reports after every change of a field, but the rows need updating
                    // only when validity flips.
                    if (next != m_state.GetNext())
                    {
                        m_state.SetNext(next);
                        ShowState();
                    }
                }
                break;
            case ACT_CREATE_CHILD_CREATE:
                if (click)
                    Send();
                break;
            case ACT_CREATE_CHILD_PREV:
                // While an answer is due the way back is the wait box's cancel, not this button.
                if (click && !m_waiting)
                    Close();
                break;
            case ACT_CREATE_CHILD_WAIT:
                if (n.notifyId == FRAME_NOTIFY_EX + 1 && m_waiting)
                {
                    // Disabled so that the cancel is asked for once. m_waiting stays set, because
                    // the wait ends only with the answer event, which also removes the box.
                    FrameEnable(Child(ACT_CREATE_CHILD_WAIT), false);
                    s_createNet->cancel(CREATE_CANCEL_KIND);
                }
                break;
            case ACT_CREATE_CHILD_RESULT:
                if (n.notifyId == FRAME_NOTIFY_EX)
                    Close();
                break;
            case ACT_CREATE_CHILD_ERROR:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    // The box may already be on its way out when its notice arrives, and must not
                    // be destroyed a second time.
                    if (const unsigned box = Child(ACT_CREATE_CHILD_ERROR))
                        if (!FrameIsDestroying(box))
                            FrameDestroy(box);
                    EnableRows(true);
                }
                break;
            default:
                break;
        }
    }

    UiInterfaceState m_state{ACT_CREATE_STATES};
    // Used only in the error record, when a request fails.
    int32_t m_territory = 0;
    // True from Send until the answer event.
    bool m_waiting = false;
    bool m_closing = false;
};

} // namespace

// Returns one bit per rule that holds: 1 the e-mail is valid, 2 its repeat equals it, 4 the
// password is long enough, 8 its repeat equals it. A repeat counts only if its original passes, so
// two empty fields are no match. A valid, repeated e-mail with too short a password gives 3.
unsigned ActCreateRules(const char16_t* email, const char16_t* emailVerify, const char16_t* password,
                        const char16_t* passwordVerify)
{
    unsigned held = 0;
    // Receives the validator's output, which is not used further; the repeat is compared with the
    // text as typed.
    char16_t checked[ACT_CREATE_EMAIL_CHARS];
    if (email[0] && GmNameValidateEmail(checked, email, ACT_CREATE_EMAIL_CHARS, 0) == 0)
    {
        held |= 1;
        if (!StrCmp(email, emailVerify))
            held |= 2;
    }
    if (GmPasswordIsLongEnough(password))
    {
        held |= 4;
        if (!StrCmp(password, passwordVerify))
            held |= 8;
    }
    return held;
}

void ActCreateSetNet(const ActCreateNet* net)
{
    // Null brings back the real clients. Only the pointer is kept, so a table passed in must
    // outlive its use.
    s_createNet = net ? net : &s_createClients;
}

uintptr_t ActCreateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActCreate::FrameProc(hdr, wparam, lparam);
}

// Takes the two class messages itself, because the image list belongs to the class and not to one
// page; everything else goes to the page object.
uintptr_t ActCrEmailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_marks, "!s_marks");
            s_marks = UiImageListCreate(MARK_ART, 0, UI_ART_OP, 18, {32, 32}, {64, 64}, MARK_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_marks, "s_marks");
            HandleClose(s_marks);
            // Emptied after closing, so the assertion passes at the next class set-up and no page
            // can pick up the closed handle.
            s_marks = HFrameImageList();
            return 0;
        default:
            break;
    }
    return CActCrEmail::FrameProc(hdr, wparam, lparam);
}
