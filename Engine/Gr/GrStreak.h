// Streaks: dynamic geometry drawing ribbons behind moving things. Each emitter is fed the two
// ends of its ribbon and their velocities every update; it drops a cross-section (a segment) at
// a fixed period of time or travelled distance on a smooth curve through its recent ends, lets
// every segment drift with its velocities and fade over the emitter's life time, and at draw
// time writes two vertices per live segment and a strip of quads between them. Output stops at
// what 16-bit indices address (32,768 segments), logged once per streak.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// Emitter flags.
constexpr uint32_t GR_STREAK_NO_FADE = 0x1;
constexpr uint32_t GR_STREAK_ABSOLUTE_TEXCOORD = 0x2;
constexpr uint32_t GR_STREAK_DISTANCE = 0x4; // the period is travelled distance of end A

constexpr uint32_t GR_STREAK_MAX_SEGMENTS = 32768;

HGrStreak GrStreakCreate(uint32_t transformIndex);
unsigned GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale,
                            uint32_t flags);
void GrStreakSetEmitterColor(HGrStreak streak, unsigned emitter, uint32_t argb);
void GrStreakUpdateEmitter(HGrStreak streak, unsigned emitter, float dt, const Vec3& endA,
                           const Vec3& velocityA, const Vec3& endB, const Vec3& velocityB);
void GrStreakUpdateBounds(HGrStreak streak);
