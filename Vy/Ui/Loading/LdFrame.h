// The loading screen: it covers the screen from the start of a travel until the game view takes
// over, showing the destination's background art (by the mission's region), its name, a progress
// bar with a status line and the number of files still to come. The Game frame creates it as its
// child 0 with the three words of the travel-started message and tells it with control message 84
// that loading finished; it then fades out over 1.5 s and goes with the next stage change.
//
// While it lives it holds the windowed frame-rate metric at 60, tracks the downloads (which it
// starts afresh: requests before it are cancelled) and lets every click through. Its texts change
// at most ten times a second and only when the tracker reports a new value.
//
// The picture of the map already loaded (a travel within one map) and the game server's address
// line need the map's overview camera and the mission client's server address, which this build
// does not have: the art table is always used and the address line stays hidden.
//
// Interface thread only; one loading screen at a time (a second is an assertion).
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    LD_MSG_LOAD_FINISHED = 84,
    LD_CHILD_BANNER = 0,
    LD_CHILD_SERVER_IP = 1,
    LD_CHILD_PROGRESS = 2,
    LD_CHILD_MISSION = 3,
    LD_CHILD_STATUS = 4,
    LD_CHILD_FILES = 5,
    LD_CHILD_BACKGROUND = 6,
    LD_CHILD_BAR_ART = 8,
};

// The create parameter: the three words of UI message 0x10000111.
struct LdFrameParam
{
    uint32_t mission;
    uint32_t sameMap;
    uint32_t track;
};

// The status line: a text id and its number parameters.
struct LdStatusText
{
    uint32_t text;
    uint32_t params[3];
    unsigned count;
};

uintptr_t LdFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The background art of a mission region (1-26; any other: row 0).
uint32_t LdGetBackgroundArt(uint32_t region);
// The status line of a download phase with the bytes received and the rate in bytes a second;
// text 0 for a phase the tracker does not give.
LdStatusText LdGetStatusText(uint32_t phase, uint32_t bytes, uint32_t rate);
