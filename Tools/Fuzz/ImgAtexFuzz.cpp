// Fuzz target of the ATEX reader.
#include "Tools/Fuzz/ImgFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImgRun(data, size, ImgAtexProbe, ImgAtexRead);
    return 0;
}
