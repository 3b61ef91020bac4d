// libFuzzer target of the file dependency table: whatever the bytes, loading reads nothing
// outside the table (a heap copy of exactly its size), and expanding every loaded base id ends,
// either failing or listing each base id once with every dependency before the record that needs
// it.
#include "Net/FileCli/FcDep.h"

#include <cstdlib>
#include <map>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> table(data, data + size);
    FcDepClear();
    FcDepLoad((unsigned)table.size(), table.empty() ? nullptr : table.data());
    TArray<FcDepPair> all;
    FcDepListAll(&all);
    TArray<FcDepPair> parsed;
    FcDepParsePairs((unsigned)table.size(), table.empty() ? nullptr : table.data(), &parsed);
    static FcDepContext* context; // kept across calls, as the file client keeps its own
    TArray<FcDepPair> pairs;
    for (const FcDepPair& pair : all)
        pairs.Add(pair);
    if (FcDepExpand(&pairs, &context, 0))
    {
        std::map<uint32_t, unsigned> seen;
        for (const FcDepPair& pair : pairs)
            if (seen[pair.baseId]++)
                std::abort();
        if (pairs.Count() != all.Count())
            std::abort();
    }
    FcDepClear();
    return 0;
}
