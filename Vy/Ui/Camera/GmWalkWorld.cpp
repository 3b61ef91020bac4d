// The real world of the movement input: the clock, the character client, the map's ray and the
// key bindings. The agent view does not yet show a move target or take an aim direction, so those
// do nothing; a stop is a move of no length; the map's point list is not read yet.
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapQuery.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"

#include <cmath>

namespace
{

constexpr unsigned GM_WALK_POINT_LIST = 1;

Vec2 IGmWalkPoint(uint32_t agent)
{
    AgentPoint p;
    return AgentGetPoint(&p, agent)->position;
}

bool IGmWalkStill(uint32_t agent)
{
    Vec3 v;
    AvGetVelocity(&v, agent);
    return v.x == 0 && v.y == 0;
}

Vec2 IGmWalkHeading()
{
    Vec2 h = {0, 0};
    CharCliControlledGetMoveTarget(&h.x, &h.y);
    return h;
}

Vec3 IGmWalkView()
{
    Vec3 v;
    return *GmCamGetViewVector(&v, false);
}

bool IGmWalkHeld(uint32_t command)
{
    return FrameIsRemappedKeyDown(command);
}

float IGmWalkCancelAngle()
{
    return 45;
}

void IGmWalkMoveDir(const Vec2& u, float distance, int forward, int strafe, bool remember)
{
    CharCliControlledMoveInDirection(u.x, u.y, distance, forward, strafe, remember);
}

void IGmWalkMoveToPoint(const GmWalkPoint& p)
{
    CharCliControlledMoveToPoint({p.x, p.y, (uint32_t)p.plane});
}

void IGmWalkStop()
{
    const Vec2 h = IGmWalkHeading();
    CharCliControlledMoveInDirection(h.x, h.y, 0, 0, 0, true);
}

void IGmWalkSetHeading(const Vec2& h)
{
    CharCliControlledMoveTo(h.x, h.y);
}

void IGmWalkMapMove(const GmWalkPoint& p)
{
    CharCliSendMapMove({p.x, p.y, (uint32_t)p.plane});
}

// Point list 1 of the map's mission data: the places a game master's map moves go to.
bool IGmWalkMissionPoint(unsigned index, Vec2* out)
{
    if (!MapIsCreated())
        return false;
    const MapMissionStart* point = MapGetMissionStart(GM_WALK_POINT_LIST, index);
    if (!point)
        return false;
    *out = {point->x, point->y};
    return true;
}

void IGmWalkShowTarget(const Vec3&) {}

void IGmWalkAim(const Vec2&) {}

const GmWalkWorld s_realWalkWorld = {
    TimeGetMs,
    CharCliPlayerGetAgent,
    AvValidate,
    IGmWalkPoint,
    IGmWalkStill,
    IGmWalkHeading,
    IGmWalkView,
    GmCamScreenRayHit,
    IGmWalkHeld,
    IGmWalkCancelAngle,
    IGmWalkMoveDir,
    IGmWalkMoveToPoint,
    CharCliControlledRotate,
    IGmWalkStop,
    IGmWalkSetHeading,
    IGmWalkMapMove,
    IGmWalkMissionPoint,
    IGmWalkShowTarget,
    IGmWalkAim,
};

const GmWalkWorld* s_walkWorld = &s_realWalkWorld;

} // namespace

const GmWalkWorld& GmWalkWorldGet()
{
    return *s_walkWorld;
}

void GmWalkWorldSetForTests(const GmWalkWorld* world)
{
    s_walkWorld = world ? world : &s_realWalkWorld;
}

bool GmCamScreenRayHit(const Vec2& screen, Vec3* hit, uint32_t* plane)
{
    Vec3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, screen.x, screen.y, 0);
    GrTransformScreenToWorld(&farPoint, screen.x, screen.y, 1);
    Vec3 d = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0))
        return false;
    d = {d.x / length, d.y / length, d.z / length};
    return MapQueryRay(nearPoint, d, hit, plane);
}
