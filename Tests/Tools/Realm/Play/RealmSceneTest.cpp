// What a player meets entering the vale, over a loopback game session: the notices reach the
// character client's list (a heading that starts a batch, then the lines); the opening scene's
// script follows a few seconds later, once per character, and a skip finishes it; the lantern is a
// bundle the player takes up into its hands and puts down again, which the others see.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Cinematic/CinematicCli.h"
#include "Vy/Item/ItemCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Realm::Message;

class RealmSceneTest : public RealmValeFixture
{
protected:
    RealmSceneTest() : RealmValeFixture(ValeContent(730006), {}, Joined::Nobody) {}

    void JoinClient()
    {
        instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
        s.Sent();
    }
    static std::vector<uint16_t> Of(const std::vector<Message>& got, std::initializer_list<uint16_t> wanted)
    {
        std::vector<uint16_t> ids;
        for (const Message& m : got)
            for (uint16_t w : wanted)
                if (m.id == w)
                    ids.push_back(m.id);
        return ids;
    }
};

} // namespace

TEST_F(RealmSceneTest, NoticesOnEntryAndTheOpeningSceneOncePerCharacter)
{
    JoinClient();
    EXPECT_EQ(Of(clientGot, {185, 186}), (std::vector<uint16_t>{186, 185, 185, 185}));
    unsigned cursor = 0;
    CharTextListEntry entry = {};
    std::vector<uint32_t> flags;
    while (CharCliTextListEnum(&cursor, &entry))
    {
        flags.push_back(entry.value);
        EXPECT_TRUE(entry.text && entry.text[0]);
    }
    EXPECT_EQ(flags, (std::vector<uint32_t>{3, 0, 0})); // a heading that starts a batch, two lines

    // Nothing of the scene before three seconds; then the script, its start, track 1 and its end.
    clientGot.clear();
    instance.Tick(2000);
    EXPECT_EQ(Of(clientGot, {254, 256, 259, 260, 261}), (std::vector<uint16_t>{}));
    instance.Tick(1000);
    EXPECT_EQ(Of(clientGot, {254, 256, 259, 260, 261}), (std::vector<uint16_t>{260, 260, 259, 256, 261}));
    EXPECT_TRUE(CinematicCliIsActive());
    const auto data = std::find_if(clientGot.begin(), clientGot.end(), [](const Message& m) { return m.id == 260; });
    ASSERT_NE(data, clientGot.end());
    EXPECT_EQ(data->values[0].bytes.at(0), 0u);  // the header: no group bytes
    EXPECT_EQ(data->values[0].bytes.at(1), 76u); // the caption first

    // A skip finishes it.
    CinematicCliRequestSkip();
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{254}));

    // The same character entering again sees no scene.
    instance.Tick(5000);
    instance.Leave(kClient);
    instance.Join(2, {u"Aren Vale", 0, 0, 0}, 1);
    otherGot.clear();
    instance.Tick(5000);
    EXPECT_EQ(Of(otherGot, {260, 259}), (std::vector<uint16_t>{}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmSceneTest, TheLanternIsABundleTakenUpAndPutDown)
{
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    JoinClient();
    const uint32_t me = instance.AgentOf(kClient);
    const uint32_t lantern = Realm::kPlayBundleAgent;
    ASSERT_TRUE(AgentIsValid(lantern));
    EXPECT_EQ(ItemCliGetType(Realm::kPlayBundleItem), 6u);
    EXPECT_EQ(CharCliAgentGetBundle(me), 0u);

    CharCliSendActItem(lantern, 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{33, 111}));
    EXPECT_FALSE(AgentIsValid(lantern));
    EXPECT_EQ(CharCliAgentGetBundle(me), Realm::kPlayBundleItem);
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{33, 111}));
    // A newcomer hears who carries it.
    otherGot.clear();
    instance.Join(3, {u"Late Comer", 0, 0, 0}, 1);
    const auto held = std::find_if(otherGot.begin(), otherGot.end(), [](const Message& m) { return m.id == 111; });
    ASSERT_NE(held, otherGot.end());
    EXPECT_EQ(held->values[0].words[0], me);
    EXPECT_EQ(held->values[2].words[0], Realm::kPlayBundleItem);

    CharCliDropBundle();
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{111, 0x15e, 32}));
    EXPECT_EQ(CharCliAgentGetBundle(me), 0u);
    EXPECT_TRUE(AgentIsValid(lantern));
    // Nothing carried: the client sends no drop.
    CharCliDropBundle();
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}
