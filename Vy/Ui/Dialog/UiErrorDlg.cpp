// The error dialogs.
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Ui.h"

namespace
{

// Most error dialogs here are two frames: a host under the caller's parent, and a game dialog
// inside it as child DIALOG_CODE. UiErrorShow picks the host's procedure from the error code,
// ICreateHost replaces any earlier host of that child code, and the host builds its dialog with
// IDialog when it is created, except where a password dialog has been set. Button presses come
// back to the host as notifications, which it turns into its own answer to the parent through
// IAnswer, closing itself. The yes/no question and the confirmation box have no host: the dialog
// is the parent's own child and answers it directly. The only lasting state is the password
// dialog's procedure.
constexpr uint32_t DIALOG_CODE = 0;
constexpr uint32_t OK_TEXT = 23;
constexpr uint32_t CANCEL_TEXT = 24;
constexpr uint32_t RESTART_TEXT = 79557;
constexpr uint32_t PROMPT_STYLES = 0x49000;
constexpr uint32_t HOST_STYLES = 48;
constexpr uint32_t REAUTH_NOTICE_TEXT = 484;
constexpr uint32_t YES_TEXT = 25;
constexpr uint32_t NO_TEXT = 26;

// Null until UiReauthHostSetDialog is called; IReauthHostProc then shows its notice instead.
FrameProc s_reauthDialog;

// The web addresses of the links 1-9 of a message box's text.
constexpr unsigned s_linkUrls[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// The first three are what a dialog tells its host, the last two what a host tells its parent. The
// values overlap: with FRAME_NOTIFY_EX at 7, button 2 and NOTIFY_ACCEPT are both 8, yet button 2
// is a cancel. An id must therefore be translated, not passed on. Button n arrives as
// FRAME_NOTIFY_EX + n - 1, so button 5 is 11.
enum : uint32_t
{
    NOTIFY_LINK = FRAME_NOTIFY_EX,   // the box's text: a link (wparam its anchor)
    NOTIFY_BUTTON2 = FRAME_NOTIFY_EX + 1,
    NOTIFY_BUTTON5 = FRAME_NOTIFY_EX + 4,
    NOTIFY_ACK = FRAME_NOTIFY_EX,      // to the parent: acknowledged or cancelled
    NOTIFY_ACCEPT = FRAME_NOTIFY_EX + 1, // to the parent: accepted
};

// The dialog styles of a message box by its own styles.
uint32_t IBoxDialogStyles(uint32_t styles)
{
    // The four results differ in two bits: modal adds 0x400000 and a text without a length adds
    // 0x80000. Neither flag gives 0x188000, both give 0x508000.
    const bool length = styles & UI_MSGBOX_LENGTH, modal = styles & UI_MSGBOX_MODAL;
    if (length && modal)
        return 0x508000;
    if (modal)
        return 0x588000;
    if (length)
        return 0x108000;
    return 0x188000;
}

// The game dialog inside a host frame: its text, its skin and the captions of buttons 5 and 2.
unsigned IDialog(unsigned host, uint32_t styles, const uint16_t* text, uint32_t button5, uint32_t button2)
{
    // The create parameter is a local, so its address holds only until this function returns.
    const DlgMsgCreateParam param = {text};
    const unsigned dialog = FrameCreate(host, styles, DIALOG_CODE, UiCtlDlgMsgProc, (uintptr_t)&param, nullptr);
    // An id alone does not show that the dialog lived through its creation, so it is tested before
    // classes and captions are added. Callers get 0 on failure.
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    FrameAddClass(dialog, UiCtlDlgFrameProc, 0);
    // A text id of 0 sends no caption for that button.
    if (button5)
        FrameSendMsg(dialog, 91, (uintptr_t)TextEncodeString(button5), 0);
    if (button2)
        FrameSendMsg(dialog, 87, (uintptr_t)TextEncodeString(button2), 0);
    return dialog;
}

// The box at the size it asks for, in the middle of its host, which fills the parent: anchored to
// no edge, it stays in the middle as the parent's size changes. Without a placement it took the
// whole host and drew at its lower left corner. Its size changes once its text is decoded, so the
// host measures it again before each drawn frame.
void ICentre(unsigned host)
{
    const unsigned dialog = FrameGetChild(host, DIALOG_CODE);
    if (!dialog)
        return;
    const Vec2 size = FrameMeasureUnbounded(dialog);
    // The id is tested again after measuring, before the placement is read or set.
    if (!FrameIsValid(dialog))
        return;
    // The four extents are half the measured size: a dialog of 200 by 100 gets 100, 50, 100, 50.
    const FramePlacement middle = {0, size.x / 2, size.y / 2, size.x / 2, size.y / 2};
    FramePlacement now;
    FrameGetPlacement(dialog, &now);
    // This runs on each prepare message, so the placement is set only when it differs from the
    // present one.
    if (now.flags != middle.flags || now.x1 != middle.x1 || now.y1 != middle.y1 || now.x2 != middle.x2 ||
        now.y2 != middle.y2)
        FrameSetPlacement(dialog, &middle);
}

// Tells the parent and closes the host, unless the parent closed it already.
void IAnswer(unsigned host, uint32_t notify)
{
    // The parent hears the answer while the host still exists, and may destroy it in its handler;
    // the id is then tested so that it is not destroyed twice.
    FrameNotifyParent(host, notify, 0, 0);
    if (FrameIsValid(host) && !FrameIsDestroying(host))
        FrameDestroy(host);
}

// Returns the notification only if it comes from the inner dialog and its id is FRAME_NOTIFY_EX or
// above, else null, and the host procedures then hand the message to their default handling.
// wparam is read as a notification only after the message id is checked.
const FrameNotifyMsg* IDialogNotify(const FrameMsgHdr& hdr, uintptr_t wparam)
{
    if (hdr.msgId != FRAME_MSG_NOTIFY)
        return nullptr;
    const FrameNotifyMsg* notify = (const FrameNotifyMsg*)wparam;
    return notify->childCode == DIALOG_CODE && notify->notifyId >= FRAME_NOTIFY_EX ? notify : nullptr;
}

// The program quits only once OsPatchRestart reports success. If it fails, the error is logged,
// the program goes on and the parent gets no answer.
uintptr_t IRestartProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        IDialog(hdr.frameId, PROMPT_STYLES, (const uint16_t*)*(const uintptr_t*)wparam, RESTART_TEXT, CANCEL_TEXT);
    else if (const FrameNotifyMsg* notify = IDialogNotify(hdr, wparam))
    {
        if (notify->notifyId == NOTIFY_BUTTON5)
        {
            if (OsPatchRestart())
                EventQuit();
            else
                LogMsg(LOG_ERROR, "Interface: the program could not be started again");
        }
        else if (notify->notifyId == NOTIFY_BUTTON2)
            IAnswer(hdr.frameId, NOTIFY_ACK);
        // Notifications that IDialogNotify accepts end here, including those of buttons that have
        // no case above.
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The dialog's 11 (button 5) becomes 8 for the parent and its 8 (button 2) becomes 7.
uintptr_t IQuestionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        IDialog(hdr.frameId, PROMPT_STYLES, (const uint16_t*)*(const uintptr_t*)wparam, OK_TEXT, CANCEL_TEXT);
    else if (const FrameNotifyMsg* notify = IDialogNotify(hdr, wparam))
    {
        if (notify->notifyId == NOTIFY_BUTTON5)
            IAnswer(hdr.frameId, NOTIFY_ACCEPT);
        else if (notify->notifyId == NOTIFY_BUTTON2)
            IAnswer(hdr.frameId, NOTIFY_ACK);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t IReauthHostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        // The procedure is read once, as the host is created, so setting another does not change a
        // host already open.
        if (s_reauthDialog)
        {
            const unsigned dialog = FrameCreate(hdr.frameId, HOST_STYLES, DIALOG_CODE, s_reauthDialog, 0, nullptr);
            if (dialog && FrameIsValid(dialog))
                FrameAddClass(dialog, UiCtlDlgFrameProc, 0);
        }
        else
            IDialog(hdr.frameId, HOST_STYLES | DLG_MSG_STYLE_STAY, TextEncodeString(REAUTH_NOTICE_TEXT), 0,
                    CANCEL_TEXT);
    }
    else if (const FrameNotifyMsg* notify = IDialogNotify(hdr, wparam))
    {
        // The password dialog answers 7 (re-authenticated) or 8 (cancelled); the host swaps them.
        if (notify->notifyId == NOTIFY_ACK)
            IAnswer(hdr.frameId, NOTIFY_ACCEPT);
        else if (notify->notifyId == NOTIFY_BUTTON2)
            IAnswer(hdr.frameId, NOTIFY_ACK);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// One host per child code: an existing one is destroyed without an answer to the parent. The text
// travels as the create parameter, which the host reads back through the pointer in wparam of its
// create message. The result is not tested for validity, unlike that of UiQuestionCreate and
// UiConfirmCreate.
unsigned ICreateHost(unsigned parent, uint32_t childCode, uint32_t styles, FrameProc proc, const uint16_t* text)
{
    if (const unsigned old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    return FrameCreate(parent, styles, childCode, proc, (uintptr_t)text, nullptr);
}

} // namespace

uintptr_t UiMessageBoxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            IDialog(hdr.frameId, IBoxDialogStyles(hdr.styles), (const uint16_t*)*(const uintptr_t*)wparam, OK_TEXT, 0);
            // The host registers for the prepare message so that ICentre can follow the dialog's
            // size after this first placement.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_PREPARE);
            ICentre(hdr.frameId);
            break;
        case FRAME_MSG_PREPARE:
            ICentre(hdr.frameId);
            break;
        case FRAME_MSG_POPUP_ACTIVATE:
            // When the popup is activated, focus goes on to the inner dialog, which holds the
            // button.
            if (wparam)
                if (const unsigned dialog = FrameGetChild(hdr.frameId, DIALOG_CODE))
                    FrameSetFocus(dialog);
            break;
        case FRAME_MSG_NOTIFY:
            if (const FrameNotifyMsg* notify = IDialogNotify(hdr, wparam))
            {
                // Link anchors count from 1 and the table from 0, so anchor 3 opens entry 2,
                // address id 37. The range test keeps the index inside the nine entries; other
                // anchors do nothing. A link leaves the box open.
                if (notify->notifyId == NOTIFY_BUTTON5)
                    IAnswer(hdr.frameId, NOTIFY_ACK);
                else if (notify->notifyId == NOTIFY_LINK && notify->wparam >= 1 && notify->wparam <= 9)
                    UiOpenUrlById(s_linkUrls[notify->wparam - 1]);
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

namespace
{

// A message box whose OK ends the program with the failure status.
uintptr_t IFatalProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
        if (const FrameNotifyMsg* notify = IDialogNotify(hdr, wparam); notify && notify->notifyId == NOTIFY_BUTTON5)
        {
            // The status is set before the quit is asked for. This case returns before
            // UiMessageBoxProc sees the press, so the parent is not told and the host is not
            // closed here; everything else behaves as in a plain message box.
            ExeSetExitStatus(UI_ERROR_FATAL_EXIT_STATUS);
            EventQuit();
            return 0;
        }
    return UiMessageBoxProc(hdr, wparam, lparam);
}

} // namespace

// Codes without a case of their own open the message box. UiErrorShow branches on this result, so
// a new kind needs a branch there too.
UiErrorDialogKind UiErrorGetDialogKind(uint32_t code)
{
    switch (code)
    {
        case UI_ERROR_CODE_REAUTH: return UI_ERROR_DIALOG_REAUTH;
        case UI_ERROR_CODE_QUESTION: return UI_ERROR_DIALOG_QUESTION;
        case UI_ERROR_CODE_RESTART: return UI_ERROR_DIALOG_RESTART;
        default: return UI_ERROR_DIALOG_MESSAGE_BOX;
    }
}

// The re-entry host ignores the text and the question shows it as it is; the other kinds wrap it
// with the code. Only the procedure tells a restart prompt from a message box at this point.
unsigned UiErrorShow(unsigned parent, uint32_t childCode, const uint16_t* text, uint32_t code)
{
    switch (UiErrorGetDialogKind(code))
    {
        case UI_ERROR_DIALOG_REAUTH:
            return UiReauthHostCreate(parent, childCode);
        case UI_ERROR_DIALOG_QUESTION:
            return ICreateHost(parent, childCode, UI_ERROR_BOX_STYLES, IQuestionProc, text);
        default:
            break;
    }
    // Code 7 is written as 007. Sixteen units hold any 32 bit value, since the longest has 11
    // characters with its sign.
    char16_t shown[16];
    StrPrintf(shown, 16, u"%03d", (int)code);
    const uint16_t* wrapped = TextEncodeStringArgs(UI_ERROR_TEXT_WITH_CODE, TEXT_PARAM_CODED_FIRST, text,
                                                   TEXT_PARAM_LITERAL_FIRST + 1, shown, 0);
    // Code 227 adds the UI_MSGBOX_MODAL bit: 0xa0 becomes 0x20a0, so IBoxDialogStyles gives
    // 0x588000 instead of 0x188000.
    const uint32_t styles = code == 227 ? UI_ERROR_BOX_STYLES_227 : UI_ERROR_BOX_STYLES;
    if (code == UI_ERROR_CODE_RESTART)
        return ICreateHost(parent, childCode, styles, IRestartProc, wrapped);
    return ICreateHost(parent, childCode, styles, UiMessageBoxProc, wrapped);
}

// UiErrorGetText supplies both the text and the code to show. That returned code, not one read
// from the record here, chooses the kind of dialog.
unsigned UiErrorCreateDialog(unsigned parent, uint32_t childCode, uint32_t context, const UiErrorRecord& record)
{
    uint32_t shown = 0;
    const uint16_t* text = UiErrorGetText(context, record, &shown);
    return UiErrorShow(parent, childCode, text, shown);
}

unsigned UiErrorCreateDialogForCode(unsigned parent, uint32_t childCode, uint32_t code)
{
    return UiErrorShow(parent, childCode, UiErrorGetGenericText(code), code);
}

// Codes 25, 29 and 31 have texts that take the name; for others the generic text is used and the
// name does not appear. Code 29 with a name shows text 1274 around it, wrapped with 029. This path
// does not ask UiErrorGetDialogKind, so it opens a message box whatever the code.
unsigned UiErrorCreateNamedDialog(unsigned parent, uint32_t childCode, uint32_t code, const char16_t* name)
{
    uint32_t textId = 0;
    switch (code)
    {
        case 25: textId = 1273; break;
        case 29: textId = 1274; break;
        case 31: textId = 1275; break;
        default: break;
    }
    char16_t safe[64];
    UiErrorMakeSafeText(safe, name, 64);
    const uint16_t* text = textId ? TextEncodeStringArgs(textId, TEXT_PARAM_LITERAL_FIRST, safe, 0)
                                  : UiErrorGetGenericText(code);
    char16_t shown[16];
    StrPrintf(shown, 16, u"%03d", (int)code);
    const uint16_t* wrapped = TextEncodeStringArgs(UI_ERROR_TEXT_WITH_CODE, TEXT_PARAM_CODED_FIRST, text,
                                                   TEXT_PARAM_LITERAL_FIRST + 1, shown, 0);
    return ICreateHost(parent, childCode, 128, UiMessageBoxProc, wrapped);
}

// The length only sets a style bit when it is not 0; the text is not cut to it. A length of 12
// with modal gives 0x30a0, for which IBoxDialogStyles returns 0x508000.
unsigned UiMessageBoxCreate(unsigned parent, uint32_t childCode, const uint16_t* text, unsigned length, bool modal)
{
    const uint32_t styles = 0xa0u | (length ? (uint32_t)UI_MSGBOX_LENGTH : 0u) | (modal ? (uint32_t)UI_MSGBOX_MODAL : 0u);
    return ICreateHost(parent, childCode, styles, UiMessageBoxProc, text);
}

unsigned UiErrorCreateFatal(unsigned parent, uint32_t childCode, const uint16_t* text)
{
    return ICreateHost(parent, childCode, UI_ERROR_BOX_STYLES | UI_MSGBOX_MODAL, IFatalProc, text);
}

void UiReauthHostSetDialog(FrameProc proc)
{
    s_reauthDialog = proc;
}

unsigned UiQuestionCreate(unsigned parent, uint32_t childCode, const uint16_t* text)
{
    return UiQuestionCreate(parent, childCode, text, UI_QUESTION_STYLES);
}

unsigned UiQuestionCreate(unsigned parent, uint32_t childCode, const uint16_t* text, uint32_t styles)
{
    // The same replacement as in ICreateHost, repeated because the dialog itself takes the child
    // code.
    if (const unsigned old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    const DlgMsgCreateParam param = {text};
    const unsigned dialog = FrameCreate(parent, styles, childCode, UiCtlDlgMsgProc, (uintptr_t)&param, nullptr);
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    FrameAddClass(dialog, UiCtlDlgFrameProc, 0);
    // Message 92 captions button 6 and message 90 button 4. With no host to translate, the parent
    // receives the dialog's own ids.
    FrameSendMsg(dialog, 92, (uintptr_t)TextEncodeString(YES_TEXT), 0);
    FrameSendMsg(dialog, 90, (uintptr_t)TextEncodeString(NO_TEXT), 0);
    return dialog;
}

unsigned UiConfirmCreate(unsigned parent, uint32_t childCode, uint32_t styles, const uint16_t* text,
                         const UiConfirmCaptions& captions)
{
    if (const unsigned old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    const DlgMsgCreateParam param = {text};
    const unsigned box = FrameCreate(parent, styles, childCode, UiCtlConfirmProc, (uintptr_t)&param, nullptr);
    if (!box || !FrameIsValid(box))
        return 0;
    FrameAddClass(box, UiCtlDlgFrameProc, 0);
    // The accept and cancel captions are sent without a test for 0, so callers fill in both; only
    // the check box caption may be 0.
    FrameSendMsg(box, UI_CONFIRM_MSG_ACCEPT_CAPTION, (uintptr_t)TextEncodeString(captions.accept), 0);
    FrameSendMsg(box, UI_CONFIRM_MSG_CANCEL_CAPTION, (uintptr_t)TextEncodeString(captions.cancel), 0);
    if (captions.check && FrameTestStyles(box, DLG_MSG_STYLE_BTN_CHECK))
        FrameSendMsg(box, UI_CONFIRM_MSG_CHECK_CAPTION, (uintptr_t)TextEncodeString(captions.check), 0);
    return box;
}

bool UiConfirmIsChecked(unsigned box)
{
    // The check box is asked for only where the style says there is one. The box must still exist,
    // so a caller reads the state no later than its handling of the accept notification, after
    // which the box closes.
    if (!box || !FrameTestStyles(box, DLG_MSG_STYLE_BTN_CHECK))
        return false;
    uint32_t checked = 0;
    FrameSendMsg(box, UI_CONFIRM_MSG_GET_CHECK, 0, (uintptr_t)&checked);
    return checked != 0;
}

unsigned UiReauthHostCreate(unsigned parent, uint32_t childCode)
{
    // No text is passed, as IReauthHostProc does not read its create parameter.
    return ICreateHost(parent, childCode, 128, IReauthHostProc, nullptr);
}
