// The party client against the loopback game server: building parties, the own party and the
// member order, the local refusal rules of the lock, unlock, join and wait commands, the
// membership lock count, the battle entry limit, the party search and the server values that are
// dropped.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Time.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Comm/CommCli.h"
#include "Tests/Support/CodedText.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Mission/MissionCliTourn.h"
#include "Vy/Party/PartyCli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Realm;

namespace
{
// Payload words shown in the trace of each recorded message (uintptr_t words; pointers and texts
// are shown as "p").
const std::map<uint32_t, std::vector<char>> kPayloads = {
    {PARTY_MSG_OWN_PARTY, {'n', 'n'}},
    {PARTY_MSG_MARKER, {'n', 'n', 'n'}},
    {PARTY_MSG_BATTLE_ENTRIES, {}},
    {PARTY_MSG_LOCK_ANSWER, {'n', 'p'}},
    {PARTY_MSG_LOCKED, {'n'}},
    {PARTY_MSG_NOTICE, {'n', 'p'}},
    {PARTY_MSG_HENCHMAN_ADDED, {'n', 'p'}},
    {PARTY_MSG_HERO_ADDED, {'n', 'p'}},
    {PARTY_MSG_HERO_REMOVED, {'n', 'n', 'n', 'n'}},
    {PARTY_MSG_INCOMING_ADDED, {'n'}},
    {PARTY_MSG_OUTGOING_ADDED, {'n'}},
    {PARTY_MSG_LEADER, {}},
    {PARTY_MSG_PLAYER_ADDED, {'n', 'p'}},
    {PARTY_MSG_PLAYER_REMOVED, {'n', 'n'}},
    {PARTY_MSG_MEMBERSHIP_LOCK, {'n'}},
    {PARTY_MSG_TEXT_NOTICE, {'p', 'n', 'n'}},
    {PARTY_MSG_WAITING, {'n'}},
    {PARTY_MSG_LIST_LEFT, {'n', 'n'}},
    {PARTY_MSG_SEARCH_ADDED, {'p'}},
    {PARTY_MSG_SEARCH_OWN, {'n'}},
    {PARTY_MSG_SEARCH_REMOVED, {'n'}},
    {PARTY_MSG_SEARCH_CHANGED, {'p', 'n'}},
    {PARTY_MSG_SEARCH_REQUEST_IN, {'n'}},
    {PARTY_MSG_SEARCH_REQUEST_GONE, {'n'}},
    {PARTY_MSG_SEARCH_REQUEST_OUT, {'n'}},
    {PARTY_MSG_JOIN_ANSWER, {'n', 'n', 'p'}},
    {PARTY_MSG_MINION_ADDED, {'n', 'p'}},
    {PARTY_MSG_MINION_REMOVED, {'n', 'n'}},
    {PARTY_MSG_REASON, {'n', 'p'}},
};

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    std::map<uint32_t, GameSession::Formatter> out;
    for (const auto& [id, kinds] : kPayloads)
        out[id] = [kinds = kinds](uintptr_t w)
        {
            const uintptr_t* p = (const uintptr_t*)w;
            std::string text;
            for (size_t at = 0; at < kinds.size(); ++at)
                text += (at ? "," : "") + (kinds[at] == 'p' ? std::string(p[at] ? "p" : "null") : std::to_string(p[at]));
            return text;
        };
    out[COMM_MSG_POST] = [](uintptr_t channel) { return "chat " + std::to_string(channel); };
    return out;
}

std::vector<uint16_t> IIds(const std::vector<Message>& sent)
{
    std::vector<uint16_t> ids;
    for (const Message& m : sent)
        ids.push_back(m.id);
    return ids;
}

// A coded text of one string id (a value word) ending in TERM_FINAL.
std::u16string ICoded(uint16_t id)
{
    return std::u16string{(char16_t)(0x100 + id), (char16_t)0};
}

struct PartySession : GameSession
{
    PartySession() : GameSession(IRecorded()) {}

    // Party `id` built from the server's messages: players, then heroes {agent, owner}, then
    // henchmen by agent id.
    void Build(uint32_t id, std::vector<uint32_t> players, std::vector<std::pair<uint32_t, uint32_t>> heroes = {},
               std::vector<uint32_t> henchmen = {})
    {
        ASSERT_TRUE(Send(466, {W(id)}));
        for (uint32_t player : players)
            ASSERT_TRUE(Send(459, {W(id), W(player), W(0)}));
        for (auto [agent, owner] : heroes)
            ASSERT_TRUE(Send(450, {W(id), W(owner), W(agent), W(1), W(2)}));
        for (uint32_t agent : henchmen)
            ASSERT_TRUE(Send(447, {W(id), W(agent), T(u"Aldo"), W(3), W(4)}));
        ASSERT_TRUE(Send(467, {W(id)}));
    }

    // The own party 5 of players 10 and 11, led by the player or not.
    void Own(bool leader)
    {
        Build(5, {10, 11});
        ASSERT_TRUE(Send(434, {W(5), W(leader ? 1 : 0)}));
        Trace();
        Sent();
        ErrorLines();
    }
};

std::vector<std::pair<uint32_t, uint32_t>> IMembers(uint32_t party)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (unsigned at = 0; const PartyMember* m = PartyCliGetMember(party, at); ++at)
        out.push_back({m->kind, m->id});
    return out;
}
} // namespace

// Agents the character client shows on a game map (170) join every party their team token names,
// the own party told as 0, and leave them when forgotten (62); an agent shown twice joins once; a
// token naming no party, or an outpost, tells no party.
TEST(PartyCliMinions, ShownAgentsJoinThePartiesOfTheirTeam)
{
    PartySession s;
    const auto enter = [&](uint32_t map)
    {
        ASSERT_TRUE(s.Send(420, {W(10), W(12), W(map), W(1), W(0), W(0), W(0x1234), WS({0, 0}), W(0), W(0), W(0),
                                 T(u"Ayla Vern"), B(std::vector<uint8_t>(8))}));
    };
    const auto minions = [](uint32_t party)
    {
        std::vector<uint32_t> out;
        for (unsigned at = 0; const uint32_t* agent = PartyCliGetMinion(party, at); ++at)
            out.push_back(*agent);
        return out;
    };
    enter(MISSION_MAP_GAME);
    s.Own(true); // party 5
    constexpr uint32_t kAllies = 0x7EA1, kFoes = 0x3A05;
    ASSERT_TRUE(s.Send(429, {W(5), W(kAllies), W(0), W(0), W(0), T(u"Allies")}));
    ASSERT_TRUE(s.Send(429, {W(9), W(kAllies), W(0), W(0), W(0), T(u"Allies")}));
    s.Trace();

    ASSERT_TRUE(s.Send(170, {W(800), W(kAllies), W(3)}));
    ASSERT_TRUE(s.Send(170, {W(800), W(kAllies), W(3)}));
    ASSERT_TRUE(s.Send(170, {W(801), W(kFoes), W(3)}));
    EXPECT_EQ(minions(0), std::vector<uint32_t>{800});
    EXPECT_EQ(minions(9), std::vector<uint32_t>{800});
    ASSERT_TRUE(s.Send(62, {W(800)}));
    ASSERT_TRUE(s.Send(62, {W(801)}));
    EXPECT_TRUE(minions(0).empty());
    EXPECT_TRUE(minions(9).empty());
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000013b 0,p", "1000013b 9,p", "1000013c 0,800",
                                                   "1000013c 9,800"}));

    enter(MISSION_MAP_OUTPOST);
    s.Own(true);
    ASSERT_EQ(MissionCliTeamGetTokenValue(kAllies, 0), 5u); // the teams outlive the map change
    ASSERT_TRUE(s.Send(170, {W(802), W(kAllies), W(3)}));
    EXPECT_TRUE(minions(0).empty());
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST(PartyCliTables, SendSizesMatchTheWireFormat)
{
    const std::map<uint32_t, unsigned> expected = {
        {152, 4},  {153, 4},  {154, 4}, {155, 8},  {156, 8},  {157, 8},  {158, 8}, {159, 8},
        {160, 8},  {161, 44}, {162, 4}, {163, 4},  {164, 136}, {165, 8}, {166, 16}, {167, 4},
        {168, 8},  {169, 8},  {170, 76}, {171, 4}, {172, 8},  {173, 8},  {174, 8}, {175, 8},
    };
    unsigned count = 0;
    const MsgSendDesc* table = PartyCliGetSendTable(&count);
    ExpectSendSizes(table, count, expected);
}

// A party assembled between 466 and 467 tells the windows nothing until the own-party message;
// the member list puts each player's heroes after that player, henchmen last, and a hero whose
// owner is not in the party nowhere. A second build of the same id replaces the players, heroes
// and henchmen of the stored party.
TEST(PartyCliBuild, BuiltPartyBecomesTheOwnPartyWithItsMemberOrder)
{
    PartySession s;
    s.Build(5, {10, 11}, {{900, 11}, {901, 10}, {902, 99}}, {700});
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(PartyCliGetPartyId(), 0u);
    EXPECT_EQ(PartyCliGetPlayerCount(5), 2u);

    ASSERT_TRUE(s.Send(434, {W(5), W(1)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000114 5,1", "10000122 "}));
    EXPECT_EQ(PartyCliGetPartyId(), 5u);
    EXPECT_TRUE(PartyCliIsLeader());
    const std::vector<std::pair<uint32_t, uint32_t>> order = {{0, 10}, {1, 901}, {0, 11}, {1, 900}, {1, 700}};
    EXPECT_EQ(IMembers(0), order);
    EXPECT_EQ(IMembers(5), order);
    const PartyMember* hero = PartyCliFindMemberByAgent(0, 900);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->position, 3u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 902), nullptr);
    ASSERT_NE(PartyCliFindMemberByPlayer(0, 11), nullptr);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 11)->position, 2u);
    uint32_t owner = 0;
    EXPECT_TRUE(PartyCliFindHero(0, 902, &owner));
    EXPECT_EQ(owner, 99u);

    // Rebuilt: player 11 alone with a new hero; the minion the character client added stays.
    PartyCliAddMinion(5, 800);
    s.Trace();
    s.Build(5, {11}, {{903, 11}});
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(IMembers(0), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 11}, {1, 903}, {1, 800}}));
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 0u);

    // Messages to a stored party outside a build are told to the windows, the own party as 0.
    ASSERT_TRUE(s.Send(459, {W(5), W(12), W(3)}));
    ASSERT_TRUE(s.Send(451, {W(5), W(7), W(903)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000123 0,p", "1000011f 0,903,7,1"}));
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->flags, 3u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Rules A to D: the last matching step gives the code; 81 sends. Refusals of the lock and unlock
// commands go to chat and the notice; those of the join and wait commands to the join answer.
TEST(PartyCliCommands, RefusalRulesGiveTheLastMatchingCode)
{
    enum Cmd { LOCK, UNLOCK, JOIN, WAIT, WAIT_MISSION };
    struct Row
    {
        const char* name;
        Cmd cmd;
        bool leader, locked, waiting, pending, entry;
        uint32_t code;     // 81: sent
        uint16_t sentId;
    };
    const Row rows[] = {
        {"A leader", LOCK, true, false, false, false, false, 81, 152},
        {"A not leader", LOCK, false, false, false, false, false, 56, 0},
        {"A locked", LOCK, true, true, false, false, false, 43, 0},
        {"A locked, not leader", LOCK, false, true, false, false, false, 43, 0},
        {"A pending", LOCK, false, true, false, true, false, 2, 0},
        {"B leader, locked", UNLOCK, true, true, false, false, false, 81, 153},
        {"B not leader", UNLOCK, false, true, false, false, false, 56, 0},
        {"B not locked", UNLOCK, true, false, false, false, false, 43, 0},
        {"B pending", UNLOCK, true, true, false, true, false, 2, 0},
        {"C all set", JOIN, true, true, false, false, true, 81, 164},
        {"C no entry", JOIN, true, true, false, false, false, 43, 0},
        {"C not leader", JOIN, false, true, false, false, true, 56, 0},
        {"C not leader, not locked", JOIN, false, false, false, false, true, 43, 0},
        {"C waiting", JOIN, true, true, true, false, true, 43, 0},
        {"C pending", JOIN, false, false, true, true, false, 2, 0},
        {"D leader", WAIT, true, false, false, false, false, 81, 165},
        {"D leader, a mission", WAIT_MISSION, true, false, false, false, false, 81, 166},
        {"D not leader", WAIT, false, false, false, false, false, 56, 0},
        {"D waiting", WAIT, true, false, true, false, false, 43, 0},
        {"D pending", WAIT, true, false, true, true, false, 2, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PartySession s;
        s.Own(row.leader);
        if (row.locked)
            s.Send(441, {});
        if (row.waiting)
            s.Send(473, {W(1), W(0), T(u"")});
        if (row.entry)
            s.Send(437, {W(3), W(1), T(u"Arena"), W(0), W(0), W(0)});
        if (row.pending)
            PartyCliCancelWait(); // sets the cancel-wait bit
        ASSERT_EQ((PartyCliGetFlags() & PARTY_FLAG_PENDING_MASK) != 0, row.pending);
        ASSERT_EQ(PartyCliIsLocked() != 0, row.locked);
        ASSERT_EQ(PartyCliIsWaiting() != 0, row.waiting);
        s.Trace();
        s.Sent();
        int sent = 0;
        switch (row.cmd)
        {
        case LOCK: sent = PartyCliRequestLock(); break;
        case UNLOCK: sent = PartyCliRequestUnlock(); break;
        case JOIN: sent = PartyCliJoinBattle(3, u"Arena"); break;
        case WAIT: sent = PartyCliEnterWait(PARTY_MISSION_NONE, 4, 9); break;
        case WAIT_MISSION: sent = PartyCliEnterWait(200, 4, 9); break;
        }
        const std::vector<Message> out = s.Sent();
        const std::vector<std::string> trace = s.Trace();
        if (row.code == 81)
        {
            EXPECT_EQ(sent, 1);
            ASSERT_EQ(IIds(out), std::vector<uint16_t>{row.sentId});
            EXPECT_TRUE(trace.empty());
            const uint32_t bit = row.cmd == LOCK || row.cmd == UNLOCK ? PARTY_FLAG_LOCK_PENDING : PARTY_FLAG_JOIN_PENDING;
            EXPECT_TRUE(PartyCliGetFlags() & bit);
            if (row.cmd == WAIT)
            {
                EXPECT_EQ(out[0].values[0].words[0], 9u);
            }
            if (row.cmd == WAIT_MISSION)
            {
                EXPECT_EQ(out[0].values[0].words[0], 200u);
            }
            if (row.cmd == JOIN)
            {
                EXPECT_EQ(out[0].values[1].text, u"Arena");
            }
            continue;
        }
        EXPECT_EQ(sent, 0);
        EXPECT_TRUE(out.empty());
        const std::string code = std::to_string(row.code);
        if (row.cmd == LOCK || row.cmd == UNLOCK)
        {
            EXPECT_EQ(trace, (std::vector<std::string>{"1000007f chat 10", "10000119 " + code + ",p"}));
        }
        else
        {
            EXPECT_EQ(trace, (std::vector<std::string>{"1000013a " + code + ",8,p"}));
            EXPECT_FALSE(PartyCliGetFlags() & PARTY_FLAG_JOIN_PENDING);
        }
    }
}

TEST(PartyCliCommands, LeaveInvitesAndRedirectFollowTheirRules)
{
    PartySession s;
    s.Build(5, {10});
    ASSERT_TRUE(s.Send(434, {W(5), W(1)}));
    EXPECT_EQ(PartyCliLeaveParty(), 0); // a party of one
    ASSERT_TRUE(s.Send(447, {W(5), W(700), T(u"Aldo"), W(1), W(1)}));
    ASSERT_TRUE(s.Send(447, {W(5), W(700), T(u"Aldo"), W(1), W(1)})); // already a henchman
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);
    EXPECT_EQ(PartyCliLeaveParty(), 1);

    s.Build(8, {20});
    ASSERT_TRUE(s.Send(453, {W(8)}));
    EXPECT_EQ(PartyCliCancelInvite(8), 0); // not an outgoing party
    EXPECT_EQ(PartyCliAcceptInvite(8), 1);
    TArray<uint32_t> ids;
    PartyCliGetIncomingPartyIds(&ids);
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 8u);

    EXPECT_EQ(PartyCliRequestRedirect(), 0); // no redirect offered
    ASSERT_TRUE(s.Send(472, {}));
    EXPECT_EQ(PartyCliRequestRedirect(), 1);
    EXPECT_EQ(PartyCliRequestRedirect(), 0); // a join request is outstanding
    EXPECT_EQ(IIds(s.Sent()), (std::vector<uint16_t>{162, 156, 167}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The leader's member requests: a kick names the player in its 16-bit field, so an id beyond it is
// refused with a log line rather than sent as another player's; henchmen go by agent id.
TEST(PartyCliCommands, KickAndHenchmanRequestsCarryTheMembersIds)
{
    PartySession s;
    s.Own(true);
    EXPECT_EQ(PartyCliKickPlayer(11), 1);
    EXPECT_EQ(PartyCliKickPlayer(0x10011), 0);
    EXPECT_EQ(PartyCliAddHenchman(700), 1);
    EXPECT_EQ(PartyCliRemoveHenchman(700), 1);
    const std::vector<Message> out = s.Sent();
    ASSERT_EQ(IIds(out), (std::vector<uint16_t>{169, 159, 168}));
    EXPECT_EQ(out[0].values[0].words[0], 11u);
    EXPECT_EQ(out[1].values[0].words[0], 700u);
    EXPECT_EQ(out[2].values[0].words[0], 700u);
    EXPECT_EQ(s.ErrorLines(), 1u);

    s.Own(false);
    EXPECT_EQ(PartyCliKickPlayer(11), 0); // not the leader
    EXPECT_EQ(PartyCliRemoveHenchman(700), 0);
    EXPECT_TRUE(s.Sent().empty());
}

// Markers of own-party players: the newest first; clearing the newest brings the previous one
// back; a player leaving the party takes its mark along and the others keep theirs.
TEST(PartyCliMarkers, NewestMarkFirstAndRemovalKeepsTheOthers)
{
    PartySession s;
    s.Build(5, {10, 11, 12});
    ASSERT_TRUE(s.Send(434, {W(5), W(0)}));
    s.Trace();
    PartyCliSetPlayerMarker(10, 1);
    PartyCliSetPlayerMarker(11, 2);
    ASSERT_NE(PartyCliGetMarkedPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, 11u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(1)->playerId, 10u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(2), nullptr);
    PartyCliSetPlayerMarker(11, 0);
    PartyCliSetPlayerMarker(10, 0);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000115 10,1,0", "10000115 11,2,0", "10000115 10,1,11",
                                                   "10000115 0,0,10"}));

    PartyCliSetPlayerMarker(12, 3);
    ASSERT_TRUE(s.Send(464, {W(5), W(10)}));
    ASSERT_NE(PartyCliGetMarkedPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, 12u);
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->marker, 3u);
}

// Locks taken by 441 and by the first non-zero wait state are counted; the interface hears of the
// first taken and the last released only, and a release without a lock is dropped.
TEST(PartyCliLocks, MembershipLocksAreReferenceCounted)
{
    PartySession s;
    s.Own(true);
    ASSERT_TRUE(s.Send(441, {}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000012a 1", "10000118 1"}));
    ASSERT_TRUE(s.Send(473, {W(1), W(1), T(ICoded(77))}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000130 1", "1000012d p,1,0"}));
    ASSERT_TRUE(s.Send(473, {W(2), W(0), T(u"")}));
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(PartyCliGetMembershipLockCount(), 2u);
    EXPECT_EQ(PartyCliGetWaitState(), 2u);

    ASSERT_TRUE(s.Send(442, {}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000116 ", "10000118 0"}));
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    ASSERT_TRUE(s.Send(473, {W(0), W(0), T(u"")}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000130 0", "1000012a 0"}));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(s.ErrorLines(), 0u);

    ASSERT_TRUE(s.Send(442, {}));
    EXPECT_TRUE(s.Trace().empty());
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_EQ(PartyCliGetMembershipLockCount(), 0u);
}

// The limit of 20 counts stored entries: an entry far out in the array does not block the rest,
// and an entry at a used index replaces it even when the list is full.
TEST(PartyCliBattleEntries, LimitCountsEntriesNotSlots)
{
    PartySession s;
    ASSERT_TRUE(s.Send(435, {W(25), W(1), T(u"Far"), W(0), W(0), W(0)}));
    for (uint32_t index = 0; index < 19; ++index)
        ASSERT_TRUE(s.Send(435, {W(index), W(1), T(u"Near"), W(0), W(0), W(0)}));
    EXPECT_EQ(PartyCliGetBattleEntryCount(), 20u);
    EXPECT_EQ(s.ErrorLines(), 0u);
    ASSERT_TRUE(s.Send(435, {W(19), W(1), T(u"Over"), W(0), W(0), W(0)}));
    EXPECT_EQ(PartyCliGetBattleEntry(19), nullptr);
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(435, {W(25), W(2), T(u"Again"), W(0), W(0), W(0)}));
    ASSERT_NE(PartyCliGetBattleEntry(25), nullptr);
    EXPECT_EQ(PartyCliGetBattleEntry(25)->kind, 2u);

    // Kind 6 is stored without a notice, 437 never notifies; both are hidden without tournaments.
    ASSERT_TRUE(s.Send(439, {W(0)}));
    s.Trace();
    ASSERT_TRUE(s.Send(435, {W(0), W(6), T(u"Six"), W(0), W(0), W(0)}));
    ASSERT_TRUE(s.Send(437, {W(1), W(1), T(u"Quiet"), W(0), W(0), W(0)}));
    EXPECT_TRUE(s.Trace().empty());
    unsigned cursor = 0;
    const PartyBattleEntry* first = PartyCliBattleEntryIterate(&cursor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 1u);
}

// Search requests are kept only between the own entry and another existing entry; a new own entry
// forgets them; a removed entry takes its request bits with it.
TEST(PartyCliSearch, RequestsFollowTheOwnEntry)
{
    PartySession s;
    for (uint32_t entry : {3u, 4u, 5u})
        ASSERT_TRUE(s.Send(478, {W(entry), W(1), W(2), W(3), W(4), W(5), W(6), T(u"Looking"), T(u"Mira"), W(7),
                                 W(8), W(9), W(10)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000133 p", "10000133 p", "10000133 p"}));
    const PartySearchEntry* e = PartyCliSearchGetEntry(4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->valueA, 1u);
    EXPECT_EQ(e->valueF, 6u);
    EXPECT_EQ(e->valueJ, 10u);
    EXPECT_EQ(std::u16string(e->name), u"Mira");

    ASSERT_TRUE(s.Send(479, {W(3)}));
    ASSERT_TRUE(s.Send(476, {W(3), W(4)}));
    ASSERT_TRUE(s.Send(476, {W(5), W(3)}));
    ASSERT_TRUE(s.Send(476, {W(4), W(5)})); // neither side is the own entry
    ASSERT_TRUE(s.Send(476, {W(3), W(9)})); // no entry 9
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000134 3", "10000139 4", "10000137 5"}));
    EXPECT_TRUE(PartyCliSearchHasSentRequest(4));
    EXPECT_TRUE(PartyCliSearchHasReceivedRequest(5));
    EXPECT_FALSE(PartyCliSearchHasSentRequest(5));

    ASSERT_TRUE(s.Send(482, {W(4), W(5), W(6)})); // unchanged
    ASSERT_TRUE(s.Send(482, {W(4), W(1), W(6)}));
    ASSERT_TRUE(s.Send(478, {W(4), W(1), W(2), W(3), W(4), W(5), W(6), T(u"Again"), T(u"Mira"), W(7), W(8), W(9),
                             W(10)}));
    ASSERT_TRUE(s.Send(480, {W(5)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000136 p,4", "10000136 p,0", "10000138 5", "10000135 5"}));
    EXPECT_FALSE(PartyCliSearchHasReceivedRequest(5));

    ASSERT_TRUE(s.Send(479, {W(4)}));
    EXPECT_FALSE(PartyCliSearchHasSentRequest(4));

    // Commands name existing entries only; the post sends 0 for an entry that is gone.
    EXPECT_EQ(PartyCliSearchRequest(5), 0);
    EXPECT_EQ(PartyCliSearchRequest(3), 1);
    EXPECT_EQ(PartyCliSearchCancelRequest(3), 1);
    EXPECT_EQ(PartyCliSearchSetOwnValue(2), 1);
    EXPECT_EQ(PartyCliSearchPost(1, u"Any", 5), 0); // not leading a party
    EXPECT_EQ(IIds(s.Sent()), (std::vector<uint16_t>{172, 173, 174}));
    s.Own(true);
    EXPECT_EQ(PartyCliSearchPost(1, u"Any", 5), 1);
    const std::vector<Message> out = s.Sent();
    ASSERT_EQ(IIds(out), (std::vector<uint16_t>{170}));
    EXPECT_EQ(out[0].values[1].text, u"Any");
    EXPECT_EQ(out[0].values[2].words[0], 0u);

    // The reset frees the entries but keeps the own entry.
    PartyCliReset();
    EXPECT_EQ(PartyCliSearchGetEntry(3), nullptr);
    EXPECT_EQ(PartyCliSearchGetOwnEntry(), 4u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Server values that break the protocol are logged at severity 2 and dropped: nothing changes and
// the connection stays up.
TEST(PartyCliHostile, BrokenServerValuesAreDropped)
{
    struct Row
    {
        const char* name;
        uint16_t id;
        std::vector<Value> values;
    };
    const std::vector<Row> rows = {
        {"own party unknown", 434, {W(77), W(1)}},
        {"incoming of an unknown party", 453, {W(77)}},
        {"incoming twice", 453, {W(8)}},
        {"outgoing while incoming", 452, {W(8)}},
        {"outgoing left while incoming", 454, {W(8)}},
        {"player into an unknown party", 459, {W(77), W(1), W(0)}},
        {"flag of an unknown player", 462, {W(5), W(99)}},
        {"flag of an unknown party", 461, {W(77), W(10)}},
        {"removal of an unknown player", 464, {W(5), W(99)}},
        {"build finished for another party", 467, {W(6)}},
        {"build nested", 466, {W(9)}},
        {"unlock without a lock", 442, {}},
        {"notice code beyond the table", 440, {W(81)}},
        {"join code beyond the table", 483, {W(200)}},
        {"reason beyond the table", 485, {W(8)}},
        {"reason notice beyond the table", 486, {W(9)}},
        {"search entry removed twice", 480, {W(12)}},
        {"text that is not coded", 443, {W(1), W(1), T(u"\x01")}},
        {"wait text that is not coded", 473, {W(1), W(1), T(u"\x01")}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PartySession s;
        s.Own(true);
        s.Build(8, {20});
        ASSERT_TRUE(s.Send(453, {W(8)}));
        ASSERT_TRUE(s.Send(466, {W(9)}));
        s.Trace();
        s.ErrorLines();
        const uint32_t flags = PartyCliGetFlags();
        ASSERT_TRUE(s.Send(row.id, row.values));
        EXPECT_EQ(s.ErrorLines(), 1u);
        EXPECT_TRUE(s.Trace().empty());
        EXPECT_EQ(PartyCliGetFlags(), flags);
        EXPECT_EQ(PartyCliGetPartyId(), 5u);
        EXPECT_EQ(PartyCliGetPlayerCount(0), 2u);
        EXPECT_EQ(PartyCliGetMembershipLockCount(), 0u);
        EXPECT_TRUE(s.Connected());
    }
}

// Every receive row decodes the realm's encoding of it with zero values.
TEST(PartyCliTables, EveryReceiveRowTakesTheServersEncoding)
{
    GameSession s({});
    for (const std::vector<Desc>* table : {&kPartyServerSend, &kTradeServerSend})
        for (const Desc& desc : *table)
        {
            std::vector<Value> values;
            for (const Field& f : desc.fields)
            {
                if (f.kind == Kind::Group)
                {
                    values.push_back(W(0));
                    break;
                }
                values.push_back(f.kind == Kind::Int ? W(0) : f.kind == Kind::Array ? B({}) : Value{});
            }
            ASSERT_TRUE(s.Send(desc.id, values)) << "message " << desc.id << " error " << MsgConnGetError(s.Conn());
        }
    EXPECT_TRUE(s.Connected());
}

// The party client joins the mission client at start: the tournament notice words itself by the
// party's match, wait and lead and follows a change of the wait state, the battle entries see the
// mission client's tournaments, and the game-status notices know the own party's side.
TEST(PartyCliRegistration, TheMissionClientAndThePartyClientSeeEachOthersState)
{
    GameSession s({{MISSION_MSG_TOURN_NOTICE,
                    [](uintptr_t w)
                    {
                        const MissionTournNotice* n = (const MissionTournNotice*)w;
                        const uint16_t* text = n->text;
                        return "tournament " + std::to_string(n->kind) + " " +
                               std::to_string(text ? CodedReadSegment(text).id : 0);
                    }},
                   {MISSION_MSG_NOTICE, [](uintptr_t) { return std::string("status"); }}});
    uint32_t outpost = 0, battle = 0;
    while (outpost < MISSIONS && ConstMissionGetClientData(outpost)->mapType != 4)
        ++outpost;
    while (battle < MISSIONS && ConstMissionGetClientData(battle)->mapType != 1)
        ++battle;
    ASSERT_LT(outpost, MISSIONS);
    ASSERT_LT(battle, MISSIONS);
    // The own party 5, led by the player.
    ASSERT_TRUE(s.Send(466, {W(5)}));
    ASSERT_TRUE(s.Send(459, {W(5), W(10), W(0)}));
    ASSERT_TRUE(s.Send(467, {W(5)}));
    ASSERT_TRUE(s.Send(434, {W(5), W(1)}));
    // Tournament 3 is open for entry (state 2) in schedule category 4 on an outpost of type 4.
    ASSERT_TRUE(s.Send(409, {W(1), W(outpost), W(MISSION_MAP_OUTPOST), W(1), W(0), W(0)}));
    ASSERT_TRUE(s.Send(369, {W(3), W(2), W(500), W(4), W(TimeGetUnixTime()), W(6), W(7), W(0), W(9), W(10), W(11),
                             W(1), W(13), W(14), W(15), W(16), W(17), W(18), W(19), W(20), W(21), W(22), W(2)}));
    s.Trace();
    ASSERT_TRUE(s.Send(373, {W(3), W(0), W(4), T(u"Sched")}));
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"1000013d tournament 5 61782"}) << "outside a match";
    // In a match, waiting, and the player leads.
    ASSERT_TRUE(s.Send(473, {W(3), W(1), T(u"")}));
    const std::vector<std::string> waiting = s.Trace();
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting.back(), "1000013d tournament 6 59885");

    // Kind 6 shows for a known tournament whose flag (its schedule value) is clear, not for one
    // the mission client does not know.
    ASSERT_TRUE(s.Send(435, {W(1), W(6), T(u"Known"), W(0), W(0), W(3)}));
    ASSERT_TRUE(s.Send(435, {W(2), W(6), T(u"Unknown"), W(0), W(0), W(9)}));
    unsigned cursor = 0;
    std::vector<uint32_t> shown;
    while (const PartyBattleEntry* entry = PartyCliBattleEntryIterate(&cursor))
        shown.push_back(entry->index);
    EXPECT_EQ(shown, std::vector<uint32_t>{1});

    // A game-status notice meant for the own side (party 5's token) is shown to its player.
    ASSERT_TRUE(s.Send(429, {W(5), W(0x77), W(0), W(1), W(2), T(u"Mine")}));
    ASSERT_TRUE(s.Send(409, {W(1), W(battle), W(MISSION_MAP_GAME), W(1), W(0), W(0)}));
    s.Trace();
    ASSERT_TRUE(s.Send(400, {W(0), W(0x77)}));
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"10000029 status"});
}
