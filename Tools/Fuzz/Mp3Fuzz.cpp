// libFuzzer target of the Layer III decoder: an arbitrary stream is opened, decoded to its end,
// opened again and decoded a few frames. Whatever the input, no call reads or writes outside
// the input, the state or the destination (the sanitizers check), and no call delivers more than
// one frame's PCM. The input is copied to a heap block of exactly its size.
#include "Engine/Sound/Mp3.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Mp3Startup();
    static Mp3Decoder s_mp;
    std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> frame(MP3_MAX_FRAME_PCM_BYTES);
    for (unsigned pass = 0; pass < 2; ++pass)
    {
        if (!Mp3Open(&s_mp, input.data(), input.size(), nullptr))
            return 0;
        for (unsigned n = 0; pass == 0 || n < 3; ++n)
        {
            uint8_t* dst = frame.data();
            unsigned bytes = (unsigned)frame.size();
            int rc = Mp3Decode(&s_mp, &dst, &bytes);
            if (rc != 1)
                break;
            if (frame.size() - bytes > MP3_MAX_FRAME_PCM_BYTES)
                abort();
        }
    }
    return 0;
}
