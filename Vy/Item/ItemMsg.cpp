// The item client's receive handlers: each checks the server's values against the records and
// the tables before it changes anything; a value that breaks the protocol is logged at severity 2
// and the message dropped.
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Msg.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCliLocal.h"

#include <cstring>

namespace
{
// Every field is a full word on the wire, even where the record stores less; IGeneral narrows
// them. The top bit of fileId is a flag and not part of the file id.
struct ItMsgGeneral
{
    uint32_t itemId, fileId, type, fileIdExt, dye, formula, formulaArg, flags, value;
};
// The name ends at its first zero or after 64 words. The codes end after count entries or at
// ITEM_CODE_TERMINATOR, whichever comes first.
struct ItMsgDetails
{
    uint32_t auxValue, quantity;
    uint16_t name[64];
    uint32_t count;
    uint32_t codes[64];
};
struct ItMsgGeneralOnly
{
    uint32_t id;
    ItMsgGeneral g;
};
struct ItMsgDetailsOnly
{
    uint32_t id, itemId;
    ItMsgDetails d;
};
struct ItMsgFull
{
    uint32_t id;
    ItMsgGeneral g;
    ItMsgDetails d;
};
// View for messages made of plain 32-bit words. w[0] is the first word after the message id, and
// the meaning of each word depends on that id.
struct ItMsgWords
{
    uint32_t id;
    uint32_t w[8];
};

// Returns the same 1 as the normal paths, so a handler can log and leave in one statement, and its
// caller cannot tell a refusal from success.
int IDrop(const char* what, uint32_t a, uint32_t b = 0)
{
    LogMsg(2, "Item %s (%u, %u): refused", what, a, b);
    return 1;
}

ItemInventory* IInv(uint32_t id, const char* what)
{
    ItemInventory* inv = ItemInventoryFind(id);
    if (!inv)
        LogMsg(2, "Item %s (inventory %u): no inventory", what, id);
    return inv;
}

// An id of 0 is logged as missing without a lookup, so handlers for which 0 is legal must test the
// word before calling this.
ItemRec* IItem(uint32_t id, const char* what)
{
    ItemRec* item = id ? ItemFind(id) : nullptr;
    if (!item)
        LogMsg(2, "Item %s (item %u): no item", what, id);
    return item;
}

// The bag that holds an id in the inventory: one of its bag slots or its equipment bag.
ItemBag* IInvBag(ItemInventory* inv, uint32_t bagId, const char* what)
{
    ItemBag* bag = ItemBagFind(bagId);
    // The lookup goes by bag id alone, so the owner has to match as well; otherwise a message for
    // one inventory could change another's bag.
    if (!bag || bag->inventory != inv)
    {
        LogMsg(2, "Item %s (bag %u): no bag of inventory %u", what, bagId, inv->id);
        return nullptr;
    }
    return bag;
}

// Only the low 31 bits of fileId count, so 0x80000000 alone is refused as no file. The name serves
// the log line only and may be null.
bool IGeneralValid(const ItMsgGeneral& g, const uint16_t* name)
{
    if (!g.itemId || g.itemId >= ITEM_ID_LIMIT)
    {
        LogMsg(2, "Item general update: item id %u out of range", g.itemId);
        return false;
    }
    if (!(g.fileId & 0x7FFFFFFF))
    {
        if (name)
            LogMsg(2, "FileId=0, item name=%u. type=%d", (unsigned)name[0], (int)g.type);
        else
            LogMsg(2, "FileId=0, type=%d", (int)g.type);
        return false;
    }
    return true;
}

bool IDetailsValid(const ItMsgDetails& d)
{
    if (!TextValidateCodedBounded(d.name, 64))
    {
        LogMsg(2, "Invalid coded string received from server");
        return false;
    }
    return true;
}

// Creates or updates the item; answers whether it existed.
bool IGeneral(const ItMsgGeneral& g)
{
    ItemRec* item = ItemFind(g.itemId);
    const bool existed = item != nullptr;
    if (item)
    {
        // Done while the record still holds its old data, before the fields below are overwritten.
        if (item->IsAssigned())
            ItemUnassign(item);
        item->code.clear();
        item->customText.SetCount(0);
        item->nameCode.SetCount(0);
        item->name.SetCount(0);
        item->nameSingle.SetCount(0);
        item->description.SetCount(0);
        // The cleared texts and codes described the former state, so the item counts as lacking
        // details until IDetails sets this flag again.
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_DETAIL_HIGH;
    }
    else
        item = ItemCreate(g.itemId);
    item->data.type = (uint8_t)g.type;
    item->data.fileIdExt = (uint8_t)g.fileIdExt;
    item->data.dye = (uint16_t)g.dye;
    item->data.value = g.value;
    item->data.flags = g.flags;
    item->data.fileId = g.fileId & 0x7FFFFFFF;
    item->quantity = 1;
    item->formulaArg = 0;
    item->profession = ITEM_PROFESSION_NONE;
    // The formula arrives one-based, with 0 for none: 3 is stored as 2. An index that reaches
    // ITEM_FORMULA_NONE is treated as none too, and formulaArg then stays 0.
    if (g.formula && g.formula - 1 < ITEM_FORMULA_NONE)
    {
        item->formula = g.formula - 1;
        item->formulaArg = g.formulaArg;
    }
    else
        item->formula = ITEM_FORMULA_NONE;
    // An update must not move an item that lies in an inventory, so only items outside one have
    // their place and set mask reset.
    if (!item->IsInInventory())
    {
        item->parentBag = nullptr;
        item->slot = 0;
        item->equipSetMask = 0;
    }
    // The top bit asks for the item's single file to be registered. Composite items are left out;
    // their file is requested when 0x13e places them in a bag.
    if ((g.fileId & 0x80000000) && !(g.flags & ITEM_FLAG_COMPOSITE))
        ItemFileRegister(item->id, 1, &item->data.fileId);
    return existed;
}

// Expects input that passed IDetailsValid and an item that exists. The stored code list ends with
// one terminator in every case, even when the message carries no codes or is cut at
// ITEM_CODES_MAX.
void IDetails(ItemRec* item, const ItMsgDetails& d)
{
    item->auxValue = d.auxValue;
    item->quantity = d.quantity & 0xFFFF;
    item->code.clear();
    const unsigned count = d.count < ITEM_CODES_MAX ? d.count : ITEM_CODES_MAX;
    for (unsigned at = 0; at < count && d.codes[at] != ITEM_CODE_TERMINATOR; ++at)
        item->code.push_back(d.codes[at]);
    item->code.push_back(ITEM_CODE_TERMINATOR);
    item->nameCode.SetCount(0);
    unsigned words = 0;
    // The name can fill all 64 words without a zero, so the scan is bounded and the final zero is
    // added by hand.
    while (words < 64 && d.name[words])
        ++words;
    item->nameCode.Append(d.name, words);
    item->nameCode.Add(0);
    ItemRebuildTexts(item, true);
    item->internalFlags |= ITEM_FLAG_INTERNAL_DETAIL_HIGH;
    if (item->data.type == ITEM_TYPE_BOOK)
    {
        // A result of exactly ITEM_BOOKS is treated as no book and passes silently; only larger
        // values are logged as out of range.
        const uint32_t book = item->FindCodeValue(647, ITEM_BOOKS);
        if (book < ITEM_BOOKS)
        {
            std::vector<uint32_t> files;
            if (const ConstItemBook* row = ConstItemGetBook(book))
            {
                // Zero entries in the page list are skipped and the book's own file goes last. A
                // null pagesFirst simply yields no pages.
                for (const uint32_t* page = row->pagesFirst; page && page != row->pagesEnd; ++page)
                    if (*page)
                        files.push_back(*page);
                if (row->fileId)
                    files.push_back(row->fileId);
            }
            if (!files.empty())
                ItemFileRegister(item->id, (unsigned)files.size(), files.data());
        }
        else if (book != ITEM_BOOKS)
            LogMsg(2, "Item details (item %u): book %u out of range", item->id, book);
    }
}

// Clears the way for IGeneral to create a fresh record instead of updating one. The item leaves
// its bag while it is still alive, or the cell would keep a pointer to a destroyed record; the
// market entry is removed by id, which remains usable afterwards. An unknown id does nothing.
void IReplace(uint32_t itemId)
{
    if (ItemRec* old = ItemFind(itemId))
    {
        if (ItemInventory* inv = old->GetInventory())
            if (old->parentBag && old->IsInInventory())
                ItemInvRemoveItem(inv, old);
        ItemDestroy(old);
        ItemMarketRemoveItem(itemId);
    }
}

int IRecvGeneral(const void* msg, void*)
{
    const ItMsgGeneralOnly* m = (const ItMsgGeneralOnly*)msg;
    if (!IGeneralValid(m->g, nullptr))
        return 1;
    // 0x15f replaces the whole record and sends no change notice from here, while 0x15e updates in
    // place and notifies only if the item existed before.
    if (m->id == 0x15f)
    {
        IReplace(m->g.itemId);
        IGeneral(m->g);
        return 1;
    }
    if (IGeneral(m->g))
        ItemNotifyChanged(ItemFind(m->g.itemId));
    return 1;
}

int IRecvDetails(const void* msg, void*)
{
    const ItMsgDetailsOnly* m = (const ItMsgDetailsOnly*)msg;
    ItemRec* item = IItem(m->itemId, "details");
    if (!item || !IDetailsValid(m->d))
        return 1;
    IDetails(item, m->d);
    return 1;
}

int IRecvFull(const void* msg, void*)
{
    const ItMsgFull* m = (const ItMsgFull*)msg;
    // Both blocks are checked before either is applied, so a bad name leaves the existing item
    // untouched.
    if (!IGeneralValid(m->g, m->d.name) || !IDetailsValid(m->d))
        return 1;
    if (m->id == 0x162)
    {
        IReplace(m->g.itemId);
        IGeneral(m->g);
        IDetails(ItemFind(m->g.itemId), m->d);
        return 1;
    }
    // Kept because the item exists in any case after this call. The notice waits until the details
    // are in, so listeners find a complete record.
    const bool existed = IGeneral(m->g);
    ItemRec* item = ItemFind(m->g.itemId);
    IDetails(item, m->d);
    if (existed)
        ItemNotifyChanged(item);
    return 1;
}

int IRecvAssign(const void* msg, void*)
{
    const ItMsgWords* m = (const ItMsgWords*)msg;
    ItemRec* item = IItem(m->w[0], "assign");
    if (!item)
        return 1;
    if (!item->IsDetailed())
        return IDrop("assign without details", m->w[0]);
    float seconds;
    // Word 2 holds the bits of a float, so they are copied, not converted. The range test below is
    // a negated condition because comparisons with NaN are false, and NaN is thus refused too.
    memcpy(&seconds, &m->w[2], 4);
    // The seconds come from the server: only a finite, non-negative time within a day is taken.
    if (!(seconds >= 0.0f && seconds <= 86400.0f))
        return IDrop("assign seconds", m->w[0], m->w[2]);
    // Converts to milliseconds, rounded to the nearest: 1.25 seconds become 1250. The one-day
    // limit keeps the result at or below 86400000, well within 32 bits.
    ItemAssign(item, m->w[1], (uint32_t)(seconds * 1000.0f + 0.5f));
    return 1;
}

// Many cases only pass their words on as a broadcast. Those that change an item look it up first
// and leave early if it is missing.
int IRecvWords(const void* msg, void*)
{
    const ItMsgWords* m = (const ItMsgWords*)msg;
    const uint32_t* w = m->w;
    switch (m->id)
    {
    case 0x136: ItemBroadcast(ITEM_MSG_BOOK_CLOSE, {w[0]}); break;
    case 0x137: ItemBroadcast(ITEM_MSG_BOOK_OPEN, {w[0], w[1]}); break;
    case 0x139:
    {
        ItemRec* item = IItem(w[0], "quantity");
        // IItem has already logged a missing item, so only an item without details needs IDrop.
        if (!item || !item->IsDetailed())
            return item ? IDrop("quantity without details", w[0]) : 1;
        item->quantity = w[1] & 0xFFFF;
        ItemRebuildTexts(item, false);
        ItemNotifyChanged(item);
        break;
    }
    case 0x13b:
        if (IItem(w[0], "file"))
            ItemFileRegister(w[0], 1, &w[1]);
        break;
    case 0x13c:
        if (w[0] == 3)
            ItemBroadcast(ITEM_MSG_EQUIP_SET_RESET, {0, w[1]});
        break;
    case 0x13d: break;
    case 0x154: ItemBroadcast(ITEM_MSG_SKILL_TOME, {w[0], w[1], w[2]}); break;
    case 0x155:
    case 0x156:
    {
        ItemRec* item = IItem(w[0], "price");
        if (!item)
            return 1;
        // 0x155 sets the price and 0x156 clears it. Texts are rebuilt only for an item with
        // details, but the change notice goes out either way.
        item->price = m->id == 0x155 ? w[1] : 0;
        if (item->IsDetailed())
            ItemRebuildTexts(item, true);
        ItemNotifyChanged(item);
        break;
    }
    case 0x157: ItemMarketAppend(w[0], w[1], w[2], w[3]); break;
    case 0x158:
        if (w[0] >= ITEM_MARKET_LISTS)
            return IDrop("market list", w[0]);
        ItemMarketCommit(w[0], w[1]);
        break;
    case 0x159:
    {
        ItemRec* item = IItem(w[0], "hand over");
        if (!item)
            return 1;
        ItemUnassign(item);
        item->data.flags &= ~0x2000u;
        // The view is told only if an agent is tied to the item; without one the change stays in
        // the record.
        if (item->agentId)
            ItemViewNotify(ITEM_VIEW_HAND_OVER, item->agentId, w[1]);
        break;
    }
    case 0x15a:
        if (ItemRec* item = IItem(w[0], "profession"))
            item->profession = w[1];
        break;
    case 0x15b:
        if (w[0] && w[0] == w[1])
            ItemBroadcast(ITEM_MSG_PREVIEW_UPDATE, {w[0]});
        break;
    case 0x15d:
        // w[0] is the item to preview and w[1] the one to destroy; 0 skips that half. Equal ids
        // mean keep. With 7 and 5, item 5 is destroyed and then 7 is added, but an unknown w[1]
        // ends the message before the add.
        if (w[0] && w[0] == w[1])
        {
            ItemBroadcast(ITEM_MSG_PREVIEW_KEEP, {w[0]});
            break;
        }
        if (w[1])
        {
            ItemRec* removed = IItem(w[1], "destroy");
            if (!removed)
                return 1;
            // Taken out of its bag before the destroy, so no cell or weapon set keeps a pointer to
            // it. The broadcast afterwards uses the id from the message, as the record is gone.
            if (ItemInventory* inv = removed->GetInventory())
                if (removed->parentBag && removed->IsInInventory())
                    ItemInvRemoveItem(inv, removed);
            ItemDestroy(removed);
            ItemBroadcast(ITEM_MSG_DESTROYED, {w[1]});
        }
        if (w[0])
            ItemBroadcast(ITEM_MSG_PREVIEW_ADD, {w[0]});
        break;
    case 0x164: ItemBroadcastValue(ITEM_MSG_SALVAGE_CLOSE, 0); break;
    case 0x165: ItemBroadcastValue(ITEM_MSG_SIGNAL1, 0); break;
    case 0x166: ItemBroadcastValue(ITEM_MSG_CONFIRM_REQUEST, 0); break;
    case 0x167: ItemBroadcast(ITEM_MSG_CONFIRM_REQUEST2, {w[0]}); break;
    case 0x168: ItemViewNotify(ITEM_VIEW_QUEUE, w[0], w[1]); break;
    case 0x169: ItemBroadcast(ITEM_MSG_UPGRADE_OPEN, {w[0], w[1]}); break;
    case 0x163:
    case 0x16a:
    {
        // The count is capped at the size of data, and unused entries stay zero, so listeners get
        // five values each time: a count of 2 leaves the last one 0.
        const unsigned count = w[2] < 3 ? w[2] : 3;
        uint32_t data[3] = {};
        memcpy(data, &w[3], count * 4);
        ItemBroadcast(m->id == 0x163 ? ITEM_MSG_SALVAGE_OFFER : ITEM_MSG_UPGRADE_OFFER,
                      {w[0], w[1], data[0], data[1], data[2]});
        break;
    }
    case 0x16b: ItemBroadcastValue(ITEM_MSG_UPGRADE_CLOSE, 0); break;
    case 0x16c: ItemBroadcastValue(ITEM_MSG_SIGNAL2, 0); break;
    case 0x16d: ItemBroadcast(ITEM_MSG_BYTE, {w[0]}); break;
    default: break;
    }
    return 1;
}

int IRecvBookPage(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, book, page;
        uint16_t texts[4][8];
    };
    const Rec* m = (const Rec*)msg;
    if (m->book >= ITEM_BOOKS || m->page >= ITEM_BOOK_PAGES_MAX)
        return IDrop("book page", m->book, m->page);
    // All four texts are checked before the store call, so a page is taken whole or not at all. An
    // empty text is allowed and skips the check.
    for (const auto& text : m->texts)
        if (text[0] && !TextValidateCodedBounded(text, 8))
        {
            LogMsg(2, "Invalid coded string received from server");
            return 1;
        }
    const uint16_t* texts[4] = {m->texts[0], m->texts[1], m->texts[2], m->texts[3]};
    ItemBookStore(m->book, m->page, texts);
    return 1;
}

int IRecvCustomText(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, itemId;
        uint16_t text[32];
    };
    const Rec* m = (const Rec*)msg;
    ItemRec* item = IItem(m->itemId, "custom text");
    if (!item)
        return 1;
    unsigned words = 0;
    // The index advances inside the test, so words ends as the length of the text, at most 32. A
    // word below 0x20 leaves the handler before the old text is touched.
    while (words < 32 && m->text[words])
        if (m->text[words++] < 0x20)
        {
            LogMsg(2, "Item custom text (item %u): control character", m->itemId);
            return 1;
        }
    item->customText.SetCount(0);
    // An empty text leaves the count at 0 without a closing zero, which is how a custom text is
    // removed.
    if (words)
    {
        item->customText.Append(m->text, words);
        item->customText.Add(0);
    }
    ItemNotifyChanged(item);
    return 1;
}

// ---- Inventories and bags ----

int IRecvInventory(const void* msg, void*)
{
    const ItMsgWords* m = (const ItMsgWords*)msg;
    const uint32_t* w = m->w;
    // The one message here whose inventory must not exist yet, so it is handled before the lookup.
    // The check matters because ItemInventoryCreate overwrites the map entry for the id.
    if (m->id == 0x144)
    {
        if (ItemInventoryFind(w[0]))
            return IDrop("inventory exists", w[0]);
        ItemInventoryCreate(w[0], w[1]);
        return 1;
    }
    ItemInventory* inv = IInv(w[0], "inventory");
    if (!inv)
        return 1;
    switch (m->id)
    {
    case 0x142:
    case 0x145: ItemInventoryDestroy(inv); break;
    case 0x140: ItemInvAddGold(inv, w[1], false); break;
    case 0x141: ItemInvAddGold(inv, w[1], true); break;
    // Widened to 64 bits before the negation: negating the unsigned word itself would turn 30 into
    // 4294967266 instead of -30.
    case 0x14f: ItemInvAddGold(inv, -(int64_t)w[1], false); break;
    case 0x150: ItemInvAddGold(inv, -(int64_t)w[1], true); break;
    case 0x143:
        if (ItemBag* bag = IInvBag(inv, w[1], "compact"))
            ItemInvCompactBag(inv, bag);
        break;
    case 0x147:
    case 0x148:
    {
        // Checked once for both messages, because the functions behind them only assert the range.
        if (w[1] >= ITEM_PLAYER_EQUIP_SETS)
            return IDrop("weapon set", w[1]);
        if (m->id == 0x148)
        {
            ItemInvSetActiveEquipSet(inv, w[1]);
            break;
        }
        ItemRec* items[2] = {};
        // A zero id stands for an empty position. A nonzero id without an item drops the message
        // before either position of the set changes.
        for (unsigned p = 0; p < 2; ++p)
            if (w[2 + p] && !(items[p] = IItem(w[2 + p], "weapon set")))
                return 1;
        ItemInvSetEquipSet(inv, w[1], items[0], items[1]);
        break;
    }
    case 0x149:
        if (ItemBag* bag = IInvBag(inv, w[1], "resize"))
            ItemInvResizeBag(inv, bag, w[2]);
        break;
    case 0x14c:
        // Both slots index the bag table directly in ItemInvSwapBagSlots, which has no range check
        // of its own.
        if (w[1] > ITEM_BAG_SLOT_BASIC_LAST || w[2] > ITEM_BAG_SLOT_BASIC_LAST)
            return IDrop("bag swap", w[1], w[2]);
        if (w[1] != w[2])
            ItemInvSwapBagSlots(inv, w[1], w[2]);
        break;
    case 0x14d:
    {
        // An unknown item is no error here, so the lookup avoids IItem and its log line. An item
        // that exists but lies elsewhere is refused.
        ItemRec* item = w[1] ? ItemFind(w[1]) : nullptr;
        if (!item)
            break;
        if (!item->IsInInventory() || !item->parentBag || item->parentBag->inventory != inv)
            return IDrop("remove item not in inventory", w[1]);
        ItemInvRemoveItem(inv, item);
        break;
    }
    case 0x14e:
        if (ItemBag* bag = IInvBag(inv, w[1], "remove bag"))
        {
            // The bag item stays alive without its bag, so its pointer to the bag is cleared
            // first.
            if (bag->bagItem)
                bag->bagItem->bag = nullptr;
            ItemInvRemoveBag(inv, bag);
        }
        break;
    // An id of 0 clears the bundle.
    case 0x151: ItemInvSetBundle(inv, w[1] ? ItemFind(w[1]) : nullptr); break;
    case 0x152:
    {
        ItemRec* item1 = IItem(w[1], "swap");
        ItemRec* item2 = IItem(w[2], "swap");
        if (!item1 || !item2)
            return 1;
        // ItemInvSwapItems uses both parent bags untested, so they are proven here. An item
        // swapped with itself is refused, because the second removal would no longer find it in
        // its cell.
        if (item1 == item2 || !item1->IsInInventory() || !item2->IsInInventory() || !item1->parentBag ||
            !item2->parentBag || item1->parentBag->inventory != inv || item2->parentBag->inventory != inv)
            return IDrop("swap items", w[1], w[2]);
        ItemInvSwapItems(inv, item1, item2);
        break;
    }
    default: break;
    }
    return 1;
}

// Places an item into the inventory's bag at a slot: 0x13e, 0x14b and 0x153.
int IRecvPlace(const void* msg, void*)
{
    const ItMsgWords* m = (const ItMsgWords*)msg;
    const uint32_t* w = m->w;
    ItemInventory* inv = IInv(w[0], "place");
    ItemRec* item = inv ? IItem(w[1], "place") : nullptr;
    if (!item)
        return 1;
    ItemBag* bag = IInvBag(inv, w[2], "place");
    if (!bag)
        return 1;
    // ItemInvAddItem only asserts that the cell exists and is free, so this check and the next
    // have to hold before any case runs.
    if (w[3] >= bag->items.size())
        return IDrop("slot past the bag's capacity", w[2], w[3]);
    if (bag->items[w[3]] && bag->items[w[3]] != item)
        return IDrop("slot taken", w[2], w[3]);
    // A repeated placement changes nothing and is not logged.
    if (bag->items[w[3]] == item)
        return 1; // already there
    if (item->bag == bag)
        return IDrop("bag into itself", w[1]);
    switch (m->id)
    {
    case 0x13e:
        // 0x13e is for items not yet held; one that already lies in an inventory has to be moved
        // with 0x14b.
        if (item->parentBag && item->IsInInventory())
            return IDrop("item already in a bag", w[1]);
        if (item->parentBag)
        {
            // An item left in a bag outside every inventory leaves that bag first.
            ItemBag* old = item->parentBag;
            // The old cell is emptied only if it still holds this item, so an outdated slot number
            // cannot remove a different one.
            if (old->GetItem(item->slot) == item)
            {
                old->items[item->slot] = nullptr;
                --old->itemCount;
            }
            item->parentBag = nullptr;
        }
        ItemInvAddItem(inv, item, bag, w[3]);
        if (item->data.flags & ITEM_FLAG_COMPOSITE)
            ItemFileRequestComposite(item->data.fileId);
        break;
    case 0x14b:
        // An item without a parent bag passes and is simply added. Otherwise it must come from
        // this inventory, because ItemInvMoveItem uses one inventory for both ends.
        if (item->parentBag && (!item->IsInInventory() || item->parentBag->inventory != inv))
            return IDrop("move from another inventory", w[1]);
        ItemInvMoveItem(inv, item, bag, w[3]);
        break;
    case 0x153:
    {
        // 0x153 turns a worn bag back into an ordinary item in a cell. ItemInvRemoveBasicBag
        // clears the table entry at the bag's slot without looking, so the entry must be proven to
        // be this bag.
        ItemBag* formed = item->bag;
        if (!formed || formed->inventory != inv || formed->type != ITEM_BAG_KIND_BASIC ||
            formed->slot > ITEM_BAG_SLOT_BASIC_LAST || inv->bag[formed->slot] != formed)
            return IDrop("bag item not a basic bag", w[1]);
        ItemInvRemoveBasicBag(inv, formed);
        item->bag = nullptr;
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        if (bag == formed)
            return IDrop("bag into itself", w[1]);
        ItemInvAddItem(inv, item, bag, w[3]);
        break;
    }
    default: break;
    }
    return 1;
}

// Returns a bag that is not yet linked to an inventory; the caller does that. A bag with the same
// id is first unlinked from its owner and released, which is why the handlers accept an occupied
// slot when it holds that very id.
ItemBag* INewBag(uint32_t kind, uint32_t slot, uint32_t bagId, uint32_t capacity, uint32_t bagItemId)
{
    if (ItemBag* old = ItemBagFind(bagId))
    {
        if (ItemInventory* owner = old->inventory)
            ItemInvRemoveBag(owner, old);
        ItemBagRelease(old);
    }
    ItemBag* bag = ItemBagNew();
    bag->type = kind;
    bag->slot = slot;
    bag->id = bagId;
    bag->items.assign(capacity, nullptr);
    if (ItemRec* bagItem = bagItemId ? ItemFind(bagItemId) : nullptr)
    {
        bag->bagItem = bagItem;
        bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
        bagItem->bag = bag;
    }
    return bag;
}

int IRecvBagCreate(const void* msg, void*)
{
    const ItMsgWords* m = (const ItMsgWords*)msg;
    const uint32_t* w = m->w; // inventory, kind, slot, bag id, capacity, bag item
    ItemInventory* inv = IInv(w[0], "bag create");
    if (!inv)
        return 1;
    // Starts as no table slot. The equipment bag keeps this value, since it is linked through
    // bagEquip instead.
    uint32_t slot = ITEM_BAG_SLOTS;
    switch (w[1])
    {
    case ITEM_BAG_KIND_BASIC:
        if (w[2] > ITEM_BAG_SLOT_BASIC_LAST)
            return IDrop("basic bag slot", w[2]);
        slot = w[2];
        break;
    case ITEM_BAG_KIND_STORAGE:
        if (w[2] < 7 || w[2] >= ITEM_BAG_SLOTS)
            return IDrop("storage bag slot", w[2]);
        slot = w[2];
        break;
    case ITEM_BAG_KIND_AUX: slot = ITEM_BAG_SLOT_AUX; break;
    case ITEM_BAG_KIND_SINGLE: slot = 5; break;
    case ITEM_BAG_KIND_EQUIP:
        // The same id may come again, because INewBag then replaces the old bag. A different one
        // would trip the assertion in ItemInvAddBag.
        if (inv->bagEquip && inv->bagEquip->id != w[3])
            return IDrop("second equipment bag", w[3]);
        // Cells 0 and 1 are the weapon positions that IInvSyncActiveEquipSet reads, so both must
        // exist.
        if (w[4] < 2)
            return IDrop("equipment bag capacity", w[4]);
        break;
    default: break;
    }
    // Stands before INewBag, which may already release a bag; a refusal after that point would
    // come too late.
    if (slot < ITEM_BAG_SLOTS && inv->bag[slot] && inv->bag[slot]->id != w[3])
        return IDrop("bag slot taken", slot);
    ItemBag* bag = INewBag(w[1], slot, w[3], w[4], w[5]);
    ItemInvAddBag(inv, bag);
    return 1;
}

int IRecvBagEquip(const void* msg, void*)
{
    const ItMsgWords* m = (const ItMsgWords*)msg;
    const uint32_t* w = m->w; // inventory, bag slot, bag id, capacity, bag item
    ItemInventory* inv = IInv(w[0], "bag equip");
    ItemRec* bagItem = inv ? IItem(w[4], "bag equip") : nullptr;
    if (!bagItem)
        return 1;
    if (w[1] > ITEM_BAG_SLOT_BASIC_LAST)
        return IDrop("bag equip slot", w[1]);
    if (!bagItem->parentBag || !bagItem->IsInInventory() || bagItem->parentBag->inventory != inv)
        return IDrop("bag item not in a bag", w[4]);
    if (inv->bag[w[1]] && inv->bag[w[1]]->id != w[2])
        return IDrop("bag slot taken", w[1]);
    // The item leaves its cell before it becomes a bag. ItemInvSetBag later clears parentBag
    // without touching any cell, so the old cell would otherwise still hold the item.
    ItemInvRemoveItem(inv, bagItem);
    // Passes 0 as the bag item, because the link is made on the next line and completed by
    // ItemInvSetBag.
    ItemBag* bag = INewBag(ITEM_BAG_KIND_BASIC, w[1], w[2], w[3], 0);
    bag->bagItem = bagItem;
    ItemInvSetBag(inv, bag, w[1]);
    return 1;
}

int IRecvEquipSpec(const void* msg, void*)
{
    struct Entry
    {
        uint32_t slot, pvpItemIndex, unlockCount, unlock[3], color;
    };
    struct Rec
    {
        uint32_t id, inventory, count;
        Entry entries[7];
    };
    const Rec* m = (const Rec*)msg;
    // Uses the plain lookup, so a missing inventory or one without an equipment spec is ignored
    // without a log line.
    ItemInventory* inv = ItemInventoryFind(m->inventory);
    if (!inv || !inv->equipSpec)
        return 1;
    // A separate pass before any write, so one bad unlock count leaves the stored spec as it was.
    for (unsigned at = 0; at < m->count && at < 7; ++at)
        if (m->entries[at].unlockCount > ITEM_UPGRADE_SLOTS)
            return IDrop("equipment spec unlock count", m->entries[at].unlockCount);
    AccountTemplateDataEquip& equip = inv->equipSpec->equip;
    equip.itemCount = m->count;
    for (unsigned at = 0; at < m->count && at < 7; ++at)
    {
        const Entry& e = m->entries[at];
        AccountTemplateDataEquipItem& out = equip.item[at];
        out.slot = e.slot;
        out.pvpItemIndex = e.pvpItemIndex;
        out.unlockCount = e.unlockCount;
        for (unsigned u = 0; u < e.unlockCount; ++u)
            out.unlockId[u] = e.unlock[u];
        out.color = e.color;
    }
    // Set after the entries are filled and before the broadcast, so a listener that tests it finds
    // the complete spec.
    inv->equipSpec->ready = 1;
    ItemBroadcast(ITEM_MSG_EQUIP_SPEC, {m->inventory});
    return 1;
}

struct ItemRecvRow
{
    uint32_t id;
    MsgDispatchProc proc;
};
// Covers 0x135 to 0x16d except 0x14a. Ids that share a procedure are told apart inside it by the
// message's first word, so a new row that reuses one also needs a case there.
const ItemRecvRow s_itemHandlers[] = {
    {0x135, IRecvAssign},     {0x136, IRecvWords},      {0x137, IRecvWords},     {0x138, IRecvBookPage},
    {0x139, IRecvWords},      {0x13a, IRecvCustomText}, {0x13b, IRecvWords},     {0x13c, IRecvWords},
    {0x13d, IRecvWords},      {0x13e, IRecvPlace},      {0x13f, IRecvBagCreate}, {0x140, IRecvInventory},
    {0x141, IRecvInventory},  {0x142, IRecvInventory},  {0x143, IRecvInventory}, {0x144, IRecvInventory},
    {0x145, IRecvInventory},  {0x146, IRecvBagEquip},   {0x147, IRecvInventory}, {0x148, IRecvInventory},
    {0x149, IRecvInventory},  {0x14b, IRecvPlace},      {0x14c, IRecvInventory}, {0x14d, IRecvInventory},
    {0x14e, IRecvInventory},  {0x14f, IRecvInventory},  {0x150, IRecvInventory}, {0x151, IRecvInventory},
    {0x152, IRecvInventory},  {0x153, IRecvPlace},      {0x154, IRecvWords},     {0x155, IRecvWords},
    {0x156, IRecvWords},      {0x157, IRecvWords},      {0x158, IRecvWords},     {0x159, IRecvWords},
    {0x15a, IRecvWords},      {0x15b, IRecvWords},      {0x15c, IRecvEquipSpec}, {0x15d, IRecvWords},
    {0x15e, IRecvGeneral},    {0x15f, IRecvGeneral},    {0x160, IRecvDetails},   {0x161, IRecvFull},
    {0x162, IRecvFull},       {0x163, IRecvWords},      {0x164, IRecvWords},     {0x165, IRecvWords},
    {0x166, IRecvWords},      {0x167, IRecvWords},      {0x168, IRecvWords},     {0x169, IRecvWords},
    {0x16a, IRecvWords},      {0x16b, IRecvWords},      {0x16c, IRecvWords},     {0x16d, IRecvWords},
};
} // namespace

// Gives null for an id without a row, so the caller has to test the result before using it.
MsgDispatchProc ItemCliHandler(uint32_t id)
{
    for (const ItemRecvRow& row : s_itemHandlers)
        if (row.id == id)
            return row.proc;
    return nullptr;
}
