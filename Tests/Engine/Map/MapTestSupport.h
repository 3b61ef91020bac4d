// Stand-in components for the map's tests, registered through the component table as the real
// terrain, props, path map, sight and path-finding library will be: a terrain of vertex heights
// made from a height function over the map's rectangle (with tile types, fixed altitude and ray
// answers when a test sets them), and props, path and sight answers the test chooses. Also a
// fixture with a property context, a data archive and a log reader.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapQuery.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// What the stand-ins answer; tests set the fields.
struct MapDoubles
{
    // Terrain.
    std::function<float(int, int)> height = [](int, int) { return 0.0f; }; // vertex z
    std::function<uint8_t(int, int)> tileType = [](int, int) { return (uint8_t)0; };
    std::vector<uint16_t> tileColors = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    bool hasAltitude = false;
    float altitude = 0;         // z
    Vec3 lastAltitudePoint = {};
    float terrainRay = -1;      // the terrain's ray distance, < 0 none
    bool hasCell = false;
    uint32_t cellFlags = 0;
    std::vector<HGrModel> terrainModels;
    unsigned terrainUpdates = 0;
    bool lastTerrainChanged = false;
    // Props.
    float propRay = -1;         // distance of a hit of the visible props, < 0 none
    uint32_t propIndex = 0, propLayer = 0; // the layer as the model ray names it, from 1
    bool propHasAltitude = false;
    float propAltitude = 0;
    uint32_t lastPropLayer = 0;
    float lastPropMaxDistance = 0;
    // Path map: plane = 100 + 10 x prop index + layer, for props below 5 and layers below 5.
    std::vector<MapPoint> pathNodes; // answer of find
    unsigned pathFinds = 0;
    MapPoint lastFindStart = {}, lastFindEnd = {};
    float lastFindMax = 0;
    std::vector<MapPoint> traceNodes; // answer of trace
    bool pointValid = true;
    // Sight.
    bool sightHit = false;
    float sightDistance = 0;
    unsigned sightQueries = 0;
    // Environment and water.
    float waterLevel = 0;
    bool waterFlag = false;
    uint32_t reflectMask = 0;
    std::vector<HGrModel> skyModels;
    unsigned reflectionModels = 0, reflections = 0;
    uint32_t fogColor = 0x00123456;
    // Overlays and models.
    unsigned overlayDirty = 0;
    int animForce = 0, rateForce = 0, textureForce = 0;
    uint32_t textureVariant = 99;
};

MapDoubles& MapTestDoubles();
// Registers the stand-in terrain, props, path, sight, environment, water, overlays and models over
// the built-in stand-ins, with fresh answers; the second puts the built-in ones back.
void MapTestRegister();
void MapTestUnregister();
// Makes an empty client map of chunksX x chunksY chunks the current one (the last one freed).
MapData* MapTestUseEmptyMap(unsigned chunksX, unsigned chunksY);

// A property context made current, a data archive as the default archive and a log reader; the
// component table and the map preferences back to their start at the end.
class MapTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Whether a logged line containing the text arrived (reads on past it).
    bool Logged(const std::u16string& text);
    void DrainLog();
    std::vector<std::u16string> m_lines;

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
    LogQueue* m_log = nullptr;
    PropContext* m_context = nullptr;
};
