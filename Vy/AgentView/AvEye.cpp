/*
 * Keeps the camera record and the context of the current map for other modules to read.
 * AvSetCamera derives both view directions from eye and target, and AvMapStart looks the map and
 * mission up once, so the getters answer from that snapshot until AvMapStop resets it.
 */
#include "Vy/AgentView/AvEye.h"

#include "Base/Rtl/Math.h"
#include "Engine/Map/MapData.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>

namespace
{

uint32_t s_mapKind;
const ConstMissionClientData* s_missionRow;

} // namespace

AvCamera g_avCamera;

void AvSetCamera(const Vec3* eye, const Vec3* target)
{
    g_avCamera.eye = *eye;
    g_avCamera.target = *target;
    Vec3 d = {target->x - eye->x, target->y - eye->y, target->z - eye->z};
    float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    const float inv3 = MathInvSqrt(&lengthSq);
    g_avCamera.viewDir = {d.x * inv3, d.y * inv3, d.z * inv3};
    float flatSq = d.x * d.x + d.y * d.y;
    const float inv2 = MathInvSqrt(&flatSq);
    // Normalised from x and y alone, so it has length 1 however steep the view: an offset of (3,
    // 4, 12) gives (0.6, 0.8).
    g_avCamera.viewDir2D = {d.x * inv2, d.y * inv2};
}

void AvMapStart()
{
    s_mapKind = MissionCliGetMap();
    const uint32_t mission = MissionCliGetMission();
    s_missionRow = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

void AvMapStop()
{
    s_mapKind = 2;
    s_missionRow = nullptr;
}

uint32_t AvMapGetKind()
{
    return s_mapKind;
}

uint32_t AvMapGetMissionFlags()
{
    return s_missionRow ? s_missionRow->flags : 0;
}

uint32_t AvMapGetMissionType()
{
    return s_missionRow ? s_missionRow->mapType : 0;
}

// Up is negative z, so subtracting 1 lifts the point.
void AvMapGroundPoint(Vec3* out, const float* xy)
{
    *out = {xy[0], xy[1], AvWorldGet().getAltitude({xy[0], xy[1], 0, 0}, 0) - 1.0f};
}

void AvMapGroundPointOnPlane(Vec3* out, const float* xy, uint32_t plane)
{
    *out = {xy[0], xy[1], AvWorldGet().getAltitude({xy[0], xy[1], plane, 0}, 1)};
}
