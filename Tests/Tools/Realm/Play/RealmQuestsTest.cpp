// The vale's quests over a loopback game session: the realm's play instance sends them with its
// own codec and the client's character client keeps them; the client's description request is
// answered with the summary and the stepped description, and an abandon removes the quest.
#include "Tests/Support/CodedText.h"
#include "Tests/Support/GameSession.h"

#include "Engine/Agent/Agent.h"
#include "Tools/Realm/RealmPlay.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace
{

using Realm::Message;
using Realm::Value;

std::string IQuestMapLoad(uintptr_t w)
{
    const MissionMapLoad& load = *(const MissionMapLoad*)w;
    *load.result = 1;
    AgentSetWorldRect({-6144, -3072, 6144, 3072});
    return "";
}

// The string id a coded text names.
uint32_t IQuestTextId(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    for (; coded && *coded; ++coded)
        words.push_back(*coded);
    words.push_back(0);
    const uint16_t* w = words.data();
    return words.size() > 1 ? CodedReadSegment(w).id : 0;
}

class RealmQuestsTest : public ::testing::Test
{
protected:
    RealmQuestsTest()
        : s({{MISSION_MSG_MAP_LOAD, IQuestMapLoad}}),
          instance(Content(), [this](unsigned conn, uint16_t id, const std::vector<Value>& values)
                   {
                       if (conn == kClient)
                       {
                           EXPECT_TRUE(s.Send(id, values)) << "message " << id;
                       }
                   })
    {
        instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
        s.Sent();
    }

    void TearDown() override { AgentClear(true); }

    static Realm::PlayContent Content()
    {
        Realm::PlayContent content;
        content.mapFile = 740002;
        content.figureModel = 730000;
        content.dropModel = 730006;
        std::string error;
        EXPECT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -3000 3000 -500 500 -500 500\n", &error)) << error;
        return content;
    }

    void Serve()
    {
        for (const Message& m : s.Sent())
        {
            std::string note;
            EXPECT_TRUE(instance.OnMessage(kClient, m, &note)) << "message " << m.id;
        }
    }

    static constexpr unsigned kClient = 1;
    GameSession s;
    Realm::PlayInstance instance;
};

} // namespace

TEST_F(RealmQuestsTest, TheValeGivesTwoQuestsTheFirstActiveWithItsStepsOnRequest)
{
    unsigned cursor = 0;
    EXPECT_EQ(CharCliQuestEnum(&cursor), 1u);
    EXPECT_EQ(CharCliQuestEnum(&cursor), 2u);
    EXPECT_EQ(CharCliQuestEnum(&cursor), 0xFFFFFFFFu);
    uint32_t active = 0;
    CharLocation place = {};
    ASSERT_EQ(CharCliQuestGetActive(&active, &place, nullptr), 1);
    EXPECT_EQ(active, 1u);
    EXPECT_FALSE(std::isinf(place.x));
    CharChallengeInfo info = {};
    CharCliQuestGetInfo(1, &info);
    EXPECT_EQ(IQuestTextId(info.name), kRealmTextQuestWell);
    EXPECT_EQ(IQuestTextId(info.text2), kRealmTextQuestVale);
    CharCliQuestGetInfo(2, &info);
    EXPECT_EQ(IQuestTextId(info.name), kRealmTextQuestChest);
    EXPECT_EQ(IQuestTextId(info.text2), kRealmTextQuestErrands);

    CharChallengeTexts texts = {};
    EXPECT_EQ(CharCliQuestGetTexts(1, &texts), 0);
    CharCliQuestRequestDescription(1);
    Serve();
    ASSERT_EQ(CharCliQuestGetTexts(1, &texts), 1);
    // Summary and description are literal coded texts: the string that shows its argument as it
    // is (2729, one word) with a run of characters.
    const std::u16string description(texts.desc2);
    ASSERT_GT(description.size(), 3u);
    EXPECT_EQ(description.substr(0, 2), u"\u0ba9\u0107");
    EXPECT_EQ(description.substr(2, 4), u"{sc}");
    EXPECT_NE(description.find(u"{s}Find the old well"), std::u16string::npos);
    EXPECT_NE(std::u16string(texts.desc1).size(), 0u);

    CharCliQuestSendMsg17(2);
    Serve();
    EXPECT_FALSE(CharCliQuestExists(2));
    EXPECT_TRUE(CharCliQuestExists(1));
}
