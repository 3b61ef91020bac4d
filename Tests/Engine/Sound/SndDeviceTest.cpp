#include "Engine/Sound/Mp3.h"
#include "Engine/Sound/SndClock.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndDevice.h"

#include "Tests/Engine/Sound/PcmMeasure.h"
#include "Tests/Engine/Sound/SoundFixtures.h"
#include "Tests/Support/TestSupport.h"

#include "Base/Rtl/Handle.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

std::atomic<uint32_t> s_fakeNow;
uint32_t FakeClock()
{
    return s_fakeNow;
}

class SilentDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_fakeNow = 1000;
        SndSetClockForTests(FakeClock);
    }
    void TearDown() override { SndSetClockForTests(nullptr); }
};

TEST_F(SilentDevices, NullDeviceIsInert)
{
    CSoundDevice* dev = SndNullDevice();
    WAVEFORMATEX fmt;
    WaveFormatSetPcm(&fmt, 2, 44100, 16);
    EXPECT_EQ(dev->Init(), 0);
    EXPECT_EQ(dev->CreateSound(0, &fmt, 1000, nullptr), nullptr);
    EXPECT_EQ(dev->DuplicateBuffer(nullptr), nullptr);
    EXPECT_FALSE(dev->IsPlaying(nullptr));
    uint32_t pos = 7;
    EXPECT_FALSE(dev->GetPlayPosition(nullptr, &pos));
    EXPECT_STREQ(dev->GetDeviceName(), "Unknown Device");
    EXPECT_STREQ(dev->GetVendorName(), "Unknown Vendor");
    EXPECT_EQ(dev->HasFailed(), 0);
}

// 88,200 bytes at 176,400 bytes per second last half a second of the clock, whether or not the
// listener is updated; a looping buffer wraps.
TEST_F(SilentDevices, MuteDeviceKeepsTimeByTheClock)
{
    CSoundDevice* dev = SndMuteDevice();
    ASSERT_EQ(dev->Init(), 1);
    WAVEFORMATEX fmt;
    WaveFormatSetPcm(&fmt, 2, 44100, 16);
    ASSERT_EQ(fmt.nAvgBytesPerSec, 176400u);
    SndBuffer once = dev->CreateSound(0, &fmt, 88200, nullptr);
    SndBuffer loop = dev->CreateSound(SND_FLAG_LOOPING, &fmt, 88200, nullptr);
    SndPlayInfo info{};
    dev->PlaySound(&info, &fmt, once);
    dev->PlaySound(&info, &fmt, loop);
    uint32_t pos = 0;
    for (uint32_t t = 0; t < 500; t += 50)
    {
        s_fakeNow = 1000 + t;
        dev->UpdateDevice();
        ASSERT_TRUE(dev->IsPlaying(once)) << t;
        ASSERT_TRUE(dev->GetPlayPosition(once, &pos));
        EXPECT_EQ(pos, t * 176400 / 1000) << t;
    }
    s_fakeNow = 1500;
    dev->UpdateDevice();
    EXPECT_FALSE(dev->IsPlaying(once));
    dev->GetPlayPosition(once, &pos);
    EXPECT_EQ(pos, 88199u);
    s_fakeNow = 1600;
    EXPECT_TRUE(dev->IsPlaying(loop));
    dev->GetPlayPosition(loop, &pos);
    EXPECT_EQ(pos, 105840u % 88200u);
    // Ending the loop lets it run out.
    dev->PlayToEnd(loop);
    s_fakeNow = 2100;
    EXPECT_FALSE(dev->IsPlaying(loop));

    SndBuffer dup = dev->DuplicateBuffer(once);
    EXPECT_EQ(dup, once);
    EXPECT_EQ(dev->ReleaseBuffer(dup), 1);
    EXPECT_EQ(dev->ReleaseBuffer(once), 0);
    EXPECT_EQ(dev->ReleaseBuffer(loop), 0);
    dev->Shutdown();
}

TEST_F(SilentDevices, MuteDeviceLockGrowsScratch)
{
    CSoundDevice* dev = SndMuteDevice();
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(SndMuteDeviceScratchBytesForTests(), 4410000u);
    void* p1;
    void* p2 = (void*)1;
    uint32_t b1, b2 = 9;
    ASSERT_TRUE(dev->Lock(nullptr, 123, 5000000, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 5000000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(b2, 0u);
    memset(p1, 0x5A, b1);
    dev->Unlock(nullptr, p1, b1, nullptr, 0, b1);
    EXPECT_EQ(SndMuteDeviceScratchBytesForTests(), 5004096u);
    void* again;
    ASSERT_TRUE(dev->Lock(nullptr, 0, 1000, &again, &b1, nullptr, nullptr));
    EXPECT_EQ(again, p1);
    dev->Unlock(nullptr, again, b1, nullptr, 0, 0);
    EXPECT_EQ(SndMuteDeviceScratchBytesForTests(), 5004096u);
    dev->Shutdown();
}

// ---- OpenAL through openal-soft's loopback device ----

constexpr unsigned kRate = 44100;

std::vector<int16_t> DecodeFixture(const char* name, WAVEFORMATEX* fmt)
{
    const std::string bytes = DecodePcmBytes(SoundFixture(name), fmt);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

class OpenAlLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SndOpenAlUseLoopbackForTests(kRate);
        dev = SndOpenAlDevice();
        ASSERT_EQ(dev->Init(), 1);
        pcm = DecodeFixture("sine440-44k-mono.mp3", &fmt);
        ASSERT_FALSE(pcm.empty());
        Vec3 origin{0, 0, 0}, forward{0, 1, 0};
        dev->UpdateListener(&origin, &forward);
    }
    void TearDown() override
    {
        dev->Shutdown();
        SndOpenAlUseLoopbackForTests(0);
    }

    // Plays the 440 Hz tone with `info` and renders `frames` of the mix.
    std::vector<int16_t> Play(const SndPlayInfo& info, unsigned frames = kRate / 2)
    {
        SndBuffer buf = dev->CreateSound(0, &fmt, (uint32_t)(pcm.size() * 2), pcm.data());
        EXPECT_NE(buf, nullptr);
        dev->PlaySound(&info, &fmt, buf);
        std::vector<int16_t> out(frames * 2);
        SndOpenAlRenderForTests(out.data(), frames);
        dev->ReleaseBuffer(buf);
        return out;
    }

    CSoundDevice* dev = nullptr;
    WAVEFORMATEX fmt{};
    std::vector<int16_t> pcm;
};

// The tone comes out at 440 Hz, centred, at the level openal-soft gives the same samples played
// straight through its own calls; -600 mB is half the amplitude.
TEST_F(OpenAlLoopback, ToneAtExpectedPitchAndLevel)
{
    SndPlayInfo info{};
    std::vector<int16_t> ours = Play(info);
    StereoLevels lv = StereoRms(ours, 4410);
    EXPECT_NEAR(RisingFrequency(ours, 0, 4410, kRate), 440.0, 1.0);
    EXPECT_NEAR(lv.left, lv.right, lv.left * 0.01);

    ALuint buffer, source;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), (ALsizei)(pcm.size() * 2), kRate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcePlay(source);
    std::vector<int16_t> theirs(kRate);
    SndOpenAlRenderForTests(theirs.data(), kRate / 2);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    StereoLevels ref = StereoRms(theirs, 4410);
    ASSERT_GT(ref.left, 1000.0);
    EXPECT_NEAR(lv.left, ref.left, ref.left * 0.01);

    info.deviceVolume = -600;
    StereoLevels quiet = StereoRms(Play(info), 4410);
    EXPECT_NEAR(quiet.left / lv.left, std::pow(10.0, -600 / 2000.0), 0.01);
}

TEST_F(OpenAlLoopback, PanBalance)
{
    SndPlayInfo info{};
    info.flags = SND_FLAG_PAN;
    struct
    {
        float pan;
        int side; // -1 left louder, 0 equal, 1 right louder
    } cases[] = {{-1.0f, -1}, {-0.5f, -1}, {0.0f, 0}, {0.5f, 1}, {1.0f, 1}};
    for (auto& c : cases)
    {
        info.pan = c.pan;
        StereoLevels lv = StereoRms(Play(info), 4410);
        if (c.side == 0)
            EXPECT_NEAR(lv.left, lv.right, lv.left * 0.01) << c.pan;
        else if (c.side < 0)
            EXPECT_GT(lv.left, lv.right * 1.2) << c.pan;
        else
            EXPECT_GT(lv.right, lv.left * 1.2) << c.pan;
    }
}

// With the layer's 3-D settings (rolloff 1.5, factors 0.3 and 40, scale 480) a sound is at full
// level up to 144 units, and beyond follows the clamped inverse-distance law.
TEST_F(OpenAlLoopback, DistanceAttenuation)
{
    dev->Set3DGlobals(1.5f, 0.3f, 40.0f, 480.0f);
    SndPlayInfo info{};
    info.flags = SND_FLAG_3D;
    auto levelAt = [&](float d)
    {
        info.position = Vec3{0, d, 0};
        return StereoRms(Play(info), 4410).left;
    };
    double near = levelAt(100.0f);
    EXPECT_NEAR(levelAt(144.0f) / near, 1.0, 0.01);
    for (float d : {288.0f, 1000.0f, 19200.0f})
        EXPECT_NEAR(levelAt(d) / near, 144.0 / (144.0 + 1.5 * (d - 144.0)), 0.01) << d;
    // Beyond the maximum distance the level stays.
    EXPECT_NEAR(levelAt(30000.0f) / near, 144.0 / (144.0 + 1.5 * (19200.0 - 144.0)), 0.005);
    // The sound's own distance scale replaces the default.
    info.flags |= SND_FLAG_DISTANCE_SCALE;
    info.distanceScale = 960.0f;
    EXPECT_NEAR(levelAt(288.0f) / near, 1.0, 0.01);
    // A negative scale (a script's bad operand) plays without AL errors.
    info.distanceScale = -12.0f;
    levelAt(288.0f);
}

// openal-soft offers EFX: the reported level is the EAX limit, at least 3; with the limit 0 EFX is
// not looked for; the listener reverb goes to its EAX reverb effect without AL errors.
TEST_F(OpenAlLoopback, EnvironmentThroughEfx)
{
    EXPECT_EQ(dev->GetEaxLevel(), 5);
    SndEnvironmentRecord env{};
    env.roomEffect = -1000;
    env.decayTime = 1.49f;
    env.decayHFRatio = 0.83f;
    env.decayLFRatio = 1.0f;
    env.reflections = -2602;
    env.reflectionsDelay = 0.007f;
    env.echoTime = 0.25f;
    env.modulationTime = 0.25f;
    env.reverb = 200;
    env.reverbDelay = 0.011f;
    env.airAbsorptionHF = -5;
    dev->SetEnvironment(&env);
    SndPlayInfo info{};
    info.flags = SND_FLAG_3D;
    info.position = Vec3{0, 200, 0};
    SndBuffer buf = dev->CreateSound(info.flags, &fmt, (uint32_t)(pcm.size() * 2), pcm.data());
    dev->PlaySound(&info, &fmt, buf);
    SndSourceEnvRecord rec{};
    rec.room = -500;
    rec.occlusion = -1200;
    rec.occlusionRoomRatio = 1.5f;
    dev->SetSourceEnvironment(buf, &rec);
    std::vector<int16_t> out(4410 * 2);
    SndOpenAlRenderForTests(out.data(), 4410);
    dev->ReleaseBuffer(buf);
    dev->Shutdown();
    dev->SetEaxLimit(0);
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(dev->GetEaxLevel(), 0);
    dev->SetEaxLimit(2);
    dev->Shutdown();
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(dev->GetEaxLevel(), 3);
    dev->SetEaxLimit(5);
}

TEST_F(OpenAlLoopback, RefusesUnsupportedFormats)
{
    WAVEFORMATEX bad;
    WaveFormatSetPcm(&bad, 6, 44100, 16);
    EXPECT_EQ(dev->CreateSound(0, &bad, 1200, pcm.data()), nullptr);
    WaveFormatSetPcm(&bad, 2, 44100, 24);
    EXPECT_EQ(dev->CreateSound(0, &bad, 1200, pcm.data()), nullptr);
}

// A ring of 10,000 bytes: a lock of 3,000 at 9,000 wraps; writing 1,500 queues 1,000 + 500.
TEST_F(OpenAlLoopback, StreamingRingLockWraps)
{
    SndBuffer ring = dev->CreateSound(SND_FLAG_STREAMING, &fmt, 10000, nullptr);
    ASSERT_NE(ring, nullptr);
    void *p1, *p2;
    uint32_t b1, b2;
    ASSERT_TRUE(dev->Lock(ring, 9000, 3000, &p1, &b1, &p2, &b2));
    EXPECT_EQ(b1, 1000u);
    EXPECT_EQ(b2, 2000u);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ((uint8_t*)p2 + 9000, (uint8_t*)p1);
    memcpy(p1, pcm.data(), b1);
    memcpy(p2, (uint8_t*)pcm.data() + b1, 500);
    dev->Unlock(ring, p1, b1, p2, b2, 1500);
    SndPlayInfo info{};
    dev->PlaySound(&info, &fmt, ring);
    std::vector<int16_t> out(2000 * 2);
    SndOpenAlRenderForTests(out.data(), 2000);
    uint32_t pos = 0;
    ASSERT_TRUE(dev->GetPlayPosition(ring, &pos));
    // 750 samples (1,500 bytes) were queued and have played: the drained stream stands just
    // behind its write position, the whole ring free.
    EXPECT_EQ(pos, 1499u);
    EXPECT_EQ(dev->ReleaseBuffer(ring), 0);
}

// A looping MP3 of more than 256 KiB streams through the decode thread into the OpenAL device:
// what openal-soft renders is the decoded stream, repeated without a gap at the loop point; a
// decode stall long enough to drain the ring silences it, and it plays on where it stopped.
TEST_F(OpenAlLoopback, LoopingStreamThroughDecodeThread)
{
    std::string one = ReadFileBytes(std::string(SOUND_DATA_DIR) + "/sine440-44k-mono.mp3");
    std::string data;
    while (data.size() <= 256 * 1024)
        data += one;
    std::vector<int16_t> expect;
    {
        Mp3Decoder* mp = new Mp3Decoder;
        ASSERT_EQ(Mp3Open(mp, data.data(), data.size(), nullptr), 1);
        uint8_t frame[MP3_MAX_FRAME_PCM_BYTES];
        for (;;)
        {
            uint8_t* dst = frame;
            unsigned bytes = sizeof(frame);
            if (Mp3Decode(mp, &dst, &bytes) != 1)
                break;
            expect.insert(expect.end(), (int16_t*)frame, (int16_t*)dst);
        }
        delete mp;
    }
    ASSERT_GT(expect.size(), 44100u * 8);

    size_t loop = expect.size();
    const unsigned block = 2205;
    // The reference: the same PCM looping from one static buffer, straight through openal-soft.
    std::vector<int16_t> ref;
    {
        ALuint buffer, source;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, expect.data(), (ALsizei)(expect.size() * 2), kRate);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, (ALint)buffer);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
        std::vector<int16_t> chunk(block * 2);
        while (ref.size() < loop * 3 / 2)
        {
            SndOpenAlRenderForTests(chunk.data(), block);
            for (size_t i = 0; i < chunk.size(); i += 2)
                ref.push_back(chunk[i]);
        }
        alSourceStop(source);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
        // Let the mixer's history of that source run out.
        SndOpenAlRenderForTests(chunk.data(), block);
    }

    SndSetDevice(dev);
    SndDecodeThreadStart();
    HDecodeTask h = SndDecodeCreate(nullptr, data.data(), data.size(),
                                    SND_FLAG_LOOPING | SND_FLAG_STREAMING, nullptr, nullptr);
    SndBuffer ring = nullptr;
    uint32_t ringBytes = 0;
    WAVEFORMATEX sfmt{};
    ASSERT_TRUE(WaitUntil([&] { return SndDecodeGetResult(&h, &ring, &ringBytes, &sfmt) == 1; }));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ringBytes, 152u * 2304u);
    SndPlayInfo info{};
    dev->PlaySound(&info, &sfmt, ring);

    std::vector<int16_t> out;
    auto render = [&](size_t frames, bool feed)
    {
        std::vector<int16_t> chunk(block * 2);
        for (size_t done = 0; done < frames; done += block)
        {
            SndOpenAlRenderForTests(chunk.data(), block);
            for (size_t i = 0; i < chunk.size(); i += 2)
                out.push_back(chunk[i]);
            if (feed)
            {
                uint32_t before = SndDecodePassCountForTests();
                SndDecodeWakeForTests();
                ASSERT_TRUE(WaitUntil([&] { return SndDecodePassCountForTests() > before; }));
            }
        }
    };
    // One and a half loops, fed all along: the same samples as the reference, across the loop.
    render(loop * 3 / 2, true);
    size_t fed = out.size();
    ASSERT_EQ(fed, ref.size());
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < fed; ++i)
        if (std::abs(out[i] - ref[i]) > worst)
            worst = std::abs(out[i] - ref[i]), worstAt = i;
    EXPECT_LE(worst, 3) << "at " << worstAt << " of " << fed << ", loop " << loop;

    // Stall: the decode thread holds while more than the ring's four seconds play out.
    SndDecodeHoldForTests(true);
    render(44100 * 6, false);
    SndDecodeHoldForTests(false);
    render(44100 * 4, true);
    // The ring ran dry: a long silence; then the stream plays on, at 440 Hz, to the end.
    size_t silentFrom = fed, run = 0;
    for (; silentFrom < out.size() && run < 22050; ++silentFrom)
        run = std::abs(out[silentFrom]) <= 2 ? run + 1 : 0;
    ASSERT_EQ(run, 22050u) << "the stall did not drain the stream";
    size_t resume = silentFrom;
    while (resume < out.size() && std::abs(out[resume]) <= 2)
        ++resume;
    ASSERT_LT(resume + 2 * 44100, out.size()) << "the stream did not play on after the stall";
    std::vector<int16_t> after(out.begin() + (long)resume, out.begin() + (long)resume + 44100);
    std::vector<int16_t> afterStereo;
    for (int16_t v : after)
        afterStereo.push_back(v), afterStereo.push_back(v);
    EXPECT_NEAR(RisingFrequency(afterStereo, 0, 0, kRate), 440.0, 2.0);
    double before = 0, later = 0;
    for (size_t i = 0; i < 44100; ++i)
        before += (double)ref[i + 44100] * ref[i + 44100], later += (double)after[i] * after[i];
    EXPECT_NEAR(std::sqrt(later / before), 1.0, 0.1);

    HandleClose(h);
    SndDecodeThreadStop();
    dev->ReleaseBuffer(ring);
    SndSetDevice(nullptr);
}

} // namespace
