// The vendor's dialogue over a loopback game session: acting on the vendor makes the character
// client post the dialogue (with the vendor as speaker) and then its five options (a question, a
// web page, two services and a farewell button); an answer opens the next dialogue, the farewell an
// empty one, which removes the window. Acting on another agent starts no dialogue. The greeting is
// also said aloud (the agent speech the dialogue queue shows).
#include "Tests/Support/CodedText.h"
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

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

class RealmTalkTest : public RealmValeFixture
{
protected:
    RealmTalkTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_DIALOG_TEXT,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 return "dialogue " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                                        ITalkLiteral((const uint16_t*)p[2]);
                             }},
                            {CHAR_MSG_AGENT_SPEECH,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 return "speech " + std::to_string(p[0]) + " " + ITalkLiteral((const uint16_t*)p[1]) +
                                        " " + std::to_string(p[4]) + " " + ITalkLiteral((const uint16_t*)p[2]);
                             }},
                            {CHAR_MSG_SERVER_TEXT,
                             [](uintptr_t w) { return "announcement " + ITalkNarrow((const char16_t*)w); }},
                            {CHAR_MSG_TEXT_VALUES,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 return "option " + std::to_string(p[0]) + " " + ITalkLiteral((const uint16_t*)p[1]) +
                                        " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
                             }}},
                           Joined::ClientOnly)
    {
    }

    // The realm serves what the client sent; the dialogue lines the client posted.
    std::vector<std::string> Serve() { return ServeLines({"dialogue", "option"}); }
};

} // namespace

// The vendor also says its greeting aloud, for the first dialogue queue; its answers it does not.
TEST_F(RealmTalkTest, TheVendorSaysItsGreetingAloud)
{
    CharCliSendActNpc(Realm::kPlayVendorAgent, 0);
    EXPECT_EQ(ServeLines({"speech"}),
              (std::vector<std::string>{"speech " + std::to_string(Realm::kPlayVendorAgent) +
                                        " Folk 1 Well met! Fresh wares by the well today."}));
    CharCliSendMsg59(1);
    EXPECT_TRUE(ServeLines({"speech"}).empty());
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmTalkTest, TheVendorsDialogueOpensAnswersAndEnds)
{
    const std::string vendor = std::to_string(Realm::kPlayVendorAgent);
    CharCliSendActNpc(Realm::kPlayVendorAgent, 0);
    const std::vector<std::string> options = {
        "option 0 Tell me of the road. 1 0",
        "option 28 Read the notices. 2 1",
        "option 5 Show me your wares. 3 0",
        "option 5 Do you trade in ore? 5 0",
        "option 5 Can you forge something for me? 6 0",
        "option 5 I would see the guild registrar. 7 0",
        "option 5 I would unlock heroes, skills and upgrades. 8 0",
        "option 5 Can you mark a blade of mine as my own? 9 0",
        "option 5 I would choose the name my account goes by. 10 0",
        "option 5 I would change my look. 11 0",
        "option 5 I would hire myself out as a mercenary. 12 0",
        "option 5 Which tournaments run in the vale? 13 0",
        "option 5 Can you teach me a skill? 14 0",
        "option 5 Have you need of iron ore? 15 0",
        "option 5 I would see my storage. 16 0",
        "option 0 Is anything on sale? 17 0",
        "option 0 Where may my party go from here? 18 0",
        "option 0 What news is there? 19 0",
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

    // The news ends the dialogue and comes as the announcement.
    CharCliSendActNpc(Realm::kPlayVendorAgent, 0);
    Serve();
    CharCliSendMsg59(19);
    EXPECT_EQ(ServeLines({"dialogue", "announcement"}),
              (std::vector<std::string>{"dialogue 1 " + vendor + " null",
                                        "announcement The ferry runs again from dawn; the ford stays closed."}));

    // The monster has nothing to say.
    CharCliSendActNpc(Realm::kPlayMonsterAgent, 0);
    EXPECT_TRUE(Serve().empty());
    EXPECT_EQ(s.ErrorLines(), 0u);
}
