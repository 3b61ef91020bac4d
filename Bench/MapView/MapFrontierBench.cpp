// The map's frontier traced over a world the size of world 2 (16 x 12 chunks of 512 map units)
// with 48 locations of two states in two broad regions, at the map's settings (fall-off 20, 500,
// 1000, cell 25): ours is CMapFrontier::Trace of state 0 (sampling the field and linking the
// zero crossings into chains); theirs samples the same field at the same raster points through
// CMapFrontier::Evaluate and hands the rows to GDAL's contour generator for level 0. The two sides
// alternate within one benchmark (Bench/Support/BenchPair.h).
#include "Vy/Ui/Map/View/MapFrontier.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <gdal/gdal_alg.h>

#include <cmath>
#include <vector>

namespace
{

constexpr unsigned kColumns = 8, kRows = 6;
constexpr float kWorldWidth = 16 * 512, kWorldHeight = 12 * 512;

void Populate(CMapFrontier* frontier)
{
    TestRng rng(0xF407);
    uint32_t id = 1;
    for (unsigned r = 0; r < kRows; ++r)
        for (unsigned c = 0; c < kColumns; ++c)
        {
            const float x = (kWorldWidth / kColumns) *
                            ((float)c + 0.2f + 0.6f * (float)(rng.Next() % 1000) / 1000.0f);
            const float y = (kWorldHeight / kRows) *
                            ((float)r + 0.2f + 0.6f * (float)(rng.Next() % 1000) / 1000.0f);
            // A wavy border between the west and the east.
            const uint32_t state =
                x < kWorldWidth * (0.45f + 0.15f * std::sin((float)r * 1.3f)) ? 0 : 1;
            frontier->SetControlPoint(id++, state, {x, -y});
        }
}

struct Chains
{
    std::vector<MapFrontierNode> nodes;
    std::vector<int> starts;
};

struct GdalSide
{
    std::vector<double> row;
    size_t points = 0;
};

CPLErr GdalWriter(double, int count, double*, double*, void* data)
{
    static_cast<GdalSide*>(data)->points += (size_t)count;
    return CE_None;
}

void PassTheirs(const CMapFrontier& frontier, const MapFrontierBounds& b, float cell,
                GdalSide& side)
{
    side.points = 0;
    GDALContourGeneratorH generator =
        GDAL_CG_Create((int)b.columns, (int)b.rows, FALSE, 0, 10, 0, GdalWriter, &side);
    for (unsigned r = 0; r < b.rows; ++r)
    {
        const float y = b.y0 + cell * (float)(r + 1);
        for (unsigned c = 0; c < b.columns; ++c)
            side.row[c] = frontier.Evaluate(0, {b.x0 + cell * (float)(c + 1), y}).value;
        GDAL_CG_FeedLine(generator, side.row.data());
    }
    GDAL_CG_Destroy(generator);
    benchmark::DoNotOptimize(side.points);
}

void MapFrontier(benchmark::State& state)
{
    CMapFrontier frontier(0);
    Populate(&frontier);
    const MapFrontierBounds b = frontier.CalculateRasterBounds();
    if (!b.valid)
    {
        state.SkipWithError("no raster");
        return;
    }
    Chains ours;
    GdalSide theirs;
    theirs.row.resize(b.columns);
    const auto passOurs = [&]
    {
        frontier.Trace(0, &ours.nodes, &ours.starts);
        benchmark::DoNotOptimize(ours.nodes.data());
    };
    const auto passTheirs = [&] { PassTheirs(frontier, b, 25, theirs); };
    passOurs();
    passTheirs();
    if (ours.nodes.empty() || theirs.points == 0)
    {
        state.SkipWithError("no frontier traced");
        return;
    }
    BenchInterleaved(state, (double)b.columns * b.rows, BenchUnit::ITEMS, passOurs, passTheirs);
    state.counters["nodes"] = (double)ours.nodes.size();
    state.counters["gdal_points"] = (double)theirs.points;
}

} // namespace

BENCHMARK(MapFrontier)->Name("MapFrontier")->UseManualTime()->Unit(benchmark::kMillisecond);
