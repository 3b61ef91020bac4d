/*
 * Records live event sessions on a fake clock, checks the log file byte for byte, then plays it,
 * or an edited copy, back and compares dispatch traces. Handlers installed at context creation
 * append to a shared trace and fill in a sync record on updates, which playback compares with the
 * recorded one. A log has to be closed on disk before it is read or edited, and the trace and sync
 * counter start afresh before a replay so that the two runs can match.
 */
#include "EventTestSupport.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <fstream>

using namespace evtest;

namespace
{

using Trace = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The pair written on updates. The counter has to restart from 0 for a replay, so that both runs
// count 1, 2 over the session's two updates.
uint32_t s_syncValue;
uint32_t s_syncCounter;

void ISyncWriter(const EventHandlerHdr* hdr, const void*)
{
    EventSync* sync = (EventSync*)hdr->extra;
    ASSERT_TRUE(sync);
    sync->value = s_syncValue;
    sync->counter = ++s_syncCounter;
}

// Traces the recorded value and counter, then the replay's own: 7:77:1:78:1 means the file holds
// {77, 1} and this run wrote {78, 1}.
void IOutOfSync(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_EQ(hdr->bytes, 16u);
    ITrace("7:" + std::to_string(IU32(data, 0)) + ":" + std::to_string(IU32(data, 1)) + ":" +
           std::to_string(IU32(data, 2)) + ":" + std::to_string(IU32(data, 3)));
}

// First 16 bytes of the latest create data, spliced into the golden stream because the test has no
// fixed values for words 0 and 1. A replay overwrites them, so the expected bytes have to be built
// before it.
Bytes s_startHeader;

void IRecordingCreateHandler(const EventHandlerHdr* hdr, const void* data)
{
    s_startHeader.assign((const uint8_t*)data, (const uint8_t*)data + 16);
    ICreateHandler(hdr, data);
    EventRegisterHandler(EVENT_UPDATE, ISyncWriter, 0);
    EventRegisterHandler(EVENT_OUT_OF_SYNC, IOutOfSync, 0);
}

// Appends the least significant byte first, whatever the host's order: 1000 (0x3E8) becomes E8 03
// 00 00.
void IPut32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}

void IPutBytes(Bytes* out, std::initializer_list<uint8_t> bytes)
{
    out->insert(out->end(), bytes);
}

Bytes IReadFile(const std::string& path)
{
    const std::string text = ReadFileBytes(path);
    return Bytes(text.begin(), text.end());
}

class EventRecordTest : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        s_syncValue = 77;
        s_syncCounter = 0;
        m_file = m_dir.File("session.evt");
    }

    // The base tear-down ends the contexts, and an ended context may still have its log to write,
    // so the file layer is shut down afterwards.
    void TearDown() override
    {
        EventFixture::TearDown();
        ExeIoShutdown();
    }

    // The log is written in the background once its context is gone: waits until it is on disk.
    void WaitForFile()
    {
        char16_t full[MAX_PATH];
        ASSERT_TRUE(PathFromString(full, FromUtf8(m_file).c_str(), MAX_PATH));
        EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(full); }));
    }

    // A live session: start, one quiet frame, a post from outside, then quit.
    void RecordSession()
    {
        s_context = EventCreateContext(IRecordingCreateHandler, 2, "hi", FromUtf8(m_file).c_str());
        Schedule();
        ScheduleAfter(16);
        // The arguments are target 3, then code 7; the trace and the file put the code first,
        // hence 36:7:3:abcd.
        EventPost(s_context, 3, 7, "abcd", 4);
        ScheduleAfter(16);
        EventQuit();
        ScheduleAfter(16);
        s_context = nullptr;
        WaitForFile();
    }

    // Replays the file until the playback context is gone.
    void Replay()
    {
        EventResetForTests();
        s_syncCounter = 0;
        s_context = EventCreatePlaybackContext(IRecordingCreateHandler, FromUtf8(m_file).c_str());
        ASSERT_TRUE(s_context);
        // Read before the first pass so that the rise by one is seen. The 1 ms steps still trace
        // ticks of 16, because playback takes them from the file; the limit of 50 passes ends the
        // loop if playback stalls.
        const unsigned exits = EventGetExitRequestsForTests();
        for (int i = 0; i < 50 && EventGetExitRequestsForTests() == exits; ++i)
            ScheduleAfter(1);
        EXPECT_EQ(EventGetExitRequestsForTests(), exits + 1);
        s_context = nullptr;
    }

    TempDir m_dir;
    std::string m_file;
};

TEST_F(EventRecordTest, RecordingIsTheGoldenByteStream)
{
    RecordSession();
    const Trace live = {"4:hi", "1:16", "2:16", "1:16", "36:7:3:abcd", "2:16", "6"};
    EXPECT_EQ(s_trace, live);
    ASSERT_EQ(s_startHeader.size(), 16u);

    // File header: four tag bytes, then the build id. Each record after it opens with 0x80 plus
    // the event id, so 0x84 is id 4 and 0xA4 is id 36; variable-length records follow that with a
    // 16-bit length.
    Bytes expected = {'r', 't', 'v', 'e'};
    IPut32(&expected, BuildGetId());
    // Start: live, variable length 18: the 16-byte header, then the create data.
    IPutBytes(&expected, {0x84, 18, 0});
    expected.insert(expected.end(), s_startHeader.begin(), s_startHeader.end());
    // Word 2 is the fake clock at the start, word 3 the size of "hi".
    EXPECT_EQ(IU32(s_startHeader.data(), 2), 1000u);
    EXPECT_EQ(IU32(s_startHeader.data(), 3), 2u);
    IPutBytes(&expected, {'h', 'i'});
    // A quiet frame: tick 16, update 16, the update's sync record {77, 1}.
    IPutBytes(&expected, {0x81, 0x10, 0, 0, 0, 0x82, 0x10, 0, 0, 0, 0xAF, 77, 0, 0, 0, 1, 0, 0, 0});
    // The post: variable length 16 = {code 7, target 3, 4 bytes} and the bytes.
    IPutBytes(&expected, {0x81, 0x10, 0, 0, 0, 0xA4, 0x10, 0, 7, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
                          'a', 'b', 'c', 'd', 0x82, 0x10, 0, 0, 0, 0xAF, 77, 0, 0, 0, 2, 0, 0, 0});
    // Quit has no payload and no tick before it, so it adds a single byte.
    IPutBytes(&expected, {0x86});
    EXPECT_EQ(IReadFile(m_file), expected);

    // Playback reproduces the same dispatch trace, in step with the recorded sync records.
    s_trace.clear();
    Replay();
    EXPECT_EQ(s_trace, live);
}

TEST_F(EventRecordTest, PlaybackReportsADifferentSyncRecord)
{
    RecordSession();
    s_trace.clear();
    // Changed after recording, so both updates differ in value while the counters agree. A
    // mismatch is reported after its update and does not stop the playback.
    s_syncValue = 78;
    Replay();
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16", "2:16", "7:77:1:78:1", "1:16", "36:7:3:abcd",
                              "2:16", "7:77:2:78:2", "6"}));
}

TEST_F(EventRecordTest, PlaybackWaitsForRecordedCompletions)
{
    s_context = EventCreateContext(IRecordingCreateHandler, 2, "hi", FromUtf8(m_file).c_str());
    Schedule();
    // The completion is set ahead of the post, and the recording keeps that order.
    EventSetCompletion(s_context, 3);
    EventPost(s_context, 1, 8, "", 0);
    ScheduleAfter(16);
    EventQuit();
    ScheduleAfter(16);
    const Trace live = s_trace;
    EXPECT_EQ(live, (Trace{"4:hi", "1:16", "36:8:1:", "2:16", "6"}));
    WaitForFile();

    EventResetForTests();
    s_trace.clear();
    s_syncCounter = 0;
    s_context = EventCreatePlaybackContext(IRecordingCreateHandler, FromUtf8(m_file).c_str());
    for (int i = 0; i < 10; ++i)
        ScheduleAfter(1);
    // Stopped at the completion the live run saw before the post.
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16"}));
    const unsigned exits = EventGetExitRequestsForTests();
    // Playback does not supply the completion itself; once it is set again, the post, the update
    // and the quit follow.
    EventSetCompletion(s_context, 3);
    for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
        ScheduleAfter(1);
    EXPECT_EQ(s_trace, live);
}

TEST_F(EventRecordTest, QuitInsidePlaybackIsIgnored)
{
    RecordSession();
    s_trace.clear();
    EventResetForTests();
    s_syncCounter = 0;
    s_context = EventCreatePlaybackContext(
        [](const EventHandlerHdr* hdr, const void* data)
        {
            IRecordingCreateHandler(hdr, data);
            // This quit adds no event: the single 6 in the trace comes at the end, after the
            // recorded frames.
            EventQuit();
        },
        FromUtf8(m_file).c_str());
    const unsigned exits = EventGetExitRequestsForTests();
    for (int i = 0; i < 50 && EventGetExitRequestsForTests() == exits; ++i)
        ScheduleAfter(1);
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16", "2:16", "1:16", "36:7:3:abcd", "2:16", "6"}));
}

TEST_F(EventRecordTest, FileCutInsideARecordEndsThePlaybackThere)
{
    RecordSession();
    Bytes bytes = IReadFile(m_file);
    // Cut inside the post record (its 16-byte payload loses its last byte and everything after).
    const Bytes post = {0xA4, 0x10, 0};
    auto at = std::search(bytes.begin(), bytes.end(), post.begin(), post.end());
    ASSERT_NE(at, bytes.end());
    // Keeps the 3 bytes of id and length and 15 of the 16 payload bytes. The tick before the post
    // still plays, the post does not, and a quit is dispatched although its record is cut off.
    bytes.erase(at + 3 + 15, bytes.end());
    WriteFileBytes(m_file, bytes);
    s_trace.clear();
    Replay();
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16", "2:16", "1:16", "6"}));
}

TEST_F(EventRecordTest, DamagedRecordsEndThePlaybackWithoutHarm)
{
    RecordSession();
    const Bytes good = IReadFile(m_file);
    const Bytes post = {0xA4, 0x10, 0};
    // With no match std::search returns the end, which makes the index equal to the size; the
    // assertion catches that before it serves as an offset.
    const size_t at = std::search(good.begin(), good.end(), post.begin(), post.end()) - good.begin();
    ASSERT_LT(at, good.size());
    struct Damage
    {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    // Within the post record the length is at 1, the code at 3, the target at 7 and the byte count
    // at 11. A length of 8 cannot hold those 12 header bytes, and a count of 9 exceeds the 4 bytes
    // that remain of 16.
    const Damage damages[] = {
        {"id out of range", at, 0x30},
        {"post shorter than its header", at + 1, 0x08},
        {"post naming more bytes than it holds", at + 11, 0x09},
    };
    for (const Damage& d : damages)
    {
        Bytes bytes = good;
        bytes[d.offset] = d.value;
        WriteFileBytes(m_file, bytes);
        // Created before the replay so that it can receive the error, then read to its end because
        // other messages may come first.
        LogQueue* log = LogQueueCreate(0);
        s_trace.clear();
        Replay();
        EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16", "2:16", "1:16", "6"})) << d.name;
        bool reported = false;
        int severity = 0;
        while (const char16_t* text = LogQueueRead(log, &severity))
            reported = reported || std::u16string(text) == u"Event log file invalid";
        EXPECT_TRUE(reported) << d.name;
        LogQueueDestroy(log);
    }
}

void ITouchTracer(const EventHandlerHdr* hdr, const void* data)
{
    ITrace(std::to_string(hdr->id) + ":" + std::to_string(hdr->bytes) + ":" +
           std::to_string(IU32(data, 0)));
}

void ITouchCreateHandler(const EventHandlerHdr* hdr, const void* data)
{
    IRecordingCreateHandler(hdr, data);
    EventRegisterHandler(EVENT_TOUCH_CANCEL, ITouchTracer, 0);
}

TEST_F(EventRecordTest, TouchCancelRecordsCarryTheTouchRecord)
{
    RecordSession();
    Bytes bytes = IReadFile(m_file);
    const Bytes post = {0xA4, 0x10, 0};
    const size_t at = std::search(bytes.begin(), bytes.end(), post.begin(), post.end()) - bytes.begin();
    ASSERT_LT(at, bytes.size());
    // After the post: touch 3 cancelled, {index, x, y, 0, active touches}.
    Bytes cancel = {0x80 | EVENT_TOUCH_CANCEL};
    for (uint32_t word : {3u, 0u, 0u, 0u, 8u})
        IPut32(&cancel, word);
    // Lands between the post and its frame's update. The touch record has a fixed size, so unlike
    // the post it carries no length bytes.
    bytes.insert(bytes.begin() + (ptrdiff_t)(at + 3 + 16), cancel.begin(), cancel.end());
    WriteFileBytes(m_file, bytes);
    EventResetForTests();
    s_trace.clear();
    s_syncCounter = 0;
    s_context = EventCreatePlaybackContext(ITouchCreateHandler, FromUtf8(m_file).c_str());
    ASSERT_TRUE(s_context);
    const unsigned exits = EventGetExitRequestsForTests();
    for (int i = 0; i < 50 && EventGetExitRequestsForTests() == exits; ++i)
        ScheduleAfter(1);
    s_context = nullptr;
    EXPECT_EQ(s_trace, (Trace{"4:hi", "1:16", "2:16", "1:16", "36:7:3:abcd", "42:20:3", "2:16", "6"}));
}

TEST_F(EventRecordTest, BadFilesAreRefused)
{
    const std::u16string path = FromUtf8(m_file);
    const std::string invalid = "Invalid playback file '" + m_file + "'";
    // Too short for the tag here, a wrong last tag letter next: both give the same message.
    WriteFileBytes(m_file, Bytes{'r', 't', 'v'});
    EXPECT_ASSERT(EventCreatePlaybackContext(ICreateHandler, path.c_str()), invalid.c_str());
    WriteFileBytes(m_file, Bytes{'r', 't', 'v', 'x', 0, 0, 0, 0});
    EXPECT_ASSERT(EventCreatePlaybackContext(ICreateHandler, path.c_str()), invalid.c_str());
    // A valid tag lets the check reach the build id.
    Bytes other = {'r', 't', 'v', 'e'};
    IPut32(&other, BuildGetId() + 1);
    WriteFileBytes(m_file, other);
    const std::string build = "Incorrect build id for playback file '" + m_file + "': found " +
                              std::to_string(BuildGetId() + 1) + ", expected " +
                              std::to_string(BuildGetId());
    EXPECT_ASSERT(EventCreatePlaybackContext(ICreateHandler, path.c_str()), build.c_str());
    const std::string missing = m_dir.File("none.evt");
    EXPECT_ASSERT(EventCreatePlaybackContext(ICreateHandler, FromUtf8(missing).c_str()),
                  ("Failed to open playback file '" + missing + "'").c_str());
}

TEST_F(EventRecordTest, FullLogStopsRecordingAndWritesNoFile)
{
    s_context = EventCreateContext(ICreateHandler, 0, nullptr, FromUtf8(m_file).c_str());
    Schedule();
    // 79 such records make 5177502 bytes, still under the limit of 5242880; the 80th brings
    // 5243040. The posts themselves have to be accepted all the same.
    std::vector<uint8_t> payload(EVENT_POST_MAX_BYTES);
    // 80 records of 65538 bytes pass the 0x500000-byte limit.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(EventPost(s_context, 0, 9, payload.data(), EVENT_POST_MAX_BYTES), 1);
    ScheduleAfter(16);
    EventQuit();
    ScheduleAfter(16);
    EXPECT_TRUE(ReadFileBytes(m_file).empty());
    // An existing file of zero bytes would also read as empty, so opening it has to fail too.
    std::ifstream probe(m_file);
    EXPECT_FALSE(probe.good());
}

} // namespace
