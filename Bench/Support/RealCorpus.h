// The real-files corpus of the codec and archive benchmarks: the files named in
// Bench/Support/RealFiles.txt, read once in list order and cut in 256 KiB blocks (the last block
// of each file shorter). A listed file that cannot be read is reported on stderr and left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum : size_t
{
    BENCH_REAL_BLOCK_BYTES = 256 * 1024,
};

const std::vector<std::vector<uint8_t>>& BenchRealBlocks();
size_t BenchRealBytes();
