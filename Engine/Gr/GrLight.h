// Lights and light zones. Directional and point lights belong to zones; a model is lit by the
// lights of its zone (or of the current zone) and, unless its zone is exclusive, by those of the
// default zone. A zone may hold its ranged point lights in a spatial partition so that a part
// only considers the lights near it.
//
// Back ends hold 32 light slots per device. Lights take slots on demand while model drawing
// batches parts, least recently used first, and each placement queues DDI_CMD_SET_LIGHT on that
// device; each device has its own slot table, so a light placed on one device is still sent to
// another. A device forgets its slots at every flush (and so at every present and render-target
// change). Engine thread only; misuse asserts.
#pragma once

#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Handle.h"

#include <limits>

enum : uint32_t
{
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_POINT = 1,
    GR_LIGHTTYPES = 2,
    GR_LIGHTZONE_EXCLUSIVE = 1,
    GR_LIGHT_SLOTS = 32,
};

constexpr float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

class CGrLightZone;

// Colours are three bytes; each component is byte * intensity / 255.
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t* color, float intensity);
// In the default zone, created (and made current when none is) on first use.
HGrLight GrLightCreate(uint32_t type, const uint8_t* color, float intensity);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const uint8_t* color, float intensity);
void GrLightSetSecondaryColor(HGrLight light, const uint8_t* color, float intensity);
// Point lights only.
void GrLightSetRange(HGrLight light, float nearDist, float farDist);
void GrLightSetPosition(HGrLight light, const Vec3* position, int transform);
// Directional lights only; stored normalised.
void GrLightSetDirection(HGrLight light, const Vec3* direction, int transform);

HGrLightZone GrLightZoneCreate(uint32_t flags);
void GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();
// A new partition over the world rectangle for the zone (null: the default zone); its ranged
// point lights move into it.
void GrLightZoneSetPartition(HGrLightZone zone, const Rect* world, unsigned tilesPerChunk);

// ---- Inside the core -------------------------------------------------------------------------

CGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone); // asserts "zonePtr"
CGrLightZone* IGrLightZoneGetCurrent();
void IGrLightZoneAddRef(CGrLightZone* zone);
void IGrLightZoneRelease(CGrLightZone* zone);
// Gives every light that reaches the bound a slot on the device, setting its bit in *lightMask
// and *batchMask; 0 when the slots ran out (the part must start a new batch).
int IGrLightCollect(uint32_t device, CGrLightZone* zone, const GrBound* bound, uint32_t* lightMask,
                    uint32_t* batchMask);
// The device forgets which light holds which slot.
void IGrLightResetSlots(uint32_t device);
// The device is gone.
void IGrLightDeviceDestroy(uint32_t device);
// Adds the frame's largest per-zone light count to GR_COUNTER_LIGHTS and restarts it.
void IGrLightReportStats();

// Tests: what a light holds (colours after intensity; direction normalised, or position).
struct GrLightInfoForTests
{
    uint32_t type;
    float color[3];
    float secondaryColor[3];
    Vec3 directionOrPosition;
    const CGrLightZone* zone;
};
void GrLightGetInfoForTests(HGrLight light, GrLightInfoForTests* info);

// Default and current zone, slot tables and statistics back to the start (tests).
void GrLightResetForTests();
