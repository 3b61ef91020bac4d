// The dialogs that tell the player about failed transactions, disconnects and travels, each a
// frame under the caller's parent with the game's dialog inside it:
// - the message box: the text and OK (text 23); OK tells the parent 7 and closes the box; a link
//   1-9 in the text opens its web address;
// - the restart prompt for an outdated client (error 58): restart (text 79557) starts the program
//   again and ends this one; Cancel (24) tells the parent 7;
// - the OK/Cancel question (error 104): OK tells the parent 8, Cancel 7;
// - the password re-entry host (error 14): its dialog's 7 becomes the host's 8 and its 8 the
//   host's 7, then the host closes. The password dialog is the account screens'
//   (UiReauthHostSetDialog); until one is set the host holds a notice with one button in its
//   place, which answers as a cancel.
// Every text but the question's is shown as text 1240 with the code written "%03d".
// - the fatal box (UiErrorCreateFatal): a modal message box for a failure the program cannot go
//   on from; its OK ends the program (EventQuit) with exit status UI_ERROR_FATAL_EXIT_STATUS.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Vy/Ui/UiError.h"

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_MSGBOX_LENGTH = 0x1000, // the text came with a length
    UI_MSGBOX_MODAL = 0x2000,
    UI_ERROR_BOX_STYLES = 0xa0,
    UI_ERROR_BOX_STYLES_227 = 0x20a0,
    UI_ERROR_TEXT_WITH_CODE = 1240,
    UI_ERROR_CODE_REAUTH = 14,
    UI_ERROR_CODE_RESTART = 58,
    UI_ERROR_CODE_QUESTION = 104,
    UI_ERROR_FATAL_EXIT_STATUS = 1,
};

// The kind of dialog an error code opens (what UiErrorShow creates).
enum UiErrorDialogKind : uint32_t
{
    UI_ERROR_DIALOG_MESSAGE_BOX,
    UI_ERROR_DIALOG_RESTART,
    UI_ERROR_DIALOG_QUESTION,
    UI_ERROR_DIALOG_REAUTH,
};
UiErrorDialogKind UiErrorGetDialogKind(uint32_t code);

unsigned UiErrorCreateDialog(unsigned parent, uint32_t childCode, uint32_t context, const UiErrorRecord& record);
unsigned UiErrorCreateDialogForCode(unsigned parent, uint32_t childCode, uint32_t code);
unsigned UiErrorCreateNamedDialog(unsigned parent, uint32_t childCode, uint32_t code, const char16_t* name);
unsigned UiErrorShow(unsigned parent, uint32_t childCode, const uint16_t* text, uint32_t code);
// A message box; length 0 when the text came without one.
unsigned UiMessageBoxCreate(unsigned parent, uint32_t childCode, const uint16_t* text, unsigned length, bool modal);
unsigned UiReauthHostCreate(unsigned parent, uint32_t childCode);
// The fatal box: the text as it stands (no code appended).
unsigned UiErrorCreateFatal(unsigned parent, uint32_t childCode, const uint16_t* text);
// A yes/no question: the game dialog itself is the parent's child, button 6 Yes (text 25)
// telling it 12 and button 4 No (text 26) telling it 10; the dialog closes after either. Its
// styles are the caller's where a window names them (the icon DLG_MSG_STYLE_ICON0-2, the button
// pair, modal and popup frame styles), else UI_QUESTION_STYLES: ICON1 and the pair.
constexpr uint32_t UI_QUESTION_STYLES = DLG_MSG_STYLE_ICON1 | DLG_MSG_STYLE_PAIR_TOO | DLG_MSG_STYLE_PAIR;
unsigned UiQuestionCreate(unsigned parent, uint32_t childCode, const uint16_t* text, uint32_t styles);
unsigned UiQuestionCreate(unsigned parent, uint32_t childCode, const uint16_t* text);
// A confirmation box (UiCtlConfirmProc with the dialog skin) of the given styles, in place of the
// parent's child of that code: its accept button tells the parent UI_CONFIRM_NOTIFY_ACCEPTED and
// its cancel button UI_CONFIRM_NOTIFY_CANCELLED, then it closes. Captions are text ids; a check box
// caption needs DLG_MSG_STYLE_BTN_CHECK in the styles (0: none).
struct UiConfirmCaptions
{
    uint32_t accept;
    uint32_t cancel;
    uint32_t check;
};
unsigned UiConfirmCreate(unsigned parent, uint32_t childCode, uint32_t styles, const uint16_t* text,
                         const UiConfirmCaptions& captions);
// Whether a confirmation box's check box is ticked (false for a box without one).
bool UiConfirmIsChecked(unsigned box);
// The password dialog the host holds (created with styles 48 and the dialog skin); once, at
// start-up.
void UiReauthHostSetDialog(FrameProc proc);

uintptr_t UiMessageBoxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
