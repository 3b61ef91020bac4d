// The agent view's camera record and the eye queries every agent-view module shares, and the map
// context captured when the agent view starts on a map.
//
// AvSetCamera runs once per frame before the update; the eye point is what it stored last ((0,
// 0, 0) before the first call). The map kind is 0 before the first AvMapStart and 2 (none) after
// AvMapStop. Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

void AvSetCamera(const Vec3* eye, const Vec3* target);
const Vec3* AvGetEyePoint();
const Vec3* AvGetViewDir();
const Vec2* AvGetViewDir2D();
float AvGetEyeDistance(const Vec3* point);

void AvMapStart();
void AvMapStop();
uint32_t AvMapGetKind();
uint32_t AvMapGetMissionFlags(); // word 4 of the mission's client row, 0 without one
uint32_t AvMapGetMissionType();  // word 2 of the mission's client row, 0 without one
// (x, y, one unit above the ground) on plane 0.
void AvMapGroundPoint(Vec3* out, const float* xy);
void AvMapGroundPointOnPlane(Vec3* out, const float* xy, uint32_t plane);
