// The players' heroes and pets at the vale's realm: what the client's character and party clients
// hold after entering (the pets among the party's team agents) and after another player comes and
// goes, and the owner's commands through the client's own request senders, answered only for the
// owner's own heroes and pet.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"
#include "Tests/Support/Realm/RealmHeroNames.h"

#include "Engine/Agent/Agent.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Party/PartyCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

class RealmHeroesTest : public RealmValeFixture
{
protected:
    RealmHeroesTest() : RealmValeFixture(ValeContent(730010), {}, Joined::ClientOnly) {}

    // The hero agents the client's own party lists for a player, in party order.
    static std::vector<uint32_t> PartyHeroesOf(uint32_t playerId)
    {
        std::vector<uint32_t> agents;
        for (unsigned i = 0; i < PartyCliGetHeroCount(0); ++i)
            if (const PartyHero* h = PartyCliGetHero(0, i); h && h->ownerPlayerId == playerId)
                agents.push_back(h->agentId);
        return agents;
    }

    // The team agents the client's own party lists (the party window's pets and allies).
    static std::vector<uint32_t> TeamAgents()
    {
        std::vector<uint32_t> agents;
        for (unsigned i = 0; const uint32_t* agent = PartyCliGetMinion(0, i); ++i)
            agents.push_back(*agent);
        return agents;
    }

    static std::vector<uint32_t> Pets()
    {
        std::vector<uint32_t> pets;
        unsigned cursor = 0;
        while (const uint32_t pet = CharCliPetEnum(&cursor))
            pets.push_back(pet);
        return pets;
    }
};

TEST_F(RealmHeroesTest, APlayerEntersWithItsHeroesAndPetAndSeesAnothersComeAndGo)
{
    const uint32_t me = instance.AgentOf(kClient);
    const uint32_t myId = PartyCliGetPlayer(0, 0)->playerId;

    // The client's own heroes: pooled with their professions, active on agents of the world, in
    // the party under the player.
    ASSERT_EQ(CharCliHeroCount(), Realm::kPlayHeroCount);
    const std::vector<uint32_t> mine = PartyHeroesOf(myId);
    ASSERT_EQ(mine.size(), Realm::kPlayHeroCount);
    for (const Realm::PlayHero& h : Realm::kPlayHeroes)
    {
        const CharHeroData* data = CharCliHeroDataFind(h.hero);
        ASSERT_NE(data, nullptr) << "hero " << h.hero;
        EXPECT_EQ(data->primaryProfession, h.primary);
        EXPECT_EQ(data->level, 20u);
        ASSERT_NE(data->agent, 0u) << "hero " << h.hero << " is not active";
        EXPECT_TRUE(AgentIsValid(data->agent));
        EXPECT_NE(std::find(mine.begin(), mine.end(), data->agent), mine.end());
        const CharHero* active = CharCliHeroFindByAgent(data->agent);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->hero, h.hero);
        EXPECT_EQ(active->aiMode, 0u);
    }
    // The pet, owned by the player's agent, named.
    const std::vector<uint32_t> pets = Pets();
    ASSERT_EQ(pets.size(), 1u);
    CharPet pet = {};
    ASSERT_TRUE(CharCliPetFind(pets[0], &pet));
    EXPECT_EQ(pet.owner, me);
    EXPECT_EQ(std::u16string(pet.name), u"Ember");
    EXPECT_TRUE(AgentIsValid(pets[0]));
    // It is its agent's name too, and the party lists the pet among its team agents.
    EXPECT_EQ(std::u16string(CharCliAgentGetOwnName(pets[0])), u"Ember");
    EXPECT_EQ(TeamAgents(), pets);

    // Another player comes: its heroes stand in the world and in the party, but are not the
    // client's to command; its pet is not the client's.
    const uint32_t otherId = instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    ASSERT_NE(otherId, 0u);
    const std::vector<uint32_t> others = PartyHeroesOf(otherId);
    ASSERT_EQ(others.size(), Realm::kPlayHeroCount);
    for (const uint32_t agent : others)
    {
        EXPECT_TRUE(AgentIsValid(agent)) << agent;
        EXPECT_EQ(CharCliHeroFindByAgent(agent), nullptr) << agent;
    }
    EXPECT_EQ(CharCliHeroCount(), Realm::kPlayHeroCount);
    EXPECT_EQ(Pets(), pets);
    // Its pet joins the party's team agents after the client's own.
    const std::vector<uint32_t> team = TeamAgents();
    ASSERT_EQ(team.size(), 2u);
    EXPECT_EQ(team[0], pets[0]);
    const uint32_t otherPet = team[1];
    EXPECT_TRUE(AgentIsValid(otherPet));
    EXPECT_EQ(std::u16string(CharCliAgentGetOwnName(otherPet)), u"Ember");

    // It leaves, with them.
    instance.Leave(kOther);
    EXPECT_TRUE(PartyHeroesOf(otherId).empty());
    for (const uint32_t agent : others)
        EXPECT_FALSE(AgentIsValid(agent)) << agent;
    EXPECT_EQ(PartyHeroesOf(myId), mine);
    EXPECT_FALSE(AgentIsValid(otherPet));
    EXPECT_EQ(TeamAgents(), pets);
}

// The players already in the vale read a newcomer's health and its heroes' and pet's on their
// bars: each agent the newcomer brings comes with its health maximum (159, event 42) and full
// health (162, channel 34). So does a hero its owner brings out again, to everyone.
TEST_F(RealmHeroesTest, ThePlayersAlreadyThereAreToldTheHealthOfANewcomersAgents)
{
    // {agent} -> {maximum, fraction}, from what the connection was sent.
    const auto health = [](const std::vector<Realm::Message>& got)
    {
        std::map<uint32_t, std::pair<uint32_t, float>> out;
        for (const Realm::Message& m : got)
        {
            if (m.id == 159 && m.values[0].words[0] == 42)
                out[m.values[1].words[0]].first = m.values[2].words[0];
            if (m.id == 162 && m.values[0].words[0] == 34)
                memcpy(&out[m.values[1].words[0]].second, &m.values[2].words[0], 4);
        }
        return out;
    };
    const std::pair<uint32_t, float> full = {Realm::kPlayHealthMax, 1.0f};

    clientGot.clear();
    const uint32_t otherId = instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    ASSERT_NE(otherId, 0u);
    std::vector<uint32_t> brought = PartyHeroesOf(otherId);
    ASSERT_EQ(brought.size(), Realm::kPlayHeroCount);
    const std::vector<uint32_t> team = TeamAgents();
    ASSERT_EQ(team.size(), 2u);
    brought.push_back(team[1]); // its pet
    brought.push_back(instance.AgentOf(kOther));
    const auto told = health(clientGot);
    for (const uint32_t agent : brought)
    {
        ASSERT_TRUE(told.count(agent)) << "agent " << agent << ": no health";
        EXPECT_EQ(told.at(agent), full) << "agent " << agent;
    }

    // A hero the newcomer sends back and brings out again comes as a new agent, with its health.
    const uint32_t hero = Realm::kPlayHeroes[0].hero;
    ServeOther(31, {hero});
    ServeOther(30, {hero});
    const std::vector<uint32_t> now = PartyHeroesOf(otherId);
    ASSERT_EQ(now.size(), Realm::kPlayHeroCount);
    const auto it = std::find_if(now.begin(), now.end(),
                                 [&](uint32_t agent) { return std::find(brought.begin(), brought.end(), agent) == brought.end(); });
    ASSERT_NE(it, now.end()) << "the hero came out on its old agent";
    for (const auto& [who, got] : {std::pair{"the client", &clientGot}, std::pair{"its owner", &otherGot}})
    {
        const auto heard = health(*got);
        ASSERT_TRUE(heard.count(*it)) << who << ": no health for the hero's agent";
        EXPECT_EQ(heard.at(*it), full) << who;
    }
}

// Another player's heroes carry their names to this client (the hero table's names, which the
// content gives the heroes' name strings), when the player comes and when it brings a hero out
// again; without them its party window could only call them "Hero".
TEST_F(RealmHeroesTest, AnotherPlayersHeroesAreNamedOnThisClient)
{
    const uint32_t otherId = instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    ASSERT_NE(otherId, 0u);
    std::multiset<std::u16string> want;
    for (const Realm::PlayHero& h : Realm::kPlayHeroes)
    {
        ASSERT_NE(Realm::HeroNameOf(h.hero), nullptr) << "hero " << h.hero;
        want.insert(Realm::HeroNameOf(h.hero));
    }
    const auto names = [&]
    {
        std::multiset<std::u16string> got;
        for (const uint32_t agent : PartyHeroesOf(otherId))
        {
            const char16_t* name = CharCliAgentGetOwnName(agent);
            got.insert(name ? name : u"(none)");
        }
        return got;
    };
    EXPECT_EQ(names(), want);
    const uint32_t hero = Realm::kPlayHeroes[1].hero;
    ServeOther(31, {hero});
    ServeOther(30, {hero});
    EXPECT_EQ(names(), want) << "brought out again";
}

// A pet stands in its owner's party: removed from the vale's party, the owner takes it out of the
// others' team agents into its own party; taken back in, the pet is everyone's party's again. The
// pet stays in the world and keeps its name throughout.
TEST_F(RealmHeroesTest, APetLeavesAndRejoinsThePartyWithItsOwner)
{
    const uint32_t myId = PartyCliGetPlayer(0, 0)->playerId;
    const std::vector<uint32_t> pets = Pets();
    ASSERT_EQ(pets.size(), 1u);
    const uint32_t otherId = instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    ASSERT_NE(otherId, 0u);
    ASSERT_EQ(TeamAgents().size(), 2u);
    const uint32_t otherPet = TeamAgents()[1];
    const auto sorted = [](std::vector<uint32_t> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto named = [&](const char* when)
    {
        for (const uint32_t pet : {pets[0], otherPet})
        {
            EXPECT_TRUE(AgentIsValid(pet)) << when << ": " << pet;
            const char16_t* name = CharCliAgentGetOwnName(pet);
            EXPECT_EQ(name ? std::u16string(name) : u"", u"Ember") << when << ": " << pet;
        }
        EXPECT_EQ(Pets(), pets) << when;
    };
    // The pets the other player's party lists: a realm-side player, so read off what it was sent.
    const auto othersTeam = [&](uint32_t pet)
    {
        uint32_t token = 0;
        for (const Realm::Message& m : otherGot)
            if (m.id == 62 && m.values[0].words[0] == pet)
                token = 0;
            else if (m.id == 170 && m.values[0].words[0] == pet)
                token = m.values[1].words[0];
        return token;
    };

    // The client's party removes the other player: its pet goes from the client's party.
    ASSERT_EQ(PartyCliKickPlayer(otherId), 1);
    Serve();
    EXPECT_EQ(TeamAgents(), pets);
    EXPECT_NE(othersTeam(otherPet), 0u);
    EXPECT_NE(othersTeam(otherPet), (uint32_t)Realm::kPlayTeamPlayers);
    named("removed");
    // Invited back and accepted: it is the party's again, once.
    ASSERT_EQ(PartyCliInvitePlayer(otherId), 1);
    Serve();
    ServeOther(156, {1});
    EXPECT_EQ(sorted(TeamAgents()), sorted({pets[0], otherPet}));
    EXPECT_EQ(othersTeam(otherPet), (uint32_t)Realm::kPlayTeamPlayers);
    named("back");

    // The client leaves: its own party holds its pet and not the other's; the other's party drops
    // the client's pet. Twice over, as the client's own team is sent once.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(PartyCliLeaveParty(), 1);
        Serve();
        EXPECT_EQ(TeamAgents(), pets);
        EXPECT_NE(othersTeam(pets[0]), 0u);
        EXPECT_NE(othersTeam(pets[0]), (uint32_t)Realm::kPlayTeamPlayers);
        named("left");
        // The other player, leading now, invites the client back and the client accepts.
        ServeOther(160, {myId});
        ASSERT_EQ(PartyCliAcceptInvite(1), 1);
        Serve();
        EXPECT_EQ(sorted(TeamAgents()), sorted({pets[0], otherPet}));
        EXPECT_EQ(othersTeam(pets[0]), (uint32_t)Realm::kPlayTeamPlayers);
        named("rejoined");
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmHeroesTest, CommandsAreAnsweredForTheOwnersHeroesAndPetOnly)
{
    unsigned cursor = 0;
    const uint32_t hero = CharCliHeroEnum(&cursor)->agent;
    cursor = 0;
    const uint32_t pet = CharCliPetEnum(&cursor);
    ASSERT_NE(pet, 0u);
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    uint32_t othersHero = 0;
    for (unsigned i = 0; i < PartyCliGetHeroCount(0); ++i)
        if (!CharCliHeroFindByAgent(PartyCliGetHero(0, i)->agentId))
            othersHero = PartyCliGetHero(0, i)->agentId;
    ASSERT_NE(othersHero, 0u);

    const auto heroMode = [&] { return CharCliHeroFindByAgent(hero)->aiMode; };
    const auto heroTarget = [&] { return CharCliHeroFindByAgent(hero)->target; };
    const auto petField = [&](bool target)
    {
        CharPet p = {};
        CharCliPetFind(pet, &p);
        return target ? p.target : p.aiMode;
    };
    struct Row
    {
        const char* what;
        std::function<void()> send;
        std::vector<uint16_t> answer;
        std::function<uint32_t()> field;
        uint32_t expected;
    };
    const Row rows[] = {
        {"hero's behaviour", [&] { CharCliHeroSetAiMode(hero, 2); }, {98}, heroMode, 2},
        {"pet's behaviour", [&] { CharCliHeroSetAiMode(pet, 1); }, {98}, [&] { return petField(false); }, 1},
        {"hero locks the monster", [&] { CharCliHeroSetTarget(hero, Realm::kPlayMonsterAgent); }, {99}, heroTarget,
         Realm::kPlayMonsterAgent},
        {"a target that is no agent", [&] { CharCliHeroSetTarget(hero, 9999); }, {}, heroTarget,
         Realm::kPlayMonsterAgent},
        {"hero releases it", [&] { CharCliHeroSetTarget(hero, 0); }, {99}, heroTarget, 0},
        {"pet locks the monster", [&] { CharCliHeroSetTarget(pet, Realm::kPlayMonsterAgent); }, {99},
         [&] { return petField(true); }, Realm::kPlayMonsterAgent},
        {"another's hero", [&] { CharCliHeroSetAiMode(othersHero, 1); }, {}, heroMode, 2},
        {"the player's own agent", [&] { CharCliHeroSetAiMode(instance.AgentOf(kClient), 1); }, {}, heroMode, 2},
        {"a drop order", [&] { CharCliSendMsg23(hero); }, {}, heroMode, 2},
    };
    for (const Row& row : rows)
    {
        row.send();
        EXPECT_EQ(Serve(true), row.answer) << row.what;
        EXPECT_EQ(row.field(), row.expected) << row.what;
    }

    // A behaviour past the last is refused (the client never sends one).
    Realm::Message bad;
    bad.id = 21;
    bad.values = {Realm::W(hero), Realm::W(3)};
    std::string note;
    clientGot.clear();
    EXPECT_TRUE(instance.OnMessage(kClient, bad, &note));
    EXPECT_TRUE(clientGot.empty()) << note;
}

} // namespace

// The heroes and the pet follow the player's moves, each keeping its place beside it, for every
// client in the vale; a place off the walkable area leaves that companion where it was.
TEST_F(RealmHeroesTest, TheHeroesAndThePetFollowThePlayer)
{
    const uint32_t me = instance.AgentOf(kClient);
    std::vector<uint32_t> companions;
    unsigned cursor = 0;
    while (const CharHero* h = CharCliHeroEnum(&cursor))
        companions.push_back(h->agent);
    companions.push_back(Pets().at(0));
    ASSERT_EQ(companions.size(), 3u);
    const auto where = [](uint32_t agent)
    {
        Vec2 at = {};
        AgentGetPosition(&at, agent);
        return at;
    };
    // Their places beside the player as they entered.
    const Vec2 start = where(me);
    std::vector<Vec2> offsets;
    for (const uint32_t c : companions)
        offsets.push_back({where(c).x - start.x, where(c).y - start.y});

    // The vale's band is x -500..500: at x 0 every place fits.
    EXPECT_EQ(CharCliControlledMoveToPoint({0.0f, 1000.0f, 0}), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{41, 41, 41, 41}));
    unsigned followed = 0;
    for (const Realm::Message& m : clientGot)
        for (size_t n = 0; n < companions.size(); ++n)
            if (m.values[0].words[0] == companions[n])
            {
                float x, y;
                memcpy(&x, &m.values[1].words[0], 4);
                memcpy(&y, &m.values[1].words[1], 4);
                EXPECT_EQ(x, 0.0f + offsets[n].x) << companions[n];
                EXPECT_EQ(y, 1000.0f + offsets[n].y) << companions[n];
                ++followed;
            }
    EXPECT_EQ(followed, 3u);

    // At the band's edge the places beyond it stay behind: only those inside follow.
    EXPECT_EQ(CharCliControlledMoveToPoint({490.0f, 1000.0f, 0}), 1);
    unsigned inside = 0;
    for (const Vec2& o : offsets)
        inside += 490.0f + o.x <= 500.0f ? 1 : 0;
    EXPECT_EQ(Serve().size(), 1u + inside);
    EXPECT_LT(inside, 3u);
}

namespace
{

// The heroes the owner's request sends back (31) and brings out again (30): the owner's hero pool
// follows, and both players' parties and worlds lose and regain the hero's agent. A hero that is
// not out, one already out and one that is not the player's are refused with nothing sent.
TEST_F(RealmHeroesTest, HeroesGoBackAndComeOutOnTheOwnersRequest)
{
    const uint32_t myId = PartyCliGetPlayer(0, 0)->playerId;
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    Serve();
    const uint32_t hero = Realm::kPlayHeroes[0].hero;
    const uint32_t agent = CharCliHeroDataFind(hero)->agent;
    ASSERT_NE(agent, 0u);
    // The requests as the client's hero senders word them in an outpost (the vale is a game map
    // for this character, where the client sends none).
    const auto request = [&](uint16_t id, uint32_t which)
    {
        Realm::Message m;
        m.id = id;
        m.values.push_back(Realm::W(which));
        clientGot.clear();
        otherGot.clear();
        std::string note;
        EXPECT_TRUE(instance.OnMessage(kClient, m, &note));
        return Ids(clientGot);
    };

    EXPECT_EQ(request(31, hero), (std::vector<uint16_t>{117, 451, 33}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{451, 33}));
    EXPECT_EQ(PartyHeroesOf(myId).size(), Realm::kPlayHeroCount - 1);
    EXPECT_EQ(CharCliHeroFindByAgent(agent), nullptr);
    EXPECT_FALSE(AgentIsValid(agent));
    EXPECT_TRUE(request(31, hero).empty());
    EXPECT_TRUE(otherGot.empty());

    const std::vector<uint16_t> out = request(30, hero);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), 32);
    EXPECT_EQ(std::vector<uint16_t>(out.end() - 2, out.end()), (std::vector<uint16_t>{114, 450}));
    EXPECT_EQ(Ids(otherGot).front(), 32);
    EXPECT_EQ(Ids(otherGot).back(), 450);
    const uint32_t back = CharCliHeroDataFind(hero)->agent;
    ASSERT_NE(back, 0u);
    EXPECT_TRUE(AgentIsValid(back));
    const std::vector<uint32_t> mine = PartyHeroesOf(myId);
    EXPECT_EQ(mine.size(), Realm::kPlayHeroCount);
    EXPECT_NE(std::find(mine.begin(), mine.end(), back), mine.end());
    EXPECT_TRUE(request(30, hero).empty());
    EXPECT_TRUE(request(30, 37).empty());
    EXPECT_TRUE(otherGot.empty());

    // Hero id 38 sends every hero back.
    EXPECT_EQ(request(31, 38), (std::vector<uint16_t>{117, 451, 33, 117, 451, 33}));
    EXPECT_TRUE(PartyHeroesOf(myId).empty());
    EXPECT_EQ(CharCliHeroFindByAgent(back), nullptr);
}

// The ready flag and the party's mode reach every member; only the leader sets the mode.
TEST_F(RealmHeroesTest, ReadinessAndThePartysModeReachEveryMember)
{
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    Serve();
    EXPECT_EQ(PartyCliSend175(1), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{461}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{461}));
    EXPECT_TRUE(PartyCliGetPlayer(0, 0)->flags & 4);
    EXPECT_EQ(PartyCliSend175(0), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{460}));
    EXPECT_FALSE(PartyCliGetPlayer(0, 0)->flags & 4);

    EXPECT_EQ(PartyCliSetOptionFlag(1), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{446}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{446}));
    EXPECT_EQ(PartyCliGetOptionFlag(), 1);
    EXPECT_TRUE(ServeOther(155, {0}).empty());
    EXPECT_TRUE(otherGot.empty());
}

} // namespace
