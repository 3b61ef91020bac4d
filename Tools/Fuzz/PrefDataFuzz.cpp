// libFuzzer target of the server preference records: the first byte picks the account or the
// character record, the rest is the record. Whatever the bytes, applying reads nothing outside
// the record (a heap copy of exactly its size); and the record the store then builds, applied to
// a fresh store, builds the same record again.
#include "Vy/Pref/PrData.h"
#include "Vy/Pref/Pref.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    const unsigned location = data[0] & 1;
    const std::vector<uint8_t> record(data + 1, data + size);
    PrefResetForTests();
    PrefDataApply(location, (unsigned)record.size(), record.empty() ? nullptr : record.data());
    TArray<uint8_t> built;
    PrefDataBuild(location, &built);
    const std::vector<uint8_t> first(built.Ptr(), built.Ptr() + built.Count());
    PrefResetForTests();
    PrefDataApply(location, (unsigned)first.size(), first.data());
    PrefDataBuild(location, &built);
    if (built.Count() != first.size() || std::memcmp(built.Ptr(), first.data(), first.size()))
        std::abort();
    return 0;
}
