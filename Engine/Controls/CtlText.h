// The text control: one string, coded (decoded asynchronously, and again when the language
// changes) or plain, drawn with the frame system's text drawing into content layer 6. With
// CTLTEXT_STYLE_MODEL it keeps the drawn text models and colours them with a model colour of its
// own, so a colour change needs no new layout. The mouse passes through it.
//
// Create parameter: a coded string, or null. Messages (wparam, lparam):
//   84 (-, TArray<char16_t>*) the first string stored: the coded string, or the plain one
//   85 (-, uint32_t*) the colour
//   86 (-, TArray<char16_t>*) the shown string; empty while nothing is shown
//   87 (ARGB, -) the model colour (CTLTEXT_STYLE_MODEL only)
//   88 (ARGB, -) the colour; 0 is the text style's own
//   89 (effect flags, -) text effects ORed with the style's
//   90 (coded string, -) shown once decoded
//   91 (plain string, -) shown at once
//   92 (lines, -) at most that many lines are drawn and measured, the band they take placed in
//      the control as its alignment styles say; the text beyond them is cut; 0 lifts the limit
//   93 (const float* scale or null, -) the text drawn and measured at that multiple of its
//      style's line height (null: 1); a scale that is not above 0 asserts
// Notification 7 when a decoded string arrived, wparam the decode's key.
//
// Interface thread only. Misuse (null strings, message 87 without the model style) asserts.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Array.h"

constexpr uint32_t CTLTEXT_STYLE_CENTER = 0x4000;
constexpr uint32_t CTLTEXT_STYLE_RIGHT = 0x8000;
constexpr uint32_t CTLTEXT_STYLE_BOTTOM = 0x10000;
constexpr uint32_t CTLTEXT_STYLE_VCENTER = 0x20000;
constexpr uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000; // an empty control measures one line
constexpr uint32_t CTLTEXT_STYLE_MODEL = 0x100000;

enum : uint32_t
{
    CTLTEXT_MSG_GET_TEXT = 84,
    CTLTEXT_MSG_GET_COLOR = 85,
    CTLTEXT_MSG_GET_DECODED = 86,
    CTLTEXT_MSG_SET_MODEL_COLOR = 87,
    CTLTEXT_MSG_SET_COLOR = 88,
    CTLTEXT_MSG_SET_EFFECTS = 89,
    CTLTEXT_MSG_SET_CODED = 90,
    CTLTEXT_MSG_SET_TEXT = 91,
    CTLTEXT_MSG_SET_LINES = 92,
    CTLTEXT_MSG_SET_SCALE = 93,
};

uintptr_t CtlTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void CtlTextSetCodedText(unsigned frameId, const uint16_t* codedText);
void CtlTextSetText(unsigned frameId, const char16_t* text);
// Empties the array to a lone terminator, then fills it with the shown string.
void CtlTextGetDecodedText(unsigned frameId, TArray<char16_t>* text);

// The text format bits of the frame system's text drawing for the text styles above.
uint32_t CtlTextFormatFromStyles(uint32_t styles);

// The layout record that draws and measures a frame's text at `scale` times its style's line
// height (no flags at a scale of 1). The text control's message 93 and the button's text scale
// use it.
FrameTextParams CtlTextScaleParams(unsigned frameId, float scale);
