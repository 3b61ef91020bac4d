// Fuzz target of the collision file readers: arbitrary bytes as a model's collision file, read for
// its header, shapes and records and for its plane sets. Any fault shows as a sanitizer report;
// chunks that do not hold are passed over. Seeds: scripts/fuzz-models writes them with
// MdlFuzzSeeds.
#include "Engine/Model/ModelCollision.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t first = 0, second = 0;
    TArray<ModelCollisionRecord> shapes(16), records(16);
    ModelReadCollisionInfoData(data, (unsigned)size, &first, &second, &shapes, &records);
    TArray<uint32_t> flags(8), counts(8);
    TArray<Plane> planes(16);
    ModelReadCollisionPlanesData(data, (unsigned)size, &flags, &counts, &planes);
    // Every group's planes were read from the file.
    unsigned total = 0;
    for (uint32_t n : counts)
        total += n;
    if (flags.Count() != counts.Count() || total != planes.Count())
        __builtin_trap();
    return 0;
}
