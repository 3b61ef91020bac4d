// Fuzz target of effect files: arbitrary bytes converted layer by layer as the loader does and
// then parsed into effects, keys, constants, textures and colours. Any fault shows as a sanitizer
// report; files that do not hold are refused. Seeds: scripts/fuzz-models writes them with
// MdlFuzzSeeds.
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/ModelTex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    MdlLoadConvertEffects(file.data(), (unsigned)file.size());
    ModelEffects effects;
    ModelEffectsParse(file.data(), (unsigned)file.size(), &effects);
    // The bytes as they came, unconverted, too.
    ModelEffects raw;
    ModelEffectsParse(data, (unsigned)size, &raw);
    return 0;
}
