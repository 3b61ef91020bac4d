// The decoder's two ways of reading a message: whole in one block (leading words copied as one
// run) and resumed across blocks. The same stream delivered in one block and byte by byte gives
// the same unpacked messages, laid out as the rules of the unpacked form say.
#include "Base/Crypt/Cpt.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/Realm/RealmKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr unsigned kDecodeProtocol = 0x6C;
const uint8_t s_decodeContribution[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

constexpr uint32_t Field(unsigned type, unsigned index, unsigned count)
{
    return MSG_FIELD(type, index, count);
}

// Leading words of every kind, 4-byte integers among them, then a field that ends the run.
const uint32_t s_leadingWords[] = {1,
                            Field(MSG_FIELD_DWORD, 0, 0),
                            Field(MSG_FIELD_DWORD_2, 2, 0),
                            Field(MSG_FIELD_INT, 0, 4),
                            Field(MSG_FIELD_DWORD_3, 2, 0),
                            Field(MSG_FIELD_INT_PRIVATE, 0, 4),
                            Field(MSG_FIELD_DWORD_1, 2, 0),
                            Field(MSG_FIELD_INT, 0, 3),
                            Field(MSG_FIELD_DWORD, 0, 0)};
// Nothing but words: the run is the whole message.
const uint32_t s_onlyWords[] = {2, Field(MSG_FIELD_DWORD, 0, 0), Field(MSG_FIELD_INT, 0, 4)};
// No leading run; a group whose count of 0 ends the message.
const uint32_t s_groupFirst[] = {3, Field(MSG_FIELD_INT, 0, 2), Field(MSG_FIELD_STRUCT, 0, 3),
                            Field(MSG_FIELD_DWORD, 0, 0), Field(MSG_FIELD_WSTRING, 1, 4)};
// A run, then an array.
const uint32_t s_wordsThenArray[] = {4, Field(MSG_FIELD_DWORD, 0, 0), Field(MSG_FIELD_VAR_COUNT, 1, 5),
                            Field(MSG_FIELD_VAR_DATA, 0, 0), Field(MSG_FIELD_BYTES, 0, 3)};

struct DecodedMessages
{
    std::vector<Bytes> messages;
};

// The unpacked size of each row, read back from the message id.
size_t IUnpackedBytesOf(uint32_t id)
{
    switch (id)
    {
    case 1:
        return 4 + 4 + 8 + 4 + 12 + 4 + 4 + 4 + 4;
    case 2:
        return 12;
    case 3:
        return 4 + 4 + 4 + 3 * (4 + 8);
    default:
        return 4 + 4 + 4 + 10 + 3;
    }
}

int IHandleDecoded(const void* msg, void* context)
{
    uint32_t id;
    std::memcpy(&id, msg, 4);
    const uint8_t* bytes = (const uint8_t*)msg;
    ((DecodedMessages*)context)->messages.emplace_back(bytes, bytes + IUnpackedBytesOf(id));
    return 1;
}

void IPutLe(Bytes* out, uint32_t v, unsigned bytes)
{
    for (unsigned b = 0; b < bytes; ++b)
        out->push_back((uint8_t)(v >> (8 * b)));
}

// Receives the enciphered stream in blocks of the given size (0: one block).
std::vector<Bytes> IReceiveInBlocks(const Bytes& cipher, size_t block)
{
    DecodedMessages got;
    MsgConn* mc = MsgConnCreate(nullptr, kDecodeProtocol, nullptr, 0, nullptr, 20, s_decodeContribution);
    uint8_t reply[22] = {1, 22};
    std::memcpy(reply + 2, s_decodeContribution, 20);
    EXPECT_EQ(MsgConnReceive(mc, reply, sizeof(reply), &got), 1);
    if (!block)
        block = cipher.size();
    for (size_t at = 0; at < cipher.size(); at += block)
    {
        const size_t take = cipher.size() - at < block ? cipher.size() - at : block;
        EXPECT_EQ(MsgConnReceive(mc, cipher.data() + at, (unsigned)take, &got), 1) << at;
    }
    MsgConnDestroy(mc, false, 0);
    return got.messages;
}

} // namespace

TEST(MsgDecode, WholeAndResumedMessagesUnpackTheSame)
{
    static const MsgRecvDesc recv[] = {MsgRecvRow(s_leadingWords, IHandleDecoded), MsgRecvRow(s_onlyWords, IHandleDecoded),
                                       MsgRecvRow(s_groupFirst, IHandleDecoded), MsgRecvRow(s_wordsThenArray, IHandleDecoded)};
    MsgChannelRegister(kDecodeProtocol, nullptr, nullptr, 0, recv, 4);

    Bytes plain;
    // Row 1: words 0x11.. in order, then a 3-byte integer and a last word.
    IPutLe(&plain, 1, 2);
    for (uint32_t w = 0; w < 9; ++w)
        IPutLe(&plain, 0x11111111u * (w + 1), 4);
    IPutLe(&plain, 0xABCDEF, 3);
    IPutLe(&plain, 0xFEEDFACE, 4);
    // Row 2.
    IPutLe(&plain, 2, 2);
    IPutLe(&plain, 7, 4);
    IPutLe(&plain, 0x80000001, 4);
    // Row 3: two group entries, then a group of 0 entries.
    IPutLe(&plain, 3, 2);
    IPutLe(&plain, 0xBEEF, 2);
    IPutLe(&plain, 2, 1);
    IPutLe(&plain, 0x01020304, 4);
    IPutLe(&plain, 2, 2);
    IPutLe(&plain, 'h', 2);
    IPutLe(&plain, 'i', 2);
    IPutLe(&plain, 0x05060708, 4);
    IPutLe(&plain, 0, 2);
    IPutLe(&plain, 3, 2);
    IPutLe(&plain, 1, 2);
    IPutLe(&plain, 0, 1);
    // Row 4: an array of 3 two-byte entries, then 3 bytes.
    IPutLe(&plain, 4, 2);
    IPutLe(&plain, 42, 4);
    IPutLe(&plain, 3, 2);
    for (unsigned k = 0; k < 6; ++k)
        IPutLe(&plain, 0xA0 + k, 1);
    IPutLe(&plain, 0x332211, 3);

    const std::vector<uint8_t> key =
        Realm::MixKey(std::vector<uint8_t>(s_decodeContribution, s_decodeContribution + 20));
    CptRc4 rc4;
    CptRc4Init(&rc4, key.data(), (unsigned)key.size());
    Bytes cipher(plain.size());
    CptRc4Process(&rc4, cipher.data(), plain.data(), plain.size());

    const std::vector<Bytes> whole = IReceiveInBlocks(cipher, 0);
    ASSERT_EQ(whole.size(), 5u);
    for (size_t block : {1u, 3u, 7u})
        EXPECT_EQ(IReceiveInBlocks(cipher, block), whole) << "blocks of " << block;

    // The unpacked form by hand: ids and words as 32-bit values, the 3-byte integer widened.
    Bytes want;
    IPutLe(&want, 1, 4);
    for (uint32_t w = 0; w < 9; ++w)
        IPutLe(&want, 0x11111111u * (w + 1), 4);
    IPutLe(&want, 0xABCDEF, 4);
    IPutLe(&want, 0xFEEDFACE, 4);
    EXPECT_EQ(whole[0], want);
    want.clear();
    IPutLe(&want, 2, 4);
    IPutLe(&want, 7, 4);
    IPutLe(&want, 0x80000001, 4);
    EXPECT_EQ(whole[1], want);
    // Group entries: a word and a string of 4 characters' room (8 bytes) each.
    EXPECT_EQ(std::memcmp(whole[2].data(), "\x03\0\0\0\xEF\xBE\0\0\x02\0\0\0\x04\x03\x02\x01h\0i\0\0\0", 22), 0);
    EXPECT_EQ(std::memcmp(whole[2].data() + 24, "\x08\x07\x06\x05\0\0", 6), 0);
    EXPECT_EQ(whole[3][8], 0u); // the group count of the message that ends with it
    EXPECT_EQ(std::memcmp(whole[4].data(), "\x04\0\0\0\x2A\0\0\0\x03\0\0\0\xA0\xA1\xA2\xA3\xA4\xA5", 18), 0);
    EXPECT_EQ(std::memcmp(whole[4].data() + 22, "\x11\x22\x33", 3), 0);

    MsgChannelUnregister(kDecodeProtocol, nullptr);
}
