// The trade cart's contents: the items of one side of a trade, in up to seven slots filled in
// order. The player's cart reports what the player put in and took out; the trade window shows
// the partner's offer in the other cart and drives the player's with the messages below:
//   84 show an item (no report), 85 confirm the last item put in (it stays), 86 empty (each item
//   reported, last first), 87 take the last item put in back out (no report), 88 lock for the
//   player (nothing can be taken out), 89 freeze (no drops, no drags; the items stay shown).
// A locked cart refuses every removal; a frozen cart refuses the player's additions (logged).
//
// GmTradeCartProc is the control over the model: seven item slots and a summary of their items.
// Frame style 0x1000 freezes it at creation (the partner's cart). The player drops items of the
// carried bags on a slot (not one marked untradable, nor one already in; a stack asks for its count
// with the item split dialog), takes one out by a double click or by dragging it (kind 7) back to
// the inventory, and an item that leaves its bag leaves the cart. The cart tells its parent what
// the player put in and what came out (GM_TRADE_CART_NOTIFY_*); a frozen cart is veiled.
//
// The model is pure; everything is interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_TRADE_CART_SLOTS = 7,
    GM_TRADE_CART_MSG_SHOW = 84,      // wparam -> {item, quantity}
    GM_TRADE_CART_MSG_CONFIRM = 85,
    GM_TRADE_CART_MSG_EMPTY = 86,
    GM_TRADE_CART_MSG_TAKE_BACK = 87,
    GM_TRADE_CART_MSG_LOCK = 88,      // wparam: locked
    GM_TRADE_CART_MSG_FREEZE = 89,    // wparam: frozen
    GM_TRADE_CART_MSG_GET = 90,       // lparam -> const GmTradeCartModel*: the contents
    GM_TRADE_CART_NOTIFY_PUT = 7,     // wparam -> {item, quantity}
    GM_TRADE_CART_NOTIFY_TAKEN = 8,   // wparam -> {item, quantity}
    GM_TRADE_CART_SPLIT_OK = 1097,
    GM_TRADE_CART_SPLIT_PROMPT = 1098,
};

struct GmTradeCartSlot
{
    uint32_t item;
    uint32_t quantity;
};

class GmTradeCartModel
{
public:
    enum AddResult
    {
        ADD_REFUSED,
        ADD_ASK_COUNT, // a stack offered without a count: the split dialog asks first
        ADD_DONE,
    };
    // What the cart reports to its parent (null: nothing).
    using Report = void (*)(void* context, uint32_t notify, const GmTradeCartSlot& slot);

    void SetReport(Report report, void* context);
    // Adds an item; quantity 0 reads the stack's size from `stackSize`. Refused when full, when
    // the item is already in, and for the player's additions while frozen.
    AddResult Add(uint32_t item, uint32_t quantity, uint32_t stackSize, bool byPlayer);
    // Whether the player may offer this item now (not frozen, not full, not in already).
    bool MayOffer(uint32_t item) const;
    // Removes slot i and moves the following items down; reported when `report` is set.
    void Remove(unsigned slot, bool report);
    // Removes the slot holding the item, if any.
    void RemoveItem(uint32_t item, bool report);
    void Empty();
    void Confirm() { m_lastPut = 0; }
    void TakeBack();
    void Lock(bool locked) { m_locked = locked; }
    void Freeze(bool frozen) { m_frozen = frozen; }

    unsigned Count() const { return m_count; }
    const GmTradeCartSlot& Slot(unsigned i) const { return m_slots[i]; }
    int Find(uint32_t item) const;
    bool Locked() const { return m_locked; }
    bool Frozen() const { return m_frozen; }

private:
    GmTradeCartSlot m_slots[GM_TRADE_CART_SLOTS] = {};
    unsigned m_count = 0;
    uint32_t m_lastPut = 0;
    bool m_locked = false;
    bool m_frozen = false;
    Report m_report = nullptr;
    void* m_context = nullptr;
};

// Whether a drag may go into the cart: an item (kind 5) or an unused bag (kind 6) lying in a
// carried bag, not marked untradable (item flag 0x100), that the cart may take now (MayOffer).
bool GmTradeCartAccepts(uint32_t dragKind, uint32_t itemFlags, bool inCarriedBag, bool mayOffer);

uintptr_t GmTradeCartProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
