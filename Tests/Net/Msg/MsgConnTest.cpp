// Message connections against the server end of the test realm: the key agreement, decoding
// split at every byte, sending, queues and hostile input.
#include "Base/Rtl/Log.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgDeploy.h"
#include "Tests/Support/Realm/RealmPeer.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using namespace Realm;

// Registration in SetUpTestSuite and every Harness connection must use the same number, as the
// message tables are looked up by it.
constexpr unsigned kProtocol = 0x61;

constexpr uint32_t F(unsigned type, unsigned index, unsigned count)
{
    return MSG_FIELD(type, index, count);
}

// Client descriptions: received (server to client) and sent.
const uint32_t s_recv1[] = {1, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_DWORD_3, 2, 0),
                            F(MSG_FIELD_INT, 0, 2), F(MSG_FIELD_INT_PRIVATE, 0, 3)};
// The first word of a description is the message id and the rest are its fields. For arrays the
// index gives the element size as a power of two: here 1 means 2-byte elements, matching Array(2,
// 10) in the realm's table below.
const uint32_t s_recv2[] = {2, F(MSG_FIELD_WSTRING, 1, 32), F(MSG_FIELD_BYTES, 0, 5),
                            F(MSG_FIELD_VAR_COUNT, 1, 10), F(MSG_FIELD_VAR_DATA, 0, 0)};
// The struct field takes in every field after it, up to four times over, so nothing can follow the
// group in the same message.
const uint32_t s_recv3[] = {3,
                            F(MSG_FIELD_DWORD, 0, 0),
                            F(MSG_FIELD_STRUCT, 0, 4),
                            F(MSG_FIELD_INT, 0, 1),
                            F(MSG_FIELD_WSTRING, 1, 8),
                            F(MSG_FIELD_VAR_COUNT, 0, 6),
                            F(MSG_FIELD_VAR_DATA_PRIVATE, 0, 0)};
// A message with no fields, the shortest valid one; many tests below use it as a plain good
// message.
const uint32_t s_recv4[] = {4};
const uint32_t s_recv5[] = {5, F(MSG_FIELD_DWORD_2, 2, 0), F(MSG_FIELD_BYTES_PRIVATE, 0, 20)};
// Any change to a client description has to be made in the realm's table below as well, or the two
// ends read the same bytes differently.
const uint32_t s_send7[] = {7, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_INT, 0, 1),
                            F(MSG_FIELD_WSTRING, 1, 16), F(MSG_FIELD_VAR_COUNT, 2, 4),
                            F(MSG_FIELD_VAR_DATA, 0, 0)};
// The group comes first, so the whole message apart from its id is repeated items of one word and
// three bytes.
const uint32_t s_send8[] = {8, F(MSG_FIELD_STRUCT, 0, 3), F(MSG_FIELD_DWORD, 0, 0),
                            F(MSG_FIELD_BYTES, 0, 3)};
const uint32_t s_send9[] = {9, F(MSG_FIELD_VAR_COUNT, 0, 500), F(MSG_FIELD_VAR_DATA, 0, 0)};

// The same protocol as the realm declares it.
const std::vector<Desc> s_toClient = {
    {1, {Words(1), Words(3), Int(2), Int(3, true)}},
    {2, {String(32), Block(5), Array(2, 10)}},
    {3, {Words(1), Group(4), Int(1), String(8), Array(1, 6, true)}},
    {4, {}},
    {5, {Words(2), Block(20, true)}},
};
// Tests also pick entries by position, such as s_toServer[2] for message 9 and s_toClient[1] for
// message 2, so the order matters as well as the ids.
const std::vector<Desc> s_toServer = {
    {7, {Words(1), Int(1), String(16), Array(4, 4)}},
    {8, {Group(3), Words(1), Block(3)}},
    {9, {Array(1, 500)}},
};

// The unpacked form of a message as laid out from the realm's description: the bytes and which
// of them the decoder defines (the rest of arrays, strings and groups keep older contents).
struct Unpacked
{
    // Runs parallel to known: Put and Skip extend both by the same amount, and the comparison
    // indexes them together.
    Bytes bytes;
    std::vector<bool> known;

    void Put(const void* data, size_t n)
    {
        bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + n);
        known.insert(known.end(), n, true);
    }
    void Word(uint32_t v)
    {
        uint8_t le[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        Put(le, 4);
    }
    void Skip(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        known.insert(known.end(), n, false);
    }
};

// Gives the room a field takes in the unpacked form, whatever its contents. Array(2, 10) takes 4 +
// 20 = 24 bytes and String(32) takes 64, while an Int widens to 4. For a group only the count is
// given; the room for its items is worked out in IUnpackFields.
size_t IUnpackedBytes(const Field& f)
{
    switch (f.kind)
    {
    case Kind::Words:
        return 4 * f.size;
    case Kind::Int:
        return 4;
    case Kind::Bytes:
        return f.size;
    case Kind::Array:
        return 4 + (size_t)f.max * f.size;
    case Kind::String:
        return 2 * (size_t)f.max;
    case Kind::Group:
        return 4;
    }
    return 0;
}

// Lays out the fields from first onwards. next is a cursor into the flat value list and is shared
// with the recursive calls, so each group item takes up where the one before it stopped.
void IUnpackFields(const Desc& d, size_t first, const std::vector<Value>& v, size_t* next,
                   Unpacked* out)
{
    for (size_t f = first; f < d.fields.size(); ++f)
    {
        const Field& field = d.fields[f];
        const Value& value = v[(*next)++];
        switch (field.kind)
        {
        case Kind::Words:
        case Kind::Int:
            for (uint32_t w : value.words)
                out->Word(w);
            break;
        case Kind::Bytes:
            out->Put(value.bytes.data(), value.bytes.size());
            break;
        case Kind::Array:
            // The stored count is in elements, not bytes: six bytes of 2-byte elements give 3. The
            // 14 unused bytes of Array(2, 10) are then skipped as undefined.
            out->Word((uint32_t)(value.bytes.size() / field.size));
            out->Put(value.bytes.data(), value.bytes.size());
            out->Skip((size_t)field.max * field.size - value.bytes.size());
            break;
        case Kind::String:
            for (char16_t ch : value.text)
                out->Put(&ch, 2);
            // Leaves a 2-byte terminator: four zero bytes are added and two taken off again. It is
            // marked known, so the comparison covers it too.
            out->Word(0), out->bytes.resize(out->bytes.size() - 2), out->known.resize(out->known.size() - 2);
            // For u"abc" in String(32) that is 6 bytes of text, 2 of terminator and 56 undefined,
            // 64 in all.
            out->Skip(2 * ((size_t)field.max - value.text.size() - 1));
            break;
        case Kind::Group:
        {
            const uint32_t n = value.words[0];
            out->Word(n);
            // Size of one item, the sum of all fields after the group. In message 3 it is 4 + 16 +
            // (4 + 6) = 30, so two items out of four leave 60 bytes to skip.
            size_t item = 0;
            for (size_t g = f + 1; g < d.fields.size(); ++g)
                item += IUnpackedBytes(d.fields[g]);
            for (uint32_t k = 0; k < n; ++k)
                IUnpackFields(d, f + 1, v, next, out);
            out->Skip(item * (field.max - n)); // a sender reserves room for the maximum
            // The recursive calls have already handled the remaining fields, so going on with the
            // loop would lay them out a second time.
            return;
        }
        }
    }
}

// The id takes a full 32-bit word here, though it is only two bytes in the stream.
Unpacked IUnpack(const Desc& d, const std::vector<Value>& v)
{
    Unpacked out;
    out.Word(d.id);
    size_t next = 0;
    IUnpackFields(d, 0, v, &next, &out);
    return out;
}

struct Sample
{
    uint16_t id;
    std::vector<Value> values;
};

// The set covers the edges: an empty message, a group with no items, a string of seven characters
// filling String(8), and empty strings and arrays. Message 2 comes again at the end with shorter
// contents, when the decoder may still hold older bytes in the unused room. Values inside a group
// are listed item after item, following the count.
std::vector<Sample> IServerSamples()
{
    return {
        {1, {W(0xDEADBEEF), WS({1, 0xFFFFFFFF, 3}), W(0xBEEF), W(0xABCDEF)}},
        {2, {T(u"Quenmar ok"), B({1, 2, 3, 4, 5}), B({0x10, 0x11, 0x20, 0x21, 0x30, 0x31})}},
        {3, {W(77), W(2), W(9), T(u"abcdefg"), B({}), W(200), T(u""), B({1, 2, 3, 4, 5, 6})}},
        {3, {W(78), W(0)}},
        {4, {}},
        {5, {WS({0x3F800000, 0x40000000}), B(Bytes(20, 0xA5))}},
        {2, {T(u""), B({9, 9, 9, 9, 9}), B({})}},
    };
}

// Joins one client connection to one realm peer without a socket. What the client sends gathers in
// fromClient until a test hands it to the peer; what the peer produces is passed to Receive. The
// constructor delivers the client's key, so a test only has to feed back the peer's reply to
// finish the key agreement.
struct Harness
{
    struct Got
    {
        uint32_t id;
        Bytes bytes;
    };

    MsgConn* mc = nullptr;
    // The first table is what the peer reads and the second what it writes. The fixed number, with
    // the fixed seed below, makes every Harness produce the same bytes, which the split test
    // relies on.
    Peer peer{s_toServer, s_toClient, 0x1234567};
    Bytes fromClient;
    std::vector<Got> got;
    std::vector<unsigned> notices;
    unsigned maxRecv = 0;
    bool refuseNotice = false;
    bool refuseMessage4 = false;

    Harness()
    {
        // Acquired only to learn maxRecv, the number of bytes IHandle copies from each message,
        // and released at once. The protocol must already be registered by then.
        MsgChannel* channel = MsgChannelAcquire(kProtocol, nullptr, &maxRecv);
        MsgChannelRelease(channel);
        const uint8_t seed[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
        mc = MsgConnCreate(nullptr, kProtocol, INotify, MSG_KEY_PARAM_BYTES, MSG_KEY_PARAMS.bytes,
                           sizeof(seed), seed);
        MsgConnSetOutputForTests(mc, IOutput, this);
        unsigned publicBytes = 0;
        const uint8_t* pub = MsgConnGetPublic(mc, &publicBytes);
        // A handshake packet starts with its type, 0 for the client's key, and its total length,
        // which includes these two bytes.
        Bytes keyPacket = {0, (uint8_t)(publicBytes + 2)};
        keyPacket.insert(keyPacket.end(), pub, pub + publicBytes);
        peer.Input(keyPacket.data(), keyPacket.size());
    }
    ~Harness() { MsgConnDestroy(mc, false, 0); }

    // Feeds the bytes from from up to to; the default for to is cut down to the end of the data.
    // The Harness goes along as the context that the callbacks cast back.
    int Receive(const Bytes& data, size_t from = 0, size_t to = SIZE_MAX)
    {
        to = std::min(to, data.size());
        return MsgConnReceive(mc, data.data() + from, (unsigned)(to - from), this);
    }
    // True only if the read was accepted and the connection has also changed to encrypted mode.
    bool Connect() { return Receive(peer.KeyReply()) && MsgConnGetMode(mc) == MSGCONN_MODE_ENCRYPTED; }

    // Records the code before answering, so refused notices are seen too. Returning 0 refuses and
    // makes the connection drop.
    static int INotify(void* context, unsigned code)
    {
        Harness* h = (Harness*)context;
        h->notices.push_back(code);
        return !h->refuseNotice;
    }
    static void IOutput(void* param, const void* data, unsigned bytes)
    {
        Harness* h = (Harness*)param;
        h->fromClient.insert(h->fromClient.end(), (const uint8_t*)data, (const uint8_t*)data + bytes);
    }
    // Message handler for every id. Returning 0 refuses the message, and a refused one is not
    // added to got.
    static int IHandle(const void* msg, void* context)
    {
        Harness* h = (Harness*)context;
        uint32_t id;
        memcpy(&id, msg, 4);
        if (id == 4 && h->refuseMessage4)
            return 0;
        // Copies maxRecv bytes whatever the message, so the copy may run past the message's own
        // fields; comparisons go only as far as the expected bytes.
        h->got.push_back({id, Bytes((const uint8_t*)msg, (const uint8_t*)msg + h->maxRecv)});
        return 1;
    }
};

class MsgConnTest : public ::testing::Test
{
protected:
    // Runs once before the first test, as each Harness needs the protocol registered. The tables
    // are static, so they stay alive as long as the registration.
    static void SetUpTestSuite()
    {
        static const MsgRecvDesc recv[] = {
            MsgRecvRow(s_recv1, Harness::IHandle), MsgRecvRow(s_recv2, Harness::IHandle),
            MsgRecvRow(s_recv3, Harness::IHandle), MsgRecvRow(s_recv4, Harness::IHandle),
            MsgRecvRow(s_recv5, Harness::IHandle)};
        static const MsgSendDesc send[] = {MsgSendRow(s_send7), MsgSendRow(s_send8),
                                           MsgSendRow(s_send9)};
        // The numbers are the row counts of the send and receive tables and have to follow them
        // when a message is added.
        MsgChannelRegister(kProtocol, nullptr, send, 3, recv, 5);
    }
    static void TearDownTestSuite() { MsgChannelUnregister(kProtocol, nullptr); }

    // The server's whole answer: its key packet, then every sample message enciphered.
    static Bytes IServerStream(Harness* h)
    {
        // The key reply has to lead, because the client can decipher nothing before it has read
        // it.
        Bytes stream = h->peer.KeyReply();
        for (const Sample& s : IServerSamples())
            EXPECT_TRUE(h->peer.Send(s.id, s.values, &stream)) << s.id;
        return stream;
    }

    // A failed ASSERT here leaves only this helper, not the test that called it, hence the where
    // text that names the failing run.
    static void IExpectSamples(const Harness& h, const char* where)
    {
        const std::vector<Sample> samples = IServerSamples();
        ASSERT_EQ(h.got.size(), samples.size()) << where;
        for (size_t k = 0; k < samples.size(); ++k)
        {
            const Unpacked want = IUnpack(*Find(s_toClient, samples[k].id), samples[k].values);
            ASSERT_LE(want.bytes.size(), h.got[k].bytes.size());
            for (size_t b = 0; b < want.bytes.size(); ++b)
            {
                // Bytes the decoder does not define may hold anything, so they are passed over.
                if (!want.known[b])
                    continue;
                ASSERT_EQ(h.got[k].bytes[b], want.bytes[b])
                    << where << ", message " << k << ", byte " << b;
            }
        }
    }
};

TEST_F(MsgConnTest, DecodesTheSamplesSplitAtEveryByte)
{
    Bytes stream;
    {
        Harness h;
        stream = IServerStream(&h);
        ASSERT_EQ(h.Receive(stream), 1);
        // Code 0 is the one notice of an agreed key; the messages that follow add none.
        EXPECT_EQ(h.notices, std::vector<unsigned>{0});
        IExpectSamples(h, "whole");
    }
    // Both ends are included, so the first and the last round also cover an empty read.
    for (size_t cut = 0; cut <= stream.size(); ++cut)
    {
        Harness h;
        ASSERT_EQ(IServerStream(&h), stream); // same seeds, same bytes
        ASSERT_EQ(h.Receive(stream, 0, cut), 1) << cut;
        ASSERT_EQ(h.Receive(stream, cut), 1) << cut;
        IExpectSamples(h, ("cut at " + std::to_string(cut)).c_str());
    }
    Harness h;
    IServerStream(&h);
    // Every packet, id and field is cut at each of its bytes in a single connection.
    for (size_t at = 0; at < stream.size(); ++at)
        ASSERT_EQ(h.Receive(stream, at, at + 1), 1) << at;
    IExpectSamples(h, "byte by byte");
}

TEST_F(MsgConnTest, HandshakeSplitOverThreeReadsSucceeds)
{
    Harness h;
    const Bytes reply = h.peer.KeyReply();
    // Two bytes of header and twenty of key. The reads below stop after 1 byte, inside the header,
    // and after 9, inside the key; the mode may change only with the last part.
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(h.Receive(reply, 0, 1), 1);
    EXPECT_EQ(h.Receive(reply, 1, 9), 1);
    EXPECT_EQ(MsgConnGetMode(h.mc), (unsigned)MSGCONN_MODE_HANDSHAKE);
    EXPECT_EQ(h.Receive(reply, 9), 1);
    EXPECT_EQ(MsgConnGetMode(h.mc), (unsigned)MSGCONN_MODE_ENCRYPTED);
    EXPECT_EQ(h.notices, std::vector<unsigned>{0});
}

TEST_F(MsgConnTest, SendsEveryFieldKindToTheServer)
{
    Harness h;
    // Before the key nothing goes out and nothing fails.
    const Unpacked early = IUnpack(s_toServer[0], {W(1), W(2), T(u"x"), B({})});
    // The message is dropped rather than kept for later: the count of received messages further
    // down does not include it.
    MsgConnSend(h.mc, (unsigned)early.bytes.size(), early.bytes.data());
    EXPECT_TRUE(h.fromClient.empty());
    ASSERT_TRUE(h.Connect());

    // Full and empty contents take turns, and three arrays of 500, 499 and 500 bytes follow one
    // another, so the stream grows well past a single message.
    const std::vector<Sample> sent = {
        {7, {W(0xCAFEF00D), W(0x7F), T(u"Ardent Vale"), B({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})}},
        {8, {W(2), W(11), B({1, 2, 3}), W(12), B({4, 5, 6})}},
        {8, {W(0)}},
        {9, {B(Bytes(500, 0x5A))}},
        {9, {B(Bytes(499, 0x3C))}},
        {9, {B(Bytes(500, 0x77))}},
        {7, {W(0), W(0), T(u""), B({})}},
    };
    for (const Sample& s : sent)
    {
        const Unpacked u = IUnpack(*Find(s_toServer, s.id), s.values);
        // The size must be that of the full unpacked form, with room for unused group items.
        // Message 8 with no items is still 4 + 4 + 3 * 7 = 29 bytes.
        MsgConnSend(h.mc, (unsigned)u.bytes.size(), u.bytes.data());
    }
    // The same message as argument words.
    const char16_t name[] = u"Args";
    const uint32_t elements[2] = {5, 6};
    // One word per field after the id: numbers stand directly, strings and arrays are pointers,
    // and an array has its element count before it.
    const uintptr_t args7[] = {7, 1, 2, (uintptr_t)name, 2, (uintptr_t)elements};
    MsgConnSendArgs(h.mc, args7, 6);
    const uint8_t b1[3] = {7, 8, 9};
    // After the group count, here 1, the fields of each item follow inline, with a pointer for the
    // block of bytes.
    const uintptr_t args8[] = {8, 1, 42, (uintptr_t)b1};
    MsgConnSendArgs(h.mc, args8, 4);
    // Pushes out whatever is still buffered; the peer must have the whole stream before its
    // messages are counted.
    MsgConnFlush(h.mc);

    h.peer.Input(h.fromClient.data(), h.fromClient.size());
    ASSERT_EQ(h.peer.GetState(), Peer::State::Encrypted);
    const std::vector<Message>& got = h.peer.Received();
    // The two extra ones are those sent as argument words, found at indexes 7 and 8.
    ASSERT_EQ(got.size(), sent.size() + 2);
    for (size_t k = 0; k < sent.size(); ++k)
    {
        ASSERT_EQ(got[k].id, sent[k].id);
        ASSERT_EQ(got[k].values.size(), sent[k].values.size()) << k;
        for (size_t v = 0; v < sent[k].values.size(); ++v)
        {
            EXPECT_EQ(got[k].values[v].words, sent[k].values[v].words) << k << "/" << v;
            EXPECT_EQ(got[k].values[v].bytes, sent[k].values[v].bytes) << k << "/" << v;
            EXPECT_EQ(got[k].values[v].text, sent[k].values[v].text) << k << "/" << v;
        }
    }
    EXPECT_EQ(got[7].values[2].text, u"Args");
    EXPECT_EQ(got[7].values[3].bytes, (Bytes{5, 0, 0, 0, 6, 0, 0, 0}));
    EXPECT_EQ(got[8].values[2].bytes, (Bytes{7, 8, 9}));
}

TEST_F(MsgConnTest, QueueFlushesItsPendingConnections)
{
    Harness h;
    ASSERT_TRUE(h.Connect());
    MsgQueue* queue = MsgQueueCreate(16);
    // An infinite wait means that no connection has anything pending.
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushWait(queue)));
    MsgConnSetQueue(h.mc, queue);
    const Unpacked u = IUnpack(s_toServer[2], {B({1, 2, 3})});
    MsgConnSend(h.mc, (unsigned)u.bytes.size(), u.bytes.data());
    EXPECT_TRUE(h.fromClient.empty());
    // A negative wait means the flush is already due, as it is for the first message sent through
    // the queue.
    EXPECT_LT(MsgQueueGetFlushWait(queue), 0.0f);
    MsgQueueFlush(queue);
    EXPECT_FALSE(h.fromClient.empty());
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushWait(queue)));
    MsgConnSend(h.mc, (unsigned)u.bytes.size(), u.bytes.data());
    // Soon after a flush the next one has to wait, at most the 16 milliseconds given to
    // MsgQueueCreate, expressed here in seconds.
    const float wait = MsgQueueGetFlushWait(queue);
    EXPECT_GT(wait, 0.0f);
    EXPECT_LE(wait, 0.016f);
    MsgQueueDestroy(queue);
    MsgConnSetQueue(h.mc, nullptr);
    h.peer.Input(h.fromClient.data(), h.fromClient.size());
    // Only the first message arrives; the second was still pending when the queue was destroyed
    // and never reached fromClient.
    EXPECT_EQ(h.peer.Received().size(), 1u);
}

struct HostileCase
{
    const char* name;
    Bytes plain; // stream bytes after the key, enciphered by the server
    unsigned error;
};

TEST_F(MsgConnTest, HostileStreamsFailTheConnectionWithoutDispatching)
{
    // Numbers are least significant byte first, so {1, 0x80} is id 0x8001, which must not be taken
    // for id 1. A String(32) holds at most 31 characters because of its terminator, so a length of
    // 32 is already out of range. The limits of 10 array elements, 4 group items and 6 elements
    // inside a group are each exceeded by one.
    const HostileCase cases[] = {
        {"unknown id", {6, 0}, MSGCONN_ERROR_UNKNOWN_ID},
        {"id with bit 15", {1, 0x80, 0, 0, 0, 0}, MSGCONN_ERROR_UNKNOWN_ID},
        {"id past the table", {0xFF, 0x7F}, MSGCONN_ERROR_UNKNOWN_ID},
        {"string length equal to the capacity", {2, 0, 32, 0}, MSGCONN_ERROR_RANGE},
        {"string length 0xFFFF", {2, 0, 0xFF, 0xFF}, MSGCONN_ERROR_RANGE},
        {"array count above its maximum", {2, 0, 0, 0, 1, 2, 3, 4, 5, 11, 0}, MSGCONN_ERROR_RANGE},
        {"group count above its maximum", {3, 0, 1, 0, 0, 0, 5}, MSGCONN_ERROR_RANGE},
        {"array in a group above its maximum", {3, 0, 1, 0, 0, 0, 1, 7, 0, 0, 7, 0},
         MSGCONN_ERROR_RANGE},
        {"handler refuses", {4, 0}, MSGCONN_ERROR_HANDLER},
    };
    for (const HostileCase& c : cases)
    {
        Harness h;
        // In this case message 4 is itself the one that fails, so no good message goes before it
        // and nothing may be delivered.
        const bool refusing = c.error == MSGCONN_ERROR_HANDLER;
        h.refuseMessage4 = refusing;
        ASSERT_TRUE(h.Connect()) << c.name;
        // A good message first: it is delivered; the bad one after it is not.
        Bytes stream;
        if (!refusing)
            h.peer.Send(4, {}, &stream);
        h.peer.SendRaw(c.plain, &stream);
        EXPECT_EQ(h.Receive(stream), 0) << c.name;
        EXPECT_EQ(MsgConnGetError(h.mc), c.error) << c.name;
        EXPECT_EQ(h.got.size(), refusing ? 0u : 1u) << c.name;
        // Later input is refused at once.
        Bytes more;
        // The message is valid in itself; it is refused because the error stays with the
        // connection.
        h.peer.Send(4, {}, &more);
        EXPECT_EQ(h.Receive(more), 0) << c.name;
    }
}

TEST_F(MsgConnTest, MessageCutMidFieldWaitsAndDispatchesNothing)
{
    Harness h;
    ASSERT_TRUE(h.Connect());
    Bytes plain;
    ASSERT_TRUE(Encode(s_toClient[1], {T(u"abc"), B({1, 2, 3, 4, 5}), B({})}, &plain));
    // Takes away the empty array's count and the end of the five-byte block, so the message stops
    // inside a field.
    plain.resize(plain.size() - 3);
    Bytes stream;
    h.peer.SendRaw(plain, &stream);
    // An unfinished message is no error: the read succeeds and the rest is awaited.
    EXPECT_EQ(h.Receive(stream), 1);
    EXPECT_TRUE(h.got.empty());
    MsgConnDestroy(h.mc, false, 0); // the owner drops it with a message half read
    // Gives the Harness destructor a live connection to destroy in place of the one just dropped.
    h.mc = MsgConnCreate(nullptr, kProtocol, Harness::INotify, 0, nullptr, 0, nullptr);
}

// reply is sent as it stands, not enciphered; notices are the codes the owner should be told
// before the connection drops.
struct HandshakeCase
{
    const char* name;
    Bytes reply;
    std::vector<unsigned> notices;
};

TEST_F(MsgConnTest, BadHandshakePacketsDropTheConnection)
{
    // The second byte is the total length, so these keys are one byte under and one over the valid
    // 22. resize fills the rest with 7.
    Bytes key21 = {1, 21};
    key21.resize(21, 7);
    Bytes key23 = {1, 23};
    key23.resize(23, 7);
    // A refusal, type 2, carries a 4-byte code that is passed to the owner: 0x2A gives notice 42.
    // Bytes after the code are ignored, but with only three code bytes no notice is given. Lengths
    // 0 and 1 are smaller than the header itself.
    const HandshakeCase cases[] = {
        {"server key of 21 bytes", key21, {}},
        {"server key of 23 bytes", key23, {}},
        {"type 3", {3, 2}, {}},
        {"client key packet from the server", {0, 2}, {}},
        {"length 0", {1, 0}, {}},
        {"length 1", {2, 1}, {}},
        {"refusal", {2, 6, 0x2A, 0, 0, 0}, {42}},
        {"refusal with extra bytes", {2, 8, 7, 0, 0, 0, 1, 1}, {7}},
        {"short refusal", {2, 5, 1, 0, 0}, {}},
    };
    for (const HandshakeCase& c : cases)
    {
        Harness h;
        EXPECT_EQ(h.Receive(c.reply), 0) << c.name;
        EXPECT_EQ(MsgConnGetMode(h.mc), (unsigned)MSGCONN_MODE_HANDSHAKE) << c.name;
        EXPECT_EQ(h.notices, c.notices) << c.name;
        EXPECT_EQ(MsgConnGetError(h.mc), (unsigned)MSGCONN_ERROR_HANDSHAKE) << c.name;
    }
    // An owner that refuses the agreed key drops the connection too.
    Harness h;
    // INotify now answers 0 to the notice of the agreed key, so even a correct reply ends in a
    // failed read.
    h.refuseNotice = true;
    EXPECT_EQ(h.Receive(h.peer.KeyReply()), 0);
}

TEST_F(MsgConnTest, ServerKeyFollowedByStreamSwitchesInsideTheBlock)
{
    Harness h;
    // Plain key packet and enciphered messages arrive in one read, so the bytes after the key must
    // be deciphered from exactly the right place.
    Bytes stream = h.peer.KeyReply();
    h.peer.Send(4, {}, &stream);
    h.peer.Send(1, {W(1), WS({2, 3, 4}), W(5), W(6)}, &stream);
    EXPECT_EQ(h.Receive(stream), 1);
    ASSERT_EQ(h.got.size(), 2u);
    EXPECT_EQ(h.got[1].id, 1u);
}

TEST_F(MsgConnTest, RefusedHandlerIsLogged)
{
    // Created before the refusal so that the entry is caught; the text looked for names the id of
    // the refused message.
    LogQueue* log = LogQueueCreate(0);
    Harness h;
    h.refuseMessage4 = true;
    ASSERT_TRUE(h.Connect());
    Bytes stream;
    h.peer.Send(4, {}, &stream);
    EXPECT_EQ(h.Receive(stream), 0);
    EXPECT_TRUE(ReadLogUntil(log, u"DispatchStream - msgId = {4}"));
    LogQueueDestroy(log);
}

// Passes four bytes more than message 9 takes unpacked: 4 + 4 + 500 = 508 is right and 512 is
// given.
void ISendWrongSize()
{
    Harness h;
    h.Connect();
    const Unpacked u = IUnpack(s_toServer[2], {B({1})});
    MsgConnSend(h.mc, (unsigned)u.bytes.size() + 4, u.bytes.data());
}

// No key reply has been read, so the connection is still in the handshake. Sending at this point
// is quietly dropped, but flushing is an error of the caller.
void IFlushEarly()
{
    Harness h;
    MsgConnFlush(h.mc);
}

void ISendUnknown()
{
    Harness h;
    h.Connect();
    // Id 6 lies below the highest send id, 9, but has no description of its own.
    const uint32_t unknown[2] = {6, 0};
    MsgConnSend(h.mc, sizeof(unknown), unknown);
}

TEST_F(MsgConnTest, MisuseIsAProgrammingError)
{
    EXPECT_ASSERT(ISendWrongSize(), "MsgDefErr: 9");
    EXPECT_ASSERT(IFlushEarly(), "mc->mode == MSGCONN_MODE_ENCRYPTED");
    EXPECT_ASSERT(ISendUnknown(), "sendMsg->count");
}

} // namespace
