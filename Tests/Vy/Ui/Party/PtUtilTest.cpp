// The party views' shared rules: hero packing, which selections may be acted on and the request
// each removal sends, invitability, member counts, mission rules and the search categories.
#include "Tests/Vy/Ui/Party/PtFakeWorld.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtUtil : public ::testing::Test
{
protected:
    void SetUp() override { IReset(); }
    void TearDown() override { PtWorldSetForTests(nullptr); }
};
} // namespace

TEST_F(PtUtil, PacksHeroesAsOwnerAboveAgent)
{
    EXPECT_EQ(PtPackHero(3, 17), 0x30011u);
    EXPECT_EQ(PtPackHero(3, 17), 196625u);
    uint32_t player = 0, agent = 0;
    PtUnpackHero(0x30011, &player, &agent);
    EXPECT_EQ(player, 3u);
    EXPECT_EQ(agent, 17u);
    PtUnpackHero(0xFFFE0001, nullptr, &agent);
    EXPECT_EQ(agent, 1u);
    // Both ids arrive as 16-bit words: the largest packs and unpacks whole.
    EXPECT_EQ(PtPackHero(0xFFFF, 0xFFFF), 0xFFFFFFFFu);
    PtUnpackHero(PtPackHero(0xFFFF, 1), &player, &agent);
    EXPECT_EQ(player, 0xFFFFu);
    EXPECT_EQ(agent, 1u);
    EXPECT_EQ(PtPackHero(0x10003, 17), 0x30011u); // wider is logged and cut
}

// Local player 1; a hero of player 2 is 0x2000B.
TEST_F(PtUtil, ActionableByTypeLeadershipAndOwner)
{
    struct Case
    {
        PartySelection selection;
        bool leader;
        bool actionable;
    };
    const Case cases[] = {
        {{MEMBER_TYPE_PLAYER, 0, 2}, true, false},        // not selected
        {{MEMBER_TYPE_PLAYER, 1, 2}, true, true},         // leader kicks another player
        {{MEMBER_TYPE_PLAYER, 1, 1}, true, false},        // never the leader's own entry
        {{MEMBER_TYPE_PLAYER, 1, 2}, false, false},       // not the leader
        {{MEMBER_TYPE_HERO, 1, 0x1000B}, false, true},    // own hero, leader or not
        {{MEMBER_TYPE_HERO, 1, 0x2000B}, true, false},    // another player's hero, even for the leader
        {{MEMBER_TYPE_HENCHMAN, 1, 40}, true, true},
        {{MEMBER_TYPE_HENCHMAN, 1, 40}, false, false},
        {{MEMBER_TYPE_INVITE_OUT, 1, 7}, true, true},
        {{MEMBER_TYPE_INVITE_IN, 1, 7}, false, false},
    };
    for (const Case& c : cases)
    {
        s_leader = c.leader;
        EXPECT_EQ(PtSelectionActionable(c.selection), c.actionable)
            << "type " << c.selection.memberType << " value " << c.selection.value << " leader " << c.leader;
    }
}

TEST_F(PtUtil, RemovalSendsOneRequestByType)
{
    s_heroes = {{11, 300}};
    struct Case
    {
        PartySelection selection;
        bool sent;
        const char* request;
    };
    const Case cases[] = {
        {{MEMBER_TYPE_HENCHMAN, 1, 40}, true, "remove-henchman 40"},
        {{MEMBER_TYPE_HERO, 1, 0x1000B}, true, "remove-hero 300"},
        {{MEMBER_TYPE_INVITE_OUT, 1, 7}, true, "cancel-invite 7"},
        {{MEMBER_TYPE_PLAYER, 1, 2}, true, "kick 2"},
        {{MEMBER_TYPE_INVITE_IN, 1, 7}, false, nullptr},
        {{MEMBER_TYPE_PLAYER, 0, 2}, false, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PtSelectionRemove(c.selection), c.sent) << c.selection.memberType;
        const std::vector<std::string> expected = c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{};
        EXPECT_EQ(ITakeRequests(), expected);
    }
    EXPECT_DEATH(PtSelectionRemove({MEMBER_TYPE_HERO, 1, 0x2000B}), "playerId == MissionCliGetPlayerId");
}

TEST_F(PtUtil, InvitesPlayersOutsideTheOwnAndInvitedPartiesAndNewHenchmen)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_own.henchmen = {{41, {}, 0, 0}};
    s_agentPlayers = {{100, 2}, {101, 3}, {102, 4}};
    s_invitedOut = {4};
    s_invitable = {40, 41};
    struct Case
    {
        uint32_t agent;
        bool invitable;
        uint32_t player;
    };
    const Case cases[] = {
        {100, false, 2}, // in the own party
        {101, true, 3},
        {102, false, 4}, // already in a party the own party invited
        {40, true, 0},
        {41, false, 0},  // already a henchman
        {42, false, 0},  // not a character that joins
    };
    for (const Case& c : cases)
    {
        uint32_t player = 99;
        EXPECT_EQ(PtCanInviteAgent(c.agent, &player), c.invitable) << c.agent;
        EXPECT_EQ(player, c.player) << c.agent;
    }
}

TEST_F(PtUtil, CountsMembersWithAndWithoutHenchmen)
{
    struct Case
    {
        unsigned players, heroes, henchmen, extra, all, noHenchmen;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 1, 1},
        {2, 3, 1, 0, 6, 5},
        {1, 0, 3, 2, 6, 3},
    };
    for (const Case& c : cases)
    {
        s_own = {};
        s_own.players.resize(c.players);
        s_own.heroes.resize(c.heroes);
        s_own.henchmen.resize(c.henchmen);
        s_own.extra = c.extra;
        EXPECT_EQ(PtPartyMemberCount(0), c.all);
        EXPECT_EQ(PtPartyMemberCountNoHenchmen(0), c.noHenchmen);
        EXPECT_EQ(PtPartyMemberCount(3), 0u); // a party nobody knows
    }
}

TEST_F(PtUtil, MissionRules)
{
    struct Case
    {
        uint32_t type, flags, map;
        bool windowAvailable, canEnter, matchOutpost;
    };
    const Case cases[] = {
        {0, 0, 0, true, true, false},
        {2, 0, 0, true, false, false},
        {3, 0, 0, true, false, false},
        {4, 0, 0, true, true, true},
        {4, 0, 1, true, true, false},
        {10, 0, 0, true, false, false},
        {13, 0, 0, true, false, false},
        {15, 0, 0, true, true, true},
        {16, 0, 0, true, false, false},
        {1, 0x1000000, 0, true, false, false},
        {1, 0x80000, 0, false, true, false},
    };
    for (const Case& c : cases)
    {
        s_type = c.type, s_flags = c.flags, s_map = c.map;
        EXPECT_EQ(PtPartyWindowAvailable(), c.windowAvailable) << c.type;
        EXPECT_EQ(PtMissionCanEnter(), c.canEnter) << c.type;
        EXPECT_EQ(PtIsMatchTypeOutpost(), c.matchOutpost) << c.type;
    }
    s_territory = 2;
    EXPECT_TRUE(PtTerritoryIsTwo());
    s_territory = 1;
    EXPECT_FALSE(PtTerritoryIsTwo());
}

// The enter button's caption, first match: the start flag, then by map type outside match-type
// outposts (the alternative caption flag), then the match-type outposts' own; and what it asks.
TEST_F(PtUtil, EnterCaptionAndRequestTables)
{
    struct Case
    {
        uint32_t flags, type;
        bool matchOutpost;
        uint32_t caption;
    };
    const Case cases[] = {
        {0x100000, 9, false, 1214}, {0x140000, 15, true, 1214}, {0, 9, false, 36701},  {0x40000, 9, false, 36701},
        {0, 0, false, 31437},       {0x40000, 1, false, 31436}, {0, 15, true, 61768}, {0x40000, 4, true, 61767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtEnterCaption(c.flags, c.type, c.matchOutpost), c.caption)
            << std::hex << c.flags << " type " << std::dec << c.type << " match " << c.matchOutpost;
    EXPECT_EQ(PtEnterRequestFor(false, false), PT_ENTER_MISSION);
    EXPECT_EQ(PtEnterRequestFor(false, true), PT_ENTER_MISSION);
    EXPECT_EQ(PtEnterRequestFor(true, false), PT_ENTER_LOCK);
    EXPECT_EQ(PtEnterRequestFor(true, true), PT_ENTER_UNLOCK);
}

TEST_F(PtUtil, SearchCategoriesAndCompositionMessages)
{
    const uint32_t categories[] = {1, 2, 0, 4, 3, 5, 5};
    for (unsigned position = 0; position < 7; ++position)
        EXPECT_EQ(PtSearchCategoryAt(position), categories[position]);
    const int positions[] = {2, 0, 1, 4, 3, -1, -1};
    for (uint32_t category = 0; category < 7; ++category)
        EXPECT_EQ(PtSearchCategoryPosition(category), positions[category]) << category;
    const uint32_t texts[] = {57782, 57784, 57785, 57786, 57833, PT_TEXT_NONE};
    for (uint32_t category = 0; category < 6; ++category)
        EXPECT_EQ(PtSearchCategoryText(category), texts[category]);
    for (uint32_t msg = 0x1000011A; msg <= 0x10000133; ++msg)
    {
        const bool composition = (msg >= 0x1000011B && msg <= 0x1000011F) || msg == 0x10000123 || msg == 0x10000128 ||
                                 msg == 0x10000132;
        EXPECT_EQ(PtIsCompositionMsg(msg), composition) << std::hex << msg;
    }
}

// The remove button's tooltip: withdrawing an outgoing invitation while enabled; disabled, why
// the stored selection cannot go (a hero; anything but a player, or a player for a non-leader);
// otherwise the plain text, which also stands for no selection.
TEST_F(PtUtil, RemoveTooltipByStateAndSelection)
{
    struct Case
    {
        bool enabled;
        PartySelection selection;
        bool leader;
        uint32_t text;
    };
    const Case cases[] = {
        {false, {0, 0, 0}, true, 1209},
        {true, {MEMBER_TYPE_INVITE_OUT, 1, 7}, true, 1211},
        {true, {MEMBER_TYPE_PLAYER, 1, 2}, true, 1209},
        {false, {MEMBER_TYPE_HERO, 1, 0x30011}, true, 51805},
        {false, {MEMBER_TYPE_HENCHMAN, 1, 40}, true, 51806},
        {false, {MEMBER_TYPE_PLAYER, 1, 2}, false, 51806},
        {false, {MEMBER_TYPE_PLAYER, 1, 1}, true, 1209},
        {false, {MEMBER_TYPE_HERO, 0, 0x30011}, true, 1209}, // a cleared selection is none
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtRemoveTooltip(c.enabled, c.selection, c.leader), c.text)
            << c.enabled << " " << c.selection.memberType << " " << c.leader;
}
