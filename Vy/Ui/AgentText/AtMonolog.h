// Speech bubbles over agents (AtMonologProc): what an agent says, in a white bubble whose tail
// points at the agent, for a limited time. A bubble is an avoiding label (AtAvoid.h), attached
// 12 above the head. Its text is the decoded text with link mark-up simplified, paragraph marks
// removed, the chat filter applied and, when asked, shortened; the decoded text is kept so that
// a change of the chat filter level filters it again. It fades out over a second once its time
// is up: the record's lifetime, or 1 + 0.075 s a character of the cleaned text from the moment
// it was decoded.
//
// The game view creates a bubble as its child with code 0x2000000 + agent (replacing the agent's
// bubble), depth -8 and an AtMonologCreate record, and destroys it on the end message; the
// frame takes no input. Interface thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"

struct AtMonologCreate
{
    uintptr_t agent;
    const uint16_t* text; // coded
    uintptr_t milliseconds; // 0: from the text
    uintptr_t shorten;
};

constexpr uint32_t AT_MONOLOG_UI_MSG_FILTER_LEVEL = 0x1000013F; // {level}
constexpr unsigned AT_MONOLOG_TEXT_CHILD = 3;
constexpr float AT_MONOLOG_MAX_WIDTH = 256;
constexpr unsigned AT_MONOLOG_SHORT_LIMIT = 31; // longer texts are shortened to 28 and "..."

// Seconds a text stays on screen: 1 + 0.075 a character up to the terminator.
float AtTextDisplaySeconds(const char16_t* text);

// The clean-up, in place on a terminated text: "[name;code]" shows as "[name]" (the first
// bracket that opens no such link ends that scan), "<p>" marks go (the first other "<" ends that
// scan), the chat filter at `filterLevel`, then with `shorten` a text of more than 31 characters
// becomes its first 28 and "...".
void AtMonologClean(TArray<char16_t>* text, unsigned filterLevel, bool shorten);

// The bubble's mesh in a frame rectangle (x0 left, y0 bottom, x1 right, y1 top): six columns
// (the edges, 4 in from each, and the 8-wide tail cell at left + tail) by four rows (the edges,
// 4 below the top, 10 above the bottom), vertex i at row i / 6 and column i % 6, and the 15
// cells as two triangles each.
struct AtMonologVertex
{
    Vec2 position;
    Vec2 uv;
};
constexpr unsigned AT_MONOLOG_VERTICES = 24, AT_MONOLOG_INDICES = 90;
void AtMonologMesh(const Rect& rect, float tail, AtMonologVertex* vertices, uint16_t* indices);
// Where the tail cell starts from the bubble's left edge: the anchor's offset from the label's
// left, kept 4 in from the left and 12 in from the right of the bubble.
float AtMonologTail(float anchorX, float labelX, float labelWidth, float bubbleWidth);

uintptr_t AtMonologProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
