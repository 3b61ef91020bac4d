// Map visibility: rebuilding the bitmaps when the camera enters another cell (the 1596 border
// rays cast again and the five levels built, the height grid kept) on the 400 x 400 grid around a
// camera over rolling hills with towers, against a plain ray march of the same rays over the same
// grid (Tests/Support/MapVisReference.h: the minor coordinate worked out afresh at each step,
// two-dimensional indexing, no levels). The camera steps between two cells of one chunk, so that
// every rebuild casts every ray. MapVisibility prints the pair; MapVisibilityRebuild times ours
// alone in microseconds.
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Rtl/Prop.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/MapVisReference.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

struct Terrain
{
    unsigned cols, rows;
    MapTileGrid<float> heights;
};

namespace
{

constexpr unsigned BENCH_CHUNKS = 40;
constexpr float BENCH_EYE_Z = -900.0f;

float BenchHeight(int x, int y)
{
    const float fx = (float)x, fy = (float)y;
    float z = -(250.0f + 300.0f * std::sin(fx * 0.045f) * std::cos(fy * 0.061f) + 120.0f * std::sin((fx - fy) * 0.17f));
    if ((x / 7 + y / 11) % 13 == 0)
        z -= 600.0f;
    return z;
}

void BenchCreate(const Vec2*, unsigned, unsigned, MsProgress*, MapData* map)
{
    Terrain* t = new Terrain;
    t->cols = (unsigned)((map->params.x1 - map->params.x0) / 96);
    t->rows = (unsigned)((map->params.y1 - map->params.y0) / 96);
    t->heights.Init(t->cols, t->rows);
    for (unsigned y = 0; y <= t->rows; ++y)
        for (unsigned x = 0; x <= t->cols; ++x)
            t->heights.Cell(x, y) = BenchHeight((int)x, (int)y);
    map->terrain = t;
}

void BenchFree(unsigned, MapData* map)
{
    map->terrain->heights.Free();
    delete map->terrain;
    map->terrain = nullptr;
}

// A terrain of vertex heights behind the terrain seam; everything else stays a stand-in.
void BenchRegisterTerrain()
{
    MapComponentRow row = MapGetComponentRow(MAP_COMPONENT_TERRAIN);
    row.create = BenchCreate;
    row.free = BenchFree;
    MapTerrainServices services = {};
    services.queryAltitude = [](Terrain*, const Vec3&, float*, Vec3*) { return false; };
    services.queryGeometry = [](Terrain*, const Vec3&, Vec3*) { return false; };
    services.queryIntersect = [](Terrain*, const Vec3&, const Vec3&, float*) { return false; };
    services.querySegment = services.queryIntersect;
    services.findCellFlags = [](Terrain*, const Vec2&, uint32_t*) { return false; };
    services.getVertexRect = [](Terrain* t, MapTileRect* r) { *r = {0, 0, t->cols + 1, t->rows + 1}; };
    services.heightCursorInit = [](MapHeightCursor* c, Terrain* t, const MapTileRect& r)
    {
        if (r.x1 > t->cols + 1 || r.y1 > t->rows + 1)
            return false;
        c->grid = &t->heights;
        c->x0 = r.x0;
        c->y0 = r.y0;
        c->columns = r.x1 - r.x0;
        c->rows = r.y1 - r.y0;
        return true;
    };
    services.tileCursorInit = [](MapTileCursor*, Terrain*, const MapTileRect&) { return false; };
    services.getTileColors = [](Terrain*, unsigned* n) -> const uint16_t* { *n = 0; return nullptr; };
    services.getLightTexture = [](Terrain*, unsigned, unsigned) { return HGrTexture(); };
    services.setOverlayTexture = [](Terrain*, HGrTexture) {};
    services.showOverlay = [](Terrain*, bool) {};
    services.setBudget = [](Terrain*, unsigned) {};
    services.setStateFlag = [](Terrain*, bool) {};
    services.setLodScale = [](Terrain*, float) {};
    services.toggleDevSwitch = [](Terrain*) {};
    services.update = [](Terrain*, const Vec3&, const Vec3&, bool) {};
    services.setLighting = [](Terrain*, const EnvLightGroup*, const Vec3&) {};
    services.collectModels = [](Terrain*, unsigned, TArray<HGrModel>*) {};
    services.setDetailLevel = [](unsigned) {};
    services.prefsGet = [](unsigned) { return 0; };
    services.prefsSet = [](unsigned, int) {};
    services.prefsApply = [](Terrain*) {};
    services.convertTileTexture = [](unsigned, const void*, TArray<uint8_t>*) { return false; };
    MapRegisterTerrain(row, services);
}

// The map, made current; its two camera points (x, and x one cell on, in one chunk).
struct BenchMap
{
    InteractivePropScope scope;
    MapData* map;
    BenchMap()
    {
        BenchRegisterTerrain();
        const Vec2 size = {3072.0f * BENCH_CHUNKS, 3072.0f * BENCH_CHUNKS};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
        PropSetSlot(PROP_SLOT_MAP, map);
        MapVisReset();
    }
    ~BenchMap()
    {
        PropSetSlot(PROP_SLOT_MAP, nullptr);
        MapFreeData(map);
        MapComponentsResetForTests();
    }
};

// The camera at x = 100 + 192 k, y = 100 (in chunk 20 of the 40 x 40 map, cells 192 and 193).
struct BenchCamera
{
    float x, y;
    int colS, rowS;
};

BenchCamera Camera(unsigned k)
{
    const float x = 100.0f + 192.0f * (float)k, y = 100.0f;
    const float x0 = -1536.0f * BENCH_CHUNKS, y1 = 1536.0f * BENCH_CHUNKS;
    return {x, y, (int)std::floor((x - x0) / 96), (int)std::floor((y1 - y) / 96)};
}

void MapVisibility(benchmark::State& state)
{
    BenchMap bench;
    uint32_t changed, water;
    MapVisUpdate(Camera(0).x, Camera(0).y, BENCH_EYE_Z, 0, &changed, &water);
    // The reference's grid, built once from the same heights and window.
    const BenchCamera c0 = Camera(0);
    const int originX = ((c0.colS >> 5) - 12) << 5, originY = ((c0.rowS >> 5) - 12) << 5;
    mapvisref::Grid grid;
    mapvisref::BuildGrid(&grid, originX, originY, 32 * BENCH_CHUNKS, 32 * BENCH_CHUNKS, 240.0f, BenchHeight);
    mapvisref::Bitmaps bitmaps;
    unsigned ours = 0, theirs = 0;
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS,
        [&]
        {
            const BenchCamera c = Camera(++ours & 1);
            MapVisUpdate(c.x, c.y, BENCH_EYE_Z, 0, &changed, &water);
            benchmark::DoNotOptimize(MapVisGetLevel(0, 4, nullptr));
        },
        [&]
        {
            const BenchCamera c = Camera(++theirs & 1);
            mapvisref::CastAll(grid, (c.colS - originX) >> 1, (c.rowS - originY) >> 1, BENCH_EYE_Z - 50.0f, 0,
                               &bitmaps);
            benchmark::DoNotOptimize(bitmaps.raw[0].data());
        });
}

void MapVisibilityRebuild(benchmark::State& state)
{
    BenchMap bench;
    uint32_t changed, water;
    unsigned k = 0;
    MapVisUpdate(Camera(0).x, Camera(0).y, BENCH_EYE_Z, 0, &changed, &water);
    for (auto _ : state)
    {
        const BenchCamera c = Camera(++k & 1);
        MapVisUpdate(c.x, c.y, BENCH_EYE_Z, 0, &changed, &water);
        benchmark::DoNotOptimize(MapVisGetLevel(0, 4, nullptr));
    }
}

} // namespace

BENCHMARK(MapVisibility)->Name("MapVisibility")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MapVisibilityRebuild)->Name("MapVisibilityRebuild")->Unit(benchmark::kMicrosecond);
