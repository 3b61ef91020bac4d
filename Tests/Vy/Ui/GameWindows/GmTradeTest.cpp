// The trade window's state machine against a scripted trade client: the invitation, submitting,
// accepting and taking back, the partner's changes, items and gold leaving a submitted offer, the
// lock, the end of a session and of a trade (chat lines and sounds), and the window's mends: a
// missing session record, a refused cancel at the prompt, a queued removal of an item no longer
// offered, "BtnModify" in the locked state and an accept confirmed while a request is pending.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmTrade.h"
#include "Vy/Item/ItemCli.h"
#include "Base/Rtl/Prop.h"

#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace gwtest;

namespace
{

struct IFakeTrade
{
    bool pending = false;
    bool refuseRemove = false;
    uint32_t playerGold = 0, partnerGold = 0;
    std::vector<TradeCliItem> playerItems, partnerItems;
    std::map<uint32_t, uint32_t> flags;
    std::set<uint32_t> custom;
    std::vector<std::string> calls;
};
IFakeTrade* s_trade = nullptr;

// The string id of a chat line: the one of the trade's line texts whose coding starts it.
std::string IDecodeName(const uint16_t* coded)
{
    if (!coded)
        return "null";
    for (unsigned id : {1100u, 1101u, 1103u, 1113u})
    {
        const uint16_t* plain = TextEncodeString(id);
        unsigned n = 0;
        while (plain[n])
            ++n;
        bool same = true;
        for (unsigned i = 0; i < n && same; ++i)
            same = plain[i] == coded[i];
        if (same)
            return std::to_string(id);
    }
    return "?";
}

int ICall(const std::string& line, bool sends = true)
{
    s_trade->calls.push_back(line);
    if (sends)
        s_trade->pending = true;
    return 1;
}

const GmTradeClient kFakeTrade = {
    [] { return s_trade->pending; },
    [] { return ICall("cancel"); },
    [] { return ICall("accept"); },
    [] { return ICall("unaccept"); },
    [](uint32_t item, uint32_t quantity) { return ICall("add " + std::to_string(item) + "x" + std::to_string(quantity)); },
    [](uint32_t item)
    {
        if (s_trade->refuseRemove)
        {
            s_trade->calls.push_back("remove " + std::to_string(item) + " refused");
            return 0;
        }
        return ICall("remove " + std::to_string(item));
    },
    [](uint32_t gold) { return ICall("submit " + std::to_string(gold)); },
    [] { return ICall("withdraw"); },
    [] { s_trade->calls.push_back("view"); },
    [](uint32_t* gold, unsigned* count, const TradeCliItem** items)
    {
        *gold = s_trade->playerGold;
        *count = (unsigned)s_trade->playerItems.size();
        *items = s_trade->playerItems.data();
    },
    [](uint32_t* gold, unsigned* count, const TradeCliItem** items)
    {
        *gold = s_trade->partnerGold;
        *count = (unsigned)s_trade->partnerItems.size();
        *items = s_trade->partnerItems.data();
    },
    [](const char16_t* name) { s_trade->calls.push_back(name ? "partner " + INarrow16(name) : "partner none"); },
    [](uint32_t playerId) -> const char16_t* { return playerId == 2 ? u"Moss" : nullptr; },
    [](uint32_t item) { return s_trade->flags.count(item) ? s_trade->flags[item] : 0u; },
    [](uint32_t item) { return s_trade->custom.count(item) != 0; },
    [](uint32_t item, uint32_t, uint32_t) { return TextEncodeString(item % 100); },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](const uint16_t* coded) { s_trade->calls.push_back("chat " + IDecodeName(coded)); },
    [](uint32_t file) { s_trade->calls.push_back("sound " + std::to_string(file)); },
};

class GmTradeTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_trade = &m_trade;
        GmTradeClientSetForTests(&kFakeTrade);
        // The carts read their items from an empty item client.
        m_items = ItemCliContextCreate();
        PropSetSlot(PROP_SLOT_ITEM, m_items);
        evtest::IRunInContext([this] { PropSetSlot(PROP_SLOT_ITEM, m_items); });
        Step();
    }
    void TearDown() override
    {
        GmTradeClientSetForTests(nullptr);
        s_trade = nullptr;
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_ITEM, nullptr); });
        Step();
        GameWindowFixture::TearDown();
        PropSetSlot(PROP_SLOT_ITEM, nullptr);
        ItemCliContextDestroy(m_items);
    }

    void* m_items = nullptr;

    unsigned Open(uint32_t invited, bool withRecord = true)
    {
        m_start = {invited, 2};
        const unsigned window =
            At(GmTradeWindowProc, {300, 200, 700, 700}, 0, withRecord ? (uintptr_t)&m_start : 0, 40);
        Steps(2);
        return window;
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
    static bool Shown(unsigned window, uint32_t code)
    {
        const unsigned child = FrameGetChild(window, code);
        return child && FrameIsShown(child);
    }

    // The server's answer to the pending request, or one of its other messages.
    void Server(uint32_t msg, uintptr_t word = 0)
    {
        if (msg == TRADE_MSG_DONE || msg == TRADE_MSG_REFUSED)
            m_trade.pending = false;
        const uintptr_t payload[1] = {word};
        FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
        Steps(1);
    }

    void Press(unsigned window, uint32_t code)
    {
        FrameNotifyParent(FrameGetChild(window, code), 7, 0, 0);
        Steps(1);
    }

    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        out.swap(m_trade.calls);
        return out;
    }

    // The controls a request locks: all disabled while it waits.
    bool Locked(unsigned window)
    {
        for (uint32_t code : {TRADE_CHILD_GOLD_PLAYER, TRADE_CHILD_ACCEPT, TRADE_CHILD_CANCEL, TRADE_CHILD_MODIFY})
            if (Enabled(window, code))
                return false;
        return true;
    }

    IFakeTrade m_trade;
    GmTradeStart m_start = {};
};

} // namespace

TEST_F(GmTradeTest, AnInvitationShowsThePromptThenTheOffersWithThePartnersSubmittedOffer)
{
    const unsigned window = Open(1);
    EXPECT_EQ(State(window), TRADE_STATE_NONE);
    EXPECT_NE(FrameGetChild(window, TRADE_CHILD_PROMPT), 0u);
    EXPECT_EQ(FrameGetChild(window, TRADE_CHILD_CART_PLAYER), 0u);
    // The partner submits while the player is still at the prompt.
    m_trade.partnerGold = 30;
    m_trade.partnerItems = {{501, 1}, {502, 3}};
    Server(TRADE_MSG_FLAGS);
    Take();
    Press(window, TRADE_CHILD_VIEW);
    EXPECT_EQ(State(window), TRADE_STATE_OFFER);
    EXPECT_EQ(FrameGetChild(window, TRADE_CHILD_PROMPT), 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"view", "partner Moss"}));
    EXPECT_EQ(Take({"n8"}), (uitest::Log{"n8:40:0"}));
    // The partner's label, gold and cart show at once; accept waits for the player's own offer.
    EXPECT_TRUE(Shown(window, TRADE_CHILD_PARTNER_OFFER));
    EXPECT_TRUE(Shown(window, TRADE_CHILD_CART_PARTNER));
    EXPECT_FALSE(Shown(window, TRADE_CHILD_PARTNER_MODIFYING));
    const GmTradeCartModel* shown = nullptr;
    FrameSendMsg(FrameGetChild(window, TRADE_CHILD_CART_PARTNER), GM_TRADE_CART_MSG_GET, 0, (uintptr_t)&shown);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Count(), 2u);
    EXPECT_EQ(shown->Slot(1).item, 502u);
    uint32_t gold = 0;
    FrameSendMsg(FrameGetChild(window, TRADE_CHILD_GOLD_PARTNER), TRADE_GOLD_MSG_GET, 0, (uintptr_t)&gold);
    EXPECT_EQ(gold, 30u);
    EXPECT_FALSE(Enabled(window, TRADE_CHILD_ACCEPT));
}

TEST_F(GmTradeTest, SubmitAcceptAndThePartnersChange)
{
    const unsigned window = Open(0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"partner Moss", "view"}));
    EXPECT_TRUE(Shown(window, TRADE_CHILD_PARTNER_MODIFYING));
    Focus(FrameGetChild(FrameGetChild(window, TRADE_CHILD_GOLD_PLAYER), 0));
    Type(u"250");
    Press(window, TRADE_CHILD_MODIFY);
    EXPECT_EQ(Calls(), std::vector<std::string>{"submit 250"});
    EXPECT_TRUE(Locked(window));
    // Clicks while the request waits do nothing.
    Press(window, TRADE_CHILD_MODIFY);
    Press(window, TRADE_CHILD_ACCEPT);
    EXPECT_TRUE(Calls().empty());
    m_trade.playerGold = 250;
    Server(TRADE_MSG_DONE);
    EXPECT_EQ(State(window), TRADE_STATE_SUBMITTED);
    EXPECT_FALSE(Enabled(window, TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_MODIFY));
    EXPECT_FALSE(Enabled(window, TRADE_CHILD_GOLD_PLAYER));
    Server(TRADE_MSG_FLAGS);
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_ACCEPT));
    // A partner offer without items, or with ordinary items only, is accepted without a box.
    m_trade.partnerItems = {{601, 1}};
    Press(window, TRADE_CHILD_ACCEPT);
    EXPECT_EQ(Calls(), std::vector<std::string>{"accept"});
    EXPECT_EQ(FrameGetChild(window, TRADE_CHILD_WARNING_BOX), 0u);
    Server(TRADE_MSG_DONE);
    EXPECT_EQ(State(window), TRADE_STATE_ACCEPTED);
    // The partner changes the offer: back to submitted, accept off, the status instead of the
    // offer, then after the resubmission the warning over the cart.
    Server(TRADE_MSG_PARTNER_CLEARED);
    EXPECT_EQ(State(window), TRADE_STATE_SUBMITTED);
    EXPECT_FALSE(Enabled(window, TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(Shown(window, TRADE_CHILD_PARTNER_MODIFYING));
    EXPECT_FALSE(Shown(window, TRADE_CHILD_CART_PARTNER));
    Server(TRADE_MSG_FLAGS);
    EXPECT_TRUE(Shown(window, TRADE_CHILD_WARN_MODIFIED));
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_ACCEPT));
    // Flagged or custom-text partner items ask first; only the box's yes accepts.
    m_trade.partnerItems = {{601, 1}, {602, 1}};
    m_trade.flags[602] = TRADE_ITEM_FLAG_WARN;
    Press(window, TRADE_CHILD_ACCEPT);
    EXPECT_TRUE(Calls().empty());
    const unsigned box = FrameGetChild(window, TRADE_CHILD_WARNING_BOX);
    ASSERT_NE(box, 0u);
    FrameNotifyParent(box, 12, 0, 0);
    Steps(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"accept"});
    // A second confirmation while that request waits is ignored.
    FrameNotifyParent(box, 12, 0, 0);
    Steps(1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GmTradeTest, GoldAndItemsLeavingASubmittedOfferWithdrawItFirst)
{
    const unsigned window = Open(0);
    Calls();
    Press(window, TRADE_CHILD_MODIFY);
    m_trade.playerGold = 0;
    Server(TRADE_MSG_DONE);
    // An item put in while nothing waits is offered; confirmed by the server.
    const unsigned cart = FrameGetChild(window, TRADE_CHILD_CART_PLAYER);
    EXPECT_EQ(State(window), TRADE_STATE_SUBMITTED);
    Press(window, TRADE_CHILD_MODIFY); // withdraw
    Server(TRADE_MSG_DONE);
    EXPECT_EQ(State(window), TRADE_STATE_OFFER);
    Calls();
    const TradeCliItem sword = {701, 1};
    FrameSendMsg(cart, TRADE_CART_MSG_SHOW, (uintptr_t)&sword, 0);
    FrameNotifyParent(cart, TRADE_CART_NOTIFY_PUT, (uintptr_t)&sword, 0);
    Steps(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"add 701x1"});
    // Another item put in while that waits goes straight back out.
    const TradeCliItem shield = {702, 1};
    FrameNotifyParent(cart, TRADE_CART_NOTIFY_PUT, (uintptr_t)&shield, 0);
    Steps(1);
    EXPECT_TRUE(Calls().empty());
    Server(TRADE_MSG_DONE);
    m_trade.playerItems = {sword};
    m_trade.playerGold = 100;
    Press(window, TRADE_CHILD_MODIFY);
    Server(TRADE_MSG_DONE);
    Calls();
    // The item leaves the inventory: withdraw, then remove; locked until both answers came.
    FrameNotifyParent(cart, TRADE_CART_NOTIFY_TAKEN, (uintptr_t)&sword, 0);
    Steps(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw"});
    Server(TRADE_MSG_DONE);
    EXPECT_EQ(Calls(), std::vector<std::string>{"remove 701"});
    EXPECT_TRUE(Locked(window));
    Server(TRADE_MSG_DONE);
    EXPECT_FALSE(Locked(window));
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_GOLD_PLAYER));
    // The gold falls below the submitted amount: withdrawn, unlocked in the offer state.
    m_trade.playerItems.clear();
    Press(window, TRADE_CHILD_MODIFY);
    Server(TRADE_MSG_DONE);
    Calls();
    FrameNotifyParent(FrameGetChild(window, TRADE_CHILD_GOLD_PLAYER), TRADE_GOLD_NOTIFY_CHANGED, 40, 0);
    Steps(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw"});
    Server(TRADE_MSG_DONE);
    EXPECT_EQ(State(window), TRADE_STATE_OFFER);
    EXPECT_FALSE(Locked(window));
}

TEST_F(GmTradeTest, TheEndOfASessionAndOfATradeSayItInChat)
{
    struct Case
    {
        uint32_t msg;
        uint32_t partnerGold, playerGold;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {TRADE_MSG_CLOSED, 0, 0, {"partner none", "chat 1113", "sound 134907"}},
        // One side offered nothing: only the other side's line.
        {TRADE_MSG_ENDED, 50, 0, {"chat 1100", "partner none", "sound 134909"}},
        {TRADE_MSG_ENDED, 50, 20, {"chat 1100", "chat 1101", "partner none", "sound 134909"}},
    };
    for (const Case& c : cases)
    {
        const unsigned window = Open(0);
        Calls();
        Take();
        m_trade.partnerGold = c.partnerGold;
        m_trade.playerGold = c.playerGold;
        Server(c.msg);
        EXPECT_EQ(Calls(), c.calls) << c.msg;
        EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window)) << c.msg;
        EXPECT_EQ(Take({"n7"}), (uitest::Log{"n7:40:0"})) << c.msg;
    }
}

TEST_F(GmTradeTest, ACloseRequestOnlyAsksForTheCancel)
{
    const unsigned window = Open(1);
    Calls();
    FrameClose(window);
    Steps(1);
    EXPECT_TRUE(FrameIsValid(window) && !FrameIsDestroying(window));
    EXPECT_EQ(Calls(), std::vector<std::string>{"cancel"});
    EXPECT_FALSE(Enabled(window, TRADE_CHILD_VIEW));
    // With the cancel waiting, another close does nothing at all.
    FrameClose(window);
    Steps(1);
    EXPECT_TRUE(Calls().empty());
    // Refused at the prompt: the prompt's buttons work again.
    Server(TRADE_MSG_REFUSED);
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_VIEW));
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_DECLINE));
    // Confirmed: the window goes, without telling the view (the prompt was never left).
    FrameClose(window);
    Steps(1);
    Take();
    Server(TRADE_MSG_DONE);
    EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window));
    EXPECT_TRUE(Take({"n7"}).empty());
}

TEST_F(GmTradeTest, MendsLeaveTheWindowUsable)
{
    // No session record: the offers open, the partner unnamed.
    unsigned window = Open(0, false);
    EXPECT_EQ(State(window), TRADE_STATE_OFFER);
    EXPECT_TRUE(Enabled(window, TRADE_CHILD_MODIFY));
    FrameDestroy(window);
    Steps(1);

    // "BtnModify" in the locked state does nothing; the lock freezes the cart.
    window = Open(0);
    Server(TRADE_MSG_RESULT_WAIT);
    EXPECT_EQ(State(window), TRADE_STATE_LOCKED);
    Calls();
    Press(window, TRADE_CHILD_MODIFY);
    EXPECT_TRUE(Calls().empty());
    FrameDestroy(window);
    Steps(1);

    // A queued removal of an item no longer offered is dropped and the controls come back.
    window = Open(0);
    const unsigned cart = FrameGetChild(window, TRADE_CHILD_CART_PLAYER);
    const TradeCliItem gem = {801, 1};
    FrameNotifyParent(cart, TRADE_CART_NOTIFY_PUT, (uintptr_t)&gem, 0);
    Steps(1);
    FrameNotifyParent(cart, TRADE_CART_NOTIFY_TAKEN, (uintptr_t)&gem, 0);
    Steps(1);
    m_trade.refuseRemove = true;
    Calls();
    Server(TRADE_MSG_REFUSED); // the add was refused
    EXPECT_EQ(Calls(), std::vector<std::string>{"remove 801 refused"});
    EXPECT_FALSE(Locked(window));
    Press(window, TRADE_CHILD_MODIFY);
    EXPECT_EQ(Calls(), std::vector<std::string>{"submit 0"});
}
