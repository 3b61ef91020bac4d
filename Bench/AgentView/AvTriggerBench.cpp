// The agent view's trigger queue against std::priority_queue: 100,000 triggers with random
// delays of up to 10 s pushed, then fired in time order by one clock step, each firing calling a
// procedure with the trigger's value. Both fire every value in time order (checked once before
// timing); the two sides alternate within one benchmark (Bench/Support/BenchPair.h).
#include "Vy/AgentView/AvTrigger.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace
{

constexpr unsigned BENCH_TRIGGERS = 100000;

std::vector<uint32_t>* s_order;
uint64_t s_sum;

void BenchFired(uint32_t value)
{
    s_sum += value;
    if (s_order)
        s_order->push_back(value);
}

void BenchOursCallback(IAgentView::CTrigger* trigger)
{
    BenchFired((uint32_t)trigger->data);
}

void BenchOurs(const std::vector<float>& delays)
{
    for (unsigned i = 0; i < BENCH_TRIGGERS; ++i)
        AvTriggerCreate(1, delays[i], i, nullptr, BenchOursCallback);
    AvTriggerUpdate(11);
}

void BenchTheirs(const std::vector<float>& delays)
{
    using Entry = std::pair<double, uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    static double clock = 0;
    for (unsigned i = 0; i < BENCH_TRIGGERS; ++i)
        queue.push({clock + delays[i], i});
    clock += 11;
    while (!queue.empty() && queue.top().first <= clock)
    {
        BenchFired(queue.top().second);
        queue.pop();
    }
}

void AvTriggerQueue(benchmark::State& state)
{
    std::vector<float> delays;
    TestRng rng(0x7A1);
    for (unsigned i = 0; i < BENCH_TRIGGERS; ++i)
        delays.push_back(rng.Range(0, 10));
    AvTriggerResetClock();
    std::vector<uint32_t> ours, theirs;
    s_order = &ours;
    BenchOurs(delays);
    s_order = &theirs;
    BenchTheirs(delays);
    s_order = nullptr;
    // Equal times may fire in either order: both must run through the delays in order.
    const auto inOrder = [&](const std::vector<uint32_t>& fired)
    {
        for (size_t i = 1; i < fired.size(); ++i)
            if (delays[fired[i]] < delays[fired[i - 1]])
                return false;
        return fired.size() == BENCH_TRIGGERS;
    };
    if (!inOrder(ours) || !inOrder(theirs))
    {
        fprintf(stderr, "AvTriggerQueue: the two sides fire differently\n");
        abort();
    }
    BenchInterleaved(
        state, BENCH_TRIGGERS, BenchUnit::ITEMS, [&] { BenchOurs(delays); },
        [&] { BenchTheirs(delays); });
    benchmark::DoNotOptimize(s_sum);
    AvTriggerShutdown();
}

} // namespace

BENCHMARK(AvTriggerQueue)->Name("AvTriggerQueue")->UseManualTime()->Unit(benchmark::kMillisecond);
