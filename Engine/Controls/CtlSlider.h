// Sliders and progress bars.
//
// CtlSlider picks an integer in [min, max] by a thumb dragged along a track (horizontal, or
// vertical with CTL_SLIDER_STYLE_VERTICAL and min at the bottom), a press on the track that
// walks the thumb one integer at a time toward the press (at once, after 0.25 s, then every
// 1 / (max - min) s), or the arrow keys. The thumb model moves by whole integers. It tells its
// parent 7 on a left press, 8 (wparam the integer) whenever the user changes the integer, and 9
// (wparam the integer) on the release. A range with min = max holds the one value min. Its track
// (element 1, layer 4) and thumb (element 2, layer 5) go to its own top class; a skin answers
// message 87 with CtlSliderMetrics.
//
// CtlProgress shows a value against a maximum as a filled bar (element 1, layer 4; a bar taller
// than wide fills upward), with an optional text: its own coded text, or "%u%%" (the whole
// percentage, "0%" for a maximum of 0) or "%u / %u" by style. It can move its value at a rate of
// units a second until it reaches 0 or the maximum, then tells its parent 7. The products of
// value and percentage are worked out in 64 bits.
//
// Interface thread only; nothing is locked. Null out pointers are assertions.
#pragma once

#include "Engine/Controls/Ctl.h"

// ---- Slider -----------------------------------------------------------------------------------

constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;

// The create parameter (null: {0, 0}) and wparam of message 84.
struct CtlSliderRange
{
    int32_t min;
    int32_t max;
};

// Message 87, sent to itself: zeroed, answered {4, 16, 8} by the slider itself.
struct CtlSliderMetrics
{
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

// Messages: 84 set the range (wparam -> CtlSliderRange); 85 set the integer without notifying;
// 86 the integer through wparam (an int32_t); 87 the metrics through lparam.
uintptr_t CtlSlider(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Progress bar -----------------------------------------------------------------------------

constexpr uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000;
constexpr uint32_t CTL_PROGRESS_STYLE_VALUE_MAX = 0x4000;
constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;

// wparam of message 92, which the bar sends to itself to draw: the content request's layers and
// client rect, the value, the maximum and the text (null: none).
struct CtlProgressDraw
{
    uint32_t layers;
    Rect rect;
    uint32_t value;
    uint32_t max;
    const char16_t* text;
};

// Messages: 84 the value and 85 the maximum through lparam; 86 set the value; 87 set the rate
// (wparam -> float, units a second, signed); 88 set the maximum; 89 set the value to
// max x wparam / 100; 90 set the coded text (null clears; not with an automatic text). Sent to
// itself: 91 draw a text record (FrameTextMsg), 92 draw (CtlProgressDraw), 93 invalidate (bits
// 1 and 2 the bar, 4 the text).
uintptr_t CtlProgress(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uint32_t CtlProgressGetMax(unsigned frameId);
uintptr_t CtlProgressSetRate(unsigned frameId, float rate);
// True when the rect is narrower than it is tall (asserts "MathRectIsValid(rect)").
bool CtlProgressRectIsVertical(const Rect& rect);
// A vertical rect as the horizontal one a skin draws into: {left, bottom, right, top} becomes
// {bottom, -right, top, -left}.
void CtlProgressRectRotate(Rect* rect);
// Turns models built for the rotated rect back upright.
void CtlProgressRotateModels(unsigned count, const HGrModel* models);
