// The party and trade clients' property-context slots: a new context gets a fresh context of
// each, a destroyed one gives them back, and the destroy functions ignore null.
#include "Vy/Party/PartyCli.h"
#include "Vy/Trade/TradeCli.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

TEST(PartyTradeSlots, EveryPropertyContextGetsItsOwnContexts)
{
    EXPECT_EQ(PartyCliContextRegister(), 19u);
    EXPECT_EQ(TradeCliContextRegister(), 22u);

    PropContext* first = PropContextCreate(0);
    PropContext* second = PropContextCreate(0);
    PropContextSet(first);
    PartyCliContext* party = PartyCliContextGet();
    TradeCliContext* trade = TradeCliContextGet();
    EXPECT_NE(party, nullptr);
    EXPECT_NE(trade, nullptr);
    PropContextSet(second);
    EXPECT_NE(PartyCliContextGet(), nullptr);
    EXPECT_NE(PartyCliContextGet(), party);
    EXPECT_NE(TradeCliContextGet(), trade);
    PropContextSet(nullptr);
    // Destroying runs the destroy functions (the sanitizer build reports a leak otherwise).
    PropContextDestroy(first);
    PropContextDestroy(second);

    // A context made without slots holds none.
    PropContext* bare = PropContextCreate(PROP_FLAG_NO_SLOTS);
    PropContextSet(bare);
    EXPECT_EQ(PartyCliContextGet(), nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(bare);
}

TEST(PartyTradeSlots, DestroyIgnoresNull)
{
    PartyCliContextDestroy(nullptr);
    TradeCliContextDestroy(nullptr);
}
