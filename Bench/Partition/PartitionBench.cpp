// The spatial partition against Boost.Geometry's R-tree (R* split, 16 entries a node): 10,000
// objects (squares of 100 to 800 units) over a map of 32 x 32 chunks, each iteration moving every
// object a little (as agents and animated things move every frame) and answering 200 rectangle
// queries of 1,000 to 6,000 units, each answer tested against the query's exact rectangle as the
// partition's owners do. The R-tree moves an object by removing and inserting it again. Both
// sides find the same objects (checked once before timing); the two alternate within one
// benchmark (Bench/Support/BenchPair.h).
#include "Engine/Services/Partition.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, unsigned>;
using BoostTree = bgi::rtree<BoostValue, bgi::rstar<16>>;

constexpr unsigned BENCH_OBJECTS = 10000;
constexpr unsigned BENCH_QUERIES = 200;
constexpr float BENCH_HALF = 16 * 3072.0f; // the map spans -BENCH_HALF .. BENCH_HALF

struct BenchObject
{
    PartitionRecord record;
    Rect box;
};

struct BenchWorld
{
    std::vector<Rect> boxes;
    std::vector<Vec2> velocities;
    std::vector<std::vector<Rect>> queries; // per iteration parity, so both sides see the same
    unsigned frame = 0;

    BenchWorld()
    {
        TestRng rng(0x9A57);
        for (unsigned i = 0; i < BENCH_OBJECTS; ++i)
        {
            const float half = rng.Range(50, 400);
            const float x = rng.Range(-BENCH_HALF, BENCH_HALF), y = rng.Range(-BENCH_HALF, BENCH_HALF);
            boxes.push_back({x - half, y - half, x + half, y + half});
            velocities.push_back({rng.Range(-40, 40), rng.Range(-40, 40)});
        }
        queries.resize(2);
        for (auto& set : queries)
            for (unsigned q = 0; q < BENCH_QUERIES; ++q)
            {
                const float w = rng.Range(1000, 6000), h = rng.Range(1000, 6000);
                const float x = rng.Range(-BENCH_HALF, BENCH_HALF - w), y = rng.Range(-BENCH_HALF, BENCH_HALF - h);
                set.push_back({x, y, x + w, y + h});
            }
    }

    // The boxes of a frame: each moved by its velocity, bouncing at the map's edge.
    void Step()
    {
        ++frame;
        for (unsigned i = 0; i < BENCH_OBJECTS; ++i)
        {
            Rect& b = boxes[i];
            Vec2& v = velocities[i];
            if (b.x0 + v.x < -BENCH_HALF || b.x1 + v.x > BENCH_HALF)
                v.x = -v.x;
            if (b.y0 + v.y < -BENCH_HALF || b.y1 + v.y > BENCH_HALF)
                v.y = -v.y;
            b = {b.x0 + v.x, b.y0 + v.y, b.x1 + v.x, b.y1 + v.y};
        }
    }
};

bool Overlaps(const Rect& a, const Rect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

BoostBox ToBoost(const Rect& r)
{
    return BoostBox(BoostPoint(r.x0, r.y0), BoostPoint(r.x1, r.y1));
}

struct Ours
{
    CPartition partition;
    std::vector<BenchObject> objects = std::vector<BenchObject>(BENCH_OBJECTS);
    TArray<void*> found{1024};

    explicit Ours(const BenchWorld& world)
    {
        PartitionInit(&partition);
        partition.m_recordOffset = (int32_t)LinkOffsetOf(&BenchObject::record);
        PartitionCreate(&partition, {-BENCH_HALF, -BENCH_HALF, BENCH_HALF, BENCH_HALF}, 16);
        Move(world);
    }
    ~Ours()
    {
        PartitionClear(&partition);
        PartitionDestroy(&partition);
    }
    void Move(const BenchWorld& world)
    {
        for (unsigned i = 0; i < BENCH_OBJECTS; ++i)
        {
            objects[i].box = world.boxes[i];
            PartitionUpdateRect(&partition, &objects[i], world.boxes[i]);
        }
    }
    size_t Query(const Rect& q)
    {
        found.SetCount(0);
        PartitionCollectCells(&partition, PartitionCalcTileRect(&partition, q));
        PartitionCollectObjects(&partition, &found);
        size_t hits = 0;
        for (void* o : found)
            hits += Overlaps(((BenchObject*)o)->box, q);
        return hits;
    }
};

struct Theirs
{
    BoostTree tree;
    std::vector<Rect> stored = std::vector<Rect>(BENCH_OBJECTS);
    std::vector<BoostValue> found;

    explicit Theirs(const BenchWorld& world)
    {
        for (unsigned i = 0; i < BENCH_OBJECTS; ++i)
        {
            stored[i] = world.boxes[i];
            tree.insert({ToBoost(stored[i]), i});
        }
    }
    void Move(const BenchWorld& world)
    {
        for (unsigned i = 0; i < BENCH_OBJECTS; ++i)
        {
            tree.remove(BoostValue(ToBoost(stored[i]), i));
            stored[i] = world.boxes[i];
            tree.insert({ToBoost(stored[i]), i});
        }
    }
    size_t Query(const Rect& q)
    {
        found.clear();
        tree.query(bgi::intersects(ToBoost(q)), std::back_inserter(found));
        return found.size();
    }
};

void PartitionQuery(benchmark::State& state)
{
    BenchWorld oursWorld, theirsWorld;
    Ours ours(oursWorld);
    Theirs theirs(theirsWorld);
    // Both find the same objects.
    for (const Rect& q : oursWorld.queries[0])
        if (ours.Query(q) != theirs.Query(q))
        {
            fprintf(stderr, "PartitionQuery: the two sides disagree\n");
            abort();
        }
    size_t sink = 0;
    BenchInterleaved(
        state, BENCH_OBJECTS + BENCH_QUERIES, BenchUnit::ITEMS,
        [&]
        {
            oursWorld.Step();
            ours.Move(oursWorld);
            for (const Rect& q : oursWorld.queries[oursWorld.frame & 1])
                sink += ours.Query(q);
        },
        [&]
        {
            theirsWorld.Step();
            theirs.Move(theirsWorld);
            for (const Rect& q : theirsWorld.queries[theirsWorld.frame & 1])
                sink += theirs.Query(q);
        });
    benchmark::DoNotOptimize(sink);
}

} // namespace

BENCHMARK(PartitionQuery)->Name("PartitionQuery")->UseManualTime()->Unit(benchmark::kMillisecond);
