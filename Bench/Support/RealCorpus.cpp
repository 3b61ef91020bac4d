/*
 * Loads the corpus on first use into one static vector of blocks, which later calls return by
 * const reference and the byte total is summed from, so callers share the same data without
 * reading the files again. A list that cannot be opened gives an empty corpus and a total of 0.
 */
#include "Bench/Support/RealCorpus.h"
#include "Tests/Support/FileBytes.h"

#include <algorithm>
#include <cstdio>

const std::vector<std::vector<uint8_t>>& BenchRealBlocks()
{
    static const std::vector<std::vector<uint8_t>> s_blocks = []
    {
        std::vector<std::vector<uint8_t>> blocks;
        std::ifstream list(BENCH_REAL_FILES);
        if (!list)
            fprintf(stderr, "cannot read the list %s\n", BENCH_REAL_FILES);
        std::string path;
        while (std::getline(list, path))
        {
            if (path.empty() || path[0] == '#')
                continue;
            const std::string data = ReadFileBytes(path);
            if (data.empty())
            {
                fprintf(stderr, "corpus file missing: %s\n", path.c_str());
                continue;
            }
            // A 600 KiB file gives blocks of 256, 256 and 88 KiB; no block spans two files.
            for (size_t at = 0; at < data.size(); at += BENCH_REAL_BLOCK_BYTES)
            {
                const size_t bytes = std::min<size_t>(BENCH_REAL_BLOCK_BYTES, data.size() - at);
                blocks.emplace_back(data.begin() + (ptrdiff_t)at, data.begin() + (ptrdiff_t)(at + bytes));
            }
        }
        return blocks;
    }();
    return s_blocks;
}

size_t BenchRealBytes()
{
    size_t total = 0;
    for (const std::vector<uint8_t>& block : BenchRealBlocks())
        total += block.size();
    return total;
}
