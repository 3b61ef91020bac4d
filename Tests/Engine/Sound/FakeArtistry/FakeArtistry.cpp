// A stand-in for the outside adaptive-music library, loaded by the adapter's tests: it accepts
// every call, reports 22,050 Hz stereo 16-bit PCM, delivers data in pieces of 1000 bytes (two
// pieces, then nothing, over and over) and answers a volume of -300.
#include <cstdint>
#include <cstring>

namespace
{
int s_started;
int s_calls;
} // namespace

extern "C"
{

    int ArtistryInitialize()
    {
        return 1;
    }
    void ArtistryDestroy() {}
    void ArtistrySetLogging(int) {}
    int ArtistryStart(const void* context)
    {
        s_started = context != nullptr;
        return s_started;
    }
    void ArtistryStop()
    {
        s_started = 0;
    }
    int ArtistryGetFormat(void* format)
    {
        const uint8_t wfx[18] = {1,    0,    2, 0, 0x22, 0x56, 0, 0, 0x88,
                                 0x58, 0x01, 0, 4, 0,    16,   0, 0, 0};
        memcpy(format, wfx, sizeof(wfx));
        return 1;
    }
    uint32_t ArtistryGetData(void* dest, uint32_t bytes)
    {
        if (s_calls++ % 3 == 2)
            return 0;
        uint32_t n = bytes < 1000 ? bytes : 1000;
        memset(dest, 0x11, n);
        return n;
    }
    int ArtistryGetVolume(uint32_t)
    {
        return -300;
    }
}
