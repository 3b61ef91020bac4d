// The login frame.
#include "Vy/Ui/Account/ActFrLogin.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Account/ActDlgChooseAcct.h"
#include "Vy/Ui/Account/ActDlgEmail.h"
#include "Vy/Ui/Account/ActDlgEula.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Account/ActDlgOneTimeCode.h"
#include "Vy/Ui/Account/ActLocal.h"
#include "Vy/Ui/Account/ActMatrixCard.h"
#include "Vy/Ui/Account/ActMotd.h"
#include "Vy/Ui/Account/ActPlatform.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Dialog/UiGameMenu.h"
#include "Vy/Ui/UiDraw.h"

#include <cstring>

namespace
{

// Runs the login screen: it creates the login dialog, the controls around it and the follow-up
// dialogs, and tells the parent when a login is complete. A finished login goes from OnLoginNotify
// to OnLoginDone, then through mail validation, credential storage, the agreement check and the
// account link offer, and ends in Done. Several of these steps stop and wait, and a dialog's
// notification or a net event picks the path up again. The reply copied into m_login is what the
// later steps read, so the copy has to come first. Dialogs are found by child code, and their
// table and the client calls are shared by all login frames.
constexpr uint32_t NO_TITLE = 100298;
constexpr unsigned PREF_FLAG_AUTO_HIDE_UI = 20;
constexpr uint32_t TEXT_OPTIONS = 1345;
constexpr uint32_t OPTIONS_STYLES = 0x40000;
constexpr uint32_t TEXT_CHANGED_ADDRESS = 315;
constexpr uint32_t TEXT_MAIL_SENT = 338;
constexpr unsigned PREF_FLAG_HIDE_ACCOUNT_NAME = 107;
constexpr uint32_t EVENT_AUTH_REGION = NET_EVENT_HELLO;
constexpr uint32_t EVENT_CREDENTIAL_STORED = 211;
constexpr uint32_t EVENT_CREDENTIAL_DELETED = 212;
// Also compared as an unsigned value in CheckEula, where it reads 0xFFFFFFFF. It has to be tested
// there before the range check, which would otherwise log it as an error.
constexpr int32_t TERRITORY_UNKNOWN = -1;
constexpr int32_t RATING_TERRITORY = 1;
constexpr uint32_t RATING_ART = 106033;       // three 85 x 128 images in 256 x 128
constexpr uint32_t RATING_BORDER_ART = 296233; // 128 x 128
constexpr unsigned RATING_IMAGE = 2;
// The reasons take the art from 0 to 167, inside the first two 85 wide images (2 x 85 = 170), so
// they do not reach into the third, which is the rating's own image.
constexpr float RATING_REASON_WIDTH = 167;     // of the art's 256
constexpr uint32_t RATING_TEXT = 73187;
constexpr uint32_t RATING_TEXT_STYLES = 0x4000;
constexpr int32_t RATING_TEXT_STYLE = 7;
constexpr int32_t RATING_OP = 7;
constexpr uint32_t RATING_MATERIAL_FLAGS = 0x20003E0;
constexpr float LOGO_WIDTH = 512;
constexpr float LOGO_HEIGHT = 256;

// Rows are indexed by the DLG_ constants and must stand in their order. A row holds the procedure,
// the frame name, the flags for the dialog skin class and the title text. The table is writable
// because ActFrLoginSetDialogProc replaces procedures. A null procedure means the dialog does not
// exist, which the code has to test before it hides the login for it.
ActFrLoginDialogRow s_dialogs[DIALOGS] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActCtlChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {ActDlgChooseAcctProc, u"ChooseAccount", 0, 1},
    {ActDlgOneTimeCodeProc, nullptr, 0, 1},
    {ActPlatformLinkProc, u"PlatformAccountLink", 0, 292},
};

// Handed out by ActFrLoginGetValueMapping with a count of 3, so the count there must change with
// this table.
const PrefMapping s_loginMethods[3] = {{0, 0}, {1, 1}, {2, 2}};

// Filled by position, so the entries must follow the field order of ActFrLoginNet. The lambda
// adapts the call to the signature of acceptAgreement.
const ActFrLoginNet s_ownNet = {GcPlatformCanStoreLogin, NetGameClientStoreLogin, NetGameClientForgetLogin,
                                NetGameClientGetAccountTerritory,
                                [](uint8_t version) { NetGameClientSendLoginAnswer(version); },
                                NetGameClientPortalSelectAlias};
// Points to the table in use, without a copy: a table set from outside must live as long as login
// frames may call through it.
const ActFrLoginNet* s_frNet = &s_ownNet;

// Gives the child code of a dialog index. OnNotify does the reverse by subtracting the same base,
// after checking the range.
constexpr uint32_t DialogCode(uint32_t dialog)
{
    return dialog + ACT_FR_LOGIN_DIALOG_CODE;
}

// The rating reasons' picture (an image control) stands in a border of its own art, 3 wider on
// each side, 5 below and 12 above it. The image control ends its paint itself, so the border is
// drawn in front of it, by the frame's own procedure.
uintptr_t IRatingReasonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        // With a client of 167 x 128 the border spans -3 to 170 across and -5 to 140 upward. The
        // message then goes on to the image control, which paints the picture itself.
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 1)
            UiAddNineGrid(hdr.frameId, {-3, -5, paint.clientWidth + 3, paint.clientHeight + 12}, RATING_BORDER_ART,
                          {128, 128}, UI_ART_OP, UI_ART_FLAGS, 0);
    }
    else if (hdr.msgId == FRAME_MSG_GET_INSETS && lparam)
    {
        *(Rect*)lparam = {9, 10, 9, 3};
        // The insets are the room for the border, and returning here means the image control is
        // not asked for its own. Without a result pointer the message goes to the control instead.
        return 0;
    }
    return CtlImgProc(hdr, wparam, lparam);
}

// Which dialog is open is not stored: the methods look the child up by code each time, so a
// destroyed dialog needs no bookkeeping. The fields hold what must outlast a single message while
// a login waits for an answer.
class CActFrLogin : public CtlInstance<CActFrLogin>
{
public:
    // The create parameter is meant for the login dialog and passed on to it unchanged. That
    // dialog must exist before ShowLogin, which shows it and sets its focus, and the children must
    // exist before the form is applied to them.
    void OnCreate(uintptr_t createParam)
    {
        const unsigned hide = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_HIDE_UI, UiCtlHideUiProc, 0, u"HideUi");
        FrameSetDepth(hide, 1);
        // Brings the saved choice back into the check box; OnNotify writes it when the box
        // changes.
        if (PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI))
            FrameSendMsg(hide, CTLBTN_MSG_SET_CHECKED, 1, 0);
        ActFrLoginOpenDialog(m_frameId, DLG_LOGIN, 0, createParam);
        const unsigned options = UiCtlBtnCreate(m_frameId, OPTIONS_STYLES, ACT_FR_LOGIN_OPTIONS, TEXT_OPTIONS, u"OptionsBtn");
        FrameSetDepth(options, 1);
        const unsigned bar = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_BOTTOM_BAR, UiCtlPanelFrameProc, 0, u"BottomBar");
        FrameSetDepth(bar, -1);
        FrameSetMouseFlags(bar, 0, 0);
        // Unknown until the region is read below or its event comes. Until then Territory falls
        // back on the country.
        m_authRegion = TERRITORY_UNKNOWN;
        const int country = OsGetCountryClass();
        // A negative country class counts as territory 0, so the fallback is never negative.
        m_countryTerritory = country < 0 ? 0 : country;
        // Registered before the region is asked for: a region known already is read right below,
        // and one that comes later arrives as a net event.
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        int region = 0;
        if (ActGetClients().getAuthRegion(&region))
            m_authRegion = region;
        UpdateRating();
        ShowLogin();
        CreateMotd();
        FrameApplyForm(m_frameId, u"ActFrLogin");
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameGamepadRegister(m_frameId);
    }

    // The reply is wiped with the frame, so whoever got m_loginPtr must have read it by then.
    void OnDestroy() { MemZeroBytes(m_login, sizeof(m_login)); }

    // The result is false for each message, also for those handled here.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
                DrawLogo(*(const FrameMsgContent*)wparam);
                break;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_SHOW:
                // Only being shown matters: the login dialog is made visible and enabled again and
                // its focus is reset. Being hidden needs no work.
                if (wparam)
                    ShowLogin();
                break;
            case FRAME_MSG_SCALE_OPTION:
                FrameClearContent(m_frameId);
                break;
            case FRAME_MSG_NET_EVENT:
                OnNetEvent(*(const FrameMsgNetEvent*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

    // Done passes the address of this pointer, so the parent reads a pointer to the reply rather
    // than the reply itself. It points into this object and is valid only while the frame lives.
    const uint8_t* m_loginPtr = m_login;

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    unsigned Dialog(uint32_t dialog) const { return Child(DialogCode(dialog)); }

    void DrawLogo(const FrameMsgContent& content)
    {
        if (!(content.layers & 1))
            return;
        // Either the text language or the user's system language can choose the art. Value 6 is
        // tested first, so with text 7 and user 6 the art for 6 is drawn.
        const uint32_t text = TextGetLanguage(), user = (uint32_t)OsGetUserLanguage();
        uint32_t art = 382140;
        float offset = 33;
        if (text == 6 || user == 6)
            art = 164309, offset = 0;
        else if (text == 7 || user == 7)
            art = 199311, offset = 26;
        const Rect& c = content.client;
        // The logo is centred across the client and hangs on its y1 edge. With a client of 1024 x
        // 768 at the origin and an offset of 33, it spans 256 to 768 across and 545 to 801 upward,
        // so 33 of its height lie beyond the edge.
        const float x0 = (c.x0 + c.x1 - LOGO_WIDTH) / 2;
        const float height = c.y1 - c.y0;
        const Rect rect = {x0, c.y0 + height - LOGO_HEIGHT + offset, x0 + LOGO_WIDTH, c.y0 + height + offset};
        UiAddArt(m_frameId, rect, art, {LOGO_WIDTH, LOGO_HEIGHT}, {0, 0}, {LOGO_WIDTH, LOGO_HEIGHT}, UI_ART_OP,
                 UI_ART_FLAGS, 0);
    }

    // The message of the day, when missing; hidden while the one-time code is asked for.
    void CreateMotd()
    {
        // The panel is asked for both at creation and on each authentication file event, so an
        // existing one is kept.
        if (Child(ACT_FR_LOGIN_MOTD))
            return;
        const unsigned motd = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_MOTD, ActMotdPanelProc, 0, u"Motd");
        // The form is applied again after each later creation, because the new child did not exist
        // when the form was applied before.
        FrameApplyForm(m_frameId, u"ActFrLogin");
        // The event may come while a code is being typed. HideLogin ran before this panel existed,
        // so the panel has to be hidden here.
        if (Dialog(DLG_ONE_TIME_CODE))
            FrameShow(motd, false);
    }

    // The rating notice of territory 1: the rating's image, its reasons' picture in a border and
    // its text; any other territory shows none.
    void UpdateRating()
    {
        const int32_t territory = Territory();
        // The rating frame carries the territory it was made for. A repeated region event for the
        // same territory therefore leaves the notice alone instead of building it anew.
        if (const unsigned rating = Child(ACT_FR_LOGIN_RATING))
            if ((int32_t)FrameGetUserData(rating) == territory)
                return;
        for (uint32_t code : {ACT_FR_LOGIN_RATING, ACT_FR_LOGIN_RATING_REASON, ACT_FR_LOGIN_RATING_TEXT})
            Destroy(code);
        if (territory == RATING_TERRITORY)
        {
            const HFrameImageList list =
                UiImageListCreate(RATING_ART, 0, UI_ART_OP, UI_ART_FLAGS, {85, 128}, {256, 128}, 3);
            char16_t name[8];
            FileMakeArchivePath(RATING_ART, name);
            const HGrTexture texture = GrTextureCreateFromFile(name, 0);
            const int32_t op = RATING_OP;
            const uint32_t texFlags = 0;
            CtlImgMaterialRec reason = {};
            reason.material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, RATING_MATERIAL_FLAGS, 0);
            // The material covers the full 256 wide texture, so the picture uses 167 / 256, about
            // 0.652, of its width and all of its height.
            reason.uvExtent = {RATING_REASON_WIDTH / 256, 1};
            reason.uvOrigin = {0, 0};
            reason.size = {RATING_REASON_WIDTH, 128};
            const unsigned picture =
                FrameCreate(m_frameId, 0, ACT_FR_LOGIN_RATING_REASON, IRatingReasonProc, 0, u"RatingKoreaReason");
            FrameSendMsg(picture, 88, (uintptr_t)&reason, 0);
            // The handles made here are released only after the message has given the control the
            // material. Closed earlier, the message would carry a released handle. The image list
            // below is closed after its frame's creation for the same reason.
            HandleClose(reason.material);
            HandleClose(texture);
            const CtlImageListRec image = {list, RATING_IMAGE};
            const unsigned rating =
                FrameCreate(m_frameId, 0, ACT_FR_LOGIN_RATING, CtlImageListProc, (uintptr_t)&image, u"RatingKorea");
            // This is the value the check at the top of the method compares with the current
            // territory.
            FrameSetUserData(rating, (uintptr_t)RATING_TERRITORY);
            HandleClose(list);
            const unsigned text =
                FrameCreate(m_frameId, RATING_TEXT_STYLES, ACT_FR_LOGIN_RATING_TEXT, UiCtlTextFrameProc, 0, u"RatingKoreaTxt");
            CtlTextSetCodedText(text, TextEncodeString(RATING_TEXT));
            FrameSendMsg(text, 89, 8, 0);
            FrameSetTextStyle(text, RATING_TEXT_STYLE);
        }
        FrameApplyForm(m_frameId, u"ActFrLogin");
    }

    // The way back to the login from each dialog that was cancelled or has led to a logout. It
    // also enables the login dialog and resets its focus, not just its visibility.
    void ShowLogin()
    {
        if (const unsigned login = Dialog(DLG_LOGIN))
        {
            FrameShow(login, true);
            FrameEnable(login, true);
            FrameSendMsg(login, ACT_DLG_LOGIN_MSG_RESET_FOCUS, 0, 0);
        }
        if (const unsigned motd = Child(ACT_FR_LOGIN_MOTD))
            FrameShow(motd, true);
    }

    // The login dialog is hidden and not destroyed, because it still holds the input: after a
    // one-time code, OnLoginDone asks it for the account and password.
    void HideLogin()
    {
        if (const unsigned login = Dialog(DLG_LOGIN))
            FrameShow(login, false);
        if (const unsigned motd = Child(ACT_FR_LOGIN_MOTD))
            FrameShow(motd, false);
    }

    // Takes a child code, not a dialog index, so callers with an index go through DialogCode. A
    // missing child and one already being destroyed are both skipped, which lets callers use it
    // without checking first.
    void Destroy(uint32_t code)
    {
        if (const unsigned child = Child(code))
            if (!FrameIsDestroying(child))
                FrameDestroy(child);
    }

    // The region of the authentication server wins over the country as soon as it is known. Region
    // 0 counts as known: with region 0 and country 1 the result is 0, with region -1 it is 1.
    int32_t Territory() const { return m_authRegion != TERRITORY_UNKNOWN ? m_authRegion : m_countryTerritory; }

    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        // Stays 0 when the event has no data or fewer than four bytes. For the credential events 0
        // means success, for the region event it means territory 0.
        uint32_t value = 0;
        if (event.data && event.bytes >= sizeof(value))
            memcpy(&value, event.data, sizeof(value));
        switch (event.code)
        {
            case EVENT_AUTH_REGION:
                m_authRegion = (int32_t)value;
                UpdateRating();
                break;
            case NET_EVENT_AUTH_FILE:
                CreateMotd();
                break;
            case EVENT_CREDENTIAL_STORED:
                // An answer nobody waits for is dropped. Without the test a stray event would run
                // CheckEula a second time, and ActFrLoginOpenDialog asserts that the agreement
                // dialog is not open yet.
                if (!m_waitCredential)
                    break;
                m_waitCredential = false;
                // A failed store does not fail the login. The save flag is cleared, so the next
                // login takes the forget path, and this one goes on to the agreement check.
                if (value)
                {
                    LogMsg(LOG_ERROR, "Failed to store credentials, resetting save password flag");
                    PrefSetFlag(ACT_PREF_FLAG_SAVE_PASSWORD, 0);
                }
                CheckEula();
                break;
            case EVENT_CREDENTIAL_DELETED:
                if (!m_waitCredential)
                    break;
                m_waitCredential = false;
                if (value)
                    LogMsg(LOG_ERROR, "Failed to store credentials, resetting save password flag");
                CheckEula();
                break;
            default:
                break;
        }
    }

    void OnLoginDone(const ActLoginCompletion& completion)
    {
        // Copied at once, because the agreement check, the mail message and the parent's
        // notification read the reply after this notification has returned.
        memcpy(m_login, completion.reply, sizeof(m_login));
        m_emailStatus = completion.emailStatus;
        m_platformLogin = completion.platform;
        Destroy(DialogCode(DLG_ONE_TIME_CODE));
        // A rejected or returned mail stops the login before credentials are touched. It goes on
        // only if the player chooses to play on, and then straight with CheckEula, so such a login
        // neither stores nor forgets credentials. Without a validation dialog the status is
        // ignored.
        if ((m_emailStatus == NET_MAIL_VALIDATION_REJECTED || m_emailStatus == NET_MAIL_VALIDATION_RETURNED) &&
            s_dialogs[DLG_VALIDATION_ERROR].proc)
        {
            const unsigned login = Dialog(DLG_LOGIN);
            ASSERT_TEXT(login, "login");
            FrameShow(login, false);
            ActFrLoginOpenDialog(m_frameId, DLG_VALIDATION_ERROR, 0, (uintptr_t)&completion);
            return;
        }
        if (s_frNet->canStoreLogin())
        {
            // With saving turned off, credentials stored earlier are removed. The login goes on
            // when the deletion event arrives.
            if (!PrefGetFlag(ACT_PREF_FLAG_SAVE_PASSWORD))
            {
                m_waitCredential = true;
                s_frNet->forgetLogin();
                return;
            }
            ActLoginRequest request;
            MemZeroBytes(&request, sizeof(request));
            FrameSendMsg(Dialog(DLG_LOGIN), ACT_DLG_LOGIN_MSG_GET_REQUEST, (uintptr_t)&request, 0);
            // Taken before the request is wiped, since the password would read as empty
            // afterwards. An empty password leaves nothing to store, so the agreement check
            // follows directly with no event to wait for.
            const bool stored = request.password[0] != 0;
            if (stored)
            {
                FrameShow(Dialog(DLG_LOGIN), false);
                // Set before the call, so that an answer raised while the call still runs is not
                // dropped as unexpected.
                m_waitCredential = true;
                s_frNet->storeLogin(request.account, request.password);
            }
            // storeLogin gets pointers into this buffer. It is wiped as soon as the call returns,
            // and also when nothing was stored, so the password does not stay on the stack.
            MemZeroBytes(&request, sizeof(request));
            if (stored)
                return;
        }
        CheckEula();
    }

    // Reached when credentials are dealt with or when the player plays on after a mail error. It
    // either opens the agreement or goes on to Finish; an account without a known territory is not
    // asked.
    void CheckEula()
    {
        const uint32_t territory = s_frNet->getAccountTerritory();
        if (territory == (uint32_t)TERRITORY_UNKNOWN)
        {
            Finish();
            return;
        }
        // Keeps the index of ConstEulaGet inside its table. A territory beyond it lets the login
        // through with a log entry instead of blocking it.
        if (territory >= CONST_EULA_TERRITORIES)
        {
            LogMsg(LOG_ERROR, "Account: the server's account territory %u has no agreement; not checked", territory);
            Finish();
            return;
        }
        const uint32_t version = ConstEulaGet(territory)->value;
        // Version 0 means the territory has no agreement to accept. Otherwise the accepted version
        // in the reply must equal the current one: with 3 in the reply, version 3 goes to Finish
        // and version 4 opens the dialog.
        if (version && version != m_login[ACT_REPLY_AGREEMENT_AT] && s_dialogs[DLG_EULA].proc)
        {
            HideLogin();
            // Kept in a member because the dialog gets its address as create parameter; a local
            // would be gone as soon as this method returns.
            m_eulaTerritory = (int32_t)territory;
            ActFrLoginOpenDialog(m_frameId, DLG_EULA, 0, (uintptr_t)&m_eulaTerritory);
            return;
        }
        Finish();
    }

    void Finish()
    {
        // A classic login under the platform's client may tie the account to the platform's.
        const ActPlatformNet& platform = ActPlatformGetNet();
        // A zero m_platformLogin marks a classic login. A login made through the platform skips
        // the offer.
        if (!m_platformLogin && platform.nativeLogin() && platform.offersAccountLink())
        {
            HideLogin();
            ActFrLoginOpenDialog(m_frameId, DLG_PLATFORM_ACCOUNT_LINK, 0, 0);
            return;
        }
        Done();
    }

    // The end of each successful path. The frame is disabled before the parent hears of it, so no
    // more input reaches the screen while the parent takes over.
    void Done()
    {
        FrameEnable(m_frameId, false);
        FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_DONE, (uintptr_t)&m_loginPtr, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == ACT_FR_LOGIN_HIDE_UI)
        {
            if (n.notifyId == CTLBTN_NOTIFY_CHECKED || n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, n.notifyId == CTLBTN_NOTIFY_CHECKED);
            return;
        }
        if (n.childCode == ACT_FR_LOGIN_OPTIONS)
        {
            if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, 0, 0);
            return;
        }
        // Both bounds are needed: a code below the base would wrap in the unsigned subtraction,
        // and one past the end is no dialog.
        if (n.childCode < ACT_FR_LOGIN_DIALOG_CODE || n.childCode >= DialogCode(DIALOGS))
            return;
        const uint32_t dialog = n.childCode - ACT_FR_LOGIN_DIALOG_CODE;
        switch (dialog)
        {
            case DLG_LOGIN:
                OnLoginNotify(n);
                break;
            case DLG_EULA:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    s_frNet->acceptAgreement((uint8_t)n.wparam);
                    Destroy(n.childCode);
                    // Goes to Finish and not back to CheckEula: m_login still holds the old
                    // accepted version, so the check would open the same agreement again.
                    Finish();
                }
                else if (n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    Destroy(n.childCode);
                    // Refusing the agreement ends a login the server had already accepted, so it
                    // takes a logout. The account choice and the one-time code come before
                    // completion and use cancel instead.
                    ActGetClients().logout();
                    ShowLogin();
                }
                break;
            case DLG_RENAME:
                // Both outcomes log out and return to the login. Only a changed address also
                // clears the login dialog's input, since the old account name no longer fits.
                if (n.notifyId == FRAME_NOTIFY_EX || n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    Destroy(n.childCode);
                    ActGetClients().logout();
                    if (n.notifyId == FRAME_NOTIFY_EX)
                        FrameSendMsg(Dialog(DLG_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR, 0, 0);
                    ShowLogin();
                    if (n.notifyId == FRAME_NOTIFY_EX && n.wparam)
                    {
                        // The parameter leads to two string pointers, which fill the first and
                        // second literal of the text. A null parameter just leaves out the message
                        // box.
                        const char16_t* const* names = (const char16_t* const*)n.wparam;
                        UiMessageBoxCreate(m_frameId, ACT_FR_LOGIN_MSGBOX,
                                           TextEncodeStringArgs(TEXT_CHANGED_ADDRESS, TEXT_PARAM_LITERAL_FIRST,
                                                                names[0], TEXT_PARAM_LITERAL_FIRST + 1, names[1], 0),
                                           0, false);
                    }
                }
                break;
            case DLG_VALIDATION_ERROR:
                OnValidationNotify(n);
                break;
            case DLG_CHOOSE_ACCOUNT:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    // The name is passed on before the dialog that sent it is destroyed, as the
                    // string may belong to that dialog.
                    s_frNet->selectGameAccount((const char16_t*)n.wparam);
                    Destroy(n.childCode);
                    ShowLogin();
                }
                else if (n.notifyId == FRAME_NOTIFY_EX + 1)
                {
                    Destroy(n.childCode);
                    ActGetClients().cancel(ACT_CANCEL_LOGIN);
                    ShowLogin();
                }
                break;
            case DLG_ONE_TIME_CODE:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    Destroy(n.childCode);
                    ActGetClients().cancel(ACT_CANCEL_LOGIN);
                    ShowLogin();
                }
                break;
            case DLG_PLATFORM_ACCOUNT_LINK:
                if (n.notifyId == FRAME_NOTIFY_EX)
                {
                    // The answer replaces the zero that led to the offer. Done is called directly,
                    // because with an answer of 0 Finish would make the offer again.
                    m_platformLogin = (uint32_t)n.wparam;
                    Destroy(n.childCode);
                    Done();
                }
                break;
            default:
                break;
        }
    }

    void OnLoginNotify(const FrameNotifyMsg& n)
    {
        switch (n.notifyId)
        {
            case ACT_DLG_LOGIN_NOTIFY_DONE:
                OnLoginDone(*(const ActLoginCompletion*)n.wparam);
                break;
            case ACT_DLG_LOGIN_NOTIFY_CREATE:
            {
                // The parent gets the address of a local, so it has to read the territory during
                // the notification.
                int32_t territory = Territory();
                FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_CREATE, (uintptr_t)&territory, 0);
                break;
            }
            case ACT_DLG_LOGIN_NOTIFY_ACCOUNTS:
                Destroy(DialogCode(DLG_ONE_TIME_CODE));
                // Without the dialog nobody could answer, and the login would wait for a choice
                // that never comes. It is cancelled while the login dialog is still visible. The
                // one-time code below is handled the same way.
                if (!s_dialogs[DLG_CHOOSE_ACCOUNT].proc)
                {
                    LogMsg(LOG_ERROR, "Account: several game accounts, but no account choice in this build");
                    ActGetClients().cancel(ACT_CANCEL_LOGIN);
                    break;
                }
                HideLogin();
                OpenDirect(DLG_CHOOSE_ACCOUNT, 0);
                break;
            case ACT_DLG_LOGIN_NOTIFY_ONE_TIME:
                if (!s_dialogs[DLG_ONE_TIME_CODE].proc)
                {
                    LogMsg(LOG_ERROR, "Account: a one-time code is asked for, but this build has no dialog for it");
                    ActGetClients().cancel(ACT_CANCEL_LOGIN);
                    break;
                }
                HideLogin();
                OpenDirect(DLG_ONE_TIME_CODE, n.wparam);
                break;
            default:
                break;
        }
    }

    // The account choice and the one-time code are made with the dialog skin and title text 1.
    void OpenDirect(uint32_t dialog, uintptr_t createParam)
    {
        // A repeated request keeps the open dialog and what was typed into it, where
        // ActFrLoginOpenDialog would assert. The callers have already checked that the row has a
        // procedure.
        if (Dialog(dialog))
            return;
        const unsigned id = FrameCreate(m_frameId, 0, DialogCode(dialog), s_dialogs[dialog].proc, createParam,
                                        s_dialogs[dialog].name);
        FrameAddClass(id, UiCtlDlgFrameProc, 0);
        FrameSetTitle(id, TextEncodeString(s_dialogs[dialog].titleText));
        FrameApplyForm(m_frameId, u"ActFrLogin");
    }

    void OnValidationNotify(const FrameNotifyMsg& n)
    {
        switch (n.notifyId)
        {
            case FRAME_NOTIFY_EX: // change the address
                Destroy(n.childCode);
                FrameShow(Dialog(DLG_LOGIN), false);
                // With no dialog for a new address the player returns to the login, which was
                // hidden just above.
                if (s_dialogs[DLG_RENAME].proc)
                    ActFrLoginOpenDialog(m_frameId, DLG_RENAME, 0, 0);
                else
                    ShowLogin();
                break;
            case FRAME_NOTIFY_EX + 1: // log out
                Destroy(n.childCode);
                ActGetClients().logout();
                ShowLogin();
                break;
            case FRAME_NOTIFY_EX + 2: // play on
                Destroy(n.childCode);
                CheckEula();
                break;
            case FRAME_NOTIFY_EX + 3: // the mail was sent again
            {
                Destroy(n.childCode);
                ShowLogin();
                // The name is copied out of the byte record into an aligned buffer, and its last
                // character is set to 0 because the record need not hold a terminator.
                char16_t account[ACT_ACCOUNT_CHARS];
                memcpy(account, m_login + ACT_REPLY_ACCOUNT_AT, sizeof(account));
                account[ACT_ACCOUNT_CHARS - 1] = 0;
                // The hidden name is always eight asterisks, so not even its length shows.
                const char16_t* shown = PrefGetFlag(PREF_FLAG_HIDE_ACCOUNT_NAME) ? u"********" : account;
                UiMessageBoxCreate(m_frameId, ACT_FR_LOGIN_MSGBOX,
                                   TextEncodeStringArgs(TEXT_MAIL_SENT, TEXT_PARAM_LITERAL_FIRST, shown, 0), 0, false);
                break;
            }
            default:
                break;
        }
    }

    // The raw login reply; the accepted agreement version and the account name are read from it at
    // the ACT_REPLY_ offsets.
    uint8_t m_login[NET_LOGIN_RECORD_BYTES] = {};
    int32_t m_authRegion = TERRITORY_UNKNOWN;
    int32_t m_countryTerritory = 0;
    int32_t m_eulaTerritory = 0;
    uint32_t m_emailStatus = 0;
    // 0 for a classic login; set from the login's completion and again from the answer to the
    // account link offer.
    uint32_t m_platformLogin = 0;
    // True from the store or forget call until its event; the login rests during that time.
    bool m_waitCredential = false;
};

} // namespace

const ActFrLoginDialogRow& ActFrLoginGetDialogRow(uint32_t dialog)
{
    ASSERT_TEXT(dialog < DIALOGS, "dialog < DIALOGS");
    return s_dialogs[dialog];
}

// Changes the table for all login frames, but an open dialog keeps the procedure it was made with.
// A null procedure removes the dialog, and the login flow then skips or cancels the step that
// needs it.
void ActFrLoginSetDialogProc(uint32_t dialog, FrameProc proc)
{
    ASSERT_TEXT(dialog < DIALOGS, "dialog < DIALOGS");
    s_dialogs[dialog].proc = proc;
}

// The dialog must not be open yet. The result is 0 when the row has no procedure, so a caller that
// hides the login first has to test the row, or the screen would stay empty.
unsigned ActFrLoginOpenDialog(unsigned frame, uint32_t dialog, uint32_t styles, uintptr_t createParam)
{
    ASSERT_TEXT(dialog < DIALOGS, "dialog < DIALOGS");
    ASSERT_TEXT(!FrameGetChild(frame, DialogCode(dialog)), "!FrameGetChild(frame, code)");
    const ActFrLoginDialogRow& row = s_dialogs[dialog];
    if (!row.proc)
        return 0;
    // Under the platform's client with its native login on, the login slot logs in through it.
    const FrameProc proc =
        dialog == DLG_LOGIN && ActPlatformGetNet().nativeLogin() ? ActPlatformLoginProc : row.proc;
    const unsigned id = FrameCreate(frame, styles, DialogCode(dialog), proc, createParam, row.name);
    FrameAddClass(id, UiCtlDlgFrameProc, row.classFlags);
    // Title texts from NO_TITLE up leave the title unset. The rows of the table as it stands all
    // lie below it, the highest being 58760.
    if (row.titleText < NO_TITLE)
        FrameSetTitle(id, TextEncodeString(row.titleText));
    FrameApplyForm(frame, u"ActFrLogin");
    return id;
}

// Only the second word is passed on. Without a login dialog the call does nothing.
void ActFrLoginSubmit(unsigned frame, const uintptr_t words[3])
{
    if (const unsigned login = FrameGetChild(frame, DialogCode(DLG_LOGIN)))
        FrameSendMsg(login, ACT_DLG_LOGIN_MSG_SUBMIT, words[1], 0);
}

void ActFrLoginGetValueMapping(unsigned valueId, const PrefMapping** table, unsigned* count)
{
    // Value 43 is the only one mapped here; any other gets a null table and a count of 0, so
    // callers can loop over the count without testing the pointer.
    const bool mapped = valueId == 43;
    *table = mapped ? s_loginMethods : nullptr;
    *count = mapped ? 3 : 0;
}

uintptr_t ActFrLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActFrLogin::FrameProc(hdr, wparam, lparam);
}

// Null brings back the client's own calls. The table is shared, so frames already open use the new
// one from their next call on.
void ActFrLoginSetNet(const ActFrLoginNet* net)
{
    s_frNet = net ? net : &s_ownNet;
}
