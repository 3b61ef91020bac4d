// Ground decals: map overlays that live a while on the ground, each driven by its age through the
// timing of its class: hidden until it shows, an alpha ramp up and one down, a scale ramp, and
// removal at the end of its lifetime. Class 0 lives 180 s (in over 1 s, out from 160 s), class 1
// 30 s at half alpha (out from 20 s).
//
// AvDecalAdd hands a decal its overlay (the decal keeps a reference of its own, closed when it is
// removed) with the flags of the ramps it runs; AvDecalUpdate ages every decal once per frame
// (O(decals)). AvDecalInitialize and AvDecalShutdown run with the agent view's start and end on a
// map, which must be current while decals live. A class index of 2 or more is an assertion
// ("ptr->decalClass < arrsize(s_decalClass)"). Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr unsigned AV_DECAL_CLASSES = 2;

enum : uint32_t
{
    AV_DECAL_FLAG_NOT_SHOWN = 0x1,
    AV_DECAL_FLAG_FADE_IN = 0x2,
    AV_DECAL_FLAG_FADE_OUT = 0x4,
    AV_DECAL_FLAG_SCALE = 0x8,
};

void AvDecalInitialize();
void AvDecalShutdown();
void AvDecalUpdate(float seconds);
// The overlay takes the class's colour; one not yet shown is hidden, one fading in starts at
// alpha 0.
void AvDecalAdd(uint32_t decalClass, HMapOverlay overlay, uint32_t flags);
unsigned AvDecalGetCount();
