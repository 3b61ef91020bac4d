// Message descriptions: validation, unpacked sizes and the channel registry.
#include "Net/Msg/Msg.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// For strings and arrays the index is the base-2 logarithm of the element size: 1 means 2-byte
// units and 2 means 4-byte words.
constexpr uint32_t FieldWord(unsigned type, unsigned index, unsigned count)
{
    return MSG_FIELD(type, index, count);
}

// The first entry of cmds is the message id, which takes 4 bytes of the unpacked size; the rest
// are field words. limit is the most bytes one field may take.
struct SizeCase
{
    const char* name;
    std::vector<uint32_t> cmds;
    unsigned limit;
    unsigned size;
};

TEST(MsgFieldsGetSize, SizesFollowTheUnpackedForm)
{
    // A group reserves one entry more than its count: 11 pairs of 4-byte integers give 4 for the
    // id, 4 for the group's count and 12 * 8 = 96, so 104. A 3-byte integer widens to 4, while
    // blocks keep their exact length, 4 + 20 + 7 = 31. An array takes its full capacity behind a
    // 4-byte count.
    const SizeCase cases[] = {
        {"id only", {7}, 512, 4},
        {"string of 256", {1, FieldWord(MSG_FIELD_WSTRING, 1, 256)}, 4096, 516},
        {"group of 11 pairs",
         {1, FieldWord(MSG_FIELD_STRUCT, 0, 11), FieldWord(MSG_FIELD_INT, 0, 1), FieldWord(MSG_FIELD_INT, 0, 1)},
         512,
         104},
        {"words", {1, FieldWord(0, 0, 0), FieldWord(1, 2, 0), FieldWord(2, 2, 0), FieldWord(3, 2, 0)}, 512, 4 + 4 + 4 + 8 + 12},
        {"ints and private ints", {1, FieldWord(4, 0, 3), FieldWord(8, 0, 4)}, 512, 12},
        {"blocks", {1, FieldWord(5, 0, 20), FieldWord(9, 0, 7)}, 512, 31},
        {"array of 16-bit units", {1, FieldWord(11, 1, 100), FieldWord(6, 0, 0)}, 512, 4 + 4 + 200},
        {"private array of words", {1, FieldWord(11, 2, 3), FieldWord(10, 0, 0)}, 512, 4 + 4 + 12},
        {"group with an array",
         {1, FieldWord(0, 0, 0), FieldWord(12, 0, 2), FieldWord(11, 0, 5), FieldWord(6, 0, 0)},
         512,
         4 + 4 + 4 + 3 * (4 + 5)},
        {"largest received string", {1, FieldWord(7, 1, 2048)}, 4096, 4100},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(MsgFieldsGetSize(c.cmds.data(), (unsigned)c.cmds.size(), c.limit), c.size)
            << c.name;
}

// assertion is the text of the condition that has to fail, so a row tests one particular rule and
// not just that something stopped it.
struct BadCase
{
    const char* name;
    std::vector<uint32_t> cmds;
    unsigned limit;
    const char* assertion;
};

using MsgFieldsDeathTest = ::testing::Test;

TEST(MsgFieldsDeathTest, BadDescriptionsAreProgrammingErrors)
{
    // Several rows sit just past a bound: 258 characters exceed 512 / 2 = 256, and 129 four-byte
    // units are 516 bytes against 512. A count has to be followed directly by its array, so
    // another count, a word or the end of the message fail on the same condition. The last row has
    // an allowed group count, but 128 entries of 64 bytes already fill 8192 before the id is
    // added.
    const BadCase cases[] = {
        {"odd string capacity", {1, FieldWord(7, 1, 255)}, 4096,
         "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))"},
        {"string of bytes", {1, FieldWord(7, 0, 16)}, 4096,
         "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)"},
        {"string over half the limit", {1, FieldWord(7, 1, 258)}, 512,
         "strChars && (strChars <= maxFieldBytes / 2)"},
        {"int of 5 bytes", {1, FieldWord(4, 0, 5)}, 512, "cmdBytes <= sizeof(dword)"},
        {"int of 0 bytes", {1, FieldWord(8, 0, 0)}, 512, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"block over the limit", {1, FieldWord(5, 0, 513)}, 512, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"sent array over 512 bytes", {1, FieldWord(11, 2, 129), FieldWord(6, 0, 0)}, 512,
         "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {"count after count", {1, FieldWord(11, 0, 4), FieldWord(11, 0, 4), FieldWord(6, 0, 0)}, 512,
         "!lastFieldMaxVarBytes"},
        {"count at the end", {1, FieldWord(11, 0, 4)}, 512, "!lastFieldMaxVarBytes"},
        {"count before a word", {1, FieldWord(11, 0, 4), FieldWord(0, 0, 0)}, 512, "!lastFieldMaxVarBytes"},
        {"data without count", {1, FieldWord(6, 0, 0)}, 512,
         "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)"},
        {"two groups", {1, FieldWord(12, 0, 2), FieldWord(0, 0, 0), FieldWord(12, 0, 2), FieldWord(0, 0, 0)}, 512,
         "!structCmdStartBytes"},
        {"group of 129", {1, FieldWord(12, 0, 129), FieldWord(0, 0, 0)}, 512,
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {"empty group", {1, FieldWord(0, 0, 0), FieldWord(12, 0, 3)}, 512, "structItemBytes"},
        {"type 13", {1, FieldWord(13, 0, 0)}, 512, "No valid case for switch variable 'cmds[i]'"},
        {"over 8192 bytes", {1, FieldWord(12, 0, 128), FieldWord(5, 0, 64)}, 512, "bytes <= MSG_MAX_BUFFER_SIZE"},
    };
    for (const BadCase& c : cases)
        EXPECT_ASSERT(MsgFieldsGetSize(c.cmds.data(), (unsigned)c.cmds.size(), c.limit), c.assertion)
            << c.name;
}

// Registration refuses a row without a handler, and no message is delivered in these tests, so the
// handler only has to exist.
int IAccept(const void*, void*)
{
    return 1;
}

// Without an owner the receiving side (true) gets 4096 and the sending side 512; with an owner it
// is the other way round. Protocol 0x83 gets 4096 even for sending without an owner.
TEST(MsgChannel, FieldLimitsDependOnDirectionOwnerAndProtocol)
{
    int owner;
    EXPECT_EQ(MsgChannelFieldLimit(0, nullptr, true), 4096u);
    EXPECT_EQ(MsgChannelFieldLimit(3, nullptr, false), 512u);
    EXPECT_EQ(MsgChannelFieldLimit(3, &owner, true), 512u);
    EXPECT_EQ(MsgChannelFieldLimit(3, &owner, false), 4096u);
    EXPECT_EQ(MsgChannelFieldLimit(0x83, nullptr, false), 4096u);
}

// Unpacked, these four take 8, 132, 4 and 104 bytes. Their ids leave gaps at 11, 13 and 15 to 19
// for the lookups below.
const uint32_t s_msg10[] = {10, FieldWord(0, 0, 0)};
const uint32_t s_msg12[] = {12, FieldWord(7, 1, 64)};
const uint32_t s_msg14[] = {14};
const uint32_t s_msg20[] = {20, FieldWord(5, 0, 100)};

TEST(MsgChannel, TablesAreIndexedByIdWithEmptyRows)
{
    const MsgRecvDesc recv[] = {MsgRecvRow(s_msg10, IAccept), MsgRecvRow(s_msg14, IAccept),
                                MsgRecvRow(s_msg12, IAccept)};
    MsgChannelRegister(0x51, nullptr, nullptr, 0, recv, 3);
    // A second module adds its own ids to the same channel.
    const MsgRecvDesc more[] = {MsgRecvRow(s_msg20, IAccept)};
    const MsgSendDesc send[] = {MsgSendRow(s_msg10)};
    MsgChannelRegister(0x51, nullptr, send, 1, more, 1);

    unsigned maxRecv = 0;
    MsgChannel* channel = MsgChannelAcquire(0x51, nullptr, &maxRecv);
    ASSERT_TRUE(channel);
    // The largest received message over both registrations is 12, with its id and 64 characters of
    // 2 bytes.
    EXPECT_EQ(maxRecv, 4u + 128u);
    // Gaps inside the table and ids past its end both give null, so a caller needs no range check
    // before looking up a received id.
    for (unsigned id : {9u, 11u, 13u, 15u, 19u, 21u, 400u})
        EXPECT_EQ(MsgChannelGetRecvMsg(channel, id), nullptr) << id;
    for (unsigned id : {10u, 12u, 14u, 20u})
    {
        const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->cmds[0], id);
    }
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 10)->count, 2u);
    // The earlier 132 has to be overwritten: a protocol without a channel reports size 0.
    EXPECT_EQ(MsgChannelAcquire(0x52, nullptr, &maxRecv), nullptr);
    EXPECT_EQ(maxRecv, 0u);

    // Unregistering leaves the channel to the connection that holds it.
    MsgChannelUnregister(0x51, nullptr);
    EXPECT_EQ(MsgChannelAcquire(0x51, nullptr, nullptr), nullptr);
    // The reference taken above keeps the tables alive until the release, although new lookups no
    // longer find the channel.
    EXPECT_TRUE(MsgChannelGetRecvMsg(channel, 12));
    MsgChannelRelease(channel);
}

// Each check uses a protocol number of its own, so a channel left behind by one can't change the
// result of the next.
TEST(MsgChannelDeathTest, RegistrationMistakesAreProgrammingErrors)
{
    const MsgRecvDesc recv[] = {MsgRecvRow(s_msg10, IAccept)};
    EXPECT_ASSERT(
        {
            MsgChannelRegister(0x53, nullptr, nullptr, 0, recv, 1);
            MsgChannelRegister(0x53, nullptr, nullptr, 0, recv, 1);
        },
        "!dst->count");
    const MsgRecvDesc noHandler[] = {{s_msg10, 2, nullptr}};
    EXPECT_ASSERT(MsgChannelRegister(0x54, nullptr, nullptr, 0, noHandler, 1), "src->dispatch");
    // Message 12 is not registered yet, so the duplicate check can't be what fires. Rows may be
    // added only while the reference count is 1, and the acquire raises it.
    EXPECT_ASSERT(
        {
            MsgChannelRegister(0x55, nullptr, nullptr, 0, recv, 1);
            MsgChannel* held = MsgChannelAcquire(0x55, nullptr, nullptr);
            (void)held;
            const MsgRecvDesc later[] = {MsgRecvRow(s_msg12, IAccept)};
            MsgChannelRegister(0x55, nullptr, nullptr, 0, later, 1);
        },
        "channel->GetRefCount() == 1");
    // A sent field above 512 bytes on the authentication protocol; the same field received is fine.
    const MsgSendDesc bigSend[] = {MsgSendRow(s_msg20)};
    // 600 bytes lie between the two limits that hold without an owner, 512 for sending and 4096
    // for receiving.
    static const uint32_t s_big[] = {21, FieldWord(5, 0, 600)};
    const MsgSendDesc tooBig[] = {MsgSendRow(s_big)};
    const MsgRecvDesc bigRecv[] = {MsgRecvRow(s_big, IAccept)};
    MsgChannelRegister(0x56, nullptr, bigSend, 1, bigRecv, 1);
    MsgChannelUnregister(0x56, nullptr);
    EXPECT_ASSERT(MsgChannelRegister(0x57, nullptr, tooBig, 1, nullptr, 0),
                  "cmdBytes && (cmdBytes <= maxFieldBytes)");
    MsgChannel* channel = nullptr;
    // Nothing was registered for sending, so id 10 is outside that table. This lookup asserts
    // where the one for received messages gives null.
    EXPECT_ASSERT(
        {
            MsgChannelRegister(0x58, nullptr, nullptr, 0, recv, 1);
            channel = MsgChannelAcquire(0x58, nullptr, nullptr);
            MsgChannelGetSendMsg(channel, 10);
        },
        "messageId < channel->m_sendMsgs.Count()");
}

} // namespace
