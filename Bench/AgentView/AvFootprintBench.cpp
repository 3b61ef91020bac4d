// Footprints cut along the terrain's 96-unit grid and its diagonals, against a general polygon
// clipper (Clipper) intersecting each footprint with every grid triangle its bounds touch: 10,000
// footprints of random place and facing on flat ground. Both cover the footprints' whole area
// (checked once before timing); the two sides alternate within one benchmark
// (Bench/Support/BenchPair.h).
#include "Vy/AgentView/AvFootprint.h"

#include "Base/Rtl/Prop.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Map/MapData.h"
#include "Tests/Support/TestRng.h"
#include "Vy/AgentView/AvWorld.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr unsigned BENCH_FOOTPRINTS = 10000;
constexpr double BENCH_CLIP_SCALE = 1000.0; // Clipper works on integers

// A footprint's centre and its facing. The facing must have length 1, since the quad's size is
// scaled from it.
struct BenchFoot
{
    float x, y, fx, fy;
};

// The area covered by the latest run of either side. Both sides reset it on entry, so a caller
// must copy it before running the other.
double s_area;

void BenchOurs(const std::vector<BenchFoot>& feet)
{
    // These outlive the call and are passed to every build. The area loop starts at index 0 each
    // time, so the total is right only if a build replaces the previous footprint's lists.
    static TArray<FootprintVertex> vertices;
    static TArray<uint16_t> indices;
    s_area = 0;
    for (const BenchFoot& f : feet)
    {
        AvFootprintBuild({f.x, f.y, 0}, {f.fx, f.fy, 0}, {0, 0, -1}, 1, 2, 1, 0, &vertices, &indices);
        for (unsigned i = 0; i + 2 < indices.Count(); i += 3)
        {
            const FootprintVertex &a = vertices[indices[i]], &b = vertices[indices[i + 1]], &c = vertices[indices[i + 2]];
            // Half the absolute cross product of two edges; without fabs, triangles of opposite
            // winding would cancel out.
            s_area += 0.5 * std::fabs((double)((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)));
        }
    }
}

// Rounds to the nearest thousandth of a unit: 12.3456 becomes 12346.
ClipperLib::IntPoint BenchPoint(double x, double y)
{
    return {(ClipperLib::cInt)std::llround(x * BENCH_CLIP_SCALE), (ClipperLib::cInt)std::llround(y * BENCH_CLIP_SCALE)};
}

// Clips each quad against both triangles of every cell its bounds touch. The triangles tile the
// plane without overlapping, so the pieces add up to the quad's own area, 14 x 7 = 98.
void BenchTheirs(const std::vector<BenchFoot>& feet)
{
    ClipperLib::Clipper clipper;
    ClipperLib::Paths pieces;
    s_area = 0;
    for (const BenchFoot& f : feet)
    {
        // The same 14 x 7 quad: 7 along the facing, 3.5 across it.
        const double rx = f.fy * 3.5, ry = -f.fx * 3.5, ax = f.fx * 7, ay = f.fy * 7;
        const ClipperLib::Path quad = {BenchPoint(f.x - rx + ax, f.y - ry + ay), BenchPoint(f.x + rx + ax, f.y + ry + ay),
                                       BenchPoint(f.x + rx - ax, f.y + ry - ay), BenchPoint(f.x - rx - ax, f.y - ry - ay)};
        // The bounds start inverted so that the first corner replaces them, and they come from the
        // rounded corners, the same ones that are clipped.
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (const ClipperLib::IntPoint& p : quad)
        {
            x0 = std::fmin(x0, (double)p.X / BENCH_CLIP_SCALE);
            x1 = std::fmax(x1, (double)p.X / BENCH_CLIP_SCALE);
            y0 = std::fmin(y0, (double)p.Y / BENCH_CLIP_SCALE);
            y1 = std::fmax(y1, (double)p.Y / BENCH_CLIP_SCALE);
        }
        // The upper cell is exclusive: x from 90 to 100 gives floor 0 and ceil 2, so cells 0 and
        // 1. A footprint near the origin can reach below 0, where floor picks cell -1 and
        // truncation would pick 0.
        for (int gy = (int)std::floor(y0 / 96); gy < (int)std::ceil(y1 / 96); ++gy)
            for (int gx = (int)std::floor(x0 / 96); gx < (int)std::ceil(x1 / 96); ++gx)
            {
                const double cx = gx * 96.0, cy = gy * 96.0;
                // The cell's two triangles on either side of its diagonal y - x = const.
                const ClipperLib::Path triangles[2] = {
                    {BenchPoint(cx, cy), BenchPoint(cx + 96, cy), BenchPoint(cx + 96, cy + 96)},
                    {BenchPoint(cx, cy), BenchPoint(cx + 96, cy + 96), BenchPoint(cx, cy + 96)}};
                for (const ClipperLib::Path& triangle : triangles)
                {
                    // Paths accumulate in the clipper, so without this the earlier quads and
                    // triangles would join the next intersection.
                    clipper.Clear();
                    clipper.AddPath(quad, ClipperLib::ptSubject, true);
                    clipper.AddPath(triangle, ClipperLib::ptClip, true);
                    clipper.Execute(ClipperLib::ctIntersection, pieces);
                    for (const ClipperLib::Path& piece : pieces)
                        s_area += std::fabs(ClipperLib::Area(piece)) / (BENCH_CLIP_SCALE * BENCH_CLIP_SCALE);
                }
            }
    }
}

void FootprintCut(benchmark::State& state)
{
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    // Static because the world is installed by pointer. Entries other than getAltitude stay null,
    // so the code measured here can call nothing else through it.
    static const AvWorld s_flat = [] {
        AvWorld world = {};
        world.getAltitude = [](const MapPoint&, float) { return 0.0f; };
        return world;
    }();
    AvWorldSetForTests(&s_flat);
    std::vector<BenchFoot> feet;
    // The fixed seed gives the same footprints on every run.
    TestRng rng(0xF007);
    for (unsigned i = 0; i < BENCH_FOOTPRINTS; ++i)
    {
        const float angle = rng.Range(0, 6.2831853f);
        feet.push_back({rng.Range(0, 3000), rng.Range(0, 3000), std::cos(angle), std::sin(angle)});
    }
    BenchOurs(feet);
    const double ours = s_area;
    BenchTheirs(feet);
    const double theirs = s_area, expected = 98.0 * BENCH_FOOTPRINTS;
    // The expected total is 980,000. Ours may be off by 98 and Clipper's by 980, as its corners
    // are rounded.
    if (std::fabs(ours - expected) > expected * 1e-4 || std::fabs(theirs - expected) > expected * 1e-3)
    {
        fprintf(stderr, "FootprintCut: areas differ: ours %f theirs %f expected %f\n", ours, theirs, expected);
        // Stops before any timing, so that two sides doing unequal work are never compared.
        abort();
    }
    BenchInterleaved(
        state, BENCH_FOOTPRINTS, BenchUnit::ITEMS, [&] { BenchOurs(feet); }, [&] { BenchTheirs(feet); });
    benchmark::DoNotOptimize(s_area);
    AvWorldSetForTests(nullptr);
    // The context is detached before it is destroyed, so the current context never points at a
    // dead one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace

BENCHMARK(FootprintCut)->Name("FootprintCut")->UseManualTime()->Unit(benchmark::kMillisecond);
