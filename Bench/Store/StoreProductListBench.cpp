// A product list kept current with the cart: 1,000 cart broadcasts (an item put in and taken out
// again, 500 times), each refilling the list of the second category's items that apply to the
// player's region and that the catalogue prices, with each row's price record. Against a plain
// loop over the same rows and the same prices, copied beforehand into plain arrays, refilling the
// same list after each of the same 1,000 changes.
#include "Bench/Support/BenchPair.h"
#include "Vy/Ui/Store/StoreCart.h"
#include "Vy/Ui/Store/StorePages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{

constexpr unsigned kBroadcasts = 1000;
constexpr unsigned kRegion = 1;

struct IList
{
    uint32_t items[64];
    StorePriceRecord prices[64];
    unsigned count = 0;
};

IList s_ours;
const CShopCart* s_cart;
uint64_t s_sum;

void IRefill(uint32_t, uintptr_t, uintptr_t)
{
    s_ours.count = StoreCategoryItems(*s_cart, 1, kRegion, s_ours.items, 64);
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

    // The plain side: the second category's featured rows, their regions and prices as arrays.
    const uint32_t featured[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                 74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                 60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};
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
