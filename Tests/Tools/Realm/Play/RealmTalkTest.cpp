// The vendor's dialogue over a loopback game session: acting on the vendor makes the character
// client post the dialogue (with the vendor as speaker) and then its four options (a question, a
// web page, a service and a farewell button); an answer opens the next dialogue, the farewell an
// empty one, which removes the window. Acting on another agent starts no dialogue.
#include "Tests/Support/CodedText.h"
#include "Tests/Support/GameSession.h"

#include "Tools/Realm/RealmPlay.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include "Engine/Agent/Agent.h"

#include <gtest/gtest.h>

namespace
{

using Realm::Message;
using Realm::Value;

std::string ITalkNarrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? (char)c : '?';
    return out;
}

// The literal of a coded string of one segment (the realm's texts are all literals).
std::string ITalkLiteral(const uint16_t* coded)
{
    if (!coded)
        return "null";
    const CodedSegment s = CodedReadSegment(coded);
    const auto it = s.literals.find(7);
    return it == s.literals.end() ? "?" : ITalkNarrow(it->second);
}

std::string ITalkMapLoad(uintptr_t w)
{
    *((const MissionMapLoad*)w)->result = 1;
    AgentSetWorldRect({-6144, -3072, 6144, 3072});
    return "";
}

class RealmTalkTest : public ::testing::Test
{
protected:
    RealmTalkTest()
        : s({{MISSION_MSG_MAP_LOAD, ITalkMapLoad},
             {CHAR_MSG_DIALOG_TEXT,
              [](uintptr_t w)
              {
                  const uintptr_t* p = (const uintptr_t*)w;
                  return "dialogue " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                         ITalkLiteral((const uint16_t*)p[2]);
              }},
             {CHAR_MSG_TEXT_VALUES,
              [](uintptr_t w)
              {
                  const uintptr_t* p = (const uintptr_t*)w;
                  return "option " + std::to_string(p[0]) + " " + ITalkLiteral((const uint16_t*)p[1]) + " " +
                         std::to_string(p[2]) + " " + std::to_string(p[3]);
              }}}),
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
        s.Trace();
    }

    void TearDown() override { AgentClear(true); }

    static Realm::PlayContent Content()
    {
        Realm::PlayContent content;
        content.mapFile = 740002;
        content.figureModel = 730000;
        content.dropModel = 730010;
        std::string error;
        EXPECT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -3000 3000 -500 500 -500 500\n", &error)) << error;
        return content;
    }

    // The realm serves what the client sent; the dialogue lines the client posted.
    std::vector<std::string> Serve()
    {
        for (const Message& m : s.Sent())
        {
            std::string note;
            instance.OnMessage(kClient, m, &note);
        }
        std::vector<std::string> out;
        for (const std::string& line : s.Trace())
            if (line.find("dialogue") != std::string::npos || line.find("option") != std::string::npos)
                out.push_back(line.substr(9));
        return out;
    }

    static constexpr unsigned kClient = 1;
    GameSession s;
    Realm::PlayInstance instance;
};

} // namespace

TEST_F(RealmTalkTest, TheVendorsDialogueOpensAnswersAndEnds)
{
    const std::string vendor = std::to_string(Realm::kPlayVendorAgent);
    CharCliSendActNpc(Realm::kPlayVendorAgent, 0);
    const std::vector<std::string> options = {
        "option 0 Tell me of the road. 1 0",
        "option 28 Read the notices. 2 1",
        "option 5 Show me your wares. 3 0",
        "option 12 Farewell 4 0",
    };
    std::vector<std::string> expected = {"dialogue 1 " + vendor +
                                         " Welcome to the vale's market, traveller. Ask me about <a=127>the mill</a>, or "
                                         "about the road."};
    expected.insert(expected.end(), options.begin(), options.end());
    EXPECT_EQ(Serve(), expected);

    CharCliSendMsg59(1);
    expected = {"dialogue 1 " + vendor + " The road runs east to the ferry; mind the wolves by the ford."};
    expected.insert(expected.end(), options.begin(), options.end());
    EXPECT_EQ(Serve(), expected);

    CharCliSendMsg59(4);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"dialogue 1 " + vendor + " null"}));

    // The monster has nothing to say.
    CharCliSendActNpc(Realm::kPlayMonsterAgent, 0);
    EXPECT_TRUE(Serve().empty());
    EXPECT_EQ(s.ErrorLines(), 0u);
}
