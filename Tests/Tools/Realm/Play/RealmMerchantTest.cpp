// The merchant over a loopback game session: the vendor's "wares" answer relays the buy page's
// record (goods, factor 1.0) and the sell page's; a purchase checked field by field puts the goods
// into the backpack and takes the gold; a sale takes the item and pays; a wrong price, too little
// gold or an item the merchant never sold fail with an error the client relays.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

using Realm::Message;
using Realm::Value;

class RealmMerchantTest : public RealmValeFixture
{
protected:
    RealmMerchantTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_DIALOG,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 std::string line = "service " + std::to_string(p[0]) + " agent " + std::to_string(p[1]);
                                 if (p[0] == CHAR_TRANSACTION_BUY)
                                 {
                                     float factor;
                                     const uint32_t bits = (uint32_t)p[4];
                                     memcpy(&factor, &bits, 4);
                                     line += " factor " + std::to_string(factor) + " goods";
                                     for (uintptr_t n = 0; n < p[5]; ++n)
                                         line += " " + std::to_string(((const uint32_t*)p[6])[n]);
                                 }
                                 return line;
                             }},
                            {CHAR_MSG_DIALOG_VALUE,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "failed " + std::to_string(p[0]) + " " + std::to_string(p[1]);
                             }},
                            {CHAR_MSG_DIALOG_KIND,
                             [](uintptr_t w) { return "done " + std::to_string(((const uint32_t*)w)[0]); }}},
                           Joined::ClientOnly)
    {
    }

    // The realm serves what the client sent; the vendor lines the client posted.
    std::vector<std::string> Serve() { return ServeLines({"service", "failed", "done"}); }

    static std::vector<uint32_t> Backpack()
    {
        uint32_t ids[32];
        unsigned count = 0;
        ItemCliGetBagItems(0, ids, 32, &count);
        std::vector<uint32_t> items;
        for (unsigned n = 0; n < count && n < 32; ++n)
            if (ids[n])
                items.push_back(ids[n]);
        return items;
    }

};

} // namespace

TEST_F(RealmMerchantTest, ThePlayerBuysAndSellsAtTheMerchant)
{
    EXPECT_EQ(ItemCliGetGold(), (uint32_t)Realm::kPlayStartGold);
    const std::vector<uint32_t> before = Backpack();

    CharCliSendMsg59(3); // "Show me your wares."
    const std::vector<std::string> opened = Serve();
    const std::string vendor = std::to_string(Realm::kPlayVendorAgent);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "service 1 agent " + vendor + " factor 1.000000 goods 196608 196609 196610");
    EXPECT_EQ(opened[1], "service 11 agent " + vendor);
    const uint32_t dagger = 196608, salve = 196609;
    ASSERT_NE(ItemCliGetData(dagger), nullptr);
    EXPECT_EQ(ItemCliGetData(dagger)->value, 25u);

    // Three daggers at 25 x 2 each: 150 gold, three new items in the backpack.
    const uint32_t three = 3;
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 150, 0, nullptr, nullptr, 0, 1, &dagger, &three);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 1"}));
    EXPECT_EQ(ItemCliGetGold(), 850u);
    const std::vector<uint32_t> after = Backpack();
    ASSERT_EQ(after.size(), before.size() + 3);
    const uint32_t bought = after.back();
    EXPECT_EQ(ItemCliGetData(bought)->value, 25u);

    // Failures: a price that is not the merchant's, gold the player does not have, more at once
    // than a single good allows, an item it never sold; nothing changes.
    const uint32_t one = 1, many = 11, lots = 250;
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 40, 0, nullptr, nullptr, 0, 1, &dagger, &one);
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 2500, 0, nullptr, nullptr, 0, 1, &salve, &lots);
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 550, 0, nullptr, nullptr, 0, 1, &dagger, &many);
    const uint32_t kit = before.front();
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &kit, &one, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 1 3", "failed 1 5", "failed 1 8", "failed 11 8"}));
    EXPECT_EQ(ItemCliGetGold(), 850u);

    // Selling one dagger back pays its value.
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &bought, &one, 25, 0, nullptr, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 11"}));
    EXPECT_EQ(ItemCliGetGold(), 875u);
    EXPECT_FALSE(ItemCliIsInInventory(bought));
    EXPECT_EQ(Backpack().size(), before.size() + 2);

    // A stack sold in part stays with the rest.
    const uint32_t five = 5, two = 2;
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 50, 0, nullptr, nullptr, 0, 1, &salve, &five);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 1"}));
    const uint32_t stack = Backpack().back();
    EXPECT_EQ(ItemCliGetQuantity(stack), 5u);
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &stack, &two, 10, 0, nullptr, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 11"}));
    EXPECT_EQ(ItemCliGetQuantity(stack), 3u);
    EXPECT_EQ(ItemCliGetGold(), 835u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmMerchantTest, TheCustomiserMarksADaggerItSoldAsTheBuyers)
{
    CharCliSendMsg59(3);
    Serve();
    const uint32_t dagger = 196608, salve = 196609, one = 1, two = 2;
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 50, 0, nullptr, nullptr, 0, 1, &dagger, &one);
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, 20, 0, nullptr, nullptr, 0, 1, &salve, &two);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 1", "done 1"}));
    const std::vector<uint32_t> items = Backpack();
    const uint32_t blade = items[items.size() - 2], stack = items.back();
    EXPECT_TRUE(ItemCliIsCustomizable(blade));
    const uint32_t gold = ItemCliGetGold();

    CharCliSendMsg59(9); // "Can you mark a blade of mine as my own?"
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 4 agent " + std::to_string(Realm::kPlayVendorAgent)}));
    // The wrong price, and a stack, are refused; the blade for 100 gold carries a custom text.
    CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, 99, 1, &blade, nullptr, 0, 0, nullptr, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, 100, 1, &stack, nullptr, 0, 0, nullptr, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, 100, 1, &blade, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 4 3", "failed 4 8", "done 4"}));
    EXPECT_TRUE(ItemCliHasCustomText(blade));
    EXPECT_FALSE(ItemCliIsCustomizable(blade));
    EXPECT_EQ(ItemCliGetGold(), gold - 100);
    // Once is enough.
    CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, 100, 1, &blade, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 4 8"}));
}

namespace
{

// The trader behind "Do you trade in ore?": the lines of its pages' records, prices and quotes.
class RealmTraderTest : public RealmValeFixture
{
protected:
    RealmTraderTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_DIALOG,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 return "service " + std::to_string(p[0]) + " kind " + std::to_string(p[4]) + " unit " +
                                        std::to_string(p[5]);
                             }},
                            {CHAR_MSG_LIST_PAIRS,
                             [](uintptr_t w)
                             {
                                 const uintptr_t* p = (const uintptr_t*)w;
                                 std::string line = "prices " + std::to_string(p[0]);
                                 for (uintptr_t n = 0; n < p[1]; ++n)
                                     line += " " + std::to_string(((const uint32_t*)p[2])[n]) + ":" +
                                             std::to_string(((const uint32_t*)p[3])[n]);
                                 return line;
                             }},
                            {CHAR_MSG_DIALOG_PAIR,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "quote " + std::to_string(p[0]) + ":" + std::to_string(p[1]);
                             }},
                            {CHAR_MSG_DIALOG_VALUE,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "failed " + std::to_string(p[0]) + " " + std::to_string(p[1]);
                             }},
                            {CHAR_MSG_DIALOG_KIND,
                             [](uintptr_t w) { return "done " + std::to_string(((const uint32_t*)w)[0]); }}},
                           Joined::ClientOnly)
    {
    }

    std::vector<std::string> Serve() { return ServeLines({"service", "prices", "quote", "failed", "done"}); }
};

} // namespace

TEST_F(RealmTraderTest, ThePlayerBuysAndSellsOreAtQuotedPrices)
{
    CharCliSendMsg59(5); // "Do you trade in ore?"
    const uint32_t iron = 0x30100, copper = 0x30101;
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 12 kind 11 unit 10", "service 13 kind 11 unit 10",
                                                 "prices 12 " + std::to_string(iron) + ":60 " + std::to_string(copper) + ":90"}));

    // A quote, a purchase at it; a second purchase without a new quote is refused.
    const uint32_t gold = ItemCliGetGold();
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &iron);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"quote " + std::to_string(iron) + ":60"}));
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, 60, 0, nullptr, nullptr, 0, 1, &iron, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 12"}));
    EXPECT_EQ(ItemCliGetGold(), gold - 60);
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, 60, 0, nullptr, nullptr, 0, 1, &iron, nullptr);
    // A quote for a good it does not have: error 10.
    const uint32_t none = 0x30199;
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &none);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 12 8", "failed 12 10"}));

    uint32_t ids[32];
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(0, ids, 32, &count));
    ASSERT_GT(count, 0u);
    uint32_t batch = 0;
    for (unsigned n = 0; n < count && n < 32; ++n)
        if (ids[n] && ItemCliGetQuantity(ids[n]) == 10 && ItemCliGetType(ids[n]) == 11)
            batch = ids[n];
    ASSERT_NE(batch, 0u);

    // The sell page's price list, then a quote and the sale of the batch: the stack goes.
    const uint32_t asked[2] = {batch, ids[0] == batch ? ids[1] : ids[0]};
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_SELL, 1, 0, 2, asked, 0, 0, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"prices 13 " + std::to_string(batch) + ":30"}));
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_SELL, 0, 0, 1, &batch, 0, 0, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"quote " + std::to_string(batch) + ":30"}));
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_SELL, 0, 1, &batch, nullptr, 45, 0, nullptr, nullptr);
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_SELL, 0, 0, 1, &batch, 0, 0, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_SELL, 0, 1, &batch, nullptr, 30, 0, nullptr, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 13 3", "quote " + std::to_string(batch) + ":30", "done 13"}));
    EXPECT_EQ(ItemCliGetGold(), gold - 30);
    EXPECT_FALSE(ItemCliIsInInventory(batch));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmTraderTest, TheCrafterMakesNailsFromTheTradersOre)
{
    CharCliSendMsg59(6); // "Can you forge something for me?"
    const uint32_t nails = 0x30200, iron = 0x30100;
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 3 kind 0 unit 2"}));
    EXPECT_EQ(ItemCliGetFormula(nails), 869u);
    EXPECT_EQ(ItemCliGetFormulaArg(nails), 5u);

    // A batch of ten iron ore: element 24.
    CharCliSendMsg59(5);
    Serve();
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &iron);
    Serve();
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, 60, 0, nullptr, nullptr, 0, 1, &iron, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 12"}));
    // The backpack's item that the test asks for (0 for none).
    const auto find = [](auto test) {
        uint32_t ids[32];
        unsigned count = 0;
        ItemCliGetBagItems(0, ids, 32, &count);
        const uint32_t* at = std::find_if(ids, ids + std::min(count, 32u), [&](uint32_t id) { return id && test(id); });
        return at == ids + std::min(count, 32u) ? 0u : *at;
    };
    const uint32_t ore = find([](uint32_t id) { return ItemCliGetElement(id) == 24; });
    ASSERT_NE(ore, 0u);
    EXPECT_EQ(ItemCliGetQuantity(ore), 10u);

    // Three nails need 15 units; two take the ten and two gold.
    const uint32_t gold = ItemCliGetGold();
    const uint32_t three = 3, two = 2;
    CharCliSendTransaction(CHAR_TRANSACTION_CRAFT, 3, 1, &ore, nullptr, 0, 1, &nails, &three);
    CharCliSendTransaction(CHAR_TRANSACTION_CRAFT, 2, 1, &ore, nullptr, 0, 1, &nails, &two);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 3 8", "done 3"}));
    EXPECT_EQ(ItemCliGetGold(), gold - 2);
    EXPECT_FALSE(ItemCliIsInInventory(ore));
    const uint32_t made = find([](uint32_t id) { return ItemCliGetFormula(id) == 869; });
    ASSERT_NE(made, 0u);
    EXPECT_EQ(ItemCliGetQuantity(made), 2u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmTraderTest, TheCollectorTakesTwentyIronOreForAReward)
{
    CharCliSendMsg59(15); // "Have you need of iron ore?"
    const uint32_t sample = 0x30600, hammer = 0x30610, iron = 0x30100;
    // Factor 1.0 and two rewards; the sample is twenty of iron ore's kind.
    EXPECT_EQ(Serve(), (std::vector<std::string>{"service 2 kind 1065353216 unit 2"}));
    EXPECT_EQ(ItemCliGetQuantity(sample), 20u);

    // Three batches of ten iron ore from the trader.
    CharCliSendMsg59(5);
    Serve();
    for (int n = 0; n < 3; ++n)
    {
        CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &iron);
        CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, 60, 0, nullptr, nullptr, 0, 1, &iron, nullptr);
    }
    EXPECT_EQ(Serve(), (std::vector<std::string>{"quote 196864:60", "done 12", "quote 196864:60", "done 12",
                                                 "quote 196864:60", "done 12"}));
    std::vector<uint32_t> ore;
    uint32_t ids[32];
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(0, ids, 32, &count));
    for (unsigned n = 0; n < count && n < 32; ++n)
        if (ids[n] && ItemCliGetElement(ids[n]) == 24)
            ore.push_back(ids[n]);
    ASSERT_EQ(ore.size(), 3u);
    // The page matches the trophies by their definition: the sample's is the ore's.
    uint32_t kind = 0, oreKind = 0;
    ASSERT_TRUE(ItemCliGetValue(sample, &kind));
    ASSERT_TRUE(ItemCliGetValue(ore[0], &oreKind));
    EXPECT_NE(kind, 0u);
    EXPECT_EQ(kind, oreKind);
    // The reward is a blade (type 2), beside any the player has already.
    const auto blades = [&]
    {
        uint32_t now[32];
        unsigned n = 0;
        ItemCliGetBagItems(0, now, 32, &n);
        return std::count_if(now, now + std::min(n, 32u), [](uint32_t id) { return id && ItemCliGetType(id) == 2; });
    };
    const auto bladesBefore = blades();

    // Refused: nineteen; a stack given more than it holds; the same stack twice; no reward asked
    // for; then ten, five and five are taken: the first stack goes, the others keep five each.
    const uint32_t nineteen[2] = {10, 9}, over[2] = {11, 9}, twice[2] = {ore[0], ore[0]}, tens[2] = {10, 10};
    const uint32_t all[3] = {10, 5, 5};
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, 2, ore.data(), nineteen, 0, 1, &hammer, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, 2, ore.data(), over, 0, 1, &hammer, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, 2, twice, tens, 0, 1, &hammer, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, 2, ore.data(), tens, 0, 1, &sample, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, 3, ore.data(), all, 0, 1, &hammer, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"failed 2 8", "failed 2 8", "failed 2 8", "failed 2 8", "done 2"}));
    EXPECT_FALSE(ItemCliIsInInventory(ore[0]));
    EXPECT_EQ(ItemCliGetQuantity(ore[1]), 5u);
    EXPECT_EQ(ItemCliGetQuantity(ore[2]), 5u);
    EXPECT_EQ(blades(), bladesBefore + 1);

    // Stacks given whole go out without counts: the two fives and a new batch of ten.
    CharCliSendQuoteRequest(CHAR_TRANSACTION_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &iron);
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, 60, 0, nullptr, nullptr, 0, 1, &iron, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"quote 196864:60", "done 12"}));
    ASSERT_TRUE(ItemCliGetBagItems(0, ids, 32, &count));
    std::vector<uint32_t> whole;
    for (unsigned n = 0; n < count && n < 32; ++n)
        if (ids[n] && ItemCliGetElement(ids[n]) == 24)
            whole.push_back(ids[n]);
    ASSERT_EQ(whole.size(), 3u);
    std::vector<uint32_t> wholeCounts;
    for (uint32_t item : whole)
        wholeCounts.push_back(ItemCliGetQuantity(item));
    const uint32_t lamp = hammer + 1;
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, 3, whole.data(), wholeCounts.data(), 0, 1, &lamp, nullptr);
    EXPECT_EQ(Serve(), (std::vector<std::string>{"done 2"}));
    for (uint32_t item : whole)
        EXPECT_FALSE(ItemCliIsInInventory(item)) << item;
    EXPECT_EQ(s.ErrorLines(), 0u);
}
