// Logging in through the game platform's client, and the account link offer.
#include "Vy/Ui/Account/ActPlatform.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/GmName.h"
#include "Vy/Friend/Friend.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActCtlLogin.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Account/ActLocal.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiGame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Runs the platform login as a state machine that shows one page at a time, and offers the account
// link in a dialog of its own. CActPlatformLogin::Enter replaces the page and starts the request
// its state needs; page notifications and network events then lead to the next Enter, until
// Complete hands the login reply to the parent. Pages know only "back" and "on", and the dialog
// gives these a meaning by its state. Platform calls go through s_platformNet, and the choice
// buttons and the link dialog share one counted icon list.
constexpr unsigned FEATURE_PLATFORM_LOGIN = 6;
constexpr unsigned PREF_VALUE_LAST_LOGIN_METHOD = 43;
// Only LOGIN_METHOD_ACCOUNT changes how the dialog starts: it opens on the existing-account page,
// while either other value begins with the ticket request.
constexpr uint32_t LOGIN_METHOD_PLATFORM_FIRST = 0;
constexpr uint32_t LOGIN_METHOD_ACCOUNT = 1;
constexpr uint32_t LOGIN_METHOD_PLATFORM = 2;
// Set by the check box of the existing-account question; from then on that question is skipped.
constexpr unsigned PREF_FLAG_SUPPRESS_UNLINKED = 96;
// Set once the player has settled on the platform account. While it is clear, a successful
// platform login is held back and the choice page is shown first.
constexpr unsigned PREF_FLAG_PLATFORM_AUTO_LOGIN = 104;
constexpr uint32_t EVENT_CREDENTIAL = 210;
constexpr uint32_t EVENT_TICKET = 213;
constexpr uint32_t EVENT_LINK = 209;
// These two replies are not shown as errors when they arrive in the matching state: the first
// leads from the platform login to the choice page, the second from account creation to the
// display name page.
constexpr uint32_t REPLY_NO_PLATFORM_ACCOUNT = 11;
constexpr uint32_t REPLY_DISPLAY_NAME = 3061;
constexpr uint32_t TEXT_HEADER = 79559;
constexpr uint32_t TEXT_READ_CREDENTIAL = 79565;
constexpr uint32_t TEXT_STORED_LOGIN = 79566;
constexpr uint32_t TEXT_EXISTING = 79560;
constexpr uint32_t TEXT_CANCEL = 345;
constexpr uint32_t TEXT_LOGIN = 173;
constexpr uint32_t TEXT_FORGOT = 177;
constexpr uint32_t TEXT_NAME_HEADER = 79562;
constexpr uint32_t TEXT_NAME_DESCRIPTION = 79563;
constexpr uint32_t TEXT_SUBMIT = 31;
constexpr uint32_t TEXT_DO_NOT_LINK = 79561;
constexpr uint32_t TEXT_BAD_ACCOUNT = 1276;
constexpr uint32_t STYLES_STORED_LOGIN = 0x24000;
constexpr uint32_t STYLES_CANCEL = 0x440000;
constexpr uint32_t STYLES_DEFAULT_BUTTON = 0x444002;
constexpr uint32_t STYLES_CHOICE = 0x640000;
constexpr uint32_t STYLES_NAME_EDIT = 0x122000;
constexpr uint32_t STYLES_LINK_HEADER = 0x4000;
constexpr uint32_t STYLES_LINK_DESCRIPTION = 0x42000;
constexpr uint32_t STYLES_LINK_BUTTON = 0x444000;
constexpr int32_t TEXT_STYLE_HEADER = 8;
constexpr int32_t TEXT_STYLE_DEFAULT_BUTTON = 1;
constexpr uint32_t EMAIL_RULES = 6;
constexpr unsigned URL_FORGOT = 11;
constexpr unsigned URL_SUPPORT = 13;
constexpr uint32_t CHOICE_MSG_RECOMMEND = 95;
constexpr uint32_t WAIT_CANCEL = 8;
constexpr uint32_t MSG_STATE_FOR_TESTS = 0x7F00;
constexpr unsigned DISPLAY_NAME_MIN = 3;
constexpr unsigned DISPLAY_NAME_MAX = 27;

// The credential store's answer: {result, account, password}.
struct ICredential
{
    // Filled byte by byte from the event's data, so the order and sizes of the fields must stay as
    // they are. A result of 0 means that a login was found.
    uint32_t result;
    char16_t account[ACT_ACCOUNT_CHARS];
    char16_t password[ACT_PASSWORD_CHARS];
};

int IOwnNativeLogin()
{
    // The platform first: without its client the feature switches are not asked.
    return GcPlatformIsRunning() && FeatureIsEnabled(FEATURE_PLATFORM_LOGIN);
}

const ActPlatformNet s_platformOwnNet = {IOwnNativeLogin,           GcPlatformOffersAccountLink, GcPlatformRequestWebTicket,
                                 GcPlatformCancelWebTicket, NetGameClientPlatformLogin,  NetGameClientPlatformLink,
                                 GcPlatformGetString};
// Never null, because ActPlatformSetNet falls back to s_platformOwnNet; the code below calls
// through it without a test.
const ActPlatformNet* s_platformNet = &s_platformOwnNet;

// Data that is missing or shorter than four bytes is read as cancelled. The copy avoids relying on
// the alignment of the event's bytes.
uint32_t IResult(const FrameMsgNetEvent& event)
{
    uint32_t result = ACT_REPLY_CANCELLED;
    if (event.data && event.bytes >= sizeof(result))
        memcpy(&result, event.data, sizeof(result));
    return result;
}

unsigned IText(unsigned parent, uint32_t code, uint32_t styles, const uint16_t* coded, const char16_t* name)
{
    const unsigned text = FrameCreate(parent, styles, code, UiCtlTextFrameProc, 0, name);
    CtlTextSetCodedText(text, coded);
    return text;
}

// The parameter is a local, so it is valid only while FrameCreate runs.
unsigned IButton(unsigned parent, uint32_t code, uint32_t styles, const uint16_t* coded, const char16_t* name)
{
    const CtlBtnCreateParam param = {coded};
    return FrameCreate(parent, styles, code, UiCtlBtnFrameProc, (uintptr_t)&param, name);
}

// The platform's icon: the art its string 0 names, one 128 x 32 image, shared by the choice
// buttons and the link dialog while any of them lives; none when the platform names no archive
// file.
constexpr Coord2u PLATFORM_ICON_DIMS = {128, 32};
constexpr uint32_t PLATFORM_ICON_TEXTURE_FLAGS = 18;
HFrameImageList s_imageList;
// Counts every user, also when no image could be made, so that each acquire is paired with exactly
// one release.
unsigned s_imageUsers = 0;
// Frame ids of buttons that draw the icon. An id stands here at most once and leaves with its
// button, so a later frame with the same id does not inherit the mark.
std::vector<unsigned> s_recommended; // the choice buttons marked recommended

void IIconAcquire()
{
    // Tests the count before the increase: only the step from 0 to 1 loads the image, and later
    // users share the result, even when that is no image.
    if (s_imageUsers++)
        return;
    const char16_t* name = (const char16_t*)s_platformNet->string(0);
    const uint32_t art = name ? ExtractArchiveFileId(name, nullptr) : 0;
    if (art)
        s_imageList = UiImageListCreate(art, 0, UI_ART_OP, PLATFORM_ICON_TEXTURE_FLAGS, PLATFORM_ICON_DIMS,
                                        PLATFORM_ICON_DIMS, 1);
}

void IIconRelease()
{
    // The first test keeps an unmatched release from wrapping the unsigned count. With two users
    // the first release goes from 2 to 1 and returns; the second reaches 0 and frees the list.
    if (!s_imageUsers || --s_imageUsers)
        return;
    HandleCloseSafe(s_imageList);
    // Cleared so that the painting code, which tests the handle, does not use a closed list.
    s_imageList = HFrameImageList();
}

// The confirmation boxes: a question with an accept and a cancel caption, the existing-account
// one with its check box (do not ask again).
constexpr uint32_t CONFIRM_STYLES = 0x89030;
// CONFIRM_STYLES with the bit 0x2000 added, used for the question that has a check box.
constexpr uint32_t CONFIRM_CHECK_STYLES = 0x8b030;
constexpr uint32_t TEXT_CONFIRM_EXISTING = 32;
constexpr uint32_t TEXT_CONFIRM_CANCEL = 24;
constexpr uint32_t TEXT_CONFIRM_DO_NOT_ASK = 79558;
constexpr uint32_t TEXT_CONFIRM_CREATE = 79564;

// ---- Pages -------------------------------------------------------------------------------------

// The choice between an existing account and the platform account.
class CActPlatformChooseType : public CtlInstance<CActPlatformChooseType>
{
public:
    // A nonzero parameter means that a platform login has already succeeded and its reply is being
    // held; the second button then shows string 9 instead of string 2.
    void OnCreate(uintptr_t keptReply)
    {
        const unsigned existing = IButton(m_frameId, ACT_PLATFORM_BTN_EXISTING, STYLES_CHOICE,
                                          TextEncodeString(TEXT_EXISTING), u"BtnLoginExisting");
        FrameAddClass(existing, ActPlatformChoiceButtonProc, 0);
        const unsigned create = IButton(m_frameId, ACT_PLATFORM_BTN_CREATE, STYLES_CHOICE,
                                        s_platformNet->string(keptReply ? 9 : 2), u"BtnCreatePlatform");
        // The class has to be on the button before the next message is sent, since
        // ActPlatformChoiceButtonProc is what handles it.
        FrameAddClass(create, ActPlatformChoiceButtonProc, 0);
        FrameSendMsg(create, CHOICE_MSG_RECOMMEND, 1, 0);
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative-ChooseLoginType");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == ACT_PLATFORM_PAGE_MSG_ENABLE)
            FrameEnable(m_frameId, wparam != 0);
        return false;
    }

private:
    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_PLATFORM_BTN_EXISTING:
                if (n.notifyId != CTLBTN_NOTIFY_CLICK)
                    return;
                // "Back" stands for the existing account here and "on" for the platform account.
                // The question is skipped when the platform offers account linking or the player
                // has asked not to see it again.
                if (s_platformNet->offersAccountLink() || PrefGetFlag(PREF_FLAG_SUPPRESS_UNLINKED))
                    FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_BACK, 0, 0);
                else
                    UiConfirmCreate(m_frameId, ACT_PLATFORM_CONFIRM_EXISTING, CONFIRM_CHECK_STYLES,
                                    s_platformNet->string(8),
                                    {TEXT_CONFIRM_EXISTING, TEXT_CONFIRM_CANCEL, TEXT_CONFIRM_DO_NOT_ASK});
                return;
            case ACT_PLATFORM_BTN_CREATE:
                if (n.notifyId != CTLBTN_NOTIFY_CLICK)
                    return;
                // The test works the other way round for the platform account: here an available
                // link offer is what brings up the question, and without one the choice is
                // reported at once.
                if (s_platformNet->offersAccountLink())
                    UiConfirmCreate(m_frameId, ACT_PLATFORM_CONFIRM_CREATE, CONFIRM_STYLES, s_platformNet->string(3),
                                    {TEXT_CONFIRM_CREATE, TEXT_CONFIRM_CANCEL, 0});
                else
                    FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_ON, 0, 0);
                return;
            case ACT_PLATFORM_CONFIRM_CREATE:
                if (n.notifyId == UI_CONFIRM_NOTIFY_ACCEPTED)
                    FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_ON, 0, 0);
                return;
            case ACT_PLATFORM_CONFIRM_EXISTING:
                if (n.notifyId != UI_CONFIRM_NOTIFY_ACCEPTED)
                    return;
                // The box is still there while it tells its acceptance.
                if (UiConfirmIsChecked(FrameGetChild(m_frameId, ACT_PLATFORM_CONFIRM_EXISTING)))
                    PrefSetFlag(PREF_FLAG_SUPPRESS_UNLINKED, 1);
                FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_BACK, 0, 0);
                return;
            default:
                return;
        }
    }
};

// An existing account's name and password.
class CActPlatformLoginExisting : public CtlInstance<CActPlatformLoginExisting>
{
public:
    // UpdateLogin comes last because it asks the login control and sets the button, and both must
    // exist by then.
    void OnCreate(uintptr_t)
    {
        const ActDlgLoginInputs inputs = ActDlgLoginGetInputs();
        FrameCreate(m_frameId, 0, ACT_PLATFORM_LOGIN, ActDlgLoginContainerProc, (uintptr_t)&inputs, u"Login");
        IButton(m_frameId, ACT_PLATFORM_BTN_CANCEL, STYLES_CANCEL, TextEncodeString(TEXT_CANCEL), u"ButtonCancel");
        const unsigned login = IButton(m_frameId, ACT_PLATFORM_BTN_LOGIN, STYLES_DEFAULT_BUTTON,
                                       TextEncodeString(TEXT_LOGIN), u"ButtonLogin");
        FrameSetTextStyle(login, TEXT_STYLE_DEFAULT_BUTTON);
        IButton(m_frameId, ACT_PLATFORM_BTN_FORGOT, 0, TextEncodeString(TEXT_FORGOT), u"ButtonForgot");
        FrameCreate(m_frameId, 0, ACT_PLATFORM_URL_SUPPORT, UiCtlUrlFrameProc, URL_SUPPORT, u"UrlSupport");
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative-LoginExisting");
        UpdateLogin();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case ACT_PLATFORM_PAGE_MSG_ENABLE:
                FrameEnable(m_frameId, wparam != 0);
                // The page, its login control and the button change together. UpdateLogin has to
                // follow, since it reads the page's enabled state.
                FrameEnable(Child(ACT_PLATFORM_LOGIN), wparam != 0);
                UpdateLogin();
                // When the page is usable again after a failed or cancelled attempt, the old
                // password is removed and the focus returns to the login control, ready for
                // another try.
                if (wparam)
                {
                    FrameSendMsg(Child(ACT_PLATFORM_LOGIN), ACT_CTL_MSG_CLEAR_PASSWORD, 0, 0);
                    FrameSendMsg(Child(ACT_PLATFORM_LOGIN), ACT_CTL_MSG_FOCUS, 0, 0);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The button is usable only while the page is enabled and the control reports its input as
    // complete. The variable starts at 0, so without an answer the button stays disabled.
    void UpdateLogin()
    {
        uint32_t complete = 0;
        FrameSendMsg(Child(ACT_PLATFORM_LOGIN), ACT_CTL_MSG_IS_COMPLETE, 0, (uintptr_t)&complete);
        FrameEnable(Child(ACT_PLATFORM_BTN_LOGIN), FrameIsEnabled(m_frameId) && complete);
    }

    // Collects the typed login in a local and passes its address to the parent, which must use it
    // before the notification returns. The request is zeroed afterwards because it holds the
    // password in plain form.
    void Request()
    {
        ActLoginRequest request;
        MemZeroBytes(&request, sizeof(request));
        FrameSendMsg(Child(ACT_PLATFORM_LOGIN), ACT_CTL_MSG_GET_REQUEST, (uintptr_t)&request, 0);
        FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_ON, (uintptr_t)&request, 0);
        MemZeroBytes(&request, sizeof(request));
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_PLATFORM_LOGIN:
                if (n.notifyId == ACT_CTL_NOTIFY_COMPLETE)
                    UpdateLogin();
                else if (n.notifyId == ACT_CTL_NOTIFY_SUBMIT && FrameIsEnabled(Child(ACT_PLATFORM_BTN_LOGIN)))
                    Request();
                break;
            case ACT_PLATFORM_BTN_LOGIN:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Request();
                break;
            case ACT_PLATFORM_BTN_CANCEL:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_BACK, 0, 0);
                break;
            case ACT_PLATFORM_BTN_FORGOT:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    UiOpenUrlById(URL_FORGOT);
                break;
            default:
                break;
        }
    }
};

// The new platform account's display name.
class CActPlatformDisplayName : public CtlInstance<CActPlatformDisplayName>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned header =
            IText(m_frameId, ACT_PLATFORM_NAME_HEADER, 0, TextEncodeString(TEXT_NAME_HEADER), u"Header");
        FrameSetTextStyle(header, TEXT_STYLE_HEADER);
        const unsigned edit =
            FrameCreate(m_frameId, STYLES_NAME_EDIT, ACT_PLATFORM_NAME_EDIT, UiCtlEditFrameProc, 0, u"NameEdit");
        FrameSendMsg(edit, 88, ACT_PLATFORM_NAME_CHARS, 0);
        IText(m_frameId, ACT_PLATFORM_NAME_DESCRIPTION, 0, TextEncodeString(TEXT_NAME_DESCRIPTION), u"Description");
        IButton(m_frameId, ACT_PLATFORM_NAME_CANCEL, 0, TextEncodeString(TEXT_CANCEL), u"ButtonCancel");
        const unsigned submit = IButton(m_frameId, ACT_PLATFORM_NAME_SUBMIT, STYLES_DEFAULT_BUTTON,
                                        TextEncodeString(TEXT_SUBMIT), u"ButtonSubmit");
        FrameSetTextStyle(submit, TEXT_STYLE_DEFAULT_BUTTON);
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative-DisplayName");
        FrameSetFocus(edit);
        // The empty field is judged once at the start, which leaves Submit disabled until the name
        // is long enough.
        Update();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == ACT_PLATFORM_PAGE_MSG_ENABLE)
        {
            FrameEnable(m_frameId, wparam != 0);
            Update();
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.childCode == ACT_PLATFORM_NAME_EDIT && n.notifyId == 7)
                Update();
            else if (n.childCode == ACT_PLATFORM_NAME_CANCEL && n.notifyId == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_BACK, 0, 0);
            else if (n.childCode == ACT_PLATFORM_NAME_SUBMIT && n.notifyId == CTLBTN_NOTIFY_CLICK)
            {
                // One character longer than the field's limit, for the terminator. The buffer is
                // local, so the parent must use the name during the notification.
                char16_t name[ACT_PLATFORM_NAME_CHARS + 1] = {};
                CtlEditGetText(FrameGetChild(m_frameId, ACT_PLATFORM_NAME_EDIT), name, ACT_PLATFORM_NAME_CHARS + 1);
                // The same rule that enables the button is applied again to the text actually
                // sent.
                if (ActPlatformDisplayNameValid(name))
                    FrameNotifyParent(m_frameId, ACT_PLATFORM_PAGE_ON, (uintptr_t)name, 0);
            }
        }
        return false;
    }

private:
    void Update()
    {
        char16_t name[ACT_PLATFORM_NAME_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(m_frameId, ACT_PLATFORM_NAME_EDIT), name, ACT_PLATFORM_NAME_CHARS + 1);
        FrameEnable(FrameGetChild(m_frameId, ACT_PLATFORM_NAME_SUBMIT),
                    FrameIsEnabled(m_frameId) && ActPlatformDisplayNameValid(name));
    }
};

// ---- The login dialog --------------------------------------------------------------------------

class CActPlatformLogin : public CtlInstance<CActPlatformLogin>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned header = IText(m_frameId, ACT_PLATFORM_HEADER, 0, TextEncodeString(TEXT_HEADER), u"Header");
        FrameSetTextStyle(header, TEXT_STYLE_HEADER);
        // Enter sets m_step and builds the first page; the header already exists because Enter
        // shows or hides it.
        Enter(PrefGetValue(PREF_VALUE_LAST_LOGIN_METHOD) == LOGIN_METHOD_ACCOUNT ? PLATFORM_STATE_LOGIN_EXISTING
                                                                                  : PLATFORM_STATE_REQUEST_TICKET);
    }

    // A held login reply must not stay in memory after the dialog is gone.
    void OnDestroy() { MemZeroBytes(m_reply, sizeof(m_reply)); }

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
            // Lets the parent fetch the typed login. It is answered only on the existing-account
            // page, and in other states the caller's buffer is left as it was.
            case ACT_DLG_LOGIN_MSG_GET_REQUEST:
                if (m_step == PLATFORM_STATE_LOGIN_EXISTING && wparam)
                    FrameSendMsg(FrameGetChild(Page(), ACT_PLATFORM_LOGIN), ACT_CTL_MSG_GET_REQUEST, wparam, 0);
                break;
            case MSG_STATE_FOR_TESTS:
                if (lparam)
                    *(int32_t*)lparam = m_step;
                break;
            default:
                break;
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    unsigned Page() const { return Child(ACT_PLATFORM_PAGE); }

    // Network events are taken only while a request is running: each request turns this on before
    // it is sent, and the code handling the final answer turns it off.
    void Listen(bool on)
    {
        if (on)
            FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        else
            FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
    }

    // Does nothing for a child that is missing or already on its way out. The second case matters
    // because this can be reached from a notification sent by the child itself.
    void Destroy(uint32_t code)
    {
        if (const unsigned child = Child(code))
            if (!FrameIsDestroying(child))
                FrameDestroy(child);
    }

    // The three page classes above handle this message by enabling or disabling themselves.
    void EnablePage(bool enable) { FrameSendMsg(Page(), ACT_PLATFORM_PAGE_MSG_ENABLE, enable, 0); }

    // Moves to a state: sets m_step, replaces the page and starts the state's request, if it has
    // one. Entering the current state again is allowed and rebuilds its page, which is how account
    // creation is repeated after an error.
    void Enter(ActPlatformState state)
    {
        m_step = state;
        // The old page must go before the new one is made, as both use the child code
        // ACT_PLATFORM_PAGE.
        Destroy(ACT_PLATFORM_PAGE);
        switch (state)
        {
            case PLATFORM_STATE_REQUEST_TICKET:
                IText(m_frameId, ACT_PLATFORM_PAGE, 0, s_platformNet->string(1), u"StateContainer");
                FrameCreate(m_frameId, 0, ACT_PLATFORM_WAIT, DlgNetCancel, 0, nullptr);
                // Listening starts before the request is made, so that a quick answer is not lost.
                Listen(true);
                s_platformNet->requestTicket();
                break;
            case PLATFORM_STATE_READ_CREDENTIAL:
                IText(m_frameId, ACT_PLATFORM_PAGE, 0, TextEncodeString(TEXT_READ_CREDENTIAL), u"StateContainer");
                Listen(true);
                ActGetClients().readLogin();
                break;
            case PLATFORM_STATE_STORED_LOGIN:
                IText(m_frameId, ACT_PLATFORM_PAGE, STYLES_STORED_LOGIN, TextEncodeString(TEXT_STORED_LOGIN),
                      u"StateContainer");
                // Only the text is shown here. The caller goes on with Start, which adds the
                // waiting box and sends the login.
                break;
            case PLATFORM_STATE_PLATFORM_LOGIN:
            case PLATFORM_STATE_CREATE_ACCOUNT:
            {
                // Both states wait for the same login reply; they differ in the text shown and in
                // the first argument of login, which is 1 for creating an account.
                const bool create = state == PLATFORM_STATE_CREATE_ACCOUNT;
                IText(m_frameId, ACT_PLATFORM_PAGE, 0, s_platformNet->string(create ? 4 : 1), u"StateContainer");
                Listen(true);
                m_platformLogin = 1;
                s_platformNet->login(create ? 1 : 0, nullptr);
                break;
            }
            case PLATFORM_STATE_CHOOSE_TYPE:
                // m_keptReply tells the page whether a login has already succeeded, so it must be
                // set before this state is entered.
                FrameCreate(m_frameId, 0, ACT_PLATFORM_PAGE, ActPlatformChooseTypeProc, m_keptReply, u"StateContainer");
                break;
            case PLATFORM_STATE_LOGIN_EXISTING:
                FrameCreate(m_frameId, 0, ACT_PLATFORM_PAGE, ActPlatformLoginExistingProc, 0, u"StateContainer");
                break;
            case PLATFORM_STATE_DISPLAY_NAME:
                FrameCreate(m_frameId, 0, ACT_PLATFORM_PAGE, ActPlatformDisplayNameProc, 0, u"StateContainer");
                break;
        }
        FrameShow(Child(ACT_PLATFORM_HEADER), state != PLATFORM_STATE_LOGIN_EXISTING);
        // Applied after the page has been created, so that the form can also cover the new child.
        FrameApplyForm(m_frameId, u"ActDlgLoginPlatformNative");
    }

    // Sends an account login, from the typed form or the stored credential. A nonzero result of
    // the address check means that the address is bad: a message box is shown and nothing is sent,
    // and closing that box leads on according to the state.
    void Start(const char16_t* account, const char16_t* password)
    {
        char16_t valid[ACT_ACCOUNT_CHARS];
        if (GmNameValidateEmail(valid, account, ACT_ACCOUNT_CHARS, EMAIL_RULES))
        {
            UiMessageBoxCreate(m_frameId, ACT_PLATFORM_ERROR,
                               TextEncodeStringArgs(TEXT_BAD_ACCOUNT, TEXT_PARAM_LITERAL_FIRST, account, 0), 0, true);
            return;
        }
        FrameCreate(m_frameId, 0, ACT_PLATFORM_WAIT, DlgNetCancel, 0, nullptr);
        Listen(true);
        FriendClearAll();
        const char16_t* character = ParamGetString(PARAM_CHARACTER);
        // An empty character parameter is treated like a missing one and passed on as null.
        ActGetClients().portalLogin(account, password, character && character[0] ? character : nullptr);
    }

    void Complete(const uint8_t* reply)
    {
        // A local that points to the reply, so the parent must take what it needs before the
        // notification returns.
        const ActLoginCompletion completion = {reply, m_emailStatus, m_platformLogin};
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&completion, 0);
    }

    // Records the platform account as the player's choice: the next start begins with the platform
    // again, and its login is no longer held back.
    void PlatformChosen()
    {
        PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, LOGIN_METHOD_PLATFORM);
        PrefSetFlag(PREF_FLAG_PLATFORM_AUTO_LOGIN, 1);
    }

    // Handles the one reply that ends a login attempt of either kind. The waiting box and any
    // older held reply are removed first, so every path below starts from a clean state.
    void OnReply(const FrameMsgNetEvent& event)
    {
        Destroy(ACT_PLATFORM_WAIT);
        Listen(false);
        m_keptReply = 0;
        MemZeroBytes(m_reply, sizeof(m_reply));
        const uint8_t* reply = (const uint8_t*)event.data;
        uint32_t error = ACT_REPLY_CANCELLED;
        // A record that is too short counts as cancelled. The paths that read further into the
        // reply are reached only past this length check.
        if (reply && event.bytes >= NET_LOGIN_RECORD_BYTES)
            memcpy(&error, reply, sizeof(error));
        else
            LogMsg(LOG_ERROR, "Account: a login reply of %u bytes; taken as cancelled", event.bytes);
        if (error != ACT_REPLY_OK)
        {
            m_platformLogin = 0;
            // A cancelled login shows no error box whose closing would enable the page again, so
            // it is done here.
            if (error == ACT_REPLY_CANCELLED)
                EnablePage(true);
            LogMsg(LOG_DEBUG, "PlatformNative OnAccountLogin err=%u", error);
            // The same error number can mean something else in another state, so these two
            // branches test the state as well as the number.
            if (m_step == PLATFORM_STATE_PLATFORM_LOGIN && error == REPLY_NO_PLATFORM_ACCOUNT)
                Enter(PLATFORM_STATE_CHOOSE_TYPE);
            else if (m_step == PLATFORM_STATE_CREATE_ACCOUNT && error == REPLY_DISPLAY_NAME)
                Enter(PLATFORM_STATE_DISPLAY_NAME);
            else if (error != ACT_REPLY_CANCELLED)
            {
                if (error == ACT_REPLY_LOGGED_OUT)
                    ActGetClients().logout();
                // The region error is shown under a different number, while the reply's own bytes
                // are passed on unchanged.
                const uint32_t shown = error == ACT_REPLY_REGION ? ACT_REPLY_REGION_SHOWN : error;
                UiErrorCreateDialog(m_frameId, ACT_PLATFORM_ERROR, ACT_ERROR_CONTEXT_LOGIN,
                                    ActLoginErrorRecord(shown, reply, event.bytes));
            }
            return;
        }
        if (m_step == PLATFORM_STATE_PLATFORM_LOGIN && !PrefGetFlag(PREF_FLAG_PLATFORM_AUTO_LOGIN))
        {
            // The first platform login waits for the player to choose the platform account once.
            memcpy(m_reply, reply, sizeof(m_reply));
            // Both must be set before Enter, which hands the flag to the page. m_platformLogin
            // stays 1, so that Complete still reports a platform login if the player accepts.
            m_keptReply = 1;
            Enter(PLATFORM_STATE_CHOOSE_TYPE);
            return;
        }
        if (m_platformLogin)
            PlatformChosen();
        else
        {
            // Stays empty unless the player's preference allows the address to be kept, and then
            // the empty string replaces an address stored earlier.
            char16_t account[ACT_ACCOUNT_CHARS] = {};
            if (PrefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS))
            {
                memcpy(account, reply + ACT_REPLY_ACCOUNT_AT, sizeof(account));
                // The reply's bytes need not end in a zero, so the last character is forced to be
                // the terminator.
                account[ACT_ACCOUNT_CHARS - 1] = 0;
            }
            PrefSetString(ACT_PREF_STRING_EMAIL, account);
            PrefSetString(ACT_PREF_STRING_SECURITY_CHARACTER, u"");
            PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, LOGIN_METHOD_ACCOUNT);
        }
        // The preferences are written first, since the parent may act on the finished login at
        // once.
        Complete(reply);
    }

    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        switch (event.code)
        {
            case NET_EVENT_ACCOUNT_VALUE:
                // Only stored; it reaches the parent later as part of the completion record.
                // Shorter data leaves the earlier value in place.
                if (event.data && event.bytes >= sizeof(uint32_t))
                    memcpy(&m_emailStatus, event.data, sizeof(uint32_t));
                return;
            case NET_EVENT_SECOND_FACTOR:
                // The login is still running at this point, so listening continues and the state
                // does not change.
                FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_ONE_TIME, IResult(event), 0);
                return;
            case EVENT_CREDENTIAL:
            {
                // An answer that arrives after the state has moved on is ignored.
                if (m_step != PLATFORM_STATE_READ_CREDENTIAL)
                    return;
                Listen(false);
                ICredential stored = {};
                if (event.data && event.bytes >= sizeof(stored))
                    memcpy(&stored, event.data, sizeof(stored));
                else
                    stored.result = 1;
                // The strings come as raw bytes, so both get a terminator before they are compared
                // or passed on.
                stored.account[ACT_ACCOUNT_CHARS - 1] = 0;
                stored.password[ACT_PASSWORD_CHARS - 1] = 0;
                const char16_t* remembered = PrefGetString(ACT_PREF_STRING_EMAIL);
                // The stored login is used only when nothing is missing and its account equals the
                // remembered address; StrCmp gives 0 for equal. Otherwise the player is asked to
                // choose.
                if (stored.result == 0 && stored.account[0] && stored.password[0] && remembered &&
                    !StrCmp(stored.account, remembered))
                {
                    // The state is entered first because Enter would replace the page, and because
                    // an error raised by Start is handled by the state that is current when its
                    // box closes.
                    Enter(PLATFORM_STATE_STORED_LOGIN);
                    Start(stored.account, stored.password);
                }
                else
                    Enter(PLATFORM_STATE_CHOOSE_TYPE);
                // Wiped on both paths, as the structure holds a password.
                MemZeroBytes(&stored, sizeof(stored));
                return;
            }
            case EVENT_TICKET:
                // A ticket that arrives after the wait was cancelled finds another state and is
                // dropped.
                if (m_step != PLATFORM_STATE_REQUEST_TICKET)
                    return;
                Destroy(ACT_PLATFORM_WAIT);
                Listen(false);
                if (IResult(event) != 0)
                {
                    UiErrorRecord record = {};
                    record.code = IResult(event);
                    // The error box is a child of the dialog and not of the page, so it stays
                    // while the page behind it changes. By the time it is closed the state is
                    // LOGIN_EXISTING, and closing it just enables that page.
                    UiErrorCreateDialog(m_frameId, ACT_PLATFORM_ERROR, EVENT_TICKET, record);
                    Enter(PLATFORM_STATE_LOGIN_EXISTING);
                }
                else
                    Enter(PLATFORM_STATE_PLATFORM_LOGIN);
                return;
            case NET_EVENT_LOGIN:
                OnReply(event);
                return;
            default:
                return;
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // An error box can close with either of two notifications. Both count here, and only
        // account creation tells them apart.
        const bool closed = n.notifyId == FRAME_NOTIFY_EX || n.notifyId == FRAME_NOTIFY_EX + 1;
        if (n.childCode == ACT_PLATFORM_ERROR)
        {
            if (!closed)
                return;
            switch (m_step)
            {
                case PLATFORM_STATE_REQUEST_TICKET:
                case PLATFORM_STATE_STORED_LOGIN:
                    Enter(PLATFORM_STATE_LOGIN_EXISTING);
                    return;
                case PLATFORM_STATE_PLATFORM_LOGIN:
                    Enter(PLATFORM_STATE_CHOOSE_TYPE);
                    return;
                case PLATFORM_STATE_CREATE_ACCOUNT:
                    // FRAME_NOTIFY_EX returns to the choice page; the other closing notification
                    // enters the same state again and so repeats the creation request.
                    Enter(n.notifyId == FRAME_NOTIFY_EX ? PLATFORM_STATE_CHOOSE_TYPE : PLATFORM_STATE_CREATE_ACCOUNT);
                    return;
                case PLATFORM_STATE_LOGIN_EXISTING:
                case PLATFORM_STATE_DISPLAY_NAME:
                    // The page was only disabled while the request ran, so it is enabled again
                    // instead of being rebuilt, and a display name already typed is still there.
                    Destroy(ACT_PLATFORM_ERROR);
                    EnablePage(true);
                    return;
                default:
                    return;
            }
        }
        if (n.childCode == ACT_PLATFORM_WAIT)
        {
            if (n.notifyId != WAIT_CANCEL)
                return;
            if (m_step == PLATFORM_STATE_REQUEST_TICKET)
            {
                // A ticket request can be dropped on the spot: it is released, listening stops and
                // the dialog goes straight on to the existing-account page.
                s_platformNet->releaseTicket();
                Listen(false);
                Destroy(ACT_PLATFORM_WAIT);
                Enter(PLATFORM_STATE_LOGIN_EXISTING);
            }
            else if (m_step == PLATFORM_STATE_LOGIN_EXISTING)
            {
                // A running login is only asked to stop. The waiting box stays, disabled against a
                // second press, until the reply arrives and OnReply removes it.
                ActGetClients().cancel(ACT_CANCEL_LOGIN);
                FrameEnable(Child(ACT_PLATFORM_WAIT), false);
            }
            return;
        }
        if (n.childCode != ACT_PLATFORM_PAGE)
            return;
        switch (m_step)
        {
            case PLATFORM_STATE_CHOOSE_TYPE:
                if (n.notifyId == ACT_PLATFORM_PAGE_BACK)
                {
                    // With a held reply the player is already logged in to the platform account.
                    // Choosing the other account therefore has to log out and wipe the reply
                    // first, or the old login would remain active.
                    if (m_keptReply)
                    {
                        ActGetClients().logout();
                        m_keptReply = 0;
                        MemZeroBytes(m_reply, sizeof(m_reply));
                        m_platformLogin = 0;
                    }
                    Enter(PLATFORM_STATE_LOGIN_EXISTING);
                }
                else if (n.notifyId == ACT_PLATFORM_PAGE_ON)
                {
                    // The login is already done in this case, so the held reply completes the
                    // dialog without another request. Without one the account is still to be
                    // created and needs a display name.
                    if (m_keptReply)
                    {
                        PlatformChosen();
                        Complete(m_reply);
                    }
                    else
                        Enter(PLATFORM_STATE_DISPLAY_NAME);
                }
                return;
            case PLATFORM_STATE_LOGIN_EXISTING:
                if (n.notifyId == ACT_PLATFORM_PAGE_BACK)
                {
                    // Clears the remembered account method, so the next start tries the platform
                    // first as well.
                    PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, LOGIN_METHOD_PLATFORM_FIRST);
                    Enter(PLATFORM_STATE_REQUEST_TICKET);
                }
                else if (n.notifyId == ACT_PLATFORM_PAGE_ON && n.wparam)
                {
                    const ActLoginRequest& request = *(const ActLoginRequest*)n.wparam;
                    // The page is disabled before anything is sent, so the form cannot be
                    // submitted twice. The request belongs to the page and is valid only during
                    // this notification.
                    EnablePage(false);
                    Start(request.account, request.password);
                }
                return;
            case PLATFORM_STATE_DISPLAY_NAME:
                if (n.notifyId == ACT_PLATFORM_PAGE_BACK)
                    Enter(PLATFORM_STATE_CHOOSE_TYPE);
                else if (n.notifyId == ACT_PLATFORM_PAGE_ON && n.wparam)
                {
                    // The state stays DISPLAY_NAME while the account is created: the page is
                    // merely disabled, and closing a later error box enables it for another name.
                    EnablePage(false);
                    Listen(true);
                    m_platformLogin = 1;
                    s_platformNet->login(1, (const char16_t*)n.wparam);
                }
                return;
            default:
                return;
        }
    }

    // Decides how each notification and network answer is read. It is changed only by Enter, which
    // keeps it in step with the page on show.
    ActPlatformState m_step = PLATFORM_STATE_REQUEST_TICKET;
    uint32_t m_emailStatus = 0;
    // 1 while a platform login or account creation is under way or has succeeded, 0 for an account
    // login. OnReply uses it to decide which preferences to write.
    uint32_t m_platformLogin = 0;
    uint32_t m_keptReply = 0;
    // Meaningful only while m_keptReply is nonzero, and zeroed whenever the held reply is given
    // up.
    uint8_t m_reply[NET_LOGIN_RECORD_BYTES] = {};
};

// ---- The link offer ----------------------------------------------------------------------------

class CActPlatformLink : public CtlInstance<CActPlatformLink>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned header =
            IText(m_frameId, ACT_PLATFORM_LINK_HEADER, STYLES_LINK_HEADER, s_platformNet->string(5), u"Header");
        FrameSetTextStyle(header, TEXT_STYLE_HEADER);
        // Has to come before the handle is read, because the first user is the one that creates
        // the list.
        IIconAcquire();
        const CtlImageListRec icon = {s_imageList, 0};
        // Without an image the frame is still created, but with no parameter.
        FrameCreate(m_frameId, 0, ACT_PLATFORM_LINK_ICON, CtlImageListProc, s_imageList ? (uintptr_t)&icon : 0,
                    u"PlatformIcon");
        IText(m_frameId, ACT_PLATFORM_LINK_DESCRIPTION, STYLES_LINK_DESCRIPTION, s_platformNet->string(6), u"Description");
        IButton(m_frameId, ACT_PLATFORM_LINK_BTN_SKIP, STYLES_CANCEL, TextEncodeString(TEXT_DO_NOT_LINK),
                u"ButtonDoNotLink");
        const unsigned link =
            IButton(m_frameId, ACT_PLATFORM_LINK_BTN_LINK, STYLES_LINK_BUTTON, s_platformNet->string(5), u"ButtonLink");
        FrameSetTextStyle(link, TEXT_STYLE_DEFAULT_BUTTON);
        FrameApplyForm(m_frameId, u"ActDlgPlatformAccountLink");
    }

    // Pairs with the acquire in OnCreate; without it the count would never return to 0 and the
    // list would stay loaded.
    void OnDestroy() { IIconRelease(); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_NET_EVENT)
        {
            const FrameMsgNetEvent& event = *(const FrameMsgNetEvent*)wparam;
            if (event.code != EVENT_LINK)
                return false;
            // One answer belongs to one request, so listening ends here and starts again only with
            // another press on the link button.
            FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
            const uint32_t result = IResult(event);
            if (result)
            {
                UiErrorRecord record = {};
                record.code = result;
                UiErrorCreateDialog(m_frameId, ACT_PLATFORM_LINK_ERROR, EVENT_LINK, record);
            }
            else
                FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 1, 0);
        }
        return false;
    }

private:
    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case ACT_PLATFORM_LINK_BTN_LINK:
                if (n.notifyId != CTLBTN_NOTIFY_CLICK)
                    return;
                // Both buttons are disabled while the request runs, so it cannot be sent twice or
                // declined halfway. They need not be enabled again, as success and a closed error
                // box both report to the parent.
                FrameEnable(FrameGetChild(m_frameId, ACT_PLATFORM_LINK_BTN_LINK), false);
                FrameEnable(FrameGetChild(m_frameId, ACT_PLATFORM_LINK_BTN_SKIP), false);
                FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
                s_platformNet->link();
                return;
            case ACT_PLATFORM_LINK_BTN_SKIP:
                // Declining is reported only after the question is accepted; cancelling it leaves
                // the offer open.
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    UiConfirmCreate(m_frameId, ACT_PLATFORM_LINK_CONFIRM, CONFIRM_STYLES, s_platformNet->string(7),
                                    {TEXT_DO_NOT_LINK, TEXT_CONFIRM_CANCEL, 0});
                return;
            case ACT_PLATFORM_LINK_CONFIRM:
                if (n.notifyId == UI_CONFIRM_NOTIFY_ACCEPTED)
                    FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, 0);
                return;
            case ACT_PLATFORM_LINK_ERROR:
                if (n.notifyId == FRAME_NOTIFY_EX || n.notifyId == FRAME_NOTIFY_EX + 1)
                    FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, 0);
                return;
            default:
                return;
        }
    }
};

} // namespace

// Keeps the pointer and not a copy, so the table must outlive its use. Null restores the real
// platform calls.
void ActPlatformSetNet(const ActPlatformNet* net)
{
    s_platformNet = net ? net : &s_platformOwnNet;
}

const ActPlatformNet& ActPlatformGetNet()
{
    return *s_platformNet;
}

bool ActPlatformDisplayNameValid(const char16_t* name)
{
    const size_t n = name ? StrLen(name) : 0;
    // Both limits are allowed: lengths 3 and 27 pass, 2 and 28 fail. A null name has length 0 and
    // fails.
    return n >= DISPLAY_NAME_MIN && n <= DISPLAY_NAME_MAX;
}

uintptr_t ActPlatformLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActPlatformLogin::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActPlatformChooseTypeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActPlatformChooseType::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActPlatformLoginExistingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActPlatformLoginExisting::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActPlatformDisplayNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActPlatformDisplayName::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActPlatformLinkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActPlatformLink::FrameProc(hdr, wparam, lparam);
}

uintptr_t ActPlatformChoiceButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // A class procedure has no object of its own, so the mark is looked up by frame id in the
    // shared list for each message.
    const auto marked = std::find(s_recommended.begin(), s_recommended.end(), hdr.frameId);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return 0;
        case FRAME_MSG_CREATE:
            // Every choice button counts as a user of the icon, marked or not, so the image is
            // there whenever a mark is set later.
            IIconAcquire();
            return 0;
        case FRAME_MSG_DESTROY:
            // The mark goes with the button, and its share in the icon is given back right after.
            if (marked != s_recommended.end())
                s_recommended.erase(marked);
            IIconRelease();
            return 0;
        case CHOICE_MSG_RECOMMEND:
            // Adding and removing are tested first, so repeating the same request changes nothing
            // and no id is entered twice.
            if (wparam && marked == s_recommended.end())
                s_recommended.push_back(hdr.frameId);
            else if (!wparam && marked != s_recommended.end())
                s_recommended.erase(marked);
            // The drawn content is dropped so that the button is painted again with or without the
            // icon.
            FrameClearContent(hdr.frameId);
            return 1;
        case FRAME_MSG_PAINT:
        {
            // The button as it is, then the icon at its left edge, half its size, centred up and
            // down.
            const FrameMsgContent paint = *(const FrameMsgContent*)wparam;
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            if ((paint.layers & 1) && s_imageList && marked != s_recommended.end())
            {
                // The button's face is its whole outer rectangle.
                const Rect& o = paint.outer;
                // The icon is drawn 64 x 16. On a button reaching from y 10 to 50 it starts at (60
                // - 16) / 2 = 22 and ends at 38.
                const float w = PLATFORM_ICON_DIMS.x / 2.0f, h = PLATFORM_ICON_DIMS.y / 2.0f;
                const float y = (o.y0 + o.y1 - h) / 2;
                UiAddImage(hdr.frameId, {o.x0, y, o.x0 + w, y + h}, s_imageList, 0, 0, nullptr);
            }
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

int32_t ActPlatformGetStateForTests(unsigned dialog)
{
    // Stays -1 when the frame does not answer the message, which no state set by the dialog's own
    // reply is meant to be confused with.
    int32_t state = -1;
    FrameSendMsg(dialog, MSG_STATE_FOR_TESTS, 0, (uintptr_t)&state);
    return state;
}
