// Projectiles: arrows, spells and thrown weapons flying as a model on a ballistic arc from a
// launch point to an aim point, planned over the terrain between them.
//
// A projectile is fire and forget: AvProjCreate plans the arc and starts the model's flight
// sequence; every frame AvProjUpdateAll moves and draws it; at the end of its flight time it
// plays the model's impact sound (keyed sound 0) where it lands, unless it arrives more than a
// second late, and frees itself. z points down. The arc starts with a gravity of 720 units/s²
// and is raised (up to 7200) where the ground between the ends would stand above it, so that the
// arc passes over each such profile point in turn; flights of 0.25 s or less ignore the ground
// between. Creation answers null (nothing flies) for a zero flight time, a model file not yet
// preloaded, an infinite point, a horizontal distance below 12 or above 5000, no terrain, or an arc
// that cannot be planned (gravity above 7200, a vertical start speed above 5000).
//
// Records are recycled through a spare list. Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr float AV_PROJ_GRAVITY = 720;
constexpr float AV_PROJ_MAX_GRAVITY = 7200;
constexpr float AV_PROJ_MAX_VZ0 = 5000;
constexpr float AV_PROJ_MIN_DISTANCE = 12;
constexpr float AV_PROJ_MAX_DISTANCE = 5000;
constexpr float AV_PROJ_GROUND_TIME = 0.25f; // longer flights plan over the ground between
constexpr float AV_PROJ_MAX_FLIGHT = 3600;   // seconds; the views fly no shot of a longer (or no) flight
constexpr uint32_t AV_PROJ_FLIGHT_SEQUENCE = 0xF60D3909;

enum : uint32_t
{
    AV_PROJ_FLAG_BACKWARDS = 0x1, // the model flies with its forward axis reversed
};

struct Projectile
{
    HModel model;
    Vec3 start, end;
    float flightTime;
    float vx, vy, vz0;
    uint32_t flags;
    float elapsed;
    float gravity;
    uint32_t streakClass;
    TLink link; // in the active or the spare list
};

Projectile* AvProjCreate(const char16_t* fileName, const Vec3* start, const Vec3* end,
                         float flightTime, int flags);
void AvProjSetStreak(Projectile* proj, uint32_t streakClass);
void AvProjUpdateAll(float seconds, TArray<HGrModel>* drawList);
void AvProjShutdown();
// Where a projectile is t seconds after its launch.
Vec3 AvProjPosition(const Projectile* proj, float t);
unsigned AvProjGetActiveCount();
// Tests: the flying projectile at the index, oldest first; null past the last.
const Projectile* AvProjGetActive(unsigned index);
