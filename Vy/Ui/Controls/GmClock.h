// The clock sweep of recharging skills: a translucent dark sector over a rect that shrinks
// clockwise from twelve o'clock as the time passes, gone when the time is up.
//
// The caller keeps the state, makes its model once over a rect (the model is the caller's to
// add to content and is updated in place), sets the progress of a total and advances it by the
// elapsed seconds each tick. GmClockShadow says which part of the turn is still dark.
//
// Interface thread only (it makes graphics handles).
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

struct GmClockState
{
    float progress; // seconds elapsed
    float total;    // seconds of the whole sweep
    Rect rect;
    HGrModel model;
    HGrMaterial material;
    unsigned drawnStep; // the shadow step the model shows
};

constexpr unsigned GM_CLOCK_STEPS = 120; // the sweep's resolution over a turn
constexpr uint32_t GM_CLOCK_SHADOW_COLOR = 0xA0000000;

void GmClockInit(GmClockState* state);
// The model over the rect (the state's; do not close it).
HGrModel GmClockMakeModel(GmClockState* state, const Rect& rect);
void GmClockSet(GmClockState* state, float progress, float total);
// Adds the elapsed time; false once the sweep is finished.
bool GmClockAdvance(GmClockState* state, float elapsed);
void GmClockRelease(GmClockState* state);

// The dark fraction of the turn (1 at the start, 0 when done; 0 for a total of 0).
float GmClockShadow(const GmClockState& state);
// The outline of the dark sector of a fraction over a rect: the centre, then points on the
// rect's border clockwise from twelve o'clock to the fraction's angle with the corners between.
// Returns the point count (at most 7 for the corners and ends, plus the centre).
unsigned GmClockSectorPoints(const Rect& rect, float fraction, Vec2 points[8]);
