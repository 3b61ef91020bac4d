// Fuzz target of the PSD reader.
#include "Tools/Fuzz/ImgFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImgRun(data, size, ImgPsdProbe, ImgPsdRead);
    return 0;
}
