// Fuzz target of the DDS readers, cube maps included.
#include "Tools/Fuzz/ImgFuzzInput.h"

namespace
{

// Drops the kind result, so that the DDS probe has the five parameters FuzzImgRun calls a probe
// with.
bool IFuzzDdsProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImgRun(data, size, IFuzzDdsProbe, ImgDdsRead);
    // FuzzImgRun has freed its own copy, so the cube pass makes another of exactly size bytes, or
    // one byte for empty input.
    uint8_t* copy = (uint8_t*)MemAlloc(size ? size : 1, 0, __FILE__, __LINE__);
    if (size)
        memcpy(copy, data, size);
    unsigned format, levels, kind;
    Coord2u dims;
    // kind is read only after the probe accepts, since nothing sets it before.
    if (ImgDdsProbe(copy, size, &format, &dims, &levels, &kind) && kind == IMG_DDS_CUBE)
    {
        void** cube = ImgMemAllocCube(format, dims, levels);
        if (cube)
        {
            ImgDdsReadCube(copy, size, format, dims, levels, (void* const* const*)cube);
            MemFree(cube);
        }
    }
    MemFree(copy);
    return 0;
}
