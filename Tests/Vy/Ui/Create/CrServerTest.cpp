// Creation's requests on a game session, as the loopback game server decodes them with its own
// codec: the profession (96) with the colours of the seven dressed slots (132), one paced colour
// request, and the create request (139) with its name, appearance pair and mode.
#include "Tests/Support/GameSession.h"

#include "Net/Gc/NetGameClient.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Realm::Message;

struct IServerWorld
{
    static inline uint32_t s_now = 70000;
    static inline uint32_t s_random = 0;

    static const CrContextClients* Clients()
    {
        // The requests go out through the character and item clients themselves.
        static const CrContextClients clients = {
            [] { return s_now; },
            [] { return s_random++; },
            CharCliSendCreate96,
            ItemCliRequestEquipColor,
            [](uint32_t) { return 9u; },
            [](unsigned) { return 0u; },
            [](uint32_t, uintptr_t) {},
            [](unsigned, uint32_t) {},
            [](unsigned) {},
            [](uint32_t) {},
        };
        return &clients;
    }
};

std::vector<uint32_t> IWords(const Message& m)
{
    std::vector<uint32_t> out = {m.id};
    for (const Realm::Value& v : m.values)
        out.insert(out.end(), v.words.begin(), v.words.end());
    return out;
}

class CrServerTest : public ::testing::Test
{
protected:
    CrServerTest() : s({}) {}
    void SetUp() override { CrContextSetClients(IServerWorld::Clients()); }
    void TearDown() override { CrContextSetClients(nullptr); }
    GameSession s;
};

TEST_F(CrServerTest, AChapterAsksForItsProfessionAndSendsTheSevenSlotColoursAgain)
{
    CrContext* context = CrContextCreate(0);
    CrContextSetPve(context);
    const uint32_t color = CrContextGetSlotColor(context, 0);
    s.Sent();
    CrContextSetChapter(context, 2);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(IWords(sent[0]), (std::vector<uint32_t>{96, 2, 1}));
    // Creation slots 0-6 in order: head, torso, legs, hands, feet and the two weapons.
    const uint32_t equip[7] = {4, 2, 3, 6, 5, 0, 1};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(IWords(sent[i + 1]), (std::vector<uint32_t>{132, equip[i], color})) << i;
    // The server confirms; a colour half a second later goes alone.
    CrContextSetProfession(context, 1);
    IServerWorld::s_now += 500;
    CrContextSetSlotColor(context, 3, color == 4 ? 5 : 4);
    const std::vector<Message> colour = s.Sent();
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(IWords(colour[0]), (std::vector<uint32_t>{132, 6, color == 4 ? 5u : 4u}));
    // A PvP character asks with chapter 0.
    CrContextOnItemAdded(context, 0);
    CrContextSetPvp(context);
    IServerWorld::s_now += 100;
    CrContextSetProfessionDeferred(context, 5);
    const std::vector<Message> pvp = s.Sent();
    ASSERT_FALSE(pvp.empty());
    EXPECT_EQ(IWords(pvp[0]), (std::vector<uint32_t>{96, 0, 5}));
    CrContextDestroy(context);
}

TEST_F(CrServerTest, TheCreateRequestCarriesTheNameTheAppearancePairAndTheMode)
{
    struct Case
    {
        uint32_t flags;
        uint32_t mode;
    };
    const Case cases[] = {{CR_FLAG_MODE_A, 2}, {CR_FLAG_MODE_B, 1}, {CR_FLAG_MODE_A | CR_FLAG_MODE_B, 3}, {0, 0}};
    for (const Case& c : cases)
    {
        CrContext* context = CrContextCreate(0);
        CrContextSetPve(context);
        CrContextSetFlags(context, c.flags);
        const uint32_t word = 0x89ABCDEF;
        CrSendCreateRequest(u"Ann Bell", word, CrContextGetMode(context));
        const std::vector<Message> sent = s.Sent();
        ASSERT_EQ(sent.size(), 1u);
        const Message& m = sent[0];
        EXPECT_EQ(m.id, 139);
        ASSERT_EQ(m.values.size(), 3u);
        EXPECT_EQ(m.values[0].text, u"Ann Bell");
        EXPECT_EQ(m.values[1].bytes, (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0}));
        EXPECT_EQ(m.values[2].words, (std::vector<uint32_t>{c.mode})) << c.flags;
        CrContextDestroy(context);
    }
}

std::vector<std::string> s_plays;

const CrFrameNet* IRecordingNet()
{
    static const CrFrameNet net = {
        [](unsigned, NetCharacter*) { return 0; },
        [](const char16_t* name) { s_plays.push_back(std::string(name, name + std::char_traits<char16_t>::length(name))); },
        [] {},
        CrSendCreateRequest,
        [](unsigned) { return (const char16_t*)u""; },
        [](unsigned, const char16_t*) {},
    };
    return &net;
}

// The server's created record reaches creation through the mission client: a summary that fits
// is played, one byte more is a failed creation.
TEST_F(CrServerTest, TheCreatedRecordFromTheServerIsPlayedUnlessItsSummaryRunsPastTheRecord)
{
    CrFrameSetNet(IRecordingNet());
    for (const unsigned bytes : {64u, 65u})
    {
        s_plays.clear();
        const CrCreateParam param = {0, 0};
        const unsigned frame = FrameCreate(0, 0, 3, CharCreateProc, (uintptr_t)&param, nullptr);
        ASSERT_TRUE(frame);
        std::vector<uint8_t> summary(bytes, 7);
        ASSERT_TRUE(s.Send(392, {Realm::Value{{}, std::vector<uint8_t>(16, 1), {}}, Realm::Value{{}, {}, u"Ann Bell"},
                                 Realm::W(5), Realm::Value{{}, summary, {}}}));
        EXPECT_EQ(s_plays, bytes == 64 ? std::vector<std::string>{"Ann Bell"} : std::vector<std::string>{}) << bytes;
        EXPECT_EQ(FrameGetChild(frame, CR_CHILD_NAME_ERROR) != 0, bytes == 65) << bytes;
        FrameDestroy(frame);
    }
    CrFrameSetNet(nullptr);
}

} // namespace
