// The options window's content and its pages. The window frame itself (the game menu's
// DlgOptionsProc, UiGameMenu.h) hands every message to the content procedure registered here:
// a title, a tab control with the general, graphics, audio, key binding, customize and gamepad
// pages, the tab remembered for the process and the placement kept in window preference 72 (73
// for the pre-game window, style 0x1000). Every control of a page is bound to one preference: it
// starts from the stored value and a change is stored and applied to the running system at once,
// without an OK step.
//
// Choosing a tab broadcasts UI_MSG_LAYOUT_MODE_SHOW (UiCtlGame.h) with 1 while the customize
// tab is the one shown, 0 otherwise; the customize page broadcasts UI_MSG_LAYOUT_MODE_END when it
// goes.
//
// Pages (each a frame procedure; the window creates them with their tabs):
//   DlgOptGeneralProc   language, chat filter, clock, pre-game scene, 24 check boxes, 3 sliders
//   DlgOptGamepadProc   gamepad on or off, cursor speed presets and slider, advanced targeting
//   DlgOptSoundProc     master and type volumes, sound quality and device options, defaults
//   DlgKeyProc          key bindings: command list, bound keys, key capture, assign, unbind,
//                       restore defaults, undo
//   DlgCustomizeProc    game windows shown or hidden, restore placements, undo
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>

// Joins the options content to the game menu's window; once, at start-up.
void OptRegister();

uintptr_t DlgOptionsContentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgOptGeneralProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgOptGamepadProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgOptSoundProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The audio page's adaptive-music status icon: its image and tooltip text for a library status
// (SndGetMusicLibraryStatus); false when the status shows none.
bool OptMusicStatusIcon(uint32_t status, uint32_t* image, uint32_t* text);
uintptr_t DlgKeyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The key page's order of its commands: the indices of the texts in natural order (numbers by
// value), equal texts in their given order.
void OptSortByText(const std::u16string* texts, uint32_t* order, unsigned count);
// The key binding page's capture field (a class on the game edit box): keys below 116 are shown
// by name and told to the parent as notification 13 (wparam the key, ~0 when cleared by key 18).
uintptr_t DlgKeyCaptureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgCustomizeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The customize page's window list: a check box per listed window (child code = its preference).
uintptr_t DlgCustomizeListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The graphics page and the advanced graphics page inside it (its child 0). Message 84 has the
// advanced page read every control again from the running settings.
uintptr_t DlgOptGrProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgOptGrAdvancedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
constexpr uint32_t OPT_MSG_REFRESH = 84;

// The gamma slider (0..1000) and the device's 16.16 gamma: gamma = position / 1000 x 3 + 0.5,
// stored as floor(gamma x 65536); a stored 0 is gamma 1.0.
uint32_t OptGammaFixed(int32_t position);
int32_t OptGammaPosition(uint32_t fixed);

// The developer dialogs the game view opens: the 3-D sound model with a level per sound category
// (one at a time), and the interface's text styles and named colours as they render.
uintptr_t DlgDevSoundProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t DlgDevTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The text dialog's description of a text style.
std::string OptDevDescribeStyle(unsigned index, uint32_t font, uint32_t effects, uint32_t red, uint32_t green,
                                uint32_t blue, float height);

// The tab last chosen in this process, and its reset (tests).
uint32_t OptLastTabForTests();
void OptResetForTests();

enum : uint32_t
{
    OPT_CHILD_TITLE = 0,
    OPT_CHILD_TABS = 1,
    OPT_TAB_GENERAL = 0,
    OPT_TAB_GRAPHICS = 1,
    OPT_TAB_AUDIO = 2,
    OPT_TAB_KEYS = 3,
    OPT_TAB_CUSTOMIZE = 4,
    OPT_TAB_GAMEPAD = 5,
    OPT_STYLE_PREGAME = 0x1000,
    OPT_STYLE_CUSTOMIZE = 0x2000,
    OPT_MSG_WINDOW_QUERY = 0x1000016E,
    OPT_MSG_CHAT_FILTER = 0x1000013F,
    OPT_PREF_WINDOW = 72,
    OPT_PREF_WINDOW_PREGAME = 73,
};

// The answer of the customize page's window query (OPT_MSG_WINDOW_QUERY, lparam -> record).
struct OptWindowQuery
{
    unsigned container;
    uint32_t count;
    const uint32_t* codes;
    const uint32_t* flags; // bit 0 no check box, bit 1 no outline and no snapshot
    const uint32_t* prefs;
    uint32_t firstPlaceCode;
};
