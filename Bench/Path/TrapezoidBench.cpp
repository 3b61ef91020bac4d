// Trapezoid map construction: the walls of a field of 5,000 square pillars (20,000 segments, in a
// shuffled order, none crossing another) built into a trapezoid map with its point-location
// structure, cleaned, reduced to what a start point reaches and written, against CGAL's
// arrangement of the same segments with its randomized trapezoidal-decomposition point location
// attached (the same kind of structure: a trapezoidal map and its search graph). TrapezoidBuild
// prints the pair in segments a second.
#include "Engine/Map/Path/PathBuild.h"
#include "Engine/Map/Services/MsChunk.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using PointLocation = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

constexpr unsigned BENCH_SIDE = 71; // 71 x 71 cells, 5,000 of them with a pillar

std::vector<MapPathSegment> BenchWalls()
{
    std::vector<MapPathSegment> walls;
    auto wall = [&](double x0, double y0, double x1, double y1) {
        if (y1 > y0 || (y1 == y0 && x1 > x0))
        {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        walls.push_back({x0, y0, x1, y1, x1 - x0, y1 - y0, 0, MAPPATH_NO_PORTAL});
    };
    TestRng rng(5);
    unsigned pillars = 0;
    for (unsigned cy = 0; cy < BENCH_SIDE && pillars < 5000; ++cy)
        for (unsigned cx = 0; cx < BENCH_SIDE && pillars < 5000; ++cx, ++pillars)
        {
            const double x0 = 100.0 * cx + 10 + rng.Next() % 30, y0 = 100.0 * cy + 10 + rng.Next() % 30;
            const double x1 = x0 + 20 + rng.Next() % 30, y1 = y0 + 20 + rng.Next() % 30;
            wall(x0, y0, x1, y0);
            wall(x1, y0, x1, y1);
            wall(x1, y1, x0, y1);
            wall(x0, y1, x0, y0);
        }
    // The field's outer wall, so that the start point's floor is bounded.
    const double far = 100.0 * BENCH_SIDE + 50;
    wall(-50, -50, far, -50);
    wall(far, -50, far, far);
    wall(far, far, -50, far);
    wall(-50, far, -50, -50);
    for (size_t i = walls.size(); i-- > 1;)
        std::swap(walls[i], walls[rng.Next() % (i + 1)]);
    return walls;
}

void TrapezoidBuild(benchmark::State& state)
{
    const std::vector<MapPathSegment> walls = BenchWalls();
    const MapPathStartPoint start = {-25, -25, 0};
    std::vector<Traits::X_monotone_curve_2> curves;
    for (const MapPathSegment& w : walls)
        curves.emplace_back(Kernel::Point_2(w.x0, w.y0), Kernel::Point_2(w.x1, w.y1));
    size_t ourBytes = 0, theirFaces = 0;
    auto ours = [&] {
        TArray<uint8_t> out(1 << 20);
        MapPathBuildContext* context = MapPathBuildContextCreate();
        MapPathBuildMap(MAP_STAGE_BLOATED, 0, (unsigned)walls.size(), walls.data(), 0, nullptr, 1, &start, nullptr,
                        context, &out);
        MapPathBuildContextFree(context);
        ourBytes = out.Count();
    };
    auto theirs = [&] {
        Arrangement arrangement;
        CGAL::insert_non_intersecting_curves(arrangement, curves.begin(), curves.end());
        PointLocation locator(arrangement); // the decomposition of all edges, in random order
        theirFaces = arrangement.number_of_faces();
    };
    BenchInterleaved(state, (double)walls.size(), BenchUnit::ITEMS, ours, theirs);
    state.counters["segments"] = (double)walls.size();
    state.counters["ours_bytes"] = (double)ourBytes;
    state.counters["theirs_faces"] = (double)theirFaces;
}

} // namespace

BENCHMARK(TrapezoidBuild)->Name("TrapezoidBuild")->UseManualTime()->Unit(benchmark::kMillisecond);
