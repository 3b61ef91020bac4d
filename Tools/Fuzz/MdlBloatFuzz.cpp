// Fuzz target of model expansion: arbitrary bytes handed to MdlBloat as a downloaded model file
// (a packed container of type 2 or 5), expanded into the streams of one file id of an archive in a
// temporary folder. Any fault shows as a sanitizer report; damaged chunks are expected and only
// logged. Seeds: scripts/fuzz-models writes them with MdlFuzzSeeds.
#include "MdlFuzzSupport.h"

#include "Engine/Model/MdlBloat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MdlFuzzSetUp();
    MdlBloat(0x3001, (unsigned)size, data, nullptr);
    // The two-step form a download takes for type 5.
    MdlBloatState* state = nullptr;
    MdlBloat(0x3002, (unsigned)size, data, &state);
    if (state)
        MdlBloat(0x3002, (unsigned)size, data, &state);
    return 0;
}
