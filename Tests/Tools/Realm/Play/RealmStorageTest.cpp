// The account storage over a loopback game session: the vendor's "storage" answer gives the player
// two storage panes and the material storage and opens the storage window; items move into a pane
// as into any bag; gold moves between the character and the storage only in amounts that add up.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

#include <gtest/gtest.h>

namespace
{

class RealmStorageTest : public RealmValeFixture
{
protected:
    RealmStorageTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_AGENT_FLAGS,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "storage " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                                        std::to_string(p[2]);
                             }}},
                           Joined::ClientOnly)
    {
    }

    static unsigned Slots(unsigned bagSlot)
    {
        uint32_t ids[32];
        unsigned count = 0;
        return ItemCliGetBagItems(bagSlot, ids, 32, &count) ? count : 0;
    }
};

} // namespace

TEST_F(RealmStorageTest, TheVendorOpensTheStorageWhereItemsAndGoldAreKept)
{
    const std::string opened = "storage " + std::to_string(Realm::kPlayVendorAgent) + " 1 0";
    CharCliSendMsg59(16); // "I would see my storage."
    EXPECT_EQ(ServeLines({"storage"}), (std::vector<std::string>{opened}));
    EXPECT_EQ(Slots(7), 20u);
    EXPECT_EQ(Slots(8), 20u);
    EXPECT_EQ(Slots(5), 10u);
    EXPECT_EQ(Slots(9), 0u); // the account's other panes stay unused
    // Opened again: the same panes, the window again.
    CharCliSendMsg59(16);
    EXPECT_EQ(ServeLines({"storage"}), (std::vector<std::string>{opened}));
    EXPECT_EQ(s.ErrorLines(), 0u);

    // An item of the backpack into the first pane, and back.
    uint32_t backpack[32];
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(0, backpack, 32, &count));
    ASSERT_GT(count, 0u);
    const uint32_t item = backpack[0];
    ASSERT_NE(item, 0u);
    ASSERT_EQ(ItemCliRequestMoveToBag(item, 7, 3), 1);
    Serve();
    EXPECT_EQ(ItemCliGetBagSlot(item), 7u);
    EXPECT_EQ(ItemCliGetSlot(item), 3u);
    ASSERT_EQ(ItemCliRequestMoveToBag(item, 0, 255), 1);
    Serve();
    EXPECT_EQ(ItemCliGetBagSlot(item), 0u);

    // Deposit 100, withdraw 50; amounts that do not add up to what the player has change nothing.
    const uint32_t start = Realm::kPlayStartGold;
    ItemCliRequestSetGold(start - 100, 100);
    Serve();
    EXPECT_EQ(ItemCliGetGold(), start - 100);
    EXPECT_EQ(ItemCliGetStorageGold(), 100u);
    ItemCliRequestSetGold(start - 50, 50);
    Serve();
    EXPECT_EQ(ItemCliGetGold(), start - 50);
    EXPECT_EQ(ItemCliGetStorageGold(), 50u);
    ItemCliRequestSetGold(start, 50);
    ItemCliRequestSetGold(start - 50, 0);
    Serve();
    EXPECT_EQ(ItemCliGetGold(), start - 50);
    EXPECT_EQ(ItemCliGetStorageGold(), 50u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}
