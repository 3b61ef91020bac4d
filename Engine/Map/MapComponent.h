// The map's component table and the seams through which the map reaches its components.
//
// Every map component is a set of plain functions over its own object, bound to the map file by
// one row of handlers (create, free, load, write, bloat) indexed by component id (MapData.h).
// The rows of the components this module builds (header, parameters, mission, light, visibility
// heights, locations, cube maps, occluders, sounds) are built in; the others start as stand-ins:
// their create and load leave a placeholder object (any chunk is accepted unread), their bloat
// copies the chunk unchanged, and their services answer "nothing here" (no altitude, no hit, no
// path, no models). Each later component replaces its stand-in with one registration call,
// MapRegister<Component>, which takes the component's row and its service table by value. The
// client's start makes these calls once, after its other registrations and before any map
// exists, in component-id order: terrain, zones, props, water, path, environment, collision,
// shore, sight, path engine; then overlays and models. Registration while a map is loaded is an
// assertion; there are no global constructors and no lists to walk at start-up.
//
// Handler contracts (the map file layer calls them in the map type's component order and frees
// in reverse):
// - create makes the component empty and stores it in its MapData field;
// - load builds it from its data chunk (null and 0 bytes when only a Dependencies chunk exists;
//   the dependency list is passed only with such a chunk) and answers false on bad data. A load
//   that fails frees whatever it made and leaves its field empty: the map then frees the
//   components before it, last first;
// - bloat writes the component's chunk for the destination stage; true with nothing written
//   copies the source chunk unchanged. Objects it builds into MapBloatState for later handlers are
//   freed by its row's bloatFree at the end of the expansion;
// - free destroys the component and clears its field.
//
// Services are called on the map's thread with the component object of the current map, never
// with null. Data from files reaches them only through their own load and bloat handlers.
#pragma once

#include "Engine/Map/MapData.h"
#include "Engine/Map/Services/MapTileGrid.h"

struct MsProgress;

using MapCreateProc = void (*)(const Vec2* size, unsigned mapType, unsigned stage, MsProgress* progress, MapData* map);
using MapFreeProc = void (*)(unsigned stage, MapData* map);
using MapLoadProc = bool (*)(unsigned stage, const char16_t* fileName, unsigned mapType, unsigned flags,
                             unsigned bytes, const void* data, const char16_t* dependencies, MsProgress* progress,
                             MapData* map);
using MapWriteProc = bool (*)(const MapData* map, unsigned stage, unsigned mapType, TArray<uint8_t>* out);
using MapBloatProc = bool (*)(unsigned stage, unsigned mapType, unsigned bytes, const void* data,
                              const char16_t* dependencies, MapBloatState* state, MsProgress* progress,
                              TArray<uint8_t>* out);
using MapBloatFreeProc = void (*)(MapBloatState* state);

struct MapComponentRow
{
    MapCreateProc create = nullptr;
    MapFreeProc free = nullptr;
    MapLoadProc load = nullptr;
    MapWriteProc write = nullptr;
    MapBloatProc bloat = nullptr;
    MapBloatFreeProc bloatFree = nullptr;
    float weight = 0; // kept with the row; progress gives every component an equal share
    const char16_t* name = nullptr;
};

// The world rectangle a component's create or load handler builds over: the map parameters'
// rectangle once they are loaded, else `size` (6144 square when null) from the origin.
Rect MapGetComponentRect(const MapData* map, const Vec2* size);

// The row of a component id (below MAP_COMPONENTS).
const MapComponentRow& MapGetComponentRow(unsigned id);
// Replaces a component's handler row alone, its services unchanged: for components without
// services and for tests.
void MapRegisterRow(unsigned id, const MapComponentRow& row);

// Cells or samples, x1 and y1 exclusive.
struct MapTileRect
{
    uint32_t x0, y0, x1, y1;
};

using MapHeightCursor = MapGridCursor<float>;  // vertex heights (z), 96 units apart
using MapTileCursor = MapGridCursor<uint8_t>;  // tile type bytes

// ---- Terrain ----------------------------------------------------------------------------------

struct MapTerrainServices
{
    // point {x, y, height hint}; the normal may be null.
    bool (*queryAltitude)(Terrain* terrain, const Vec3& point, float* altitude, Vec3* normal);
    bool (*queryGeometry)(Terrain* terrain, const Vec3& point, Vec3* normal);
    // Shortens *distance to a hit along the unit direction.
    bool (*queryIntersect)(Terrain* terrain, const Vec3& origin, const Vec3& direction, float* distance);
    bool (*querySegment)(Terrain* terrain, const Vec3& a, const Vec3& b, float* distance);
    // The flag word of the cell holding the point (bits 0x3c the surface kind).
    bool (*findCellFlags)(Terrain* terrain, const Vec2& point, uint32_t* flags);
    // {0, 0, columns + 1, rows + 1} in vertices.
    void (*getVertexRect)(Terrain* terrain, MapTileRect* rect);
    // Height samples (vertices) and tile type bytes of a rectangle inside getVertexRect; false
    // when the terrain has none there.
    bool (*heightCursorInit)(MapHeightCursor* cursor, Terrain* terrain, const MapTileRect& rect);
    bool (*tileCursorInit)(MapTileCursor* cursor, Terrain* terrain, const MapTileRect& rect);
    // The 16-bit 5-6-5 colours of the tile types, for debug views.
    const uint16_t* (*getTileColors)(Terrain* terrain, unsigned* count);
    HGrTexture (*getLightTexture)(Terrain* terrain, unsigned cellX, unsigned cellY); // referenced
    void (*setOverlayTexture)(Terrain* terrain, HGrTexture texture);
    void (*showOverlay)(Terrain* terrain, bool show);
    void (*setBudget)(Terrain* terrain, unsigned budget);
    void (*setStateFlag)(Terrain* terrain, bool value);
    void (*setLodScale)(Terrain* terrain, float scale); // terrain may be null
    void (*toggleDevSwitch)(Terrain* terrain);
    void (*update)(Terrain* terrain, const Vec3& eye, const Vec3& target, bool changed);
    void (*setLighting)(Terrain* terrain, const EnvLightGroup* light, const Vec3& sunDirection);
    void (*collectModels)(Terrain* terrain, unsigned pass, TArray<HGrModel>* models);
    // Process-wide terrain settings.
    void (*setDetailLevel)(unsigned level);
    int (*prefsGet)(unsigned pref);             // 1 reflections, 2 texture quality
    void (*prefsSet)(unsigned pref, int value); // the same
    void (*prefsApply)(Terrain* terrain);
    bool (*convertTileTexture)(unsigned bytes, const void* data, TArray<uint8_t>* out);
    // Conforming decal geosets of a disc and of a quadrilateral (corners in order): the geoset
    // and checksum are refreshed in place; true when the geoset changed.
    bool (*buildDecalCircle)(Terrain* terrain, const Circle& circle, HGrGeoset* geoset, uint32_t* checksum);
    bool (*buildDecalQuad)(Terrain* terrain, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* checksum);
    // The drawn surface's profile from `from` to `to`, appended to `points`; when it cannot be
    // built the two end points at z 0 are appended instead. True when built.
    bool (*queryLine)(Terrain* terrain, const Vec2& from, const Vec2& to, TArray<Vec3>* points);
    // The vertices of a world rectangle centred on its nearest vertex, aligned outwards to a power
    // of two and clipped to the terrain; the centre vertex and the rectangle's own size in
    // vertices (two words each) when asked. False when empty.
    bool (*queryVertexRect)(Terrain* terrain, const Rect& worldRect, unsigned alignment, MapTileRect* vertexRect,
                            uint32_t* centre, uint32_t* size);
    // The flag words of the tile types, indexed by tile type, and their count.
    const uint32_t* (*getTileFlags)(Terrain* terrain, unsigned* count);
};
void MapRegisterTerrain(const MapComponentRow& row, const MapTerrainServices& services);

// ---- Zones (ground cover) ----------------------------------------------------------------------

struct MapZonesServices
{
    void (*setView)(Zones* zones, const Vec3& eye, const Vec3& target);
    // pass 0 main scene, 1 reflection; appends the visible models.
    void (*update)(Zones* zones, unsigned pass, float elapsed, float windFactor, uint32_t frame,
                   TArray<HGrModel>* models);
    void (*setOcclusionFade)(Zones* zones, bool enable);
    void (*setDetailScale)(unsigned scale);
};
void MapRegisterZones(const MapComponentRow& row, const MapZonesServices& services);

// ---- Props ------------------------------------------------------------------------------------

using MapPropTextureProc = void (*)(HGrTexture texture, uintptr_t userValue, uint32_t fromSlot2);

struct MapPropsServices
{
    // The ray against the visible props: shortens *distance and names the prop and the hit
    // collision layer, 1-based as the model ray reports it (the path planes take layer - 1).
    bool (*intersectVisible)(Props* props, const Vec3& origin, const Vec3& direction, float* distance,
                             uint32_t* propIndex, uint32_t* layer);
    // The altitude of a prop's 0-based path layer below the point.
    bool (*queryAltitude)(Props* props, uint32_t index, uint32_t layer, const Vec3& point, float maxDistance,
                          float* altitude);
    uint32_t (*getCount)(Props* props);
    bool (*intersectBounds)(Props* props, uint32_t index, const Vec3& origin, const Vec3& direction, float* distance);
    bool (*intersectModel)(Props* props, uint32_t index, const Vec3& origin, const Vec3& direction, float* distance);
    HModel (*getModel)(Props* props, uint32_t index); // duplicated, or null; the caller closes it
    int (*findById)(Props* props, uint32_t id);       // -1 when absent
    const char16_t* (*getModelFileName)(Props* props, uint32_t index);
    void (*setView)(Props* props, const Vec3& eye, const Vec3& target, float maxDistance);
    void (*update)(Props* props, unsigned pass, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                   TArray<HGrModel>* other);
    void (*setOcclusionFade)(Props* props, bool enable);
    void (*resetTexture)(Props* props, uint32_t index, uint32_t blitId);
    void (*playSequence)(Props* props, uint32_t index, uint32_t sequenceId, uint32_t flags);
    void (*setColorAdjust)(Props* props, uint32_t index, const float params[5]);
    void (*setTextureCallback)(Props* props, uint32_t index, uintptr_t userValue, MapPropTextureProc callback);
    void (*cycleVisMode)(Props* props);
    void (*setDrawDistanceLevel)(unsigned level);
};
void MapRegisterProps(const MapComponentRow& row, const MapPropsServices& services);

// ---- Water ------------------------------------------------------------------------------------

struct MapWaterServices
{
    float (*getSurfaceZ)(MapWater* water);
    void (*collectModel)(MapWater* water, TArray<HGrModel>* models);
    void (*renderReflection)(MapWater* water, TArray<HGrModel>* models);
};
void MapRegisterWater(const MapComponentRow& row, const MapWaterServices& services);

// ---- Path map -----------------------------------------------------------------------------------

struct MapPathServices
{
    uint32_t (*getPropPlane)(MapPath* path, uint32_t propIndex, uint32_t layer); // 0 when none
    // False (and nothing written) when the plane names no prop.
    bool (*getProp)(MapPath* path, uint32_t plane, uint32_t* propIndex, uint32_t* layer);
    // Fill at most maxNodes nodes; false when no path exists.
    bool (*find)(MapPath* path, const MapPoint& start, const MapPoint& end, float maxDistance, uint32_t maxNodes,
                 uint32_t* nodeCount, MapPoint* nodes);
    bool (*trace)(MapPath* path, const MapPoint& start, const Vec2& unitDirection, float length, uint32_t flags,
                  uint32_t maxNodes, uint32_t* nodeCount, MapPoint* nodes);
    bool (*isPointValid)(MapPath* path, const MapParams& params, const MapPoint& point);
    void (*locatePoint)(MapPath* path, MapPoint* point);
    void (*setPlaneEnabled)(MapPath* path, uint32_t plane, bool enabled);
    bool (*queryState)(MapPath* path);
    // The byte image of the path map (for its debug texture).
    bool (*getImage)(MapPath* path, unsigned* width, unsigned* height, TArray<uint8_t>* bytes);
    void (*toggleDebug)(MapPath* path, uint32_t flag, uint32_t argument);
    void (*collectDebugModels)(MapPath* path, TArray<HGrModel>* models);
    // Seconds (in units of the move vector) until a circle of the radius moving from start along
    // move first touches an obstacle, looked for in the cells the search rectangle overlaps;
    // +infinity when none, 0 when touching now. The obstacle's centre and radius go out.
    float (*queryObstacle)(MapPath* path, const MapParams& params, const Vec2& start, const Vec2& move, float radius,
                           const Rect& searchRect, Vec2* center, float* obstacleRadius);
};
void MapRegisterPath(const MapComponentRow& row, const MapPathServices& services);

// ---- Environment ------------------------------------------------------------------------------

struct MapEnvServices
{
    void (*update)(Environment* env, MapWater* water, float elapsed, const Vec3& target, const Vec3& viewDirection);
    float (*getWaterLevel)(Environment* env);
    const EnvLightGroup* (*getLight)(Environment* env, unsigned type); // 0 current, 1 global
    Vec3 (*getSunDirection)(Environment* env);
    float (*getDrawDistance)(Environment* env);
    float (*getWindFactor)(Environment* env);
    // Sky, clouds and fireworks of the sky pass; eye: the camera's world position.
    void (*render)(Environment* env, const Vec3& eye, TArray<HGrModel>* models);
    void (*selectLightZone)(Environment* env, int zone);
    uint32_t (*getFogColor)(Environment* env); // ARGB
    bool (*getWaterFlag)(Environment* env);
    uint32_t (*getWaterReflectFlags)(Environment* env);
    uint32_t (*getWaterMode)(Environment* env);
    void (*fade)(Environment* env, uint32_t a, uint32_t b, float time);
    void (*fireworksStop)(Environment* env);
    void (*setDistanceScale)(float scale); // process-wide
    // Starts a fireworks show unless one runs: the four particle rows' textures, the sky's night
    // ramp, the sound (may be null) and the palette.
    void (*fireworksStart)(Environment* env, const char16_t* const textures[4], const char16_t* skyRamp,
                           const char16_t* sound, uint32_t palette);
};
void MapRegisterEnvironment(const MapComponentRow& row, const MapEnvServices& services);

// ---- Shore ------------------------------------------------------------------------------------

struct MapShoreServices
{
    void (*update)(Shore* shore, float elapsed, float waterZ, const Vec3& eye);
    void (*setLight)(Shore* shore, const EnvLightGroup* light, const Vec3& sunDirection);
    void (*getModels)(Shore* shore, TArray<HGrModel>* models);
};
void MapRegisterShore(const MapComponentRow& row, const MapShoreServices& services);

// ---- Sight, collision and the path-finding library --------------------------------------------

struct MapSightServices
{
    bool (*query)(Sight* sight, const Vec3& a, const Vec3& b, uint32_t flags, float* distance, float radius);
    bool (*queryBetween)(Sight* sight, const Vec3& a, const Vec3& b);
    void (*setPlacementState)(Sight* sight, uint32_t key, uint32_t state);
};
void MapRegisterSight(const MapComponentRow& row, const MapSightServices& services);
void MapRegisterCollision(const MapComponentRow& row);

struct MapPathEngineServices
{
    bool (*hasMesh)(PathEngineMesh* mesh);
    bool (*queryAltitude)(PathEngineMesh* mesh, const MapPoint& point, float* altitude);
    bool (*trace)(PathEngineMesh* mesh, const MapPoint& start, const Vec2& move, uint32_t flags, uint32_t maxNodes,
                  uint32_t* nodeCount, MapPoint* nodes);
    bool (*find)(PathEngineMesh* mesh, const MapPoint& start, const MapPoint& end, float maxDistance,
                 uint32_t maxNodes, uint32_t* nodeCount, MapPoint* nodes);
};
void MapRegisterPathEngine(const MapComponentRow& row, const MapPathEngineServices& services);

// ---- Overlays and engine models ---------------------------------------------------------------

struct MapOverlayServices
{
    void (*setDirty)(MapData* map);
    // Steps the overlays and appends their models.
    void (*collect)(MapData* map, float elapsed, TArray<HGrModel>* models);
    void (*free)(MapData* map); // when the map is freed
};
void MapRegisterOverlays(const MapOverlayServices& services);

// What the map needs of the engine model layer.
struct MapModelServices
{
    // Nesting counters: true raises, false lowers.
    void (*forceAnimUpdate)(bool raise);
    void (*forceFullAnimRate)(bool raise);
    void (*forceFullTextures)(bool raise);
    void (*setTextureVariant)(uint32_t value);
    void (*setView)(const Vec3& eye, const Vec3& target);
    uint32_t (*getDataFlags)(HModel model);
    // A geoset of the model's 1-based layer within the radius of the point, refreshed in place;
    // true when it changed.
    bool (*buildDecalGeoset)(HModel model, const Vec3& point, uint32_t layer, float radius, HGrGeoset* geoset,
                             uint32_t* checksum);
};
void MapRegisterModels(const MapModelServices& services);

// The service tables in force (stand-ins until registered).
const MapTerrainServices& MapTerrainApi();
const MapZonesServices& MapZonesApi();
const MapPropsServices& MapPropsApi();
const MapWaterServices& MapWaterApi();
const MapPathServices& MapPathApi();
const MapEnvServices& MapEnvApi();
const MapShoreServices& MapShoreApi();
const MapSightServices& MapSightApi();
const MapPathEngineServices& MapPathEngineApi();
const MapOverlayServices& MapOverlaysApi();
const MapModelServices& MapModelsApi();

// Every row and service back to this module's own and the stand-ins (tests).
void MapComponentsResetForTests();
// Maps alive in the process (registration requires none).
unsigned MapGetLiveCount();
