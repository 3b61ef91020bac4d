// Fuzz target of the PCX and DCX readers.
#include "Tools/Fuzz/ImgFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImgRun(data, size, ImgDcxProbe, ImgDcxRead);
    FuzzImgRun(data, size, ImgPcxProbe, ImgPcxRead);
    return 0;
}
