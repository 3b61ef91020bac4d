// libFuzzer target of CmpCompress: whatever the source (and old data), the compressor stays
// inside its buffers, which the sanitizers check, and the decoder gives the source back. Buffers
// are heap blocks of exactly their size, so a byte too far is caught.
//   u8   split: the first split * size / 256 bytes are the old data, the rest the source
#include "Base/Compress/Cmp.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t oldBytes = data[0] * (size - 1) / 256;
    const std::vector<uint8_t> old(data + 1, data + 1 + oldBytes);
    const std::vector<uint8_t> source(data + 1 + oldBytes, data + size);
    std::vector<uint8_t> packed(source.size());
    unsigned packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, source.data(), (unsigned)source.size(),
                old.empty() ? nullptr : old.data(), (unsigned)old.size(), 0);
    if (packedBytes > source.size())
        abort();
    const std::vector<uint8_t> stream(packed.begin(), packed.begin() + packedBytes);
    std::vector<uint8_t> back(source.size());
    if (!CmpDecompress(back.data(), (unsigned)back.size(), stream.data(), (unsigned)stream.size(),
                       old.empty() ? nullptr : old.data(), (unsigned)old.size()) ||
        back != source)
        abort();
    return 0;
}
