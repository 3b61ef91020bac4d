// The e-mail dialogs of the login frame.
#include "Vy/Ui/Account/ActDlgEmail.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/GmName.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Account/ActLocal.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include <cstring>

namespace
{

// Runs the two dialogs that deal with a bad account address: one reports it and can have the mail
// sent again, the other submits a new address with the password. Both send their request through
// ActGetClients in the same cycle: disable the frame, open a network wait child, register for net
// events, set m_waiting, send. The answer arrives in OnMessage, which takes the wait down and then
// tells the host, enables the frame or opens an error box. What the player does with that box
// comes back through OnNotify. Each dialog has its own m_waiting and ignores answers while it is
// false.
constexpr uint32_t MAIL_EVENT_CHANGE_NAME = 16;
constexpr uint32_t MAIL_EVENT_RESEND = 17;
// Arguments for the clients' cancel(), numbered apart from the event codes: the request answered
// by event 16 is cancelled with 2, the one answered by event 17 with 4. The event codes also serve
// as the source given to UiErrorCreateDialog.
constexpr uint32_t MAIL_CANCEL_CHANGE_NAME = 2;
constexpr uint32_t MAIL_CANCEL_RESEND = 4;
constexpr const char16_t* MAIL_HIDDEN_NAME = u"********";

// A text button that stands for a link of the dialog's text.
unsigned IMailLink(unsigned parent, uint32_t code, const uint16_t* coded)
{
    const unsigned id = FrameCreate(parent, 0, code, UiCtlBtnFrameProc, 0, nullptr);
    CtlBtnSetCodedText(id, coded);
    return id;
}

// Ends the name in the last element, so a name that fills the buffer is cut there. chars must be
// at least 1, because chars - 1 is unsigned and 0 would wrap to a huge index.
void IMailAccountName(char16_t* name, unsigned chars)
{
    ActGetClients().getAccountName(name, chars);
    name[chars - 1] = 0;
}

// Keeps nothing of the login's completion: OnCreate checks its status and later steps do not need
// it. Change, play on and log out are passed straight to the host; the resend is the one action
// carried out here.
class CActDlgValidationError : public CtlInstance<CActDlgValidationError>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const ActLoginCompletion* completion = (const ActLoginCompletion*)createParam;
        ASSERT_TEXT(completion && (completion->emailStatus == NET_MAIL_VALIDATION_REJECTED ||
                                   completion->emailStatus == NET_MAIL_VALIDATION_RETURNED),
                    "emailStatus");
        char16_t name[ACT_ACCOUNT_CHARS];
        IMailAccountName(name, ACT_ACCOUNT_CHARS);
        // The hide setting affects just the title; the real name is still read and is replaced at
        // the moment it is shown.
        const char16_t* shown = PrefGetFlag(ACT_PREF_FLAG_HIDE_ACCOUNT_NAME) ? MAIL_HIDDEN_NAME : name;
        const unsigned title = FrameCreate(m_frameId, 0x20300, ACT_VALIDATION_TITLE, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(title, TextEncodeStringArgs(334, TEXT_PARAM_LITERAL_FIRST, shown, 0));
        IMailLink(m_frameId, ACT_VALIDATION_CHANGE, TextEncodeString(335));
        IMailLink(m_frameId, ACT_VALIDATION_RESEND, TextEncodeString(336));
        IMailLink(m_frameId, ACT_VALIDATION_PLAY_ON, TextEncodeString(337));
        UiCtlBtnCreate(m_frameId, 0x442300, ACT_VALIDATION_LOG_OUT, 24, nullptr);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_NET_EVENT)
        {
            const FrameMsgNetEvent& event = *(const FrameMsgNetEvent*)wparam;
            // The message is shared by different net events, so the code has to match, and an
            // answer with no resend under way is dropped.
            if (event.code != MAIL_EVENT_RESEND || !m_waiting)
                return false;
            // The waiting state is taken down before the result is looked at, so each branch below
            // starts from an idle dialog and a retry can run the whole of Resend again, including
            // its registration.
            m_waiting = false;
            FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
            if (const unsigned wait = FrameGetChild(m_frameId, ACT_VALIDATION_WAIT))
                FrameDestroy(wait);
            const uint32_t result = ActEventResult(event);
            if (result == ACT_REPLY_OK)
                FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_SENT, 0, 0);
            else if (result == ACT_REPLY_CANCELLED)
                FrameEnable(m_frameId, true);
            else
            {
                UiErrorRecord record = {};
                record.code = result;
                // The frame also stays disabled under the error box. It is enabled again in
                // OnNotify when the box reports FRAME_NOTIFY_EX, or goes back to waiting on
                // FRAME_NOTIFY_EX + 1.
                UiErrorCreateDialog(m_frameId, ACT_VALIDATION_ERROR, MAIL_EVENT_RESEND, record);
            }
        }
        return false;
    }

private:
    // Starts one resend, from the link or from the error box's retry. Registration and m_waiting
    // come before the request, so even an answer delivered during the call would pass the test in
    // OnMessage.
    void Resend()
    {
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, ACT_VALIDATION_WAIT, DlgNetCancel, 0, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        m_waiting = true;
        ActGetClients().resendEmail();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_VALIDATION_CHANGE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_CHANGE, 0, 0);
                break;
            case ACT_VALIDATION_RESEND:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK && !m_waiting)
                    Resend();
                break;
            case ACT_VALIDATION_PLAY_ON:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_PLAY_ON, 0, 0);
                break;
            case ACT_VALIDATION_LOG_OUT:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_VALIDATION_NOTIFY_LOG_OUT, 0, 0);
                break;
            case ACT_VALIDATION_ERROR:
                if (n.notifyId == FRAME_NOTIFY_EX + 1)
                    Resend();
                else if (n.notifyId == FRAME_NOTIFY_EX)
                    FrameEnable(m_frameId, true);
                break;
            case ACT_VALIDATION_WAIT:
                if (n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    // Cancelling is a request, not the end of the wait: m_waiting stays true and
                    // the wait child stays up, disabled against a second press, until event 17
                    // arrives. If the answer is ACT_REPLY_CANCELLED the dialog becomes usable
                    // again, but a success that came first still counts.
                    FrameEnable(FrameGetChild(m_frameId, ACT_VALIDATION_WAIT), false);
                    ActGetClients().cancel(MAIL_CANCEL_RESEND);
                }
                break;
            default:
                break;
        }
    }

    // True from Resend until its event 17 has been taken; the link does nothing in between.
    bool m_waiting = false;
};

// Edits feed UpdateSubmit, Submit checks the input and sends it, and OnMessage handles the answer.
// The two names stay in the object between sending and answering because the host is given both on
// success.
class CActCtlChangeEmail : public CtlInstance<CActCtlChangeEmail>
{
public:
    void OnCreate(uintptr_t)
    {
        char16_t name[ACT_ACCOUNT_CHARS];
        IMailAccountName(name, ACT_ACCOUNT_CHARS);
        const unsigned title = FrameCreate(m_frameId, 0x40000, ACT_CHANGE_EMAIL_TITLE, CtlTextProc, 0, u"TxtTitle");
        CtlTextSetCodedText(title, TextEncodeStringArgs(310, TEXT_PARAM_LITERAL_FIRST, name, 0));
        // The label codes 4 to 6 have no enumerators; they fill the gap between the password edit
        // (3) and Submit (7), so new children must not reuse them.
        Label(4, 312, u"TxtEmail1");
        Label(5, 313, u"TxtEmail2");
        Label(6, 172, u"TxtPass");
        // With the account name hidden, the new address is masked as well, in both edits.
        const uint32_t masked = PrefGetFlag(ACT_PREF_FLAG_HIDE_ACCOUNT_NAME) ? CTL_EDIT_STYLE_PASSWORD : 0;
        Edit(ACT_CHANGE_EMAIL_EDIT1, masked, ACT_ACCOUNT_CHARS, u"EditEmail1");
        Edit(ACT_CHANGE_EMAIL_EDIT2, masked, ACT_ACCOUNT_CHARS, u"EditEmail2");
        Edit(ACT_CHANGE_EMAIL_PASSWORD, CTL_EDIT_STYLE_PASSWORD, ACT_PASSWORD_CHARS, u"EditPass");
        UiCtlBtnCreate(m_frameId, 0x444002, ACT_CHANGE_EMAIL_SUBMIT, 33, u"BtnSubmit");
        UiCtlBtnCreate(m_frameId, 0x442000, ACT_CHANGE_EMAIL_CANCEL, 24, u"BtnCancel");
        // Needs the three edits and the button to exist already; with empty edits it leaves Submit
        // disabled.
        UpdateSubmit();
        FrameApplyForm(m_frameId, u"ActCtlChangeEmail");
    }

    // The names outlive a finished or failed attempt, so they are wiped with the dialog rather
    // than after each answer.
    void OnDestroy() { MemZeroBytes(m_names, sizeof(m_names)); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_NET_EVENT)
        {
            const FrameMsgNetEvent& event = *(const FrameMsgNetEvent*)wparam;
            if (event.code != MAIL_EVENT_CHANGE_NAME || !m_waiting)
                return false;
            m_waiting = false;
            if (const unsigned wait = Child(ACT_CHANGE_EMAIL_WAIT))
                FrameDestroy(wait);
            FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
            const uint32_t result = ActEventResult(event);
            if (result == ACT_REPLY_OK)
            {
                // The array lives on this stack and the strings in the dialog, so the host has to
                // use or copy them before the notification returns or the dialog goes.
                const char16_t* names[2] = {m_names[0], m_names[1]};
                FrameNotifyParent(m_frameId, ACT_CHANGE_EMAIL_NOTIFY_CHANGED, (uintptr_t)names, 0);
            }
            else if (result == ACT_REPLY_CANCELLED)
                FrameEnable(m_frameId, true);
            else
            {
                UiErrorRecord record = {};
                record.code = result;
                UiErrorCreateDialog(m_frameId, ACT_CHANGE_EMAIL_MSGBOX, MAIL_EVENT_CHANGE_NAME, record);
            }
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Label(uint32_t code, uint32_t text, const char16_t* name)
    {
        const unsigned id = FrameCreate(m_frameId, 0, code, CtlTextProc, 0, name);
        CtlTextSetCodedText(id, TextEncodeString(text));
        FrameSendMsg(id, 88, 0xffffeab8, 0);
    }

    void Edit(uint32_t code, uint32_t styles, unsigned chars, const char16_t* name)
    {
        const unsigned id = FrameCreate(m_frameId, styles, code, UiCtlEditFrameProc, 0, name);
        // Message 88 is read by the receiving control: here it carries the edit's character limit,
        // while Label sends a text control a different kind of value under the same number.
        FrameSendMsg(id, 88, chars, 0);
    }

    // Two elements are enough for one character and its terminator, so the password is not copied
    // out just to see whether it is there. A single space counts as filled.
    bool Filled(uint32_t code) const
    {
        char16_t first[2] = {};
        CtlEditGetText(Child(code), first, 2);
        return first[0] != 0;
    }

    void UpdateSubmit()
    {
        FrameEnable(Child(ACT_CHANGE_EMAIL_SUBMIT),
                    Filled(ACT_CHANGE_EMAIL_EDIT1) && Filled(ACT_CHANGE_EMAIL_EDIT2) && Filled(ACT_CHANGE_EMAIL_PASSWORD));
    }

    // Turns the input down before anything is sent. The frame stays disabled until the message box
    // reports FRAME_NOTIFY_EX, which OnNotify answers by enabling it.
    void Refuse(const uint16_t* coded)
    {
        FrameEnable(m_frameId, false);
        UiMessageBoxCreate(m_frameId, ACT_CHANGE_EMAIL_MSGBOX, coded, 0, true);
    }

    // Checks run from the address itself to the comparison with the current name to the
    // confirmation, and the first failure ends the attempt with its own text. The password is not
    // read until all three have passed, so the early returns have no password to wipe.
    void Submit()
    {
        char16_t* address = m_names[0];
        CtlEditGetText(Child(ACT_CHANGE_EMAIL_EDIT1), address, ACT_ACCOUNT_CHARS);
        char16_t valid[ACT_ACCOUNT_CHARS];
        // A result other than zero means the address was refused. The checked copy in valid is not
        // used; the text as typed is what gets compared and sent.
        if (GmNameValidateEmail(valid, address, ACT_ACCOUNT_CHARS, 0))
        {
            Refuse(TextEncodeStringArgs(1276, TEXT_PARAM_LITERAL_FIRST, address, 0));
            return;
        }
        // The current name is taken before the change is requested, so the host can still be told
        // the old one afterwards.
        char16_t* current = m_names[1];
        IMailAccountName(current, ACT_PASSWORD_CHARS);
        if (!StrCmp(address, current))
        {
            Refuse(TextEncodeString(317));
            return;
        }
        char16_t confirmation[ACT_ACCOUNT_CHARS];
        CtlEditGetText(Child(ACT_CHANGE_EMAIL_EDIT2), confirmation, ACT_ACCOUNT_CHARS);
        if (StrCmp(address, confirmation))
        {
            Refuse(TextEncodeString(316));
            return;
        }
        // The password is read at its full length and wiped once sent.
        char16_t password[ACT_PASSWORD_CHARS];
        CtlEditGetText(Child(ACT_CHANGE_EMAIL_PASSWORD), password, ACT_PASSWORD_CHARS);
        // From here on the order matters: the frame is disabled against further input, and the
        // dialog is registered and marked as waiting before changeName can produce an answer.
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, ACT_CHANGE_EMAIL_WAIT, DlgNetCancel, 0, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        m_waiting = true;
        ActGetClients().changeName(address, password);
        MemZeroBytes(password, sizeof(password));
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_CHANGE_EMAIL_EDIT1:
            case ACT_CHANGE_EMAIL_EDIT2:
            case ACT_CHANGE_EMAIL_PASSWORD:
                if (n.notifyId == FRAME_NOTIFY_EX)
                    UpdateSubmit();
                break;
            case ACT_CHANGE_EMAIL_SUBMIT:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK && !m_waiting)
                    Submit();
                break;
            case ACT_CHANGE_EMAIL_CANCEL:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_CHANGE_EMAIL_NOTIFY_CANCEL, 0, 0);
                break;
            case ACT_CHANGE_EMAIL_WAIT:
                if (n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    FrameEnable(Child(ACT_CHANGE_EMAIL_WAIT), false);
                    ActGetClients().cancel(MAIL_CANCEL_CHANGE_NAME);
                }
                break;
            case ACT_CHANGE_EMAIL_MSGBOX:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    // Closing the box means typing the password again, while both addresses are
                    // kept. UpdateSubmit at the end then finds the password empty and leaves
                    // Submit disabled.
                    CtlEditSetText(Child(ACT_CHANGE_EMAIL_PASSWORD), u"");
                    if (const unsigned box = Child(ACT_CHANGE_EMAIL_MSGBOX))
                        if (!FrameIsDestroying(box))
                            FrameDestroy(box);
                    FrameEnable(m_frameId, true);
                    FrameSetFocus(Child(ACT_CHANGE_EMAIL_PASSWORD));
                    UpdateSubmit();
                }
                else if (n.notifyId == FRAME_NOTIFY_EX + 1 && !m_waiting)
                    Submit();
                break;
            default:
                break;
        }
    }

    bool m_waiting = false;
    // Submit reads the first row with a limit of ACT_ACCOUNT_CHARS and the second with
    // ACT_PASSWORD_CHARS; neither limit may exceed the row length.
    char16_t m_names[2][ACT_PASSWORD_CHARS] = {}; // the new address and the old account name
};

} // namespace

uintptr_t ActDlgValidationErrorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActDlgValidationError::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActCtlChangeEmailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActCtlChangeEmail::FrameProc(hdr, wparam, lparam);
}
