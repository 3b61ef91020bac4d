// The button: push button, check box and radio button. It keeps a caption (coded or plain), an
// optional image of a frame image list, the checked and pushed states and an optional blinking
// of the caption; it reacts to the left mouse button, to its registered keys (Enter, Space,
// Escape by style, and the caption's hot key: the letter or digit after its first underscore) and
// to programmatic clicks. Its look is asked of its own top class: element 0 the face, element 1
// the check indicator, message 93 the caption and message 94 the metrics; its own answers are a
// plain fallback.
//
// Create parameter: a CtlBtnCreateParam or null. Messages (wparam, lparam):
//   84 (-, -) a click, unless the button is held pushed at this moment
//   85 (checked, -) sets the checked state without notification
//   86 (-, uint32_t*) the checked bit;  87 (-, uint32_t*) the pushed bit
//   88 (index, -) the image index;  89 (HFrameImageList or 0, -) the image list (duplicated)
//   90 (coded caption, -)  92 (plain caption, -)
//   91 (const float* period or null, -) starts or stops blinking the caption
//   93 (FrameTextMsg*, -) draws the caption: {text, length, rect, {format, effects, hidden},
//      FrameTextParams*, TArray<HGrModel>*}
//   94 (-, CtlBtnMetrics*) answered by a skin
//   98 (const float* scale or null, -) the caption drawn and measured at that multiple of the
//      style's line height (null: 1; CtlTextScaleParams, handed to message 93 in its record)
// Notifications (wparam 0): 7 clicked, 8 became checked, 9 became unchecked.
//
// Interface thread only. Misuse asserts.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Handles.h"

constexpr uint32_t CTLBTN_STYLE_CANCEL = 0x2000;  // Escape
constexpr uint32_t CTLBTN_STYLE_DEFAULT = 0x4000; // Enter, numpad Enter (priority) and Space
constexpr uint32_t CTLBTN_STYLE_CHECKBOX = 0x10000;
constexpr uint32_t CTLBTN_STYLE_ON_PRESS = 0x20000; // activates when the button goes down
constexpr uint32_t CTLBTN_STYLE_NO_INDICATOR = 0x40000;
constexpr uint32_t CTLBTN_STYLE_RADIO = 0x80000;
constexpr uint32_t CTLBTN_STYLE_GROUP = 0x100000; // first radio button of a group
constexpr uint32_t CTLBTN_STYLE_ASPECT_3 = 0x200000;
constexpr uint32_t CTLBTN_STYLE_ASPECT_4_5 = 0x400000;
constexpr uint32_t CTLBTN_STYLE_ASPECT_6 = 0x600000;
constexpr uint32_t CTLBTN_STYLE_KEYBOARD = 0x800000; // Enter, numpad Enter and Space

enum : uint32_t
{
    CTLBTN_MSG_CLICK = 84,
    CTLBTN_MSG_SET_CHECKED = 85,
    CTLBTN_MSG_GET_CHECKED = 86,
    CTLBTN_MSG_GET_PUSHED = 87,
    CTLBTN_MSG_SET_IMAGE_INDEX = 88,
    CTLBTN_MSG_SET_IMAGE_LIST = 89,
    CTLBTN_MSG_SET_CODED = 90,
    CTLBTN_MSG_BLINK = 91,
    CTLBTN_MSG_SET_TEXT = 92,
    CTLBTN_MSG_DRAW_CAPTION = 93,
    CTLBTN_MSG_METRICS = 94,
    CTLBTN_MSG_SET_TEXT_SCALE = 98,
};

enum : uint32_t
{
    CTLBTN_NOTIFY_CLICK = 7,
    CTLBTN_NOTIFY_CHECKED = 8,
    CTLBTN_NOTIFY_UNCHECKED = 9,
};

// Image placement modes of the metrics.
enum : uint32_t
{
    CTLBTN_IMAGE_NATURAL = 0,
    CTLBTN_IMAGE_INSET = 1,
    CTLBTN_IMAGE_COVER = 2,
    CTLBTN_IMAGE_FIT = 3,
};

struct CtlBtnCreateParam
{
    const uint16_t* codedText;
};

struct CtlBtnMetrics
{
    float indicatorHeight;
    float indicatorWidth;
    float gap; // between the indicator and the caption
    uint32_t imageMode;
    float insetLeft, insetBottom, insetRight, insetTop;
};

uintptr_t CtlBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void CtlBtnSetCodedText(unsigned frameId, const uint16_t* codedText);
void CtlBtnSetText(unsigned frameId, const char16_t* text);
void CtlBtnSetImage(unsigned frameId, HFrameImageList imageList, unsigned index);
