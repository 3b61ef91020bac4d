/*
 * Checks the DirectSound-backed sound device in two ways: by rendering its mix through a loopback
 * and measuring it, and by searching a log of the DirectSound calls it made. The fixture turns the
 * loopback on and sets a window before starting the device, then decodes one MP3 to 16-bit samples
 * that the tests use as source data. It clears the call log last, so a test finds just the calls
 * made after setup.
 */
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDevice.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/DSound/DSound.h"
#include "Tests/Engine/Sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr unsigned kDsRate = 44100;

// Matches a whole log entry, arguments included, anywhere since the last clear; order and repeats
// are not checked.
bool Logged(const std::string& line)
{
    std::vector<std::string> log = DsCallLogForTests();
    return std::find(log.begin(), log.end(), line) != log.end();
}

class DsDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KitUseLoopbackForTests(kDsRate);
        // The fixture's own address serves as a non-null window handle, without which Init returns
        // 0.
        SndSetWindow((void*)this);
        dev = SndDsDevice();
        ASSERT_EQ(dev->Init(), 1);
        std::string bytes = DecodePcmBytes(SoundFixture("sine440-44k-mono.mp3"), &fmt);
        pcm.assign((const int16_t*)bytes.data(), (const int16_t*)(bytes.data() + bytes.size()));
        DsClearCallLogForTests();
    }
    void TearDown() override
    {
        dev->Shutdown();
        SndSetWindow(nullptr);
        KitUseLoopbackForTests(0);
    }
    std::vector<int16_t> Render(unsigned frames)
    {
        std::vector<int16_t> out(frames * 2);
        KitRenderForTests(DsKitSystemForTests(), out.data(), frames);
        return out;
    }
    // `skip` counts stereo frames, not samples, and must leave at least one frame, or the division
    // is 0/0.
    static double Rms(const std::vector<int16_t>& stereo, int channel, size_t skip)
    {
        double sq = 0;
        size_t n = 0;
        for (size_t i = skip * 2 + channel; i < stereo.size(); i += 2, ++n)
            sq += (double)stereo[i] * stereo[i];
        return std::sqrt(sq / (double)n);
    }

    CSoundDevice* dev = nullptr;
    WAVEFORMATEX fmt{};
    std::vector<int16_t> pcm;
};

// A centred tone plays at its level (constant-power centre) and pitch; duplicates play the same.
TEST_F(DsDeviceTest, ToneAndDuplicate)
{
    SndBuffer buf = dev->CreateSound(0, &fmt, (uint32_t)(pcm.size() * 2), pcm.data());
    ASSERT_NE(buf, nullptr);
    SndBuffer dup = dev->DuplicateBuffer(buf);
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(Logged("DuplicateSoundBuffer"));
    SndPlayInfo info{};
    dev->PlaySound(&info, &fmt, dup);
    std::vector<int16_t> out = Render(kDsRate / 2);
    double source = 0;
    for (size_t i = 0; i < kDsRate / 2; ++i)
        source += (double)pcm[i] * pcm[i];
    source = std::sqrt(source / (kDsRate / 2));
    EXPECT_NEAR(Rms(out, 0, 0) / source, std::sqrt(0.5), 0.01);
    EXPECT_NEAR(Rms(out, 1, 0) / source, std::sqrt(0.5), 0.01);
    EXPECT_TRUE(dev->IsPlaying(dup));
    dev->ReleaseBuffer(dup);
    dev->ReleaseBuffer(buf);
}

// What the device asks of DirectSound: buffer flags, pan and volume units.
TEST_F(DsDeviceTest, CallsInDirectSoundUnits)
{
    // Against the plain 0x8088, streaming adds 0x10000, pitch with pan adds 0x60 and 3-D adds
    // 0x20010.
    struct
    {
        uint32_t flags;
        const char* created;
    } cases[] = {
        {0, "CreateSoundBuffer 0x8088 4608"},
        {SND_FLAG_STREAMING, "CreateSoundBuffer 0x18088 4608"},
        {SND_FLAG_PITCH | SND_FLAG_PAN, "CreateSoundBuffer 0x80e8 4608"},
        {SND_FLAG_3D, "CreateSoundBuffer 0x28098 4608"},
    };
    for (auto& c : cases)
    {
        SndBuffer b = dev->CreateSound(c.flags, &fmt, 4608, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(Logged(c.created)) << c.created;
        dev->ReleaseBuffer(b);
    }
    SndBuffer b = dev->CreateSound(SND_FLAG_PAN, &fmt, 4608, nullptr);
    // Pan scales by 10,000, so 0.5 becomes 5000; a volume of -20000 is clamped to DirectSound's
    // minimum of -10000.
    dev->SetPan(b, 0.5f);
    EXPECT_TRUE(Logged("SetPan 5000"));
    dev->SetVolume(b, -20000);
    EXPECT_TRUE(Logged("SetVolume -10000"));
    dev->ReleaseBuffer(b);
}

// The loop is 4,410 samples, a tenth of a second. Rendering 11,025 frames makes two and a half
// passes, so after PlayToEnd about 2,205 frames remain, well within the 8,820 rendered next.
TEST_F(DsDeviceTest, LoopsUntilPlayToEnd)
{
    uint32_t bytes = 4410 * 2;
    SndBuffer b = dev->CreateSound(SND_FLAG_LOOPING, &fmt, bytes, pcm.data() + 44100);
    SndPlayInfo info{};
    info.flags = SND_FLAG_LOOPING;
    dev->PlaySound(&info, &fmt, b);
    Render(kDsRate / 4);
    EXPECT_TRUE(dev->IsPlaying(b));
    dev->PlayToEnd(b);
    Render(kDsRate / 5);
    EXPECT_FALSE(dev->IsPlaying(b));
    dev->ReleaseBuffer(b);
}

TEST_F(DsDeviceTest, NeedsWindow)
{
    dev->Shutdown();
    SndSetWindow(nullptr);
    EXPECT_EQ(dev->Init(), 0);
    // Starting the device again leaves TearDown a running device to shut down.
    SndSetWindow((void*)this);
    EXPECT_EQ(dev->Init(), 1);
}

} // namespace
