// libFuzzer target of CmpDecompress: whatever the input, the decoder returns (success or corrupt
// data) without reading or writing outside its buffers, which the sanitizers check. Buffers are
// heap blocks of exactly their size, so a byte too far is caught.
#include "Base/Compress/Cmp.h"
#include "Tools/Fuzz/CmpFuzzInput.h"

#include <cstring>
#include <vector>

namespace
{

unsigned IRead24(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned flags = data[0];
    unsigned outputBytes = IRead24(data + 1) % CMP_FUZZ_MAX_OUTPUT;
    data += 4;
    size -= 4;

    std::vector<uint8_t> old;
    if (flags & CMP_FUZZ_WITH_OLD)
    {
        if (size < 3)
            return 0;
        size_t oldBytes = IRead24(data);
        data += 3;
        size -= 3;
        if (oldBytes > size)
            oldBytes = size;
        old.assign(data, data + oldBytes);
        data += oldBytes;
        size -= oldBytes;
    }
    if (size > outputBytes)
        outputBytes = (unsigned)size;

    std::vector<uint8_t> compressed(data, data + size);
    std::vector<uint8_t> output(outputBytes);
    CmpDecompress(output.data(), outputBytes, compressed.data(), (unsigned)compressed.size(),
                  old.empty() ? nullptr : old.data(), (unsigned)old.size());
    return 0;
}
