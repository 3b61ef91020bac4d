// A product list kept current with the cart: 1,000 cart broadcasts (an item put in and taken out
// again, 500 times), each refilling the list of the second category's items that apply to the
// player's region and that the catalogue prices, in display order, with each row's price record.
// Against a plain loop over the same rows (put in display order beforehand) and the same prices,
// copied beforehand into plain arrays, refilling the same list after each of the same 1,000
// changes.
#include "Bench/Support/BenchPair.h"
#include "Vy/Ui/Store/StoreCart.h"
#include "Vy/Ui/Store/StorePages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr unsigned kBroadcasts = 1000;
constexpr unsigned kRegion = 1;

struct IList
{
    uint32_t items[CONST_STORE_ITEMS];
    StorePriceRecord prices[CONST_STORE_ITEMS];
    unsigned count = 0;
};

IList s_ours;
const CShopCart* s_cart;
uint64_t s_sum;

void IRefill(uint32_t, uintptr_t, uintptr_t)
{
    s_ours.count = StoreCategoryItems(*s_cart, 1, kRegion, s_ours.items, CONST_STORE_ITEMS);
    for (unsigned i = 0; i < s_ours.count; ++i)
        s_cart->PriceOf(s_ours.items[i], &s_ours.prices[i]);
    s_sum += s_ours.count;
}

// A catalogue that prices every product in all four currencies.
StoreCatalogueReply ICatalogue()
{
    StoreCatalogueReply reply = {};
    reply.currency = 1;
    reply.count = NET_SHOP_ITEMS;
    for (unsigned i = 0; i < NET_SHOP_ITEMS; ++i)
    {
        reply.products[i] = i;
        for (unsigned k = 0; k < 4; ++k)
            reply.prices[k][i] = 1.0f + (float)i + 0.25f * (float)k;
    }
    return reply;
}

void BM_StoreProductList(benchmark::State& state)
{
    ConstStartup();
    CShopCart cart(IRefill);
    s_cart = &cart;
    cart.LoadCatalogue(ICatalogue());

    // The plain side: the second category's rows in display order, their regions and prices as
    // arrays.
    std::vector<uint32_t> featured;
    const ConstStoreCategory* rows = ConstStoreGetCategory(1);
    for (const ConstStoreItem* const* row = rows->first; row != rows->end; ++row)
        featured.push_back((*row)->id);
    std::stable_sort(featured.begin(), featured.end(),
                     [](uint32_t a, uint32_t b) { return StoreDisplayOrder(a) < StoreDisplayOrder(b); });
    std::vector<uint32_t> regions(CONST_STORE_ITEMS);
    std::vector<float> prices(CONST_STORE_ITEMS * 4);
    for (unsigned i = 0; i < CONST_STORE_ITEMS; ++i)
    {
        regions[i] = StoreItemRegion(ConstStoreGetItem(i));
        StoreGetPrices(i, &prices[4 * i]);
    }
    IList theirsList;

    auto ours = [&]
    {
        for (unsigned n = 0; n < kBroadcasts / 2; ++n)
        {
            cart.Add(61);
            cart.Remove(61);
        }
        benchmark::DoNotOptimize(&s_ours);
    };
    auto theirs = [&]
    {
        for (unsigned n = 0; n < kBroadcasts; ++n)
        {
            unsigned count = 0;
            for (uint32_t item : featured)
            {
                const float* p = &prices[4 * item];
                if ((regions[item] == 0 || regions[item] == kRegion) && p[1] > 0.0f)
                {
                    theirsList.items[count] = item;
                    memcpy(theirsList.prices[count].prices, p, 16);
                    theirsList.prices[count].currency = 1;
                    theirsList.prices[count].regular = 0;
                    ++count;
                }
            }
            theirsList.count = count;
            s_sum += count;
            benchmark::DoNotOptimize(&theirsList);
        }
    };
    BenchInterleaved(state, kBroadcasts, BenchUnit::ITEMS, ours, theirs);
    state.counters["rows"] = s_ours.count;
    if (s_ours.count != theirsList.count || memcmp(s_ours.items, theirsList.items, 4 * s_ours.count))
        state.SkipWithError("the two lists differ");
}

} // namespace

BENCHMARK(BM_StoreProductList)->Name("StoreProductList")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);
