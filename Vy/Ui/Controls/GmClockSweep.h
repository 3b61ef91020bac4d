// The clock sweep's geometry: the darkened wedge over an icon while something counts down, as a
// fan of triangles from the rectangle's centre covering the part swept from the current angle
// (elapsed / total of a turn, starting at the bottom middle) round to the start, through the right,
// top and left edges. At elapsed 0 the fan covers the whole rectangle.
//
// The fan's edge points are corners only for a square: a rectangle that is not square is logged
// and gets no geometry rather than a wrong wedge. Pure apart from that log line; any thread.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <vector>

// {left, top, right, bottom} with right >= left and bottom >= top.
struct GmClockRect
{
    float left, top, right, bottom;
};

// The triangles (three points each) for elapsed of total seconds; false, leaving the points as
// they were, once the angle has reached a whole turn or for a rectangle that is not square.
bool GmClockSweepBuild(const GmClockRect& rect, float elapsed, float total,
                       std::vector<Vec3>* points);
