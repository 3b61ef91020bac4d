// The map window: the map of the area the player is in, following the player with an arrow, with
// its layers (area map or static image, flags, markers, observed agents) drawn and fed input in
// list order. The left button drags the view, the right button zooms while dragging, the wheel
// zooms; keys 313 and 314 zoom in and out. The zoom is the game context's, so it survives closing
// and reopening. Embedded in the world map (frame style 0x1000) the view is fixed at zoom 1 and a
// translucent wedge points from the window to the location's pin.
//
// The game view opens it through its window registry ("MapWindow"). Interactive thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <memory>
#include <vector>

class GmMapLayer;
class GmMapViewport;

constexpr uint32_t GM_MAP_WINDOW_STYLE_FIXED = 0x1000;
constexpr uint32_t GM_MAP_KEY_ZOOM_IN = 313;
constexpr uint32_t GM_MAP_KEY_ZOOM_OUT = 314;
constexpr uint32_t GM_MAP_WINDOW_MSG_PIN = 84;       // control message: the pin point (two floats)
constexpr uint32_t GM_MAP_WINDOW_NOTIFY_DROP = 7;     // to the parent: the world point of a drop
constexpr uint32_t GM_MAP_UI_MSG_FIRST = 0x10000000;  // the interface messages the layers get
constexpr uint32_t GM_MAP_UI_MSG_LAST = 0x1000016B;
constexpr float GM_MAP_DRAG_HOLD = 1;                 // seconds the view stays where it was dragged
constexpr float GM_MAP_DRAG_HOLD_OBSERVER = 6;
constexpr float GM_MAP_STATIC_IMAGE_ZOOM = 2.5f;

uintptr_t GmMapWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The window's layers for the game as it stands, appended in draw order: the base (the mission's
// static image, which also sets the viewport's zoom, or else the area map), the flags when the
// player has henchmen to lead or heroes outside an outpost, the markers, and for an observer the
// agents.
void GmMapWindowBuildLayers(GmMapViewport* viewport, std::vector<std::unique_ptr<GmMapLayer>>* layers);

// The wedge from the content rectangle toward the pin: its four points (pin, near corner, the far
// corner on the near side's row, the far corner on the near side's column) and the triangles
// drawn (0, 1 or 2, three indices each).
struct GmMapWedge
{
    Vec2 points[4];
    uint16_t indices[6];
    unsigned triangles;
};
GmMapWedge GmMapWedgeBuild(const Rect& content, Vec2 pin);
