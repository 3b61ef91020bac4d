// Decoding an explored map of 4,096 x 4,096 cells (2 MB of bits) from its bands of run lengths,
// against std::fill of the same runs, decoded beforehand, into a bit vector of the same size.
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Char/CharCli.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t kSide = 4096;

struct IRun
{
    size_t first, count;
    bool set;
};

// Bands of runs between 1 and 1,500 cells, alternating from clear, each band covering its
// 16 rows exactly; the runs are kept for the other side.
std::vector<uint8_t> IEncode(std::vector<IRun>* runs)
{
    TestRng rng(0x3A9);
    std::vector<uint8_t> data;
    const size_t bandBits = (size_t)16 * kSide;
    for (uint32_t band = 0; band < kSide / 16; ++band)
    {
        std::vector<uint8_t> bytes;
        size_t bit = 0;
        bool set = false, first = true;
        while (bit < bandBits)
        {
            size_t run = std::min<size_t>(1 + rng.Next() % 1500, bandBits - bit);
            runs->push_back({band * bandBits + bit, run, set});
            bit += run;
            size_t coded = run - !first; // every run but the first of its band carries one more
            first = false;
            while (coded >= 255)
            {
                bytes.push_back(255);
                coded -= 255;
            }
            bytes.push_back((uint8_t)coded);
            set = !set;
        }
        data.push_back((uint8_t)bytes.size());
        data.push_back((uint8_t)(bytes.size() >> 8));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return data;
}

void BM_ExploredMap(benchmark::State& state)
{
    std::vector<IRun> runs;
    const std::vector<uint8_t> data = IEncode(&runs);
    std::vector<uint32_t> words((size_t)kSide * kSide / 32);
    std::vector<bool> bits((size_t)kSide * kSide);
    auto ours = [&]
    {
        CharMapBitsDecode(data.data(), data.size(), kSide, kSide, words.data());
        benchmark::DoNotOptimize(words.data());
    };
    auto theirs = [&]
    {
        for (const IRun& run : runs)
            std::fill(bits.begin() + (ptrdiff_t)run.first, bits.begin() + (ptrdiff_t)(run.first + run.count), run.set);
        benchmark::DoNotOptimize(&bits);
    };
    BenchInterleaved(state, (double)kSide * kSide / 8, BenchUnit::BYTES, ours, theirs);
    // Both sides hold the same map.
    for (size_t bit = 0; bit < bits.size(); bit += 4093)
        if (bits[bit] != (bool)(words[bit / 32] >> (bit % 32) & 1))
            state.SkipWithError("the two maps differ");
}
} // namespace

BENCHMARK(BM_ExploredMap)->Name("ExploredMap")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
