#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharData.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{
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
    ExpectSendSizes(table, count, expected);
}

// Every receive row of the clients decodes what the realm's codec encodes for it: a message of
// each id with every field at zero or empty is handled and the connection stays up.
TEST(CharCliTables, EveryReceiveRowTakesTheServersEncoding)
{
    GameSession s({});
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
    GameSession s(IRecorded());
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

    // The account-name record: six values exactly, the name replaced or emptied.
    ASSERT_TRUE(s.Send(49, {T(u"early")})); // no record yet
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(48, {T(u"Tallis"), W(1), W(2), W(3), W(4), W(5), W(6)}));
    ASSERT_TRUE(s.Send(48, {T(u"Again"), W(0), W(0), W(0), W(0), W(0), W(0)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(50, {W(11), W(12), W(13), W(14), W(15), W(16)}));
    const CharAcctNameData* acct = CharCliGetAcctNameData();
    ASSERT_NE(acct, nullptr);
    EXPECT_EQ(std::u16string(acct->name), u"Tallis");
    EXPECT_EQ(std::vector<uint32_t>(acct->values, acct->values + 6), (std::vector<uint32_t>{11, 12, 13, 14, 15, 16}));
    ASSERT_TRUE(s.Send(49, {T(u"")}));
    EXPECT_EQ(CharCliGetAcctNameData()->name, nullptr);

    CharCliReset();
    EXPECT_EQ(CharCliGetAcctNameData(), nullptr);
    for (unsigned stat = 0; stat < CHAR_STATS; ++stat)
        EXPECT_EQ(CharCliGetStat(stat), 0u);
    EXPECT_EQ(CharCliGetDisplayFlags(), 0u);
    EXPECT_EQ(CharCliGetFactionValue(1), 0u);
    EXPECT_TRUE(std::isinf(CharCliGetMapTarget().x) && std::isinf(CharCliGetReportedPosition().y));
    EXPECT_EQ(CharCliGetControlledPlayerId(), 0u);
}

namespace
{
std::map<uint32_t, GameSession::Formatter> IPlayerRecorded()
{
    return {
        {CHAR_MSG_PLAYER_FLAGS,
         [](uintptr_t w)
         {
             const uint32_t* p = (const uint32_t*)w;
             return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
         }},
        {CHAR_MSG_AGENT_NAME,
         [](uintptr_t w)
         {
             const uintptr_t* p = (const uintptr_t*)w;
             std::string name;
             for (const char16_t* c = (const char16_t*)p[1]; *c; ++c)
                 name += (char)*c;
             return std::to_string(p[0]) + "," + name;
         }},
        {CHAR_MSG_PLAYER_LINKED, [](uintptr_t w) { return std::to_string(w); }},
    };
}
} // namespace

TEST(CharCliPlayers, PlayerInformationNamesFlagsLinksAndAgentRecords)
{
    GameSession s(IPlayerRecorded());
    const uint32_t appearance = CharDataAppearanceMake(3, 7);
    ASSERT_TRUE(s.Send(89, {W(5), W(40), W(appearance), W(3), W(0x800), W(99), T(u"Ayla Vern")}));
    ASSERT_TRUE(s.Send(88, {W(0), T(u"Ayla Vern")})); // player 0 is never found by name
    EXPECT_EQ(CharCliPlayerGetAgent(5), 40u);
    const uint32_t* info = CharCliPlayerGetInfo(5);
    EXPECT_EQ(std::vector<uint32_t>(info, info + 8),
              (std::vector<uint32_t>{0, 0, 0, appearance, 0x808, 7, 3, 0}));
    EXPECT_EQ(std::u16string(CharCliPlayerGetCharName(5)), u"Ayla Vern");
    EXPECT_EQ(CharCliPlayerFindByName(u"Ayla Vern"), 5u);
    EXPECT_EQ(CharCliPlayerFindByName(u"Ayla"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);
    ASSERT_NE(CharCliPlayerGetName(5), nullptr);
    EXPECT_TRUE(TextValidateCoded(CharCliPlayerGetName(5)));

    // An id beyond the table: no name and no growth; the class data grows it.
    EXPECT_EQ(CharCliPlayerGetName(50), nullptr);
    EXPECT_EQ(CharCliPlayerGetCharName(50), nullptr);
    EXPECT_EQ(CharCliPlayerGetInfo(50)[4], 0u);

    ASSERT_TRUE(s.Send(60, {W(5), W(3), W(0)}));
    ASSERT_TRUE(s.Send(60, {W(5), W(0), W(1)}));
    EXPECT_EQ(CharCliPlayerGetBadge(5), 2u);

    // Links: 6 joins 5, then 5's link value tells every player linked to it.
    ASSERT_TRUE(s.Send(177, {W(6), W(5)}));
    ASSERT_TRUE(s.Send(177, {W(6), W(5)})); // no change
    ASSERT_TRUE(s.Send(176, {W(5), W(9)}));
    const CharPlayerLinkRecord link = CharCliPlayerGetLinkRecord(6);
    EXPECT_EQ(link.playerId, 5u);
    EXPECT_EQ(link.value, 9u);
    ASSERT_EQ(link.count, 1u);
    EXPECT_EQ(link.linked[0], 6u);
    // Party tags: a player heads a group when the record its link names names the player itself;
    // a member's names its leader, a player linked to nobody has none, and a record whose link
    // value never came names nobody.
    uint32_t count = 0;
    EXPECT_FALSE(CharCliPartyTagGet(6, &count));
    EXPECT_FALSE(CharCliPartyTagGet(5, &count));
    ASSERT_TRUE(s.Send(177, {W(5), W(5)}));
    EXPECT_TRUE(CharCliPartyTagGet(5, &count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(s.Send(177, {W(7), W(7)}));
    EXPECT_FALSE(CharCliPartyTagGet(7, &count));
    EXPECT_FALSE(CharCliPartyTagGet(900, &count));

    // A reset keeps the names and forgets the agent.
    ASSERT_TRUE(s.Send(90, {W(5)}));
    EXPECT_EQ(CharCliPlayerGetAgent(5), 0u);
    EXPECT_EQ(std::u16string(CharCliPlayerGetCharName(5)), u"Ayla Vern");
    EXPECT_EQ(CharCliPlayerGetBadge(5), 0u);

    // Agent names are announced only for agents in the display table, and only when they change.
    ASSERT_TRUE(s.Send(155, {W(41), T(u"Hidden")}));
    ASSERT_TRUE(s.Send(170, {W(40), W(7), W(CHAR_CLASS_PLAYER_BASE + 5)}));
    ASSERT_TRUE(s.Send(170, {W(40), W(8), W(1)})); // already shown: unchanged
    ASSERT_TRUE(s.Send(155, {W(40), T(u"Scout")}));
    ASSERT_TRUE(s.Send(155, {W(40), T(u"Scout")}));
    ASSERT_TRUE(s.Send(154, {W(40), W(0x41424344)}));
    EXPECT_EQ(CharCliAgentGetDisplayClass(40), CHAR_CLASS_PLAYER_BASE + 5);
    EXPECT_EQ(std::u16string(CharCliAgentGetOwnName(41)), u"Hidden");
    EXPECT_EQ(CharCliAgentGetRecordClassCode(40), 0x41424344u);
    ASSERT_TRUE(s.Send(62, {W(40)}));
    EXPECT_EQ(CharCliAgentGetDisplayClass(40), 0u);
    EXPECT_EQ(CharCliAgentGetOwnName(40)[0], 0);
    EXPECT_EQ(CharCliAgentGetRecordClassCode(40), 0u);

    // The links' news: 6 linked, 5's value told to 6, then 5 and 7 linked to themselves.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000067 5,0,3", "10000067 5,1,2", "10000048 6", "10000048 6",
                                                   "10000048 5", "10000048 7", "1000001e 40,Scout"}));

    ASSERT_TRUE(s.Send(175, {T(u"Me")}));
    EXPECT_EQ(std::u16string(CharCliGetOwnName()), u"Me");
    CharCliReset();
    EXPECT_EQ(CharCliGetOwnName(), nullptr);
    EXPECT_EQ(CharCliPlayerGetCharName(5), nullptr);
    EXPECT_EQ(CharCliPlayerFindByName(u"Ayla Vern"), 0u);
    EXPECT_EQ(CharCliAgentGetOwnName(41)[0], 0);
}

// Ids at and past each table's limit are logged once and dropped; the session goes on.
TEST(CharCliPlayers, HostileIdsAreLoggedAndDropped)
{
    GameSession s(IPlayerRecorded());
    struct Case
    {
        const char* what;
        uint16_t id;
        std::vector<Value> values;
    } cases[] = {
        {"player name at the player limit", 88, {W(CHAR_PLAYER_LIMIT), T(u"x")}},
        {"player info past the limit", 89, {W(0x0FFFFFFF), W(1), W(0), W(0), W(0), W(0), T(u"x")}},
        {"player flags at the limit", 60, {W(0xFFFF), W(1), W(0)}},
        {"player reset at the limit", 90, {W(CHAR_PLAYER_LIMIT)}},
        {"link to a player at the limit", 177, {W(1), W(0xFFFF)}},
        {"link to a player the table does not hold", 177, {W(1), W(200)}},
        {"agent name at the agent limit", 155, {W(CHAR_AGENT_LIMIT), T(u"x")}},
        {"agent class code past the limit", 154, {W(0xFFFFFFFF), W(1)}},
        {"monster class at its limit", 86, {W(CHAR_MONSTER_LIMIT), W(0), W(0), W(0), W(0), W(0), W(0), W(0), T(u"")}},
        {"monster composite past its limit", 87, {W(0xFFFFFFFF), B({})}},
        {"monster name not a coded string", 86, {W(1), W(0), W(0), W(0), W(0), W(0), W(0), W(0), T(u"\x0001")}},
        {"player name with a control character", 88, {W(1), T(u"A\tb")}},
        {"player info name with a control character", 89, {W(2), W(1), W(0), W(0), W(0), W(0), T(u"\x0002")}},
        {"agent name with a control character", 155, {W(3), T(u"\x0001x")}},
        {"own name with a control character", 175, {T(u"Me\x0003")}},
    };
    s.ErrorLines();
    for (const Case& c : cases)
    {
        ASSERT_TRUE(s.Send(c.id, c.values)) << c.what;
        EXPECT_EQ(s.ErrorLines(), 1u) << c.what;
    }
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(CharCliPlayerGetCharName(1), nullptr);
    ASSERT_TRUE(s.Send(88, {W(1), T(u"Still here")}));
    EXPECT_EQ(std::u16string(CharCliPlayerGetCharName(1)), u"Still here");
}

namespace
{
std::vector<uint32_t> IRequest(const Message& m)
{
    std::vector<uint32_t> out = {m.id};
    for (const Value& v : m.values)
        out.insert(out.end(), v.words.begin(), v.words.end());
    return out;
}
} // namespace

// Raises apply at once as pending changes; the server's values and acknowledgements reconcile
// them, and acknowledged sequence numbers are reused last in, first out.
TEST(CharCliAttrib, RaiseAcknowledgeAndSequenceReuse)
{
    GameSession s({});
    unsigned cursor = 0;
    const uint32_t a = ConstAttribNextOfProfession(1, &cursor);
    ASSERT_LT(a, CHAR_ATTRIB_IDS);
    ASSERT_TRUE(s.Send(183, {W(40), W(1), W(0), W(0)}));
    ASSERT_TRUE(s.Send(55, {W(40), W(10), W(20)}));
    ASSERT_TRUE(s.Send(59, {W(40), W(a), W(0), W(0)}));
    EXPECT_EQ(CharCliAttribGet(40, a)->cost, 1);

    CharCliAttribIncrease(40, a); // rank 0 -> 1 costs 1
    CharCliAttribIncrease(40, a); // rank 1 -> 2 costs 2
    EXPECT_EQ(CharCliAttribGet(40, a)->baseValue, 2);
    EXPECT_EQ(CharCliAttribGetPointsAvail(40), 7);
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(IRequest(sent[0]), (std::vector<uint32_t>{15, 40, 0, a}));
    EXPECT_EQ(IRequest(sent[1]), (std::vector<uint32_t>{15, 40, 1, a}));

    // The server took the first raise: its values, then the acknowledgement.
    ASSERT_TRUE(s.Send(59, {W(40), W(a), W(1), W(1)}));
    ASSERT_TRUE(s.Send(56, {W(40), W(9)}));
    EXPECT_EQ(CharCliAttribGet(40, a)->baseValue, 3);
    ASSERT_TRUE(s.Send(54, {W(40), W(0)}));
    EXPECT_EQ(CharCliAttribGet(40, a)->baseValue, 2);
    EXPECT_EQ(CharCliAttribGetPointsAvail(40), 7);
    ASSERT_TRUE(s.Send(59, {W(40), W(a), W(2), W(2)}));
    ASSERT_TRUE(s.Send(56, {W(40), W(7)}));
    ASSERT_TRUE(s.Send(54, {W(40), W(1)}));
    EXPECT_EQ(CharCliAttribGet(40, a)->baseValue, 2);
    EXPECT_EQ(CharCliAttribGetPointsAvail(40), 7);

    CharCliAttribDecrease(40, a); // refunds rank 2's price
    sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(IRequest(sent[0]), (std::vector<uint32_t>{14, 40, 1, a}));
    EXPECT_EQ(CharCliAttribGetPointsAvail(40), 9);

    // Hostile: a wrong acknowledgement, a duplicate state, an attribute past the table, an agent
    // without state; each logged once and dropped.
    s.ErrorLines();
    const std::vector<std::pair<uint16_t, std::vector<Value>>> hostile = {
        {54, {W(40), W(7)}}, {55, {W(40), W(1), W(1)}}, {59, {W(40), W(CHAR_ATTRIB_IDS), W(1), W(1)}},
        {56, {W(41), W(3)}}, {182, {W(41), W(3)}}, {183, {W(42), W(CHAR_PROFESSION_COUNT), W(0), W(0)}},
    };
    for (const auto& [id, values] : hostile)
    {
        ASSERT_TRUE(s.Send(id, values)) << id;
        EXPECT_EQ(s.ErrorLines(), 1u) << id;
    }
    EXPECT_EQ(CharCliAttribGet(40, a)->baseValue, 1);
    EXPECT_EQ(CharCliAgentGetProfession(40), 1u);
    EXPECT_EQ(CharCliAgentGetProfession(42), (uint32_t)CHAR_PROFESSION_COUNT);

    // Releasing the agent drops its attributes and professions.
    ASSERT_TRUE(s.Send(248, {W(40)}));
    EXPECT_FALSE(CharCliAttribHasState(40));
    EXPECT_EQ(CharCliAgentGetSecondaryProfession(40), (uint32_t)CHAR_PROFESSION_COUNT);

    // A window asking about an agent the server never described (or an attribute past the table)
    // reads zeroed records and no points, and a raise or lower sends nothing; each is logged.
    const CharAttrib zero = {};
    EXPECT_EQ(memcmp(CharCliAttribGet(40, a), &zero, sizeof(zero)), 0);
    EXPECT_EQ(memcmp(CharCliAttribGet(40, CHAR_ATTRIB_IDS), &zero, sizeof(zero)), 0);
    unsigned none = 0;
    EXPECT_EQ(CharCliAttribEnum(40, &none), nullptr);
    EXPECT_EQ(CharCliAttribGetPointsAvail(40), 0);
    EXPECT_EQ(CharCliAttribGetPointsTotal(40), 0);
    s.Sent();
    CharCliAttribIncrease(40, a);
    CharCliAttribDecrease(40, a);
    CharCliAttribRefresh(40);
    EXPECT_TRUE(s.Sent().empty());
    EXPECT_EQ(s.ErrorLines(), 8u);
}

// The refresh lists the primary profession's attributes, then the secondary one's that are not
// primary-only, each profession in the attribute table's order; records start zeroed; a server
// rank above 12 is refused.
TEST(CharCliAttrib, RefreshInTheProfessionsOrderFromZeroedRecords)
{
    GameSession s({{CHAR_MSG_ATTRIB_CHANGED, [](uintptr_t w)
                    { return std::to_string(((const CharAttrib*)((const uintptr_t*)w)[1])->attrib); }}});
    ASSERT_TRUE(s.Send(183, {W(40), W(1), W(2), W(0)}));
    ASSERT_TRUE(s.Send(55, {W(40), W(10), W(20)}));
    const CharAttrib zero = {};
    EXPECT_EQ(memcmp(CharCliAttribGet(40, 30), &zero, sizeof(zero)), 0);
    EXPECT_EQ(memcmp(CharCliAttribGet(40, 20), &zero, sizeof(zero)), 0);

    ASSERT_TRUE(s.Send(58, {W(40), BW({})}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000030 20", "10000030 21", "10000030 17", "10000030 19",
                                                   "10000030 18", "10000030 25", "10000030 22", "10000030 24"}));
    unsigned cursor = 0;
    std::vector<uint32_t> listed;
    while (const CharAttrib* a = CharCliAttribEnum(40, &cursor))
        listed.push_back(a->attrib);
    EXPECT_EQ(listed, (std::vector<uint32_t>{17, 18, 19, 20, 21, 22, 24, 25}));
    EXPECT_EQ(memcmp(CharCliAttribGet(40, 30), &zero, sizeof(zero)), 0);

    ASSERT_TRUE(s.Send(59, {W(40), W(20), W(12), W(12)}));
    EXPECT_EQ(CharCliAttribGet(40, 20)->cost, -1);
    s.ErrorLines();
    const std::vector<std::pair<uint16_t, std::vector<Value>>> ranks = {
        {59, {W(40), W(20), W(13), W(13)}},
        {58, {W(40), BW({20, 13, 13})}},
    };
    for (const auto& [id, values] : ranks)
    {
        ASSERT_TRUE(s.Send(id, values)) << id;
        EXPECT_EQ(s.ErrorLines(), 1u) << id;
        EXPECT_EQ(CharCliAttribGet(40, 20)->baseValue, 12) << id;
    }
}

TEST(CharCliBuff, SourcesTargetsTimedBuffsAndEffectValues)
{
    GameSession s({{CHAR_MSG_BUFF_TARGET_ADDED, [](uintptr_t w)
                    {
                        const uintptr_t* p = (const uintptr_t*)w;
                        const BuffTarget* t = (const BuffTarget*)p[1];
                        return std::to_string(p[0]) + "," + std::to_string(t->buffId) + "," + std::to_string(t->sourceAgent);
                    }},
                   {CHAR_MSG_BUFF_TARGET_REMOVED, [](uintptr_t w) { return std::to_string(w); }},
                   {CHAR_MSG_BUFF_SOURCE_ADDED, [](uintptr_t w)
                    {
                        const uintptr_t* p = (const uintptr_t*)w;
                        return std::to_string(p[0]) + "," + std::to_string(((const BuffSource*)p[1])->buffId);
                    }},
                   {CHAR_MSG_BUFF_EXTENDED, [](uintptr_t w)
                    {
                        const uint32_t* p = (const uint32_t*)w;
                        float d;
                        memcpy(&d, p + 2, 4);
                        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string((int)d);
                    }}});
    uint32_t eight;
    const float f8 = 8.0f, f3 = 3.0f;
    memcpy(&eight, &f8, 4);
    uint32_t three;
    memcpy(&three, &f3, 4);
    ASSERT_TRUE(s.Send(63, {W(50), W(40), W(12), W(1), W(902)})); // 40 maintains 902 on 50
    ASSERT_TRUE(s.Send(65, {W(50), W(40), W(12), W(1), W(902)}));
    ASSERT_TRUE(s.Send(66, {W(50), W(13), W(2), W(901), W(three)}));
    ASSERT_TRUE(s.Send(67, {W(50), W(7), W(901), W(eight)}));
    unsigned cursor = 0;
    std::vector<uint32_t> ids;
    while (const BuffTarget* t = CharCliBuffEnumTargets(50, &cursor))
        ids.push_back(t->buffId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{901, 902}));
    cursor = 0;
    EXPECT_EQ(CharCliBuffEnumTargets(50, &cursor)->duration, 8.0f);

    // Duplicates, unknown ids and extending a maintained buff are logged and change nothing.
    s.ErrorLines();
    const std::vector<std::pair<uint16_t, std::vector<Value>>> refused = {
        {63, {W(50), W(40), W(12), W(1), W(902)}}, {65, {W(50), W(40), W(12), W(1), W(902)}},
        {64, {W(41), W(902)}}, {64, {W(40), W(5)}}, {68, {W(50), W(5)}}, {67, {W(50), W(0), W(902), W(eight)}},
        {66, {W(CHAR_AGENT_LIMIT), W(1), W(1), W(1), W(0)}},
    };
    for (const auto& [id, values] : refused)
    {
        ASSERT_TRUE(s.Send(id, values)) << id;
        EXPECT_EQ(s.ErrorLines(), 1u) << id;
    }
    ASSERT_TRUE(s.Send(68, {W(50), W(901)}));
    ASSERT_TRUE(s.Send(147, {W(50), W(4)}));
    ASSERT_TRUE(s.Send(147, {W(50), W(6)}));
    ASSERT_TRUE(s.Send(252, {W(3), W(1)}));
    EXPECT_EQ(CharCliEffectGetAgentValue(50), 6u);
    EXPECT_EQ(CharCliEffectGetMapCounter(), 3u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000062 40,902", "10000055 50,902,40", "10000055 50,901,0",
                                                   "10000056 901,7,8", "10000057 901"}));
    ASSERT_TRUE(s.Send(248, {W(50)}));
    cursor = 0;
    EXPECT_EQ(CharCliBuffEnumTargets(50, &cursor), nullptr);
    EXPECT_EQ(CharCliEffectGetAgentValue(50), 0u);

    // No controlled character: the effect request is not sent.
    s.Sent();
    CharCliBuffSendMsg41(901);
    EXPECT_TRUE(s.Sent().empty());
}
