// The agent view's camera record and the eye queries every agent-view module shares, and the map
// context captured when the agent view starts on a map.
//
// AvSetCamera runs once per frame before the update; the eye point is what it stored last ((0,
// 0, 0) before the first call). The map kind is 0 before the first AvMapStart and 2 (none) after
// AvMapStop. Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

#include <cmath>

// The camera record AvSetCamera fills; its readers below are inline, since every view asks for
// the eye each frame.
struct AvCamera
{
    Vec3 eye, target, viewDir;
    Vec2 viewDir2D;
};
extern AvCamera g_avCamera;

void AvSetCamera(const Vec3* eye, const Vec3* target);
inline const Vec3* AvGetEyePoint()
{
    return &g_avCamera.eye;
}
inline const Vec3* AvGetViewDir()
{
    return &g_avCamera.viewDir;
}
inline const Vec2* AvGetViewDir2D()
{
    return &g_avCamera.viewDir2D;
}
inline float AvGetEyeDistance(const Vec3* point)
{
    const Vec3& e = g_avCamera.eye;
    const float sq = (point->x - e.x) * (point->x - e.x) + (point->y - e.y) * (point->y - e.y) +
                     (point->z - e.z) * (point->z - e.z);
    return std::sqrt(sq); // exact: the fade between 4750 and 5000 rounds on it
}

void AvMapStart();
void AvMapStop();
uint32_t AvMapGetKind();
uint32_t AvMapGetMissionFlags(); // word 4 of the mission's client row, 0 without one
uint32_t AvMapGetMissionType();  // word 2 of the mission's client row, 0 without one
// (x, y, one unit above the ground) on plane 0.
void AvMapGroundPoint(Vec3* out, const float* xy);
void AvMapGroundPointOnPlane(Vec3* out, const float* xy, uint32_t plane);
