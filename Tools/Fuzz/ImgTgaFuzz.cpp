// Fuzz target of the TGA reader.
#include "Tools/Fuzz/ImgFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImgRun(data, size, ImgTgaProbe, ImgTgaRead);
    return 0;
}
