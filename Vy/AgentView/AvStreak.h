// Streaks: fading ribbons drawn behind a moving model (a weapon's swing, a projectile's flight).
//
// A streak follows an edge of its model, the two action points with key AV_STREAK_EDGE_KEY, or
// else a vertical edge of 10 units through the model's first action point. It emits its class's
// segments evenly over its duration (at most 60 s: longer durations are cut to it and logged),
// each a quad from the previous edge to a point of a smooth step between the last edges; every
// segment fades out over the class's fade time, and the streak ends when all have faded, or at
// once when the model reports an edge at +infinity. Dead segments' slots are reused before the
// geometry grows; one streak is one dynamic geometry and one draw.
//
// A streak created without AV_STREAK_FLAG_LIST_ONLY hands the caller a handle (a reference) and
// outlives its place in the list until the handle is closed. Threads: the agent view's frame
// thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr unsigned STREAK_CLASSES = 22;
constexpr float AV_STREAK_MAX_DURATION = 60;
constexpr uint32_t AV_STREAK_EDGE_KEY = 0x5D820664;
constexpr uint32_t AV_STREAK_SOLID_COLOR = 0xFFC04040;
constexpr unsigned AV_STREAK_SEGMENT_VERTICES = 6;

enum : uint32_t
{
    AV_STREAK_FLAG_LIST_ONLY = 0x1, // owned by the streak list; no handle
};

struct GrVertexColorUv;

// Null for a null model, a duration <= 0, a class without segments, an edge that cannot be
// found (without allowFallback the model needs the two edge points) or lies at +infinity, and
// always with AV_STREAK_FLAG_LIST_ONLY.
HStreak AvStreakCreate(unsigned streakClass, HModel model, float duration, uint32_t flags,
                       bool allowFallback);
// True when models were added to the draw list.
bool AvStreakUpdateAll(float seconds, TArray<HGrModel>* drawList);
void AvStreakShutdown();
unsigned AvStreakGetLiveCount();

// Tests: the segment vertices of a streak in the list (by list position) and its segment count.
const GrVertexColorUv* AvStreakGetVerticesForTests(unsigned index, unsigned* vertexCount,
                                                   unsigned* emitted);
