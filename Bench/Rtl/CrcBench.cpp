// CRC-32 of one 64 MiB buffer: ours against zlib's crc32 and against ISA-L's crc32_gzip_refl.
#include "Base/Rtl/Crc.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <vector>
#include <zlib.h>

namespace
{

// Runs three CRC-32 routines over the same pseudo-random bytes and reports throughput. The buffer
// is filled from a fixed seed on the first call, which each benchmark makes ahead of its timed
// loop, so the fill is not measured. Every pass starts again from a CRC of 0 and covers all
// 67,108,864 bytes.
const std::vector<uint8_t>& IBenchBuffer()
{
    static const std::vector<uint8_t> s_buffer = [] {
        std::vector<uint8_t> buffer((size_t)64 << 20);
        TestRng(0x2545F491).Fill(buffer.data(), buffer.size());
        return buffer;
    }();
    return s_buffer;
}

void Crc32Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& buffer = IBenchBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCompute(0, buffer.data(), buffer.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buffer.size());
}

void Crc32Theirs(benchmark::State& state)
{
    const std::vector<uint8_t>& buffer = IBenchBuffer();
    // crc32_z takes a size_t length, where plain crc32 takes a uInt.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, buffer.data(), buffer.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buffer.size());
}

void Crc32Isal(benchmark::State& state)
{
    const std::vector<uint8_t>& buffer = IBenchBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_gzip_refl(0, buffer.data(), buffer.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buffer.size());
}

} // namespace

BENCHMARK(Crc32Ours)->Name("Crc32/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Crc32Theirs)->Name("Crc32/theirs")->Unit(benchmark::kMillisecond);
// Ours is registered again under a second prefix so that the ISA-L result has its own ours/theirs
// pair.
BENCHMARK(Crc32Ours)->Name("Crc32VsIsal/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Crc32Isal)->Name("Crc32VsIsal/theirs")->Unit(benchmark::kMillisecond);
