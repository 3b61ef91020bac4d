// Two small controls the pregame and the game view place in a corner.
//
// The network indicator (UiNetIndicatorProc, 16 x 16): while the indicator is enabled
// (UiNetIndicatorEnable) and downloads run, an icon (art 8976) shows, until no new bytes arrived
// for 3 s and the download layer is idle; the first indicator that sees downloads starts the
// download tracker and the icon's hiding stops it. Its tooltip, rebuilt every second and on every change, names
// the frame rate, the ping to the game server (last and average), the game server's address and
// the amount downloaded; a cell of the latency level (the last ping: below 250 ms good, below
// 750 ms medium, else bad; none without a ping) is drawn over it.
//
// The clock (UiClockProc): the local time, the game time or nothing, as numeric preference 40
// says (1, 2, other), in text style 11 with text effects 24; it refreshes every second and at once
// when the preference changes.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_NET_LATENCY_GOOD = 0,
    UI_NET_LATENCY_MEDIUM = 1,
    UI_NET_LATENCY_BAD = 2,
    UI_NET_LATENCY_NONE = 3,
};
constexpr unsigned UI_PREF_VALUE_CLOCK = 40;

uint32_t UiNetLatencyLevel(uint32_t lastMs, uint32_t averageMs);
// The line of the amount downloaded: text 47336 with kilobytes below 1000, else text 47337 with
// megabytes and their tenth; 0 when nothing was downloaded.
uint32_t UiNetDownloadText(uint32_t bytes, uint32_t* whole, uint32_t* tenth);

uintptr_t UiNetIndicatorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
void UiNetIndicatorEnable(bool enable);
uintptr_t UiClockProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// What the indicator reads of the download layer and the game client; tests set their own (null:
// the real ones).
struct UiNetIndicatorSources
{
    int (*isBusy)();
    void (*trackStart)();
    void (*trackStop)();
    uint32_t (*trackedBytes)();
    void (*getPing)(uint32_t* last, uint32_t* average);
};
void UiNetIndicatorSetSources(const UiNetIndicatorSources* sources);
