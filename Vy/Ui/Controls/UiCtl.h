// The game's skins over the engine controls (Engine/Controls): each is a frame procedure that
// names the engine control as its base class (or is stacked on one with FrameAddClass), answers
// the element, text and metric requests the control sends its own top class with the game's art,
// margins and text colours, and passes everything else on. They keep no object of their own
// (the dialog and tooltip skins keep a fill colour in their instance slot); shared image lists
// are made on a procedure's first frame and released with the process's last.
//
// Art is named by data-archive file id (UiDraw.h) and drawn as nine-grids with the art's alpha
// (UI_ART_OP) unless said otherwise. Margins are answers to FRAME_MSG_GET_INSETS in the order
// {x0 side, y0 side, x1 side, y1 side}.
//
//   UiCtlBtnFrameProc         button and check box (base CtlBtnProc). Style UI_BTN_STYLE_FRAMED
//                             draws the face (art by state, the hover art over it) and reports
//                             the margins {10, 11, 10, 9} ({6, 5, 8, 6} small), the caption
//                             moving one unit while checked or pushed; class flags: small, least
//                             width 100 or 120. Check marks 21 x 21; caption white, grey while
//                             disabled.
//   UiCtlBtnExpandFrameProc   an expand / collapse toggle: one 16 x 16 image by (checked,
//                             hovered), no face, no caption, no margins.
//   UiCtlViewFrameProc        over CtlView: its scroll bars take UiCtlScrollFrameProc.
//   UiCtlTipFrameProc         tooltip box: border art, fill colour (UI_CTL_MSG_SET_COLOR),
//                             optional close box (class flag UI_TIP_CLOSE_BOX, hit code 2);
//                             margins {7, 9, 7, 9} ({7, 9, 7, 20} with the box).
//   UiCtlPanelFrameProc       panel background by class flags (UI_PANEL_*).
//   UiCtlBannerFrameProc      a white caption (base CtlTextProc) on a banner, margins
//                             {12, 8, 12, 8}.
//   UiCtlScrollFrameProc      scroll bar (style CTL_SCROLL_STYLE_HORIZONTAL picks the second art
//                             set): track, thumb, arrows with their pressed images; 16 thick.
//   UiCtlSliderFrameProc      slider: track and thumb, other art while disabled.
//   UiCtlListFrameProc        list: the selected row's highlight border, item texts in the three
//                             text colours, UiCtlScrollFrameProc as its scroll bar.
//   UiCtlDropListFrameProc    drop list: the face by state (open, enabled, disabled), the hover
//                             art, margins {14, 9, 36, 11}, its popup UiCtlDropListPopupFrameProc.
//   UiCtlEditFrameProc        the game's edit box (base CtlEditProc, UiCtlEditBoxFrameProc
//                             stacked at creation); UiCtlAutoEditFrameProc the same over the
//                             auto-complete class with the popup's skins.
//   UiCtlEditBoxFrameProc     the edit's look: box art (focused and writable, or not), caret,
//                             selection, input-method language indicator, text colours, margins
//                             {6, 3, 6, 3}, the Caps Lock tip and the input-method windows.
//   UiCtlLabeledEditProc      a caption with an edit box beside it (UiCtlLabeledEditCreate).
//   UiCtlImeCandFrameProc, UiCtlImeReadingFrameProc, UiCtlImePageButtonProc: the input-method
//                             windows in the panel look.
//   UiCtlSelectableTextProc, UiCtlAutoEditPopupProc: the auto-complete popup's rows and box.
//   UiCtlBulletFrameProc      a 10 x 10 bullet of two states (control message 88).
//   UiCtlBulletItemFrameProc  an item of a selecting frame list: a bullet before a one-line
//                             text (the create parameter, coded); the selected item's bullet is
//                             marked and its text bright. A left press asks the list for the
//                             selection (notification 8) and then passes the mouse record on
//                             (notification 9), so that the list's owner sees double clicks.
//   UiCtlPageFrameProc        tab pages, with UiCtlPageTabFrameProc on the tabs and
//                             UiCtlPageBodyFrameProc on the pages; the tab row is 26 high or
//                             the tallest tab's text line with its margins, if more, and the
//                             pages lie under it (their top edge 2 under the tabs' foot).
//   UiCtlTextFrameProc        a text label in the game's style (style UI_TEXT_STYLE_PAD pads it
//                             by half a line above and below).
//
// Interface thread only; nothing is locked. Image lists made twice or released unmade, a missing
// answer pointer and an input-method sub-mode of another language are assertions.
#pragma once

#include "Engine/Frame/Frame.h"

// ---- Buttons ----------------------------------------------------------------------------------

constexpr uint32_t UI_BTN_STYLE_FRAMED = 0x40000;    // draws the face, reports margins
constexpr uint32_t UI_BTN_STYLE_FACE_ALT = 0x8000;   // the second face set
constexpr uint32_t UI_BTN_STYLE_FACE_KEY = 0x804000; // the face set of keyboard-default buttons
// How far the game button's content moves while it is checked or pushed (right and down; y
// counts up).
constexpr Vec2 UI_BTN_PRESSED_OFFSET = {1, -1};
constexpr uint32_t UI_BTN_CLASS_SMALL = 0x1;
constexpr uint32_t UI_BTN_CLASS_MIN_100 = 0x2;
constexpr uint32_t UI_BTN_CLASS_MIN_120 = 0x4;

uintptr_t UiCtlBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A framed button of a dialog with the string `text` as its coded label.
unsigned UiCtlBtnCreate(unsigned parent, uint32_t styles, uint32_t code, uint32_t text,
                        const char16_t* name);
uintptr_t UiCtlBtnExpandFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlViewFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Tooltip, panel and banner ----------------------------------------------------------------

constexpr uint32_t UI_TIP_CLOSE_BOX = 0x1;

constexpr uint32_t UI_PANEL_OVERLAY = 0x1; // drawn with paint flag 0x200 into layer 9, no margins
constexpr uint32_t UI_PANEL_ALT2 = 0x2;
constexpr uint32_t UI_PANEL_ALT4 = 0x4;
constexpr uint32_t UI_PANEL_INSET = 0x8; // wins over 0x2, 0x4 and 0x10
constexpr uint32_t UI_PANEL_ALT10 = 0x10;
constexpr uint32_t UI_PANEL_FAINT = 0x20; // tinted 0x80FFFFFF

uintptr_t UiCtlTipFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPanelFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlBannerFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Lists, scroll bars and sliders -----------------------------------------------------------

uintptr_t UiCtlScrollFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlSliderFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlListFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDropListFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlDropListPopupFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Edit boxes and input-method windows ------------------------------------------------------

// Input-method languages of the indicator (the OS input layer's numbering).
constexpr uint32_t UI_IME_LANG_CHT = 2;
constexpr uint32_t UI_IME_LANG_CHS = 3;
constexpr uint32_t UI_IME_LANG_HIDDEN = 5;

uintptr_t UiCtlEditBoxFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlEditFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlAutoEditFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlSelectableTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlAutoEditPopupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlImeCandFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlImeReadingFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlImePageButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The image index of the language indicator for an input-method language and state word (the
// high half a sub-mode of the two Chinese languages); -1 when no indicator shows.
int UiCtlEditImeImage(uint32_t language, uint32_t state);

// The labelled edit. Children: 0 the edit box, 1 the caption. Messages 84-95 go to the edit box,
// 96 answers the caption's measured size (lparam -> Vec2), 97 sets the caption's colour.
struct UiCtlLabeledEditCreate
{
    uint32_t editStyles;
    const uint16_t* codedCaption;
};
enum : uint32_t
{
    UI_LABELED_EDIT_CHILD_EDIT = 0,
    UI_LABELED_EDIT_CHILD_CAPTION = 1,
    UI_LABELED_EDIT_MSG_CAPTION_SIZE = 96,
    UI_LABELED_EDIT_MSG_CAPTION_COLOR = 97,
};
uintptr_t UiCtlLabeledEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
Vec2 UiCtlLabeledEditGetCaptionSize(unsigned frameId);

// ---- Bullets, pages and text labels -----------------------------------------------------------

constexpr uint32_t UI_BULLET_MSG_SET_STATE = 88;
constexpr uint32_t UI_TEXT_STYLE_PAD = 0x20000;

uintptr_t UiCtlBulletFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The bullet item's children, the frame list's selection messages it answers, and its colours.
enum : uint32_t
{
    UI_BULLET_ITEM_CHILD_BULLET = 0,
    UI_BULLET_ITEM_CHILD_TEXT = 1,
    UI_BULLET_ITEM_MSG_DESELECTED = 84,
    UI_BULLET_ITEM_MSG_SELECTED = 85,
    UI_BULLET_ITEM_NOTIFY_SELECT = 8,
    UI_BULLET_ITEM_NOTIFY_PRESS = 9, // wparam -> the FrameMouseMsg of the press
};
constexpr uint32_t UI_BULLET_ITEM_COLOR = 0xFFFFFFFF, UI_BULLET_ITEM_COLOR_SELECTED = 0xFFFFD060;
constexpr float UI_BULLET_ITEM_GAP = 4;
uintptr_t UiCtlBulletItemFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPageFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPageTabFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlPageBodyFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiCtlTextFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
