// The map record and the types every map component shares.
//
// One MapData per loaded map; the front end keeps the current one in property-context slot 5
// (Map.h). Components hang their objects on its fields through their handlers (MapComponent.h);
// the components of later modules are named here only by incomplete types, each defined by its
// own module. World axes: z grows downward (up is (0, 0, -1)); an altitude a is z = -a. A chunk is
// 3072 units (32 tiles of 96).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// Map types.
enum : unsigned
{
    MAP_TYPE_CLIENT = 0,
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_FULL = 3,
    MAP_TYPES = 4,
};

// Component ids: the rows of the component table and bits 0-23 of a map file's chunk ids.
enum : unsigned
{
    MAP_COMPONENT_HEADER = 0,
    MAP_COMPONENT_EDITOR_OLD = 1,
    MAP_COMPONENT_TERRAIN = 2,
    MAP_COMPONENT_ZONES = 3,
    MAP_COMPONENT_PROPS = 4,
    MAP_COMPONENT_OBSOLETE_1 = 5,
    MAP_COMPONENT_WATER = 6,
    MAP_COMPONENT_MISSION = 7,
    MAP_COMPONENT_PATH = 8,
    MAP_COMPONENT_ENVIRONMENT = 9,
    MAP_COMPONENT_LOCATIONS = 10,
    MAP_COMPONENT_OBSOLETE_2 = 11,
    MAP_COMPONENT_PARAMS = 12,
    MAP_COMPONENT_EDITOR = 13,
    MAP_COMPONENT_COLLISION = 14,
    MAP_COMPONENT_LIGHT = 15,
    MAP_COMPONENT_SHORE = 16,
    MAP_COMPONENT_SIGHT = 17,
    MAP_COMPONENT_SOUND = 18,
    MAP_COMPONENT_CUBEMAP = 19,
    MAP_COMPONENT_VISDATA = 20,
    MAP_COMPONENT_OCCLUDERS = 21,
    MAP_COMPONENT_PATHENGINE = 22,
    MAP_COMPONENTS = 23,
};

constexpr float CHUNK_DIMS = 3072.0f;
constexpr float MAP_TILE_DIMS = 96.0f;
constexpr unsigned MAP_MISSION_START_TYPES = 3;

// Components of later modules, each defined by its own module.
struct Terrain;
struct Zones;
struct Props;
struct MapWater;
struct MapPath;
struct Environment;
struct Collision;
struct Shore;
struct Sight;
struct PathEngineMesh;
struct MapOverlaySystem;
struct EnvLightGroup;

// Components of this module's folders.
struct LocData;
struct CubeMapSet;
struct COccluders;
struct MapSounds;
struct MapLight;
struct MapVisData;

// The map parameters: the world rectangle, a flags word (version in bits 24-31, bit 5 set from
// version 3 on) and the map guid, unmasked once loaded.
struct MapParams
{
    float x0, y0, x1, y1;
    uint32_t flags;
    uint32_t guid[4];
};
constexpr unsigned MAP_PARAMS_BYTES = 36;

// A point of the walkable world: plane 0 is the terrain, others are prop surfaces the path
// component names.
struct MapPoint
{
    float x, y;
    uint32_t plane;
    uint32_t user;
};

struct MapMissionStart
{
    float x, y;
    float angle; // radians
    uint32_t value;
};

struct MapMission
{
    TArray<MapMissionStart> starts[MAP_MISSION_START_TYPES] = {TArray<MapMissionStart>(16),
                                                               TArray<MapMissionStart>(16),
                                                               TArray<MapMissionStart>(16)};
    Vec3 cameraEye = {};
    Vec3 cameraTarget = {};
};

// The record of one map (fields in the order the map file layer defines them).
struct MapData
{
    uint32_t type = 0;
    MapParams params = {};
    LocData* locations = nullptr;
    MapMission mission;
    MapPath* path = nullptr;
    PathEngineMesh* pathEngine = nullptr;
    Props* props = nullptr;
    Sight* sight = nullptr;
    Terrain* terrain = nullptr;
    Collision* collision = nullptr;
    uint32_t missionId = 0;
    uint32_t frameCount = 0;
    Vec3 cameraEye = {}, cameraTarget = {}, cameraUp = {};
    uint32_t listenerAtEye = 0;
    uint32_t updateFlags = 0; // bit 0 after the first update, bit 1 after the first device reset
    CubeMapSet* cubeMap = nullptr;
    uint32_t pathOverlay = 0;
    Environment* environment = nullptr;
    MapLight* light = nullptr;
    MapOverlaySystem* overlays = nullptr; // the overlay module's, made on its first use
    uint32_t renderFlags = 0xFFFFFFFF;    // bit 0 draw the overlays, bit 1 water in view
    TArray<HGrModel> renderModels{64};
    COccluders* occluders = nullptr;
    Shore* shore = nullptr;
    MapSounds* sound = nullptr;
    MapVisData* visData = nullptr;
    MapWater* water = nullptr;
    Zones* zones = nullptr;
};

enum : uint32_t
{
    MAP_UPDATE_FIRST_DONE = 1,
    MAP_UPDATE_DEVICE_RESET = 2,
    MAP_RENDER_OVERLAYS = 1,
    MAP_RENDER_WATER_IN_VIEW = 2,
};

// Scratch of one expansion, shared by the bloat handlers: parameters read on the way and the
// objects that earlier handlers build from their written data for later ones (path and sight
// need the props; path also terrain, zones and collision).
struct MapBloatState
{
    MapParams params = {};
    Props* props = nullptr;
    Zones* zones = nullptr;
    Terrain* terrain = nullptr;
    Collision* collision = nullptr;
};
