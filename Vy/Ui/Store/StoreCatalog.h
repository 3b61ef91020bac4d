// The store's catalogue: what the constant store table sells, at which prices, and how prices read.
//
// The store keeps no catalogue file of its own. Its items are the 100 rows of the constant store
// table (Vy/Const/ConstStore.h); several rows are regional variants of one product. The server's
// catalogue reply names the products on sale by number with one price per currency; every item
// whose product number is on sale gets those prices, the others 0. Replies come from the network
// and are read field by field and checked against their bounds: a reply outside them is refused
// like a failed one, never asserted on.
//
// The price table is module-wide and rewritten by each catalogue; interface thread only.
#pragma once

#include "Vy/Const/ConstStore.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr unsigned STORE_ITEM_NONE = 100;
constexpr unsigned STORE_CATEGORIES = 2;
constexpr unsigned STORE_ITEM_FILES = 4;
constexpr unsigned NET_SHOP_CURRENCIES = 4;
constexpr unsigned NET_SHOP_DISCOUNTS = 4;
constexpr unsigned NET_SHOP_ITEMS = 78;
// Product slots of a catalogue reply.
constexpr unsigned STORE_REPLY_SLOTS = 128;

// Sizes of the replies as the shop transactions deliver them (events 56 and 59).
constexpr unsigned STORE_CATALOGUE_REPLY_BYTES = 10768;
constexpr unsigned STORE_CHECKOUT_REPLY_BYTES = 36;

// Fields of a store row, named as the store reads them.
inline unsigned StoreItemRegion(const ConstStoreItem* row) { return row->kind; }
inline unsigned StoreItemMaxQuantity(const ConstStoreItem* row) { return row->count; }
void StoreItemFiles(const ConstStoreItem* row, uint32_t files[STORE_ITEM_FILES]);

// The product number the server knows an item by (31 for any item above 99).
uint32_t StoreGetProduct(unsigned item);

// The player's regional variant key (1-6) for an account territory and a text language, and the
// key of the current account and language. An item applies when its region is the key or 0.
unsigned StoreRegionKeyOf(uint32_t territory, unsigned language);
unsigned StorePlayerRegion();
bool StoreItemApplies(const ConstStoreItem* row, unsigned regionKey);

// The row of the same product that applies to the region key, first in its category; without
// one, the category's first row of the row's own region or of every region; the row itself
// (logged) when neither is found, so a page keeps what it shows.
const ConstStoreItem* StoreRegionalVariant(const ConstStoreItem* row, unsigned regionKey);

struct StoreCatalogueReply
{
    uint32_t error, currency, discount, count;
    uint32_t products[STORE_REPLY_SLOTS];
    float prices[NET_SHOP_CURRENCIES][STORE_REPLY_SLOTS];
};

struct StoreCheckoutReply
{
    uint32_t error, status, currency, order;
    float amounts[5];
};

// Read a reply from the event's bytes. false (logged) when the record is short or, for a reply
// without error, its currency, discount kind or product count is out of bounds: the caller
// treats it as a failed reply. A reply with an error is read and answered true.
bool StoreReadCatalogueReply(const void* data, size_t bytes, StoreCatalogueReply* out);
bool StoreReadCheckoutReply(const void* data, size_t bytes, StoreCheckoutReply* out);

// Zero the price table and fill it from a checked reply; answers the reply's currency and
// discount kind through the cart (StoreCart.h does that part).
void StoreLoadPrices(const StoreCatalogueReply& reply);
// Changes with every catalogue loaded (what depends on the prices may keep its results until then).
uint32_t StoreCatalogueGeneration();
void StoreGetPrices(unsigned item, float out[NET_SHOP_CURRENCIES]);
// The item's four prices in place (valid until the next catalogue).
const float* StorePricesOf(unsigned item);
void StoreGetHalfPrices(unsigned item, float out[NET_SHOP_CURRENCIES]);
// The price before the discount for the discounted prices the store knows; 0 otherwise.
float StoreRegularPrice(uint32_t currency, float price);

// What a price label shows.
struct StorePriceRecord
{
    float prices[NET_SHOP_CURRENCIES];
    uint32_t currency;
    float regular; // 0 = none
};

// The amount as the currency prints it: "%.2f", with a decimal comma for currency 2.
void StoreFormatAmount(uint32_t currency, float amount, char16_t out[128]);
// Coded texts (Engine/Text/Text.h) appended to *out.
void StoreFormatPrice(TArray<uint16_t>* out, uint32_t currency, float amount);
void StoreFormatPriceLine(TArray<uint16_t>* out, const StorePriceRecord& record);

// String ids of the price templates.
enum : uint32_t
{
    STORE_TEXT_PRICE = 33142,
    STORE_TEXT_PRICE_COMMA = 34889,
    STORE_TEXT_PRICE_CURRENCY3 = 34891,
    STORE_TEXT_PRICE_JOIN = 2,
    STORE_TEXT_PRICE_REGULAR = 78936,
};
