#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

using namespace Realm;

namespace
{
std::u16string IText(unsigned chars, char16_t first)
{
    std::u16string text;
    for (unsigned at = 0; at < chars; ++at)
        text += (char16_t)(first + at % 26);
    return text;
}
} // namespace

TEST(CommCli, SentTextRingAndMessage100)
{
    GameSession s({});
    CommCliReset();
    const std::u16string whole = IText(200, u'a');
    CommCliSendChatText(whole.c_str(), 55);
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 100);
    EXPECT_EQ(sent[0].values[0].words, std::vector<uint32_t>{55});
    EXPECT_EQ(sent[0].values[1].text, whole.substr(0, 137));
    EXPECT_EQ(std::u16string(CommCliGetSentTextForTests(0)), whole);

    // The 17th send takes slot 0 again.
    for (unsigned at = 1; at <= 16; ++at)
        CommCliSendChatText(IText(3, (char16_t)(u'A' + at)).c_str(), 0);
    EXPECT_EQ(std::u16string(CommCliGetSentTextForTests(0)), IText(3, u'A' + 16));
    EXPECT_EQ(std::u16string(CommCliGetSentTextForTests(1)), IText(3, u'A' + 1));
    EXPECT_EQ(s.Sent().size(), 16u);

    // After a clear the slots are empty (a relay request changes nothing) and the next send
    // goes to the slot after the last used.
    CommCliClear();
    ASSERT_TRUE(s.Send(262, {W(0)}));
    ASSERT_TRUE(s.Send(262, {W(99)}));
    // The largest index and the last slot are handled too, whatever they hold.
    ASSERT_TRUE(s.Send(262, {W(0xFFFFFFFFu)}));
    ASSERT_TRUE(s.Send(262, {W(15)}));
    EXPECT_EQ(CommCliGetSentTextForTests(0), nullptr);
    CommCliSendChatText(u"next", 0);
    EXPECT_EQ(std::u16string(CommCliGetSentTextForTests(1)), u"next");
    CommCliReset();
    EXPECT_EQ(CommCliGetSentTextForTests(1), nullptr);
}

TEST(CommCli, ErrorTextIds)
{
    const struct
    {
        unsigned code, textId;
    } cases[] = {{0, 1272},   {2, 1646},  {118, 1646}, {21, 501},  {23, 501},  {28, 715},
                 {31, 1275},  {36, 499},  {37, 500},   {44, 1268}, {52, 1922}, {53, 1920},
                 {54, 1921},  {55, 1918}, {65, 1924},  {91, 502},  {117, 1919}, {123, 1294},
                 {231, 83574}, {232, 1272}, {1272, 1272}, {0xFFFFFFFFu, 1272}};
    for (const auto& c : cases)
        EXPECT_EQ(CommCliGetCodeText(c.code), c.textId) << c.code;
}
