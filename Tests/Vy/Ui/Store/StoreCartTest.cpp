// The store's data: product numbers, price texts, the catalogue and checkout replies with their
// bounds, the cart's limits, offers and regional pass, and the on-demand files.
#include "Vy/Ui/Store/StoreCart.h"
#include "Vy/Ui/Store/StoreFiles.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/Endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One broadcast as the cart sent it. The pointed words are copied while the call runs, so a test
// can compare them later without following wparam again.
struct IBroadcast
{
    uint32_t msg;
    uintptr_t wparam;
    uint32_t pointed[2]; // what a pointer wparam pointed to
};
std::vector<IBroadcast> s_sent;

// Stands in for the message sink of both the cart and the file requests. It ignores the third
// argument and appends to s_sent in call order, which lets tests check sequences as well as single
// messages.
void IRecord(uint32_t msg, uintptr_t wparam, uintptr_t)
{
    IBroadcast b{msg, wparam, {0, 0}};
    // Only these two messages carry a pointer in wparam. Elsewhere it is a plain value, such as an
    // item number or -1, and must not be followed.
    if (msg == STORE_MSG_UPDATE_IN_CART)
        b.pointed[0] = *(const uint32_t*)wparam;
    // Two words: the item that was replaced, then the one that took its place.
    if (msg == STORE_MSG_CART_ITEM_REPLACED)
        memcpy(b.pointed, (const uint32_t*)wparam, 8);
    s_sent.push_back(b);
}

struct StoreCartFixture : ::testing::Test
{
    // The constant tables have to be up before a test looks up an item row. s_sent is shared by
    // the whole file, so it is emptied here or one test would count the broadcasts of another.
    void SetUp() override
    {
        ConstStartup();
        s_sent.clear();
    }
    CShopCart cart{IRecord};
};

// Catalogue reply bytes as the shop transaction delivers them (event 56).
struct ICatalogue
{
    // Layout: error at 0, currency at 4, discount at 8, count at 12, then 128 product numbers from
    // 16 and four blocks of 128 prices from 528. The fields therefore end at 16 + 512 + 2048 =
    // 2576.
    uint8_t bytes[STORE_CATALOGUE_REPLY_BYTES] = {};
    ICatalogue(uint32_t error, uint32_t currency, uint32_t discount, uint32_t count)
    {
        LeStore32(bytes, error);
        LeStore32(bytes + 4, currency);
        LeStore32(bytes + 8, discount);
        LeStore32(bytes + 12, count);
    }
    // Fills one slot, which must be below 128. The count stays as constructed, so a test can place
    // a product beyond it on purpose.
    void Product(unsigned slot, uint32_t product, const float prices[4])
    {
        LeStore32(bytes + 16 + 4 * slot, product);
        for (unsigned k = 0; k < 4; ++k)
        {
            uint32_t bits;
            // The float's bit pattern is copied, not its value converted, because the reply
            // carries prices as raw 32-bit floats.
            memcpy(&bits, &prices[k], 4);
            // Prices are grouped by k first and by slot second. For slot 2 and k = 1 the offset is
            // 528 + 4 * 130 = 1048.
            LeStore32(bytes + 528 + 4 * (128 * k + slot), bits);
        }
    }
};

TEST(StoreGetProduct, MapsItemsToTheServersProducts)
{
    // Many pairs sit at the edges of a run: 5 still gives 1, 6 alone gives 15, and 7 to 12 give 2.
    // Both 100 and 5000 give 31, so a number far past the others still gets a product.
    const struct
    {
        unsigned item;
        uint32_t product;
    } cases[] = {{0, 1},   {5, 1},   {6, 15},  {7, 2},   {12, 2},  {13, 16}, {14, 13}, {18, 32}, {19, 3},
                 {28, 12}, {29, 14}, {30, 22}, {31, 18}, {36, 18}, {37, 19}, {48, 20}, {49, 24}, {55, 30},
                 {56, 33}, {59, 39}, {60, 36}, {62, 41}, {63, 40}, {64, 42}, {70, 48}, {71, 50}, {72, 49},
                 {79, 57}, {80, 59}, {83, 64}, {84, 58}, {86, 63}, {95, 73}, {96, 75}, {97, 74}, {98, 76},
                 {99, 77}, {100, 31}, {5000, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(StoreGetProduct(c.item), c.product) << c.item;
}

TEST(StoreRegionKeyOf, OneOutsideTerritoryTwoElseByLanguage)
{
    // Outside territory 2 the language plays no part. Inside it, languages 2 to 5 have keys of
    // their own, with 3 giving 5 and 4 giving 4, and the other languages listed fall back to 2.
    const struct
    {
        uint32_t territory;
        unsigned language, key;
    } cases[] = {{0, 2, 1}, {1, 4, 1}, {3, 3, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 3},
                 {2, 3, 5}, {2, 4, 4}, {2, 5, 6}, {2, 6, 2}, {2, 17, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(StoreRegionKeyOf(c.territory, c.language), c.key) << c.territory << " " << c.language;
}

std::u16string IAmount(uint32_t currency, float amount)
{
    char16_t out[128];
    StoreFormatAmount(currency, amount, out);
    return out;
}

// Copies a coded text up to its zero word and leaves that word out. The input must be terminated,
// which is why callers add a 0 to a TArray before passing it.
std::vector<uint16_t> IWords(const uint16_t* words)
{
    std::vector<uint16_t> out;
    for (; *words; ++words)
        out.push_back(*words);
    return out;
}

TEST(StoreFormatPrice, DecimalCommaOnlyForCurrencyTwoAndTheTemplateOfEachCurrency)
{
    EXPECT_EQ(IAmount(2, 4.99f), u"4,99");
    EXPECT_EQ(IAmount(1, 4.99f), u"4.99");
    EXPECT_EQ(IAmount(3, 12.5f), u"12.50");
    EXPECT_EQ(IAmount(0, 0.0f), u"0.00");
    // The amount is rounded to two decimals, 1234.567 becoming 1234,57, and the thousands are not
    // separated.
    EXPECT_EQ(IAmount(2, 1234.567f), u"1234,57");

    const struct
    {
        uint32_t currency, templ;
        const char16_t* number;
    } cases[] = {{0, 33142, u"4.99"}, {1, 33142, u"4.99"}, {2, 34889, u"4,99"}, {3, 34891, u"4.99"}};
    // The expected text is encoded from the template and the finished number, so this checks the
    // choice of template and the decimal sign together.
    for (const auto& c : cases)
    {
        TArray<uint16_t> text;
        StoreFormatPrice(&text, c.currency, 4.99f);
        text.Add(0);
        EXPECT_EQ(IWords(text.Ptr()), IWords(TextEncodeStringArgs(c.templ, TEXT_PARAM_LITERAL_FIRST, c.number, 0u)))
            << c.currency;
    }
}

TEST(StoreFormatPriceLine, CurrencyZeroJoinsTwoAndThreeAndADiscountShowsTheRegularPrice)
{
    // Currency 0 has no single price here: the line is prices[2] in currency 2's form, the coded
    // text 2, then prices[3] in currency 3's form. The four prices differ, so picking the wrong
    // one would show.
    TArray<uint16_t> expected;
    TextAppendEncoded(&expected, 34889, TEXT_PARAM_LITERAL_FIRST, u"6,00", 0u);
    TextAppendEncodedNoArgs(&expected, 2);
    TextAppendEncoded(&expected, 34891, TEXT_PARAM_LITERAL_FIRST, u"3.00", 0u);
    TArray<uint16_t> line;
    StoreFormatPriceLine(&line, {{9.0f, 1.0f, 6.0f, 3.0f}, 0, 0.0f});
    line.Add(0), expected.Add(0);
    EXPECT_EQ(IWords(line.Ptr()), IWords(expected.Ptr()));

    TArray<uint16_t> regular, price, discounted;
    TextAppendEncoded(&regular, 33142, TEXT_PARAM_LITERAL_FIRST, u"9.99", 0u);
    TextAppendEncoded(&price, 33142, TEXT_PARAM_LITERAL_FIRST, u"4.99", 0u);
    // Both parts become arguments of the outer text as coded strings, so each needs its terminator
    // before its pointer is handed over.
    regular.Add(0), price.Add(0);
    const std::vector<uint16_t> withRegular = IWords(TextEncodeStringArgs(
        78936, TEXT_PARAM_CODED_FIRST, regular.Ptr(), TEXT_PARAM_CODED_FIRST + 1, price.Ptr(), 0u));
    // A regular price other than zero wraps the line in text 78936, with the regular price first
    // and the current one second. The record above passes 0.0 and gets no wrapper.
    StoreFormatPriceLine(&discounted, {{0.0f, 4.99f, 0.0f, 0.0f}, 1, 9.99f});
    discounted.Add(0);
    EXPECT_EQ(IWords(discounted.Ptr()), withRegular);
}

TEST(StoreRegularPrice, KnownDiscountsOnlyByCurrency)
{
    // The pair of currency and price decides, not the price alone: 4.49 means 8.99 in currency 2
    // but 5.99 in currency 3, and 4.99 is known in currency 1 yet gives 0 in currency 2.
    const struct
    {
        uint32_t currency;
        float price, regular;
    } cases[] = {{0, 4.95f, 9.95f}, {1, 4.99f, 9.99f}, {1, 7.49f, 9.99f}, {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f},
                 {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f}, {2, 4.99f, 0.0f},  {0, 5.0f, 0.0f},   {3, 6.74f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(StoreRegularPrice(c.currency, c.price), c.regular) << c.currency << " " << c.price;
}

TEST(StoreReadCatalogueReply, RefusesShortAndOutOfBoundsRepliesAndReadsErrorsAsSent)
{
    // Each refused row breaks one rule: currency and discount go up to 3, the count up to 78, and
    // the full length is needed however few products are sent. The last row has every field out of
    // bounds but is accepted, because with an error set only the error matters.
    const struct
    {
        uint32_t error, currency, discount, count;
        size_t bytes;
        bool valid;
    } cases[] = {
        {0, 3, 3, 78, STORE_CATALOGUE_REPLY_BYTES, true},   {0, 4, 0, 1, STORE_CATALOGUE_REPLY_BYTES, false},
        {0, 0, 4, 1, STORE_CATALOGUE_REPLY_BYTES, false},   {0, 0, 0, 79, STORE_CATALOGUE_REPLY_BYTES, false},
        {0, 0, 0, 129, STORE_CATALOGUE_REPLY_BYTES, false}, {0, 0xffffffff, 0, 0, STORE_CATALOGUE_REPLY_BYTES, false},
        {0, 0, 0, 0, 100, false},                           {0, 1, 1, 2, 16 + 512 + 2048 - 1, false},
        {7, 9, 9, 500, STORE_CATALOGUE_REPLY_BYTES, true},
    };
    for (const auto& c : cases)
    {
        ICatalogue reply(c.error, c.currency, c.discount, c.count);
        StoreCatalogueReply out;
        // The buffer is always full size. Only the length passed in shrinks, so a refusal comes
        // from the length check and not from the contents.
        EXPECT_EQ(StoreReadCatalogueReply(reply.bytes, c.bytes, &out), c.valid)
            << c.currency << " " << c.discount << " " << c.count << " " << c.bytes;
        if (c.valid)
        {
            EXPECT_EQ(out.error, c.error);
        }
    }
}

TEST(StoreReadCheckoutReply, ReadsTheFieldsAndRefusesABadCurrency)
{
    // The error word at offset 0 stays zero at first, so the bounds apply. The currency is at 8,
    // the order at 12 and five amounts fill 16 to 35.
    uint8_t bytes[STORE_CHECKOUT_REPLY_BYTES] = {};
    LeStore32(bytes + 8, 2);
    LeStore32(bytes + 12, 41077);
    const float amounts[5] = {9.99f, 0.0f, 1.5f, 0.0f, 8.49f};
    memcpy(bytes + 16, amounts, 20); // little-endian host
    StoreCheckoutReply reply;
    ASSERT_TRUE(StoreReadCheckoutReply(bytes, sizeof(bytes), &reply));
    EXPECT_EQ(reply.currency, 2u);
    EXPECT_EQ(reply.order, 41077u);
    EXPECT_FLOAT_EQ(reply.amounts[2], 1.5f);
    EXPECT_FLOAT_EQ(reply.amounts[4], 8.49f);
    EXPECT_FALSE(StoreReadCheckoutReply(bytes, sizeof(bytes) - 1, &reply));
    // Currency 4 stays in place for the rest of the test. It is refused while the error is 0 and
    // accepted once the error is 12, so the bounds check applies to successful replies only.
    LeStore32(bytes + 8, 4);
    EXPECT_FALSE(StoreReadCheckoutReply(bytes, sizeof(bytes), &reply));
    LeStore32(bytes, 12); // a failed reply is read as it came
    EXPECT_TRUE(StoreReadCheckoutReply(bytes, sizeof(bytes), &reply));
    EXPECT_EQ(reply.error, 12u);
}

TEST_F(StoreCartFixture, TheCataloguePricesEveryVariantOfAProductAndZeroesTheRest)
{
    const float first[4] = {1.0f, 4.99f, 4.49f, 2.99f};
    const float second[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    // The count is 2 although three slots get filled below, so the third must leave no trace.
    ICatalogue bytes(0, 2, 3, 2);
    bytes.Product(0, 1, first);   // items 0-5
    bytes.Product(1, 18, second); // items 31-36
    bytes.Product(2, 2, second);  // beyond the count: not read
    StoreCatalogueReply reply;
    ASSERT_TRUE(StoreReadCatalogueReply(bytes.bytes, sizeof(bytes.bytes), &reply));
    cart.LoadCatalogue(reply);
    EXPECT_EQ(cart.Currency(), 2u);
    EXPECT_EQ(cart.Discount(), 3u);
    float prices[4], half[4];
    for (unsigned item : {0u, 3u, 5u})
    {
        StoreGetPrices(item, prices);
        EXPECT_EQ(std::vector<float>(prices, prices + 4), std::vector<float>(first, first + 4)) << item;
    }
    // Item 34 lies in the run 31 to 36 that shares product 18, so it gets that product's prices:
    // 8.0 in full and 4.0 halved.
    StoreGetPrices(34, prices);
    EXPECT_FLOAT_EQ(prices[3], 8.0f);
    StoreGetHalfPrices(34, half);
    EXPECT_FLOAT_EQ(half[3], 4.0f);
    // Items 7 and 12 belong to product 2, the slot past the count. Items 6 and 99 belong to
    // products that the reply does not name at all.
    for (unsigned item : {6u, 7u, 12u, 99u})
    {
        StoreGetPrices(item, prices);
        EXPECT_EQ(prices[0] + prices[1] + prices[2] + prices[3], 0.0f) << item;
    }
    EXPECT_TRUE(cart.IsFeatured(0));
    EXPECT_FALSE(cart.IsFeatured(7));

    // A new catalogue replaces the old one instead of adding to it: with no products, item 0 loses
    // both its 4.99 and its featured state. StoreGetPrices takes no cart, so loaded prices are
    // shared between carts.
    ICatalogue none(0, 1, 0, 0);
    ASSERT_TRUE(StoreReadCatalogueReply(none.bytes, sizeof(none.bytes), &reply));
    cart.LoadCatalogue(reply);
    StoreGetPrices(0, prices);
    EXPECT_EQ(prices[1], 0.0f);
    EXPECT_FALSE(cart.IsFeatured(0));
}

// An item whose row allows at least `most` units.
unsigned IItemWithMax(unsigned most)
{
    // Takes the first match in table order. When there is none, the failure is recorded but the
    // test goes on with item 0, since ADD_FAILURE does not stop it.
    for (unsigned i = 0; i < CONST_STORE_ITEMS; ++i)
        if (StoreItemMaxQuantity(ConstStoreGetItem(i)) >= most)
            return i;
    ADD_FAILURE() << "no item allows " << most;
    return 0;
}

TEST_F(StoreCartFixture, AddingTwiceMakesOneLineAndTheLimitsStopAt128Units)
{
    // A row that allows 200 units makes the cart's own limit of 128 the one that is reached first.
    const unsigned item = IItemWithMax(200);
    cart.Add(item);
    cart.Add(item);
    EXPECT_EQ(cart.LineCount(), 1u);
    EXPECT_EQ(cart.QuantityOf(item), 2u);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0].msg, STORE_MSG_ADD_TO_CART);
    EXPECT_EQ(s_sent[1].msg, STORE_MSG_UPDATE_IN_CART);
    EXPECT_EQ(s_sent[1].pointed[0], item);

    cart.SetQuantity(item, 127);
    EXPECT_EQ(cart.CanAdd(item), (unsigned)STORE_CART_CAN_ADD); // 127 units admit one more
    cart.Add(item);
    EXPECT_EQ(cart.CanAdd(item), (unsigned)STORE_CART_FULL);
    // A second item, different from the first, shows that the limit counts units over the whole
    // cart: this one has no line yet and is refused too.
    const unsigned single = IItemWithMax(1) == item ? 2 : IItemWithMax(1);
    EXPECT_EQ(cart.CanAdd(single), (unsigned)STORE_CART_FULL);

    cart.SetQuantity(item, 1000); // clamped to the row's maximum and the cart's 128 units
    EXPECT_EQ(cart.QuantityOf(item), std::min(StoreItemMaxQuantity(ConstStoreGetItem(item)), 128u));
    unsigned other = 0;
    // The row must allow 4 units by itself, so that only the cart's remaining room can cut the
    // request below.
    while (other == item || StoreItemMaxQuantity(ConstStoreGetItem(other)) < 4)
        ++other;
    cart.SetQuantity(item, 126);
    cart.Add(other);
    // 126 units of one item and 1 of the other make 127. Asking for 4 finds room for one more, so
    // the line ends at 2.
    cart.SetQuantity(other, 4); // one unit of room is left
    EXPECT_EQ(cart.QuantityOf(other), 2u);
    cart.SetQuantity(item, 3);
    EXPECT_EQ(cart.QuantityOf(item), 3u);
}

TEST_F(StoreCartFixture, AnItemAtItsMaximumIsFull)
{
    // Finds a row limited to exactly one unit. The table must hold one, as that is what ends the
    // search.
    unsigned item = 0;
    while (StoreItemMaxQuantity(ConstStoreGetItem(item)) != 1)
        ++item;
    EXPECT_EQ(cart.CanAdd(item), (unsigned)STORE_CART_CAN_ADD);
    cart.Add(item);
    // With one unit in the cart the total is far from 128, so the answer names the item's own
    // limit and not the cart's. Setting the quantity to 0 lifts it again.
    EXPECT_EQ(cart.CanAdd(item), (unsigned)STORE_CART_ITEM_FULL);
    cart.SetQuantity(item, 0);
    EXPECT_FALSE(cart.HoldsGoods());
    EXPECT_EQ(cart.CanAdd(item), (unsigned)STORE_CART_CAN_ADD);
}

TEST_F(StoreCartFixture, RemovingMovesTheLastLineAndEmptyingBroadcastsEachThenAll)
{
    cart.Add(40), cart.Add(41), cart.Add(42);
    // The last line fills the gap instead of the others shifting down, so 40, 41, 42 becomes 42,
    // 41. Line indices do not survive a removal.
    cart.Remove(40);
    ASSERT_EQ(cart.LineCount(), 2u);
    EXPECT_EQ(cart.Line(0).row->id, 42u);
    EXPECT_EQ(cart.Line(1).row->id, 41u);
    EXPECT_EQ(cart.FindLine(40), -1);
    s_sent.clear();
    cart.Empty();
    // Emptying reports each line in its current order and then sends -1 once for the whole cart.
    // The -1 also goes out when there was nothing to remove, as the second call shows.
    const std::vector<uintptr_t> expected = {42, 41, (uintptr_t)-1};
    std::vector<uintptr_t> removed;
    for (const IBroadcast& b : s_sent)
    {
        EXPECT_EQ(b.msg, STORE_MSG_REMOVE_FROM_CART);
        removed.push_back(b.wparam);
    }
    EXPECT_EQ(removed, expected);
    s_sent.clear();
    cart.Empty();
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].wparam, (uintptr_t)-1);
}

TEST_F(StoreCartFixture, TheExclusiveChoiceFollowsTheGroupOrder)
{
    cart.Add(33);
    EXPECT_EQ(cart.Choice(), 33u);
    // The group's order decides, not the order of adding: 9 takes over from 33 although it came
    // later, and removing 9 gives the choice back to 33.
    cart.Add(9); // 9 comes before 33 in the group
    EXPECT_EQ(cart.Choice(), 9u);
    cart.Remove(9);
    EXPECT_EQ(cart.Choice(), 33u);
    cart.Add(50); // not in the group
    EXPECT_EQ(cart.Choice(), 33u);
    cart.Empty();
    EXPECT_EQ(cart.Choice(), (uint32_t)STORE_ITEM_NONE);
    EXPECT_EQ(cart.Discount(), 2u); // no receipt yet
}

TEST_F(StoreCartFixture, OfferRulesByOpenerFlagsChoiceAndDiscountKind)
{
    // The cart holds nothing during these cases, so only the flags, the item and strictness count.
    // Item 17 depends on bit 0x10: it qualifies with that bit alone and fails with every other bit
    // set. Item 0 is not on offer without strictness even when all bits are set.
    const struct
    {
        uint32_t flags;
        unsigned item;
        bool strict, offer;
    } flagCases[] = {
        {0x10, 17, true, true},     {0, 17, false, false},      {0x10, 63, true, true},    {0x800, 49, true, true},
        {0x800, 53, true, true},    {0x800, 87, true, true},    {0x800, 54, true, false},  {0x1000, 98, true, true},
        {0x1000, 79, true, true},   {0x2000, 19, true, true},   {0x2000, 61, true, true},  {8, 61, true, true},
        {0x10, 61, true, false},    {0xffffffef, 17, true, false}, {0x10, 7, true, true},  {0x10, 36, true, true},
        {0, 7, false, false},       {4, 7, false, true},        {4, 13, false, false},     {0xffffffff, 0, false, false},
    };
    for (const auto& c : flagCases)
    {
        cart.SetFlags(c.flags);
        EXPECT_EQ(cart.IsOnOffer(c.item, c.strict), c.offer) << std::hex << c.flags << " " << std::dec << c.item;
    }

    // Strict, flag 4, discount kind 2 (an empty cart without a receipt): the choice or any item
    // while none is chosen.
    cart.SetFlags(4);
    // This cart has not held a line yet, and emptying it leaves the discount kind at 0. The later
    // call empties a cart with lines and switches the kind to 2.
    cart.Empty();
    ASSERT_EQ(cart.Discount(), 0u);
    EXPECT_FALSE(cart.IsOnOffer(7, true)); // kind 0, nothing chosen, no group line
    cart.Add(10);
    EXPECT_FALSE(cart.IsOnOffer(10, true)); // the choice itself
    EXPECT_TRUE(cart.IsOnOffer(8, true));   // no other group line: anything while one is chosen
    cart.Add(31);
    EXPECT_TRUE(cart.IsOnOffer(31, true));  // the first other group line decides
    EXPECT_FALSE(cart.IsOnOffer(32, true));
    cart.Empty(); // discount kind 2 now
    EXPECT_TRUE(cart.IsOnOffer(7, true));
    // Kind 2 works the other way round from kind 0: the choice itself is now on offer, and item 7,
    // which qualified while nothing was chosen, no longer does.
    cart.Add(12);
    EXPECT_TRUE(cart.IsOnOffer(12, true));
    EXPECT_FALSE(cart.IsOnOffer(7, true));
}

TEST_F(StoreCartFixture, TheRegionalPassMovesLinesToTheirVariantAndStopsWhenTheFirstFits)
{
    // Items 0-5 are product 1; 0, 1, 2, 4 and 5 are in the same category.
    const ConstStoreItem* first = ConstStoreGetItem(0);
    std::vector<unsigned> variants;
    const ConstStoreCategory* category = ConstStoreGetCategory(first->category);
    // Rows are visited in the category's order, with end one past the last. That order matters,
    // because the first variant that applies is the one the pass is expected to pick.
    for (const ConstStoreItem* const* row = category->first; row != category->end; ++row)
        if (StoreGetProduct((*row)->id) == 1)
            variants.push_back((*row)->id);
    ASSERT_GE(variants.size(), 2u);

    // Starting from the last variant leaves earlier rows to move to.
    cart.Add(variants.back());
    const unsigned ownRegion = StoreItemRegion(ConstStoreGetItem(variants.back()));
    s_sent.clear();
    cart.RegionalPass(ownRegion);
    EXPECT_TRUE(s_sent.empty()); // the first line already fits: nothing at all

    for (unsigned key = 1; key <= 6; ++key)
    {
        // For this key the first line already fits and the pass would send nothing, which would
        // fail the checks below.
        if (key == StoreItemRegion(cart.Line(0).row))
            continue;
        unsigned expected = STORE_ITEM_NONE;
        for (unsigned v : variants)
            if (StoreItemApplies(ConstStoreGetItem(v), key))
            {
                expected = v;
                break;
            }
        // The cart is kept from key to key, so each pass starts from the row the previous one
        // left.
        const unsigned before = cart.Line(0).row->id;
        s_sent.clear();
        cart.RegionalPass(key);
        ASSERT_FALSE(s_sent.empty());
        EXPECT_EQ(s_sent.back().msg, STORE_MSG_CART_REGION_DONE);
        // Without a variant for the key the line keeps its row, yet the closing message is still
        // sent.
        if (expected == STORE_ITEM_NONE)
        {
            EXPECT_EQ(cart.Line(0).row->id, before) << key;
            EXPECT_EQ(s_sent.size(), 1u);
            continue;
        }
        EXPECT_EQ(cart.Line(0).row->id, expected) << key;
        ASSERT_EQ(s_sent.size(), 2u);
        EXPECT_EQ(s_sent[0].msg, STORE_MSG_CART_ITEM_REPLACED);
        EXPECT_EQ(s_sent[0].pointed[0], before);
        EXPECT_EQ(s_sent[0].pointed[1], expected);
    }
}

TEST_F(StoreCartFixture, TheCheckoutRequestHasOneEntryPerLineInLineOrder)
{
    cart.Add(20), cart.Add(7), cart.Add(20), cart.Add(98);
    StoreCheckoutRequest request;
    // Filled with a pattern so that an entry the cart fails to write shows up as a wrong number
    // instead of a lucky zero.
    memset(&request, 0xcc, sizeof(request));
    cart.FillCheckoutRequest(&request);
    ASSERT_EQ(request.count, 3u);
    // Items 20, 7 and 98 map to products 4, 2 and 76. The second add of 20 raised its quantity to
    // 2 instead of making a fourth entry.
    EXPECT_EQ(std::vector<uint32_t>(request.products, request.products + 3), (std::vector<uint32_t>{4, 2, 76}));
    EXPECT_EQ(std::vector<uint32_t>(request.quantities, request.quantities + 3), (std::vector<uint32_t>{2, 1, 1}));
}

TEST_F(StoreCartFixture, ALinePriceOnOfferShowsHalfPricesOrTheRegularPrice)
{
    const float prices[4] = {1.0f, 4.99f, 8.0f, 6.0f};
    ICatalogue bytes(0, 1, 0, 2);
    bytes.Product(0, 21, prices); // item 17
    bytes.Product(1, 26, prices); // item 51
    StoreCatalogueReply reply;
    ASSERT_TRUE(StoreReadCatalogueReply(bytes.bytes, sizeof(bytes.bytes), &reply));
    cart.LoadCatalogue(reply);
    StorePriceRecord record;
    cart.PriceOf(17, &record);
    EXPECT_FLOAT_EQ(record.regular, 0.0f);
    EXPECT_FLOAT_EQ(record.prices[1], 4.99f);
    cart.SetFlags(0x10 | 0x800);
    cart.PriceOf(17, &record);
    // For item 17 the offer halves the catalogue prices, 4.99 to 2.495 and 8.0 to 4.0, and the
    // full price in the cart's currency 1 becomes the regular one.
    EXPECT_FLOAT_EQ(record.regular, 4.99f);
    EXPECT_FLOAT_EQ(record.prices[1], 2.495f);
    EXPECT_FLOAT_EQ(record.prices[2], 4.0f);
    cart.PriceOf(51, &record);
    // For item 51 the catalogue price stays as it is and counts as the discounted one: 4.99 in
    // currency 1 has the known regular price 9.99.
    EXPECT_FLOAT_EQ(record.regular, 9.99f);
    EXPECT_FLOAT_EQ(record.prices[1], 4.99f);
}

std::vector<uint32_t> s_downloads;
// Only notes the request and delivers nothing, so a file asked for stays outstanding.
void IDownload(uint32_t fileId) { s_downloads.push_back(fileId); }

TEST_F(StoreCartFixture, FilesAreAskedForOnceAndAMissingOneIsTriedAgain)
{
    StoreFileSetProcs(IDownload, IRecord);
    s_downloads.clear();
    // File 0 means no file: it leads to no download and no entry, as the count of 1 below
    // confirms.
    EXPECT_EQ(StoreFileRequest(0, true), 0);
    EXPECT_EQ(StoreFileRequest(790999, true), 0); // no archive holds it
    EXPECT_EQ(StoreFileRequest(790999, true), 0);
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{790999});
    EXPECT_EQ(StoreFileCount(), 1u);
    EXPECT_TRUE(s_sent.empty());

    s_downloads.clear();
    StoreFileRequestCategory(1, 1);
    for (uint32_t id : s_downloads)
        EXPECT_NE(id, 0u);
    // Rebuilds the list independently: files of the rows that apply to key 1, in row order,
    // without zeros, repeats or 790999, which was already asked for above.
    std::vector<uint32_t> expected;
    const ConstStoreCategory* category = ConstStoreGetCategory(1);
    for (const ConstStoreItem* const* row = category->first; row != category->end; ++row)
    {
        if (!StoreItemApplies(*row, 1))
            continue;
        uint32_t files[STORE_ITEM_FILES];
        StoreItemFiles(*row, files);
        for (uint32_t id : files)
            if (id && id != 790999 && std::find(expected.begin(), expected.end(), id) == expected.end())
                expected.push_back(id);
    }
    EXPECT_EQ(s_downloads, expected);
    // The file list and its procs live outside the fixture, so both are reset here for the tests
    // that follow.
    StoreFileReleaseAll();
    EXPECT_EQ(StoreFileCount(), 0u);
    StoreFileSetProcs(nullptr, nullptr);
}

} // namespace

namespace
{

TEST_F(StoreCartFixture, ARegionalVariantIsTheSameProductsRowOrElseTheCategorysFirstRowOfTheShownRowsRegion)
{
    // Items 0-5 are product 1: the first row of the category that applies to the key.
    const ConstStoreItem* first = ConstStoreGetItem(0);
    for (unsigned key = 1; key <= 6; ++key)
    {
        // The row itself is expected when its region is exactly the key, and also when no row of
        // its product in the category applies. Otherwise it is the first of items 0 to 5 that
        // does.
        const ConstStoreItem* expected = first;
        if (StoreItemRegion(first) != key)
            for (unsigned i = 0; i < 6; ++i)
            {
                const ConstStoreItem* row = ConstStoreGetItem(i);
                if (row->category == first->category && StoreItemApplies(row, key))
                {
                    expected = row;
                    break;
                }
            }
        EXPECT_EQ(StoreRegionalVariant(first, key), expected) << key;
    }
    // Item 14 (region 1) is the only row of product 13: a key it does not serve moves to its
    // category's first row of region 1 or of every region.
    const ConstStoreItem* only = ConstStoreGetItem(14);
    ASSERT_EQ(StoreItemRegion(only), 1u);
    const ConstStoreCategory* rows = ConstStoreGetCategory(only->category);
    const ConstStoreItem* fallback = nullptr;
    // The loop stops at the first row whose region is 0 or 1. The fallback thus follows the region
    // of the row shown, not the key asked for.
    for (const ConstStoreItem* const* row = rows->first; row != rows->end && !fallback; ++row)
        if (StoreItemRegion(*row) <= 1)
            fallback = *row;
    ASSERT_TRUE(fallback);
    ASSERT_NE(fallback, only); // the table has an earlier such row: the move shows
    EXPECT_EQ(StoreRegionalVariant(only, 1), only);
    for (unsigned key = 2; key <= 6; ++key)
        EXPECT_EQ(StoreRegionalVariant(only, key), fallback) << key;
}

} // namespace

namespace
{

// Two variants of one product in the cart become one line after the pass, and no line keeps more
// units than its new row allows.
TEST_F(StoreCartFixture, TheRegionalPassJoinsVariantsOfOneProductAndKeepsTheNewRowsMaximum)
{
    // The product-1 rows of item 0's category.
    const ConstStoreItem* first = ConstStoreGetItem(0);
    std::vector<unsigned> variants;
    for (unsigned i = 0; i < 6; ++i)
        if (ConstStoreGetItem(i)->category == first->category)
            variants.push_back(i);
    ASSERT_GE(variants.size(), 3u);
    bool joined = false;
    // Both orders of every pair are tried under every key, since either line may be the one that
    // moves or the one that is joined.
    for (unsigned key = 1; key <= 6; ++key)
        for (unsigned a : variants)
            for (unsigned b : variants)
            {
                if (a == b)
                    continue;
                // A fresh cart for each combination, hiding the fixture's, so that no lines carry
                // over.
                CShopCart cart(IRecord);
                cart.Add(a);
                cart.Add(b);
                cart.SetQuantity(a, 3);
                cart.SetQuantity(b, 2);
                // Read back instead of assuming 3 and 2, because SetQuantity may have cut them to
                // the rows' maximums.
                const unsigned qa = cart.QuantityOf(a), qb = cart.QuantityOf(b);
                cart.RegionalPass(key);
                for (unsigned i = 0; i < cart.LineCount(); ++i)
                {
                    EXPECT_LE(cart.Line(i).quantity, StoreItemMaxQuantity(cart.Line(i).row));
                    for (unsigned j = 0; j < i; ++j)
                        EXPECT_NE(cart.Line(j).row, cart.Line(i).row) << key << " " << a << " " << b;
                }
                if (cart.LineCount() == 1)
                {
                    joined = true;
                    const unsigned most = StoreItemMaxQuantity(cart.Line(0).row);
                    // Joined lines add their units up to the new row's maximum: 3 and 2 give 5 if
                    // it allows that many, otherwise the maximum.
                    EXPECT_EQ(cart.Line(0).quantity, std::min(qa + qb, most)) << key << " " << a << " " << b;
                }
            }
    // Without this the test could pass with no pair ever joining, because the sum is checked only
    // for carts that end with one line.
    EXPECT_TRUE(joined); // some key moves both variants to one row
}

} // namespace
