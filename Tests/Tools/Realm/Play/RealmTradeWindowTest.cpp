// The trade window against the realm: the window on its real trade client, over a loopback game
// session in the interface's own context, the realm's vale on the other end; the other player is
// scripted through the realm's codec. The other player invites, the window's prompt is taken, both
// offers go through the window's cart, gold and buttons, and on the two accepts the window posts
// the trade's chat lines (who gave what, the item names as the item client composes them) and
// goes, the goods having changed hands.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Tests/Support/CodedText.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Trade/TradeCli.h"
#include "Vy/Ui/GameWindows/GmTrade.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// The bags' items every player enters with are numbered 0x50000 + player * 16 + n: the satchel's
// 30 ore third (n 3), the blade fourth. The other player joins first (player 1).
constexpr uint32_t kOtherPlayer = 1, kClientPlayer = 2;
constexpr uint32_t kClientOre = 0x50000 + kClientPlayer * 16 + 3, kOtherBlade = 0x50000 + kOtherPlayer * 16 + 4;
constexpr uint32_t kOreStack = 30, kOreOffered = 10, kGoldOffered = 100, kPartnerGold = 50;
// The other player's trade messages: ask, view, offer an item, submit, accept.
constexpr uint16_t kAsk = 73, kView = 7, kOfferItem = 2, kSubmit = 3, kAccept = 4;

std::vector<std::vector<uint16_t>>* s_coded = nullptr;

// Chat lines the trade window posts (channel 10), kept as their coded words.
uintptr_t IChatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == COMM_MSG_POST && wparam == 10 && lparam && s_coded)
    {
        const uint16_t* w = (const uint16_t*)lparam;
        std::vector<uint16_t> words;
        while (*w)
            words.push_back(*w++);
        words.push_back(0);
        s_coded->push_back(words);
    }
    return 0;
}

// The literal texts anywhere in a segment and the segments it holds, in order.
void ILiterals(const CodedSegment& s, std::vector<std::u16string>* out)
{
    for (const auto& [type, text] : s.literals)
        out->push_back(text);
    for (const CodedSegment& nested : s.nestedSegments)
        ILiterals(nested, out);
}

class RealmTradeWindowTest : public gwtest::GameWindowFixture
{
protected:
    void SetUp() override
    {
        // The game clients register before the first context, the vale's gadget and cinematic
        // clients with them.
        GameClientsRegisterOnce();
        GadgetTestRegisterOnce();
        GameWindowFixture::SetUp();
        s_coded = &m_coded;
        Do(
            [this]
            {
                m_session = std::make_unique<GameSession>(
                    std::map<uint32_t, GameSession::Formatter>{
                        {MISSION_MSG_MAP_LOAD, RealmValeFixture::TakeMap},
                        {TRADE_MSG_OPENED,
                         [this](uintptr_t w)
                         {
                             m_opened = {((const uintptr_t*)w)[0], ((const uintptr_t*)w)[1]};
                             return std::string("opened");
                         }}},
                    GameSession::Home::LIVE_CONTEXT);
                m_instance = std::make_unique<Realm::PlayInstance>(
                    RealmValeFixture::ValeContent(730010),
                    [this](unsigned conn, uint16_t id, const std::vector<Realm::Value>& values)
                    {
                        if (conn == RealmValeFixture::kClient)
                            EXPECT_TRUE(m_session->Send(id, values)) << "message " << id;
                        else
                            m_otherGot.push_back(id);
                    });
                m_instance->Join(RealmValeFixture::kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
                m_instance->Join(RealmValeFixture::kClient, {u"Aren Vale", 0, 0, 0}, 1);
                m_chat = FrameCreate(0, 0, 0x7EEE0070, IChatProc, 0, nullptr);
                FrameRegisterMsg(m_chat, COMM_MSG_POST);
            });
        Serve();
    }

    void TearDown() override
    {
        Do(
            [this]
            {
                FrameDestroy(m_chat);
                AgentClear(true);
                m_instance.reset();
                m_session.reset();
            });
        s_coded = nullptr;
        GameWindowFixture::TearDown();
    }

    // The realm serves what the client sent, inside the interface's context; the interface runs.
    void Serve()
    {
        for (unsigned round = 0; round < 3; ++round)
            Do(
                [this]
                {
                    for (const Realm::Message& m : m_session->Sent())
                    {
                        std::string note;
                        m_instance->OnMessage(RealmValeFixture::kClient, m, &note);
                        m_notes.push_back(note);
                    }
                });
    }

    // The other player's message, served; the client's answers reach the window.
    void Other(uint16_t id, const std::vector<uint32_t>& words)
    {
        Do(
            [&]
            {
                Realm::Message m;
                m.id = id;
                for (uint32_t w : words)
                    m.values.push_back(Realm::W(w));
                std::string note;
                EXPECT_TRUE(m_instance->OnMessage(RealmValeFixture::kOther, m, &note)) << id;
                m_notes.push_back(note);
            });
        Serve();
    }

    void Press(unsigned window, uint32_t code)
    {
        Do([window, code] { FrameNotifyParent(FrameGetChild(window, code), 7, 0, 0); });
        Serve();
    }

    static uint32_t State(unsigned window)
    {
        uint32_t state = 99;
        FrameSendMsg(window, TRADE_MSG_GET_STATE, 0, (uintptr_t)&state);
        return state;
    }

    static bool Enabled(unsigned window, uint32_t code)
    {
        const unsigned child = FrameGetChild(window, code);
        return child && FrameIsEnabled(child);
    }

    // Runs fn in the context and gives back what it found.
    template <typename T> T In(std::function<T()> fn)
    {
        T out{};
        Do([&] { out = fn(); });
        return out;
    }

    std::unique_ptr<GameSession> m_session;
    std::unique_ptr<Realm::PlayInstance> m_instance;
    std::vector<uint16_t> m_otherGot;
    std::vector<std::string> m_notes;
    std::vector<std::vector<uint16_t>> m_coded;
    GmTradeStart m_opened = {99, 0};
    unsigned m_chat = 0;
};

} // namespace

TEST_F(RealmTradeWindowTest, TheWindowTradesWithAnotherPlayerAndNamesTheGoodsInTheChat)
{
    const uint32_t me = In<uint32_t>([this] { return m_instance->AgentOf(RealmValeFixture::kClient); });
    const uint32_t goldBefore = In<uint32_t>([] { return ItemCliGetGold(); });
    ASSERT_EQ(In<uint32_t>([] { return ItemCliGetQuantity(kClientOre); }), kOreStack);

    // The other player asks; the client is invited by that player and opens the window on it.
    Other(kAsk, {me});
    ASSERT_EQ(m_opened.invited, 1u);
    ASSERT_EQ(m_opened.partnerPlayerId, kOtherPlayer);
    unsigned window = 0;
    Do([&] { window = At(GmTradeWindowProc, {300, 100, 700, 700}, 0, (uintptr_t)&m_opened, 40); });
    Steps(2);
    EXPECT_EQ(In<std::u16string>([]
                                      {
                                          const char16_t* name = CharCliPlayerGetCharNameAlt(kOtherPlayer);
                                          return std::u16string(name ? name : u"");
                                      }),
              u"Corvin Ashe");
    EXPECT_EQ(State(window), TRADE_STATE_NONE);

    // The other views, offers its blade and submits 50 gold while the prompt stands.
    Other(kView, {});
    Other(kOfferItem, {kOtherBlade, 1});
    Other(kSubmit, {kPartnerGold});

    // The player views the offers: the partner's blade and gold show in its cart.
    Press(window, TRADE_CHILD_VIEW);
    ASSERT_EQ(State(window), TRADE_STATE_OFFER);
    EXPECT_EQ(m_notes.back(), "player 2 views the trade");
    Do(
        [&]
        {
            const GmTradeCartModel* shown = nullptr;
            FrameSendMsg(FrameGetChild(window, TRADE_CHILD_CART_PARTNER), GM_TRADE_CART_MSG_GET, 0, (uintptr_t)&shown);
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->Count(), 1u);
            EXPECT_EQ(shown->Slot(0).item, kOtherBlade);
            uint32_t gold = 0;
            FrameSendMsg(FrameGetChild(window, TRADE_CHILD_GOLD_PARTNER), TRADE_GOLD_MSG_GET, 0, (uintptr_t)&gold);
            EXPECT_EQ(gold, kPartnerGold);
        });

    // Ten of the ore into the player's cart: the realm takes the offer.
    Do(
        [&]
        {
            const TradeCliItem ore = {kClientOre, kOreOffered};
            const unsigned cart = FrameGetChild(window, TRADE_CHILD_CART_PLAYER);
            FrameSendMsg(cart, TRADE_CART_MSG_SHOW, (uintptr_t)&ore, 0);
            FrameNotifyParent(cart, TRADE_CART_NOTIFY_PUT, (uintptr_t)&ore, 0);
        });
    Serve();
    EXPECT_EQ(m_notes.back(), "player 2 offers 10 of item " + std::to_string(kClientOre));

    // 100 gold, submitted: the partner stands, so accept opens.
    Focus(FrameGetChild(FrameGetChild(window, TRADE_CHILD_GOLD_PLAYER), 0));
    Type(u"100");
    Press(window, TRADE_CHILD_MODIFY);
    EXPECT_EQ(m_notes.back(), "player 2 submits its offer of 1 items and 100 gold");
    EXPECT_EQ(State(window), TRADE_STATE_SUBMITTED);
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_ACCEPT));

    // The player accepts, then the other: the window posts its lines, plays its sound and goes.
    Press(window, TRADE_CHILD_ACCEPT);
    EXPECT_EQ(m_notes.back(), "player 2 accepts the trade");
    EXPECT_EQ(State(window), TRADE_STATE_ACCEPTED);
    ASSERT_TRUE(m_coded.empty());
    Other(kAccept, {});
    Steps(2);
    EXPECT_FALSE(In<bool>([window] { return FrameIsValid(window) && !FrameIsDestroying(window); }));
    EXPECT_EQ(In<uint32_t>([] { return ItemCliGetQuantity(kClientOre); }), kOreStack - kOreOffered);
    EXPECT_TRUE(In<bool>([] { return ItemCliValidate(kOtherBlade); }));
    EXPECT_EQ(In<uint32_t>([] { return ItemCliGetGold(); }), goldBefore - kGoldOffered + kPartnerGold);

    // The lines: what the partner gave (the blade's name in the item colour, a separator, the gold),
    // then what the player gave (the ore, then the gold); each name is the item's name the realm
    // sent, and the partner's name is the one the realm gave that player.
    ASSERT_EQ(m_coded.size(), 2u);
    const struct
    {
        const char* form;
        const char16_t* item;
    } lines[] = {
        {"T1100{T2365{T8},T9,T2498{50}}", u"Rusty Blade"},
        {"T1101{T2365{T8},T9,T2498{100}}", u"Iron Ore"},
    };
    for (unsigned i = 0; i < 2; ++i)
    {
        const uint16_t* w = m_coded[i].data();
        const CodedSegment line = CodedReadSegment(w);
        EXPECT_EQ(CodedSegmentForm(line), lines[i].form);
        std::vector<std::u16string> literals;
        ILiterals(line, &literals);
        EXPECT_EQ(literals, (std::vector<std::u16string>{u"Corvin Ashe", lines[i].item}));
    }
}
