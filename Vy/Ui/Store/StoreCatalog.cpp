/*
 * Turns the server's replies into a price table indexed by store item and formats those prices as
 * text. A reply is first read into a struct and checked, then StoreLoadPrices spreads its product
 * prices over the items sharing each product number. Product numbers also link regional variants,
 * which is how StoreRegionalVariant finds a replacement row. The getters read the current table,
 * so their results change with each load and the generation counter tells callers when.
 */
#include "Vy/Ui/Store/StoreCatalog.h"

#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Product numbers of items 0-99.
constexpr uint8_t s_storeProducts[CONST_STORE_ITEMS] = {
    1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,  //
    4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19, //
    19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39, //
    36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57, //
    59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77, //
};

// Indexed by item, then currency, the reverse of a reply's price blocks. A row of zeros means the
// item is not on sale or no catalogue has been loaded.
float s_storePrices[CONST_STORE_ITEMS][NET_SHOP_CURRENCIES];
uint32_t s_catalogueGeneration;

float IReadFloat(const uint8_t* p)
{
    // Going through the integer handles the byte order, and memcpy moves the bits without breaking
    // aliasing rules.
    const uint32_t bits = LeLoad32(p);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Prices arrive as floats, so exact comparison with a decimal is unreliable. The tolerance still
// keeps 4.95 and 4.99 apart.
bool INear(float a, float b) { return std::fabs(a - b) < 0.001f; }

} // namespace

void StoreItemFiles(const ConstStoreItem* row, uint32_t files[STORE_ITEM_FILES])
{
    files[0] = row->image;
    files[1] = row->image2;
    files[2] = row->sharedFileId;
    files[3] = row->fileId;
}

uint32_t StoreGetProduct(unsigned item)
{
    // No entry of the table is 31, so an item out of range never matches a real item's product.
    return item < CONST_STORE_ITEMS ? s_storeProducts[item] : 31;
}

unsigned StoreRegionKeyOf(uint32_t territory, unsigned language)
{
    return ConstStoreGetStyle(territory, language);
}

unsigned StorePlayerRegion()
{
    return StoreRegionKeyOf(NetGameClientGetAccountTerritory(), TextGetLanguage());
}

bool StoreItemApplies(const ConstStoreItem* row, unsigned regionKey)
{
    const unsigned region = StoreItemRegion(row);
    return region == 0 || region == regionKey;
}

const ConstStoreItem* StoreRegionalVariant(const ConstStoreItem* row, unsigned regionKey)
{
    // The category test also guards the lookup below; a row without a valid category stays as it
    // is.
    if (StoreItemRegion(row) == regionKey || row->category >= ConstStoreGetCategoryCount())
        return row;
    const ConstStoreCategory* category = ConstStoreGetCategory(row->category);
    const uint32_t product = StoreGetProduct(row->id);
    // Items 7-12 share product 2, for instance, so item 7 can be exchanged for whichever of them
    // fits the key and comes first in the category.
    for (const ConstStoreItem* const* other = category->first; other != category->end; ++other)
        if (StoreGetProduct((*other)->id) == product && StoreItemApplies(*other, regionKey))
            return *other;
    // No variant of the product: the category's first row of the shown row's region or of every
    // region.
    const unsigned region = StoreItemRegion(row);
    // This pass matches the old row's region, not the requested key, and ignores the product, so
    // the result can be a different product.
    for (const ConstStoreItem* const* other = category->first; other != category->end; ++other)
        if (StoreItemApplies(*other, region))
            return *other;
    LogMsg(LOG_ERROR, "Store: item %u has no row for region %u in its category; it stays", row->id, regionKey);
    return row;
}

bool StoreReadCatalogueReply(const void* data, size_t bytes, StoreCatalogueReply* out)
{
    // Header, product numbers, then the first of the three price blocks; the rest is not read.
    constexpr size_t NEEDED = 16 + 4 * STORE_REPLY_SLOTS + 4 * NET_SHOP_CURRENCIES * STORE_REPLY_SLOTS;
    static_assert(NEEDED <= STORE_CATALOGUE_REPLY_BYTES);
    // Cleared first, so a short reply leaves zeros and an error reply has no products or prices.
    memset(out, 0, sizeof(*out));
    if (!data || bytes < NEEDED)
    {
        LogMsg(LOG_ERROR, "Store: a catalogue reply of %u bytes is short; refused", (unsigned)bytes);
        return false;
    }
    const uint8_t* p = (const uint8_t*)data;
    out->error = LeLoad32(p);
    out->currency = LeLoad32(p + 4);
    out->discount = LeLoad32(p + 8);
    out->count = LeLoad32(p + 12);
    // Returned before the bounds checks, since an error reply's other fields need not hold valid
    // values. Callers must look at error even when the answer is true.
    if (out->error)
        return true;
    if (out->currency >= NET_SHOP_CURRENCIES || out->discount >= NET_SHOP_DISCOUNTS ||
        out->count > NET_SHOP_ITEMS)
    {
        LogMsg(LOG_ERROR, "Store: a catalogue with currency %u, discount kind %u and %u products is out of bounds; refused",
               out->currency, out->discount, out->count);
        return false;
    }
    for (unsigned i = 0; i < STORE_REPLY_SLOTS; ++i)
        out->products[i] = LeLoad32(p + 16 + 4 * i);
    const uint8_t* prices = p + 16 + 4 * STORE_REPLY_SLOTS;
    // Prices lie currency by currency, 128 slots each: slot 0 of currency 1 starts 512 bytes into
    // the block, at byte 1040 of the reply.
    for (unsigned k = 0; k < NET_SHOP_CURRENCIES; ++k)
        for (unsigned i = 0; i < STORE_REPLY_SLOTS; ++i)
            out->prices[k][i] = IReadFloat(prices + 4 * (k * STORE_REPLY_SLOTS + i));
    return true;
}

bool StoreReadCheckoutReply(const void* data, size_t bytes, StoreCheckoutReply* out)
{
    memset(out, 0, sizeof(*out));
    // The 36 bytes are four 32-bit fields followed by five floats.
    if (!data || bytes < STORE_CHECKOUT_REPLY_BYTES)
    {
        LogMsg(LOG_ERROR, "Store: a checkout reply of %u bytes is short; refused", (unsigned)bytes);
        return false;
    }
    const uint8_t* p = (const uint8_t*)data;
    out->error = LeLoad32(p);
    out->status = LeLoad32(p + 4);
    out->currency = LeLoad32(p + 8);
    out->order = LeLoad32(p + 12);
    for (unsigned i = 0; i < 5; ++i)
        out->amounts[i] = IReadFloat(p + 16 + 4 * i);
    // As with the catalogue, a reported error skips the currency check and still answers true.
    if (out->error)
        return true;
    if (out->currency >= NET_SHOP_CURRENCIES)
    {
        LogMsg(LOG_ERROR, "Store: a checkout reply in currency %u is out of bounds; refused", out->currency);
        return false;
    }
    return true;
}

void StoreLoadPrices(const StoreCatalogueReply& reply)
{
    ++s_catalogueGeneration;
    memset(s_storePrices, 0, sizeof(s_storePrices));
    // The clamp keeps the loop inside the reply's arrays even for a reply that did not pass
    // through the reader.
    const unsigned count = reply.count < STORE_REPLY_SLOTS ? reply.count : STORE_REPLY_SLOTS;
    for (unsigned i = 0; i < count; ++i)
        for (unsigned j = 0; j < CONST_STORE_ITEMS; ++j)
            if (s_storeProducts[j] == reply.products[i])
                for (unsigned k = 0; k < NET_SHOP_CURRENCIES; ++k)
                    s_storePrices[j][k] = reply.prices[k][i];
}

uint32_t StoreCatalogueGeneration()
{
    return s_catalogueGeneration;
}

const float* StorePricesOf(unsigned item)
{
    ASSERT_TEXT(item < CONST_STORE_ITEMS, "item < arrsize(s_storePrices)");
    return s_storePrices[item];
}

void StoreGetPrices(unsigned item, float out[NET_SHOP_CURRENCIES])
{
    memcpy(out, StorePricesOf(item), sizeof(s_storePrices[0]));
}

void StoreGetHalfPrices(unsigned item, float out[NET_SHOP_CURRENCIES])
{
    StoreGetPrices(item, out);
    for (unsigned k = 0; k < NET_SHOP_CURRENCIES; ++k)
        out[k] *= 0.5f;
}

// Recognises a discounted price by its value, about half or three quarters of the regular one:
// 4.99 and 7.49 both lead to 9.99 in currencies 0 and 1. The currency has to be known first, as
// 4.49 means 8.99 in currency 2 but 5.99 in currency 3.
float StoreRegularPrice(uint32_t currency, float price)
{
    switch (currency)
    {
    case 0:
    case 1:
        if (INear(price, 4.95f))
            return 9.95f;
        return INear(price, 4.99f) || INear(price, 7.49f) ? 9.99f : 0.0f;
    case 2:
        return INear(price, 4.49f) || INear(price, 6.74f) ? 8.99f : 0.0f;
    case 3:
        return INear(price, 2.99f) || INear(price, 4.49f) ? 5.99f : 0.0f;
    default:
        return 0.0f;
    }
}

void StoreFormatAmount(uint32_t currency, float amount, char16_t out[128])
{
    char text[128];
    snprintf(text, sizeof(text), "%.2f", (double)amount);
    unsigned i = 0;
    // Stops at 127 to leave space for the terminator. In currency 2, 9.99 becomes "9,99".
    for (; text[i] && i < 127; ++i)
        out[i] = currency == 2 && text[i] == '.' ? u',' : (char16_t)(unsigned char)text[i];
    out[i] = 0;
}

void StoreFormatPrice(TArray<uint16_t>* out, uint32_t currency, float amount)
{
    char16_t number[128];
    StoreFormatAmount(currency, amount, number);
    const uint32_t templ = currency == 2   ? STORE_TEXT_PRICE_COMMA
                           : currency == 3 ? STORE_TEXT_PRICE_CURRENCY3
                                           : STORE_TEXT_PRICE;
    TextAppendEncoded(out, templ, TEXT_PARAM_LITERAL_FIRST, (const char16_t*)number, 0u);
}

void StoreFormatPriceLine(TArray<uint16_t>* out, const StorePriceRecord& record)
{
    // Currency 0 is shown as two prices, those of currencies 2 and 3, and the record's regular
    // price is not used.
    if (record.currency == 0)
    {
        StoreFormatPrice(out, 2, record.prices[2]);
        TextAppendEncodedNoArgs(out, STORE_TEXT_PRICE_JOIN);
        StoreFormatPrice(out, 3, record.prices[3]);
        return;
    }
    // An unknown currency falls back to 1 so that the index stays inside prices.
    const uint32_t c = record.currency < NET_SHOP_CURRENCIES ? record.currency : 1;
    if (record.regular > 0.0f)
    {
        // Both prices are coded separately because the template takes them as parameters; *out
        // receives just the combined text.
        TArray<uint16_t> regular, price;
        StoreFormatPrice(&regular, c, record.regular);
        StoreFormatPrice(&price, c, record.prices[c]);
        TextAppendEncoded(out, STORE_TEXT_PRICE_REGULAR, TEXT_PARAM_CODED_FIRST, (const uint16_t*)regular.Ptr(),
                          TEXT_PARAM_CODED_FIRST + 1, (const uint16_t*)price.Ptr(), 0u);
        return;
    }
    StoreFormatPrice(out, c, record.prices[c]);
}
