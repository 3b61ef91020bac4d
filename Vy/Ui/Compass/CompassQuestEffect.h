// The flash over a newly announced quest objective (CompassQuestEffectProc): for one second two
// orange rings turning in opposite directions grow to the create parameter's scale and shrink
// again; then the frame destroys itself. It never takes the mouse. The compass makes it as its
// child over the quest star; its create parameter points to the scale (a float).
//
// Interface thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Ui/Ui.h"

constexpr uint32_t COMPASS_QUEST_EFFECT_ART = 111831;
constexpr float COMPASS_QUEST_EFFECT_SECONDS = 1.0f;

// The animation without a frame.
struct CompassQuestEffect
{
    float scale = 65;
    UiSpring size = {0.5f, 0.0001f, 0, 0};
    float elapsed = 0;
    // What the last step gives the rings: ARGB colour, and each ring's half size and turn
    // (radians, counter-clockwise in the frame).
    uint32_t colour = 0;
    float halfSize[2] = {0, 0};
    float turn[2] = {0, 0};

    void Step(float seconds);
    bool Done() const { return elapsed > COMPASS_QUEST_EFFECT_SECONDS; }
    // The ring's four corners about a centre: (-1, -1), (1, -1), (-1, 1), (1, 1) scaled and turned.
    void Corners(unsigned ring, Vec2 centre, Vec2 out[4]) const;
};

uintptr_t CompassQuestEffectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
