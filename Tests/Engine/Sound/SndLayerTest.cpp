#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndArtistry.h"
#include "Engine/Sound/SndClock.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndEnv.h"
#include "Engine/Sound/SndMix.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndQuality.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Install/OsReg.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Tests/Engine/Sound/RecordingDevice.h"
#include "Tests/Support/ScriptAssembler.h"
#include "Tests/Engine/Sound/SoundFixtures.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>

namespace
{

std::atomic<uint32_t> s_layerNow;
uint32_t LayerClock()
{
    return s_layerNow;
}

RecordingDevice* s_layerDevice;
CSoundDevice* LayerDeviceFor(int)
{
    return s_layerDevice;
}

class SndLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_layerNow = 100000;
        SndSetClockForTests(LayerClock);
        s_layerDevice = &dev;
        SndSetDeviceFactoryForTests(LayerDeviceFor);
        m_log = LogQueueCreate(0);
        WriteFileBytes(m_dir.File("mono.mp3"), SoundFixture("m1-48k-mono-cbr.mp3"));
        WriteFileBytes(m_dir.File("stereo.mp3"), SoundFixture("m2-22k-joint-cbr.mp3"));
        mono = ProgramPathOf(m_dir.File("mono.mp3"));
        stereo = ProgramPathOf(m_dir.File("stereo.mp3"));
    }
    void TearDown() override
    {
        SndShutdown();
        SndSetDevicePref(0);
        SndSetQuality(2);
        SndSetAppActive(1);
        SndSetDeviceFactoryForTests(nullptr);
        SndSetMemoryMbForTests(0);
        SndSetClockForTests(nullptr);
        LogQueueDestroy(m_log);
        ExeIoShutdown();
    }
    // Starts the layer; `categories` is the text of a category file, empty for none.
    void Start(const std::u16string& categories = u"")
    {
        if (categories.empty())
            SndLoadCategories(nullptr);
        else
        {
            std::string bytes = "\xFF\xFE";
            for (char16_t ch : categories)
                bytes += (char)(ch & 0xFF), bytes += (char)(ch >> 8);
            WriteFileBytes(m_dir.File("cat.ini"), bytes);
            SndLoadCategories(ProgramPathOf(m_dir.File("cat.ini")).c_str());
        }
        SndInit(1);
    }
    // Runs updates 20 ms apart until `done` (the decode thread works meanwhile).
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return WaitUntil(
            [&]
            {
                s_layerNow += 20;
                SndUpdate();
                return done();
            });
    }
    void Updates(unsigned n, uint32_t step = 20)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            s_layerNow += step;
            SndUpdate();
        }
    }
    RecordedBuffer* Buffer(HSound h) { return (RecordedBuffer*)SndHandleGetBufferForTests(h); }
    // Plays and waits until the sound holds a buffer.
    HSound PlayStarted(const std::u16string& name, uint32_t flags)
    {
        HSound h = SndPlay(name.c_str(), flags);
        EXPECT_TRUE(UpdateUntil([&] { return !SndHandleIsPlaying(h) || Buffer(h); }));
        return h;
    }

    RecordingDevice dev;
    TempDir m_dir;
    LogQueue* m_log = nullptr;
    std::u16string mono, stereo;
};

TEST_F(SndLayer, SoundOffStillGivesHandles)
{
    SndSetDevicePref(SND_DEVICE_PREF_NONE);
    Start();
    EXPECT_TRUE(SndIsSoundOff());
    EXPECT_EQ(dev.inits, 0u);
    HSound h = SndPlay(mono.c_str(), 2);
    ASSERT_TRUE(h);
    EXPECT_FALSE(SndHandleIsPlaying(h));
    HandleClose(h);
}

// A one-shot decodes once, plays a copy of the cached buffer, and ends when the device says so.
TEST_F(SndLayer, OneShotPlaysDecodedSampleAndEnds)
{
    Start();
    EXPECT_EQ(dev.inits, 1u);
    HSound h = PlayStarted(mono, 2);
    RecordedBuffer* b = Buffer(h);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->duplicateOf, nullptr);
    std::string pcm = DecodePcmBytes(SoundFixture("m1-48k-mono-cbr.mp3"));
    EXPECT_EQ(std::string((const char*)b->data.data(), b->data.size()), pcm);
    EXPECT_EQ(b->plays, 1u);
    EXPECT_EQ(b->volume, SndGetTypeMb(2));
    EXPECT_EQ(SndCountLive(), 1);
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        b->playing = false;
    }
    Updates(2);
    EXPECT_FALSE(SndHandleIsPlaying(h));
    EXPECT_EQ(SndCountLive(), 0);
    HandleClose(h);
    // The entry stays cached: a second request plays without decoding again.
    size_t made = dev.buffers.size();
    HSound again = PlayStarted(mono, 2);
    ASSERT_NE(Buffer(again), nullptr);
    EXPECT_EQ(dev.buffers.size(), made + 1);
    EXPECT_EQ(Buffer(again)->duplicateOf, b->duplicateOf);
    HandleClose(again);
}

TEST_F(SndLayer, MissingFileNeverPlays)
{
    Start();
    std::u16string missing = ProgramPathOf(m_dir.File("none.mp3"));
    HSound h = SndPlay(missing.c_str(), 2);
    EXPECT_TRUE(ReadLogUntil(m_log, u"not found"));
    EXPECT_TRUE(UpdateUntil([&] { return !SndHandleIsPlaying(h); }));
    HandleClose(h);
}

// 255 rank-0 sounds live: another rank-0 sound is refused, an unpositioned loop evicts one.
TEST_F(SndLayer, LiveCapEvictsLeastImportant)
{
    Start(u"[default]\r\nMinSounds=400\r\nMaxSounds=400\r\n");
    std::vector<HSound> handles;
    handles.push_back(PlayStarted(mono, 0));
    for (int i = 1; i < 255; ++i)
        handles.push_back(SndPlay(mono.c_str(), 0));
    Updates(1);
    EXPECT_EQ(SndCountLive(), 255);
    HSound refused = SndPlay(mono.c_str(), 0);
    Updates(1);
    EXPECT_FALSE(SndHandleIsPlaying(refused));
    EXPECT_EQ(SndCountLive(), 255);
    HSound loop = SndPlay(mono.c_str(), SND_FLAG_LOOPING);
    Updates(1);
    EXPECT_TRUE(SndHandleIsPlaying(loop));
    EXPECT_NE(Buffer(loop), nullptr);
    EXPECT_EQ(SndCountLive(), 255);
    int gone = 0;
    for (HSound h : handles)
        gone += !SndHandleIsPlaying(h);
    EXPECT_EQ(gone, 1);
    for (HSound h : handles)
        HandleClose(h);
    HandleClose(refused);
    HandleClose(loop);
}

// A category's voice limit caps its started sounds.
TEST_F(SndLayer, CategoryLimitRefusesStarts)
{
    Start(u"[default]\r\nMinSounds=2\r\nMaxSounds=2\r\n");
    HSound a = PlayStarted(mono, 0);
    HSound b = SndPlay(mono.c_str(), 0);
    HSound c = SndPlay(mono.c_str(), 0);
    Updates(1);
    EXPECT_TRUE(SndHandleIsPlaying(a));
    EXPECT_TRUE(SndHandleIsPlaying(b));
    EXPECT_FALSE(SndHandleIsPlaying(c));
    for (HSound h : {a, b, c})
        HandleClose(h);
}

// Positioned loops hold voices only within range, and per category the nearest first.
TEST_F(SndLayer, PositionedLoopsTakeVoicesByDistance)
{
    Start(u"[default]\r\nMinSounds=8\r\nMaxSounds=8\r\n[near]\r\nMinSounds=1\r\nMaxSounds=1\r\n");
    Vec3 far{0, 30000, 0};
    HSound out = SndPlayAt(mono.c_str(), SND_FLAG_LOOPING, &far, 0.0f);
    ASSERT_TRUE(UpdateUntil([&] { return SndCacheGetBytes() > 0; }));
    Updates(10);
    EXPECT_TRUE(SndHandleIsPlaying(out));
    EXPECT_EQ(Buffer(out), nullptr);
    // The listener comes within 19,200 units: the next commit gives it a buffer.
    Vec3 pos{0, 20000, 0}, fwd{0, 1, 0};
    SndSetListener(&pos, &fwd);
    Updates(10);
    ASSERT_NE(Buffer(out), nullptr);
    EXPECT_TRUE(Buffer(out)->playFlags & SND_FLAG_3D);

    SndPlayInfo info{};
    info.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_CATEGORY;
    info.categoryId = SndCategoryIdFromName("near");
    info.position = Vec3{0, 20500, 0};
    HSound nearer = SndPlayWithInfo(mono.c_str(), &info);
    info.position = Vec3{0, 21000, 0};
    HSound further = SndPlayWithInfo(mono.c_str(), &info);
    SndSetListener(&pos, &fwd);
    Updates(10);
    EXPECT_NE(Buffer(nearer), nullptr);
    EXPECT_EQ(Buffer(further), nullptr);
    // Releasing the handle of a loop stops it.
    HandleClose(out);
    HandleClose(nearer);
    HandleClose(further);
    Updates(1);
    EXPECT_EQ(SndCountLive(), 0);
}

TEST_F(SndLayer, StereoSamplePlaysUnpositioned)
{
    Start();
    Vec3 p{0, 100, 0};
    HSound h = SndPlayAt(stereo.c_str(), 0, &p, 0.0f);
    ASSERT_TRUE(UpdateUntil([&] { return !SndHandleIsPlaying(h) || Buffer(h); }));
    ASSERT_NE(Buffer(h), nullptr);
    EXPECT_FALSE(Buffer(h)->playFlags & SND_FLAG_3D);
    HandleClose(h);
}

TEST_F(SndLayer, InactiveApplicationSilencesAll)
{
    Start();
    HSound h = PlayStarted(mono, 1);
    int32_t normal = Buffer(h)->volume;
    EXPECT_EQ(normal, SndGetTypeMb(1));
    SndSetAppActive(0);
    EXPECT_EQ(Buffer(h)->volume, -10000);
    SndSetBackgroundPlay(1);
    SndUpdateAllVolumes();
    EXPECT_EQ(Buffer(h)->volume, normal);
    SndSetBackgroundPlay(0);
    SndUpdateAllVolumes();
    SndSetAppActive(1);
    EXPECT_EQ(Buffer(h)->volume, normal);
    HandleClose(h);
}

// Releasing a one-shot's handle lets it play to its end.
TEST_F(SndLayer, OneShotOutlivesItsHandle)
{
    Start();
    HSound h = PlayStarted(mono, 2);
    RecordedBuffer* b = Buffer(h);
    ASSERT_NE(b, nullptr);
    HandleClose(h);
    Updates(2);
    EXPECT_EQ(SndCountLive(), 1);
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        b->playing = false;
    }
    Updates(2);
    EXPECT_EQ(SndCountLive(), 0);
}

TEST_F(SndLayer, CacheSharesEntriesByNameAndKind)
{
    Start();
    HSound a = PlayStarted(mono, 2);
    std::u16string upper = mono;
    for (char16_t& ch : upper)
        if (ch >= u'a' && ch <= u'z' && &ch > &upper[upper.size() - 9])
            ch = (char16_t)(ch - 32);
    HSound b = PlayStarted(upper, 2);
    ASSERT_NE(Buffer(b), nullptr);
    EXPECT_EQ(Buffer(a)->duplicateOf, Buffer(b)->duplicateOf);
    // A single-instance request while a sound of the entry lives plays nothing.
    HSound c = SndPlay(mono.c_str(), 2 | SND_FLAG_SINGLE);
    EXPECT_FALSE(SndHandleIsPlaying(c));
    // A pan request makes its own entry.
    SndPlayInfo info{};
    info.flags = 2 | SND_FLAG_PAN;
    HSound d = SndPlayWithInfo(mono.c_str(), &info);
    ASSERT_TRUE(UpdateUntil([&] { return Buffer(d) != nullptr; }));
    ASSERT_NE(Buffer(d), nullptr);
    EXPECT_NE(Buffer(d)->duplicateOf, Buffer(a)->duplicateOf);
    for (HSound h : {a, b, c, d})
        HandleClose(h);
}

// An unimportant one-shot is not decoded while its type is silent; the next request, with the
// volume back, reads and plays it.
TEST_F(SndLayer, SilentTypeSkipsDecodeUntilAudible)
{
    Start();
    SndSetTypeVolume(1, 0.0f);
    HSound h = SndPlay(mono.c_str(), 1);
    EXPECT_TRUE(UpdateUntil([&] { return !SndHandleIsPlaying(h); }));
    EXPECT_TRUE(dev.buffers.empty());
    SndSetTypeVolume(1, 1.0f);
    HSound again = PlayStarted(mono, 1);
    EXPECT_NE(Buffer(again), nullptr);
    HandleClose(h);
    HandleClose(again);
}

TEST_F(SndLayer, SettingsAndKeys)
{
    Start();
    SndSetQuality(7);
    EXPECT_EQ(SndGetQuality(), 4);
    SndSetQuality(-3);
    EXPECT_EQ(SndGetQuality(), 0);
    SndSetQuality(2);
    SndSetTypeVolume(2, 1.5f);
    EXPECT_EQ(SndGetTypeMb(2) - SndGetTypeMb(2) + SndGetTypeVolume(2), 1.0f);
    SndSetTypeVolume(2, 0.005f);
    EXPECT_NEAR(SndGetTypeVolume(2), SndMbToVolume(-10000), 1e-6);
    SndSetTypeVolume(2, 0.8f);
    Updates(1);
    s_layerNow += 500;
    SndUpdate();
    EXPECT_EQ(SndGetElapsedMs(), 200u);
    EXPECT_EQ(SndGetKeyValue(0x12345678), 0);
    SndSetKeyValue(0x12345678, 42);
    EXPECT_EQ(SndGetKeyValue(0x12345678), 42);
    // The listener keeps small moves (under 24 units at quality 2) but takes a turn of 13 degrees.
    Vec3 p{20, 0, 0}, fwd{0, 1, 0};
    SndSetListener(&p, &fwd);
    EXPECT_EQ(SndGetListenerPosition().x, 0.0f);
    Vec3 turned{std::sin(13.0f * 3.14159265f / 180), std::cos(13.0f * 3.14159265f / 180), 0};
    SndSetListener(&p, &turned);
    EXPECT_EQ(SndGetListenerPosition().x, 20.0f);
    SndShutdown();
    EXPECT_EQ(SndGetKeyValue(0x12345678), 0);
}

// A script plays a panned child, waits 300 ms, plays a second child and waits for both to end;
// the scripted sound ends with them.
TEST_F(SndLayer, ScriptPlaysChildrenWithTimings)
{
    ScriptAssembler a;
    a.String(u"mono.mp3");
    a.Push(150).Op(14).Push(0).Op(13); // a pan of 1.5 is out of range: -1
    a.Push(300).Op(11);
    a.Push(0).Op(13);
    a.Op(27);
    WriteFileBytes(m_dir.File("two.snd"), a.File());
    std::u16string script = ProgramPathOf(m_dir.File("two.snd"));
    Start();
    // Both children's samples are cached first, so each child starts in the update that asks.
    SndPlayInfo panned{};
    panned.flags = 1 | SND_FLAG_PAN;
    HSound warm1 = SndPlayWithInfo(mono.c_str(), &panned);
    HSound warm2 = SndPlay(mono.c_str(), 1);
    ASSERT_TRUE(UpdateUntil([&] { return Buffer(warm1) && Buffer(warm2); }));
    HandleClose(warm1);
    HandleClose(warm2);
    size_t warmBuffers = dev.buffers.size();
    HSound h = SndPlay(script.c_str(), 0);
    auto played = [&](bool pan)
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        for (size_t i = warmBuffers; i < dev.buffers.size(); ++i)
            if (dev.buffers[i]->plays && ((dev.buffers[i]->playFlags & SND_FLAG_PAN) != 0) == pan)
                return dev.buffers[i];
        return (RecordedBuffer*)nullptr;
    };
    uint32_t firstAt = 0, secondAt = 0;
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            if (!firstAt && played(true))
                firstAt = s_layerNow;
            if (!secondAt && played(false))
                secondAt = s_layerNow;
            return secondAt != 0;
        }));
    EXPECT_EQ(secondAt - firstAt, 300u);
    RecordedBuffer* first = played(true);
    EXPECT_EQ(first->playPan, -1.0f);
    EXPECT_EQ(first->playFlags & SND_FLAG_TYPE_MASK, 1u);
    EXPECT_FALSE(played(false)->playFlags & SND_FLAG_PAN);
    Updates(60);
    EXPECT_TRUE(SndHandleIsPlaying(h));
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        for (RecordedBuffer* b : dev.buffers)
            b->playing = false;
    }
    Updates(60);
    EXPECT_FALSE(SndHandleIsPlaying(h));
    EXPECT_EQ(SndCountLive(), 0);
    HandleClose(h);
}

// Streams A, B and C started while A plays: A fades out; when it has gone, C plays and B is
// dropped. A stream flagged as music plays on when another starts, and hands over at its end.
TEST_F(SndLayer, MusicQueueFollowsTheNewest)
{
    WriteFileBytes(m_dir.File("a.mp3"), SoundFixture("m2-22k-joint-cbr.mp3"));
    WriteFileBytes(m_dir.File("b.mp3"), SoundFixture("m1-48k-mono-cbr.mp3"));
    WriteFileBytes(m_dir.File("c.mp3"), SoundFixture("m25-8k-mono-cbr.mp3"));
    std::u16string a = ProgramPathOf(m_dir.File("a.mp3")), b = ProgramPathOf(m_dir.File("b.mp3")),
                   c = ProgramPathOf(m_dir.File("c.mp3"));
    Start();
    auto headRate = [&]() -> uint32_t
    {
        RecordedBuffer* r = (RecordedBuffer*)SndMusicHeadBufferForTests();
        return r && SndMusicHeadStateForTests() == 2 ? r->format.nSamplesPerSec : 0;
    };
    SndPlayInfo info{};
    info.flags = 3 | SND_FLAG_LOOPING;
    HMusic ma = SndMusicPlay(a.c_str(), &info);
    ASSERT_TRUE(UpdateUntil([&] { return headRate() == 22050; }));
    RecordedBuffer* ra = (RecordedBuffer*)SndMusicHeadBufferForTests();
    HMusic mb = SndMusicPlay(b.c_str(), &info);
    HMusic mc = SndMusicPlay(c.c_str(), &info);
    EXPECT_EQ(SndMusicQueueLengthForTests(), 3u);
    EXPECT_EQ(SndMusicHeadStateForTests(), 3);
    ASSERT_TRUE(UpdateUntil([&] { return headRate() == 8000; }));
    EXPECT_EQ(SndMusicQueueLengthForTests(), 1u);
    EXPECT_FALSE(SndMusicIsAlive(ma));
    EXPECT_FALSE(SndMusicIsAlive(mb));
    EXPECT_TRUE(SndMusicIsAlive(mc));
    // A faded out from its volume to silence.
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(dev.mutex);
            return ra->volume <= -10000 + SndGetTypeMb(3);
        }));

    // D, flagged as music, keeps playing when E starts; E follows once D's buffer stops.
    SndMusicDestroyAll();
    info.flags |= SND_FLAG_MUSIC;
    HMusic md = SndMusicPlay(a.c_str(), &info);
    ASSERT_TRUE(UpdateUntil([&] { return headRate() == 22050; }));
    HMusic me = SndMusicPlay(b.c_str(), &info);
    Updates(10);
    EXPECT_EQ(headRate(), 22050u);
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        ((RecordedBuffer*)SndMusicHeadBufferForTests())->playing = false;
    }
    ASSERT_TRUE(UpdateUntil([&] { return headRate() == 48000; }));
    EXPECT_FALSE(SndMusicIsAlive(md));
    EXPECT_TRUE(SndMusicIsAlive(me));
    for (HMusic m : {ma, mb, mc, md, me})
        HandleClose(m);
}

TEST_F(SndLayer, MusicEnvelopeAndFadeCap)
{
    Start();
    SndPlayInfo info{};
    info.flags = 3 | SND_FLAG_LOOPING | SND_FLAG_VOLUME_ENVELOPE;
    const SndEnvelopeKey keys[] = {{-10000, 0}, {0, 2000}};
    HMusic m = SndMusicPlay(mono.c_str(), &info, keys, 2);
    ASSERT_TRUE(UpdateUntil([&] { return SndMusicHeadStateForTests() == 2; }));
    Updates(20, 50); // 1000 ms in envelope steps of 50 ms
    EXPECT_EQ(SndMusicHeadBaseVolumeForTests(), -5000);
    Updates(21, 50);
    EXPECT_EQ(SndMusicHeadBaseVolumeForTests(), 0);
    // The fade of a stop is capped at 3.5 s: half way through it the volume is 6 dB down.
    RecordedBuffer* r = (RecordedBuffer*)SndMusicHeadBufferForTests();
    int32_t start = r->volume;
    SndMusicFadeOutAll(10000);
    s_layerNow += 1750;
    uint32_t passes = SndDecodePassCountForTests();
    SndDecodeWakeForTests();
    ASSERT_TRUE(WaitUntil([&] { return SndDecodePassCountForTests() > passes + 1; }));
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        EXPECT_EQ(r->volume, start + SndVolumeToMb(0.5f));
    }
    HandleClose(m);
}

TEST_F(SndLayer, MusicWithSoundOffHasNoStream)
{
    SndSetDevicePref(SND_DEVICE_PREF_NONE);
    Start();
    SndPlayInfo info{};
    info.flags = 3;
    HMusic m = SndMusicPlay(mono.c_str(), &info);
    ASSERT_TRUE(m);
    EXPECT_FALSE(SndMusicIsAlive(m));
    HandleClose(m);
}

bool AlwaysOccluded(const Vec3*, const Vec3*, uint32_t, float* hit)
{
    *hit = 0.5f;
    return true;
}

// The listener environment mixes the presets of up to four script sources by their volumes.
TEST_F(SndLayer, EnvironmentMixesSourcePresets)
{
    std::string envFile = "\xFF\xFE";
    for (char16_t ch :
         std::u16string(u"[a]\r\nRoomEffect=-500\r\nDecayTime=3.0\r\n[b]\r\nRoomEffect=-1500\r\n"
                        u"DecayTime=7.0\r\nReverbPan=0.5,0.25,-1\r\n"))
        envFile += (char)(ch & 0xFF), envFile += (char)(ch >> 8);
    WriteFileBytes(m_dir.File("env.ini"), envFile);
    ASSERT_EQ(SndLoadEnvironments(ProgramPathOf(m_dir.File("env.ini")).c_str()), 1);
    ASSERT_EQ(SndEnvCount(), 2u);
    auto scriptFor = [&](int preset, const char* file)
    {
        ScriptAssembler a;
        a.Push(preset).Op(29).Push(100000).Op(11);
        WriteFileBytes(m_dir.File(file), a.File());
        return ProgramPathOf(m_dir.File(file));
    };
    std::u16string sa = scriptFor(0, "a.snd"), sb = scriptFor(1, "b.snd"),
                   bad = scriptFor(7, "bad.snd");
    SndSetEnvironmentEffects(1);
    Start();
    Vec3 pos{0, 0, 0}, fwd{0, 1, 0};
    auto commit = [&]
    {
        SndSetListener(&pos, &fwd);
        Updates(10);
    };
    commit();
    EXPECT_EQ(SndEnvGetCurrent()->roomEffect, -10000); // no sources: the min row
    EXPECT_NEAR(SndEnvGetCurrent()->decayTime, 0.1f, 1e-6);

    HSound ha = SndPlay(sa.c_str(), 0);
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            SndSetListener(&pos, &fwd);
            return SndEnvGetCurrent()->roomEffect == -500;
        }));
    EXPECT_NEAR(SndEnvGetCurrent()->decayTime, 3.0f, 1e-5);

    HSound hb = SndPlay(sb.c_str(), 0);
    SndHandleSetVolume(ha, 0.5f);
    SndHandleSetVolume(hb, 0.5f);
    float w = SndMbToVolume(SndVolumeToMb(0.5f));
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            SndSetListener(&pos, &fwd);
            return SndEnvGetCurrent()->decayTime > 3.1f;
        }));
    commit();
    EXPECT_EQ(SndEnvGetCurrent()->roomEffect, -10000 + (int32_t)(w * 9500) + (int32_t)(w * 8500));
    EXPECT_NEAR(SndEnvGetCurrent()->decayTime, 0.1f + w * 2.9f + w * 6.9f, 1e-4);
    // ReverbPan z: a takes the default 0, b gives -1, the min row is -1.
    EXPECT_NEAR(SndEnvGetCurrent()->reverbPan[2], -1.0f + w * 1.0f + w * 0.0f, 1e-4);
    // A preset number outside the table is bad data: logged, left out.
    HSound hbad = SndPlay(bad.c_str(), 0);
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            SndSetListener(&pos, &fwd);
            return ReadLogUntil(m_log, u"environment preset 7");
        }));
    for (HSound h : {ha, hb, hbad})
        HandleClose(h);
}

// Occlusion through the map's sight query: far sounds behind a wall are muffled, near ones not,
// and the environment fader caps every source's occlusion.
TEST_F(SndLayer, OcclusionThroughSightQuery)
{
    SndEnvSetSightQuery(AlwaysOccluded);
    SndSetDevicePref(SND_DEVICE_PREF_OPENAL); // software mixing keeps environment effects only here
    SndSetQuality(3);
    Start();
    SndLoadEnvironments(nullptr);
    Vec3 farPos{0, 1000, -120}, nearPos{0, 200, -120};
    HSound far = SndPlayAt(mono.c_str(), 0, &farPos, 0.0f);
    HSound near = SndPlayAt(mono.c_str(), 0, &nearPos, 0.0f);
    ASSERT_TRUE(UpdateUntil([&] { return Buffer(far) && Buffer(near); }));
    Updates(3);
    EXPECT_EQ(SndHandleGetSourceEnvForTests(far).occlusion,
              SndVolumeToMb(0.4f - 0.2f * 1000000.0f / 35942400.0f));
    EXPECT_EQ(SndHandleGetSourceEnvForTests(near).occlusion, 0);
    SndEnvSetOcclusionCeiling(0.5f, 0);
    Updates(3);
    EXPECT_EQ(SndHandleGetSourceEnvForTests(near).occlusion, -602);
    EXPECT_LE(SndHandleGetSourceEnvForTests(far).occlusion, -602);
    SndEnvSetSightQuery(nullptr);
    SndEnvSetOcclusionCeiling(1.0f, 0);
    HandleClose(far);
    HandleClose(near);
}

// With the adaptive-music library installed, music comes from it: its format, its volume.
TEST_F(SndLayer, MusicFromAdaptiveLibrary)
{
    RegSetRootFile(REG_ROOT_CURRENT_USER, m_dir.File("user.reg").c_str());
    RegSetRootFile(REG_ROOT_LOCAL_MACHINE, m_dir.File("machine.reg").c_str());
    RegKey* key = OsRegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software\\DirectSong",
                                 REG_KEY_ALL_ACCESS);
    OsRegSetString(key, u"MusicPath", ProgramPathOf(FAKE_ARTISTRY_DIR).c_str());
    OsRegCloseKey(key);
    Start();
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_READY);
    SndPlayInfo info{};
    info.flags = 3;
    HMusic m = SndMusicPlay(mono.c_str(), &info);
    ASSERT_TRUE(UpdateUntil([&] { return SndMusicHeadStateForTests() == 2; }));
    RecordedBuffer* b = (RecordedBuffer*)SndMusicHeadBufferForTests();
    EXPECT_EQ(b->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(b->data.size(), 22050u * 4 * 4);
    EXPECT_EQ(b->data[0], 0x11);
    EXPECT_EQ(SndMusicHeadBaseVolumeForTests(), -300);
    HandleClose(m);
    SndShutdown();
    RegSetRootFile(REG_ROOT_CURRENT_USER, nullptr);
    RegSetRootFile(REG_ROOT_LOCAL_MACHINE, nullptr);
}

// A script's volume envelope (0 mB at 0 ms, -10000 mB at 1000 ms) moves its child's volume:
// half way at 500 ms, and it stays at the end.
TEST_F(SndLayer, ScriptVolumeEnvelope)
{
    ScriptAssembler a;
    a.String(u"mono.mp3");
    a.Push(0).Push(0).Op(20).Push(1000).Push(-10000).Op(20);
    a.Push(0).Op(19); // loop, so the child outlives the envelope
    a.Push(0).Op(13).Op(27);
    WriteFileBytes(m_dir.File("env.snd"), a.File());
    std::u16string script = ProgramPathOf(m_dir.File("env.snd"));
    Start();
    HSound warm = PlayStarted(mono, 1 | SND_FLAG_LOOPING); // the sample is cached
    HandleClose(warm);
    HSound h = SndPlay(script.c_str(), 0);
    RecordedBuffer* child = nullptr;
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(dev.mutex);
            for (RecordedBuffer* b : dev.buffers)
                if (b->plays && (b->playFlags & 0x80000))
                    child = b;
            return child != nullptr;
        }));
    int32_t type = SndGetTypeMb(1);
    EXPECT_EQ(child->volume, type);
    Updates(10, 50);
    EXPECT_EQ(child->volume, type - 5000);
    Updates(12, 50);
    EXPECT_EQ(child->volume, -10000);
    HandleClose(h);
}

// A sound with the level filter reports the loudness of its PCM; a silent one reports nothing.
TEST_F(SndLayer, LevelFilterFollowsLoudness)
{
    WriteFileBytes(m_dir.File("quiet.mp3"), SoundFixture("m1-44k-silence-cbr.mp3"));
    std::u16string quiet = ProgramPathOf(m_dir.File("quiet.mp3"));
    Start();
    // Each update moves a ready filter on by its step: the loud sound starts last, so that its
    // filter does not run on while the other one decodes, however long that takes.
    HSound silent = PlayStarted(quiet, 2 | SND_FLAG_LEVEL_FILTER);
    HSound loud = PlayStarted(mono, 2 | SND_FLAG_LEVEL_FILTER);
    ASSERT_NE(Buffer(loud), nullptr);
    ASSERT_NE(Buffer(silent), nullptr);
    Updates(15);
    EXPECT_GT(SndHandleGetLevel(loud), 0.3f);
    EXPECT_LE(SndHandleGetLevel(loud), 0.4f);
    EXPECT_EQ(SndHandleGetLevel(silent), 0.0f);
    HandleClose(loud);
    HandleClose(silent);
}

// The device a preference opens: preference 0 with software mixing the kit device, and after a
// restart with hardware mixing on the DirectSound device; both over the kit's loopback output.
TEST_F(SndLayer, DevicePreferenceAndRestart)
{
    SndSetDeviceFactoryForTests(nullptr);
    KitUseLoopbackForTests(44100);
    SndSetWindow((void*)this);
    Start();
    EXPECT_EQ(SndGetDevice(), SndKitDevice());
    EXPECT_EQ(SndGetMixMode(), 2);
    HSound h = SndPlay(mono.c_str(), 2);
    ASSERT_TRUE(UpdateUntil([&] { return SndGetStat(0) == 1; }));
    SndSetHardwareMixing(1);
    EXPECT_EQ(SndGetDevice(), SndDsDevice());
    EXPECT_FALSE(SndHandleIsPlaying(h)); // a restart ends every sound
    EXPECT_EQ(SndGetStat(0), 0u);
    SndSetHardwareMixing(0);
    EXPECT_EQ(SndGetDevice(), SndKitDevice());
    HandleClose(h);
    SndShutdown();
    SndSetWindow(nullptr);
    KitUseLoopbackForTests(0);
}

// A script starts music from its string table and waits for it; the script ends with the music.
TEST_F(SndLayer, ScriptPlaysMusic)
{
    ScriptAssembler a;
    a.String(u"stereo.mp3");
    a.Push(1).Push(2).Push(3).Push(0).Op(26); // parameters 3, 2, 1; string 0
    a.Op(30).Export(0x7E570002);              // music alive: 1
    a.Op(27);
    WriteFileBytes(m_dir.File("music.snd"), a.File());
    std::u16string script = ProgramPathOf(m_dir.File("music.snd"));
    Start();
    HSound h = SndPlay(script.c_str(), 0);
    ASSERT_TRUE(UpdateUntil([&] { return SndMusicHeadStateForTests() == 2; }));
    EXPECT_EQ(SndGetKeyValue(0x7E570002), 1);
    RecordedBuffer* b = (RecordedBuffer*)SndMusicHeadBufferForTests();
    EXPECT_EQ(b->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(b->playFlags & SND_FLAG_TYPE_MASK, 3u);
    EXPECT_TRUE(SndHandleIsPlaying(h));
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        b->playing = false;
    }
    ASSERT_TRUE(UpdateUntil([&] { return !SndHandleIsPlaying(h); }));
    HandleClose(h);
}

// A positioned looping sound whose file is long enough to stream keeps its ring while parked and
// starts playing it when the voice pass gives it a voice.
TEST_F(SndLayer, PositionedLoopingStreamPlays)
{
    std::string one = SoundFixture("sine440-44k-mono.mp3"), big;
    while (big.size() <= 256 * 1024)
        big += one;
    WriteFileBytes(m_dir.File("long.mp3"), big);
    std::u16string name = ProgramPathOf(m_dir.File("long.mp3"));
    Start();
    Vec3 p{0, 500, 0};
    HSound h = SndPlayAt(name.c_str(), SND_FLAG_LOOPING, &p, 0.0f);
    Vec3 pos{0, 0, 0}, fwd{0, 1, 0};
    ASSERT_TRUE(UpdateUntil(
        [&]
        {
            SndSetListener(&pos, &fwd);
            RecordedBuffer* b = Buffer(h);
            return b && b->plays > 0;
        }));
    EXPECT_TRUE(Buffer(h)->flags & SND_FLAG_STREAMING);
    EXPECT_EQ(SndGetStat(1), 1u);
    HandleClose(h);
}

TEST_F(SndLayer, CacheLimitFromMemory)
{
    struct
    {
        uint32_t mb;
        int pref;
        uint32_t limit;
    } cases[] = {
        {200, 0, 16u << 20}, {300, 0, 32u << 20}, {300, 5, 16u << 20}, {4096, 0, 64u << 20}};
    for (auto& c : cases)
    {
        SndSetMemoryMbForTests(c.mb);
        SndSetDevicePref(c.pref);
        SndCacheSetLimit();
        EXPECT_EQ(SndCacheGetLimit(), c.limit) << c.mb;
    }
}

} // namespace
