// The vale's battles over a loopback game session: a player entering gets the party's battles in
// its party client; the leader locks the party and joins one of them by id with a name, and a
// join of a battle the realm does not run is refused.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Party/PartyCli.h"

#include <string>

namespace
{

class RealmBattlesTest : public RealmValeFixture
{
protected:
    RealmBattlesTest() : RealmValeFixture(ValeContent(730006), {}, Joined::ClientOnly)
    {
        instance.Tick(1000); // the tournament table, then the battles again with the tournament's
        s.Sent();
        clientGot.clear();
    }

    static std::vector<std::string> Battles()
    {
        std::vector<std::string> out;
        unsigned cursor = 0;
        while (const PartyBattleEntry* e = PartyCliBattleEntryIterate(&cursor))
        {
            std::string name;
            for (const char16_t* c = e->name; *c; ++c)
                name += (char)*c;
            out.push_back(std::to_string(e->index) + " " + std::to_string(e->kind) + " " + name);
        }
        return out;
    }
};

} // namespace

TEST_F(RealmBattlesTest, TheLeaderLocksAndJoinsABattleByItsId)
{
    EXPECT_EQ(Battles(), (std::vector<std::string>{"1 0 Vale Skirmish", "2 3 Wardens' Match", "3 6 Vale Cup"}));
    ASSERT_TRUE(PartyCliIsLeader());
    ASSERT_EQ(PartyCliRequestLock(), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{441}));
    EXPECT_TRUE(PartyCliIsLocked());

    // Unlocking hands the battles out again (the client forgets them with the lock).
    ASSERT_EQ(PartyCliRequestUnlock(), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{442, 435, 435, 435}));
    EXPECT_FALSE(PartyCliIsLocked());
    EXPECT_EQ(Battles().size(), 3u);

    ASSERT_EQ(PartyCliRequestLock(), 1);
    Serve();
    ASSERT_EQ(PartyCliJoinBattle(2, u"Cup"), 1);
    Serve();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "battles: the party joins battle 2 as \"Cup\"");
}

TEST_F(RealmBattlesTest, AJoinOfABattleTheRealmDoesNotRunIsRefused)
{
    Realm::Message lock;
    lock.id = 152;
    std::string note;
    ASSERT_TRUE(instance.OnMessage(kClient, lock, &note));
    Realm::Message join;
    join.id = 164;
    join.values = {Realm::W(9), Realm::T(u"")};
    ASSERT_TRUE(instance.OnMessage(kClient, join, &note));
    EXPECT_EQ(note, "battles: join of battle 9 refused");
}
