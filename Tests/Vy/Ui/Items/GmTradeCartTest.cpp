// The trade cart's contents: the seventh slot is the last, stacks ask for a count, compaction,
// the lock, the freeze, and the trade window's four messages (confirm, take back, lock, freeze).
#include "Vy/Ui/Items/GmTradeCart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> s_reports;

void IRecord(void*, uint32_t notify, const GmTradeCartSlot& slot)
{
    s_reports.push_back(std::to_string(notify) + ":" + std::to_string(slot.item) + "x" + std::to_string(slot.quantity));
}

std::vector<uint32_t> IItems(const GmTradeCartModel& cart)
{
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < cart.Count(); ++i)
        out.push_back(cart.Slot(i).item);
    return out;
}

} // namespace

TEST(GmTradeCart, FillsSevenSlotsAndAsksForACountOfAStack)
{
    s_reports.clear();
    GmTradeCartModel cart;
    cart.SetReport(IRecord, nullptr);
    for (uint32_t item = 1; item <= 7; ++item)
        EXPECT_EQ(cart.Add(item, 0, 1, true), GmTradeCartModel::ADD_DONE) << item;
    EXPECT_EQ(cart.Add(8, 0, 1, true), GmTradeCartModel::ADD_REFUSED); // the eighth
    EXPECT_FALSE(cart.MayOffer(8));
    EXPECT_EQ(s_reports.size(), 7u);

    GmTradeCartModel other;
    other.SetReport(IRecord, nullptr);
    s_reports.clear();
    EXPECT_EQ(other.Add(20, 0, 5, true), GmTradeCartModel::ADD_ASK_COUNT);
    EXPECT_EQ(other.Count(), 0u);
    EXPECT_EQ(other.Add(20, 3, 5, true), GmTradeCartModel::ADD_DONE); // the dialog's answer
    EXPECT_EQ(other.Add(20, 2, 5, true), GmTradeCartModel::ADD_REFUSED); // already in
    EXPECT_EQ(other.Add(21, 4, 4, false), GmTradeCartModel::ADD_DONE);   // shown: no report
    EXPECT_EQ(s_reports, (std::vector<std::string>{"7:20x3"}));
}

TEST(GmTradeCart, RemovingCompactsUnlessLocked)
{
    s_reports.clear();
    GmTradeCartModel cart;
    cart.SetReport(IRecord, nullptr);
    for (uint32_t item = 1; item <= 5; ++item)
        cart.Add(item, 1, 1, false);
    cart.Remove(2, true);
    EXPECT_EQ(IItems(cart), (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(s_reports, (std::vector<std::string>{"8:3x1"}));
    cart.Lock(true);
    cart.Remove(0, true);
    cart.RemoveItem(4, true);
    cart.Empty();
    EXPECT_EQ(IItems(cart), (std::vector<uint32_t>{1, 2, 4, 5}));
    cart.Lock(false);
    s_reports.clear();
    cart.Empty(); // last first, each reported
    EXPECT_EQ(s_reports, (std::vector<std::string>{"8:5x1", "8:4x1", "8:2x1", "8:1x1"}));
    EXPECT_EQ(cart.Count(), 0u);
}

TEST(GmTradeCart, TheTradeWindowsConfirmTakeBackLockAndFreeze)
{
    s_reports.clear();
    GmTradeCartModel cart;
    cart.SetReport(IRecord, nullptr);
    cart.Add(1, 1, 1, true);
    cart.Confirm(); // 85: item 1 stays
    cart.Add(2, 1, 1, true);
    cart.TakeBack(); // 87: the trade client refused item 2
    EXPECT_EQ(IItems(cart), (std::vector<uint32_t>{1}));
    cart.TakeBack(); // nothing left to take back: item 1 was confirmed
    EXPECT_EQ(IItems(cart), (std::vector<uint32_t>{1}));
    EXPECT_EQ(s_reports, (std::vector<std::string>{"7:1x1", "7:2x1"})); // the take-back is not reported

    // 88: locked for the player, an item in the meantime still goes back out when refused.
    cart.Add(3, 1, 1, true);
    cart.Lock(true);
    cart.TakeBack();
    EXPECT_EQ(IItems(cart), (std::vector<uint32_t>{1}));
    // 89: frozen, the items stay shown and the player adds nothing.
    cart.Freeze(true);
    EXPECT_EQ(cart.Add(4, 1, 1, true), GmTradeCartModel::ADD_REFUSED);
    EXPECT_FALSE(cart.MayOffer(4));
    EXPECT_EQ(IItems(cart), (std::vector<uint32_t>{1}));
    cart.Freeze(false);
    EXPECT_TRUE(cart.MayOffer(4));
}
