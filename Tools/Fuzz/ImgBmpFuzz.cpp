// Fuzz target of the BMP reader.
#include "Tools/Fuzz/ImgFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImgRun(data, size, ImgBmpProbe, ImgBmpRead);
    return 0;
}
