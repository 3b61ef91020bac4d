// The shopping cart: what the player is about to buy, with the catalogue's currency and discount
// kind and the opener's flags.
//
// The store window owns one cart and answers STORE_MSG_GET_CART with its address. Pages change it
// only through these operations; every change is broadcast as a store message so that the window,
// the navigation bar, the checkout page and the item views follow it. Adding does not check the
// limits: callers ask CanAdd first (at most 128 units in all, each item up to its maximum). A
// quantity set on a line is held to the same limits.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Store/StoreCatalog.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Store messages: a private block of broadcast ids, (wparam, lparam) as each line says.
enum : uint32_t
{
    STORE_MSG_ADD_TO_CART = 0x20000000,        // store item
    STORE_MSG_CATEGORY_CHANGED = 0x20000001,   // category
    STORE_MSG_CHECKOUT_COMPLETE = 0x20000002,  // 1 success, 0 failure
    STORE_MSG_PAGE_RESET = 0x20000003,         // -
    STORE_MSG_GET_CART = 0x20000004,           // - / out CShopCart**
    STORE_MSG_GET_CATEGORY = 0x20000005,       // - / out uint32_t*
    STORE_MSG_FILE_READY = 0x20000006,         // archive file id
    STORE_MSG_ITEM_SHOW_DETAILS = 0x20000007,  // store item
    STORE_MSG_REMOVE_FROM_CART = 0x20000008,   // store item, (uintptr_t)-1 = all
    STORE_MSG_UPDATE_IN_CART = 0x20000009,     // const uint32_t* holding the store item
    STORE_MSG_SET_CATEGORY = 0x2000000a,       // category
    STORE_MSG_SHOW_PROMOTION = 0x2000000b,     // -
    STORE_MSG_CART_ITEM_REPLACED = 0x2000000c, // const uint32_t[2] {old item, new item}
    STORE_MSG_CART_REGION_DONE = 0x2000000d,   // -
};

// Reasons of CanAdd.
enum : unsigned
{
    STORE_CART_CAN_ADD = 0,
    STORE_CART_ITEM_FULL = 1,
    STORE_CART_FULL = 5,
};
constexpr unsigned STORE_CART_MAX_UNITS = 128;
// Lines a checkout request carries.
constexpr unsigned STORE_CHECKOUT_LINES = 100;

struct StoreCartLine
{
    const ConstStoreItem* row;
    uint32_t quantity;
};

// What the checkout sends: one entry per cart line, in line order.
struct StoreCheckoutRequest
{
    uint32_t count;
    uint32_t products[STORE_CHECKOUT_LINES];
    uint32_t quantities[STORE_CHECKOUT_LINES];
};

using StoreBroadcastProc = void (*)(uint32_t msgId, uintptr_t wparam, uintptr_t lparam);

class CShopCart
{
public:
    // Broadcasts go to FrameBroadcastMsg unless a test gives its own procedure.
    explicit CShopCart(StoreBroadcastProc broadcast = nullptr);

    void Add(unsigned item);
    unsigned CanAdd(unsigned item) const;
    void SetQuantity(unsigned item, unsigned quantity);
    void Remove(unsigned item);
    void Empty();
    // -1 when absent.
    int FindLine(unsigned item) const;
    unsigned QuantityOf(unsigned item) const;
    unsigned LineCount() const { return m_lines.Count(); }
    const StoreCartLine& Line(unsigned index) const { return m_lines[index]; }
    // At least one line and no line of quantity 0.
    bool HoldsGoods() const;

    // The special offer of this opener.
    bool IsOnOffer(unsigned item, bool strict) const;
    // Whether a page may show the item among its products: the catalogue prices it in the cart's
    // currency (for currency 0, which shows currencies 2 and 3, in either of those).
    bool IsFeatured(unsigned item) const;
    uint32_t TestFlags(uint32_t mask) const { return m_openerFlags & mask; }
    void SetFlags(uint32_t flags) { m_openerFlags = flags; }
    void SetReceipt(const StoreCheckoutReply& reply);

    // Moves every line to the variant of its product for the region key.
    void RegionalPass(unsigned regionKey);
    // Prices from a checked reply, with its currency and discount kind.
    void LoadCatalogue(const StoreCatalogueReply& reply);
    void FillCheckoutRequest(StoreCheckoutRequest* request) const;
    // The price record a cart line or item view shows for the item.
    void PriceOf(unsigned item, StorePriceRecord* out) const;

    uint32_t Currency() const { return m_currency; }
    uint32_t Discount() const { return m_discount; }
    uint32_t Choice() const { return m_choice; }
    uint32_t Receipt() const { return m_receipt; }

private:
    void Broadcast(uint32_t msgId, uintptr_t wparam, uintptr_t lparam = 0) const;
    void ChooseFirstInGroup();

    TArray<StoreCartLine> m_lines;
    uint32_t m_currency = 0;
    uint32_t m_discount = 0;
    uint32_t m_openerFlags = 0;
    uint32_t m_choice = STORE_ITEM_NONE;
    uint32_t m_receipt = 0;
    StoreBroadcastProc m_broadcast;
};

// Items of the exclusive group, in group order.
constexpr unsigned STORE_EXCLUSIVE_ITEMS = 13;
bool StoreIsExclusiveItem(unsigned item);
