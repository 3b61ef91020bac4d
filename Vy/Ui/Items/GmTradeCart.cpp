// The trade cart's contents.
#include "Vy/Ui/Items/GmTradeCart.h"

#include "Base/Rtl/Log.h"

// Keeps the items offered in a trade as a packed list in the order they were added; Add refuses an
// item that is already there. The list is changed first and then, where asked for, reported
// through the callback set here. Freezing stops the player's additions, locking stops removals,
// and m_lastPut remembers the player's newest item so that TakeBack can withdraw it.
void GmTradeCartModel::SetReport(Report report, void* context)
{
    m_report = report;
    m_context = context;
}

int GmTradeCartModel::Find(uint32_t item) const
{
    for (unsigned i = 0; i < m_count; ++i)
        if (m_slots[i].item == item)
            return (int)i;
    return -1;
}

bool GmTradeCartModel::MayOffer(uint32_t item) const
{
    return item && !m_frozen && m_count < GM_TRADE_CART_SLOTS && Find(item) < 0;
}

GmTradeCartModel::AddResult GmTradeCartModel::Add(uint32_t item, uint32_t quantity, uint32_t stackSize, bool byPlayer)
{
    if (!item || m_count >= GM_TRADE_CART_SLOTS || Find(item) >= 0)
        return ADD_REFUSED;
    if (byPlayer && m_frozen)
    {
        LogMsg(2, "Trade cart: item %u put into a frozen cart", item);
        return ADD_REFUSED;
    }
    // Quantity 0 means no count was given: a single item goes in as 1, while a stack of 20 answers
    // ADD_ASK_COUNT with nothing stored.
    if (!quantity)
    {
        quantity = stackSize;
        if (quantity > 1)
            return ADD_ASK_COUNT;
        if (!quantity)
            return ADD_REFUSED;
    }
    m_slots[m_count++] = {item, quantity};
    if (byPlayer)
    {
        m_lastPut = item;
        if (m_report)
            m_report(m_context, GM_TRADE_CART_NOTIFY_PUT, {item, quantity});
    }
    return ADD_DONE;
}

void GmTradeCartModel::Remove(unsigned slot, bool report)
{
    if (m_locked || slot >= m_count)
        return;
    // Copied before the shift overwrites the slot, because the report still needs it.
    const GmTradeCartSlot gone = m_slots[slot];
    for (unsigned i = slot; i + 1 < m_count; ++i)
        m_slots[i] = m_slots[i + 1];
    m_slots[--m_count] = {};
    if (gone.item == m_lastPut)
        m_lastPut = 0;
    if (report && m_report)
        m_report(m_context, GM_TRADE_CART_NOTIFY_TAKEN, gone);
}

void GmTradeCartModel::RemoveItem(uint32_t item, bool report)
{
    if (const int at = Find(item); at >= 0)
        Remove((unsigned)at, report);
}

void GmTradeCartModel::Empty()
{
    // The lock belongs in the condition: Remove does nothing on a locked cart, so the loop would
    // not end.
    while (m_count && !m_locked)
        Remove(m_count - 1, true);
}

void GmTradeCartModel::TakeBack()
{
    if (const int at = m_lastPut ? Find(m_lastPut) : -1; at >= 0)
    {
        // The trade client refused the item: it goes back out whatever the lock says.
        const bool locked = m_locked;
        m_locked = false;
        Remove((unsigned)at, false);
        m_locked = locked;
    }
    m_lastPut = 0;
}

bool GmTradeCartAccepts(uint32_t dragKind, uint32_t itemFlags, bool inCarriedBag, bool mayOffer)
{
    constexpr uint32_t DRAG_ITEM = 5, DRAG_BAG = 6, ITEM_FLAG_NO_TRADE = 0x100;
    return (dragKind == DRAG_ITEM || dragKind == DRAG_BAG) && !(itemFlags & ITEM_FLAG_NO_TRADE) &&
           inCarriedBag && mayOffer;
}
