// The vendor window: its tables and price rules, the quantity edit's arithmetic, and the window
// adding a page per service it can show.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Vendor/Vendor.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace uitest;

} // namespace

// The text depends on the error and, for some errors, on the service too: error 2 gives 58770 for
// service 0, 1033 for service 8 and 1084 for services 1 and 11. Codes outside the known range,
// such as 0 and 0xFFFFFFFF, fall back to 1084.
TEST(VnTables, ErrorTextsByServiceAndCode)
{
    struct Row
    {
        uint32_t service, error, text;
    };
    const Row rows[] = {
        {1, 1, 58771}, {0, 2, 58770}, {8, 2, 1033},  {1, 2, 1084},  {11, 2, 1084}, {1, 3, 1083},  {1, 4, 1084},
        {1, 5, 1085},  {1, 6, 1086},  {1, 7, 1088},  {1, 8, 1089},  {1, 9, 1087},  {12, 10, 1055}, {1, 11, 1064},
        {1, 12, 1035}, {1, 13, 1084}, {1, 14, 1034}, {1, 15, 1091}, {1, 16, 1084}, {1, 17, 1090}, {1, 18, 1092},
        {1, 19, 1093}, {1, 20, 1084}, {1, 0, 1084},  {1, 0xFFFFFFFF, 1084},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnTransactionErrorText(r.service, r.error), r.text) << r.service << " " << r.error;
}

// Two kinds of absence are kept apart. Service 7 has a row with a caption but a null page, while
// 17 and above have no row at all, so a caller must check the row before its page.
TEST(VnTables, ServicesPastTheTableOrWithoutAPageHaveNone)
{
    // Asserted because the lines below read through the pointer.
    ASSERT_NE(VnPageTableRow(1), nullptr);
    EXPECT_EQ(VnPageTableRow(1)->page, VnBuyProc);
    EXPECT_EQ(VnPageTableRow(1)->caption, 964u);
    EXPECT_EQ(VnPageTableRow(11)->page, VnSellProc);
    EXPECT_EQ(VnPageTableRow(11)->caption, 1045u);
    EXPECT_EQ(VnPageTableRow(7)->page, nullptr);
    EXPECT_EQ(VnPageTableRow(7)->caption, 100298u);
    EXPECT_EQ(VnPageTableRow(16)->caption, 1077u);
    EXPECT_EQ(VnPageTableRow(17), nullptr);
    EXPECT_EQ(VnPageTableRow(0xFFFFFFFF), nullptr);
}

// The unit price is twice the value times the factor, with the fraction cut off: 3 at 0.5 gives 3,
// and 10 at 0.26 gives 5.2 and so 5.
TEST(VnPrices, UnitPriceAndTheQuantityCap)
{
    EXPECT_EQ(VnBuyUnitPrice(25, 1.0f), 50u);
    // The quantity multiplies the price already cut to whole gold, so the total is a multiple of
    // what one piece costs.
    EXPECT_EQ(VnBuyUnitPrice(25, 1.0f) * 3, 150u);
    EXPECT_EQ(VnBuyUnitPrice(3, 0.5f), 3u);
    EXPECT_EQ(VnBuyUnitPrice(10, 0.26f), 5u); // 5.2
    EXPECT_EQ(VnBuyUnitPrice(0, 3.0f), 0u);
    // A factor from the server that prices nothing sensible.
    EXPECT_EQ(VnBuyUnitPrice(10, -1.0f), 0u);
    EXPECT_EQ(VnBuyUnitPrice(10, std::numeric_limits<float>::quiet_NaN()), 0u);
    // The product is about eight times what 32 bits hold. It stops at the largest value instead of
    // wrapping to a low price.
    EXPECT_EQ(VnBuyUnitPrice(0xFFFFFFFF, 4.0f), 0xFFFFFFFFu);

    struct Row
    {
        uint32_t gold, unit, flags, maximum;
    };
    // The maximum is gold divided by unit price, held between 1 and a cap of 250 with flag 0x80000
    // or 10 without it. 2000 / 7 is 285 and becomes 250 or 10, and 30 / 50 is 0 and becomes 1. A
    // unit price of 0 cannot be divided by and gives the cap itself.
    const Row rows[] = {
        {2000, 7, 0x80000, 250}, // 285 capped
        {2000, 7, 0, 10},
        {30, 50, 0, 1},          // less than one: still 1
        {150, 50, 0x80000, 3},
        {0, 0, 0, 10},           // free
        {0, 0, 0x80000, 250},
        {99, 10, 0, 9},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnBuyMaximum(r.gold, r.unit, r.flags), r.maximum) << r.gold << " " << r.unit;
}

// A quantity is a multiple of the step, at least one step and at most the maximum. The maximum
// itself is allowed even when it is not a multiple.
TEST(VnQuantity, ClampsStepsAndParses)
{
    struct Row
    {
        uint32_t step, maximum, value;
        uint32_t clampOf, clamped;
        uint32_t down, up;
    };
    // In the third row 15 is clamped to 10, down from 20 gives 10, and up would be 30 and stops at
    // 25. In the last row 4294967290 plus 10 would pass 32 bits, so up stays where it is, while
    // down gives 4294967280.
    const Row rows[] = {
        {1, 10, 5, 250, 10, 4, 6},
        {1, 10, 1, 0, 1, 1, 2},
        {10, 25, 20, 15, 10, 10, 25},
        {10, 25, 25, 26, 25, 10, 25},
        {1, 0xFFFFFFFF, 0xFFFFFFFF, 7, 7, 0xFFFFFFFE, 0xFFFFFFFF}, // up does not wrap
        {10, 0xFFFFFFFF, 0xFFFFFFFA, 5, 10, 0xFFFFFFF0, 4294967290}, // the maximum on the step
    };
    for (const Row& r : rows)
    {
        VnQuantityValue q;
        q.step = r.step;
        q.maximum = r.maximum;
        q.value = r.value;
        EXPECT_EQ(q.Clamp(r.clampOf), r.clamped) << r.step << " " << r.maximum << " " << r.clampOf;
        EXPECT_EQ(q.Down(), r.down) << r.value;
        EXPECT_EQ(q.Up(), r.up) << r.value;
    }

    VnQuantityValue q;
    q.maximum = 10;
    q.value = 5;
    q.SetMaximum(3);
    EXPECT_EQ(q.value, 3u);
    q.step = 10;
    q.maximum = 100;
    q.value = 37;
    // A new maximum also clamps the value again: 37 is below 50 but not on the step, so it falls
    // to 30.
    q.SetMaximum(50);
    EXPECT_EQ(q.value, 30u);
    q.SetMaximum(25);
    EXPECT_EQ(q.value, 25u); // not rounded to the step
    q.value = 3;
    // 3 is less than one step and is raised to 10, because rounding down would give 0.
    q.SetMaximum(60);
    EXPECT_EQ(q.value, 10u);

    // Parse reads the leading digits and stops at the first other character. Text without leading
    // digits gives 0, and a number too large for 32 bits gives the largest value.
    EXPECT_EQ(VnQuantityValue::Parse(u"250"), 250u);
    EXPECT_EQ(VnQuantityValue::Parse(u"12ab3"), 12u);
    EXPECT_EQ(VnQuantityValue::Parse(u"abc"), 0u);
    EXPECT_EQ(VnQuantityValue::Parse(u""), 0u);
    EXPECT_EQ(VnQuantityValue::Parse(u"99999999999"), 0xFFFFFFFFu);
}

// Gives the window tests an item and a character context of their own, reachable through the
// property slots.
class VendorWindowTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_items = ItemCliContextCreate();
        m_chars = CharCliContextCreate();
        PropSetSlot(PROP_SLOT_ITEM, m_items);
        PropSetSlot(PROP_SLOT_CHARACTER, m_chars);
        // The slots are set a second time inside the event context, where the tests create and
        // message their frames.
        evtest::IRunInContext([this] {
            PropSetSlot(PROP_SLOT_ITEM, m_items);
            PropSetSlot(PROP_SLOT_CHARACTER, m_chars);
        });
        Step();
    }
    // The order matters: the slots of the event context are emptied first, then the base fixture
    // is taken down, and the contexts are destroyed last. By then no slot leads to them any more.
    void TearDown() override
    {
        evtest::IRunInContext([] {
            PropSetSlot(PROP_SLOT_ITEM, nullptr);
            PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
        });
        Step();
        UiFixture::TearDown();
        PropSetSlot(PROP_SLOT_ITEM, nullptr);
        PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
        ItemCliContextDestroy(m_items);
        CharCliContextDestroy(m_chars);
    }

    // A relayed service record: the header, then the merchant's factor and goods.
    static std::vector<uintptr_t> Record(uint32_t service, float factor = 1.0f, const std::vector<uint32_t>* goods = nullptr)
    {
        // The record consists of integer words, so the factor travels as its bit pattern. A plain
        // conversion would turn 0.5 into 0.
        uint32_t bits;
        memcpy(&bits, &factor, 4);
        // Only the address of the goods is stored. The caller's vector must outlive the message
        // that carries this record.
        return {service, 2, 0, 0, bits, goods ? goods->size() : 0, goods ? (uintptr_t)goods->data() : 0};
    }

    // Asks the page control for the frame of a page code. The result stays 0 when there is no such
    // page.
    static unsigned Page(unsigned window, uint32_t code)
    {
        unsigned page = 0;
        FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), 88, code, (uintptr_t)&page);
        return page;
    }

    void* m_items = nullptr;
    void* m_chars = nullptr;
};

TEST_F(VendorWindowTest, AddsAPagePerServiceItCanShowAndSkipsTheRest)
{
    const unsigned window = At(VnFrameProc, {10, 10, 450, 470});
    ASSERT_NE(window, 0u);
    const std::vector<uint32_t> goods = {};
    evtest::IRunInContext([&] {
        // Services 1 and 11 have pages and 7 and 40 do not. A skipped service takes no number, so
        // 11 becomes page 1 although it is added last of four.
        for (uint32_t service : {1u, 7u, 40u, 11u})
        {
            std::vector<uintptr_t> record = Record(service, 1.0f, &goods);
            FrameSendMsg(window, VN_MSG_ADD_SERVICE, (uintptr_t)record.data(), 0);
        }
        // Pages 0 and 1 only: services 7 (no page) and 40 (past the table) were skipped.
        EXPECT_NE(Page(window, 0), 0u);
        EXPECT_NE(Page(window, 1), 0u);
        EXPECT_EQ(FrameGetChildCode(Page(window, 0)), 0u);
        // 99 is no page of this window, so a message that goes unanswered fails the check instead
        // of passing as page 0.
        uint32_t current = 99;
        FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), 87, 0, (uintptr_t)&current);
        EXPECT_EQ(current, 0u); // the first page added shows
    });
    Steps(2);
    // After the same number of steps a window without any page has closed, so this shows that one
    // usable service is enough to keep it.
    EXPECT_TRUE(FrameIsValid(window));
}

namespace
{

// What a quantity edit tells its parent.
std::vector<uint32_t> s_quantitiesTold;

// Records the value of each quantity notice and then passes the message on, so the frame otherwise
// behaves as a default one.
uintptr_t IQuantityParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY && wparam)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId == VN_NOTIFY_QUANTITY)
            s_quantitiesTold.push_back((uint32_t)n.wparam);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

// The quantity edit's spinner is the game's spinner, child 1 beside the edit: down and up step the
// value within the maximum, tell the parent and rewrite the edit; the maximum set by the page
// tells nothing.
TEST_F(VendorWindowTest, TheQuantitySpinnerStepsTheValueAndTellsTheParent)
{
    const unsigned parent = At(IQuantityParentProc, {10, 10, 250, 40});
    ASSERT_NE(parent, 0u);
    s_quantitiesTold.clear();
    evtest::IRunInContext([&] {
        const unsigned q = FrameCreate(parent, 0, 0, VnQuantityProc, 0, nullptr);
        ASSERT_NE(q, 0u);
        const unsigned spinner = FrameGetChild(q, 1), edit = FrameGetChild(q, 0);
        ASSERT_NE(spinner, 0u);
        // Reads the value held by the quantity frame, while editText below reads what the edit
        // shows. Both are checked after a step, since they could drift apart.
        const auto value = [&] {
            uint32_t v = 0;
            FrameSendMsg(q, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&v);
            return v;
        };
        const auto editText = [&] {
            char16_t text[16] = {};
            CtlEditGetText(edit, text, 16);
            return std::u16string(text);
        };
        FrameSendMsg(q, VN_QUANTITY_MSG_SET_STEP, 10, 0);
        FrameSendMsg(q, VN_QUANTITY_MSG_SET_MAXIMUM, 25, 0);
        FrameSendMsg(q, VN_QUANTITY_MSG_SET_VALUE, 20, 0);
        EXPECT_EQ(value(), 20u);
        FrameNotifyParent(spinner, 8, 0, 0); // up: the maximum itself
        EXPECT_EQ(value(), 25u);
        EXPECT_EQ(editText(), u"25");
        FrameNotifyParent(spinner, 7, 0, 0); // down: 15 rounded down to the step
        EXPECT_EQ(value(), 10u);
        EXPECT_EQ(editText(), u"10");
        FrameNotifyParent(spinner, 7, 0, 0); // already the step: no change, nothing told
        // The new maximum lies below one step of 10, so the value becomes 3, the maximum itself,
        // and not a multiple of the step.
        FrameSendMsg(q, VN_QUANTITY_MSG_SET_MAXIMUM, 3, 0);
        EXPECT_EQ(value(), 3u);
    });
    Step();
    // Only the two spinner steps that changed something were told. The setters, the second down at
    // 10 and the lowered maximum left no entry.
    EXPECT_EQ(s_quantitiesTold, (std::vector<uint32_t>{25, 10}));
}

// Service 7 has a table row but no page. As the only service offered it leaves the window empty,
// and the window is gone within two steps.
TEST_F(VendorWindowTest, AWindowWithNoPageItCanShowCloses)
{
    const unsigned window = At(VnFrameProc, {10, 10, 450, 470});
    evtest::IRunInContext([&] {
        std::vector<uintptr_t> record = Record(7);
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, (uintptr_t)record.data(), 0);
    });
    Steps(2);
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(VendorWindowTest, ResultsReachOnlyAPendingPageOfTheirService)
{
    // Nothing pending: neither a failure nor a success shows anything.
    const unsigned window = At(VnFrameProc, {10, 10, 450, 470});
    const std::vector<uint32_t> goods = {};
    evtest::IRunInContext([&] {
        std::vector<uintptr_t> record = Record(1, 1.0f, &goods);
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, (uintptr_t)record.data(), 0);
        // A result record is the service followed by the error code, here error 3 for service 1.
        const uint32_t failed[2] = {1, 3};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_VALUE, (uintptr_t)failed, 0);
        // The page has sent no request, so the broadcast must not create child 7 on it.
        EXPECT_EQ(FrameGetChild(Page(window, 0), 7), 0u);
    });
    Step();
}

// Follows one page through asking, being quoted, buying and failing. The same error 10 has a
// different effect depending on whether the page waits for a purchase or for a quote.
TEST_F(VendorWindowTest, TheTradersQuoteFlowOnTheBuyPage)
{
    const unsigned window = At(VnFrameProc, {10, 10, 450, 470});
    evtest::IRunInContext([&] {
        // Trader kind 11, batches of 10.
        std::vector<uintptr_t> record = {CHAR_TRANSACTION_TRADE_BUY, 2, 0, 0, 11, 10, 0};
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, (uintptr_t)record.data(), 0);
        const unsigned page = Page(window, 0);
        ASSERT_NE(page, 0u);
        // The rows are not children of the page itself: child 18 is a scrolling view, and the list
        // is the frame inside it.
        const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 18)), request = FrameGetChild(page, 14), buy = FrameGetChild(page, 1),
                       detail = FrameGetChild(page, 17);
        const uint32_t goods[2] = {501, 502}, prices[2] = {0, 80};
        // The pairs message carries the service, the count and two parallel arrays. Item 501 comes
        // with price 0 and item 502 with 80.
        const uintptr_t pairs[4] = {CHAR_TRANSACTION_TRADE_BUY, 2, (uintptr_t)goods, (uintptr_t)prices};
        FrameBroadcastMsg(CHAR_MSG_LIST_PAIRS, (uintptr_t)pairs, 0);
        ASSERT_NE(FrameGetChild(list, 501), 0u);
        ASSERT_NE(FrameGetChild(list, 502), 0u);
        EXPECT_TRUE(FrameIsEnabled(request)); // the list selects its first good
        // Message 102 selects an item of the list by its id.
        FrameSendMsg(list, 102, 502, 0);
        EXPECT_TRUE(FrameIsEnabled(request));

        // Asked: a quote for another good is not the answer.
        FrameSendMsg(request, 84, 0, 0);
        // The request button stays disabled while an answer is awaited, so the same good cannot be
        // asked for twice.
        EXPECT_FALSE(FrameIsEnabled(request));
        // A quote is the good followed by its price. 502 is selected and asked for, so the one for
        // 501 must leave the page waiting.
        const uint32_t other[2] = {501, 5}, quote[2] = {502, 0};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_PAIR, (uintptr_t)other, 0);
        EXPECT_FALSE(FrameIsShown(detail));
        FrameBroadcastMsg(CHAR_MSG_DIALOG_PAIR, (uintptr_t)quote, 0);
        EXPECT_TRUE(FrameIsShown(detail));
        // The quote's detail takes the place of the request button: one is shown while the other
        // is hidden.
        EXPECT_FALSE(FrameIsShown(request));
        EXPECT_TRUE(FrameIsEnabled(buy)); // the player has the quoted 0 gold

        // Error 10 while buying: the failure shows, the quote and the good stay.
        FrameSendMsg(buy, 84, 0, 0);
        EXPECT_FALSE(FrameIsEnabled(buy));
        const uint32_t gone[2] = {CHAR_TRANSACTION_TRADE_BUY, 10};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_VALUE, (uintptr_t)gone, 0);
        EXPECT_NE(FrameGetChild(page, 15), 0u);
        EXPECT_TRUE(FrameIsShown(detail));
        // The failure ends the waiting, so the same quote can be accepted again.
        EXPECT_TRUE(FrameIsEnabled(buy));
        EXPECT_NE(FrameGetChild(list, 502), 0u);

        // Another good drops the quote; error 10 to its quote request removes it from the list.
        FrameSendMsg(list, 102, 501, 0);
        EXPECT_FALSE(FrameIsShown(detail));
        EXPECT_TRUE(FrameIsShown(request));
        FrameSendMsg(request, 84, 0, 0);
        // The very record sent before, now answering a quote request for 501. The page removes
        // that good and keeps 502, which was not asked for.
        FrameBroadcastMsg(CHAR_MSG_DIALOG_VALUE, (uintptr_t)gone, 0);
        EXPECT_EQ(FrameGetChild(list, 501), 0u);
        EXPECT_NE(FrameGetChild(list, 502), 0u);
        // A result for the merchant's service is not the trader's.
        FrameSendMsg(list, 102, 502, 0);
        FrameSendMsg(request, 84, 0, 0);
        // The error code is the same but the service is the merchant's, so the page must compare
        // the service before it acts on the error.
        const uint32_t merchant[2] = {CHAR_TRANSACTION_BUY, 10};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_VALUE, (uintptr_t)merchant, 0);
        EXPECT_NE(FrameGetChild(list, 502), 0u);
        EXPECT_FALSE(FrameIsEnabled(request)); // still asking
    });
    Step();
}

// A collector's page with rewards but no demand: the parts about wanted items are not created, and
// choosing a reward is all that the exchange waits for.
TEST_F(VendorWindowTest, ACollectorWhoWantsNothingHandsTheRewardOver)
{
    const unsigned window = At(VnFrameProc, {10, 10, 450, 470});
    evtest::IRunInContext([&] {
        const uint32_t rewards[2] = {601, 602};
        // The rewards are given as a count and an address, like a merchant's goods. The array must
        // therefore live until the message has been handled.
        std::vector<uintptr_t> record = {CHAR_TRANSACTION_COLLECT, 2, 0, 0, 0, 2, (uintptr_t)rewards, 0, 0};
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, (uintptr_t)record.data(), 0);
        const unsigned page = Page(window, 0);
        ASSERT_NE(page, 0u);
        // No wanted count, no lacking line, no trophy icon.
        EXPECT_EQ(FrameGetChild(page, 0), 0u);
        EXPECT_EQ(FrameGetChild(page, 1), 0u);
        EXPECT_EQ(FrameGetChild(page, 3), 0u);
        // The rewards scroll in a view over the list; the description is marked-up text.
        const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 4)), exchange = FrameGetChild(page, 6);
        ASSERT_NE(list, 0u);
        EXPECT_TRUE(FrameHasClass(FrameGetChild(page, 2), CtlTextMlProc));
        ASSERT_NE(FrameGetChild(list, 602), 0u);
        // Message 100 clears the list's selection, which has to disable the exchange again.
        FrameSendMsg(list, 100, 0, 0);
        EXPECT_FALSE(FrameIsEnabled(exchange)); // no reward chosen
        FrameSendMsg(list, 102, 602, 0);
        EXPECT_TRUE(FrameIsEnabled(exchange));
        uint32_t shown = 0;
        FrameSendMsg(FrameGetChild(page, 5), 88, 0, (uintptr_t)&shown); // the detail's item
        EXPECT_EQ(shown, 602u);
    });
    Step();
    // From the top down: the description, the rewards, the buttons (frame y grows upward).
    evtest::IRunInContext([&] {
        const unsigned page = Page(window, 0);
        const Rect description = FrameGetOuterRect(FrameGetChild(page, 2)), rewards = FrameGetOuterRect(FrameGetChild(page, 4)),
                   exit = FrameGetOuterRect(FrameGetChild(page, 7));
        // A description without height would pass the order checks below by itself, so it must
        // first be shown to take up room.
        EXPECT_GT(description.y1, description.y0);
        // y0 is a frame's lower edge and y1 its upper one, so each frame must end at or above the
        // top of the next.
        EXPECT_GE(description.y0, rewards.y1);
        EXPECT_GE(rewards.y0, exit.y1);
    });
    Step();
}

// The item id 701 is listed and can be selected, yet the craft button stays disabled because
// nothing is known of how to make it.
TEST_F(VendorWindowTest, TheCrafterOffersNothingWithoutAFormula)
{
    const unsigned window = At(VnFrameProc, {10, 10, 520, 470});
    evtest::IRunInContext([&] {
        const uint32_t goods[1] = {701};
        std::vector<uintptr_t> record = {CHAR_TRANSACTION_CRAFT, 2, 0, 0, 0, 1, (uintptr_t)goods};
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, (uintptr_t)record.data(), 0);
        const unsigned page = Page(window, 0);
        ASSERT_NE(page, 0u);
        const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 2)), craft = FrameGetChild(page, 0), detail = FrameGetChild(page, 4);
        ASSERT_NE(FrameGetChild(list, 701), 0u);
        FrameSendMsg(list, 102, 701, 0);
        EXPECT_TRUE(FrameIsShown(detail));
        EXPECT_FALSE(FrameIsEnabled(craft)); // an unknown item has no formula: none can be made
    });
    Steps(2);
    EXPECT_TRUE(FrameIsValid(window));
    // The detail stands 155 high; a row's icon is 20 by 24.
    evtest::IRunInContext([&] {
        const unsigned page = Page(window, 0);
        const Rect detail = FrameGetOuterRect(FrameGetChild(page, 4));
        EXPECT_NEAR(detail.y1 - detail.y0, 155, 0.5f);
        // A row's child code is its item id, and child 0 of the row is the icon.
        const unsigned row = FrameGetChild(CtlViewGetPageFrame(FrameGetChild(page, 2)), 701);
        const Rect icon = FrameGetOuterRect(FrameGetChild(row, 0));
        EXPECT_NEAR(icon.x1 - icon.x0, 20, 0.5f);
        EXPECT_NEAR(icon.y1 - icon.y0, 24, 0.5f);
    });
    Step();
}

// A cost is drawn in the normal colour while the amount held covers it and in red once it does
// not. Equal amounts are enough: {38, 1, 1} is normal, while {5, 10, 9} is red.
TEST_F(VendorWindowTest, CraftCostsShowTheirIconsAndTurnRedWhenShort)
{
    evtest::IRunInContext([&] {
        const unsigned cost = FrameCreate(0, 0x3301, 0x5701, VnElementCostProc, 0, nullptr);
        ASSERT_NE(cost, 0u);
        const unsigned icon = FrameGetChild(cost, 1), count = FrameGetChild(cost, 0);
        struct Row
        {
            VnElementCostShow show;
            bool iconShown;
            uint32_t image, colour;
        };
        // Elements 38 and 40 show each other's image; none past the last element.
        const Row rows[] = {
            {{5, 10, 12}, true, 5, 0xFFFFEAB8},  {{5, 10, 9}, true, 5, 0xFFFC423B},  {{38, 1, 1}, true, 40, 0xFFFFEAB8},
            {{40, 2, 0}, true, 38, 0xFFFC423B},  {{39, 3, 3}, true, 39, 0xFFFFEAB8}, {{0, 4, 4}, true, 0, 0xFFFFEAB8},
            {{41, 4, 0}, false, 0, 0xFFFC423B},
        };
        for (const Row& r : rows)
        {
            FrameSendMsg(cost, 84, (uintptr_t)&r.show, 0);
            EXPECT_EQ(FrameIsShown(icon), r.iconShown) << r.show.element;
            if (r.iconShown)
            {
                // Starts at a value that no row expects, so an icon that does not answer cannot
                // pass for image 0.
                uint32_t image = 99;
                FrameSendMsg(icon, 85, 0, (uintptr_t)&image);
                EXPECT_EQ(image, r.image) << r.show.element;
            }
            uint32_t colour = 0;
            FrameSendMsg(count, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour);
            EXPECT_EQ(colour, r.colour) << r.show.element << " " << r.show.held;
            EXPECT_TRUE(FrameHasTip(cost));
        }
        FrameDestroy(cost);

        // Skill points: the character here has none unspent, so any cost is beyond them.
        const unsigned points = FrameCreate(0, 0, 0x5702, VnSkillPointCostProc, 0, nullptr);
        // A cost of 0 is covered by 0 points and stays white, while 2 is not and turns red. The
        // icon shows in both cases.
        for (const uint32_t n : {0u, 2u})
        {
            FrameSendMsg(points, 84, n, 0);
            uint32_t colour = 0;
            FrameSendMsg(FrameGetChild(points, 0), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour);
            EXPECT_EQ(colour, n ? 0xFFFF0000u : 0xFFFFFFFFu) << n;
            EXPECT_TRUE(FrameIsShown(FrameGetChild(points, 1)));
        }
        FrameDestroy(points);
    });
    Step();
}

// Each kind of button has four faces, and the state picks one: 1 is added for held and 2 for on.
// Sections 0 and 4 share the first four, while 1, 2, 3 and 21 start at 4, 8, 12 and 16. A disabled
// button adds 1 whether it is on or not, so section 3 while on gives 13.
TEST(VnBagButtonFace, FourFacesPerKindOfButton)
{
    struct Row
    {
        uint32_t section;
        bool on, held, enabled;
        uint32_t face;
    };
    const Row rows[] = {
        {0, false, false, true, 0},  {0, true, false, true, 2},   {0, false, true, true, 1},  {0, true, true, true, 3},
        {4, true, false, true, 2},   {1, false, false, true, 4},  {2, true, false, true, 10}, {3, true, true, true, 15},
        {3, true, false, false, 13}, {21, false, false, true, 16}, {21, true, false, true, 18},
        {21, false, false, false, 17},
        // The equipped items' button has no held face while on: the list holds 19 faces.
        {21, true, true, true, 18},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnBagButtonFace(r.section, r.on, r.held, r.enabled), r.face)
            << r.section << " " << r.on << r.held << r.enabled;
}

// Faces come in pairs, so the values are even and the odd number after each is its pushed face.
// Professions outside 1 to 10 share face 20, while an item type without a background gives -1,
// which a caller must not use as a face.
TEST(VnFilterFace, EachProfessionAndItemTypeHasItsBackground)
{
    const uint32_t professions[][2] = {{1, 0}, {2, 2}, {3, 10}, {4, 8}, {5, 4}, {6, 6}, {7, 12}, {8, 14}, {9, 18}, {10, 16}, {0, 20}, {11, 20}};
    for (const auto& p : professions)
        EXPECT_EQ(VnProfessionFace(p[0]), p[1]) << p[0];
    const int types[][2] = {{0, 0},   {2, 4},   {5, 8},   {12, 20}, {15, 6},  {22, 22}, {26, 10},
                            {27, 2},  {32, 12}, {35, 14}, {36, 16}, {40, 18}, {1, -1},  {46, -1}};
    // The table is signed only so that it can hold -1. The function takes the item type as an
    // unsigned number.
    for (const auto& t : types)
        EXPECT_EQ(VnItemTypeFace((uint32_t)t[0]), t[1]) << t[0];
}

// Runs the same course for both kinds of filter button: plain, checked, under the mouse, with its
// tooltip, and pressed. Each state adds a layer over the background, except the press, which
// replaces the background itself.
TEST_F(VendorWindowTest, AFilterButtonDrawsItsBackgroundTheCheckMarkAndTheLight)
{
    const struct
    {
        FrameProc proc;
        uint32_t value;
        std::string face, pushed;
    } kinds[] = {{VnProfessionFilterProc, 3, "image:919260:10", "image:919260:11"},
                 {VnItemTypeFilterProc, 22, "image:919262:22", "image:919262:23"}};
    for (const auto& kind : kinds)
    {
        const unsigned button = At(kind.proc, {100, 100, 132, 132}, 0x80000, 0, 2);
        ASSERT_NE(button, 0u);
        FrameSendMsg(button, 96, kind.value, 0);
        // Keeps the image and text lines of a redraw and cuts each after its layer number, so
        // positions and sizes do not enter the comparison.
        const auto drawn = [&] {
            std::vector<std::string> out;
            for (const std::string& line : Redraw(button))
                if (line.rfind("image:", 0) == 0 || line.rfind("text:", 0) == 0)
                    out.push_back(line.substr(0, line.find(':', line.find('@'))));
            return out;
        };
        // Moves the mouse off the button first, because the light would otherwise be part of the
        // first drawing.
        Move(10, 10);
        EXPECT_EQ(drawn(), (std::vector<std::string>{kind.face + "@0"}));
        // Message 95 reads back the value that message 96 set.
        EXPECT_EQ(FrameSendMsg(button, 95, 0, 0), kind.value);
        FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, 1, 0);
        EXPECT_EQ(drawn(), (std::vector<std::string>{kind.face + "@0", "image:919264:0@1"}));
        // (116, 116) is the middle of the button, which spans 100 to 132 both ways.
        Move(116, 116);
        EXPECT_EQ(drawn(), (std::vector<std::string>{kind.face + "@0", "image:919264:0@1", "image:919266:0@2"}));
        // Its value names its tooltip, which opens from the button's upper right corner.
        unsigned tip = 0;
        // The tooltip does not open at once, so the mouse rests on the button for up to 100 steps
        // until the frame appears.
        for (int i = 0; i < 100 && !tip; ++i)
        {
            Step();
            tip = FrameGetChild(0, FRAME_CHILD_TIP);
        }
        ASSERT_NE(tip, 0u) << kind.value;
        const Rect box = FrameGetOuterRect(tip);
        // The tooltip's lower left corner meets the button's upper right one at (132, 132), with
        // one unit of tolerance.
        EXPECT_NEAR(box.x0, 132, 1.0f) << kind.value;
        EXPECT_NEAR(box.y0, 132, 1.0f) << kind.value;
        // Held down: the pushed face.
        Down(116, 116);
        // Only the first entry is compared, as the background is the one layer that changes with
        // the press.
        EXPECT_EQ(drawn().front(), kind.pushed + "@0");
        Up(116, 116);
        Step();
        // The next kind gets a button in the same place, so this one has to go first.
        FrameDestroy(button);
    }
}

// Checks the drawn result of the face rule: 8, 10 and 9 are the plain, checked and disabled faces
// of the group that starts at 8.
TEST_F(VendorWindowTest, ABagButtonDrawsTheFaceOfItsKindAndStateAndTheLightUnderTheMouse)
{
    const unsigned button = At(VnBagButtonProc, {100, 100, 132, 132}, CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_NO_INDICATOR, 0, 2);
    ASSERT_NE(button, 0u);
    // Keeps the image and art lines in drawing order and drops everything from the layer number
    // on.
    const auto faces = [&] {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(button))
            if (line.rfind("image:", 0) == 0 || line.rfind("art:", 0) == 0)
                out.push_back(line.substr(0, line.find('@')));
        return out;
    };
    Move(10, 10);
    EXPECT_EQ(faces(), (std::vector<std::string>{"image:919094:8"}));
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, 1, 0);
    EXPECT_EQ(faces(), (std::vector<std::string>{"image:919094:10"}));
    Move(116, 116);
    EXPECT_EQ(faces(), (std::vector<std::string>{"image:919094:10", "art:919096:0"}));
    // The button is still checked and still under the mouse, but once disabled it shows neither:
    // the face is 8 + 1 and the light is gone.
    FrameEnable(button, false);
    EXPECT_EQ(faces(), (std::vector<std::string>{"image:919094:9"}));
}
