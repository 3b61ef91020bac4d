// Comparisons whose two sides run alternately inside one benchmark: on a machine whose load
// changes from second to second, two benchmarks run one after the other measure the two sides
// under different loads, while sides that alternate within every iteration meet the same one.
// Each iteration runs both sides once, ours first on even iterations and theirs first on odd
// ones; the benchmark's time is their sum (manual time), and each side's throughput is reported
// as the counter "ours_<unit>" and "theirs_<unit>", which the shared entry point prints as the
// line "<name>: ours X theirs Y ratio R" like any other pair.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

enum class BenchUnit
{
    BYTES, // the counters are bytes_per_second
    ITEMS, // items_per_second
};

// ours() and theirs() each do the same work of `units` bytes or items, the setup of a run
// included where the other side pays it too.
template <class Ours, class Theirs>
void BenchInterleaved(benchmark::State& state, double units, BenchUnit unit, Ours ours, Theirs theirs)
{
    const auto timed = [](auto& side)
    {
        const auto start = std::chrono::steady_clock::now();
        side();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double oursSeconds = 0, theirsSeconds = 0;
    bool oursFirst = true;
    for (auto _ : state)
    {
        double a, b;
        if (oursFirst)
        {
            a = timed(ours);
            b = timed(theirs);
        }
        else
        {
            b = timed(theirs);
            a = timed(ours);
        }
        oursFirst = !oursFirst;
        oursSeconds += a;
        theirsSeconds += b;
        state.SetIterationTime(a + b);
    }
    const double total = units * (double)state.iterations();
    const std::string suffix = unit == BenchUnit::BYTES ? "_bytes_per_second" : "_items_per_second";
    state.counters["ours" + suffix] = oursSeconds > 0 ? total / oursSeconds : 0;
    state.counters["theirs" + suffix] = theirsSeconds > 0 ? total / theirsSeconds : 0;
}
