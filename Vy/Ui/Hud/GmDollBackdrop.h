// The doll backdrop: the textured ring the character doll draws behind its character, whose
// four colour channels (0..255 each) follow goals through a critically damped smoothing step
// (smoothing time 1 s while it is built, 0.25 s after). Kind 0 draws with a three-layer
// material; any other kind tries the three-pass effect material first and falls back to the
// three-layer one when the device refuses it (or there is no device).
//
// The doll owns it: it sets the goals (GmDollBackdropSetTint), steps it once per render with the
// frame time and draws its model. Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t GM_DOLL_BACKDROP_ART_1 = 122669;
constexpr uint32_t GM_DOLL_BACKDROP_ART_2 = 122670;
constexpr float GM_DOLL_BACKDROP_RADIUS = 184.36874f;
constexpr float GM_DOLL_BACKDROP_HALF_HEIGHT = 131.26253f;
constexpr unsigned GM_DOLL_BACKDROP_RINGS = 32;

struct GmDollBackdrop
{
    float smoothTime;
    float channels[4];
    float goals[4];
    float velocities[4];
    HGrModel model;
    float alpha;
    float phase;
    uint32_t kind;
    uint32_t sortOrder; // of the material the model was built with (0 effect, 1 layers)
};

GmDollBackdrop* GmDollBackdropCreate(uint32_t kind);
void GmDollBackdropDestroy(GmDollBackdrop* backdrop);
// One smoothing step of the four channels over dt seconds.
void GmDollBackdropStep(GmDollBackdrop* backdrop, float dt);
// The goals become the four bytes; with `immediate` the channels too (and stop moving).
void GmDollBackdropSetTint(GmDollBackdrop* backdrop, const uint8_t tint[4], bool immediate);
// Smoothing without a backdrop: one channel, in single precision.
void GmDollBackdropSmooth(float smoothTime, float goal, float dt, float* current, float* velocity);
