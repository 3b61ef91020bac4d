// ScoreChartBuild: the score chart's rebuild of 8 teams x 2,000 slices (every slice's line
// geometry) with the time labels of the whole width (formatted once, then found in the label
// cache), against a budget of 4 ms, a quarter of a 60 Hz frame: theirs is that budget.
// ScoreLabelCache: the label cache against std::unordered_map with the same keys and values: the
// labels of a view 512 units wide scrolled across 4,000 slices one line step at a time, each
// step finding the view's 17 labels and adding the new ones.
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Ui/Score/ScoreChart.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace
{

constexpr unsigned kTeams = 8, kSlices = 2000;
constexpr double kBudgetSeconds = 0.004;

void BM_ScoreChartBuild(benchmark::State& state)
{
    TestRng rng(0x5C0);
    std::vector<std::vector<uint32_t>> series(kTeams);
    for (std::vector<uint32_t>& s : series)
    {
        uint32_t v = rng.Next() % 256;
        for (unsigned i = 0; i < kSlices; ++i)
        {
            v = (uint32_t)std::clamp((int)v + (int)(rng.Next() % 21) - 10, 0, 255);
            s.push_back(v);
        }
    }
    std::vector<ScoreLineVertex> vertices;
    std::vector<uint16_t> indices;
    size_t sink = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        ScoreLabelCache<std::u16string> labels;
        for (const std::vector<uint32_t>& s : series)
        {
            ScoreChartBuildLine(s.data(), s.size(), 0, kSlices, 256, &vertices, &indices);
            sink += vertices.size() + indices.size();
        }
        const float width = kSlices * SCORE_SLICE_STEP;
        for (float x = 0; x < width + 32; x += 32)
        {
            const uint32_t at = (uint32_t)(x * 30 / 32);
            if (!labels.Find(at))
            {
                char16_t text[SCORE_LABEL_CHARS];
                ScoreChartFormatLabel(at, text);
                labels.Add(at, text);
            }
        }
        sink += labels.Count();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += t;
        state.SetIterationTime(t);
    }
    benchmark::DoNotOptimize(sink);
    const double rebuilds = (double)state.iterations();
    state.counters["ours_items_per_second"] = seconds > 0 ? rebuilds / seconds : 0;
    state.counters["theirs_items_per_second"] = 1 / kBudgetSeconds;
}

// The label keys of every view position: 4,000 slices, a step of 15 slices (32 units).
std::vector<uint32_t> IScrollKeys()
{
    std::vector<uint32_t> keys;
    for (unsigned first = 0; first < 4000; first += 15)
    {
        const float x0 = first * SCORE_SLICE_STEP;
        const float start = std::floor(x0 / 32) * 32;
        for (float x = start; x < start + 512 + 32; x += 32)
            keys.push_back((uint32_t)(x * 30 / 32));
    }
    return keys;
}

void BM_ScoreLabelCache(benchmark::State& state)
{
    const std::vector<uint32_t> keys = IScrollKeys();
    uint64_t sinkA = 0, sinkB = 0;
    auto ours = [&] {
        ScoreLabelCache<uint32_t> cache;
        for (uint32_t key : keys)
        {
            uint32_t* v = cache.Find(key);
            if (!v)
                v = cache.Add(key, key * 3);
            sinkA += *v;
        }
        benchmark::DoNotOptimize(sinkA);
    };
    auto theirs = [&] {
        std::unordered_map<uint32_t, uint32_t> cache(8);
        for (uint32_t key : keys)
        {
            auto it = cache.find(key);
            if (it == cache.end())
                it = cache.emplace(key, key * 3).first;
            sinkB += it->second;
        }
        benchmark::DoNotOptimize(sinkB);
    };
    BenchInterleaved(state, (double)keys.size(), BenchUnit::ITEMS, ours, theirs);
    if (sinkA != sinkB)
        state.SkipWithError("the two caches answered differently");
}

} // namespace

BENCHMARK(BM_ScoreChartBuild)->Name("ScoreChartBuild")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ScoreLabelCache)->Name("ScoreLabelCache")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
