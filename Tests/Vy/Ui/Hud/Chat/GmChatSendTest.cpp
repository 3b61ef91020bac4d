// Typed lines as the game server receives them: each tab's wire form through the clients' send
// (message 100 {target agent, text}), decoded by the loopback realm's own codec.
#include "Tests/Support/GameSession.h"

#include "Vy/Ui/Hud/Chat/GmChat.h"

#include <gtest/gtest.h>

TEST(GmChatSend, EachTabsLineReachesTheGameServerAsMessage100)
{
    GameSession s({});
    CommCliReset();
    GmChatSetWorld(nullptr); // the clients' world
    const std::u16string longText(121, u'w');
    const struct
    {
        unsigned tab;
        const char16_t* name;
        std::u16string text;
        std::u16string wire;
    } rows[] = {
        {0, u"", u"hello", u"!hello"},
        {1, u"", u"hello", u"%hello"},
        {2, u"", u"hello", u"@hello"},
        {3, u"", u"hello", u"#hello"},
        {4, u"", u"hello", u"$hello"},
        {5, u"Ann", u"hello", u"\"Ann,hello"},
        {5, u"Ann", u"/wiki x", u"/wiki x"},
        {3, u"", longText, u"#" + longText}, // 122 characters, the most a line holds
    };
    for (const auto& r : rows)
    {
        const std::u16string line = GmChatComposeLine(r.tab, r.text.c_str(), r.name);
        GmChatGetWorld().send(line.c_str(), 0);
        const std::vector<Realm::Message> sent = s.Sent();
        ASSERT_EQ(sent.size(), 1u) << r.tab;
        EXPECT_EQ(sent[0].id, 100);
        EXPECT_EQ(sent[0].values[0].words, std::vector<uint32_t>{0});
        EXPECT_EQ(sent[0].values[1].text, r.wire) << r.tab;
    }
    CommCliReset();
}
