// The guild registrar over a loopback game session: the vendor's registrar answer relays the
// registration, services, faction and tabard records; the realm takes a tabard from the leader,
// founds a guild for a player without one, and refuses what the player may not do.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class RealmRegistrarTest : public RealmValeFixture
{
protected:
    RealmRegistrarTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_DIALOG,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 return "service " + std::to_string(p[0]) + " value " + std::to_string(p[2]) +
                                        " words " + std::to_string(p[4]) + " " + std::to_string(p[5]);
                             }},
                            {CHAR_MSG_DIALOG_VALUE,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "failed " + std::to_string(p[0]) + " " + std::to_string(p[1]);
                             }},
                            {CHAR_MSG_DIALOG_KIND,
                             [](uintptr_t w) { return "done " + std::to_string(((const uint32_t*)w)[0]); }}})
    {
    }

    std::vector<std::string> Serve() { return ServeLines({"service", "failed", "done"}); }

    // A registration by the other player: the ids the realm answered it with.
    std::vector<uint16_t> OtherRegisters(const std::u16string& name, const std::u16string& tag)
    {
        Realm::Message m;
        m.id = 54;
        m.values = {Realm::W(100), Realm::T(name), Realm::T(tag)};
        otherGot.clear();
        std::string note;
        EXPECT_TRUE(instance.OnMessage(kOther, m, &note));
        return Ids(otherGot);
    }
};

} // namespace

TEST_F(RealmRegistrarTest, TheLeaderBuysATabardAndIsRefusedTheRest)
{
    CharCliSendMsg59(7); // "I would see the guild registrar."
    const std::vector<std::string> opened = Serve();
    // Registration (cost 100), services (offered 0, 1, 9, 11; the Wardens own 1), the faction of
    // the alliance (1), the tabard (price 100).
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0].substr(0, 19), "service 8 value 100");
    EXPECT_EQ(opened[1], "service 5 value 0 words 2563 2");
    EXPECT_EQ(opened[2].substr(0, 24), "service 6 value 0 words ");
    EXPECT_EQ(opened[2].substr(24, 2), "1 ");
    EXPECT_EQ(opened[3].substr(0, 19), "service 9 value 100");

    const uint32_t design[7] = {0x21, 0x35, 0xF8, 4, 30, 171, 0};
    CharCliSendGuildTabard(100, design);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 9"}));
    EXPECT_EQ(ItemCliGetGold(), 900u);
    const uint32_t* emblem = GuildCliGetGuildEmblem(GuildCliGetPlayerGuildId());
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(emblem, emblem + 7), std::vector<uint32_t>(design, design + 7));

    // In a guild already; a service owned, one too dear; no faction points to give.
    const uint32_t noItems[1] = {};
    CharCliSendGuildRegister(100, u"Second Guild", u"SEC");
    CharCliSendGuildAddService(1, 0, 0, noItems);
    CharCliSendGuildAddService(0, 0, 0, noItems);
    CharCliSendGuildAdjustFaction(0, 1, 5000);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 8 3", "failed 5 12", "failed 5 5", "failed 6 3"}));
    EXPECT_EQ(ItemCliGetGold(), 900u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmRegistrarTest, APlayerWithoutAGuildFoundsOne)
{
    // A name in use is refused; a free one founds the guild with its founder as leader.
    EXPECT_EQ(OtherRegisters(u"Keepers of Dawn", u"KD"), (std::vector<uint16_t>{198}));
    EXPECT_EQ(otherGot[0].values[1].words[0], 14u);
    const std::vector<uint16_t> ids = OtherRegisters(u"Ashe Hold", u"ASH");
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], 0x14f);
    EXPECT_EQ(ids[1], 204);
    const auto own = std::find_if(otherGot.begin(), otherGot.end(), [](const Realm::Message& m) { return m.id == 280; });
    ASSERT_NE(own, otherGot.end());
    EXPECT_EQ(own->values[2].words[0], 5u); // the founder leads it
    // Founding twice is refused.
    EXPECT_EQ(OtherRegisters(u"Ashe Keep", u"ASK"), (std::vector<uint16_t>{198}));
}

// The tabard designer, as the leader: its design goes out as the seven words of message 56 with
// the price, and the realm dresses the guild in it.
TEST_F(RealmRegistrarTest, TheDesignerBuysItsDesign)
{
    const std::vector<uintptr_t> record = {CHAR_TRANSACTION_GUILD_TABARD, Realm::kPlayVendorAgent, 100, 0, 0, 0};
    const unsigned page = FrameCreate(0, 0, 0x5601, VnGuildTabardProc, (uintptr_t)record.data(), nullptr);
    ASSERT_NE(page, 0u);
    const unsigned accept = FrameGetChild(page, 6);
    EXPECT_FALSE(FrameIsEnabled(accept)); // the guild's own tabard: nothing to buy
    const uint32_t* current = GuildCliGetGuildEmblem(GuildCliGetPlayerGuildId());
    ASSERT_NE(current, nullptr);
    const std::vector<uint32_t> before(current, current + 7);

    FrameSendMsg(FrameGetChild(page, 7), 84, 0, 0); // Random
    uint32_t design[7] = {};
    for (uint32_t picker : {2u, 3u, 4u})
        FrameSendMsg(FrameGetChild(page, picker), 85, 0, (uintptr_t)design);
    ASSERT_NE(std::vector<uint32_t>(design, design + 7), before);
    EXPECT_EQ(design[6], before[6]); // kept from the current tabard
    ASSERT_TRUE(FrameIsEnabled(accept));
    FrameSendMsg(accept, 84, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(accept));

    const std::vector<Realm::Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].id, 56u);
    ASSERT_EQ(sent[0].values.size(), 8u);
    EXPECT_EQ(sent[0].values[0].words[0], 100u);
    for (unsigned w = 0; w < 7; ++w)
        EXPECT_EQ(sent[0].values[1 + w].words[0], design[w]) << w;
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kClient, sent[0], &note));
    const std::vector<std::string> trace = s.Trace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [](const std::string& line) { return line.find("done 9") != std::string::npos; }));
    current = GuildCliGetGuildEmblem(GuildCliGetPlayerGuildId());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(current, current + 7), std::vector<uint32_t>(design, design + 7));
    if (FrameIsValid(page))
        FrameDestroy(page);
}
