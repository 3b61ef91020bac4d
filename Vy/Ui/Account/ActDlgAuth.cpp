// The re-authentication dialog.
#include "Vy/Ui/Account/ActDlgAuth.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Ui/UiError.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Account/ActLocal.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include <cstring>

namespace
{

// Runs one password check at a time for a player who is already logged in. OnCreate fills the
// login control and opens the dialog for input; from then on, notifications of the children and
// network events drive everything. Start takes the typed request, disables the dialog, shows the
// wait and sends the login. OnNetEvent ends that attempt and either reports success to the parent,
// enables the dialog or puts up an error box, whose closing leads through OnErrorClosed back to
// input. m_waiting ties the two halves together: it admits one attempt and one reply to it.
constexpr uint32_t CLASS_STYLES = 0x30;
constexpr uint32_t TEXT_TITLE = 343;
constexpr uint32_t TEXT_LOGIN = 344;
constexpr uint32_t TEXT_CANCEL = 345;
constexpr int32_t TITLE_TEXT_STYLE = 1;
constexpr uint32_t LOGIN_STYLES = 0x444002;
constexpr uint32_t CANCEL_STYLES = 0x442000;
// Both values contain ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT (0x1000) and
// ACT_CTL_LOGIN_STYLE_NO_REMEMBER (0x4000); they differ only in the bit 0x2000, set when the
// character comes from the current player.
constexpr uint32_t CONTROL_STYLES_PLAYER = 0x7000;
constexpr uint32_t CONTROL_STYLES_PREFERENCE = 0x5000;

class CActDlgAuth : public CtlInstance<CActDlgAuth>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { *msg.styles |= CLASS_STYLES; }

    void OnCreate(uintptr_t)
    {
        char16_t account[ACT_ACCOUNT_CHARS];
        ActGetClients().getAccountName(account, ACT_ACCOUNT_CHARS);
        // The last element is set to zero so that the string ends inside the buffer even when the
        // client filled all 64 characters.
        account[ACT_ACCOUNT_CHARS - 1] = 0;
        char16_t character[ACT_CHARACTER_CHARS];
        const char16_t* player = ActGetClients().getPlayerName();
        // A null and an empty name both mean no player. The flag decides two things that must
        // agree: the source of the character text and the styles of the login control.
        const bool fromPlayer = player && player[0];
        if (fromPlayer)
            ChatStripNameSuffix(character, player, ACT_CHARACTER_CHARS);
        else
            StrCopy(character, PrefGetString(ACT_PREF_STRING_SECURITY_CHARACTER), ACT_CHARACTER_CHARS);
        // The record and both strings live on this stack frame, so the pointers in it are good
        // only until OnCreate returns.
        const ActDlgLoginInputs inputs = {account, character};

        const unsigned title = FrameCreate(m_frameId, 0, ACT_DLG_AUTH_TITLE, CtlTextProc, 0, u"TxtTitle");
        CtlTextSetCodedText(title, TextEncodeString(TEXT_TITLE));
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        FrameCreate(m_frameId, fromPlayer ? CONTROL_STYLES_PLAYER : CONTROL_STYLES_PREFERENCE, ACT_DLG_AUTH_LOGIN,
                    ActDlgLoginContainerProc, (uintptr_t)&inputs, u"CtlLogin");
        const unsigned login = UiCtlBtnCreate(m_frameId, LOGIN_STYLES, ACT_DLG_AUTH_BTN_LOGIN, TEXT_LOGIN, u"BtnLogin");
        UiCtlBtnCreate(m_frameId, CANCEL_STYLES, ACT_DLG_AUTH_BTN_CANCEL, TEXT_CANCEL, u"BtnCancel");
        // Log in waits for a password.
        FrameEnable(login, IsComplete());
        FrameApplyForm(m_frameId, u"ActDlgAuth");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // The focus goes to the field that needs input once the dialog shows.
        if (hdr.msgId == FRAME_MSG_CREATED || (hdr.msgId == FRAME_MSG_POPUP_ACTIVATE && wparam))
            FrameSendMsg(Child(ACT_DLG_AUTH_LOGIN), ACT_CTL_MSG_FOCUS, 0, 0);
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_NET_EVENT)
            OnNetEvent(*(const FrameMsgNetEvent*)wparam);
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Asks the login container instead of keeping a copy of the state. The answer starts at 0, so
    // a missing container counts as incomplete and Log in stays disabled.
    bool IsComplete() const
    {
        uint32_t complete = 0;
        if (const unsigned login = Child(ACT_DLG_AUTH_LOGIN))
            FrameSendMsg(login, ACT_CTL_MSG_IS_COMPLETE, 0, (uintptr_t)&complete);
        return complete != 0;
    }

    // The order matters: the event registration and m_waiting come before portalLogin, because
    // OnNetEvent drops a login reply that arrives while m_waiting is false. A call during a
    // running attempt, or without the login control, does nothing.
    void Start()
    {
        const unsigned login = Child(ACT_DLG_AUTH_LOGIN);
        if (!login || m_waiting)
            return;
        ActLoginRequest request;
        FrameSendMsg(login, ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&request, 0);
        FrameCreate(m_frameId, 0, ACT_DLG_AUTH_WAIT, DlgNetCancel, 0, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        m_waiting = true;
        FrameEnable(m_frameId, false);
        ActGetClients().portalLogin(request.account, request.password, nullptr);
        // The typed password is wiped from the stack as soon as the client call has returned.
        MemZeroBytes(&request, sizeof(request));
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_DLG_AUTH_LOGIN:
                if (n.notifyId == ACT_CTL_NOTIFY_COMPLETE)
                    FrameEnable(Child(ACT_DLG_AUTH_BTN_LOGIN), n.wparam != 0);
                break;
            case ACT_DLG_AUTH_BTN_LOGIN:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Start();
                break;
            case ACT_DLG_AUTH_BTN_CANCEL:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_CANCEL, 0, 0);
                break;
            case ACT_DLG_AUTH_WAIT:
                // Cancelling does not end the attempt here: m_waiting stays true and the dialog
                // stays disabled until the login reply arrives. The wait is only disabled, so that
                // it takes no second cancel.
                if (n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    ActGetClients().cancel(ACT_CANCEL_LOGIN);
                    FrameEnable(Child(ACT_DLG_AUTH_WAIT), false);
                }
                break;
            case ACT_DLG_AUTH_ERROR_PASSWORD:
            case ACT_DLG_AUTH_ERROR_247:
            case ACT_DLG_AUTH_ERROR:
                if (n.notifyId == FRAME_NOTIFY_EX)
                    OnErrorClosed(n.childCode);
                break;
            default:
                break;
        }
    }

    // Reached from all three error boxes. The box may already be on its way out when it reports
    // its closing, so it is destroyed only if that has not begun. The dialog is enabled before the
    // focus is set.
    void OnErrorClosed(uint32_t code)
    {
        if (const unsigned box = Child(code))
            if (!FrameIsDestroying(box))
                FrameDestroy(box);
        FrameEnable(m_frameId, true);
        FrameSendMsg(Child(ACT_DLG_AUTH_LOGIN),
                     code == ACT_DLG_AUTH_ERROR ? ACT_CTL_MSG_FOCUS_ACCOUNT : ACT_CTL_MSG_FOCUS, 0, 0);
    }

    void ErrorBox(uint32_t code, uint32_t error, const uint8_t* reply, unsigned bytes)
    {
        UiErrorCreateDialog(m_frameId, code, ACT_ERROR_CONTEXT_LOGIN, ActLoginErrorRecord(error, reply, bytes));
    }

    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        // Login events that belong to no attempt of this dialog are ignored, as are all other
        // event codes.
        if (event.code != NET_EVENT_LOGIN || !m_waiting)
            return;
        // The attempt is closed before the reply is read, so each outcome below finds no wait and
        // no registration. The dialog itself is still disabled; only the cancelled case enables it
        // here.
        m_waiting = false;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        if (const unsigned wait = Child(ACT_DLG_AUTH_WAIT))
            FrameDestroy(wait);
        const uint8_t* reply = (const uint8_t*)event.data;
        // Cancelled is the fallback for a null reply or one shorter than the four-byte code: with
        // 2 bytes, the error is logged and the dialog simply becomes usable again.
        uint32_t error = ACT_REPLY_CANCELLED;
        if (reply && event.bytes >= sizeof(error))
            memcpy(&error, reply, sizeof(error));
        else
            LogMsg(LOG_ERROR, "Account: a login reply of %u bytes; taken as cancelled", event.bytes);
        const unsigned bytes = reply ? event.bytes : 0;
        switch (error)
        {
            case ACT_REPLY_OK:
                FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_DONE, 0, 0);
                return;
            case ACT_REPLY_CANCELLED:
                FrameEnable(m_frameId, true);
                return;
            case ACT_REPLY_LOGGED_OUT:
                ActGetClients().logout();
                ErrorBox(ACT_DLG_AUTH_ERROR, error, reply, bytes);
                return;
            case ACT_REPLY_BAD_PASSWORD:
                ErrorBox(ACT_DLG_AUTH_ERROR_PASSWORD, error, reply, bytes);
                return;
            case ACT_REPLY_REGION:
                // The box gets ACT_REPLY_REGION_SHOWN in place of the code received, so its text
                // is that of the other code.
                ErrorBox(ACT_DLG_AUTH_ERROR_247, ACT_REPLY_REGION_SHOWN, reply, bytes);
                return;
            default:
                ErrorBox(ACT_DLG_AUTH_ERROR, error, reply, bytes);
                return;
        }
    }

    // True from Start until the login reply, also after the wait was cancelled.
    bool m_waiting = false;
};

} // namespace

uintptr_t ActDlgAuthProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActDlgAuth::FrameProc(hdr, wparam, lparam);
}

void ActRegister()
{
    UiReauthHostSetDialog(ActDlgAuthProc);
}
