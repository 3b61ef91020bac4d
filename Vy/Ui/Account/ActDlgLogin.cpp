// The login dialog.
#include "Vy/Ui/Account/ActDlgLogin.h"

#include "Vy/Ui/Account/ActLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/GmName.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Ui.h"

#include <cstring>

namespace
{

// Runs the account login from the typed name and password to the server's answer. The input fields
// sit in a container child, which this dialog reaches by messages: it asks for the request, hands
// it to Start and wipes its own copy. Start checks the address, opens the network wait and sends
// the login; OnNetEvent takes the reply and either reports completion to the host, enables the
// dialog again or shows an error box. m_waiting marks the time between sending and the reply, and
// blocks a second login. The free functions at the end supply the prefilled values and the
// territory choice.
constexpr uint32_t DLG_TEXT_LOGIN = 173;
constexpr uint32_t DLG_TEXT_CREATE = 174;
constexpr uint32_t DLG_TEXT_FORGOT = 177;
constexpr uint32_t DLG_TEXT_TERRITORY = 47364;
constexpr uint32_t DLG_TEXT_NET_DIAG = 82770;
constexpr uint32_t DLG_TEXT_BAD_ACCOUNT = 1276;
constexpr uint32_t DLG_LOGIN_STYLES = 0x444002;
constexpr int32_t DLG_LOGIN_TEXT_STYLE = 1;
constexpr uint32_t DLG_URL_FORGOT = 11;
constexpr uint32_t DLG_URL_SUPPORT = 13;
constexpr uint32_t DLG_EMAIL_RULES = 6;
constexpr unsigned DLG_PREF_VALUE_LAST_LOGIN_METHOD = 43;
constexpr uint32_t DLG_LOGIN_METHOD_ACCOUNT = 1;
constexpr uint32_t DLG_LANGUAGE_TERRITORY_CHOICE = 7;

// Null until ActSetNetDiagProc is called; until then a press on the diagnosis button does nothing.
void (*s_netDiag)() = nullptr;

// Lives through any number of attempts: a failed or cancelled one leads back to Reenable, and a
// success ends in Completed, which leaves the rest to the host. The email status can arrive in an
// event of its own, so it is kept in the object until then.
class CActDlgLogin : public CtlInstance<CActDlgLogin>
{
public:
    void OnCreate(uintptr_t)
    {
        // The inputs are a local passed by address, so the container has to take what it needs
        // while it is being created.
        const ActDlgLoginInputs inputs = ActDlgLoginGetInputs();
        const unsigned login =
            FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_LOGIN, ActDlgLoginContainerProc, (uintptr_t)&inputs, u"Login");
        FrameSetDepth(login, -1);
        const unsigned button = UiCtlBtnCreate(m_frameId, DLG_LOGIN_STYLES, ACT_DLG_LOGIN_BTN_LOGIN, DLG_TEXT_LOGIN, u"BtnLogin");
        FrameSetTextStyle(button, DLG_LOGIN_TEXT_STYLE);
        const unsigned label = FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_TXT_TERRITORY, CtlTextProc, 0, u"TxtTerritory");
        CtlTextSetCodedText(label, TextEncodeString(DLG_TEXT_TERRITORY));
        FrameSetDepth(label, 1);
        const unsigned choice =
            FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_DRP_TERRITORY, UiCtlDropListFrameProc, 0, u"DrpTerritory");
        FrameSetDepth(choice, 1);
        float height = 100.0f;
        FrameSendMsg(choice, 94, (uintptr_t)&height, 0);
        LinkButton(ACT_DLG_LOGIN_BTN_CREATE, DLG_TEXT_CREATE, u"BtnCreate");
        LinkButton(ACT_DLG_LOGIN_BTN_FORGOT, DLG_TEXT_FORGOT, u"BtnForgot");
        LinkButton(ACT_DLG_LOGIN_BTN_NET_DIAG, DLG_TEXT_NET_DIAG, u"BtnNetDiag");
        const unsigned support =
            FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_URL_SUPPORT, UiCtlUrlFrameProc, DLG_URL_SUPPORT, u"UrlSupport");
        FrameAddClass(support, UiUrlLinkClassProc, 0);
        // Items are added in table order, so an item's index is also its row in
        // ACT_LOGIN_TERRITORIES. SelectTerritory and the drop list's notification both depend on
        // that.
        for (const ActLoginTerritoryRow& row : ACT_LOGIN_TERRITORIES)
            CtlDropListAddItem(choice, TextEncodeString(row.text), row.value);
        // Has to follow the loop above, since it selects one of the items, and the creation of the
        // container, since it sends it the territory.
        SelectTerritory(TextGetLanguage());
        FrameApplyForm(m_frameId, u"ActDlgLogin");
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        UpdateButton(true);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // A submit from outside combines the account in the fields with the password passed in
            // wparam. Null becomes an empty password; the one typed in the fields is not used.
            case ACT_DLG_LOGIN_MSG_SUBMIT:
            {
                ActLoginRequest request;
                FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&request, 0);
                Start(request.account, wparam ? (const char16_t*)wparam : u"");
                // The request was filled with the typed password too, so it is wiped although just
                // its account was needed.
                MemZeroBytes(&request, sizeof(request));
                break;
            }
            case ACT_DLG_LOGIN_MSG_CLEAR:
                FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_CLEAR, 0, 0);
                break;
            case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
                FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_CLEAR_PASSWORD, 0, 0);
                break;
            case ACT_DLG_LOGIN_MSG_GET_REQUEST:
                FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_GET_REQUEST, wparam, 0);
                break;
            case ACT_DLG_LOGIN_MSG_RESET_FOCUS:
                // While a login is under way the fields are disabled, so focus and button are left
                // for Reenable to restore.
                if (!m_waiting)
                {
                    FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_FOCUS, 0, 0);
                    UpdateButton(true);
                }
                break;
            case FRAME_MSG_SHOW:
                // wparam is 0 when the dialog is hidden: a typed password does not stay behind in
                // a hidden dialog, except during a login.
                if (!wparam && !m_waiting)
                    FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_CLEAR_PASSWORD, 0, 0);
                break;
            case FRAME_MSG_SCALE_OPTION:
                // wparam, when set, points to the new text language.
                SelectTerritory(wparam ? *(const uint32_t*)wparam : TextGetLanguage());
                break;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_NET_EVENT:
                OnNetEvent(*(const FrameMsgNetEvent*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // A text button in the links' look.
    void LinkButton(uint32_t code, uint32_t text, const char16_t* name)
    {
        const unsigned id = FrameCreate(m_frameId, 0, code, CtlTextBtn, (uintptr_t)TextEncodeString(text), name);
        FrameAddClass(id, UiUrlLinkClassProc, 0);
    }

    // The container writes its answer through lparam. Without a container the value stays 0, which
    // counts as incomplete.
    bool IsComplete() const
    {
        uint32_t complete = 0;
        if (const unsigned login = Child(ACT_DLG_LOGIN_LOGIN))
            FrameSendMsg(login, ACT_CTL_MSG_IS_COMPLETE, 0, (uintptr_t)&complete);
        return complete != 0;
    }

    void UpdateButton(bool allow) { FrameEnable(Child(ACT_DLG_LOGIN_BTN_LOGIN), allow && IsComplete()); }

    // Brings the drop list and the container to the same territory, then decides whether the
    // player may see the choice. An unknown region is passed on as 0, which
    // ActDlgLoginTerritoryItem treats as region 7. The selection is made even when the list is
    // hidden, because the container needs a territory either way.
    void SelectTerritory(uint32_t language)
    {
        int region = 0;
        if (!ActGetClients().getAuthRegion(&region))
            region = 0;
        const uint32_t item = ActDlgLoginTerritoryItem(language, region);
        const unsigned choice = Child(ACT_DLG_LOGIN_DRP_TERRITORY);
        FrameSendMsg(choice, 95, item, 0);
        FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_SET_TERRITORY, ACT_LOGIN_TERRITORIES[item].value, 0);
        const uint32_t territory = ActGetClients().getInstallTerritory();
        // Shown for install territories 5 and 6, or with language 7 whatever the territory.
        const bool shown = territory == 5 || territory == 6 || language == DLG_LANGUAGE_TERRITORY_CHOICE;
        FrameShow(choice, shown);
        FrameShow(Child(ACT_DLG_LOGIN_TXT_TERRITORY), shown);
    }

    void Submit()
    {
        ActLoginRequest request;
        FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&request, 0);
        Start(request.account, request.password);
        MemZeroBytes(&request, sizeof(request));
    }

    // Common end of both submit paths. The strings belong to the caller's request, which is wiped
    // as soon as this returns, so nothing here may hold on to the pointers.
    void Start(const char16_t* account, const char16_t* password)
    {
        if (m_waiting)
            return;
        // Disabled before the address check because both outcomes need it: the message box gives
        // control back through Reenable when it closes, the network wait when the reply comes.
        FrameEnable(m_frameId, false);
        FrameEnable(Child(ACT_DLG_LOGIN_LOGIN), false);
        char16_t valid[ACT_ACCOUNT_CHARS];
        if (GmNameValidateEmail(valid, account, ACT_ACCOUNT_CHARS, DLG_EMAIL_RULES))
        {
            UiMessageBoxCreate(m_frameId, ACT_DLG_LOGIN_MSGBOX,
                               TextEncodeStringArgs(DLG_TEXT_BAD_ACCOUNT, TEXT_PARAM_LITERAL_FIRST, account, 0), 0, true);
            return;
        }
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_WAIT, DlgNetCancel, 0, nullptr);
        // Registration and m_waiting precede portalLogin, since OnNetEvent ignores a login reply
        // that comes while m_waiting is false.
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        m_waiting = true;
        FriendClearAll();
        const char16_t* character = ParamGetString(PARAM_CHARACTER);
        // An empty character parameter is passed as null, the same as a missing one.
        ActGetClients().portalLogin(account, password, character && character[0] ? character : nullptr);
    }

    // Undoes both disables of Start, the frame's and the container's, then has the player type the
    // password again: the account stays and the password is cleared.
    void Reenable()
    {
        const unsigned login = Child(ACT_DLG_LOGIN_LOGIN);
        ASSERT_TEXT(login, "loginId");
        FrameEnable(m_frameId, true);
        FrameEnable(login, true);
        UpdateButton(true);
        FrameSendMsg(login, ACT_CTL_MSG_CLEAR_PASSWORD, 0, 0);
        FrameSendMsg(login, ACT_CTL_MSG_FOCUS, 0, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_DLG_LOGIN_LOGIN:
                // The container reports each change of completeness in wparam, so the button
                // follows it without asking again.
                if (n.notifyId == ACT_CTL_NOTIFY_COMPLETE)
                    FrameEnable(Child(ACT_DLG_LOGIN_BTN_LOGIN), n.wparam != 0);
                else if (n.notifyId == ACT_CTL_NOTIFY_SUBMIT)
                    Submit();
                break;
            case ACT_DLG_LOGIN_BTN_LOGIN:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Submit();
                break;
            case ACT_DLG_LOGIN_BTN_CREATE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_CREATE, 0, 0);
                break;
            case ACT_DLG_LOGIN_DRP_TERRITORY:
                // The item index is used as a table row, so a value outside the table, such as one
                // for no selection, is skipped.
                if (n.notifyId == FRAME_NOTIFY_EX && n.wparam < LOGIN_TERRITORIES)
                    FrameSendMsg(Child(ACT_DLG_LOGIN_LOGIN), ACT_CTL_MSG_SET_TERRITORY,
                                 ACT_LOGIN_TERRITORIES[n.wparam].value, 0);
                break;
            case ACT_DLG_LOGIN_BTN_FORGOT:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    UiOpenUrlById(DLG_URL_FORGOT);
                break;
            case ACT_DLG_LOGIN_BTN_NET_DIAG:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK && s_netDiag)
                    s_netDiag();
                break;
            case ACT_DLG_LOGIN_WAIT:
                if (n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    // The wait child stays up, disabled, and m_waiting stays set until the login
                    // event arrives; the dialog is given back there, not here.
                    ActGetClients().cancel(ACT_CANCEL_LOGIN);
                    FrameEnable(Child(ACT_DLG_LOGIN_WAIT), false);
                }
                break;
            case ACT_DLG_LOGIN_MSGBOX:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    // The box can already be closing when it notifies, and is destroyed here just
                    // if it is not.
                    if (const unsigned box = Child(ACT_DLG_LOGIN_MSGBOX))
                        if (!FrameIsDestroying(box))
                            FrameDestroy(box);
                    Reenable();
                }
                break;
            default:
                break;
        }
    }

    // The child code decides what closing the box does: ACT_DLG_LOGIN_MSGBOX leads to Reenable in
    // OnNotify, while ACT_DLG_LOGIN_REGION_BOX has no case there.
    void ErrorBox(uint32_t code, uint32_t error, const uint8_t* reply, unsigned bytes)
    {
        UiErrorCreateDialog(m_frameId, code, ACT_ERROR_CONTEXT_LOGIN, ActLoginErrorRecord(error, reply, bytes));
    }

    // Handles three events of one login. The account value and the second factor come while the
    // login is still open, so they leave m_waiting and the wait child alone; the login event ends
    // the attempt.
    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        if (event.code == NET_EVENT_ACCOUNT_VALUE)
        {
            // A payload that is too short leaves the earlier status in place.
            if (event.data && event.bytes >= sizeof(uint32_t))
                memcpy(&m_emailStatus, event.data, sizeof(uint32_t));
            return;
        }
        if (event.code == NET_EVENT_SECOND_FACTOR)
        {
            uint32_t kind = 0;
            if (event.data && event.bytes >= sizeof(kind))
                memcpy(&kind, event.data, sizeof(kind));
            FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_ONE_TIME, kind, 0);
            return;
        }
        if (event.code != NET_EVENT_LOGIN || !m_waiting)
            return;
        // Cleared before the reply is handled, so whatever follows may start a new login.
        m_waiting = false;
        if (const unsigned wait = Child(ACT_DLG_LOGIN_WAIT))
            FrameDestroy(wait);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        const uint8_t* reply = (const uint8_t*)event.data;
        // Cancelled is the default, so a missing or short reply gives the dialog back without an
        // error box. It also means ACT_REPLY_OK can come just from a full record, which Completed
        // relies on when it reads at a fixed offset.
        uint32_t error = ACT_REPLY_CANCELLED;
        if (reply && event.bytes >= NET_LOGIN_RECORD_BYTES)
            memcpy(&error, reply, sizeof(error));
        else
            LogMsg(LOG_ERROR, "Account: a login reply of %u bytes; taken as cancelled", event.bytes);
        if (error != ACT_REPLY_OK)
            LogMsg(LOG_ERROR, "OnAccountLogin err=%u", error);
        switch (error)
        {
            case ACT_REPLY_OK:
                Completed(reply);
                return;
            case ACT_REPLY_CANCELLED:
                Reenable();
                return;
            case ACT_REPLY_REGION:
                // Closing this box enables nothing, so Reenable runs at once and the fields are
                // usable beneath it.
                ErrorBox(ACT_DLG_LOGIN_REGION_BOX, ACT_REPLY_REGION_SHOWN, reply, event.bytes);
                Reenable();
                return;
            case ACT_REPLY_LOGGED_OUT:
                // The client's session is ended first, then the error is shown like any other.
                ActGetClients().logout();
                [[fallthrough]];
            default:
                ErrorBox(ACT_DLG_LOGIN_MSGBOX, error, reply, event.bytes);
                return;
        }
    }

    // Stores what the next login is prefilled with, then tells the host. With the flag off,
    // account stays empty and overwrites an address remembered earlier.
    void Completed(const uint8_t* reply)
    {
        char16_t account[ACT_ACCOUNT_CHARS] = {};
        if (PrefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS))
        {
            memcpy(account, reply + ACT_REPLY_ACCOUNT_AT, sizeof(account));
            // The account is copied at full buffer size, so a terminator is forced in case the
            // reply has none.
            account[ACT_ACCOUNT_CHARS - 1] = 0;
        }
        PrefSetString(ACT_PREF_STRING_EMAIL, account);
        PrefSetString(ACT_PREF_STRING_SECURITY_CHARACTER, u"");
        PrefSetValue(DLG_PREF_VALUE_LAST_LOGIN_METHOD, DLG_LOGIN_METHOD_ACCOUNT);
        // Both the completion and the reply it points into are good for this notification; a host
        // that needs them later must copy them.
        ActLoginCompletion completion = {reply, m_emailStatus, 0};
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&completion, 0);
    }

    bool m_waiting = false;
    // Last value received from the account value event, or 0 if none has come; it is not reset
    // between attempts.
    uint32_t m_emailStatus = 0;
};

} // namespace

// Language 7 forces region 5 whatever the region is; otherwise 5 and 6 are kept and everything
// else becomes 7. So language 0 with region 6 looks for the row of region 6, and with region 2 for
// that of region 7. If no row matches, item 0 is returned, which is still a valid table index.
uint32_t ActDlgLoginTerritoryItem(uint32_t language, int32_t region)
{
    if (language == DLG_LANGUAGE_TERRITORY_CHOICE)
        region = 5;
    else if (region != 5 && region != 6)
        region = 7;
    for (uint32_t i = 0; i < LOGIN_TERRITORIES; ++i)
        if (ACT_LOGIN_TERRITORIES[i].region == region)
            return i;
    return 0;
}

// Remembered values come first and parameters override them one by one, if not empty. With "a"
// remembered, an account parameter "b" gives "b" and an empty one gives "a". With the flag off and
// no parameter, the pointer stays null. The strings are not copied, so the pointers still belong
// to the preferences or parameters.
ActDlgLoginInputs ActDlgLoginGetInputs()
{
    ActDlgLoginInputs inputs = {nullptr, nullptr};
    if (PrefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS))
    {
        inputs.account = PrefGetString(ACT_PREF_STRING_EMAIL);
        inputs.character = PrefGetString(ACT_PREF_STRING_SECURITY_CHARACTER);
    }
    const char16_t* account = ParamGetString(PARAM_EMAIL);
    if (account && account[0])
        inputs.account = account;
    const char16_t* character = ParamGetString(PARAM_CHARACTER);
    if (character && character[0])
        inputs.character = character;
    return inputs;
}

uintptr_t ActDlgLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActDlgLogin::FrameProc(hdr, wparam, lparam);
}

// Replaces the earlier procedure; null switches the button's action off again.
void ActSetNetDiagProc(void (*proc)())
{
    s_netDiag = proc;
}
