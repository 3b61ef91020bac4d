// One million lookups in 10,000 records of 12 bytes sorted by their third word: ours against
// std::lower_bound over the same records.
#include "Base/Rtl/ArrayFind.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

// Times the same million key searches through ArrayFindSorted12 and through std::lower_bound, over
// one shared table. The first benchmark to run builds the table and the key list from a fixed
// seed, before its timed loop starts, and both sides then only read them. Each search yields an
// index and adds to a hit count, and both go to DoNotOptimize so the work is kept.
struct IRecord12
{
    uint32_t a, b, key;
};

constexpr unsigned RECORDS = 10000, LOOKUPS = 1000000;

struct IBenchData
{
    TArray<IRecord12> records;
    std::vector<uint32_t> keys;
};

const IBenchData& IData()
{
    static const IBenchData* s_data = [] {
        IBenchData* d = new IBenchData;
        TestRng rng(0x5EED12);
        uint32_t key = 0;
        for (unsigned i = 0; i < RECORDS; ++i)
        {
            // Steps of 1 to 8 keep the keys sorted and free of duplicates, as both searches need;
            // the last is at most 80,000.
            key += 1 + rng.Next() % 8;
            d->records.Add(IRecord12{i, 0, key});
        }
        // Drawing from 0 to key + 7 mixes hits with misses, some beyond the last record.
        for (unsigned i = 0; i < LOOKUPS; ++i)
            d->keys.push_back(rng.Next() % (key + 8));
        return d;
    }();
    return *s_data;
}

void FindSorted12Ours(benchmark::State& state)
{
    const IBenchData& d = IData();
    for (auto _ : state)
    {
        unsigned found = 0;
        for (uint32_t key : d.keys)
        {
            unsigned index;
            found += ArrayFindSorted12(&d.records, key, &index) != nullptr;
            benchmark::DoNotOptimize(index);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LOOKUPS);
}

void FindSorted12Theirs(benchmark::State& state)
{
    const IBenchData& d = IData();
    const IRecord12* begin = d.records.Ptr();
    const IRecord12* end = begin + d.records.Count();
    for (auto _ : state)
    {
        unsigned found = 0;
        for (uint32_t key : d.keys)
        {
            const IRecord12* at =
                std::lower_bound(begin, end, key, [](const IRecord12& r, uint32_t k) { return r.key < k; });
            unsigned index = (unsigned)(at - begin);
            // A key above the last record gives end, index 10,000, so end is ruled out before the
            // read.
            found += at != end && at->key == key;
            benchmark::DoNotOptimize(index);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LOOKUPS);
}

} // namespace

BENCHMARK(FindSorted12Ours)->Name("FindSorted12/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FindSorted12Theirs)->Name("FindSorted12/theirs")->Unit(benchmark::kMillisecond);
