// The developer keys' reach into the map and the agents (GmDevTools): the map's debug displays,
// its point list, the prop under the cursor and the agents' resynchronisation. Every tool does
// nothing without a map.
#include "Vy/Ui/GameView/GmViewKeys.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"

#include <cmath>

namespace
{

constexpr uint32_t DEV_PATH_COLOUR = 0xFFFF40FF; // the path map's walls, drawn in magenta
constexpr float DEV_PROP_RAY = 25000;
constexpr unsigned DEV_POINT_LIST = 1;

void IDevMapPaths()
{
    if (MapIsCreated())
        MapTogglePathDebug(0, DEV_PATH_COLOUR);
}

void IDevMapProps()
{
    if (MapIsCreated())
        MapCyclePropVisMode();
}

void IDevMapTerrain()
{
    if (MapIsCreated())
        MapToggleTerrainSwitch();
}

void IDevMapVisDebug()
{
    MapSetPref(MAP_PREF_VIS_DEBUG, !MapGetPref(MAP_PREF_VIS_DEBUG));
    MapApplyTerrainPrefs();
}

unsigned IDevPointCount()
{
    return MapIsCreated() ? MapGetMissionStartCount(DEV_POINT_LIST) : 0;
}

bool IDevPropAt(const Vec2& screen, const char16_t** file)
{
    if (!MapIsCreated())
        return false;
    Vec3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, screen.x, screen.y, 0);
    GrTransformScreenToWorld(&farPoint, screen.x, screen.y, 1);
    Vec3 d = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0))
        return false;
    d = {d.x / length, d.y / length, d.z / length};
    float distance = 0;
    uint32_t prop = 0;
    if (!MapPickProp(nearPoint, d, &distance, &prop) || distance > DEV_PROP_RAY)
        return false;
    *file = MapGetPropModelFileName(prop);
    return true;
}

const GmDevTools s_realDevTools = {IDevMapPaths,   IDevMapProps, IDevMapTerrain, IDevMapVisDebug,
                                   IDevPointCount, IDevPropAt,   AgentResyncAll};
const GmDevTools* s_devTools = &s_realDevTools;

} // namespace

const GmDevTools& GmDevToolsGet()
{
    return *s_devTools;
}

void GmDevToolsSetForTests(const GmDevTools* tools)
{
    s_devTools = tools ? tools : &s_realDevTools;
}
