/*
 * Plays the server to a CFcProtoConn: hand-built packets go in through Feed, and the tests check
 * the return value, the sink's callbacks and the bytes sent back. Receive returns the bytes it
 * consumed, 0 when it needs more before it can start, and -1 on a protocol error. The fixture
 * connects before each test, which puts the sequence byte at 0xF1. Time is m_now alone, so replies
 * are timed exactly, without sleeping.
 */
#include "Base/Rtl/Log.h"
#include "Net/FileCli/FcProto.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The server's side, written from the packet layout: {sequence, type, u16 length} and the body.
Bytes Packet(uint8_t seq, uint8_t type, const Bytes& body)
{
    // The length counts its own 4-byte header, low byte first: an empty body gives 4, and 1457
    // bytes give 1461, sent as B5 05.
    const size_t length = 4 + body.size();
    Bytes out = {seq, type, (uint8_t)length, (uint8_t)(length >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes WordBytes(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t w : words)
        for (unsigned b = 0; b < 4; ++b)
            out.push_back((uint8_t)(w >> (8 * b)));
    return out;
}

// The body holds the arguments in another order than OnInfo reports them: third, dep, program.
// Seven words and the header make the 32 bytes that Receive returns. An override of 0 leaves
// program in force.
Bytes Info(uint8_t seq, uint32_t program, uint32_t dep, uint32_t third, uint32_t overrideId = 0)
{
    return Packet(seq, 2, WordBytes({third, dep, program, 0, 0, 0, overrideId}));
}

// Several packets in one read, or the expected content of one send.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Writes the callbacks down as text in one list, so a test compares their order as well as their
// values. The fields busy and accept are the answers given back to the connection.
struct Recorder : IFcProtoSink
{
    std::vector<std::string> events;
    // One entry for each Send call, not for each packet: two packets sent together are one entry.
    std::vector<Bytes> sent;
    std::vector<Bytes> files;
    bool busy = false;
    int accept = 1;

    void OnInfo(uint32_t program, uint32_t dep, uint32_t third) override
    {
        events.push_back("info " + std::to_string(program) + " " + std::to_string(dep) + " " + std::to_string(third));
    }
    int OnFile(uint32_t fileId, uint32_t checksum, uint32_t uncompressed, TArray<uint8_t>* data) override
    {
        events.push_back("file " + std::to_string(fileId) + " " + std::to_string(checksum) + " " +
                         std::to_string(uncompressed));
        // Copied, so the bytes can be compared after the callback has returned.
        files.emplace_back(data->Ptr(), data->Ptr() + data->Count());
        return accept;
    }
    void OnQueueCleared(uint32_t fileId) override { events.push_back("cleared " + std::to_string(fileId)); }
    void OnDamagedFile(uint32_t fileId) override { events.push_back("damaged " + std::to_string(fileId)); }
    bool IsBusy() override { return busy; }
    void Send(const uint8_t* bytes, unsigned count) override { sent.emplace_back(bytes, bytes + count); }
};

class FcProto : public ::testing::Test
{
protected:
    void SetUp() override { m_conn.Connected(m_now); }

    // Bytes that were not consumed are not kept here: after a return of 0 the test must pass the
    // same bytes again, with more behind them.
    int Feed(const Bytes& bytes, bool current = true, unsigned speed = 0)
    {
        return m_conn.Receive(bytes.data(), (unsigned)bytes.size(), m_now, current, speed);
    }

    Recorder m_sink;
    // Declared after m_sink, whose address it takes, so the sink is built first and destroyed
    // last.
    CFcProtoConn m_conn{&m_sink};
    uint32_t m_now = 100000;
};

TEST(FcProtoConnect, HelloGoesOutWithTheConnect)
{
    uint8_t data[FCPROTO_CONNECT_BYTES];
    FcProtoConnectData(data);
    // Five bytes, 1 and four zeros, come before a packet of length 16 with sequence 0xF1 and type
    // 0: 21 bytes in all.
    EXPECT_EQ(Bytes(data, data + sizeof(data)),
              (Bytes{1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FcProto, InfoMakesTheServerReadyAndTheOverrideWins)
{
    EXPECT_EQ(Feed(Info(0xF1, 386862, 4097, 9)), 32);
    EXPECT_TRUE(m_conn.IsReady());
    EXPECT_EQ(Feed(Info(0xF1, 1, 2, 3, 77)), 32);
    EXPECT_EQ(m_sink.events, (std::vector<std::string>{"info 386862 4097 9", "info 77 2 3"}));
    // Info counts from any connection; files only from the current one.
    EXPECT_EQ(Feed(Packet(0xF1, 5, WordBytes({1, 10, 10, 0})), false), -1);
}

// The words of a type 5 packet are file id, uncompressed size, compressed size and checksum. The
// compressed size decides when the file is complete.
TEST_F(FcProto, FilesAreCollectedAcknowledgedAndHandedOver)
{
    // A file of 10 compressed bytes in two data packets; idle afterwards: acknowledged at once.
    ASSERT_EQ(Feed(Packet(0xF1, 5, WordBytes({42, 30, 10, 0xABCD}))), 20);
    EXPECT_EQ(m_conn.Incoming().fileId, 42u);
    EXPECT_EQ(Feed(Packet(0xF1, 6, {1, 2, 3, 4})), 8);
    EXPECT_EQ(m_conn.IncomingReceived(), 4u);
    // Only 4 of the 10 bytes are in, so nothing is acknowledged yet.
    EXPECT_TRUE(m_sink.sent.empty());
    EXPECT_EQ(Feed(Packet(0xF1, 6, {5, 6, 7, 8, 9, 10})), 10);
    EXPECT_EQ(m_sink.events, (std::vector<std::string>{"file 42 43981 30"}));
    EXPECT_EQ(m_sink.files[0], (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(m_sink.sent.size(), 1u);
    EXPECT_EQ(m_sink.sent[0], Packet(0xF1, 7, WordBytes({10})));
    EXPECT_EQ(m_conn.TotalReceived(), 10u);

    // While busy, acknowledgements wait for the window (512 bytes at speed 1) and advance the
    // sequence first.
    m_sink.busy = true;
    m_sink.sent.clear();
    ASSERT_EQ(Feed(Packet(0xF1, 5, WordBytes({43, 600, 600, 1})), true, 1), 20);
    ASSERT_EQ(Feed(Packet(0xF1, 6, Bytes(300, 7)), true, 1), 304);
    EXPECT_TRUE(m_sink.sent.empty());
    ASSERT_EQ(Feed(Packet(0xF1, 6, Bytes(300, 8)), true, 1), 304);
    ASSERT_EQ(m_sink.sent.size(), 1u);
    // 300 bytes stay below the window of 512, 600 pass it. The acknowledgement covers both packets
    // and moves our sequence from 0xF1 to 0xF2, which the server's next packets then carry.
    EXPECT_EQ(m_sink.sent[0], Packet(0xF2, 7, WordBytes({600})));

    // A request goes out with the acknowledgement still owed, in one send.
    ASSERT_EQ(Feed(Packet(0xF2, 5, WordBytes({44, 5, 5, 1})), true, 1), 20);
    // 2 of 5 bytes: the file is unfinished and the window far from full, so these 2 stay owed.
    ASSERT_EQ(Feed(Packet(0xF2, 6, Bytes(2, 1)), true, 1), 6);
    m_sink.sent.clear();
    const FcRequestPair pairs[] = {{44, 0}, {45, 40}};
    m_conn.SendRequests(2, pairs, m_now);
    ASSERT_EQ(m_sink.sent.size(), 1u);
    // Both packets carry 0xF3: the sequence advances once for the whole send, and the
    // acknowledgement goes first.
    EXPECT_EQ(m_sink.sent[0], Join({Packet(0xF3, 7, WordBytes({2})), Packet(0xF3, 3, WordBytes({44, 0, 45, 40}))}));
}

TEST_F(FcProto, TheWindowDoublesAfterFourFastRepliesAndHalvesAfterFourSlowOnes)
{
    // Each step of the server's sequence byte is one reply, timed from the last advance of ours.
    uint8_t seq = 0xF1;
    const FcRequestPair pair = {1, 0};
    // The request advances our sequence and starts the timing; the server's next byte then answers
    // it. An ASSERT in here leaves only the lambda, not the test. Over the 52 replies of this test
    // seq also wraps from 0xFF to 0.
    auto reply = [&](uint32_t after)
    {
        m_conn.SendRequests(1, &pair, m_now);
        m_now += after;
        ASSERT_EQ(Feed(Packet(++seq, 1, WordBytes({0}))), 8);
    };
    // Looks at the first packet of each send only. Bytes 8 to 11 are the second word of the body,
    // the window itself; the first word is 4.
    auto windowsSent = [&]
    {
        std::vector<uint32_t> windows;
        for (const Bytes& packet : m_sink.sent)
            if (packet[1] == FILESRV_MSG_WINDOW)
                windows.push_back(packet[8] | packet[9] << 8 | packet[10] << 16 | packet[11] << 24);
        return windows;
    };
    for (int i = 0; i < 3; ++i)
        reply(100);
    EXPECT_EQ(m_conn.Window(0), 0x4000u);
    reply(100);
    EXPECT_EQ(m_conn.Window(0), 0x8000u);
    for (int i = 0; i < 4; ++i)
        reply(10000); // at the target still counts as fast
    // Four more fast replies change nothing: 0x8000 is the ceiling, and no second window packet
    // goes out.
    EXPECT_EQ(m_conn.Window(0), 0x8000u);
    EXPECT_EQ(windowsSent(), (std::vector<uint32_t>{0x8000}));
    // A mixed run resets the counts.
    reply(100), reply(100), reply(100), reply(20000), reply(100), reply(100), reply(100);
    EXPECT_EQ(m_conn.Window(0), 0x8000u);
    reply(15000); // between the target and twice it: resets
    // 20000 is exactly twice the target and already counts as slow.
    for (int i = 0; i < 4; ++i)
        reply(20000);
    EXPECT_EQ(m_conn.Window(0), 0x4000u);
    // From 0x4000 down to 0x200 takes five halvings, 20 replies. The other 12 show that the window
    // stops at its minimum and that no further packet is sent there.
    for (int i = 0; i < 4 * 8; ++i)
        reply(25000);
    EXPECT_EQ(m_conn.Window(0), (uint32_t)FCPROTO_WINDOW_MIN);
    EXPECT_EQ(windowsSent(), (std::vector<uint32_t>{0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200}));
    // The same sequence byte again is accepted without a reply being counted.
    EXPECT_EQ(Feed(Packet(seq, 1, WordBytes({0}))), 8);
}

TEST_F(FcProto, LongPacketsAreAssembledAcrossReads)
{
    ASSERT_EQ(Feed(Packet(0xF1, 5, WordBytes({7, 3000, 1457 + 1456, 5}))), 20);
    // 1,461 bytes over three reads: dispatched once, when the last byte arrives.
    const Bytes big = Packet(0xF1, 6, Bytes(1457, 0x5A));
    ASSERT_EQ(big.size(), 1461u);
    // Nothing was consumed, so the next read starts again from the first byte.
    EXPECT_EQ(Feed(Bytes(big.begin(), big.begin() + 2)), 0); // not even a header
    // A packet above 1,460 bytes is taken over piece by piece, so the next read goes on at byte
    // 700. No data counts as received until the packet is whole.
    EXPECT_EQ(Feed(Bytes(big.begin(), big.begin() + 700)), 700);
    EXPECT_EQ(m_conn.IncomingReceived(), 0u);
    EXPECT_EQ(Feed(Bytes(big.begin() + 700, big.begin() + 1400)), 700);
    EXPECT_EQ(Feed(Bytes(big.begin() + 1400, big.end())), 61);
    EXPECT_EQ(m_conn.IncomingReceived(), 1457u);
    // 1,460 bytes: kept whole by the caller until the second read completes it.
    const Bytes edge = Packet(0xF1, 6, Bytes(1456, 0xA5));
    EXPECT_EQ(Feed(Bytes(edge.begin(), edge.begin() + 1000)), 0);
    EXPECT_EQ(Feed(edge), 1460);
    ASSERT_EQ(m_sink.files.size(), 1u);
    EXPECT_EQ(m_sink.files[0].size(), 2913u);
    // Byte 1456 is the last of the first packet and 1457 the first of the second, so this checks
    // the seam.
    EXPECT_EQ(m_sink.files[0][1456], 0x5A);
    EXPECT_EQ(m_sink.files[0][1457], 0xA5);
}

TEST_F(FcProto, HostilePacketsAreProtocolErrorsAndLeaveNoFileBehind)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // Each row is a single read and has to return -1 as a whole, even where good packets come
    // before the bad one. Lengths are low byte first, so 0x05, 0x80 is 0x8005.
    const Case cases[] = {
        {"sequence jump", Packet(0xF3, 1, WordBytes({0}))},
        {"length below the header", {0xF1, 1, 3, 0}},
        {"length above the largest", {0xF1, 1, 0x05, 0x80}},
        {"unknown type", Packet(0xF1, 4, WordBytes({0}))},
        {"type 16 from the server", Packet(0xF1, 16, WordBytes({4, 512}))},
        {"short info", Packet(0xF1, 2, WordBytes({1, 2, 3}))},
        {"short packet 1", Packet(0xF1, 1, {})},
        {"data without a header", Packet(0xF1, 6, {1})},
        {"empty data", Join({Packet(0xF1, 5, WordBytes({9, 4, 4, 0})), Packet(0xF1, 6, {})})},
        {"data beyond the file", Join({Packet(0xF1, 5, WordBytes({9, 4, 4, 0})), Packet(0xF1, 6, {1, 2, 3, 4, 5})})},
        {"compressed size 0", Packet(0xF1, 5, WordBytes({9, 4, 0, 0}))},
        {"size above the largest", Packet(0xF1, 5, WordBytes({9, 0x3F00001, 4, 0}))},
        {"file id 0", Packet(0xF1, 5, WordBytes({0, 4, 4, 0}))},
        {"second header", Join({Packet(0xF1, 5, WordBytes({9, 4, 4, 0})), Packet(0xF1, 6, {1}),
                                Packet(0xF1, 5, WordBytes({10, 4, 4, 0}))})},
        {"short clear queue", Packet(0xF1, 15, {})},
    };
    for (const Case& c : cases)
    {
        // Connecting again puts the sequence back to 0xF1 and drops what the last row left behind.
        m_conn.Connected(m_now);
        // The events are kept on purpose: the count after the loop needs those of all rows.
        m_sink.files.clear();
        LogQueue* reader = LogQueueCreate(0);
        EXPECT_EQ(Feed(c.bytes), -1) << c.name;
        EXPECT_TRUE(ReadLogUntil(reader, u"FcSrv: protocol error")) << c.name;
        LogQueueDestroy(reader);
        EXPECT_EQ(m_conn.Incoming().fileId, 0u) << c.name;
        EXPECT_TRUE(m_sink.files.empty()) << c.name;
    }
    // Sizes out of range name their file as damaged, whatever else the error does; nothing else
    // does.
    struct Damaged
    {
        Bytes bytes;
        const char16_t* logged;
        const char* event;
    };
    const Damaged damaged[] = {
        {Packet(0xF1, 5, WordBytes({9, 0, 4, 0})), u"FcSrv: file 0x9 has sizes 0 and 4", "damaged 9"},
        {Packet(0xF1, 5, WordBytes({0x1234, 0x3F00001, 4, 0})), u"FcSrv: file 0x1234 has sizes 66060289 and 4",
         "damaged 4660"},
    };
    // rfind from position 0 is a test for the prefix. The row with file id 0 has valid sizes and
    // adds no event.
    EXPECT_EQ(std::count_if(m_sink.events.begin(), m_sink.events.end(),
                            [](const std::string& e) { return e.rfind("damaged", 0) == 0; }),
              2) << "compressed size 0 and size above the largest";
    for (const Damaged& d : damaged)
    {
        m_conn.Connected(m_now);
        // Cleared for each row here, so the damaged event must be the only one. The log shows the
        // id in hex, the event in decimal: 0x1234 is 4660.
        m_sink.events.clear();
        LogQueue* reader = LogQueueCreate(0);
        EXPECT_EQ(Feed(d.bytes), -1);
        EXPECT_TRUE(ReadLogUntil(reader, d.logged));
        LogQueueDestroy(reader);
        EXPECT_EQ(m_sink.events, std::vector<std::string>{d.event});
    }

    // A file the request layer refuses ends the connection's use too.
    m_conn.Connected(m_now);
    m_sink.accept = 0;
    // The second packet completes the file, OnFile returns 0, and Receive turns that into -1.
    EXPECT_EQ(Feed(Join({Packet(0xF1, 5, WordBytes({9, 4, 2, 0})), Packet(0xF1, 6, {1, 2})})), -1);
}

TEST_F(FcProto, ClearQueueAndKeepAlive)
{
    EXPECT_EQ(Feed(Packet(0xF1, 15, WordBytes({77}))), 8);
    EXPECT_EQ(m_sink.events, (std::vector<std::string>{"cleared 77"}));
    EXPECT_EQ(Feed(Packet(0xF1, 9, {})), 4);
    m_conn.SendKeepAlive();
    m_conn.SendClearQueue();
    // Neither packet from the server was answered, and these two leave the sequence at 0xF1. Ours
    // of type 15 has no body, while the server's names a file.
    EXPECT_EQ(m_sink.sent, (std::vector<Bytes>{Packet(0xF1, 8, {}), Packet(0xF1, 15, {})}));
    // The window of the eager speed differs from what the server has: it is sent once.
    m_sink.sent.clear();
    // The second call finds the server already at 512 and sends nothing.
    m_conn.SendWindow(1);
    m_conn.SendWindow(1);
    EXPECT_EQ(m_sink.sent, (std::vector<Bytes>{Packet(0xF1, 16, WordBytes({4, 512}))}));
}

} // namespace
