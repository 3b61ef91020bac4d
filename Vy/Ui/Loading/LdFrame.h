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
// A travel within the map already loaded (the same-map word) shows that map drawn from its
// mission camera, read back from the screen, when the device can draw into textures; mission 855
// and every other travel show the art of the destination's region. The game server's address
// (gray, at most 32 characters) appears once the mission client knows it.
//
// Interface thread only; one loading screen at a time (a second is an assertion).
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <vector>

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
// Whether the background is the picture of the loaded map: not for mission 855, only for a travel
// within the same map while a map is loaded (without one, logged), on a device with the render
// target capability.
bool LdUsesMapPicture(uint32_t mission, bool sameMap, bool mapCreated, uint32_t deviceCaps);
// The size of the map picture's texture for a screen: the largest powers of two not above the
// screen's sides or 1024.
Coord2u LdPictureDims(Coord2u screen);
// The map picture's texels from the screen read back as ARGB8888, rows as read: resampled to
// LdPictureDims(screen), which it returns.
Coord2u LdPictureFromScreen(const uint32_t* shot, Coord2u screen, std::vector<uint32_t>* texels);
constexpr unsigned LD_ADDRESS_CHARS = 32;
// The status line of a download phase with the bytes received and the rate in bytes a second;
// text 0 for a phase the tracker does not give.
LdStatusText LdGetStatusText(uint32_t phase, uint32_t bytes, uint32_t rate);
