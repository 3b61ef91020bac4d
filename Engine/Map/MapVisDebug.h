// The visibility debug view (map preference 0): a 256 x 256 picture of the window's terrain
// types with hidden cells dimmed, on a quad in the screen's corner, and the height boxes of the
// cells near the camera as lines (green seen, red hidden, blue the camera's cell). Debug only.
//
// One thread: the map's; graphics handles are made on first use and kept until
// MapVisDebugFree.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"

constexpr unsigned DEBUG_CX = 256;
constexpr unsigned DEBUG_CY = 256;

void MapVisDebugDraw();
// The world-space lines (before the frustum update) and the screen quad (bound to its own
// screen frustum, after it).
void MapVisDebugCollectLines(TArray<HGrModel>* models);
void MapVisDebugCollectQuad(TArray<HGrModel>* models);
void MapVisDebugFree();
// The last picture drawn (tests).
const uint16_t* MapVisDebugGetImage();
