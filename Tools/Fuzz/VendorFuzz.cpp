// libFuzzer target of the vendor window's rules: the input is a script of operations that feed
// them what a realm may send: quote answers, results and item changes into the trader's quote
// flow, pending price lists of any length into its batches, a fake inventory of materials that
// enter, change and leave into the element cache, formulas of any cost into the crafter's maximum
// and stacks, trophy stacks into the collector's give, and prices, factors, gold and quantities
// into the merchant's price rules and the quantity edit. Every answer must keep its invariants:
// a quote flow in a known state holding an item whenever a quote is open, batches of at most 16
// that give back every item, stacks listed smallest first whose sum is the element's total, no
// craft of more than 16 stacks, a collector given exactly what is wanted or all there is, and a
// quantity within its bounds.
#include "Vy/Ui/Vendor/VnCraftRules.h"
#include "Vy/Ui/Vendor/VnElementCache.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include "Vy/Char/CharCli.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace
{

void ICheck(bool ok)
{
    if (!ok)
        abort();
}

struct IItem
{
    uint32_t type, quantity, element;
    bool inInventory;
};
std::map<uint32_t, IItem> s_items;
std::set<uint32_t> s_listed; // what the cache holds, as its answers say

const VnItemSource s_source = {
    [](uint32_t item) { return s_items.count(item) ? s_items[item].type : 0u; },
    [](uint32_t item) { return s_items.count(item) ? s_items[item].quantity : 0u; },
    [](uint32_t item) { return s_items.count(item) ? s_items[item].element : 41u; },
    [](uint32_t item) { return s_items.count(item) && s_items[item].inInventory; },
    [](std::vector<uint32_t>* items) {
        items->clear();
        for (const auto& [item, facts] : s_items)
            items->push_back(item);
    },
};

struct IReader : FuzzBytes
{
    uint32_t Small() { return Byte() % 24; }
    // A quantity: mostly small, sometimes any word.
    uint32_t Quantity() { return Byte() < 200 ? Byte() : Word(); }
    uint32_t Element() { return Byte() < 240 ? Byte() % 41 : Word(); }
};

void ICheckCache(const VnElementCache& cache)
{
    for (uint32_t element = 0; element < VnElementCache::ELEMENTS; ++element)
    {
        uint64_t sum = 0;
        uint32_t last = 0;
        int32_t cursor = 0;
        for (unsigned n = 0; cursor != -1; ++n)
        {
            ICheck(n <= s_listed.size());
            const uint32_t item = cache.Enumerate(element, &cursor);
            if (!item)
                break;
            const uint32_t quantity = cache.Quantity(item);
            ICheck(quantity >= last);
            last = quantity;
            sum += quantity;
        }
        ICheck((uint32_t)sum == cache.Total(element));
    }
}

void IQuote(IReader& in)
{
    VnQuoteFlow flow;
    const bool buyPage = in.Byte() & 1;
    for (unsigned step = 0; step < 64 && in.More(); ++step)
    {
        const uint32_t item = in.Small();
        switch (in.Byte() % 8)
        {
            case 0: flow.Reset(); break;
            case 1: flow.Request(item); break;
            case 2: flow.Quote(item, in.Word()); break;
            case 3: flow.Transact(); break;
            case 4: flow.Done(); break;
            case 5: flow.Failed(in.Byte() % 21, buyPage); break;
            case 6: flow.ItemLeft(item); break;
            default: flow.ItemChanged(item, in.Quantity(), in.Quantity()); break;
        }
        ICheck(flow.state <= VnQuoteState::Init);
        if (flow.Open() || flow.state == VnQuoteState::Transacting)
            ICheck(flow.item != 0);
        if (flow.state == VnQuoteState::Idle)
            ICheck(!flow.item && !flow.price);
    }
}

void IBatches(IReader& in)
{
    std::vector<uint32_t> pending(in.Half() % 600);
    for (size_t n = 0; n < pending.size(); ++n)
        pending[n] = (uint32_t)n + 1;
    const size_t count = pending.size();
    const std::vector<std::vector<uint32_t>> batches = VnQuoteBatches(&pending);
    ICheck(pending.empty());
    size_t seen = 0;
    uint32_t end = (uint32_t)count + 1;
    for (const std::vector<uint32_t>& batch : batches)
    {
        ICheck(!batch.empty() && batch.size() <= VN_TRADE_BATCH);
        ICheck(batch.back() + 1 == end);
        end = batch.front();
        seen += batch.size();
    }
    ICheck(seen == count);
}

void ICrafter(IReader& in)
{
    s_items.clear();
    const unsigned items = in.Byte() % 40;
    for (unsigned n = 0; n < items; ++n)
        s_items[in.Small() + 1] = {in.Byte() & 1 ? 11u : in.Byte() % 32u, in.Quantity(), in.Element(), true};
    VnElementCache cache(s_source);
    s_listed.clear();
    for (const auto& [item, facts] : s_items)
        if (cache.Quantity(item) || (facts.type == 11 && facts.element < 41))
            s_listed.insert(item);
    ICheckCache(cache);
    for (unsigned step = 0; step < 48 && in.More(); ++step)
    {
        const uint32_t item = in.Small() + 1;
        switch (in.Byte() % 5)
        {
            case 0:
                s_items[item] = {11, in.Quantity(), in.Element(), true};
                if (s_listed.count(item))
                    cache.Update(item);
                else if (cache.Add(item))
                    s_listed.insert(item);
                break;
            case 1:
                if (s_items.count(item))
                {
                    s_items[item].quantity = in.Quantity();
                    s_items[item].inInventory = in.Byte() & 1;
                }
                cache.Update(item);
                break;
            case 2:
                if (cache.Remove(item))
                    s_listed.erase(item);
                else
                    ICheck(!s_listed.count(item));
                s_items.erase(item);
                break;
            case 3:
            {
                VnCraftCost cost;
                cost.gold = in.Quantity();
                cost.points = in.Quantity();
                cost.multiplier = in.Quantity();
                cost.materials = in.Byte() % (VN_CRAFT_MATERIALS + 1);
                for (unsigned n = 0; n < cost.materials; ++n)
                    cost.material[n] = {in.Element(), in.Quantity()};
                const uint32_t flags = in.Word();
                const uint32_t most = VnCraftMaximum(cost, in.Word(), in.Word(), cache, flags);
                ICheck(most <= 250);
                std::vector<uint32_t> stacks;
                if (VnCraftStacks(cost, in.Quantity(), cache, &stacks))
                    ICheck(stacks.size() <= VN_TRANSACT_ITEMS);
                break;
            }
            default:
            {
                std::vector<std::pair<uint32_t, uint32_t>> held(in.Byte() % 20);
                uint64_t total = 0;
                for (auto& stack : held)
                {
                    stack = {in.Word(), in.Quantity()};
                    total += stack.second;
                }
                const uint32_t wanted = in.Quantity();
                uint64_t given = 0;
                for (const auto& [id, count] : VnCollectGive(wanted, held))
                {
                    ICheck(count > 0);
                    given += count;
                }
                ICheck(given == std::min<uint64_t>(wanted, total));
                ICheck(VnCollectLacking(wanted, held) == wanted - std::min<uint64_t>(wanted, total));
                break;
            }
        }
        ICheckCache(cache);
    }
    s_items.clear();
    s_listed.clear();
}

void IPrices(IReader& in)
{
    const uint32_t value = in.Word();
    const float factor = in.Float();
    const uint32_t unit = VnBuyUnitPrice(value, factor);
    const uint32_t flags = in.Word();
    const uint32_t most = VnBuyMaximum(in.Word(), unit, flags);
    ICheck(most >= 1 && most <= 250);
    VnQuantityValue q;
    q.step = in.Byte() < 200 ? in.Byte() % 12 + 1 : in.Word();
    q.maximum = in.Quantity();
    q.value = in.Quantity();
    q.SetMaximum(in.Quantity());
    const uint32_t down = q.Down(), up = q.Up(), clamped = q.Clamp(in.Word());
    for (uint32_t v : {down, up, clamped})
        ICheck(v <= std::max(q.maximum, q.step));
    ICheck(VnTransactionErrorText(in.Word(), in.Word()) != 0);
    ICheck(CharCliSkillGoldCost(in.Word(), in.Word()) >= 50);
    const VnTradeItemFacts facts = {in.Byte(), in.Word(), in.Byte(), in.Byte()};
    (void)VnTradeSellHides(facts, in.Half());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IReader in{{data, size}};
    while (in.More())
        switch (in.Byte() % 4)
        {
            case 0: IQuote(in); break;
            case 1: IBatches(in); break;
            case 2: ICrafter(in); break;
            default: IPrices(in); break;
        }
    return 0;
}
