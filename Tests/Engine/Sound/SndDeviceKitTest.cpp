/*
 * Checks the AudioKit-backed sound device by rendering its mix through a loopback and comparing
 * pitch, level and samples with values worked out from the source data. The fixture starts the
 * device with a window and a fixed listener, and decodes a 440 Hz tone that most tests play
 * through one helper. Other tests drive looping, ring locking and the decode thread directly,
 * stepping time by the number of frames they render. Playback therefore advances with rendering,
 * not with the wall clock.
 */
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndDevice.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Tests/Engine/Sound/PcmMeasure.h"
#include "Tests/Engine/Sound/SoundFixtures.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr unsigned kKitRate = 44100;

// From the rising zero crossings after the first 4410 frames (the encoder's leading silence,
// where only openal-soft's dither crosses zero).
double KitFrequency(const std::vector<int16_t>& stereo, int channel)
{
    return RisingFrequency(stereo, channel, 4410, kKitRate);
}

double MonoRms(const int16_t* s, size_t n)
{
    double sq = 0;
    for (size_t i = 0; i < n; ++i)
        sq += (double)s[i] * s[i];
    return std::sqrt(sq / (double)n);
}

class KitDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queue exists before the device starts and is destroyed after it shuts down, so it
        // covers the messages of every Init in a test.
        m_log = LogQueueCreate(0);
        KitUseLoopbackForTests(kKitRate);
        SndSetWindow((void*)this);
        dev = SndKitDevice();
        ASSERT_EQ(dev->Init(), 1);
        std::string bytes = DecodePcmBytes(SoundFixture("sine440-44k-mono.mp3"), &fmt);
        pcm.assign((const int16_t*)bytes.data(), (const int16_t*)(bytes.data() + bytes.size()));
        ASSERT_FALSE(pcm.empty());
        // The listener faces +y, so a sound at {0, d, 0} is straight ahead and the left channel
        // alone is enough to measure distance.
        Vec3 origin{0, 0, 0}, forward{0, 1, 0};
        dev->UpdateListener(&origin, &forward);
    }
    void TearDown() override
    {
        dev->Shutdown();
        SndSetWindow(nullptr);
        KitUseLoopbackForTests(0);
        LogQueueDestroy(m_log);
    }
    std::vector<int16_t> Render(unsigned frames)
    {
        std::vector<int16_t> out(frames * 2);
        SndKitRenderForTests(out.data(), frames);
        return out;
    }
    // Creates a new buffer on each call, so every measurement starts at the first sample and
    // levels from separate calls can be divided by one another.
    std::vector<int16_t> Play(const SndPlayInfo& info, unsigned frames = kKitRate / 2)
    {
        SndBuffer buf = dev->CreateSound(info.flags, &fmt, (uint32_t)(pcm.size() * 2), pcm.data());
        EXPECT_NE(buf, nullptr);
        dev->PlaySound(&info, &fmt, buf);
        std::vector<int16_t> out = Render(frames);
        dev->ReleaseBuffer(buf);
        return out;
    }

    CSoundDevice* dev = nullptr;
    WAVEFORMATEX fmt{};
    std::vector<int16_t> pcm;
    LogQueue* m_log = nullptr;
};

// A centred mono tone comes out at 440 Hz on both sides, each at -3 dB of the source (the kit
// pans mono sounds at constant power); -600 mB halves it, +300 mB is full volume.
TEST_F(KitDevice, ToneAtExpectedPitchAndLevel)
{
    SndPlayInfo info{};
    std::vector<int16_t> out = Play(info);
    StereoLevels lv = StereoRms(out, 0);
    EXPECT_NEAR(KitFrequency(out, 0), 440.0, 1.0);
    EXPECT_NEAR(KitFrequency(out, 1), 440.0, 1.0);
    double source = MonoRms(pcm.data(), kKitRate / 2);
    // Guards the ratios below: a nearly silent source would make them meaningless.
    ASSERT_GT(source, 5000.0);
    EXPECT_NEAR(lv.left / source, std::sqrt(0.5), 0.01);
    EXPECT_NEAR(lv.right / source, std::sqrt(0.5), 0.01);
    info.deviceVolume = -600;
    // -600 mB is -6 dB, an amplitude ratio of 10^-0.3, about 0.501.
    EXPECT_NEAR(StereoRms(Play(info), 0).left / lv.left, std::pow(10.0, -0.3), 0.01);
    info.deviceVolume = 300;
    EXPECT_NEAR(StereoRms(Play(info), 0).left / lv.left, 1.0, 0.01);
}

// 8-bit sounds play as 8-bit data: a 440 Hz tone stays a 440 Hz tone at its own level.
TEST_F(KitDevice, EightBitSoundsKeepTheirFormat)
{
    WAVEFORMATEX f8;
    WaveFormatSetPcm(&f8, 1, kKitRate, 8);
    std::vector<uint8_t> tone(kKitRate);
    // 8-bit PCM is unsigned with silence at 128, so this tone swings between 28 and 228.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (uint8_t)(128 + std::lround(100 * std::sin(2 * 3.14159265358979 * 440 *
                                                             (double)i / kKitRate)));
    SndBuffer buf = dev->CreateSound(0, &f8, (uint32_t)tone.size(), tone.data());
    ASSERT_NE(buf, nullptr);
    SndPlayInfo info{};
    dev->PlaySound(&info, &f8, buf);
    std::vector<int16_t> out = Render(kKitRate / 2);
    dev->ReleaseBuffer(buf);
    EXPECT_NEAR(KitFrequency(out, 0), 440.0, 1.0);
    // A peak of 100 becomes 25,600 at 16 bits, about 18,102 RMS, and the centre pan brings that to
    // 12,800.
    EXPECT_NEAR(StereoRms(out, 0).left, 100 * 256 / std::sqrt(2.0) * std::sqrt(0.5), 100.0);
}

TEST_F(KitDevice, PanBalanceAndDistance)
{
    SndPlayInfo info{};
    info.flags = SND_FLAG_PAN;
    // openal-soft's output runs a few hundred frames behind its input: measure after them.
    info.pan = -1.0f;
    StereoLevels left = StereoRms(Play(info), 1024);
    EXPECT_LT(left.right, left.left * 0.01);
    info.pan = 1.0f;
    StereoLevels right = StereoRms(Play(info), 1024);

    EXPECT_LT(right.left, right.right * 0.01);

    // Full level reaches out to 0.3 * 480 = 144 units, and attenuation stops at 40 * 480 = 19,200.
    dev->Set3DGlobals(1.5f, 0.3f, 40.0f, 480.0f);
    // Clears the pan left over from the checks above, which would otherwise carry into the 3-D
    // sounds.
    info = SndPlayInfo{};
    info.flags = SND_FLAG_3D;
    auto levelAt = [&](float d)
    {
        info.position = Vec3{0, d, 0};
        return StereoRms(Play(info), 0).left;
    };
    // 100 units is inside the full-level range, so this is the unattenuated reference.
    double near = levelAt(100.0f);
    for (float d : {144.0f, 288.0f, 1000.0f, 19200.0f, 30000.0f})
    {
        // At 288 the expected ratio is 144 / (144 + 216) = 0.4. 30,000 is clamped to 19,200 and
        // expects the same ratio of about 0.005.
        double dd = std::min(std::max((double)d, 144.0), 19200.0);
        EXPECT_NEAR(levelAt(d) / near, 144.0 / (144.0 + 1.5 * (dd - 144.0)), 0.01) << d;
    }
}

// A looping sound plays past its end until PlayToEnd lets it run out.
TEST_F(KitDevice, LoopingThenPlayToEnd)
{
    SndPlayInfo info{};
    info.flags = SND_FLAG_LOOPING;
    uint32_t bytes = 44100 * 2 / 10; // a tenth of a second
    SndBuffer buf = dev->CreateSound(info.flags, &fmt, bytes, pcm.data());
    dev->PlaySound(&info, &fmt, buf);
    std::vector<int16_t> out = Render(kKitRate / 2);
    EXPECT_TRUE(dev->IsPlaying(buf));
    // The last 4,410 values are 2,205 stereo frames; the even count keeps the slice starting on a
    // left sample. The sound is a tenth of a second long, so a level here can only come from
    // looping.
    EXPECT_GT(StereoRms(std::vector<int16_t>(out.end() - 4410, out.end()), 0).left, 1000.0);
    dev->PlayToEnd(buf);
    Render(kKitRate / 5);
    EXPECT_FALSE(dev->IsPlaying(buf));
    uint32_t pos = 0;
    EXPECT_TRUE(dev->GetPlayPosition(buf, &pos));
    // A sound that has run out reports its full byte length, not zero.
    EXPECT_EQ(pos, bytes);
    dev->ReleaseBuffer(buf);
}

// A streaming buffer created without data starts out as silence, and a lock that crosses its end
// comes back in two parts: 1,000 bytes up to the end and 2,000 from the start.
TEST_F(KitDevice, SilentRingForStreams)
{
    SndBuffer buf = dev->CreateSound(SND_FLAG_STREAMING, &fmt, 1411200, nullptr);
    ASSERT_NE(buf, nullptr);
    void *p1, *p2;
    uint32_t b1, b2;
    ASSERT_TRUE(dev->Lock(buf, 1411200 - 1000, 3000, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 1000u);
    EXPECT_EQ(b2, 2000u);
    for (uint32_t i = 0; i < b1; ++i)
        ASSERT_EQ(((uint8_t*)p1)[i], 0);
    dev->Unlock(buf, p1, b1, p2, b2, 3000);
    SndPlayInfo info{};
    info.flags = SND_FLAG_STREAMING;
    dev->PlaySound(&info, &fmt, buf);
    EXPECT_LT(StereoRms(Render(4410), 0).left, 1.0); // openal-soft's dither only
    dev->ReleaseBuffer(buf);
}

// The default device streams a looping MP3 of more than 256 KiB from the decode thread: its mix is
// sample for sample that of the same PCM looping from one static kit sound.
TEST_F(KitDevice, LoopingStreamThroughDecodeThread)
{
    std::string one = SoundFixture("sine440-44k-mono.mp3");
    std::string data;
    while (data.size() <= 256 * 1024)
        data += one;
    std::string pcmBytes = DecodePcmBytes(data);
    const unsigned block = 2205;
    // The tone is 16-bit mono, so two bytes make one frame.
    size_t loop = pcmBytes.size() / 2;
    // One and a quarter loops, so the comparison crosses the loop point, rounded down to whole
    // blocks so that both renders give exactly this many frames.
    size_t frames = loop * 5 / 4 / block * block;

    std::vector<int16_t> ref;
    {
        SndBuffer stat =
            dev->CreateSound(SND_FLAG_LOOPING, &fmt, (uint32_t)pcmBytes.size(), pcmBytes.data());
        SndPlayInfo info{};
        info.flags = SND_FLAG_LOOPING;
        dev->PlaySound(&info, &fmt, stat);
        while (ref.size() < frames * 2)
        {
            std::vector<int16_t> chunk = Render(block);
            ref.insert(ref.end(), chunk.begin(), chunk.end());
        }
        dev->ReleaseBuffer(stat);
        // Renders one block after the release so that what remains of the static sound in the
        // mixer does not reach the stream's output.
        Render(block);
    }

    // SndDecodeCreate takes no device argument, so the device is installed before the task is
    // made.
    SndSetDevice(dev);
    SndDecodeThreadStart();
    HDecodeTask h = SndDecodeCreate(nullptr, data.data(), data.size(),
                                    SND_FLAG_LOOPING | SND_FLAG_STREAMING, nullptr, nullptr);
    SndBuffer ring = nullptr;
    uint32_t ringBytes = 0;
    WAVEFORMATEX sfmt{};
    ASSERT_TRUE(WaitUntil([&] { return SndDecodeGetResult(&h, &ring, &ringBytes, &sfmt) == 1; }));
    ASSERT_NE(ring, nullptr);
    SndPlayInfo info{};
    info.flags = SND_FLAG_STREAMING;
    dev->PlaySound(&info, &sfmt, ring);
    std::vector<int16_t> out;
    while (out.size() < frames * 2)
    {
        std::vector<int16_t> chunk = Render(block);
        out.insert(out.end(), chunk.begin(), chunk.end());
        // The count is read before the wake, so a pass that finishes at once is still seen.
        // Waiting for a pass after each block keeps the decode thread in step with rendering,
        // which may run much faster than real time.
        uint32_t before = SndDecodePassCountForTests();
        SndDecodeWakeForTests();
        ASSERT_TRUE(WaitUntil([&] { return SndDecodePassCountForTests() > before; }));
    }
    int worst = 0;
    size_t worstAt = 0;
    // Compares both channels and keeps the largest difference; halving its index gives the frame
    // for the failure message.
    for (size_t i = 0; i < frames * 2; ++i)
        if (std::abs(out[i] - ref[i]) > worst)
            worst = std::abs(out[i] - ref[i]), worstAt = i;
    EXPECT_LE(worst, 3) << "at frame " << worstAt / 2 << " of a loop of " << loop;
    // The thread stops before the ring is released, so it cannot be filling a buffer that is gone.
    HandleClose(h);
    SndDecodeThreadStop();
    dev->ReleaseBuffer(ring);
    SndSetDevice(nullptr);
}

// The device description goes to the crash log once per process; without a window the device
// does not start.
TEST_F(KitDevice, InitLogsOnceAndNeedsWindow)
{
    // Counts the device sections in the staged crash text. An earlier test in the same process may
    // have written the one found, so the test compares counts across a restart.
    auto sections = []
    {
        std::string staged = ErrGetStagedText();
        size_t n = 0;
        for (size_t at = staged.find("DirectSound Device Info"); at != std::string::npos;
             at = staged.find("DirectSound Device Info", at + 1))
            ++n;
        return n;
    };
    size_t before = sections();
    EXPECT_GE(before, 1u);
    dev->Shutdown();
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(sections(), before);
    dev->Shutdown();
    SndSetWindow(nullptr);
    EXPECT_EQ(dev->Init(), 0);
    EXPECT_TRUE(ReadLogUntil(m_log, u"Unable to initialize FMod."));
    // Restores the window and restarts the device so that TearDown finds the state SetUp left.
    SndSetWindow((void*)this);
    ASSERT_EQ(dev->Init(), 1);
}

} // namespace
