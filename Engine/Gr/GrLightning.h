// Lightning: dynamic geometry of short-lived bolts between sources and targets. Each source fires
// at its own period; a bolt runs from a random point of the source's shape to a random point of
// one of the targets it may strike, lives a random time and is drawn as a jagged ribbon facing
// the camera (interior points displaced by midpoint subdivision). Every so often all live bolts
// flicker. Random numbers come from the effects' generator (GrEffectRand.h). A source and a
// target at the same point make no bolt.
#pragma once

#include "Engine/Gr/GrEffectRand.h"

#include "Base/Rtl/Handles.h"

constexpr uint32_t GR_LIGHTNING_BOLT_OFFSET = 0x1;

enum : uint32_t
{
    GR_LIGHTNING_SHAPE_DISC = 0,
    GR_LIGHTNING_SHAPE_HEMISPHERE = 1,
    GR_LIGHTNING_SHAPE_SPHERE = 2,
};

HGrLightning GrLightningCreate(unsigned transformIndex, const GrRange* lifetime, float flickerRate,
                               unsigned numSegments, float scrollRate, float textureLength,
                               float width, float amplitude, unsigned flags);
unsigned GrLightningAddSource(HGrLightning lightning, unsigned shape, float period,
                              const GrRange* size, const Vec3* position, unsigned targetBits);
unsigned GrLightningAddTarget(HGrLightning lightning, unsigned shape, const GrRange* size,
                              const Vec3* position);
void GrLightningSetSource(HGrLightning lightning, unsigned index, unsigned shape, float period,
                          const GrRange* size, const Vec3* position, unsigned targetBits);
void GrLightningSetTarget(HGrLightning lightning, unsigned index, unsigned shape,
                          const GrRange* size, const Vec3* position);
// Non-zero while bolts are alive.
int GrLightningUpdate(HGrLightning lightning, float dt, unsigned sourceMask, unsigned targetMask);
void GrLightningSetColorRamp(HGrLightning lightning, unsigned count, const float* times,
                             const uint32_t* colors);
unsigned GrLightningGetBoltCount(HGrLightning lightning);
