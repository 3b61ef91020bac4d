// Post-processing internals shared by the manager and the passes.
#pragma once

#include "Engine/Services/PostProc/PostProc.h"

// Flags of the pass materials and of pass draws.
constexpr uint32_t POST_PASS_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t POST_PASS_DRAW_FLAGS = 1;

// Pass-cache slots.
enum : unsigned
{
    POST_SLOT_COMPOSITE = 0,
    POST_SLOT_DISTORTION = 1,
    POST_SLOT_BLUR1 = 2,
    POST_SLOT_BLUR2 = 3,
    POST_SLOT_COPY = 6,
    POST_SLOT_DOWNSAMPLE = 8,
    POST_SLOT_BLOOM_UP = 9,
    POST_SLOT_FXAA = 10,
    POST_SLOT_MOTION_BLUR = 12,
    POST_SLOT_TRANSFER = 14,
    POST_SLOT_SSAO = 15,
    POST_SLOTS = 16,
};

// ORs the mask into the surfaces to make, clears the failed flag and makes them.
int IPostProcCreateSurfaces(uint32_t mask);
// Binds a pass's destination surface (the back buffer with its depth for 0).
void IPostProcBindDest(uint32_t dest);
// The copy pass between two surfaces (not from the back buffer).
void IPostProcCopyPass(uint32_t source, uint32_t dest);

// Releases the pass models, their geosets and the constant ids' registration state.
void IPostProcReleasePassCache();
void IPostProcReleaseSurfaces();
// Resets the surface table to its start (tests).
void IPostProcResetSurfacesForTests();
