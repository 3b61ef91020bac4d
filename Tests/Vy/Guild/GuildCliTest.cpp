// The guild client against the loopback game server: guild information and the own guild, the
// roster with its member updates, the alliance order, invitations, the location list, the rank
// rules of the commands and the server values that are dropped.
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Guild/GuildCli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{
// Payload words shown in the trace ('n' number, 'p' pointer).
const std::map<uint32_t, std::string> kPayloads = {
    {GUILD_MSG_ALLIANCE_ADDED, "p"}, {GUILD_MSG_ALLIANCE_REMOVED, "n"}, {GUILD_MSG_ALLIANCE_CLEARED, ""},
    {GUILD_MSG_OWN_GUILD, "ppnnnnnnn"}, {GUILD_MSG_RESET, ""},           {GUILD_MSG_LOCATIONS, ""},
    {GUILD_MSG_RANK, "n"},           {GUILD_MSG_FULL_INFO, "np"},       {GUILD_MSG_SHORT_INFO, "np"},
    {GUILD_MSG_VALUE_C, "n"},        {GUILD_MSG_EVENT, "p"},            {GUILD_MSG_INVITE_ADDED, "p"},
    {GUILD_MSG_INVITE_REMOVED, "n"}, {GUILD_MSG_MEMBER_ADDED, "p"},     {GUILD_MSG_MEMBER_REMOVED, "n"},
    {GUILD_MSG_MEMBER_UPDATED, "p"}, {GUILD_MSG_MOTD, "pp"},            {GUILD_MSG_RESULT, "nn"},
};

// Turns each kPayloads string into a formatter that reads the payload as consecutive pointer-sized
// words, one per letter. Numbers are printed, but a pointer shows only as "p" because addresses
// differ between runs: "np" for guild 6 gives "6,p". An 'n' must stand for a word the payload
// really has, since that word is read. An empty string gives empty text, which leaves a trailing
// space in trace lines such as "100000ca ".
std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    std::map<uint32_t, GameSession::Formatter> out;
    // The formatter is called long after this loop, so it holds its own copy of the string. The
    // named capture is needed because C++17 does not let a lambda capture a structured binding
    // directly.
    for (const auto& [id, kinds] : kPayloads)
        out[id] = [kinds = kinds](uintptr_t w)
        {
            const uintptr_t* p = (const uintptr_t*)w;
            std::string text;
            for (size_t at = 0; at < kinds.size(); ++at)
                text += (at ? "," : "") + (kinds[at] == 'p' ? std::string("p") : std::to_string(p[at]));
            return text;
        };
    // Here the word is the channel number itself and not a pointer to words, so it cannot go
    // through the table.
    out[COMM_MSG_POST] = [](uintptr_t channel) { return "chat " + std::to_string(channel); };
    return out;
}

// Guids made here differ only in their first byte, so the tests can use the guild's id as its
// guid.
std::vector<uint8_t> IGuid(uint8_t first)
{
    std::vector<uint8_t> guid(16, 0);
    guid[0] = first;
    return guid;
}

// Seven words counting up from base, except that the sixth is base + 500: IEmblem(10) is 10, 11,
// 12, 13, 14, 510, 16. The sixth does not fit in a byte, so narrowing it or mixing up fields shows
// in a comparison.
std::vector<Value> IEmblem(uint32_t base)
{
    return {W(base), W(base + 1), W(base + 2), W(base + 3), W(base + 4), W(base + 500), W(base + 6)};
}

// Short information (288) of a guild.
std::vector<Value> IShort(uint32_t id, uint8_t guid, std::u16string name, uint32_t status, uint32_t faction,
                          uint32_t points, uint32_t flags = 0)
{
    // The fields must stay in the message's order, with the emblem between status and faction.
    // Every guild made here has the tag "TAG" and the emblem based on 10, which later checks read
    // back.
    std::vector<Value> v = {W(id), B(IGuid(guid)), T(std::move(name)), T(u"TAG"), W(status)};
    for (Value& e : IEmblem(10))
        v.push_back(std::move(e));
    v.insert(v.end(), {W(faction), W(points), W(flags)});
    return v;
}

// Full information (289) of a guild: value D 3, values C, B, A 31, 32, 33.
std::vector<Value> IFull(uint32_t id, uint8_t guid, uint32_t status, uint32_t flags)
{
    // Value D stands before the emblem while C, B and A follow the points, so the order here is
    // not that of the getters.
    std::vector<Value> v = {W(id), B(IGuid(guid)), T(u"Full"), T(u"FUL"), W(status), W(3)};
    for (Value& e : IEmblem(20))
        v.push_back(std::move(e));
    // Faction 1 and 100 points, then values C, B and A.
    v.insert(v.end(), {W(1), W(100), W(31), W(32), W(33), W(flags)});
    return v;
}

// Fields of message 295, with the rank last. When the display name is left empty, the roster shows
// the plain name in its place.
std::vector<Value> IMember(std::u16string name, uint32_t rank, std::u16string display = u"")
{
    return {T(name), T(std::move(display)), T(u""), T(u"note"), W(0), W(1), W(2), W(3), W(rank)};
}

// Keeps the order of sending, so a comparison also checks that nothing else went out in between.
std::vector<uint16_t> IIds(const std::vector<Message>& sent)
{
    std::vector<uint16_t> ids;
    for (const Message& m : sent)
        ids.push_back(m.id);
    return ids;
}

// A session that records the guild messages and can put the player into a guild. Tests that need
// an own guild call Join first.
struct GuildSession : GameSession
{
    GuildSession() : GameSession(IRecorded()) {}

    // The player in guild 4 (guid 4) at the given rank.
    void Join(uint32_t rank)
    {
        // The guild must be announced before 280 names it as the own guild, otherwise 280 is
        // refused. A failed ASSERT in here leaves only Join: the test is marked as failed, but the
        // caller runs on.
        ASSERT_TRUE(Send(288, IShort(4, 4, u"Wardens", 20, 1, 50, 2)));
        ASSERT_TRUE(Send(280, {W(4), B(IGuid(4)), W(rank)}));
        // Empties the trace and the error log, so a test's first check sees only its own messages.
        Trace();
        ErrorLines();
    }
};
} // namespace

TEST(GuildCliTables, SendSizesMatchTheWireFormat)
{
    unsigned count = 0;
    const MsgSendDesc* table = GuildCliGetSendTable(&count);
    // Pairs of message id and size in bytes for the sends 179 to 191. Changing the layout of a
    // send means changing its pair as well.
    ExpectSendSizes(table, count,
                    {{179, 48}, {180, 48}, {181, 76}, {182, 28}, {183, 28}, {184, 48}, {185, 12}, {186, 48},
                     {187, 8}, {188, 8}, {189, 48}, {190, 520}, {191, 76}});
}

// Short and full information, the emblem and hall gates, a new guid through the short form, the
// own guild set by 280, and the answers for guilds never announced.
TEST(GuildCliInfo, InformationMessagesFillTheTable)
{
    GuildSession s;
    uint32_t faction = 0, points = 0;
    // For a guild never announced the getter still writes both outputs, the faction as
    // GUILD_FACTION_NONE and the points as 0. Value D answers 7 in that case.
    GuildCliGetGuildFaction(9, &faction, &points);
    EXPECT_EQ(faction, (uint32_t)GUILD_FACTION_NONE);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(GuildCliGetGuildValueD(9), 7u);

    // Status 19 withholds the emblem although the message carried it. Raising the status to 20
    // through 294 is enough to show it, with no second 289.
    ASSERT_TRUE(s.Send(289, IFull(6, 6, 19, 1)));
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"100000d0 6,p"});
    EXPECT_EQ(GuildCliGetGuildEmblem(6), nullptr);
    EXPECT_EQ(GuildCliGetGuildValueA(6), 33u);
    EXPECT_EQ(GuildCliGetGuildValueB(6), 32u);
    EXPECT_EQ(GuildCliGetGuildValueC(6), 31u);
    EXPECT_EQ(GuildCliGetGuildValueD(6), 3u);
    EXPECT_TRUE(GuildCliGuildHasFlag4(6));
    // The full form sets GUILD_FLAG_FULL by itself, and the flags word 1 in the message becomes
    // GUILD_FLAG_4.
    EXPECT_EQ(GuildCliGetGuild(6)->flags, (uint32_t)(GUILD_FLAG_FULL | GUILD_FLAG_4));

    ASSERT_TRUE(s.Send(294, {W(6), W(20)}));
    const uint32_t* emblem = GuildCliGetGuildEmblem(6);
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(emblem, emblem + 7), (std::vector<uint32_t>{20, 21, 22, 23, 24, 520, 26}));

    // The same id with another guid through the short form: flags, values A and B and value D reset.
    ASSERT_TRUE(s.Send(288, IShort(6, 7, u"Other", 25, 0, 12)));
    EXPECT_EQ(GuildCliGetGuild(6)->flags, 0u);
    EXPECT_EQ(GuildCliGetGuildValueA(6), 0u);
    // 7 is the same answer an unknown guild gives, so the 3 from the earlier full form is gone.
    EXPECT_EQ(GuildCliGetGuildValueD(6), 7u);
    EXPECT_EQ(std::u16string(GuildCliGetGuildName(6)), u"Other");

    ASSERT_TRUE(s.Send(288, IShort(4, 4, u"Wardens", 39, 1, 50, 2)));
    // The flags word 2 in the short form is enough for this getter, before 280 has named an own
    // guild.
    EXPECT_EQ(GuildCliGetFlaggedOwnGuildId(), 4u);
    s.Trace();
    // The mission is stored now but answered only once there is an own guild with a high enough
    // status: 39 still gives GUILD_MISSION_NONE and 40 gives 120, without 302 being sent again.
    ASSERT_TRUE(s.Send(302, {W(120)}));
    EXPECT_EQ(GuildCliGetHallMission(), (uint32_t)GUILD_MISSION_NONE); // no own guild yet
    ASSERT_TRUE(s.Send(280, {W(4), B(IGuid(4)), W(5)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000cb p,p,10,11,12,13,14,510,16"}));
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 4u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 5u);
    // Guild id 0 stands for the own guild in the getters, here and in the faction query below.
    EXPECT_EQ(std::u16string(GuildCliGetGuildTag(0)), u"TAG");
    EXPECT_EQ(GuildCliGetHallMission(), (uint32_t)GUILD_MISSION_NONE); // status 39
    ASSERT_TRUE(s.Send(294, {W(4), W(40)}));
    EXPECT_EQ(GuildCliGetHallMission(), 120u);

    // Own-guild values are told; another guild's are only stored.
    s.Trace();
    ASSERT_TRUE(s.Send(290, {W(4), W(0), W(77)}));
    ASSERT_TRUE(s.Send(304, {W(6), W(9)}));
    // Neither message shows in the trace, not even 290, which names the own guild 4. The new
    // values are found through the getters.
    EXPECT_EQ(s.Trace(), std::vector<std::string>{});
    GuildCliGetGuildFaction(0, &faction, &points);
    EXPECT_EQ(faction, 0u);
    EXPECT_EQ(points, 77u);
    EXPECT_EQ(GuildCliGetGuildValueB(6), 9u);
    EXPECT_EQ(s.ErrorLines(), 0u);

    // The leave sequence's step forgets the table and the own guild.
    GuildCliClearGuilds();
    // The earlier guild ids and the own guild id are all forgotten together, so a getter then
    // answers null or 0.
    EXPECT_EQ(GuildCliGetGuildName(6), nullptr);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
}

// Members take the most recently freed id; an update waits for a member of its name and then
// carries every field set so far; a rank change moves the member between the rank counts.
TEST(GuildCliRoster, MembersUpdatesAndRankCounts)
{
    GuildSession s;
    s.Join(5);
    ASSERT_TRUE(s.Send(295, IMember(u"Ana", 3, u"Ana D")));
    ASSERT_TRUE(s.Send(295, IMember(u"Bo", 1)));
    ASSERT_TRUE(s.Send(295, IMember(u"Cy", 4)));
    EXPECT_EQ(GuildCliGetMemberCount(), 3u);
    // Ranks 3 and 4 count as senior and rank 1 does not, so Ana and Cy make two. Later, with ranks
    // 1, 2 and 4 in the roster, only Cy is left.
    EXPECT_EQ(GuildCliGetSeniorMemberCount(), 2u);
    // Roster ids start at 1 and follow the order of adding, so Ana is 1 and Bo is 2.
    EXPECT_EQ(std::u16string(GuildCliGetRosterMember(1)->displayName), u"Ana D");
    EXPECT_EQ(std::u16string(GuildCliGetRosterMember(2)->displayName), u"Bo");

    ASSERT_TRUE(s.Send(296, {T(u"Bo")}));
    // Removing a name nobody has is quietly ignored: the error count at the end of the test is
    // still 0.
    ASSERT_TRUE(s.Send(296, {T(u"Nobody")}));
    ASSERT_TRUE(s.Send(295, IMember(u"Di", 0)));
    // Di took id 2, which Bo's removal had freed, instead of a new id 4.
    EXPECT_EQ(std::u16string(GuildCliGetRosterMember(2)->name), u"Di");
    // A second add of a name replaces the member.
    ASSERT_TRUE(s.Send(295, IMember(u"Di", 2)));
    EXPECT_EQ(GuildCliGetMemberCount(), 3u);
    // Replacing Di moved the count from rank 0 to rank 2, and the total stayed at three.
    EXPECT_EQ(GuildCliGetRankCount(2), 1u);
    EXPECT_EQ(GuildCliGetRankCount(0), 0u);
    s.Trace();

    // Text for a name nobody has, then a rank for Ana: the second apply carries both.
    ASSERT_TRUE(s.Send(299, {W(0), T(u"away")}));
    // 298 applies the fields gathered so far to the member it names. Ghost does not exist, so
    // nothing is told and the text stays waiting.
    ASSERT_TRUE(s.Send(298, {T(u"Ghost")}));
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_TRUE(s.Send(301, {W(1)}));
    ASSERT_TRUE(s.Send(300, {W(8), W(9)}));
    ASSERT_TRUE(s.Send(298, {T(u"Ana")}));
    // One update is told, although text, rank and both values arrived in three separate messages.
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"100000da p"});
    const GuildCliMember* ana = GuildCliGetRosterMember(1);
    EXPECT_EQ(std::u16string(ana->text), u"away");
    EXPECT_EQ(ana->rank, 1u);
    EXPECT_EQ(ana->valueA, 8u);
    EXPECT_EQ(ana->valueC, 9u);
    // Ana fell from rank 3 to 1, which takes her out of the senior count.
    EXPECT_EQ(GuildCliGetSeniorMemberCount(), 1u);

    // Leaving the guild empties the roster.
    ASSERT_TRUE(s.Send(281, {}));
    EXPECT_EQ(GuildCliGetMemberCount(), 0u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// A leading (relation 3) entry comes first whenever it arrives; the faction sums the points of
// relation 2 and 3 entries of the first entry's faction; 279 of the own guild drops the list.
TEST(GuildCliAlliance, LeaderFirstAndFactionSum)
{
    GuildSession s;
    s.Join(5);
    ASSERT_TRUE(s.Send(288, IShort(6, 6, u"Six", 20, 1, 100)));
    ASSERT_TRUE(s.Send(288, IShort(7, 7, u"Seven", 20, 0, 1000)));
    ASSERT_TRUE(s.Send(288, IShort(8, 8, u"Eight", 20, 1, 10)));
    s.Trace();
    // Before any entry arrives the own guild counts as its own alliance and leads it.
    EXPECT_EQ(GuildCliGetAllianceGuildId(), 4u);
    EXPECT_TRUE(GuildCliIsAllianceLeader());

    // Fields are guild id, guid and relation, then a word that is 0 throughout these tests.
    ASSERT_TRUE(s.Send(278, {W(6), B(IGuid(6)), W(2), W(0)}));
    ASSERT_TRUE(s.Send(278, {W(7), B(IGuid(7)), W(2), W(0)}));
    ASSERT_TRUE(s.Send(278, {W(8), B(IGuid(8)), W(3), W(0)}));
    // The arrival of leader 8 removes the entry of the own guild, 4, before 8 is added. That is
    // why the order below has 8 in front and no 4.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000c8 p", "100000c8 p", "100000c9 4", "100000c8 p"}));
    std::vector<uint32_t> order;
    for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
        order.push_back(e->guildId);
    EXPECT_EQ(order, (std::vector<uint32_t>{8, 6, 7}));
    EXPECT_EQ(GuildCliGetAllianceGuildId(), 8u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_TRUE(GuildCliGuildInAlliance(7));
    uint32_t faction = 0, points = 0;
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(faction, 1u);
    // Guild 8 leads with faction 1, so its 10 points and the 100 of guild 6 add up to 110. The
    // 1000 points of guild 7 belong to faction 0 and are left out.
    EXPECT_EQ(points, 110u);

    // 188 goes out only while another guild leads.
    EXPECT_EQ(GuildCliCommand188(1), 1);
    ASSERT_TRUE(s.Send(279, {B(IGuid(8))}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000c9 8", "100000c8 p"}));
    EXPECT_FALSE(GuildCliGuildInAlliance(8));
    ASSERT_TRUE(s.Send(279, {B(IGuid(4))}));
    // Naming the own guid clears the whole list with one message instead of one removal for each
    // entry. The own guild is then entered again and comes first, so it leads and the second 188
    // is refused.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000ca ", "100000c8 p"}));
    EXPECT_EQ(GuildCliAllianceNext(nullptr)->guildId, 4u);
    EXPECT_EQ(GuildCliCommand188(2), 0);
    // Sent was not read before, so this covers both calls: only the first 188 went out.
    EXPECT_EQ(IIds(s.Sent()), std::vector<uint16_t>{188});

    ASSERT_TRUE(s.Send(278, {W(30), B(IGuid(30)), W(1), W(0)}));
    EXPECT_EQ(s.ErrorLines(), 1u); // "Guild: 30 Rank: 1"
}

TEST(GuildCliInvites, KindsCountsAndAnswers)
{
    GuildSession s;
    s.Join(3);
    // The last word is the kind, 0 here and 2 for the next one, and the invitations are counted by
    // kind.
    ASSERT_TRUE(s.Send(291, {B(IGuid(6)), T(u"Six"), T(u"SIX"), T(u"Ora"), W(1), W(2), W(0)}));
    ASSERT_TRUE(s.Send(291, {B(IGuid(7)), T(u"Seven"), T(u"SEV"), T(u"Ora"), W(1), W(2), W(2)}));
    EXPECT_EQ(GuildCliGetInviteCount(0), 1u);
    EXPECT_EQ(GuildCliGetInviteCount(2), 1u);
    s.Trace();
    EXPECT_EQ(GuildCliAnswerInvite182(11, 2), 1);
    EXPECT_EQ(GuildCliAnswerInvite183(12, 9), 0);
    // No invitation matches 9, so the call returns 0, sends nothing and reports its request number
    // 12 with code 17.
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"100000df 12,17"});
    const std::vector<Message> out = s.Sent();
    ASSERT_EQ(IIds(out), std::vector<uint16_t>{182});
    // The caller gave only numbers: the guid in the answer comes from the stored invitation of
    // guild 7.
    EXPECT_EQ(out[0].values[1].bytes, IGuid(7));
    EXPECT_EQ(out[0].values[2].words[0], 2u);

    // 280 drops kind-2 invitations silently; 292 removes by guid and kind.
    ASSERT_TRUE(s.Send(280, {W(4), B(IGuid(4)), W(3)}));
    EXPECT_EQ(GuildCliGetInviteCount(2), 0u);
    s.Trace();
    // The guid matches but the kind does not, so nothing is removed. Only the next message, with
    // kind 0, shows in the trace.
    ASSERT_TRUE(s.Send(292, {B(IGuid(6)), W(1)}));
    ASSERT_TRUE(s.Send(292, {B(IGuid(6)), W(0)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000d6 1"}));
    EXPECT_EQ(GuildCliGetInviteCount(0), 0u);
}

TEST(GuildCliCommands, RankRulesMotdAndMaxValue)
{
    GuildSession s;
    s.Join(4);
    // The first argument is a request number. A command refused for the player's rank returns 0,
    // sends nothing and reports that number with code 25, so the requests 1, 2 and 5 show up below
    // while 3 and 4 go out.
    EXPECT_EQ(GuildCliCommand179(1, u"Ola"), 0);
    EXPECT_EQ(GuildCliCommand181Mode0(2, u"x"), 0);
    EXPECT_EQ(GuildCliCommand181Mode1(3, u"x"), 1);
    EXPECT_EQ(GuildCliSetMotd(4, u"Hello"), 1);
    EXPECT_EQ(GuildCliCommand185(5, 7), 0);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000df 1,25", "100000df 2,25", "100000df 5,25"}));
    const std::vector<Message> out = s.Sent();
    ASSERT_EQ(IIds(out), (std::vector<uint16_t>{181, 190}));
    // Mode 0 and mode 1 share message 181, and this word tells them apart.
    EXPECT_EQ(out[0].values[2].words[0], 1u);
    EXPECT_EQ(out[1].values[1].text, u"Hello");

    ASSERT_TRUE(s.Send(303, {T(u"Meet at dusk"), T(u"Ora")}));
    ASSERT_TRUE(s.Send(303, {T(u""), T(u"Ora")}));
    // Only the message with text adds a chat line, on channel 10. The empty one is still told as a
    // new message of the day.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007f chat 10", "100000dc p,p", "100000dc p,p"}));
    EXPECT_EQ(GuildCliGetMotdAuthor(), GuildCliGetMotd()); // empty message: the text itself
    // Control characters cannot sit in a literal parameter: the chat line shows them as '?'.
    ASSERT_TRUE(s.Send(303, {T(u"a\x01b\x09"), T(u"O\x02")}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007f chat 10", "100000dc p,p"}));
    // The stored text keeps its control characters; the replacement by '?' concerns the chat line
    // alone.
    EXPECT_EQ(std::u16string(GuildCliGetMotd()), u"a\x01b\x09");

    // The largest value is kept, so 5 after 9 changes nothing. A 0 is not compared but resets it.
    for (uint32_t value : {9u, 5u})
        ASSERT_TRUE(s.Send(307, {W(value)}));
    EXPECT_EQ(GuildCliGetMaxValue(), 9u);
    ASSERT_TRUE(s.Send(307, {W(0)}));
    EXPECT_EQ(GuildCliGetMaxValue(), 0u);

    ASSERT_TRUE(s.Send(306, {W(4), W(3)}));
    // The server's result passes straight through in the same form as the client's own refusals:
    // request number, then code.
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"100000df 4,3"});
}

TEST(GuildCliLocations, EachBatchReplacesTheList)
{
    GuildSession s;
    // Builds message 282 with the key first and the kind, 0 or 1, third.
    auto location = [](uint32_t key, uint32_t kind)
    {
        std::vector<Value> v = {W(key), W(1), W(kind), W(2), T(u"Loc"), T(u"LC")};
        for (Value& e : IEmblem(0))
            v.push_back(std::move(e));
        return v;
    };
    ASSERT_TRUE(s.Send(282, location(30, 0)));
    ASSERT_TRUE(s.Send(282, location(10, 1)));
    // Closes the batch. The second word becomes the list value, 6 here.
    ASSERT_TRUE(s.Send(283, {W(5), W(6)}));
    ASSERT_NE(GuildCliFindLocationGuild(10), nullptr);
    EXPECT_EQ(GuildCliGetLocationCount(1), 1u);
    EXPECT_EQ(GuildCliGetLocationListValue(), 6u);
    ASSERT_TRUE(s.Send(282, location(20, 0)));
    // The first 282 after a closed batch empties the old list at once, without waiting for the
    // next 283.
    EXPECT_EQ(GuildCliFindLocationGuild(10), nullptr);
    ASSERT_TRUE(s.Send(283, {W(5), W(7)}));
    EXPECT_NE(GuildCliFindLocationGuild(20), nullptr);
    // Location 30 was also of kind 0, so a count of one shows that it went with the old batch.
    EXPECT_EQ(GuildCliGetLocationCount(0), 1u);
}

// Values beyond the counts and the tables, and guilds never announced, are logged and dropped.
TEST(GuildCliHostile, BrokenServerValuesAreDropped)
{
    struct Row
    {
        const char* name;
        uint16_t id;
        std::vector<Value> values;
    };
    // The third word, the kind, is 2, while only 0 and 1 are counted. It is built apart from the
    // table because the emblem words have to be appended.
    std::vector<Value> badLocation = {W(1), W(1), W(2), W(2), T(u"Loc"), T(u"LC")};
    for (Value& e : IEmblem(0))
        badLocation.push_back(std::move(e));
    // Each row has one value out of place in an otherwise well-formed message. Rank 6 is the first
    // one refused, as Join(5) is accepted elsewhere. Guild 9 is the one that was never announced.
    const std::vector<Row> rows = {
        {"own guild not announced", 280, {W(9), B(IGuid(9)), W(1)}},
        {"own guild rank beyond the ranks", 280, {W(4), B(IGuid(4)), W(6)}},
        {"value C of an unknown guild", 286, {W(9), W(1)}},
        {"faction of an unknown guild", 290, {W(9), W(1), W(1)}},
        {"status of an unknown guild", 294, {W(9), W(1)}},
        {"invitation kind 3", 291, {B(IGuid(6)), T(u"Six"), T(u"SIX"), T(u"Ora"), W(1), W(2), W(3)}},
        {"member rank 6", 295, IMember(u"Ana", 6)},
        {"update rank 6", 301, {W(6)}},
        {"rank 6", 285, {W(6)}},
        {"location kind 2", 282, badLocation},
        {"hall beyond the missions", 302, {W(878)}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new session for each row, so every one starts from guild 4 at rank 2 and an empty
        // roster, and no row depends on an earlier one.
        GuildSession s;
        s.Join(2);
        ASSERT_TRUE(s.Send(row.id, row.values));
        EXPECT_EQ(s.ErrorLines(), 1u);
        // A dropped value must not be told to the rest of the client either, and the getters below
        // must still show the state that Join left.
        EXPECT_TRUE(s.Trace().empty());
        EXPECT_EQ(GuildCliGetPlayerGuildId(), 4u);
        EXPECT_EQ(GuildCliGetPlayerRank(), 2u);
        EXPECT_EQ(GuildCliGetMemberCount(), 0u);
        EXPECT_EQ(GuildCliGetInviteCount(0) + GuildCliGetInviteCount(1) + GuildCliGetInviteCount(2), 0u);
        EXPECT_EQ(GuildCliGetLocationCount(0) + GuildCliGetLocationCount(1), 0u);
        EXPECT_TRUE(s.Connected());
    }
}

TEST(GuildCliTables, EveryReceiveRowTakesTheServersEncoding)
{
    GameSession s({});
    // Goes through the messages the test server can encode, so a message added to that table is
    // covered without a change here.
    for (const Desc& desc : kGuildServerSend)
    {
        // Numbers are sent as 0 and byte fields as zeros of their declared size, since a wrong
        // size would not match the layout. Other kinds get an empty value. The zeros may be
        // refused by a handler; the test checks only that the encoding is taken and the connection
        // holds.
        std::vector<Value> values;
        for (const Field& f : desc.fields)
            values.push_back(f.kind == Kind::Int ? W(0) : f.kind == Kind::Bytes ? B(std::vector<uint8_t>(f.size)) : Value{});
        ASSERT_TRUE(s.Send(desc.id, values)) << "message " << desc.id << " error " << MsgConnGetError(s.Conn());
    }
    EXPECT_TRUE(s.Connected());
}
