// Fuzz target of the image entry points: arbitrary bytes loaded as a flat image (with every
// output, with the bits alone so paletted files are expanded, with the format alone) and as a
// cube map. Any fault shows as a sanitizer report; refusals are expected and only logged.
#include "Engine/Gr/GrImage.h"

#include "Base/Rtl/Mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A block of exactly the input's size, so reads past the end are caught.
    uint8_t* copy = (uint8_t*)MemAlloc(size ? size : 1, 0, __FILE__, __LINE__);
    if (size)
        memcpy(copy, data, size);

    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format, levels;
    Coord2u dims;
    if (GrImageLoadFromMemory(size, copy, &bits, &palette, &format, &dims, &levels))
        GrImageFree(bits);
    if (GrImageLoadFromMemory(size, copy, &bits, nullptr, &format, &dims, &levels))
        GrImageFree(bits);
    GrImageLoadFromMemory(size, copy, nullptr, nullptr, &format, nullptr, nullptr);
    if (GrImageLoadCubeFromMemory(size, copy, &bits, &format, &dims, &levels))
        GrImageFree(bits);
    GrImageLoadCubeFromMemory(size, copy, nullptr, &format, &dims, &levels);

    MemFree(copy);
    return 0;
}
