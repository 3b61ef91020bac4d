// The merchant over a loopback game session: the vendor's "wares" answer relays the buy page's
// record (goods, factor 1.0) and the sell page's; a purchase checked field by field puts the goods
// into the backpack and takes the gold; a sale takes the item and pays; a wrong price, too little
// gold or an item the merchant never sold fail with an error the client relays.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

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
