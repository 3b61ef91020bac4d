// A trade between two players in the vale: the client's player through its own trade client's
// requests and broadcasts, the other player through the realm's codec. Offers, refusals, the
// partner's view of the offers, the accepts and the hand-over of items and gold, and the ends.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Trade/TradeCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The bags' items every player enters with are numbered 0x50000 + player * 16 + n, n in the order
// of the drop: the satchel's 30 ore third (n 3), the blade fourth. The kit's weapon is worn.
constexpr uint32_t kTradeClientPlayer = 2, kTradeOtherPlayer = 1; // the other player joins first
constexpr uint32_t ITradeBagItem(uint32_t player, uint32_t n)
{
    return 0x50000 + player * 16 + n;
}
constexpr uint32_t kTradeClientOre = ITradeBagItem(kTradeClientPlayer, 3), kTradeOtherBlade = ITradeBagItem(kTradeOtherPlayer, 4);
constexpr uint32_t kTradeOreStack = 30;
// The client's trade flags: open, its offer submitted, it viewed the offers.
constexpr uint32_t kTradeOpen = TRADE_FLAG_OPEN, kTradeSubmitted = TRADE_FLAG_OFFER_SENT, kTradeViewing = TRADE_FLAG_VIEWING;
// The realm's trade messages to a client: the invitation, a result, the partner's offer count,
// the client's flags, a partner's item, the trade opened, the partner's offer gone, the trade done.
enum : uint16_t
{
    kTradeInvited = 0,
    kTradeResult = 1,
    kTradeStatus = 2,
    kTradeFlags = 3,
    kTradePartnerItem = 4,
    kTradeOpened = 5,
    kTradePartnerChanged = 7,
    kTradeCompleted = 9,
};
constexpr uint32_t kTradeDone = 0, kTradeRefused = 1, kTradeClosed = 2;

std::string ITradeWords(const char* name, uintptr_t w, unsigned n)
{
    std::string line = name;
    for (unsigned i = 0; i < n; ++i)
        line += " " + std::to_string(((const uintptr_t*)w)[i]);
    return line;
}

class RealmTradeTest : public RealmValeFixture
{
protected:
    RealmTradeTest()
        : RealmValeFixture(ValeContent(730010),
                           {{TRADE_MSG_OPENED, [](uintptr_t w) { return ITradeWords("opened", w, 2); }},
                            {TRADE_MSG_DONE, [](uintptr_t) { return std::string("done"); }},
                            {TRADE_MSG_REFUSED, [](uintptr_t) { return std::string("refused"); }},
                            {TRADE_MSG_OFFER_COUNT, [](uintptr_t w) { return ITradeWords("count", w, 1); }},
                            {TRADE_MSG_FLAGS, [](uintptr_t) { return std::string("partner submitted"); }},
                            {TRADE_MSG_PARTNER_CLEARED, [](uintptr_t) { return std::string("partner changed"); }},
                            {TRADE_MSG_CLOSED, [](uintptr_t) { return std::string("closed"); }},
                            {TRADE_MSG_ENDED, [](uintptr_t) { return std::string("completed"); }}})
    {
    }

    // The trade lines traced while the realm serves the client.
    std::vector<std::string> Lines()
    {
        return ServeLines({"opened", "done", "refused", "count", "partner", "closed", "completed"});
    }

    // The other player's message, served; what it got, as {id, first word} pairs.
    std::vector<std::pair<uint16_t, uint32_t>> Other(uint16_t id, const std::vector<uint32_t>& words)
    {
        ServeOther(id, words);
        return Got(otherGot);
    }

    static std::vector<std::pair<uint16_t, uint32_t>> Got(const std::vector<Realm::Message>& got)
    {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (const Realm::Message& m : got)
            out.push_back({m.id, m.values.empty() || m.values[0].words.empty() ? 0u : m.values[0].words[0]});
        return out;
    }

    static std::vector<TradeCliItem> PartnerItems()
    {
        unsigned count = 0;
        const TradeCliItem* items = nullptr;
        TradeCliGetPartnerOffer(nullptr, &count, &items);
        return items ? std::vector<TradeCliItem>(items, items + count) : std::vector<TradeCliItem>{};
    }

    // The client asks the other player to trade and both view the offers.
    void Open()
    {
        CharCliSendTradeRequest(instance.AgentOf(kOther));
        ASSERT_EQ(Lines(), (std::vector<std::string>{"opened 0 " + std::to_string(kTradeOtherPlayer)}));
        ASSERT_EQ(Got(otherGot), (std::vector<std::pair<uint16_t, uint32_t>>{{kTradeInvited, kTradeClientPlayer}}));
        EXPECT_TRUE(Other(0, {kTradeClientPlayer}).empty()); // its client's acknowledgement
        EXPECT_EQ(Other(7, {}), (std::vector<std::pair<uint16_t, uint32_t>>{{kTradeResult, kTradeDone}}));
        ASSERT_EQ(TradeCliView(), 1);
        ASSERT_EQ(Lines(), (std::vector<std::string>{"done"}));
    }
};

using TradePairs = std::vector<std::pair<uint16_t, uint32_t>>;

} // namespace

// Offers on both sides, the client's items refused, a withdraw after the partner's accept, and the
// two accepts that hand the ore and the gold over one way and the blade and gold the other.
TEST_F(RealmTradeTest, TwoPlayersExchangeTheirOffersOnceBothAccept)
{
    ASSERT_EQ(ItemCliGetQuantity(kTradeClientOre), kTradeOreStack);
    const uint32_t goldBefore = ItemCliGetGold();
    Open();

    // Part of the ore stack; the partner hears the count.
    ASSERT_EQ(TradeCliOfferItem(kTradeClientOre, 10), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"done"}));
    EXPECT_EQ(Got(otherGot), (TradePairs{{kTradeStatus, 0}}));
    EXPECT_EQ(otherGot[0].values[1].words[0], 1u);
    // What the client's player cannot offer is refused and the partner hears nothing.
    const struct
    {
        uint32_t item, quantity;
        const char* what;
    } refused[] = {
        {kTradeClientOre, 10, "offered already"},
        {ITradeBagItem(kTradeClientPlayer, 6), 6, "more than the stack"},
        {ITradeBagItem(kTradeClientPlayer, 6), 0, "none of it"},
        {kTradeOtherBlade, 1, "another's"},
        {Realm::PlayInstance::KitItem(kTradeClientPlayer, 0), 1, "worn"},
        {ITradeBagItem(kTradeClientPlayer, 0), 1, "a bag in use"},
    };
    for (const auto& row : refused)
    {
        ASSERT_EQ(TradeCliOfferItem(row.item, row.quantity), 1) << row.what;
        EXPECT_EQ(Lines(), (std::vector<std::string>{"refused"})) << row.what;
        EXPECT_TRUE(otherGot.empty()) << row.what;
    }
    // Accepting before both offers stand is refused.
    ASSERT_EQ(TradeCliAccept(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"refused"}));

    // The partner offers its blade: the client hears the count; more gold than it holds is refused.
    EXPECT_EQ(Other(2, {kTradeOtherBlade, 1}), (TradePairs{{kTradeResult, kTradeDone}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"count 1"}));
    EXPECT_EQ(Other(3, {Realm::kPlayStartGold + 1}), (TradePairs{{kTradeResult, kTradeRefused}}));

    // The client submits: the partner gets the ore and its own flags (open, viewing).
    ASSERT_EQ(TradeCliSubmitOffer(100), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"done"}));
    EXPECT_EQ(Got(otherGot), (TradePairs{{kTradeStatus, 1}, {0x161, kTradeClientOre}, {kTradePartnerItem, kTradeClientOre},
                                         {kTradeFlags, kTradeOpen | kTradeViewing}}));
    EXPECT_EQ(otherGot[0].values[1].words[0], 100u); // the offer's gold
    EXPECT_EQ(otherGot[1].values[10].words[0], 10u); // the record the partner's cart shows, of the offered quantity
    EXPECT_EQ(otherGot[2].values[1].words[0], 10u);
    // Withdrawn, the partner's view of it goes; submitted again, a further item is refused.
    ASSERT_EQ(TradeCliWithdrawOffer(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"done"}));
    EXPECT_EQ(Got(otherGot), (TradePairs{{kTradePartnerChanged, 0}}));
    ASSERT_EQ(TradeCliSubmitOffer(100), 1);
    Lines();
    ASSERT_EQ(TradeCliOfferItem(ITradeBagItem(kTradeClientPlayer, 6), 1), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"refused"}));

    // The partner submits 50 gold and its blade; the client sees the offer stand.
    EXPECT_EQ(Other(3, {50}), (TradePairs{{kTradeResult, kTradeDone}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"partner submitted"}));
    ASSERT_EQ(PartnerItems().size(), 1u);
    EXPECT_EQ(PartnerItems()[0].item, kTradeOtherBlade);
    uint32_t partnerGold = 0;
    TradeCliGetPartnerOffer(&partnerGold, nullptr, nullptr);
    EXPECT_EQ(partnerGold, 50u);
    EXPECT_EQ(TradeCliGetFlags(), kTradeOpen | kTradeSubmitted | kTradeViewing);

    // The partner accepts and gets its flags back; then withdraws: the client's view of its offer
    // goes, and a new submission brings it back with the client able to accept.
    EXPECT_EQ(Other(4, {}), (TradePairs{{kTradeResult, kTradeDone}, {kTradeFlags, kTradeOpen | kTradeSubmitted | kTradeViewing}}));
    EXPECT_EQ(Other(6, {}), (TradePairs{{kTradeResult, kTradeDone}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"partner changed"}));
    EXPECT_TRUE(PartnerItems().empty());
    EXPECT_EQ(Other(3, {50}), (TradePairs{{kTradeResult, kTradeDone}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"partner submitted"}));
    EXPECT_EQ(PartnerItems().size(), 1u);

    // Both accept: the client first, then the partner; the offers change hands.
    ASSERT_EQ(TradeCliAccept(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"done", "partner submitted"}));
    ServeOther(4, {});
    EXPECT_EQ(ItemCliGetQuantity(kTradeClientOre), kTradeOreStack - 10);
    EXPECT_TRUE(ItemCliValidate(kTradeOtherBlade));
    EXPECT_EQ(ItemCliGetInventoryId(kTradeOtherBlade), ItemCliGetInventoryId(kTradeClientOre));
    EXPECT_EQ(ItemCliGetGold(), goldBefore - 100 + 50);
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_EQ(Ids(clientGot).back(), kTradeCompleted);
    // The partner: its accept done, the blade gone, ten ore in its backpack under the id they were offered by, the gold.
    std::vector<uint16_t> ids = Ids(otherGot);
    ASSERT_EQ(ids, (std::vector<uint16_t>{kTradeResult, 0x14d, 0x14f, 0x161, 0x13e, 0x140, kTradeCompleted}));
    EXPECT_EQ(otherGot[1].values[1].words[0], kTradeOtherBlade);
    EXPECT_EQ(otherGot[2].values[1].words[0], 50u);
    EXPECT_EQ(otherGot[3].values[0].words[0], kTradeClientOre); // the id it was offered by
    EXPECT_EQ(otherGot[3].values[10].words[0], 10u); // the quantity
    EXPECT_EQ(otherGot[4].values[1].words[0], otherGot[3].values[0].words[0]);
    EXPECT_EQ(otherGot[5].values[1].words[0], 100u);
    EXPECT_EQ(s.ErrorLines(), 0u);

    // The trade is over: a request without one is refused.
    EXPECT_EQ(Other(7, {}), (TradePairs{{kTradeResult, kTradeRefused}}));
}

// A trade the other player asked for: the client is invited and acknowledges; its cancel closes
// the trade for both; a trade ends for the one left when the other leaves; and a request naming
// no free player is refused.
TEST_F(RealmTradeTest, ACancelOrALeaveEndsTheTradeForBoth)
{
    const uint32_t me = instance.AgentOf(kClient), other = instance.AgentOf(kOther);
    EXPECT_EQ(Other(73, {me}), (TradePairs{{kTradeOpened, kTradeClientPlayer}}));
    EXPECT_EQ(Got(clientGot), (TradePairs{{kTradeInvited, kTradeOtherPlayer}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"opened 1 " + std::to_string(kTradeOtherPlayer)}));
    EXPECT_EQ(notes.back(), "player 2 acknowledges the trade invitation (1)");
    // A third request while both trade is refused, from either side.
    EXPECT_EQ(Other(73, {me}), (TradePairs{}));
    CharCliSendTradeRequest(other);
    EXPECT_TRUE(Lines().empty());

    ASSERT_EQ(TradeCliCancel(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"done", "closed"}));
    EXPECT_EQ(Got(otherGot), (TradePairs{{kTradeResult, kTradeClosed}}));
    EXPECT_EQ(TradeCliGetFlags(), 0u);

    // Neither the asker itself nor the monster is a partner.
    EXPECT_EQ(Other(73, {other}), (TradePairs{}));
    EXPECT_EQ(Other(73, {Realm::kPlayMonsterAgent}), (TradePairs{}));
    EXPECT_TRUE(Lines().empty());

    // Asked again; the other leaves.
    Other(73, {me});
    Lines();
    clientGot.clear();
    instance.Leave(kOther);
    const TradePairs got = Got(clientGot);
    EXPECT_NE(std::find(got.begin(), got.end(), std::pair<uint16_t, uint32_t>(kTradeResult, kTradeClosed)), got.end());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"closed"}));
    EXPECT_EQ(TradeCliGetFlags(), 0u);
}
