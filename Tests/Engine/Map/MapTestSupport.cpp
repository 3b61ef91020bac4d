// Stand-in components of the map tests and their fixture.
#include "Tests/Engine/Map/MapTestSupport.h"

#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Map/MapVis.h"

#include <algorithm>

// Gives the map module small test services for terrain, props, paths, sight, environment, water,
// overlays and models, so that map code can be tested against chosen answers. The services share
// one MapDoubles record: a test sets answers in it, calls the map, then reads the counters and
// last arguments back. Terrain is the exception, as its grids are filled from the record's
// callbacks when a map is made, so those must be set first. MapTestRegister has to come before the
// first map, and MapDestroy before MapTestUnregister. The struct stays outside the unnamed
// namespace because MapData points to this very type.
struct Terrain
{
    // Counted in tiles of 96 units, so one chunk of 3072 is 32 tiles. There is one vertex more
    // than tiles in each direction.
    unsigned cols = 0, rows = 0;
    MapTileGrid<float> heights;  // (cols + 1) x (rows + 1) vertices
    MapTileGrid<uint8_t> tiles;  // cols x rows used
};

namespace
{

// Owned here, and null except between MapTestRegister and MapTestUnregister. The service lambdas
// capture nothing and read it at each call, so a test can change an answer while a map is open.
MapDoubles* s_doubles;

// Samples height and tileType once for the whole map. A test that changes either callback later
// sees no difference until it makes another map.
Terrain* MakeTerrain(const MapData* map)
{
    Terrain* t = new Terrain;
    // The rectangle comes from the map's parameters, which must be filled in before this runs. A
    // map from -3072 to 3072 gives 6144 / 96 = 64 columns.
    t->cols = (unsigned)((map->params.x1 - map->params.x0) / 96.0f);
    t->rows = (unsigned)((map->params.y1 - map->params.y0) / 96.0f);
    t->heights.Init(t->cols, t->rows);
    // Runs up to and including rows and cols, because the last tile needs a vertex on its far
    // side: 64 tiles take vertices 0 to 64.
    for (unsigned y = 0; y <= t->rows; ++y)
        for (unsigned x = 0; x <= t->cols; ++x)
            t->heights.Cell(x, y) = s_doubles->height((int)x, (int)y);
    t->tiles.Init(t->cols, t->rows);
    for (unsigned y = 0; y < t->rows; ++y)
        for (unsigned x = 0; x < t->cols; ++x)
            t->tiles.Cell(x, y) = s_doubles->tileType((int)x, (int)y);
    return t;
}

void TerrainCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    map->terrain = MakeTerrain(map);
}

// Ignores the file's bytes and reports success, so a map read from a file gets the same made-up
// ground as an empty one.
bool TerrainLoad(unsigned, const char16_t*, unsigned, unsigned, unsigned, const void*, const char16_t*, MsProgress*,
                 MapData* map)
{
    map->terrain = MakeTerrain(map);
    return true;
}

// Needs a terrain to be there, as the pointer is used unchecked. The grids go first, while the
// struct that holds them still exists, and the pointer is cleared so that the map keeps no
// dangling one.
void TerrainFree(unsigned, MapData* map)
{
    map->terrain->heights.Free();
    map->terrain->tiles.Free();
    delete map->terrain;
    map->terrain = nullptr;
}

// The rectangle is half open: x1 may equal cols, but an empty or reversed one is refused. With 64
// tiles, columns 60 to 65 fail for tiles and pass for the 65 vertices.
bool Within(const MapTileRect& r, unsigned cols, unsigned rows)
{
    return r.x0 < r.x1 && r.y0 < r.y1 && r.x1 <= cols && r.y1 <= rows;
}

MapTerrainServices TerrainServices()
{
    MapTerrainServices s = {};
    s.queryAltitude = [](Terrain*, const Vec3& point, float* altitude, Vec3* normal)
    {
        // Noted before the test for an answer, so a refused query still shows which point the map
        // asked about.
        s_doubles->lastAltitudePoint = point;
        if (!s_doubles->hasAltitude)
            return false;
        *altitude = s_doubles->altitude;
        // Callers may pass null when they want only the altitude. On a refusal neither output is
        // touched.
        if (normal)
            *normal = {0, 0, -1};
        return true;
    };
    // The normal has length 1 (0.36 + 0.64) and leans to one side, so a test can tell it from the
    // straight up {0, 0, -1} of the other answers.
    s.queryGeometry = [](Terrain*, const Vec3&, Vec3* normal)
    {
        *normal = {0.6f, 0, -0.8f};
        return true;
    };
    // The distance goes in as the limit and comes out as the hit. A negative terrainRay means no
    // hit, and one equal to the limit does not count: 300 is a hit under 1000 but not under 200 or
    // 300.
    s.queryIntersect = [](Terrain*, const Vec3&, const Vec3&, float* distance)
    {
        if (s_doubles->terrainRay < 0 || s_doubles->terrainRay >= *distance)
            return false;
        *distance = s_doubles->terrainRay;
        return true;
    };
    s.querySegment = s.queryIntersect;
    s.querySegment = [](Terrain*, const Vec3&, const Vec3&, float* distance)
    {
        if (s_doubles->terrainRay < 0 || s_doubles->terrainRay >= *distance)
            return false;
        *distance = s_doubles->terrainRay;
        return true;
    };
    // The flags are written even when there is no cell, so the caller has to go by the result.
    s.findCellFlags = [](Terrain*, const Vec2&, uint32_t* flags)
    {
        *flags = s_doubles->cellFlags;
        return s_doubles->hasCell;
    };
    s.getVertexRect = [](Terrain* t, MapTileRect* rect) { *rect = {0, 0, t->cols + 1, t->rows + 1}; };
    // The cursor points into the terrain's own grid and is good only until TerrainFree. A
    // rectangle that does not fit leaves the cursor untouched.
    s.heightCursorInit = [](MapHeightCursor* cursor, Terrain* t, const MapTileRect& r)
    {
        if (!Within(r, t->cols + 1, t->rows + 1))
            return false;
        cursor->grid = &t->heights;
        cursor->x0 = r.x0;
        cursor->y0 = r.y0;
        cursor->columns = r.x1 - r.x0;
        cursor->rows = r.y1 - r.y0;
        return true;
    };
    s.tileCursorInit = [](MapTileCursor* cursor, Terrain* t, const MapTileRect& r)
    {
        // The bound is the tile count, one less each way than for heights, although the grid is
        // set up with the same sizes.
        if (!Within(r, t->cols, t->rows))
            return false;
        cursor->grid = &t->tiles;
        cursor->x0 = r.x0;
        cursor->y0 = r.y0;
        cursor->columns = r.x1 - r.x0;
        cursor->rows = r.y1 - r.y0;
        return true;
    };
    s.getTileColors = [](Terrain*, unsigned* count) -> const uint16_t*
    {
        *count = (unsigned)s_doubles->tileColors.size();
        // Points into the test's own vector, so it holds only until the test changes that vector.
        return s_doubles->tileColors.data();
    };
    s.getLightTexture = [](Terrain*, unsigned, unsigned) { return HGrTexture(); };
    s.setOverlayTexture = [](Terrain*, HGrTexture) {};
    s.showOverlay = [](Terrain*, bool) {};
    s.setBudget = [](Terrain*, unsigned) {};
    s.setStateFlag = [](Terrain*, bool) {};
    s.setLodScale = [](Terrain*, float) {};
    s.toggleDevSwitch = [](Terrain*) {};
    s.update = [](Terrain*, const Vec3&, const Vec3&, bool changed)
    {
        ++s_doubles->terrainUpdates;
        s_doubles->lastTerrainChanged = changed;
    };
    s.setLighting = [](Terrain*, const EnvLightGroup*, const Vec3&) {};
    // Adds to what the list already holds and ignores the number passed in, so the choice of
    // models is the test's alone.
    s.collectModels = [](Terrain*, unsigned, TArray<HGrModel>* models)
    {
        for (HGrModel m : s_doubles->terrainModels)
            models->Add(m);
    };
    s.setDetailLevel = [](unsigned) {};
    // Fixed answers: 3 for preference 2, otherwise 2. As prefsSet stores nothing, a value that is
    // set does not come back through here.
    s.prefsGet = [](unsigned pref) { return pref == 2 ? 3 : 2; };
    s.prefsSet = [](unsigned, int) {};
    s.prefsApply = [](Terrain*) {};
    s.convertTileTexture = [](unsigned, const void*, TArray<uint8_t>*) { return false; };
    return s;
}

// Terrain gets a row of its own for creating, loading and freeing. Props, path, sight, environment
// and water are registered again with the row the module already has, so only their services are
// replaced.
void RegisterTestServices()
{
    MapComponentRow terrain;
    terrain.create = TerrainCreate;
    terrain.free = TerrainFree;
    terrain.load = TerrainLoad;
    terrain.bloat = [](unsigned, unsigned, unsigned, const void*, const char16_t*, MapBloatState*, MsProgress*,
                       TArray<uint8_t>*) { return true; };
    MapRegisterTerrain(terrain, TerrainServices());

    MapPropsServices props = {};
    // Same limit rule as the terrain's ray. The layer counts from 1, as in a prop's model, whereas
    // path layers count from 0.
    props.intersectVisible = [](Props*, const Vec3&, const Vec3&, float* distance, uint32_t* index, uint32_t* layer)
    {
        if (s_doubles->propRay < 0 || s_doubles->propRay >= *distance)
            return false;
        *distance = s_doubles->propRay;
        *index = s_doubles->propIndex;
        *layer = s_doubles->propLayer;
        return true;
    };
    // Clears the altitude before refusing, unlike the terrain's query. MapQueryAltitude must still
    // report the terrain's altitude then, so it cannot let this output stand when the answer is
    // false.
    props.queryAltitude = [](Props*, uint32_t, uint32_t layer, const Vec3&, float maxDistance, float* altitude)
    {
        s_doubles->lastPropLayer = layer;
        s_doubles->lastPropMaxDistance = maxDistance;
        *altitude = 0;
        if (!s_doubles->propHasAltitude)
            return false;
        *altitude = s_doubles->propAltitude;
        return true;
    };
    props.getCount = [](Props*) -> uint32_t { return 0; };
    props.intersectBounds = [](Props*, uint32_t, const Vec3&, const Vec3&, float*) { return false; };
    props.intersectModel = props.intersectBounds;
    props.getModel = [](Props*, uint32_t) { return HModel(); };
    props.findById = [](Props*, uint32_t) { return -1; };
    props.getModelFileName = [](Props*, uint32_t) -> const char16_t* { return nullptr; };
    props.setView = [](Props*, const Vec3&, const Vec3&, float) {};
    props.update = [](Props*, unsigned, float, uint32_t, TArray<HGrModel>*, TArray<HGrModel>*) {};
    props.setOcclusionFade = [](Props*, bool) {};
    props.resetTexture = [](Props*, uint32_t, uint32_t) {};
    props.playSequence = [](Props*, uint32_t, uint32_t, uint32_t) {};
    props.setColorAdjust = [](Props*, uint32_t, const float*) {};
    props.setTextureCallback = [](Props*, uint32_t, uintptr_t, MapPropTextureProc) {};
    props.cycleVisMode = [](Props*) {};
    props.setDrawDistanceLevel = [](unsigned) {};
    MapRegisterProps(MapGetComponentRow(MAP_COMPONENT_PROPS), props);

    MapPathServices path = {};
    // Prop 3 with layer 1 is plane 100 + 30 + 1 = 131. Indices and layers run from 0 to 4, and
    // anything else gives 0, the plane of the terrain.
    path.getPropPlane = [](MapPath*, uint32_t index, uint32_t layer) -> uint32_t
    { return index < 5 && layer < 5 ? 100 + 10 * index + layer : 0; };
    // Undoes getPropPlane: plane 123 is prop 2, layer 3. It also takes planes such as 107, as
    // layer 7, which getPropPlane does not hand out.
    path.getProp = [](MapPath*, uint32_t plane, uint32_t* index, uint32_t* layer)
    {
        if (plane < 100 || plane >= 150)
            return false;
        *index = (plane - 100) / 10;
        *layer = (plane - 100) % 10;
        return true;
    };
    path.find = [](MapPath*, const MapPoint& start, const MapPoint& end, float maxDistance, uint32_t maxNodes,
                   uint32_t* count, MapPoint* nodes)
    {
        // Counted even when no path comes out, so a test can tell a shortcut (no search) from a
        // search that failed.
        ++s_doubles->pathFinds;
        s_doubles->lastFindStart = start;
        s_doubles->lastFindEnd = end;
        s_doubles->lastFindMax = maxDistance;
        *count = std::min<uint32_t>(maxNodes, (uint32_t)s_doubles->pathNodes.size());
        // Copies the capped count, not the whole list, since the caller's array has room for
        // maxNodes only.
        std::copy(s_doubles->pathNodes.begin(), s_doubles->pathNodes.begin() + *count, nodes);
        return *count != 0;
    };
    // Hands out traceNodes whatever the start and the move, and leaves pathFinds alone, so that
    // counter speaks for full searches only.
    path.trace = [](MapPath*, const MapPoint&, const Vec2&, float, uint32_t, uint32_t maxNodes, uint32_t* count,
                    MapPoint* nodes)
    {
        *count = std::min<uint32_t>(maxNodes, (uint32_t)s_doubles->traceNodes.size());
        std::copy(s_doubles->traceNodes.begin(), s_doubles->traceNodes.begin() + *count, nodes);
        return *count != 0;
    };
    path.isPointValid = [](MapPath*, const MapParams&, const MapPoint&) { return s_doubles->pointValid; };
    path.locatePoint = [](MapPath*, MapPoint*) {};
    path.setPlaneEnabled = [](MapPath*, uint32_t, bool) {};
    path.queryState = [](MapPath*) { return false; };
    path.getImage = [](MapPath*, unsigned*, unsigned*, TArray<uint8_t>*) { return false; };
    path.toggleDebug = [](MapPath*, uint32_t, uint32_t) {};
    path.collectDebugModels = [](MapPath*, TArray<HGrModel>*) {};
    MapRegisterPath(MapGetComponentRow(MAP_COMPONENT_PATH), path);

    MapSightServices sight = {};
    // Sets the distance without comparing it with the one passed in, unlike the ray services, so a
    // hit stands at whatever sightDistance says.
    sight.query = [](Sight*, const Vec3&, const Vec3&, uint32_t, float* distance, float)
    {
        ++s_doubles->sightQueries;
        if (!s_doubles->sightHit)
            return false;
        *distance = s_doubles->sightDistance;
        return true;
    };
    sight.queryBetween = [](Sight*, const Vec3&, const Vec3&) { return false; };
    MapRegisterSight(MapGetComponentRow(MAP_COMPONENT_SIGHT), sight);

    MapEnvServices env = {};
    env.update = [](Environment*, MapWater*, float, const Vec3&, const Vec3&) {};
    env.getWaterLevel = [](Environment*) { return s_doubles->waterLevel; };
    env.getLight = [](Environment*, unsigned) -> const EnvLightGroup* { return nullptr; };
    env.getSunDirection = [](Environment*) { return Vec3{0, 0, 1}; };
    env.getDrawDistance = [](Environment*) { return 20000.0f; };
    env.getWindFactor = [](Environment*) { return 0.0f; };
    env.render = [](Environment*, const Vec3&, TArray<HGrModel>* models)
    {
        for (HGrModel m : s_doubles->skyModels)
            models->Add(m);
    };
    env.selectLightZone = [](Environment*, int) {};
    env.getFogColor = [](Environment*) { return s_doubles->fogColor; };
    env.getWaterFlag = [](Environment*) { return s_doubles->waterFlag; };
    env.getWaterReflectFlags = [](Environment*) { return s_doubles->reflectMask; };
    env.getWaterMode = [](Environment*) -> uint32_t { return 0; };
    env.fade = [](Environment*, uint32_t, uint32_t, float) {};
    env.fireworksStop = [](Environment*) {};
    env.setDistanceScale = [](float) {};
    MapRegisterEnvironment(MapGetComponentRow(MAP_COMPONENT_ENVIRONMENT), env);

    MapWaterServices water = {};
    // Gives the same level as getWaterLevel but as a z, and z grows downward: a level of 100 is a
    // surface at -100.
    water.getSurfaceZ = [](MapWater*) { return -s_doubles->waterLevel; };
    water.collectModel = [](MapWater*, TArray<HGrModel>*) {};
    water.renderReflection = [](MapWater*, TArray<HGrModel>* models)
    {
        // The count has to be taken during the call, because the map's list is empty again once
        // MapRenderReflection returns.
        ++s_doubles->reflections;
        s_doubles->reflectionModels = models->Count();
    };
    MapRegisterWater(MapGetComponentRow(MAP_COMPONENT_WATER), water);

    MapOverlayServices overlays = {};
    overlays.setDirty = [](MapData*) { ++s_doubles->overlayDirty; };
    overlays.collect = [](MapData*, float, TArray<HGrModel>*) {};
    overlays.free = [](MapData*) {};
    MapRegisterOverlays(overlays);

    MapModelServices models = {};
    // These three keep a balance of raises and releases. 0 means that each raise was undone, and a
    // raise made twice by mistake would show as 2.
    models.forceAnimUpdate = [](bool raise) { s_doubles->animForce += raise ? 1 : -1; };
    models.forceFullAnimRate = [](bool raise) { s_doubles->rateForce += raise ? 1 : -1; };
    models.forceFullTextures = [](bool raise) { s_doubles->textureForce += raise ? 1 : -1; };
    models.setTextureVariant = [](uint32_t value) { s_doubles->textureVariant = value; };
    models.setView = [](const Vec3&, const Vec3&) {};
    models.getDataFlags = [](HModel) -> uint32_t { return 0; };
    MapRegisterModels(models);
}

} // namespace

// Valid only between MapTestRegister and MapTestUnregister, and a further MapTestRegister replaces
// the record, so a reference should not be kept across either.
MapDoubles& MapTestDoubles()
{
    return *s_doubles;
}

void MapTestRegister()
{
    // Drops a record left by an earlier call, so each registration starts from default answers and
    // counters at zero.
    delete s_doubles;
    s_doubles = new MapDoubles;
    RegisterTestServices();
}

// Replaces the current map with an empty one of the given size in chunks. The height and tile
// callbacks are sampled again: 40 chunks are 1280 tiles, or 1281 vertices, a side.
MapData* MapTestUseEmptyMap(unsigned chunksX, unsigned chunksY)
{
    MapDestroy();
    MapVisReset();
    const Vec2 size = {3072.0f * (float)chunksX, 3072.0f * (float)chunksY};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapData* map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    // Makes the new map the current one, which MapGetCurrent then returns. The fixtures'
    // MapDestroy takes care of it, so the caller must not free it.
    PropSetSlot(PROP_SLOT_MAP, map);
    return map;
}

// The services are taken out before the record is deleted, because they use it unchecked. The
// frame renderer goes too, as a test's own may refer to variables of that test.
void MapTestUnregister()
{
    MapComponentsResetForTests();
    MapPrefsResetForTests();
    MapRegisterFrameRender(nullptr);
    delete s_doubles;
    s_doubles = nullptr;
}

void MapTest::SetUp()
{
    m_archive = std::make_unique<CTestArchive>();
    ASSERT_TRUE(m_archive->Open(m_dir.File("map.dat")));
    m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(m_context);
    m_log = LogQueueCreate(0);
    MapTestRegister();
}

void MapTest::TearDown()
{
    // The map goes first, while its services, the log and the property context it was made under
    // are still there.
    MapDestroy();
    MapTestUnregister();
    LogQueueDestroy(m_log);
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    m_archive.reset();
    ExeIoShutdown();
}

// Reading takes a line out of the queue, so the lines are kept in m_lines for later questions.
void MapTest::DrainLog()
{
    int severity;
    while (const char16_t* text = LogQueueRead(m_log, &severity))
        m_lines.push_back(text);
}

// Looks for the text anywhere in a line and does not forget lines it has matched. A test that asks
// about a new message clears m_lines first, or an older line could answer.
bool MapTest::Logged(const std::u16string& text)
{
    DrainLog();
    for (const std::u16string& line : m_lines)
        if (line.find(text) != std::u16string::npos)
            return true;
    return false;
}
