// Ground cover and props per frame.
//
// ZonePopulate: a camera jump over a 49152-unit meadow that refills every level window (48 x 48
// level-0 cells and the coarser levels, models made for levels 1-4), in microseconds; the goal is
// one 16.7 ms frame.
// ZonePointInside: the zone BSP's point-in-polygon test against Boost.Geometry's `within` on the
// same 64-vertex star-shaped polygon and the same 100,000 points (checked to agree before
// timing); the two sides alternate within one benchmark (Bench/Support/BenchPair.h).
// PropsFrame: one frame of a slowly moving camera over 1,000 props and the full ground cover:
// visible lists, animation, fades of both, in microseconds.
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Model/Model.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/PropsChunkWriter.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/ZonesChunkWriter.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace
{

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<float>;
using BoostPolygon = bg::model::polygon<BoostPoint>;

const std::u16string kBenchNames = std::u16string(u"Grass.dds") + u'\0' + u"Flower.dds" + u'\0' + u"Bush.mdl" +
                                   u'\0' + u"Fern.mdl" + u'\0' + u"Shrub.mdl" + u'\0' + u"Tree.mdl" + u'\0' +
                                   u"Pine.mdl" + u'\0' + u'\0';

// A meadow over the whole map with a layer on every level.
zoneschunk::Chunk BenchMeadow(float size)
{
    zoneschunk::Chunk c;
    zoneschunk::Def d;
    zoneschunk::Layer grass;
    grass.radius = 4;
    grass.pattern = 0;
    grass.density = 0.8f;
    grass.weights = {0.6f, 1};
    grass.flags = {0, 0};
    zoneschunk::Layer bush;
    bush.radius = 12;
    bush.pattern = 1;
    bush.density = 0.7f;
    bush.scale = 0.3f;
    zoneschunk::Layer fern = bush;
    fern.radius = 25;
    fern.clearance = 20;
    zoneschunk::Layer shrub = fern;
    shrub.radius = 50;
    shrub.pattern = 3;
    zoneschunk::Layer tree = shrub;
    tree.radius = 100;
    tree.clearance = 80;
    tree.pattern = 0;
    tree.weights = {0.5f, 1};
    tree.flags = {0, 0x800};
    d.layers = {grass, bush, fern, shrub, tree};
    c.defs = {d};
    c.textureNames = {0, 1};
    c.textureCodes = {6, 6};
    zoneschunk::Zone z;
    z.seed = 3;
    z.waterCode = 34079;
    z.vertices = zoneschunk::Box(-100, -100, size + 100, size + 100);
    c.zones = {z};
    return c;
}

Zones* BenchZones(float size)
{
    const Rect map = {0, 0, size, size};
    const mapfile::Bytes stripped = zoneschunk::WriteStripped(BenchMeadow(size));
    TArray<uint8_t> bloated(4096);
    if (!ZnBloat(map, 0, (unsigned)stripped.size(), stripped.data(), &bloated))
        return nullptr;
    return ZnImport(map, 0, bloated.Count(), bloated.Ptr(), kBenchNames.c_str());
}

void ZonePopulate(benchmark::State& state)
{
    InteractivePropScope scope;
    MapVisSetAllVisible();
    Zones* zones = BenchZones(49152);
    if (!zones)
    {
        state.SkipWithError("the payload was refused");
        return;
    }
    const Vec3 spots[2] = {{10000, 10000, -200}, {38000, 36000, -200}};
    unsigned at = 0;
    ZnSetView(zones, spots[0], {spots[0].x + 100, spots[0].y, 0});
    for (auto _ : state)
    {
        at ^= 1;
        ZnSetView(zones, spots[at], {spots[at].x + 100, spots[at].y, 0});
    }
    unsigned props = 0;
    for (unsigned k = 0; k < ZN_SLOTS_PER_CHUNK; ++k)
        props += zones->map.pools[k].Count();
    state.counters["pool_props"] = props;
    ZnDestroy(zones);
    ModelFlushUnused();
}

void ZonePointInside(benchmark::State& state)
{
    constexpr unsigned VERTICES = 64, POINTS = 100000;
    std::vector<Vec2> polygon;
    for (unsigned i = 0; i < VERTICES; ++i)
    {
        // Clockwise with y up, so that the inside is on every edge's positive side.
        const float a = -6.2831853f * (float)i / VERTICES;
        const float r = i % 2 ? 1500.0f : 2500.0f;
        polygon.push_back({3072 + r * std::cos(a), 3072 + r * std::sin(a)});
    }
    ZnSet set;
    ZnSetInit(&set, {0, 0, 6144, 6144}, false);
    ZnZone* zone = ZnZoneAdd(&set, nullptr, VERTICES, polygon.data(), 0, 0, 0, {}, {0, 0, 6144, 6144});
    BoostPolygon boost;
    for (const Vec2& v : polygon)
        bg::append(boost.outer(), BoostPoint(v.x, v.y));
    bg::correct(boost);
    TestRng rng(0x2E0E);
    std::vector<Vec2> points(POINTS);
    for (Vec2& p : points)
        p = {rng.Range(0, 6144), rng.Range(0, 6144)};
    unsigned differ = 0;
    for (const Vec2& p : points)
    {
        const bool ours = ZnBspPointInside(&set, zone, p);
        const bool theirs = bg::within(BoostPoint(p.x, p.y), boost);
        // Points on an edge may fall either way; there are none at this spacing in practice.
        differ += ours != theirs;
    }
    if (differ > POINTS / 10000)
    {
        state.SkipWithError("the two sides disagree");
        return;
    }
    unsigned inside = 0;
    BenchInterleaved(
        state, POINTS, BenchUnit::ITEMS,
        [&] {
            for (const Vec2& p : points)
                inside += ZnBspPointInside(&set, zone, p);
            benchmark::DoNotOptimize(inside);
        },
        [&] {
            for (const Vec2& p : points)
                inside += bg::within(BoostPoint(p.x, p.y), boost);
            benchmark::DoNotOptimize(inside);
        });
    ZnDefs defs;
    ZnSetDestroy(&set, &defs);
}

void PropsFrame(benchmark::State& state)
{
    InteractivePropScope scope;
    MapVisSetAllVisible();
    constexpr float SIZE = 24576;
    Zones* zones = BenchZones(SIZE);
    propschunk::Chunk chunk;
    TestRng rng(0x960);
    for (unsigned i = 0; i < 1000; ++i)
    {
        propschunk::BloatedProp p;
        p.name = (uint16_t)(2 + i % 5);
        p.position = {rng.Range(8000, 16000), rng.Range(8000, 16000), 0};
        p.radius = 60;
        chunk.bloated.push_back(p);
    }
    const mapfile::Bytes bytes = propschunk::Write(chunk, mapfile::STAGE_BLOATED);
    Props* props = PropsImport({0, 0, SIZE, SIZE}, (unsigned)bytes.size(), bytes.data(), kBenchNames.c_str(), false);
    if (!zones || !props)
    {
        state.SkipWithError("the chunks were refused");
        return;
    }
    TArray<HGrModel> models(4096);
    uint32_t frame = 0;
    float x = 10000;
    for (auto _ : state)
    {
        ++frame;
        x += 2;
        if (x > 14000)
            x = 10000;
        const Vec3 eye = {x, 12000, -300}, target = {x + 600, 12100, 0};
        models.SetCount(0);
        PropsSetView(props, eye, target, 20000);
        PropsUpdate(props, 0, 1.0f / 60, frame, &models, nullptr);
        ZnSetView(zones, eye, target);
        ZnUpdate(zones, 0, 1.0f / 60, 1, frame, &models);
        benchmark::DoNotOptimize(models.Ptr());
    }
    state.counters["models"] = models.Count();
    PropsDestroy(props);
    ZnDestroy(zones);
    ModelFlushUnused();
}

} // namespace

BENCHMARK(ZonePopulate)->Name("ZonePopulate")->Unit(benchmark::kMicrosecond);
BENCHMARK(ZonePointInside)->Name("ZonePointInside")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PropsFrame)->Name("PropsFrame")->Unit(benchmark::kMicrosecond);
