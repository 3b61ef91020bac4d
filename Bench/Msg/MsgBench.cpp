// The receive path of a message connection (deciphering and decoding 64 MiB of game traffic in
// the 1460-byte blocks a socket delivers) against OpenSSL's RC4 deciphering the same bytes alone.
#include "Net/Msg/Msg.h"
#include "Tests/Support/Realm/RealmKey.h"
#include "Tests/Support/TestRng.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The least size of the plain stream; the last message is written whole, so the stream may run
// slightly over.
constexpr size_t s_bytes = 64u << 20;
constexpr unsigned kProtocol = 0x70;
constexpr unsigned kBlock = 1460;
// Used twice: mixed into the key that enciphers the traffic, and sent in the handshake reply. The
// two must agree or the connection deciphers to garbage.
const uint8_t s_contribution[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

constexpr uint32_t F(unsigned type, unsigned index, unsigned count)
{
    return MSG_FIELD(type, index, count);
}

// Game-state traffic: movement, turns, chat, item lists and grouped updates.
const uint32_t s_move[] = {30, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_DWORD_2, 2, 0),
                           F(MSG_FIELD_DWORD_1, 2, 0), F(MSG_FIELD_INT, 0, 2)};
// The first word is the message id, followed by the fields. ITraffic writes the id as two bytes
// and then the fields in this order, so a change to a table needs the same change there.
const uint32_t s_turn[] = {31, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_DWORD_1, 2, 0)};
// The text travels as a two-byte character count and two bytes a character.
const uint32_t s_chat[] = {32, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_INT, 0, 1),
                           F(MSG_FIELD_WSTRING, 1, 64)};
// The count takes two bytes and is followed by that many four-byte values, up to 32.
const uint32_t s_items[] = {33, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_VAR_COUNT, 2, 32),
                            F(MSG_FIELD_VAR_DATA, 0, 0)};
// The repeat count takes one byte, and each of up to 16 elements is a four-byte and a two-byte
// value.
const uint32_t s_group[] = {34, F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_STRUCT, 0, 16),
                            F(MSG_FIELD_DWORD, 0, 0), F(MSG_FIELD_INT, 0, 2)};

// Summed from the handled messages and passed to DoNotOptimize, so the handler's work cannot be
// dropped.
uint64_t s_handled;

int IHandle(const void* msg, void*)
{
    s_handled += *(const uint8_t*)msg;
    return 1;
}

// Appends the low bytes of v, least significant first: 30 in two bytes becomes 1E 00. Higher bits
// are cut off, which lets a random 32-bit value fill a shorter field.
void IPut(std::vector<uint8_t>* out, uint32_t v, unsigned bytes)
{
    for (unsigned b = 0; b < bytes; ++b)
        out->push_back((uint8_t)(v >> (8 * b)));
}

// The plain stream, written by hand from the wire rules, and its enciphered form.
struct Traffic
{
    std::vector<uint8_t> cipher;
    std::vector<uint8_t> key;
};

// Built on the first call and shared by both benchmarks, so they decipher identical bytes. Both
// call it before their loops, which keeps the building out of the timing.
const Traffic& ITraffic()
{
    static const Traffic s_traffic = []
    {
        TestRng rng(0xC0FFEE);
        std::vector<uint8_t> plain;
        // The longest message is an item list of 2 + 4 + 2 + 32 * 4 = 136 bytes, so the slack
        // covers the overrun and the vector never reallocates.
        plain.reserve(s_bytes + 1024);
        while (plain.size() < s_bytes)
        {
            // Of 16 picks, 8 are movement, 4 turns, 1 chat, 2 item lists and 1 a grouped update.
            const uint32_t pick = rng.Next() % 16;
            if (pick < 8)
            {
                IPut(&plain, 30, 2);
                for (unsigned w = 0; w < 4; ++w)
                    IPut(&plain, rng.Next(), 4);
                IPut(&plain, rng.Next(), 2);
            }
            else if (pick < 12)
            {
                IPut(&plain, 31, 2);
                IPut(&plain, rng.Next(), 4);
                IPut(&plain, rng.Next(), 4);
            }
            else if (pick < 13)
            {
                IPut(&plain, 32, 2);
                IPut(&plain, rng.Next(), 4);
                IPut(&plain, rng.Next(), 1);
                // 0 to 63 characters, below the table's limit of 64; empty texts occur too.
                const unsigned chars = rng.Next() % 64;
                IPut(&plain, chars, 2);
                for (unsigned c = 0; c < chars; ++c)
                    IPut(&plain, 'a' + rng.Next() % 26, 2);
            }
            else if (pick < 15)
            {
                IPut(&plain, 33, 2);
                IPut(&plain, rng.Next(), 4);
                // 0 to 32 inclusive, so both the empty and the full list occur.
                const unsigned n = rng.Next() % 33;
                IPut(&plain, n, 2);
                for (unsigned k = 0; k < n; ++k)
                    IPut(&plain, rng.Next(), 4);
            }
            else
            {
                IPut(&plain, 34, 2);
                IPut(&plain, rng.Next(), 4);
                // 0 to 16 inclusive, the most the table allows.
                const unsigned n = rng.Next() % 17;
                IPut(&plain, n, 1);
                for (unsigned k = 0; k < n; ++k)
                {
                    IPut(&plain, rng.Next(), 4);
                    IPut(&plain, rng.Next(), 2);
                }
            }
        }
        Traffic t;
        // A connection without key-agreement parameters keeps zero key material, so the
        // connection key is the server's contribution.
        t.key = Realm::MixKey(std::vector<uint8_t>(s_contribution, s_contribution + 20));
        RC4_KEY rc4;
        RC4_set_key(&rc4, 20, t.key.data());
        t.cipher.resize(plain.size());
        // The whole stream is enciphered in one run of the key stream, so a receiver has to start
        // from a fresh key and take the bytes in order.
        RC4(&rc4, plain.size(), plain.data(), t.cipher.data());
        return t;
    }();
    return s_traffic;
}

// The library may call a benchmark function several times while it settles on an iteration count,
// so the flag keeps the protocol from being registered again. The final 5 is the number of rows in
// recv.
void IRegister()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static const MsgRecvDesc recv[] = {MsgRecvRow(s_move, IHandle), MsgRecvRow(s_turn, IHandle),
                                       MsgRecvRow(s_chat, IHandle), MsgRecvRow(s_items, IHandle),
                                       MsgRecvRow(s_group, IHandle)};
    MsgChannelRegister(kProtocol, nullptr, nullptr, 0, recv, 5);
}

void BM_MsgReceiveOurs(benchmark::State& state)
{
    IRegister();
    const Traffic& traffic = ITraffic();
    for (auto _ : state)
    {
        // Each iteration needs a new connection, because the cipher state moves on with every byte
        // and the traffic starts at the beginning of the key stream.
        MsgConn* mc = MsgConnCreate(nullptr, kProtocol, nullptr, 0, nullptr, 20, s_contribution);
        // Two leading bytes and the 20 of the contribution make up the 22 that the second byte
        // gives. This goes in before any traffic, as the key depends on it.
        uint8_t reply[22] = {1, 22};
        memcpy(reply + 2, s_contribution, 20);
        if (!MsgConnReceive(mc, reply, sizeof(reply), nullptr))
            state.SkipWithError("handshake failed");
        const uint8_t* data = traffic.cipher.data();
        const size_t total = traffic.cipher.size();
        // Blocks are cut without regard to messages, so a message can begin in one block and end
        // in the next, and the connection has to carry the rest over.
        for (size_t at = 0; at < total; at += kBlock)
        {
            const unsigned take = (unsigned)std::min<size_t>(kBlock, total - at);
            if (!MsgConnReceive(mc, data + at, take, nullptr))
            {
                state.SkipWithError("decode failed");
                break;
            }
        }
        MsgConnDestroy(mc, false, 0);
    }
    benchmark::DoNotOptimize(s_handled);
    // Counts the traffic alone, without the 22 bytes of the handshake, so the rate compares
    // directly with the other side's.
    state.SetBytesProcessed((int64_t)(state.iterations() * traffic.cipher.size()));
}

void BM_MsgReceiveTheirs(benchmark::State& state)
{
    const Traffic& traffic = ITraffic();
    std::vector<uint8_t> out(kBlock);
    for (auto _ : state)
    {
        RC4_KEY key;
        // The key is set again each iteration for the same reason as the new connection on our
        // side; within an iteration its state carries over from block to block.
        RC4_set_key(&key, 20, traffic.key.data());
        const size_t total = traffic.cipher.size();
        for (size_t at = 0; at < total; at += kBlock)
        {
            const size_t take = std::min<size_t>(kBlock, total - at);
            // Every block overwrites the same small buffer, so the deciphered stream is never kept
            // as a whole.
            RC4(&key, take, traffic.cipher.data() + at, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * traffic.cipher.size()));
}

} // namespace

BENCHMARK(BM_MsgReceiveOurs)->Name("MsgReceive/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgReceiveTheirs)->Name("MsgReceive/theirs")->Unit(benchmark::kMillisecond);
