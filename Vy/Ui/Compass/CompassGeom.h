// The compass's geometry: the square it draws in, the disc of the map inside it and the mapping
// between world points and frame points that every part of the compass shares.
//
// The disc has a radius of 0.40625 of the square's side and stands for 4500 world units around
// its centre. A rotation r = (rx, ry) turns the world so that r points up: (0, 1) for a locked
// compass, the camera's horizontal direction otherwise. Frame points are the compass frame's
// client units, y up; the square is the bottom part of the frame, the strip above it holds the
// parts of the command buttons that stick out of the disc.
//
// Pure functions; any thread.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>

constexpr float COMPASS_DISC_RADIUS = 0.40625f;   // of the square's side
constexpr float COMPASS_DRAW_RADIUS = 0.375f;     // strokes and pings beyond it sit on it
constexpr float COMPASS_WORLD_RADIUS = 4500.0f;   // world units the disc stands for
constexpr float COMPASS_DISC_RADIUS_SQ = 0.1650390625f;
constexpr float COMPASS_ASPECT = 1.1f;            // frame height over width
constexpr float COMPASS_KNOT_UNITS = 96.0f;       // world units of one knot step

// Frame size wanted for a proposed size (the frame keeps height = 1.1 x width).
Vec2 CompassMeasure(Vec2 proposed);
// The square {x0, y0, x1, y1} of a frame size.
Rect CompassSquare(Vec2 frameSize);

struct CompassView
{
    Vec2 centre;   // world
    Vec2 rotation; // unit
};

// World point to a frame point of the square; false when it lies beyond `radius` (fractions of
// the side) of the centre. `clamp` puts such a point on that circle in its direction instead.
bool CompassWorldToFrame(const Rect& square, const CompassView& view, Vec2 world, float radius, bool clamp,
                         Vec2* out);
Vec2 CompassFrameToWorld(const Rect& square, const CompassView& view, Vec2 point);
bool CompassInDisc(const Rect& square, Vec2 point);

// A knot: a world point in steps of 96 units, rounded to the nearest; packed for the wire as
// y << 16 | (x & 0xFFFF) in 32 unsigned bits.
struct CompassKnot
{
    int32_t x, y;
};
CompassKnot CompassQuantizeKnot(Vec2 world);
uint32_t CompassPackKnot(CompassKnot knot);
Vec2 CompassKnotWorld(CompassKnot knot);

// The command buttons on the upper rim, in a square of side `side` whose top edge is the frame's
// top (`frameHeight`). Button 0 is the party flag, 1-3 the flags of heroes 1-3; 8 none.
constexpr unsigned COMPASS_NO_BUTTON = 8;
struct CompassZone
{
    unsigned button;
    bool clear;  // the clear button's zone (counts only while some flag is placed)
    bool inRing; // in the ring of the buttons, whatever the angle
};
CompassZone CompassFindButton(float side, float frameHeight, Vec2 point, bool anyFlagPlaced);
// The button's rectangle in frame units (button 4: the clear button).
Rect CompassButtonRect(float side, float frameHeight, unsigned button);

// The image of flag button i (0-3) in the button art (27 images): disabled first, then hovered
// (its own look while its flag is placed or being placed), being placed, placed, plain.
unsigned CompassButtonImage(unsigned i, bool disabled, bool hovered, bool placed, unsigned commandFlag);
// The clear button's image: no flag placed, hovered, plain.
unsigned CompassClearButtonImage(bool anyFlagPlaced, bool hovered);

// Opacity of a marker at a distance r (fractions of the side) from the centre.
uint8_t CompassMarkerAlpha(float r, bool hovered);

// Whether a world point lies in an explored block of the explored grid (`words` of `dims.x` by
// `dims.y` bits, row-major, one bit a block of 32 x 32 world-map texels of 96 units). The point's
// world-map texel is its texel of the map (world rectangle x0 left, y1 top) moved by the corner
// of the map's area on the world map (`area` {x0, y0, x1, y1}); an empty area puts every point at
// its corner. Without a grid (dims.x 0) everything is explored; a block outside the grid, or past
// the words, is not.
bool CompassMarkerExplored(Vec2 world, const Rect& mapWorld, const int32_t area[4], uint32_t dimsX, uint32_t dimsY,
                           const uint32_t* words, unsigned wordCount);
