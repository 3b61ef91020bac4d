// The Layer III decoder against libmpg123: ten minutes of 44.1 kHz stereo 192 kbit/s (a two-second
// fixture repeated) decoded to 16-bit PCM. Throughput is compressed bytes per second.
#include "Engine/Sound/Mp3.h"
#include "Tests/Support/FileBytes.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <string>
#include <vector>

namespace
{

// Feeds one long in-memory stream to two decoders, each in its own benchmark, and counts the PCM
// bytes they produce. The stream is built on the first call and shared afterwards; both benchmarks
// fetch it before their timed loop, so reading and repeating the fixture is not measured. Each
// iteration decodes the whole stream from its start.
const std::string& IStream()
{
    static const std::string s_stream = []
    {
        std::string one = ReadFileBytes(std::string(SOUND_DATA_DIR) + "/bench-44k-192k.mp3");
        std::string all;
        // The target is 600 * 192000 / 8 = 14,400,000 bytes, reached in whole copies. An empty
        // fixture would never get there, hence the first test.
        while (!one.empty() && all.size() < 600u * 192000 / 8)
            all += one;
        return all;
    }();
    return s_stream;
}

void BM_Mp3DecodeOurs(benchmark::State& state)
{
    Mp3Startup();
    const std::string& data = IStream();
    static Mp3Decoder s_mp;
    std::vector<uint8_t> frame(MP3_MAX_FRAME_PCM_BYTES);
    size_t pcmBytes = 0;
    for (auto _ : state)
    {
        Mp3Open(&s_mp, data.data(), data.size(), nullptr);
        for (;;)
        {
            uint8_t* dst = frame.data();
            // Passed in as the room in the buffer and left as the room remaining, so the
            // difference below is what the frame produced.
            unsigned bytes = (unsigned)frame.size();
            if (Mp3Decode(&s_mp, &dst, &bytes) != 1)
                break;
            pcmBytes += frame.size() - bytes;
        }
    }
    benchmark::DoNotOptimize(pcmBytes);
    state.SetBytesProcessed((int64_t)(state.iterations() * data.size()));
}

void BM_Mp3DecodeTheirs(benchmark::State& state)
{
    mpg123_init();
    const std::string& data = IStream();
    std::vector<unsigned char> out(1 << 16);
    size_t pcmBytes = 0;
    for (auto _ : state)
    {
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears the accepted output formats so that the next call leaves 44.1 kHz stereo 16-bit
        // as the only one.
        mpg123_format_none(mh);
        mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(mh);
        size_t done = 0;
        int rc = mpg123_decode(mh, (const unsigned char*)data.data(), data.size(), out.data(),
                               out.size(), &done);
        // The first call hands over all the input, and later ones pass none and only drain. A call
        // may return no bytes just to announce the format, so zero bytes end the loop only
        // together with a request for more input.
        while (rc != MPG123_ERR && !(rc == MPG123_NEED_MORE && done == 0))
        {
            pcmBytes += done;
            rc = mpg123_decode(mh, nullptr, 0, out.data(), out.size(), &done);
        }
        mpg123_delete(mh);
    }
    benchmark::DoNotOptimize(pcmBytes);
    state.SetBytesProcessed((int64_t)(state.iterations() * data.size()));
}

} // namespace

BENCHMARK(BM_Mp3DecodeOurs)->Name("Mp3Decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3DecodeTheirs)->Name("Mp3Decode/theirs")->Unit(benchmark::kMillisecond);
