// The world map's information panel for a picked location: its name, thumbnail, description
// (with the owning alliance for alliance-controlled locations), a district picker, Travel and
// Cancel; for a port location the ports of other worlds, the chosen one the destination. A
// translucent wedge points from the panel towards the location's pin. Travel and a double click
// on a port notify the parent (7), which reads the destination with control message 84.
//
// Forms: "GmMapInfo-GuildHall" for a guild hall (no district picker), "GmMapInfo-UsingPortList"
// for a port location, "GmMapInfo" otherwise. Create parameter: a GmMapInfoCreate. Interactive
// thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct GmMapInfoCreate
{
    uint32_t mission;
    float pinX, pinY; // in the parent frame
};

struct GmMapTravelDestination
{
    uint32_t language;
    int32_t district;
    uint32_t mission;
    int32_t territory;
};

enum : uint32_t
{
    GM_MAP_INFO_CHILD_BORDER = 0,
    GM_MAP_INFO_CHILD_CANCEL = 1,
    GM_MAP_INFO_CHILD_TRAVEL = 2,
    GM_MAP_INFO_CHILD_DISTRICT = 3,
    GM_MAP_INFO_CHILD_GAP_PORTS = 4,
    GM_MAP_INFO_CHILD_PORTS = 5,
    GM_MAP_INFO_CHILD_THUMB = 6,
    GM_MAP_INFO_CHILD_TABARD = 7,
    GM_MAP_INFO_CHILD_DESC = 8,
    GM_MAP_INFO_CHILD_PORTS_CAPTION = 9,
    GM_MAP_INFO_CHILD_TITLE = 10,
    GM_MAP_INFO_MSG_DESTINATION = 84, // wparam GmMapTravelDestination* (out)
    GM_MAP_INFO_NOTIFY_TRAVEL = 7,
};

constexpr uint32_t GM_MAP_INFO_WEDGE_COLOUR = 0x60000000;

// The wedge from the pin to the panel's inner rectangle (the frame's outer rectangle moved in 5
// on the left, 4 at the bottom and right, and out 3 at the top: lopsided against that rectangle,
// but the window skin's art reaches 3, 5, 3 and 12 beyond it, so the corners lie 7 to 9 inside
// the art): vertex 0 the pin, 1 the near corner, 2 the far x at the near y, 3 the near x at the
// far y. Triangle (0, 2, 1) when the pin lies above or below the inner rectangle, (0, 1, 3) when
// it lies right or left of it; none for a pin inside.
struct GmMapInfoWedge
{
    Vec2 vertices[4];
    uint16_t indices[6];
    unsigned indexCount;
};
GmMapInfoWedge GmMapInfoWedgeOf(const Rect& content, Vec2 pin);

uintptr_t GmMapInfoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
