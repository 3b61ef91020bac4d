// The games to watch over a loopback game session: the client's request for the observe table is
// answered with three games and the table's end, which the mission client publishes with every
// field in place; a request to watch names a listed game, and one of a game never offered is
// refused. The players of the watched match enter as observers; those of the vale do not.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <string>

namespace
{

class RealmObserveTest : public RealmValeFixture
{
protected:
    RealmObserveTest() : RealmValeFixture(ValeContent(730006), {}, Joined::ClientOnly) {}

    static std::string Name(const char16_t* text)
    {
        std::string out;
        for (; text && *text; ++text)
            out += (char)*text;
        return out;
    }
};

} // namespace

TEST_F(RealmObserveTest, TheTableArrivesWholeAndAGameIsRequestedByItsKey)
{
    MissionCliObserveRequestList();
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{413, 413, 413, 414}));
    ASSERT_EQ(MissionCliObserveGetCount(), 3u);

    // {key, mission, minutes, type, event, team kind, teams}
    struct Want
    {
        uint32_t key, mission, minutes, type, event, kind, teams;
        const char* first;
        const char* second;
        uint32_t colour;
    };
    const Want wants[] = {
        {0x101, 75, 12, 2, 0, 2, 2, "Wardens of the Vale", "Ashen Blades", 1},
        {0x102, 10, 3, 0, 3, 2, 2, "Stone Hounds", "River Kin", 3},
        {0x103, 20, 41, 6, 0, 1, 1, "Lone Lanterns", "", 4},
    };
    for (unsigned at = 0; at < 3; ++at)
    {
        const Want& w = wants[at];
        const MissionObserveGame* g = MissionCliObserveGetByIndex(at);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->gameKey, w.key);
        EXPECT_EQ(g->mission, w.mission);
        EXPECT_EQ(g->minutes, w.minutes);
        EXPECT_EQ(g->value3, w.type);
        EXPECT_EQ(g->value4, w.event);
        EXPECT_EQ(g->value5, w.kind);
        EXPECT_EQ(g->teamCount, w.teams);
        EXPECT_EQ(g->teams[0].value, w.colour);
        EXPECT_EQ(Name(g->teams[0].name), w.first);
        EXPECT_EQ(g->teamCount > 1 ? Name(g->teams[1].name) : std::string(), w.second);
        if (g->teamCount < 2)
        {
            EXPECT_EQ(g->teams[1].value, 0u); // the missing team is all zero
            EXPECT_EQ(g->teams[1].name, nullptr);
        }
    }

    MissionCliObserveJoin(0x102);
    Serve(true);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "observe: game 258 requested");
}

class RealmWatchedMatchTest : public RealmValeFixture
{
protected:
    RealmWatchedMatchTest() : RealmValeFixture(Watched(), {}, Joined::ClientOnly) {}

    static Realm::PlayContent Watched()
    {
        Realm::PlayContent content = ValeContent(730006);
        content.observers = true;
        return content;
    }
};

TEST_F(RealmObserveTest, AVisitorOfTheValeIsNoObserver)
{
    EXPECT_EQ(MissionCliIsObserver(), 0);
}

TEST_F(RealmWatchedMatchTest, ItsPlayersEnterAsObservers)
{
    EXPECT_NE(MissionCliIsObserver(), 0);
}

TEST_F(RealmObserveTest, AGameNeverOfferedIsRefused)
{
    Realm::Message observe;
    observe.id = 142;
    observe.values = {Realm::W(0x999)};
    std::string note;
    ASSERT_TRUE(instance.OnMessage(kClient, observe, &note));
    EXPECT_EQ(note, "observe: game 2457 is not offered; refused");
}
