// Two text controls that react to the mouse, and the natural string order that sorts them.
//
// CtlTextBtn: a text that behaves like a link button. It changes colour under the mouse, shows
// cursor 1 and reports clicks from the mouse and from Enter, Space and numpad Enter (which it
// takes while focused). Create parameter: a coded string or null. Getters answer through wparam.
//   84 click (unless pressed)        85 (uint32_t*) colour      86 (uint32_t*) hover colour
//   87 (CtlMsgPair* {char16_t* buffer, characters}) the shown text, cut to fit with its terminator
//   88 (uint32_t*) the shown text's length
//   89 (const uint32_t*) colour      90 (const uint32_t*) effects   91 (const uint32_t*) hover
//   92 (const uint32_t*) model colour (style 0x4000)
//   93 (coded string) shown once decoded    94 (CtlMsgPair* {text, maximum characters}) plain
// Notifications: 7 click (lparam the double-click flag on a press), 8 the pointer entered or left
// (wparam 1 or 0), 9 text decoded (wparam the decode's key).
//
// CtlTextSelectable: a text item of a list that its parent selects; an optional number in front
// and a highlighted background. Create parameter: a coded string or null.
//   84 deselect    85 select    86 (-, CtlMsgPair* out) {number, width as float bits}
//   87 (-, uint32_t*) selectable    88 (-, uint32_t*) selected
//   89 (-, TArray<char16_t>*) appends the shown text with its terminator
//   90 (CtlMsgPair* {number, width as float bits})   91 (selectable)
//   92 (coded string or null)   93 (plain string or null)
//   94, 95 (FrameTextMsg*) draw the text / the number   96 (FrameMsgContent*) draw the background
// Notifications: 7 lost its selection by being disabled or made unselectable, 8 asks to be
// selected, 9 clicked (wparam the mouse record), 10 text decoded (wparam the decode's key).
//
// Interface thread only. Misuse asserts.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Array.h"

constexpr uint32_t CTLTEXTBTN_STYLE_ON_PRESS = 0x2000; // click on the press, not the release
constexpr uint32_t CTLTEXTBTN_STYLE_MODEL = 0x4000;    // keep the text models, model colour

constexpr uint32_t CTLTEXTSEL_STYLE_ON_RELEASE = 0x2000; // click on the release
constexpr uint32_t CTLTEXTSEL_STYLE_ONE_LINE = 0x4000;
constexpr uint32_t CTLTEXTSEL_STYLE_HOVER_SELECT = 0x8000;

constexpr uint32_t CTLTEXTBTN_COLOR = 0xFF64BEEB;
constexpr uint32_t CTLTEXTBTN_HOVER_COLOR = 0xFF78D2FF;
constexpr uint32_t CTLTEXTBTN_EFFECTS = 0x100; // underline

uintptr_t CtlTextBtn(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlTextSelectable(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void CtlTextBtnGetText(unsigned frameId, char16_t* text, unsigned chars);
void CtlTextBtnSetEffects(unsigned frameId, uint32_t effects);
void CtlTextBtnSetCodedText(unsigned frameId, const uint16_t* codedText);
void CtlTextBtnSetText(unsigned frameId, const char16_t* text, unsigned maxChars);

bool CtlTextSelectableIsSelectable(unsigned frameId);
bool CtlTextSelectableIsSelected(unsigned frameId);
// Empties the array, then fills it with the shown text (a lone terminator while there is none).
void CtlTextSelectableGetText(unsigned frameId, TArray<char16_t>* text);
void CtlTextSelectableSetNumber(unsigned frameId, int32_t number, float width);
// True when a's text sorts after b's in the natural order.
bool CtlTextSelectableCompare(unsigned frameA, unsigned frameB);

// Natural order: runs of digits compare as numbers (automatic base: 0x hexadecimal, a leading 0
// octal, else decimal; beyond 32 bits 0xFFFFFFFF), other characters by their codes; the last
// numbers read decide between strings that are otherwise equal. -1, 0 or 1.
int CtlStrCmpNatural(const char16_t* a, const char16_t* b);
