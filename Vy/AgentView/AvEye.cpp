#include "Vy/AgentView/AvEye.h"

#include "Base/Rtl/Math.h"
#include "Engine/Map/MapData.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>

namespace
{

struct AvCamera
{
    Vec3 eye, target, viewDir;
    Vec2 viewDir2D;
};

AvCamera s_camera;
uint32_t s_mapKind;
const ConstMissionClientData* s_missionRow;

} // namespace

void AvSetCamera(const Vec3* eye, const Vec3* target)
{
    s_camera.eye = *eye;
    s_camera.target = *target;
    Vec3 d = {target->x - eye->x, target->y - eye->y, target->z - eye->z};
    float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    const float inv3 = MathInvSqrt(&lengthSq);
    s_camera.viewDir = {d.x * inv3, d.y * inv3, d.z * inv3};
    float flatSq = d.x * d.x + d.y * d.y;
    const float inv2 = MathInvSqrt(&flatSq);
    s_camera.viewDir2D = {d.x * inv2, d.y * inv2};
}

const Vec3* AvGetEyePoint()
{
    return &s_camera.eye;
}

const Vec3* AvGetViewDir()
{
    return &s_camera.viewDir;
}

const Vec2* AvGetViewDir2D()
{
    return &s_camera.viewDir2D;
}

float AvGetEyeDistance(const Vec3* point)
{
    const Vec3& e = s_camera.eye;
    float sq = (point->x - e.x) * (point->x - e.x) + (point->y - e.y) * (point->y - e.y) +
               (point->z - e.z) * (point->z - e.z);
    return std::sqrt(sq); // exact: the fade between 4750 and 5000 rounds on it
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

void AvMapGroundPoint(Vec3* out, const float* xy)
{
    *out = {xy[0], xy[1], AvWorldGet().getAltitude({xy[0], xy[1], 0, 0}, 0) - 1.0f};
}

void AvMapGroundPointOnPlane(Vec3* out, const float* xy, uint32_t plane)
{
    *out = {xy[0], xy[1], AvWorldGet().getAltitude({xy[0], xy[1], plane, 0}, 1)};
}
