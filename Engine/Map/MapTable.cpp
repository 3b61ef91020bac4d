// The component table: built-in rows, stand-in rows and services for the components of later
// modules, and their registration.
#include "Engine/Map/MapLocal.h"

#include "Base/Rtl/Err.h"

#include <atomic>
#include <cmath>

namespace
{

// ---- Stand-ins --------------------------------------------------------------------------------

// A stand-in's object: a placeholder that nothing reads, so that fields read as present.
char s_standIn[MAP_COMPONENTS];

void** IStandInField(unsigned id, MapData* map)
{
    switch (id)
    {
    case MAP_COMPONENT_TERRAIN: return (void**)&map->terrain;
    case MAP_COMPONENT_ZONES: return (void**)&map->zones;
    case MAP_COMPONENT_PROPS: return (void**)&map->props;
    case MAP_COMPONENT_WATER: return (void**)&map->water;
    case MAP_COMPONENT_PATH: return (void**)&map->path;
    case MAP_COMPONENT_ENVIRONMENT: return (void**)&map->environment;
    case MAP_COMPONENT_COLLISION: return (void**)&map->collision;
    case MAP_COMPONENT_SHORE: return (void**)&map->shore;
    case MAP_COMPONENT_SIGHT: return (void**)&map->sight;
    case MAP_COMPONENT_PATHENGINE: return (void**)&map->pathEngine;
    default: ASSERT_FAIL("No valid case for switch variable 'id'");
    }
}

template <unsigned Id>
void IStandInCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    *IStandInField(Id, map) = &s_standIn[Id];
}

template <unsigned Id>
void IStandInFree(unsigned, MapData* map)
{
    *IStandInField(Id, map) = nullptr;
}

template <unsigned Id>
bool IStandInLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned, const void*, const char16_t*, MsProgress*,
                  MapData* map)
{
    *IStandInField(Id, map) = &s_standIn[Id];
    return true;
}

bool IStandInBloat(unsigned, unsigned, unsigned, const void*, const char16_t*, MapBloatState*, MsProgress*,
                   TArray<uint8_t>*)
{
    return true; // copy the chunk as it came
}

template <unsigned Id>
MapComponentRow IStandInRow()
{
    MapComponentRow row;
    row.create = IStandInCreate<Id>;
    row.free = IStandInFree<Id>;
    row.load = IStandInLoad<Id>;
    row.bloat = IStandInBloat;
    return row;
}

template <typename... A>
bool INo(A...)
{
    return false;
}
template <typename... A>
void INothing(A...)
{
}

const MapTerrainServices s_terrainStandIn = {
    INo<Terrain*, const Vec3&, float*, Vec3*>,
    INo<Terrain*, const Vec3&, Vec3*>,
    INo<Terrain*, const Vec3&, const Vec3&, float*>,
    INo<Terrain*, const Vec3&, const Vec3&, float*>,
    INo<Terrain*, const Vec2&, uint32_t*>,
    [](Terrain*, MapTileRect* rect) { *rect = {0, 0, 0, 0}; },
    INo<MapHeightCursor*, Terrain*, const MapTileRect&>,
    INo<MapTileCursor*, Terrain*, const MapTileRect&>,
    [](Terrain*, unsigned* count) -> const uint16_t* { *count = 0; return nullptr; },
    [](Terrain*, unsigned, unsigned) { return HGrTexture(); },
    INothing<Terrain*, HGrTexture>,
    INothing<Terrain*, bool>,
    INothing<Terrain*, unsigned>,
    INothing<Terrain*, bool>,
    INothing<Terrain*, float>,
    INothing<Terrain*>,
    INothing<Terrain*, const Vec3&, const Vec3&, bool>,
    INothing<Terrain*, const EnvLightGroup*, const Vec3&>,
    INothing<Terrain*, unsigned, TArray<HGrModel>*>,
    INothing<unsigned>,
    [](unsigned pref) -> int { return pref == 1 ? 2 : 0; },
    INothing<unsigned, int>,
    INothing<Terrain*>,
    INo<unsigned, const void*, TArray<uint8_t>*>,
    INo<Terrain*, const Circle&, HGrGeoset*, uint32_t*>,
    INo<Terrain*, const Vec2*, HGrGeoset*, uint32_t*>,
    [](Terrain*, const Vec2& from, const Vec2& to, TArray<Vec3>* points)
    {
        points->Add({from.x, from.y, 0});
        points->Add({to.x, to.y, 0});
        return false;
    },
    INo<Terrain*, const Rect&, unsigned, MapTileRect*, uint32_t*, uint32_t*>,
    [](Terrain*, unsigned* count) -> const uint32_t* { *count = 0; return nullptr; },
};

const MapZonesServices s_zonesStandIn = {
    INothing<Zones*, const Vec3&, const Vec3&>,
    INothing<Zones*, unsigned, float, float, uint32_t, TArray<HGrModel>*>,
    INothing<Zones*, bool>,
    INothing<unsigned>,
};

const MapPropsServices s_propsStandIn = {
    INo<Props*, const Vec3&, const Vec3&, float*, uint32_t*, uint32_t*>,
    INo<Props*, uint32_t, uint32_t, const Vec3&, float, float*>,
    [](Props*) -> uint32_t { return 0; },
    INo<Props*, uint32_t, const Vec3&, const Vec3&, float*>,
    INo<Props*, uint32_t, const Vec3&, const Vec3&, float*>,
    [](Props*, uint32_t) { return HModel(); },
    [](Props*, uint32_t) { return -1; },
    [](Props*, uint32_t) -> const char16_t* { return nullptr; },
    INothing<Props*, const Vec3&, const Vec3&, float>,
    INothing<Props*, unsigned, float, uint32_t, TArray<HGrModel>*, TArray<HGrModel>*>,
    INothing<Props*, bool>,
    INothing<Props*, uint32_t, uint32_t>,
    INothing<Props*, uint32_t, uint32_t, uint32_t>,
    INothing<Props*, uint32_t, const float*>,
    INothing<Props*, uint32_t, uintptr_t, MapPropTextureProc>,
    INothing<Props*>,
    INothing<unsigned>,
};

const MapWaterServices s_waterStandIn = {
    [](MapWater*) { return 0.0f; },
    INothing<MapWater*, TArray<HGrModel>*>,
    INothing<MapWater*, TArray<HGrModel>*>,
};

const MapPathServices s_pathStandIn = {
    [](MapPath*, uint32_t, uint32_t) -> uint32_t { return 0; },
    INo<MapPath*, uint32_t, uint32_t*, uint32_t*>,
    [](MapPath*, const MapPoint&, const MapPoint&, float, uint32_t, uint32_t* count, MapPoint*)
    {
        *count = 0;
        return false;
    },
    [](MapPath*, const MapPoint&, const Vec2&, float, uint32_t, uint32_t, uint32_t* count, MapPoint*)
    {
        *count = 0;
        return false;
    },
    INo<MapPath*, const MapParams&, const MapPoint&>,
    INothing<MapPath*, MapPoint*>,
    INothing<MapPath*, uint32_t, bool>,
    INo<MapPath*>,
    INo<MapPath*, unsigned*, unsigned*, TArray<uint8_t>*>,
    INothing<MapPath*, uint32_t, uint32_t>,
    INothing<MapPath*, TArray<HGrModel>*>,
    [](MapPath*, const MapParams&, const Vec2&, const Vec2&, float, const Rect&, Vec2* center, float* radius)
    {
        *center = {INFINITY, INFINITY};
        *radius = 0;
        return (float)INFINITY;
    },
};

const MapEnvServices s_envStandIn = {
    INothing<Environment*, MapWater*, float, const Vec3&, const Vec3&>,
    [](Environment*) { return 0.0f; },
    [](Environment*, unsigned) -> const EnvLightGroup* { return nullptr; },
    [](Environment*) { return Vec3{0, 0, 1}; },
    [](Environment*) { return 0.0f; },
    [](Environment*) { return 0.0f; },
    INothing<Environment*, const Vec3&, TArray<HGrModel>*>,
    INothing<Environment*, int>,
    [](Environment*) -> uint32_t { return 0xFF000000; },
    INo<Environment*>,
    [](Environment*) -> uint32_t { return 0; },
    [](Environment*) -> uint32_t { return 0; },
    INothing<Environment*, uint32_t, uint32_t, float>,
    INothing<Environment*>,
    INothing<float>,
    INothing<Environment*, const char16_t* const*, const char16_t*, const char16_t*, uint32_t>,
};

const MapShoreServices s_shoreStandIn = {
    INothing<Shore*, float, float, const Vec3&>,
    INothing<Shore*, const EnvLightGroup*, const Vec3&>,
    INothing<Shore*, TArray<HGrModel>*>,
};

const MapSightServices s_sightStandIn = {
    INo<Sight*, const Vec3&, const Vec3&, uint32_t, float*, float>,
    INo<Sight*, const Vec3&, const Vec3&>,
    INothing<Sight*, uint32_t, uint32_t>,
};

const MapPathEngineServices s_pathEngineStandIn = {
    INo<PathEngineMesh*>,
    INo<PathEngineMesh*, const MapPoint&, float*>,
    [](PathEngineMesh*, const MapPoint&, const Vec2&, uint32_t, uint32_t, uint32_t* count, MapPoint*)
    {
        *count = 0;
        return false;
    },
    [](PathEngineMesh*, const MapPoint&, const MapPoint&, float, uint32_t, uint32_t* count, MapPoint*)
    {
        *count = 0;
        return false;
    },
};

const MapModelServices s_modelsStandIn = {
    INothing<bool>, INothing<bool>, INothing<bool>, INothing<uint32_t>, INothing<const Vec3&, const Vec3&>,
    [](HModel) -> uint32_t { return 0; },
    INo<HModel, const Vec3&, uint32_t, float, HGrGeoset*, uint32_t*>,
};

// ---- The table --------------------------------------------------------------------------------

struct MapTable
{
    MapComponentRow rows[MAP_COMPONENTS];
    MapTerrainServices terrain;
    MapZonesServices zones;
    MapPropsServices props;
    MapWaterServices water;
    MapPathServices path;
    MapEnvServices env;
    MapShoreServices shore;
    MapSightServices sight;
    MapPathEngineServices pathEngine;
    MapOverlayServices overlays;
    MapModelServices models;
};

const char16_t* const s_names[MAP_COMPONENTS] = {
    u"Header",       u"Editor (old)", u"Terrain",    u"Zones",     u"Props",   u"Obsolete (1)",   u"Water",
    u"Mission",      u"Path",         u"Environment", u"Locations", u"Obsolete (2)", u"Map Parameters",
    u"Editor",       u"Collision",    u"Light",      u"Shore",     u"Sight",   u"Sound",          u"CubeMap",
    u"VisData",      u"Occluders",    u"PathEngine",
};

const float s_weights[MAP_COMPONENTS] = {0,    0, 0.5f, 0.05f, 0.15f, 0, 0, 0, 0.15f, 0, 0, 0,
                                         0,    0, 0,    0,     0,     0.1f, 0, 0, 0.03f, 0.02f, 0};

void IMapTableReset(MapTable* t)
{
    for (MapComponentRow& row : t->rows)
        row = MapComponentRow();
    t->rows[MAP_COMPONENT_TERRAIN] = IStandInRow<MAP_COMPONENT_TERRAIN>();
    t->rows[MAP_COMPONENT_ZONES] = IStandInRow<MAP_COMPONENT_ZONES>();
    t->rows[MAP_COMPONENT_PROPS] = IStandInRow<MAP_COMPONENT_PROPS>();
    t->rows[MAP_COMPONENT_WATER] = IStandInRow<MAP_COMPONENT_WATER>();
    t->rows[MAP_COMPONENT_PATH] = IStandInRow<MAP_COMPONENT_PATH>();
    t->rows[MAP_COMPONENT_ENVIRONMENT] = IStandInRow<MAP_COMPONENT_ENVIRONMENT>();
    t->rows[MAP_COMPONENT_COLLISION] = IStandInRow<MAP_COMPONENT_COLLISION>();
    t->rows[MAP_COMPONENT_SHORE] = IStandInRow<MAP_COMPONENT_SHORE>();
    t->rows[MAP_COMPONENT_SIGHT] = IStandInRow<MAP_COMPONENT_SIGHT>();
    t->rows[MAP_COMPONENT_PATHENGINE] = IStandInRow<MAP_COMPONENT_PATHENGINE>();
    IMapBuiltinRows(t->rows);
    for (unsigned id = 0; id < MAP_COMPONENTS; ++id)
    {
        t->rows[id].name = s_names[id];
        t->rows[id].weight = s_weights[id];
    }
    t->terrain = s_terrainStandIn;
    t->zones = s_zonesStandIn;
    t->props = s_propsStandIn;
    t->water = s_waterStandIn;
    t->path = s_pathStandIn;
    t->env = s_envStandIn;
    t->shore = s_shoreStandIn;
    t->sight = s_sightStandIn;
    t->pathEngine = s_pathEngineStandIn;
    t->overlays = IMapOverlayServices();
    t->models = s_modelsStandIn;
}

} // namespace

Rect MapGetComponentRect(const MapData* map, const Vec2* size)
{
    const MapParams& p = map->params;
    if (p.x0 < p.x1 && p.y0 < p.y1)
        return {p.x0, p.y0, p.x1, p.y1};
    const Vec2 s = size ? *size : Vec2{6144, 6144};
    return {0, 0, s.x, s.y};
}

namespace
{

MapTable& ITable()
{
    static MapTable* table = []
    {
        static MapTable storage;
        IMapTableReset(&storage);
        return &storage;
    }();
    return *table;
}

std::atomic<unsigned> s_liveMaps{0};

void IRegisterRow(unsigned id, const MapComponentRow& row)
{
    ASSERT_TEXT(!s_liveMaps.load(), "!MapGetLiveCount()");
    ASSERT(id < MAP_COMPONENTS);
    MapComponentRow& slot = ITable().rows[id];
    slot = row;
    slot.name = s_names[id];
    if (!row.weight)
        slot.weight = s_weights[id];
}

// ---- Map types --------------------------------------------------------------------------------

constexpr MapChunkRef s_clientComponents[] = {
    {MAP_COMPONENT_HEADER, 0},    {MAP_COMPONENT_PARAMS, 0},   {MAP_COMPONENT_PROPS, 0},
    {MAP_COMPONENT_ZONES, 0},     {MAP_COMPONENT_COLLISION, 0}, {MAP_COMPONENT_CUBEMAP, 0},
    {MAP_COMPONENT_TERRAIN, 0},   {MAP_COMPONENT_MISSION, 0},  {MAP_COMPONENT_WATER, 0},
    {MAP_COMPONENT_PATH, 0},      {MAP_COMPONENT_ENVIRONMENT, 0}, {MAP_COMPONENT_LOCATIONS, 0},
    {MAP_COMPONENT_LIGHT, 0},     {MAP_COMPONENT_SHORE, 0},    {MAP_COMPONENT_SIGHT, 0},
    {MAP_COMPONENT_SOUND, 0},     {MAP_COMPONENT_VISDATA, 0},  {MAP_COMPONENT_OCCLUDERS, 0},
    {MAP_COMPONENT_PATHENGINE, 0},
};
constexpr MapChunkRef s_editComponents[] = {
    {MAP_COMPONENT_HEADER, 0},     {MAP_COMPONENT_PARAMS, 0},      {MAP_COMPONENT_EDITOR_OLD, 0},
    {MAP_COMPONENT_PROPS, 0},      {MAP_COMPONENT_ZONES, 0},       {MAP_COMPONENT_COLLISION, 0},
    {MAP_COMPONENT_CUBEMAP, 0},    {MAP_COMPONENT_TERRAIN, 0},     {MAP_COMPONENT_MISSION, 0},
    {MAP_COMPONENT_WATER, 0},      {MAP_COMPONENT_PATH, 0},        {MAP_COMPONENT_ENVIRONMENT, 0},
    {MAP_COMPONENT_LOCATIONS, 0},  {MAP_COMPONENT_LIGHT, 0},       {MAP_COMPONENT_SHORE, 0},
    {MAP_COMPONENT_SIGHT, 0},      {MAP_COMPONENT_SOUND, 0},       {MAP_COMPONENT_VISDATA, 0},
    {MAP_COMPONENT_OCCLUDERS, 0},  {MAP_COMPONENT_PATHENGINE, 0},  {MAP_COMPONENT_EDITOR, 0},
};
constexpr MapChunkRef s_serverComponents[] = {
    {MAP_COMPONENT_HEADER, 0},  {MAP_COMPONENT_PARAMS, 0},    {MAP_COMPONENT_PROPS, 1},
    {MAP_COMPONENT_TERRAIN, 1}, {MAP_COMPONENT_MISSION, 0},   {MAP_COMPONENT_PATH, 0},
    {MAP_COMPONENT_LOCATIONS, 0}, {MAP_COMPONENT_SIGHT, 0},   {MAP_COMPONENT_PATHENGINE, 0},
};

constexpr MapTypeInfo s_typeInfo[MAP_TYPES] = {
    {std::size(s_clientComponents), s_clientComponents, MAP_STAGE_BLOATED, 3},
    {std::size(s_editComponents), s_editComponents, MAP_STAGE_RAW, 1},
    {std::size(s_serverComponents), s_serverComponents, MAP_STAGE_BLOATED, 1},
    {std::size(s_editComponents), s_editComponents, MAP_STAGE_BLOATED, 1},
};

} // namespace

const MapTypeInfo& IMapTypeInfo(unsigned type)
{
    ASSERT_TEXT(type < MAP_TYPES, "type < MAP_TYPES");
    return s_typeInfo[type];
}

const MapComponentRow& MapGetComponentRow(unsigned id)
{
    ASSERT_TEXT(id < MAP_COMPONENTS, "ptr->id < arrsize(s_chunkInfo)");
    return ITable().rows[id];
}

void MapRegisterTerrain(const MapComponentRow& row, const MapTerrainServices& services)
{
    IRegisterRow(MAP_COMPONENT_TERRAIN, row);
    ITable().terrain = services;
}
void MapRegisterZones(const MapComponentRow& row, const MapZonesServices& services)
{
    IRegisterRow(MAP_COMPONENT_ZONES, row);
    ITable().zones = services;
}
void MapRegisterProps(const MapComponentRow& row, const MapPropsServices& services)
{
    IRegisterRow(MAP_COMPONENT_PROPS, row);
    ITable().props = services;
}
void MapRegisterWater(const MapComponentRow& row, const MapWaterServices& services)
{
    IRegisterRow(MAP_COMPONENT_WATER, row);
    ITable().water = services;
}
void MapRegisterPath(const MapComponentRow& row, const MapPathServices& services)
{
    IRegisterRow(MAP_COMPONENT_PATH, row);
    ITable().path = services;
}
void MapRegisterEnvironment(const MapComponentRow& row, const MapEnvServices& services)
{
    IRegisterRow(MAP_COMPONENT_ENVIRONMENT, row);
    ITable().env = services;
}
void MapRegisterShore(const MapComponentRow& row, const MapShoreServices& services)
{
    IRegisterRow(MAP_COMPONENT_SHORE, row);
    ITable().shore = services;
}
void MapRegisterSight(const MapComponentRow& row, const MapSightServices& services)
{
    IRegisterRow(MAP_COMPONENT_SIGHT, row);
    ITable().sight = services;
}
void MapRegisterCollision(const MapComponentRow& row)
{
    IRegisterRow(MAP_COMPONENT_COLLISION, row);
}
void MapRegisterRow(unsigned id, const MapComponentRow& row)
{
    IRegisterRow(id, row);
}
void MapRegisterPathEngine(const MapComponentRow& row, const MapPathEngineServices& services)
{
    IRegisterRow(MAP_COMPONENT_PATHENGINE, row);
    ITable().pathEngine = services;
}
void MapRegisterOverlays(const MapOverlayServices& services)
{
    ASSERT_TEXT(!s_liveMaps.load(), "!MapGetLiveCount()");
    ITable().overlays = services;
}
void MapRegisterModels(const MapModelServices& services)
{
    ITable().models = services;
}

const MapTerrainServices& MapTerrainApi()
{
    return ITable().terrain;
}
const MapZonesServices& MapZonesApi()
{
    return ITable().zones;
}
const MapPropsServices& MapPropsApi()
{
    return ITable().props;
}
const MapWaterServices& MapWaterApi()
{
    return ITable().water;
}
const MapPathServices& MapPathApi()
{
    return ITable().path;
}
const MapEnvServices& MapEnvApi()
{
    return ITable().env;
}
const MapShoreServices& MapShoreApi()
{
    return ITable().shore;
}
const MapSightServices& MapSightApi()
{
    return ITable().sight;
}
const MapPathEngineServices& MapPathEngineApi()
{
    return ITable().pathEngine;
}
const MapOverlayServices& MapOverlaysApi()
{
    return ITable().overlays;
}
const MapModelServices& MapModelsApi()
{
    return ITable().models;
}

void MapComponentsResetForTests()
{
    ASSERT_TEXT(!s_liveMaps.load(), "!MapGetLiveCount()");
    IMapTableReset(&ITable());
}

unsigned MapGetLiveCount()
{
    return s_liveMaps.load();
}

MapData* IMapDataNew(unsigned type)
{
    MapData* map = new MapData;
    map->type = type;
    s_liveMaps.fetch_add(1);
    return map;
}

void IMapDataDelete(MapData* map)
{
    MapOverlaysApi().free(map);
    delete map;
    s_liveMaps.fetch_sub(1);
}
