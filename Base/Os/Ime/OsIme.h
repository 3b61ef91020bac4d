// Input methods: the bridge between the system's input method and the game's own text fields.
//
// The game draws its edit fields, so it also draws what an East Asian input method would show in
// its own windows: the composition (with its clause attributes), the candidate list, the reading
// string and whether the input method is on. This module keeps a copy of the focused field's text
// and selection, lets the input method edit that copy, and hands the results to the interface as
// OsMsg events (OsInput.h) carrying payload blocks; the edit, candidate and reading controls call
// back the operations below.
//
// The system side is an ImeBackend (Platform/Ime): a classic back end reports input-method
// messages that the classic path here turns into events; a text-services back end drives the
// text store and UI-element sink here (OsCtfGetSink) and reports the open state through the
// compartments the store listens to. Both produce the same events and payloads.
//
// Payloads are heap blocks (MemAlloc) on OsMsg.data, freed by the receiver; every field is a
// 32-bit little-endian word:
//   composition: {selStart, selEnd, caret, composing, interim, clauseCount, textBytes,
//                 clauseBytes}, the whole text (UTF-16 with terminator), clauseCount clauses
//                 {start, end, attribute class}
//   candidates:  a zero-filled block of OS_IME_CANDIDATE_PAYLOAD_BYTES: {vertical, total count,
//                 variant flag, selected index or -1, page start, page size, strings copied,
//                 string bytes}, then the page's strings, each zero-terminated UTF-16
//   reading:     {horizontal, character count, cursor or -1, count * 4}, then per character
//                 {UTF-16 unit (16 bits), 0 (16 bits)}
//
// Everything runs on the game window's thread; the state is unlocked.
#pragma once

#include "Base/Os/OsInput.h"

class ImeCtfSink;

enum : uint32_t
{
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};

// Attribute classes of composition clauses.
enum : uint32_t
{
    IME_ATTR_INPUT = 0,
    IME_ATTR_TARGET_CONVERTED = 1,
    IME_ATTR_CONVERTED = 2,
    IME_ATTR_TARGET_NOTCONVERTED = 3,
    IME_ATTR_INPUT_ERROR = 4,
    IME_ATTR_FIXEDCONVERTED = 5,
    IME_ATTR_OTHER = 6,
};

constexpr unsigned OS_IME_CANDIDATE_PAYLOAD_BYTES = 5152;
constexpr unsigned OS_IME_PAYLOAD_HEADER_WORDS = 8;
constexpr unsigned OS_IME_MAX_CLAUSES = 256;
constexpr unsigned OS_IME_MAX_STRING = 255;

uint32_t OsImeLanguageOfLangId(uint16_t langId);

// Life cycle, around the game window. Init picks the mode from the active back end.
void OsImeInit();
void OsImeAttachWindow(uintptr_t window);
void OsImeDetachWindow(uintptr_t window);
void OsImeOnSetFocus(uintptr_t window);
void OsImeOnKillFocus(uintptr_t window);
// 1 while the text-services path is the active one.
int OsImeIsTextServices();

// Commands for the focused field.
void OsImeDisable();
void OsImeEnable();
void OsImeCloseCandidates(uint32_t listIndex);
void OsImeSelectCandidate(uint32_t listIndex, uint32_t candidate);
void OsImeSelectCandidatePage(uint32_t listIndex, uint32_t candidate);
void OsImeCancelComposition();
void OsImeCompleteComposition();
// Text services only: while on, the input method shows its own candidate and reading windows.
void OsImeSetSystemUi(bool on);

// The focused field's state.
void OsImeSetText(const char16_t* text, uint32_t length);
void OsImeSetSelection(uint32_t caret, uint32_t a, uint32_t b);
void OsImeSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Turn the input method's candidate page (a Page Down or Page Up key press).
void OsImeNextPage();
void OsImePrevPage();

// The keys the pump swallows while the input method processes keys: {Ctrl, Shift, virtual key}.
bool OsImeIsHotKey(bool ctrl, bool shift, uint32_t virtualKey);

// The text-services objects the framework calls.
ImeCtfSink* OsCtfGetSink();

void OsImeResetForTests();
