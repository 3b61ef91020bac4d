// The clock sweep of recharging skills: a translucent dark wedge over a square rect that shrinks
// clockwise from twelve o'clock as the time passes (the fan of GmClockSweep.h), its last sliver
// left in place once the time is up.
//
// The caller keeps the state, gives it its rect once, sets the progress of a total and advances
// it by the elapsed seconds each tick, and asks for the model when it draws (the model is the
// caller's to add to content). The model and its one dynamic geometry are made at that first
// request; after that each move of the time rewrites the same geometry's vertices in place (white
// vertex colours, the shadow coming from the material), so a clock that is set and ticked but not
// drawn costs no geometry; every clock shares one shadow material. A rect that is not square gets
// no wedge.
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
    HGrDynaset geometry; // the model's one part, rewritten in place
    HGrModel model;
    unsigned triangles; // the wedge's triangles the model shows (0: none yet)
};

constexpr uint32_t GM_CLOCK_SHADOW_COLOR = 0xA0000000;
constexpr uint32_t GM_CLOCK_VERTEX_COLOR = 0xFFFFFFFF;

void GmClockInit(GmClockState* state);
// The rect the wedge covers.
void GmClockSetRect(GmClockState* state, const Rect& rect);
// The model with the wedge of the current time (the state's; do not close it): made at the first
// call and updated in place after.
HGrModel GmClockModel(GmClockState* state);
// Progress and total come from the game's timers: a progress beyond the total (or not a number) is
// refused, logged and leaves the clock as it was (false); a negative progress counts as 0.
bool GmClockSet(GmClockState* state, float progress, float total);
// Adds the elapsed time; false once the sweep is finished.
bool GmClockAdvance(GmClockState* state, float elapsed);
void GmClockRelease(GmClockState* state);
