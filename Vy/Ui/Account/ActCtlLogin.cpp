// The account-and-password control, its container and the account edit.
#include "Vy/Ui/Account/ActCtlLogin.h"

#include "Base/Os/Install/Install.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrChar.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/GmName.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <cstring>

namespace
{

constexpr uint32_t TEXT_ACCOUNT = 171;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_REMEMBER = 175;
constexpr uint32_t TEXT_REMEMBER_PASS = 79567;
constexpr uint32_t TEXT_LITERAL = 2729; // "%1"
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr int32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t EDIT_STYLE_ACCOUNT = 0x400000;
constexpr uint32_t SUFFIX_STYLES = 0x20100;
constexpr int32_t SUFFIX_TEXT_STYLE = 7;
constexpr uint32_t SUFFIX_COLOR = 0x60ffffff;
constexpr uint32_t SUFFIX_CHILD = 0;
constexpr uint32_t SUFFIX_NONE = 7;
constexpr float SUFFIX_GAP = 4;
constexpr uint32_t NET_EVENT_STORED_LOGIN = 210;

// The stored credential of event 210.
struct StoredLogin
{
    // The event's bytes are copied straight over this struct in OnNetEvent, so field order and
    // array sizes must match what the sender of event 210 lays out. A result of 0 is the value
    // that lets the password be taken.
    uint32_t result;
    char16_t account[ACT_ACCOUNT_CHARS];
    char16_t password[ACT_PASSWORD_CHARS];
};

// The network client answers its status (0 once the region is known) with the region, -1 while
// it connects; the account screens ask whether the region is known.
int IAuthRegionKnown(int* region)
{
    // The region is read only after a status of 0, because && stops at a failed call. Status 0
    // with region 3 gives 1; status 0 with region -1 gives 0, and IUpdateSuffix then falls back to
    // region 0.
    return NetGameClientGetAuthRegion(region) == 0 && *region != -1;
}

const char16_t* IGameAccount()
{
    const CharAcctNameData* data = CharCliGetAcctNameData();
    return data ? data->name : nullptr;
}

// The entries are matched to the members of ActClients by position, so their order must follow
// that struct's declaration. Two entries with the same signature could be swapped without an error
// from the compiler.
const ActClients s_clients = {NetGameClientPortalLogin, NetGameClientCancel, NetGameClientLogout,
                              NetGameClientReadLogin, IAuthRegionKnown, NetGameClientGetAccountName,
                              MissionCliGetPlayerName, InGetTerritory,
                              NetGameClientPortalLoginSecondary, NetGameClientAccountResendEmail,
                              NetGameClientAccountChangeName, GcGetGameAccounts, IGameAccount};
// Holds a non-null pointer from start-up on, since ActSetClients turns null into &s_clients.
// ActGetClients can therefore dereference it without a check.
const ActClients* s_net = &s_clients;

unsigned IText(unsigned parent, uint32_t code, uint32_t text, const char16_t* name)
{
    const unsigned id = FrameCreate(parent, LABEL_STYLES, code, CtlTextProc, 0, name);
    CtlTextSetCodedText(id, TextEncodeString(text));
    FrameSetTextStyle(id, LABEL_TEXT_STYLE);
    return id;
}

unsigned ICheckBox(unsigned parent, uint32_t code, uint32_t text, bool checked, const char16_t* name)
{
    const unsigned id = FrameCreate(parent, CTLBTN_STYLE_CHECKBOX, code, UiCtlBtnFrameProc, 0, name);
    CtlBtnSetCodedText(id, TextEncodeString(text));
    FrameSendMsg(id, CTLBTN_MSG_SET_CHECKED, checked ? 1 : 0, 0);
    return id;
}

// The buffer is ended before the field is asked, so a missing field (id 0) reads as an empty
// string instead of leaving the caller's array uninitialised. The caller must pass room for at
// least one character.
void IEditText(unsigned edit, char16_t* text, unsigned chars)
{
    text[0] = 0;
    if (edit)
        CtlEditGetText(edit, text, chars);
}

// Two characters of room are enough for the first typed character and its terminator. A missing
// field counts as empty, which lets callers hand in the result of Child unchecked.
bool IEditEmpty(unsigned edit)
{
    char16_t first[2];
    IEditText(edit, first, 2);
    return !first[0];
}

// The account-and-password control. Its main state is m_restored: while it is set, the password
// comes from m_password and not from the edit field, and FillRequest, IsComplete, the focus rules
// and ForgetPassword follow that flag. Changes to either field end in NotifyComplete, which tells
// the parent whether a login can be sent.
class CActCtlLogin : public CtlInstance<CActCtlLogin>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const ActDlgLoginInputs& inputs = *(const ActDlgLoginInputs*)createParam;
        // With this style neither checkbox is made and no stored password is read, so m_restored
        // stays false and the password has to be typed.
        const bool noRemember = FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_NO_REMEMBER);
        IText(m_frameId, ACT_CTL_LOGIN_TXT_ACCOUNT, TEXT_ACCOUNT, u"TxtAccount");
        // The account text goes in while m_restored is still false, so a change notice caused by
        // it would find no restored password to forget.
        const unsigned account = CreateAccountEdit();
        if (inputs.account)
            CtlEditSetText(account, inputs.account);
        if (!noRemember)
            ICheckBox(m_frameId, ACT_CTL_LOGIN_BTN_REMEMBER, TEXT_REMEMBER,
                      PrefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS) != 0, u"BtnRemember");
        IText(m_frameId, ACT_CTL_LOGIN_TXT_PASSWORD, TEXT_PASSWORD, u"TxtPassword");
        if (!noRemember && GcPlatformCanStoreLogin())
        {
            const bool save = PrefGetFlag(ACT_PREF_FLAG_SAVE_PASSWORD) != 0;
            ICheckBox(m_frameId, ACT_CTL_LOGIN_BTN_REMEMBER_PASS, TEXT_REMEMBER_PASS, save, u"BtnRememberPass");
            // Set before any password has arrived: from here until event 210 the flag means that
            // one is awaited. That is why IsComplete also looks at m_password[0].
            m_restored = save;
        }
        const unsigned password = FrameCreate(m_frameId, CTL_EDIT_STYLE_PASSWORD, ACT_CTL_LOGIN_EDIT_PASSWORD,
                                              UiCtlEditFrameProc, 0, u"EditPassword");
        FrameSendMsg(password, 88, ACT_PASSWORD_CHARS, 0);
        if (m_restored)
        {
            // The password field stays disabled until OnNetEvent has dealt with the answer. The
            // frame registers for net events before readLogin is called, so an answer raised
            // during the call is not missed.
            FrameEnable(password, false);
            FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
            ActGetClients().readLogin();
        }
        else
            m_focusPassword = inputs.account && inputs.account[0];
        FrameApplyForm(m_frameId, u"ActCtlLogin");
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
    }

    // Zeroes the restored password before the instance goes, so the plain text does not linger in
    // the memory it occupied.
    void OnDestroy() { MemZeroBytes(m_password, sizeof(m_password)); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // Cases that break are requests to this control: they are answered with result 0 and
        // reported as handled. Cases that return false leave *result untouched and report the
        // message as not consumed, so the control just listens in on them.
        switch (hdr.msgId)
        {
            case ACT_CTL_MSG_GET_REQUEST:
                FillRequest((ActLoginRequest*)wparam);
                break;
            case ACT_CTL_MSG_CLEAR:
                if (!m_restored)
                {
                    CtlEditSetText(Child(ACT_CTL_LOGIN_EDIT_PASSWORD), u"");
                    NotifyComplete();
                }
                CtlEditSetText(Child(ACT_CTL_LOGIN_EDIT_ACCOUNT), u"");
                FrameSetFocus(Child(ACT_CTL_LOGIN_EDIT_ACCOUNT));
                NotifyComplete();
                break;
            case ACT_CTL_MSG_CLEAR_PASSWORD:
                ClearPassword();
                break;
            case ACT_CTL_MSG_IS_COMPLETE:
                // A null lparam is accepted and simply gets no answer. The flag is written as 32
                // bits, so the caller must pass a uint32_t.
                if (lparam)
                    *(uint32_t*)lparam = IsComplete() ? 1 : 0;
                break;
            case ACT_CTL_MSG_FOCUS_ACCOUNT:
                FrameSetFocus(Child(ACT_CTL_LOGIN_EDIT_ACCOUNT));
                break;
            case ACT_CTL_MSG_FOCUS:
            {
                // Focus goes to the first field that still needs input. An enabled, empty account
                // field wins; otherwise the password field takes it, unless a restored password is
                // in use, in which case the focus stays where it is.
                const unsigned account = Child(ACT_CTL_LOGIN_EDIT_ACCOUNT);
                if (account && FrameIsEnabled(account) && IEditEmpty(account))
                    FrameSetFocus(account);
                else if (!m_restored)
                    FrameSetFocus(Child(ACT_CTL_LOGIN_EDIT_PASSWORD));
                break;
            }
            case ACT_CTL_MSG_SET_TERRITORY:
                FrameSendMsg(Child(ACT_CTL_LOGIN_EDIT_ACCOUNT), ACT_EDIT_MSG_SET_TERRITORY, wparam, 0);
                break;
            case FRAME_MSG_CREATED:
                // A frame takes the focus only once it shows.
                if (!m_restored)
                    FrameSetFocus(Child(m_focusPassword ? ACT_CTL_LOGIN_EDIT_PASSWORD : ACT_CTL_LOGIN_EDIT_ACCOUNT));
                return false;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                return false;
            case FRAME_MSG_NET_EVENT:
                OnNetEvent(*(const FrameMsgNetEvent*)wparam);
                return false;
            case FRAME_MSG_ENABLE:
                OnEnable(wparam != 0);
                return false;
            case PREF_MSG_FLAG_CHANGED:
                // Other preference changes are ignored. The masking style is chosen when the edit
                // is created, so this one is followed by making the field again.
                if (wparam == ACT_PREF_FLAG_HIDE_ACCOUNT_NAME)
                    RebuildAccountEdit();
                return false;
            default:
                return false;
        }
        *result = 0;
        return true;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Shared by OnCreate and RebuildAccountEdit, so masking and the fixed-account rule are applied
    // the same way both times. The new edit starts with no territory (ActCtlAccountEditProc sets
    // ACT_TERRITORY_NONE), and a caller that had one must send it again.
    unsigned CreateAccountEdit()
    {
        const uint32_t styles = PrefGetFlag(ACT_PREF_FLAG_HIDE_ACCOUNT_NAME) ? CTL_EDIT_STYLE_PASSWORD : 0;
        const unsigned edit = FrameCreate(m_frameId, styles, ACT_CTL_LOGIN_EDIT_ACCOUNT, ActCtlAccountEditProc, 0,
                                          u"EditAccount");
        if (FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT))
            FrameEnable(edit, false);
        return edit;
    }

    // The masking preference changed: the account field is made again with the same text.
    void RebuildAccountEdit()
    {
        char16_t text[ACT_ACCOUNT_CHARS];
        const unsigned old = Child(ACT_CTL_LOGIN_EDIT_ACCOUNT);
        // Text and territory are saved before FrameDestroy because both live in the old frame. The
        // old frame goes before the new one is made, as both use the same child code and Child
        // must find the new one.
        IEditText(old, text, ACT_ACCOUNT_CHARS);
        uint32_t territory = ACT_TERRITORY_NONE;
        if (old)
        {
            territory = (uint32_t)FrameGetUserData(old);
            FrameDestroy(old);
        }
        const unsigned edit = CreateAccountEdit();
        CtlEditSetText(edit, text);
        // ACT_EDIT_MSG_SET_TERRITORY asserts that its value is below LOGIN_TERRITORIES, so a field
        // that had no territory yet must not pass its marker on.
        if (territory < LOGIN_TERRITORIES)
            FrameSendMsg(edit, ACT_EDIT_MSG_SET_TERRITORY, territory, 0);
        MemZeroBytes(text, sizeof(text));
    }

    // Asks the edit by message instead of reading its text, so that the suffix shown beside the
    // field is part of the account. Without an account field the result is an empty string.
    void AccountText(char16_t* text, unsigned chars) const
    {
        text[0] = 0;
        if (const unsigned account = Child(ACT_CTL_LOGIN_EDIT_ACCOUNT))
            FrameSendMsg(account, ACT_EDIT_MSG_GET_ACCOUNT, chars, (uintptr_t)text);
    }

    // Clears the whole request first, so members not filled here are zero. The password comes from
    // m_password while a restored one is in use, since the edit field then shows asterisks that
    // are not the password.
    void FillRequest(ActLoginRequest* request) const
    {
        ASSERT(request);
        MemZeroBytes(request, sizeof(*request));
        AccountText(request->account, ACT_ACCOUNT_CHARS);
        if (m_restored)
            StrCopy(request->password, m_password, ACT_PASSWORD_CHARS);
        else
            IEditText(Child(ACT_CTL_LOGIN_EDIT_PASSWORD), request->password, ACT_PASSWORD_CHARS);
    }

    // The password requirement is met in one of three ways: text in the field, a backslash in the
    // account, or a restored password that has arrived. For example, the account "dom\ann" is
    // complete with an empty password field. While event 210 is still awaited, m_password[0] is 0
    // and the third way does not count.
    bool IsComplete() const
    {
        char16_t account[ACT_ACCOUNT_CHARS];
        AccountText(account, ACT_ACCOUNT_CHARS);
        if (!account[0])
            return false;
        return !IEditEmpty(Child(ACT_CTL_LOGIN_EDIT_PASSWORD)) || StrChr(account, u'\\') ||
               (m_restored && m_password[0]);
    }

    // The state is worked out afresh and sent on every call, even when it has not changed, so
    // callers must first bring m_restored, m_password and the fields up to date.
    void NotifyComplete() { FrameNotifyParent(m_frameId, ACT_CTL_NOTIFY_COMPLETE, IsComplete() ? 1 : 0, 0); }

    // A restored password is forgotten: wiped, and the field's "********" goes.
    void ForgetPassword()
    {
        // The early return makes repeated calls cheap: after the first typed character has dropped
        // the restored password, later ones leave the field alone.
        if (!m_restored)
            return;
        m_restored = false;
        MemZeroBytes(m_password, sizeof(m_password));
        FrameSendMsg(Child(ACT_CTL_LOGIN_EDIT_PASSWORD), 90, 0, 0);
    }

    void ClearPassword()
    {
        // The flag has to fall before NotifyComplete runs; otherwise IsComplete would still count
        // the restored password and report a login that can be sent.
        ForgetPassword();
        CtlEditSetText(Child(ACT_CTL_LOGIN_EDIT_PASSWORD), u"");
        NotifyComplete();
    }

    void Check(uint32_t code, bool checked)
    {
        // The box may be absent: the password checkbox exists only where GcPlatformCanStoreLogin
        // allows it, and neither exists under the no-remember style.
        if (const unsigned box = Child(code))
            FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, checked ? 1 : 0, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // Editing either field drops a restored password, because it belonged to the account as it
        // stood. Tab moves between the two fields in both directions.
        const bool field = n.childCode == ACT_CTL_LOGIN_EDIT_ACCOUNT || n.childCode == ACT_CTL_LOGIN_EDIT_PASSWORD;
        if (field && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
        {
            ForgetPassword();
            NotifyComplete();
        }
        else if (field && n.notifyId == CTL_EDIT_NOTIFY_TAB)
            FrameSetFocus(Child(n.childCode == ACT_CTL_LOGIN_EDIT_ACCOUNT ? ACT_CTL_LOGIN_EDIT_PASSWORD
                                                                          : ACT_CTL_LOGIN_EDIT_ACCOUNT));
        else if (n.childCode == ACT_CTL_LOGIN_BTN_REMEMBER && n.notifyId == CTLBTN_NOTIFY_CHECKED)
            PrefSetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS, 1);
        else if (n.childCode == ACT_CTL_LOGIN_BTN_REMEMBER && n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
        {
            // Saving the password implies remembering the address. Clearing the address flag
            // therefore clears the password flag too, and setting the password flag further down
            // sets the address flag. Unchecking just the password box leaves the address
            // remembered.
            PrefSetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS, 0);
            PrefSetFlag(ACT_PREF_FLAG_SAVE_PASSWORD, 0);
            Check(ACT_CTL_LOGIN_BTN_REMEMBER_PASS, false);
        }
        else if (n.childCode == ACT_CTL_LOGIN_BTN_REMEMBER_PASS && n.notifyId == CTLBTN_NOTIFY_CHECKED)
        {
            PrefSetFlag(ACT_PREF_FLAG_SAVE_PASSWORD, 1);
            PrefSetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS, 1);
            Check(ACT_CTL_LOGIN_BTN_REMEMBER, true);
        }
        else if (n.childCode == ACT_CTL_LOGIN_BTN_REMEMBER_PASS && n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
        {
            PrefSetFlag(ACT_PREF_FLAG_SAVE_PASSWORD, 0);
            ForgetPassword();
            NotifyComplete();
        }
    }

    // The stored credential: kept only for the account the field names.
    void OnNetEvent(const FrameMsgNetEvent& event)
    {
        if (event.code != NET_EVENT_STORED_LOGIN)
            return;
        // Missing or short event data is turned into result 1, which takes the same path as a
        // failed read: the field becomes usable and the player types the password.
        StoredLogin stored{};
        if (event.data && event.bytes >= sizeof(stored))
            memcpy(&stored, event.data, sizeof(stored));
        else
            stored.result = 1;
        // The copied bytes may lack terminators, so both strings are ended by force before StrCmp
        // and StrCopy read them.
        stored.account[ACT_ACCOUNT_CHARS - 1] = 0;
        stored.password[ACT_PASSWORD_CHARS - 1] = 0;
        char16_t account[ACT_ACCOUNT_CHARS];
        // The stored account is compared with the typed text alone, without the suffix that
        // AccountText would append.
        IEditText(Child(ACT_CTL_LOGIN_EDIT_ACCOUNT), account, ACT_ACCOUNT_CHARS);
        const unsigned password = Child(ACT_CTL_LOGIN_EDIT_PASSWORD);
        if (stored.result == 0 && stored.account[0] && !StrCmp(stored.account, account) && stored.password[0])
        {
            StrCopy(m_password, stored.password, ACT_PASSWORD_CHARS);
            FrameSendMsg(password, 90, (uintptr_t)TextEncodeStringArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                                                                       u"********", 0),
                         0);
        }
        else
            m_restored = false;
        // The local copy is wiped on success and failure alike, once the password has been moved
        // to m_password or refused.
        MemZeroBytes(&stored, sizeof(stored));
        // Runs whatever the outcome, since OnCreate disabled the field and a failed read must not
        // leave it locked. One answer is expected, so the frame stops listening for net events.
        FrameEnable(password, true);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        NotifyComplete();
        // The automatic submit follows the completeness notice, so the parent has heard that the
        // login is complete before it is asked to send it. It is skipped when no password was
        // restored.
        if (m_restored && ParamGetFlag(PARAM_AUTOLOGIN))
            FrameNotifyParent(m_frameId, ACT_CTL_NOTIFY_SUBMIT, 0, 0);
    }

    void OnEnable(bool enable)
    {
        const unsigned account = Child(ACT_CTL_LOGIN_EDIT_ACCOUNT);
        const unsigned password = Child(ACT_CTL_LOGIN_EDIT_PASSWORD);
        // A fixed account stays disabled even when the control as a whole is enabled again, which
        // matches what CreateAccountEdit set up.
        const bool fixed = FrameTestStyles(m_frameId, ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT);
        FrameEnable(account, enable && !fixed);
        FrameEnable(password, enable);
        if (!enable)
        {
            // The focus is dropped only if it lies inside this control, so disabling it does not
            // take the focus from another part of the screen.
            if (FrameIsAncestor(m_frameId, FrameGetFocus()))
                FrameSetFocus(0);
        }
        else if (!fixed && (IEditEmpty(account) || !m_restored))
            FrameSetFocus(account);
    }

    // True while a stored password is awaited or in use; cleared as soon as the player edits a
    // field, the password is cleared or the read fails.
    bool m_restored = false;
    bool m_focusPassword = false;
    // The restored password itself. It is kept out of the edit field, which displays eight
    // asterisks whatever the real length.
    char16_t m_password[ACT_PASSWORD_CHARS] = {};
};

// The account edit keeps its login territory in the frame's user data.
uint32_t IEditTerritory(unsigned frameId)
{
    return (uint32_t)FrameGetUserData(frameId);
}

// Keeps the suffix label in step with the typed text: the label exists exactly while a suffix
// applies, and its user data holds the code on show. ACT_EDIT_MSG_GET_ACCOUNT reads that code
// back, so text and code must change together. An '@' in the text means the player typed a full
// address, and the label goes. With force the text is set again even if the code is unchanged.
void IUpdateSuffix(unsigned frameId, bool force)
{
    char16_t typed[ACT_ACCOUNT_CHARS];
    IEditText(frameId, typed, ACT_ACCOUNT_CHARS);
    uint32_t code = SUFFIX_NONE;
    if (!StrChr(typed, u'@'))
    {
        // A region that is not known yet becomes 0, which selects no suffix by itself; territory
        // and language can still give one.
        int region = 0;
        if (!ActGetClients().getAuthRegion(&region))
            region = 0;
        code = ActCtlAccountEditSuffixCode(IEditTerritory(frameId), TextGetLanguage(), region);
    }
    unsigned label = FrameGetChild(frameId, SUFFIX_CHILD);
    if (code == SUFFIX_NONE)
    {
        if (label)
            FrameDestroy(label);
        return;
    }
    if (!label)
    {
        label = FrameCreate(frameId, SUFFIX_STYLES, SUFFIX_CHILD, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(label, SUFFIX_TEXT_STYLE);
        // Message 88 carries a colour here because the receiver is a text control; the edit fields
        // get a character count under the same number.
        FrameSendMsg(label, 88, SUFFIX_COLOR, 0);
        FrameSetUserData(label, SUFFIX_NONE);
    }
    else if (FrameGetUserData(label) == code && !force)
        return;
    CtlTextSetCodedText(label,
                        TextEncodeStringArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, ActCtlAccountEditSuffixText(code), 0));
    FrameSetUserData(label, code);
}

// Marks the characters an account name may not hold (compared lower-cased).
void IMarkCharacters(unsigned frameId)
{
    char16_t typed[ACT_ACCOUNT_CHARS];
    IEditText(frameId, typed, ACT_ACCOUNT_CHARS);
    // One entry per typed character, 1 for a refused one and 0 for an accepted one. Entries past
    // count are not set, so the pair's count must go along with the pointer, and the array lives
    // only until this function returns.
    uint32_t marks[ACT_ACCOUNT_CHARS];
    unsigned count = 0;
    for (; typed[count]; ++count)
        marks[count] = GmNameIsEmailChar(StrCharLowerAscii(typed[count]), 4) ? 0 : 1;
    const CtlMsgPair pair = {(uintptr_t)marks, count};
    FrameSendMsg(frameId, 87, (uintptr_t)&pair, 0);
}

void IPlaceSuffix(unsigned frameId)
{
    const unsigned label = FrameGetChild(frameId, SUFFIX_CHILD);
    if (!label)
        return;
    char16_t typed[ACT_ACCOUNT_CHARS];
    IEditText(frameId, typed, ACT_ACCOUNT_CHARS);
    // The label sits SUFFIX_GAP to the right of the typed text, measured on one line in a
    // practically unlimited box so that it does not wrap. Text 120 wide puts the label at x = 124;
    // an empty field skips the measuring and puts it at 4.
    const Vec2 size = FrameMeasureUnbounded(label);
    const unsigned count = StrLen(typed);
    const float width = count ? FrameMeasureText(frameId, typed, count, {0, 0, 1e7f, 1e7f}, FRAME_TEXT_SINGLE_LINE,
                                                 FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                                    .x
                              : 0;
    const float x = width + SUFFIX_GAP;
    FrameSetRect(label, {x, 0}, size);
}

// Indexed by suffix code. Codes 0 and 2 have no text, and SUFFIX_NONE (7) lies just past the end,
// so an eighth entry would collide with it.
const char16_t* const s_suffixes[] = {
    nullptr, u"@moorgate.orrendel.net", nullptr, u"@harrow.orrendel.net", u"@tessel.orrendel.net",
    u"@westmark.orrendel.net", u"@eastmark.orrendel.net",
};

} // namespace

// Territory decides first, then language, then region. Territory 2 with language 1 gives 6, not 1;
// with a territory other than 1 or 2, language 6 gives 3 whatever the region; language 0 with
// region 4 gives 4, and with region 2 gives SUFFIX_NONE.
uint32_t ActCtlAccountEditSuffixCode(uint32_t territory, uint32_t language, int32_t region)
{
    if (territory == 2)
        return 6;
    if (territory == 1)
        return 5;
    switch (language)
    {
        case 1: return 1;
        case 6: return 3;
        case 8: return 4;
        default: break;
    }
    if (region == 1 || region == 3 || region == 4)
        return (uint32_t)region;
    return SUFFIX_NONE;
}

const char16_t* ActCtlAccountEditSuffixText(uint32_t code)
{
    // The bounds check also covers SUFFIX_NONE: 7 is not below the table's 7 entries, so it yields
    // null like the empty slots do.
    return code < arrsize(s_suffixes) ? s_suffixes[code] : nullptr;
}

uintptr_t ActCtlLoginProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActCtlLogin::FrameProc(hdr, wparam, lparam);
}

// Extends the ordinary edit field: the base procedure does the editing, and this one adds the
// suffix label, the character marks and the territory. Where a case calls FrameDefProc first, its
// own work relies on the base having finished.
uintptr_t ActCtlAccountEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned frameId = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg& msg = *(FrameClassCreateMsg*)wparam;
            *msg.styles |= EDIT_STYLE_ACCOUNT;
            msg.baseProc = UiCtlEditFrameProc;
            return 0;
        }
        case FRAME_MSG_CREATE:
        {
            // The base must build the edit before its text can be read. The territory marker is
            // stored before IUpdateSuffix, which reads it to choose the first suffix.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameSetUserData(frameId, ACT_TERRITORY_NONE);
            FrameSendMsg(frameId, 88, ACT_ACCOUNT_CHARS, 0);
            IUpdateSuffix(frameId, false);
            FrameRegisterMsg(frameId, FRAME_MSG_SCALE_OPTION);
            return result;
        }
        case FRAME_MSG_SCALE_OPTION:
        {
            // The text language changed: the suffix follows it.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            IUpdateSuffix(frameId, false);
            FrameRequestLayout(frameId);
            return result;
        }
        case FRAME_MSG_LAYOUT:
        {
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            IPlaceSuffix(frameId);
            return result;
        }
        case FRAME_MSG_NOTIFY_SELF:
            if (((const FrameNotifyMsg*)wparam)->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            {
                // A layout is requested even if the suffix stays the same, because the label's
                // position depends on the width of the text just changed.
                IMarkCharacters(frameId);
                IUpdateSuffix(frameId, false);
                FrameRequestLayout(frameId);
            }
            break;
        case ACT_EDIT_MSG_GET_ACCOUNT:
        {
            // Gives the typed text plus the suffix on show: "ann" under code 4 becomes "ann"
            // followed by entry 4 of s_suffixes. Text with an '@' has no label and is returned as
            // typed. The buffer size is passed to StrCat as well, so the suffix counts against the
            // same limit.
            char16_t* out = (char16_t*)lparam;
            const unsigned chars = (unsigned)wparam;
            if (!out || !chars)
                return 0;
            IEditText(frameId, out, chars);
            const unsigned label = FrameGetChild(frameId, SUFFIX_CHILD);
            if (label)
                if (const char16_t* suffix = ActCtlAccountEditSuffixText((uint32_t)FrameGetUserData(label)))
                    StrCat(out, suffix, chars);
            return 0;
        }
        case ACT_EDIT_MSG_SET_TERRITORY:
            ASSERT_TEXT(wparam < LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES");
            FrameSetUserData(frameId, wparam);
            IUpdateSuffix(frameId, true);
            return 0;
        case 92:
        {
            // The base handles the message first, so the suffix is chosen from the field's text as
            // it stands afterwards.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            IUpdateSuffix(frameId, false);
            FrameRequestLayout(frameId);
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A thin frame around one login control (child 0) that fills it. Messages for the control go down
// and its notifications go up, so a parent can treat the container as if it were the control
// itself.
uintptr_t ActDlgLoginContainerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // Only these style bits are handed down to the control. The create parameter is passed
            // through as well, and must not be null because OnCreate asserts it.
            const uint32_t styles = FrameTestStyles(hdr.frameId, ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT |
                                                                     ACT_CTL_LOGIN_STYLE_NO_REMEMBER | 0x2000);
            FrameCreate(hdr.frameId, styles, 0, ActCtlLoginProc, wparam ? *(const uintptr_t*)wparam : 0, nullptr);
            break;
        }
        case FRAME_MSG_LAYOUT:
            if (const unsigned control = FrameGetChild(hdr.frameId, 0))
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                FrameSetRect(control, {0, 0}, {layout.clientWidth, layout.clientHeight});
            }
            break;
        case FRAME_MSG_MEASURE:
        {
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            // The default handling runs first and its result is then replaced by the control's own
            // size, so the container measures as large as its content.
            if (const unsigned control = FrameGetChild(hdr.frameId, 0))
                ((FrameMsgMeasure*)wparam)->result = FrameMeasureUnbounded(control);
            return result;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Extended notifications are sent on under the container's own frame, with id and
            // parameters unchanged; the rest take the default path.
            if (n.childCode == 0 && n.notifyId >= FRAME_NOTIFY_EX)
                return FrameNotifyParent(hdr.frameId, n.notifyId, n.wparam, n.lparam);
            break;
        }
        default:
            // The forwarding relies on the control's messages being numbered in one run from
            // ACT_CTL_MSG_GET_REQUEST to ACT_CTL_MSG_SET_TERRITORY; one added outside that range
            // would not reach the control.
            if (hdr.msgId >= ACT_CTL_MSG_GET_REQUEST && hdr.msgId <= ACT_CTL_MSG_SET_TERRITORY)
            {
                const unsigned control = FrameGetChild(hdr.frameId, 0);
                return control ? FrameSendMsg(control, hdr.msgId, wparam, lparam) : 0;
            }
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void ActSetClients(const ActClients* net)
{
    // The pointer is stored, not the struct, so a replacement table must outlive its use. Passing
    // null restores the built-in calls.
    s_net = net ? net : &s_clients;
}

const ActClients& ActGetClients()
{
    return *s_net;
}
