#include "Engine/Sound/SndClock.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndQuality.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Engine/Sound/RecordingDevice.h"
#include "Tests/Engine/Sound/SoundFixtures.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cstring>

namespace
{

std::atomic<uint32_t> s_decodeNow;
uint32_t DecodeClock()
{
    return s_decodeNow;
}

std::string AmpHeader(uint32_t lead, uint32_t trail)
{
    std::string h = "AMP";
    for (uint32_t v : {lead, trail})
        for (int i = 0; i < 4; ++i)
            h += (char)(v >> (8 * i));
    return h;
}

class SndDecode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_decodeNow = 10000;
        SndSetClockForTests(DecodeClock);
        SndSetDevice(&dev);
        m_log = LogQueueCreate(0);
        SndDecodeThreadStart();
    }
    void TearDown() override
    {
        SndDecodeThreadStop();
        SndSetDevice(nullptr);
        SndSetClockForTests(nullptr);
        LogQueueDestroy(m_log);
    }
    // Waits for the result of a task; returns the buffer (or null).
    RecordedBuffer* Result(HDecodeTask* h, uint32_t* bytes = nullptr, WAVEFORMATEX* fmt = nullptr)
    {
        SndBuffer buf = nullptr;
        uint32_t n = 0;
        WAVEFORMATEX f{};
        EXPECT_TRUE(WaitUntil([&] { return SndDecodeGetResult(h, &buf, &n, &f) == 1; }));
        if (bytes)
            *bytes = n;
        if (fmt)
            *fmt = f;
        return (RecordedBuffer*)buf;
    }
    // Lets the decode thread run one more pass.
    void Pass()
    {
        uint32_t before = SndDecodePassCountForTests();
        SndDecodeWakeForTests();
        ASSERT_TRUE(WaitUntil([&] { return SndDecodePassCountForTests() > before; }));
    }
    void Reap()
    {
        s_decodeNow += SND_DECODE_REAP_MS;
        SndDecodeUpdate();
    }

    RecordingDevice dev;
    LogQueue* m_log = nullptr;
};

TEST_F(SndDecode, SampleDecodesWholeWithTrim)
{
    std::string data = SoundFixture("m1-48k-mono-cbr.mp3");
    std::string pcm = DecodePcmBytes(data);
    struct
    {
        uint32_t lead, trail;
        size_t dropFront, dropBack;
    } cases[] = {{0, 0, 0, 0}, {10, 20, 20, 40}, {0, 5, 0, 10}};
    for (auto& c : cases)
    {
        std::string sample = (c.lead || c.trail) ? AmpHeader(c.lead, c.trail) + data : data;
        HDecodeTask h = SndDecodeCreate(nullptr, sample.data(), sample.size(), 0, nullptr, nullptr);
        uint32_t bytes = 0;
        WAVEFORMATEX fmt{};
        RecordedBuffer* b = Result(&h, &bytes, &fmt);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(h);
        EXPECT_EQ(fmt.nSamplesPerSec, 48000u);
        std::string expect = pcm.substr(c.dropFront, pcm.size() - c.dropFront - c.dropBack);
        ASSERT_EQ(bytes, expect.size());
        EXPECT_EQ(std::string((const char*)b->data.data(), b->data.size()), expect);
        dev.ReleaseBuffer(b);
    }
}

// Trim counts from the file beyond the decoded PCM are clamped and logged: no buffer, no crash.
TEST_F(SndDecode, TrimBeyondPcmIsClamped)
{
    std::string data = AmpHeader(0x7FFFFFFF, 0x7FFFFFFF) + SoundFixture("m25-8k-mono-cbr.mp3");
    HDecodeTask h = SndDecodeCreate(nullptr, data.data(), data.size(), 0, nullptr, nullptr);
    EXPECT_EQ(Result(&h), nullptr);
    EXPECT_TRUE(ReadLogUntil(m_log, u"Sound: trim counts"));
    std::string garbage(5000, '\x11');
    h = SndDecodeCreate(nullptr, garbage.data(), garbage.size(), 0, nullptr, nullptr);
    EXPECT_EQ(Result(&h), nullptr);
}

// A cut file is logged once, by name, and keeps the frames before the cut: as a sample, and as
// a looping stream that starts over at the cut.
TEST_F(SndDecode, CutFileIsLoggedOnceByNameAndKeepsTheFramesBefore)
{
    const std::string data = SoundFixture("m1-48k-mono-cbr.mp3");
    const std::string cut = data.substr(0, data.size() - 7);
    const std::string whole = DecodePcmBytes(data);
    const unsigned frameBytes = 1152 * 2;
    HDecodeTask h = SndDecodeCreate(nullptr, cut.data(), cut.size(), 0, nullptr, u"cut.mp3");
    uint32_t bytes = 0;
    RecordedBuffer* b = Result(&h, &bytes);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(bytes, whole.size() - frameBytes);
    EXPECT_EQ(std::string((const char*)b->data.data(), b->data.size()), whole.substr(0, bytes));
    dev.ReleaseBuffer(b);
    EXPECT_TRUE(ReadLogUntil(m_log, u"Sound 'cut.mp3' is cut inside a frame"));

    HDecodeTask stream =
        SndDecodeCreate(nullptr, cut.data(), cut.size(), SND_FLAG_LOOPING | SND_FLAG_STREAMING,
                        nullptr, u"loop.mp3");
    uint32_t ring = 0;
    b = Result(&stream, &ring);
    ASSERT_NE(b, nullptr);
    ASSERT_GT(ring, 2 * bytes); // the first fill alone laps the file twice
    uint32_t pos = 0;
    for (int step = 0; step < 10; ++step)
    {
        pos = (pos + 20 * frameBytes) % ring;
        dev.SetPlayPos(b, pos);
        Pass();
    }
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        ASSERT_GE(b->streamed.size(), 2 * (size_t)bytes);
        EXPECT_EQ(std::string((const char*)b->streamed.data() + bytes, bytes),
                  whole.substr(0, bytes));
    }
    unsigned logged = 0;
    int severity = 0;
    while (const char16_t* text = LogQueueRead(m_log, &severity))
        logged += std::u16string(text).find(u"Sound 'loop.mp3' is cut") == 0;
    EXPECT_EQ(logged, 1u);
    HandleClose(stream);
    Pass();
    Reap();
    dev.ReleaseBuffer(b);
}

TEST(SndDecodeShouldStream, BySizeTrimAndLooping)
{
    std::string big(0x40001, '\0');
    std::string trimmed = AmpHeader(1, 0) + std::string(0x40001, '\0');
    struct
    {
        const std::string* data;
        size_t bytes;
        uint32_t flags;
        int stream;
    } cases[] = {
        {&big, 0x40000, 0, 0},
        {&big, 0x40001, 0, 1},
        {&big, 0x40001, SND_FLAG_LOOPING, 1},
        {&trimmed, trimmed.size(), 0, 1},
        {&trimmed, trimmed.size(), SND_FLAG_LOOPING, 0},
        {&trimmed, trimmed.size(), SND_FLAG_LOOP_TIME, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(SndDecodeShouldStream(c.data->data(), c.bytes, c.flags), c.stream);
}

// A looping stream fills its ring and refills in whole chunks as the play cursor moves; the bytes
// written are the decoded stream repeated, without a gap at the loop point.
TEST_F(SndDecode, LoopingStreamRepeatsWithoutGap)
{
    std::string data = SoundFixture("m25-8k-mono-cbr.mp3");
    std::string pcm = DecodePcmBytes(data);
    HDecodeTask h = SndDecodeCreate(nullptr, data.data(), data.size(),
                                    SND_FLAG_LOOPING | SND_FLAG_STREAMING, nullptr, nullptr);
    uint32_t ring = 0;
    RecordedBuffer* b = Result(&h, &ring);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(h); // a running stream keeps its handle
    EXPECT_EQ(ring, 152u * 1152u);
    uint32_t pos = 0;
    for (int step = 0; step < 40; ++step)
    {
        pos = (pos + 7 * 1152 + 100) % ring;
        dev.SetPlayPos(b, pos);
        Pass();
    }
    std::string streamed;
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        streamed.assign((const char*)b->streamed.data(), b->streamed.size());
    }
    ASSERT_GT(streamed.size(), 3 * pcm.size());
    for (size_t i = 0; i < streamed.size(); i += pcm.size())
    {
        size_t n = std::min(pcm.size(), streamed.size() - i);
        ASSERT_EQ(streamed.compare(i, n, pcm, 0, n), 0) << "loop at " << i;
    }
    // Closing the handle ends the stream at the next pass; the next reap frees it.
    HandleClose(h);
    Pass();
    Reap();
    EXPECT_EQ(b->refs, 1); // only the reference handed to us is left
    dev.ReleaseBuffer(b);
}

// A stream that is not looping fills silence after its data and plays to its end.
TEST_F(SndDecode, StreamRunsOutAndPlaysToEnd)
{
    std::string data = SoundFixture("m2-22k-joint-cbr.mp3");
    std::string pcm = DecodePcmBytes(data);
    HDecodeTask h =
        SndDecodeCreate(nullptr, data.data(), data.size(), SND_FLAG_STREAMING, nullptr, nullptr);
    uint32_t ring = 0;
    RecordedBuffer* b = Result(&h, &ring);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ring, 152u * 2304u);
    EXPECT_EQ(memcmp(b->data.data(), pcm.data(), pcm.size()), 0);
    for (size_t i = pcm.size(); i < ring; ++i)
        ASSERT_EQ(b->data[i], 0) << i;
    // Silence follows until a refill reaches the end of the ring without data.
    uint32_t pos = 0;
    for (int step = 0; step < 8 && !b->playedToEnd; ++step)
    {
        pos = (pos + ring / 3) % ring;
        dev.SetPlayPos(b, pos);
        Pass();
    }
    EXPECT_TRUE(b->playedToEnd);
    HandleClose(h);
    Reap();
    dev.ReleaseBuffer(b);
}

TEST_F(SndDecode, CallbackOnGoneTaskRunsAtOnce)
{
    std::string data = SoundFixture("m25-12k-mono-cbr.mp3");
    HDecodeTask h = SndDecodeCreate(nullptr, data.data(), data.size(), 0, nullptr, nullptr);
    HDecodeTask keep = HandleDuplicate(h);
    RecordedBuffer* b = Result(&h);
    ASSERT_NE(b, nullptr);
    // The task finished and its owner still holds a handle: the reap keeps it.
    Reap();
    int calls = 0;
    auto cb = [](void* p) -> void*
    {
        ++*(int*)p;
        return p;
    };
    EXPECT_EQ(SndDecodeSetCallback(keep, cb, &calls), &calls);
    EXPECT_EQ(calls, 0);
    Reap(); // a task with a callback is reaped, and the callback runs at its destruction
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SndDecodeSetCallback(keep, cb, &calls), &calls);
    EXPECT_EQ(calls, 2);
    HandleClose(keep);
    dev.ReleaseBuffer(b);
}

TEST_F(SndDecode, FadeOutReleasesBuffer)
{
    WAVEFORMATEX fmt;
    WaveFormatSetPcm(&fmt, 1, 22050, 16);
    SndBuffer buf = dev.CreateSound(0, &fmt, 100, nullptr);
    SndDecodeFadeOut(buf, 1000, -300);
    Pass();
    EXPECT_EQ(dev.Rec(buf)->volume, -300);
    s_decodeNow += 500;
    Pass();
    EXPECT_EQ(dev.Rec(buf)->volume, -602 - 300);
    s_decodeNow += 600;
    Pass();
    EXPECT_EQ(dev.Rec(buf)->volume, -10000 - 300);
    Reap();
    EXPECT_EQ(dev.ReleaseBuffer(buf), 0);
}

} // namespace
