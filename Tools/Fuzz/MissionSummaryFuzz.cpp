// libFuzzer target of the character summary reader: whatever the bytes, unpacking returns without
// reading outside the record (a heap copy of exactly its size), and a record it accepts packs back
// into a version-7 record that unpacks to the same summary.
#include "Vy/Mission/MissionCliSummary.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> record(data, data + size);
    MissionCliSummary summary;
    int upgraded = 0;
    if (!MissionCliSummaryUnpack((unsigned)record.size(), record.data(), &summary, &upgraded))
        return 0;
    if (summary.count > MISSION_SUMMARY_ENTRIES)
        std::abort();
    TArray<uint8_t> packed;
    MissionCliSummaryPack(&summary, &packed);
    MissionCliSummary again;
    if (!MissionCliSummaryUnpack(packed.Count(), packed.Ptr(), &again, nullptr) ||
        std::memcmp(&summary, &again, sizeof(summary)))
        std::abort();
    return 0;
}
