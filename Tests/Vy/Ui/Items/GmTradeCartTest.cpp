// The trade cart's contents: the seventh slot is the last, stacks ask for a count, compaction,
// the lock, the freeze, and the trade window's four messages (confirm, take back, lock, freeze);
// what a drop may put in; the control on the real item client.
#include "Tests/Support/GameSession.h"
#include "Vy/Item/ItemCli.h"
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

TEST(GmTradeCart, TakesItemsOfTheCarriedBagsThatMayGoIn)
{
    const struct
    {
        const char* what;
        uint32_t kind, flags;
        bool carried, mayOffer, accepted;
    } cases[] = {
        {"an item of a carried bag", 5, 0, true, true, true},
        {"an unused bag in a carried bag", 6, 0, true, true, true},
        {"an item marked untradable", 5, 0x100, true, true, false},
        {"an item of the storage", 5, 0, false, true, false},
        {"already in, full or frozen", 5, 0, true, false, false},
        {"a cart item dragged back", 7, 0, true, true, false},
        {"gold", 3, 0, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmTradeCartAccepts(c.kind, c.flags, c.carried, c.mayOffer), c.accepted) << c.what;
}

namespace
{

std::vector<std::string> s_cartTold;

uintptr_t ICartParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId >= 7 && n.wparam)
        {
            const GmTradeCartSlot& slot = *(const GmTradeCartSlot*)n.wparam;
            s_cartTold.push_back(std::to_string(n.notifyId) + ":" + std::to_string(slot.item) + "x" +
                             std::to_string(slot.quantity));
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Inventory 7 with items 100 to 103 in the backpack, and the player's and the partner's carts.
struct CartSession : GameSession
{
    CartSession() : GameSession({})
    {
        using Realm::W;
        s_cartTold.clear();
        EXPECT_TRUE(Send(0x144, {W(7), W(0)}));
        EXPECT_TRUE(Send(0x13f, {W(7), W(1), W(0), W(1), W(10), W(0)}));
        for (uint32_t item = 100; item < 104; ++item)
        {
            EXPECT_TRUE(Send(0x161, {W(item), W(0x1000), W(11), W(0), W(0), W(0), W(0), W(0), W(10), W(0),
                                     W(item - 99), Realm::T(std::u16string(1, (char16_t)0x1F4)), W(0)}));
            EXPECT_TRUE(Send(0x13e, {W(7), W(item), W(1), W(item - 100)}));
        }
        m_parent = FrameCreate(0, 0, 0x7E000005, ICartParentProc, 0, nullptr);
        m_player = FrameCreate(m_parent, 0, 1, GmTradeCartProc, 0, nullptr);
        m_partner = FrameCreate(m_parent, 0x1000, 2, GmTradeCartProc, 0, nullptr);
    }
    ~CartSession() { FrameDestroy(m_parent); }

    static const GmTradeCartModel& Model(unsigned cart)
    {
        const GmTradeCartModel* model = nullptr;
        FrameSendMsg(cart, GM_TRADE_CART_MSG_GET, 0, (uintptr_t)&model);
        EXPECT_NE(model, nullptr);
        return *model;
    }
    static void Show(unsigned cart, uint32_t item, uint32_t quantity)
    {
        const GmTradeCartSlot slot = {item, quantity};
        FrameSendMsg(cart, GM_TRADE_CART_MSG_SHOW, (uintptr_t)&slot, 0);
    }

    unsigned m_parent = 0, m_player = 0, m_partner = 0;
};

} // namespace

TEST(GmTradeCartControl, FollowsTheTradeWindowAndTheInventory)
{
    CartSession s;
    EXPECT_TRUE(CartSession::Model(s.m_partner).Frozen()); // the partner's cart, frozen at creation
    EXPECT_FALSE(CartSession::Model(s.m_player).Frozen());
    // The partner's offer is shown without reports.
    CartSession::Show(s.m_partner, 500, 1);
    CartSession::Show(s.m_partner, 501, 2);
    EXPECT_EQ(IItems(CartSession::Model(s.m_partner)), (std::vector<uint32_t>{500, 501}));
    EXPECT_TRUE(s_cartTold.empty());

    for (uint32_t item : {100u, 101u, 102u})
        CartSession::Show(s.m_player, item, item - 99);
    // An item that leaves its bag leaves the cart, which closes up and reports it.
    ASSERT_TRUE(s.Send(0x14d, {Realm::W(7), Realm::W(101)}));
    EXPECT_EQ(IItems(CartSession::Model(s.m_player)), (std::vector<uint32_t>{100, 102}));
    EXPECT_EQ(s_cartTold, (std::vector<std::string>{"8:101x2"}));
    // Locked for the player: nothing leaves, not even what leaves the inventory.
    FrameSendMsg(s.m_player, GM_TRADE_CART_MSG_LOCK, 1, 0);
    ASSERT_TRUE(s.Send(0x14d, {Realm::W(7), Realm::W(102)}));
    EXPECT_EQ(IItems(CartSession::Model(s.m_player)), (std::vector<uint32_t>{100, 102}));
    FrameSendMsg(s.m_player, GM_TRADE_CART_MSG_LOCK, 0, 0);
    // Frozen: the items stay shown.
    FrameSendMsg(s.m_player, GM_TRADE_CART_MSG_FREEZE, 1, 0);
    EXPECT_TRUE(CartSession::Model(s.m_player).Frozen());
    EXPECT_EQ(CartSession::Model(s.m_player).Count(), 2u);
}
