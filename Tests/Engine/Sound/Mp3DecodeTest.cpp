/*
 * Decodes MP3 fixtures with the engine's decoder and with a reference decoder and compares the PCM
 * sample by sample. DecodeAll runs one stream through Mp3Open and Mp3Decode and notes which coding
 * features it met; the table at the end says what each fixture must contain. The test repeats this
 * for each kernel set the processor supports, keeping the portable set's samples as a baseline for
 * the others. The kernel choice is global, so it is made before DecodeAll and put back to the best
 * set at the end.
 */
#include "Engine/Sound/Mp3.h"

#include "Tests/Engine/Sound/Mp3Reference.h"
#include "Tests/Support/FileBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

std::string Fixture(const char* name)
{
    return ReadFileBytes(std::string(SOUND_DATA_DIR) + "/" + name);
}

struct OurPcm
{
    WAVEFORMATEX format{};
    std::vector<int16_t> samples;
    // What the final Mp3Decode call returned; the test takes 0 as a clean end of the stream.
    int lastResult = 0;
    // What the stream exercised.
    bool shortBlocks = false;
    bool midSide = false;
    bool crc = false;
};

// Decodes a whole stream frame by frame.
bool DecodeAll(const std::string& data, OurPcm* out)
{
    // The test has already chosen a kernel set by now, so that choice holds only if a repeated
    // startup leaves it alone.
    Mp3Startup();
    // One decoder shared by all calls, so Mp3Open has to set it up afresh each time and two
    // threads must not decode at once.
    static Mp3Decoder mp;
    if (!Mp3Open(&mp, data.data(), data.size(), &out->format))
        return false;
    std::vector<uint8_t> frame(MP3_MAX_FRAME_PCM_BYTES);
    for (;;)
    {
        // Both are changed by Mp3Decode and must be set again for each frame: bytes goes in as the
        // room available and comes out as the room left.
        uint8_t* dst = frame.data();
        unsigned bytes = (unsigned)frame.size();
        int rc = Mp3Decode(&mp, &dst, &bytes);
        out->lastResult = rc;
        // Any other result ends the loop, errors included, and the function still returns true;
        // callers tell the cases apart by lastResult. False means only that the stream could not
        // be opened.
        if (rc != 1)
            break;
        // The decoder's fields describe the frame just decoded, so they are gathered here, before
        // the next call. One granule with block type 2, the short blocks, is enough to set the
        // flag for the whole stream.
        for (unsigned g = 0; g < mp.granules; ++g)
            for (unsigned ch = 0; ch < mp.channels; ++ch)
                out->shortBlocks |= mp.gr[g][ch].windowSwitching && mp.gr[g][ch].blockType == 2;
        // Mode 1 is joint stereo, and bit 2 of its extension turns on mid/side coding.
        out->midSide |= mp.header.mode == 1 && (mp.header.modeExt & 2);
        // A frame header takes 4 bytes, and an optional 16-bit CRC makes it 6.
        out->crc |= mp.headerBytes == 6;
        // Counts samples of all channels together: 4608 bytes written are 2304 samples, or 1152
        // per channel in stereo.
        size_t n = (frame.size() - bytes) / 2;
        const int16_t* s = (const int16_t*)frame.data();
        out->samples.insert(out->samples.end(), s, s + n);
    }
    return true;
}

struct Diff
{
    int maxAbs = 0;
    double rms = 0;
};

// Both arrays must hold at least n samples; the lengths are not checked here. With n = 0 both
// figures are 0.
Diff Compare(const int16_t* a, const int16_t* b, size_t n)
{
    Diff d;
    double sq = 0;
    for (size_t i = 0; i < n; ++i)
    {
        int e = std::abs((int)a[i] - (int)b[i]);
        d.maxAbs = std::max(d.maxAbs, e);
        // Squared as a double, because the largest difference, 65535, squared does not fit a
        // 32-bit int.
        sq += (double)e * e;
    }
    d.rms = n ? std::sqrt(sq / (double)n) : 0;
    return d;
}

double Rms(const std::vector<int16_t>& s)
{
    double sq = 0;
    for (int16_t v : s)
        sq += (double)v * v;
    return s.empty() ? 0 : std::sqrt(sq / (double)s.size());
}

bool Saturates(const std::vector<int16_t>& s)
{
    for (int16_t v : s)
        if (v == 32767 || v == -32768)
            return true;
    return false;
}

// Bits to be combined. CRC and saturation are checked both ways, so a fixture without the flag
// must not show them; short blocks and mid/side are checked only when flagged.
enum : unsigned
{
    EXPECT_SHORT = 1,
    EXPECT_MS = 2,
    EXPECT_CRC = 4,
    EXPECT_SATURATION = 8,
    EXPECT_SILENCE = 16,
};

struct MatrixCase
{
    const char* file;
    unsigned rate;
    unsigned channels;
    unsigned expect; // EXPECT_* flags: what the fixture must exercise
};

class Mp3Matrix : public ::testing::TestWithParam<MatrixCase>
{
};

// Every fixture decodes to the reference's PCM: at most 2 LSB apart and under 0.5 LSB RMS, with
// every kernel set the processor has.
TEST_P(Mp3Matrix, MatchesReferenceDecoder)
{
    const MatrixCase& c = GetParam();
    std::string data = Fixture(c.file);
    ASSERT_FALSE(data.empty()) << c.file;
    Mp3RefPcm ref;
    ASSERT_TRUE(Mp3RefDecode(data, &ref));
    ASSERT_EQ(ref.rate, c.rate);
    ASSERT_EQ(ref.channels, c.channels);
    Mp3Startup();
    std::vector<int16_t> portable;
    for (unsigned kernels = 0; kernels < MP3_KERNELS_COUNT; ++kernels)
    {
        if (!Mp3UseKernelsForTests(kernels))
            continue; // the processor lacks this set
        OurPcm ours;
        ASSERT_TRUE(DecodeAll(data, &ours));
        EXPECT_EQ(ours.format.nSamplesPerSec, c.rate);
        EXPECT_EQ(ours.format.nChannels, c.channels);
        EXPECT_EQ(ours.format.nBlockAlign, c.channels * 2);
        EXPECT_EQ(ours.format.nAvgBytesPerSec, c.rate * c.channels * 2);
        EXPECT_EQ(ours.format.wBitsPerSample, 16);
        // Must stop the test on a mismatch, since Compare reads this many samples from both
        // arrays.
        ASSERT_EQ(ours.samples.size(), ref.samples.size()) << c.file;
        Diff d = Compare(ours.samples.data(), ref.samples.data(), ref.samples.size());
        EXPECT_LE(d.maxAbs, 2) << c.file << " kernels " << kernels;
        EXPECT_LT(d.rms, 0.5) << c.file << " kernels " << kernels;
        EXPECT_EQ(ours.lastResult, 0);
        if (c.expect & EXPECT_SHORT)
        {
            EXPECT_TRUE(ours.shortBlocks);
        }
        EXPECT_EQ(ours.crc, (c.expect & EXPECT_CRC) != 0);
        if (c.expect & EXPECT_MS)
        {
            EXPECT_TRUE(ours.midSide);
        }
        // Asks the reference's samples, so this checks the fixture itself and not our decoder.
        EXPECT_EQ(Saturates(ref.samples), (c.expect & EXPECT_SATURATION) != 0);
        if (c.expect & EXPECT_SILENCE)
            EXPECT_EQ(Rms(ours.samples), 0.0);
        else
            EXPECT_GT(Rms(ref.samples), 1000.0);
        // Every vector set keeps to the portable one within a sample's rounding.
        if (kernels == MP3_KERNELS_PORTABLE)
        {
            portable = ours.samples;
        }
        else if (ours.samples.size() == portable.size())
        {
            EXPECT_LE(Compare(ours.samples.data(), portable.data(), portable.size()).maxAbs, 1)
                << c.file << " kernels " << kernels;
        }
    }
    Mp3UseKernelsForTests(Mp3BestKernels());
}

// The rates cover all nine of MPEG-1, 2 and 2.5. A 0 in the last column still demands no CRC, no
// clipped sample and an RMS above 1000.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Mp3Matrix,
    ::testing::Values(MatrixCase{"m1-44k-joint-cbr.mp3", 44100, 2, EXPECT_MS},
                      MatrixCase{"m1-44k-ms-cbr.mp3", 44100, 2, EXPECT_MS},
                      MatrixCase{"m1-44k-stereo-crc.mp3", 44100, 2, EXPECT_CRC},
                      MatrixCase{"m1-44k-noise-vbr.mp3", 44100, 2, 0},
                      MatrixCase{"m1-48k-mono-cbr.mp3", 48000, 1, 0},
                      MatrixCase{"m1-32k-stereo-cbr.mp3", 32000, 2, 0},
                      MatrixCase{"m2-22k-joint-cbr.mp3", 22050, 2, 0},
                      MatrixCase{"m2-24k-mono-vbr.mp3", 24000, 1, 0},
                      MatrixCase{"m2-16k-stereo-cbr.mp3", 16000, 2, 0},
                      MatrixCase{"m25-11k-joint-cbr.mp3", 11025, 2, 0},
                      MatrixCase{"m25-12k-mono-cbr.mp3", 12000, 1, 0},
                      MatrixCase{"m25-8k-mono-cbr.mp3", 8000, 1, 0},
                      MatrixCase{"m1-44k-transient-cbr.mp3", 44100, 1, EXPECT_SHORT},
                      MatrixCase{"m2-22k-transient-cbr.mp3", 22050, 2, EXPECT_SHORT},
                      MatrixCase{"m1-44k-silence-cbr.mp3", 44100, 2, EXPECT_SILENCE},
                      MatrixCase{"m1-44k-fullscale-cbr.mp3", 44100, 2, EXPECT_SATURATION},
                      MatrixCase{"sine440-44k-mono.mp3", 44100, 1, 0},
                      MatrixCase{"bench-44k-192k.mp3", 44100, 2, 0}),
    [](const ::testing::TestParamInfo<MatrixCase>& info)
    {
        // GoogleTest allows only letters, digits and underscores here, so "m1-44k-ms-cbr.mp3"
        // becomes "m1_44k_ms_cbr". The results must also stay unique.
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

} // namespace
