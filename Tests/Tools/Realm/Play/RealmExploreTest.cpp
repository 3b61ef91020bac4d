// The explored map as the character walks the vale: the realm gives its size on entering and the
// cells the character reaches, and the client's character client marks each with its neighbours;
// the map window's move order walks the character, its marker message is only noted.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Tools/Realm/RealmExplore.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"

#include <gtest/gtest.h>

namespace
{

class RealmExploreTest : public RealmValeFixture
{
protected:
    RealmExploreTest() : RealmValeFixture(ValeContent(730010), {}, Joined::Nobody) {}

    static bool Explored(uint32_t x, uint32_t y)
    {
        const CharMapDims* dims = CharCliGetMapDims();
        return dims && x < dims->x && y < dims->y && CharBitSetTest(CharCliGetMapBits(), y * dims->x + x);
    }
};

TEST(RealmExploreCell, CountsThirtyTwoMapUnitsFromTheValesPlaceOnTheWorldMap)
{
    // (0, 0) is map point (225 + 64, 724 + 32) = (289, 756): cell (9, 23). A map unit is 96 world
    // units; y runs south.
    const struct
    {
        float x, y;
        bool inside;
        uint32_t cx, cy;
    } cases[] = {
        {0, 0, true, 9, 23},
        {-6144, 3072, true, 7, 22},      // the map's north-west corner: (225, 724)
        {-6144 + 96 * 31, 0, true, 8, 23}, // (256, 756): the next cell's first unit
        {-6144 - 96 * 7000, 0, false, 0, 0},
        {NAN, 0, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        uint32_t cx = 99, cy = 99;
        EXPECT_EQ(Realm::ExploreCell(c.x, c.y, &cx, &cy), c.inside) << c.x << ", " << c.y;
        if (c.inside)
        {
            EXPECT_EQ(cx, c.cx) << c.x << ", " << c.y;
            EXPECT_EQ(cy, c.cy) << c.x << ", " << c.y;
        }
    }
}

TEST_F(RealmExploreTest, EnteringAndWalkingExploreTheCellsAroundTheCharacter)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    const CharMapDims* dims = CharCliGetMapDims();
    ASSERT_TRUE(dims);
    EXPECT_EQ(dims->x, Realm::kExploreCellsX);
    EXPECT_EQ(dims->y, Realm::kExploreCellsY);
    // The spawn's cell (9, 23) and its neighbours; nothing beyond.
    EXPECT_TRUE(Explored(9, 23));
    EXPECT_TRUE(Explored(8, 22));
    EXPECT_TRUE(Explored(10, 24));
    EXPECT_FALSE(Explored(11, 23));
    EXPECT_FALSE(Explored(9, 25));
    // The maps reached, which the world map offers for travel: the vale's mission, the meadow's
    // and the watch-post's, in the fifth mission set; the completion pairs stay empty.
    const CharBitSet reached = CharCliMissionCompletionSet(5);
    EXPECT_TRUE(CharBitSetTest(reached, 0));
    EXPECT_TRUE(CharBitSetTest(reached, 79));
    EXPECT_TRUE(CharBitSetTest(reached, 791));
    EXPECT_FALSE(CharBitSetTest(reached, 78));
    EXPECT_FALSE(CharBitSetTest(CharCliMissionCompletionSet(1), 0));
    // The watch-post is a location of the guild location list (its row's key), held by the
    // Wardens: the world map's tag shows their emblem, the tabard's image word.
    const uint32_t key = ConstMissionGetClientData(791)->locationKey;
    ASSERT_NE(key, 0u);
    const GuildCliLocation* owner = GuildCliFindLocationGuild(key);
    ASSERT_TRUE(owner);
    EXPECT_EQ(std::u16string(owner->name), u"Wardens of the Vale");
    EXPECT_EQ(owner->emblem[5], 17u);

    // Within the cell: the move alone (the player's, then its heroes' and pet's following it). To the south of the band (y -3000, map y 788.25): the next
    // cell row, 24, and with it row 25.
    EXPECT_EQ(CharCliControlledMoveToPoint({200.0f, 1000.0f, 0}), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{41, 41, 41, 41}));
    EXPECT_EQ(CharCliControlledMoveToPoint({0.0f, -2900.0f, 0}), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{41, 41, 41, 41, Realm::kExploreCellSeen}));
    EXPECT_TRUE(Explored(9, 25));

    // The map window's move order walks there; its marker message is noted.
    EXPECT_EQ(CharCliSendMapMove({100.0f, 2000.0f, 0}), 1);
    EXPECT_EQ(Serve(true), (std::vector<uint16_t>{41, 41, 41, 41, Realm::kExploreCellSeen}));
    EXPECT_EQ(instance.FindAgent(instance.AgentOf(kClient))->y, 2000.0f);
    CharCliSendMsg67(5);
    Serve(true);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("marker message, value 5"), std::string::npos) << notes.back();
}

} // namespace
