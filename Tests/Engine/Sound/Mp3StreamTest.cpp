#include "Engine/Sound/Mp3.h"

#include "Tests/Engine/Sound/Mp3Reference.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

std::string StreamFixture(const char* name)
{
    return ReadFileBytes(std::string(SOUND_DATA_DIR) + "/" + name);
}

// Decodes every frame; `frames` counts the calls that delivered PCM.
std::vector<int16_t> DecodeAll(Mp3Decoder* mp, const std::string& data, unsigned* frames = nullptr)
{
    std::vector<int16_t> pcm;
    if (!Mp3Open(mp, data.data(), data.size(), nullptr))
        return pcm;
    std::vector<uint8_t> frame(MP3_MAX_FRAME_PCM_BYTES);
    unsigned n = 0;
    for (;;)
    {
        uint8_t* dst = frame.data();
        unsigned bytes = (unsigned)frame.size();
        if (Mp3Decode(mp, &dst, &bytes) != 1)
            break;
        ++n;
        const int16_t* s = (const int16_t*)frame.data();
        pcm.insert(pcm.end(), s, s + (frame.size() - bytes) / 2);
    }
    if (frames)
        *frames = n;
    return pcm;
}

class Mp3Stream : public ::testing::Test
{
protected:
    void SetUp() override { Mp3Startup(); }
    Mp3Decoder mp{};
};

TEST(Mp3FrameBytes, ByRateAndChannels)
{
    struct
    {
        unsigned rate, channels, bytes;
    } cases[] = {
        {44100, 2, 4608}, {22050, 1, 1152}, {32000, 2, 4608}, {24000, 2, 2304}, {8000, 1, 1152}};
    for (auto& c : cases)
        EXPECT_EQ(Mp3FrameBytes(c.rate, c.channels, 2), c.bytes) << c.rate;
}

// A header found within 4097 scanned bytes opens the stream; one further away does not.
TEST_F(Mp3Stream, ScanLimitForTheFirstHeader)
{
    std::string data = StreamFixture("m1-44k-joint-cbr.mp3");
    struct
    {
        size_t offset;
        int opens;
    } cases[] = {{0, 1}, {4093, 1}, {4094, 0}, {5000, 0}};
    for (auto& c : cases)
    {
        std::string padded = std::string(c.offset, '\0') + data;
        EXPECT_EQ(Mp3Open(&mp, padded.data(), padded.size(), nullptr), c.opens) << c.offset;
    }
}

// The 11-byte trim header of the sound files is skipped by the scan; the PCM is unchanged.
TEST_F(Mp3Stream, OpensAfterTrimHeader)
{
    std::string data = StreamFixture("m2-22k-joint-cbr.mp3");
    std::string amp = std::string("AMP\x00\x10\x00\x00\x20\x00\x00\x00", 11) + data;
    std::vector<int16_t> plain = DecodeAll(&mp, data);
    std::vector<int16_t> trimmed = DecodeAll(&mp, amp);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, trimmed);
}

// A hand-made MPEG-1 frame: 128 kbit/s, 44100 Hz, no padding, with CRC.
TEST_F(Mp3Stream, FrameSizesFromHeader)
{
    std::string frame(417, '\0');
    const uint8_t header[4] = {0xFF, 0xFA, 0x90, 0x00};
    memcpy(frame.data(), header, 4);
    std::string data = frame + frame + frame;
    WAVEFORMATEX fmt{};
    ASSERT_EQ(Mp3Open(&mp, data.data(), data.size(), &fmt), 1);
    EXPECT_EQ(mp.headerBytes, 6u);
    EXPECT_EQ(mp.frameBytes, 417u);
    EXPECT_EQ(mp.mainDataBytes, 379u);
    EXPECT_EQ(fmt.nChannels, 2);
    EXPECT_EQ(fmt.nSamplesPerSec, 44100u);
    // Three frames of zero side information decode to three frames of silence.
    unsigned frames = 0;
    std::vector<int16_t> pcm = DecodeAll(&mp, data, &frames);
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(pcm, std::vector<int16_t>(3 * 1152 * 2, 0));
}

// Headers that the stream must refuse: the reserved version, the reserved rate, free format,
// and another layer.
TEST_F(Mp3Stream, RefusesReservedHeaders)
{
    const uint8_t headers[][4] = {
        {0xFF, 0xEB, 0x90, 0x00}, // version bits 01
        {0xFF, 0xFB, 0x9C, 0x00}, // frequency index 3
        {0xFF, 0xFB, 0xF0, 0x00}, // bit-rate index 15
        {0xFF, 0xFB, 0x00, 0x00}, // free format
        {0xFF, 0xFD, 0x90, 0x00}, // layer II
    };
    for (auto& h : headers)
    {
        std::string frame(600, '\0');
        memcpy(frame.data(), h, 4);
        std::string data = frame + frame;
        EXPECT_EQ(Mp3Open(&mp, data.data(), data.size(), nullptr), 0)
            << (int)h[1] << " " << (int)h[2];
    }
}

TEST_F(Mp3Stream, EndsThenStartsOverOnReopen)
{
    std::string data = StreamFixture("m1-48k-mono-cbr.mp3");
    std::vector<int16_t> first = DecodeAll(&mp, data);
    uint8_t buf[MP3_MAX_FRAME_PCM_BYTES];
    uint8_t* dst = buf;
    unsigned bytes = sizeof(buf);
    EXPECT_EQ(Mp3Decode(&mp, &dst, &bytes), 0);
    std::vector<int16_t> again = DecodeAll(&mp, data);
    EXPECT_EQ(first, again);
}

TEST_F(Mp3Stream, DestinationTooSmall)
{
    std::string data = StreamFixture("m1-44k-joint-cbr.mp3");
    ASSERT_EQ(Mp3Open(&mp, data.data(), data.size(), nullptr), 1);
    uint8_t buf[MP3_MAX_FRAME_PCM_BYTES];
    uint8_t* dst = buf;
    unsigned bytes = 4607;
    EXPECT_EQ(Mp3Decode(&mp, &dst, &bytes), -2);
    EXPECT_EQ(dst, buf);
    EXPECT_EQ(bytes, 4607u);
}

// A stream cut in the middle starts with frames whose main data lies before the cut: they play as
// silence and decoding goes on; once the reservoir refills the PCM is the full stream's.
TEST_F(Mp3Stream, CutInsideReservoirPlaysOn)
{
    std::string data = StreamFixture("m1-44k-joint-cbr.mp3");
    size_t cut = data.size() / 2;
    // The first header after the cut whose main data starts in earlier frames.
    while (cut + 6 < data.size() &&
           !((uint8_t)data[cut] == 0xFF && (uint8_t)data[cut + 1] == 0xFB &&
             (((uint8_t)data[cut + 4] << 1) | ((uint8_t)data[cut + 5] >> 7)) > 0))
        ++cut;
    ASSERT_LT(cut + 6, data.size());
    std::string tail = data.substr(cut);

    Mp3RefPcm ref;
    ASSERT_TRUE(Mp3RefDecode(data, &ref));
    unsigned frames = 0;
    std::vector<int16_t> ours = DecodeAll(&mp, tail, &frames);
    ASSERT_GT(frames, 4u);
    EXPECT_EQ(ours.size(), frames * 1152u * 2);
    // The first frame found has its main data before the cut.
    for (size_t i = 0; i < 1152 * 2; ++i)
        ASSERT_EQ(ours[i], 0) << i;
    // The last frames match the whole stream's decode.
    size_t n = 1152 * 2 * 3;
    ASSERT_GE(ref.samples.size(), n);
    for (size_t i = 0; i < n; ++i)
        ASSERT_LE(std::abs(ours[ours.size() - n + i] - ref.samples[ref.samples.size() - n + i]), 2)
            << i;
}

// A file cut inside a frame's main data delivers the frames before that frame, as the whole
// file decodes them, then reports the cut once; the frame the cut falls in is not delivered.
TEST_F(Mp3Stream, CutInsideAFrameKeepsTheFramesBefore)
{
    const std::string data = StreamFixture("m1-44k-joint-cbr.mp3");
    // Where each frame's main data ends in the whole file.
    std::vector<size_t> ends;
    ASSERT_EQ(Mp3Open(&mp, data.data(), data.size(), nullptr), 1);
    std::vector<uint8_t> frame(MP3_MAX_FRAME_PCM_BYTES);
    for (;;)
    {
        uint8_t* dst = frame.data();
        unsigned bytes = (unsigned)frame.size();
        if (Mp3Decode(&mp, &dst, &bytes) != 1)
            break;
        ends.push_back(mp.readPos);
    }
    ASSERT_GT(ends.size(), 10u);
    Mp3RefPcm ref;
    ASSERT_TRUE(Mp3RefDecode(data, &ref));

    for (size_t k : {ends.size() / 2, ends.size() - 1})
    {
        SCOPED_TRACE(k);
        const std::string cut = data.substr(0, ends[k] - 7); // 7 bytes short of frame k's end
        ASSERT_EQ(Mp3Open(&mp, cut.data(), cut.size(), nullptr), 1);
        std::vector<int16_t> pcm;
        int rc;
        for (;;)
        {
            uint8_t* dst = frame.data();
            unsigned bytes = (unsigned)frame.size();
            rc = Mp3Decode(&mp, &dst, &bytes);
            if (rc != 1)
                break;
            pcm.insert(pcm.end(), (const int16_t*)frame.data(), (const int16_t*)dst);
        }
        EXPECT_EQ(rc, MP3_DECODE_CUT);
        uint8_t* dst = frame.data();
        unsigned bytes = (unsigned)frame.size();
        EXPECT_EQ(Mp3Decode(&mp, &dst, &bytes), 0);
        ASSERT_EQ(pcm.size(), k * 1152 * 2);
        ASSERT_GE(ref.samples.size(), pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i)
            ASSERT_LE(std::abs(pcm[i] - ref.samples[i]), 2) << i;
    }
}

// Hostile data: truncations and corrupted bytes end or garble the sound, never read or write out
// of bounds (the sanitizers watch) and never deliver more than one frame per call.
TEST_F(Mp3Stream, SurvivesCorruptStreams)
{
    const char* files[] = {"m1-44k-noise-vbr.mp3", "m2-22k-transient-cbr.mp3",
                           "m25-8k-mono-cbr.mp3", "m1-44k-stereo-crc.mp3"};
    TestRng rng(27);
    for (const char* file : files)
    {
        std::string data = StreamFixture(file);
        for (unsigned round = 0; round < 40; ++round)
        {
            std::string bad = data.substr(0, rng.Next() % data.size());
            unsigned flips = rng.Next() % 64;
            for (unsigned f = 0; f < flips && !bad.empty(); ++f)
                bad[rng.Next() % bad.size()] = (char)rng.Next();
            unsigned frames = 0;
            std::vector<int16_t> pcm = DecodeAll(&mp, bad, &frames);
            EXPECT_LE(pcm.size(), (size_t)frames * 1152 * 2);
        }
    }
}

} // namespace
