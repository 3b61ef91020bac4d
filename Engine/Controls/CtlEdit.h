// Text entry: the edit (one line, or several with a scroll bar), the auto-complete class stacked
// on it, and the input-method candidate and reading windows it shows.
//
// CtlEditProc keeps a text, a caret and a selection anchor. Every typed, pasted, committed or
// set character goes through a filter by the edit's styles (letters, digits, single blanks
// between words, case), the length is held to a maximum, a password edit shows asterisks and
// copies nothing, and an empty edit may show a decoded hint. It copies, cuts and pastes through
// the OS clipboard, opens the on-screen keyboard when that is enabled, and takes part in
// input-method composition: the composition shows with its clauses, and the candidate list and
// reading string show in child windows (CtlImeCand, CtlImeReading) whose commands go to the
// OS input-method layer. It draws through elements and message 93 to its own top class: 0 the
// background, 1 the caret, 2 + m a run of characters marked m (m 1 or 2), 5 + a a composition
// clause of attribute a (0-6; others are not drawn), 12 the input-method indicator, 13 the
// selection. Indices count 16-bit characters; the caret runs from 0 to the text's length.
// Notifications (wparam 0): 7 text changed, 8 focus gained, 9 focus lost, 10 Enter, 11 Escape,
// 12 Tab. Messages (wparam, lparam):
//   84 (-, uint32_t*) read only          85 (capacity, char16_t*) the text
//   86 (-, uint32_t*) the length         87 (CtlMsgPair* {const uint32_t* marks, count})
//   88 (maximum count with terminator)   89 (read only)    90 (coded hint or null)
//   91 (CtlMsgPair* {caret, anchor})     92 (text)         93 (FrameTextMsg*) draws the text
//   94 (-, CtlEditCapsQuery*) and 95 (-, CtlEditChildProcs*): asked of itself, a skin answers.
//
// CtlEditAutoComplete, stacked on an edit, offers the candidates (message 96) that start with
// the typed text in a popup list under the edit, completes the text inline with the first one
// and walks them with Up and Down.
//
// Interface thread only. Bad indices and forbidden style combinations are assertions.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Array.h"

// ---- Edit -------------------------------------------------------------------------------------

constexpr uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;
constexpr uint32_t CTL_EDIT_STYLE_LOWER = 0x4000;
constexpr uint32_t CTL_EDIT_STYLE_UPPER = 0x8000;
constexpr uint32_t CTL_EDIT_STYLE_CAPITALIZE = 0xC000;
constexpr uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
constexpr uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
constexpr uint32_t CTL_EDIT_STYLE_NO_SCROLL_BAR = 0x40000;
constexpr uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
constexpr uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;
constexpr uint32_t CTL_EDIT_STYLE_NO_LINE_FEED = 0x200000;
constexpr uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
constexpr uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
constexpr uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
constexpr uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;
constexpr uint32_t CTL_EDIT_STYLE_CASE_MASK = 0xC000;

// Child codes of the edit.
enum : uint32_t
{
    CTL_EDIT_CHILD_SCROLL = 0,
    CTL_EDIT_CHILD_CANDIDATES = 1,
    CTL_EDIT_CHILD_READING = 2,
    CTL_EDIT_CHILD_CAPS = 3,
};

enum : uint32_t
{
    CTL_EDIT_NOTIFY_CHANGED = 7,
    CTL_EDIT_NOTIFY_FOCUS = 8,
    CTL_EDIT_NOTIFY_BLUR = 9,
    CTL_EDIT_NOTIFY_ENTER = 10,
    CTL_EDIT_NOTIFY_ESCAPE = 11,
    CTL_EDIT_NOTIFY_TAB = 12,
};

constexpr uint32_t CTL_EDIT_DEFAULT_MAX_COUNT = 65535;

// Message 94: the Caps Lock indicator's coded text (null: none) and a class to stack on it.
struct CtlEditCapsQuery
{
    const uint16_t* coded;
    FrameProc proc;
};

// Message 95: the procedures of the children, preset to the defaults.
struct CtlEditChildProcs
{
    FrameProc candidates;
    FrameProc reading;
    FrameProc scroll;
};

uintptr_t CtlEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The text into a buffer of `chars` characters, cut with its terminator within them.
void CtlEditGetText(unsigned frameId, char16_t* text, unsigned chars);
void CtlEditSetText(unsigned frameId, const char16_t* text);
// The on-screen keyboard for every edit of the process (set once at interface start).
void CtlEditSetKeyboardEnabled(bool enabled);

// ---- Auto-complete ----------------------------------------------------------------------------

constexpr uint32_t CTL_EDIT_AUTOCOMPLETE_STYLE_ALWAYS = 0x4000000; // open even when empty
constexpr uint32_t CTL_EDIT_CHILD_CANDIDATE_LIST = 0;

// Message 97 to its own top class, preset: the popup's procedures and placement.
struct CtlEditAutoCompleteMetrics
{
    FrameProc itemProc;
    FrameProc popupProc;
    float xOffset;
    float widthExtra;
    float offsetAbove;
    float offsetBelow;
    float maxHeight;
};

// Message 96: wparam -> a TArray<char16_t> of the candidates, zero-terminated strings one after
// another (an empty one ends them).
uintptr_t CtlEditAutoComplete(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Input-method windows ---------------------------------------------------------------------

constexpr uint32_t CTL_IME_CHILD_NEXT = 0;
constexpr uint32_t CTL_IME_CHILD_PREV = 1;
constexpr uint32_t CHILD_CANDIDATE_FIRST = 2;
constexpr uint32_t CHILD_CANDIDATE_TERM = 12;
constexpr uint32_t CTL_IME_CHILD_SCROLL = 13;
constexpr uint32_t CTL_IME_CHILD_COUNTER = 14;
constexpr uint32_t CTL_IME_PAGE_MAX = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;
constexpr uint32_t CTL_IME_READING_MAX = 20;

// wparam of the candidate window's message 84 (the OS layer's candidate record).
struct CtlImeCandidates
{
    uint32_t vertical;
    uint32_t total;
    uint32_t firstNumber;
    uint32_t selected; // absolute index, 0xFFFFFFFF none
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t curPageSize; // items on this page
    uint32_t stringBytes;
    const void* strings; // zero-terminated UTF-16 strings one after another
};

// The candidate window's message 85 to itself, preset.
struct CtlImeCandMetrics
{
    FrameProc nextProc;
    FrameProc prevProc;
    FrameProc candidateProc;
    FrameProc scrollProc;
    FrameProc counterProc;
    float gapPrev;
    float gapScroll;
    float gapCounter;
    float numberWidthHorizontal;
    float minWidthVertical;
    float numberWidthVertical;
};

// wparam of the reading window's message 84.
struct CtlImeReadingRecord
{
    uint32_t horizontal;
    uint32_t count; // more than CTL_IME_READING_MAX are cut
    uint32_t highlighted;
    uint32_t unused;
    const char16_t* strings; // zero-terminated, one after another
};

uintptr_t CtlImeCand(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlImeReading(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
