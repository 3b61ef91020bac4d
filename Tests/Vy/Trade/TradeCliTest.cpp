// The trade client against the loopback game server: opening a trade, one request at a time, the
// results of each request, the end of a trade and the server values that are dropped.
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Trade/TradeCli.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Realm;

// Offers compare pair by pair.
static bool operator==(const TradeCliItem& a, const TradeCliItem& b)
{
    // Quantity counts as well as item, so the two offers of item 7, {7, 2} and {7, 5}, compare as
    // different.
    return a.item == b.item && a.quantity == b.quantity;
}


namespace
{
// Number of payload words to print for each message. A count must not exceed what the client
// really passes, because the formatter reads that many words from the payload pointer.
const std::map<uint32_t, unsigned> kPayloadWords = {
    {TRADE_MSG_ITEM_OFFERED, 2}, {TRADE_MSG_ITEM_WITHDRAWN, 1}, {TRADE_MSG_CLOSED, 0},      {TRADE_MSG_FLAGS, 0},
    {TRADE_MSG_ENDED, 0},        {TRADE_MSG_OPENED, 2},         {TRADE_MSG_PARTNER_READY, 0}, {TRADE_MSG_PARTNER_CLEARED, 0},
    {TRADE_MSG_RESULT_WAIT, 0},  {TRADE_MSG_OFFER_COUNT, 1},    {TRADE_MSG_REFUSED, 0},     {TRADE_MSG_DONE, 0},
};

std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    std::map<uint32_t, GameSession::Formatter> out;
    // The init-capture copies the count into each lambda, so the formatter stays valid after the
    // loop has ended.
    for (const auto& [id, words] : kPayloadWords)
        out[id] = [words = words](uintptr_t w)
        {
            const uintptr_t* p = (const uintptr_t*)w;
            std::string text;
            // Words are joined by commas, so 7 and 2 give "7,2". With a count of 0 the payload is
            // never read and the text stays empty.
            for (unsigned at = 0; at < words; ++at)
                text += (at ? "," : "") + std::to_string(p[at]);
            return text;
        };
    return out;
}

// Reduces sent messages to their ids in order, so one comparison checks both how many went out and
// their sequence.
std::vector<uint16_t> IIds(const std::vector<Message>& sent)
{
    std::vector<uint16_t> ids;
    for (const Message& m : sent)
        ids.push_back(m.id);
    return ids;
}

// Copies the client's offer into a vector, so the result does not change with later requests. Pass
// gold to read the offered gold as well.
std::vector<TradeCliItem> IPlayerItems(uint32_t* gold = nullptr)
{
    unsigned count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetPlayerOffer(gold, &count, &items);
    return std::vector<TradeCliItem>(items, items + count);
}

struct TradeSession : GameSession
{
    TradeSession() : GameSession(IRecorded()) {}

    // A trade the partner opened (the client answers with message 0), viewed by the player, with
    // items 7 (x2), 8 and 7 (x5) offered.
    void Open()
    {
        ASSERT_TRUE(Send(0, {W(42)}));
        // Sent() hands over what has gathered since the last call and empties it, so the later
        // checks see only newer messages.
        const std::vector<Message> answer = Sent();
        ASSERT_EQ(IIds(answer), std::vector<uint16_t>{0});
        EXPECT_EQ(answer[0].values[0].words[0], 42u);
        ASSERT_EQ(TradeCliView(), 1);
        // Server message 1 carries the result of the waiting request, and 0 means done. The view
        // needs its result before the first item, since a request made while another waits returns
        // 0.
        ASSERT_TRUE(Send(1, {W(0)}));
        // Item 7 is offered twice with different quantities, so a removal shows which of the two
        // pairs it took.
        for (auto [item, quantity] : {std::pair{7u, 2u}, {8u, 1u}, {7u, 5u}})
        {
            ASSERT_EQ(TradeCliOfferItem(item, quantity), 1);
            ASSERT_TRUE(Send(1, {W(0)}));
        }
        // Both logs are emptied, so a test sees only the traffic and notifications it causes
        // itself.
        Sent();
        Trace();
    }
};
} // namespace

TEST(TradeCliTables, SendSizesMatchTheWireFormat)
{
    unsigned count = 0;
    const MsgSendDesc* table = TradeCliGetSendTable(&count);
    // Pairs of message id and size in bytes: message 3, which carries the gold, takes 8, and
    // message 5, which carries a quantity as its second value, takes 12.
    ExpectSendSizes(table, count, {{0, 8}, {1, 4}, {2, 12}, {3, 8}, {4, 4}, {5, 12}, {6, 4}, {7, 4}});
}

TEST(TradeCliRequests, OneRequestAtATimeAndItsRefusals)
{
    TradeSession s;
    // Without a trade the cancel answers 1 and sends nothing.
    EXPECT_EQ(TradeCliCancel(), 1);
    EXPECT_TRUE(s.Sent().empty());
    s.Open();
    EXPECT_EQ(IPlayerItems(), (std::vector<TradeCliItem>{{7, 2}, {8, 1}, {7, 5}}));

    // These two refusals are decided in the client: nothing is sent for them, and they leave the
    // way free for the submit below.
    EXPECT_EQ(TradeCliWithdrawOffer(), 0); // no offer submitted
    EXPECT_EQ(TradeCliRemoveItem(9), 0);   // not offered
    EXPECT_EQ(TradeCliSubmitOffer(300), 1);
    // This reports a request waiting for its result, not an open trade: it drops to 0 after the
    // refusal below while the trade goes on.
    EXPECT_EQ(TradeCliIsTrading(), 1);
    for (const auto& request : std::vector<std::function<int()>>{
             [] { return TradeCliCancel(); }, [] { return TradeCliView(); }, [] { return TradeCliOfferItem(1, 1); },
             [] { return TradeCliAccept(); }, [] { return TradeCliRemoveItem(7); },
             [] { return TradeCliWithdrawOffer(); }, [] { return TradeCliSubmitOffer(1); }})
        EXPECT_EQ(request(), 0);
    // Only the submit is here, so none of the seven calls refused while it waited reached the
    // server.
    const std::vector<Message> out = s.Sent();
    ASSERT_EQ(IIds(out), std::vector<uint16_t>{3});
    EXPECT_EQ(out[0].values[0].words[0], 300u);

    // Result 3 leaves the request waiting; a refusal lets the submit be sent again.
    ASSERT_TRUE(s.Send(1, {W(3)}));
    EXPECT_EQ(TradeCliIsTrading(), 1);
    ASSERT_TRUE(s.Send(1, {W(1)}));
    // One notification for result 3, then one for the refusal. The trailing space is the empty
    // payload text.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000168 ", "1000016a "}));
    EXPECT_EQ(TradeCliIsTrading(), 0);
    EXPECT_EQ(TradeCliSubmitOffer(250), 1);
    ASSERT_TRUE(s.Send(1, {W(0)}));
    uint32_t gold = 0;
    IPlayerItems(&gold);
    // The refused submit asked for 300, so 250 shows that only the accepted amount is kept.
    EXPECT_EQ(gold, 250u);
    EXPECT_TRUE(TradeCliGetFlags() & TRADE_FLAG_OFFER_SENT);

    // Removing item 7 removes its first pair and keeps the order of the rest.
    s.Trace();
    s.Sent();
    EXPECT_EQ(TradeCliRemoveItem(7), 1);
    const std::vector<Message> removal = s.Sent();
    ASSERT_EQ(IIds(removal), std::vector<uint16_t>{5});
    // The caller names only the item. The client adds the quantity of the first matching pair, 2
    // and not 5.
    EXPECT_EQ(removal[0].values[1].words[0], 2u);
    ASSERT_TRUE(s.Send(1, {W(0)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000105 7", "1000016b "}));
    EXPECT_EQ(IPlayerItems(), (std::vector<TradeCliItem>{{8, 1}, {7, 5}}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Each request's result: what changes on done (0) and on refused (1).
TEST(TradeCliResults, EachRequestAppliesItsResult)
{
    // One request made from the state Open() leaves, the result the server gives it, and the whole
    // state expected afterwards.
    struct Row
    {
        const char* name;
        std::function<int()> request;
        uint32_t result;
        uint32_t flagsAfter;
        std::vector<TradeCliItem> itemsAfter;
        uint32_t goldAfter;
    };
    const uint32_t open = TRADE_FLAG_OPEN, viewing = TRADE_FLAG_VIEWING, sent = TRADE_FLAG_OFFER_SENT;
    const std::vector<TradeCliItem> offered = {{7, 2}, {8, 1}, {7, 5}};
    // Open() has already set the viewing flag, so a refused view clears it, as does an accept that
    // is done. A cancel that is done changes nothing here; it is result 2 that closes the trade
    // and empties the offer.
    const std::vector<Row> rows = {
        {"view done", [] { return TradeCliView(); }, 0, open | viewing, offered, 0},
        {"view refused", [] { return TradeCliView(); }, 1, open, offered, 0},
        {"add done", [] { return TradeCliOfferItem(9, 3); }, 0, open | viewing, {{7, 2}, {8, 1}, {7, 5}, {9, 3}}, 0},
        {"add refused", [] { return TradeCliOfferItem(9, 3); }, 1, open | viewing, offered, 0},
        {"accept done", [] { return TradeCliAccept(); }, 0, open, offered, 0},
        {"accept refused", [] { return TradeCliAccept(); }, 1, open | viewing, offered, 0},
        {"remove done", [] { return TradeCliRemoveItem(8); }, 0, open | viewing, {{7, 2}, {7, 5}}, 0},
        {"remove refused", [] { return TradeCliRemoveItem(8); }, 1, open | viewing, offered, 0},
        {"submit done", [] { return TradeCliSubmitOffer(40); }, 0, open | viewing | sent, offered, 40},
        {"submit refused", [] { return TradeCliSubmitOffer(40); }, 1, open | viewing, offered, 0},
        {"cancel done", [] { return TradeCliCancel(); }, 0, open | viewing, offered, 0},
        {"closed", [] { return TradeCliCancel(); }, 2, 0, {}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new session for each row, so that no row builds on the state another one left.
        TradeSession s;
        s.Open();
        ASSERT_EQ(row.request(), 1);
        s.Sent();
        ASSERT_TRUE(s.Send(1, {W(row.result)}));
        EXPECT_EQ(TradeCliGetFlags(), row.flagsAfter);
        uint32_t gold = 0;
        EXPECT_EQ(IPlayerItems(&gold), row.itemsAfter);
        EXPECT_EQ(gold, row.goldAfter);
        // Whatever the result, done, refused or closed, the request no longer waits.
        EXPECT_EQ(TradeCliIsTrading(), 0);
    }
}

TEST(TradeCliResults, WithdrawAndTheEndOfATrade)
{
    TradeSession s;
    s.Open();
    // A withdrawal is refused unless an offer was submitted, so the submit has to be done first.
    ASSERT_EQ(TradeCliSubmitOffer(10), 1);
    ASSERT_TRUE(s.Send(1, {W(0)}));
    ASSERT_EQ(TradeCliWithdrawOffer(), 1);
    ASSERT_TRUE(s.Send(1, {W(0)}));
    EXPECT_FALSE(TradeCliGetFlags() & TRADE_FLAG_OFFER_SENT);

    ASSERT_TRUE(s.Send(4, {W(30), W(2)}));
    unsigned partnerCount = 0;
    TradeCliGetPartnerOffer(nullptr, &partnerCount, nullptr);
    // The count is of pairs, not of units: item 30 with quantity 2 counts as one.
    EXPECT_EQ(partnerCount, 1u);
    // Message 7 empties the partner's side and ends the viewing, but the player's own items stay
    // until message 9 gives them back.
    ASSERT_TRUE(s.Send(7, {}));
    TradeCliGetPartnerOffer(nullptr, &partnerCount, nullptr);
    EXPECT_EQ(partnerCount, 0u);
    EXPECT_FALSE(TradeCliGetFlags() & TRADE_FLAG_VIEWING);
    s.Trace();

    // The end gives back every offered item to the window, then says the trade ended.
    ASSERT_TRUE(s.Send(9, {}));
    // One line for each offered pair, in offer order and without quantities, which is why 7
    // appears twice.
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000105 7", "10000105 8", "10000105 7", "10000164 "}));
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_TRUE(IPlayerItems().empty());

    // Results while no trade is open change nothing.
    ASSERT_TRUE(s.Send(1, {W(2)}));
    EXPECT_TRUE(s.Trace().empty());

    TradeCliSetPartnerName(u"Oren");
    EXPECT_EQ(TradeCliIsPartnerName(u"Oren"), 1);
    // The whole name has to match, so a prefix is not enough, and setting null clears the name.
    EXPECT_EQ(TradeCliIsPartnerName(u"Ore"), 0);
    TradeCliSetPartnerName(nullptr);
    EXPECT_EQ(TradeCliIsPartnerName(u"Oren"), 0);
}

TEST(TradeCliHostile, UnknownStatusAndResultAreDropped)
{
    TradeSession s;
    s.Open();
    // A request is left waiting, so that the unknown result 9 has something it could wrongly
    // complete.
    ASSERT_EQ(TradeCliAccept(), 1);
    ASSERT_TRUE(s.Send(2, {W(2), W(5)}));
    ASSERT_TRUE(s.Send(1, {W(9)}));
    // One error line for the unknown status 2 and one for the unknown result 9.
    EXPECT_EQ(s.ErrorLines(), 2u);
    EXPECT_TRUE(s.Trace().empty());
    // The dropped result did not use up the accept, which still waits for a valid one.
    EXPECT_EQ(TradeCliIsTrading(), 1);
    ASSERT_TRUE(s.Send(2, {W(0), W(5)}));
    EXPECT_EQ(s.Trace(), std::vector<std::string>{"10000169 5"});
    // Status 1 is the gold of the partner's submitted offer: kept, not told; an emptied partner
    // offer has none.
    ASSERT_TRUE(s.Send(2, {W(1), W(40)}));
    EXPECT_TRUE(s.Trace().empty());
    uint32_t gold = 0;
    TradeCliGetPartnerOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 40u);
    ASSERT_TRUE(s.Send(8, {}));
    // The variable still holds 40 from the call above, so the 0 has to be written by this one.
    TradeCliGetPartnerOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 0u);
    // Unknown values cost an error line each, not the connection.
    EXPECT_TRUE(s.Connected());
}
