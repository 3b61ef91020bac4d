// The real world of the camera: the agent view, the character client, the map and the game-state
// clients. Questions the agent view cannot answer yet (its view flags and stats, hiding the
// controlled character) answer "none".
#include "Vy/Ui/Camera/GmCamWorld.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Cinematic/CinematicCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <cmath>

namespace
{

// Connects the camera code to the engine through s_realWorld, a table of functions that callers
// reach with GmCamWorldGet. The small adapters turn out-parameters and raw arrays into the values
// the table needs, while engine functions that already fit are entered directly.
// GmCamWorldSetForTests swaps the whole table, so camera code should ask for the world when it
// needs it and not keep the reference.
Vec3 IGmWorldPosition(uint32_t agent)
{
    Vec3 p;
    return *AvGetPosition(&p, agent);
}

Vec2 IGmWorldDirection(uint32_t agent)
{
    Vec2 d;
    return *AvGetDirection(&d, agent);
}

// Fills two slots of the table. A zero stat fails the orbit camera's 0x10 test, so that camera
// uses its height-based offset.
uint32_t IGmWorldNone(uint32_t)
{
    return 0;
}

// A null rect collects without an area limit.
void IGmWorldCollect(const Rect* rect, uint32_t kindMask, TArray<uint32_t>* out)
{
    if (rect)
        AvCollectAgentsInRect(*rect, kindMask, out);
    else
        AvCollectAgents(kindMask, out);
}

Vec2 IGmWorldHeading()
{
    Vec2 h = {0, 0};
    CharCliControlledGetMoveTarget(&h.x, &h.y);
    return h;
}

void IGmWorldSetHeading(const Vec2& dir)
{
    CharCliControlledMoveTo(dir.x, dir.y);
}

void IGmWorldSetHidden(bool) {}

bool IGmWorldHeadingChanged(unsigned)
{
    return CharCliControlledRecentInput() != 0;
}

bool IGmWorldMarker(uint32_t marker, Vec2* out)
{
    CharMarker record;
    if (!CharCliMarkerGet(marker, &record))
        return false;
    *out = {record.location.x, record.location.y};
    return true;
}

float IGmWorldAltitude(const Vec2& point)
{
    return MapGetAltitude({point.x, point.y, 0}, 0);
}

// Converts the query's distance into a fraction of the way from a to b: 30 on a line of 120 gives
// 0.25, and a zero-length line gives 0 instead of dividing by zero. *fraction is written only when
// the result is true.
bool IGmWorldSight(const Vec3& a, const Vec3& b, float* fraction)
{
    float distance = 0;
    if (!MapQuerySight(a, b, 4, &distance, 0))
        return false;
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    *fraction = length > 0 ? distance / length : 0;
    return true;
}

Rect IGmWorldRect()
{
    Rect r;
    return *MapGetRect(&r);
}

MapTileRect IGmWorldVertexRect()
{
    MapTileRect r;
    return *MapGetVertexRect(&r);
}

bool IGmWorldHeights(const MapTileRect& rect, MapHeightCursor* cursor)
{
    return MapHeightCursorInit(cursor, rect);
}

bool IGmWorldFeature()
{
    return FeatureIsEnabled(FEATURE_CAMERA_FOLLOWS_PLAYER) != 0;
}

void IGmWorldCinematic(float dt, Vec3* eye, Vec3* target, float* fov, uint32_t* flags)
{
    float e[3], t[3];
    CinematicCliUpdate(dt, e, t, fov, flags);
    *eye = {e[0], e[1], e[2]};
    *target = {t[0], t[1], t[2]};
}

void IGmWorldChat(const char* text)
{
    LogMsg(LOG_DEBUG, "%s", text);
}

// The entries are matched to the members of GmCamWorld by position, so the order must follow its
// declaration; two entries with the same signature could change places without a compile error.
const GmCamWorld s_realWorld = {
    AvValidate,           IGmWorldPosition,       IGmWorldDirection,    AvGetHeight,
    IGmWorldNone,         IGmWorldNone,           AgentGetTeamToken,    IGmWorldCollect,
    AvGetControlledAgent, AvSetOpacity,           IGmWorldHeading,      IGmWorldSetHeading,
    IGmWorldSetHidden,    IGmWorldHeadingChanged, IGmWorldMarker,       IGmWorldAltitude,
    IGmWorldSight,        MapQueryTerrainLine,    IGmWorldRect,         IGmWorldVertexRect,
    IGmWorldHeights,      MapSetTerrainBudget,    MissionCliGetMission, IGmWorldFeature,
    RandomFloat,          IGmWorldCinematic,      IGmWorldChat,
};

const GmCamWorld* s_world = &s_realWorld;

} // namespace

const GmCamWorld& GmCamWorldGet()
{
    return *s_world;
}

// Keeps the pointer without copying, so the given world must outlive its use. Null restores the
// real one, which keeps s_world from ever being null.
void GmCamWorldSetForTests(const GmCamWorld* world)
{
    s_world = world ? world : &s_realWorld;
}
