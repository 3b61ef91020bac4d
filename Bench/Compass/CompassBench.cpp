// The compass map's DXT1 conversion against stb_dxt: a strip of 128 x 32 texels (the refill of
// one move of 32 texels across the compass's 128-texel map) of a map-like picture (soft fields,
// roads and rivers of a few colours, all opaque) compressed to 256 DXT1 blocks, ours with the
// compass map's conversion (the engine's quick encoder), theirs with stb_compress_dxt_block in its
// normal mode. The two sides alternate within one benchmark (Bench/Support/BenchPair.h).
#include "Vy/Ui/Compass/CompassMap.h"

#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace
{

constexpr unsigned kWidth = 128, kHeight = 32;
constexpr unsigned kBlocks = kWidth / 4 * (kHeight / 4);

// ARGB texels of a map-like strip.
std::vector<uint32_t> Strip()
{
    TestRng rng(0xC0A55);
    std::vector<uint32_t> argb(kWidth * kHeight);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
        {
            const float field = std::sin((float)x * 0.11f) * std::cos((float)y * 0.17f);
            unsigned r = 70 + (unsigned)(40 * field) + rng.Next() % 12, g = 110 + (unsigned)(50 * field) + rng.Next() % 12,
                     b = 50 + rng.Next() % 10;
            if ((x + 2 * y) % 37 < 3) // a road
                r = 150, g = 130, b = 90;
            if (std::abs((int)x - 64 - (int)(10 * std::sin((float)y * 0.3f))) < 3) // a river
                r = 40, g = 70, b = 160;
            argb[y * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return argb;
}

void Tile(const std::vector<uint32_t>& argb, unsigned bx, unsigned by, uint32_t tile[16])
{
    for (unsigned y = 0; y < 4; ++y)
        std::memcpy(tile + 4 * y, &argb[(by * 4 + y) * kWidth + bx * 4], 16);
}

void PassOurs(const std::vector<uint32_t>& argb, std::vector<uint32_t>& out)
{
    CompassMapToDxt1(argb.data(), kWidth, kHeight, &out);
    benchmark::DoNotOptimize(out.data());
}

void PassTheirs(const std::vector<uint32_t>& argb, std::vector<uint8_t>& out)
{
    uint32_t tile[16];
    uint8_t rgba[64];
    for (unsigned by = 0; by < kHeight / 4; ++by)
        for (unsigned bx = 0; bx < kWidth / 4; ++bx)
        {
            Tile(argb, bx, by, tile);
            for (unsigned i = 0; i < 16; ++i)
            {
                rgba[4 * i] = (uint8_t)(tile[i] >> 16);
                rgba[4 * i + 1] = (uint8_t)(tile[i] >> 8);
                rgba[4 * i + 2] = (uint8_t)tile[i];
                rgba[4 * i + 3] = (uint8_t)(tile[i] >> 24);
            }
            stb_compress_dxt_block(&out[8 * (by * (kWidth / 4) + bx)], rgba, 0, STB_DXT_NORMAL);
        }
    benchmark::DoNotOptimize(out.data());
}

void CompassDxt1(benchmark::State& state)
{
    const std::vector<uint32_t> argb = Strip();
    std::vector<uint32_t> ours(2 * kBlocks);
    std::vector<uint8_t> theirs(8 * kBlocks);
    PassOurs(argb, ours);
    PassTheirs(argb, theirs);
    BenchInterleaved(
        state, (double)kBlocks, BenchUnit::ITEMS, [&] { PassOurs(argb, ours); }, [&] { PassTheirs(argb, theirs); });
}

} // namespace

BENCHMARK(CompassDxt1)->Name("CompassDxt1")->UseManualTime()->Unit(benchmark::kMicrosecond);
