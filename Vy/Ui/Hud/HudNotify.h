// Three small frames of the game view: the notification box (GmNotifyTextProc), which shows one
// message for a time that grows with its length, the colour overlay (GmColorOverlayProc), one
// solid colour over its whole rect, and the performance overlay (GmPerfProc, made only with the
// "perf" flag), which writes the render and network figures once a second and feeds the sound
// layer's load to a performance graph every frame. All performance overlays share the graph and
// the one-second timer, made with the first and released with the last.
//
// The notification box, the unlock blurb and the hint window share the reading-time rule: one
// second plus 0.075 s a character. Once its text is decoded the box asks its parent with
// notification GM_HUD_NOTIFY_READY (lparam -> a uint32_t answer word, as a frame queue answers
// whether the item is active); a non-zero answer starts
// it, otherwise it stays invisible until the parent sends GM_HUD_MSG_START. It notifies
// GM_HUD_NOTIFY_DONE when its time has run out; GM_HUD_MSG_END fades it out at once.
//
// Interface thread only. A missing or empty text and a colour overlay without its colour assert.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"

enum : uint32_t
{
    GM_HUD_MSG_START = 84,
    GM_HUD_MSG_END = 85, // lparam -> uint32_t answer word, set to 0 (may be 0)
    GM_HUD_NOTIFY_DONE = 8,
    GM_HUD_NOTIFY_READY = 11,
    GM_HUD_TIMER_SHOW = 0,
};

constexpr float GM_NOTIFY_MIN_SECONDS = 4;

// 1 + 0.075 s a character.
float GmHudReadingSeconds(unsigned characters);
// How long a notification box of that many characters stays: max(4, reading time + 1).
float GmNotifyShowSeconds(unsigned characters);

uintptr_t GmNotifyTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: the address of the ARGB colour.
uintptr_t GmColorOverlayProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t
{
    GM_PERF_TEXT = 1115, // {1: triangles of the last frame, 2: frames of the last second, 3: bytes a second}
};
constexpr unsigned GM_PERF_SERIES = 5;

uintptr_t GmPerfProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Writes the figures into every performance overlay (the shared timer's work).
void GmPerfUpdateText();
// The sound layer's statistics as the graph takes them: the memory (the fourth) in mebibytes.
void GmPerfSoundSamples(const uint32_t stats[GM_PERF_SERIES], float samples[GM_PERF_SERIES]);
// The shared graph (null while no performance overlay lives).
HGrPerfGraph GmPerfGetGraph();
// The figures a performance overlay shows (null for another frame).
const char16_t* GmPerfGetText(unsigned frame);
