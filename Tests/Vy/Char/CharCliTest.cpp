#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Realm;

namespace
{
void IRegisterClients()
{
    MissionCliRegister();
    CharCliRegister();
    CommCliRegister();
}

std::vector<void (*)()> s_queued;

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    return {
        {CHAR_MSG_STAT_CHANGED, [](uintptr_t w) { return std::to_string(w) + "=" + std::to_string(CharCliGetStat((unsigned)w)); }},
        {CHAR_MSG_FACTION_1 + 1, nullptr},
        {CHAR_MSG_VIS_FLAGS,
         [](uintptr_t w)
         {
             const uint32_t* p = (const uint32_t*)w;
             return std::to_string(p[0]) + "," + std::to_string(p[1]);
         }},
    };
}

std::vector<Value> IStats(std::vector<uint32_t> values)
{
    std::vector<Value> out;
    for (uint32_t v : values)
        out.push_back(W(v));
    return out;
}
} // namespace

TEST(CharCliTables, SendSizesMatchTheWireFormat)
{
    const std::map<uint32_t, unsigned> expected = {
    {14, 16}, {15, 16}, {16, 144}, {17, 8}, {18, 8}, {19, 4}, {20, 12}, {21, 12}, {22, 12}, {23, 8},
    {24, 8}, {25, 12}, {26, 20}, {27, 16}, {28, 20}, {29, 16}, {30, 8}, {31, 8}, {32, 8}, {33, 12},
    {34, 12}, {35, 12}, {36, 12}, {37, 16}, {38, 12}, {39, 20}, {40, 4}, {41, 8}, {42, 8}, {43, 76},
    {44, 12}, {46, 4}, {47, 8}, {48, 8}, {49, 12}, {50, 8}, {51, 8}, {52, 32}, {53, 16}, {54, 84},
    {55, 28}, {56, 36}, {57, 12}, {58, 28}, {59, 8}, {60, 8}, {61, 28}, {62, 16}, {63, 12},
    {64, 12}, {65, 12}, {66, 8}, {67, 8}, {68, 8}, {69, 264}, {70, 20}, {71, 16}, {72, 16}, {73, 8},
    {74, 152}, {75, 8}, {76, 156}, {77, 192}, {78, 252}, {79, 16}, {80, 20}, {81, 12}, {82, 12},
    {83, 8}, {84, 32}, {85, 8}, {86, 12}, {87, 12}, {88, 8}, {89, 4}, {90, 4}, {91, 8}, {92, 20},
    {93, 44}, {94, 24}, {95, 20}, {96, 12}, {97, 68}, {98, 72}, {192, 72}, {193, 12},
    };
    unsigned count = 0;
    const MsgSendDesc* table = CharCliGetSendTable(&count);
    ASSERT_EQ(count, expected.size());
    for (unsigned at = 0; at < count; ++at)
        EXPECT_EQ(MsgFieldsGetSize(table[at].cmds, table[at].count, MSG_FIELD_LIMIT_SMALL),
                  expected.at(table[at].cmds[0]))
            << "message " << table[at].cmds[0];
}

// Every receive row of the clients decodes what the realm's codec encodes for it: a message of
// each id with every field at zero or empty is handled and the connection stays up.
TEST(CharCliTables, EveryReceiveRowTakesTheServersEncoding)
{
    GameSession s(IRegisterClients, {});
    for (const std::vector<Desc>* table : {&kCharServerSend, &kMissionServerSend, &kCommServerSend})
        for (const Desc& desc : *table)
        {
            std::vector<Value> values;
            for (const Field& f : desc.fields)
            {
                if (f.kind == Kind::Group)
                {
                    values.push_back(W(0)); // no repetitions: the group's fields do not follow
                    break;
                }
                values.push_back(f.kind == Kind::Words ? WS(std::vector<uint32_t>(f.size)) : f.kind == Kind::Bytes ? B(std::vector<uint8_t>(f.size)) : f.kind == Kind::Int ? W(0) : Value{});
            }
            // Map loads must name a file: give the enter and change messages one.
            if (desc.id == 420)
                values[6] = W(0x1000);
            if (desc.id == 405)
                values[0] = W(0x1000);
            ASSERT_TRUE(s.Send(desc.id, values)) << "message " << desc.id << " error " << MsgConnGetError(s.Conn());
        }
    EXPECT_TRUE(s.Connected());
}

TEST(CharCliStats, FirstReportChangesAndOneDeferredCommit)
{
    GameSession s(IRegisterClients, IRecorded());
    CharCliSetQueueProc([](void (*callback)()) { s_queued.push_back(callback); });
    s_queued.clear();

    // Every change of 233 is announced, from zero too.
    ASSERT_TRUE(s.Send(233, IStats({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})));
    ASSERT_TRUE(s.Send(233, IStats({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8})));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000066 0=5", "10000066 14=7", "10000066 14=8"}));

    // Two changes before the view reaches them: counted at once, shown by one commit.
    ASSERT_TRUE(s.Send(238, {W(1), W(3)}));
    ASSERT_TRUE(s.Send(238, {W(0), W((uint32_t)-2)}));
    EXPECT_EQ(CharCliGetPendingStat(), 1u);
    EXPECT_EQ(CharCliGetStat(1), 0u);
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_EQ(s_queued.size(), 1u);
    s_queued[0]();
    EXPECT_EQ(CharCliGetPendingStat(), 0u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000066 0=3", "10000066 1=3"}));
    EXPECT_EQ(CharCliCompareStats1And3(), 0);

    ASSERT_TRUE(s.Send(235, {W(600)}));
    ASSERT_TRUE(s.Send(239, {W(0x11), W(0xFF)}));
    ASSERT_TRUE(s.Send(239, {W(0x02), W(0x01)}));
    EXPECT_EQ(CharCliGetFactionValue(1), 600u);
    EXPECT_EQ(CharCliGetDisplayFlags(), 0x12u);
    EXPECT_EQ(CharCliStatsVisTest(4), 1u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000069 ", "1000006c 255,17", "1000006c 1,18"}));
    CharCliSetQueueProc(nullptr);

    // A stat past the table is logged and dropped; the session goes on.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(238, {W(CHAR_STATS), W(1)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(238, {W(2), W(4)}));
    EXPECT_EQ(CharCliGetStat(2), 4u);

    CharCliReset();
    for (unsigned stat = 0; stat < CHAR_STATS; ++stat)
        EXPECT_EQ(CharCliGetStat(stat), 0u);
    EXPECT_EQ(CharCliGetDisplayFlags(), 0u);
    EXPECT_EQ(CharCliGetFactionValue(1), 0u);
    EXPECT_TRUE(std::isinf(CharCliGetMapTarget().x) && std::isinf(CharCliGetReportedPosition().y));
    EXPECT_EQ(CharCliGetControlledPlayerId(), 0u);
}
