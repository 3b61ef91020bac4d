// The client's protocol descriptions, as written and as registered with the message layer, against
// the test realm's own (those the realm program serves with), field by field, so that a slip on
// either side shows; and the unpacked size of every row.
#include "Net/Gc/GcTables.h"
#include "Net/Msg/Msg.h"
#include "Net/Proto/GcProto.h"
#include "Tests/Support/Realm/RealmServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace Realm;

// The client's description read as the realm's fields.
std::vector<Field> IClientFields(const MsgSendDesc& row)
{
    std::vector<Field> out;
    // Starts at 1 because the first word of a row holds the message id, which ICompare checks by
    // itself.
    for (unsigned at = 1; at < row.count; ++at)
    {
        const uint32_t cmd = row.cmds[at];
        const unsigned count = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd))
        {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_1:
            // Both one-word codes land in the same field, so the comparison treats MSG_FIELD_DWORD
            // and MSG_FIELD_DWORD_1 as equal.
            out.push_back(Words(1));
            break;
        case MSG_FIELD_DWORD_2:
            out.push_back(Words(2));
            break;
        case MSG_FIELD_DWORD_3:
            out.push_back(Words(3));
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_PRIVATE:
            out.push_back(Int(count, MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_INT_PRIVATE));
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_PRIVATE:
            out.push_back(Block(count, MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_BYTES_PRIVATE));
            break;
        case MSG_FIELD_VAR_COUNT:
        {
            // An array takes two command words. The first gives the item size as a power of two
            // and the maximum: index 2 with count 6 is up to 6 items of 4 bytes. The second tells
            // whether the data is private, and stepping over it here keeps it from being read as a
            // field of its own.
            const uint32_t data = row.cmds[++at];
            out.push_back(Array(1u << MSG_FIELD_INDEX_GET(cmd), count,
                                MSG_FIELD_TYPE_GET(data) == MSG_FIELD_VAR_DATA_PRIVATE));
            break;
        }
        case MSG_FIELD_WSTRING:
            out.push_back(String(count));
            break;
        case MSG_FIELD_STRUCT:
            out.push_back(Group(count));
            break;
        default:
            ADD_FAILURE() << "field type " << MSG_FIELD_TYPE_GET(cmd);
        }
    }
    return out;
}

// Puts a field into one string so that a mismatch prints whole: size 4, maximum 6 and secret gives
// the number of the kind followed by "/4/6s".
std::string IDescribe(const Field& f)
{
    return std::to_string((int)f.kind) + "/" + std::to_string(f.size) + "/" +
           std::to_string(f.max) + (f.secret ? "s" : "");
}

// Rows are matched by position, so both tables must list their messages in the same order. The
// ASSERTs leave only this function; the calling test goes on with its next table. The count checks
// stand before the loops because those index the realm's lists with the client's counts.
void ICompare(const char* what, const MsgSendDesc* rows, unsigned count,
              const std::vector<Desc>& realm)
{
    ASSERT_EQ(count, realm.size()) << what;
    for (unsigned k = 0; k < count; ++k)
    {
        ASSERT_EQ(rows[k].cmds[0], realm[k].id) << what << " row " << k;
        const std::vector<Field> client = IClientFields(rows[k]);
        ASSERT_EQ(client.size(), realm[k].fields.size()) << what << " message " << realm[k].id;
        for (size_t f = 0; f < client.size(); ++f)
            EXPECT_EQ(IDescribe(client[f]), IDescribe(realm[k].fields[f]))
                << what << " message " << realm[k].id << " field " << f;
    }
}

// The unpacked size by the layout rules, from the realm's description.
unsigned IUnpackedSize(const Desc& d)
{
    // The first 4 bytes are there even for a message without fields. Fields ahead of a group add
    // to bytes and fields behind it to item. Nothing closes a group, so the sum holds for a
    // message with at most one group, placed after the plain fields.
    unsigned bytes = 4, item = 0, groupMax = 0;
    bool inGroup = false;
    for (const Field& f : d.fields)
    {
        unsigned size = 0;
        switch (f.kind)
        {
        case Kind::Words:
            size = 4 * f.size;
            break;
        case Kind::Int:
            size = 4;
            break;
        case Kind::Bytes:
            size = f.size;
            break;
        case Kind::Array:
            // An array takes its full maximum, however many items are sent: size 4 and maximum 6
            // make 4 + 24 = 28.
            size = 4 + f.size * f.max;
            break;
        case Kind::String:
            size = 2 * f.max;
            break;
        case Kind::Group:
            bytes += 4;
            inGroup = true;
            groupMax = f.max;
            continue;
        }
        (inGroup ? item : bytes) += size;
    }
    // Room is kept for one item more than the group's maximum. Words(1), Group(3), Words(2) gives
    // 4 + 4 + 4 = 12 ahead of the items and 8 * (3 + 1) = 32 for them, 44 in all.
    return bytes + (inGroup ? item * (groupMax + 1) : 0);
}

TEST(GcProto, AuthenticationTablesMatchTheRealm)
{
    GcProtoTables t;
    GcAuthProtoGet(&t);
    ICompare("auth sent", t.send, t.sendCount, kAuthServerRecv);
    ICompare("auth received", t.recv, t.recvCount, kAuthServerSend);
}

TEST(GcProto, GameTablesMatchTheRealm)
{
    GcProtoTables t;
    GcGameProtoGet(&t);
    ICompare("game sent", t.send, t.sendCount, kGameServerRecv);
    ICompare("game received", t.recv, t.recvCount, kGameServerSend);
}

TEST(GcProto, EveryRowHasItsUnpackedSize)
{
    for (auto get : {GcAuthProtoGet, GcGameProtoGet})
    {
        GcProtoTables t;
        get(&t);
        const std::vector<Desc>& sent = get == GcAuthProtoGet ? kAuthServerRecv : kGameServerRecv;
        const std::vector<Desc>& received = get == GcAuthProtoGet ? kAuthServerSend : kGameServerSend;
        // Indexing the realm's list by the client's row number relies on equal length and order,
        // which the two table tests above check.
        for (unsigned k = 0; k < t.sendCount; ++k)
            EXPECT_EQ(MsgFieldsGetSize(t.send[k].cmds, t.send[k].count, MSG_FIELD_LIMIT_SMALL),
                      IUnpackedSize(sent[k]))
                << "sent " << sent[k].id;
        for (unsigned k = 0; k < t.recvCount; ++k)
            EXPECT_EQ(MsgFieldsGetSize(t.recv[k].cmds, t.recv[k].count, MSG_FIELD_LIMIT_LARGE),
                      IUnpackedSize(received[k]))
                << "received " << received[k].id;
    }
    // The two reports of the game handshake are records of 240 and 324 bytes.
    GcProtoTables game;
    GcGameProtoGet(&game);
    EXPECT_EQ(MsgFieldsGetSize(game.send[2].cmds, game.send[2].count, MSG_FIELD_LIMIT_SMALL), 240u);
    EXPECT_EQ(MsgFieldsGetSize(game.send[3].cmds, game.send[3].count, MSG_FIELD_LIMIT_SMALL), 324u);
}

// What the client registers with the message layer, message by message and field by field,
// against the tables the realm program serves with: every message the realm receives is one the
// client can send, and the client receives exactly the messages the realm sends.
TEST(GcProto, RegisteredChannelsMatchTheRealmProgramsTables)
{
    GcAuthTablesRegister();
    GcGameTablesRegister();
    struct Side
    {
        unsigned protocol;
        const std::vector<Desc>& realmRecv;
        const std::vector<Desc>& realmSend;
    };
    for (const Side& side : {Side{GC_PROTOCOL_AUTH, kAuthServerRecv, kAuthServerSend},
                             Side{GC_PROTOCOL_GAME, kGameServerRecv, kGameServerSend}})
    {
        SCOPED_TRACE(side.protocol);
        unsigned maxRecv = 0;
        MsgChannel* channel = MsgChannelAcquire(side.protocol, nullptr, &maxRecv);
        ASSERT_NE(channel, nullptr);
        std::vector<MsgSendDesc> sent, received;
        for (const Desc& d : side.realmRecv)
            sent.push_back(*MsgChannelGetSendMsg(channel, d.id));
        ICompare("registered sent", sent.data(), (unsigned)sent.size(), side.realmRecv);
        // The received messages are found by trying each id below 0x8000 in rising order and are
        // then compared by position, so the realm's send list must rise by id too. Each row is
        // copied into a MsgSendDesc because ICompare takes that type for both directions.
        for (unsigned id = 0; id < 0x8000; ++id)
            if (const MsgRecvDesc* row = MsgChannelGetRecvMsg(channel, id))
                received.push_back({row->cmds, row->count});
        ICompare("registered received", received.data(), (unsigned)received.size(), side.realmSend);
        MsgChannelRelease(channel);
    }
    MsgChannelUnregister(GC_PROTOCOL_AUTH, nullptr);
    MsgChannelUnregister(GC_PROTOCOL_GAME, nullptr);
}

} // namespace
