// The vale's titles over a loopback game session: a player enters with the tiers and its points
// in three titles; showing one tells the vale its tier, hiding it tier 0; a title the player has
// no points in is ignored.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

namespace
{

class RealmTitlesTest : public RealmValeFixture
{
protected:
    RealmTitlesTest() : RealmValeFixture(ValeContent(730010)) {}
};

} // namespace

TEST_F(RealmTitlesTest, APlayerEntersWithItsTitlesAndShowsAndHidesOne)
{
    const CharTitle* wayfarer = CharCliTitleFind(0);
    ASSERT_TRUE(wayfarer);
    EXPECT_EQ(wayfarer->points, 1200u);
    EXPECT_EQ(wayfarer->currentTier, 1u);
    EXPECT_EQ(wayfarer->nextTier, 2u);
    EXPECT_EQ(wayfarer->nextTierPoints, 2500u);
    const CharTitle* trader = CharCliTitleFind(2);
    ASSERT_TRUE(trader);
    EXPECT_EQ(trader->nextTierPoints, 0xFFFFFFFFu); // at its last tier
    EXPECT_TRUE(CharCliTitleGetTierFormat(0));
    for (uint32_t tier = 1; tier <= 9; ++tier)
    {
        const CharTitleTier* t = CharCliTitleTierFind(tier);
        ASSERT_TRUE(t) << tier;
        EXPECT_TRUE(t->name) << tier;
        EXPECT_GT(t->maxPoints, 0u) << tier;
    }
    EXPECT_FALSE(CharCliTitleFind(3));

    const uint32_t me = MissionCliGetPlayerId();
    CharCliSendMsg88(2);
    Serve(true);
    EXPECT_EQ(CharCliPlayerGetTitle(me), 9u);
    ASSERT_FALSE(otherGot.empty());
    EXPECT_EQ(otherGot.back().id, 244); // the vale sees it too
    CharCliSendMsg89();
    Serve(true);
    EXPECT_EQ(CharCliPlayerGetTitle(me), 0u);
    CharCliSendMsg88(7);
    Serve(true);
    EXPECT_NE(notes.back().find("ignored"), std::string::npos) << notes.back();
}
