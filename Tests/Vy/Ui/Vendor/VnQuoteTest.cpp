// The trader's quote flow, its price batches and its sell filter.
#include "Vy/Ui/Vendor/Vendor.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace
{

using S = VnQuoteState;
// Drives a VnQuoteFlow one step at a time and checks both the action mask the step returns and the
// state, item and price it leaves behind. Each case writes the starting state straight into the
// flow, so no case relies on a path through earlier steps. The other tests check the functions
// around the flow: the split of pending price requests into batches, the filter that hides items a
// trader does not buy, and the count of whole batches in a stack.
constexpr uint32_t CANCEL = VN_QUOTE_DO_CANCEL, REQUEST = VN_QUOTE_DO_REQUEST, SHOW = VN_QUOTE_DO_SHOW,
                   TRANSACT = VN_QUOTE_DO_TRANSACT, ROW = VN_QUOTE_DO_ROW_PRICE, SOUND = VN_QUOTE_DO_SOUND,
                   ERROR = VN_QUOTE_DO_ERROR, REMOVE = VN_QUOTE_DO_REMOVE_ROW, RESET = VN_QUOTE_DO_RESET;

} // namespace

TEST(VnQuoteFlow, StepsByState)
{
    struct Row
    {
        const char* what;
        S from;
        std::function<uint32_t(VnQuoteFlow&)> step;
        uint32_t todo;
        S to;
        uint32_t item, price;
    };
    // CANCEL is expected when a flow ends from Requesting or HaveQuote, but not from Transacting.
    // Error 10 is the special case when buying: it removes the row if it answers the quote
    // request, yet returns to the shown quote, still at 40, if it answers the purchase. For stack
    // changes the last two arguments are the new quantity and the batch size: 9 of 10 ends the
    // flow, 10 of 10 does not.
    const Row rows[] = {
        {"reset at creation", S::Init, [](VnQuoteFlow& f) { return f.Reset(); }, RESET, S::Idle, 0, 0},
        {"reset drops a shown quote", S::HaveQuote, [](VnQuoteFlow& f) { return f.Reset(); }, CANCEL | RESET, S::Idle, 0, 0},
        {"reset drops an asked quote", S::Requesting, [](VnQuoteFlow& f) { return f.Reset(); }, CANCEL | RESET, S::Idle, 0, 0},
        {"reset while dealing cancels nothing", S::Transacting, [](VnQuoteFlow& f) { return f.Reset(); }, RESET, S::Idle, 0, 0},
        {"asking", S::Idle, [](VnQuoteFlow& f) { return f.Request(9); }, REQUEST, S::Requesting, 9, 0},
        {"asking twice", S::Requesting, [](VnQuoteFlow& f) { return f.Request(8); }, 0, S::Requesting, 7, 40},
        {"the answer", S::Requesting, [](VnQuoteFlow& f) { return f.Quote(7, 120); }, SHOW, S::HaveQuote, 7, 120},
        {"an answer for another item", S::Requesting, [](VnQuoteFlow& f) { return f.Quote(8, 120); }, 0, S::Requesting, 7, 40},
        {"an answer nobody asked", S::Idle, [](VnQuoteFlow& f) { return f.Quote(7, 120); }, 0, S::Idle, 7, 40},
        {"the deal", S::HaveQuote, [](VnQuoteFlow& f) { return f.Transact(); }, TRANSACT, S::Transacting, 7, 40},
        {"a deal without a quote", S::Requesting, [](VnQuoteFlow& f) { return f.Transact(); }, 0, S::Requesting, 7, 40},
        {"done", S::Transacting, [](VnQuoteFlow& f) { return f.Done(); }, ROW | SOUND | RESET, S::Idle, 0, 0},
        {"done when nothing is dealt", S::HaveQuote, [](VnQuoteFlow& f) { return f.Done(); }, 0, S::HaveQuote, 7, 40},
        {"buy: error 10 to the quote request", S::Requesting, [](VnQuoteFlow& f) { return f.Failed(10, true); },
         ERROR | REMOVE | CANCEL | RESET, S::Idle, 0, 0},
        {"buy: error 10 to the purchase keeps the quote", S::Transacting,
         [](VnQuoteFlow& f) { return f.Failed(10, true); }, ERROR | SHOW, S::HaveQuote, 7, 40},
        {"buy: another error to the purchase", S::Transacting, [](VnQuoteFlow& f) { return f.Failed(5, true); },
         ERROR | RESET, S::Idle, 0, 0},
        {"sell: error 10 to the quote request", S::Requesting, [](VnQuoteFlow& f) { return f.Failed(10, false); },
         ERROR | CANCEL | RESET, S::Idle, 0, 0},
        {"sell: error 10 to the sale", S::Transacting, [](VnQuoteFlow& f) { return f.Failed(10, false); },
         ERROR | RESET, S::Idle, 0, 0},
        {"a failure while a quote is shown", S::HaveQuote, [](VnQuoteFlow& f) { return f.Failed(3, true); }, 0,
         S::HaveQuote, 7, 40},
        {"the sold stack left", S::Transacting, [](VnQuoteFlow& f) { return f.ItemLeft(7); }, SOUND | RESET, S::Idle, 0, 0},
        {"the quoted stack left", S::HaveQuote, [](VnQuoteFlow& f) { return f.ItemLeft(7); }, CANCEL | RESET, S::Idle, 0, 0},
        {"another stack left", S::HaveQuote, [](VnQuoteFlow& f) { return f.ItemLeft(8); }, 0, S::HaveQuote, 7, 40},
        {"a batch was sold", S::Transacting, [](VnQuoteFlow& f) { return f.ItemChanged(7, 9, 10); }, SOUND | RESET,
         S::Idle, 0, 0},
        {"the asked stack shrank below a batch", S::Requesting, [](VnQuoteFlow& f) { return f.ItemChanged(7, 3, 10); },
         CANCEL | RESET, S::Idle, 0, 0},
        {"the stack still holds a batch", S::Transacting, [](VnQuoteFlow& f) { return f.ItemChanged(7, 10, 10); }, 0,
         S::Transacting, 7, 40},
    };
    for (const Row& r : rows)
    {
        VnQuoteFlow flow;
        flow.state = r.from;
        // A flow about to ask starts empty; the others hold item 7 quoted (or stale) at 40.
        flow.item = (r.from == S::Init || (r.from == S::Idle && r.to != S::Idle)) ? 0 : 7;
        // The preset 40 differs from the 120 that the answers carry, so a wrongly accepted answer
        // shows up in the price.
        flow.price = flow.item ? 40 : 0;
        // The step runs inside this check, so the three checks after it see the flow as the step
        // left it.
        EXPECT_EQ(r.step(flow), r.todo) << r.what;
        EXPECT_EQ(flow.state, r.to) << r.what;
        EXPECT_EQ(flow.item, r.item) << r.what;
        EXPECT_EQ(flow.price, r.price) << r.what;
    }
}

TEST(VnQuoteFlow, PricesAreAskedInBatchesOfSixteenLastFirst)
{
    struct Row
    {
        unsigned items;
        std::vector<unsigned> sizes;
    };
    // With 40 items the ids are 100 to 139, and the batches start at 124, 108 and 100. An empty
    // list gives no batch at all, not one empty batch.
    const Row rows[] = {{40, {16, 16, 8}}, {16, {16}}, {17, {16, 1}}, {1, {1}}, {0, {}}};
    for (const Row& r : rows)
    {
        std::vector<uint32_t> pending(r.items);
        std::iota(pending.begin(), pending.end(), 100u);
        const std::vector<std::vector<uint32_t>> batches = VnQuoteBatches(&pending);
        // The split takes the ids out of the caller's list, so none can be asked for twice.
        EXPECT_TRUE(pending.empty());
        // This stops the test on a mismatch, because the loop below indexes the expected sizes by
        // batch number.
        ASSERT_EQ(batches.size(), r.sizes.size()) << r.items;
        // One past the highest id not yet accounted for; it moves down by each batch's size.
        uint32_t end = 100 + r.items;
        for (size_t n = 0; n < batches.size(); ++n)
        {
            ASSERT_EQ(batches[n].size(), r.sizes[n]) << r.items << " batch " << n;
            // Each batch is the tail of what is left, in the list's order.
            EXPECT_EQ(batches[n].front(), end - r.sizes[n]);
            EXPECT_EQ(batches[n].back(), end - 1);
            end -= r.sizes[n];
        }
    }
}

TEST(VnQuoteFlow, SellFilterAndBatchCount)
{
    struct Row
    {
        VnTradeItemFacts item;
        uint32_t kind;
        bool hidden;
    };
    // Neighbouring rows mostly differ in one fact, which shows what decides. For kind 11, flag
    // 0x20 is needed and 0x100 hides the item even with it; kind 258 takes the same type only
    // without 0x20.
    const Row rows[] = {
        {{10, 0, 5, 46}, 10, false},      {{10, 0, 1, 46}, 10, true},      {{10, 0, 14, 46}, 10, true},
        {{10, 0x100, 5, 46}, 10, true},   {{11, 0x20, 0, 46}, 11, false},  {{11, 0, 0, 46}, 11, true},
        {{11, 0x120, 0, 46}, 11, true},   {{14, 0, 0, 46}, 14, false},     {{15, 0, 0, 46}, 14, true},
        {{31, 0, 0, 46}, 31, false},      {{8, 0, 0, 0}, 257, false},      {{8, 0, 0, 46}, 257, true},
        {{8, 0x800000, 0, 0}, 257, true}, {{11, 0, 0, 46}, 258, false},    {{11, 0x20, 0, 46}, 258, true},
        {{11, 0x20000, 0, 46}, 258, true}, {{11, 0x20, 0, 46}, 3, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnTradeSellHides(r.item, r.kind), r.hidden) << r.item.type << " " << r.item.flags << " " << r.kind;
    // Only whole batches count: 25 in tens is 2 with 5 left over, and 7 is none.
    EXPECT_EQ(VnTradeBatches(25, 10), 2u);
    EXPECT_EQ(VnTradeBatches(7, 10), 0u);
}
