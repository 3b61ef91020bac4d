// libFuzzer target of the mission client's two archive records and the manifest byte steps. The
// first byte picks the reader: 0 the 73-byte resume record (its age in minutes is the low bits of
// the byte after it), 1 the per-mission manifest record file, 2 a manifest's step bytes. Whatever
// the bytes, the readers return without reading outside them; a record they accept builds back
// into the same record.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Endian.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Mission/MissionCliManifest.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void IResume(const std::vector<uint8_t>& bytes, uint32_t age)
{
    const uint32_t build = bytes.size() >= 5 ? LeLoad32(bytes.data() + 1) : 0;
    const uint32_t written = bytes.size() >= 69 ? LeLoad32(bytes.data() + 65) : 0;
    MissionResumeRecord record;
    if (!MissionCliResumeParse(bytes.data(), (unsigned)bytes.size(), build, written + age, &record))
        return;
    if (age > MISSION_RESUME_MAX_MINUTES)
        std::abort();
    uint8_t again[MISSION_RESUME_BYTES];
    MissionCliResumeBuild(record, again);
    if (bytes.size() != MISSION_RESUME_BYTES || std::memcmp(again, bytes.data(), MISSION_RESUME_BYTES))
        std::abort();
}

void IManifestRecord(const std::vector<uint8_t>& bytes)
{
    static MissionManifestRecord record, again;
    if (!MissionCliManifestRecordParse(bytes.data(), (unsigned)bytes.size(), &record))
        return;
    TArray<uint8_t> image;
    MissionCliManifestRecordBuild(record, &image);
    if (!MissionCliManifestRecordParse(image.Ptr(), image.Count(), &again) ||
        std::memcmp(record.values, again.values, sizeof(record.values)) ||
        std::memcmp(record.mask, again.mask, sizeof(record.mask)) || record.savedTime != again.savedTime)
        std::abort();
}

void ISteps(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> ids;
    MissionCliManifestDecode(bytes.data(), (unsigned)bytes.size(), &ids);
    // At most one id per byte after the count and the first id.
    if (ids.size() > 1 + (bytes.size() > 6 ? bytes.size() - 6 : 0))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t kind = data[0] % 3;
    // A heap copy of exactly the input, so that a read past it is caught.
    const std::vector<uint8_t> bytes(data + 2, data + size);
    switch (kind)
    {
    case 0: IResume(bytes, data[1] & 15); break;
    case 1: IManifestRecord(bytes); break;
    default: ISteps(bytes); break;
    }
    return 0;
}
