/*
 * Holds the cart lines and works out which items carry the opener's special offer. Adding,
 * removing and emptying keep the exclusive group's chosen item in step with the lines, and
 * IsOnOffer combines that choice with the opener flags and the discount kind. PriceOf then turns
 * the answer into a price record. The lines point at constant store rows and the prices sit in the
 * module-wide table, so LoadCatalogue must run before prices mean anything. Broadcasts go out in
 * the middle of operations, and their order against the change decides what a listener finds in
 * the cart.
 */
#include "Vy/Ui/Store/StoreCart.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

namespace
{

// Order matters here: the searches take the first match, so 14 wins over 7 when the cart holds
// both.
constexpr unsigned s_storeExclusiveItems[STORE_EXCLUSIVE_ITEMS] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

// Items that some opener may have on offer: 17, 19, 49-53, 61, 63, 70, 79, 87, 98 and the group.
bool IMayBeOnOffer(unsigned item)
{
    constexpr uint64_t LOW = 1ull << 17 | 1ull << 19 | 0x1full << 49 | 1ull << 61 | 1ull << 63;
    constexpr uint64_t HIGH = 1ull << (70 - 64) | 1ull << (79 - 64) | 1ull << (87 - 64) | 1ull << (98 - 64);
    // The range tests come before the shifts because shifting a 64-bit value by 64 or more is
    // undefined. Item 87, for example, tests bit 23 of HIGH.
    return StoreIsExclusiveItem(item) || (item < 64 ? (LOW >> item & 1) : item < 128 && (HIGH >> (item - 64) & 1));
}

// Items whose offer is the half price of every currency.
bool IHalfPriceItem(unsigned item)
{
    return StoreIsExclusiveItem(item) || item == 17 || item == 63;
}

} // namespace

bool StoreIsExclusiveItem(unsigned item)
{
    // Items 7-12, 14 and 31-36.
    constexpr uint64_t GROUP = 0x3full << 7 | 1ull << 14 | 0x3full << 31;
    return item < 64 && (GROUP >> item & 1);
}

CShopCart::CShopCart(StoreBroadcastProc broadcast) : m_broadcast(broadcast ? broadcast : FrameBroadcastMsg)
{
}

void CShopCart::Broadcast(uint32_t msgId, uintptr_t wparam, uintptr_t lparam) const
{
    m_broadcast(msgId, wparam, lparam);
}

int CShopCart::FindLine(unsigned item) const
{
    for (unsigned i = 0; i < m_lines.Count(); ++i)
        if (m_lines[i].row->id == item)
            return (int)i;
    return -1;
}

unsigned CShopCart::QuantityOf(unsigned item) const
{
    const int line = FindLine(item);
    return line < 0 ? 0 : m_lines[line].quantity;
}

bool CShopCart::HoldsGoods() const
{
    if (!m_lines.Count())
        return false;
    for (const StoreCartLine& line : m_lines)
        if (!line.quantity)
            return false;
    return true;
}

// Leaves m_choice as it was when no group item is in the cart, so a caller dropping the choice
// must reset it first.
void CShopCart::ChooseFirstInGroup()
{
    for (unsigned groupItem : s_storeExclusiveItems)
        if (FindLine(groupItem) >= 0)
        {
            m_choice = groupItem;
            return;
        }
}

void CShopCart::Add(unsigned item)
{
    const int line = FindLine(item);
    if (line >= 0)
    {
        // No limit is checked on this path either; a repeated item grows its line by one.
        ++m_lines[line].quantity;
        const uint32_t changed = item;
        // The message carries the address of a local, so a listener has to read it during the
        // broadcast.
        Broadcast(STORE_MSG_UPDATE_IN_CART, (uintptr_t)&changed);
        return;
    }
    m_lines.Add({ConstStoreGetItem(item), 1});
    if (StoreIsExclusiveItem(item))
    {
        // A first group item becomes the choice. Later ones can move it: with 7 chosen, adding 14
        // makes 14 the choice, while adding 8 keeps 7.
        if (m_choice == STORE_ITEM_NONE)
            m_choice = item;
        else
            ChooseFirstInGroup();
    }
    Broadcast(STORE_MSG_ADD_TO_CART, item);
}

unsigned CShopCart::CanAdd(unsigned item) const
{
    unsigned units = 0;
    for (const StoreCartLine& line : m_lines)
        units += line.quantity;
    // The whole cart is tested before the item, so a full cart answers STORE_CART_FULL even when
    // the item is also at its maximum.
    if (units >= STORE_CART_MAX_UNITS)
        return STORE_CART_FULL;
    return QuantityOf(item) < StoreItemMaxQuantity(ConstStoreGetItem(item)) ? STORE_CART_CAN_ADD
                                                                           : STORE_CART_ITEM_FULL;
}

// The item must have a line. Quantity 0 is accepted and keeps the line, which makes HoldsGoods
// answer false until it is raised or removed.
void CShopCart::SetQuantity(unsigned item, unsigned quantity)
{
    const int line = FindLine(item);
    ASSERT_TEXT(line != -1, "index != (unsigned)-1");
    // At most the item's maximum, and the whole cart at most 128 units as when adding.
    unsigned others = 0;
    for (unsigned i = 0; i < m_lines.Count(); ++i)
        if (i != (unsigned)line)
            others += m_lines[i].quantity;
    unsigned most = StoreItemMaxQuantity(m_lines[line].row);
    // With 120 units on other lines and an item maximum of 10, room is 8, so a request for 9
    // stores 8. The comparison keeps the unsigned subtraction from wrapping when the others exceed
    // 128.
    const unsigned room = others < STORE_CART_MAX_UNITS ? STORE_CART_MAX_UNITS - others : 0;
    if (most > room)
        most = room;
    m_lines[line].quantity = quantity < most ? quantity : most;
    const uint32_t changed = item;
    Broadcast(STORE_MSG_UPDATE_IN_CART, (uintptr_t)&changed);
}

void CShopCart::Remove(unsigned item)
{
    const int line = FindLine(item);
    ASSERT_TEXT(line != -1, "index != (unsigned)-1");
    // Line order is not kept, so an index from FindLine must not be reused after a removal.
    m_lines.DeleteUnordered((unsigned)line);
    if (m_choice == item)
    {
        m_choice = STORE_ITEM_NONE;
        ChooseFirstInGroup();
    }
    Broadcast(STORE_MSG_REMOVE_FROM_CART, item);
}

void CShopCart::Empty()
{
    // These go out while the lines still exist; the closing message for all items follows the
    // clear, when listeners find an empty cart.
    for (unsigned i = 0; i < m_lines.Count(); ++i)
        Broadcast(STORE_MSG_REMOVE_FROM_CART, m_lines[i].row->id);
    m_lines.Clear();
    Broadcast(STORE_MSG_REMOVE_FROM_CART, (uintptr_t)-1);
    if (m_choice != STORE_ITEM_NONE)
    {
        m_choice = STORE_ITEM_NONE;
        // Dropping a choice switches the discount kind to 2, under which any group item may take
        // the strict offer again. A recorded receipt prevents the switch.
        if (!m_receipt)
            m_discount = 2;
    }
}

bool CShopCart::IsOnOffer(unsigned item, bool strict) const
{
    switch (item)
    {
    case 17:
    case 63:
        return TestFlags(0x10);
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 87:
        return TestFlags(0x800);
    case 70:
    case 79:
    case 98:
        return TestFlags(0x1000);
    case 19:
        return TestFlags(0x2000);
    case 61:
        // Either flag is enough for this item.
        return TestFlags(8 | 0x2000);
    default:
        break;
    }
    if (!StoreIsExclusiveItem(item))
        return false;
    if (TestFlags(0x10))
        return true;
    if (!TestFlags(4))
        return false;
    // A non-strict question asks whether the group has an offer at all; the strict one below asks
    // whether this item would get it now.
    if (!strict)
        return true;
    // Under kind 2 the offer belongs to the chosen item, or to whichever is asked about while none
    // is chosen.
    if (m_discount == 2)
        return m_choice == item || m_choice == STORE_ITEM_NONE;
    // Under the other kinds the choice itself gets no offer; the first other group item in the
    // cart does. With 14 chosen and 8 and 9 in the cart, 8 is on offer and 9 is not. With only the
    // choice present, any other group item qualifies.
    if (m_choice == item)
        return false;
    for (unsigned groupItem : s_storeExclusiveItems)
        if (groupItem != m_choice && FindLine(groupItem) >= 0)
            return groupItem == item;
    return m_choice != STORE_ITEM_NONE;
}

bool CShopCart::IsFeatured(unsigned item) const
{
    // StorePricesOf asserts on its range, so STORE_ITEM_NONE has to be turned away first.
    if (item >= CONST_STORE_ITEMS)
        return false;
    const float* prices = StorePricesOf(item);
    if (m_currency == 0)
        return prices[2] > 0.0f || prices[3] > 0.0f;
    return m_currency < NET_SHOP_CURRENCIES && prices[m_currency] > 0.0f;
}

void CShopCart::SetReceipt(const StoreCheckoutReply& reply)
{
    if (reply.amounts[2] > 0.0f)
        m_receipt = 1;
}

void CShopCart::RegionalPass(unsigned regionKey)
{
    // The first line stands for the whole cart: when its region already matches, the pass ends
    // without the closing broadcast.
    if (m_lines.Count() && StoreItemRegion(m_lines[0].row) == regionKey)
        return;
    // No step in the loop header, because a merged line is deleted and the next one slides into
    // index i.
    for (unsigned i = 0; i < m_lines.Count();)
    {
        StoreCartLine& line = m_lines[i];
        const uint32_t old = line.row->id;
        const ConstStoreItem* row = nullptr;
        if (line.row->category < ConstStoreGetCategoryCount())
        {
            const ConstStoreCategory* category = ConstStoreGetCategory(line.row->category);
            const uint32_t product = StoreGetProduct(old);
            for (const ConstStoreItem* const* other = category->first; other != category->end && !row; ++other)
                if (StoreGetProduct((*other)->id) == product && StoreItemApplies(*other, regionKey))
                    row = *other;
        }
        if (!row)
        {
            ++i;
            continue;
        }
        line.row = row;
        // The choice follows its item to the new id, otherwise it would name an item no longer in
        // the cart.
        if (m_choice == old)
            m_choice = row->id;
        const uint32_t replaced[2] = {old, row->id};
        Broadcast(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)replaced);
        // The variant may allow fewer units, and two variants of one product become one row: the
        // line keeps at most the row's maximum and joins an earlier line of that row.
        const unsigned most = StoreItemMaxQuantity(row);
        int earlier = -1;
        for (unsigned j = 0; j < i && earlier < 0; ++j)
            if (m_lines[j].row == row)
                earlier = (int)j;
        const uint32_t item = row->id;
        if (earlier >= 0)
        {
            // Lines of 3 and 4 units with a maximum of 5 merge into one line of 5.
            const unsigned sum = m_lines[earlier].quantity + line.quantity;
            m_lines[earlier].quantity = sum < most ? sum : most;
            m_lines.DeleteOrdered(i);
            Broadcast(STORE_MSG_UPDATE_IN_CART, (uintptr_t)&item);
            continue;
        }
        if (line.quantity > most)
        {
            line.quantity = most;
            Broadcast(STORE_MSG_UPDATE_IN_CART, (uintptr_t)&item);
        }
        ++i;
    }
    Broadcast(STORE_MSG_CART_REGION_DONE, 0);
}

void CShopCart::LoadCatalogue(const StoreCatalogueReply& reply)
{
    m_currency = reply.currency;
    StoreLoadPrices(reply);
    m_discount = reply.discount;
}

void CShopCart::FillCheckoutRequest(StoreCheckoutRequest* request) const
{
    request->count = 0;
    for (const StoreCartLine& line : m_lines)
    {
        // Lines past the hundredth are left out of the request, which keeps the writes inside its
        // fixed arrays.
        if (request->count >= STORE_CHECKOUT_LINES)
            break;
        request->products[request->count] = StoreGetProduct(line.row->id);
        request->quantities[request->count] = line.quantity;
        ++request->count;
    }
}

void CShopCart::PriceOf(unsigned item, StorePriceRecord* out) const
{
    StoreGetPrices(item, out->prices);
    out->currency = m_currency;
    out->regular = 0.0f;
    if (!IMayBeOnOffer(item) || !IsOnOffer(item, true))
        return;
    const uint32_t c = m_currency < NET_SHOP_CURRENCIES ? m_currency : 0;
    if (IHalfPriceItem(item))
    {
        // The full price must be saved as the regular one before the halved prices overwrite the
        // record.
        out->regular = out->prices[c];
        StoreGetHalfPrices(item, out->prices);
    }
    else
        out->regular = StoreRegularPrice(c, out->prices[c]);
}
